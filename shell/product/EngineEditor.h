#pragma once
// The engine's VST 2 editor as a plain stand-in: it answers the description's editor
// size, records open, close and idle, logs a line on open and on the first idle, and
// draws nothing. Owned by the engine's AudioEffect once installed; UI thread only.

#include "framework/plugin/AudioEffect.h"

#include <cstdint>

namespace Vudarar {
class VstPlugin;
}

namespace Vor {

class EngineEditor : public AEffEditor {
public:
    static constexpr const char* kOpenLogLine = "Engine editor: opened";
    static constexpr const char* kFirstIdleLogLine = "Engine editor: first idle";

    // Takes its rectangle from the plug-in's description; not installed yet.
    explicit EngineEditor(Vudarar::VstPlugin* plugin);
    ~EngineEditor() override;

    bool getRect(ERect** rect) override;
    // Answers true: the (empty) editor is open in `parentWindow`.
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;

    // How often each call arrived.
    int openCount() const { return opens; }
    int closeCount() const { return closes; }
    std::int64_t idleCount() const { return idles; }

private:
    static std::int16_t toEdge(std::int32_t size);
    static void log(const char* line);

    ERect rect {};
    int opens = 0;
    int closes = 0;
    std::int64_t idles = 0;
};

} // namespace Vor
