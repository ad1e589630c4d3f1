/*
 * Adds two things to a stereo signal: a rectified copy of its high-pass band and a noise bed whose
 * loudness follows an input-driven envelope. Parameter changes go through setParameter into
 * applyParameter, which turns them into gains and coefficients; prepare replays them all because
 * many depend on the sample rate. In process the gate sets the envelope, the envelope scales pops
 * and clicks and bounds the level of the low noise, and the crackle is cut from that same noise.
 * One random draw can serve several sources within a frame, so the order of the draws shapes the
 * sound.
 */
#include "dsp/effects/distortion/Vinyl.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace VinylHelpers {

constexpr float kRecordGuard = 1e-8f;
constexpr float kRecordCrackleGain = 40.0f;
constexpr float kRecordNoiseHz = 500.0f;
constexpr float kRecordPopDecayRate = 32.0f;
constexpr float kRecordLevelShare = 0.4f;
constexpr float kRecordLevelReopen = 0.2f;
constexpr float kRecordCappedRelease = 7.3f;
// Top and slope make Release the time to fall to a tenth: at 0 the rate is e^5.44 = 230 per
// second, so 0.01 s gives e^-2.3 = 0.1; the slope is ln 1000, so at 1 the same fall takes 10 s.
constexpr float kRecordReleaseTop = 5.44f;
constexpr float kRecordReleaseSlope = 6.9077f;

const vqParameterTypeExp* recordFreqType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 50.0f, 5000.0f);
    return &type;
}

const vqParameterTypeExp* recordToneType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 3500.0f, 14000.0f);
    return &type;
}

const vqParameterTypeExp* recordTimeType()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

const vqParameterInfo* recordTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<Vinyl::kNumParameters>({
        param("Drive").type(percent),
        param("Freq").type(recordFreqType()).byDefault(0.5f),
        param("Reso").type(percent).byDefault(0.5f),
        param("Saturation").type(percent).byDefault(0.5f),
        param("Wide").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Noise").named("Noise Level").type(percent).byDefault(0.5f),
        param("Density").type(percent).byDefault(0.5f),
        param("Tone").type(recordToneType()).byDefault(1.0f),
        param("Pops").type(percent).byDefault(0.33f),
        param("Hold").type(recordTimeType()).byDefault(0.334f),
        param("Release").type(recordTimeType()).byDefault(0.667f),
    });
    return table.data();
}

} // namespace VinylHelpers

Vinyl::Vinyl(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(VinylHelpers::recordTable(), kNumParameters, kNumParameters);
}

void Vinyl::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    // The base call goes first because updateDrive reads values[] and not the value passed in.
    Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

void Vinyl::updateDrive()
{
    const float drive = values[kDrive];
    const float reso = values[kReso];
    // More Reso lowers both damping and gain: with Drive and Reso at 0.5 the damping is 0.65 and
    // the gain 16 · 0.25 · 0.85 = 3.4.
    filterDamping = 1.0f - 0.7f * reso;
    driveGain = 16.0f * drive * drive * (1.0f - 0.3f * reso);
}

void Vinyl::applyParameter(int index, float v)
{
    using namespace VinylHelpers;
    const float sr = getRateOrDefault();
    switch (index) {
    case kDrive:
    case kReso:
        updateDrive();
        break;
    case kFreq:
        filterCoef = std::min(1.0f, DspMath::kTwoPi * recordFreqType()->toPlain(v) / sr);
        break;
    case kSaturation:
        // The member runs against the control: v = 1 stores 0 and leaves plain |h| in process, v =
        // 0 stores 1 and leaves 4h².
        saturation = 1.0f - v * v;
        break;
    case kWide:
        wideSign = v < 0.5f ? 1.0f : -1.0f;
        break;
    case kNoise:
        // The two branches meet at 0.25 for v = 0.5; the upper one then climbs to 2.75 at v = 1.
        noiseTarget = v < 0.5f ? v * v : 0.25f + 10.0f * (v - 0.5f) * (v - 0.5f);
        refresh = true;
        break;
    case kDensity:
        // Seconds: about 5.4 at v = 0, 0.52 at 0.5 and 0.05 at 1.
        longestClickInterval = std::exp(1.69f - 4.69f * v);
        crackleProbability = 0.07f * v + 0.01f;
        break;
    case kTone: {
        clickSpread = 0.5f * v + 0.16f;
        clickDamping = 0.35f * v + 0.35f;
        const float f = recordToneType()->toPlain(v) / sr;
        // The square term holds the coefficient back at high tones: 14000 Hz at 48000 Hz gives
        // 1.27 where the linear part alone would give 1.95.
        toneCoef = f * (6.7f - 8.0f * f);
        refresh = true;
        break;
    }
    case kHold:
        holdLength = static_cast<std::int64_t>(recordTimeType()->toPlain(v) * sr);
        break;
    case kRelease:
        releaseCoef = std::exp(-std::exp(kRecordReleaseTop - kRecordReleaseSlope * v) / sr);
        break;
    default:
        break;
    }
}

bool Vinyl::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kPatchHostDataId)
        return false;
    const float sr = getRateOrDefault();
    const auto second = static_cast<std::int64_t>(sr);
    // Caps only the derived figures. values[] is untouched, so prepare or a new Hold or Release
    // value works them out afresh. The capped rate of 7.3 per second is about what Release gives
    // at 0.5, so shorter releases are left alone.
    if (holdLength > second)
        holdLength = second;
    if (values[kRelease] > 0.5f)
        releaseCoef = std::exp(-VinylHelpers::kRecordCappedRelease / sr);
    return true;
}

