#pragma once
// Diffused echo with a tempo-synced time only, a 6.01 s buffer and a 10 s tail. Driven like any
// vqDSP on its owner's audio thread.

#include "dsp/effects/delays/DiffuserDelayCore.h"

namespace Ysk::Z5M {

class DiffuserDelay : public DiffuserDelayCore {
public:
    static constexpr int kNumParameters = 5;
    static constexpr float kMaxSeconds = 6.01f;

    DiffuserDelay(vqDSP_Parent* parent, vqStreamInfo* info);
};

} // namespace Ysk::Z5M
