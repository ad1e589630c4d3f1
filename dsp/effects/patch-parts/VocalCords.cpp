/*
 * Turns MIDI events into pooled voices and renders them as additive sound. handleMidi starts,
 * retunes or releases voices, while setParameter converts each value into a ready coefficient and
 * raises changeCounter; renderVoice compares that counter with the voice's changeCopy and
 * refreshes the voice's own settings when they differ. process walks the voice list once per block
 * and frees a voice as soon as renderVoice reports that its fade has ended. Releasing therefore
 * only sets a fade going, and memory returns to the pool later. prepare must run before audio,
 * since it sets noiseCoefficient and brings the rate-dependent values up to date.
 */
#include "dsp/effects/patch-parts/VocalCords.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace VocalCordsHelpers {

constexpr float kVocalNoiseHz = 2800.0f;
constexpr float kVocalNoseHz = 12000.0f;
constexpr float kVocalBrightMax = 0.929f;
constexpr float kVocalBuzzWindow = 0.25f;
// Close to 1/pi², which makes p - k*p³ vanish at p = 0 and at p = ±pi, so the vibrato curve has no
// jump where its phase wraps.
constexpr float kVocalCubic = 0.101324f;
constexpr float kVocalSmootherDamping = 0.7f;
constexpr float kVocalVibratoStart = 3.0f;
constexpr float kVocalFirstAttack = 2000.0f;
constexpr float kVocalAttack = 100.0f;
constexpr int kVocalSustain = 64;
constexpr int kVocalAllSoundOff = 120;
constexpr int kVocalResetControllers = 121;
constexpr int kVocalAllNotesOff = 123;
// One above the largest 7-bit data value, so an ordinary release velocity can't be mistaken for a
// cut request.
constexpr int kVocalCutMark = 128;

// A Blackman-windowed sinc over T[1 .. 1022] centred at T[511], each phase's 16 taps scaled to
// the tap sum; the cutoff is tuned so that the centre lands at the peak value.
std::array<float, VocalCords::kImpulsePoints> buildVocalImpulse()
{
    std::array<float, VocalCords::kImpulsePoints> t {};
    const int first = 1;
    const int last = 1022;
    // Starts at 0.9081 / 0.9751, about 0.931. Scaling each phase also moves the centre value, so
    // every pass rebuilds the table with a corrected cutoff.
    double cutoff = VocalCords::kImpulsePeak / VocalCords::kImpulseTapSum; // 2 fc in cycles per output sample
    for (int pass = 0; pass < 6; ++pass) {
        for (int k = first; k <= last; ++k) {
            // Distance from the centre in output samples: 64 table points make one sample, so the
            // table reaches almost 8 samples to either side.
            const double x = static_cast<double>(k - VocalCords::kImpulseCentre) / VocalCords::kPhases;
            const double arg = DspMath::kPiDouble * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin(arg) / arg;
            const double w = static_cast<double>(k - first) / (last - first);
            const double window = 0.42 - 0.5 * std::cos(DspMath::kTwoPiDouble * w) + 0.08 * std::cos(2.0 * DspMath::kTwoPiDouble * w);
            t[static_cast<std::size_t>(k)] = static_cast<float>(cutoff * sinc * window);
        }
        // Equal sums for all 64 phases give a pulse the same area wherever it falls between two
        // samples; otherwise the level would vary with the sub-sample position.
        for (int q = 0; q < VocalCords::kPhases; ++q) {
            double sum = 0.0;
            for (int j = 0; j < VocalCords::kTaps; ++j)
                sum += t[static_cast<std::size_t>(VocalCords::kPhases * j + q)];
            if (sum == 0.0)
                continue;
            const double scale = VocalCords::kImpulseTapSum / sum;
            for (int j = 0; j < VocalCords::kTaps; ++j)
                t[static_cast<std::size_t>(VocalCords::kPhases * j + q)] = static_cast<float>(t[static_cast<std::size_t>(VocalCords::kPhases * j + q)] * scale);
        }
        // A centre above the wanted peak lowers the cutoff for the next pass, and one below it
        // raises the cutoff.
        cutoff *= VocalCords::kImpulsePeak / t[VocalCords::kImpulseCentre];
    }
    t[0] = 0.0f;
    return t;
}

