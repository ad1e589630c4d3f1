/*
 * Gives a stereo input the sound of vowels by running each channel through an all-pole filter set
 * from a table of vowel frames. Once per control period controlTick adds the LFO and the envelope
 * to the vowel parameter, picks a frame from the sum and moves the shared gain and coefficients a
 * step towards it. process counts the samples between ticks and mixes dry and filtered sound,
 * while advanceSilent runs the same ticks without audio. prepare must come first, as it sets the
 * control period and configures the filters; setParameter turns parameter values into the numbers
 * these steps read.
 */
#include "dsp/effects/vocal/TalkBox.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace TalkBoxHelpers {

constexpr const char* kVowelNames[TalkBox::vqParameterTypeVowel::kNames] = {
    "OO", "OU", "AU", "AH", "AA", "AE", "EA", "EE", "EH", "ER", "UH", "OH", "OO",
};

const vqParameterInfo* parameterInfoTable()
{
    // The rows must stand in the order of the parameter indices, because the constructor picks the
    // rate row by kLfoRate. The table is static, so the returned pointer stays valid.
    static const auto table = parameterTable<TalkBox::kNumParameters>({
        param("Vowel").type(TalkBox::typeVowel()).byDefault(0.3f),
        param("Formant").named("Formant Shift").type(TalkBox::typeFormant()).byDefault(0.5f),
        param("LfoSync").named("LFO Sync").type(Z5Effect::typeOnOff()),
        param("LfoRate").named("LFO Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("LfoWave").named("LFO Wave").type(TalkBox::typeWaves()),
        param("LfoDepth").named("LFO Depth").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("EnvThresh").named("Env Thresh").type(TalkBox::typeThreshold()).byDefault(0.5f),
        param("EnvAttack").named("Env Attack").type(TalkBox::typeSeconds()).byDefault(0.33f),
        param("EnvRelease").named("Env Release").type(TalkBox::typeSeconds()).byDefault(0.33f),
        param("EnvDepth").named("Env Depth").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

float followerCoefficient(float v, float rate)
{
    // A higher v gives a smaller coefficient and a slower follower: at 44100 Hz, 0 gives about
    // 0.39 and 1 about 0.00006. controlTick applies it once per tick.
    return 1.0f - std::exp(-std::exp(10.0f - 9.0f * v) / rate);
}

} // namespace TalkBoxHelpers

const char* TalkBox::vqParameterTypeVowel::nameAt(float v)
{
    // Casting NaN or infinity to int is undefined, so such values name the first vowel.
    const int index = std::isfinite(v) ? static_cast<int>(v * kNameScale) : 0;
    return TalkBoxHelpers::kVowelNames[std::clamp(index, 0, kNames - 1)];
}

void TalkBox::vqParameterTypeVowel::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, nameAt(v));
}

float TalkBox::vqParameterTypeVowel::parseValue(const char* text, float current) const
{
    using namespace TalkBoxHelpers;
    if (text == nullptr)
        return current;
    while (*text == ' ')
        ++text;
    for (int i = 0; i < kNames; ++i) {
        const std::size_t length = std::strlen(kVowelNames[i]);
        // A name counts only when the text ends or a space follows, so other text goes on to the
        // numeric parser. The result is the middle of the name's span, which nameAt maps back to
        // the same name; "OO" matches the first entry, never the last.
        if (std::strncmp(text, kVowelNames[i], length) == 0 && (text[length] == '\0' || text[length] == ' '))
            return std::min(1.0f, (static_cast<float>(i) + 0.5f) / kNameScale);
    }
    return vqParameterTypeFloat::parseValue(text, current);
}

const TalkBox::vqParameterTypeVowel* TalkBox::typeVowel()
{
    static const vqParameterTypeVowel type;
    return &type;
}

const vqParameterTypeFloat* TalkBox::typeFormant()
{
    static const vqParameterTypeFloat type(nullptr, "%.2f", -12.0f, 12.0f);
    return &type;
}

const vqParameterTypeString* TalkBox::typeWaves()
{
    static const vqParameterTypeString type("Sine|Tri|Saw|Square|S&H|Random", -1);
    return &type;
}

const vqParameterTypeString* TalkBox::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

const vqParameterTypeFloat* TalkBox::typeThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -60.0f, 0.0f);
    return &type;
}

const vqParameterTypeExp* TalkBox::typeSeconds()
{
    static const vqParameterTypeExp type("s", "%.1f", 0.1f, 10.0f);
    return &type;
}

TalkBox::TalkBox(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The rate row has a second form typed in tempo divisions, and the kLfoSync case selects
    // between them. The descriptors belong to the instance because the parameter table is shared
    // by all instances.
    SwitchedDescriptor::addVariants(descriptors, TalkBoxHelpers::parameterInfoTable()[kLfoRate], typeDivisions());
    declareParameters(TalkBoxHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void* TalkBox::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kPositionId) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    if (size != nullptr)
        *size = sizeof(float);
    // The caller gets the address of the live member, so it is valid only as long as this effect.
    return &position;
}

