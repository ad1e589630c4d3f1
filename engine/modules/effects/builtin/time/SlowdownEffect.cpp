/*
 * Records stereo input while engaged and plays it back more slowly from the moment of engagement,
 * mixed with the live input. The module holds the settings, the memory account and a chunk pool
 * that it shares with its voices. Each voice keeps a table of chunk pointers and fills an entry
 * when its write head gets there, then empties it once the slower read head has moved on. Leaving
 * the engaged state returns the chunks and puts both heads on the same position, so the next
 * engagement starts at the present sample. Sizing the table belongs to construction and
 * sample-rate changes, not to rendering.
 */
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {

constexpr const char* kSpeedName = "Speed";
constexpr const char* kEngagedName = "Engaged";
constexpr const char* kMaxLengthKey = "maxLengthSeconds";
// The stored key keeps its historical spelling.
constexpr const char* kMinPlaybackSpeedKey = "minPlaybackpeed";
namespace SlowdownEffectHelpers {
constexpr const char* kOnText = "ON";
constexpr const char* kOffText = "OFF";
} // namespace SlowdownEffectHelpers

} // namespace

SlowdownEffect::SlowdownEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid),
      slowdownSettings(std::make_unique<VorSlowdownSettings>()),
      voiceMemory("Slowdown"),
      chunkPool(std::make_shared<RingChunkPool>())
{
    // The base works through this plain pointer, while slowdownSettings keeps the ownership.
    settings = slowdownSettings.get();
    resizeParameters(kNumParameters);
}

// The derived members are destroyed before the base destructor runs, so the base must not be left
// with a pointer to freed settings.
SlowdownEffect::~SlowdownEffect() { settings = nullptr; }

namespace {

// On above the switch threshold (NaN shows off).
std::string engagedText(float value)
{
    return value > SlowdownEffect::kSwitchThreshold ? SlowdownEffectHelpers::kOnText : SlowdownEffectHelpers::kOffText;
}

} // namespace

const VorParameterTable& SlowdownEffect::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row(kSpeedName).byDefault(kDefaultSpeed).shownBy(&Table::member<SlowdownEffect, &SlowdownEffect::speedText>),
        row(kEngagedName).byDefault(kDefaultEngaged).shownAs(&engagedText),
    };
    static_assert(std::size(kRows) == kNumParameters - kSpeed, "a row per parameter after the base's");
    static constexpr Table kTable(kSpeed, kRows);
    return kTable;
}

std::string SlowdownEffect::speedText(int, float value) { return fmt::format("x{:.2f}", speedOf(value)); }

std::unique_ptr<Vudarar::IVoiceManager> SlowdownEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* SlowdownEffect::getPluginInfo() { return builtInRecord<SlowdownEffect>(); }

float SlowdownEffect::getMaxLengthSeconds() const
{
    return slowdownSettings->maxLengthSeconds.load(std::memory_order_relaxed);
}

float SlowdownEffect::getMinPlaybackSpeed() const
{
    return slowdownSettings->minPlaybackSpeed.load(std::memory_order_relaxed);
}

// Maps 0 to the minimum speed and 1 to normal speed. With a minimum of 0.25, a value of 0.5 gives
// 0.5 * 0.75 + 0.25 = 0.625. A minimum of 1 makes each value play at normal speed.
float SlowdownEffect::speedOf(float value) const
{
    const double minimum = getMinPlaybackSpeed();
    return static_cast<float>(static_cast<double>(value) * (1.0 - minimum) + minimum);
}

// A voice asks for this only when it sizes its rings, so a changed maximum length reaches an
// existing voice at its next sample-rate call. The minimum speed, in contrast, is read again for
// each engaged block.
std::size_t SlowdownEffect::ringLengthFor(float rate) const
{
    return EffectVoiceMemory::framesOf(static_cast<double>(rate * getMaxLengthSeconds())) + 1;
}

// ---- Settings

namespace {

using SlowdownTable = Vudarar::SettingsTable<SlowdownEffect::VorSlowdownSettings>;

const SlowdownTable& slowdownTable()
{
    using S = SlowdownEffect::VorSlowdownSettings;
    using namespace Vudarar;
    static const SlowdownTable table = {
        SlowdownTable::number(kMaxLengthKey, &S::maxLengthSeconds, S::kDefaultMaxLengthSeconds, NumberRule::Finite),
        SlowdownTable::number(kMinPlaybackSpeedKey, &S::minPlaybackSpeed, S::kDefaultMinPlaybackSpeed, NumberRule::Finite),
    };
    return table;
}

} // namespace

void SlowdownEffect::VorSlowdownSettings::getState(picojson::value& value) { slowdownTable().write(*this, value); }

