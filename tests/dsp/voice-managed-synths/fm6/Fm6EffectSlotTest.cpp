/*
 * Drives the effect slots of the FM6 engine through its parameter rows. A kind row picks the
 * module a slot holds, an enable row drops and recreates it, a mod row is tied to one of the
 * module's parameters, and a fixed block of rows per slot mirrors the module's own parameters. The
 * tests write rows, then compare the rows, the module from getEffect and the events in the
 * observer log. A kind written on the owner thread takes effect at once, one written on another
 * thread waits for idle().
 */
#include "dsp/voice-managed-synths/fm6/FM6.h"

#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/modulation/Chorus.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6EffectKinds;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kFm6SlotChorus = 1;
constexpr int kFm6SlotDelay = 5;
constexpr int kFm6SlotTapeDelay = 6;
constexpr int kFm6SlotAmpSim = 15;

SynthStream::Settings fm6SlotSettings() { return SynthStream::Settings{48000.0f, 256}; }
// Unchecked downcast, valid because each unit in these tests is built around an Fm6Engine.
Fm6Engine& fm6SlotOf(SynthUnit& unit) { return static_cast<Fm6Engine&>(unit.module()); }
// Spreads kinds 0 to kCount - 1 evenly over the row's 0 to 1 range, so kind 0 gives 0 and the last
// kind exactly 1.
float fm6KindValue(int kind) { return static_cast<float>(kind) / static_cast<float>(Fm6EffectKinds::kCount - 1); }
// The slots' blocks lie back to back, so fm6SlotRow(s + 1, 0) is one past the last row of slot s
// and can serve as an exclusive end.
int fm6SlotRow(int slot, int p) { return Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot + p; }

// Counts descriptor changes with an index in [from, to); a single row r is asked for as r, r + 1.
int fm6InfoEventsIn(const SynthEventLog& log, int from, int to)
{
    int n = 0;
    // The whole && chain is the condition of the ?:, so n grows by 1 or 0 per event.
    for (const SynthEvent& e : log.events())
        n += e.event == ObserverEvent::kDescriptorChanged && e.index >= from && e.index < to ? 1 : 0;
    return n;
}

} // namespace

TEST(Fm6EffectSlot, AnEmptySlotShowsHiddenPlaceholdersAndItsModRowDoesNothing)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p) {
        EXPECT_STREQ(fm6.getParameterInfo(fm6SlotRow(0, p))->id, "--");
        EXPECT_TRUE(fm6.isParameterHidden(fm6SlotRow(0, p)));
    }
    // Drops what was logged during setup, so the count of one below covers the mod write alone.
    unit.log.clear();
    fm6.setParameter(Fm6Row::kEffectMod, 0.7f);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
        EXPECT_EQ(fm6.getParameter(fm6SlotRow(0, p)), 0.0f);
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 1); // the mod row itself
}

TEST(Fm6EffectSlot, AnUnavailableKindStaysOffWithOneLogLine)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    // Has to be in place before the kind is set, because the expected line is logged inside
    // setParameter.
    const ScopedZ5LogCapture log(LogLevel::kError);
    fm6.setParameter(Fm6Row::kEffectKind + 3, fm6KindValue(kFm6SlotAmpSim));
    EXPECT_EQ(fm6.getEffect(3), nullptr);
    EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
        EXPECT_TRUE(fm6.isParameterHidden(fm6SlotRow(3, p)));
}

// The test thread builds the engine and so owns it: setParameter has swapped the module by the
// time it returns, with no idle() needed.
TEST(Fm6EffectSlot, ChangingTheKindOnTheOwnerThreadReplacesTheRowsAtOnce)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind, fm6KindValue(kFm6SlotChorus));
    ASSERT_NE(dynamic_cast<Chorus*>(fm6.getEffect(0)), nullptr);
    // With n parameters, row n - 1 is the last visible one and row n the first hidden. The check
    // needs n below kEffectSlotRows, or row n would belong to slot 1.
    const int chorusCount = static_cast<int>(fm6.getEffect(0)->getNumParameters(0));
    EXPECT_STREQ(fm6.getParameterInfo(fm6SlotRow(0, 1))->id, "Depth");
    EXPECT_FALSE(fm6.isParameterHidden(fm6SlotRow(0, chorusCount - 1)));
    EXPECT_TRUE(fm6.isParameterHidden(fm6SlotRow(0, chorusCount)));
    EXPECT_TRUE(fm6.isParameterInfoDynamic(fm6SlotRow(0, 1)));
    EXPECT_EQ(fm6.getParameterInfo(fm6SlotRow(0, 1))->hint, 48u);

    unit.log.clear();
    fm6.setParameter(Fm6Row::kEffectKind, fm6KindValue(kFm6SlotDelay));
    ASSERT_NE(dynamic_cast<Delay*>(fm6.getEffect(0)), nullptr);
    EXPECT_STREQ(fm6.getParameterInfo(fm6SlotRow(0, Delay::kMix))->id, "Mix");
    // The whole block announces new descriptors, not just the rows Delay fills, as rows beyond its
    // parameters change hands too.
    EXPECT_EQ(fm6InfoEventsIn(unit.log, fm6SlotRow(0, 0), fm6SlotRow(1, 0)), Fm6Row::kEffectSlotRows);
}

