#pragma once
// A polyphonic subtractive instrument: per voice two shape-morphing oscillators (the first
// optionally a five-fold detuned stack), a sub oscillator, ring modulation, an equaliser on
// oscillator 2, a mixer drive, a variable-slope low-pass with resonance, three envelopes, two LFOs
// with fades, modulation and controller routes and a stereo output. Its voices live in the
// patch's pool. Created by the patch host's part factory; every call runs on the patch's audio
// thread, getParameterInfo on any (the switched rows are per-instance copies).

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/analoguepoly/AnaloguePolyVoice.h"
#include "dsp/blocks/notes/NotePriorityList.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

class AnaloguePoly : public DAXVoiceManagedDSP {
public:
    static constexpr int kParameterCount = 74;
    enum Parameter {
        kPolyphony = 0, kGlideAll, kPitchBendRange, kDoubling, kDoublingDetune, kGlideTime, kOsc1Range, kOsc1Fine,
        kOsc1Shape, kOsc1EnvShape, kOsc1Quad, kOsc1QuadDetune, kSubOscShape, kOsc2Range, kOsc2Fine,
        kOsc2MicroDetune, kOsc2Shape, kOsc2EnvShape, kOsc2Sync, kOsc2Phase, kVoiceEQGain, kVoiceEQFreq,
        kVoiceEQKeytrack, kVoiceEQDrive, kMixOsc1, kMixOsc2, kMixSubOsc, kMixRing, kMixDrive, kLpfCutoff, kLpfReso,
        kLpfSlope, kLpfDrive, kLpfEnv, kLpfKey, kEnv1Att, kEnv1Dec, kEnv1Sus, kEnv1Rel, kEnv2Att, kEnv2Dec, kEnv2Sus,
        kEnv2Rel, kEnv3StartLevel, kEnv3AttackTime, kEnv3Slope1, kEnv3Slope2, kEnv3Dest, kLFO1Dest, kLFO1Depth,
        kLFO1DepthFade, kModLfoMode, kModLfoRate, kModLfoShape, kMod1Dest, kMod1Source, kMod1Depth, kMod2Dest,
        kMod2Depth, kLFO2DepthFade, kModLfo2Mode, kModLfo2Rate, kModLfo2Shape, kAmpShape, kAmpLevel, kWidth,
        kVeloDest, kVeloDepth, kVeloDest2, kVeloDepth2, kMWDest, kMWDepth, kATDest, kATDepth
    };
    static constexpr std::uint32_t kVoiceListId = fourCharCode("MrVc");
    static constexpr int kMaxVoices = 10;
    static constexpr int kExpTableSize = 40000;
    // The table covers exponents from −kExpTableOffset in steps of 1 / kExpTableScale.
    static constexpr float kExpTableOffset = 20.0f;
    static constexpr float kExpTableScale = 1000.0f;
    static constexpr int kRandomTableSize = 512;
    static constexpr int kBeatCount = 20;
    static constexpr int kLfoCount = 2;
    using VoiceState = PooledVoiceState<AnaloguePolyVoice>;
    // The doubler ring holds at least this many samples; more at rates above 44.1 kHz.
    static constexpr int kDoublerMinLength = 10000;
    static constexpr int kDoublerMargin = 64;
    // Voice event kinds.
    static constexpr std::int32_t kStartEvent = 16;
    static constexpr std::int32_t kRetriggerEvent = 1001;
    enum LfoShape { kSine = 0, kSquare, kSawUp, kSawDown, kPump, kSampleHold, kDrift };

