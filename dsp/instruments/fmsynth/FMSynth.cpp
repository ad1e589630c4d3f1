/*
 * Turns note messages into pooled voices and mixes them, each a carrier whose phase advance is
 * pushed by two cubic modulators. setParameter stores a value, refreshes the derived ratio or
 * depth and raises changeCounter; a voice that finds its own copy out of date recomputes its
 * increments and amounts at the start of a block. handleMidi starts voices or sets them fading,
 * and process renders the owner's list and frees the voices that have died away. prepare has to
 * come before notes at a new sample rate, since a voice's base increment is fixed when it starts.
 */
#include "dsp/instruments/fmsynth/FMSynth.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <cmath>

namespace Ysk::Z5M {

namespace FMSynthHelpers {

constexpr std::uint8_t kRawNoteOff = 0x80;
constexpr std::uint8_t kRawNoteOn = 0x90;

const vqParameterInfo* fmSynthTable()
{
    static const vqParameterTypeInt ratio("%d", nullptr, 0, FMSynth::kMaxRatio, 1);
    const vqParameterType* percent = Z5Effect::typePercent();
    // Entries stand in the order of the Parameter enum, since values and descriptors are looked up
    // by that index.
    static const auto table = parameterTable<FMSynth::kNumParameters>({
        param("M1Ratio").named("Mod1 Ratio").type(&ratio).help("Modulator 1 coarse tune").byDefault(0.05f),
        param("M1Fine").named("Mod1 Fine").type(percent).help("Modulator 1 fine tune"),
        param("M1Depth").named("Mod1 Depth").type(percent).help("Modulator 1 level").byDefault(0.2f),
        param("M1VelSens").named("Mod1 Vel Sens").type(percent).help("Modulator 1 velocity to level").byDefault(0.5f),
        param("M2Ratio").named("Mod2 Ratio").type(&ratio).help("Modulator 2 coarse tune").byDefault(0.5f),
        param("M2Fine").named("Mod2 Fine").type(percent).help("Modulator 2 fine tune"),
        param("M2Depth").named("Mod2 Depth").type(percent).help("Modulator 2 level").byDefault(0.5f),
        param("M2VelSens").named("Mod2 Vel Sens").type(percent).help("Modulator 2 velocity to level").byDefault(0.5f),
    });
    return table.data();
}

// One cycle of the waveshapers x − x³ (modulators) over −1..1.
inline float fmSynthCubic(float x) { return x - x * x * x; }

// Brings a phase into −1..1 whatever its distance; a phase that is not finite restarts at 0.
inline float fmSynthWrap(float x)
{
    if (x >= -1.0f && x <= 1.0f)
        return x;
    if (!std::isfinite(x))
        return 0.0f;
    // Whole spans of 2 are taken off at once: 2.5 becomes 0.5, and -1.5 becomes 0.5 as well.
    return x - 2.0f * std::floor((x + 1.0f) * 0.5f);
}

} // namespace FMSynthHelpers

FMSynth::FMSynth(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(FMSynthHelpers::fmSynthTable(), kNumParameters, kNumParameters);
    applyStoredValues(kNumParameters);
    // Without a patch poolFits stays false, and startVoice then makes no sound.
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "FMSynth");
    }
}

FMSynth::~FMSynth() = default;

const vqParameterInfo* FMSynth::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float FMSynth::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

float FMSynth::ratioOf(int coarse, int fine) const
{
    const float f = values[fine];
    // The squared fine value makes small detunings easier to set; step 2 with fine 0.5 gives 2.25.
    return f * f + static_cast<float>(descriptors[coarse].type->toStep(values[coarse]));
}

void FMSynth::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    // The velocity sensitivities derive nothing here: startVoice reads them, so they affect the
    // notes that follow.
    switch (index) {
    case kM1Ratio:
    case kM1Fine: ratio1 = ratioOf(kM1Ratio, kM1Fine); break;
    case kM1Depth: depth1 = value * value; break;
    case kM2Ratio:
    case kM2Fine: ratio2 = ratioOf(kM2Ratio, kM2Fine); break;
    case kM2Depth: depth2 = value * value; break;
    default: break;
    }
    ++changeCounter;
}

bool FMSynth::prepare(vqStreamInfo* info)
{
    // Sounding voices hold an increment worked out for the old sample rate, so they go first.
    releaseAll();
    vqDSP::prepare(info);
    sampleRate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    applyStoredValues(numVisible);
    return true;
}

