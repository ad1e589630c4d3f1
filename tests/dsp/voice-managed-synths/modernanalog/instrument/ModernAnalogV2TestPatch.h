#pragma once
// The ModernAnalogV2 instrument tests' patch: a real patch whose pool blocks hold the
// instrument's voice record, with one ModernAnalogV2 inserted and the patch prepared, and the
// parameter numbers the tests set that the index table does not name.

#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2.h"

#include "tests/support/SynthPartRig.h"

#include <cstdint>

namespace Felu::Test {

constexpr int kMa2TestPolyMode = 520;
constexpr int kMa2TestPolyphony = 526;
constexpr int kMa2TestUnison = 531;
constexpr int kMa2TestUnisonVoices = 532;

struct Ma2TestPatch {
    explicit Ma2TestPatch(float rate = 48000.0f, int block = 512,
                          std::uint64_t blockBytes = Ysk::Z5M::ModernAnalogV2::VoiceState::kBlockBytes)
        : driver(settings(rate, block), {}, blockBytes)
    {
        synth = dynamic_cast<Ysk::Z5M::ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
        driver.prepare();
    }
    static SynthStream::Settings settings(float rate = 48000.0f, int block = 512)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        return s;
    }
    SynthPatchDriver driver;
    Ysk::Z5M::ModernAnalogV2* synth = nullptr;
};

} // namespace Felu::Test
