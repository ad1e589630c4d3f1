/*
 * Turns normalized parameters into filter coefficients and runs the sample loop that shapes one
 * channel with the spectrum of the other. setParameter derives its values at once, but band
 * settings also mark the bank dirty, and process rebuilds it at the start of a block. process
 * splits both channels into low and high bands, hands the low pair to analogStep or digitalStep
 * once per decimation period and holds the result in between. prepare has to run first, since it
 * sets the decimation, the window and the half-frame offset that digitalStep relies on.
 */
#include "dsp/effects/vocal/Vocoder.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace VocoderHelpers {

constexpr float kSecondStage = 0.95f;
constexpr float kMaxOmega = 6.0f;
constexpr float kSignalOffset = 1e-6f;
constexpr float kHighOffset = 1e-8f;
constexpr float kDigitalPreHz = 9000.0f;
constexpr float kAnalogPreHz = 300.0f;
constexpr float kModulatorSplitHz = 11500.0f;
constexpr float kSplitBaseHz = 11000.0f;
constexpr float kSplitSpanHz = 7000.0f;
constexpr float kHoldRelease = 0.99f;

const vqParameterInfo* parameterInfoTable()
{
    // The entries stand in the order of Vocoder::Parameter, because setParameter and values[] work
    // by that index.
    static const auto table = parameterTable<Vocoder::kNumParameters>({
        param("Modulator").type(Vocoder::typeModulator()),
        param("Mode").type(Vocoder::typeMode()).byDefault(1.0f),
        param("Bands").type(Vocoder::typeBands()).byDefault(0.5f),
        param("LowBand").named("Low Band").type(Vocoder::typeLowBand()).byDefault(0.25f),
        param("HighBand").named("High Band").type(Vocoder::typeHighBand()).byDefault(0.793f),
        param("LogLin").named("Log / Lin").type(Z5Effect::typePercent()),
        param("Resonance").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Attack").type(Z5Effect::typePercent()).byDefault(0.2f),
        param("Release").type(Z5Effect::typePercent()).byDefault(0.2f),
        param("Formant").named("Formant Shift").type(Vocoder::typeFormant()).byDefault(0.5f),
        param("ModMix").named("Modulator Mix").type(Z5Effect::typeLevelBoost()),
        param("ModHigh").named("Modulator Hi").type(Z5Effect::typeLevelBoost()),
        param("VocMix").named("Vocoder Mix").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("VocHigh").named("Vocoder Hi").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("CarMix").named("Carrier Mix").type(Z5Effect::typeLevelBoost()),
    });
    return table.data();
}

// The band coefficient of a two-pole stage at angular frequency omega with damping d.
float bandCoefficient(float omega, float d)
{
    // The result is the positive root of k² + d·c·k − 2c = 0. With d at 0 it is 2·sin(omega / 2),
    // the usual tuning of a digital state-variable filter. For omega 0.1 and d 0.15, c is 0.004996
    // and the result about 0.0996.
    const float c = 1.0f - std::cos(omega);
    const float half = d * c / 2.0f;
    return std::sqrt(half * half + 2.0f * c) - half;
}

void clearBand(Vocoder::Band& band)
{
    std::fill(std::begin(band.carrier), std::end(band.carrier), 0.0f);
    std::fill(std::begin(band.modulator), std::end(band.modulator), 0.0f);
    band.envelope = 0.0f;
}

} // namespace VocoderHelpers

const vqParameterTypeString* Vocoder::typeModulator()
{
    static const vqParameterTypeString type("Left|Right", -1);
    return &type;
}

const vqParameterTypeString* Vocoder::typeMode()
{
    static const vqParameterTypeString type("Digital|Analog", -1);
    return &type;
}

const vqParameterTypeInt* Vocoder::typeBands()
{
    static const vqParameterTypeInt type("%d", nullptr, kMinBands, kMaxBands - kMinBands, 1);
    return &type;
}

const vqParameterTypeExp* Vocoder::typeLowBand()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 50.0f, 800.0f);
    return &type;
}

const vqParameterTypeExp* Vocoder::typeHighBand()
{
    static const vqParameterTypeExp type("kHz", "%.1f", 2.0f, 8.0f);
    return &type;
}

const vqParameterTypeFloat* Vocoder::typeFormant()
{
    static const vqParameterTypeFloat type(nullptr, "%+.2f", -12.0f, 12.0f);
    return &type;
}

