/*
 * Filters a stereo signal through a high-pass whose cutoff and resonance glide towards the
 * parameter values. setParameter only moves the targets; process steps the glides at a fixed
 * control period, hands the results to the filter and gathers the input peaks that getData
 * reports. prepare must run first, as it derives the period from the sample rate and starts the
 * glides on their targets.
 */
#include "dsp/effects/filters/HighpassFilter.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace HighpassFilterHelpers {

constexpr float kCutoffRange = 1000.0f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<HighpassFilter::kNumParameters>({
        param("Cutoff").type(HighpassFilter::typeCutoff()),
        param("Resonance").type(Z5Effect::typePercent()),
    });
    return table.data();
}

} // namespace HighpassFilterHelpers

void vqParameterTypeHPCutoff::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v < kOpenBelow)
        ValueText::copy(out, capacity, "0");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

float vqParameterTypeHPCutoff::parseValue(const char* text, float current) const
{
    float typed = 0.0f;
    if (ValueText::readFloat(text, typed) == 1 && typed < min)
        return 0.0f;
    return vqParameterTypeExp::parseValue(text, current);
}

const vqParameterTypeHPCutoff* HighpassFilter::typeCutoff()
{
    static const vqParameterTypeHPCutoff type;
    return &type;
}

HighpassFilter::HighpassFilter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(HighpassFilterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void HighpassFilter::setParameter(int index, float value)
{
    using namespace HighpassFilterHelpers;
    // The base call comes first because the value is read back from values, not taken from the
    // argument.
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    // The target is in cycles per sample: v = 0.5 is about 31.6 Hz, or 0.00066 at 48 kHz. It
    // depends on the rate, so prepare applies the stored values again.
    if (index == kCutoff)
        cutoffTarget = v < vqParameterTypeHPCutoff::kOpenBelow ? 0.0f : std::pow(kCutoffRange, v) / getRateOrDefault();
    else
        resonanceTarget = v;
}

bool HighpassFilter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(kNumParameters);
    controlPeriod = std::max(1, static_cast<std::int32_t>(kControlSeconds * getRateOrDefault() + 0.5f));
    // A count of 1 makes the first frame run a control step, which gives the reset filter its
    // coefficients before any sample passes.
    controlCounter = 1;
    cutoff = cutoffTarget;
    resonance = resonanceTarget;
    filter.reset();
    filter.setType(MultichannelSvf::kTypeHighpass);
    for (PeakHold& peak : inputPeaks)
        peak.reset();
    prepared = true;
    return true;
}

void HighpassFilter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        for (PeakHold& peak : inputPeaks)
            peak.reset();
        return;
    }
    float peaks[2] = {};
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--controlCounter <= 0) {
            controlCounter = controlPeriod;
            // Each step covers 1% of the remaining distance, so about 37% is left after 100 steps,
            // roughly 100 ms. The counter carries over between calls, so block size does not
            // change the speed.
            cutoff += kGlide * (cutoffTarget - cutoff);
            resonance += kGlide * (resonanceTarget - resonance);
            filter.setCutoffAndResonance(cutoff, resonance);
        }
        for (int c = 0; c < 2; ++c) {
            const float x = in[c][i];
            peaks[c] = std::max(peaks[c], std::fabs(x));
            filter.processSample(c, x);
            out[c][i] = MultichannelSvf::kOutputScale * filter.mainOutput(c);
        }
    }
    // Each side offers one peak per call, taken from the unfiltered input.
    for (int c = 0; c < 2; ++c)
        inputPeaks[c].offer(peaks[c]);
    // The glide only approaches its target, so a small remainder is closed here; 1e-6 is about
    // 0.05 Hz at 48 kHz. The filter receives the exact value at the next control step.
    if (std::fabs(cutoffTarget - cutoff) < 1e-6f)
        cutoff = cutoffTarget;
    if (std::fabs(resonanceTarget - resonance) < 1e-6f)
        resonance = resonanceTarget;
}

// The returned pointer refers to a member that the next request for the same side overwrites. An
// unknown id yields null and size 0, and size itself may be null.
void* HighpassFilter::getData(std::uint32_t id, std::int64_t* size)
{
    float* answer = nullptr;
    if (id == MeterId::kInputLeft || id == MeterId::kInputRight) {
        const int side = id == MeterId::kInputLeft ? 0 : 1;
        answers[side] = MeterScale::levelValue(inputPeaks[side].takeAndHalve());
        answer = &answers[side];
    }
    if (size != nullptr)
        *size = answer != nullptr ? static_cast<std::int64_t>(sizeof(float)) : 0;
    return answer;
}

} // namespace Ysk::Z5M