// The rows must keep the order of the Parameter enum, because setParameter switches on the row
// index. The types are static because the table stores their addresses.
const vqParameterInfo* parameterInfoTable()
{
    static const vqParameterTypeString mode("Poly|Mono", -1);
    static const vqParameterTypeInt octave("%+d", nullptr, -2, 4, 1);
    static const vqParameterTypeExp vibRate("Hz", "%.2f", 2.75f, 11.0f);
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* bipolar = Z5Effect::typeBiPercent();
    static const auto table = parameterTable<VocalCords::kNumParameters>({
        param("Mono").named("Mode").type(&mode),
        param("Octave").type(&octave).byDefault(0.5f),
        param("Scoop").named("Pitch Scoop").type(percent).byDefault(0.5f),
        param("Jitter").named("Pitch Jitter").type(percent).byDefault(0.5f),
        param("VibRate").named("Vib Rate").type(&vibRate).byDefault(0.5f),
        param("VibDepth").named("Vib Depth").type(percent).byDefault(0.2f),
        param("VibAT").named("AT>Vib").type(percent).byDefault(0.4f),
        param("Bright").type(percent).byDefault(0.5f),
        param("KeyBright").named("Key>Bright").type(bipolar).byDefault(0.5f),
        param("VelBright").named("Vel>Bright").type(percent).byDefault(1.0f),
        param("VelLevel").named("Vel>Level").type(percent).byDefault(0.25f),
        param("Breath").type(percent).byDefault(0.5f),
        param("Buzz").type(percent).byDefault(0.5f),
        param("Nose").type(bipolar).byDefault(0.5f),
        param("Body").type(bipolar).byDefault(0.5f),
    });
    return table.data();
}

} // namespace VocalCordsHelpers

const float* VocalCords::impulseTable()
{
    static const std::array<float, kImpulsePoints> table = VocalCordsHelpers::buildVocalImpulse();
    return table.data();
}

VocalCords::VocalCords(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    // Builds the shared table here, so that the first renderVoice doesn't have to compute it on
    // the audio thread.
    impulseTable();
    declareParameters(VocalCordsHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    if (info != nullptr && std::isfinite(info->sampleRate) && info->sampleRate > 0.0f)
        sampleRate = info->sampleRate;
    inverseRate = 1.0f / sampleRate;
    // Without a host patch poolFits stays false, and startVoice then ignores every note.
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "VocalCords");
    }
    applyStoredValues(kNumParameters);
}

VocalCords::~VocalCords() = default;

const vqParameterInfo* VocalCords::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float VocalCords::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

// A new octave, scoop or velocity level affects a voice only at its next note event, since tune,
// startVoice and releaseVoice read them. The tone settings reach sounding voices at their next
// block through changeCounter.
void VocalCords::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kMono: mono = v > 0.5f; break;
    case kOctave: octave = std::clamp(descriptors[kOctave].type->toStep(v), -2, 2); break;
    // At full value this is about 0.970. startVoice applies it twice, giving 0.942, a start
    // roughly one semitone flat; releaseVoice applies it once.
    case kScoop: scoop = std::exp(-0.03f * v); break;
    case kJitter: jitter = 0.7f * v * v * v; break;
    // Radians per control step, not per sample: 5.5 Hz at 44100 gives 5.5 * 2pi * 32 / 44100,
    // about 0.025.
    case kVibRate: vibratoIncrement = descriptors[kVibRate].type->toPlain(v) * DspMath::kTwoPi * kControlPeriod * inverseRate; break;
    // The vibrato curve peaks near 1.21, so the full depth of 0.06 swings the pitch by about 7
    // percent, a little over a semitone.
    case kVibDepth: vibratoDepth = 0.06f * v * v; break;
    case kVibAT: aftertouchDepth = 0.06f * v * v; break;
    case kBright: bright = 2.0f * v; break;
    // Exponent per semitone that multiplies a corner already proportional to pitch. At v = 1 it is
    // 0 and the corner follows the key; at 0.5 it halves the multiplier per octave, so the corner
    // stays put; at 0 the corner falls by half per octave.
    case kKeyBright: keyBright = (v - 1.0f) * 0.1155f; break;
    case kVelBright: velocityBright = 3.0f * v; break;
    // Ranges from -0.3 to 1; below zero, softer notes come out louder in envelopeTarget.
    case kVelLevel: velocityLevel = 1.3f * v - 0.3f; break;
    // Both scale a uniform draw in [0, 1): the old raw 31-bit integer times 2^−31.
    case kBreath: breath = 0.06f * v * v + 1e-6f; break;
    case kBuzz: buzz = 0.12f * v * v + 1e-6f; break;
    case kNose: noseGain = 0.7f * v - 0.5f; break;
    // The corner falls from about 600 Hz at v = 0 to about 67 Hz at v = 1, so higher values keep
    // more low end.
    case kBody: bodyCoefficient = Z5Effect::onePoleCoefficient(std::exp(6.4f - 2.2f * v) * inverseRate); break;
    default: break;
    }
    ++changeCounter;
}

