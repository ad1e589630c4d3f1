#pragma once
// The shared engine of the patch host's sample and oscillator instruments: 192 parameters after
// the subclass's own (zones, mono and legato, glide, filter, two envelopes, LFO 3 and 4, the
// sixteen-row modulation matrix), MIDI, pedals, control smoothing and the start, release and
// stealing of voices taken from the patch's pool. A subclass starts its voices and renders them.
// setData, getData and getParameterInfo on the owner's thread; process, handleMidi and
// setParameter on the audio thread, without allocation.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/modulation/EnvelopeParams.h"
#include "dsp/blocks/notes/KeyRange.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/blocks/modulation/ModulatorParams.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5PatchControls.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/z5synth/Z5SynthVoice.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

class Z5Synth : public vqDSP, public Z5VoiceUser {
public:
    static constexpr int kBlockCount = 192;
    static constexpr int kBlockVisible = 186;
    static constexpr int kControlPeriod = 32;
    static constexpr float kInverseControlPeriod = 1.0f / 32.0f;
    static constexpr float kSemitoneLog = 0.057762265f; // ln 2 / 12
    static constexpr int kTextBlocks = 4;
    static constexpr int kNoOneShot = 999;

    // Indices relative to the block's base.
    enum Index {
        kMidiMute = 0, kKeyLow, kKeyLowFade, kKeyHigh, kKeyHighFade, kVelLow, kVelLowFade, kVelHigh,
        kVelHighFade, kMono, kMonoMode, kLegato, kKeyPoly, kMaxPoly, kPriority, kUnisonVoices, kUnisonDetune,
        kUnisonPan, kDelaySync, kDelay, kOctave, kSemitones, kCents, kPitchKeytrack, kPitchBendOn, kGlideMode,
        kGlideTime, kFilterMode, kCutoff, kResonance, kFilterKeytrack, kFilterRootKey, kFilterVelSens,
        kFilterEnvDepth, kFilterEnvInvert, kFiltEnvOn,
        kFilterEnvelope = 36,
        kLevel = 58, kPan = 59,
        kAmpEnvelope = 60,
        kRedamper = 82, kOverlap = 83, kOneShot = 84, kOneShotAbove = 85,
        kLfo3 = 86, kLfo4 = 96,
        kRows = 106,
        kMod3Name = 186, kMod3Data, kMod4Name, kMod4Data, kFiltEnvName, kAmpEnvName,
    };
    static constexpr int kEnvelopeMembers = 22;
    static constexpr int kEnvelopeSync = 21;
    static constexpr int kLfoMembers = ModulatorParams::kParameterCount;
    enum GlideMode { kGlideOff = 0, kGlideLegato = 1, kGlideOn = 2 };
    // The destination a subclass adds after the matrix's own.
    static constexpr int kSubclassDestination = ModMatrix::kDestinationCount;
    static constexpr std::uint8_t kKillVelocity = 128;

    Z5Synth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Z5Synth() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    // Control smoothing and the part LFOs' phase, then each voice through renderVoice.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    // At the part's voice limit: the fast stop instead of a cut.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    virtual const vqParameterType* getRowParameterType(int rowIndex);
    virtual float* getSubclassDestination(Z5Voice* voice, int index);
    virtual void startVoice(const Z5MidiEvent& note, bool glide) = 0;
    virtual void stopVoiceFast(Z5Voice* voice);

    // The shared voice state of one of this instrument's voices (inside the subclass's state).
    virtual Z5SynthVoice* synthVoiceOf(Z5Voice* voice) = 0;