TEST(Fm6EffectSlot, AChangeFromAnotherThreadWaitsForIdleWhileTheOldModuleRuns)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind, fm6KindValue(kFm6SlotChorus));
    vqDSP* chorus = fm6.getEffect(0);
    // The thread matters only for not being the owner. Joining it at once fixes the order: the
    // request is complete before the checks below.
    std::thread audio([&] { fm6.setParameter(Fm6Row::kEffectKind, fm6KindValue(kFm6SlotDelay)); });
    audio.join();
    EXPECT_EQ(fm6.getEffect(0), chorus);
    // 2048 frames are eight blocks of 256; rendering them must not carry out the swap.
    unit.render(2048);
    EXPECT_EQ(fm6.getEffect(0), chorus);
    fm6.idle();
    EXPECT_NE(dynamic_cast<Delay*>(fm6.getEffect(0)), nullptr);
}

TEST(Fm6EffectSlot, SwitchingASlotOffAndOnStartsItsModuleAfresh)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind + 3, fm6KindValue(kFm6SlotDelay));
    fm6.setParameter(fm6SlotRow(3, Delay::kFeedback), 0.9f);
    vqDSP* before = fm6.getEffect(3);
    // Both writes come from the owner thread, so the slot is filled again without idle().
    fm6.setParameter(Fm6Row::kEffectEnabled + 3, 0.0f);
    fm6.setParameter(Fm6Row::kEffectEnabled + 3, 1.0f);
    vqDSP* after = fm6.getEffect(3);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The settings carry over into the fresh module.
    fm6.setParameter(fm6SlotRow(3, Delay::kFeedback), fm6.getParameter(fm6SlotRow(3, Delay::kFeedback)));
    EXPECT_EQ(after->getParameter(Delay::kFeedback), fm6.getParameter(fm6SlotRow(3, Delay::kFeedback)));
}

TEST(Fm6EffectSlot, DescriptorChangesAndTheModRowReachTheirTargets)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind + 1, fm6KindValue(kFm6SlotDelay));
    const vqParameterType* before = fm6.getParameterInfo(fm6SlotRow(1, Delay::kTime))->type;
    unit.log.clear();
    // Flips sync whatever its default: 0.5 or more goes to 0, anything lower to 1. The time row's
    // descriptor depends on it.
    fm6.setParameter(fm6SlotRow(1, Delay::kSync), fm6.getParameter(fm6SlotRow(1, Delay::kSync)) >= 0.5f ? 0.0f : 1.0f);
    EXPECT_NE(fm6.getParameterInfo(fm6SlotRow(1, Delay::kTime))->type, before);
    EXPECT_EQ(fm6InfoEventsIn(unit.log, fm6SlotRow(1, Delay::kTime), fm6SlotRow(1, Delay::kTime) + 1), 1);

    // The mod row drives the kind's modulated parameter (Mix) at the next control tick.
    fm6.setParameter(Fm6Row::kEffectMod + 1, 0.3f);
    // The mirrored row shows the new value at once, while the module gets it only when a block
    // runs.
    EXPECT_FLOAT_EQ(fm6.getParameter(fm6SlotRow(1, Delay::kMix)), 0.3f);
    unit.block(64);
    EXPECT_FLOAT_EQ(fm6.getEffect(1)->getParameter(Delay::kMix), 0.3f);
    // And the other way: the mirrored row updates the mod row.
    fm6.setParameter(fm6SlotRow(1, Delay::kMix), 0.6f);
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kEffectMod + 1), 0.6f);
}

// Descriptors must belong to the instance: if two engines shared them per kind, flipping rows in
// one would change what the other reports.
TEST(Fm6EffectSlot, InstancesWithTheSameKindKeepTheirOwnRows)
{
    SynthUnit first(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    SynthUnit second(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    const int kinds[] = {kFm6SlotDelay, kFm6SlotTapeDelay};
    for (const int kind : kinds) {
        Fm6Engine& a = fm6SlotOf(first);
        Fm6Engine& b = fm6SlotOf(second);
        a.setParameter(Fm6Row::kEffectKind + 3, fm6KindValue(kind));
        b.setParameter(Fm6Row::kEffectKind + 3, fm6KindValue(kind));
        // Taken after both engines hold the kind, so a later difference can only come from the
        // writes to a.
        std::vector<const vqParameterType*> types;
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            types.push_back(b.getParameterInfo(fm6SlotRow(3, p))->type);
        // Covers the module's real parameters only. Each write crosses 0.5, so an on/off row
        // changes state from either starting position.
        for (int p = 0; p < static_cast<int>(a.getEffect(3)->getNumParameters(0)); ++p)
            a.setParameter(fm6SlotRow(3, p), a.getParameter(fm6SlotRow(3, p)) >= 0.5f ? 0.0f : 1.0f);
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            EXPECT_EQ(b.getParameterInfo(fm6SlotRow(3, p))->type, types[static_cast<std::size_t>(p)]) << kind << " " << p;
    }
}

TEST(Fm6EffectSlot, AChordThroughASlotRendersAndItsVoicesBalance)
{
    SynthPatchDriver driver(fm6SlotSettings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEffectKind + 3, fm6KindValue(25)); // Reverb
    // Set before the notes, since the voices must have ended within the 96000 frames, 2 s, that
    // follow the note-offs.
    driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.1f);
    ASSERT_NE(fm6->getEffect(3), nullptr);
    const int keys[] = {50, 57, 62, 66};
    for (int key : keys)
        driver.midi(0x90, static_cast<std::uint8_t>(key), 100);
    driver.render(24000);
    for (int key : keys)
        driver.midi(0x80, static_cast<std::uint8_t>(key), 0);
    driver.render(96000);
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
    // Starts 4800 frames in, 0.1 s, to leave out the onset.
    EXPECT_GT(synthRmsDb(driver.out.left, 4800, 24000), -40.0);
    EXPECT_EQ(fm6->getVoiceCount(), 0);
    // One start and one end per key: no voice is lost, doubled or left running.
    EXPECT_EQ(driver.log.started(), 4);
    EXPECT_EQ(driver.log.ended(), 4);
}
