#pragma once
// A polyphonic electric piano: each note is a decaying tine with a hammer peak or soft attack, an
// optional bell partial and optional stereo hammer noise, heard through a pickup model that mixes
// electrostatic and magnetic responses; with the sustain pedal, a smoothed master gain and an
// embedded tremolo or auto-pan. Its voices live in the patch's pool. Created by the patch host's
// part factory inside a patch; every call runs on the patch's audio thread, getParameterInfo on any.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ysk::Z5M {

class VintageTremolo;

class ElectricPianoModel : public DAXVoiceManagedDSP {
public:
    static constexpr std::int32_t kVoiceTag = 22;
    static constexpr int kParameterCount = 34;
    enum Parameter {
        kPickupType = 0, kPickupHeight, kPickupDistance, kPickupClip, kPickupKeytrack, kDecay, kDecayKeytrack,
        kAttack, kAttackMode, kRelease, kBellOn, kBellTune, kBellKey2Tune, kBellDecay, kBellMix, kBellPUMix,
        kBellKeytrack, kNoiseOn, kNoiseAttack, kNoiseDecay, kNoiseFreq, kNoiseRand, kNoiseFreqKeytrack, kNoiseMix,
        kPolyphony, kVeloToLevel, kVeloToCharacter, kAttackVelo, kMasterLevel, kTremoloBypass, kTremoloDepth,
        kTremoloSync, kTremoloRate, kTremoloMode
    };
    static constexpr std::uint32_t kVoiceListId = fourCharCode("MrVc");
    // Noise comes from four shared slots of this many samples per channel.
    static constexpr int kNoiseSlots = 4;
    static constexpr int kNoiseFrames = 20000;
    static constexpr int kMaxVoiceList = 16;
    // Voice states beside the pool's kStarted: released, and held by the pedal.
    static constexpr std::int32_t kReleasedState = 1;
    static constexpr std::int32_t kPedalState = 2;

    class vqParameterAttack : public vqParameterTypeFloat {
    public:
        vqParameterAttack() : vqParameterTypeFloat(nullptr, nullptr, 0.0f, 100.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };
    class vqParameterPUMix : public vqParameterTypeFloat {
    public:
        vqParameterPUMix() : vqParameterTypeFloat(nullptr, nullptr, 0.0f, 100.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };

    // The state of one note, kept in its pool block after the voice header.
    struct Note {
        std::int32_t startDelay = 0;
        std::int32_t key = 0;
        float phase = 0.5f, increment = 0.0f, ratioTarget = 1.0f, ratio = 1.0f;
        float amplitude = 0.0f, decay = 0.0f;
        std::int32_t hammerMode = 0;
        float peak = 1.0f, peakDecay = 1.0f, ramp = 1.0f, rampStep = 0.0f;
        float bellPhase = 0.0f, bellIncrement = 0.0f, bellAmplitude = 0.0f, bellDecay = 0.0f;
        float bellDry = 0.0f, bellPickup = 0.0f;
        bool bellActive = false;
        float o0 = 0.0f, o1 = 0.0f, q0 = 1.0f, q1 = 1.0f, w0 = 0.0f, w1 = 0.0f, previous0 = 0.0f, previous1 = 0.0f;
        float character = 1.0f, levelFactor = 1.0f, levelTarget = 0.0f, level = 0.0f;
        bool gate = false;
        float drive = 0.1f, compensation = 1.0f;
        bool noiseActive = false;
        float noiseLevel = 0.0f, noiseEnvelope = 0.0f, noiseDecay = 0.0f, noiseRamp = 1.0f, noiseRampStep = 0.0f;
        float noiseFilter = 0.0f, noiseLeft = 0.0f, noiseRight = 0.0f;
        float holdPhase = 0.0f, holdRate = 0.0f, holdValue = 1.0f;
    };
    using NoteState = PooledVoiceState<Note>;

    // parent must be the enclosing patch for the piano to play.
    ElectricPianoModel(vqDSP_Parent* parent, vqStreamInfo* info);
    ~ElectricPianoModel() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    // A patch event, or a raw 0x80, 0x90 or 0xB0 message of three bytes.
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    // The declared defaults, with everything derived from them.
    void resetToDefaults() override;
    bool isParameterInfoDynamic(int index) override { return index == kTremoloDepth || index == kTremoloRate; }
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;
    // The patch's voice manager takes a voice away: its queued start is dropped and its grant ends.
    void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick) override;

    // What tests read of the engine.
    int getPolyphony() const { return polyphony; }
    bool playsNotes() const { return poolFits; }
    bool isPedalDown() const { return pedal; }
    float getReleaseCoefficient() const { return releaseCoeff; }
    VintageTremolo* getTremolo() const { return tremolo.get(); }
    // The shares of the two pickup lanes of the last block rendered (sum of |weight × difference|).
    float getLaneEnergy(int lane) const { return laneEnergy[lane]; }

    // The tremolo's observer calls it when the tremolo switches its rate between Hz and divisions.
    void tremoloRateTypeChanged();

private:
    void derive(int index, float v);
    void reapply(int index) { derive(index, values[index]); }
    void applyBellLevels();
    void applyTremoloDepth();
    void startNote(Z5Voice* voice, int key, int velocity, int delay);
    void noteOff(int key, bool pedalHeldOnly);
    void renderChunk(float* left, float* right, std::int64_t n, std::uint64_t* flags);
    // False once the voice has finished.
    bool renderNote(Z5Voice* voice, Note& note, float* left, float* right, std::int64_t n, bool readsNoise);
    float decayFor(int key) const;

    std::unique_ptr<VintageTremolo> tremolo;
    vqParameterInfo table[kParameterCount];
    InstanceDescriptors switched;
    bool poolFits = false;

    float rate = 44100.0f;
    float pickupType = 0.0f, attackHardness = 0.5f, peakDecayCoeff = 1.0f, releaseCoeff = 1.0f;
    float bellDry = 0.0f, bellPickup = 0.0f, bellKeytrack = 0.0f, bellTuneKeytrack = 1.0f, bellDecayCoeff = 1.0f;
    int bellTune = 30;
    float noiseLevel = 0.0f, noiseAttack = 0.0f, noiseDecayCoeff = 1.0f, noiseFrequency = 0.8f, noiseRandom = 0.0f;
    float noiseKeytrack = 0.5f;
    float veloToLevel = 0.3f, veloToCharacter = 1.0f, attackVelocity = 0.0f;
    float bendRatio = 1.0f, volume = 1.0f;
    bool pedal = false;
    std::int32_t changeCounter = 0;
    int polyphony = 0;
    bool polyphonyChanged = false;
    bool voiceList = false;
    float masterGain = 0.0f, masterTarget = 0.0f, gainCoeff = 0.0f;
    int noiseSlot = 0;
    std::vector<float> noiseBuffers[2];
    float laneEnergy[2] = {};
};

} // namespace Ysk::Z5M
