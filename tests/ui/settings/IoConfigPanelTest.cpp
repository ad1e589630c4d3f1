// The settings panel: its children after the host's answer (or its failures), its
// place in the frame, its skin, and its release when the close button or the
// editor's close removes it.

#include "ui/settings/IoConfigPanel.h"

#include "framework/state/JsonParser.h"
#include "tests/support/ui/SettingsPanelRig.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoPopupButton.h"
#include "ui/widgets/containers/ModalObscurer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vor::IoConfigPanel;
namespace Codes = VorVendorCodes;

// In the order of the panel's children. The close button is child 0, so entry i here belongs to
// child i + 1.
const char* const kWidgetTypes[] = {
    "TextVectorBox<ioConfigPanel.midiInDevicesList>", "TextVectorBox<ioConfigPanel.sampleRate>",
    "TextVectorBox<ioConfigPanel.audioDevicesList>", "Slider",
    "TextVectorBox<ioConfigPanel.tempo>",
};

class SettingsPanel : public SettingsPanelRig {
protected:
    // The panel a click on a popup button opened in the editor frame, or null.
    IoConfigPanel* openThroughButton()
    {
        // The button is placed in the frame and then pressed and released like a user's click. The
        // panel it opens becomes the frame's modal view, and the cast gives null if there is none
        // or it is another kind of view.
        auto* button = new Vor::IoPopupButton(plugin.plugin());
        openEditor()->addView(button);
        mouseDown({ 2, 2 });
        mouseUp({ 2, 2 });
        return dynamic_cast<IoConfigPanel*>(frame()->getModalView());
    }

    static void expectOnlyTheCloseButton(IoConfigPanel& panel)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. It guards the
        // getView(0) below.
        ASSERT_EQ(panel.getNbViews(), 1u);
        EXPECT_NE(dynamic_cast<IoConfigPanel::CloseButton*>(panel.getView(0)), nullptr);
    }
};
using SettingsPanelSanitized = SettingsPanel;

TEST_F(SettingsPanel, AServedObjectGivesTheCloseButtonThenTheFiveWidgetsOverThePanelsConfiguration)
{
    // An empty object is a full answer too and must give all five widgets, unlike a failed one.
    for (const char* answer : { R"({"tempo":90.0,"sampleRate":44100})", "{}" }) {
        SCOPED_TRACE(answer);
        serveConfiguration(answer);
        auto* panel = new IoConfigPanel(plugin.plugin(), picojson::value(picojson::object {}));
        ASSERT_EQ(panel->getNbViews(), 1u + IoConfigPanel::kNumWidgets);
        EXPECT_NE(dynamic_cast<IoConfigPanel::CloseButton*>(panel->getView(0)), nullptr);
        for (std::size_t i = 0; i < IoConfigPanel::kNumWidgets; ++i) {
            CView* widget = panel->getView(i + 1);
            EXPECT_TRUE(widget->isTypeOf(kWidgetTypes[i])) << i;
            auto* configured = dynamic_cast<Vor::IoConfigWidget*>(widget);
            ASSERT_NE(configured, nullptr) << i;
            // Compares addresses: every widget works on the panel's own configuration and not on a
            // copy, so a change made by one is seen by the others.
            EXPECT_EQ(configured->getConfiguration(), panel->getConfiguration());
            EXPECT_EQ(configured->getEngine(), plugin.plugin());
        }
        picojson::value expected;
        std::string error;
        ASSERT_TRUE(Vudarar::JsonParser::parse(answer, expected, error));
        EXPECT_EQ(*panel->getConfiguration(), expected);
        // The panel was never put into a frame, so the test still holds its only reference and
        // must release it.
        panel->forget();
    }
}

