#pragma once
// A monophonic analogue-style instrument on the template core: one voice of saw, pulse, sub and
// noise into the oversampled resonant low-pass, an envelope or a declicked gate on the VCA, a
// global LFO that can also trigger the envelope, an arpeggiator, a 128-step note sequencer and a
// lo-fi output stage. Arpeggiator and sequencer run once per block from serviceVoices and play
// through the handled-note queue. Created by the patch host's part factory. Threads as
// Z5DaxSynthBase: parameter changes from other threads are applied at the next process on the
// audio thread (so the envelope re-timing and the sequence edits happen there); idle runs on the
// patch's editing thread and defers likewise.

#include "dsp/base/parameters/ParameterNameStore.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/StepSequencer.h"
#include "dsp/instruments/base/template/Z5DaxArpeggiatedSynth.h"
#include "dsp/instruments/sh101/Sh101Lfo.h"
#include "dsp/instruments/sh101/Sh101OutputStage.h"
#include "dsp/instruments/sh101/Sh101VoiceCore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M::SH101 {

// Created 32-byte aligned, as the part factory makes every instrument of this size.
class alignas(32) Sh101 : public Z5DaxArpeggiatedSynth<64, 0> {
public:
    static constexpr std::int32_t kVoiceTag = 25;
    static constexpr int kParameterCount = 452;
    static constexpr int kSequenceSteps = 128;
    using Sequencer = Midi::StepSequencer<kSequenceSteps, 1>;
    enum Parameter {
        kOutputVolume = 0, kGlobalTranspose, kModWheelLfoAmount, kPortamentoMode, kPortamentoTime, kLfoShape,
        kLfoSync, kLfoSpeed, kLfoPitchModulationAmount, kVcoRange, kPulseWidth, kPulseWidthModulationSource,
        kOscSaw, kOscPulse, kSubType, kSubLevel, kNoiseLevel, kVcfCutoff, kVcfReso, kVcfEnvAmount,
        kVcfModAmount, kVcfKeyboardAmount, kVcaMode, kVcaEnvTrig, kEnvAttack, kEnvDecay, kEnvSustain,
        kEnvRelease, kReserved1, kReserved2, kReserved3, kArpeggiatorUp, kArpeggiatorDown, kArpeggiatorUpDown,
        kArpeggiatorGate, kArpeggiatorHold, kArpeggiatorOctaves, kStepSequencerRecord, kStepSequencerPlayback,
        kStepSequencerClear, kStepSequencerTimeShiftLeft, kStepSequencerTimeShiftRight,
        kStepSequencerCurrentStep, kStepSequencerNumPlaybackSteps, kStepSequencerTie, kStepSequencerLegato,
        kStepSequencerRest, kStepSequencerTranspose, kStepSequencerClockSource, kStepSequencerStepSpeed,
        kStepSequencerSwing,
        kFirstStepNote = 51,
        kFirstStepGate = kFirstStepNote + kSequenceSteps,
        kFirstStepEnable = kFirstStepGate + kSequenceSteps,
        kStepSequencerLocked = kFirstStepEnable + kSequenceSteps, // 435
        kFrontPanelColor, kLofiOnOff, kDecimatorAmount, kBitCrushAmount, kLofiDryWet,
        kFirstReserved // 441 .. 451
    };
    enum TriggerMode : std::int32_t { kTriggerLfo = 0, kTriggerGate = 1, kTriggerGateAndTrig = 2 };
    enum PwmSource : std::int32_t { kPwmEnv = 0, kPwmManual = 1, kPwmLfo = 2 };
    static constexpr int kDefaultWorkFrames = 512;
    static constexpr float kDefaultRate = 44100.0f;
    static constexpr int kMaxPieces = 64; // LFO-trigger pieces kept for inspection per block
    static constexpr int kMomentaryCount = 5;
    static constexpr int kMomentary[kMomentaryCount] = {kStepSequencerTie, kStepSequencerRest, kStepSequencerClear,
                                                        kStepSequencerTimeShiftLeft, kStepSequencerTimeShiftRight};

    class Voice : public Z5DaxSynthVoiceBase {
    public:
        void startNote(const Z5MidiEvent& note) override;
        void retrigger(const Z5MidiEvent& note) override;
        void legato(const Z5MidiEvent& note) override;
        void changeNote(const Z5MidiEvent& note) override;
        void release(const Z5MidiEvent& noteOff) override;
        void fastRelease() override;
        bool render(float* left, float* right, std::int64_t numFrames) override;
        float getLevel() const override { return core.level; }

