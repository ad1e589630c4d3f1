#pragma once
// The script item "Pad": a skinned panel that lights while the instrument holds its
// note (an active image whose opacity follows the note's velocity) and while the
// left button holds it, and tells its script when it is triggered, released, set,
// unset and when its pad player learned a note. It sends no MIDI. UI thread only.

#include "framework/events/PicoEvents.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/widgets/instrument/CustomVorItem.h"

#include <duktape.h>
#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vudarar {
class MidiKeyboardState;
}

namespace Vor {

class CustomPad : public CustomVorItem<Vudarar::CustomContainer>, public picoevents::ScopedCallbacksHolder {
public:
    static constexpr const char* kScriptName = "Pad";
    static constexpr const char* kWhenTriggered = "whenTriggered";
    static constexpr const char* kWhenReleased = "whenReleased";
    static constexpr const char* kWhenSet = "whenSet";
    static constexpr const char* kWhenUnset = "whenUnset";
    static constexpr const char* kWhenPadLearned = "whenPadLearned";
    static constexpr std::int8_t kNoNote = -1;
    static constexpr float kMaxVelocity = 127.0f;

    explicit CustomPad(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;

    const std::string& getVariant() const override;
    // The active image while shown selected and one is set; else the panel's.
    VSTGUI::CBitmap* getCurrentBackgroundBitmap();
    // The plain background, then the active image at opacity `level`.
    void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    void onKeyboardState(const Vudarar::MidiKeyboardState* state);
    void onPadLearned(const std::string& name);

    // Script properties.
    std::int32_t getNote() const { return note; }
    // Keeps the low byte; takes effect at the next state report.
    void setNote(std::int32_t value);
    void setActiveBackground(const std::string& name);
    const std::string& getActiveBackgroundName() const { return activeBackgroundName; }
    void setUseAlphaVelocity(bool on);

    std::int8_t note = kNoNote;
    bool triggered = false;
    bool useAlphaVelocity = true;
    std::string internalPad;
    float level = 0.0f;
    VSTGUI::CBitmap* activeBackground = nullptr;

private:
    void show(bool on, float newLevel);

    std::string activeBackgroundName;
};

void registerPadScriptClass(duk_context* ctx);

} // namespace Vor
