#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2.h"

#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace P = ModernAnalogV2Index;

constexpr std::uint8_t kMa2RawNoteOff = 0x80;
constexpr std::uint8_t kMa2RawNoteOn = 0x90;
constexpr std::uint8_t kMa2RawController = 0xB0;
constexpr int kMa2AllSoundOff = 120;
constexpr int kMa2AllNotesOff = 123;
constexpr float kMa2RateTolerance = 0.1f;
constexpr float kMa2ReferenceHz = 440.0f;
constexpr int kMa2ReferenceKey = 69;
constexpr float kMa2VelocityScale = 1.0f / 127.0f;
constexpr std::int32_t kMa2Released = 1;
constexpr int kMa2ShapeSteps = ModernAnalogV2Parameters::kShapes - 1;
constexpr int kMa2Filter2ModeSteps = 11;
constexpr int kMa2SpikeModeSteps = 2;
constexpr int kMa2GlideModeSteps = 3;

int ma2Step(float v, int steps)
{
    const int s = static_cast<int>(v * static_cast<float>(steps) + 0.5f);
    return std::clamp(s, 0, steps);
}

float ma2Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

ModernAnalogV2::ModernAnalogV2(vqDSP_Parent* parent, vqStreamInfo* info)
    : vqDSP(parent, info),
      bufferLeft(std::make_unique<float[]>(kBufferSamples)),
      bufferRight(std::make_unique<float[]>(kBufferSamples))
{
    declareParameters(ModernAnalogV2Parameters::table(), ModernAnalogV2Parameters::kCount,
                      ModernAnalogV2Parameters::kCount);
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "ModernAnalogV2");
    }
    ModernAnalogV2::prepare(info);
}

ModernAnalogV2::~ModernAnalogV2() = default;

float ModernAnalogV2::normaliseRate(float rate)
{
    if (std::fabs(rate - 88200.0f) <= kMa2RateTolerance || std::fabs(rate - 176400.0f) <= kMa2RateTolerance)
        return 44100.0f;
    if (std::fabs(rate - 96000.0f) <= kMa2RateTolerance)
        return 48000.0f;
    return rate;
}

bool ModernAnalogV2::prepare(vqStreamInfo* info)
{
    resamplePhase = 0.0;
    pendingCount = 1;
    readIndex = 0;
    releaseAll();
    std::fill_n(bufferLeft.get(), kBufferSamples, 0.0f);
    std::fill_n(bufferRight.get(), kBufferSamples, 0.0f);
    clickTarget = clickGain = clickPhase = 0.0f;
    clickCount = 0;
    clickRequest.store(0.0f, std::memory_order_relaxed);
    if (info == nullptr)
        return true;
    vqDSP::prepare(info);
    const float rate = std::isfinite(info->sampleRate) && info->sampleRate > 0.0f ? info->sampleRate
                                                                                  : vqStreamInfo::kDefaultSampleRate;
    hostRate = rate;
    sampleRate = normaliseRate(rate);
    resampling = sampleRate != hostRate ? 1 : 0;
    outputs = info->numOutputs;
    clickLength = static_cast<std::int64_t>(kClickSeconds * hostRate);
    clickStep = kClickHz / hostRate;
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i)
        setParameter(i, values[i]);
    return true;
}

ModernAnalogV2Parameters::TypeContext ModernAnalogV2::typeContext() const
{
    ModernAnalogV2Parameters::TypeContext c;
    c.shape[0] = shape[0];
    c.shape[1] = shape[1];
    c.filter2ModeStep = ma2Step(values[P::kFilter2Mode], kMa2Filter2ModeSteps);
    c.spikeMode = ma2Step(values[P::kSpikeEnvMode], kMa2SpikeModeSteps);
    c.glideMode = ma2Step(values[P::kGlideMode], kMa2GlideModeSteps);
    c.glideTimeMode = ma2Step(values[P::kGlideTimeMode], 1);
    return c;
}

const vqParameterInfo* ModernAnalogV2::getParameterInfo(int index)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return nullptr;
    if (!ModernAnalogV2Parameters::isDynamic(index))
        return ModernAnalogV2Parameters::table() + index;
    return descriptors.select(index, ModernAnalogV2Parameters::dynamicType(index, typeContext()));
}

const char* ModernAnalogV2::getOscillatorParameterLabel(int oscillator, int p) const
{
    if (oscillator < 0 || oscillator > 1)
        return nullptr;
    return ModernAnalogV2Parameters::shapeLabel(shape[oscillator], p);
}

