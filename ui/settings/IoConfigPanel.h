#pragma once
// The modal audio and MIDI settings panel: a close button and the five widgets over
// its own copy of the host's configuration, which it owns and shares with them by
// pointer. Created by the popup button, frees itself when the frame removes it.
// UI thread only.

#include "ui/settings/CloseModalPanelButton.h"
#include "ui/settings/IoSettingsClassNames.h"
#include "ui/settings/Panel.h"

#include <picojson.h>

#include <array>
#include <cstddef>

namespace Vudarar { class VstPlugin; }

namespace Vor {

class IoConfigPanel : public Vudarar::Panel<&ioConfigPanelClassName> {
public:
    using CloseButton = Vudarar::CloseModalPanelButton<&ioConfigCloseButton>;

    // The widgets, in the order they are created and drawn.
    static constexpr std::size_t kNumWidgets = 5;
    // Makes one widget over the engine and the panel's configuration (both outlive it).
    using WidgetCreator = VSTGUI::CView* (*)(Vudarar::VstPlugin* engine, picojson::value* configuration);
    using WidgetCreators = std::array<WidgetCreator, kNumWidgets>;
    // MIDI input list, sample-rate selector, audio device list, buffer-size slider, tempo editor.
    static const WidgetCreators& widgetCreators();

    // Copies `configuration`, adds the close button, asks the host again and, when it serves
    // a configuration, adds the widgets over it (a value that is not an object becomes {}).
    IoConfigPanel(Vudarar::VstPlugin* engine, const picojson::value& configuration,
                  const WidgetCreators& creators = widgetCreators());

    ~IoConfigPanel() override;

    // Removed from the frame: the panel releases itself, its children and its configuration.
    bool removed(VSTGUI::CView* parent) override;
    // Attached again after a removal (the frame moving it within its modal stack while
    // holding it): the panel takes its own reference back.
    bool attached(VSTGUI::CView* parent) override;

    // Test hook: panels alive in the process.
    static int getLiveCount() { return liveCount; }

    picojson::value* getConfiguration() { return &configuration; }
    Vudarar::VstPlugin* getEngine() const { return engine; }

private:
    static int liveCount;

    Vudarar::VstPlugin* engine;
    picojson::value configuration;
    bool releasedItself = false;
};

} // namespace Vor
