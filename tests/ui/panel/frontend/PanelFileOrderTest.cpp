// The front end reads a content folder's panel scripts and skin files in name order,
// whatever order the disk lists them in: a later file overrides an earlier one (the
// factory panel's main.js first, a content's added zz-*.js after it).

#include "tests/support/ui/FrontEndRig.h"
#include "ui/panel/text/CustomEditableVectorBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

// Names written in an order that differs from their name order.
const std::vector<std::string> kNames = { "m", "c", "zz", "a", "q", "b" };

TEST(PanelFileOrder, ScriptsRunAndSkinFilesMergeInNameOrder)
{
    struct Rig : FrontEndRig {
        void TestBody() override {}
    } rig;
    for (const std::string& name : kNames) {
        rig.writeUi("scripts/" + name + ".js",
                    "var order = (typeof order === 'undefined' ? '' : order + ',') + '" + name + "';"
                    "function main() { log(order, '" + name + "');"
                    " var box = new TextBox('orderBox', -1); window.addView(box); }");
        rig.writeUi(name + ".properties", "orderBox.text=" + name + "\norderBox.size=40x10\n");
    }
    ASSERT_TRUE(rig.openEditor());
    ASSERT_NE(rig.root(), nullptr);
    EXPECT_EQ(rig.logLines(), std::vector<std::string> { "a,b,c,m,q,zz:zz" }) << "the last script's main";
    const auto boxes = rig.root()->getControls("orderBox");
    ASSERT_EQ(boxes.size(), 1u);
    auto* box = dynamic_cast<Vudarar::CustomEditableVectorBox*>(boxes.front());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "zz") << "the last property file's value";
    EXPECT_TRUE(rig.alerts->requests().empty());
}

} // namespace
} // namespace Felu::Test
