/*
 * Declares a delay that keeps two channels of recent audio in ring buffers and reads them back
 * through a crossfaded delay time or through scheduled taps. Tap positions and events are absolute
 * sample counts from prepare, so they compare by plain arithmetic, and ringPosition folds them
 * into the line when it is read. The requested mode is held apart from the active one, so a choice
 * and its taking effect can be separate moments. The line and the block buffers start out empty,
 * so prepare has to succeed before process can use them.
 */
#pragma once
// The performance delay for DJ use: one knob-and-button effect with seventeen modes, from a plain
// tempo-synced echo to sweeping, ducking, pitch-stepped, patterned, rolling and fader-triggered
// repeats, with a one-knob filter on the wet signal. Driven like any vqDSP on its owner's audio
// thread; never allocates there; getParameterInfo may come from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/DJFilter.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Compressor;

class DJDelay : public Z5Effect {
public:
    // These values are the indices given to setParameter and isParameterInfoDynamic, so a new
    // entry shifts every later one and must be matched in kNumParameters.
    enum Parameter { kMode = 0, kOn, kDepth, kParam1, kParam2, kFilter, kResonance, kFader };
    enum Mode {
        kEcho = 0,
        kTimeSweep,
        kDuckingEcho,
        kEchoOut,
        kFillOut,
        kSpiral,
        kDuckDown,
        kScaleDown,
        kScaleRide,
        kHelix,
        kHelixOut,
        kRoll,
        kTrEcho,
        kTrHpEcho,
        kTrDuckDown,
        kTrTimeSweep,
        kTrHelix,
    };
    static constexpr int kNumParameters = 8;
    static constexpr int kNumModes = 17;
    // isTriggerMode tests a range instead of a list, so the trigger modes must stay together at
    // the end of Mode: here they are 12 to 16. An ordinary mode placed after kTrEcho would be
    // taken for a trigger mode.
    static constexpr int kFirstTriggerMode = kTrEcho;
    // Four seconds hold 8 beats at 120 BPM but only 4 beats at 60 BPM, so slow tempos reach this
    // bound first.
    static constexpr float kLineSeconds = 4.0f;
    static constexpr float kTimeFadeSeconds = 0.02f;
    static constexpr float kTriggerFaderBelow = 0.01f;
    // As a linear gain this is about -66 dB.
    static constexpr float kTapStopBelow = 0.0005f;

    // Param1's lists, in the order of its descriptor variants.
    enum TimeList { kT12 = 0, kT11, kT9, kT8a, kT8b, kT7, kT5, kPatterns, kNumTimeLists };
    // Param2's value types, in the order of its descriptor variants.
    enum SecondList { kNone2 = 0, kLengths, kBars, kResonances, kScalesDown, kScalesRide, kHelixTime, kTriggerDecay };

    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeTimeList(int list);
    static const vqParameterType* typeSecond(int list);
    // The descriptor variants each mode shows for Param1 and Param2.
    static int timeListOf(int mode);
    static int secondListOf(int mode);
    static bool isTriggerMode(int mode) { return mode >= kFirstTriggerMode && mode < kNumModes; }
    // A ring position or phase taken modulo a positive length, never negative.
    static std::int64_t ringPosition(std::int64_t position, std::int64_t length)
    {
        // The % operator keeps the sign of the position, so a read from before the start needs the
        // correction: -3 in a length of 10 gives -3, then 7. A length of zero would divide by
        // zero.
        const std::int64_t r = position % length;
        return r < 0 ? r + length : r;
    }

    DJDelay(vqDSP_Parent* parent, vqStreamInfo* info);
    // Compressor is only forward-declared here, and unique_ptr needs the complete type to delete
    // it, so the destructor must be defined where that type is known.
    ~DJDelay() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    // These four can change their descriptor while running, so an owner must not keep their info
    // from the first query. The others are reported as fixed.
    bool isParameterInfoDynamic(int index) override
    {
        return index == kDepth || index == kParam1 || index == kParam2 || index == kFilter;
    }

    // For tests and owners that show the state.
    int getActiveMode() const { return activeMode; }
    int getRequestedMode() const { return requestedMode; }
    bool isOn() const { return onFlag; }
    bool isArmed() const { return armed; }
    bool isTriggerArmed() const { return triggerArmed; }
    std::int32_t getDelaySamples() const { return delaySamples; }
    std::int32_t getCurrentDelay() const { return currentDelay; }
    std::int32_t getLineLength() const { return lineLength; }
    double getDivisionTime() const { return divisionTime; }
    // The target getters give the value a glide is heading for, not where it is now, so a decision
    // shows at once without waiting for the ramp.
    float getSendTarget() const { return send.target; }
    float getWetTarget() const { return wet.target; }
    float getDryTarget() const { return dry.target; }
    float getFeedbackTarget() const { return feedback.target; }
    float getFadeTarget() const { return fade.target; }
    float getEffectiveDepth() const;
    // rateA is stored as an offset from normal speed: 0 plays at 1.0, and -0.5 at half speed.
    float getRateA() const { return 1.0f + rateA; }
    float getGainA() const { return gainA; }
    float getPassGain() const { return passGain; }
    // Only kStopped counts here; an event set to kPassEnded still reads as not stopped.
    bool areTapsStopped() const { return nextEvent == kStopped; }
    float getHelixTimeMs() const;
    int getPatternStep() const { return patternStep; }
    int getPitchStep() const { return pitchStep; }
    // Either an unfinished fade or a requested delay that differs from the current one counts, so
    // a time change that is still waiting is reported too.
    bool isTimeCrossfading() const { return delayFade < 1.0f || delaySamples != currentDelay; }

private:
    // Real events are sample counts from zero upwards, so negative values can share the same
    // variables as markers without clashing.
    static constexpr std::int64_t kPassEnded = -1;
    static constexpr std::int64_t kStopped = -2;