void FMSynth::startVoice(int note, int velocity)
{
    if (!poolFits)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    // A copy that differs from the counter: the first render takes the settings.
    v->changeCopy = changeCounter == 0 ? 1 : 0;
    // The phase spans 2 per cycle, so 880 here means 440 Hz for key 69; at 44100 Hz its increment
    // is about 0.02.
    v->baseIncrement = std::exp2(static_cast<float>(note - kReferenceKey) / 12.0f) * kReferenceHz / sampleRate;
    const float keyScale = std::exp2(static_cast<float>(note - kScaleKey) / 12.0f);
    const float vel = static_cast<float>(velocity);
    // The curve runs from -0.5 at velocity 1 to about 0.5 at 127. With full sensitivity the levels
    // below go from 0 to about 1 times keyScale; with none they stay at 0.5 times it.
    const float curve = (vel * vel - 1.0f) * kCurveScale - kCurveOffset;
    v->level1 = (values[kM1VelSens] * curve + kCurveOffset) * keyScale;
    v->level2 = (values[kM2VelSens] * curve + kCurveOffset) * keyScale;
    const float v127 = vel / 127.0f;
    v->envelope2 = v127 * v127;
    v->decay2 = kModulator2Decay;
    v->amplitude = v127 * v127;
    v->amplitudeDecay = 1.0f;
    v->note = note;
}

// Sets each voice of the note fading and leaves freeing to process. From amplitude 1 the factor
// 0.99 per sample takes about 1375 samples to reach kEndAmplitude.
void FMSynth::releaseNote(int note)
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        if (VoiceState::of(v)->note == note)
            VoiceState::of(v)->amplitudeDecay = kReleaseDecay;
}

bool FMSynth::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    switch (message[0]) {
    case MidiEventCode::kNoteOn:
    case FMSynthHelpers::kRawNoteOn:
        // A note-on with velocity 0 is a note-off in MIDI.
        if (message[2] > 0)
            startVoice(message[1], message[2]);
        else
            releaseNote(message[1]);
        return true;
    // The patch's own note-off as well as the status byte.
    case MidiEventCode::kNoteOff:
    case FMSynthHelpers::kRawNoteOff: releaseNote(message[1]); return true;
    default: return false;
    }
}

bool FMSynth::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    using namespace FMSynthHelpers;
    Voice& v = *VoiceState::of(voice);
    if (v.changeCopy != changeCounter) {
        v.changeCopy = changeCounter;
        v.increment1 = ratio1 * v.baseIncrement;
        // A ratio of 0 parks the modulator at phase 0, where its cubic gives 0.
        if (ratio1 == 0.0f)
            v.phase1 = 0.0f;
        v.amount1 = depth1 * v.level1;
        v.increment2 = ratio2 * v.baseIncrement;
        if (ratio2 == 0.0f)
            v.phase2 = 0.0f;
        v.amount2 = depth2 * v.level2;
    }
    float x = v.carrierPhase;
    float p1 = v.phase1;
    float p2 = v.phase2;
    float envelope2 = v.envelope2;
    float amplitude = v.amplitude;
    float out = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        p1 += v.increment1;
        if (p1 > 1.0f)
            p1 -= 2.0f;
        p2 += v.increment2;
        if (p2 > 1.0f)
            p2 -= 2.0f;
        const float m1 = v.amount1 * fmSynthCubic(p1);
        const float m2 = v.amount2 * envelope2 * fmSynthCubic(p2);
        // The modulators add to the running phase, so their push accumulates and may carry it far
        // out of range in one step, which fmSynthWrap accepts.
        x = fmSynthWrap(x + v.baseIncrement + m1 + m2);
        envelope2 *= v.decay2;
        const float x2 = x * x;
        // A cheap sine-like curve that is 0 at -1, 0 and 1, so the wrap makes no step; x = 0.5
        // gives about 0.33.
        out = x * (1.0f - x2 * (1.5f - 0.5f * x2)) * amplitude;
        amplitude *= v.amplitudeDecay;
        left[i] += out;
        right[i] += out;
    }
    if (envelope2 < kEnvelopeFloor)
        envelope2 = 0.0f;
    v.carrierPhase = x;
    v.phase1 = p1;
    v.phase2 = p2;
    v.envelope2 = envelope2;
    v.amplitude = amplitude;
    voice->lastLeft = voice->lastRight = out;
    voice->level = voice->priority + amplitude;
    // Negated, so an amplitude that is not a number ends the voice as well.
    return !(amplitude > kEndAmplitude);
}

void FMSynth::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (voices == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* v = voices;
    while (v != nullptr) {
        // Read before the voice is freed, as unlink and freeVoice may change its link.
        Z5Voice* following = v->nextOfOwner;
        if (renderVoice(v, out[0] + offset, out[1] + offset, numFrames)) {
            unlink(v);
            freeVoice(v);
        }
        v = following;
    }
}

} // namespace Ysk::Z5M