TEST_F(SettingsPanel, TheSecondAnswerReplacesTheGivenCopyAndANonObjectBecomesEmpty)
{
    // The tempo of 80 must not turn up in any result, because the panel asks the host itself and
    // its answer wins. Valid JSON that is not an object counts as an empty configuration and still
    // gets all the widgets; only a failed answer leaves them out.
    picojson::value given(picojson::object { { "tempo", picojson::value(80.0) } });
    const struct {
        const char* answer;
        const char* expected;
    } cases[] = {
        { R"({"tempo":120.5})", R"({"tempo":120.5})" },
        { "[1,2,3]", "{}" },
        { "42", "{}" },
        { "null", "{}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        serveConfiguration(c.answer);
        auto* panel = new IoConfigPanel(plugin.plugin(), given);
        EXPECT_EQ(panel->getConfiguration()->serialize(), c.expected);
        EXPECT_EQ(panel->getNbViews(), 1u + IoConfigPanel::kNumWidgets);
        panel->forget();
    }
}

TEST_F(SettingsPanel, EveryFailedAnswerLeavesOnlyTheCloseButton)
{
    // The second case has good JSON but the wrong result value, so the text alone is not enough.
    // In "{} {}" the first object is valid, yet the text after it makes the whole answer fail.
    const struct {
        const char* name;
        bool answered;
        VstIntPtr result;
        std::optional<std::string> text;
    } cases[] = {
        { "no answer", false, 0, std::nullopt },
        { "an answer other than VOR!", true, 1, std::string("{}") },
        { "not json", true, Codes::kServed, std::string("tempo=120") },
        { "truncated json", true, Codes::kServed, std::string(R"({"tempo":12)") },
        { "json followed by text", true, Codes::kServed, std::string("{} {}") },
        { "a null text pointer", true, Codes::kServed, std::nullopt },
    };
    const picojson::value given(picojson::object { { "tempo", picojson::value(80.0) } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.host.clear();
        // clear() keeps the prepared answers, so they are dropped separately. Otherwise an earlier
        // case could answer for a later one.
        plugin.host.clearVendorAnswers();
        if (c.answered)
            plugin.host.answerVendor(Codes::kGetConfiguration, c.result, c.text);
        auto* panel = new IoConfigPanel(plugin.plugin(), given);
        expectOnlyTheCloseButton(*panel);
        // One request in all: the panel does not ask twice, and no widget is there to ask for its
        // devices.
        EXPECT_EQ(plugin.host.vendorValues(), std::vector<VstIntPtr> { Codes::kGetConfiguration });
        panel->forget();
    }
    // Without an engine there is no host to ask, and the panel must still come up with its close
    // button.
    auto* withoutEngine = new IoConfigPanel(nullptr, given);
    expectOnlyTheCloseButton(*withoutEngine);
    withoutEngine->forget();
}

TEST_F(SettingsPanel, AHostThatServesOnlyTheButtonsRequestGivesOnlyTheCloseButton)
{
    // The button asks for the configuration before it opens the panel and uses up the only answer.
    // The panel's own request then fails, so the button's copy is not enough to build the widgets.
    plugin.host.answerVendorOnce(Codes::kGetConfiguration, Codes::kServed, std::string("{}"));
    IoConfigPanel* panel = openThroughButton();
    ASSERT_NE(panel, nullptr);
    expectOnlyTheCloseButton(*panel);
    EXPECT_EQ(plugin.host.vendorValues(), (std::vector<VstIntPtr> { Codes::kGetConfiguration,
                                                                    Codes::kGetConfiguration }));
}

TEST_F(SettingsPanel, TheFrameCentresThePanelOnWholePixels)
{
    skin("ioConfigPanel.size = 400x300\n");
    serveConfiguration("{}");
    // The odd width forces rounding: (801 - 400) / 2 is 200.5 and becomes 200, while the height
    // gives (600 - 300) / 2 = 150.
    openEditor()->applySize(801, 600);
    auto* panel = new IoConfigPanel(plugin.plugin(), picojson::value(picojson::object {}));
    ASSERT_TRUE(frame()->setModalView(panel));
    EXPECT_EQ(panel->getViewSize(), CRect(200, 150, 600, 450));
    EXPECT_EQ(panel->getMouseableArea(), CRect(200, 150, 600, 450));
    // Popping the panel also frees it, so no forget() may follow.
    EXPECT_TRUE(frame()->setModalView(nullptr));
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
}

TEST_F(SettingsPanel, ReadsItsRectangleThroughTheTemplateAndIsMagentaWithoutKeys)
{
    // The panel's own size wins over the template's 30x20, and the position it lacks comes from
    // the template: 3 + 50 and 4 + 40 give the corner (53, 44).
    skin("ioConfigPanel.template = Dialog\nDialog.position = 3x4\nDialog.size = 30x20\n"
         "ioConfigPanel.size = 50x40\n");
    auto* templated = new IoConfigPanel(nullptr, picojson::value());
    EXPECT_EQ(templated->getViewSize(), CRect(3, 4, 53, 44)) << "own size, template position";
    templated->forget();

    // The skin has a key, but none for this panel, so its rectangle falls back to one pixel at the
    // origin.
    skin("Other.size = 50x40\n");
    auto* bare = new IoConfigPanel(nullptr, picojson::value());
    EXPECT_EQ(bare->getViewSize(), CRect(0, 0, 1, 1));
    EXPECT_TRUE(pixelIs(renderView(*bare), 0, 0, CColor(255, 0, 255, 255)));
    for (const char* type : { "Panel", "AbstractPanel", "CViewContainer", "CView", "CBaseObject" })
        EXPECT_TRUE(bare->isTypeOf(type)) << type;
    // Copying gives only the plain base panel, without the settings panel's configuration or
    // widgets. The copy has its own reference and is released separately.
    CBaseObject* copy = bare->newCopy();
    EXPECT_EQ(dynamic_cast<IoConfigPanel*>(copy), nullptr) << "a copy is a plain panel";
    EXPECT_NE(dynamic_cast<Vudarar::Panel<&Vor::ioConfigPanelClassName>*>(copy), nullptr);
    copy->forget();
    bare->forget();
}

TEST_F(SettingsPanel, ARedrawLooksNoSkinKeyUp)
{
    skin(std::string(kDefaultSkin) + "ioConfigPanel.radius = 6\nioConfigPanel.borderWidth = 2\n"
                                     "ioConfigPanel.tempo.size = 40x12\nioConfigPanel.tempo.text = 120\n"
                                     "ioConfigPanel.tempo.foregroundColor = #FFFFFF\n");
    serveConfiguration("{}");
    auto* panel = new IoConfigPanel(plugin.plugin(), picojson::value(picojson::object {}));
    // The first drawing may still look keys up, so the count is taken after it and only the second
    // drawing is measured.
    renderView(*panel);
    const std::size_t before = Vudarar::GuiProperties::getLookupCount();
    renderView(*panel);
    EXPECT_EQ(Vudarar::GuiProperties::getLookupCount(), before);
    panel->forget();
}

TEST_F(SettingsPanelSanitized, TheCloseButtonsReleasePopsThePanelAndFreesItWithItsConfiguration)
{
    serveConfiguration(R"({"tempo":120.0})");
    openEditor();
    std::vector<std::string> log;
    CView* below = new LoggingView(CRect(0, 0, 20, 20), "below", log);
    // The second reference lets the test look at the view after it has left the frame.
    below->remember();
    ASSERT_TRUE(frame()->setModalView(below));

    auto* panel = new IoConfigPanel(plugin.plugin(), picojson::value(picojson::object {}));
    ASSERT_TRUE(frame()->setModalView(panel));
    // A panel of 60x40 centred on (50, 50), which fixes the corner (20, 30) used for the click
    // below.
    EXPECT_EQ(panel->getViewSize(), CRect(20, 30, 80, 70));
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 1);
    auto* close = dynamic_cast<IoConfigPanel::CloseButton*>(panel->getView(0));
    ASSERT_NE(close, nullptr);

    // The panel's corner, plus the button's offset of 4 and 5 inside the panel, plus 2 pixels to
    // land within the button: (26, 37).
    const CPoint onClose(20 + 4 + 2, 30 + 5 + 2);
    EXPECT_EQ(mouseDown(onClose), kMouseEventHandled);
    // The button shows its second picture while it is held down.
    EXPECT_EQ(close->getFrame(), 1);
    // The release lies outside both the button and the panel and still closes it, since the press
    // was on the button. From here on panel and close point to freed objects and must not be used.
    mouseUp({ 95, 95 });
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0) << "the panel, its children and its configuration are freed";
    EXPECT_EQ(frame()->getModalView(), below) << "the view below is shown again";
    EXPECT_TRUE(frame()->getObscurer()->isAttached());

    // The second pop removes the view below, so no modal view is left.
    ASSERT_TRUE(frame()->setModalView(nullptr));
    EXPECT_EQ(frame()->getModalView(), nullptr);
    EXPECT_FALSE(frame()->getObscurer()->isAttached()) << "the overlay goes with the last modal view";
    EXPECT_EQ(below->getNbReference(), 2) << "popped views are removed, not released";
    // One release for the reference from new and one for remember().
    below->forget();
    below->forget();
}

