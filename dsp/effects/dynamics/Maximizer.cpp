/*
 * Drives a stereo signal into a limiter and scales the result to a ceiling. process cuts host
 * blocks at control ticks, and processPiece writes the driven input into a ring, derives one gain
 * from those fresh frames and applies it to frames one latency older. With look-ahead the gain
 * ramps down in chunks before a peak comes out; without it a peak follower drops the gain at once.
 * setData switches one way from the legacy threshold and ceiling ranges to the newer ones. The
 * ring, the read positions and the gain state persist between pieces, and prepare must size the
 * buffers before anything is limited.
 */
#include "dsp/effects/dynamics/Maximizer.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ysk::Z5M {

namespace MaximizerHelpers {

// The release rate per second is exp(4.5 - 4.5 v): about 90 at 0, 9.5 at the default 0.5 and 1 at
// 1.
constexpr float kReleaseRateBase = 4.5f;
constexpr float kLowMonoOffBelow = 0.01f;
constexpr float kLowMonoOffHz = 1.0f;
constexpr float kLowMonoLowestHz = 10.0f;
constexpr float kLowMonoRangeRatio = 100.0f;

const vqParameterInfo* parameterInfoTable()
{
    // Rows stand in the order of Maximizer::Parameter, since the constructor picks the threshold
    // and ceiling rows by their enum values.
    static const auto table = parameterTable<Maximizer::kNumParameters>({
        param("Threshold").type(Maximizer::typeLegacyThreshold()).byDefault(0.5f),
        param("Ceiling").type(Maximizer::typeLegacyCeiling()).byDefault(0.75f),
        param("LookAhead").type(Maximizer::typeLookAhead()),
        param("Release").type(Maximizer::typeRelease()).byDefault(0.5f),
        param("Knee").type(Maximizer::typeKnee()).flags(2),
        param("LowMono").named("LF Mono").type(Maximizer::typeLowMono()),
    });
    return table.data();
}

} // namespace MaximizerHelpers

const vqParameterTypeFloat* Maximizer::typeLegacyThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -40.0f, 0.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeLegacyCeiling()
{
    static const vqParameterTypeFloat type("dB FS", "%.1f", -20.0f, 0.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 36.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeCeiling()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -24.0f, 0.0f);
    return &type;
}

const vqParameterTypeSquared* Maximizer::typeLookAhead()
{
    // The squared type matches chunkLengthAt, which multiplies the longest look-ahead by the
    // position twice: 0.5 asks for a quarter of it.
    static const vqParameterTypeSquared type("ms", "%.1f", 0.0f, 1000.0f * kLongestLookAhead);
    return &type;
}

const vqParameterTypeExp* Maximizer::typeRelease()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

const vqParameterTypeString* Maximizer::typeKnee()
{
    static const vqParameterTypeString type("Hard|Soft", -1);
    return &type;
}

const vqParameterTypeExp* Maximizer::typeLowMono()
{
    using namespace MaximizerHelpers;
    static const vqParameterTypeExp type("Hz", nullptr, kLowMonoLowestHz, kLowMonoLowestHz * kLowMonoRangeRatio);
    return &type;
}

