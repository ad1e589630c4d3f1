#pragma once
// The module registered as "Z5Part": no parameters and no sound of its own, it groups the
// parts below it and passes its input's silence on. Processed on the patch's thread.

#include "dsp/base/vqDSP.h"

namespace Ysk::Z5M {

class Z5Part : public vqDSP {
public:
    Z5Part(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info) {}
    ~Z5Part() override = default;
    // Touches no buffer; clears the output-silent bit unless the input is silent.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
};

} // namespace Ysk::Z5M
