#pragma once
// The engine's editor: the VST 2 editor whose frame, once open, holds the scripted
// front end. Logs a line on every open and on the first idle after construction, and
// with FELU_VIRUZ_EDITOR_DIAGNOSTICS=1 one at every close with the views still alive
// and the script heap after a collection. Owned by the engine's plug-in object once
// installed; UI thread only.

#include "ui/panel/editor/VstEditor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Vor {

class EngineEditor : public Vudarar::VstEditor {
public:
    static constexpr const char* kOpenLogLine = "Engine editor: opened";
    static constexpr const char* kFirstIdleLogLine = "Engine editor: first idle";
    // "Engine editor: closed views=<live views> script-heap-bytes=<bytes in use>".
    static constexpr const char* kClosedLogLine = "Engine editor: closed";
    static constexpr const char* kDiagnosticsVariable = "FELU_VIRUZ_EDITOR_DIAGNOSTICS";
    static constexpr const char* kDiagnosticsOn = "1";

    // Adds the front end to an opened frame; none until the front end exists.
    using FrontEndFactory = std::function<VSTGUI::CView*(Vudarar::VstPlugin&, VSTGUI::CFrame&)>;

    // Installs itself as `plugin`'s editor; `onDestroyed` runs at the end of its life.
    explicit EngineEditor(Vudarar::VstPlugin* plugin, std::function<void()> onDestroyed = {});
    ~EngineEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;

    // Process-wide; tests put a view of their own in the frame.
    static void setFrontEndFactory(FrontEndFactory factory);

    // The close line for the current state: live views, and the script heap after a collection.
    std::string closedLogLine();

private:
    static void log(const char* line);
    static bool diagnosticsOn();

    std::function<void()> onDestroyed;
    std::int64_t idles = 0;
};

} // namespace Vor
