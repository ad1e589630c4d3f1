// The buffer-size slider: its mapping between value and size, its place and caption
// from the configured size (of any kind), and the size it sends when an edit ends:
// nothing during a drag, nothing for an unmoved edit, 64 for a Ctrl-click.

#include "ui/settings/ioAudioBufferSizeSlider.h"

#include "tests/support/ui/SettingsWidgetRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace Felu::Test {
namespace {

using Slider = Vor::ioAudioBufferSizeSlider;

// The slider is 40 wide at (0, 0); its active range runs from x 2 to 38.
constexpr double kLeftEnd = 0.0;
// (20 - 2) / 36 = 0.5, which maps to size 362.
constexpr double kMiddle = 20.0;
// Both ends lie 2 units outside the active range, so the value is held at 0 or 1 there.
constexpr double kRightEnd = 40.0;
constexpr double kRowY = 5.0;
// Where the value is 0.6 (size 512).
constexpr double kAtSixTenths = 2.0 + 0.6 * 36.0;

// Each test parses a configuration, places a slider over it, moves the mouse along one row and
// reads back the sizes in the configurations that were sent.
class BufferSizeSlider : public SettingsWidgetRig {
protected:
    // The slider receives the address of config, not a copy, so config is a member and has to stay
    // in place while the slider is used.
    Slider* make(const std::string& configuration)
    {
        config = parsed(configuration);
        return place(new Slider(plugin.plugin(), &config));
    }
    // Presses at the first x, moves through the rest and releases at the last. One x makes a plain
    // click; an empty list is not allowed, since the first element is read at once.
    void drag(std::initializer_list<double> xs, VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        auto at = xs.begin();
        mouseDown({ *at, kRowY }, buttons);
        for (++at; at != xs.end(); ++at)
            mouseMove({ *at, kRowY }, buttons);
        mouseUp({ *(xs.end() - 1), kRowY }, buttons);
    }
    // Serialised values keep their JSON kind visible: the number 64 gives 64, while a string would
    // come back with its quotes.
    std::vector<std::string> sentSizes() const
    {
        std::vector<std::string> out;
        for (const picojson::value& configuration : sent())
            out.push_back(configuration.get("bufferSize").serialize());
        return out;
    }

