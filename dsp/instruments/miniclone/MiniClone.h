#pragma once
// A three-oscillator analogue-style synthesizer: oscillators and noise into a mixer with a
// feedback loop, a four-pole low-pass in two models, amplitude and filter contours, one shared
// LFO, a two-source modulation bus, glide, and mono, 2 to 4 voices or a three-voice unison. Its
// voices live in the patch's pool. Created by the patch host's part factory inside a patch;
// every call runs on the patch's audio thread, getParameterInfo on any.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/oscillators/AnalogOscillatorBank.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/base/voice-managed/RampEnvelope.h"
#include "dsp/instruments/miniclone/MiniCloneParameters.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

class MiniClone : public DAXVoiceManagedDSP {
public:
    static constexpr int kParameterCount = MiniCloneParameters::kCount;
    static constexpr int kDefaultBlock = 512;
    static constexpr int kControlPeriod = 64;
    static constexpr int kUnisonVoices = 3;
    // Voice states beside the pool's kStarted (4).
    static constexpr std::int32_t kFadingState = 0;
    static constexpr std::int32_t kReleasedState = 1;
    static constexpr std::int32_t kPedalState = 2;
    // Voice events.
    static constexpr std::int32_t kStartEvent = 16;
    static constexpr std::int32_t kLegatoEvent = 1001;
    static constexpr float kStolenFadeMs = 50.0f;
    static constexpr float kAllOffFadeMs = 1.5f;
    static constexpr float kUnisonDetunes[kUnisonVoices] = { 0.0f, 0.24f, -0.24f };
    static constexpr std::uint8_t kPedalKeyOffset = 128;

    // A voice's amplitude or filter contour: every start is a hard start from 0.
    struct Envelope : RampEnvelope<MiniCloneEnvelopeTuning> {
        // New settings, then a hard start.
        void setParameters(const RampEnvelopeSettings& settings, double sampleRate);
        void trigger() { restart(); }
    };

    // The instrument's shared LFO: 19 shapes over a phase running from −1 to 1, ticked per
    // sample by the render.
    struct Lfo {
        static constexpr float kSpan = 2.0f; // the phase runs over −1..1
        static constexpr float kMaxCyclesPerSample = 0.5f;

        float increment = 0.0f;
        float phase = 0.0f;
        float randomCurrent = 0.0f;
        float randomPrevious = 0.0f;
        std::int32_t shape = 3;
        float depth = 1.0f;
        float output = 0.0f;

        // A rate in cycles per sample, held to 0..kMaxCyclesPerSample (NaN reads as 0).
        void setCyclesPerSample(float cycles);
        // Takes a fresh random value for the stepped random shapes.
        void drawRandom();
        // The value of a shape at phase p (−1..1), 0..1.
        static float shapeValue(int shape, float p, float current, float previous);
        float tick()
        {
            float p = phase;
            if (p >= 1.0f) {
                p -= kSpan;
                if (shape == kRnd1 || shape == kRnd2)
                    drawRandom();
            }
            phase = p + increment;
            output = (shapeValue(shape, p, randomCurrent, randomPrevious) - 0.5f) * depth + 0.5f;
            return output;
        }

    private:
        static constexpr std::int32_t kRnd1 = 5;
        static constexpr std::int32_t kRnd2 = 6;
    };

    // The pitch-modulation table, shared by every instance and built once per process:
    // 2^(M × 17/12) for a modulation value M, from a table of kSize entries over M = −1 .. about 1.1.
    struct PitchModTable {
        static constexpr int kSize = 1024;
        static constexpr float kCentre = 488.0f; // entry of M = 0
        static constexpr float kSemitoneSpan = 17.0f;

        static const float* entries();
        // Interpolated; any M (NaN included) reads inside the table, beyond its ends the end entries.
        static float lookup(float m)
        {
            const float* t = entries();
            float x = (m + 1.0f) * kCentre;
            if (!(x > 0.0f))
                return t[0];
            constexpr float kLast = static_cast<float>(kSize - 1);
            if (x >= kLast)
                return t[kSize - 1];
            const int i = static_cast<int>(x);
            return t[i] + (t[i + 1] - t[i]) * (x - static_cast<float>(i));
        }
    };

    // The state of one voice, kept in its pool block after the voice header.
    struct Voice {
        const MiniClone* owner = nullptr;
        std::uint64_t ownerMark = 0; // the instrument that last filled the block
        bool changePending = false;
        std::int32_t startDelay = 0;
        std::int32_t legatoCountdown = 0;
        Z5MidiEvent pendingNote;
        bool pendingRetrigger = false;
        std::int32_t key = 0;
        AnalogOscillatorBank oscillators;
        Envelope ampEnvelope;
        Envelope filterEnvelope;
        float ladder[4] = {};
        float ladderPrevious = 0.0f;
        float ladderPreviousMid = 0.0f;
        float classicLadder[4] = {};
        std::int32_t noiseColor = 0;
        float pinkState[4] = { 0.0f, 0.01f, 0.0f, 0.0f };
        float brownState = 0.0f;
        float dcCoefficient = 0.0f, dcInput = 0.0f, dcOutput = 0.0f;
        float drift[4] = {}, driftPosition[4] = { 0.5f, 0.5f, 0.5f, 0.5f }, driftVelocity[4] = {};
        float mixerCurrent[4] = {}, mixerTarget[4] = {};
        bool mixerRamping = false;
        float filterCurrent[4] = {}, filterTarget[4] = {};
        bool filterRamping = false;
        float gainCurrent[4] = {}, gainTarget[4] = {};
        bool gainRamping = false;
        float filterSmoothing[4] = {};
        float glideOffset = 0.0f, glideRatio = 1.0f, glideOffsetStep = 0.0f, glideRatioStep = 0.0f;
        std::int32_t glideCounter = -1;
        float vcaState = 0.0f;
        float modSourceValue[MiniCloneParameters::kModSourceCount] = {};
        float lastOutput = 0.0f;
        std::int32_t controlCounter = 1;
        float frequency = 440.0f;
        float detuneFactor = 0.0f;
        float pitch = 69.0f;
        float delta = 1.0e-24f;
    };
    using VoiceState = PooledVoiceState<Voice>;

