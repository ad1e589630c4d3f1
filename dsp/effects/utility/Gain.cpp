/*
 * Applies a smoothed gain to two channels and measures the result for a reader on another thread.
 * setParameter turns the control value into gainTarget under one of two laws; process glides gain
 * towards it, writes the output and feeds the peak and RMS meters. getData takes a meter, halves
 * it atomically and returns it on a scaled range. prepare must run first, as it sets the window
 * length and smoothing coefficient; until then process passes the input through.
 */
#include "dsp/effects/utility/Gain.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace GainHelpers {

constexpr const char* kSilentText = "-inf";

const vqParameterInfo* gainTable()
{
    static const auto table = parameterTable<Gain::kNumParameters>({
        param("Vol").named("Gain").type(Gain::typeMixerFader()).byDefault(Gain::kUnityValue),
    });
    return table.data();
}

// Raises a peak meter to `high` without losing a relax a reader made meanwhile.
void raisePeak(std::atomic<float>& meter, float high)
{
    float seen = meter.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the test runs again on the current value and the loop
    // ends as soon as the meter already stands at high or above.
    while (high > seen && !meter.compare_exchange_weak(seen, high, std::memory_order_relaxed)) {
    }
}

} // namespace GainHelpers

void Gain::vqParameterTypeMixerFader::formatValue(char* out, std::size_t capacity, float v) const
{
    // The same threshold makes setParameter choose a gain of exactly 0, so the text and the sound
    // agree.
    if (v < kSilentBelow) {
        ValueText::copy(out, capacity, GainHelpers::kSilentText);
        return;
    }
    vqParameterTypeFloat::formatValue(out, capacity, v);
}

const Gain::vqParameterTypeMixerFader* Gain::typeMixerFader()
{
    static const vqParameterTypeMixerFader type;
    return &type;
}

float Gain::meterScale(float x)
{
    // The test keeps zero out of the logarithm. A level of 1 reads 1.0, 0.5 (about −6.02 dB) reads
    // about 0.94, and −100 dB or less reads 0.
    const float db = x > 0.0f ? DspMath::gainToDecibels(x) : kMeterFloorDb;
    return std::max(db, kMeterFloorDb) * 0.01f + 1.0f;
}

Gain::Gain(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace GainHelpers;
    // The static table is shared by all instances, so the two variants of the descriptor, one per
    // law, are kept in this instance, where switching one leaves the others alone.
    SwitchedDescriptor::addVariants(descriptors, gainTable()[kVol], typeLevelBoost());
    declareParameters(gainTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

bool Gain::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kQuadraticLawId)
        return false;
    // The id alone is the command; data and size are not read. The flag is atomic because other
    // threads consult it, and nothing here sets it back to false.
    quadratic.store(true, std::memory_order_relaxed);
    SwitchedDescriptor::select(descriptors, this, observer.get(), kVol, true);
    return true;
}

// Reads the meter and halves it in one exchange, so that a block the audio thread finished in
// between is neither lost nor halved twice.
float Gain::readAndRelax(std::atomic<float>& source)
{
    float x = source.load(std::memory_order_relaxed);
    while (!source.compare_exchange_weak(x, x * 0.5f, std::memory_order_relaxed)) {
    }
    return x;
}

void* Gain::getData(std::uint32_t id, std::int64_t* size)
{
    std::atomic<float>* source = nullptr;
    if (id == kPeakLeftId)
        source = &peakLeft;
    else if (id == kPeakRightId)
        source = &peakRight;
    else if (id == kRmsId)
        source = &rms;
    if (source == nullptr) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    // The returned pointer refers to a member that the next call overwrites, so a reader has to
    // copy the value before asking for another meter.
    meterValue = meterScale(readAndRelax(*source));
    if (size != nullptr)
        *size = sizeof(float);
    return &meterValue;
}