    picojson::value config;
};

TEST_F(BufferSizeSlider, MapsValuesToEvenSizesOnALogarithmicScale)
{
    // The range 0 to 1 spans five doublings from 64 to 2048, 0.2 for each: 64 * 2^(5 * 0.5) is
    // about 362.04, giving 362. At 0.1 the result is about 90.5, and the even size 90 is taken.
    EXPECT_EQ(Slider::sizeOf(0.5f), 362);
    EXPECT_EQ(Slider::valueOf(512), 0.6f);
    const struct {
        float value;
        std::int32_t size;
    } cases[] = { { 0.0f, 64 }, { 0.2f, 128 }, { 0.4f, 256 }, { 0.6f, 512 }, { 0.8f, 1024 }, { 1.0f, 2048 }, { 0.1f, 90 } };
    for (const auto& c : cases)
        EXPECT_EQ(Slider::sizeOf(c.value), c.size) << c.value;
}

TEST_F(BufferSizeSlider, PlacesAndShowsTheConfiguredSize)
{
    // The position is log2(size / 64) / 5. For 100 that is 0.1287712, and 4096 gives 1.2, past the
    // end of the track and not pulled back. Zero and negative sizes, which have no usable
    // logarithm, become 64; a missing size or an array becomes 512.
    const struct {
        const char* configuration;
        float position;
        const char* caption;
    } cases[] = {
        { "{}", 0.6f, "512" },
        { R"({"bufferSize":1024})", 0.8f, "1024" },
        { R"({"bufferSize":4096})", 1.2f, "4096" },
        { R"({"bufferSize":100})", 0.1287712f, "100" },
        { R"({"bufferSize":0})", 0.0f, "64" },
        { R"({"bufferSize":-5})", 0.0f, "64" },
        { R"({"bufferSize":"512"})", 0.6f, "512" },
        { R"({"bufferSize":512.0})", 0.6f, "512" },
        { R"({"bufferSize":[]})", 0.6f, "512" },
        { R"({"bufferSize":64})", 0.0f, "64" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        Slider* slider = make(c.configuration);
        EXPECT_TRUE(std::isfinite(slider->getValue()));
        EXPECT_NEAR(slider->getValue(), c.position, 1e-6);
        EXPECT_EQ(slider->text, c.caption);
        frame()->removeAll();
    }
}

TEST_F(BufferSizeSlider, SendsTheSizeOnceWhenAnEditEndsOnAnotherSize)
{
    // An edit is judged by the size it ends on. In the first case the click lands on the default
    // 512, and in the last the middle gives 362, already configured, so neither sends. The longer
    // drags pass through other sizes but send only the final one.
    const struct {
        const char* configuration;
        std::initializer_list<double> drag;
        std::vector<std::string> sizes;
        const char* caption;
    } cases[] = {
        { "{}", { kAtSixTenths }, {}, "512" },
        { R"({"bufferSize":1024})", { kMiddle, 10.0, kLeftEnd }, { "64" }, "64" },
        { R"({"bufferSize":4096})", { kMiddle, kRightEnd }, { "2048" }, "2048" },
        { R"({"bufferSize":362})", { kMiddle }, {}, "362" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        plugin.host.clear();
        make(c.configuration);
        // A copy taken before the edit, so the sent configuration can be shown to differ in
        // bufferSize alone.
        const picojson::value before = config;
        drag(c.drag);
        EXPECT_EQ(sentSizes(), c.sizes);
        auto* slider = static_cast<Slider*>(frame()->getView(0));
        EXPECT_EQ(slider->text, c.caption);
        if (! c.sizes.empty())
            expectOnlyChanged(before, sent()[0], { { "bufferSize", parsed(c.sizes[0]) } });
        frame()->removeAll();
    }
}

TEST_F(BufferSizeSlider, AnUnmovedEditKeepsTheConfiguredSizeAndSendsNothing)
{
    Slider* slider = make(R"({"bufferSize":100})");
    // Runs the edit calls by hand with the value unchanged: the caption must stay 100 and no
    // configuration may go out.
    slider->beginEdit();
    slider->notifyListener(slider->getValue());
    EXPECT_EQ(slider->text, "100");
    slider->endEdit();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(config.get("bufferSize").serialize(), "100");

    // The press at x 2 gives value 0 and the move to 10 about 0.22. The caption follows at once,
    // but only the release at the middle sends, and it sends 362.
    mouseDown({ 2.0, kRowY });
    mouseMove({ 10.0, kRowY });
    EXPECT_EQ(slider->text, std::to_string(Slider::sizeOf(slider->getValue())));
    EXPECT_TRUE(sent().empty()) << "nothing during a drag";
    mouseMove({ kMiddle, kRowY });
    mouseUp({ kMiddle, kRowY });
    EXPECT_EQ(sentSizes(), std::vector<std::string> { "362" });
}

TEST_F(BufferSizeSlider, ACtrlClickSetsTheSmallestSize)
{
    // At the middle a plain click would give 362, so 64 can only come from the Ctrl key. Starting
    // at 64 there is no change to send, while an empty configuration starts at 512.
    const struct {
        const char* configuration;
        std::vector<std::string> sizes;
    } cases[] = { { R"({"bufferSize":64})", {} }, { R"({"bufferSize":512})", { "64" } }, { "{}", { "64" } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        plugin.host.clear();
        Slider* slider = make(c.configuration);
        drag({ kMiddle }, VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kControl));
        EXPECT_EQ(slider->text, "64");
        EXPECT_EQ(sentSizes(), c.sizes);
        frame()->removeAll();
    }
}

TEST_F(BufferSizeSlider, SixStepsSendOnlyPowersOfTwo)
{
    // The added key has to be in the skin before the slider is built.
    skin(std::string(kDefaultSkin) + kWidgetSkin + "ioConfigPanel.bufferSize.numSteps = 6\n");
    make(R"({"bufferSize":100})");
    // Clicks every half unit across the track, starting at 100, so the first click already sends
    // 64. The closing set comparison also shows that all six steps were reached.
    for (double x = kLeftEnd; x <= kRightEnd; x += 0.5)
        drag({ x });
    const std::set<std::string> powers { "64", "128", "256", "512", "1024", "2048" };
    const std::vector<std::string> sizes = sentSizes();
    ASSERT_FALSE(sizes.empty());
    for (const std::string& size : sizes)
        EXPECT_EQ(powers.count(size), 1u) << size;
    EXPECT_EQ(std::set<std::string>(sizes.begin(), sizes.end()), powers);
}

TEST_F(BufferSizeSlider, OneStepStaysContinuous)
{
    // A single step leaves nothing to snap between, so the middle must stay at 0.5 and send 362.
    skin(std::string(kDefaultSkin) + kWidgetSkin + "ioConfigPanel.bufferSize.numSteps = 1\n");
    Slider* slider = make("{}");
    drag({ kMiddle });
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6);
    EXPECT_EQ(sentSizes(), std::vector<std::string> { "362" });
}

} // namespace
} // namespace Felu::Test
