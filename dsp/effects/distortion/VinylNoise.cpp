/*
 * Generates record noise under the control of the input level and adds it to the untouched signal.
 * applyParameter stores volumes and targets, while process calls updateTone and updateCrackleRate
 * at fixed intervals, adding random drift, so those two controls take effect at the next interval.
 * Each frame runs from envelope and gate to pops, rumble, crackle, hiss, clicks and hum, then
 * through the shared filters to a mid/side mix. The level, popValue and random draw u link the
 * sources, so moving a block changes the others. prepare must come first: it creates the delay
 * line and every rate-dependent coefficient.
 */
#include "dsp/effects/distortion/VinylNoise.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace VinylNoiseHelpers {

constexpr float kVinylGuard = 1e-8f;
// Shared by the text and the coefficient, so the display reads "Inf" exactly when the gate stops
// decaying.
constexpr float kVinylInfiniteAbove = 0.99f;
constexpr float kVinylReleaseTop = 5.44f;
constexpr float kVinylReleaseSlope = 6.9077f;
constexpr float kVinylLineSeconds = 0.1f;
constexpr float kVinylDelaySeconds = 0.09f;
constexpr float kVinylDepthEventSeconds = 0.2f;
constexpr float kVinylRateEventSeconds = 0.35f;
constexpr float kVinylBurstScale = 6.0f * 0.33f;
constexpr float kVinylPopDecayRate = 32.0f;
constexpr float kLowpassHz = 8000.0f;
constexpr float kVinylClickBaseHz = 2500.0f;
constexpr float kVinylResonatorGain = 2.0f;
constexpr float kVinylResonatorQ = 2.0f;
constexpr float kVinylRumbleHz = 70.0f;
constexpr float kVinylCrackleSourceHz = 500.0f;
constexpr float kVinylFilterQ = 0.7f;
constexpr float kVinylShelfHz = 1500.0f;
constexpr float kVinylShelfQ = 0.2f;
constexpr float kVinylPresenceHz = 2500.0f;
constexpr float kVinylPresenceQ = 0.15f;
constexpr float kVinylHumHz = 60.0f;
constexpr float kVinylHumLowpassHz = 400.0f;
constexpr float kVinylRumbleHighpassHz = 20.0f;
constexpr float kVinylEnvelopeRate = 29.9641037f;
constexpr float kVinylEnvelopeHighpassHz = 50.0f;
// The share of a depth step still left after one second, about 0.8 %, at whatever sample rate.
constexpr double kVinylDepthBase = 0.00822122023;
constexpr float kVinylAfterTrigger = 0.004f;
constexpr float kVinylIdleFactor = 0.008f;
constexpr float kVinylMultiplierHz = 0.5f;
constexpr float kVinylLevelShare = 0.4f;
constexpr float kVinylLevelReopen = 0.2f;
constexpr float kVinylCrackleGain = 40.0f;
constexpr float kVinylEnabledAbove = 0.005f;

const vqParameterTypedB* vinylLevelType()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    return &type;
}

const vqParameterInfo* vinylTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* biPercent = Z5Effect::typeBiPercent();
    const vqParameterType* level = vinylLevelType();
    // Rows must stay in the order of the Parameter enum, whose values index them.
    static const auto table = parameterTable<VinylNoise::kNumParameters>({
        param("NoiseDepth").named("Vinyl Depth").type(percent),
        param("NoiseVary").named("Vinyl Vary").type(percent),
        param("NoiseCrackleVol").named("Vinyl Crackles").type(level).byDefault(0.5f),
        param("NoiseClickVol").named("Vinyl Clicks").type(level).byDefault(0.5f),
        param("NoiseCrackleRate").named("Vinyl Rates").type(percent).byDefault(0.7f),
        param("NoisePopsVol").named("Vinyl Pops").type(level).byDefault(0.5f),
        param("NoiseRumbleVol").named("Vinyl Rumble").type(level).byDefault(0.5f),
        param("NoiseWhiteNoise").named("Vinyl Noise").type(level).byDefault(0.5f),
        param("NoiseTone").named("Vinyl Tone").type(biPercent).byDefault(0.5f),
        param("NoiseStereo").named("Vinyl Stereo").type(percent).byDefault(1.0f),
        param("NoiseHumVol").named("Vinyl Hum").type(level).byDefault(0.5f),
        param("NoiseEnvFollow").named("Vinyl Env").type(biPercent).byDefault(0.7f),
        param("NoiseRelease").named("Vinyl Release").type(VinylNoise::typeRelease()).byDefault(0.8f),
        param("NoiseDepthOffset").named("Vinyl Depth Offset").type(percent).byDefault(1.0f),
    });
    return table.data();
}

} // namespace VinylNoiseHelpers

