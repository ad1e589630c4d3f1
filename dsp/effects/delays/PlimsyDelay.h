#pragma once
// A long stereo echo (12 s of line): ping-pong repeats from a mono sum, or repeats that change
// sides while keeping the input's image; filtered loop, crossfaded time changes and a clear that
// empties the line in slices over several blocks. Driven like any vqDSP on its owner's audio
// thread; allocates only in prepare.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/delays/FinalDelay.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class PlimsyDelay : public Z5Effect {
public:
    enum Parameter { kMode = 0, kSync, kTime, kFeedback, kLowCut, kHighCut, kMix };
    static constexpr int kNumParameters = 7;
    static constexpr float kMaxSeconds = 12.0f;
    static constexpr int kSyncEntries = 20;
    static constexpr std::uint32_t kClearDataId = 8;
    // Floats of line zeroed per block while a clear is under way (128 KB).
    static constexpr std::int64_t kClearSliceFloats = 32768;

    using ParameterInfoDelayTime = FinalDelay::ParameterInfoDelayTime; // 1..12000 ms, shown halved
    static const ParameterInfoDelayTime* typeTime();
    static const vqParameterTypeString* typeSyncList();
    // The internal time T of a division in beats (the name gives T / 2).
    static float syncBeats(int entry);

    PlimsyDelay(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime; }

    std::int32_t getLineLength() const { return lineLength; }
    std::int32_t getTargetOffsetLeft() const { return targetL; }
    std::int32_t getTargetOffsetRight() const { return targetR; }
    float getFeedbackTarget() const { return feedbackLTarget; }
    bool isClearing() const { return clearRemaining > 0; }
    // Test seam: the floats the last process call zeroed.
    std::int64_t getLastZeroedFloats() const { return lastZeroed; }

private:
    void updateTimes();
    void takeTargets(); // the gains and the narrowing jump to their targets
    void startClear();
    void zeroSlice();
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);

    InstanceDescriptors descriptors;
    std::unique_ptr<float[]> line;
    std::int32_t lineSize = 0;
    std::int32_t lineLength = 0;
    std::int32_t writePos = 0;
    bool sync = true, pingPong = true;
    std::int32_t targetL = 2, targetR = 1;
    std::uint32_t latchedCount = 0, changeCount = 0;
    std::int32_t newL = 2, newR = 1, oldL = 2, oldR = 1;
    float wetTarget = 0.0f, dryTarget = 1.0f, feedbackLTarget = 0.0f, feedbackRTarget = 0.0f, narrowingTarget = 0.0f;
    float wet = 0.0f, dry = 1.0f, feedbackL = 0.0f, feedbackR = 0.0f, narrowing = 0.0f;
    float crossfadePosition = 0.0f;
    float writeGain = 0.0f;
    float lowL = 0.0f, lowR = 0.0f, lowCutCoef = 0.0f;
    float highL = 0.0f, highR = 0.0f, highCutCoef = 1.0f;
    bool clearRequest = false;
    // A clear under way: floats of stale line not yet zeroed ahead of the write position, the end
    // of the part zeroed so far, and the floats written since the clear (reads further back give 0).
    std::int64_t clearRemaining = 0;
    std::int32_t sweepEnd = 0;
    std::int64_t freshSpan = 0;
    std::int64_t lastZeroed = 0;
};

} // namespace Ysk::Z5M
