#pragma once
// The front end's outer listener: a bound control's edit sets the engine
// parameter with automation, and edit gestures reach the panel script's
// beginEdit/endEdit once. Embedded in the front-end editor; UI thread only.

#include "ui/toolkit/views/CControl.h"

#include <cstdint>
#include <string>

class EngineVst;

namespace Vudarar {

class CustomPluginUiListener : public VSTGUI::CControlListener {
public:
    explicit CustomPluginUiListener(EngineVst* engine) : engine(engine) {}

    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

    // The guarded call text for a gesture function and tag:
    // "if (typeof beginEdit === 'function') beginEdit(12)".
    static std::string gestureCall(const char* function, std::int32_t tag);

    EngineVst* engine;

private:
    // Whether the engine evaluates the begin text itself for this tag.
    bool engineCallsBeginEdit(std::int32_t tag) const;
};

} // namespace Vudarar