const vqParameterInfo* Gain::getParameterInfo(int index)
{
    if (index != kVol)
        return nullptr;
    // Selects again on each request, so the descriptor follows the law in force at that moment.
    descriptors.select(kVol, usesQuadraticLaw() ? SwitchedDescriptor::kSecond : SwitchedDescriptor::kFirst);
    return Z5Effect::getParameterInfo(index);
}

void Gain::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    if (index != kVol)
        return;
    if (usesQuadraticLaw())
        gainTarget = kQuadraticScale * value * value;
    else if (value < vqParameterTypeMixerFader::kSilentBelow)
        gainTarget = 0.0f;
    else
        gainTarget = std::pow(10.0f, typeMixerFader()->toPlain(value) / 20.0f);
}

bool Gain::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    setParameter(kVol, values[kVol]);
    // Starting on the target avoids a fade from the previous gain.
    gain = gainTarget;
    const float rate = getRateOrDefault();
    coefficient = kSmoothingHz / rate;
    peakLeft.store(0.0f, std::memory_order_relaxed);
    peakRight.store(0.0f, std::memory_order_relaxed);
    rms.store(0.0f, std::memory_order_relaxed);
    // At 48000 Hz the window holds 33600 samples and the smoothing coefficient is about 0.0021.
    const auto length = static_cast<std::int32_t>(kWindowSeconds * rate);
    if (length != windowLength && length > 0) {
        window.resize(length, 0);
        windowLength = length;
    } else {
        window.clear();
        window.flag = 0;
    }
    position = 0;
    // The sum has to equal the squares held in the window, so both restart together.
    sum = 0.0f;
    // One window is the time the RMS needs to forget the last input.
    tailLength = windowLength;
    prepared = true;
    return true;
}

void Gain::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (!prepared || windowLength <= 0) {
        Frame::passThrough(in, out, numFrames, offset);
        return;
    }
    if (silenceTailSkips(flags, numFrames)) {
        peakLeft.store(0.0f, std::memory_order_relaxed);
        peakRight.store(0.0f, std::memory_order_relaxed);
        rms.store(0.0f, std::memory_order_relaxed);
        return;
    }
    float* squares = window.data.get();
    float highLeft = 0.0f;
    float highRight = 0.0f;
    const auto length = static_cast<float>(windowLength);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        // A one-pole glide with a time constant of about rate / 100 samples, or 10 ms.
        gain += (gainTarget - gain) * coefficient;
        const float outL = gain * in[0][i];
        const float outR = gain * in[1][i];
        out[0][i] = outL;
        out[1][i] = outR;
        // Magnitudes, so that a signal whose peaks are negative reads its level.
        highLeft = std::max(highLeft, std::fabs(outL));
        highRight = std::max(highRight, std::fabs(outR));
        // The RMS follows the mean of both outputs, so equal signals of opposite polarity cancel
        // and read 0.
        const float m = 0.5f * (outL + outR);
        const float previous = squares[position];
        // The window stores m itself, so the leaving value is squared here. The floor of 0 stops
        // rounding from making the sum negative, which would give the square root a NaN.
        sum = std::max(0.0f, sum + m * m - previous * previous);
        squares[position] = m;
        if (++position >= windowLength) {
            position = 0;
            // The running sum drifts with rounding; once per window it starts again from the window.
            double exact = 0.0;
            for (std::int32_t k = 0; k < windowLength; ++k)
                exact += static_cast<double>(squares[k]) * squares[k];
            sum = static_cast<float>(exact);
        }
    }
    // RMS is overwritten each block, so a reader's halving lasts until the next one, whereas the
    // peaks can only rise here and fall through reads or a reset.
    rms.store(std::sqrt(sum / length), std::memory_order_relaxed);
    GainHelpers::raisePeak(peakLeft, highLeft);
    GainHelpers::raisePeak(peakRight, highRight);
    // The glide only approaches its target; the snap ends it exactly.
    if (std::fabs(gainTarget - gain) < kSnapBelow)
        gain = gainTarget;
}

} // namespace Ysk::Z5M
