/*
 * Splits each channel at a crossover, limits the high band with one gain for both channels and
 * adds the low band back unchanged. setParameter turns the values into factors, prepare computes
 * the time coefficients and clears the state, and process applies them sample by sample. The
 * reduction meter passes through two atomics: process lowers a hold, and getData takes it and
 * remembers the last result.
 */
#include "dsp/effects/dynamics/DeEsser.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/dynamics/Gate.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace DeEsserHelpers {

constexpr float kTuneLowHz = 1000.0f;
constexpr float kTuneHighHz = 16000.0f;
// At Tune 0.5 the frequency is 1000 x 16^0.5 = 4000 Hz, which at 48 kHz gives 4000 x 1.5 / 48000 =
// 0.125.
constexpr float kCrossoverOverTune = 1.5f; // F × 1.5 / sr: the split sits at 0.75 F
constexpr float kPressureTopDb = 20.0f;
constexpr float kThresholdLog = 6.9078f; // ln(1000): 60 dB
constexpr float kPressureLog = 2.3026f;  // ln(10): 20 dB
constexpr float kInputOffset = 1e-8f;
// Attack 0.00001 × 10000^0.25 s (0.1 ms) and release 0.001 × 1000^0.5 s (31.6 ms).
constexpr double kAttackSeconds = 0.0001;
constexpr double kReleaseSeconds = 0.031622776601683794;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<DeEsser::kNumParameters>({
        param("Mode").named("Key Listen").type(Z5Effect::typeOnOff()),
        param("Freq").named("Tune").type(DeEsser::typeTune()).byDefault(0.5f),
        param("Thresh").named("Threshold").type(Gate::typeThreshold()).byDefault(0.5f),
        param("Pressure").type(DeEsser::typePressure()),
    });
    return table.data();
}

// The share of the remaining distance covered per sample, so that about 63 % is covered after the
// given time. At 48 kHz the attack gives about 0.188 and the release about 0.00066.
float timeCoefficient(double seconds, float rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

} // namespace DeEsserHelpers

const vqParameterTypeExp* DeEsser::typeTune()
{
    static const vqParameterTypeExp type("Hz", nullptr, DeEsserHelpers::kTuneLowHz, DeEsserHelpers::kTuneHighHz);
    return &type;
}

const vqParameterTypeFloat* DeEsser::typePressure()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, DeEsserHelpers::kPressureTopDb);
    return &type;
}

DeEsser::DeEsser(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(DeEsserHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void DeEsser::setParameter(int index, float value)
{
    using namespace DeEsserHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    // Maps the steps 0 and 1 to kOutputNormal and kOutputKeyListen.
    case kMode: outputMode = typeOnOff()->toStep(v) + 1; break;
    // Records the frequency without touching the filters; process picks it up at the start of a
    // block. The 16 is kTuneHighHz / kTuneLowHz and has to follow those limits, or the displayed
    // Tune would no longer match.
    case kFreq: crossoverNorm = kTuneLowHz * std::pow(16.0f, v) * kCrossoverOverTune / getRateOrDefault(); break;
    // The reciprocal of the threshold: v = 0.5 gives about 31.6, so the high band is held at about
    // 0.0316, or -30 dB.
    case kThresh: thresholdFactor = std::exp((1.0f - v) * kThresholdLog); break;
    case kPressure: pressureGain = std::exp(kPressureLog * v); break;
    default: break;
    }
}

bool DeEsser::prepare(vqStreamInfo* info)
{
    using namespace DeEsserHelpers;
    Z5Effect::prepare(info);
    applyStoredValues(kNumParameters);
    const float rate = getRateOrDefault();
    attackCoef = timeCoefficient(kAttackSeconds, rate);
    releaseCoef = timeCoefficient(kReleaseSeconds, rate);
    gain = 1.0f;
    reductionValue.store(1.0f, std::memory_order_relaxed);
    reductionHold.store(kNothingNew, std::memory_order_relaxed);
    // No real frequency is negative, so the first block after prepare sets both crossovers.
    appliedCrossover = -1.0f;
    for (CrossoverFilter& crossover : crossovers)
        crossover.clear();
    prepared = true;
    return true;
}

void* DeEsser::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kReductionId)
        return Z5Effect::getData(id, size);
    // Take the hold and leave "nothing new"; a hold processing lowered in between is kept.
    const float held = reductionHold.exchange(kNothingNew, std::memory_order_relaxed);
    // With no new hold since the last read, the previous result is reported again instead of the
    // marker 2.
    if (held < kNothingNew)
        reductionValue.store(held, std::memory_order_relaxed);
    answer = reductionValue.load(std::memory_order_relaxed);
    if (size != nullptr)
        *size = sizeof answer;
    return &answer;
}

void DeEsser::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // 1 is below kNothingNew, so the next read takes it as new and the meter returns to no
        // reduction.
        reductionHold.store(1.0f, std::memory_order_relaxed);
        gain = 1.0f;
        return;
    }
    if (crossoverNorm != appliedCrossover) {
        appliedCrossover = crossoverNorm;
        crossovers[0].setFrequency(crossoverNorm);
        crossovers[1].setFrequency(crossoverNorm);
    }
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    // Pressure raises the detector level as well as the high band itself, so it lifts quiet highs
    // while loud ones still settle at 1 / thresholdFactor. With Threshold 0.5 and a peak of 0.1,
    // Pressure 0 gives 0.1 x 0.316 and full Pressure gives 0.1 x 10 x 0.0316, both about 0.0316.
    const float drive = thresholdFactor * pressureGain;
    float lowest = kNothingNew;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        double lowLeft = 0.0, highLeft = 0.0, lowRight = 0.0, highRight = 0.0;
        crossovers[0].processBands(static_cast<double>(inLeft[i] + DeEsserHelpers::kInputOffset), lowLeft, highLeft);
        crossovers[1].processBands(static_cast<double>(inRight[i] + DeEsserHelpers::kInputOffset), lowRight, highRight);
        const auto hl = static_cast<float>(highLeft);
        const auto hr = static_cast<float>(highRight);
        const float d = std::max(std::fabs(hl), std::fabs(hr)) * drive;
        // Below the threshold the target is 1, which also avoids a division by zero on silence.
        const float target = d < 1.0f ? 1.0f : 1.0f / d;
        gain += (target - gain) * (gain > target ? attackCoef : releaseCoef);
        lowest = std::min(lowest, gain);
        // Key Listen plays the bare high band, without Pressure or reduction. The gain is still
        // tracked, so the meter keeps working.
        if (outputMode == kOutputKeyListen) {
            outLeft[i] = hl;
            outRight[i] = hr;
        } else {
            const float highGain = pressureGain * gain;
            outLeft[i] = static_cast<float>(lowLeft) + hl * highGain;
            outRight[i] = static_cast<float>(lowRight) + hr * highGain;
        }
    }
    // One lowering per block: a read in between keeps what it took or sees the newer low.
    float held = reductionHold.load(std::memory_order_relaxed);
    // A failed exchange reloads held, so the loop ends once the low is stored or a value at least
    // as low is already there. An empty block leaves lowest at 2 and stores nothing.
    while (lowest < held && !reductionHold.compare_exchange_weak(held, lowest, std::memory_order_relaxed)) {
    }
}

} // namespace Ysk::Z5M
