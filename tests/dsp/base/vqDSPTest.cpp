/*
 * Exercises the base behaviour of a module through a small test module: parameter storage and
 * lookup, default processing, observers, release and the answers of the unspecialised methods.
 * Values start from a descriptor table, change through setParameter, and are read back or seen in
 * the events that a recording observer collects. Setting a value notifies the observer, while
 * resetting does not. Observers are handed over with new and belong to the module from then on, so
 * the records they write to must outlive it.
 */
#include "dsp/base/vqDSP.h"

#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kFrames = 16;
constexpr int kOffset = 4;
constexpr int kChannels = 8;
// Not zero, so clearing shows, and exactly representable in a float, so it can be compared with
// ==.
constexpr float kMarker = 0.25f;

// Eight channels filled with a marker, so that cleared frames show.
struct ChannelBuffers {
    // The pointers lead into this object's own arrays, so a copy of the struct would still point
    // at the original's samples.
    ChannelBuffers()
    {
        for (int c = 0; c < kChannels; ++c) {
            data[c].fill(kMarker);
            pointers[c] = data[c].data();
        }
    }
    // Frames 0 to 3 must keep the marker, 4 to 19 must be zero and 20 must keep the marker, which
    // catches a block that starts too early or runs too long.
    bool clearedOnlyInBlock(int channel) const
    {
        for (int i = 0; i < kOffset + kFrames; ++i) {
            const bool inBlock = i >= kOffset;
            if (data[channel][i] != (inBlock ? 0.0f : kMarker))
                return false;
        }
        return data[channel][kOffset + kFrames] == kMarker;
    }
    bool untouched(int channel) const
    {
        for (float sample : data[channel])
            if (sample != kMarker)
                return false;
        return true;
    }
    // One frame more than offset and block need: 4 + 16 + 1 = 21. The last one reveals a write
    // past the end of the block.
    std::array<std::array<float, kOffset + kFrames + 1>, kChannels> data;
    std::array<float*, kChannels> pointers;
};

} // namespace

TEST(vqDSP, StartsWithEveryDescriptorDefaultAndCountsVisibleAndAllParameters)
{
    DspTestModule module;
    const vqParameterInfo* table = dspTestModuleTable();
    for (int i = 0; i < kDspTestTotal; ++i)
        EXPECT_EQ(module.getParameter(i), table[i].defaultValue) << i;
    // Argument 0 counts the visible parameters and 1 counts all of them, so three of the twelve
    // are left out of the first count.
    EXPECT_EQ(module.getNumParameters(0), 9);
    EXPECT_EQ(module.getNumParameters(1), 12);
    EXPECT_EQ(module.getParameterInfo(2), table + 2);
    EXPECT_EQ(module.getParameterHint(11), ParameterHint::kButton);
    EXPECT_EQ(module.getParameterHint(0), 0u);
}

