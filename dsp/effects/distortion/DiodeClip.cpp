/*
 * Replaces the band-limited input of both channels by a square wave as tall as the channel's
 * envelope, filters it and adds it to the dry signal. setParameter turns stored values into filter
 * sections, coefficients and targets; prepare sizes the scratch buffers, resets the state and
 * applies those values, so it has to run before process. process cuts a call into pieces that fit
 * the scratch buffers, and processPiece takes them through the input high-passes, the
 * sample-and-hold comparator, the optional double-rate filter, the output sections and the mix.
 * Envelopes, hold phase and filter states persist across pieces and calls.
 */
#include "dsp/effects/distortion/DiodeClip.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace DiodeClipHelpers {

constexpr float kOctaveBandwidth = 1.414f; // 1/Q for Q 0.707
constexpr float kInputBandwidth = 1.111f;  // 1/Q for Q 0.9
constexpr float kFilterCutoff = 0.45f;
constexpr float kHeldSmoothingHz = 100.0f;
constexpr float kHeldFloor = 1e-8f;
constexpr float kLevelScale = 10.0f;
constexpr float kEnvelopeFloor = 1e-8f;
constexpr float kLsbProbe = 0.5f; // the quantiser bias is 100 + the "lsb" value here
constexpr float kBiasBase = 100.0f;

const vqParameterTypeFloat* inputHighpassType()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 200.0f, 800.0f);
    return &type;
}

const vqParameterTypeFloat* outputHighpassType()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 1000.0f, 4000.0f);
    return &type;
}

const vqParameterTypeFloat* outputLowpassType()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 1000.0f, 12000.0f);
    return &type;
}

