/*
 * Turns big-endian program data into key and velocity zones. The constructor walks the chunk list
 * once, hands the zone records to a reader that picks one of two field layouts by version, and
 * frees the buffer at the end, so whatever a zone keeps has to be copied out before then. Reads of
 * file fields go through a bounds-checked view, and a record that doesn't fit is dropped before
 * its sample is looked for. The sample search tries four spellings of the path, starting with the
 * one that last worked in the process.
 */
#include "dsp/content/SampleMapHalion.h"

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMapFolder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Ysk::Z5M {
namespace SampleMapHalionHelpers {

// Only a hint for the search order: findSample() tries all the rules whichever comes first, so
// relaxed access from several threads is enough.
std::atomic<int> firstPathRule { 0 };

constexpr std::uint32_t kProgramMark = 0x48615061; // "HaPa"
constexpr std::uint32_t kZoneChunk = 0x4861536D;   // "HaSm"
constexpr int kSemitonesPerOctave = 12;
const std::string kSamplesFolder = "samples/";
const std::string kSamplesFolderCapital = "Samples/";

// Where each field lies: from B (after the two strings) or, for the newer ranges, from E.
struct FieldPlaces {
    std::int64_t gain, rootKey, switchWord, octave, note, fine;
    // Low key, high key, low velocity, high velocity, in that order.
    std::int64_t ranges[4];
    bool rangesFromEnd;
};
constexpr FieldPlaces kOldPlaces { 584, 715, 764, 700, 772, 616, { 687, 691, 695, 699 }, false };
constexpr FieldPlaces kNewPlaces { 0, 39, 52, 40, 44, 48, { 1157, 1161, 1165, 1169 }, true };

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16)
        | (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

// Reads within [begin, end) of the file only; every read says whether it fitted.
class BoundedFields {
public:
    BoundedFields(const std::uint8_t* fileBytes, std::int64_t begin, std::int64_t end)
        : bytes(fileBytes), first(begin), last(end)
    {
    }
    // Subtracting from last avoids the overflow that at + width could have; an offset beyond the
    // end leaves a negative remainder and fails.
    bool fits(std::int64_t at, std::int64_t width) const { return at >= first && width <= last - at; }
    bool u8(std::int64_t at, std::uint8_t& out) const
    {
        if (!fits(at, 1))
            return false;
        out = bytes[at];
        return true;
    }
    bool u32(std::int64_t at, std::uint32_t& out) const
    {
        if (!fits(at, 4))
            return false;
        out = bigEndian32(bytes + at);
        return true;
    }
    bool f32(std::int64_t at, float& out) const
    {
        std::uint32_t bits = 0;
        if (!u32(at, bits))
            return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool f64(std::int64_t at, double& out) const
    {
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        if (!u32(at, high) || !u32(at + 4, low))
            return false;
        const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    // The NUL-terminated text at `at`; false when no NUL lies inside the bounds.
    bool text(std::int64_t at, std::string& out, std::int64_t& after) const
    {
        if (!fits(at, 1))
            return false;
        const void* nul = std::memchr(bytes + at, 0, static_cast<std::size_t>(last - at));
        if (nul == nullptr)
            return false;
        const auto length = static_cast<const std::uint8_t*>(nul) - (bytes + at);
        out.assign(reinterpret_cast<const char*>(bytes + at), static_cast<std::size_t>(length));
        after = at + length + 1;
        return true;
    }

private:
    const std::uint8_t* bytes;
    std::int64_t first;
    std::int64_t last;
};

// The last `count` components of a '/'-separated path.
std::string lastComponents(const std::string& path, int count)
{
    // For "a/b/c" and a count of 2, cut goes 5, 3, 1 and the result is "b/c". A cut of 0 must not
    // reach rfind(), as cut - 1 would wrap round and search the whole path again. With too few
    // slashes the path comes back whole.
    std::size_t cut = path.size();
    for (int i = 0; i < count; ++i) {
        const std::size_t slash = cut == 0 ? std::string::npos : path.rfind('/', cut - 1);
        if (slash == std::string::npos)
            return path;
        cut = slash;
    }
    return path.substr(cut + 1);
}

} // namespace SampleMapHalionHelpers

int SampleMapHalion::getFirstPathRule()
{
    return SampleMapHalionHelpers::firstPathRule.load(std::memory_order_relaxed);
}

void SampleMapHalion::setFirstPathRule(int rule)
{
    using namespace SampleMapHalionHelpers;
    // The second modulo brings negative rules into 0 to 3 as well: -1 becomes 3. findSample()
    // derives an array index from this value, so it must not be negative.
    firstPathRule.store(((rule % kNumPathRules) + kNumPathRules) % kNumPathRules, std::memory_order_relaxed);
}

SampleMapHalion::SampleMapHalion(const char* mapName, std::uint8_t* data, std::int64_t dataSize, content* contentLoader)
    : SampleMap(mapName, nullptr, 0, nullptr)
    , loader(contentLoader)
    , folder(mapFolder(mapName))
{
    if (data != nullptr && dataSize > 0)
        read(data, dataSize);
    freeContentData(data);
}

void SampleMapHalion::read(const std::uint8_t* bytes, std::int64_t size)
{
    using namespace SampleMapHalionHelpers;
    const BoundedFields file(bytes, 0, size);
    std::uint32_t mark = 0;
    std::uint32_t headerLength = 0;
    if (!file.u32(kProgramMarkOffset, mark) || mark != kProgramMark || !file.u32(kHeaderLengthOffset, headerLength))
        return;
    std::int64_t chunk = kFirstChunkOffset + headerLength;
    while (chunk < size - kTrailingBytes) {
        std::uint32_t id = 0;
        std::uint32_t length = 0;
        if (!file.u32(chunk, id) || !file.u32(chunk + 4, length))
            return;
        const std::int64_t data = chunk + kChunkHeaderBytes;
        if (length > size - data)
            return; // runs past the file
        if (id == kZoneChunk)
            readZone(bytes, data, length);
        // Moves on by at least the 8 header bytes, so a chunk of length 0 can't stall the loop.
        chunk = data + length;
    }
}

void SampleMapHalion::readZone(const std::uint8_t* bytes, std::int64_t data, std::int64_t length)
{
    using namespace SampleMapHalionHelpers;
    const BoundedFields chunk(bytes, data, data + length);
    std::uint32_t version = 0;
    std::string path;
    std::string second;
    std::int64_t afterPath = 0;
    std::int64_t base = 0;
    // The strings lie back to back, so base ends up just after the second NUL. The second text
    // serves only to find that place.
    if (!chunk.u32(data, version) || !chunk.text(data + kPathOffset, path, afterPath) || !chunk.text(afterPath, second, base))
        return;
    const FieldPlaces& at = version < kNewLayoutVersion ? kOldPlaces : kNewPlaces;
    // A newer record of 2000 bytes gives data + 688, which puts its low key at data + 688 + 1157 =
    // data + 1845. An offset that falls before data is refused by the bounds check.
    const std::int64_t rangeBase = at.rangesFromEnd ? data + (length & 0xFFFF) - kRangeBaseFromEnd : base;

    double gain = 0.0;
    std::uint8_t rootKey = 0;
    std::uint32_t switchWord = 0;
    std::uint32_t octave = 0;
    std::uint32_t note = 0;
    float fine = 0.0f;
    std::uint8_t ranges[4] = {};
    bool fitted = chunk.f64(base + at.gain, gain) && chunk.u8(base + at.rootKey, rootKey)
        && chunk.u32(base + at.switchWord, switchWord) && chunk.u32(base + at.octave, octave)
        && chunk.u32(base + at.note, note) && chunk.f32(base + at.fine, fine);
    for (int i = 0; i < 4 && fitted; ++i)
        fitted = chunk.u8(rangeBase + at.ranges[i], ranges[i]);
    if (!fitted)
        return;

    // lastComponents() splits at '/' only, so this has to come before findSample().
    std::replace(path.begin(), path.end(), '\\', '/');
    Sample* sample = findSample(path);
    const auto storedGain = static_cast<float>(gain);
    // The gain test is written as a negation so that NaN is refused too. A sample already found
    // has to be released here, since no zone takes it over.
    if (sample == nullptr || ranges[3] == 0 || !(storedGain > 0.0f)) {
        if (sample != nullptr)
            sample->release();
        return;
    }
    auto* zone = new SampleZone;
    zone->sample = sample;
    zone->rootKey = switchWord == 0 ? static_cast<std::int8_t>(rootKey) : 0;
    // Octave 5, note 0 and fine 0.5 give 0 semitones; octave 4, note 3 and fine 0.75 give -12 + 3
    // + 1.5 - 1 = -8.5. The octave is made signed first, so a stored 0xFFFFFFFF counts as -1.
    zone->tune = static_cast<float>(kSemitonesPerOctave * (static_cast<double>(static_cast<std::int32_t>(octave)) - kRootKeyTranspose)
                                    + static_cast<std::int32_t>(note) + 2.0 * fine - 1.0);
    zone->gain = storedGain;
    zone->lowKey = static_cast<std::int8_t>(ranges[0]);
    zone->highKey = static_cast<std::int8_t>(ranges[1]);
    zone->lowVelocity = static_cast<std::int8_t>(ranges[2]);
    zone->highVelocity = static_cast<std::int8_t>(ranges[3]);
    zones.insert(zone);
}

Sample* SampleMapHalion::findSample(const std::string& storedPath)
{
    using namespace SampleMapHalionHelpers;
    if (loader == nullptr)
        return nullptr;
    std::string twoLast = lastComponents(storedPath, 2);
    // Drops a samples folder already in the path; otherwise rule 1 would put a second one in front
    // of it.
    for (const std::string& prefix : { kSamplesFolder, kSamplesFolderCapital }) {
        if (twoLast.compare(0, prefix.size(), prefix) == 0) {
            twoLast.erase(0, prefix.size());
            break;
        }
    }
    const std::string last = lastComponents(storedPath, 1);
    // "D:/Lib/Drums/Kick.wav" yields "Drums/Kick.wav", "samples/Drums/Kick.wav", "Kick.wav" and
    // "samples/Kick.wav".
    const std::string candidates[kNumPathRules] = { twoLast, kSamplesFolder + twoLast, last, kSamplesFolder + last };
    const int first = getFirstPathRule();
    for (int i = 0; i < kNumPathRules; ++i) {
        // With first at 2 the order is 2, 3, 0, 1.
        const int rule = (first + i) % kNumPathRules;
        if (Sample* sample = loadMapSample(*loader, folder, candidates[rule])) {
            setFirstPathRule(rule);
            return sample;
        }
    }
    return nullptr;
}

} // namespace Ysk::Z5M
