// The interactive curve views stacked as the program stacks them, over a small
// item base that records script calls: channel bands and peak passes of sample
// displays, active-area dragging, deform gestures, the attach and remove hooks.

#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/views/CViewContainer.h"
#include "ui/widgets/curves/CurveDisplayerWithActiveArea.h"
#include "ui/widgets/curves/DeformableVisualizer.h"
#include "ui/widgets/curves/SampleDisplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::ICurveDisplayer;
using Vudarar::SampleProvider;
using VSTGUI::CButtonState;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace InteractiveCurveViewTestHelpers {
// The same colour as the #DC1E1E that the fixture writes for the curve: DC is 220 and 1E is 30.
constexpr CColor kCurve { 220, 30, 30, 255 };
} // namespace InteractiveCurveViewTestHelpers

// A provider of one constant per channel that logs channel and peak-mode changes.
class ChannelProvider : public SampleProvider {
public:
    // The log is kept by reference, so the vector has to outlive the provider. Tests declare it
    // first and share it with their expectations.
    ChannelProvider(std::vector<float> values, std::int32_t polarities, std::vector<std::string>& log)
        : values(std::move(values)), polarities(polarities), log(log) {}
    std::size_t getNumSamples() const override { return 100; }
    // The sample index is ignored and the current channel picks the value without a bounds check,
    // so channel must stay below the number of values.
    float getSample(std::size_t) const override { return values[static_cast<std::size_t>(channel)]; }
    std::int32_t getNumChannels() const override { return static_cast<std::int32_t>(values.size()); }
    void setChannel(std::int32_t c) override
    {
        channel = c;
        log.push_back("channel " + std::to_string(c));
    }
    std::int32_t getChannel() const override { return channel; }
    void setPeakMode(std::int32_t mode) override
    {
        // The base keeps the mode, and the log entry is added on top of it. Leaving out the base
        // call would record the change without applying it.
        SampleProvider::setPeakMode(mode);
        log.push_back("mode " + std::to_string(mode));
    }
    std::int32_t getPeakPolarities() const override { return polarities; }

    std::vector<float> values;
    std::int32_t polarities;
    std::int32_t channel = 0;
    std::vector<std::string>& log;
};

// Answers a fixed value and logs its gesture points.
class FixedDeformer : public ICurveDisplayer::Deformer {
public:
    static constexpr float kValue = 0.75f;
    explicit FixedDeformer(std::vector<std::string>& log) : log(log) {}
    void start(float x, float y) override { log.push_back("start " + std::to_string(x) + " " + std::to_string(y)); }
    void move(float x, float y) override { log.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
    // The answer depends on neither the curve nor the position, so a read of 0.75 shows that the
    // value came through the deformer.
    float apply(const ICurveDisplayer::Curve&, float) const override { return kValue; }
    std::vector<std::string>& log;
};

// The item base of the tests: records the script methods it is asked to call.
template <class T>
class ScriptRecorder : public T {
public:
    // Only the name is recorded and no script runs. In the full stack the test deformer writes to
    // the same list, so hooks and gesture points appear there in the order they happened.
    void callScriptMethod(const char* name) { log.push_back(name); }
    std::vector<std::string> log;
};

using AreaView =
    ScriptRecorder<Vudarar::CurveDisplayerWithActiveArea<Vudarar::SampleDisplayer<&Vudarar::CustomClassName>>>;
using Stack = Vudarar::DeformableVisualizer<AreaView>;

// The full stack with its hooks replaced by counters and switches. Tests set makesDeformer and
// peakPairs before acting, then read the counters to see which hooks the views called and how
// often the curve was read.
class CurveView : public Stack {
public:
    ICurveDisplayer::Deformer* createDeformer(const CButtonState&) override
    {
        // Counted before the decision, so a press that gets a null deformer still shows up as a
        // request.
        ++created;
        // The deformer is handed over as a raw pointer and this class keeps no other reference to
        // it. It logs into the view's own list, so it must not outlive the view.
        return makesDeformer ? new FixedDeformer(log) : nullptr;
    }
    void deformGestureEnded(CPoint&, const CButtonState&) override { ++ended; }
    bool drawsPeakPairs() override { return peakPairs; }
    float getSample(float x) override
    {
        // Direct calls from a test count as well as those from drawing. Tests therefore store the
        // number first when they want to measure a render.
        ++samples;
        return Stack::getSample(x);
    }

