#include "dsp/instruments/fm6/FM6.h"

#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6ModSlot;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;
namespace Fm6Source = Ysk::Z5M::FM6::Fm6Source;

namespace {
namespace Fm6TakePointsTestHelpers {
constexpr int kBlock = Fm6Patch::kBlock;
constexpr int kHeldKey = 60;
constexpr int kNextKey = 64;

// Polyphony row values: step 0 one voice retuned legato, step 1 one voice started afresh by each
// note, then the voice counts themselves.
constexpr float kPolyphonySteps = 8.0f;
constexpr float kLegato = 0.0f;
constexpr float kRetrigger = 1.0f / kPolyphonySteps;
constexpr float kTwoVoices = 2.0f / kPolyphonySteps;
constexpr float kSixVoices = 6.0f / kPolyphonySteps;
constexpr int kDefaultLimit = 6;
constexpr int kTwoVoiceLimit = 2;
// A restore of a state as the current version writes it: no legacy conversion of the rows.
constexpr std::intptr_t kCurrentStateVersion = 3;

// A render long enough that a killed voice's 10 ms fade (480 frames) ends between two of its
// control ticks, with ticks before and after it.
constexpr int kLongBlock = 1024;
constexpr std::uint8_t kAllNotesOff = 123;

// What the editing thread sets while that render runs: one matrix slot whole (the mod wheel at
// rest, 0, onto the master pan as a bipolar offset from its minimum), the envelope stretch at its
// top, both filter types, and both note counters' range and mode.
constexpr int kEditedSlot = 0;
constexpr float kMatrixSourceSteps = 35.0f;
constexpr float kMatrixTargetSteps = 221.0f;
constexpr int kEditedTarget = Fm6Row::kMasterPan;
constexpr float kEditedMin = 0.75f;
constexpr float kEditedMax = 1.0f;
constexpr float kEditedAmount = 1.0f; // the amount row's default, read at every tick as it is
// Bipolar: amount × (2 × (min + source × (max − min)) − 1), the source at 0.
constexpr float kEditedOffset = kEditedAmount * (2.0f * kEditedMin - 1.0f);
constexpr float kStretchTop = 4.0f;
constexpr float kFilterSteps = 23.0f;
constexpr int kEditedFilters[2] = {1, 5};
constexpr float kRangeSteps = 14.0f; // ranges 2 .. 16
constexpr float kModeSteps = 2.0f;
constexpr int kEditedRanges[2] = {4, 3};
constexpr std::uint32_t kEditedModes[2] = {2, 0};

void setEditedRows(Fm6Engine& fm6)
{
    const int m = Fm6Row::kMatrix + Fm6Row::kMatrixRows * kEditedSlot;
    fm6.setParameter(m + Fm6Row::kMatrixSource, static_cast<float>(Fm6Source::kModWheel) / kMatrixSourceSteps);
    fm6.setParameter(m + Fm6Row::kMatrixTarget, static_cast<float>(kEditedTarget) / kMatrixTargetSteps);
    fm6.setParameter(m + Fm6Row::kMatrixType, 0.0f); // bipolar
    fm6.setParameter(m + Fm6Row::kMatrixMin, kEditedMin);
    fm6.setParameter(m + Fm6Row::kMatrixMax, kEditedMax);
    fm6.setParameter(m + Fm6Row::kMatrixEnabled, 1.0f);
    fm6.setParameter(Fm6Row::kEnvelopeTimeStretch, 1.0f);
    fm6.setParameter(Fm6Row::kFilter1Type, static_cast<float>(kEditedFilters[0]) / kFilterSteps);
    fm6.setParameter(Fm6Row::kFilter2Type, static_cast<float>(kEditedFilters[1]) / kFilterSteps);
    for (int c = 0; c < 2; ++c) {
        fm6.setParameter(Fm6Row::kNoteCounterRange + c, static_cast<float>(kEditedRanges[c] - 2) / kRangeSteps);
        fm6.setParameter(Fm6Row::kNoteCounterMode + c, static_cast<float>(kEditedModes[c]) / kModeSteps);
    }
}
} // namespace Fm6TakePointsTestHelpers
} // namespace