bool VocalCords::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    releaseAll();
    held.clear();
    aftertouch = 0.0f;
    sustain = false;
    if (streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f)
        sampleRate = streamInfo->sampleRate;
    inverseRate = 1.0f / sampleRate;
    noiseCoefficient = Z5Effect::onePoleCoefficient(VocalCordsHelpers::kVocalNoiseHz * inverseRate);
    warmUpRandom();
    // Must follow the new inverseRate, which is folded into vibratoIncrement and bodyCoefficient.
    applyStoredValues(kNumParameters);
    return true;
}

// With l = 1 the result is 0.5 * weight, from silence to 0.5. With l = -0.3 it runs the other way,
// from 0.312 at weight 0 to 0.24 at weight 1.
float VocalCords::envelopeTarget(float weight) const
{
    const float l = velocityLevel;
    return (0.2f * l + 0.3f) * ((weight - 1.0f) * l + 1.0f);
}

// Shared by new notes and mono legato. It leaves the pitch smoother, envelope and pulse phase
// alone, so a sounding voice glides to the new note without a restart; setting kPlaying also
// revives a released voice.
void VocalCords::tune(Z5Voice* voice, int note, int velocity)
{
    Voice& v = *VoiceState::of(voice);
    v.note = note;
    v.offset = static_cast<float>(note - 60 + 12 * octave);
    const float w = static_cast<float>(velocity) / 127.0f;
    v.weight = w * w;
    // Cycles per sample: note 60 at octave 0 and 44100 Hz gives about 0.00593, and note 72 gives
    // twice that.
    v.f0 = std::exp2(v.offset / 12.0f) * kMiddleC * inverseRate;
    v.target = envelopeTarget(v.weight);
    voice->state = kPlaying;
    // Forces a mismatch, so the next renderVoice recomputes the brightness for the new offset and
    // weight even if no parameter moved.
    v.changeCopy = changeCounter - 1;
}

void VocalCords::startVoice(int note, int velocity)
{
    using namespace VocalCordsHelpers;
    if (!poolFits)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice& v = *VoiceState::reset(voice);
    voice->level = Z5Voice::kNewVoiceLevel;
    tune(voice, note, velocity);
    v.s1 = 0.0f;
    // The smoothed pitch starts below the note and rises to it in renderVoice, which makes the
    // scoop.
    v.s2 = scoop * scoop * v.f0;
    // Random in [-3, 3), inside ±pi, so simultaneous notes don't share one vibrato phase.
    v.vibratoPhase = randomUnipolar() * 2.0f * kVocalVibratoStart - kVocalVibratoStart;
    v.envelope = 0.0f;
    // handleMidi adds the note to held first, so a size of 1 means that no other key is down. That
    // first mono note rises with a time constant of 0.5 ms, others with 10 ms.
    v.rate = (mono && held.size() == 1 ? kVocalFirstAttack : kVocalAttack) * inverseRate;
    // Makes the very first sample run a control step.
    v.controlCountdown = 1;
}

// Starts the fade and lowers the pitch by one scoop; each further call lowers it again, which is
// why most callers test the state first. Without cut the attack rate also times the fade; with cut
// the time constant is 100 samples.
void VocalCords::releaseVoice(Z5Voice* voice, bool cut)
{
    Voice& v = *VoiceState::of(voice);
    voice->state = kReleased;
    v.f0 *= scoop;
    v.target = 0.0f;
    if (cut)
        v.rate = kCutRate;
}

void VocalCords::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice != nullptr && poolFits && voice->state != kReleased)
        releaseVoice(voice, false);
}

void VocalCords::cutAll()
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        releaseVoice(v, true);
}

