/*
 * Limits a stereo signal to a ceiling by working out the gain while the audio waits in a ring
 * buffer. setParameter turns normalised values into coefficients, prepare sizes the ring and
 * applies all the values again at the new rate, and process cuts each call into pieces no longer
 * than the prepared block. For a piece, processPiece first writes all the input into the ring,
 * then walks the same slots again to find the gain, and writeDelayed outputs the delayed audio at
 * that gain. prepare must run before process, as the ring is empty until then.
 */
#pragma once
// The Maximizer's processing as it was before it ran in one pass per piece, kept as the
// reference its render must match bit for bit (with its look-ahead, in calls of the prepared
// block). Parameters go in normalised, as setParameter takes them. Used by the tests only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/RmsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Felu::Test {

// Many constants and the parameter curves come from M, so changing one in Maximizer changes this
// reference along with the module.
class LegacyMaximizer {
public:
    using M = Ysk::Z5M::Maximizer;
    static constexpr float kReleaseRateBase = 4.5f;
    static constexpr float kLowMonoOffBelow = 0.01f;
    static constexpr float kLowMonoOffHz = 1.0f;

    // The parameters' defaults, as the module's table gives them.
    LegacyMaximizer() : values{0.5f, 0.75f, 0.0f, 0.5f, 0.0f, 0.0f} {}

    // 'limt': the limiter ranges, threshold at 0 dB and ceiling at the top.
    void useLimiterRanges()
    {
        // Cleared first, because setParameter reaches updateGains, which picks its formulas by
        // this flag.
        legacyRanges = false;
        setParameter(M::kThreshold, M::typeThreshold()->fromPlain(0.0f));
        setParameter(M::kCeiling, 1.0f);
    }

    void setParameter(int index, float value)
    {
        // The raw value is kept so that prepare can apply it again, since several coefficients
        // depend on the rate.
        values[index] = value;
        const float v = value;
        switch (index) {
        case M::kThreshold:
        case M::kCeiling: updateGains(); break;
        case M::kLookAhead:
            // A new latency does not move the read positions at once; writeDelayed takes it up
            // when its running crossfade ends.
            lookAheadOff = v < M::kLookAheadOffBelow;
            chunkLength = M::chunkLengthAt(rate, v);
            latency = M::kStages * chunkLength;
            break;
        // The release rate is exp(4.5) = 90 per second at 0 and 1 per second at 1, so the time
        // constant goes from about 11 ms to 1 s.
        case M::kRelease: releaseCoef = 1.0f - std::exp(-std::exp(kReleaseRateBase - kReleaseRateBase * v) / rate); break;
        // The knee is added to the peak before the gain 1 / p is taken. With it a peak of 0.5
        // already gives 1 / 1.5 = 0.667; without it, reduction starts above 1.
        case M::kKnee: knee = M::typeKnee()->toStep(v) != 0 ? 1.0f : 0.0f; break;
        case M::kLowMono: {
            const float f = v < kLowMonoOffBelow ? kLowMonoOffHz : M::typeLowMono()->toPlain(v);
            lowMonoCoef = Ysk::Z5M::Z5Effect::onePoleCoefficient(f / rate);
            break;
        }
        default: break;
        }
    }

    void prepare(float sampleRate, std::int64_t blockSize)
    {
        rate = sampleRate;
        rampStep = Ysk::Z5M::Z5Effect::kRampsPerSecond / rate;
        // A glide that would finish within the block is stretched to span it: a step of 0.01 with
        // 512 frames becomes 1 / 512.
        if (rampStep * static_cast<float>(blockSize) > 1.0f)
            rampStep = 1.0f / static_cast<float>(blockSize);
        // At least 1, or the loop in process would never advance.
        preparedBlock = std::max<std::int64_t>(blockSize, 1);
        // One block more than the delay time, because a whole piece is written before any of it is
        // read back.
        ringLength = static_cast<std::int64_t>(M::kRingSeconds * rate) + preparedBlock;
        ringLeft.assign(static_cast<std::size_t>(ringLength), 0.0f);
        ringRight.assign(static_cast<std::size_t>(ringLength), 0.0f);
        writePosition = 0;
        rmsLength = static_cast<std::int64_t>(M::kRmsSeconds * rate);
        inputRms.reset(static_cast<std::int32_t>(rmsLength));
        outputRms.reset(static_cast<std::int32_t>(rmsLength));
        rmsIndex = 0;
        chunkCounter = 0;
        gain = gainTarget = 1.0f;
        gainStep = 0.0f;
        chunkPeak = previousMid = crossfade = 0.0f;
        envelopeCoef = 1.0f - std::exp(-M::kEnvelopeRate / rate);
        side1 = side2 = 0.0f;
        std::fill(std::begin(reductionStages), std::end(reductionStages), 0.0f);
        // Has to precede the lines below: it sets the glide targets they snap to, and the release
        // coefficient and latency they copy.
        for (int i = 0; i < M::kNumParameters; ++i)
            setParameter(i, values[i]);
        thresholdGain.snap();
        ceiling.snap();
        releaseInUse = releaseCoef;
        // The write position starts at 0 and runs downwards, so older samples sit at higher
        // indices and starting at `latency` delays by exactly that many frames. With both
        // positions equal, the crossfade changes nothing.
        readA = readB = latency;
        meters.reset();
    }

