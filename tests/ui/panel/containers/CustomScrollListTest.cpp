// The scroll list of panel items: boxes built from the description's rows through
// the item factory, sized by the rows' class, rows checked for their JSON type,
// and the eased scroll curve of its animations.

#include "tests/support/ui/PanelRig.h"
#include "tests/ui/widgets/lists/ListFixtures.h"
#include "ui/panel/containers/CustomScrollList.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/skin/GuiProperties.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using Vudarar::CustomScrollList;

namespace Felu::Test {
namespace {

constexpr const char* kRowType = "testRow";

// Ignores the row's description and passes on just the class name, which is how the root later
// finds the boxes under "row". The item has no tag, so no parameter is tied to it.
Vudarar::CustomPanelItem* makeRow(const picojson::value&, const std::string&, const std::string& className,
                                  Vudarar::CustomPluginUI*)
{
    return new TestPanelControl(className, Vudarar::CustomPanelItem::kNoTag);
}

class ScrollList : public PanelRig {
protected:
    ScrollList()
    {
        root().strategy.enabled = false;
        // The factory is one shared instance, so the creator is registered before any list looks
        // up its row type.
        Vudarar::PanelItemFactory::getInstance().registerCreator(kRowType, &makeRow, "test row");
        Vudarar::PropertiesLoader loader;
        loader.loadText("list.size = 200x100\nrow.size = 180x20\n");
        Vudarar::GuiProperties::get()->merge(loader);
    }

    // Answers an initialised list that is not attached yet. The caller must add it to a view or
    // call forget() on it.
    CustomScrollList* makeList(const std::string& description)
    {
        picojson::value params;
        // picojson returns its error text, so an empty string means the description was parsed.
        EXPECT_TRUE(picojson::parse(params, description).empty()) << description;
        auto* list = new CustomScrollList();
        list->init(params, "ui", "list", &root());
        return list;
    }
};

TEST_F(ScrollList, BuildsOneRowItemPerEntrySizedByTheRowsClass)
{
    // The source is a local while the list lives on in the root. It is therefore detached at the
    // end of the test, or the list would keep a dangling pointer.
    CountedListSource source(3);
    CustomScrollList* list = makeList(R"({"rows":{"type":"testRow","class":"row"}})");
    EXPECT_EQ(list->getViewSize(), CRect(0, 0, 200, 100));
    EXPECT_EQ(list->getBoxSize(), CRect(0, 0, 180, 20));
    list->setSource(&source);
    root().addView(list);
    ASSERT_EQ(list->getBoxes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list->getBoxes()[i]->getWidth(), 180) << i;
        EXPECT_EQ(list->getBoxes()[i]->getHeight(), 20) << i;
    }
    EXPECT_EQ(root().getControls("row").size(), 3u) << "each box is a panel item of the rows' class";
    // Changing the source is enough: the list drops its surplus boxes without another call from
    // the test.
    source.setItems(1);
    EXPECT_EQ(list->getBoxes().size(), 1u);
    list->setSource(nullptr);
}

// Covers an array, a string, an unregistered type, a type that is a number and no rows at all. The
// source still has two entries each time, so the empty result comes from the description.
TEST_F(ScrollList, RowsThatAreNoObjectOrHaveNoKnownTypeMakeNoBoxes)
{
    const char* descriptions[] = {
        R"({"rows":[{"type":"testRow","class":"row"}]})",
        R"({"rows":"testRow"})",
        R"({"rows":{"type":"unknownRow","class":"row"}})",
        R"({"rows":{"type":7,"class":"row"}})",
        R"({})",
    };
    for (const char* description : descriptions) {
        CountedListSource source(2);
        CustomScrollList* list = makeList(description);
        list->setSource(&source);
        root().addView(list);
        EXPECT_TRUE(list->getBoxes().empty()) << description;
        list->setSource(nullptr);
        // Removes and releases the list, so each description starts with a root free of earlier
        // lists.
        root().removeView(list, true);
    }
}

TEST_F(ScrollList, TheScrollCurveEasesOutAndEndsExactlyAtOne)
{
    CustomScrollList* list = makeList(R"({})");
    const auto curve = list->getScrollCurve();
    struct Case { float t; float expected; float tolerance; };
    // The curve is steep at the start: a tenth of the time already covers half of the way. Both
    // ends allow no tolerance, since a scroll must start and stop exactly on its positions.
    const Case cases[] = { { 0.0f, 0.0f, 0.0f }, { 0.1f, 0.5f, 1e-6f }, { 1.0f, 1.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(curve(c.t), c.expected, c.tolerance) << c.t;
    EXPECT_EQ(curve(1.0f), 1.0f);
    // This list never got a parent, so the test gives up the only reference itself.
    list->forget();
}

} // namespace
} // namespace Felu::Test
