#include "dsp/effects/patch-parts/Harmonizer.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace HarmonizerHelpers {

constexpr float kLn2 = 0.69314718f;
constexpr float kRightWeight = 0.8f;
constexpr float kOffset = 1e-8f;
constexpr int kNoteCentre = 60;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

const vqParameterInfo* parameterInfoTable()
{
    static const vqParameterTypedB thru("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    static const vqParameterTypeString mode("Relative|Absolute", -1);
    static const vqParameterTypeFloat formant("", "%+.2f", -12.0f, 12.0f);
    static const auto table = parameterTable<Harmonizer::kNumParameters>({
        param("Thru").type(&thru),
        param("Mode").type(&mode),
        param("Poly").named("Polyphonic").type(Z5Effect::typeOnOff()),
        param("Formant").type(&formant).byDefault(0.5f),
        param("KeyFormant").named("Key>Formant").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Test").type(Z5Effect::typePercent()),
    });
    return table.data();
}

// Wraps a history index into 0 .. length − 1.
std::int32_t wrap(std::int64_t i, std::int32_t length)
{
    std::int64_t r = i % length;
    if (r < 0)
        r += length;
    return static_cast<std::int32_t>(r);
}

} // namespace HarmonizerHelpers

Harmonizer::Harmonizer(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(HarmonizerHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "Harmonizer");
    }
}

Harmonizer::~Harmonizer() = default;

const vqParameterInfo* Harmonizer::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float Harmonizer::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

void Harmonizer::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    switch (index) {
    case kThru: thruTarget = value * value; break;
    case kFormant: formantShift = (24.0f * value - 12.0f) * HarmonizerHelpers::kLn2 / 12.0f; break;
    case kKeyFormant: keyFormantShare = value; break;
    case kTest: testIncrement = kTestToneHz * value * value / sampleRate; break;
    default: break;
    }
}

bool Harmonizer::prepare(vqStreamInfo* info)
{
    releaseAll();
    vqDSP::prepare(info);
    const float rate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    sampleRate = rate;
    historyLength = 2 * static_cast<std::int32_t>(rate);
    history.resize(historyLength, 2);
    writePosition = historyLength;
    decimation = std::max(1, static_cast<int>(rate / kAnalysisRate));
    analysisLength = static_cast<std::int32_t>(rate / (kLowestPitch * static_cast<float>(decimation))) + kWindow;
    analysis.resize(2 * analysisLength, 0);
    analysisPosition = analysisLength;
    decimationCountdown = 1;
    analysisCountdown = 1;
    antiAlias.clear();
    antiAlias.setFrequency(1.0f / static_cast<float>(decimation));
    period = rate / kStartPitch;
    if (detector.getFrameLength() != kWindow || detector.getMaxLag() != analysisLength - kWindow)
        detector.setSize(kWindow, analysisLength - kWindow);
    applyStoredValues(numVisible);
    const int block = streamInfo != nullptr ? streamInfo->blockSize : 0;
    thruRamp = kThruRampRate / rate;
    if (block > 0 && kThruRampRate * static_cast<float>(block) / rate > 1.0f)
        thruRamp = 1.0f / static_cast<float>(block);
    thruCurrent = thruTarget;
    prepared = true;
    return true;
}

void Harmonizer::releaseVoice(Z5Voice* voice)
{
    voice->state = kReleased;
    VoiceState::of(voice)->velocityTarget = 0.0f;
}

void Harmonizer::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice != nullptr && poolFits)
        releaseVoice(voice);
}

void Harmonizer::releaseNote(int note)
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        if (VoiceState::of(v)->note == note)
            releaseVoice(v);
}

void Harmonizer::startVoice(int note, int velocity, int transpose, float detune)
{
    using namespace HarmonizerHelpers;
    if (!poolFits || !prepared)
        return;
    releaseNote(note);
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    v->note = note;
    const float semis = static_cast<float>(note + transpose - kNoteCentre) + (std::isfinite(detune) ? detune : 0.0f);
    v->rate = 0.5f * std::exp2(semis / 12.0f);
    v->crossfade = 0.0f;
    v->aIndex = v->bIndex = v->nextIndex = wrap(writePosition, historyLength);
    v->aFraction = v->bFraction = v->nextFraction = 0.0f;
    v->emphasisLeft = v->emphasisRight = 0.0f;
    v->velocityTarget = static_cast<float>(velocity) * kVelocityScale;
    v->amplitude = 0.0f;
    v->amplitudeCoefficient = kAmplitudeRate / sampleRate;
}