// A polyphony set on the editing thread just before a note-on rules that note's start within the
// very MIDI call, before any render, whatever the limit the audio thread played by until then: a
// new limit empties the pool there and the note takes a voice of its own under it; with the limit
// unchanged, a legato voice sounding is retuned (queued for the render) and retrigger takes a
// voice of its own. Either way the note sounds in the block that follows.
TEST(Fm6TakePointsConcurrency, APolyphonySetBeforeANoteOnRulesThatNotesStartInTheSameCall)
{
    using Fm6TakePointsTestHelpers::kBlock;
    using Fm6TakePointsTestHelpers::kDefaultLimit;
    using Fm6TakePointsTestHelpers::kHeldKey;
    using Fm6TakePointsTestHelpers::kLegato;
    using Fm6TakePointsTestHelpers::kNextKey;
    using Fm6TakePointsTestHelpers::kRetrigger;
    using Fm6TakePointsTestHelpers::kSixVoices;
    const struct {
        const char* name;
        float before;
        float after;
        int limit;
        bool retrigger;
        bool ownVoice;
    } cases[] = {
        {"six voices, then legato", kSixVoices, kLegato, 1, false, true},
        {"legato, then six voices", kLegato, kSixVoices, kDefaultLimit, false, true},
        {"legato, then retrigger", kLegato, kRetrigger, 1, true, true},
        {"retrigger, then legato", kRetrigger, kLegato, 1, false, false},
    };
    for (const auto& c : cases) {
        Fm6Patch p;
        // The first setting reaches the pool with a block of its own; the held note sounds.
        p.set(Fm6Row::kPolyphony, c.before);
        p.driver.block(kBlock);
        p.note(kHeldKey);
        p.driver.block(kBlock);
        ASSERT_EQ(p.fm6->getVoiceCount(), 1) << c.name;
        const int started = p.driver.log.started();

        p.setFromEditor(Fm6Row::kPolyphony, c.after);
        p.note(kNextKey);
        EXPECT_EQ(p.fm6->getPlayedVoiceLimit(), c.limit) << c.name;
        EXPECT_EQ(p.fm6->isPlayedRetrigger(), c.retrigger) << c.name;
        EXPECT_EQ(p.driver.log.started() - started, c.ownVoice ? 1 : 0) << c.name;
        EXPECT_EQ(p.newest().key, c.ownVoice ? kNextKey : kHeldKey) << c.name;
        EXPECT_EQ(p.newest().eventQueued, !c.ownVoice) << c.name;
        p.driver.block(kBlock);
        EXPECT_EQ(p.fm6->getMaxVoices(), c.limit) << c.name;
        ASSERT_GE(p.fm6->getVoiceCount(), 1) << c.name << ": the note was lost";
        EXPECT_EQ(p.newest().key, kNextKey) << c.name;
    }
}

// A restore ('opas', rows, 'opbs') leaves the voices' restart to the audio thread's next call. A
// polyphony set on the editing thread during the restore or after it, before that call, is the
// limit the restart gives the pool at once, whichever call restarts: the note sent in a restarting
// MIDI call keeps its voice through the block that follows, and the restart is the one reset of
// the voices.
TEST(Fm6TakePointsConcurrency, APolyphonySetAroundARestoreIsTheLimitTheRestartGivesThePool)
{
    using Fm6TakePointsTestHelpers::kBlock;
    using Fm6TakePointsTestHelpers::kCurrentStateVersion;
    using Fm6TakePointsTestHelpers::kDefaultLimit;
    using Fm6TakePointsTestHelpers::kHeldKey;
    using Fm6TakePointsTestHelpers::kNextKey;
    using Fm6TakePointsTestHelpers::kTwoVoiceLimit;
    using Fm6TakePointsTestHelpers::kTwoVoices;
    const struct {
        const char* name;
        bool duringRestore;
        bool restartByNote; // else by a render
    } cases[] = {
        {"set during the restore, restarted by a note", true, true},
        {"set after the restore, restarted by a note", false, true},
        {"set during the restore, restarted by a render", true, false},
        {"set after the restore, restarted by a render", false, false},
    };
    for (const auto& c : cases) {
        Fm6Patch p;
        p.note(kHeldKey);
        p.driver.block(kBlock);
        ASSERT_EQ(p.fm6->getVoiceCount(), 1) << c.name;
        std::thread editor([&p, &c] {
            p.fm6->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(kCurrentStateVersion), 0);
            if (c.duringRestore)
                p.fm6->setParameter(Fm6Row::kPolyphony, kTwoVoices);
            p.fm6->setData(Fm6Engine::kResumeId, nullptr, 0);
            if (!c.duringRestore)
                p.fm6->setParameter(Fm6Row::kPolyphony, kTwoVoices);
        });
        editor.join();
        EXPECT_EQ(p.fm6->getMaxVoices(), kDefaultLimit) << c.name;
        const int resets = p.driver.log.count(ObserverEvent::kVoicesReset);

        if (c.restartByNote)
            p.note(kNextKey);
        else
            p.driver.block(kBlock);
        EXPECT_EQ(p.fm6->getMaxVoices(), kTwoVoiceLimit) << c.name;
        EXPECT_EQ(p.fm6->getPlayedVoiceLimit(), kTwoVoiceLimit) << c.name;
        EXPECT_EQ(p.driver.log.count(ObserverEvent::kVoicesReset) - resets, 1) << c.name;

        if (!c.restartByNote)
            p.note(kNextKey);
        p.driver.block(kBlock);
        EXPECT_EQ(p.fm6->getMaxVoices(), kTwoVoiceLimit) << c.name;
        EXPECT_EQ(p.driver.log.count(ObserverEvent::kVoicesReset) - resets, 1) << c.name;
        // Every case runs whatever an earlier one found: the note's voice is looked at only when
        // it is there.
        EXPECT_EQ(p.fm6->getVoiceCount(), 1) << c.name;
        if (p.fm6->getVoiceCount() == 1) {
            EXPECT_EQ(p.newest().key, kNextKey) << c.name;
        }
    }
}

