#pragma once
// Time-domain stereo pitch shifter: a short delay line read back with a moving delay, spliced to
// a second grain at a delay chosen from the detected pitch period and cross-faded with a
// smoothstep. Five material modes (and a reverb mode for embedding reverbs) set the line and
// splice lengths. process runs on the owner's audio thread; idle may run on another thread at the
// same time (it only counts down an atomic), so every change of lines and lengths happens in
// process.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/delay/DelayBuffer.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class PitchShifter : public Z5Effect {
public:
    enum Parameter { kShift = 0, kMode, kMix };
    enum Mode { kVocal = 0, kBass, kBeats, kChords, kTextures, kReverbMode };
    enum FadeState { kSteady = 0, kFadingOut, kSilent, kResetDone, kFadingIn };
    static constexpr int kNumParameters = 3;
    static constexpr int kModes = 6;
    static constexpr std::uint32_t kReverbOn = 0x72657662u;  // "revb"
    static constexpr std::uint32_t kReverbOff = 0x6e727662u; // "nrvb"
    static constexpr float kLongestLineSeconds = 0.12f;
    static constexpr float kFadeSeconds = 0.01f;
    static constexpr float kSwitchShare = 0.4f;          // of the fade rate: a 25 ms direction switch
    static constexpr float kLongestSilenceSeconds = 0.03f; // the silent state ends without idle after this
    static constexpr int kIdleCallsToReset = 3;
    static constexpr float kStartPeriod = 500.0f;
    static constexpr float kMinPeriodSeconds = 0.002f;
    static constexpr int kTopEntriesCleared = 11;

    PitchShifter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;

    static const vqParameterTypeFloat* typeShift();
    static const vqParameterTypeString* typeModes();

    // The interpolated read of a line of lineLength + 1 positions (plus two guard positions) whose
    // last write went to `write`, at delay d, for the shift sr: weights that sum to 2.
    static float readLine(const float* x, int lineLength, int write, float d, float sr);

    int getMode() const { return mode; }
    int getFadeState() const { return state; }
    bool inReverbMode() const { return reverb; }
    int getLineLength() const { return lineLength; }
    float getSpliceLength() const { return spliceLength; }
    float getDetectorCoefficient() const { return detector; }
    std::int32_t getLineCapacity() const { return lines[0].length; }
    float getShift() const { return shift; }
    float getDelayA() const { return delayA; }
    float getPeriod() const { return period; }
    float getSinceCrossing() const { return sinceCrossing; }
    bool isSwitching() const { return switching; }
    float getSwitchPosition() const { return switchPosition; }
    float getFadeGain() const { return fadeGain; }

private:
    void resetState();
    void enterSilence();
    // The silent state's clock: ends it after three idle calls or kLongestSilenceSeconds of audio.
    void countSilence(std::int64_t numFrames);
    // One frame of the grains at shift sr into y (both channels), reading upward or downward.
    void renderUpward(float sr, float y[2]);
    void renderDownward(float sr, float y[2]);
    // Grain B's part while a splice runs: y = yB + smoothstep × (yA − yB), or yA.
    void crossfade(float sr, const float yA[2], float y[2]);
    // The lazy clear: the line entries the reads of numFrames frames may reach, ahead of them.
    void clearAhead(std::int64_t numFrames);
    // A mode change starts the fade out; a finished reset starts the fade in.
    void takeStateChanges();
    // At a tick of the grid: the steps of the wet and dry glides, the shift's glide and a change
    // of direction for the period that starts.
    void startPeriod();
    // Frames of one period from offset (after the prologue of process).
    void renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset);

    DelayBuffer lines[2];
    std::atomic<int> idleCountdown { 0 };
    std::int64_t silentFrames = 0;

    float shiftTarget = 0.0f;
    float shift = 0.0f;
    float wetTarget = 0.5f;
    float wet = 0.5f;
    float dryTarget = 0.0f;
    float dry = 0.0f;
    int cleared = 0;
    int mode = kVocal;
    int previousMode = kVocal;
    bool reverb = false;
    bool longReach = false;
    float spliceLength = 0.0f;
    int lineLength = 0;
    float lastDelay = 0.0f; // lineLength − 1
    float detector = 0.0f;
    int write = 0;

    float band = 0.0f;
    float low = 0.0f;
    float smoothed = 0.0f;
    float period = kStartPeriod;
    float sinceCrossing = kStartPeriod;
    float minPeriod = 0.0f;

    float delayA = 0.0f;
    float delayB = 0.0f;
    float spliceStep = 0.0f;
    float splice = 1.0f;

    bool processedUp = true;
    bool switching = false;
    float switchPosition = 0.0f;
    float switchStep = 0.0f;
    float heldShift = 0.0f;
    bool renderedUp = true;

    int state = kSteady;
    float fadeStep = 0.0f;
    float fadeRate = 0.0f;
    float fadeGain = 1.0f;
    ControlGrid grid; // a period of the prepared block
    float wetStep = 0.0f, dryStep = 0.0f;
    float renderShift = 0.0f; // the shift the grains are read at this period
    bool silentPeriod = false; // the period started in the silent state
};

} // namespace Ysk::Z5M