bool Harmonizer::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    const std::uint8_t type = message[0];
    if ((type & 0x0F) != 0)
        return false;
    switch (type) {
    case MidiEventCode::kNoteOn: {
        std::int32_t transpose = 0;
        float detune = 0.0f;
        std::memcpy(&transpose, message + 8, sizeof(transpose));
        std::memcpy(&detune, message + 12, sizeof(detune));
        startVoice(message[1], message[2], transpose, detune);
        return true;
    }
    case MidiEventCode::kPitchBend: {
        float b = 0.0f;
        float o = 0.0f;
        std::memcpy(&b, message + 8, sizeof(b));
        std::memcpy(&o, message + 12, sizeof(o));
        if (!std::isfinite(b) || !std::isfinite(o))
            return true;
        const float range = static_cast<float>(b > 0.0f ? message[1] : message[2]);
        bend = std::exp2((range * b + o) / 12.0f);
        return true;
    }
    // The patch's own note-off and controller events as well as the status bytes.
    case MidiEventCode::kNoteOff:
    case 0x80:
    case 0x90:
        releaseNote(message[1]);
        return true;
    case MidiEventCode::kController:
    case 0xB0:
        if (message[1] == HarmonizerHelpers::kAllNotesOff || message[1] == HarmonizerHelpers::kAllSoundOff)
            for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
                releaseVoice(v);
        return true;
    default:
        return false;
    }
}

void Harmonizer::track(float left, float right)
{
    using namespace HarmonizerHelpers;
    const double m = (static_cast<double>(left) + HarmonizerHelpers::kRightWeight * right + HarmonizerHelpers::kOffset) * 0.5;
    const double low = antiAlias.processLowBand(m);
    if (--decimationCountdown > 0)
        return;
    decimationCountdown = decimation;
    if (--analysisPosition < 0)
        analysisPosition = analysisLength - 1;
    analysis.data[analysisPosition] = static_cast<float>(low);
    analysis.data[analysisPosition + analysisLength] = static_cast<float>(low);
    if (--analysisCountdown > 0)
        return;
    const float* frame = analysis.data.get() + analysisPosition;
    float energy = 0.0f;
    float spanEnergy = 0.0f;
    for (int k = 0; k < analysisLength; ++k) {
        const float squared = frame[k] * frame[k];
        spanEnergy += squared;
        if (k < kWindow)
            energy += squared;
    }
    const float meanSquare = energy / static_cast<float>(kWindow);
    if (!(meanSquare > kSilentMeanSquare) || meanSquare < kEndingShare * spanEnergy / static_cast<float>(analysisLength)) {
        analysisCountdown = kMinHop;
        return;
    }
    float confidence = 0.0f;
    const float lag = detector.analyse(frame, kMinLag, analysisLength - kWindow - 1, &confidence);
    if (confidence > kMinConfidence && std::isfinite(lag) && lag > 0.0f) {
        period = static_cast<float>(decimation) * lag;
        analysisCountdown = static_cast<std::int32_t>(lag);
    }
    analysisCountdown = std::max(analysisCountdown, kMinHop);
}

