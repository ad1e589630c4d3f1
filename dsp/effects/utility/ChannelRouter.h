#pragma once
// Routes up to six input channels to the six outputs of a 5.1 layout (L, R, Ls, Rs, C, LFE):
// each output takes one input channel or silence, and the channel-group bits of the flags word
// follow the routing. Channels the stream record does not have read as silence and are never
// written. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/utility/SurroundChannels.h"

#include <cstdint>

namespace Ysk::Z5M {

class ChannelRouter : public Z5Effect {
public:
    enum Parameter { kOutL = 0, kOutR, kOutLs, kOutRs, kOutC, kOutLfe };
    static constexpr int kNumParameters = SurroundChannels::kSix;
    static constexpr int kOff = 0; // selection 0; selections 1..6 are input channels 0..5
    static constexpr std::uint64_t kGroupBits = ProcessFlags::kLayout4 | ProcessFlags::kLayout5 |
                                                ProcessFlags::kLayout6 | ProcessFlags::kLayout8;

    ChannelRouter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeSource();
    int getSelection(int output) const { return selection[output]; }

private:
    static bool inputPresent(int channel, std::uint64_t flags);

    int selection[kNumParameters] = {};
};

} // namespace Ysk::Z5M