bool SlowdownEffect::VorSlowdownSettings::setState(const picojson::value& value)
{
    // Resetting first means a key absent from the stored state ends at its default instead of
    // keeping the earlier value.
    resetToDefaults();
    slowdownTable().read(*this, value);
    // The table's rule concerns finiteness, not range, so the limits are applied here: a stored
    // length of 90 becomes 60 and 0.01 becomes 0.1.
    maxLengthSeconds.store(std::clamp(maxLengthSeconds.load(), kMinMaxLengthSeconds, kMaxMaxLengthSeconds),
                           std::memory_order_relaxed);
    minPlaybackSpeed.store(std::clamp(minPlaybackSpeed.load(), kLowestMinPlaybackSpeed, kHighestMinPlaybackSpeed),
                           std::memory_order_relaxed);
    return true;
}

void SlowdownEffect::VorSlowdownSettings::resetToDefaults() { slowdownTable().reset(*this); }

// ---- Voice

SlowdownEffect::Voice::Voice(Vudarar::VoiceOwner* owner)
    : VorPlugin::VorVoice(owner), pool(slowdown().getChunkPool())
{
    // Allocated here so that an engagement can begin without asking the pool. If memory is refused
    // this stays null and takeChunk turns to the pool at once.
    spare = pool->allocate();
    sizeRings(slowdown().getSampleRate());
}

SlowdownEffect::Voice::~Voice()
{
    // Must come before the spare is given back: releaseChunks may move a ring chunk into an empty
    // spare slot, and that chunk would otherwise be lost.
    endEngagement();
    pool->give(spare);
}

// Can be called repeatedly, as render does for each block that is not engaged. The engagedBefore
// test pairs each ringReleased with one ringEngaged, so the pool's target stays right. Clearing
// starved here is what lets a voice record again after it ran out of chunks.
void SlowdownEffect::Voice::endEngagement()
{
    releaseChunks();
    if (engagedBefore)
        pool->ringReleased();
    engagedBefore = false;
    starved = false;
}

void SlowdownEffect::Voice::sizeRings(float rate)
{
    // The chunks must leave the old table before assign replaces its entries, or their pointers
    // would be lost.
    endEngagement();
    const std::size_t length = slowdown().ringLengthFor(rate);
    // Rounds up to whole chunks: 960001 samples need 235 chunks of 4096, the last one only partly
    // used. The table starts with null entries, so no audio memory is taken yet.
    const std::size_t count = (length + RingChunkPool::kChunkMask) >> RingChunkPool::kChunkShift;
    if (slowdown().getVoiceMemory().assign(chunks, count, static_cast<Chunk*>(nullptr), length))
        ringLength = length;
    else
        ringLength = 0;
    writePosition = 0;
    readPosition = 0.0;
}