        const Sh101VoiceCore& getCore() const { return core; }

    private:
        friend class Sh101;
        // Trigger mode "Lfo": a new note restarts the LFO cycle and, while the envelope is
        // open, climbs again from where it stands.
        void restartLfoCycle();

        Sh101* owner = nullptr;
        Sh101VoiceCore core;
    };

    Sh101(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Sh101() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void idle() override;
    bool isParameterInfoDynamic(int index) override;
    // Blocks longer than the work buffers are rendered in pieces of at most their size.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void batchApplying(std::vector<float>& batch) override;
    void postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void applyParameter(int index, float value) override;
    void switchDescriptors(int index, float value) override;
    bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override;
    void resetControllers() override;
    void pitchBend(const Z5MidiEvent& message) override;
    void onTempoChange() override;
    // A note of the arpeggiator or the sequencer; the shown step follows the sequencer.
    void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float stepValue) override;
    using Z5DaxHandledSynth::noteOn;

    // Test access.
    const Voice& getSh101Voice(int i) const { return voices[static_cast<std::size_t>(i)]; }
    const Sequencer& getSequencer() const { return sequencer; }
    const Sh101Lfo& getLfo() const { return lfo; }
    const Sh101VoiceControls& getControls() const { return controls; }
    std::size_t getWorkFrames() const { return workFrames; }
    float getSampleRate() const { return rate; }
    // Where the last rendered span in trigger mode "Lfo" was cut (sample counts from its start).
    int getPieceCount() const { return pieceCount; }
    int getPieceEnd(int i) const { return pieceEnds[static_cast<std::size_t>(i)]; }

private:
    friend class Voice;
    float p(int index) const { return readValue(index); }
    bool on(int index) const { return readValue(index) > 0.5f; }
    int stepOf(int index, float value) const;
    // Stores, reports and applies at once (the buffered copy only while a batch is open).
    void setOwn(int index, float value);
    // A pressed key records a step and, while the sequencer follows the host, transposes it
    // instead of playing.
    bool keyPressed(const NoteMessage& note) override;
    // The sequencer's block while the arpeggiator is off.
    void serviceWithoutArp(std::int32_t numFrames) override;
    // Sh101's own rows skip switchDescriptors and the pending mark.
    void writeOwnRow(int index, float value) override { setOwn(index, value); }
    // The wheel is no row here: it scales the LFO amount directly.
    void modWheelMoved(float position) override { modWheel = position; }
    void showCurrentStep();
    void buildTable();
    void updateLfoRate();
    void updateStepLength();
    void setStepLength(std::int32_t samples);
    void updateArpMode();
    void updateSequencerMode();
    void routePulseWidth();
    void updateNoiseLevel();
    // The sections of applyParameter; each answers whether `index` is one of its rows.
    bool applyControlParameter(int index, float value, int s);
    bool applyOscillatorParameter(int index, float value, int s);
    bool applyFilterParameter(int index, float value);
    bool applyAmplifierParameter(int index, float value, int s);
    bool applyArpeggiatorParameter(int index, float value, int s, bool isOn);
    bool applySequencerModeParameter(int index, bool isOn);
    void applySequencerStepParameter(int index, float value, int s, bool isOn);
    void recordStep(std::int32_t note, std::int32_t velocity);
    void markOrShowStep(bool tie);
    void rotateSteps(bool left);
    void relocate();
    template <typename F>
    void forVoices(F&& f);

    ParameterNameStore names;
    vqParameterInfo table[kParameterCount];
    InstanceDescriptors switched;
    std::array<Voice, kVoices> voices;
    Sh101VoiceControls controls;
    float rate = kDefaultRate;
    float bendValue = 0.0f;
    float modWheel = 0.0f;
    std::int32_t triggerMode = kTriggerGate;
    std::int32_t pwmSource = kPwmManual;
    Sequencer sequencer;
    Sh101Lfo lfo;
    Sh101OutputStage output;
    std::vector<float> lfoBuffer, envelopeBuffer, noiseBuffer;
    std::size_t workFrames = 0;
    std::int32_t stepLength = Sequencer::kDefaultStepLength;
    // A momentary control applied on the audio thread waits here until idle drops it, so that
    // idle never drops one the engine has not acted on yet.
    std::array<std::atomic<bool>, kMomentaryCount> momentaryFired{};
    std::array<int, kMaxPieces> pieceEnds{};
    int pieceCount = 0;
};

} // namespace Ysk::Z5M::SH101