    explicit MiniClone(vqDSP_Parent* parent, vqStreamInfo* info);
    ~MiniClone() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    // A patch event, or a raw message of three bytes (0x80, 0x90, 0xA0, 0xB0, 0xD0).
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    // The declared defaults, with everything derived from them.
    void resetToDefaults() override;
    bool isParameterInfoDynamic(int index) override { return index == MiniCloneParameters::kModWheelParameter; }
    // One sub-block; spans longer than the prepared block are rendered in pieces.
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;
    // A stolen voice fades out over 50 ms instead of leaving at once.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;
    // Leaves at once.
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override;
    void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick) override;

    // What tests read.
    bool playsNotes() const { return poolFits; }
    int getVoiceLimit() const { return voiceCount; }
    float getLfoIncrement() const { return lfo.increment; }
    float getOscRatio(int k) const { return oscRatio[k]; }
    float getOscRange(int k) const { return oscRange[k]; }
    float getUnisonDetune() const { return unisonDetune; }
    float getBendSemitones() const { return bendSemitones; }
    const NotePriorityList& getNotePriority() const { return notePriority; }
    std::size_t getWorkBufferSize() const { return lfoBuffer.size(); }
    static Voice* stateOf(Z5Voice* voice) { return VoiceState::of(voice); }

private:
    void apply(int index, float v);
    float param(int index) const { return values[index]; }
    void updateLfoIncrement();
    void updateOsc2Ratio();
    void updateOsc3Ratio();
    void updateFeedback();
    void forwardBendRange(int patchIndex, float v);
    bool startNote(const Z5MidiEvent& message, float detune);
    bool legatoTakeover(const Z5MidiEvent& message, Z5Voice* voice);
    void noteOff(int key, bool dispatching);
    void fadeOut(Z5Voice* voice, float milliseconds);
    void renderSpan(float* left, float* right, std::int64_t n, std::uint64_t* flags);

    // The voice's own operations (MiniCloneVoice.cpp).
    void startVoiceState(Z5Voice* header, Voice& v, int delay, float previousFrequency, float previousKey,
                         float detune, const Z5MidiEvent& note);
    void setNote(Voice& v, float previousFrequency, float previousKey, float detune, const Z5MidiEvent& note,
                 bool fresh);
    void updatePitch(Voice& v) const;
    void applyLegatoChange(Z5Voice* header, Voice& v, const Z5MidiEvent& note, int delay, bool restart);
    void releaseVoice(Z5Voice* header, Voice& v);
    void refreshTargets(Voice& v, bool snap) const;
    void controlTick(Voice& v) const;
    // False once the amplitude envelope has finished.
    bool renderVoice(Z5Voice* header, Voice& v, float* left, float* right, std::int64_t n, std::int64_t position);
    void renderVoiceChunk(Z5Voice* header, Voice& v, float* left, float* right, std::int64_t m, std::int64_t position,
                          const float* noise, bool& finished);

    vqParameterInfo parameterTable[kParameterCount];
    InstanceDescriptors switched;
    std::uint64_t mark;
    bool poolFits = false;
    float sampleRate = vqStreamInfo::kDefaultSampleRate;
    std::int32_t voiceCount = 1;
    bool unison = false;
    bool retriggerMode = false;
    bool voicesChanged = false;
    float glideTime = 0.01f;
    std::int32_t glideMode = 0;
    float lfoScale = 2.0f, lfoOffset = -1.0f;
    float globalPitchRatio = 1.0f;
    float oscRatio[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float oscRange[4] = { 1.0f, 1.0f, 1.0f, 0.0f };
    std::int32_t oscShape[3] = {};
    float oscModulationOff[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float filterModulationOn = 0.0f, vcaModulationOn = 0.0f;
    std::int32_t modSource[2] = {};
    RampEnvelopeSettings ampEnvelopeSettings{};
    RampEnvelopeSettings filterEnvelopeSettings{};
    Z5Patch* patch = nullptr;
    NotePriorityList notePriority;
    float bendIncrement = 1.0f / vqStreamInfo::kDefaultSampleRate;
    float bendSemitones = 0.0f;
    float unisonDetune = 0.001f;
    bool sustainPedal = false;
    float modWheelAmount = 0.0f;
    float mixerLevel[4] = {};
    float filterSetting[4] = {};
    float gain[4] = {};
    float keyTrack = 0.0f;
    float lastFrequency = 0.0f;
    std::uint8_t lastNote = 0;
    Lfo lfo;
    std::vector<float> lfoBuffer, ampEnvelopeBuffer, filterEnvelopeBuffer, noiseBuffer;
};

} // namespace Ysk::Z5M