// Belongs to no parameter: the quantiser's bias is read from it.
const vqParameterTypeSquared* lsbType()
{
    static const vqParameterTypeSquared type("lsb", "%.2f", 0.001f, 0.5f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    // Rows follow the order of DiodeClip::Parameter, by which setParameter indexes the values. The
    // default 0.33333 puts the output high-pass at 1000 + 3000 · 0.33333 ≈ 2000 Hz, and 0.4545
    // puts the output low-pass at about 6000 Hz.
    static const auto table = parameterTable<DiodeClip::kNumParameters>({
        param("InHP").named("Input HP").type(inputHighpassType()).byDefault(0.5f),
        param("EnvRate").named("Env Speed").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("OutHP").named("Output HP").type(outputHighpassType()).byDefault(0.33333f),
        param("OutLP").named("Output LP").type(outputLowpassType()).byDefault(0.4545f),
        param("Wide").type(Z5Effect::typeOnOff()),
        param("Solo").type(Z5Effect::typeOnOff()),
        param("Oversampling").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace DiodeClipHelpers

DiodeClip::DiodeClip(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(DiodeClipHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void DiodeClip::setupSection(EQBand& band, int type, float hz, float bandwidth)
{
    // The frequency goes in as a fraction of half the sample rate: 500 Hz at 48 kHz becomes 2 ·
    // 500 / 48000 ≈ 0.0208.
    band.setup(type, true, 2.0f * hz / getRateOrDefault(), bandwidth, 0.0f);
}

void DiodeClip::setParameter(int index, float value)
{
    using namespace DiodeClipHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    switch (index) {
    case kInHP: {
        // Repeats the 200 to 800 Hz range of inputHighpassType, so the two have to change
        // together; the same holds for the two output sections.
        const float f = 200.0f + 600.0f * v;
        setupSection(inputFirstOrder, EQBand::kFirstOrderHighpass, f, kOctaveBandwidth);
        setupSection(inputSecondOrder, EQBand::kHighpass, f, kInputBandwidth);
        break;
    }
    case kEnvRate:
        // The inner exponential is the follower's speed per second, from e^12 ≈ 163000 at 0 down
        // to 1 at 1, so a higher value follows more slowly. At 48 kHz the coefficient is about
        // 0.966 at 0, 0.0084 at 0.5 and 0.00002 at 1.
        envelopeCoefficient = 1.0f - std::exp(-std::exp(12.0f - 12.0f * v) / getRateOrDefault());
        break;
    case kOutHP:
        setupSection(outputHighpass, EQBand::kHighpass, 1000.0f + 3000.0f * v, kOctaveBandwidth);
        break;
    case kOutLP:
        setupSection(outputLowpass, EQBand::kFirstOrderLowpass, 1000.0f + 11000.0f * v, kOctaveBandwidth);
        break;
    case kWide:
        wide = v > 0.5f;
        break;
    case kSolo:
        dryGain = v > 0.5f ? 0.0f : 1.0f;
        break;
    case kOversampling:
        oversampling = v > 0.5f;
        break;
    case kLevel:
        // The square law gives 0.625 at 0.25, 2.5 at the default 0.5 and 10 at 1.
        levelTarget = kLevelScale * v * v;
        break;
    default:
        break;
    }
}

bool DiodeClip::prepare(vqStreamInfo* info)
{
    using namespace DiodeClipHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    tailLength = static_cast<std::int64_t>(rate);
    // At least 1, because process advances by this capacity and would never finish with 0.
    const int blockSize = std::max(1, streamInfo != nullptr ? static_cast<int>(streamInfo->blockSize) : 1);
    for (std::vector<float>& buffer : scratch) {
        if (buffer.size() != static_cast<std::size_t>(blockSize) + 1)
            buffer.assign(static_cast<std::size_t>(blockSize) + 1, 0.0f);
        else
            std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
    pieceCapacity = blockSize;
    // Smoothing stays off until the stored values are applied, so that the sections start on their
    // settings, and is switched on afterwards for later changes.
    for (EQBand* band : { &inputFirstOrder, &inputSecondOrder, &outputHighpass, &outputLowpass }) {
        band->prepare(rate);
        band->setSmooth(false);
    }
    filter.reset();
    filter.setType(MultichannelSvf::kTypeTwoStage);
    filter.setCutoffAndResonance(kFilterCutoff, 0.0f);

    reloadPeriod = std::max(1, static_cast<std::int32_t>(kReloadSeconds * rate));
    // Runs out on the first frame, so processPiece works out the hold period before using it.
    reloadCounter = 1;
    largestHoldPeriod = rate / kLargestHoldHz;
    // Half a frame, so the first decrement goes below 0 and the very first frame is sampled.
    holdPhase = 0.5f;
    smoothedHeld[0] = smoothedHeld[1] = 0.0f;
    heldSmoothing = kHeldSmoothingHz / rate;
    // −4.60517 is ln 0.01, which makes this ln(rate / 50000): about −0.041 at 48 kHz and 0.652 at
    // 96 kHz.
    logHoldPeriod = -4.605170f - std::log(500.0f / rate);
    holdPeriod = std::max(1.0f, logHoldPeriod);
    quantiserBias = kBiasBase + lsbType()->toPlain(kLsbProbe);
    held[0] = held[1] = 0.0f;

    applyStoredValues(kNumParameters);
    for (EQBand* band : { &inputFirstOrder, &inputSecondOrder, &outputHighpass, &outputLowpass })
        band->setSmooth(true);
    envelope[0] = envelope[1] = kEnvelopeFloor;
    level = levelTarget;
    previousComparator[0] = previousComparator[1] = 0.0f;
    prepared = true;
    return true;
}

void DiodeClip::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // The follower stands still while blocks are skipped; without this, sound after a pause
        // would start at the old envelope's height.
        envelope[0] = envelope[1] = DiodeClipHelpers::kEnvelopeFloor;
        return;
    }
    // A call longer than the prepared block runs in pieces the scratch buffers hold.
    std::int64_t done = 0;
    // An empty call makes one pass with n = 0 and touches no frame. With a capacity of 512, 1000
    // frames run as 512 and 488.
    do {
        const auto n = static_cast<int>(std::min<std::int64_t>(numFrames - done, pieceCapacity));
        processPiece(in, out, n, offset + done);
        done += n;
    } while (done < numFrames);
}

void DiodeClip::processPiece(float** in, float** out, int n, std::int64_t offset)
{
    float* wetL = scratch[0].data();
    float* wetR = scratch[1].data();
    if (n > 0) {
        std::copy(in[0] + offset, in[0] + offset + n, wetL);
        std::copy(in[1] + offset, in[1] + offset + n, wetR);
        inputFirstOrder.processStereo(wetL, wetR, n);
        inputSecondOrder.processStereo(wetL, wetR, n);
    }
    const float f1 = filter.getFrequency();
    const float f2 = filter.getSecondFrequency();
    const float damping = filter.getDamping();
    const float g = filter.getStage();
    float* wet[2] = { wetL, wetR };
    for (int i = 0; i < n; ++i) {
        if (--reloadCounter <= 0) {
            reloadCounter = reloadPeriod;
            // Kept between one frame and one period of 440 Hz. At 48 kHz the exponential gives
            // 0.96, raised to 1, so sampling happens on each frame; at 96 kHz it gives 1.92.
            holdPeriod = std::min(std::max(std::exp(logHoldPeriod), 1.0f), largestHoldPeriod);
        }
        // The phase keeps its fraction when the period is added, so a period of 1.92 samples
        // mostly two frames apart and now and then one. Both channels share the decision.
        holdPhase -= 1.0f;
        const bool take = holdPhase < 0.0f;
        if (take)
            holdPhase += holdPeriod;
        for (int c = 0; c < 2; ++c) {
            const float x = wet[c][i];
            onePoleStep(envelope[c], envelopeCoefficient, std::fabs(x) + DiodeClipHelpers::kEnvelopeFloor);
            const float env = envelope[c];
            // The bias is added before truncation and taken off after it. Near zero it keeps the
            // operand positive, so trunc rounds downwards on both sides: with a bias of 100.1,
            // inputs of 0.5 and −0.5 steps become −0.1 and −1.1 steps.
            if (take)
                held[c] = kQuantiserStep * (std::trunc(kQuantiserScale * x + quantiserBias) - quantiserBias);
            smoothedHeld[c] += heldSmoothing * (held[c] - smoothedHeld[c]);
            // Flushed frame by frame, so that the comparator decides alike however the stream is cut.
            if (std::fabs(smoothedHeld[c]) < DiodeClipHelpers::kHeldFloor)
                smoothedHeld[c] = 0.0f;
            // The held value less its slow mean, compared with the live input; exactly 0 counts as
            // positive. When sampling happens on each frame, held is nearly x and the slow mean
            // decides the sign.
            const float comparator = held[c] - smoothedHeld[c] - x;
            if (!oversampling) {
                wet[c][i] = comparator < 0.0f ? -env : env;
                continue;
            }
            // The midpoint of two comparator values stands for the half frame between them. Going
            // from 0.6 to −0.2 gives 0.2, so half stays at +env and full turns to −env, which
            // places the edge half a frame more finely.
            const float mid = (previousComparator[c] + comparator) * 0.5f;
            const float half = mid < 0.0f ? -env : env;
            const float full = comparator < 0.0f ? -env : env;
            MultichannelSvf::Channel& s = filter.channel(c);
            // First of two filter steps per frame. Each step feeds the sum of two neighbouring
            // half-frame inputs, which cancels a wave alternating at the doubled rate.
            const float b1 = s.bandpass + f1 * (half + s.inputMemory - s.lowpass - damping * s.bandpass);
            const float a1 = s.lowpass + f2 * b1;
            const float p1 = s.stageTwoBandpass + g * (s.lowpass - s.stageTwoLowpass - s.stageTwoBandpass);
            const float e1 = s.stageTwoLowpass + g * p1;
            const float b2 = b1 + f1 * (full + half + Frame::kDenormalOffset - a1 - damping * b1);
            const float a2 = a1 + f2 * b2;
            const float p2 = p1 + g * (a1 - e1 - p1);
            const float e2 = e1 + g * p2;
            s.lowpass = a2;
            s.bandpass = b2;
            s.stageTwoLowpass = e2;
            s.stageTwoBandpass = p2;
            s.inputMemory = full + Frame::kDenormalOffset;
            previousComparator[c] = comparator;
            // Summed input pairs settle at twice a constant input, so 0.5 restores the height.
            // Keeping e2 and dropping e1 returns to the original rate.
            wet[c][i] = 0.5f * e2;
        }
    }
    if (n > 0) {
        outputHighpass.processStereo(wetL, wetR, n);
        outputLowpass.processStereo(wetL, wetR, n);
    }
    const float rightSign = wide ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
        level += rampStep * (levelTarget - level);
        const std::int64_t k = offset + i;
        // Both inputs are read before either output is written, so in and out may be the same
        // buffers.
        const float l = in[0][k];
        const float r = in[1][k];
        out[0][k] = l * dryGain + level * wetL[i];
        out[1][k] = r * dryGain + rightSign * level * wetR[i];
    }
}

} // namespace Ysk::Z5M
