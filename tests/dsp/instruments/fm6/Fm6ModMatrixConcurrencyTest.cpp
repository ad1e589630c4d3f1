#include "dsp/instruments/fm6/FM6.h"

#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6ModSlot;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kMatrixRounds = 400;
constexpr int kMatrixBlock = 64; // one control tick a block
constexpr int kMatrixRetriggerBlocks = 8;
constexpr int kMatrixSlotsWritten = 4;
constexpr float kMatrixSourceSteps = 35.0f;
constexpr float kMatrixTargetSteps = 221.0f;
constexpr float kMatrixTypeSteps = 3.0f;
constexpr float kMatrixShaperSteps = 14.0f;
const std::uint8_t kMatrixKeys[] = {48, 55, 64};

// One round's settings of a slot: the steps of its lists and its plain rows.
struct Fm6MatrixRound {
    std::uint32_t source;
    int target;
    std::uint32_t type;
    std::uint32_t shaper;
    bool enabled;
    float min;
    float max;
    float shapingAmount;
    float amount;
};

// Mod wheel, Env1, LFO1 and velocity onto the FM scaling, filter 1's cutoff, operator 1's level
// and the master pan: every source kind a voice and the engine read, onto rows both passes handle.
Fm6MatrixRound fm6MatrixRound(int round, int slot)
{
    const std::uint32_t sources[] = {1, 11, 27, 30};
    const int targets[] = {Fm6Row::kFmScaling, Fm6Row::kFilter1Cutoff, Fm6Row::kOperator + Fm6Row::kOpLevel,
                           Fm6Row::kMasterPan};
    const int k = round + slot;
    return Fm6MatrixRound{sources[k % 4],
                          targets[(k / 2) % 4],
                          static_cast<std::uint32_t>(k % 4),
                          static_cast<std::uint32_t>(k % 15),
                          k % 3 != 0,
                          static_cast<float>(k % 5) / 10.0f,
                          1.0f - static_cast<float>(k % 7) / 10.0f,
                          static_cast<float>(k % 11) / 10.0f,
                          static_cast<float>(k % 9) / 8.0f};
}

void fm6SetMatrixRound(Fm6Engine& fm6, int slot, const Fm6MatrixRound& r)
{
    const int m = Fm6Row::kMatrix + Fm6Row::kMatrixRows * slot;
    fm6.setParameter(m + Fm6Row::kMatrixSource, static_cast<float>(r.source) / kMatrixSourceSteps);
    fm6.setParameter(m + Fm6Row::kMatrixTarget, static_cast<float>(r.target) / kMatrixTargetSteps);
    fm6.setParameter(m + Fm6Row::kMatrixType, static_cast<float>(r.type) / kMatrixTypeSteps);
    fm6.setParameter(m + Fm6Row::kMatrixMin, r.min);
    fm6.setParameter(m + Fm6Row::kMatrixMax, r.max);
    fm6.setParameter(Fm6Row::kShaper + slot, static_cast<float>(r.shaper) / kMatrixShaperSteps);
    fm6.setParameter(Fm6Row::kShapingAmount + slot, r.shapingAmount);
    fm6.setParameter(Fm6Row::kModulationAmount + slot, r.amount);
    fm6.setParameter(m + Fm6Row::kMatrixEnabled, r.enabled ? 1.0f : 0.0f);
}

void fm6ExpectSlot(const Fm6ModSlot& slot, const Fm6MatrixRound& r, const char* what, int s)
{
    EXPECT_EQ(slot.source, r.source) << what << " slot " << s;
    EXPECT_EQ(slot.target, r.target) << what << " slot " << s;
    EXPECT_EQ(slot.type, r.type) << what << " slot " << s;
    EXPECT_EQ(slot.shaper, r.shaper) << what << " slot " << s;
    EXPECT_EQ(slot.enabled, r.enabled) << what << " slot " << s;
    EXPECT_FLOAT_EQ(slot.min, r.min) << what << " slot " << s;
    EXPECT_FLOAT_EQ(slot.max, r.max) << what << " slot " << s;
    EXPECT_FLOAT_EQ(slot.shapingAmount, r.shapingAmount) << what << " slot " << s;
}

} // namespace

// The editing thread rewrites four matrix slots whole (source, target, type, range, shape, amount
// and switch) while the audio thread plays notes that start and run through the matrix at every
// control tick; the slots the audio thread runs are its own, taken over from the rows between
// ticks, so nothing it reads is written beside it, and the last settings reach it whole.
TEST(Fm6ModMatrixConcurrency, SlotsSetOffTheAudioThreadReachTheMatrixOnlyBetweenItsTicks)
{
    SynthPatchDriver driver(SynthStream::Settings{48000.0f, kMatrixBlock});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(fm6, nullptr);
    driver.prepare();
    for (const std::uint8_t key : kMatrixKeys)
        driver.midi(0x90, key, 100);
    driver.block(kMatrixBlock);

    // The audio thread plays until every round is set, starting the notes again now and then so
    // that the note-start pass runs too, and plays one block more, which takes the last settings.
    const bool finite = fm6PlayWhileEditing(
        driver, kMatrixBlock, kMatrixRounds,
        [fm6](int round) {
            for (int slot = 0; slot < kMatrixSlotsWritten; ++slot)
                fm6SetMatrixRound(*fm6, slot, fm6MatrixRound(round, slot));
        },
        [&driver](int block) {
            if (block % kMatrixRetriggerBlocks == 0)
                for (const std::uint8_t key : kMatrixKeys) {
                    driver.midi(0x80, key, 0);
                    driver.midi(0x90, key, 100);
                }
            driver.midi(0xB0, 1, static_cast<std::uint8_t>(block % 128));
        });

    for (int slot = 0; slot < kMatrixSlotsWritten; ++slot) {
        const Fm6MatrixRound last = fm6MatrixRound(kMatrixRounds - 1, slot);
        fm6ExpectSlot(fm6->getModSlot(slot), last, "rows", slot);
        fm6ExpectSlot(fm6->getPlayedModSlot(slot), last, "played", slot);
    }
    EXPECT_TRUE(finite);
}