Maximizer::Maximizer(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace MaximizerHelpers;
    // The table is one static shared by all instances, while the switch of ranges belongs to one
    // object, so each object has its own descriptors for these two rows.
    SwitchedDescriptor::addVariants(descriptors, parameterInfoTable()[kThreshold], typeThreshold());
    SwitchedDescriptor::addVariants(descriptors, parameterInfoTable()[kCeiling], typeCeiling());
    declareParameters(parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// Recomputes both targets from values[], so it can run after a change of either parameter or of
// legacyRanges. In the legacy ranges a lower threshold position means more input gain, while in
// the newer ones a higher position does: there 12 dB gives a gain of about 3.98. The newer ceiling
// stays kCeilingMarginDb below the value shown.
void Maximizer::updateGains()
{
    const float t = values[kThreshold];
    const float c = values[kCeiling];
    if (legacyRanges) {
        ceiling.target = kLegacyCeilingTop * std::exp(-kLn10 * (1.0f - c));
        thresholdGain.target = std::exp(kLn100 * (1.0f - t));
    } else {
        thresholdGain.target = std::pow(10.0f, 0.05f * typeThreshold()->toPlain(t));
        ceiling.target = std::pow(10.0f, 0.05f * (typeCeiling()->toPlain(c) - kCeilingMarginDb));
    }
}

void Maximizer::setParameter(int index, float value)
{
    using namespace MaximizerHelpers;
    // The base class goes first because updateGains reads values[] and not the argument.
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kThreshold:
    case kCeiling: updateGains(); break;
    case kLookAhead: {
        // Switching look-ahead off changes how the gain is found but does not remove the delay:
        // the chunk length stays at least 1, so the latency is at least kStages frames.
        lookAheadOff = v < kLookAheadOffBelow;
        chunkLength = chunkLengthAt(rate, v);
        latency = kStages * chunkLength;
        break;
    }
    case kRelease: releaseCoef = 1.0f - std::exp(-std::exp(kReleaseRateBase - kReleaseRateBase * v) / rate); break;
    case kKnee: knee = typeKnee()->toStep(v) != 0 ? 1.0f : 0.0f; break;
    case kLowMono: {
        // Below 0.01 the cutoff drops to 1 Hz, which leaves the side signal almost whole. Above
        // it, 0.5 gives 100 Hz.
        const float f = v < kLowMonoOffBelow ? kLowMonoOffHz : typeLowMono()->toPlain(v);
        lowMonoCoef = onePoleCoefficient(f / rate);
        break;
    }
    default: break;
    }
}

std::int32_t Maximizer::chunkLengthAt(float rate, float lookAhead)
{
    const auto s = static_cast<std::int32_t>(rate * kLongestLookAhead * lookAhead * lookAhead);
    // The division drops the remainder, so that the latency is a whole number of equal chunks; the
    // lower bound of 1 keeps the step division in processPiece away from zero.
    return std::max<std::int32_t>(s / kStages, 1);
}

// Answers for a given rate and set of values without changing the object. It has to follow the
// same formula as the kLookAhead case of setParameter, or the announced delay would differ from
// the real one. A rate of zero or less falls back to the default.
std::int32_t Maximizer::latencyFor(float sampleRate, const ParameterValues& valueOf) const
{
    const float rate = sampleRate > 0.0f ? sampleRate : vqStreamInfo::kDefaultSampleRate;
    return kStages * chunkLengthAt(rate, valueOf(kLookAhead));
}

void Maximizer::applyLookAheadDefault()
{
    setParameter(kLookAhead, kDefaultLookAhead);
    lookAheadDefaultApplied = true;
}

// For both ids handled here the id alone is the message, and data and size are not read. A false
// answer means that the change had already been made.
bool Maximizer::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kLookAheadDefaultId) {
        if (lookAheadDefaultApplied)
            return false;
        applyLookAheadDefault();
        return true;
    }
    if (id == kLimiterRangesId) {
        if (!legacyRanges)
            return false;
        // Cleared before the values are set, because updateGains chooses its formulas by this
        // flag. The switch then starts from neutral settings: 0 dB of threshold gain and the
        // ceiling at the top of its range.
        legacyRanges = false;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kThreshold, true);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kCeiling, true);
        setParameter(kThreshold, typeThreshold()->fromPlain(0.0f));
        setParameter(kCeiling, 1.0f);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

void* Maximizer::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kLatencyId) {
        // The first latency query applies the default look-ahead if nothing has done so yet, so it
        // can change the parameter; later queries just read. A setData with kLookAheadDefaultId
        // after that returns false.
        if (!lookAheadDefaultApplied)
            applyLookAheadDefault();
        // Kept in a member because the caller receives a pointer that must outlive this call.
        latencyAnswer = static_cast<std::uint32_t>(latency);
        if (size != nullptr)
            *size = sizeof latencyAnswer;
        return &latencyAnswer;
    }
    float* answer = id == MeterId::kInputRms    ? inputRms.read()
                    : id == MeterId::kOutputRms ? outputRms.read()
                                                : meters.read(id);
    if (answer == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof(float);
    return answer;
}