float ModernAnalogV2::getParameter(int index)
{
    return index >= 0 && index < ModernAnalogV2Parameters::kCount ? vqDSP::getParameter(index) : 0.0f;
}

void ModernAnalogV2::setParameter(int index, float value)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return;
    const float v = std::clamp(ma2Finite(value, 0.0f), 0.0f, 1.0f);
    vqDSP::setParameter(index, v);
    if (index == P::kShape1 || index == P::kShape2) {
        shape[index == P::kShape1 ? 0 : 1] = ma2Step(v, kMa2ShapeSteps);
    } else if (index >= P::kO1P1 && index < P::kO1P1 + ModernAnalogV2Parameters::kShapeParameters) {
        controls[0][index - P::kO1P1] = v;
    } else if (index >= P::kO2P1 && index < P::kO2P1 + ModernAnalogV2Parameters::kShapeParameters) {
        controls[1][index - P::kO2P1] = v;
    } else if (index == P::kLevel1) {
        level1 = v * v;
    } else if (index == P::kOsc1On) {
        osc1On = v >= 0.5f ? 1 : 0;
    }
}

void ModernAnalogV2::requestClick(float level, bool accent)
{
    const float l = std::clamp(ma2Finite(level, 0.0f), 0.0f, 1.0f) * kClickScale;
    if (l > 0.0f)
        clickRequest.store(accent ? -l : l, std::memory_order_release);
}

void ModernAnalogV2::startVoice(const std::uint8_t* message)
{
    if (!poolFits)
        return;
    Z5MidiEvent e;
    std::memcpy(&e, message, sizeof e);
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    v->note = e.data1;
    v->velocity = e.data2;
    v->transposition = e.word.transposition;
    v->fineTranspose = ma2Finite(e.fineTranspose, 0.0f);
    v->gain = ma2Finite(e.gain, 0.0f);
    v->shape = shape[0];
    const float semitones = static_cast<float>(e.data1 + e.word.transposition - kMa2ReferenceKey) + v->fineTranspose;
    v->frequency = kMa2ReferenceHz * std::exp2(semitones / 12.0f);
    v->amplitude = static_cast<float>(e.data2) * kMa2VelocityScale * v->gain;
    v->decay = 1.0f;
    ModernAnalogOscillator& o = v->oscillator;
    o.init(1, v->shape, ModernAnalogOscillator::kSquareDown1, ModernAnalogOscillator::kFmOff, false,
           ModernAnalogOscillator::kPink, false, v->factor, sampleRate, values[P::kInitPhase1], v->frequency);
    o.setShape(controls[0][0]);
    o.setSkew(controls[0][1]);
    o.setSweepRatio(controls[0][2]);
    o.setSweepAmount(controls[0][3]);
    o.setDrive(controls[0][4]);
    o.setCrush(controls[0][5]);
}

void ModernAnalogV2::releaseNote(int note)
{
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        Voice& v = *VoiceState::of(voice);
        if (v.note == note && !v.released) {
            v.released = kMa2Released;
            v.decay = kReleaseDecay;
            voice->state = kMa2Released;
        }
    }
}

void ModernAnalogV2::stopAll()
{
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        Voice& v = *VoiceState::of(voice);
        v.released = kMa2Released;
        v.decay = kReleaseDecay;
        voice->state = kMa2Released;
    }
}

bool ModernAnalogV2::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr || (message[0] & 0x0F) != 0)
        return false;
    switch (message[0]) {
    case MidiEventCode::kNoteOn: startVoice(message); return true;
    case MidiEventCode::kNoteOff:
    case kMa2RawNoteOn:
    case kMa2RawNoteOff: releaseNote(message[1]); return true;
    case MidiEventCode::kPitchBend: return true;
    case MidiEventCode::kController:
    case kMa2RawController:
        if (message[1] == kMa2AllSoundOff || message[1] == kMa2AllNotesOff)
            stopAll();
        return true;
    default: return false;
    }
}

bool ModernAnalogV2::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    const float gain = osc1On ? level1 * kVoiceGain : 0.0f;
    float amplitude = v.amplitude;
    float last = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        ModernAnalogOscillatorOutputs o;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        v.oscillator.render(o, v.frequency, sync, syncPhase, fm, ring);
        last = std::isfinite(o.main) ? o.main * amplitude * gain : 0.0f;
        left[i] += last;
        right[i] += last;
        amplitude *= v.decay;
    }
    v.amplitude = amplitude;
    voice->lastLeft = voice->lastRight = last;
    voice->level = static_cast<float>(voice->state) + voice->priority + amplitude;
    return v.released != 0 && !(amplitude > kEndAmplitude);
}