Vocoder::Vocoder(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(VocoderHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Vocoder::setParameter(int index, float value)
{
    using namespace VocoderHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    switch (index) {
    case kModulator:
        modulatorRight = value >= 0.5f;
        break;
    case kMode:
        // The parameter lists Digital first, the reverse of the Engine enum, so the step number
        // can't be cast to an Engine.
        engine = value < 0.5f ? kDigital : kAnalog;
        // Each write of Mode restarts both counters. process uses up the band clears in digital
        // mode and analogStep the frame clears, so the running engine wipes the idle one's state
        // in small portions.
        pendingBandClears = kMaxBands;
        pendingFrameClears = kFrame;
        preCoefficient = onePoleCoefficient((engine == kDigital ? kDigitalPreHz : kAnalogPreHz) / rate);
        break;
    case kBands:
        requestedBands = std::clamp(typeBands()->toStep(value), kMinBands, kMaxBands);
        break;
    case kLowBand:
        lowEdge = DspMath::kTwoPi * typeLowBand()->toPlain(value) / rate;
        break;
    case kHighBand:
        highEdge = DspMath::kTwoPi * 1000.0f * typeHighBand()->toPlain(value) / rate;
        break;
    case kLogLin:
        spacing = value * value;
        break;
    case kResonance:
        // Falls from 0.45 at value 0 through 0.15 at 0.5 to 0.05 at 1, so full resonance still
        // leaves some damping.
        damping = 0.4f * (1.0f - value) * (1.0f - value) + 0.05f;
        break;
    case kAttack:
        // exp(9 − 6·value) is a speed per second, about 8100 at 0 and 20 at 1. At 44100 Hz, value
        // 0.2 gives 2441 / 44100 = 0.055 and a coefficient of 0.054. The bands apply it once per
        // decimated step, which stretches the time by the decimation.
        attack = 1.0f - std::exp(-std::exp(9.0f - 6.0f * value) / rate);
        break;
    case kRelease:
        // From 0.99 up the coefficient is exactly 0: envelopes can still rise but no longer fall.
        release = value < kHoldRelease ? 1.0f - std::exp(-std::exp(6.0f - 6.0f * value) / rate) : 0.0f;
        break;
    case kFormant:
        // +12 semitones gives 0.5, −12 gives 2. In the bank it scales only the modulator's
        // frequencies, so at 0.5 the carrier band at 2 kHz follows the modulator at 1 kHz and
        // formants move up an octave.
        formantFactor = std::exp2(-typeFormant()->toPlain(value) / 12.0f);
        break;
    case kModMix:
        modulatorMix = 4.0f * value * value;
        break;
    case kModHigh:
        modulatorHigh = 40.0f * value * value;
        break;
    case kVocMix:
        vocoderMix = 1.2f * value * value;
        break;
    case kVocHigh:
        vocoderHigh = 500.0f * value * value;
        break;
    case kCarMix:
        carrierMix = 4.0f * value * value;
        break;
    default:
        break;
    }
    if (index >= kBands && index <= kFormant)
        dirty = true;
}

bool Vocoder::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // Below 22 kHz the plain quotient is 0: the decimated steps would never run.
    decimation = std::max(1, static_cast<int>(rate / kDecimatedRate));
    countdown = decimation;
    held = preState = lastCarrierLow = lastModulatorLow = highEnvelope = 0.0f;
    dither = kDither;
    carrierSplit = CrossoverFilter();
    modulatorSplit = CrossoverFilter();
    outputSmoothing = CrossoverFilter();
    modulatorSplit.setFrequency(VocoderHelpers::kModulatorSplitHz / rate);
    for (Stream* stream : { &streamA, &streamB }) {
        std::fill(std::begin(stream->carrier), std::end(stream->carrier), 0.0f);
        std::fill(std::begin(stream->modulator), std::end(stream->modulator), 0.0f);
    }
    std::fill(std::begin(previousModulatorBand), std::end(previousModulatorBand), 0.0f);
    lattice.configure(reflection, kOrder, &latticeGain, 1);
    lattice.clear();
    streamA.position = 0;
    // Both positions advance together and otherwise only wrap to 0, so the half-frame offset lasts
    // and the two analyses never fall on the same step.
    streamB.position = kHalfFrame;
    for (int n = 0; n < kFrame; ++n)
        window[n] = 0.5f - 0.5f * std::cos(static_cast<float>(n + 1) * DspMath::kTwoPi / static_cast<float>(kFrame + 1));
    applyStoredValues(numVisible);
    // With no active bands, rebuildBands clears each band it brings in. The counters are zeroed
    // after applyStoredValues because a Mode write would arm them, and the frames are already
    // empty.
    activeBands = 0;
    pendingBandClears = 0;
    pendingFrameClears = 0;
    dirty = true;
    prepared = true;
    return true;
}

void Vocoder::rebuildBands()
{
    using namespace VocoderHelpers;
    dirty = false;
    const float rate = getRateOrDefault();
    // Lies between 11 and 18 kHz. The output smoothing shares it, so the vocoded low band ends
    // where the carrier's high band takes over.
    const float split = (kSplitBaseHz + kSplitSpanHz * values[kHighBand]) / rate;
    carrierSplit.setFrequency(split);
    outputSmoothing.setFrequency(split);
    const int count = requestedBands;
    // Only bands that join are cleared, as they may hold state from an earlier, larger count;
    // running bands keep their state and envelope.
    if (count > activeBands)
        for (int i = activeBands; i < count; ++i) {
            clearBand(bands[i]);
            previousModulatorBand[i] = 0.0f;
        }
    activeBands = count;
    const float b = values[kBands];
    const float q = values[kResonance];
    // More bands lower the gain, more resonance too. With both values at 0.5 the bracket is 1, so
    // 14 bands give 28 / 14 = 2.
    compensation = ((b + 0.5f) * (1.0f - q) * (1.0f - q) + 0.75f) * kFrameScale / static_cast<float>(count);
    const auto r = static_cast<float>(decimation);
    const float lo = lowEdge * r;
    const float hi = highEdge * r;
    // The count is at least 4, so count − 1 can't be 0. Edges of 100 and 6400 Hz with 4 bands give
    // a ratio of 4: 100, 400, 1600, 6400 Hz, against 100, 2200, 4300, 6400 Hz when linear. A
    // spacing of 0.25 puts the second band at 850 Hz.
    const float ratio = std::pow(highEdge / lowEdge, 1.0f / static_cast<float>(count - 1));
    for (int i = 0; i < count; ++i) {
        const float geometric = lo * std::pow(ratio, static_cast<float>(i));
        const float linear = lo + static_cast<float>(i) * (hi - lo) / static_cast<float>(count - 1);
        const float omega = geometric + (linear - geometric) * spacing;
        Band& band = bands[i];
        band.carrierGain = bandCoefficient(omega, damping);
        band.carrierGain2 = kSecondStage * band.carrierGain;
        band.damping = damping;
        // A formant factor of up to 2 can push omega towards 2π, where 1 − cos(omega) and with it
        // the coefficient would reach 0; the cap stays below that.
        band.modulatorGain = bandCoefficient(std::min(kMaxOmega, omega * formantFactor), damping);
        band.modulatorGain2 = kSecondStage * band.modulatorGain;
        band.attack = attack;
        band.release = release;
    }
}

// Two cascaded two-pole stages over `state` (band and low of each); the band output is state[2].
void Vocoder::runStage(float* state, float x, float k, float k2, float d)
{
    // Order matters: each low integrates the band value just updated. The second stage scales its
    // input by d, which offsets the 1 / d gain a stage has at its centre.
    state[0] += (x - d * state[0] - state[1]) * k;
    state[1] += k * state[0];
    state[2] += ((state[0] - state[2]) * d - state[3]) * k2;
    state[3] += k2 * state[2];
}

void Vocoder::analogStep(float carrierLow, float modulatorLow)
{
    // Adding the previous step's input puts a zero at half the decimated rate.
    const float x = carrierLow + lastCarrierLow;
    const float y = modulatorLow + lastModulatorLow + dither;
    dither = -dither;
    float acc = kDither;
    for (int i = 0; i < activeBands; ++i) {
        Band& band = bands[i];
        runStage(band.carrier, x, band.carrierGain, band.carrierGain2, band.damping);
        runStage(band.modulator, y, band.modulatorGain, band.modulatorGain2, band.damping);
        // Uses the band output of the previous step, so the envelope lags by one; the store below
        // has to come after this read.
        const float level = std::fabs(previousModulatorBand[i]);
        band.envelope += (level - band.envelope) * (level > band.envelope ? band.attack : band.release);
        previousModulatorBand[i] = band.modulator[2];
        // Alternates the sign of neighbouring bands: three products p0, p1, p2 end as p2 − p1 +
        // p0. Neighbours are roughly opposite in phase between their centres, so a plain sum would
        // cancel there.
        acc = band.carrier[2] * band.envelope - acc;
    }
    held = acc * vocoderMix * compensation;
    // The other engine's frames, cleared a little at a time after a switch.
    if (pendingFrameClears > 0) {
        const int n = kFrame - pendingFrameClears--;
        streamA.carrier[n] = streamA.modulator[n] = streamB.carrier[n] = streamB.modulator[n] = 0.0f;
    }
}

void Vocoder::analyse(Stream& stream)
{
    float scale = vocoderMix * kFrameScale;
    const float* source = stream.modulator;
    std::int64_t count = kFrame;
    if (formantFactor < 0.999f || formantFactor > 1.001f) {
        const float step = 1.0f / formantFactor;
        std::int64_t n = 0;
        float where = 0.0f;
        // The bound on where keeps i + 1 inside the frame. A factor of 0.5 steps by 2 and yields
        // 360 samples; a factor of 2 steps by 0.5 and yields 1438, within the 1440 of the buffer.
        while (n < static_cast<std::int64_t>(2 * kFrame) && where < static_cast<float>(kFrame - 1)) {
            const auto i = static_cast<int>(where);
            const float f = where - static_cast<float>(i);
            resampled[n++] = stream.modulator[i] + (stream.modulator[i + 1] - stream.modulator[i]) * f;
            where += step;
        }
        source = resampled;
        count = n;
        scale /= formantFactor;
        ++resampledFrames;
    }
    const float residual = lpcFromSignal(reflection, kOrder, source, count);
    // A residual that isn't finite mutes the frame through a zero gain.
    latticeGain = std::isfinite(residual) ? residual * scale : 0.0f;
    lattice.configure(reflection, kOrder, &latticeGain, 1);
    // Each frame starts from an empty filter state; the crossfade in digitalStep covers the joins.
    lattice.clear();
    lattice.processAllPole(stream.carrier, kFrame, 1);
}

float Vocoder::digitalStep(float carrierLow, float modulatorLow)
{
    const int i = streamA.position;
    // The carrier buffer serves twice: it holds the filtered last frame until each slot is read
    // here, then takes new input. Reading must come first, and the output is one frame late.
    float y = streamA.carrier[i];
    streamA.carrier[i] = carrierLow;
    streamA.modulator[i] = window[i] * modulatorLow;
    if (++streamA.position >= kFrame) {
        analyse(streamA);
        streamA.position = 0;
    }
    const int j = streamB.position;
    // Needs the saved i, as streamA.position has already moved on. The weights add up to 1, and
    // each stream's weight is near 0 where its frame wraps.
    y = y * window[i] + streamB.carrier[j] * (1.0f - window[i]);
    streamB.carrier[j] = carrierLow;
    streamB.modulator[j] = (1.0f - window[i]) * modulatorLow;
    if (++streamB.position >= kFrame) {
        analyse(streamB);
        streamB.position = 0;
    }
    return std::isfinite(y) ? y : 0.0f;
}

void Vocoder::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace VocoderHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset))
        return;
    if (dirty)
        rebuildBands();
    if (engine == kDigital && pendingBandClears > 0) {
        const int n = kMaxBands - pendingBandClears--;
        clearBand(bands[n]);
        previousModulatorBand[n] = 0.0f;
    }
    const auto r = static_cast<float>(decimation);
    // The high envelope runs on each sample, the bands on each decimated step; dividing by the
    // decimation gives both about the same speed.
    const float highAttack = attack / r;
    const float highRelease = release / r;
    const int modulatorSide = modulatorRight ? 1 : 0;
    for (std::int64_t s = offset; s < offset + numFrames; ++s) {
        const float m = in[modulatorSide][s];
        const float c = in[1 - modulatorSide][s];
        // Subtracting this low-pass state from m below leaves a pre-emphasized modulator.
        onePoleStep(preState, preCoefficient, (m - kSignalOffset));
        double modLow = 0.0;
        double modHigh = 0.0;
        modulatorSplit.processBands(m - preState, modLow, modHigh);
        double carLow = 0.0;
        double carHigh = 0.0;
        carrierSplit.processBands(c + kSignalOffset, carLow, carHigh);
        const float mh = static_cast<float>(modHigh) + kHighOffset;
        const float level = std::fabs(mh);
        highEnvelope += (level - highEnvelope) * (level > highEnvelope ? highAttack : highRelease);
        if (--countdown <= 0) {
            countdown = decimation;
            const auto cl = static_cast<float>(carLow);
            const auto ml = static_cast<float>(modLow);
            if (engine == kAnalog)
                analogStep(cl, ml);
            else
                held = digitalStep(cl, ml);
            // Stored after the step, because analogStep still needs the previous pair.
            lastCarrierLow = cl;
            lastModulatorLow = ml;
        }
        // Rounds off the staircase that held forms between steps.
        const auto smoothed = static_cast<float>(outputSmoothing.processLowBand(held));
        const float y = c * carrierMix + static_cast<float>(carHigh) * highEnvelope * vocoderHigh + smoothed +
                        mh * modulatorHigh + m * modulatorMix;
        out[0][s] = y;
        out[1][s] = y;
    }
}

} // namespace Ysk::Z5M
