/*
 * Holds a sample fully decoded as floats, interleaved or planar, with guard frames after its end,
 * and derives half-length versions one octave up. The buffer's shape comes from the metadata
 * record; load decodes into it, zeroes what did not arrive, sets the layout and raises ready last.
 * createDerived finds or makes a record under a key built from the source's path, lets a fill
 * function compute the samples and passes the result to the registry. Fills and guard frames go
 * through getSample and setSample, so they work in either layout.
 */
#include "engine/modules/sampler/files/InMemorySampleData.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/HalfBandDecimator.h"
#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <utility>

namespace Vor {

namespace {

constexpr int kDecimatorCentre = InMemorySampleData::kDecimatorTaps / 2;
constexpr float kCentsPerNote = 100.0f;

float floatFromBits(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Channels and frames of the buffer a record asks for; nothing for a record the sampler refuses.
void bufferShape(const SampleMetaData* metaData, std::uint32_t& channels, std::uint64_t& frames)
{
    // The channel count is at least 1 on each path, so callers can divide by it, and a refused
    // record keeps zero frames.
    channels = 1;
    frames = 0;
    if (metaData == nullptr)
        return;
    channels = std::max<std::uint32_t>(metaData->numChannels, 1);
    // A negative count becomes 0, and the widening keeps the product in the limit check from
    // overflowing.
    const auto wanted = static_cast<std::uint64_t>(std::max<std::int32_t>(metaData->numFrames, 0));
    if (channels > SampleMetaData::kMaxChannels || wanted * channels > ContentConfig::kMaxSampleValues) {
        logSampleProblem("sample %s: %u channels of %llu frames are not decoded", metaData->dataPath.c_str(),
                         metaData->numChannels, static_cast<unsigned long long>(wanted));
        return;
    }
    frames = wanted;
}

// A content record's data as its expansion resolves it: a bare name may stand for the samples folder.
std::unique_ptr<FileSystem::Handle> openContentData(FileSystem* fileSystem, const SampleMetaData& metaData)
{
    std::string path = metaData.getContentDataPath();
    if (fileSystem == nullptr || path.empty() || !FileSystem::isContainedPath(path))
        return nullptr;
    const std::string inSamples = VorExpansion::kSamplePathPrefix + path;
    // The path as given wins; the prefixed one is tried only when nothing exists there.
    if (!fileSystem->fileExists(path) && fileSystem->fileExists(inSamples))
        path = inSamples;
    return fileSystem->openHandle(path, FileSystem::kModeRead);
}

// Root key and cents one octave up through the default scale; a result within
// kNoteSnap of a whole note is that note (single precision lands a hair below).
void transposeOctave(int& rootKey, std::int32_t& cents)
{
    const auto& scale = Vudarar::TuningScale::getDefault();
    // Goes through hertz instead of adding 12 keys, so the result follows the tuning scale. With
    // equal temperament and a ratio of 2, key 60 becomes key 72.
    const float hertz = scale.getNoteFrequency(static_cast<float>(rootKey) + static_cast<float>(cents) / kCentsPerNote)
        * InMemorySampleData::kOctaveRatio;
    float note = scale.getNoteFromFrequency(hertz);
    // Without a finite note the key and the cents stay as they were.
    if (!std::isfinite(note))
        return;
    const float nearest = std::round(note);
    if (std::abs(note - nearest) < InMemorySampleData::kNoteSnap)
        note = nearest;
    // The cast truncates: without the snap above, a note of 71.9999 would become key 71 and 99
    // cents instead of key 72 and 0.
    const int whole = static_cast<int>(note);
    rootKey = whole;
    cents = static_cast<std::int32_t>((note - static_cast<float>(whole)) * kCentsPerNote);
}

} // namespace

InMemorySampleData::InMemorySampleData(const SampleMetaData* metaData, FileSystem* fileSystem, bool planar,
                                       bool deferred)
    : metaData(metaData)
{
    bufferShape(metaData, channels, frames);
    // The size includes the guard frames. A deferred object keeps this silent buffer until load is
    // called.
    samples.assign(static_cast<std::size_t>((frames + kGuardFrames) * channels), 0.0f);
    if (!deferred)
        load(fileSystem, planar);
}

InMemorySampleData::InMemorySampleData(const SampleMetaData* metaData, std::vector<float> adopted, bool planar)
    : metaData(metaData), samples(std::move(adopted)), planar(planar)
{
    bufferShape(metaData, channels, frames);
    // The buffer's own size wins where it disagrees with the record.
    const std::uint64_t held = samples.size() / channels;
    // With 2 channels, 1000 values hold 500 frames, of which the guard frames are taken off. A
    // buffer too short for them gives 0 frames rather than a wrapped count.
    frames = held >= kGuardFrames ? std::min(frames, held - kGuardFrames) : 0;
    ready.store(true, std::memory_order_release);
}

InMemorySampleData::~InMemorySampleData()
{
    // After the singletons are gone there is no entry to erase.
    if (auto* registry = Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance(true))
        registry->forget(metaData, *this);
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::wrap(InMemorySampleData* data)
{
    std::shared_ptr<InMemorySampleData> shared(data, Deleter {});
    // Remembers the ownership made here, which isSelf compares with later.
    data->self = shared;
    return shared;
}

bool InMemorySampleData::isSelf(const std::weak_ptr<InMemorySampleData>& entry) const
{
    // Compares ownership rather than pointers, so it also works for an expired entry that can no
    // longer be locked.
    return !entry.owner_before(self) && !self.owner_before(entry);
}

std::uint64_t InMemorySampleData::decodeInto(FileSystem* fileSystem)
{
    if (metaData == nullptr || frames == 0)
        return 0;
    // SampleFile takes a record that is not const, hence the cast.
    auto* record = const_cast<SampleMetaData*>(metaData);
    const auto count = static_cast<std::uint32_t>(frames);

    // Raw data from a content file system and all FLAC records go through SampleFile; the rest is
    // read as WAV below. A raw record without a file system takes the WAV path too, unless it is
    // FLAC.
    if ((metaData->hasRawData() && fileSystem != nullptr) || metaData->format == SampleMetaData::kFormatFlac) {
        // The sample file refuses a FLAC stream whose channels disagree with the record.
        SampleFile file(record);
        if (!file.openStream(fileSystem))
            return 0;
        return file.readFrames(samples.data(), count);
    }

    std::unique_ptr<WavReader> reader;
    if (metaData->isLocalFile())
        reader = std::make_unique<WavReader>(metaData->dataPath);
    else if (auto handle = openContentData(fileSystem, *metaData))
        reader = std::make_unique<WavReader>(std::move(handle));
    if (reader == nullptr || !reader->hasFile()) {
        logSampleProblem("sample data %s cannot be opened", metaData->dataPath.c_str());
        return 0;
    }
    // The buffer was sized from the record, so a file with more channels would overrun it and one
    // with fewer would put values in the wrong places.
    if (reader->getNumChannels() != channels) {
        logSampleProblem("sample data %s has %u channels, its description %u; nothing is read",
                         metaData->dataPath.c_str(), static_cast<unsigned>(reader->getNumChannels()), channels);
        return 0;
    }
    return reader->readFloatFrames(samples.data(), count);
}

void InMemorySampleData::load(FileSystem* fileSystem, bool wantPlanar)
{
    const std::uint64_t got = std::min(decodeInto(fileSystem), frames);
    // Everything after the delivered frames becomes silence, guard frames included. If 600 of 1000
    // stereo frames arrive, values from index 1200 on are zeroed.
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(got * channels), samples.end(), 0.0f);
    // Decoded data is interleaved, and a single channel looks the same in both layouts and counts
    // as planar. This must be set before setPlanar, which compares against it.
    planar = channels == 1;
    setPlanar(wantPlanar);
    // The release store comes last, so a thread that sees ready through an acquire load also sees
    // the finished samples.
    ready.store(true, std::memory_order_release);
}

void InMemorySampleData::setPlanar(bool wanted)
{
    // A refused record may carry more than kMaxChannels channels; the shuffle below is written for
    // two and must not run on it.
    if (wanted == planar || channels == 1 || channels > SampleMetaData::kMaxChannels)
        return;
    // Reordering in place would overwrite values not yet moved, so it reads from a copy.
    const std::vector<float> old = samples;
    // Guard frames move along, so planar channel 1 starts at frames + kGuardFrames, as indexOf
    // expects. With a run of 4, L0 R0 L1 R1 and so on becomes L0 to L3, then R0 to R3.
    const std::size_t run = static_cast<std::size_t>(frames + kGuardFrames);
    for (std::size_t i = 0; i < run; ++i) {
        if (wanted) {
            samples[i] = old[2 * i];
            samples[run + i] = old[2 * i + 1];
        } else {
            samples[2 * i] = old[i];
            samples[2 * i + 1] = old[run + i];
        }
    }
    planar = wanted;
}

std::size_t InMemorySampleData::indexOf(std::uint32_t channel, std::uint64_t frame) const
{
    // If frames + kGuardFrames is 104, frame 3 of channel 1 lies at 107 here and at 3 * 2 + 1 = 7
    // in interleaved stereo.
    if (planar)
        return static_cast<std::size_t>(channel * (frames + kGuardFrames) + frame);
    return static_cast<std::size_t>(frame * channels + channel);
}

float InMemorySampleData::getSample(std::uint32_t channel, std::uint64_t frame) const
{
    if (channel >= channels || frame >= frames + kGuardFrames)
        return 0.0f;
    return samples[indexOf(channel, frame)];
}

void InMemorySampleData::setSample(std::uint32_t channel, std::uint64_t frame, float value)
{
    // Writes out of range are dropped. Guard frames count as in range, because fillGuardFrames
    // writes them through here.
    if (channel < channels && frame < frames + kGuardFrames)
        samples[indexOf(channel, frame)] = value;
}

float* InMemorySampleData::getChannelData(std::uint32_t channel)
{
    if (channel >= channels || samples.empty())
        return nullptr;
    // This is the offset of a planar channel, so the data must be planar for any channel but 0.
    return samples.data() + static_cast<std::size_t>(channel * (frames + kGuardFrames));
}

const float* InMemorySampleData::getChannelData(std::uint32_t channel) const
{
    return const_cast<InMemorySampleData*>(this)->getChannelData(channel);
}

void InMemorySampleData::fillGuardFrames()
{
    // There is no last frame to repeat, and frames - 1 would wrap.
    if (frames == 0)
        return;
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Repeating the last value lets a reader that runs slightly past the end hold its level.
        // load leaves zeros there instead.
        const float last = getSample(c, frames - 1);
        for (std::uint32_t g = 0; g < kGuardFrames; ++g)
            setSample(c, frames + g, last);
    }
}

const std::vector<float>& InMemorySampleData::decimatorTaps()
{
    // The centre and the nine non-zero even taps of the engine's half-band table; odd taps are 0.
    static const std::vector<float> taps = [] {
        std::vector<float> h(kDecimatorTaps, 0.0f);
        const auto& bits = Vudarar::HalfBandDecimator::kCoefficientBits;
        h[kDecimatorCentre] = floatFromBits(bits[0]);
        for (std::size_t k = 1; k < bits.size(); ++k) {
            const float tap = floatFromBits(bits[k]);
            // Pairs sit at odd distances on both sides of the centre: k = 1 gives centre - 1 and
            // centre + 1, k = 2 gives centre - 3 and centre + 3.
            h[static_cast<std::size_t>(kDecimatorCentre + 1 - 2 * k)] = tap;
            h[static_cast<std::size_t>(kDecimatorCentre - 1 + 2 * k)] = tap;
        }
        return h;
    }();
    return taps;
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::octaveShift(const std::shared_ptr<InMemorySampleData>& source)
{
    return createDerived(source, [](InMemorySampleData* from, InMemorySampleData* to) {
        const std::uint64_t sourceFrames = from->getNumFrames();
        // Too short for a single output frame; the target keeps its zeros.
        if (sourceFrames < 2)
            return;
        const auto& h = decimatorTaps();
        const std::uint64_t outFrames = sourceFrames / 2;
        for (std::uint32_t c = 0; c < from->getNumChannels(); ++c) {
            for (std::uint64_t n = 0; n < outFrames; ++n) {
                // Output frame n filters source frames from 2n backwards, so frame 3 starts at
                // source frame 6. Frames before the start count as zero, and 2n stays below the
                // source's length.
                const auto newest = static_cast<std::int64_t>(2 * n);
                float sum = 0.0f;
                for (int j = 0; j < kDecimatorTaps && newest - j >= 0; ++j)
                    sum += h[static_cast<std::size_t>(j)] * from->getSample(c, static_cast<std::uint64_t>(newest - j));
                to->setSample(c, n, sum);
            }
        }
    });
}

std::shared_ptr<InMemorySampleData> InMemorySampleData::createDerived(const std::shared_ptr<InMemorySampleData>& source,
                                                                      const Fill& fill)
{
    if (source == nullptr || source->metaData == nullptr)
        return nullptr;
    // A later call for the same source finds the same record. Deriving from a derived sample adds
    // the suffix again and so gets a key of its own.
    const std::string key = source->metaData->dataPath + kDerivedSuffix;
    auto& metaRegistry = SampleMetaDataRegistry::instance();
    SampleMetaData* derived = metaRegistry.find(key);
    if (derived == nullptr) {
        auto* copy = new SampleMetaData(*source->metaData);
        // Uses the frames the buffer really holds, which can be fewer than the record says. 1001
        // frames become 500, the same count octaveShift writes.
        copy->numFrames = static_cast<std::int32_t>(source->frames / 2);
        for (auto& loop : copy->loops) {
            // Loops are halved too, so they mark the same places in the shorter sample.
            loop.start /= 2;
            loop.length /= 2;
        }
        int root = copy->getRootKey();
        transposeOctave(root, copy->tuneCents);
        copy->setRootKey(root);
        // Listed only once complete: another thread may find it the moment it is listed.
        copy->setPath(key, key); // the registry owns it from here
        // A record made by another thread meanwhile is the one listed.
        derived = metaRegistry.find(key);
        if (derived == nullptr)
            derived = copy;
    }

    auto& registry = InMemorySampleDataRegistry::instance();
    // A buffer still alive for this record is shared, and the fill does not run again.
    if (auto existing = registry.findLive(derived))
        return existing;

    std::uint32_t channels = 1;
    std::uint64_t frames = 0;
    bufferShape(derived, channels, frames);
    auto target = wrap(new InMemorySampleData(
        derived, std::vector<float>(static_cast<std::size_t>((frames + kGuardFrames) * channels), 0.0f),
        source->planar));
    // Doubles with each derivation: a source at 2 gives 4.
    target->decimation = 2.0f * source->decimation;
    // The constructor has already raised ready, so the samples and guard frames must be complete
    // before publish makes the object available to others.
    fill(source.get(), target.get());
    target->fillGuardFrames();
    return registry.publish(target);
}

} // namespace Vor
