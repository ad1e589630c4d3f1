/*
 * Turns a modulator's normalised parameters into per-tick rates, delays and fades, and keeps the
 * breakpoint shape that voices read. Call setRates before sending delay and fade values, because
 * setParameter scales those by the control rate in force at that moment. advance moves the shared
 * free and song-synced phases on, and getStartPhase hands one of them, or zero, to a starting
 * ModulatorState. Shapes enter through setData, which takes a checked copy or falls back to the
 * triangle. setParameter and setData both raise changeCounter, by which running voices notice a
 * change.
 */
#include "dsp/blocks/modulation/ModulatorParams.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

// getData exposes the struct as raw bytes and setData reads points at these same offsets, so
// padding or a new header field would break stored shapes.
static_assert(offsetof(ModulatorParams::Shape, points) == ModulatorParams::kHeaderBytes,
              "the points follow the 8-byte header");
static_assert(sizeof(ModulatorParams::Shape)
                  == ModulatorParams::kHeaderBytes + ModulatorParams::kCapacity * ModulatorParams::kPointBytes,
              "the shape block is contiguous");

namespace ModulatorParamsHelpers {

constexpr float kHalf = 0.5f;
constexpr float kRateMin = 0.01f;
constexpr float kRateMax = 20.0f;
constexpr float kTimeMax = 10.0f;

// Entry i belongs to the i-th name in kSyncListType, so both must keep one order. "1T" is entry 5:
// a triplet whole note lasts 8/3 beats, which gives 3/8 cycle per beat.
constexpr double kCyclesPerBeat[ModulatorParams::kSyncEntries] = {
    1.0 / 8.0, 1.0 / 6.0, 1.0 / 5.0, 1.0 / 4.0, 1.0 / 3.0, 3.0 / 8.0, 1.0 / 2.0, 2.0 / 3.0,
    3.0 / 4.0, 1.0,       4.0 / 3.0, 3.0 / 2.0, 2.0,       8.0 / 3.0, 3.0,       4.0,
};

ModulatorParams::Shape defaultShape()
{
    ModulatorParams::Shape shape {};
    shape.version = ModulatorParams::kVersion;
    shape.byteOrder = ModulatorParams::kNativeOrder;
    shape.capacity = ModulatorParams::kCapacity;
    shape.count = 4;
    shape.loopStart = 0;
    // This is also the last point, so the loop covers the full cycle and ModulatorState::release
    // leaves it running.
    shape.releasePoint = 3;
    const float triangle[4][2] = { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.75f, -1.0f }, { 1.0f, 0.0f } };
    // Unused points are set to 1, 1 so that setData need only clear what a longer shape leaves
    // behind.
    for (int i = 0; i < ModulatorParams::kCapacity; ++i) {
        shape.points[i][0] = i < 4 ? triangle[i][0] : 1.0f;
        shape.points[i][1] = i < 4 ? triangle[i][1] : 1.0f;
    }
    return shape;
}

float readFloat(const std::uint8_t* bytes, bool reversed)
{
    // Copying byte by byte lets the source sit at any alignment and handles both byte orders.
    std::uint8_t ordered[sizeof(float)];
    for (std::size_t i = 0; i < sizeof(float); ++i)
        ordered[i] = reversed ? bytes[sizeof(float) - 1 - i] : bytes[i];
    float value;
    std::memcpy(&value, ordered, sizeof value);
    return value;
}

// The value types, built when the library loads: a first use never builds one on the audio thread.
const vqParameterTypeString kModeType("Ramp|Step", -1);
const vqParameterTypeLfoRate kRateType("Hz", ModulatorParamsHelpers::kRateMin, ModulatorParamsHelpers::kRateMax);
const vqParameterTypeString kSyncListType("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
const vqParameterTypeLfoRate kTimeType("s", 0.0f, ModulatorParamsHelpers::kTimeMax);
const vqParameterTypeString kRetriggerType("Off|1st|On", -1);
const vqParameterTypeString kWavesType(
    "Sine|Cosine|Fret|Triangle|Saw|Square|S&&H|S&&H Alt|Random|8-Step|16-Step|Envelope", -1);

} // namespace ModulatorParamsHelpers

ModulatorParams::ModulatorParams() : shape(ModulatorParamsHelpers::defaultShape()) {}

const vqParameterTypeString* ModulatorParams::typeMode() { return &ModulatorParamsHelpers::kModeType; }

const vqParameterTypeLfoRate* ModulatorParams::typeRate() { return &ModulatorParamsHelpers::kRateType; }

const vqParameterTypeString* ModulatorParams::typeSyncList() { return &ModulatorParamsHelpers::kSyncListType; }

const vqParameterTypeLfoRate* ModulatorParams::typeTime() { return &ModulatorParamsHelpers::kTimeType; }