void TalkBox::applyRate()
{
    const float v = values[kLfoRate];
    multiplier = TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(v));
    float perTick = 0.0f;
    // The increment is in LFO cycles per control tick, not per sample, so it depends on
    // controlPeriod being set.
    if (synced)
        perTick = static_cast<float>(controlPeriod * multiplier * Frame::beatsPerSampleOf(streamInfo));
    else
        perTick = static_cast<float>(controlPeriod) * typeLfoRate()->toPlain(v) / getRateOrDefault();
    // These waves draw a new value at each phase wrap, so the doubled step gives two draws per LFO
    // cycle.
    if (wave == kSampleHold || wave == kRandom)
        perTick *= 2.0f;
    increment = std::isfinite(perTick) ? perTick : 0.0f;
}

void TalkBox::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    switch (index) {
    case kVowel:
        vowelBase = value;
        position = value;
        break;
    case kFormant:
        // The middle value 0.5 gives 0.67 + 0.33 = 1, which reads the frame's coefficients
        // unshifted; the ends give 0.67 and 1.33 before the family factor.
        formantFactor = (0.67f + 0.66f * value) * (family48 ? kFamilyFactor : 1.0f);
        break;
    case kLfoSync:
        synced = typeOnOff()->toStep(value) != 0;
        // The stored rate means either a division or a frequency, so the increment has to be
        // worked out again when sync changes.
        setParameter(kLfoRate, values[kLfoRate]);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kLfoRate, synced);
        break;
    case kLfoRate:
        applyRate();
        break;
    case kLfoWave:
        wave = std::clamp(typeWaves()->toStep(value), static_cast<int>(kSine), static_cast<int>(kRandom));
        // The increment depends on the wave as well, through the doubling in applyRate.
        setParameter(kLfoRate, values[kLfoRate]);
        break;
    case kLfoDepth:
        // A square that keeps its sign, for finer control near the centre: 0.75 gives 0.25, 0.25
        // gives -0.25 and 1 gives 1.
        lfoDepth = 4.0f * std::fabs(value - 0.5f) * (value - 0.5f);
        break;
    case kEnvThresh:
        // Runs from about 0.001 (-60 dB) at 0 to 1 (0 dB) at 1, in line with the displayed range.
        threshold = std::exp((value - 1.0f) * 6.9f);
        break;
    case kEnvAttack:
        attack = TalkBoxHelpers::followerCoefficient(value, rate);
        break;
    case kEnvRelease:
        release = TalkBoxHelpers::followerCoefficient(value, rate);
        break;
    case kEnvDepth:
        envDepth = std::fabs(value - 0.5f) < 1e-8f ? 1e-8f : value - 0.5f;
        break;
    case kMix:
        mixTarget = 2.0f * value - value * value;
        break;
    default:
        break;
    }
}

void TalkBox::tempoChanged(std::uint32_t changes, double positionJump)
{
    if (synced)
        applyRate();
}

int TalkBox::frameAt(float where, float dither)
{
    if (!std::isfinite(where))
        return 0;
    const float x = where * static_cast<float>(kFrames);
    const auto whole = static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(kFrames)));
    // The fraction is the chance of taking the next frame: x = 7.3 gives frame 8 when the dither
    // is below 0.3, otherwise 7. Ticks between two frames thus alternate, and the smoothing in
    // controlTick blends them.
    int index = whole + (dither < x - static_cast<float>(whole) ? 1 : 0);
    // Past the last frame the table wraps round to the first.
    if (index > kFrames - 1)
        index = 0;
    return std::max(index, 0);
}

bool TalkBox::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    float reduced = rate;
    rows = kBaseRows;
    while (reduced > kRowRateLimit) {
        reduced *= 0.5f;
        rows *= 2;
    }
    // Judged on the halved rate, so high rates share the family of the base rate they halve down
    // to. It must be set before applyStoredValues, as the formant factor uses it.
    family48 = reduced > kFamilyAbove;
    noise.setSeed(kNoiseSeed);
    smoothing = kSmoothingHz / rate;
    controlPeriod = std::max(1, static_cast<int>(rate * kControlSeconds));
    // The first processed sample then runs a control tick at once.
    countdown = 1;
    peakHold = envelope = 0.0f;
    // The LFO starts its cycle again, as in a new module.
    phase = current = previous = 0.0f;
    applyStoredValues(numVisible);
    int start = static_cast<int>(vowelBase * static_cast<float>(kFrames));
    if (start >= kFrames || start < 0)
        start = 0;
    frameIndex = start;
    // A frame holds the gain first, then kOrder coefficients. Copying them outright starts the
    // filters on the vowel instead of gliding from old values.
    const float* frame = TalkBoxVowelFrames::kFrames[start];
    gain = frame[0];
    std::copy(frame + 1, frame + 1 + kOrder, coefficients);
    left.configure(coefficients, kOrder, &gain, rows);
    right.configure(coefficients, kOrder, &gain, rows);
    left.clear();
    right.clear();
    mix = mixTarget;
    prepared = true;
    return true;
}