bool VocalCords::handleMidi(const std::uint8_t* message)
{
    using namespace VocalCordsHelpers;
    if (message == nullptr)
        return false;
    const int type = message[0] & 0xF0;
    const int d1 = message[1];
    const int d2 = message[2];
    switch (type) {
    case MidiEventCode::kNoteOn: {
        const int note = d1 & 0x7F;
        if (mono) {
            Z5MidiEvent e;
            e.code = MidiEventCode::kNoteOn;
            e.data1 = static_cast<std::uint8_t>(note);
            e.data2 = static_cast<std::uint8_t>(d2);
            // Recorded before the voice is touched, because startVoice reads the list size and a
            // later note-off asks the list which note to return to.
            held.noteOn(e);
            if (voices != nullptr) {
                tune(voices, note, d2);
                return true;
            }
        }
        startVoice(note, d2);
        return true;
    }
    // The patch's note-off as well as the status bytes.
    case MidiEventCode::kNoteOff:
    case 0x80:
    case 0x90: {
        const Z5MidiEvent* now = held.noteOff(d1);
        const bool cut = (type == 0x80 || type == MidiEventCode::kNoteOff) && d2 == kVocalCutMark;
        // Releasing doesn't unlink, so the list can be walked directly. A cut overrides the pedal,
        // and the pedal overrides the mono fallback. Example in mono: with 60 and 64 held and 64
        // sounding, letting go of 64 retunes the voice to 60, while letting go of 60 matches no
        // voice and only shortens the list.
        for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
            if (VoiceState::of(v)->note != d1 || v->state == kReleased)
                continue;
            if (cut)
                releaseVoice(v, true);
            else if (sustain)
                v->state = kPedalHeld;
            else if (!mono || now == nullptr)
                releaseVoice(v, false);
            else
                tune(v, now->data1, now->data2);
        }
        return true;
    }
    // Reads up to byte 15 of the message. d1 is the upward and d2 the downward range in semitones:
    // a = -1, b = 0 and d2 = 2 give 2^(-2/12), about 0.891. A non-finite value leaves the old bend
    // in place.
    case MidiEventCode::kPitchBend: {
        float a = 0.0f;
        float b = 0.0f;
        std::memcpy(&a, message + 8, sizeof(a));
        std::memcpy(&b, message + 12, sizeof(b));
        if (std::isfinite(a) && std::isfinite(b))
            bend = std::exp2((static_cast<float>(a > 0.0f ? d1 : d2) * a + b) / 12.0f);
        return true;
    }
    case MidiEventCode::kController:
    case 0xB0:
        if (d1 == kVocalSustain) {
            const bool down = d2 > 63;
            if (sustain && !down)
                for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
                    if (v->state == kPedalHeld)
                        releaseVoice(v, true);
            sustain = down;
        } else if (d1 == kVocalAllSoundOff || d1 == kVocalAllNotesOff) {
            cutAll();
            held.clear();
        } else if (d1 == kVocalResetControllers) {
            aftertouch = 0.0f;
            Z5MidiEvent pedalUp;
            pedalUp.code = MidiEventCode::kController;
            pedalUp.data1 = kVocalSustain;
            // Sent through the normal pedal path so that voices waiting on the pedal are released;
            // this relies on data2 of a fresh event being below 64.
            handleMidi(reinterpret_cast<const std::uint8_t*>(&pedalUp));
            ++changeCounter;
        }
        return true;
    case MidiEventCode::kChannelPressure:
    case 0xD0:
        aftertouch = static_cast<float>(d1) / 127.0f;
        ++changeCounter;
        return true;
    default:
        return false;
    }
}