void ModernAnalogV2::renderVoices(float* left, float* right, std::int64_t frames, std::uint64_t* flags)
{
    if (voices == nullptr || frames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* voice = voices;
    while (voice != nullptr) {
        Z5Voice* following = voice->nextOfOwner;
        if (renderVoice(voice, left, right, frames)) {
            unlink(voice);
            freeVoice(voice);
        }
        voice = following;
    }
}

void ModernAnalogV2::processResampled(float** out, std::int64_t frames, std::int64_t offset, std::uint64_t* flags)
{
    const double r = static_cast<double>(sampleRate) / static_cast<double>(hostRate);
    // The internal samples this run needs.
    std::int64_t m = pendingCount;
    double x = resamplePhase;
    for (std::int64_t i = 0; i < frames; ++i) {
        x += r;
        if (i + 1 < frames) {
            if (x >= 1.0) {
                x -= 1.0;
                ++m;
            }
        } else {
            pendingCount = x >= 1.0 ? 1 : 0;
        }
    }
    float* bl = bufferLeft.get();
    float* br = bufferRight.get();
    m = std::min<std::int64_t>(m, kBufferSamples - kKeptSamples);
    lastInternal = static_cast<std::int32_t>(m);
    if (m >= 1) {
        std::fill_n(bl + kKeptSamples, m, 0.0f);
        std::fill_n(br + kKeptSamples, m, 0.0f);
        renderVoices(bl + kKeptSamples, br + kKeptSamples, m, flags);
    }
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    std::int64_t k = readIndex;
    double t = resamplePhase;
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t base = std::clamp<std::int64_t>(kKeptSamples + k, 3, kBufferSamples - 1);
        const float tf = static_cast<float>(t);
        for (int c = 0; c < 2; ++c) {
            const float* b = c == 0 ? bl : br;
            const float y0 = b[base - 3];
            const float y1 = b[base - 2];
            const float y2 = b[base - 1];
            const float y3 = b[base];
            const float y = y1 + tf * (0.5f * (y2 - y0)
                                       + tf * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3
                                               + tf * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
            (c == 0 ? left : right)[i] += y;
        }
        t += r;
        if (i + 1 < frames) {
            if (t >= 1.0) {
                t -= 1.0;
                ++k;
            }
        } else if (t >= 1.0) {
            t -= 1.0;
            k = 0;
        } else {
            k = -1;
        }
    }
    // The last five internal samples open the next run.
    if (m >= 1) {
        for (int c = 0; c < 2; ++c) {
            float* b = c == 0 ? bl : br;
            std::memmove(b, b + m, sizeof(float) * kKeptSamples);
        }
    }
    readIndex = static_cast<std::int32_t>(k);
    resamplePhase = t;
}

void ModernAnalogV2::renderClick(float* out, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i) {
        if (out != nullptr)
            out[i] = clickPhase > 0.5f ? clickGain : -clickGain;
        clickPhase += clickStep;
        if (clickPhase > 1.0f)
            clickPhase -= 1.0f;
        if (clickCount + i + 1 >= clickLength)
            clickTarget = 0.0f;
        clickGain += (clickTarget - clickGain) * kClickGlide;
    }
    clickCount += frames;
    if (clickGain < kClickStopShare * clickLevel)
        clickGain = 0.0f;
}

void ModernAnalogV2::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    if (resampling) {
        // Runs the buffers can hold, whatever the block's length.
        for (std::int64_t done = 0; done < numFrames; done += kResampleChunk)
            processResampled(out, std::min<std::int64_t>(kResampleChunk, numFrames - done), offset + done, flags);
    } else {
        renderVoices(out[0] + offset, out[1] + offset, numFrames, flags);
        lastInternal = static_cast<std::int32_t>(numFrames);
    }
    const float request = clickRequest.exchange(0.0f, std::memory_order_acquire);
    if (request != 0.0f) {
        clickLevel = std::fabs(request);
        clickTarget = clickGain = clickLevel;
        clickPhase = 0.0f;
        clickCount = 0;
        clickStep = (request < 0.0f ? 2.0f : 1.0f) * kClickHz / hostRate;
    }
    if (clickGain > 0.0f) {
        // Only a third output takes the click; with fewer it runs silently to its end.
        float* clickOut = outputs > kClickChannel && out[kClickChannel] != nullptr ? out[kClickChannel] + offset : nullptr;
        renderClick(clickOut, numFrames);
        if (flags != nullptr)
            *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
    }
    if (voices != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
}

} // namespace Ysk::Z5M
