#pragma once
// The engine's editor: the VST 2 editor whose frame, once open, holds the scripted
// front end. Logs a line on every open and on the first idle after construction.
// Owned by the engine's plug-in object once installed; UI thread only.

#include "ui/panel/VstEditor.h"

#include <cstdint>
#include <functional>

namespace Vor {

class EngineEditor : public Vudarar::VstEditor {
public:
    static constexpr const char* kOpenLogLine = "Engine editor: opened";
    static constexpr const char* kFirstIdleLogLine = "Engine editor: first idle";

    // Adds the front end to an opened frame; none until the front end exists.
    using FrontEndFactory = std::function<VSTGUI::CView*(Vudarar::VstPlugin&, VSTGUI::CFrame&)>;

    // Installs itself as `plugin`'s editor; `onDestroyed` runs at the end of its life.
    explicit EngineEditor(Vudarar::VstPlugin* plugin, std::function<void()> onDestroyed = {});
    ~EngineEditor() override;

    bool open(void* parentWindow) override;
    void idle() override;

    // Process-wide; tests put a view of their own in the frame.
    static void setFrontEndFactory(FrontEndFactory factory);

private:
    static void log(const char* line);

    std::function<void()> onDestroyed;
    std::int64_t idles = 0;
};

} // namespace Vor
