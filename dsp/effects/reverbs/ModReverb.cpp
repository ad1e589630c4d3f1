/*
 * Turns a stereo input into a mono feed that passes through a pre-delay ring, a granular pitch
 * blend, two one-pole filters and four input allpasses, then circulates in two tank branches that
 * feed each other. Signed taps on the tank lines give the two wet outputs. Parameter changes
 * become coefficients, lengths or glide targets as they arrive, while a few values are read
 * straight from storage once per block. Many of these depend on the sample rate or a line size, so
 * prepare sizes the lines first, then reapplies the stored values, then restarts the grains. All
 * rings and filter states carry over from one block to the next.
 */
#include "dsp/effects/reverbs/ModReverb.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>

namespace Ysk::Z5M {

namespace ModReverbHelpers {

// Line lengths and tap offsets are both scaled by rate / 29761, which keeps each tap at the same
// relative place in its line at any sample rate.
constexpr float kPlateRate = 29761.0f;
// Published plate lengths at 29761 Hz, in LineIndex order.
constexpr float kPlateLengths[ModReverb::kNumLines] = { 142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
constexpr double kPreDelaySeconds = 0.25;
constexpr double kShifterSeconds = 0.75;
// Used for the displayed text; the real delay comes from the ring size, so this must stay equal to
// kPreDelaySeconds in milliseconds.
constexpr float kPreDelayMaxMs = 250.0f;
// The sweep runs at half the rate of the 0.01..10 Hz law presets were made with.
constexpr float kSweepLowest = 0.005f;
constexpr float kSweepHighest = 5.0f;
// Multipliers on the sweep rate in the order left first, left second, right first, right second
// allpass; being unequal, they let the four sweeps drift apart.
constexpr float kOscillatorRatios[4] = { 1.0f, 1.13f, 1.11f, 1.17f };
constexpr float kGrainLengthShortest = 10.0f;
constexpr float kGrainLengthLongest = 100.0f;
constexpr double kGrainSpreadSeconds = 0.01;
// Full amount gives a modulation of 0.5, so a swept allpass is shortened to about half its length
// at most.
constexpr float kModulationScale = 0.5f;
constexpr float kModulationGlide = 0.5f;
constexpr float kWetScale = 0.25f;
constexpr float kShifterGain = 0.25f;
constexpr float kShifterOutput = 2.0f;

const vqParameterInfo* parameterInfoTable()
{
    using MR = ModReverb;
    // Rows stand in the order of the Parameter enum, which is also the index setParameter and
    // process use, so a new row and its enum entry must go in at the same place. The table is
    // static, which keeps the returned pointer valid.
    static const auto table = parameterTable<MR::kNumParameters>({
        param("PreDelay").named("Pre-Delay").type(MR::typePreDelay()).byDefault(0.25f),
        param("PreLowCut").named("Pre-Low Cut").type(Z5Effect::typeLowFreq()).byDefault(0.5f),
        param("PreHighCut").named("Pre-High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.5f),
        param("Diffusion").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Decay").type(Z5Effect::typePercent()).byDefault(0.75f),
        param("DampingLowCut").named("Damping (Low)").type(Z5Effect::typeLowFreq()).byDefault(0.5f),
        param("DampingHighCut").named("Damping (High)").type(Z5Effect::typeHighFreq()).byDefault(0.5f),
        param("OctaveMix").named("Base/Granular Mix").type(MR::typeOctavesMix()).byDefault(0.25f),
        param("OctaveMode").named("Granular Mode").type(MR::typeOctaveModes()),
        param("OctaveFeedback").named("Granular Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("ModulationSpeed").named("Modulation Speed").type(MR::typeModulationSpeed()),
        param("ModulationAmount").named("Modulation Amount").type(Z5Effect::typePercent()),
        param("StereoWidth").named("Stereo Width").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix").named("Dry/Wet Mix").type(Z5Effect::typePercent()).byDefault(0.15f),
        param("GrainLength").named("Grain Length").type(MR::typeGrainLength()).byDefault(0.1111f),
        param("GrainPitch").named("Grain Pitch").type(MR::typeGrainPitch()).byDefault(0.75f),
        param("GrainShape").named("Grain Shape").type(Z5Effect::typePercent()).byDefault(0.28f),
        param("GrainSkew").named("Grain Skew").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

std::int32_t plateSamples(float published, float rate)
{
    // The fraction is dropped: 142 at 48000 Hz is 229.02 and gives 229.
    return static_cast<std::int32_t>(published * rate / kPlateRate);
}

} // namespace ModReverbHelpers

void vqParameterTypeOctavesMix::formatValue(char* out, std::size_t capacity, float v) const
{
    // The base share is taken from the truncated granular share, so the two printed numbers add up
    // to 100: 0.25 prints "075/025".
    const int n = static_cast<int>(100.0f * v);
    std::snprintf(out, capacity, "%03d/%03d", 100 - n, n);
}

float vqParameterTypeOctavesMix::parseValue(const char* text, float current) const
{
    int base = 0;
    int granular = 0;
    // Null text counts as nothing read, and text with no leading number also falls through to the
    // current value. "75/25" and "75" both give 0.25, the second through 100 - 75.
    const int read = text != nullptr ? std::sscanf(text, "%d/%d", &base, &granular) : 0;
    if (read == 2)
        return std::clamp(static_cast<float>(granular) / 100.0f, 0.0f, 1.0f);
    if (read == 1)
        return std::clamp(static_cast<float>(100 - base) / 100.0f, 0.0f, 1.0f);
    return current;
}

const vqParameterTypeOctavesMix* ModReverb::typeOctavesMix()
{
    static const vqParameterTypeOctavesMix type;
    return &type;
}

const vqParameterTypeString* ModReverb::typeOctaveModes()
{
    static const vqParameterTypeString type("Once|Infinite", -1);
    return &type;
}

// The pre-delay follows the value linearly, so its text does too.
const vqParameterTypeFloat* ModReverb::typePreDelay()
{
    static const vqParameterTypeFloat type("ms", "%.1f", 0.0f, ModReverbHelpers::kPreDelayMaxMs);
    return &type;
}

// The rate the tank allpasses are actually swept at.
const vqParameterTypeSquared* ModReverb::typeModulationSpeed()
{
    using namespace ModReverbHelpers;
    static const vqParameterTypeSquared type("Hz", "%.3f", kSweepLowest, kSweepHighest);
    return &type;
}

const vqParameterTypeFloat* ModReverb::typeGrainLength()
{
    using namespace ModReverbHelpers;
    static const vqParameterTypeFloat type("ms", "%.2f", kGrainLengthShortest, kGrainLengthLongest);
    return &type;
}

const vqParameterTypeInt* ModReverb::typeGrainPitch()
{
    static const vqParameterTypeInt type("%+d", "semis", -24, 48, 12);
    return &type;
}

// ---- GrainShifter

void ModReverb::GrainShifter::setLineLength(std::size_t samples)
{
    // Growing keeps the old samples and fills the rest with zeros. After a shrink the write index
    // is pulled back into range here, but grain positions stay as they were until reset draws new
    // ones.
    line.resize(std::max<std::size_t>(samples, 2), 0.0f);
    if (write >= static_cast<std::int64_t>(line.size()))
        write = 0;
}

void ModReverb::GrainShifter::clearLine()
{
    std::fill(line.begin(), line.end(), 0.0f);
}

void ModReverb::GrainShifter::setLength(std::int64_t samples, std::int64_t startSpread)
{
    // At least one sample, so the division below is defined. The increment takes a grain's phase
    // from 0 to 1 in length steps; grains already running keep the increment they copied at their
    // start.
    length = std::max<std::int64_t>(samples, 1);
    increment = 1.0f / static_cast<float>(length);
    spread = startSpread;
}

// Gives a grain a fresh start with its own copy of the current settings, so a parameter change
// reaches it at its next restart and not in the middle of its window. The line must already have
// been sized, since the wrapping below steps by its size.
void ModReverb::GrainShifter::restart(Grain& grain)
{
    const auto size = static_cast<std::int64_t>(line.size());
    grain.phase = 0.0f;
    // A random silent wait shorter than the spread keeps the eight grains from starting together.
    // This draw comes before the position draw; swapping them would change the sequence a seed
    // produces.
    grain.countdown = static_cast<std::int64_t>(random.nextUnipolar() * static_cast<float>(spread));
    grain.increment = increment;
    grain.pitch = pitch;
    grain.skew = skew;
    grain.shape = shape;
    const auto r = std::min(size - 1, static_cast<std::int64_t>(random.nextUnipolar() * static_cast<float>(size)));
    // Start point from which a grain moving at pitch ends just behind the write head. With length
    // 960 and pitch 2 it is write - 961; after 960 steps the grain stands at write + 959, one
    // before the head's place 960 writes later. The random r then shifts it further back, or
    // further ahead for pitches below 1.
    const std::int64_t base = write + length - static_cast<std::int64_t>(static_cast<float>(length) * pitch + 1.0f);
    std::int64_t position = 0;
    if (pitch >= 1.0f) {
        position = base - r;
        // A loop, because length times pitch can exceed the whole line: 100 ms at a ratio of 16
        // covers 1.6 s of a 0.75 s line.
        while (position < 0)
            position += size;
    } else {
        position = base + r;
        while (position >= size)
            position -= size;
    }
    grain.position = static_cast<float>(position);
}

void ModReverb::GrainShifter::reset()
{
    // Seeding must come before the restarts, as each of them draws from this generator.
    random.setSeed(seed);
    for (Grain& grain : grains)
        restart(grain);
}

float ModReverb::GrainShifter::readStep(Grain& grain)
{
    const auto size = static_cast<float>(line.size());
    const auto advance = [&grain, size] {
        grain.position += grain.pitch;
        if (grain.position >= size)
            grain.position -= size;
    };
    // A waiting grain gives silence and its phase stays at 0, yet its position keeps moving at
    // pitch.
    if (grain.countdown > 0) {
        --grain.countdown;
        advance();
        return 0.0f;
    }
    const float q = grain.phase;
    const float k = grain.skew;
    // Skew bends the phase before the window is taken. At 0.5 the terms reduce to u = q, a
    // symmetric window; at 0 the peak (u = 0.5) comes early, near q = 0.29, and at 1 late, near q
    // = 0.71.
    const float u = (1.0f - k) * q * (2.0f - q) + k * q * q;
    const float e = 4.0f * u * (1.0f - u);
    // The squared parabola is 0 at both ends and 1 at its middle, so grains start and stop without
    // a step. Shape sets the peak: 0.28 peaks at 0.28, while a value above 1 is cut off to a flat
    // top.
    const float gain = std::min(1.0f, e * e * grain.shape);
    grain.phase += grain.increment;
    const auto i = std::min(static_cast<std::size_t>(grain.position), line.size() - 1);
    const float a = line[i];
    // The last sample's neighbour is the first, so interpolation carries on across the wrap.
    // Position 10.25 gives three quarters of sample 10 and one quarter of sample 11.
    const float b = line[i + 1 < line.size() ? i + 1 : 0];
    const float before = grain.position;
    advance();
    return gain * (a + (b - a) * (before - static_cast<float>(i)));
}

float ModReverb::GrainShifter::process(float x, float feedback)
{
    float sum = 0.0f;
    for (Grain& grain : grains) {
        // All grains read before the new sample is written, so the feedback works on earlier line
        // content. A grain whose phase reaches 1 restarts at once and is heard again after its
        // random wait.
        sum += readStep(grain);
        if (grain.phase >= 1.0f)
            restart(grain);
    }
    const float y = ModReverbHelpers::kShifterGain * sum;
    // The line takes y before the output doubling, so the loop gain depends on feedback and
    // kShifterGain and not on kShifterOutput.
    line[static_cast<std::size_t>(write)] = x + feedback * y;
    if (++write >= static_cast<std::int64_t>(line.size()))
        write = 0;
    return ModReverbHelpers::kShifterOutput * y;
}

// ---- Lines

void ModReverb::Line::size(std::int32_t samples)
{
    length = std::max<std::int32_t>(samples, 2);
    data.resize(static_cast<std::size_t>(length), 0.0f);
    if (index >= length)
        index = 0;
    // Full length is the resting read distance until process sets a swept one.
    modulated = static_cast<float>(length);
}

float ModReverb::Line::behindInterpolated(float samples) const
{
    const auto whole = static_cast<std::int32_t>(samples);
    const float fraction = samples - static_cast<float>(whole);
    // Both reads are capped at length, because behind wraps just once. A distance equal to length
    // lands on the write index, which holds the oldest sample.
    const float near = behind(std::min(whole, length));
    const float far = behind(std::min(whole + 1, length));
    return near + (far - near) * fraction;
}

// ---- ModReverb

ModReverb::ModReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(ModReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void ModReverb::setParameter(int index, float value)
{
    using namespace ModReverbHelpers;
    // The base call comes first because decay, stereo width and the octave mix, mode and feedback
    // have no case below; process reads them from values.
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay: {
        const auto size = static_cast<float>(std::max<std::size_t>(preLine.size(), 1));
        // At 48000 Hz the ring holds 12000 samples, so 0.25 gives 3000 and 1 gives 12000, the full
        // ring. The lowest result is 1, which process reads as the sample just written, meaning no
        // delay. An empty ring counts as one sample and also gives 1.
        preDelay = static_cast<std::int32_t>((size - 1.0f) * v + 1.0f);
        break;
    }
    case kPreLowCut: preLowCoef = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate); break;
    case kPreHighCut: preHighCoef = onePoleCoefficient(typeHighFreq()->toPlain(v) / rate); break;
    case kDiffusion: {
        // Centred on 0.5, where each coefficient has its nominal value. At 1 the first is 0.86 and
        // at 0 it is 0.66; all four stay below 1 across that range, which the recursive allpasses
        // need to remain stable.
        const float d = v - 0.5f;
        inputDiffusion1 = 0.76f + 0.2f * d;
        inputDiffusion2 = 0.666f + 0.2f * d;
        decayDiffusion1 = 0.707f + 0.1f * d;
        decayDiffusion2 = 0.571f + 0.1f * d;
        break;
    }
    case kDampingLowCut: dampingLowCoef = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate); break;
    case kDampingHighCut: dampingHighCoef = onePoleCoefficient(typeHighFreq()->toPlain(v) / rate); break;
    case kModulationSpeed:
        sweepRate = typeModulationSpeed()->toPlain(v);
        for (int k = 0; k < 4; ++k)
            oscillatorIncrement[k] = sweepRate / rate * kOscillatorRatios[k];
        break;
    case kModulationAmount:
        // Sets just the target; process moves the running value towards it so the allpass delays
        // don't jump.
        modulationTarget = kModulationScale * v;
        glidePending = true;
        break;
    case kMix:
        mixTarget = v;
        glidePending = true;
        break;
    case kGrainLength: {
        // 20 ms at 48000 Hz gives 960 samples, with a start spread of 480.
        const auto samples = static_cast<std::int64_t>(typeGrainLength()->toPlain(v) * rate * 0.001f);
        const auto spread = static_cast<std::int64_t>(rate * kGrainSpreadSeconds);
        for (GrainShifter& shifter : shifters)
            shifter.setLength(samples, spread);
        break;
    }
    case kGrainPitch: {
        // Twelve steps make one octave: +12 gives a ratio of 2 and -12 gives 0.5.
        const float ratio = std::exp2(static_cast<float>(typeGrainPitch()->toStep(v)) / 12.0f);
        for (GrainShifter& shifter : shifters)
            shifter.setPitch(ratio);
        break;
    }
    case kGrainShape:
        for (GrainShifter& shifter : shifters)
            shifter.setShape(v);
        break;
    case kGrainSkew:
        for (GrainShifter& shifter : shifters)
            shifter.setSkew(v);
        break;
    default: break;
    }
}

std::array<std::int32_t, ModReverb::kNumLines> ModReverb::getLineLengths() const
{
    std::array<std::int32_t, kNumLines> lengths {};
    for (int k = 0; k < kNumLines; ++k)
        lengths[static_cast<std::size_t>(k)] = lines[static_cast<std::size_t>(k)].length;
    return lengths;
}

void ModReverb::clear()
{
    // Silences the stored audio and filter states but leaves ring indices, oscillator phases and
    // grains where they are; prepare resets the last two itself.
    for (Line& line : lines)
        line.clear();
    std::fill(preLine.begin(), preLine.end(), 0.0f);
    for (GrainShifter& shifter : shifters)
        shifter.clearLine();
    preHigh = preLow = 0.0f;
    leftHigh = leftLow = rightHigh = rightLow = 0.0f;
}

bool ModReverb::prepare(vqStreamInfo* info)
{
    using namespace ModReverbHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    preLine.resize(std::max<std::size_t>(static_cast<std::size_t>(kPreDelaySeconds * rate), 2), 0.0f);
    if (preIndex >= static_cast<std::int32_t>(preLine.size()))
        preIndex = 0;
    for (int k = 0; k < kNumLines; ++k)
        lines[static_cast<std::size_t>(k)].size(plateSamples(kPlateLengths[k], rate));
    for (GrainShifter& shifter : shifters)
        shifter.setLineLength(static_cast<std::size_t>(kShifterSeconds * rate));
    // The first seven taps form the left sum and the last seven the right, a split process makes
    // by index, so the order matters. Each side takes four taps from the opposite branch and three
    // from its own. Offsets are given at the plate rate and are shorter than their lines, as
    // behind requires.
    const Tap tapTable[kNumTaps] = {
        { kRightDelay1, 266, 1.0f },  { kRightDelay1, 2974, 1.0f }, { kRightAp2, 1913, -1.0f }, { kRightDelay2, 1996, 1.0f },
        { kLeftDelay1, 1990, -1.0f }, { kLeftAp2, 187, -1.0f },     { kLeftDelay2, 1066, -1.0f },
        { kLeftDelay1, 353, 1.0f },   { kLeftDelay1, 3627, 1.0f },  { kLeftAp2, 1228, -1.0f },  { kLeftDelay2, 2673, 1.0f },
        { kRightDelay1, 2111, -1.0f }, { kRightAp2, 335, -1.0f },   { kRightDelay2, 121, -1.0f },
    };
    for (int k = 0; k < kNumTaps; ++k) {
        taps[static_cast<std::size_t>(k)] = tapTable[k];
        taps[static_cast<std::size_t>(k)].offset = plateSamples(static_cast<float>(tapTable[k].offset), rate);
    }
    // Needed because resizing keeps old samples, which would otherwise sound again in the new
    // layout.
    clear();
    // Must follow the sizing, since the pre-delay is computed from the ring size, and precede the
    // shifter resets, since each grain copies length, pitch, shape and skew when it restarts.
    applyStoredValues(kNumParameters);
    for (GrainShifter& shifter : shifters)
        shifter.reset();
    std::copy(std::begin(kInitialOscillatorPhase), std::end(kInitialOscillatorPhase), std::begin(oscillatorPhase));
    // Reapplying the values has just requested a glide; the running values jump to their targets
    // instead, so playback starts at the set mix and modulation.
    glidePending = false;
    mix = mixTarget;
    modulation = modulationTarget;
    prepared = true;
    return true;
}

// Runs one branch for one sample: swept allpass, delay, damping and decay, second swept allpass,
// last delay. hi and lo are that branch's own filter states and are updated in place.
float ModReverb::tank(float input, LineIndex ap1, LineIndex delay1, LineIndex ap2, LineIndex delay2, float& hi,
                      float& lo, float g)
{
    Line& first = lines[ap1];
    // Read before the push, which overwrites the oldest sample. This allpass uses the opposite
    // coefficient signs to the second one below.
    const float dl1 = first.behindInterpolated(first.modulated);
    const float v1 = input + decayDiffusion1 * dl1;
    first.push(v1);
    float out = dl1 - decayDiffusion1 * v1;
    Line& delay = lines[delay1];
    delay.push(out);
    // After the push the index points at the oldest sample, so this delay is length - 1 samples.
    const float r = delay.data[static_cast<std::size_t>(delay.index)];
    onePoleStep(hi, dampingHighCoef, r);
    onePoleStep(lo, dampingLowCoef, hi);
    // Subtracting the low-passed part removes the lows, leaving a band that loses some highs and
    // lows on each lap.
    out = (hi - lo) * g;
    Line& second = lines[ap2];
    const float dl2 = second.behindInterpolated(second.modulated);
    const float v2 = out - decayDiffusion2 * dl2;
    second.push(v2);
    out = decayDiffusion2 * v2 + dl2;
    lines[delay2].push(out);
    return out;
}

void ModReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace ModReverbHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, glidePending))
        return;
    float mixStep = 0.0f;
    float modulationStep = 0.0f;
    if (glidePending) {
        mixStep = glideStep(mix, mixTarget, rampStep);
        modulationStep = glideStep(modulation, modulationTarget, rampStep, kModulationGlide);
        // Stays set until neither value has a step left, so a glide can run over several blocks.
        glidePending = mixStep != 0.0f || modulationStep != 0.0f;
    }
    // A decay of 0.75 gives about 0.943 and the top value 0.999, still below 1. The gain applies
    // inside each branch and again on each cross feed, so a full lap through both is scaled by g
    // four times.
    const float g = decayGain(values[kDecay]);
    const float width = values[kStereoWidth];
    const float m = values[kOctaveMix];
    // The centre value 0.5 means no feedback; the ends give -0.5 and +0.5.
    const float f = values[kOctaveFeedback] - 0.5f;
    const bool infinite = values[kOctaveMode] >= 0.5f;
    const LineIndex tankAllpasses[4] = { kLeftAp1, kLeftAp2, kRightAp1, kRightAp2 };
    const float inputCoefficients[4] = { inputDiffusion1, inputDiffusion1, inputDiffusion2, inputDiffusion2 };
    const auto preSize = static_cast<std::int32_t>(preLine.size());

    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        // Both inputs are copied before any output is written, so the output buffers may be the
        // input buffers.
        const float xL = inLeft[i], xR = inRight[i];
        if (mixStep != 0.0f)
            mix = glideToward(mix, mixStep, mixTarget);
        if (modulationStep != 0.0f)
            modulation = glideToward(modulation, modulationStep, modulationTarget);
        for (int k = 0; k < 4; ++k) {
            float& phase = oscillatorPhase[k];
            phase += oscillatorIncrement[k];
            if (phase > 1.0f)
                phase -= 1.0f;
            // A triangle going from 1 to 0 and back over one cycle. The read distance below moves
            // between length - 1 and that value times 1 - modulation, which keeps it inside the
            // line.
            const float t = std::fabs(2.0f * phase - 1.0f);
            Line& line = lines[tankAllpasses[k]];
            line.modulated = static_cast<float>(line.length - 1) * (1.0f - t * modulation);
        }
        const float x = 0.5f * (xL + xR);
        preLine[static_cast<std::size_t>(preIndex)] = x;
        if (++preIndex >= preSize)
            preIndex = 0;
        // Taken after the index has advanced, which is why a pre-delay of 1 finds the sample just
        // stored.
        std::int32_t read = preIndex - preDelay;
        while (read < 0)
            read += preSize;
        const float p = preLine[static_cast<std::size_t>(read)];
        // The first shifter runs even at a mix of 0, so its line already holds recent input when
        // the mix is raised.
        float s = (1.0f - m) * p + m * shifters[0].process(p, f);
        onePoleStep(preHigh, preHighCoef, s);
        onePoleStep(preLow, preLowCoef, preHigh);
        s = preHigh - preLow;
        for (int k = 0; k < 4; ++k) {
            // Relies on the four input allpasses being the first entries of LineIndex.
            Line& line = lines[static_cast<std::size_t>(k)];
            const float d = line.data[static_cast<std::size_t>(line.index)];
            const float v = s - inputCoefficients[k] * d;
            line.push(v);
            s = inputCoefficients[k] * v + d;
        }
        const Line& rightLast = lines[kRightDelay2];
        const Line& leftLast = lines[kLeftDelay2];
        // Both cross feeds are read before either tank call. The left call pushes into its last
        // delay, so reading that line afterwards would shorten the right branch's feed by one
        // sample.
        const float leftFeed = g * rightLast.data[static_cast<std::size_t>(rightLast.index)];
        float rightInput = s + g * leftLast.data[static_cast<std::size_t>(leftLast.index)];
        // Here the second shifter sits inside the loop, so the sound is shifted again on each lap;
        // otherwise the shift happens once, ahead of the tank.
        if (infinite)
            rightInput = (1.0f - m) * rightInput + m * shifters[1].process(rightInput, f);
        // The return values aren't needed, as each branch leaves its result in its last delay for
        // the other to pick up.
        tank(s + leftFeed, kLeftAp1, kLeftDelay1, kLeftAp2, kLeftDelay2, leftHigh, leftLow, g);
        tank(rightInput, kRightAp1, kRightDelay1, kRightAp2, kRightDelay2, rightHigh, rightLow, g);
        float sums[2] = { 0.0f, 0.0f };
        for (int k = 0; k < kNumTaps; ++k) {
            const Tap& tap = taps[static_cast<std::size_t>(k)];
            sums[k < kNumTaps / 2 ? 0 : 1] += tap.sign * lines[tap.line].behind(tap.offset);
        }
        // Width 1 keeps the two sums apart, 0 adds them fully and makes both sides equal, and 0.5
        // mixes in half of the other side.
        const float wetL = kWetScale * (sums[0] + (1.0f - width) * sums[1]);
        const float wetR = kWetScale * (sums[1] + (1.0f - width) * sums[0]);
        outLeft[i] = xL + mix * (wetL - xL);
        outRight[i] = xR + mix * (wetR - xR);
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
