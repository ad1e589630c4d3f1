/*
 * Runs a mono pre-delay, low and high cuts and four allpass diffusers into a tank of two halves,
 * each feeding the other through its last delay, and builds the stereo wet signal from signed taps
 * on the tank lines. prepare sizes the lines for the rate and then applies the stored values;
 * process splits a block into pieces for processPiece, which steps the lines sample by sample. The
 * layout object tells at which index a module keeps its modulation, width, mix and octave
 * parameters. advanceSilent moves the LFO phases and octave heads on without audio, and must match
 * processPiece.
 */
#include "dsp/effects/reverbs/PlateReverbCore.h"

#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/kernels/FloatStepRun.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Nominal sizes at the reference rate: input diffusers, then the tank lines.
constexpr float kLineLengths[12] = { 142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
// These values index both kLineLengths and the `lines` member. processPiece finds the four lines
// of a half as first + 0 to first + 3, starting at kA or kC, so the order is fixed.
enum Line { kIn1 = 0, kIn2, kIn3, kIn4, kA, kDelayLeft, kB, kLastLeft, kC, kDelayRight, kD, kLastRight };

struct Tap {
    int line;
    float at; // at the reference rate
    float sign;
};
constexpr Tap kLeftTaps[PlateReverbCore::kTaps] = {
    { kDelayRight, 266, 1 }, { kDelayRight, 2974, 1 }, { kD, 1913, -1 }, { kLastRight, 1996, 1 },
    { kDelayLeft, 1990, -1 }, { kB, 187, -1 },        { kLastLeft, 1066, -1 },
};
constexpr Tap kRightTaps[PlateReverbCore::kTaps] = {
    { kDelayLeft, 353, 1 }, { kDelayLeft, 3627, 1 }, { kB, 1228, -1 }, { kLastLeft, 2673, 1 },
    { kDelayRight, 2111, -1 }, { kD, 335, -1 },    { kLastRight, 121, -1 },
};

constexpr float kInputDiffusion[2] = { 0.76f, 0.666f };
constexpr float kDecayDiffusion[2] = { 0.707f, 0.571f };
constexpr float kDecayFloor = 0.1f;
constexpr float kDecaySpan = 0.899f;
// At full octave mix a quarter of the unshifted signal remains.
constexpr float kOctaveMixScale = 0.75f;
constexpr float kLfoScale = 0.5f;
constexpr float kLfoRatios[4] = { 1.0f, 1.13f, 1.11f, 1.17f };
// The modulation depth glides at half the block ramp.
constexpr float kPlateReverbCoreModulationShare = 0.5f;

std::int32_t scaledSize(float nominal, float rate)
{
    return static_cast<std::int32_t>(static_cast<double>(nominal) * rate / PlateReverbCore::kReferenceRate);
}

float readWrapped(const float* b, std::int32_t size, std::int32_t position)
{
    // Folds a single wrap only: the position must lie between -size and size - 1.
    return b[position < 0 ? position + size : position];
}

} // namespace

const vqParameterTypeFloat* PlateReverbCore::typePreDelay()
{
    static const vqParameterTypeFloat type("ms", "%.0f", 0.0f, kPreDelaySeconds * 1000.0f);
    return &type;
}

const vqParameterTypeSquared* PlateReverbCore::typeModulationSpeed()
{
    static const vqParameterTypeSquared type("Hz", "%.2f", 0.01f, 10.0f);
    return &type;
}

PlateReverbCore::PlateReverbCore(vqDSP_Parent* parent, vqStreamInfo* info, const Layout& layout, float wetGain)
    : Z5Effect(parent, info), wetGain(wetGain), layout(layout)
{
}

void PlateReverbCore::Line::resize(std::int32_t size)
{
    // Two samples at least, so that length - 1, which the modulated reads and the tap limits use,
    // does not become zero.
    size = std::max<std::int32_t>(size, 2);
    if (size != buffer.length || buffer.data == nullptr)
        buffer.resize(size, 0);
    if (index >= size)
        index = 0;
}

