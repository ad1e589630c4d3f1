/*
 * Turns normalised settings into the fields of two per-channel spectral processors and mixes their
 * output with a delayed dry signal. setParameter writes most settings directly into both
 * processors, while mix and gain become targets that process glides towards. process tags the
 * block with its tempo division, cuts it into pieces no longer than the work buffers and hands
 * them to processPiece, which runs the processors and blends. prepare sets up the processors and
 * buffers first and then applies the stored values again, because the frequency conversions depend
 * on the sample rate.
 */
#include "dsp/effects/filters/Spectral.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/notes/NoteMessage.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace SpectralHelpers {

// Beats per division, in the order of the names in typeDivisions: entry 2, "1/2T", is 4/3 of a
// beat. "Bar" counts as four beats whatever the metre. Both lists and kDivisionCount have to
// change together.
constexpr float kDivisionBeats[] = { 4.0f, 2.0f, 4.0f / 3.0f, 1.0f, 2.0f / 3.0f, 0.5f,
                                             1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f, 1.0f / 12.0f };
constexpr int kDivisionCount = 11;
constexpr float kHarmonizeScale = 10000.0f;
constexpr float kHarmonizeNarrowBelow = 0.1f;
constexpr float kHarmonizeNarrowScale = 1e6f;
constexpr float kGainLow = 0.0625f;
constexpr float kGainLowSpan = 3.9375f;
constexpr float kGainHighSpan = 60.0f;
constexpr double kBarResolution = 64.0; // bar starts told apart to 1/64 beat
constexpr std::int64_t kDivisionsPerBar = 1 << 16;

// The row order is the Parameter enum's order, which setParameter and the constructor's lookup of
// the kRate row rely on.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Spectral::kNumParameters>({
        param("MinFreq").named("Min Freq").type(Spectral::typeFrequency()),
        param("MaxFreq").named("Max Freq").type(Spectral::typeFrequency()).byDefault(1.0f),
        param("MinLev").named("Min Level").type(Spectral::typeLevel()),
        param("MaxLev").named("Max Level").type(Spectral::typeLevel()).byDefault(1.0f),
        param("Attack").type(Spectral::typeSeconds()),
        param("Release").type(Spectral::typeSeconds()),
        param("Dissolve").type(Z5Effect::typePercent()),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(Spectral::typeSeconds()),
        param("Stereo").named("Stereo Delink").type(Z5Effect::typePercent()),
        param("StereoLP").named("Stereo Delink LP").type(Spectral::typeFrequency()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Gain").type(Spectral::typeGain()).byDefault(0.5f),
        param("Harm").named("Harmonize").type(Z5Effect::typePercent()),
        param("HarmOn").named("HarmonizeOn").type(Z5Effect::typeOnOff()),
    });
    return table.data();
}

} // namespace SpectralHelpers

const vqParameterTypeExp* Spectral::typeFrequency()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 20000.0f);
    return &type;
}

const vqParameterTypeFloat* Spectral::typeLevel()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -100.0f, 0.0f);
    return &type;
}

const vqParameterTypeExp* Spectral::typeSeconds()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

const vqParameterTypeString* Spectral::typeDivisions()
{
    static const vqParameterTypeString type("Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T", -1);
    return &type;
}

const vqParameterTypeFloat* Spectral::typeGain()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -24.0f, 24.0f);
    return &type;
}

