// The settings popup button in a headless editor frame: the left click opens one
// panel, the right click offers "Reset Audio Engine", other clicks do nothing.

#include "ui/settings/IoPopupButton.h"

#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/ui/SettingsPanelRig.h"
#include "ui/settings/IoConfigPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vor::IoConfigPanel;
using Vor::IoPopupButton;
namespace Codes = VorVendorCodes;

// The button's and the panel's configuration, the MIDI inputs of the MIDI box, then the
// devices the audio output box asks for once the panel is shown.
const std::vector<VstIntPtr> kOpeningRequests { Codes::kGetConfiguration, Codes::kGetConfiguration,
                                                Codes::kMidiInputs, Codes::kAudioDevices };

// Puts one button into an open editor, so that clicks take the same way through the frame as in
// use. Opening the panel and resetting the engine are then judged by the frame's modal view, the
// number of live panels and the requests the host received.
class PopupButton : public SettingsPanelRig {
protected:
    void SetUp() override
    {
        SettingsPanelRig::SetUp();
        button = new IoPopupButton(plugin.plugin());
        // The editor's view owns the button from here on, and the pointer is kept only to look at
        // its state.
        openEditor()->addView(button);
    }

    const CPoint inside { 3, 3 };
    IoPopupButton* button = nullptr;
};

TEST_F(PopupButton, IsATwoFrameButtonWithoutListenerOrTag)
{
    // The button is as high as one frame of its bitmap, not as both frames together.
    EXPECT_EQ(button->getViewSize(), CRect(0, 0, kButtonWidth, kButtonFrameHeight));
    EXPECT_EQ(button->getFrameCount(), 2);
    EXPECT_EQ(button->getTag(), -1);
    EXPECT_EQ(button->getListener(), nullptr);
    // The type names are checked along the inheritance chain, from the button's own class down to
    // the base object.
    for (const char* type : { "BitmapBox<ioPopupButton>", "CControl", "CView", "CBaseObject" })
        EXPECT_TRUE(button->isTypeOf(type)) << type;
    EXPECT_EQ(button->newCopy(), nullptr);
}

// The press only changes the picture and starts an edit; the work is done at the release. The
// button follows the mouse until then, so a release at (90,90), away from it, opens the panel as
// well.
TEST_F(PopupButton, ALeftPressShowsThePressedFrameAndTheReleaseAnywhereOpensOnePanel)
{
    serveConfiguration(R"({"tempo":100.0})");
    EXPECT_EQ(mouseDown(inside), kMouseEventHandled);
    EXPECT_EQ(button->getFrame(), 1);
    EXPECT_TRUE(button->isEditing());
    EXPECT_TRUE(requests().empty()) << "the press asks nothing";
    mouseMove({ 90, 90 });
    mouseUp({ 90, 90 });
    EXPECT_EQ(button->getFrame(), 0);
    EXPECT_FALSE(button->isEditing());
    ASSERT_EQ(frame()->getModalViews().size(), 1u);
    EXPECT_NE(dynamic_cast<IoConfigPanel*>(frame()->getModalView()), nullptr);
    // The live count would also show a second panel that had been built but never shown.
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 1);
    EXPECT_EQ(requests(), kOpeningRequests);
}