    bool makesDeformer = true;
    bool peakPairs = false;
    int created = 0;
    int ended = 0;
    int samples = 0;
};

const CButtonState kLeft(VSTGUI::kLButton);
const CButtonState kRight(VSTGUI::kRButton);

class InteractiveCurveViewTest : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // Written before the views are created, so the size and colour are in place for them. The
        // 100 x 50 size is what the pixel numbers in the tests rest on.
        root.write("curve.properties", "CustomClass.size = 100x50\nCustomClass.curveColor = #DC1E1E\n");
        view = new CurveView;
        areaView = new AreaView;
    }
    void TearDown() override
    {
        // Gives up the references from new while the base fixture is still set up, and only then
        // tears that down.
        view->forget();
        areaView->forget();
        SkinFixture::TearDown();
    }

    // The frame point of a curve position (100 columns: position x is pixel 99 x).
    static CPoint at(float x) { return CPoint(static_cast<double>(x) * 99.0, 25.0); }
    // Presses and moves on the area view (the full stack keeps left presses for deforming).
    void press(float x, const CButtonState& buttons = kLeft)
    {
        // The mouse methods take the point by non-const reference, so a named copy is needed.
        CPoint p = at(x);
        lastDown = areaView->onMouseDown(p, buttons);
    }
    void moveTo(float x, const CButtonState& buttons = kLeft)
    {
        CPoint p = at(x);
        areaView->onMouseMoved(p, buttons);
    }
    // Sets the same edges on both views, so a test can use either one without caring which of them
    // it drives.
    void area(float start, float end)
    {
        areaView->activeAreaStart = start;
        areaView->activeAreaEnd = end;
        view->activeAreaStart = start;
        view->activeAreaEnd = end;
    }

    CurveView* view = nullptr;
    AreaView* areaView = nullptr;
    VSTGUI::CMouseEventResult lastDown = VSTGUI::kMouseEventNotHandled;
};

TEST_F(InteractiveCurveViewTest, APressNearTheMiddleMovesTheAreaAndNearAnEdgeDragsIt)
{
    struct Case {
        float start, end, x;
        std::int32_t mode;
    };
    // The area from 0.2 to 0.4 has its middle at 0.3, so 0.31 moves it while 0.21 and 0.39 take
    // the nearer edge. The last two areas are at most 0.01 wide, about one pixel, and even a press
    // on their middle drags the end.
    const Case cases[] = {
        { 0.2f, 0.4f, 0.31f, Stack::kMoveArea },
        { 0.2f, 0.4f, 0.39f, Stack::kDragEnd },
        { 0.2f, 0.4f, 0.21f, Stack::kDragStart },
        { 0.5f, 0.505f, 0.5025f, Stack::kDragEnd },
        { 0.5f, 0.51f, 0.505f, Stack::kDragEnd },
    };
    for (const Case& c : cases) {
        area(c.start, c.end);
        // A right press clears the mode left by the previous case, so the mode checked below comes
        // from this case's left press.
        press(c.x, kRight);
        ASSERT_EQ(areaView->dragMode, Stack::kNoDrag);
        press(c.x);
        EXPECT_EQ(areaView->dragMode, c.mode) << c.start << ".." << c.end << " at " << c.x;
    }
}

TEST_F(InteractiveCurveViewTest, MovingTheAreaStopsAtTheEdges)
{
    struct Case {
        float target;
        float start, end;
    };
    // The area is 0.3 wide and is held at its middle. Moving towards 0.95 stops it at 0.7 to 1.0,
    // and moving towards 0.05 stops it at 0.0 to 0.3, so the width is kept at both edges.
    for (const Case& c : { Case { 0.95f, 0.7f, 1.0f }, Case { 0.05f, 0.0f, 0.3f } }) {
        area(0.2f, 0.5f);
        press(0.35f);
        ASSERT_EQ(areaView->dragMode, Stack::kMoveArea);
        // Steps of 0.01, about one pixel, keep each event small. The single large jump further
        // down gives a different result.
        const float step = c.target > 0.35f ? 0.01f : -0.01f;
        for (float x = 0.35f; (step > 0) ? x <= c.target : x >= c.target; x += step)
            moveTo(x);
        // Adding 0.01 repeatedly in floats may miss the target by a little, so one last move goes
        // exactly there.
        moveTo(c.target);
        EXPECT_NEAR(areaView->activeAreaStart, c.start, 1e-5f) << c.target;
        EXPECT_NEAR(areaView->activeAreaEnd, c.end, 1e-5f) << c.target;
    }

    area(0.1f, 0.4f);
    // The mode is set without a press, so a single move carries the whole jump. The start stops at
    // the old end, 0.4, while the end runs to 1.0, and the area grows from 0.3 to 0.6 wide.
    areaView->dragMode = Stack::kMoveArea;
    moveTo(0.95f);
    EXPECT_FLOAT_EQ(areaView->activeAreaStart, 0.4f) << "one event: the start stops at the old end";
    EXPECT_FLOAT_EQ(areaView->activeAreaEnd, 1.0f);
}