// The processors are created here, not in prepare, so setParameter can write to them from the
// start. Each one keeps a pointer into scatterTables; later rebuilds overwrite the table in place,
// so the pointer needs no renewal. The phases must be drawn before buildScatterTables copies them.
Spectral::Spectral(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    SwitchedDescriptor::addVariants(descriptors, SpectralHelpers::parameterInfoTable()[kRate], typeDivisions());
    declareParameters(SpectralHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    // The same scattered phases in every instance: the generator's fixed seed, drawn in turns.
    FastNoise16 noise(FastNoise16::kDefaultSeed);
    for (int i = 0; i < kFrameSize; ++i)
        for (auto& table : phaseTables)
            table[static_cast<std::size_t>(i)] = noise.next() * DspMath::kPi;
    for (std::size_t c = 0; c < processors.size(); ++c) {
        processors[c] = std::make_unique<SpectralOverlapFFT>();
        processors[c]->phaseIncrements = scatterTables[c].data();
    }
    buildScatterTables(0);
}

// Clears both tables and then fills the bins above startBin in mirrored pairs. Bin 0 and the
// middle bin stay 0 because they have no separate mirror to carry the opposite phase. A start at
// or beyond the middle leaves the whole table 0.
void Spectral::buildScatterTables(std::int32_t startBin)
{
    constexpr int kHalf = kFrameSize / 2;
    for (std::size_t c = 0; c < scatterTables.size(); ++c) {
        auto& table = scatterTables[c];
        table.fill(0.0f);
        for (int k = std::max(startBin + 1, 1); k < kHalf; ++k) {
            table[static_cast<std::size_t>(k)] = phaseTables[c][static_cast<std::size_t>(k)];
            table[static_cast<std::size_t>(kFrameSize - k)] = -phaseTables[c][static_cast<std::size_t>(k)];
        }
    }
}

void Spectral::setParameter(int index, float value)
{
    using namespace SpectralHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    // Converts a normalised frequency to the nearest float index, a scale of 4096 steps across the
    // sample rate. At 48000 Hz, 1000 Hz gives 85.33 and is stored as 85.
    const auto floatIndex = [&](float x) {
        return static_cast<std::int32_t>(typeFrequency()->toPlain(x) * kFloatIndexScale / rate + 0.5f);
    };
    // The result is compared with squared magnitudes, so it is a power: 0.5 gives exp(-11.5),
    // about 0.00001 or -50 dB. Below 0.01 it is exactly 0, so no bin can fall under the floor.
    const auto level = [](float x) { return x < kLevelOffBelow ? 0.0f : std::exp(kLevelLogSpan * (x - 1.0f)); };
    switch (index) {
    case kMinFreq:
        for (auto& p : processors)
            p->lowEdge = floatIndex(v);
        break;
    case kMaxFreq:
        for (auto& p : processors)
            p->highEdge = floatIndex(v);
        break;
    case kMinLev:
        for (auto& p : processors)
            p->powerFloor = level(v);
        break;
    case kMaxLev:
        for (auto& p : processors)
            p->powerCeiling = level(v);
        break;
    case kAttack:
        // A share of the remaining distance covered per frame: 1 at value 0, which is immediate,
        // and about 0.01 at value 1. Release works the same way.
        for (auto& p : processors)
            p->attack = std::exp(-kCoefficientLog * v);
        break;
    case kRelease:
        for (auto& p : processors)
            p->release = std::exp(-kCoefficientLog * v);
        break;
    case kDissolve:
        // The chance that a bin is dropped at a redraw: a value of 0.1 gives about 0.5 and a value
        // of 1 about 0.999. It takes effect at the next redraw.
        for (auto& p : processors)
            p->dissolve = v < kLevelOffBelow ? 0.0f : 1.0f - std::exp(-kDissolveLog * v);
        break;
    case kSync: {
        const bool next = v > 0.5f;
        // The kRate value means seconds or a division depending on sync, so a real change swaps
        // the descriptor and converts the stored value again. sync has to be set before that
        // nested call, which branches on it.
        if (next != sync) {
            sync = next;
            SwitchedDescriptor::select(descriptors, this, observer.get(), kRate, sync);
            setParameter(kRate, values[kRate]);
        }
        for (auto& p : processors)
            p->sync = sync;
        break;
    }
    case kRate:
        if (sync) {
            // The step is clamped because it indexes the table. The increment is the part of a
            // division that passes in one hop: at 120 beats per minute and 48000 Hz a hop of 682
            // samples covers about 0.028 beats.
            divisionBeats = SpectralHelpers::kDivisionBeats[std::clamp(typeDivisions()->toStep(v), 0, kDivisionCount - 1)];
            const double bps = Frame::beatsPerSampleOf(streamInfo);
            for (auto& p : processors)
                p->redrawIncrement = static_cast<float>(bps) * kFrameHop / divisionBeats;
        } else {
            // Redraws per frame: value 0 gives 1, and value 1 gives about 0.00116, or one redraw
            // in some 860 frames.
            for (auto& p : processors)
                p->redrawIncrement = std::exp(-kRateLog * v);
        }
        break;
    case kStereo:
        for (auto& p : processors)
            p->phaseScale = v;
        break;
    case kStereoLP:
    {
        // The scatter counts whole bins; the setting is a float index (two a bin).
        const std::int32_t start = floatIndex(v) / 2;
        buildScatterTables(start);
        for (auto& p : processors)
            p->startBin = start;
        break;
    }
    case kMix: mixTarget = v * v; break;
    case kGain:
        // Two quadratic pieces of linear gain: value 0 gives 0.0625 (about -24 dB), 0.5 gives 1
        // and 1 gives 1 + 60 * 0.25 = 16 (about +24 dB).
        gainTarget = v < 0.5f ? kGainLow + kGainLowSpan * v * v
                              : 1.0f + kGainHighSpan * (v - 0.5f) * (v - 0.5f);
        break;
    case kHarm: {
        // A larger tolerance lets more bins through, so raising the value narrows the selection
        // down to a tolerance of 0 at value 1. Below 0.1 an extra term opens it much faster: 0.1
        // gives 7290, 0.05 gives about 258574 and 0 gives 1010000.
        const float open = 1.0f - v;
        float h = kHarmonizeScale * open * open * open;
        if (v < kHarmonizeNarrowBelow) {
            const float narrow = 10.0f * (kHarmonizeNarrowBelow - v);
            h += kHarmonizeNarrowScale * narrow * narrow;
        }
        for (auto& p : processors)
            p->harmonizeTolerance = h;
        break;
    }
    case kHarmOn:
        for (auto& p : processors)
            p->harmonize = v > 0.5f;
        break;
    default: break;
    }
}

bool Spectral::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    bool ready = true;
    for (auto& p : processors) {
        // The call stands left of && so that the second processor is set up even when the first
        // one failed.
        ready = p->setup(SpectralOverlapFFT::kFrameSize, SpectralOverlapFFT::kFrameOverlap) && ready;
        p->reset(rate);
    }
    const std::int32_t block = streamInfo != nullptr && streamInfo->blockSize > 0 ? streamInfo->blockSize
                                                                                  : vqStreamInfo::kDefaultBlockSize;
    for (int c = 0; c < 2; ++c) {
        work[c].resize(block, 0);
        dry[c].resize(kFrameSize, 0);
    }
    dryIndex = 0;
    // Has to follow the base prepare, which settles the rate. mix and gain then take their new
    // targets directly, so playback does not begin with a glide.
    applyStoredValues(kNumParameters);
    mix = mixTarget;
    gain = gainTarget;
    prepared = ready && work[0].data != nullptr && dry[1].data != nullptr;
    return true;
}