TEST(vqDSP, FindsParametersByIdFromTheHintAndWraps)
{
    DspTestModule module;
    struct Case {
        const char* id;
        int hint;
        std::int64_t expected;
    };
    // The search starts at the hint, runs to the end and goes on from 0. "Mix" with hint 5 passes
    // 5 to 11 before it is found at 2, so a poor hint costs time but does not change the result.
    const Case cases[] = {
        { "Mix", 5, 2 },      // found after wrapping to the start
        { "Mix", 2, 2 },
        { "Mix", 99, 2 },     // a hint beyond the table starts at 0
        { "Mix", -1, 2 },
        { "Trigger", 3, 11 },
        { "Gain", 11, 0 },
        { "mix", 0, -1 },     // case-sensitive
        { "Unknown", 0, -1 },
        { "", 0, -1 },        // the descriptor without an id is skipped, not matched
        { nullptr, 0, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(module.findParameter(c.id, c.hint), c.expected) << (c.id ? c.id : "null") << " hint " << c.hint;
}

TEST(vqDSP, DefaultProcessClearsInvalidOutputsOnceAndAtMostSixChannels)
{
    struct Case {
        int numOutputs;
        std::uint64_t flags;
        int clearedChannels;
        std::uint64_t flagsAfter;
    };
    // Without the invalid flag nothing is cleared, and eight outputs are limited to six channels.
    // Only the invalid bit is removed afterwards; the last case shows that the silence and layout
    // bits survive.
    const Case cases[] = {
        { 3, ProcessFlags::kOutputsInvalid, 3, 0 },
        { 3, 0, 0, 0 },
        { 8, ProcessFlags::kOutputsInvalid, 6, 0 },
        { 0, ProcessFlags::kOutputsInvalid, 0, 0 },
        { 2, ProcessFlags::kOutputsInvalid | ProcessFlags::kInputSilent | ProcessFlags::kLayout4, 2,
          ProcessFlags::kInputSilent | ProcessFlags::kLayout4 },
    };
    for (const auto& c : cases) {
        vqStreamInfo info;
        info.numOutputs = c.numOutputs;
        DspTestModule module(nullptr, &info);
        ChannelBuffers buffers;
        // A copy, because process changes the flags through the pointer and the table is const.
        std::uint64_t flags = c.flags;
        module.process(buffers.pointers.data(), buffers.pointers.data(), kFrames, &flags, kOffset);
        EXPECT_EQ(flags, c.flagsAfter) << c.numOutputs;
        for (int channel = 0; channel < kChannels; ++channel) {
            if (channel < c.clearedChannels)
                EXPECT_TRUE(buffers.clearedOnlyInBlock(channel)) << c.numOutputs << " channel " << channel;
            else
                EXPECT_TRUE(buffers.untouched(channel)) << c.numOutputs << " channel " << channel;
        }
    }
}

TEST(vqDSP, SettingAParameterStoresItAndTellsTheObserver)
{
    // Declared outside the block, since the observer still writes its deletion flag when the
    // module is destroyed at the closing brace.
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool observerDeleted = false;
    {
        DspTestModule module;
        module.setObserver(new RecordingDspObserver(events, idleCalls, observerDeleted));
        module.setParameter(4, 0.625f);
        EXPECT_EQ(module.getParameter(4), 0.625f);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].source, &module);
        EXPECT_EQ(events[0].event, ObserverEvent::kParameterChanged);
        EXPECT_EQ(events[0].index, 4);
        EXPECT_EQ(events[0].value, 0.625f);

        module.idle();
        EXPECT_EQ(idleCalls, 1);

        module.resetParameterToDefault(4);
        // Back to the descriptor's default of 0.1; parameter 9 likewise returns to its 0.6 below.
        EXPECT_EQ(module.getParameter(4), 0.1f);
        module.setParameter(9, 0.0f);
        module.resetToDefaults();
        EXPECT_EQ(module.getParameter(9), 0.6f);
        // The two events come from setting parameters 4 and 9.
        EXPECT_EQ(events.size(), 2u) << "resets do not notify";
    }
    EXPECT_TRUE(observerDeleted) << "the module owns its observer";
}

TEST(vqDSP, ANewObserverReplacesAndDeletesThePreviousOne)
{
    std::vector<DspObserverEvent> firstEvents, secondEvents;
    int idleCalls = 0;
    bool firstDeleted = false, secondDeleted = false;
    // Declared after the records, so it is destroyed first and its observer never writes to a
    // record that is already gone.
    DspTestModule module;
    module.setObserver(new RecordingDspObserver(firstEvents, idleCalls, firstDeleted));
    module.setObserver(new RecordingDspObserver(secondEvents, idleCalls, secondDeleted));
    EXPECT_TRUE(firstDeleted);
    module.setParameter(1, 0.5f);
    EXPECT_TRUE(firstEvents.empty());
    EXPECT_EQ(secondEvents.size(), 1u);
    // Null removes the observer and deletes it too; later changes are stored without notifying
    // anyone.
    module.setObserver(nullptr);
    EXPECT_TRUE(secondDeleted);
    module.setParameter(1, 0.75f);
    EXPECT_EQ(secondEvents.size(), 1u);
}

TEST(vqDSP, ReleaseTellsTheObserverBeforeTheModuleIsGone)
{
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool observerDeleted = false;
    // Created with new because release ends the module's life: it must not be deleted or used
    // after that call.
    auto* module = new DspTestModule;
    module->setObserver(new RecordingDspObserver(events, idleCalls, observerDeleted));
    module->release();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, ObserverEvent::kReleased);
    EXPECT_EQ(events[0].index, -1);
    EXPECT_EQ(events[0].value, 0.0f);
    // The observer asked for this count during the notification, so release has to notify while
    // the module is still whole.
    EXPECT_EQ(events[0].sourceParameters, kDspTestTotal) << "the module still answers while it notifies";
    EXPECT_TRUE(observerDeleted);

    // Without an observer it sets parameters and releases cleanly.
    auto* plain = new DspTestModule;
    plain->setParameter(0, 1.0f);
    plain->idle();
    plain->release();
}

