#pragma once
// The engine of the multi-tap delays: a mono loop line whose From point feeds back into a To
// point, a clean line for the taps before it, input and loop cuts, and five taps that fade
// between delays and gains, each adding into up to five outputs. The stereo and the five-channel
// delay map their parameters onto it; their owner's audio thread drives it. Allocates only in
// prepareLines.

#include "dsp/base/Z5Effect.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class MultiTapLoop : public Z5Effect {
public:
    static constexpr int kNumTaps = 5;
    static constexpr int kMaxOutputs = 5;
    static constexpr float kMaxSeconds = 4.0f;

    float getMasterTime() const { return masterTime; }
    std::int64_t getFromTarget() const { return fromTarget; }
    std::int64_t getToTarget() const { return toTarget; }
    float getFeedbackTarget() const { return feedbackTarget; }
    float getDryTarget() const { return dryTarget; }
    float getTapTarget(int tap, int output) const { return taps[tap].target[output]; }
    bool isCrossfading() const { return crossfadePosition != 0.0f; }
    bool isTapFading(int tap) const { return taps[tap].fadePosition != 0.0f; }
    bool isSettled() const { return settled; }

    // The lines, every visible parameter re-applied in index order, then the settled start.
    bool prepare(vqStreamInfo* info) override;
    // With sync, the master time (parameter 1 of both owners) follows the tempo.
    void tempoChanged(std::uint32_t changes, double positionJump) override;

protected:
    MultiTapLoop(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info) {}

    // Parameter side (any call leaves the settled state, so that a silent block applies it).
    void setFeedbackValue(float v);
    void setLowCutHz(float hz);
    void setHighCut(float v, float hz); // off above 0.99
    void setMixValue(float v);          // the dry target and the wet factor
    void setFromShare(float tapShare);  // the From tap's delay as a share of the master time
    void setToShare(bool input, float tapShare);
    // A tap's gains per output (count of them, the rest 0) and its delay share; starts its fade.
    void setTapTargets(int tap, const float* gains, int count, float delayShare);
    // Free: 4 v² s; synced: `beats` beats, halved until it fits the line (fits answers whether
    // it needed no halving).
    void setMasterTime(bool synced, float v, double beats);
    // Answers the yes/no data ids: a non-null 8-byte block for yes, null and size 0 for no.
    void* answerData(bool yes, std::int64_t* size);

    // The silence protocol and the block: dry on the first dryChannels inputs and outputs (their
    // sum feeds the lines), taps added into the first tapChannels outputs; the dry outputs decide
    // whether it still rings. Answers false when the block was skipped as silent.
    bool processLoop(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                     int dryChannels, int tapChannels);
    bool isLoopPending() const;

    static constexpr int kMasterTimeIndex = 1;

    bool sync = true;
    float wetFactor = 0.0f;
    float masterTime = 0.0f;
    bool fits = true;
    bool settled = false;
    std::int64_t fromTarget = 1, toTarget = 0;

private:
    struct Tap {
        float delay = 0.0f, nextDelay = 0.0f, pendingDelay = -1.0f;
        float gain[kMaxOutputs] = {}, next[kMaxOutputs] = {}, target[kMaxOutputs] = {};
        float fadePosition = 0.0f, fadeStep = 0.0f;
    };

    void settle();
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, int dryChannels, int tapChannels);
    void processTap(Tap& tap, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite,
                    int tapChannels);
    std::int64_t wrap(std::int64_t position) const { return position >= lineLength ? position - lineLength : position; }

    std::unique_ptr<float[]> loopLine, cleanLine;
    std::int64_t lineSize = 0;
    std::int64_t lineLength = 0;
    std::int64_t writePosition = 0;
    std::int64_t fromOld = 1, fromNew = 1;
    std::int64_t toOld = 0, toNew = 0;
    float dryTarget = 1.0f, dry = 1.0f;
    float feedbackTarget = 0.0f, feedback = 0.0f;
    float crossfadePosition = 0.0f, step = 0.0f, writeGain = 0.0f;
    float inputLow = 0.0f, loopLow = 0.0f, lowCutCoef = 0.0f;
    float inputHigh = 0.0f, loopHigh = 0.0f, highCutCoef = 1.0f;
    Tap taps[kNumTaps];
    std::int64_t preparedBlock = 0;
    std::int64_t dataAnswer = 1; // what the yes/no data ids point at
};

} // namespace Ysk::Z5M