// Rows set on the editing thread while a render runs, at a voice's end between two of its control
// ticks, reach the control tick that follows within that same render: the matrix slot the ticks
// run (and the modulation it gives), the envelope stretch, both filter types and both note
// counters are the audio thread's own by the time the render returns, though the render took the
// settings over once at its start, before they were set.
TEST(Fm6TakePointsConcurrency, RowsSetDuringARenderReachTheControlTickThatFollowsInThatRender)
{
    using Fm6TakePointsTestHelpers::kAllNotesOff;
    using Fm6TakePointsTestHelpers::kEditedFilters;
    using Fm6TakePointsTestHelpers::kEditedMax;
    using Fm6TakePointsTestHelpers::kEditedMin;
    using Fm6TakePointsTestHelpers::kEditedModes;
    using Fm6TakePointsTestHelpers::kEditedOffset;
    using Fm6TakePointsTestHelpers::kEditedRanges;
    using Fm6TakePointsTestHelpers::kEditedSlot;
    using Fm6TakePointsTestHelpers::kEditedTarget;
    using Fm6TakePointsTestHelpers::kHeldKey;
    using Fm6TakePointsTestHelpers::kLongBlock;
    using Fm6TakePointsTestHelpers::kStretchTop;
    SynthPatchDriver driver(SynthStream::Settings{Fm6Patch::kRate, kLongBlock});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(fm6, nullptr);
    driver.prepare();
    driver.midi(0x90, static_cast<std::uint8_t>(kHeldKey), 100);
    driver.block(kLongBlock);
    ASSERT_EQ(fm6->getVoiceCount(), 1);
    ASSERT_FALSE(fm6->getPlayedModSlot(kEditedSlot).enabled);

    // The voice's end inside the render hands over to the editing thread, which sets the rows;
    // the render goes on once they are set. After the render, nothing ends any more.
    std::atomic<int> ends{0};
    std::atomic<int> rowsSet{0};
    std::atomic<bool> rendered{false};
    std::int64_t ticksAtEnd = -1;
    bool enabledWhenSet = true;
    std::thread editor([&] {
        if (!waitUntil([&] { return ends.load() > 0 || rendered.load(); }, "the voice's end inside the render"))
            return;
        if (ends.load() > 0)
            Fm6TakePointsTestHelpers::setEditedRows(*fm6);
        rowsSet.store(1);
    });
    driver.log.setListener([&](const SynthEvent& e) {
        if (e.event != ObserverEvent::kSynthEvent || ends.load() > 0)
            return;
        ticksAtEnd = fm6->getControlTicks();
        ends.store(1);
        waitUntil([&] { return rowsSet.load() > 0; }, "the editing thread's rows");
        enabledWhenSet = fm6->getPlayedModSlot(kEditedSlot).enabled;
    });
    // All notes off: the voice is killed now and fades out within the next render.
    driver.midi(0xB0, kAllNotesOff, 0);
    const std::int64_t ticksBefore = fm6->getControlTicks();
    driver.block(kLongBlock);
    const std::int64_t ticksAfter = fm6->getControlTicks();
    rendered.store(true);
    editor.join();
    driver.log.setListener(nullptr);

    ASSERT_EQ(ends.load(), 1);
    EXPECT_EQ(fm6->getVoiceCount(), 0);
    // The end fell between ticks of the render, and the rows were not yet the audio thread's then.
    EXPECT_GT(ticksAtEnd, ticksBefore);
    EXPECT_GT(ticksAfter, ticksAtEnd);
    EXPECT_FALSE(enabledWhenSet);

    const Fm6ModSlot& slot = fm6->getPlayedModSlot(kEditedSlot);
    EXPECT_TRUE(slot.enabled);
    EXPECT_EQ(slot.source, static_cast<std::uint32_t>(Fm6Source::kModWheel));
    EXPECT_EQ(slot.target, kEditedTarget);
    EXPECT_EQ(slot.type, 0u);
    EXPECT_FLOAT_EQ(slot.min, kEditedMin);
    EXPECT_FLOAT_EQ(slot.max, kEditedMax);
    EXPECT_FLOAT_EQ(fm6->getModulation().offset[kEditedTarget], kEditedOffset);
    EXPECT_FLOAT_EQ(fm6->getPlayedEnvelopeStretch(), kStretchTop);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(fm6->getPlayedFilterType(c), kEditedFilters[c]) << c;
        EXPECT_EQ(fm6->getNoteCounter(c).steps, kEditedRanges[c]) << c;
        EXPECT_EQ(fm6->getNoteCounter(c).mode, kEditedModes[c]) << c;
    }
}