    // Seconds 0.001..100 on a bipolar squared exponential law (0.316 s at the centre).
    class vqParameterTypeWarpedExp : public vqParameterTypeExp {
    public:
        vqParameterTypeWarpedExp() : vqParameterTypeExp("s", nullptr, 0.001f, 100.0f) {}
        float toPlain(float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    // 0..300 through triangle (its label), saw, square and pulse widths.
    class vqParameterTypePlimsyWave : public vqParameterTypeFloat {
    public:
        explicit vqParameterTypePlimsyWave(const char* label) : vqParameterTypeFloat("", label, 0.0f, 300.0f)
        {
            displayFlag = true;
        }
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };

    // The four amounts of one controller route: velocity routes use amp, cutoff and the two
    // shapes; mod wheel and aftertouch use LFO 1 depth, cutoff and the two shapes.
    struct RouteAmounts {
        float amp = 0.0f, cutoff = 0.0f, lfo1Depth = 0.0f, osc1Shape = 0.0f, osc2Shape = 0.0f;
    };
    struct Lfo {
        bool sync = false;
        float rawRate = 0.0f, increment = 0.0f, phase = 0.0f, beats = 1.0f;
        int shape = kSine;
        int driftPeriod = 20;
        int driftCountdown = 0;
        float driftCurrent = 0.0f, driftPrevious = 0.0f, driftCounter = 0.0f;
        int driftClock = 1;
        int randomIndex = 0;
        float depthFade = 0.5f;
    };

    AnaloguePoly(vqDSP_Parent* parent, vqStreamInfo* info);
    ~AnaloguePoly() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    // A patch event, or a raw 0x80, 0x90, 0xA0, 0xB0 or 0xD0 message of three bytes.
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    void resetToDefaults() override;
    bool isParameterInfoDynamic(int index) override;
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;

    // exp(x) from the shared table, linearly interpolated; the index is kept inside the table.
    static float tableExp(float x);
    // The drift source: a smooth pseudo-random value of the counter, about 0..1.
    static float drift(float counter);
    // Milliseconds between the drift LFO's points at a rate control r (0..1).
    int driftPeriodFor(float r) const;
    static float beatLength(int entry);

    // What the voices and tests read of the engine.
    int getVoiceCount() const { return voiceCount; }
    bool isRetriggerMode() const { return retriggerMode; }
    bool hasMoreVoices() const { return moreVoices; }
    float getSampleRate() const { return rate; }
    float getMiddleC() const { return middleC; }
    float getOsc1Pitch() const { return osc1Pitch; }
    float getOsc2Pitch() const { return osc2Pitch; }
    bool isOsc1Wide() const { return osc1Wide; }
    bool isOsc2Lfo() const { return osc2Lfo; }
    float getOsc1Shape() const { return osc1Shape; }
    float getGlideCoefficient() const { return glideCoeff; }
    float getCutoff() const { return cutoff; }
    float getDamping() const { return damping; }
    const Lfo& getLfo(int i) const { return lfos[i]; }
    const RouteAmounts& getVelocityRoute(int i) const { return velocityRoutes[i]; }
    const RouteAmounts& getModWheelRoute() const { return modWheelRoute; }
    const RouteAmounts& getAftertouchRoute() const { return aftertouchRoute; }
    float getModDepth() const { return modDepth; }
    float getLfo2Depth() const { return lfo2Depth; }
    float getOutputLevel() const { return outputLevel; }
    float getDoublerRatio() const { return doublerRatio; }
    float getEnv3HoldTime() const { return env3HoldTime; }
    float getEnv3ReleaseTime() const { return env3ReleaseTime; }
    float randomValue(int i) const { return randomTable[static_cast<unsigned>(i) % kRandomTableSize]; }
    bool isPolyphonyChanged() const { return polyphonyChanged; }
    bool playsNotes() const { return poolFits; }
    bool isSustainOn() const { return sustain; }
    float getBend() const { return bend; }
    float getGlideSource() const { return glideSource; }
    int getDoublerLength() const { return doublerLength; }
    const NotePriorityList& getHeldNotes() const { return heldNotes; }
    static AnaloguePolyVoice* voiceOf(Z5Voice* v) { return VoiceState::of(v); }

private:
    friend struct AnaloguePolyVoice;
    struct QueuedVoiceEvent {
        std::int32_t kind = 0;
        std::int32_t delay = 0;
        float value = 0.0f;
        Z5MidiEvent message;
    };
    static_assert(sizeof(QueuedVoiceEvent) <= DAXVoiceEvent::kDataBytes, "a voice event holds its note");

    void noteOn(const Z5MidiEvent& e);
    void noteOff(const Z5MidiEvent& e, bool raw);
    void controller(const Z5MidiEvent& e, bool raw);
    void queueVoiceEvent(Z5Voice* voice, std::int32_t kind, const Z5MidiEvent& message, int delay, float value,
                         bool sameId);
    int freeDoublerSlot(const Z5Voice* except) const;
    float* doublerRing(int slot);
    void derive(int index, float v);
    void reapply(int index) { derive(index, values[index]); }
    int stepOf(int index, float v) const;
    void applyLfoRate(int lfo, float v);
    void applyVelocityRoute(int route);
    void applyControllerRoute(int destRow, RouteAmounts& amounts);
    void setVoiceTag();
    void advanceLfoClocks(std::int64_t frames);
    void retakeStreamValues();

    vqParameterInfo table[kParameterCount];
    InstanceDescriptors switched;
    Z5Patch* patch = nullptr;
    bool poolFits = false;
    NotePriorityList heldNotes;
    // One doubler ring per voice slot, each with a guard sample in front; sized in prepare.
    std::vector<float> doublerStorage;
    int doublerLength = kDoublerMinLength;

    float randomTable[kRandomTableSize] = {};

    // Stream-derived values.
    float rate = 44100.0f, inverseRate = 1.0f / 44100.0f, driftScale = 500.0f;
    float lnTwentyOverRate = 0.0f, lnTenOverRate = 0.0f, middleC = 0.0f;
    float eqFrequencySmoothing = 0.0f;

    // Voice allocation.
    int voiceCount = 0;
    bool retriggerMode = false, polyphonyChanged = false, moreVoices = false, glideAll = false;
    float glideCoeff = 0.0f;
    float glideSource = 0.0f;
    int lastKey = 48;

    // Oscillators.
    float osc1Offset = 0.0f, osc1Pitch = 0.0f, osc1Shape = 0.0f, osc1EnvShape = 0.0f;
    bool quad = false, osc1Wide = false;
    float quadDetune = 0.0f, subShape = 0.0f;
    float osc2Offset = 0.0f, osc2Pitch = 0.0f, osc2Shape = 0.0f, osc2EnvShape = 0.0f, osc2Micro = 0.0f;
    bool sync = false, osc2Lfo = false;
    float osc2StartPhase = 0.0f;
    bool doubling = false;
    float doublingDetune = 0.0f, doublerRatio = 1.0f;

    // Mixer, filter, amplifier.
    float osc1Level = 0.0f, osc2Level = 0.0f, subLevel = 0.0f, ringLevel = 0.0f;
    float driveAmount = 0.0f, driveBias = 0.0f, eqDrive = 1.5f;
    float cutoff = 0.0f, damping = 1.0f, slope = 0.0f, gainTerm = 1.0f, poleScale = 0.0f;
    float envAmount = 0.0f, keytrack = 0.0f, ampShape = 0.0f, ampLevel = 0.0f, outputLevel = 0.0f, width = 0.0f;

    // Envelopes.
    float env1Attack = 0.0f, env1Decay = 0.0f, env1Sustain = 0.0f, env1Release = 0.0f;
    float env2Attack = 0.0f, env2Decay = 0.0f, env2Sustain = 0.0f, env2Release = 0.0f;
    float env3StartLevel = 0.0f, env3StartTime = 0.0f, env3HoldTime = 0.0f, env3ReleaseTime = 0.0f;
    bool env3HoldFalling = false, env3ReleaseFalling = false;
    int env3Dest = 0;

    // LFOs and modulation.
    Lfo lfos[kLfoCount];
    int lfo1DestCode = 0;
    float lfo1Scale = 0.0f, lfo1Depth = 0.0f;
    int modSource = 1, modDest = 1, lfo2Dest = 1;
    float modDepth = 0.0f, lfo2Depth = 0.0f;
    int velocityDestSteps[2] = {-1, -1};
    RouteAmounts velocityRoutes[2], modWheelRoute, aftertouchRoute;
    int driftMillisecondLeft[kLfoCount] = {};

    // Controllers.
    float modWheel = 0.0f, volume = 1.0f, rawBend = 0.0f, bend = 0.0f, tempoFactor = 0.125f;
    bool sustain = false;
};

} // namespace Ysk::Z5M