float PlateReverbCore::getDecayGain() const
{
    const float decay = values[kDecay];
    // Rises from 0.1 to 0.999 and flattens toward the top, staying below one. A Decay of 0.75
    // gives 0.1 + 0.899 × 0.9375 = 0.943.
    return kDecayFloor + kDecaySpan * decay * (2.0f - decay);
}

bool PlateReverbCore::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Without a record the prepared rate stays (a reset must not resize on the audio thread).
    const float rate = getRateOrDefault();
    preDelay.resize(static_cast<std::int32_t>(kPreDelaySeconds * rate));
    for (int k = 0; k < 12; ++k)
        lines[k].resize(scaledSize(kLineLengths[k], rate));
    // A negative layout index means the module has no such parameter, so the shifter is left
    // unsized.
    if (layout.octaveMix >= 0)
        octave.setSize(static_cast<std::int32_t>(kOctaveSeconds * rate));
    for (int k = 0; k < kTaps; ++k) {
        // The clamp keeps a tap within its own line, whatever the truncated sizes come to.
        leftTaps[k] = std::min(scaledSize(kLeftTaps[k].at, rate), lines[kLeftTaps[k].line].buffer.length - 1);
        rightTaps[k] = std::min(scaledSize(kRightTaps[k].at, rate), lines[kRightTaps[k].line].buffer.length - 1);
    }
    preDelay.buffer.clear();
    for (Line& l : lines)
        l.buffer.clear();
    octave.clear();
    preLow = preHigh = 0.0f;
    dampLow[0] = dampLow[1] = dampHigh[0] = dampHigh[1] = 0.0f;
    preparedBlock = streamInfo != nullptr ? streamInfo->blockSize : 0;
    // Sound still travelling through the pre-delay, the diffusers and the first tank half is
    // pending work: the countdown spans them as well as the base tail.
    tailLength += preDelay.buffer.length;
    for (int k = kIn1; k <= kDelayLeft; ++k)
        tailLength += lines[k].buffer.length;
    // Has to follow the resizing, since the pre-delay setting is turned into a share of the
    // buffer's length. The stored values then count as reached, so no glide starts from here.
    applyStoredValues(numTotal);
    smoothing = false;
    mixNow = mixTarget;
    modNow = modTarget;
    return true;
}

void PlateReverbCore::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay: {
        const std::int32_t size = std::max<std::int32_t>(preDelay.buffer.length, 1);
        // The result runs from 1 to size. Since the read comes after the write index has moved on,
        // 1 returns the sample just stored and size the oldest one.
        preDelayLength = std::clamp(static_cast<std::int32_t>(static_cast<float>(size - 1) * v + 1.0f), 1, size);
        return;
    }
    case kPreLowCut:
        preLowCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        return;
    case kPreHighCut:
        preHighCoefficient = onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
        return;
    case kDampingLowCut:
        dampLowCoefficient[0] = dampLowCoefficient[1] = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        return;
    case kDampingHighCut:
        dampHighCoefficient[0] = dampHighCoefficient[1] = onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
        return;
    case kDiffusion: {
        // Centred, so 0.5 leaves the nominal gains. At 1 they become 0.86, 0.766, 0.757 and 0.621,
        // all below one, which the allpasses need to stay stable.
        const float d = v - 0.5f;
        diffusionGains[0] = kInputDiffusion[0] + 0.2f * d;
        diffusionGains[1] = kInputDiffusion[1] + 0.2f * d;
        diffusionGains[2] = kDecayDiffusion[0] + 0.1f * d;
        diffusionGains[3] = kDecayDiffusion[1] + 0.1f * d;
        return;
    }
    default:
        break;
    }
    // These indices come from the layout at run time and so cannot be case labels.
    if (index == layout.modulationSpeed) {
        // Phase step per sample. At 2 Hz the first phase turns once a second and the others 1.13,
        // 1.11 and 1.17 times, so the four lines do not move in step.
        const float base = kLfoScale * typeModulationSpeed()->toPlain(v) / rate;
        for (int k = 0; k < 4; ++k)
            lfoIncrement[k] = base * kLfoRatios[k];
    } else if (index == layout.modulationAmount) {
        modTarget = 0.5f * v;
        smoothing = true;
    } else if (index == layout.mix) {
        mixTarget = v;
        smoothing = true;
    }
}