void SlowdownEffect::Voice::setSampleRate(float rate)
{
    sizeRings(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

void SlowdownEffect::Voice::clear()
{
    endEngagement();
    writePosition = 0;
    readPosition = 0.0;
}

// Counts the table by capacity, which is what the vector really occupies, and adds the chunks in
// the rings and the spare.
std::size_t SlowdownEffect::Voice::getMemoryBytes() const
{
    const std::size_t held = chunksInRings + (spare != nullptr ? 1 : 0);
    return chunks.capacity() * sizeof(Chunk*) + held * RingChunkPool::kChunkBytes;
}

// Uses the voice's own chunk first and the pool second. Null means that neither had one, and the
// caller then marks the voice as starved.
SlowdownEffect::Voice::Chunk* SlowdownEffect::Voice::takeChunk()
{
    Chunk* chunk = spare;
    if (chunk != nullptr)
        spare = nullptr;
    else
        chunk = pool->take();
    if (chunk != nullptr)
        ++chunksInRings;
    return chunk;
}

void SlowdownEffect::Voice::dropChunk(std::size_t index)
{
    Chunk* chunk = chunks[index];
    if (chunk == nullptr)
        return;
    chunks[index] = nullptr;
    --chunksInRings;
    // Refilling the empty spare slot first lets the next takeChunk succeed without the pool.
    if (spare == nullptr)
        spare = chunk;
    else
        pool->give(chunk);
}

void SlowdownEffect::Voice::releaseChunks()
{
    // Avoids walking the whole table for each block in which the voice holds nothing.
    if (chunksInRings == 0)
        return;
    Chunk* list = nullptr;
    for (Chunk*& chunk : chunks) {
        if (chunk == nullptr)
            continue;
        if (spare == nullptr) {
            spare = chunk;
        } else {
            // Links the chunks through next so that the pool receives them in a single give.
            chunk->next = list;
            list = chunk;
        }
        chunk = nullptr;
    }
    chunksInRings = 0;
    pool->give(list);
}

bool SlowdownEffect::Voice::isEngagedNow() const { return getModulationValue(kEngaged) > kSwitchThreshold; }

// The module's own value is checked as well as the voices' modulated ones, so modulation of a
// single voice is enough to keep the effect awake. The cast relies on createVoiceManager building
// voices of this type.
std::int64_t SlowdownEffect::getSilenceHoldFrames()
{
    bool engaged = getParameter(kEngaged) > kSwitchThreshold;
    forEachActiveVoice([&engaged](VorVoice* voice) { engaged = engaged || static_cast<Voice*>(voice)->isEngagedNow(); });
    return engaged ? EffectSilenceSleep::kNeverSleeps : 0;
}

void SlowdownEffect::advanceAsleep(int start, int length)
{
    (void)start;
    (void)length;
    if (getSilenceHoldFrames() == EffectSilenceSleep::kNeverSleeps)
        requestWake();
}

bool SlowdownEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    const bool engaged = getModulationValue(kEngaged) > kSwitchThreshold;
    if (ringLength != 0 && engaged) {
        renderEngaged(inLeft, inRight, outLeft, outRight, length);
        return true;
    }
    // Not engaged: what is recorded now could never be heard, so only the positions move.
    std::copy(inLeft, inLeft + length, outLeft);
    std::copy(inRight, inRight + length, outRight);
    if (ringLength == 0)
        return true;
    endEngagement();
    // The modulo copes with a block longer than the ring, and the early return above keeps
    // ringLength from being zero here.
    writePosition = (writePosition + static_cast<std::uint64_t>(length)) % ringLength;
    readPosition = static_cast<double>(writePosition);
    return true;
}

void SlowdownEffect::Voice::renderEngaged(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                          int length)
{
    const std::uint64_t n = ringLength;
    if (!engagedBefore) {
        // The engagement point begins chunk 0: the voice's own chunk lasts a whole chunk, time
        // for the worker to add the spare this ring will take next.
        engagedBefore = true;
        // Chunk indices count from this position, not from ring position 0. With n = 960001 and
        // base = 500000, ring position 499999 maps to 960000, the last sample of the last chunk.
        base = writePosition;
        readChunk = 0;
        pool->ringEngaged();
    }
    const float w = getModulationValue(kDryWetParameter);
    const double speed = slowdown().speedOf(getModulationValue(kSpeed));
    const double end = static_cast<double>(n);
    constexpr std::uint64_t shift = RingChunkPool::kChunkShift;
    constexpr std::uint64_t mask = RingChunkPool::kChunkMask;
    std::uint64_t written = fromBase(writePosition);
    for (int i = 0; i < length; ++i) {
        // Both inputs are read before the outputs are written, so the loop also works when they
        // share a buffer.
        const float l = inLeft[i];
        const float r = inRight[i];
        Chunk*& target = chunks[written >> shift];
        // A chunk is taken when the write head meets an empty entry, roughly once per 4096
        // samples. After one failure starved stops further attempts until the engagement ends.
        if (target == nullptr && !starved) {
            target = takeChunk();
            starved = target == nullptr;
        }
        if (starved) {
            // The audio from here on cannot be kept; the positions still move as they would.
            readPosition += speed;
            if (readPosition >= end)
                readPosition -= end;
            writePosition = writePosition + 1 == n ? 0 : writePosition + 1;
            written = written + 1 == n ? 0 : written + 1;
            outLeft[i] = l;
            outRight[i] = r;
            continue;
        }
        target->left[written & mask] = l;
        target->right[written & mask] = r;
        // The clamp and the explicit wrap keep both interpolation points inside the ring, so the
        // sample after n - 1 is sample 0.
        const auto index = std::min(static_cast<std::uint64_t>(readPosition), n - 1);
        const std::uint64_t next = index + 1 == n ? 0 : index + 1;
        // Linear interpolation: a read position of 10.25 gives three quarters of sample 10 and one
        // quarter of sample 11.
        const auto fraction = static_cast<float>(readPosition - static_cast<double>(index));
        const std::uint64_t at = fromBase(index);
        const std::uint64_t after = fromBase(next);
        const Chunk* here = chunks[at >> shift];
        const Chunk* there = chunks[after >> shift];
        // A position with no chunk was never written since the engagement: silence.
        const float hereLeft = here != nullptr ? here->left[at & mask] : 0.0f;
        const float hereRight = here != nullptr ? here->right[at & mask] : 0.0f;
        const float thereLeft = there != nullptr ? there->left[after & mask] : 0.0f;
        const float thereRight = there != nullptr ? there->right[after & mask] : 0.0f;
        const float playLeft = hereLeft + (thereLeft - hereLeft) * fraction;
        const float playRight = hereRight + (thereRight - hereRight) * fraction;
        readPosition += speed;
        if (readPosition >= end)
            readPosition -= end;
        writePosition = writePosition + 1 == n ? 0 : writePosition + 1;
        written = written + 1 == n ? 0 : written + 1;
        // The chunk the read head left is never read again before the write head has
        // passed it once more, unless the write head is in it now.
        const std::size_t reading = static_cast<std::size_t>(
            fromBase(std::min(static_cast<std::uint64_t>(readPosition), n - 1)) >> shift);
        // At speed 0.5, after 8192 samples the read head enters chunk 1 while the write head
        // stands at the start of chunk 2. Chunk 0 is then dropped into the empty spare slot, and
        // the next sample takes it again as chunk 2.
        if (reading != readChunk) {
            if (readChunk != (written >> shift))
                dropChunk(readChunk);
            readChunk = reading;
        }
        // A mix of 0 leaves the input as it is, and 1 gives the slowed playback alone.
        outLeft[i] = l + (playLeft - l) * w;
        outRight[i] = r + (playRight - r) * w;
    }
}

} // namespace Vor