TEST(vqDSP, ASecondDeclarationWithMoreParametersGrowsTheValuesAndKeepsThoseSet)
{
    // Static, because the module hands out pointers into its table and so keeps referring to it.
    // The first twelve defaults are 0.9, unlike the values already stored, so a value wrongly
    // reset would show.
    static const vqParameterInfo larger[] = {
        { "Gain", "Gain", DspTestTypes::percent(), nullptr, 0, 0, 0.9f, 0 },
        { "Drive", "Drive", DspTestTypes::percent(), nullptr, 1, 0, 0.9f, 0 },
        { "Mix", "Mix", DspTestTypes::percent(), nullptr, 2, 0, 0.9f, 0 },
        { "Tone", "Tone", DspTestTypes::percent(), nullptr, 3, 0, 0.9f, 0 },
        { "Width", "Width", DspTestTypes::percent(), nullptr, 4, 0, 0.9f, 0 },
        { "Depth", "Depth", DspTestTypes::percent(), nullptr, 5, 0, 0.9f, 0 },
        { "Rate", "Rate", DspTestTypes::percent(), nullptr, 6, 0, 0.9f, 0 },
        { nullptr, "Unnamed", DspTestTypes::percent(), nullptr, 7, 0, 0.9f, 0 },
        { "Bypass", "Bypass", DspTestTypes::onOff(), nullptr, 8, 0, 0.9f, 2 },
        { "State", "State", DspTestTypes::percent(), nullptr, 9, 0, 0.9f, 3 },
        { "Level", "Level", DspTestTypes::percent(), nullptr, 10, 0, 0.9f, 3 },
        { "Trigger", "Trigger", DspTestTypes::onOff(), nullptr, 11, 0, 0.9f, 3 },
        { "Extra", "Extra", DspTestTypes::percent(), nullptr, 12, 0, 0.125f, 0 },
        { "More", "More", DspTestTypes::percent(), nullptr, 13, 0, 0.375f, 0 },
    };
    DspTestModule module;
    module.setParameter(3, 0.33f);
    module.redeclare(larger, 10, 14);
    EXPECT_EQ(module.getNumParameters(0), 10);
    EXPECT_EQ(module.getNumParameters(1), 14);
    // The value set by hand survives, and parameter 0 keeps its first default of 0.5 instead of
    // taking 0.9. Only the added indexes 12 and 13 start from the new table.
    EXPECT_EQ(module.getParameter(3), 0.33f);
    EXPECT_EQ(module.getParameter(0), 0.5f);
    EXPECT_EQ(module.getParameter(12), 0.125f);
    EXPECT_EQ(module.getParameter(13), 0.375f);
    EXPECT_EQ(module.findParameter("More", 0), 13);
    module.setParameter(13, 1.0f);
    EXPECT_EQ(module.getParameter(13), 1.0f);
}

TEST(vqDSP, ParentAndModuleDefaultsAnswerAsDocumented)
{
    vqStreamInfo info;
    vqStreamInfo other;
    DspTestModule module(nullptr, &info);
    // Starts at 99 so that the test can tell a size set to 0 from one left alone. The size pointer
    // may also be null.
    std::int64_t size = 99;
    EXPECT_FALSE(module.setData(fourCharCode("text"), "x", 2));
    EXPECT_TRUE(module.hasData(fourCharCode("text")));
    EXPECT_EQ(module.getData(fourCharCode("text"), &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(module.getData(fourCharCode("text"), nullptr), nullptr);
    // The first character goes into the highest byte: 't' is 0x74, 'e' 0x65 and 'x' 0x78.
    EXPECT_EQ(fourCharCode("text"), 0x74657874u);
    EXPECT_EQ(module.reservedParentQuery(), 0);
    EXPECT_TRUE(module.reservedModuleFlag());
    EXPECT_EQ(module.reservedModuleCount(), 0);
    EXPECT_EQ(module.reservedModuleKind(), 0);
    // Starts non-zero for the same reason: the query has to write 0 through the pointer.
    int out = 7;
    EXPECT_EQ(module.reservedParameterQuery(0, &out), 0.0f);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(module.reservedIndexQuery(), -1);
    EXPECT_TRUE(module.reservedStateFlag());
    EXPECT_FALSE(module.isParameterInfoDynamic(0));
    EXPECT_FALSE(module.isParameterHidden(0));
    // Preparation accepts both a null stream info and one other than the info given at
    // construction.
    EXPECT_TRUE(module.prepare(nullptr));
    EXPECT_TRUE(module.prepare(&other));

    const std::uint8_t noteOn[] = { 0x90, 60, 100 };
    const std::uint8_t control[] = { 0xB0, 1, 64 };
    // The bus call passes the message on to the module's own handler and returns its answer. The
    // control change is refused but was still delivered, hence two messages counted.
    EXPECT_TRUE(module.handleMidiOnBus(noteOn, 3)) << "the bus is ignored";
    EXPECT_FALSE(module.handleMidiOnBus(control, 0));
    EXPECT_EQ(module.midiMessages, 2);
}
