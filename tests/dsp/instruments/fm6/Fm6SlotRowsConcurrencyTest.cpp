#include "dsp/instruments/fm6/FM6.h"

#include "dsp/effects/delays/Delay.h"
#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/dsp/instruments/fm6/Fm6SlotRows.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6EffectKinds;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kSlotRowRounds = 400;
constexpr int kSlotRowBlock = 64;
constexpr int kSlotDelayKind = 5;


} // namespace

// The editing thread moves a bus slot's and a global slot's rows (time, feedback, mode and the
// modulated mix) while the audio thread plays a held note through both; the module must only
// hear its parameters on the audio thread, so no value it reads is written beside it.
TEST(Fm6SlotRowsConcurrency, RowsSetOffTheAudioThreadNeverReachTheModuleInsideItsBlock)
{
    SynthPatchDriver driver(SynthStream::Settings{48000.0f, kSlotRowBlock});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(fm6, nullptr);
    driver.prepare();
    const int slots[] = {0, 3};
    for (const int slot : slots) {
        driver.setParameter(0, Fm6Row::kEffectKind + slot, fm6SlotKindValue(kSlotDelayKind));
        ASSERT_NE(dynamic_cast<Delay*>(fm6->getEffect(slot)), nullptr) << slot;
    }
    driver.midi(0x90, 60, 100);
    driver.block(kSlotRowBlock);

    // The audio thread keeps playing until every round is set, then one block more, which takes
    // the last values over.
    const bool finite = fm6PlayWhileEditing(
        driver, kSlotRowBlock, kSlotRowRounds,
        [&](int round) {
            const int rows[] = {Delay::kTime, Delay::kFeedback, Delay::kMode, Delay::kMix};
            const float value = static_cast<float>(round % 11) / 10.0f;
            for (const int slot : slots)
                for (const int p : rows)
                    fm6->setParameter(fm6SlotParameterRow(slot, p), value);
            fm6->setParameter(Fm6Row::kEffectMod + 3, 1.0f - value);
        },
        [](int) {});

    const float last = static_cast<float>((kSlotRowRounds - 1) % 11) / 10.0f;
    for (const int slot : slots) {
        vqDSP* delay = fm6->getEffect(slot);
        EXPECT_FLOAT_EQ(delay->getParameter(Delay::kTime), last) << slot;
        EXPECT_FLOAT_EQ(delay->getParameter(Delay::kFeedback), last) << slot;
    }
    EXPECT_TRUE(finite);
}