bool Maximizer::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // Without stream info the block size of an earlier prepare stays in use; if there has been
    // none, the buffers are not sized here.
    if (streamInfo != nullptr)
        preparedBlock = std::max<std::int64_t>(streamInfo->blockSize, 1);
    if (preparedBlock > 0) {
        // Two halves of one block each: processPiece puts the scaled left channel in the first and
        // the right in the second.
        meterScratch.assign(static_cast<std::size_t>(2 * preparedBlock), 0.0f);
        ringLength = static_cast<std::int64_t>(kRingSeconds * rate) + preparedBlock;
        ringLeft.assign(static_cast<std::size_t>(ringLength), 0.0f);
        ringRight.assign(static_cast<std::size_t>(ringLength), 0.0f);
    }
    writePosition = 0;
    rmsLength = static_cast<std::int64_t>(kRmsSeconds * rate);
    inputRms.reset(static_cast<std::int32_t>(rmsLength));
    outputRms.reset(static_cast<std::int32_t>(rmsLength));
    rmsIndex = 0;
    tailLength = rmsLength;
    chunkCounter = 0;
    gain = gainTarget = 1.0f;
    gainStep = 0.0f;
    chunkPeak = previousMid = crossfade = 0.0f;
    envelopeCoef = 1.0f - std::exp(-kEnvelopeRate / rate);
    side1 = side2 = 0.0f;
    envelope = 0.0f;
    controlPhase = 0;
    std::fill(std::begin(reductionStages), std::end(reductionStages), 0.0f);
    // Follows the buffer setup and the rate, because the latency and the coefficients come from
    // it. The glides, the release and the read positions below copy its results.
    applyStoredValues(kNumParameters);
    thresholdGain.snap();
    ceiling.snap();
    releaseInUse = releaseCoef;
    // Writing starts at 0 and runs downwards, so a frame written latency frames ago lies latency
    // places higher. The cleared ring makes the first frames out silent.
    readA = readB = latency;
    meters.reset();
    return true;
}

void Maximizer::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (ringLength <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    const std::int64_t controlPeriod = preparedBlock;
    if (silenceTailSkips(flags, numFrames)) {
        releaseInUse = releaseCoef;
        thresholdGain.snap();
        ceiling.snap();
        gainTarget = 1.0f;
        gainStep = 0.0f;
        rmsIndex = 0;
        inputRms.sumOfSquares = outputRms.sumOfSquares = 0.0;
        inputRms.maximum.reset();
        outputRms.maximum.reset();
        meters.reset();
        // The clock runs on through silence, so the control ticks keep their places on the stream.
        controlPhase = (controlPhase + std::max<std::int64_t>(numFrames, 0)) % controlPeriod;
        return;
    }
    // Pieces end at the control ticks, one prepared block apart on the stream's clock; the ring
    // holds one prepared block beyond the longest delay.
    for (std::int64_t done = 0; done < numFrames;) {
        if (controlPhase == 0) {
            thresholdGain.begin(rampStep);
            ceiling.begin(rampStep);
        }
        // With a prepared block of 512 and host blocks of 700, the first call is cut into 512 and
        // 188 and the second into 324 and 376. A piece is never longer than the prepared block,
        // which is what meterScratch and the spare part of the ring rely on.
        const std::int64_t n = std::min(numFrames - done, controlPeriod - controlPhase);
        // Both flags are chosen once per piece, so the frame loops run without testing them.
        if (lookAheadOff)
            legacyRanges ? processPiece<true, true>(in, out, n, offset + done)
                         : processPiece<true, false>(in, out, n, offset + done);
        else
            legacyRanges ? processPiece<false, true>(in, out, n, offset + done)
                         : processPiece<false, false>(in, out, n, offset + done);
        controlPhase = (controlPhase + n) % controlPeriod;
        done += n;
    }
}

namespace MaximizerHelpers {

// The highest magnitudes of l[0..n) and r[0..n), four partial maxima a side so that the
// comparisons overlap; the same as one running maximum (a NaN is passed over either way).
void peaks(const float* l, const float* r, std::int64_t n, float& peakL, float& peakR)
{
    float pl[4] = {}, pr[4] = {};
    std::int64_t i = 0;
    // For n = 10 two rounds cover frames 0 to 7 and the loop below puts frames 8 and 9 into the
    // first slot. With n = 0 both peaks are 0.
    for (; i + 3 < n; i += 4)
        for (int k = 0; k < 4; ++k) {
            pl[k] = std::max(pl[k], std::fabs(l[i + k]));
            pr[k] = std::max(pr[k], std::fabs(r[i + k]));
        }
    for (; i < n; ++i) {
        pl[0] = std::max(pl[0], std::fabs(l[i]));
        pr[0] = std::max(pr[0], std::fabs(r[i]));
    }
    peakL = std::max(std::max(pl[0], pl[1]), std::max(pl[2], pl[3]));
    peakR = std::max(std::max(pr[0], pr[1]), std::max(pr[2], pr[3]));
}

} // namespace MaximizerHelpers

