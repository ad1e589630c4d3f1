#pragma once
// The factory panel's fixture: the front-end rig over a copy of the factory content,
// with parameters appended to the copy's table and an editor scale when a case asks,
// the panel's items found by their skin classes (where the panel script puts them:
// tests/support/FactoryPanelGeometry.h). Test thread (the UI thread).

#include "tests/support/TempDir.h"
#include "tests/support/ui/FrontEndRig.h"
#include "ui/panel/items/CustomPanelItem.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Felu::Test {

class FactoryPanelRig : public FrontEndRig {
public:
    // The panel's skin classes.
    static constexpr const char* kBackgroundClass = "panelBackground";
    static constexpr const char* kKnobClass = "panelKnob";
    static constexpr const char* kButtonClass = "panelButton";
    static constexpr const char* kLabelClass = "panelLabel";
    static constexpr const char* kValueClass = "panelValue";
    static constexpr const char* kPresetsClass = "panelPresets";
    static constexpr const char* kWaveClass = "panelWave";
    static constexpr const char* kMeterClass = "panelMeter";
    static constexpr const char* kKeyboardClass = "panelKeyboard";

    // Copies the factory content; call before the engine is built.
    std::filesystem::path copyContent()
    {
        contentCopy = useFactoryContent();
        return contentCopy;
    }

    // Appends `count` parameters on the initial oscillator to the copy's table, the last a two-state one.
    void appendParameters(int count)
    {
        picojson::value table = readJson(contentCopy / "parameters.json");
        ASSERT_TRUE(table.is<picojson::array>());
        picojson::array& entries = table.get<picojson::array>();
        constexpr int kFirstShapeParameter = 12;
        for (int i = 0; i < count; ++i) {
            picojson::object target;
            target["t"] = picojson::value("osc1");
            target["p"] = picojson::value(static_cast<double>(kFirstShapeParameter + i));
            picojson::object entry;
            entry["n"] = picojson::value("Extra " + std::to_string(i + 1));
            entry["id"] = picojson::value("extra" + std::to_string(i + 1));
            entry["d"] = picojson::value(0.0);
            entry["m"] = picojson::value(target);
            if (i == count - 1)
                entry["st"] = picojson::value(2.0);
            entries.push_back(picojson::value(entry));
        }
        std::ofstream(contentCopy / "parameters.json") << table.serialize(true);
    }

    // Stores an editor scale in the data folder's configuration.
    void useEditorScale(double scale)
    {
        std::ofstream(dataFolder().path() / "config.json") << R"({"scaling":")" + std::to_string(scale) + R"("})";
    }

    int descriptionInt(const std::string& key)
    {
        const picojson::value description = readJson(contentCopy / "pluginDescription.json");
        const picojson::value& value = description.get(key);
        return value.is<double>() ? static_cast<int>(value.get<double>()) : 0;
    }

    int numParameters()
    {
        const picojson::value table = readJson(contentCopy / "parameters.json");
        return table.is<picojson::array>() ? static_cast<int>(table.get<picojson::array>().size()) : 0;
    }

    // The single item of a skin class, or null.
    Vudarar::CustomPanelItem* item(const std::string& className)
    {
        const auto found = root()->getControls(className);
        return found.size() == 1 ? found.front() : nullptr;
    }

    // The views the background panel holds, in the order they were added.
    std::vector<VSTGUI::CView*> panelViews()
    {
        std::vector<VSTGUI::CView*> views;
        Vudarar::CustomPanelItem* background = item(kBackgroundClass);
        auto* container = background != nullptr ? dynamic_cast<VSTGUI::CViewContainer*>(background->getView()) : nullptr;
        if (container == nullptr)
            return views;
        for (std::size_t i = 0; i < container->getNbViews(); ++i)
            views.push_back(container->getView(i));
        return views;
    }

    // The parameter control (knob or button) bound to `tag`, or null.
    VSTGUI::CControl* controlOf(int tag)
    {
        for (VSTGUI::CControl* control : root()->getBoundControls(tag)) {
            auto* panelItem = dynamic_cast<Vudarar::CustomPanelItem*>(control);
            if (panelItem != nullptr
                && (panelItem->getClassName() == kKnobClass || panelItem->getClassName() == kButtonClass))
                return control;
        }
        return nullptr;
    }

    static picojson::value readJson(const std::filesystem::path& path)
    {
        picojson::value value;
        const std::string error = picojson::parse(value, readFileBytes(path));
        EXPECT_TRUE(error.empty()) << path << ": " << error;
        return value;
    }

    std::filesystem::path contentCopy;
};

} // namespace Felu::Test