void VinylNoise::vqParameterTypeRelease::formatValue(char* out, std::size_t capacity, float v) const
{
    using namespace VinylNoiseHelpers;
    if (v > kVinylInfiniteAbove) {
        ValueText::copy(out, capacity, "Inf");
        return;
    }
    vqParameterTypeExp::formatValue(out, capacity, v);
}

float VinylNoise::vqParameterTypeRelease::parseValue(const char* text, float current) const
{
    if (text != nullptr) {
        while (ValueText::isSpace(*text))
            ++text;
        // Matches the first three letters only, case-sensitively, after leading spaces. Null text
        // goes on to the base parser.
        if (std::strncmp(text, "Inf", 3) == 0)
            return 1.0f;
    }
    return vqParameterTypeExp::parseValue(text, current);
}

const VinylNoise::vqParameterTypeRelease* VinylNoise::typeRelease()
{
    static const vqParameterTypeRelease type;
    return &type;
}

VinylNoise::VinylNoise(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(VinylNoiseHelpers::vinylTable(), kNumVisible, kNumParameters);
}

bool VinylNoise::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id == kRaiseThreshold) {
        // Replaces the multiplier outright, so repeated messages do not add up; process lets it
        // glide back to 1.
        thresholdMultiplier = kRaisedMultiplier;
        return true;
    }
    if (id == kRaiseThresholdMore) {
        thresholdMultiplier = kRaisedMoreMultiplier;
        return true;
    }
    return false;
}

void VinylNoise::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

void VinylNoise::applyParameter(int index, float v)
{
    using namespace VinylNoiseHelpers;
    switch (index) {
    case kDepth:
        // Both forms are kept: the drift in process works on the unsquared value and squares
        // afterwards.
        depthUnsquared = v * depthOffset;
        depthTarget = depthUnsquared * depthUnsquared;
        depthChanged = true;
        break;
    case kVary:
        depthDrift = 0.3f * v;
        rateDrift = 0.6f * v;
        toneDrift = 0.05f * v;
        break;
    case kCrackleVolume:
        crackleVolume = 0.05f * v * v;
        break;
    case kClickVolume:
        clickVolume = 2.5f * v * v;
        break;
    case kCrackleRate:
        rateValue = v;
        break;
    case kPopsVolume:
        popsVolume = 0.3f * v * v;
        break;
    case kRumbleVolume:
        rumbleVolume = 8.0f * v * v;
        break;
    case kWhiteVolume:
        whiteVolume = 0.015f * v * v;
        break;
    case kTone:
        toneValue = v;
        break;
    case kStereo:
        stereo = v;
        break;
    case kHumVolume:
        humVolume = 1.2f * v * v;
        break;
    case kEnvelopeFollow: {
        const float t = 2.0f * v - 1.0f;
        // Mirrored about the centre with a fast start: v = 0.7 gives t = 0.4 and 1 − 0.36 = 0.64,
        // v = 0.3 gives −0.64.
        envelopeAmount = t > 0.0f ? 1.0f - (1.0f - t) * (1.0f - t) : (t + 1.0f) * (t + 1.0f) - 1.0f;
        break;
    }
    case kRelease:
        // A coefficient of exactly 1 keeps the gate where it is, so the noise goes on once it has
        // been opened.
        releaseCoef = v > kVinylInfiniteAbove
                          ? 1.0f
                          : std::exp(-std::exp(kVinylReleaseTop - kVinylReleaseSlope * v) / getRateOrDefault());
        break;
    case kDepthOffset:
        depthOffset = v;
        // Depth is stored multiplied by the offset, so it has to be worked out again. In prepare
        // this also corrects the depth, which comes earlier in the loop than its offset.
        applyParameter(kDepth, values[kDepth]);
        break;
    default:
        break;
    }
}

