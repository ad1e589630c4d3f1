#pragma once
// One sounding note of AnaloguePoly, kept in its pooled voice block after the Z5Voice header:
// its life (start, retrigger, release, kill, end), its millisecond control tick (glide, the three
// envelopes, the two LFOs with fades, the modulation bus and routes) and its per-sample audio path
// (oscillators, equaliser, mixer, drive, filter, amplifier, doubler, stereo output). Audio thread.

#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Voice.h"
#include "dsp/instruments/analoguepoly/ShapeOscillators.h"

#include <cstdint>

namespace Ysk::Z5M {

class AnaloguePoly;

// The first-order antiderivative average of a hard clip at ±limit between consecutive inputs.
struct PolySmoothClipper {
    float sign = 1.0f, previous = 0.0f;
    float process(float t, float limit);
};

struct AnaloguePolyVoice {
    static constexpr int kBusSize = 14;
    static constexpr int kEnv3Targets = 10;
    static constexpr std::int32_t kHeld = 4;
    static constexpr std::int32_t kSustained = 2;
    static constexpr std::int32_t kReleased = 1;
    static constexpr float kSilence = 1e-6f;

    struct Envelope {
        float value = 0.0f, threshold = 1.0f, target = 0.0f;
        const float* coefficient = nullptr;
        bool attacking() const { return threshold < 2.0f; }
    };
    struct VoiceLfo {
        float value = 0.0f, phase = 0.0f;
        std::int32_t randomIndex = 0;
        bool sync = false;
        std::int32_t shape = 0;
        bool fading = false;
        float fadeLevel = 1.0f, fadeStep = 0.0f, fadeTarget = 1.0f;
        std::int32_t driftCountdown = 0;
        float driftCurrent = 0.0f, driftPrevious = 0.0f, driftCounter = 0.0f;
    };

    // Builds the note: the block holds a fresh state (PooledVoiceState::reset) on entry.
    void start(Z5Voice* header, const Z5MidiEvent& message, AnaloguePoly* engine, int delay, float glideSource,
               int doublerSlot);
    void retrigger(const Z5MidiEvent& message, int delay, bool restart);
    void release();
    void kill();
    // A synced LFO takes its phase from the song position (beats from the bar start).
    void resyncLfo(int lfo, double position, float beats);
    // Adds n frames; false once the note has finished.
    bool render(float* left, float* right, std::int64_t n);

    // What tests read of the note.
    float fadeLevel(int lfo) const { return lfo == 0 ? lfo1.fadeLevel : lfo2.fadeLevel; }
    float envelope3() const { return env3; }
    float envelope2() const { return env2.value; }
    float increment1() const { return inc1[0]; }
    float increment2() const { return inc2; }
    float lfoPhase(int lfo) const { return lfo == 0 ? lfo1.phase : lfo2.phase; }
    float lfoValue(int lfo) const { return lfo == 0 ? lfo1.value : lfo2.value; }

    Z5Voice* header = nullptr;
    AnaloguePoly* engine = nullptr;
    std::int32_t key = 0;
    std::int32_t startDelay = 0;
    std::int32_t retriggerDelay = 0;
    Z5MidiEvent retriggerMessage;
    bool retriggerRestart = false;
    bool retriggerQueued = false;
    std::int32_t doublerSlot = -1;
    float pressure = 0.0f;
    float pitch = 0.0f; // P, the glide state

private:
    void setupNote(const Z5MidiEvent& message);
    void startEnvelopes(bool fromCurrent);
    void startLfos();
    void setupDoubler(const Z5MidiEvent& message, bool clear);
    float velocityLevel() const;
    void tick();
    void tickLfo(VoiceLfo& lfo, float rawRate, bool second);
    void renderSample(float* left, float* right);
    void runRetrigger();

    std::int32_t samplesPerTick = 44, tickCountdown = 1, pitchCountdown = 1;
    float smoothing = 1.0f / 44.0f, levelSmoothing = 0.2f / 44.0f;
    bool firstTick = true, firstSample = true;

    float targetPitch = 0.0f, bendState = 0.0f, velocity = 0.0f, velocityDb = 0.0f, noteGain = 1.0f;
    Envelope env1, env2;
    float env3 = 0.0f;
    std::int32_t env3Stage = 0;
    float env3Time = 0.0f, env3ReleaseStart = 0.0f;
    std::int32_t env3Dest = 0;
    float env3Values[kEnv3Targets] = {};
    VoiceLfo lfo1, lfo2;
    float bus[kBusSize] = {};
    float lfoGain = 0.0f;

    // Smoothed copies.
    float lfo1Depth = 0.0f, modDepth = 0.0f, lfo2Depth = 0.0f, osc1Pitch = 0.0f, osc2Pitch = 0.0f;
    float osc1Base = 0.0f, subBase = 0.0f, osc2Base = 0.0f, osc1EnvShape = 0.0f, osc2EnvShape = 0.0f;
    float envAmount = 0.0f, keytrack = 0.0f, modWheelCutoff = 0.0f, aftertouchCutoff = 0.0f, cutoff = 0.0f;
    float slope = 0.0f, drive = 0.0f, driveBias = 0.0f, width = 0.0f, ampLevel = 0.0f, ampShape = 0.0f;
    float eqDriveState = 1.5f;

    // Handed to the audio path.
    float inc1[QuadShapeOscillator::kCores] = {}, inc2 = 0.0f;
    float osc1ShapeRaw = 0.0f;
    LinearGlide level1, level2, levelSub, levelRing;
    LinearGlide resonator, pole;
    float resonatorCeiling = 1.95f;
    std::int32_t slopeWhole = 0;
    float slopeFraction = 0.0f, damping = 1.0f, inputGain = 1.0f;
    LinearGlide amp, pan;
    float shapeA = 2.0833333f, shapeBias = 0.1f, shapeAmount = 0.0f;
    float eqFrequencyOffset = 0.0f, eqGainTarget = 1.0f, fmDepth = 0.0f;

    // Audio states.
    ShapeOscillator osc1, sub;
    QuadShapeOscillator quad;
    SyncShapeOscillator osc2;
    bool quadOn = false;
    float eqFrequency = 1000.0f, eqFrequencyUsed = 1000.0f, eqGain = 1.0f;
    float eqTarget[5] = {}, eqCurrent[5] = {}, eqStep[5] = {};
    std::int32_t eqStepsDone = 8;
    float eqS1 = 0.0f, eqS2 = 0.0f, eqDc = 0.0f, eqClipPrevious = 0.0f, eqClipGain = 1.5f;
    float fmPrevious = 0.0f, osc1Previous = 0.0f, osc2Previous = 0.0f;
    float mixSmooth = 0.0f;
    PolySmoothClipper mixClipper;
    float p1 = 0.0f, p2 = 0.0f, p3 = 0.0f, p4 = 0.0f, band = 0.0f, low = 0.0f;
    float shapeLow = 0.0f;
    PolySmoothClipper shapeClipper;
    float outputDc = 0.0f;
    // Doubler (its ring is the engine's slot).
    std::int32_t writeIndex = 0;
    float read1 = 0.0f, read2 = 0.0f, fade = 0.0f, fadeStep = 0.0f, limit = 0.0f, jump = 0.0f, readRate = 1.0f;
    bool crossfading = false;
};

} // namespace Ysk::Z5M