TEST_F(InteractiveCurveViewTest, AnEdgeStopsAtTheOtherEdge)
{
    area(0.2f, 0.4f);
    // The press lies just outside the area, at 0.19 against an edge at 0.2, and still takes that
    // edge.
    press(0.19f);
    ASSERT_EQ(areaView->dragMode, Stack::kDragStart);
    moveTo(0.8f);
    EXPECT_EQ(areaView->activeAreaStart, areaView->activeAreaEnd);
    EXPECT_FLOAT_EQ(areaView->activeAreaEnd, 0.4f);

    area(0.2f, 0.4f);
    press(0.41f);
    ASSERT_EQ(areaView->dragMode, Stack::kDragEnd);
    // The end is pulled past the start at 0.2 and stops there, leaving an area of no width instead
    // of one with its edges exchanged.
    moveTo(0.1f);
    EXPECT_EQ(areaView->activeAreaEnd, areaView->activeAreaStart);
    EXPECT_FLOAT_EQ(areaView->activeAreaStart, 0.2f);
    CPoint p = at(0.3f);
    EXPECT_EQ(areaView->onMouseUp(p, kLeft), VSTGUI::kMouseEventNotHandled);
    EXPECT_EQ(areaView->dragMode, Stack::kDragEnd) << "kept after the release";
}

TEST_F(InteractiveCurveViewTest, TheRightButtonNeitherDragsNorDeforms)
{
    area(0.2f, 0.4f);
    // The mode is preset to a drag so that the right press has something to clear. With the
    // initial value the later check would pass without any effect of the press.
    view->dragMode = Stack::kDragEnd;
    CPoint p = at(0.39f);
    lastDown = view->onMouseDown(p, kRight);
    EXPECT_EQ(lastDown, VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view->dragMode, Stack::kNoDrag);
    EXPECT_EQ(view->created, 0);
    EXPECT_FLOAT_EQ(view->activeAreaEnd, 0.4f);
    // The created count separates the presses: left plus right leaves it at 0, and left plus shift
    // raises it to 1.
    view->onMouseDown(p, CButtonState(VSTGUI::kLButton | VSTGUI::kRButton));
    EXPECT_EQ(view->created, 0) << "left and right together are not the edit button";
    view->onMouseDown(p, CButtonState(VSTGUI::kLButton | VSTGUI::kShift));
    EXPECT_EQ(view->created, 1) << "modifier keys do not matter";
}

TEST_F(InteractiveCurveViewTest, ALeftGestureDeformsUntilItsRelease)
{
    renderView(*view);
    // Stored before the direct call below, which raises the counter itself. One plain render reads
    // each of the 100 columns once.
    const int plainReads = view->samples;
    EXPECT_EQ(plainReads, 100);
    EXPECT_EQ(view->getSample(0.5f), 0.0f) << "no provider: flat at 0";

    // Pixel 24.75 of 99 is position 0.25 and row 0 is the value 1. The move goes to pixel 49.5 and
    // row 49, which are position 0.5 and value -1. The text has six decimals because
    // std::to_string prints floats that way.
    CPoint down(99.0 * 0.25, 0.0);
    EXPECT_EQ(view->onMouseDown(down, kLeft), VSTGUI::kMouseEventHandled);
    EXPECT_TRUE(view->deforming);
    ASSERT_FALSE(view->log.empty());
    EXPECT_EQ(view->log.back(), "start 0.250000 1.000000");
    CPoint moved(99.0 * 0.5, 49.0);
    view->onMouseMoved(moved, kLeft);
    EXPECT_EQ(view->log.back(), "move 0.500000 -1.000000");
    EXPECT_EQ(view->cachedImage, nullptr) << "a move drops the image";
    // The drawing position is the same as in the plain read above, so the change from 0 to 0.75
    // comes from the active gesture.
    EXPECT_EQ(view->getSample(0.5f), FixedDeformer::kValue);

    EXPECT_EQ(view->onMouseUp(moved, kLeft), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->ended, 1);
    EXPECT_FALSE(view->deforming);
    EXPECT_EQ(view->deformer, nullptr);
    EXPECT_EQ(view->getSample(0.5f), 0.0f) << "plain again";
    // The second release finds no gesture and goes unhandled, and the end hook must not run again.
    EXPECT_EQ(view->onMouseUp(moved, kLeft), VSTGUI::kMouseEventNotHandled) << "no gesture left";
    EXPECT_EQ(view->ended, 1);
}

