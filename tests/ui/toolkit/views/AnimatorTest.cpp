// The frame's animator on a manual clock: positions from the timing function at
// each 16 ms tick, one final tick then the finish, cancelling on a second
// animation of the same name and when the view leaves the frame (AddressSanitizer).

#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace VSTGUI::Animation;

namespace Felu::Test {
namespace {

// Runs the frame's animator on time that the tests move by hand and checks which calls its targets
// receive, and in what order. A logging target turns the callbacks into text lines, and the tests
// compare them with a full expected list, so a missing, extra or misplaced call fails. The usual
// path is addAnimation, one or more advanceAndTick calls, then the comparison. Targets are passed
// as plain pointers to objects the test owns, so an animation has to end before its target goes
// out of scope.
class LoggingTarget : public IAnimationTarget {
public:
    explicit LoggingTarget(std::vector<std::string>& log) : log(log) {}
    void animationStart(CView*, IdStringPtr name) override { log.push_back(std::string("start ") + name); }
    void animationTick(CView*, IdStringPtr name, float position) override
    {
        // The default stream format keeps six significant digits, so 0.1f prints as "0.1" and a
        // position of one as "1", the forms the expected lists use.
        std::ostringstream out;
        out << "tick " << name << " " << position;
        log.push_back(out.str());
    }
    void animationFinished(CView*, IdStringPtr name, bool wasCanceled) override
    {
        log.push_back(std::string("finished ") + name + (wasCanceled ? " cancelled" : " done"));
    }

private:
    std::vector<std::string>& log;
};

class ToolkitAnimator : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
        view = new CView(CRect(0, 0, 10, 10));
        frame->addView(view);
    }
    void TearDown() override { frame->forget(); }

    ScopedUiThread uiThread;
    ScopedManualTime time;
    std::vector<std::string> log;
    // Holds a reference to log, so log must stay declared above it: members are built in
    // declaration order and destroyed in reverse.
    LoggingTarget target { log };
    CFrame* frame = nullptr;
    CView* view = nullptr;
};

TEST_F(ToolkitAnimator, ALinearAnimationTicksByElapsedTimeAndFinishesAfterOneFinalTick)
{
    frame->getAnimator()->addAnimation(view, "fade", &target, new LinearTimingFunction(300));
    EXPECT_EQ(time.lastDriver()->period(), std::chrono::milliseconds(Animator::kFrameMs));
    // Position is total elapsed time over duration: 30 / 300 = 0.1, then 150 / 300 = 0.5. The next
    // advance reaches 350 ms, where the position is held at 1 rather than going on to 1.17.
    time.advanceAndTick(std::chrono::milliseconds(30));
    time.advanceAndTick(std::chrono::milliseconds(120));
    time.advanceAndTick(std::chrono::milliseconds(200)); // past the end: the final tick
    time.advanceAndTick(std::chrono::milliseconds(16));
    const std::vector<std::string> expected = {
        "start fade", "tick fade 0.1", "tick fade 0.5", "tick fade 1", "finished fade done",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(frame->getAnimator()->hasAnimations());
    EXPECT_FALSE(time.lastDriver()->running());
}

TEST_F(ToolkitAnimator, AddingTheSameNameAgainCancelsTheFirstAndOtherNamesRunOn)
{
    Animator* animator = frame->getAnimator();
    animator->addAnimation(view, "move", &target, new LinearTimingFunction(100));
    animator->addAnimation(view, "fade", &target, new LinearTimingFunction(100));
    // The old "move" must report its cancelled finish before the new one starts. The new one also
    // joins behind "fade", so at 50 ms "fade" ticks first with 50 / 100 = 0.5 and "move" follows
    // with 50 / 200 = 0.25.
    animator->addAnimation(view, "move", &target, new LinearTimingFunction(200));
    time.advanceAndTick(std::chrono::milliseconds(50));
    const std::vector<std::string> expected = {
        "start move", "start fade", "finished move cancelled", "start move", "tick fade 0.5", "tick move 0.25",
    };
    EXPECT_EQ(log, expected);

    log.clear();
    animator->removeAnimation(view, "fade");
    animator->removeAnimations(view);
    EXPECT_EQ(log, (std::vector<std::string> { "finished fade cancelled", "finished move cancelled" }));
    EXPECT_FALSE(animator->hasAnimations());
}

TEST_F(ToolkitAnimator, ZeroLengthAnimationsFinishOnTheirFirstTick)
{
    // With a duration of 0 there is no ratio to compute, so the first tick has to report position
    // 1 and the finish together.
    frame->getAnimator()->addAnimation(view, "snap", &target, new LinearTimingFunction(0));
    time.advanceAndTick(std::chrono::milliseconds(16));
    EXPECT_EQ(log, (std::vector<std::string> { "start snap", "tick snap 1", "finished snap done" }));
}

TEST_F(ToolkitAnimator, ATargetMayCancelAnotherAnimationFromItsTick)
{
    auto* other = new CView(CRect(20, 20, 30, 30));
    frame->addView(other);
    struct Canceller : IAnimationTarget {
        Animator* animator = nullptr;
        CView* victim = nullptr;
        void animationStart(CView*, IdStringPtr) override {}
        // Removes the victim's animation while the animator is still working through the same
        // tick, so its list changes under it. "a" was added first and ticks first, which is why
        // the log shows no tick for "b".
        void animationTick(CView*, IdStringPtr, float) override { animator->removeAnimations(victim); }
        void animationFinished(CView*, IdStringPtr, bool) override {}
    } canceller;
    canceller.animator = frame->getAnimator();
    canceller.victim = other;
    frame->getAnimator()->addAnimation(view, "a", &canceller, new LinearTimingFunction(100));
    frame->getAnimator()->addAnimation(other, "b", &target, new LinearTimingFunction(100));
    time.advanceAndTick(std::chrono::milliseconds(16));
    EXPECT_EQ(log, (std::vector<std::string> { "start b", "finished b cancelled" }));
    // At 16 of 100 ms "a" is still running. The canceller is a local that dies with the test body,
    // before TearDown releases the frame, so the cancelled finish must be delivered here.
    frame->getAnimator()->removeAnimations(view); // before the canceller goes
}

TEST(ToolkitAnimatorSanitized, AViewRemovedFromTheFrameHasItsAnimationsCancelledBeforeItGoes)
{
    ScopedUiThread uiThread;
    ScopedManualTime time;
    std::vector<std::string> log;
    LoggingTarget target(log);
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    auto* container = new CViewContainer(CRect(0, 0, 50, 50));
    auto* view = new CView(CRect(0, 0, 10, 10));
    container->addView(view);
    frame->addView(container);
    frame->getAnimator()->addAnimation(view, "fade", &target, new LinearTimingFunction(300));
    frame->removeView(container, true); // releases the view too
    EXPECT_EQ(log, (std::vector<std::string> { "start fade", "finished fade cancelled" }));
    // The view is gone by now. A tick that still reached its animation would add a third line or
    // touch freed memory.
    time.advanceAndTick(std::chrono::milliseconds(30));
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FALSE(frame->getAnimator()->hasAnimations());
    frame->forget();
}

} // namespace
} // namespace Felu::Test
