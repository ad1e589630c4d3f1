#pragma once
// The fixture of the settings panel widgets' tests: the settings panel rig with the
// host's device lists scripted as texts, the widgets' boxes placed in the editor
// frame, clicks on them, and the configurations the host received, parsed. Header
// only; test thread.

#include "framework/state/JsonParser.h"
#include "tests/support/ui/SettingsPanelRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

class SettingsWidgetRig : public SettingsPanelRig {
public:
    // Every widget box at (0, 0), 40 × 12, in the editor frame.
    static constexpr const char* kWidgetSkin =
        "ioConfigPanel.midiInDevicesList.size = 40x12\nioConfigPanel.sampleRate.size = 40x12\n"
        "ioConfigPanel.audioDevicesList.size = 40x12\nioConfigPanel.bufferSize.size = 40x12\n"
        "ioConfigPanel.tempo.size = 40x12\n";
    static constexpr VSTGUI::CPoint kInsideBox { 5, 5 };

protected:
    void SetUp() override
    {
        SettingsPanelRig::SetUp();
        skin(std::string(kDefaultSkin) + kWidgetSkin);
    }

    static picojson::value parsed(const std::string& text)
    {
        picojson::value value;
        std::string error;
        EXPECT_TRUE(Vudarar::JsonParser::parse(text, value, error)) << text << ": " << error;
        return value;
    }

    // The host answers `value` with `text` (served), a null text or a refusal.
    void serve(VstIntPtr value, const std::string& text)
    {
        plugin.host.answerVendor(value, VorVendorCodes::kServed, text);
    }

    // Adds `view` to the editor frame (which owns it from then on).
    template <class View>
    View* place(View* view)
    {
        openEditor()->addView(view);
        return view;
    }

    // A left click on the placed box: opens its menu.
    void click(VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        mouseDown(kInsideBox, buttons);
        mouseUp(kInsideBox, buttons);
    }

    // The configurations sent to the host, parsed, in order.
    std::vector<picojson::value> sent() const
    {
        std::vector<picojson::value> out;
        for (const auto& request : plugin.host.vendorRequests())
            if (request.value == VorVendorCodes::kSetConfiguration && request.sentText)
                out.push_back(parsed(*request.sentText));
        return out;
    }

    // `after` equals `before` with the members of `changed` set to their values.
    static void expectOnlyChanged(const picojson::value& before, const picojson::value& after,
                                  const picojson::object& changed)
    {
        ASSERT_TRUE(after.is<picojson::object>());
        picojson::object expected = before.is<picojson::object>() ? before.get<picojson::object>() : picojson::object {};
        for (const auto& [key, member] : changed)
            expected[key] = member;
        const picojson::object& got = after.get<picojson::object>();
        EXPECT_EQ(got.size(), expected.size());
        for (const auto& [key, member] : expected) {
            const auto found = got.find(key);
            ASSERT_NE(found, got.end()) << key;
            EXPECT_EQ(found->second.is<std::int64_t>(), member.is<std::int64_t>()) << key << " kind";
            EXPECT_EQ(found->second.serialize(), member.serialize()) << key;
        }
    }
};

} // namespace Felu::Test