// Consumes note-ons and reports other messages as not handled. The fundamental therefore stays
// after the key is released, until the next note-on replaces it.
bool Spectral::handleMidi(const std::uint8_t* message)
{
    const NoteMessage::Reading r = NoteMessage::read(message);
    if (r.kind != NoteMessage::kNoteOn)
        return false;
    const float hz = kLowestNoteHz * std::exp2(static_cast<float>(r.data1 - kLowestNote) / 12.0f);
    for (auto& p : processors)
        p->fundamental = hz;
    return true;
}

// The answer points into this object, so it lives as long as the effect, and it is rewritten on
// each latency query. An unknown id gives null and a size of 0; size itself may be null.
void* Spectral::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kLatencyId) {
        latencyAnswer = kLatency;
        if (size != nullptr)
            *size = sizeof latencyAnswer;
        return &latencyAnswer;
    }
    if (size != nullptr)
        *size = 0;
    return nullptr;
}

void Spectral::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (numFrames <= 0 || skipsBlock(in, out, numFrames, flags, offset))
        return;
    if (sync && streamInfo != nullptr) {
        // The division of the bar the block starts in; a processor redraws in its first frame
        // after this changes.
        const double intoBar = streamInfo->songPosition - streamInfo->barStart;
        // Bar and division are packed into one number so that the same division in another bar
        // still counts as a change. With the bar at beat 8, the position at 9.5 and half-beat
        // divisions this is 512 * 65536 + 3. For "Bar" in a four-beat bar the division stays 0 and
        // just the bar part changes.
        const auto bar = static_cast<std::int64_t>(std::floor(streamInfo->barStart * SpectralHelpers::kBarResolution));
        const auto division = static_cast<std::int64_t>(std::floor(intoBar / static_cast<double>(divisionBeats)));
        for (auto& p : processors)
            p->redrawDivision = bar * SpectralHelpers::kDivisionsPerBar + division;
    }
    // The steps are worked out once for the whole block, so the glide runs on evenly across the
    // pieces.
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float mixStep = Frame::rampStep(mix, mixTarget, ramp);
    const float gainStep = Frame::rampStep(gain, gainTarget, ramp);
    // With buffers of 512 frames, a call of 1200 runs as 512, 512 and 176. The piece must be above
    // 0 or the loop would not advance.
    const std::int64_t piece = work[0].length;
    for (std::int64_t done = 0; done < numFrames; done += piece) {
        const std::int64_t n = std::min(piece, numFrames - done);
        const std::int64_t at = offset + done;
        processPiece(in[0] + at, in[1] + at, out[0] + at, out[1] + at, n, mixStep, gainStep);
    }
}