    void process(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
    {
        // The ring has room for just one prepared block ahead of the reads, so longer calls are
        // split.
        const std::int64_t chunk = preparedBlock;
        for (std::int64_t done = 0; done < numFrames; done += chunk)
            processPiece(in, out, std::min(chunk, numFrames - done), offset + done);
    }

    std::int32_t getLatency() const { return latency; }
    // A meter read as the module's getData answers it.
    float readMeter(std::uint32_t id)
    {
        if (id == Ysk::Z5M::MeterId::kInputRms)
            return *inputRms.read();
        if (id == Ysk::Z5M::MeterId::kOutputRms)
            return *outputRms.read();
        // An id that the meters do not answer reads as -1.
        const float* answer = meters.read(id);
        return answer != nullptr ? *answer : -1.0f;
    }

private:
    void updateGains()
    {
        // Sets targets only; processPiece glides towards them. The threshold acts as a gain on the
        // input, so lowering it drives the signal harder into the limiter.
        const float t = values[M::kThreshold];
        const float c = values[M::kCeiling];
        if (legacyRanges) {
            ceiling.target = M::kLegacyCeilingTop * std::exp(-M::kLn10 * (1.0f - c));
            thresholdGain.target = std::exp(M::kLn100 * (1.0f - t));
        } else {
            thresholdGain.target = std::pow(10.0f, 0.05f * M::typeThreshold()->toPlain(t));
            ceiling.target = std::pow(10.0f, 0.05f * (M::typeCeiling()->toPlain(c) - M::kCeilingMarginDb));
        }
    }

    std::int64_t wrap(std::int64_t position) const
    {
        // Corrects by one ring length at most: with a length of 100, -1 becomes 99 and 100 becomes
        // 0. Callers step by one or go back by less than a block, which the ring always exceeds or
        // equals.
        return position < 0 ? position + ringLength : position >= ringLength ? position - ringLength : position;
    }

    void writeDelayed(float** out, std::int64_t at, float g, std::int64_t framePosition, std::int64_t rmsPosition)
    {
        const float outL = (ringLeft[readA] + (ringLeft[readB] - ringLeft[readA]) * crossfade) * g;
        const float outR = (ringRight[readA] + (ringRight[readB] - ringRight[readA]) * crossfade) * g;
        out[0][at] = outL;
        out[1][at] = outR;
        meters.offerOutput(outL, outR);
        if (rmsLength > 0)
            outputRms.push((outL + outR) * 0.5f, rmsPosition, 1.0 / static_cast<double>(rmsLength));
        readA = wrap(readA - 1);
        readB = wrap(readB - 1);
        // When the fade completes, position B becomes A and a new B is taken from the current
        // latency for the next frame. If the latency has not changed, that is the same position,
        // so the fade is inaudible; if it has, the audio moves over without a jump.
        crossfade += M::kCrossfadeStep;
        if (crossfade >= 1.0f) {
            readA = readB;
            readB = (wrap(framePosition - 1) + latency) % ringLength;
            crossfade -= 1.0f;
        }
    }

    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
    {
        thresholdGain.begin(rampStep);
        ceiling.begin(rampStep);
        const double inverseRms = rmsLength > 0 ? 1.0 / static_cast<double>(rmsLength) : 0.0;
        // Remembered so that the second pass can visit the slots that the first one fills.
        const std::int64_t firstPosition = writePosition;
        std::int64_t rmsPosition = rmsIndex;
        for (std::int64_t i = 0; i < n; ++i) {
            thresholdGain.advance();
            const float t = thresholdGain.current;
            const float l = in[0][offset + i];
            const float r = in[1][offset + i];
            const float a = l * t;
            const float b = r * t;
            const float sum = a + b;
            const float side = a - b;
            // In the legacy ranges the input meters show the signal before the threshold gain,
            // otherwise after it.
            if (legacyRanges) {
                if (rmsLength > 0)
                    inputRms.push((l + r) * 0.5f, rmsPosition, inverseRms);
                meters.offerInput(l, r);
            } else {
                if (rmsLength > 0)
                    inputRms.push(sum * 0.5f, rmsPosition, inverseRms);
                meters.offerInput(a, b);
            }
            if (rmsLength > 0 && ++rmsPosition >= rmsLength)
                rmsPosition = 0;
            // Takes the lows out of the side signal, leaving h, so that they come out mono.
            side1 += lowMonoCoef * (side + M::kSideOffset - side1);
            const float h = side - side1 - side2;
            side2 += lowMonoCoef * h;
            const float scale = legacyRanges ? 1.0f : 0.5f;
            // sum + h is twice the left input when h is the whole side: 0.5 and 0.1 give 0.6 + 0.4
            // = 1.0. The scale of 0.5 undoes that, while the legacy ranges keep the doubling.
            ringLeft[writePosition] = (sum + h) * scale;
            ringRight[writePosition] = (sum - h) * scale;
            writePosition = wrap(writePosition - 1);
        }

        // Starts again from the piece's first index, so that the output window fills the same
        // places as the input window did.
        rmsPosition = rmsIndex;
        const auto nextRms = [&] {
            const std::int64_t p = rmsPosition;
            if (rmsLength > 0 && ++rmsPosition >= rmsLength)
                rmsPosition = 0;
            return p;
        };
        if (lookAheadOff) {
            // The left output serves as scratch space. Its input is already in the ring, and each
            // envelope value is read before writeDelayed overwrites it.
            float* envelope = out[0] + offset;
            float e = 0.0f;
            // Runs backwards in time, so that the envelope rises ahead of a peak. It starts from 0
            // in each piece and cannot see past the piece's end.
            for (std::int64_t i = n - 1; i >= 0; --i) {
                const std::int64_t p = wrap(firstPosition - i);
                e = std::max({std::fabs(ringLeft[p]), std::fabs(ringRight[p]), e + (M::kSideOffset - e) * envelopeCoef});
                envelope[i] = e;
            }
            for (std::int64_t i = 0; i < n; ++i) {
                const float p = envelope[i] + knee;
                const float g = p > 1.0f ? 1.0f / p : 1.0f;
                if (gain > g) {
                    gain = g;
                    releaseInUse = releaseCoef;
                } else {
                    gain += (g - gain) * releaseInUse;
                }
                meters.reduction.offerLower(gain);
                ceiling.advance();
                writeDelayed(out, offset + i, gain * ceiling.current, wrap(firstPosition - i), nextRms());
            }
        } else {
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t position = wrap(firstPosition - i);
                const float x = ringLeft[position];
                const float y = ringRight[position];
                const float s = x + y;
                // The release, held at 0 since the last gain drop, resumes once the mid signal
                // changes sign.
                if (previousMid * s < 0.0f)
                    releaseInUse = releaseCoef;
                previousMid = s;
                chunkPeak = std::max({chunkPeak, std::fabs(x), std::fabs(y)});
                if (++chunkCounter >= chunkLength) {
                    const float p = chunkPeak + knee;
                    chunkPeak = 0.0f;
                    // Kept as gain minus 1, so zero or negative: a peak of 2 gives -0.5.
                    const float reduction = p > 1.0f ? 1.0f / p - 1.0f : 0.0f;
                    // Ascending order matters: each stage takes the old value of the one above it.
                    // A reduction moves down one stage per chunk, and the window lets part of it
                    // act earlier.
                    for (int k = 0; k < M::kStages - 1; ++k)
                        reductionStages[k] = std::min(M::kLookAheadWindow[k] * reduction, reductionStages[k + 1]);
                    reductionStages[M::kStages - 1] = reduction;
                    // Spreads the change over the next chunk: from 1 to 0.5 in 100 frames is
                    // -0.005 a frame.
                    gainStep = (reductionStages[0] + 1.0f - gainTarget) / static_cast<float>(chunkLength);
                    meters.reduction.offerLower(gain);
                    chunkCounter = 0;
                }
                gainTarget += gainStep;
                // The gain drops at once and then holds, as a release of 0 stops it from
                // recovering.
                if (gain > gainTarget) {
                    gain = gainTarget;
                    releaseInUse = 0.0f;
                } else {
                    gain += (gainTarget - gain) * releaseInUse;
                }
                ceiling.advance();
                writeDelayed(out, offset + i, gain * ceiling.current, position, nextRms());
            }
        }
        // Stored only after both passes, as each starts from the old index.
        rmsIndex = rmsPosition;
    }