void PlateReverbCore::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (lines[0].buffer.data == nullptr)
        return;
    if (silenceTailSkips(flags, numFrames, smoothing))
        return;
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    // The tank rings on after the input stops: keep the countdown full while it is heard.
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void PlateReverbCore::advanceSilent(std::int64_t numFrames)
{
    // As processPiece steps them, bit for bit: the runs between the binade edges are taken whole,
    // the steps across an edge and the wrap one by one.
    for (int l = 0; l < 4; ++l) {
        float phase = lfoPhase[l];
        const float increment = lfoIncrement[l];
        std::int64_t left = numFrames;
        while (left > 0) {
            const std::int64_t run = Vudarar::Dsp::FloatStepRun::take(phase, increment, left);
            if (run > 0) {
                left -= run;
                continue;
            }
            // This step and the strict comparison must mirror the phase update in processPiece, or
            // the phases would differ after a silent stretch.
            phase += increment;
            if (phase > 1.0f)
                phase -= 1.0f;
            --left;
        }
        lfoPhase[l] = phase;
    }
    if (layout.octaveMix >= 0)
        octave.advanceSilent(numFrames);
}

void PlateReverbCore::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    float mixStep = 0.0f;
    float modStep = 0.0f;
    if (smoothing) {
        mixStep = glideStep(mixNow, mixTarget, rampStep);
        modStep = glideStep(modNow, modTarget, rampStep, kPlateReverbCoreModulationShare);
        // Stays set until a piece finds no step left in either glide.
        smoothing = mixStep != 0.0f || modStep != 0.0f;
    }
    const float decay = getDecayGain();
    const bool octaves = layout.octaveMix >= 0;
    const float m = octaves ? kOctaveMixScale * values[layout.octaveMix] : 0.0f;
    // Picks where the shifter sits: in the input before the tank, or in the signal entering the
    // right half, where it is shifted again on each trip round the tank.
    const bool infinite = octaves && values[layout.octaveMode] >= 0.5f;
    const float octaveFeedback = octaves ? values[layout.octaveFeedback] - 0.5f : 0.0f;
    // The share of the opposite channel added at the output. Width 0 gives 1, and both wet
    // channels are then equal.
    const float k = 1.0f - layout.widthSlope * values[layout.stereoWidth];
    const float g1 = diffusionGains[0], g2 = diffusionGains[1], g3 = diffusionGains[2], g4 = diffusionGains[3];
    const int modulated[4] = { kA, kB, kC, kD };

    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < n; ++i) {
        mixNow += mixStep;
        modNow += modStep;
        float lengths[4];
        for (int l = 0; l < 4; ++l) {
            lfoPhase[l] += lfoIncrement[l];
            if (lfoPhase[l] > 1.0f)
                lfoPhase[l] -= 1.0f;
            const float t = std::fabs(2.0f * lfoPhase[l] - 1.0f);
            // The triangle t runs between 0 and 1 and modNow aims at no more than 0.5, so full
            // modulation swings the delay between its whole length and half of it.
            lengths[l] = (1.0f - modNow * t) * static_cast<float>(lines[modulated[l]].buffer.length - 1);
        }
        const float inL = inLeft[i];
        const float inR = inRight[i];

        // Pre-delay: a delay of length − 1 samples.
        float x = 0.5f * (inL + inR);
        {
            float* b = preDelay.buffer.data.get();
            const std::int32_t size = preDelay.buffer.length;
            b[preDelay.index] = x;
            preDelay.index = preDelay.index + 1 < size ? preDelay.index + 1 : 0;
            x = readWrapped(b, size, preDelay.index - preDelayLength);
        }
        if (octaves && !infinite)
            x = (1.0f - m) * x + m * octave.process(x, octaveFeedback);
        onePoleStep(preHigh, preHighCoefficient, x);
        onePoleStep(preLow, preLowCoefficient, preHigh);
        x = preHigh - preLow;

        // Input diffusers.
        for (int l = kIn1; l <= kIn4; ++l) {
            Line& line = lines[l];
            const float g = l < kIn3 ? g1 : g2;
            float* b = line.buffer.data.get();
            const std::int32_t size = line.buffer.length;
            const float d = b[line.index]; // written size samples ago
            const float w = x - g * d;
            b[line.index] = w;
            line.index = line.index + 1 < size ? line.index + 1 : 0;
            x = d + g * w;
        }

        // Tank: each half starts from the oldest sample of the other half's last delay.
        const float fromRight = lines[kLastRight].buffer.data[lines[kLastRight].index];
        const float fromLeft = lines[kLastLeft].buffer.data[lines[kLastLeft].index];
        float halfIn[2] = { x + decay * fromRight, x + decay * fromLeft };
        if (infinite)
            halfIn[1] = (1.0f - m) * halfIn[1] + m * octave.process(halfIn[1], octaveFeedback);
        for (int half = 0; half < 2; ++half) {
            const int first = half == 0 ? kA : kC;
            const auto modulatedRead = [](Line& line, float length) {
                const std::int32_t size = line.buffer.length;
                const auto whole = static_cast<std::int32_t>(length);
                const float fraction = length - static_cast<float>(whole);
                const float* b = line.buffer.data.get();
                const float a = readWrapped(b, size, line.index - whole);
                // At the full length this is the oldest sample, size steps back, which is the
                // furthest readWrapped can fold.
                const float c = readWrapped(b, size, line.index - whole - 1);
                return a + (c - a) * fraction;
            };
            const auto write = [](Line& line, float value) {
                line.buffer.data[line.index] = value;
                line.index = line.index + 1 < line.buffer.length ? line.index + 1 : 0;
            };
            // Modulated allpass (A or C).
            Line& ap1 = lines[first];
            float d = modulatedRead(ap1, lengths[half == 0 ? 0 : 2]);
            // The gain enters with the opposite sign to that of the second allpass and the
            // diffusers. This line and the one forming y must change together, or the section
            // stops being an allpass.
            float w = halfIn[half] + g3 * d;
            write(ap1, w);
            float y = d - g3 * w;
            // Delay.
            Line& delay = lines[first + 1];
            write(delay, y);
            float value = delay.buffer.data[delay.index]; // written size − 1 samples earlier
            // Damping.
            onePoleStep(dampHigh[half], dampHighCoefficient[half], value);
            onePoleStep(dampLow[half], dampLowCoefficient[half], dampHigh[half]);
            // Decay is applied here and again where the other half picks the signal up, so one
            // trip round both halves is scaled by its fourth power: 0.943 gives about 0.79.
            value = (dampHigh[half] - dampLow[half]) * decay;
            // Modulated allpass (B or D).
            Line& ap2 = lines[first + 2];
            d = modulatedRead(ap2, lengths[half == 0 ? 1 : 3]);
            w = value - g4 * d;
            write(ap2, w);
            y = d + g4 * w;
            write(lines[first + 3], y);
        }

        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        // The taps are read after both halves have written, counting back from the next write
        // position, so an offset of 1 would be the newest sample.
        for (int t = 0; t < kTaps; ++t) {
            const Line& l = lines[kLeftTaps[t].line];
            wetLeft += kLeftTaps[t].sign * readWrapped(l.buffer.data.get(), l.buffer.length, l.index - leftTaps[t]);
            const Line& r = lines[kRightTaps[t].line];
            wetRight += kRightTaps[t].sign * readWrapped(r.buffer.data.get(), r.buffer.length, r.index - rightTaps[t]);
        }
        const float wideLeft = wetLeft + k * wetRight;
        const float wideRight = wetRight + k * wetLeft;
        // A crossfade written around the input: a mix of 0 leaves the input unchanged and 1 leaves
        // only the wet signal.
        outLeft[i] = inL + mixNow * (wetGain * wideLeft - inL);
        outRight[i] = inR + mixNow * (wetGain * wideRight - inR);
    }
}

} // namespace Ysk::Z5M