bool Harmonizer::renderVoice(Z5Voice* voice, float** out, std::int64_t offset, std::int64_t frames, float rho)
{
    using namespace HarmonizerHelpers;
    Voice& v = *VoiceState::of(voice);
    const float* x = history.data.get();
    const std::int32_t lh = historyLength;
    const float step = 2.0f * v.rate * bend / std::max(period, 1.0f);
    auto read = [&](std::int32_t& index, float& fraction, float& l, float& r) {
        for (int k = 0; k < 2; ++k) {
            l += x[index] + (x[index + 2] - x[index]) * fraction;
            r += x[index + 1] + (x[index + 3] - x[index + 1]) * fraction;
            fraction += rho;
            while (fraction >= 1.0f) {
                fraction -= 1.0f;
                index += 2;
                if (index >= lh)
                    index = 0;
            }
        }
    };
    for (std::int64_t k = 0; k < frames; ++k) {
        float al = 0.0f, ar = 0.0f, bl = 0.0f, br = 0.0f;
        read(v.aIndex, v.aFraction, al, ar);
        read(v.bIndex, v.bFraction, bl, br);
        const float yl = al + (bl - al) * v.crossfade;
        const float yr = ar + (br - ar) * v.crossfade;
        v.crossfade += step;
        if (v.crossfade >= 1.0f) {
            v.crossfade -= std::floor(v.crossfade);
            v.aIndex = v.bIndex;
            v.aFraction = v.bFraction;
            const std::int32_t w = wrap(static_cast<std::int64_t>(writePosition) + 2 * (frames - k), lh);
            const float d = static_cast<float>(wrap(static_cast<std::int64_t>(v.nextIndex) - w, lh) / 2);
            const float m = d > period ? period * (std::ceil(d / period) - 1.0f) : 0.0f;
            const float whole = std::floor(m);
            float fs = v.nextFraction - (m - whole);
            std::int32_t borrow = 0;
            if (fs < 0.0f) {
                fs += 1.0f;
                borrow = 1;
            }
            const std::int32_t s = wrap(static_cast<std::int64_t>(v.nextIndex) - 2 * (static_cast<std::int64_t>(whole) + borrow), lh);
            v.bIndex = v.nextIndex = s;
            v.bFraction = v.nextFraction = fs;
        }
        const float goal = voice->state >= 2 ? v.velocityTarget : 0.0f;
        onePoleStep(v.amplitude, v.amplitudeCoefficient, goal);
        onePoleStep(v.emphasisLeft, kEmphasis, yl + HarmonizerHelpers::kOffset);
        onePoleStep(v.emphasisRight, kEmphasis, yr + HarmonizerHelpers::kOffset);
        out[0][offset + k] += v.emphasisLeft * v.amplitude;
        out[1][offset + k] += v.emphasisRight * v.amplitude;
    }
    voice->level = static_cast<float>(voice->state) + v.amplitude;
    return v.amplitude <= kEndLevel;
}

void Harmonizer::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace HarmonizerHelpers;
    if (in == nullptr || out == nullptr || numFrames <= 0 || in[0] == nullptr || in[1] == nullptr || out[0] == nullptr
        || out[1] == nullptr)
        return;
    if (!prepared) {
        // Nothing to resynthesise from yet: the input passes.
        for (int c = 0; c < 2; ++c)
            if (in[c] != out[c])
                std::memcpy(out[c] + offset, in[c] + offset, sizeof(float) * static_cast<std::size_t>(numFrames));
        return;
    }
    bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    const bool testing = testIncrement > 0.0f;
    if (testing)
        inputSilent = false;
    float thruStep = 0.0f;
    if (std::fabs(thruTarget - thruCurrent) < kSnap)
        thruCurrent = thruTarget;
    else
        thruStep = (thruTarget - thruCurrent) * thruRamp;
    const float startThru = thruCurrent;
    float* h = history.data.get();
    for (std::int64_t i = 0; i < numFrames; ++i) {
        float l = in[0][offset + i];
        float r = in[1][offset + i];
        if (testing) {
            l = r = kTestToneLevel * std::sin(DspMath::kTwoPi * testPhase);
            testPhase += testIncrement;
            testPhase -= std::floor(testPhase);
        }
        if (writePosition <= 1) {
            h[historyLength] = h[0];
            h[historyLength + 1] = h[1];
            writePosition = writePosition - 2 + historyLength;
        } else {
            writePosition -= 2;
        }
        h[writePosition] = l;
        h[writePosition + 1] = r;
        out[0][offset + i] = thruCurrent * l;
        out[1][offset + i] = thruCurrent * r;
        if (thruStep != 0.0f) {
            thruCurrent += thruStep;
            if ((thruStep > 0.0f && thruCurrent > thruTarget) || (thruStep < 0.0f && thruCurrent < thruTarget))
                thruCurrent = thruTarget;
        }
        track(l, r);
    }
    // The guard must mirror the ring's start for reads that run past its end.
    h[historyLength] = h[0];
    h[historyLength + 1] = h[1];
    if (voices != nullptr && flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* v = voices;
    while (v != nullptr) {
        Z5Voice* following = v->nextOfOwner;
        const int note = VoiceState::of(v)->note;
        const float rho = 0.5f * std::exp(static_cast<float>(note - kNoteCentre) * keyFormantShare * HarmonizerHelpers::kLn2 / 12.0f + formantShift);
        if (renderVoice(v, out, offset, numFrames, rho)) {
            unlink(v);
            freeVoice(v);
        }
        v = following;
    }
    if (flags != nullptr && !inputSilent && thruTarget + startThru > 0.0f)
        *flags &= ~ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