void VinylNoise::updateCrackleRate(float cr)
{
    using namespace VinylNoiseHelpers;
    // One drifting value moves the whole crackle character: at 0.7 the longest click gap is 0.2 s,
    // clicks are scaled by 0.58, the crackle chance is 0.071 and the pop spacing 0.45.
    crackleEnabled = cr > kVinylEnabledAbove;
    longestClickInterval = std::exp(1.69f - 4.69f * cr);
    clickLoudness = 1.0f - 0.6f * cr;
    crackleProbability = 0.097f * cr + 0.003f;
    popSpacing = 0.8f - 0.5f * cr;
    clickSpread = cr < 0.01f ? 0.0f : 0.22f;
}

void VinylNoise::updateTone(float xt)
{
    using namespace VinylNoiseHelpers;
    const float sr = getRateOrDefault();
    const float aHigh = xt > 0.5f ? std::pow(10.0f, 1.2f * (xt - 0.5f)) : 1.0f;
    const float aLow = xt < 0.5f ? std::pow(10.0f, 1.2f * (0.5f - xt)) : 1.0f;
    // Only one shelf leaves unity at a time, and k falls as the tone moves either way: xt = 1
    // gives aHigh = 3.98, aLow = 1 and k = 0.5.
    const float k = std::pow(10.0f, -0.6f * std::fabs(xt - 0.5f));
    lowShelf[0].setLowShelf(false, kVinylShelfHz, aLow, kVinylShelfQ, k, sr);
    highShelf[0].setHighShelf(false, kVinylShelfHz, aHigh, kVinylShelfQ, k, sr);
    lowShelf[1].copyCoefficients(lowShelf[0], false);
    highShelf[1].copyCoefficients(highShelf[0], false);
}