// The mid values mids[0..n) of a piece into an RMS window, in runs of at most kRmsRun frames
// that stop at the window's end.
void Maximizer::meterRuns(RmsWindow& window, const float* mids, std::int64_t n, double inverseRms) const
{
    // Works on a copy of rmsIndex, because the input and the output window must both write at the
    // same place before processPiece moves the index. With a window of 2400 and an index of 2350,
    // 100 frames fill the last 50 places and then the first 50. rmsLength must be above zero, or
    // the loop would not advance.
    std::int64_t position = rmsIndex;
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t count = std::min<std::int64_t>({ kRmsRun, n - done, rmsLength - position });
        window.pushRun(mids + done, count, position, inverseRms);
        position += count;
        if (position >= rmsLength)
            position = 0;
        done += count;
    }
}

template <bool LookAheadOff, bool Legacy>
void Maximizer::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace MaximizerHelpers;
    // Four passes, each with its state in locals: the input meters, the input side into the
    // ring, the gain and the delayed output, the output meters.
    const double inverseRms = rmsLength > 0 ? 1.0 / static_cast<double>(rmsLength) : 0.0;
    // The first two passes finish reading the input before the third writes any output, so the
    // outputs may be the same buffers as the inputs. Moving an input read after the third pass
    // would break that.
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    float* mids = meterScratch.data();
    {
        // The input meters see the frames as they come in (legacy ranges) or after the threshold gain.
        float peakL = 0.0f, peakR = 0.0f;
        if (Legacy) {
            peaks(inL, inR, n, peakL, peakR);
            for (std::int64_t i = 0; i < n; ++i)
                mids[i] = (inL[i] + inR[i]) * 0.5f;
        } else {
            float* scaledL = mids;
            float* scaledR = meterScratch.data() + preparedBlock;
            // A local ramp that is not stored back: the ring pass below starts from the same value
            // and so applies the same gains that are metered here.
            float t = thresholdGain.current;
            const float tStep = thresholdGain.step;
            for (std::int64_t i = 0; i < n; ++i) {
                t += tStep;
                scaledL[i] = inL[i] * t;
                scaledR[i] = inR[i] * t;
            }
            peaks(scaledL, scaledR, n, peakL, peakR);
            // mids and scaledL are the same memory, so the peaks have to be taken first; each left
            // value is read before it is overwritten.
            for (std::int64_t i = 0; i < n; ++i)
                mids[i] = (scaledL[i] + scaledR[i]) * 0.5f;
        }
        if (rmsLength > 0)
            meterRuns(inputRms, mids, n, inverseRms);
        meters.offerInput(peakL, peakR);
    }
    float* ringL = ringLeft.data();
    float* ringR = ringRight.data();
    const std::int64_t firstPosition = writePosition;
    {
        // With the side signal whole, sum + h is twice the left frame: 0.3 and 0.1 give 0.6 and
        // 0.2, and the factor 0.5 restores them. The legacy ranges keep the doubled level, so
        // their limiting starts 6 dB earlier.
        constexpr float kScale = Legacy ? 1.0f : 0.5f;
        float t = thresholdGain.current;
        const float tStep = thresholdGain.step;
        const float lowMono = lowMonoCoef;
        float s1 = side1, s2 = side2;
        std::int64_t position = firstPosition;
        for (std::int64_t i = 0; i < n; ++i) {
            t += tStep;
            const float la = inL[i] * t;
            const float rb = inR[i] * t;
            const float sum = la + rb;
            const float side = la - rb;
            onePoleStep(s1, lowMono, side + kSideOffset);
            // h is the side signal without its low end. Where it is close to zero both channels
            // receive the same sum, which makes the bass mono.
            const float h = side - s1 - s2;
            s2 += lowMono * h;
            ringL[position] = (sum + h) * kScale;
            ringR[position] = (sum - h) * kScale;
            // The ring fills downwards, so older frames lie at higher positions.
            position = wrap(position - 1);
        }
        thresholdGain.current = t;
        side1 = s1;
        side2 = s2;
        writePosition = position;
    }
    {
        // With look-ahead this is updated at chunk ends, so a piece without one offers infinity,
        // which is not lower than any gain.
        float lowestGain = std::numeric_limits<float>::infinity();
        float c = ceiling.current;
        const float cStep = ceiling.step;
        float g = gain, target = gainTarget, release = releaseInUse, fade = crossfade;
        float e = envelope;
        float step = gainStep, peak = chunkPeak, mid = previousMid;
        std::int32_t counter = chunkCounter;
        const std::int32_t chunk = chunkLength;
        const float kneeOffset = knee, decay = envelopeCoef, rearmed = releaseCoef;
        std::int64_t position = firstPosition, a = readA, b = readB;
        for (std::int64_t i = 0; i < n; ++i) {
            const float x = ringL[position];
            const float y = ringR[position];
            if (LookAheadOff) {
                // A peak follower: instant attack, a fast decay towards the offset.
                e = std::max({ std::fabs(x), std::fabs(y), e + (kSideOffset - e) * decay });
                // The knee is 0 or 1. Hard leaves a peak of 0.8 alone and turns 2 into a gain of
                // 0.5; soft adds 1 first, so a peak of 1 already gets 0.5 and small peaks are
                // lowered slightly too.
                const float p = e + kneeOffset;
                const float limit = p > 1.0f ? 1.0f / p : 1.0f;
                const bool down = g > limit;
                const float released = g + (limit - g) * release;
                g = down ? limit : released;
                // A changed release time is picked up at the next drop of the gain, not in the
                // middle of a recovery.
                release = down ? rearmed : release;
                lowestGain = std::min(lowestGain, g);
            } else {
                // Zero crossings and the gain's turns come at random in noise: selects, not branches.
                const float m = x + y;
                // A change of sign between two frames of the channel sum arms the release again.
                release = mid * m < 0.0f ? rearmed : release;
                mid = m;
                peak = std::max({ peak, std::fabs(x), std::fabs(y) });
                // Tested with >= because a new look-ahead can make the chunk shorter than the
                // count already reached.
                if (++counter >= chunk) {
                    const float p = peak + kneeOffset;
                    peak = 0.0f;
                    // Stored as the gain minus 1, so zero means no reduction and a peak of 2 gives
                    // -0.5.
                    const float reduction = p > 1.0f ? 1.0f / p - 1.0f : 0.0f;
                    // Each reduction enters at the last stage and moves down one place per chunk,
                    // while the lower stages already take their kLookAheadWindow share of it. The
                    // minimum keeps the stronger of two overlapping reductions. k must rise, so
                    // that stage k + 1 is read before it is replaced, and the last stage is
                    // written after the loop.
                    for (int k = 0; k < kStages - 1; ++k)
                        reductionStages[k] = std::min(kLookAheadWindow[k] * reduction, reductionStages[k + 1]);
                    reductionStages[kStages - 1] = reduction;
                    // Spreads the way to stage 0 over the next chunk: from 1 to 0.5 in 100 frames
                    // is -0.005 a frame. Starting from the target actually reached keeps rounding
                    // errors from piling up.
                    step = (reductionStages[0] + 1.0f - target) / static_cast<float>(chunk);
                    lowestGain = std::min(lowestGain, g);
                    counter = 0;
                }
                target += step;
                const bool down = g > target;
                const float released = g + (target - g) * release;
                g = down ? target : released;
                release = down ? 0.0f : release; // the release waits for the next zero crossing
            }
            c += cStep;
            const float level = g * c;
            // A latency back: frames the ring keeps while this piece is written.
            outL[i] = (ringL[a] + (ringL[b] - ringL[a]) * fade) * level;
            outR[i] = (ringR[a] + (ringR[b] - ringR[a]) * fade) * level;
            a = wrap(a - 1);
            b = wrap(b - 1);
            // Changes of latency are heard as a fade from the old delay to the new one instead of
            // a jump. The fade runs all the time; while the latency stays the same, both positions
            // coincide and it has no effect.
            fade += kCrossfadeStep;
            if (fade >= 1.0f) {
                // The next frame's delay becomes the current latency, measured from where it was written.
                a = b;
                // The sum can pass the end of the ring, so it is brought back by the remainder.
                b = (wrap(position - 1) + latency) % ringLength;
                // Subtracting 1 instead of clearing keeps the part of the step that went past the
                // end.
                fade -= 1.0f;
            }
            position = wrap(position - 1);
        }
        // The locals go back to the members, so that the next piece continues from exactly here,
        // whichever host block it belongs to.
        ceiling.current = c;
        gain = g;
        gainTarget = target;
        releaseInUse = release;
        crossfade = fade;
        envelope = e;
        gainStep = step;
        chunkPeak = peak;
        previousMid = mid;
        chunkCounter = counter;
        readA = a;
        readB = b;
        meters.reduction.offerLower(lowestGain);
    }
    {
        float peakL = 0.0f, peakR = 0.0f;
        peaks(outL, outR, n, peakL, peakR);
        if (rmsLength > 0) {
            for (std::int64_t i = 0; i < n; ++i)
                mids[i] = (outL[i] + outR[i]) * 0.5f;
            meterRuns(outputRms, mids, n, inverseRms);
            // Moved once per piece, after both windows have written their frames from the old
            // index.
            rmsIndex = (rmsIndex + n) % rmsLength;
        }
        meters.offerOutput(peakL, peakR);
    }
}

} // namespace Ysk::Z5M
