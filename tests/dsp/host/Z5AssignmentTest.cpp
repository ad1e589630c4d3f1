/*
 * Checks how an assignment turns an input value into a destination value, depending on its mode,
 * range and stored state. An input of -1 stands for a release in the modes that tell presses from
 * releases, and kNoChange as a result means the destination keeps its value. Because evaluate both
 * reads and updates the state, the order of calls matters for modes such as toggle. The last test
 * covers chains of assignments, where deleting the head deletes the nodes linked after it.
 */
#include "dsp/host/Z5Assignment.h"

#include <gtest/gtest.h>

using Ysk::Z5M::Z5Assignment;
namespace Mode = Ysk::Z5M::AssignmentMode;

namespace {

// A range other than 0 to 1 makes a scaled result differ from an input that is passed through.
constexpr float kMin = 0.2f;
constexpr float kMax = 0.8f;
constexpr float kNoChange = Z5Assignment::kNoChange;

int liveAssignments = 0;

// The base destructor is virtual, so the count also drops when a chain deletes this object through
// a Z5Assignment pointer.
struct CountedAssignment : Z5Assignment {
    CountedAssignment() { ++liveAssignments; }
    ~CountedAssignment() override { --liveAssignments; }
};

} // namespace

TEST(Z5Assignment, EvaluatesEveryModeOnPressAndRelease)
{
    struct Case {
        std::uint32_t mode;
        float stateBefore;
        float v;
        float result;
        float stateAfter;
    };
    // Direct scales without clamping: 0.2 + 0.6 * 0.25 = 0.35, and an input of -0.5 gives -0.1.
    // Switch turns on at exactly 0.5. Relative, Proportional, Glide, DrumPad and the unknown mode
    // 11 return the input unscaled, and of these only Relative stores it. On release Held returns
    // the minimum, while Current, Trigger, Toggle and Velocity return kNoChange; Trigger and
    // Velocity still clear the state.
    const Case cases[] = {
        { Mode::kDirect, 0.5f, 0.25f, kMin + (kMax - kMin) * 0.25f, 0.25f },
        { Mode::kDirect, 0.5f, -0.5f, kMin + (kMax - kMin) * -0.5f, -0.5f },
        { Mode::kSwitch, 0.0f, 0.5f, kMax, 0.5f },
        { Mode::kSwitch, 0.0f, 0.49f, kMin, 0.49f },
        { Mode::kSwitch, 0.0f, -1.0f, kMin, -1.0f },
        { Mode::kRelative, 0.5f, 0.3f, 0.3f, 0.3f },
        { Mode::kProportional, 0.5f, 0.3f, 0.3f, 0.5f },
        { Mode::kCurrent, 0.0f, 0.1f, kMax, 1.0f },
        { Mode::kCurrent, 1.0f, -1.0f, kNoChange, 1.0f },
        { Mode::kTrigger, 0.0f, 0.1f, kMax, 1.0f },
        { Mode::kTrigger, 1.0f, -1.0f, kNoChange, 0.0f },
        { Mode::kToggle, 0.0f, 0.7f, kMax, 1.0f },
        { Mode::kToggle, 1.0f, 0.7f, kMin, 0.0f },
        { Mode::kToggle, 1.0f, -1.0f, kNoChange, 1.0f },
        { Mode::kHeld, 0.0f, 0.4f, kMax, 1.0f },
        { Mode::kHeld, 1.0f, -1.0f, kMin, 0.0f },
        { Mode::kVelocity, 0.0f, 0.5f, kMin + (kMax - kMin) * 0.5f, 1.0f },
        { Mode::kVelocity, 1.0f, -1.0f, kNoChange, 0.0f },
        { Mode::kGlide, 0.5f, 0.3f, 0.3f, 0.5f },
        { Mode::kDrumPad, 0.5f, -0.3f, -0.3f, 0.5f },
        { 11, 0.5f, 0.9f, 0.9f, 0.5f },
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the state left by one mode out of the next.
        Z5Assignment assignment;
        assignment.setMin(kMin);
        assignment.setMax(kMax);
        assignment.setMode(c.mode);
        assignment.setState(c.stateBefore);
        EXPECT_FLOAT_EQ(assignment.evaluate(c.v), c.result) << "mode " << c.mode << " v " << c.v;
        EXPECT_FLOAT_EQ(assignment.getState(), c.stateAfter) << "mode " << c.mode << " v " << c.v;
    }
}

TEST(Z5Assignment, TriggerReleaseDropsTheBipolarOutputToItsMinimum)
{
    Z5Assignment assignment;
    assignment.setMin(kMin);
    assignment.setMax(kMax);
    assignment.setMode(Mode::kTrigger);
    assignment.evaluate(1.0f);
    EXPECT_FLOAT_EQ(assignment.bipolarOutput(), 2.0f * kMax - 1.0f);
    EXPECT_EQ(assignment.evaluate(-1.0f), kNoChange);
    // The bipolar output is 2 * x - 1, so it falls from 0.6 to -0.6 on release even though
    // evaluate reports no change.
    EXPECT_FLOAT_EQ(assignment.bipolarOutput(), 2.0f * kMin - 1.0f);
}

TEST(Z5Assignment, ToggleSwitchesOnPressesOnly)
{
    Z5Assignment assignment;
    assignment.setMode(Mode::kToggle);
    const float inputs[] = { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f };
    const float results[] = { 1.0f, kNoChange, 0.0f, kNoChange, 1.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(assignment.evaluate(inputs[i]), results[i]) << i;
}

TEST(Z5Assignment, AnInactiveAssignmentNeverChangesItsDestination)
{
    for (std::uint32_t mode = 0; mode <= 11; ++mode) {
        Z5Assignment assignment;
        assignment.setActive(false);
        assignment.setMode(mode);
        for (float v : { -1.0f, 0.0f, 0.5f, 1.0f })
            EXPECT_EQ(assignment.evaluate(v), kNoChange) << mode << " " << v;
        // The state must stay at its initial value too, so an inactive assignment does not
        // remember inputs for later.
        EXPECT_EQ(assignment.getState(), Z5Assignment::kInitialState);
        EXPECT_EQ(assignment.resetState(), kNoChange);
    }
    Z5Assignment active;
    active.setMin(kMin);
    // On an active assignment resetState returns the range minimum and sets the state to 0.
    EXPECT_FLOAT_EQ(active.resetState(), kMin);
    EXPECT_EQ(active.getState(), 0.0f);
}

TEST(Z5Assignment, ChainsAppendAtTheEndAndDieWithTheirHead)
{
    liveAssignments = 0;
    auto* head = new CountedAssignment();
    auto* second = new CountedAssignment();
    auto* third = new CountedAssignment();
    EXPECT_EQ(head->append(second), head);
    // append returns the node that the new one was linked to, which is the old end of the chain
    // and not the node it was called on.
    EXPECT_EQ(head->append(third), second);
    EXPECT_EQ(second->getNextFromSource(), third);
    EXPECT_EQ(liveAssignments, 3);
    delete head;
    EXPECT_EQ(liveAssignments, 0);

    // A long chain is deleted without deep recursion.
    auto* longHead = new CountedAssignment();
    Z5Assignment* last = longHead;
    for (int i = 0; i < 200000; ++i) {
        auto* next = new CountedAssignment();
        // Appending to the current last node, and not to the head, avoids passing the whole chain
        // each time.
        last->append(next);
        last = next;
    }
    delete longHead;
    EXPECT_EQ(liveAssignments, 0);
    EXPECT_EQ(Z5Assignment::kMuteIndex, static_cast<std::int32_t>(Ysk::Z5M::fourCharCode("mute")));
}
