#pragma once
// Two-mode stereo chorus with optional hiss: the stereo input summed to mono runs through one
// JunoChorusCore whose two taps become left and right. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/effects/modulation/JunoChorusCore.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class JunoChorus : public Z5Effect {
public:
    enum Parameter { kModeOne = 0, kModeTwo, kNoise, kMix };
    static constexpr int kNumParameters = 4;
    static constexpr float kNoiseLevel = 0.0005f;
    static constexpr int kDefaultBlockSize = 512;

    JunoChorus(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    const JunoChorusCore& getCore() const { return core; }
    float getNoiseLevel() const { return noiseLevel; }
    std::size_t getNoiseCapacity() const { return noise.size(); }

private:
    void applyModes();
    // Frames within one period of the grid, all in place on `out`; the glides settle when the
    // piece ends the period.
    void processPiece(float** out, long numFrames, std::int64_t offset, bool endsPeriod);

    JunoChorusCore core;
    float noiseLevel = 0.0f;
    std::vector<float> noise; // one block of hiss, sized by prepare
    ControlGrid grid;         // a period of the prepared block
};

} // namespace Ysk::Z5M