bool VocalCords::renderVoice(Z5Voice* voice, float** out, std::int64_t offset, std::int64_t frames)
{
    using namespace VocalCordsHelpers;
    Voice& v = *VoiceState::of(voice);
    const float* table = impulseTable();
    if (v.changeCopy != changeCounter) {
        v.changeCopy = changeCounter;
        v.bodyCoefficient = bodyCoefficient;
        v.noseGain = noseGain;
        v.breath = breath;
        v.buzz = buzz;
        v.vibratoIncrement = vibratoIncrement;
        v.jitter = jitter;
        // Aftertouch blends from one depth to the other. At the defaults, 0.0024 and 0.0096, half
        // pressure gives 0.006; with VibAT below VibDepth, pressure reduces the vibrato.
        v.vibratoDepth = vibratoDepth + (aftertouchDepth - vibratoDepth) * aftertouch;
        // The floor of 0.5 keeps the low-pass corner at or above half the note's frequency.
        const float b = std::max(0.5f, std::exp(v.offset * keyBright + bright + (v.weight - 1.0f) * velocityBright));
        const float x = b * v.f0;
        v.brightTarget = x >= 0.5f ? kVocalBrightMax : Z5Effect::onePoleCoefficient(x);
        // Zero marks a voice that hasn't rendered yet: it starts at its target instead of opening
        // up from a closed filter.
        if (v.brightCoefficient == 0.0f)
            v.brightCoefficient = v.brightTarget;
    }
    const float f = v.f0 * bend;
    const float noseK = kVocalNoseHz * inverseRate;
    for (std::int64_t i = 0; i < frames; ++i) {
        // The countdown lives in the voice, so control steps stay 32 samples apart whatever the
        // block size.
        if (--v.controlCountdown <= 0) {
            v.controlCountdown = kControlPeriod;
            const float r = randomUnipolar() - 0.5f;
            v.vibratoPhase += v.vibratoIncrement;
            if (v.vibratoPhase > DspMath::kPi)
                v.vibratoPhase -= DspMath::kTwoPi;
            const float p = v.vibratoPhase;
            const float x = f * (1.0f + v.vibratoDepth * (p - kVocalCubic * p * p * p) + r * v.jitter);
            const float c = v.vibratoIncrement;
            // Second-order smoother that settles at x. Its speed is the vibrato increment, so a
            // faster vibrato rate also shortens scoops and legato glides. s2 uses the s1 just
            // updated.
            v.s1 += ((x - kVocalSmootherDamping * v.s1) - v.s2) * c;
            v.s2 += v.s1 * c;
            v.brightCoefficient += (v.brightTarget - v.brightCoefficient) * c;
        }
        // Keeps the cycle moving and the division below finite if the smoother dips to zero or
        // under.
        const float s2 = std::max(v.s2, 1e-7f);
        v.pulseCountdown -= s2;
        if (v.pulseCountdown < 0.0f) {
            // How far past the crossing this sample lies, in 64ths: s2 = 0.01 and a countdown of
            // -0.0025 give 16. The upper limit keeps at + 1 inside the table.
            const float q = std::clamp(-static_cast<float>(kPhases) * v.pulseCountdown / s2, 0.0f, static_cast<float>(kPhases) - 0.001f);
            const int qi = static_cast<int>(q);
            const float qf = q - static_cast<float>(qi);
            for (int j = 0; j < kTaps; ++j) {
                const int at = kPhases * j + qi;
                // Adds rather than stores, because at high pitch a new pulse overlaps the tail of
                // the last one.
                v.ring[(v.ringIndex + j) % kTaps] += table[at] + (table[at + 1] - table[at]) * qf;
            }
            // Adding 1 keeps the fractional overshoot, so the average pitch stays exact. The clamp
            // below drops pulses that a step above one cycle per sample would owe.
            v.pulseCountdown += 1.0f;
            if (v.pulseCountdown < 0.0f)
                v.pulseCountdown = 0.0f;
        }
        const float y = v.ring[v.ringIndex];
        v.ring[v.ringIndex] = 0.0f;
        v.ringIndex = (v.ringIndex + 1) % kTaps;
        // Subtracting s2 removes 1 per cycle against a pulse area of 0.9751, so the mean stays
        // near zero. The leak also scales with s2, keeping the wave shape similar across pitches.
        v.integrator = v.integrator + y - s2 - s2 * v.integrator;
        onePoleStep(v.bright, v.brightCoefficient, v.integrator);
        // The countdown runs from 1 to 0, so buzz sounds in the last quarter of each cycle.
        const float amount = v.breath + (v.pulseCountdown < kVocalBuzzWindow ? v.buzz : 0.0f);
        const float n = randomUnipolar() * amount;
        // Subtracting bright here sends the voice itself through this filter: in n - noiseLow the
        // noise comes out high-passed and the tone low-passed and positive.
        v.noiseLow += (n - v.noiseLow - v.bright) * noiseCoefficient;
        v.noseLow += noseK * v.noseBand;
        onePoleStep(v.noseBand, noseK, (v.bright + v.previousBright - v.noseLow));
        v.previousBright = v.bright;
        // bodyState accumulates z and is subtracted from it, which forms the body high-pass.
        const float z = v.noseBand * v.noseGain - v.bodyState + (n - v.noiseLow);
        v.bodyState += v.bodyCoefficient * z;
        const float sample = z * v.envelope;
        out[0][offset + i] += sample;
        out[1][offset + i] += sample;
        v.envelope += (v.target - v.envelope) * v.rate;
    }
    // The target is at most 0.5 for velocities up to 127, so the state dominates: released voices
    // rank below pedal-held ones, and those below playing ones.
    voice->level = static_cast<float>(voice->state) + v.envelope;
    // Including the target keeps a new voice, whose envelope is still near zero, from ending at
    // once.
    return v.envelope + v.target <= kEndLevel;
}

void VocalCords::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (voices == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* v = voices;
    while (v != nullptr) {
        // Fetched first, because v may be freed before the loop advances.
        Z5Voice* following = v->nextOfOwner;
        if (renderVoice(v, out, offset, numFrames)) {
            unlink(v);
            freeVoice(v);
        }
        v = following;
    }
}

} // namespace Ysk::Z5M
