#pragma once
// Up to four harmony voices for a sung line: each voice tracks the singer's pitch and replays it
// at its own interval (diatonic in the key and scale, a fixed number of semitones, or a fixed
// note), with its own level, pan, formant shift and delay (free or synced to the tempo). The sum
// can pass three peaking bands and is mixed with the lead. MIDI notes sent to it are tracked as a
// triad whose name is offered for display. The owner's audio thread; descriptor queries from any
// thread; getData reads what the audio thread wrote.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/delay/CrossfadeDelay.h"
#include "dsp/blocks/notes/HeldNotes.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/vocal/AutoTuneVoice.h"
#include "dsp/effects/vocal/PitchAnalysisRings.h"

#include <array>
#include <cstdint>

namespace Ysk::Z5M {

class VocalHarmonizer : public Z5Effect, public AutoTuneVoiceUser {
public:
    static constexpr int kVoices = 4;
    enum Parameter {
        kRange = 0, kKey, kScale, kTimeHumanize, kTuneHumanize, kSmooth, kReference, kSync, kRootOctSplit, kLeadVol,
        kHarmVol, kOn1, kMode1 = kOn1 + kVoices, kNote1 = kMode1 + kVoices, kVol1 = kNote1 + kVoices,
        kPan1 = kVol1 + kVoices, kFormant1 = kPan1 + kVoices, kDelay1 = kFormant1 + kVoices,
        kEQOn = kDelay1 + kVoices, kEQHigh, kEQHighF, kEQMid, kEQMidF, kEQLow, kEQLowF
    };
    enum Mode { kScaleMode = 0, kChromaMode, kFixedMode };
    static constexpr int kNumParameters = 46;
    static constexpr float kRingSeconds = 0.4f;
    static constexpr float kMaxDelaySeconds = 3.0f;
    static constexpr int kMaxHalvings = 64;
    static constexpr float kHumanizePeriods[kVoices] = { 2.0f, 3.0f, 4.0f, 1.5f };
    static constexpr std::uint32_t kChordId = fourCharCode("gTxt");
    static constexpr std::uint32_t kTuneId = fourCharCode("tune");
    static constexpr int kChordTextBytes = 16;
    static constexpr float kReferenceOffset = 60.0f; // semitones
    static constexpr float kA1Divisor = 8.0f;        // the reference over this is A1
    static constexpr int kFixedTop = 59;             // "G#6", in semitones from A1
    static constexpr int kChromaTop = 24;
    static constexpr float kEqQ = 0.8f;
    static constexpr float kEqSmoothing = 0.2f;
    static constexpr float kEqSnapBelow = 1e-6f;
    static constexpr float kControlSeconds = 0.001f;
    static constexpr float kStateFlush = 1e-20f;
    static constexpr int kBands = 3; // high, mid, low, in the order the harmonies pass them

    static const vqParameterTypeExp* typeSmooth();
    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeScaleNotes();
    static const vqParameterTypeString* typeChromaNotes();
    static const vqParameterTypeString* typeFixedNotes();
    static const vqParameterTypeSquared* typeDelay();
    static const vqParameterTypeString* typeTempoDelays();
    static const vqParameterTypePan* typePan();
    static const vqParameterTypeFloat* typeFormant();
    static const vqParameterTypeFloat* typeEqGain();
    static const vqParameterTypeFloat* typeEqHighFrequency();
    static const vqParameterTypeFloat* typeEqMidFrequency();
    static const vqParameterTypeFloat* typeEqLowFrequency();

    VocalHarmonizer(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void idle() override {}
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    float targetFrequency(int voiceIndex, bool voiced, float frequency, float periodMs) override;

    int getInterval(int voice) const { return interval[static_cast<std::size_t>(voice)]; }
    int getMode(int voice) const { return mode[static_cast<std::size_t>(voice)]; }
    float getDelaySamples(int voice) const { return delaySamples[static_cast<std::size_t>(voice)]; }
    float getGainLeft(int voice) const { return gainLeft[static_cast<std::size_t>(voice)]; }
    float getGainRight(int voice) const { return gainRight[static_cast<std::size_t>(voice)]; }
    float getCurrentShift(int voice) const { return currentShift[static_cast<std::size_t>(voice)]; }
    int getRootSplit() const { return rootSplit; }
    const AutoTuneVoice& getVoice(int voice) const { return voices[static_cast<std::size_t>(voice)]; }

private:
    void updateVoiceGains(int voice);
    void updateDelay(int voice);
    void refreshChord();
    void controlEq(bool reset);
    void updateTail();

    std::array<AutoTuneVoice, kVoices> voices;
    CurrentOrLastTriad chordTracker;
    std::int32_t chordIndex = 0;
    char chordName[kChordTextBytes] = {};
    PitchAnalysisRings rings;
    std::array<CrossfadeDelay, kVoices> delays;
    std::int32_t rangeStep = 2;
    bool rangeDirty = true;
    float tuneValue = 0.0f;
    float deviation = 0.0f;
    float reference = 440.0f;
    std::int32_t key = 7;
    std::int32_t scale = 1;
    float smoothTime = 31.6f;
    float sustainTime = 80.0f;
    float harmGainTarget = 0.49f, harmGain = 0.49f;
    float leadGainTarget = 1.0f, leadGain = 1.0f;
    float eqMixTarget = 0.0f, eqMix = 0.0f;
    bool sync = true;
    std::int32_t rootSplit = 7;
    std::array<std::int32_t, kVoices> mode{};
    std::array<std::int32_t, kVoices> interval{};
    std::array<float, kVoices> currentShift{};
    std::array<float, kVoices> noteTime{};
    std::array<float, kVoices> delaySamples{};
    std::array<float, kVoices> gainLeft{};
    std::array<float, kVoices> gainRight{};
    float samplesPerBeat = 0.0f;
    // EQ: the left sections and the right ones with their coefficients; gain (linear) and
    // frequency per band, target and smoothed.
    std::array<Biquad, kBands> eqLeft{};
    std::array<Biquad, kBands> eqRight{};
    std::array<float, kBands> eqGainTarget{}, eqGain{}, eqFrequencyTarget{}, eqFrequency{};
    std::int32_t controlCountdown = 1;
    std::int32_t controlPeriod = 1;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