    float values[M::kNumParameters];
    float rate = 48000.0f;
    float rampStep = 0.0f;
    // Stage 0 drives the gain, and the last stage receives the newest chunk's reduction.
    float reductionStages[M::kStages] = {};
    std::vector<float> ringLeft, ringRight;
    std::int64_t ringLength = 0;
    std::int64_t writePosition = 0;
    std::int32_t chunkCounter = 0;
    bool lookAheadOff = true;
    std::int32_t chunkLength = 1;
    std::int32_t latency = M::kStages;
    std::int64_t readA = 0, readB = 0;
    float crossfade = 0.0f;
    float lowMonoCoef = 0.0f;
    float side1 = 0.0f, side2 = 0.0f;
    float gainTarget = 1.0f, gainStep = 0.0f, gain = 1.0f;
    float releaseCoef = 0.0f, releaseInUse = 0.0f;
    float chunkPeak = 0.0f, previousMid = 0.0f;
    Ysk::Z5M::LinearGlide thresholdGain{1.0f, 1.0f};
    Ysk::Z5M::LinearGlide ceiling{1.0f, 1.0f};
    float knee = 0.0f;
    float envelopeCoef = 0.0f;
    Ysk::Z5M::StereoDynamicsMeters meters;
    Ysk::Z5M::RmsWindow inputRms, outputRms;
    std::int64_t rmsLength = 0, rmsIndex = 0;
    // Cleared by useLimiterRanges and not set again, not even by prepare.
    bool legacyRanges = true;
    std::int64_t preparedBlock = 0;
};

} // namespace Felu::Test
