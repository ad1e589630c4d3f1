// Drags from outside through the frame's entries: the view under the point is
// told it was entered and left, the drop reaches it with the package's entries
// in order; packages answer nothing for an index outside their count.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/DataPackages.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

TEST(ToolkitDrop, AFileDropOverBAfterALeavesAEntersBAndDropsThePathsInOrder)
{
    ScopedUiThread uiThread;
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    auto* container = new CViewContainer(CRect(100, 0, 200, 100));
    frame->addView(new LoggingView(CRect(0, 0, 100, 100), "A", log));
    // B's rectangle is relative to the container, which starts at x 100, so the frame point (150,
    // 20) reaches B as (50, 20).
    container->addView(new LoggingView(CRect(0, 0, 100, 100), "B", log));
    frame->addView(container);

    PackageHolder drag(makeFilePathPackage({ "/tmp/one.wav", "/tmp/two.flac" }));
    frame->platformOnDragEnter(drag.get(), CPoint(10, 10));
    frame->platformOnDragMove(drag.get(), CPoint(20, 10));
    // Crossing from A to B gives two calls: A is left with the new point in its own parent's
    // coordinates, then B is entered. B gets no extra move for the same event.
    frame->platformOnDragMove(drag.get(), CPoint(150, 20));
    EXPECT_TRUE(frame->platformOnDrop(drag.get(), CPoint(150, 20)));
    const std::vector<std::string> expected = {
        "A drag enter (10,10) 0", "A drag move (20,10) 0", "A drag leave (150,20) 0",
        "B drag enter (50,20) 0", "B drop /tmp/one.wav /tmp/two.flac",
    };
    EXPECT_EQ(log, expected);

    // A drag leaving the window tells the view it is over; nothing under the point takes no drop.
    log.clear();
    frame->platformOnDragEnter(drag.get(), CPoint(10, 10));
    // The point lies outside the frame and is still passed on unchanged to the view being left.
    frame->platformOnDragLeave(drag.get(), CPoint(-5, 10));
    // (500, 500) is outside the 200 by 100 frame, so the drop is refused and the log gains no
    // line.
    EXPECT_FALSE(frame->platformOnDrop(drag.get(), CPoint(500, 500)));
    EXPECT_EQ(log, (std::vector<std::string> { "A drag enter (10,10) 0", "A drag leave (-5,10) 0" }));
    frame->forget();
}

TEST(ToolkitDropSanitized, AViewRemovedDuringTheDragIsNotToldItWasLeft)
{
    ScopedUiThread uiThread;
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    auto* a = new LoggingView(CRect(0, 0, 100, 100), "A", log);
    frame->addView(a);
    frame->addView(new LoggingView(CRect(100, 0, 200, 100), "B", log));
    PackageHolder drag(makeTextPackage("text"));
    frame->platformOnDragEnter(drag.get(), CPoint(10, 10));
    // The frame may hold the last reference to A, so it must forget A as the drag's current view
    // here; a leave call from the next move would otherwise go to a destroyed object.
    frame->removeView(a, true);
    frame->platformOnDragMove(drag.get(), CPoint(150, 10));
    // B sits directly in the frame, so its point is not shifted.
    EXPECT_EQ(log, (std::vector<std::string> { "A drag enter (10,10) 0", "B drag enter (150,10) 0" }));
    frame->forget();
}

TEST(ToolkitDataPackage, AnswersEachEntryAndNothingOutsideTheCount)
{
    PackageHolder files(makeFilePathPackage({ "/a.wav", "/b.wav" }));
    PackageHolder text(makeTextPackage("hello"));
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once.
    PackageHolder binary(makeBinaryPackage(std::string("\0\1\2", 3)));
    struct Case {
        const IDataPackage* package;
        std::uint32_t index;
        IDataPackage::Type type;
        std::string bytes;
    };
    // The bad indices are the first one past the end (2 of 2) and the largest 32-bit value, for
    // which a check that adds 1 would wrap to 0 and pass.
    const Case cases[] = {
        { files.get(), 0, IDataPackage::kFilePath, "/a.wav" },
        { files.get(), 1, IDataPackage::kFilePath, "/b.wav" },
        { files.get(), 2, IDataPackage::kError, "" },
        { text.get(), 0, IDataPackage::kText, "hello" },
        { binary.get(), 0, IDataPackage::kBinary, std::string("\0\1\2", 3) },
        { binary.get(), 0xFFFFFFFFu, IDataPackage::kError, "" },
    };
    for (const auto& c : cases) {
        // The buffer starts non-null and the type starts as kText, so an error case passes only if
        // getData overwrites both.
        const void* buffer = &c;
        IDataPackage::Type type = IDataPackage::kText;
        const std::uint32_t size = c.package->getData(c.index, buffer, type);
        EXPECT_EQ(type, c.type) << c.bytes;
        EXPECT_EQ(c.package->getDataType(c.index), c.type) << c.bytes;
        EXPECT_EQ(size, c.bytes.size()) << c.bytes;
        // The size can be asked for without fetching the data, and both ways must agree; for an
        // error both are 0.
        EXPECT_EQ(c.package->getDataSize(c.index), c.bytes.size()) << c.bytes;
        EXPECT_EQ(packageEntry(*c.package, c.index), c.bytes);
        if (c.type == IDataPackage::kError) {
            EXPECT_EQ(buffer, nullptr);
        }
    }
    EXPECT_EQ(files.get()->getCount(), 2u);
}

} // namespace
} // namespace Felu::Test