    void updateMode();
    void updateTimes();
    void updateFilters(bool reset);
    void updateTriggerFader(float v);
    void selectDescriptors(int mode);
    void activateRequestedMode();
    void start();
    void startTaps();
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t blockIndex);
    void rampSteps();
    float timeBeats(int list) const;
    std::int32_t beatsToSamples(double beats) const;
    bool isSteppedMode(int mode) const;
    bool isPlainPath(int mode) const;
    void nextPitchTap();
    void nextPatternTap();
    void nextRollTap();
    void nextSweepTap();
    void nextTap();
    void jumpA(std::int64_t to, float crossfadeSeconds);
    // Reads one whole sample with no interpolation. lineLength must be above zero, so this may not
    // be called before the line exists.
    float readLine(const float* line, std::int64_t position) const
    {
        return line[ringPosition(position, lineLength)];
    }
    float softClip(float w) const;

    InstanceDescriptors descriptors;
    std::unique_ptr<Compressor> compressor;
    DJFilter filter;
    Biquad feedbackHighpass;
    Biquad feedbackOnePoleHighpass;
    Biquad feedbackOnePoleLowpass;

    // Mode state.
    int requestedMode = 0;
    // No mode has the value -1, so the first requested mode always differs from the active one.
    int activeMode = -1;
    bool onFlag = false;
    bool armed = false;
    bool alignToDivision = false;
    bool quantisedStart = false;
    bool triggerMode = false;
    bool triggerArmed = false;
    bool triggerSweepActive = false;
    bool reapplying = false;
    bool compressorActive = false;
    bool helixReleasing = false;
    bool helixResync = false;

    // Tempo.
    double samplesPerBeat = 0.0;
    double beatsPerSample = 0.0;
    double tempo = 120.0;

    // The line.
    std::unique_ptr<float[]> delayLeft;
    std::unique_ptr<float[]> delayRight;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0;
    // Needs 64 bits: at 48 kHz a 32-bit signed count would overflow after about 12.4 hours.
    std::int64_t written = 0; // samples written since prepare: positions below count from it
    std::int32_t delaySamples = 0;
    std::int32_t currentDelay = 0;
    std::int32_t previousDelay = 0;
    float delayFade = 0.0f;
    float delayFadeStep = 0.0f;
    float glideDelay = 0.0f;
    float glideRate = 0.0f;

    // Decoded parameters.
    float depth = 0.0f;
    float fader = 1.0f;
    // One slot per TimeList entry, so the same Param1 value can stand for a different step in each
    // list.
    int timeSteps[kNumTimeLists] = {};
    int secondStep = 0; // the 0..8 step of Param2 in its nine-entry lists
    int resonanceStep = 0;
    int barsMarker = 1;
    int scaleDownChoice = 0;
    int scaleRideChoice = 0;
    float triggerDecay = 0.0f;
    float helixTimeMs = 2.0f;
    double divisionTime = 0.5;
    double cycleTime = 1.0;
    float perRepeatGain = 0.5f;
    float ratioSmoothing = 0.7f;
    float sweepSpeed = 1.0f;
    float loopGain = 0.5f;
    float feedbackBase = 0.7f;
    float spiralDrive = 0.0f;
    float duckTime = 1.0f;
    float helixOutRatioTarget = 0.25f;
    float triggerSweepSpeed = 0.0f;

    LinearGlide send, wet, dry, feedback, fade;

    // Spiral's loop gain.
    float autoGain = 0.0f;
    float autoGainCoefficient = 0.0f;
    std::int32_t silenceCount = 0;
    std::int32_t silenceLimit = 0;

    // Starts and sweeps.
    double previousPhase = -1.0;
    double elapsedBeats = -1.0;
    float sweepIndex = 0.0f;
    double previousSweepPhase = -1.0;
    float triggerSweepPosition = 0.0f;
    float lastSweptPosition = -1.0f;
    float rememberedFader = 1.0f;

    // Tap state of the stepped modes (positions count samples written since prepare).
    std::int64_t startWrite = 0;
    std::int64_t segmentStart = 0;
    std::int64_t segmentEnd = 0;
    std::int64_t playA = 0;
    std::int64_t playB = 0;
    // The fraction is kept apart from the 64-bit position because a float alone can't hold
    // fractions of a sample beyond 2^24, under six minutes at 48 kHz.
    float fracA = 0.0f, fracB = 0.0f;
    float rateA = 0.0f, rateB = 0.0f;
    float mixAB = 1.0f, mixStep = 0.0f;
    float gainA = 1.0f, gainB = 1.0f;
    float tapFade = 1.0f, tapFadeStep = 0.0f;
    // All three events start as kStopped, so no tap is due until one is scheduled.
    std::int64_t nextEvent = kStopped;
    std::int64_t fadeEvent = kStopped;
    std::int64_t gateEvent = kStopped;
    int repeatCount = -1;
    int pitchStep = 0;
    float passGain = 1.0f, stepGain = 1.0f;
    float passGainNow = 1.0f, stepGainNow = 1.0f;
    float gate = 1.0f, gateStep = 0.0f;
    int patternStep = 0;
    int stepIndex = 0;
    bool runningOn = false; // a pattern pass has ended and plays on to segmentEnd
    std::int64_t sendSamplesLeft = 0;
    float helixRatio = 1.0f;
    float repeatGain = 1.0f;
    bool repeatGainFalling = false;
    float releaseFactor = 1.0f;
    bool rollStarted = false;

    // Block buffers.
    std::unique_ptr<float[]> wetLeft, wetRight, dryLeft, dryRight;
    std::int64_t bufferSize = 0;
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M