const vqParameterTypeString* ModulatorParams::typeRetrigger() { return &ModulatorParamsHelpers::kRetriggerType; }

const vqParameterTypeString* ModulatorParams::typeWaves() { return &ModulatorParamsHelpers::kWavesType; }

double ModulatorParams::cyclesPerBeatOf(int syncStep)
{
    if (syncStep < 0)
        syncStep = 0;
    if (syncStep >= kSyncEntries)
        syncStep = kSyncEntries - 1;
    return ModulatorParamsHelpers::kCyclesPerBeat[syncStep];
}

// Keeps the pointer, not a copy: updateRate reads the tempo through it later, so the record must
// outlive its use here. Both free-running phase values restart from zero.
void ModulatorParams::setRates(const vqStreamInfo* info, float newControlRate)
{
    streamInfo = info;
    controlRate = newControlRate;
    invControlRate = newControlRate > 0.0f ? 1.0f / newControlRate : 0.0f;
    const float sampleRate = info != nullptr ? info->sampleRate : vqStreamInfo::kDefaultSampleRate;
    invSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    // A control rate of 1378.125 Hz at 44100 Hz gives 1/32 tick per sample.
    ticksPerSample = newControlRate * invSampleRate;
    freePhase = 0.0;
    lastIncrement = 0.0;
    updateRate();
}

void ModulatorParams::updateRate()
{
    // Refreshed in free mode too, because advance computes the synced phase whatever the mode.
    cyclesPerBeat = cyclesPerBeatOf(typeSyncList()->toStep(rateValue));
    const double tempo = streamInfo != nullptr ? streamInfo->tempo : vqStreamInfo::kDefaultTempo;
    // A quarter cycle per beat at 120 beats per minute gives 0.25 × 120 / 60 = 0.5 Hz.
    const double frequency = sync != 0 ? cyclesPerBeat * tempo / kSecondsPerMinute
                                       : static_cast<double>(typeRate()->toPlain(rateValue));
    cyclesPerTick = frequency * static_cast<double>(invControlRate);
    cyclesPerSample = cyclesPerTick * static_cast<double>(ticksPerSample);
}

void ModulatorParams::setParameter(int index, float v)
{
    using namespace ModulatorParamsHelpers;
    switch (index) {
    case kOn: on = v >= ModulatorParamsHelpers::kHalf ? 1 : 0; break;
    case kStep: step = v >= ModulatorParamsHelpers::kHalf ? 1 : 0; break;
    case kSync:
        sync = v >= ModulatorParamsHelpers::kHalf ? 1 : 0;
        updateRate();
        break;
    case kRate:
        rateValue = v;
        updateRate();
        break;
    case kRetriggerMode: retrigger = typeRetrigger()->toStep(v); break;
    case kDelay: delayTicks = typeTime()->toPlain(v) * controlRate; break;
    // The added 1 avoids a division by zero and makes a zero time yield exactly 1, the value
    // ModulatorState::start tests for "no fade".
    case kFade: fadeIncrement = 1.0f / (typeTime()->toPlain(v) * controlRate + 1.0f); break;
    case kRateRandom: rateRandom = kRateRandomScale * v * v; break;
    case kLevelRandom: levelRandom = kLevelRandomScale * v; break;
    case kPhaseRandom: phaseRandom = v; break;
    default: break;
    }
    ++changeCounter;
}

void ModulatorParams::tempoChanged(int flags)
{
    // A free rate does not depend on the tempo, so only synced modulators recompute.
    if ((flags & kTempoFlag) != 0 && sync != 0)
        updateRate();
}

const vqParameterType* ModulatorParams::getRateType() const
{
    if (sync != 0)
        return typeSyncList();
    return typeRate();
}

void ModulatorParams::advance(std::int64_t samples, double songPositionBeats)
{
    // The bias adds whole cycles, which leaves the phase unchanged but keeps positions up to eight
    // cycles before zero positive: −0.25 cycles becomes 7.75, then 0.75. Anything still negative,
    // or not finite, becomes 0 below.
    syncedPhase = std::fmod(songPositionBeats * cyclesPerBeat + kSyncedPhaseBias, 1.0);
    if (syncedPhase < 0.0 || !std::isfinite(syncedPhase))
        syncedPhase = 0.0;
    // Adds the length given in the previous call, so freePhase marks the start of the current
    // stretch of samples rather than its end.
    freePhase = std::fmod(freePhase + lastIncrement, 1.0);
    lastIncrement = static_cast<double>(samples) * cyclesPerSample;
}

double ModulatorParams::getStartPhase(bool firstNote)
{
    // A shape whose loop begins after point 0 has a lead-in, which must be played from the start
    // whatever the retrigger mode.
    if (retrigger == kRetriggerOn || shape.loopStart >= 1)
        return 0.0;
    if (retrigger == kRetriggerFirst) {
        if (firstNote) {
            // Resets the shared phase as well, so later notes join the cycle this first note
            // began. This mode uses the free phase even when synced.
            freePhase = 0.0;
            return 0.0;
        }
        return freePhase;
    }
    return sync != 0 ? syncedPhase : freePhase;
}

