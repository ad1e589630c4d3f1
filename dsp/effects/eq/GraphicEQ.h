#pragma once
// Ten-band graphic equaliser built as a parallel bank: a low one-pole branch and ten band-pass
// resonators whose weighted outputs are summed, a band's weight also shaped by its neighbours,
// the weights gliding one at a time in rotation. Owned by the effect adapter or the patch host;
// its audio thread calls process and setParameter.

#include "dsp/base/Z5Effect.h"

namespace Ysk::Z5M {

class GraphicEQ : public Z5Effect {
public:
    static constexpr int kBands = 10;
    static constexpr int kWeights = kBands + 1; // the bands and the output
    static constexpr int kOutput = kBands;
    static constexpr int kNumParameters = kWeights;
    static constexpr int kFlushFrames = 128; // the low branch's flush interval

    // One channel's bank.
    struct Bank {
        float x1 = 0.0f, x2 = 0.0f;
        float lowState = 0.0f, lowCoefficient = 0.0f, lowInput = 0.0f;
        float c1[kBands] = {}, c2[kBands] = {};
        float y1[kBands] = {}, y2[kBands] = {};
        float weights[kWeights] = {}, targets[kWeights] = {};
        float normalisers[kWeights] = {};
        float glide = 0.0f;
        // The weight the glide moves next and the frames to the next low-branch flush: both run
        // on across blocks, so the output is the same at any block size.
        int glideIndex = kOutput;
        int flushCountdown = 0;
    };

    GraphicEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    // 0, 2 or 4 by how often the rate halves below 65 kHz, plus 1 when the halved rate exceeds 46 kHz.
    static int rateClass(float rate);
    const Bank& getBank(int channel) const { return banks[channel]; }
    bool isSettled() const { return settled; }

private:
    void designBank(Bank& bank, float rate);
    void run(Bank& bank, const float* in, float* out, std::int64_t numFrames);

    Bank banks[2];
    bool settled = false;
};

} // namespace Ysk::Z5M