TEST_F(PopupButton, TheRightButtonAloneOpensTheResetMenuAndLeavesTheFrame)
{
    // The casts give both elements one type, which the braced list needs for its own type to be
    // deduced.
    for (std::int32_t buttons : { std::int32_t(kRButton), kRButton | kShift }) {
        SCOPED_TRACE(buttons);
        menus.presented.clear();
        menus.dismissNext();
        // This result tells the frame that no move or release will be needed, which is why no
        // mouseUp follows here. The menu has already run its course during the press.
        EXPECT_EQ(mouseDown(inside, buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        ASSERT_EQ(menus.presented.size(), 1u);
        EXPECT_EQ(menus.presented[0], "Reset Audio Engine\n") << "one entry, nothing ticked";
        EXPECT_EQ(menus.points[0], inside);
        EXPECT_EQ(button->getFrame(), 0);
        EXPECT_EQ(frame()->getModalView(), nullptr);
        EXPECT_TRUE(requests().empty()) << "a dismissed menu asks nothing";
    }
}

TEST_F(PopupButton, OtherButtonCombinationsAreNotHandled)
{
    // Left and right together count as neither, so the button tests for one button alone and not
    // for a bit being set.
    for (std::int32_t buttons : { kLButton | kRButton, std::int32_t(kMButton), kMButton | kShift, std::int32_t(kButton4) }) {
        SCOPED_TRACE(buttons);
        EXPECT_EQ(mouseDown(inside, buttons), kMouseEventNotHandled);
        // The release is sent too, since that is the event that opens the panel after a left
        // press.
        mouseUp(inside, buttons);
        EXPECT_TRUE(menus.presented.empty());
        EXPECT_EQ(frame()->getModalView(), nullptr);
        EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
        EXPECT_TRUE(requests().empty());
    }
}

// A reset asks for the configuration and sends it straight back, and when there is none it sends
// an empty object. Members the plugin does not know, such as hostOnly, have to survive this.
TEST_F(PopupButton, ResetSendsTheWritersTextOfTheHostsConfigurationOrTheEmptyObject)
{
    const std::string answer = R"({"sampleRate":48000,"tempo":133.25,"hostOnly":[1,2,{"x":1e300}]})";
    picojson::value parsed;
    std::string error;
    // The expected text comes from the parsed value and the writer, not from the answer itself,
    // because the writer may format the same value differently.
    ASSERT_TRUE(Vudarar::JsonParser::parse(answer, parsed, error));
    const struct {
        const char* name;
        bool served;
        std::string expected;
    } cases[] = {
        { "served", true, Vudarar::StateJsonWriter::toText(parsed) },
        { "not served", false, Vudarar::StateJsonWriter::toText(picojson::value(picojson::object {})) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.host.clear();
        // The text is the same in both cases and only the result differs, so the second case shows
        // that a readable text does not count without kServed.
        plugin.host.answerVendor(Codes::kGetConfiguration, c.served ? Codes::kServed : 0, answer);
        menus.choose({}, 0);
        // The press alone is enough, because the menu and the choice in it are handled before
        // mouseDown returns.
        mouseDown(inside, kRButton);
        const auto sent = plugin.host.vendorRequests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].value, Codes::kGetConfiguration);
        EXPECT_EQ(sent[1].value, Codes::kSetConfiguration);
        EXPECT_EQ(sent[1].index, Codes::kQuery);
        ASSERT_TRUE(sent[1].sentText.has_value());
        EXPECT_EQ(*sent[1].sentText, c.expected);
        EXPECT_EQ(frame()->getModalView(), nullptr) << "the reset opens no panel";
    }
}

TEST_F(PopupButton, APartialConfigurationIsNoConfigurationForTheReset)
{
    // The host reports success here, but the text breaks off inside a member name. The rate before
    // the break must not be used, so the reset sends the empty object.
    serveConfiguration(R"({"sampleRate":48000,"tem)");
    menus.choose({}, 0);
    mouseDown(inside, kRButton);
    const auto sent = plugin.host.vendorRequests();
    ASSERT_EQ(sent.size(), 2u);
    // The fallback text keeps a request without any recorded text apart from one that sent an
    // empty object.
    EXPECT_EQ(sent[1].sentText.value_or("<none>"),
              Vudarar::StateJsonWriter::toText(picojson::value(picojson::object {})));
}

TEST_F(PopupButton, APanelTheFrameRefusesIsReleased)
{
    serveConfiguration("{}");
    auto* plain = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* held = new IoPopupButton(plugin.plugin());
    plain->addView(held);
    auto* other = new CViewContainer(CRect(0, 0, 10, 10));
    // The frame takes one modal view at a time here, so occupying it makes it refuse the panel
    // that the button builds next.
    ASSERT_TRUE(plain->setModalView(other));
    // Setting the released state does what the end of a click does, without the need for mouse
    // events in this frame.
    held->setState(IoPopupButton::kReleased);
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
    EXPECT_EQ(plain->getModalView(), other);
    // The list without its last element, the device request: the panel and its input box ask while
    // they are built, but devices are asked for only once the panel is shown.
    EXPECT_EQ(requests(), (std::vector<VstIntPtr>(kOpeningRequests.begin(), kOpeningRequests.end() - 1)))
        << "a panel never shown asks for no devices";
    plain->forget();
}

TEST_F(PopupButton, AButtonOutsideAFrameReleasesThePanelItBuilt)
{
    serveConfiguration("{}");
    auto* loose = new IoPopupButton(plugin.plugin());
    // Without a frame there is nothing to show the panel in, so the button itself has to let go of
    // the one it built.
    loose->setState(IoPopupButton::kReleased);
    EXPECT_EQ(IoConfigPanel::getLiveCount(), 0);
    // The button was never added to a view, so the test holds its reference and has to release it.
    loose->forget();
}

} // namespace
} // namespace Felu::Test
