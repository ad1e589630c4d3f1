/*
 * Estimates the pitch period of a stereo input and tunes a comb delay or a ring modulator to it.
 * Each frame enters a stereo history ring and, band-limited and decimated, an analysis buffer that
 * the detector searches at intervals. A confident result sets the period, and the period and its
 * inverse glide towards it frame by frame, the comb using the first and the ring modulator the
 * second. prepare sizes both buffers for the sample rate, so it must run before process.
 */
#include "dsp/effects/filters/HarmonicEQ.h"

#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace HarmonicEQHelpers {

// Unequal weights keep opposite-phase sides from cancelling: left 1 and right -1 still give the
// analysis (1 - 0.8) * 0.5 = 0.1.
constexpr float kRightWeight = 0.8f;

const vqParameterTypeExp* harmonicType()
{
    static const vqParameterTypeExp type("", "%.2f", 0.5f, 4.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<HarmonicEQ::kNumParameters>({
        param("Mode").type(HarmonicEQ::typeModes()),
        param("Smoothing").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Harmonic").type(harmonicType()).byDefault(0.5f),
        param("Gain").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace HarmonicEQHelpers

// The step number is used directly as the mode, so the names must keep the order of the Mode enum.
const vqParameterTypeString* HarmonicEQ::typeModes()
{
    static const vqParameterTypeString type("EQ|Lowpass|Bandpass|Highpass|Comb|Ring Mod", -1);
    return &type;
}

HarmonicEQ::HarmonicEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(HarmonicEQHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void HarmonicEQ::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    switch (index) {
    case kMode:
        mode = std::clamp(typeModes()->toStep(v), 0, static_cast<int>(kRingMod));
        break;
    case kSmoothing:
        // One-pole coefficient per frame. At v = 0.5 the rate is exp(2), about 7.4 per second, a
        // time constant near 135 ms; at v = 1 it is near 55 s.
        smoothingCoefficient = 1.0f - std::exp(-std::exp(8.0f - 12.0f * v) * invSampleRate);
        break;
    case kHarmonic:
        harmonic = HarmonicEQHelpers::harmonicType()->toPlain(v);
        break;
    case kGain:
        gain = v;
        break;
    default:
        break;
    }
}

bool HarmonicEQ::prepare(vqStreamInfo* info)
{
    // The base's timing follows the record prepared, so the smoothing and the tail follow it too.
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    historyFrames = std::max(2, static_cast<int>(kHistorySeconds * rate));
    const std::size_t historySize = 2 * static_cast<std::size_t>(historyFrames) + 2;
    if (history.size() != historySize)
        history.assign(historySize, 0.0f);
    else
        std::fill(history.begin(), history.end(), 0.0f);
    // Writing runs downwards two floats at a time, so the newest frame lies at writePosition and
    // older ones above it.
    writePosition = 2 * historyFrames;
    decimationCountdown = 1;
    analysisCountdown = 1;
    // Rounded down: 48000 / 7200 gives 6, an analysis rate of 8 kHz.
    decimation = std::max(1, static_cast<int>(rate / kAnalysisRate));
    antiAlias.clear();
    antiAlias.setFrequency(1.0f / static_cast<float>(decimation));
    period = smoothedPeriod = rate / kStartHz;
    inversePeriod = smoothedInverse = kStartHz / rate;
    // The longest lag reaches down to about 95 Hz: 48000 / (95 * 6) gives 84. process searches up
    // to maxLag - 1, so the lower bound leaves at least lags 3 and 4.
    maxLag = std::max(kMinLag + 2, static_cast<int>(rate / (kLagDivisor * static_cast<float>(decimation))));
    analysisLength = maxLag + kFrameLength;
    const std::size_t analysisSize = 2 * static_cast<std::size_t>(analysisLength);
    if (analysis.size() != analysisSize)
        analysis.assign(analysisSize, 0.0f);
    else
        std::fill(analysis.begin(), analysis.end(), 0.0f);
    analysisPosition = analysisLength;
    if (detector.getFrameLength() != kFrameLength || detector.getMaxLag() != maxLag)
        detector.setSize(kFrameLength, maxLag);
    ringPhase = 0.0f;
    snap = true;
    analysisCount = 0;
    // The smoothing coefficient depends on the sample rate, so this must follow the base's
    // prepare.
    applyStoredValues(kNumParameters);
    prepared = true;
    return true;
}

void HarmonicEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                         std::int64_t offset)
{
    using namespace HarmonicEQHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // After skipped silence the next confident estimate is taken at once, without a glide from
        // the old pitch.
        snap = true;
        return;
    }
    const int span = 2 * historyFrames;
    float* frames = history.data();
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float xL = in[0][i];
        const float xR = in[1][i];
        if (writePosition <= 1) {
            frames[span] = frames[0];
            frames[span + 1] = frames[1];
            writePosition += span;
        }
        writePosition -= 2;
        frames[writePosition] = xL;
        frames[writePosition + 1] = xR;

        // The analysis hears the mix band-limited for the decimated rate.
        const auto band = static_cast<float>(antiAlias.processLowBand((xL + kRightWeight * xR + 1e-8) * 0.5));
        if (--decimationCountdown <= 0) {
            decimationCountdown = decimation;
            if (--analysisPosition < 0)
                analysisPosition = analysisLength - 1;
            // Stored twice, analysisLength apart, so the newest samples can be read from
            // analysisPosition in one run without wrapping.
            analysis[static_cast<std::size_t>(analysisPosition)] = band;
            analysis[static_cast<std::size_t>(analysisPosition + analysisLength)] = band;
            if (--analysisCountdown <= 0) {
                float confidence = 0.0f;
                const float p = detector.analyse(analysis.data() + analysisPosition, kMinLag,
                                                analysisLength - kFrameLength - 1, &confidence);
                ++analysisCount;
                // A weak result leaves the last period in force. Lags count decimated samples: 80
                // at a decimation of 6 means 480 frames.
                if (confidence > kMinConfidence && p > 0.0f) {
                    period = static_cast<float>(decimation) * p;
                    inversePeriod = 1.0f / period;
                    if (snap) {
                        smoothedPeriod = period;
                        smoothedInverse = inversePeriod;
                        snap = false;
                    }
                    analysisCountdown = static_cast<int>(p);
                } else {
                    analysisCountdown = 0;
                }
                // The next analysis waits one detected period but at least 43 decimated samples,
                // which limits the cost at high pitches.
                analysisCountdown = std::max(analysisCountdown, kMinCountdown);
            }
        }
        smoothedPeriod += (period - smoothedPeriod) * smoothingCoefficient;
        smoothedInverse += (inversePeriod - smoothedInverse) * smoothingCoefficient;

        if (mode == kComb) {
            // A period of 480 frames at harmonic 2 gives a delay of 240. The cap keeps both
            // interpolation taps, k and k + 1, inside the history.
            const float d = std::min(smoothedPeriod / harmonic, static_cast<float>(historyFrames - 2));
            const int k = static_cast<int>(d);
            const float fraction = d - static_cast<float>(k);
            int a = writePosition + 2 * k;
            if (a >= span)
                a -= span;
            int b = writePosition + 2 * k + 2;
            if (b >= span)
                b -= span;
            // Gain 0.5 adds nothing, 0 subtracts the delayed copy and 1 adds it in full.
            const float comb = 2.0f * gain - 1.0f;
            for (int c = 0; c < 2; ++c) {
                const float delayed = frames[a + c] + fraction * (frames[b + c] - frames[a + c]);
                out[c][i] = in[c][i] + comb * delayed;
            }
        } else if (mode == kRingMod) {
            // The phase spans -1 to 1, so a cycle is 2 wide: period 480 and harmonic 2 add 4 /
            // 480, a cycle of 240 frames.
            ringPhase += 2.0f * harmonic * smoothedInverse;
            if (ringPhase > 1.0f)
                ringPhase -= 2.0f;
            // Parabolic approximation of a sine: phase 0.5 gives 1, -0.5 gives -1, and 0 gives 0.
            const float s = 4.0f * ringPhase * (1.0f - std::fabs(ringPhase));
            for (int c = 0; c < 2; ++c) {
                const float x = in[c][i];
                out[c][i] = x + gain * (s * x - x);
            }
        } else if (in[0] != out[0] || in[1] != out[1]) {
            out[0][i] = xL;
            out[1][i] = xR;
        }
    }
}

} // namespace Ysk::Z5M