bool Vinyl::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    for (int c = 0; c < 2; ++c)
        driveBand[c] = driveLow[c] = clickBand[c] = clickLow[c] = 0.0f;
    clickCountdown = 0;
    noiseBand = noiseLow = 0.0f;
    clickDamping = 0.5f;
    noiseCoef = VinylHelpers::kRecordNoiseHz / sr;
    // Must come before the lines below, which start from the fresh noiseTarget and holdLength.
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);
    level = noiseTarget / 4.0f;
    envelope = 0.0f;
    // A full counter means the hold is already spent, so the bed stays shut until the input opens
    // the gate.
    holdCounter = holdLength;
    popCountdown = static_cast<std::int64_t>(randomUnipolar() * sr);
    popValue = 0.0f;
    popRoute = 0.0f;
    popDecay = VinylHelpers::kRecordPopDecayRate / sr;
    subPopIndex = -1;
    prepared = true;
    return true;
}

void Vinyl::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace VinylHelpers;
    if (numFrames <= 0 || skipsBlock(in, out, numFrames, flags, offset, envelope >= kQuietEnvelope))
        return;
    const float sr = getRateOrDefault();
    // A zero countdown forces a click on the next frame. clickCoef is only worked out at a click,
    // so without this a new tone would wait for the old countdown, up to several seconds.
    if (refresh || static_cast<float>(clickCountdown) > longestClickInterval * sr) {
        clickCountdown = 0;
        refresh = false;
    }
    level = std::min(level, kRecordLevelShare * envelope);
    const float pops = values[kPops];

    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        // The tiny offset keeps the recursive filters from decaying into denormals. Both inputs
        // are copied before any output is written, so in and out may be the same buffers.
        const float x[2] = { in[0][i] + kRecordGuard, in[1][i] + kRecordGuard };
        if (std::fabs(x[0] + x[1]) > kGateAbove) {
            holdCounter = 0;
            envelope = noiseTarget;
            // Lifts the bed only if it has sunk well down: with noiseTarget 0.25, a level under
            // 0.05 jumps to 0.1, while a higher one keeps its drift.
            if (level < kRecordLevelReopen * noiseTarget)
                level = kRecordLevelShare * noiseTarget;
        } else if (holdCounter < holdLength) {
            ++holdCounter;
        } else {
            envelope *= releaseCoef;
        }

        float drive[2];
        for (int c = 0; c < 2; ++c) {
            const float h = x[c] - filterDamping * driveBand[c] - driveLow[c];
            driveBand[c] += filterCoef * h;
            driveLow[c] += filterCoef * driveBand[c];
            const float a = std::fabs(h);
            // Blends |h| and 4h², which are equal at |h| = 0.25; below that the squared form is
            // the quieter one.
            drive[c] = driveGain * (a + saturation * (4.0f * h * h - a));
        }
        drive[1] *= wideSign;

        float u = randomUnipolar();
        const std::int64_t popBefore = popCountdown--;
        // A main pop falls due at zero; subPopIndex marks an extra one shortly before it.
        if (popBefore <= 0 || popCountdown == subPopIndex) {
            popValue += (u - 0.5f) * 4.0f * pops * pops * envelope;
            if (popBefore <= 0)
                popCountdown = static_cast<std::int64_t>((u + 0.8f) * sr);
            u = randomUnipolar();
            // Places the extra pop in the last 30 ms of the countdown: u = 0.5 at 48000 Hz gives
            // 960 frames, or 20 ms, ahead. Each pop draws again, so several can cluster.
            subPopIndex = u > 0.75f ? -1 : static_cast<std::int64_t>(0.04f * sr * u + 0.02f);
            // An odd index, and also -1, sends the pop through the low noise; an even one sends it
            // to the click filter.
            popRoute = subPopIndex % 2 != 0 ? 1.0f : 0.0f;
        }
        onePoleStep(popValue, popDecay, kRecordGuard);

        const float noiseIn = ((u - 0.5f) + popValue * popRoute) * level + kRecordGuard;
        const float nh = noiseIn - noiseBand - noiseLow;
        noiseBand += nh * noiseCoef;
        noiseLow += noiseBand * noiseCoef;

        float c[2] = { kRecordGuard, kRecordGuard };
        if (u < crackleProbability) {
            // Negative or zero, since u is below the probability. Adding the band on the left and
            // taking it off on the right spreads the crackle.
            const float g = kRecordCrackleGain * (u - crackleProbability);
            c[0] = g * (noiseLow + noiseBand);
            c[1] = g * (noiseLow - noiseBand);
        }
        const std::int64_t clickBefore = clickCountdown--;
        if (clickBefore <= 0) {
            clickCoef = (1.0f + clickSpread * (u - 1.0f)) * toneCoef;
            level += (kRecordLevelShare * envelope * u - level) * 0.33f;
            const float u2 = u * u;
            // The fourth power favours short gaps, so clicks bunch up: u = 0.5 waits a sixteenth
            // of the longest interval. The same u sets the loudness, so a loud click is followed
            // by a long gap.
            clickCountdown = static_cast<std::int64_t>(u2 * u2 * longestClickInterval * sr);
            const float amp = u2 * envelope;
            const float u1 = randomUnipolar();
            const float u3 = randomUnipolar();
            c[0] = amp * u1 * u1;
            c[1] = amp * u3 * u3;
        }
        for (int ch = 0; ch < 2; ++ch) {
            c[ch] += (1.0f - popRoute) * popValue;
            const float h = c[ch] - clickDamping * clickBand[ch] - clickLow[ch];
            clickBand[ch] += clickCoef * h;
            clickLow[ch] += clickCoef * clickBand[ch];
            out[ch][i] = x[ch] + drive[ch] + noiseLow + clickLow[ch];
        }
    }
}

} // namespace Ysk::Z5M
