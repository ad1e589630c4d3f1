// The front end over a copy of the factory content with a test panel script
// added: the editor opens headless, main runs, a control bound through a factory
// parameter's name follows the host's automation within one editor tick, and a
// drag reaches the engine parameter inside one host edit gesture.

#include "tests/support/ui/FrontEndRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

constexpr const char* kPanelScript =
    // The engine evaluates its own unguarded begin text: content that edits defines the function.
    "function beginEdit(t) { log('begin', t); } function endEdit(t) { log('end', t); }"
    "var knob;"
    "function main() { knob = new GestureControl('knob', pan); window.addView(knob);"
    " knob.x = 10; knob.y = 10; knob.width = 100; log('main'); }";

class FrontEndFactoryContent : public FrontEndRig {
protected:
    void SetUp() override
    {
        const std::filesystem::path folder = useFactoryContent();
        std::filesystem::create_directories(folder / "ui" / "scripts");
        std::ofstream(folder / "ui" / "scripts" / "zz-front-end-test.js") << kPanelScript;
    }
};

TEST_F(FrontEndFactoryContent, OpensRunsMainAndBindsAFactoryParameterByName)
{
    ASSERT_TRUE(openEditor());
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(logLines(), std::vector<std::string>{ "main" });
    EXPECT_TRUE(alerts->requests().empty());

    picojson::value byName;
    ASSERT_TRUE(picojson::parse(byName, R"({"parameter":"pan"})").empty());
    const std::int32_t pan = root()->getTagFromParams(byName);
    ASSERT_GE(pan, 0);
    EXPECT_EQ(eval("pan"), std::to_string(pan));
    ASSERT_EQ(root()->getBoundControls(pan).size(), 1u);
    CControl* knob = root()->getBoundControls(pan)[0];

    // The host automates the parameter: the control follows within one editor tick.
    engine().setParameter(pan, 0.2f);
    advance(50);
    EXPECT_FLOAT_EQ(knob->getValue(), engine().getParameter(pan));
    EXPECT_NEAR(knob->getValue(), 0.2f, 1e-6f);

    // A drag: one host gesture around the automated value.
    host.clear();
    clearLog();
    CRect rect = knob->getViewSize();
    CPoint start(rect.left + 5, rect.top + 5);
    knob->localToFrame(start);
    mouseDown(start);
    mouseMove(CPoint(start.x - 5 + 90, start.y));
    mouseUp(CPoint(start.x - 5 + 90, start.y));
    EXPECT_NEAR(engine().getParameter(pan), 0.9f, 0.02f);
    const std::string tag = std::to_string(pan);
    EXPECT_EQ(logLines(), (std::vector<std::string>{ "begin:" + tag, "end:" + tag })) << "each once";
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterEndEdit).size(), 1u);
    bool automated = false;
    for (const auto& call : hostCalls(audioMasterAutomate))
        automated = automated || call.index == pan;
    EXPECT_TRUE(automated);
    for (const auto& request : alerts->requests())
        ADD_FAILURE() << request.title << ": " << request.message;
}

} // namespace
} // namespace Felu::Test