TEST_F(InteractiveCurveViewTest, ANullDeformerIsAHandledNoOp)
{
    view->makesDeformer = false;
    area(0.2f, 0.4f);
    // At 0.39 the area view on its own would start dragging the end. Here the press is used up by
    // the deforming layer even without a deformer, so it does not reach the area.
    CPoint p = at(0.39f);
    EXPECT_EQ(view->onMouseDown(p, kLeft), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->created, 1);
    EXPECT_FALSE(view->deforming);
    EXPECT_EQ(view->dragMode, Stack::kNoDrag) << "no area drag either";
    EXPECT_FLOAT_EQ(view->activeAreaEnd, 0.4f);
}

TEST_F(InteractiveCurveViewTest, TwoChannelsFillTheUpperAndLowerHalves)
{
    std::vector<std::string> log;
    ChannelProvider provider({ 1.0f, -1.0f }, SampleProvider::kBothPolarities, log);
    view->provider = &provider;
    const juce::Image image = renderView(*view);
    const ImageArtefact artefact(image, "two_channels");
    EXPECT_TRUE(pixelIs(image, 50, 0, InteractiveCurveViewTestHelpers::kCurve)) << "channel 0 at 1 on the top row";
    EXPECT_TRUE(pixelIs(image, 50, 49, InteractiveCurveViewTestHelpers::kCurve)) << "channel 1 at -1 on the bottom row";
    // Channels are selected in ascending order, each once per rebuild. Two passes over 100 columns
    // give the 200 reads checked below.
    EXPECT_EQ(log, (std::vector<std::string> { "channel 0", "channel 1" }));
    EXPECT_EQ(view->samples, 200);
    // After drawing, the provider still stands on channel 1, so this read returns the -1 of that
    // channel.
    EXPECT_EQ(view->getSample(0.0f), -1.0f) << "the first column reads the provider too";
    EXPECT_EQ(view->getSample(-0.5f), 0.0f) << "positions before the curve read 0";
}

TEST_F(InteractiveCurveViewTest, PeakPairsDrawOnePassPerPolarity)
{
    struct Case {
        std::int32_t polarities;
        std::vector<std::string> log;
    };
    // The channel is selected once and the peak modes follow inside it. The value 2 runs mode 0
    // and then mode 1, 0 and 1 run the one pass of that number, and 3 runs without setting a mode.
    const Case cases[] = {
        { 0, { "channel 0", "mode 0" } },
        { 1, { "channel 0", "mode 1" } },
        { 2, { "channel 0", "mode 0", "mode 1" } },
        { 3, { "channel 0" } },
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ChannelProvider provider({ 0.5f }, c.polarities, log);
        view->provider = &provider;
        view->peakPairs = true;
        // Drops the image cached by the previous case. Without it the next render would reuse that
        // image and the log would stay empty.
        view->refresh();
        renderView(*view);
        EXPECT_EQ(log, c.log) << c.polarities;
        // The provider ends with this iteration, so the view must not go on pointing at it.
        view->provider = nullptr;
    }
}