    // Read by the voices and the tests.
    int getBase() const { return base; }
    std::int32_t getChangeCounter() const { return changeCounter; }
    std::int32_t getSettingsCounter() const { return matrix.getChangeCounter() + settingsCounter; }
    const ModMatrix& getMatrix() const { return matrix; }
    const Z5PatchControls& getControls() const { return *controls; }
    int getTranspose() const { return transpose; }
    bool isMono() const { return mono; }
    int getKeyPoly() const { return keyPoly; }
    int getGlideMode() const { return glideMode; }
    float getGlideCoefficient() const { return glideCoefficient; }
    float getGlobalPitch() const { return pitch; }
    float getPitchKeytrack() const { return pitchKeytrack; }
    float getPanOffset() const { return panOffset; }
    float getLevelTarget() const { return levelWithExpression; }
    float getSmoothedLevel() const { return smoothedLevel; }
    float getResonance() const { return resonance; }
    float getDelayValue() const { return delay; }
    bool getSustainDown() const { return sustainDown; }
    float getSampleRate() const { return sampleRate; }
    const NotePriorityList& getPriorityList() const { return priority; }

protected:
    // The subclass's table: its visible rows, then its hidden ones; the block goes between them.
    void declareSynthParameters(const vqParameterInfo* own, int ownVisible, int ownTotal);
    // Every visible parameter again from its stored value (a subclass's prepare ends with this).
    void reapplyParameters();
    // Adds one voice's block to the outputs; false when the voice has ended (the base frees it).
    virtual bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames) = 0;
    // Frees a voice whose render reported its end.
    void endVoice(Z5Voice* voice);
    // The voice's alternate source value for the next started note.
    float nextAlternate();

    int base = 0;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    Z5Patch* patch = nullptr;
    // Set by the subclass once it knows its pool's blocks hold its voices.
    bool poolFits = false;

private:
    friend struct Z5SynthVoice;

    void setBlockParameter(int rel, float value);
    int stepOf(int rel, float value);
    void recomputePitch();
    void applyCutoff();
    void applyFilterDepth();
    void applyMono();
    void applyGlideMode();
    void applyGlideTime();
    void applyPan();
    float stored(int rel) const { return values[base + rel]; }
    float zoneGain(const Z5MidiEvent& note) const;
    bool noteOn(const Z5MidiEvent& note);
    void noteOff(int key, int velocity, bool raw, bool kill);
    void controller(int number, int value);
    void releasePedal(float releaseValue);
    void sostenuto(bool down);
    static bool readsAsRelease(float releaseValue);

    std::int32_t changeCounter = 0;
    std::int32_t settingsCounter = 0;
    float cutoffBase = 0.0f;
    Z5PatchControls defaultControls;
    const Z5PatchControls* controls = &defaultControls;
    KeyRange keyZone;
    KeyRange velocityZone;
    std::int32_t keyPoly = 0;
    std::int32_t glideMode = kGlideOff;
    bool mono = false;
    bool legato = false;
    bool midiMute = false;
    bool delaySync = false;
    bool filterEnvelopeOn = true;
    float delay = 0.0f;
    float glideCoefficient = 1.0f;
    float pitch = 0.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float filterKeytrack = 1.0f;
    float rootTerm = 0.0f;
    float filterVelocitySensitivity = 0.0f;
    float filterEnvelopeDepth = 0.0f;
    float level = 0.25f;
    float levelWithExpression = 0.25f;
    float panOffset = 0.0f;
    std::int32_t oneShotAbove = kNoOneShot;
    EnvelopeParams ampParams;
    EnvelopeParams filterParams;
    ModulatorParams* lfo1 = nullptr;
    ModulatorParams* lfo2 = nullptr;
    ModulatorParams lfo3;
    ModulatorParams lfo4;
    ModulatorParams fallbackLfo;
    std::vector<char> texts[kTextBlocks];
    ModMatrix matrix;
    float pitchKeytrack = 1.0f;
    float fineTune = 0.0f;
    float messagePitch = 0.0f;
    float bend = 0.0f;
    std::int32_t transpose = 0;
    bool pitchBendOn = true;
    float smoothedCutoff = 0.0f;
    float smoothedDepth = 0.0f;
    float smoothedLevel = 0.0f;
    float smoothedPan = 0.0f;
    float smoothedModWheel = 0.0f;
    float smoothedPressure = 0.0f;
    bool smoothing = false;
    float lastNotePitch = 0.0f;
    float modWheel = 0.0f;
    float breath = 0.0f;
    float wheel3 = 0.0f;
    float foot = 0.0f;
    float expression = 1.0f;
    float sustainValue = 0.0f;
    float softPedal = 0.0f;
    float channelPressure = 0.0f;
    float bendValue = 0.0f;
    bool sustainDown = false;
    bool sostenutoDown = false;
    std::bitset<128> sostenutoSet;
    NotePriorityList priority;
    float alternateSign = 1.0f;
    // This instance's descriptors: the subclass's rows and the block in index order; the types
    // that follow other settings are switched here, never in a shared table.
    std::vector<vqParameterInfo> descriptors;
};

} // namespace Ysk::Z5M