bool VinylNoise::prepare(vqStreamInfo* info)
{
    using namespace VinylNoiseHelpers;
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    // At least two frames, so that the delay can stay below the length and the wrap never divides
    // by zero.
    const int length = std::max(2, static_cast<int>(kVinylLineSeconds * sr));
    if (length != lineLength || line == nullptr) {
        // Allocates only when the line must grow; a lower rate uses the front of the old buffer. A
        // null line has capacity 0 and so always lands here.
        if (length > lineCapacity) {
            line = std::make_unique<float[]>(static_cast<std::size_t>(length));
            lineCapacity = length;
        }
        lineLength = length;
        lineDelay = std::min(length - 1, static_cast<int>(kVinylDelaySeconds * sr));
    }
    std::fill(line.get(), line.get() + lineLength, 0.0f);

    writeIndex = 0;
    clickCountdown = 0;
    // One, so the first processed frame runs both events and sets the tone and crackle figures
    // before they are used.
    depthEventCountdown = rateEventCountdown = 1;
    depthEventPeriod = std::max<std::int64_t>(1, static_cast<std::int64_t>(kVinylDepthEventSeconds * sr));
    rateEventPeriod = std::max<std::int64_t>(1, static_cast<std::int64_t>(kVinylRateEventSeconds * sr));
    // Truncated to whole frames: 1.98 gives 1 at 48000 Hz, 3.96 gives 3 at 96000 Hz.
    burstBase = static_cast<std::int64_t>(sr / 48000.0f * kVinylBurstScale);
    burstRemaining = 0;
    // No level until the gate first opens (it then sets one): nothing rides on silence.
    level = 0.0f;
    popCountdown = static_cast<std::int64_t>(randomUnipolar() * sr);
    popRoute = 0.0f;
    popDecay = kVinylPopDecayRate / sr;
    subPopIndex = -1;
    popValue = 0.0f;
    clickLowpass[0] = clickLowpass[1] = noiseLowpass[0] = noiseLowpass[1] = 0.0f;
    noiseLowpassCoef = onePoleCoefficient(kLowpassHz / sr);

    resonator[0].setPeaking(true, resonatorHz, kVinylResonatorGain, kVinylResonatorQ, 1.0f, sr);
    resonator[1].copyCoefficients(resonator[0], true);
    rumbleLowpass.setLowpass(true, kVinylRumbleHz, kVinylFilterQ, 1.0f, sr);
    crackleSource.setLowpass(true, kVinylCrackleSourceHz, kVinylFilterQ, 1.0f, sr);
    lowShelf[0].setLowShelf(true, kVinylShelfHz, 1.0f, kVinylShelfQ, 1.0f, sr);
    highShelf[0].setHighShelf(true, kVinylShelfHz, 1.0f, kVinylShelfQ, 1.0f, sr);
    lowShelf[1].copyCoefficients(lowShelf[0], true);
    highShelf[1].copyCoefficients(highShelf[0], true);
    clickLowpassCoef = onePoleCoefficient(kVinylClickBaseHz / sr);
    presence[0].setPeaking(true, kVinylPresenceHz, std::pow(10.0f, 0.35f), kVinylPresenceQ, 1.0f, sr);
    presence[1].copyCoefficients(presence[0], true);

    humIncrement = kVinylHumHz / sr;
    humPhase = 0.0f;
    humLowpassCoef = onePoleCoefficient(kVinylHumLowpassHz / sr);
    humLowpass = 0.0f;
    rumbleHighpass = 0.0f;
    rumbleHighpassCoef = onePoleCoefficient(kVinylRumbleHighpassHz / sr);

    envelopeCoef = 1.0f - std::exp(-kVinylEnvelopeRate / sr);
    envelopeStage1 = envelopeStage2 = envelopeHighpass = 0.0f;
    gate = 0.0f;
    envelopeHighpassCoef = onePoleCoefficient(kVinylEnvelopeHighpassHz / sr);
    depthCoef = static_cast<float>(1.0 - std::pow(kVinylDepthBase, 1.0 / static_cast<double>(sr)));

    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);

    // Set after the replay, so that playback starts at the stored depth without a glide.
    depthSmoothed = depthTarget;
    thresholdFactor = kVinylIdleFactor;
    // Begins at ten times the normal threshold, 0.08 instead of 0.008, and eases down in process.
    thresholdMultiplier = kPreparedMultiplier;
    multiplierCoef = onePoleCoefficient(kVinylMultiplierHz / sr);
    prepared = true;
    return true;
}