TEST_F(InteractiveCurveViewTest, ThreeChannelsKeepEveryBandInsideTheRange)
{
    std::vector<std::string> log;
    ChannelProvider provider({ 1.0f, 1.0f, 1.0f }, SampleProvider::kBothPolarities, log);
    view->provider = &provider;
    // Starts above the top of the range, so the first channel passes the comparison. Later
    // channels are compared with the one before.
    float previousTop = 2.0f;
    for (std::int32_t c = 0; c < 3; ++c) {
        provider.channel = c;
        // The full range from -1 to 1 is 2 high, so each of the three channels gets 2 / 3 of it.
        // The tolerance allows for thirds that floats cannot hold exactly.
        const float low = view->mapChannelValue(-1.0f), high = view->mapChannelValue(1.0f);
        EXPECT_GE(low, -1.0f) << c;
        EXPECT_LE(high, 1.0f) << c;
        EXPECT_NEAR(high - low, 2.0f / 3.0f, 1e-6f) << c;
        EXPECT_LT(high, previousTop) << "channel " << c << " lies below the one before";
        previousTop = high;
    }
    const juce::Image image = renderView(*view);
    const CRect ink = inkBounds(image, CRect(0, 0, 100, 50), VSTGUI::kTransparentCColor);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top, 0.0);
    EXPECT_LE(ink.bottom, 50.0);
}

TEST_F(InteractiveCurveViewTest, ScrollingAndRefreshingDropTheImage)
{
    renderView(*view);
    ASSERT_NE(view->cachedImage, nullptr);
    view->setScrollPosition(0.25f);
    EXPECT_EQ(view->scrollPosition, 0.25f);
    EXPECT_EQ(view->cachedImage, nullptr);
    EXPECT_TRUE(view->isDirty());
    // The scroll has already dropped the image, so a new one is built first. Otherwise the check
    // after refresh would find null in any case.
    renderView(*view);
    view->refresh();
    EXPECT_EQ(view->cachedImage, nullptr);
}

TEST_F(InteractiveCurveViewTest, TheActiveAreaIsDrawnOverTheCachedImage)
{
    view->activeAreaColor = CColor(0, 0, 250, 255);
    area(0.5f, 0.5f);
    view->activeAreaShown = true;
    juce::Image image = renderView(*view);
    EXPECT_TRUE(pixelIs(image, 30, 10, VSTGUI::kTransparentCColor)) << "an empty area is not drawn";
    area(0.2f, 0.4f);
    // The reads are stored after the first render has filled the cache. An unchanged number after
    // the second shows that the area is laid over the image at drawing time, so dragging it does
    // not rebuild the curve.
    const int reads = view->samples;
    image = renderView(*view);
    EXPECT_EQ(view->samples, reads) << "no rebuild for the area";
    const ImageArtefact artefact(image, "active_area");
    // Pixel 30 is position 30 / 99, about 0.303, and lies inside the area. Pixel 60, about 0.606,
    // lies outside it. The flat curve runs near the middle rows, away from row 10.
    EXPECT_TRUE(pixelIs(image, 30, 10, view->activeAreaColor));
    EXPECT_TRUE(pixelIs(image, 30, 0, view->activeAreaColor)) << "from the top row";
    EXPECT_TRUE(pixelIs(image, 30, 48, view->activeAreaColor)) << "down to the row above the bottom value row";
    EXPECT_TRUE(pixelIs(image, 60, 10, VSTGUI::kTransparentCColor));
}

TEST_F(InteractiveCurveViewTest, AttachAndRemoveCallTheScriptHooks)
{
    root.write("trail.properties", "CustomClass.persistenceAmount = 0.5\n");
    // The store is rebuilt to pick up the added file, and a new view is made after that. The views
    // from the fixture were created before this key existed.
    rebuildStore();
    auto* trailing = new CurveView;
    auto* parent = new VSTGUI::CViewContainer(CRect(0, 0, 200, 200));
    // The image is already there before attaching, so it comes from construction. Removal is what
    // releases it.
    VSTGUI::CBitmap* first = trailing->persistenceImage;
    ASSERT_NE(first, nullptr);
    trailing->attached(parent);
    EXPECT_NE(trailing->persistenceImage, nullptr);
    EXPECT_EQ(trailing->log, (std::vector<std::string> { "whenAttached" }));
    trailing->removed(parent);
    EXPECT_EQ(trailing->log, (std::vector<std::string> { "whenAttached", "whenRemoved" }));
    EXPECT_EQ(trailing->persistenceImage, nullptr);
    // The view was attached by a direct call and not added to the container, so the container does
    // not own it and each needs its own release.
    trailing->forget();
    parent->forget();
}

} // namespace
} // namespace Felu::Test