void ModulatorParams::resetShape()
{
    shape = ModulatorParamsHelpers::defaultShape();
}

// Guarantees what segmentAt and the slope code rely on: times run from exactly 0 to exactly 1
// without falling, and both loop indices name existing points. Equal neighbouring times are
// allowed and make a jump.
bool ModulatorParams::isValidShape(const Shape& candidate)
{
    const int count = candidate.count;
    if (count < kMinPoints || count > kCapacity || candidate.loopStart >= count || candidate.releasePoint >= count)
        return false;
    if (candidate.points[0][0] != 0.0f || candidate.points[count - 1][0] != 1.0f)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(candidate.points[i][1]))
            return false;
        // Written as a negated comparison so that a NaN time fails too.
        if (i > 0 && !(candidate.points[i][0] >= candidate.points[i - 1][0]))
            return false;
    }
    return true;
}

bool ModulatorParams::setData(const std::uint8_t* block, std::int64_t size)
{
    // Raised before the checks because a refused block also changes the shape, back to the
    // default.
    ++changeCounter;
    if (block == nullptr || size < kSmallestBlock || block[0] != kVersion) {
        resetShape();
        return false;
    }
    const int count = block[3];
    // The size must cover the header and the points announced: 4 points need 8 + 4 × 8 = 40 bytes.
    if (count < kMinPoints || count > kCapacity || size < kHeaderBytes + static_cast<std::int64_t>(count) * kPointBytes) {
        resetShape();
        return false;
    }
    // Works on a copy, so the current shape stays whole until the new one has passed the check.
    Shape candidate = shape;
    const bool reversed = block[1] != kNativeOrder;
    candidate.count = block[3];
    candidate.loopStart = block[4];
    candidate.releasePoint = block[5];
    candidate.phaseSteps = block[6];
    candidate.spare = block[7];
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* point = block + kHeaderBytes + i * kPointBytes;
        candidate.points[i][0] = ModulatorParamsHelpers::readFloat(point, reversed);
        candidate.points[i][1] = ModulatorParamsHelpers::readFloat(point + sizeof(float), reversed);
    }
    if (!isValidShape(candidate)) {
        resetShape();
        return false;
    }
    // Overwrites the leftovers of a longer previous shape; points beyond that shape's count
    // already hold 1, 1.
    for (int i = count; i < shape.count; ++i) {
        candidate.points[i][0] = 1.0f;
        candidate.points[i][1] = 1.0f;
    }
    // The stored shape always holds native floats, version 1, capacity 33.
    candidate.version = kVersion;
    candidate.byteOrder = kNativeOrder;
    candidate.capacity = kCapacity;
    shape = candidate;
    return true;
}

// The pointer refers to the live shape, so its contents change with the next setData or
// resetShape. The size covers only the points in use.
const std::uint8_t* ModulatorParams::getData(std::size_t* size) const
{
    if (size != nullptr)
        *size = static_cast<std::size_t>(shape.count) * kPointBytes + kHeaderBytes;
    return reinterpret_cast<const std::uint8_t*>(&shape);
}

int ModulatorParams::segmentAt(float x) const
{
    const int last = shape.count - 2;
    if (last <= 0 || x < shape.points[1][0])
        return 0;
    // A first guess as if points were evenly spaced, corrected by the two loops below. In the
    // default triangle, x = 0.8 guesses segment 1, then moves to 2 because point 2 lies at 0.75.
    int i = static_cast<int>(static_cast<float>(last) * x);
    if (i < 0)
        i = 0;
    if (i > last)
        i = last;
    while (i > 0 && shape.points[i][0] > x)
        --i;
    // Using <= puts x on a shared time into the last segment starting there, which skips
    // zero-length ones.
    while (i < last && shape.points[i + 1][0] <= x)
        ++i;
    return i;
}

float ModulatorParams::valueAt(float x) const
{
    const int i = segmentAt(x);
    if (step != 0)
        return shape.points[i][1];
    const float t0 = shape.points[i][0];
    const float t1 = shape.points[i + 1][0];
    // A zero-length segment would divide by zero below.
    if (t1 <= t0)
        return shape.points[i][1];
    const float f = (x - t0) / (t1 - t0);
    return shape.points[i][1] + (shape.points[i + 1][1] - shape.points[i][1]) * f;
}

float ModulatorParams::slopeOf(int segment) const
{
    const float dt = shape.points[segment + 1][0] - shape.points[segment][0];
    if (dt <= 0.0f)
        return 0.0f;
    return (shape.points[segment + 1][1] - shape.points[segment][1]) / dt;
}

} // namespace Ysk::Z5M