// Both channels are processed into the work buffers before output is written, and the loop reads
// both inputs at an index before it writes there, so the outputs may overwrite the inputs.
void Spectral::processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::int64_t n,
                            float mixStep, float gainStep)
{
    float* wetLeft = work[0].data.get();
    float* wetRight = work[1].data.get();
    {
        float* source[1] = { const_cast<float*>(inLeft) };
        // The processor is given two target slots, and both name this channel's one work buffer.
        float* targets[2] = { wetLeft, wetLeft };
        processors[0]->process(source, targets, n, 0);
    }
    {
        float* source[1] = { const_cast<float*>(inRight) };
        float* targets[2] = { wetRight, wetRight };
        processors[1]->process(source, targets, n, 0);
    }
    float* dryLeft = dry[0].data.get();
    float* dryRight = dry[1].data.get();
    constexpr std::int32_t kMask = kFrameSize - 1;
    for (std::int64_t i = 0; i < n; ++i) {
        // The write position runs kDryDelay slots ahead of the read position, so a sample comes
        // back kFrameSize - 1 steps later. Wrapping with the mask works only while kFrameSize is a
        // power of two.
        const std::int32_t write = (dryIndex + kDryDelay) & kMask;
        dryLeft[write] = inLeft[i];
        dryRight[write] = inRight[i];
        const float delayedLeft = dryLeft[dryIndex];
        const float delayedRight = dryRight[dryIndex];
        dryIndex = (dryIndex + 1) & kMask;
        mix += mixStep;
        gain += gainStep;
        // Gain acts on the wet part alone. With mix at 0.25 and gain at 1 the wet share is 0.125
        // and the dry share 0.75.
        const float wetShare = gain * kWetScale * mix;
        outLeft[i] = wetShare * wetLeft[i] + (1.0f - mix) * delayedLeft;
        outRight[i] = wetShare * wetRight[i] + (1.0f - mix) * delayedRight;
    }
}

} // namespace Ysk::Z5M