void VinylNoise::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace VinylNoiseHelpers;
    if (numFrames <= 0 || skipsBlock(in, out, numFrames, flags, offset))
        return;
    const float sr = getRateOrDefault();

    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float xL = in[0][i] + kVinylGuard;
        const float xR = in[1][i] + kVinylGuard;

        // Checked every frame, so that a change of depth or of the crackle rate acts at its frame
        // however the stream is cut into blocks.
        if ((crackleEnabled && depthChanged) || static_cast<float>(clickCountdown) > longestClickInterval * sr) {
            clickCountdown = 0;
            depthChanged = false;
        }
        level = std::min(level, kVinylLevelShare * depthSmoothed);
        const float clickScale = clickLoudness * clickVolume;

        if (--depthEventCountdown <= 0) {
            depthEventCountdown = depthEventPeriod;
            float r = randomBipolar();
            // Only the top needs a limit: the drift is at most 0.3, so a draw within ±1 keeps the
            // factor positive. Going halfway each time softens the steps.
            const float t = std::min(1.0f, depthUnsquared * (1.0f + r * depthDrift));
            depthTarget += (t * t - depthTarget) * 0.5f;
            r = randomBipolar();
            updateTone(std::min(1.0f, toneValue * (1.0f + r * toneDrift)));
        }
        if (--rateEventCountdown <= 0) {
            rateEventCountdown = rateEventPeriod;
            const float r = randomBipolar();
            updateCrackleRate(std::min(1.0f, rateValue * (1.0f + r * rateDrift)));
        }
        depthSmoothed += (depthTarget - depthSmoothed) * depthCoef;

        const float e = 3.0f * std::fabs(xL) + std::fabs(xR) + kVinylGuard;
        onePoleStep(envelopeHighpass, envelopeHighpassCoef, e);
        const float eh = e - envelopeHighpass;
        // Rises at once and falls smoothly; the second stage then rounds off the attack as well.
        if (eh > envelopeStage1)
            envelopeStage1 = eh;
        else
            onePoleStep(envelopeStage1, envelopeCoef, eh);
        onePoleStep(envelopeStage2, envelopeCoef, envelopeStage1);
        const float m = std::min(1.0f, envelopeStage2);
        // Positive amounts let the noise follow the input, negative ones duck it: 0.64 gives 0.36
        // at silence, −0.64 gives 0.36 at full envelope.
        const float w = envelopeAmount > 0.0f ? 1.0f - envelopeAmount * (1.0f - m) : 1.0f + envelopeAmount * m;

        onePoleStep(thresholdMultiplier, multiplierCoef, 1.0f);
        float effectiveDepth;
        if (envelopeStage2 > thresholdMultiplier * thresholdFactor) {
            gate = 1.0f;
            if (level < kVinylLevelReopen * depthSmoothed)
                level = kVinylLevelShare * depthSmoothed;
            // Half the idle factor once open, so an input hovering near the threshold does not
            // make the gate chatter.
            thresholdFactor = kVinylAfterTrigger;
            effectiveDepth = depthSmoothed;
        } else {
            gate *= releaseCoef;
            thresholdFactor = kVinylIdleFactor;
            effectiveDepth = depthSmoothed * gate;
        }

        float u = randomUnipolar();
        const float nL = randomBipolar();
        const float nR = randomBipolar();

        // Counts on even with the crackle off, so a pop may be due on the very frame it is
        // switched on.
        const std::int64_t popBefore = popCountdown--;
        bool popped = false;
        if (crackleEnabled && popBefore <= 0) {
            popValue += (u - 0.5f) * 4.0f * popsVolume * effectiveDepth;
            // With popSpacing at 0.45 the next pop comes 0.36 to 0.81 s later.
            popCountdown = static_cast<std::int64_t>((u + 0.8f) * sr * popSpacing);
            popped = true;
        } else if (crackleEnabled && popCountdown == subPopIndex) {
            popValue += (u - 0.5f) * 4.0f * popsVolume * effectiveDepth;
            popped = true;
        }
        if (popped) {
            u = randomUnipolar();
            subPopIndex = u > 0.75f ? -1 : static_cast<std::int64_t>(0.04f * sr * u + 0.02f);
            popRoute = subPopIndex % 2 != 0 ? 1.0f : 0.0f;
        }
        onePoleStep(popValue, popDecay, kVinylGuard);
        // A routed pop feeds the rumble and crackle filters at a quarter; otherwise it joins the
        // clicks directly further down.
        const float pp = 0.25f * popValue * popRoute;

        const float rumbleL = rumbleLowpass.processSample((nL + pp) * level) * rumbleVolume;
        // Tracks the slow part of the rumble, taken off later, which leaves a band between the two
        // corners.
        onePoleStep(rumbleHighpass, rumbleHighpassCoef, rumbleL);

        const float s = crackleSource.processSample((nR + pp) * level);
        line[writeIndex] = s;
        writeIndex = (writeIndex + 1) % lineLength;
        // Read after the index has moved on, so d is lineDelay − 1 frames old, 4319 at 48000 Hz.
        // Adding lineLength keeps the dividend from going negative.
        const float d = line[(writeIndex + lineLength - lineDelay) % lineLength];

        float c[2] = { kVinylGuard, kVinylGuard };
        if (crackleEnabled && u < crackleProbability) {
            // Dividing by the probability keeps the gain between 0 and 40 at every crackle rate.
            // The sum and difference with the delayed copy make the width; their mono sum is just
            // 2d.
            const float g = kVinylCrackleGain * u / crackleProbability;
            c[0] = crackleVolume * g * (s + d);
            c[1] = crackleVolume * g * (d - s);
        }
        const float hiss = level * effectiveDepth * whiteVolume;
        c[0] += randomBipolar() * hiss;
        c[1] += randomBipolar() * hiss;
        for (int ch = 0; ch < 2; ++ch)
            onePoleStep(noiseLowpass[ch], noiseLowpassCoef, c[ch]);

        float clickIn[2] = { 0.0f, 0.0f };
        bool clicked = false;
        if (crackleEnabled) {
            const std::int64_t clickBefore = clickCountdown--;
            if (clickBefore <= 0) {
                clicked = true;
                // With a spread of 0.22 the corner lies between 1950 Hz for u = 0 and 2500 Hz for
                // u = 1.
                clickLowpassCoef = onePoleCoefficient(kVinylClickBaseHz * (1.0f + clickSpread * (u - 1.0f)) / sr);
                resonatorHz = 500.0f + 3000.0f * u;
                resonator[0].setPeaking(true, resonatorHz, kVinylResonatorGain, kVinylResonatorQ, 1.0f, sr);
                resonator[1].setPeaking(true, resonatorHz, kVinylResonatorGain, kVinylResonatorQ, 1.0f, sr);
                level += (kVinylLevelShare * effectiveDepth * u - level) * 0.33f;
                const float u2 = u * u;
                clickCountdown = static_cast<std::int64_t>(u2 * u2 * longestClickInterval * sr);
                const float amp = clickScale * effectiveDepth * u2;
                const float u3 = randomUnipolar();
                const float u4 = randomUnipolar();
                burst[0] = amp * u3 * u3;
                burst[1] = amp * u4 * u4;
                // Extra frames after the first, growing with loudness: at 48000 Hz an amp of 2
                // holds for 4 more, and one below 1 for none.
                burstRemaining = static_cast<std::int64_t>(static_cast<float>(burstBase) * amp * amp);
                clickIn[0] = burst[0];
                clickIn[1] = burst[1];
            }
        }
        // Skipped on the click's own frame, which already has its input; otherwise the burst would
        // lose a frame.
        if (!clicked && burstRemaining > 0) {
            --burstRemaining;
            clickIn[0] = burst[0];
            clickIn[1] = burst[1];
        }
        const float rumble = rumbleL - rumbleHighpass;

        // A fresh draw each frame roughens the resonator's ringing into noise, equally on both
        // sides.
        u = randomUnipolar();
        float z[2];
        // Triangle from −1 at phase 0 to 1 at 0.5 and back. Taking off its low-passed copy weakens
        // the fundamental and keeps the overtones.
        const float tri = humPhase > 0.5f ? 1.0f - 4.0f * (humPhase - 0.5f) : 4.0f * humPhase - 1.0f;
        onePoleStep(humLowpass, humLowpassCoef, tri);
        const float hum = (tri - humLowpass) * effectiveDepth * (0.4f + 0.6f * level) * humVolume;
        humPhase += humIncrement;
        if (humPhase > 1.0f)
            humPhase -= 1.0f;
        for (int ch = 0; ch < 2; ++ch) {
            const float k = resonator[ch].processSample(clickIn[ch]) * u;
            const float q = k + noiseLowpass[ch] + (1.0f - popRoute) * popValue;
            const float peak = presence[ch].processSample(q);
            onePoleStep(clickLowpass[ch], clickLowpassCoef, peak);
            const float o = clickLowpass[ch] + rumble + hum;
            z[ch] = lowShelf[ch].processSample(highShelf[ch].processSample(o));
        }
        // The sum is not halved: full stereo gives 2·z[0] and 2·z[1], zero stereo gives z[0] +
        // z[1] on both sides.
        const float mid = z[0] + z[1];
        const float side = (z[0] - z[1]) * stereo;
        // w scales only the noise. Both inputs were read at the top of the frame, so processing in
        // place works.
        out[0][i] = xL + w * (mid + side);
        out[1][i] = xR + w * (mid - side);
    }
}

} // namespace Ysk::Z5M