TEST_F(SettingsPanelSanitized, ClosingTheEditorWithThePanelOpenFreesIt)
{
    // This answer can be used repeatedly, which matters because the button and the panel each ask
    // for it.
    serveConfiguration("{}");
    ASSERT_NE(openThroughButton(), nullptr);
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 1);
    // The panel is never popped here, so closing the editor has to release it.
    closeEditor();
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
}

TEST_F(SettingsPanelSanitized, AViewPushedAboveThePanelLeavesItAliveUntilItIsClosed)
{
    serveConfiguration("{}");
    openEditor();
    auto* panel = new IoConfigPanel(plugin.plugin(), picojson::value(picojson::object {}));
    ASSERT_TRUE(frame()->setModalView(panel));
    std::vector<std::string> log;
    // Two rounds show that covering and uncovering the panel does not add or lose a reference: its
    // count is 1 after each.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CView* above = new LoggingView(CRect(0, 0, 20, 20), "above", log);
        above->remember();
        ASSERT_TRUE(frame()->setModalView(above));
        EXPECT_EQ(IoConfigPanel::getLiveCount(), 1);
        // The covered panel stays attached to the frame; it is not removed and added again.
        EXPECT_TRUE(panel->isAttached());
        ASSERT_TRUE(frame()->setModalView(nullptr));
        EXPECT_EQ(above->getNbReference(), 2) << "views that do not free themselves keep their count";
        above->forget();
        above->forget();
        EXPECT_EQ(frame()->getModalView(), panel);
        EXPECT_EQ(panel->getNbReference(), 1);
    }
    // Only this pop is the panel's own, so it is the one that frees it.
    ASSERT_TRUE(frame()->setModalView(nullptr));
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
}

} // namespace
} // namespace Felu::Test