float TalkBox::lfoStep()
{
    phase += increment;
    if (phase >= 1.0f) {
        // Dropping all whole cycles keeps the phase below 1 even when one step spans several.
        phase -= std::floor(phase);
        previous = current;
        current = randomUnipolar();
    }
    switch (wave) {
    case kSine:
        // Two parabolas stand in for the sine, scaled to 0..1: 0.5 at phase 0, 1 at 0.25, 0.5 at
        // 0.5 and 0 at 0.75.
        return phase < 0.5f ? 1.0f - 8.0f * (phase - 0.25f) * (phase - 0.25f) : 8.0f * (phase - 0.75f) * (phase - 0.75f);
    case kTri:
        return phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    case kSaw:
        return phase;
    case kSquare:
        return phase < 0.5f ? 1.0f : 0.0f;
    case kSampleHold:
        return current;
    default:
        // Glides from the previous draw at phase 0 to the current one as the phase nears 1, so
        // there is no jump at the wrap.
        return current + (1.0f - phase) * (previous - current);
    }
}

void TalkBox::controlTick()
{
    if (peakHold > threshold)
        envelope += (kInputOffset - envelope) * std::min(attack, 4.0f * peakHold * attack);
    else
        onePoleStep(envelope, release, envDepth);
    peakHold *= kPeakDecay;
    // fmod keeps the sign of its input, so the added 8 lifts negative sums above zero without
    // changing the fraction. A sum of 1.2 becomes 9.2 and wraps to 0.2.
    const float next = std::fmod(lfoStep() * lfoDepth + vowelBase + envelope + 8.0f, 1.0f);
    if (std::isfinite(next))
        position = next;
    frameIndex = frameAt(position, noise.nextUnipolar());
    const float* frame = TalkBoxVowelFrames::kFrames[frameIndex];
    gain += (frame[0] - gain) * smoothing;
    const float* c = frame + 1;
    for (int j = 0; j < kOrder; ++j) {
        // Reads the coefficients at a stretched index to shift the formants: with a factor of 1.2,
        // j = 4 gives q = 4.8, a blend of 20% c[4] and 80% c[5]. Indices past the end hold the
        // last coefficient.
        const float q = static_cast<float>(j) * formantFactor;
        const int k = static_cast<int>(q);
        const float target = k < kOrder - 1 ? c[k] + (c[k + 1] - c[k]) * (q - static_cast<float>(k)) : c[kOrder - 1];
        coefficients[j] += (target - coefficients[j]) * smoothing;
    }
}

void TalkBox::followSongPosition()
{
    if (!synced || wave == kRandom)
        return;
    // A song position an owner wrote as NaN or infinity keeps the previous phase.
    const double p = Frame::wrapUnitPhase(Frame::beatsIntoBar(streamInfo) * multiplier);
    if (std::isfinite(p)) {
        const auto now = static_cast<float>(p);
        // A large backward move is a new cycle, so the phase is left above 1 for lfoStep to see
        // the wrap and draw a new value. From 0.98 to 0.03 it becomes 1.03.
        phase = now < phase - 0.9f ? now + 1.0f : now;
    }
}

void TalkBox::advanceSilent(std::int64_t numFrames)
{
    if (!prepared || numFrames <= 0)
        return;
    followSongPosition();
    // What a silent input leaves in the peak hold, as the control ticks of process see it.
    constexpr float kSilentPeak = 2.0f * kInputOffset;
    peakHold = std::max(peakHold, kSilentPeak);
    std::int64_t left = numFrames;
    // Here left counts the frames still to go and hides the filter of that name. With a countdown
    // of 10, a period of 32 and 50 frames, ticks fall after 10 and 42 frames and the countdown
    // ends at 24, just as process would leave it.
    while (countdown <= left) {
        left -= countdown;
        countdown = controlPeriod;
        controlTick();
        peakHold = std::max(peakHold, kSilentPeak);
    }
    countdown -= static_cast<int>(left);
}

void TalkBox::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // A free-running LFO keeps moving through skipped blocks by one increment per whole
        // control period.
        if (!synced)
            phase = static_cast<float>(Frame::wrapUnitPhase(
                phase + static_cast<double>(numFrames / controlPeriod) * static_cast<double>(increment)));
        peakHold = envelope = 0.0f;
        return;
    }
    followSongPosition();
    const float mixStep = Frame::rampStep(mix, mixTarget, Frame::blockRamp(rampStep, numFrames));
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float l = in[0][i] + kInputOffset;
        const float r = in[1][i] + kInputOffset;
        // The peak is taken before the tick, so the tick sees this sample. std::max keeps the old
        // peak when the new one is NaN.
        peakHold = std::max(peakHold, std::fabs(l + r));
        if (--countdown <= 0) {
            countdown = controlPeriod;
            controlTick();
        }
        float yL = l;
        float yR = r;
        // One sample at a time, because a tick may change the shared coefficients between any two
        // samples.
        left.processAllPole(&yL, 1, 1);
        right.processAllPole(&yR, 1, 1);
        out[0][i] = l + (yL - l) * mix;
        out[1][i] = r + (yR - r) * mix;
        mix += mixStep;
    }
}

} // namespace Ysk::Z5M
