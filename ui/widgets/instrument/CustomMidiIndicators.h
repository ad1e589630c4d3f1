#pragma once
// Two bitmap buttons tied to the engine's MIDI: "MidiInputLed" lights while MIDI
// arrives from the host (mouse off, no listener, no script call), and
// "MidiLearnButton", an ordinary button that tells its script which note filter
// learned its lowest or highest note. Skin read from the item's class. UI thread only.

#include "framework/events/PicoEvents.h"
#include "ui/panel/controls/CustomButton.h"
#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/skin/SkinLookup.h"
#include "ui/widgets/controls/BitmapButton.h"
#include "ui/widgets/instrument/CustomVorItem.h"

#include <duktape.h>
#include <picojson.h>

#include <string>

namespace Vor {

// The LED's button part: the item's strip, "numFrames" (2), "position" and "hasHover" (on).
class CustomMidiButtonBase
    : public CustomVorItem<Vudarar::CustomPanelItemControl<Vudarar::BitmapButton<&Vudarar::CustomClassName>>> {
public:
    static constexpr std::int32_t kDefaultNumFrames = 2;

    explicit CustomMidiButtonBase(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    VSTGUI::CBitmap* getProperties(const std::string& variant) override;

protected:
    PluginEvents* engineEvents() const;
};

class CustomMidiInputLed : public CustomMidiButtonBase {
public:
    explicit CustomMidiInputLed(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    // One subscription to the engine's MIDI activity (replacing the previous one): lit
    // for true, dark for false, through the control's value only.
    void registerMidiEvent();

private:
    picoevents::ScopedCallbackID subscription;
};

// A panel "Button" whose script also hears the note filters' learned notes.
class CustomMidiLearnButton : public CustomVorItem<Vudarar::CustomButton>, public picoevents::ScopedCallbacksHolder {
public:
    static constexpr const char* kWhenMinNoteLearned = "whenMidiNoteFilterMinNoteLearned";
    static constexpr const char* kWhenMaxNoteLearned = "whenMidiNoteFilterMaxNoteLearned";

    explicit CustomMidiLearnButton(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    // Subscribes the minimum, then the maximum learned event; each passes the note
    // filter's uid to its script method (errors dropped).
    void registerMidiLearnEvents();
};

void registerMidiInputLedScriptClass(duk_context* ctx);
void registerMidiLearnButtonScriptClass(duk_context* ctx);

} // namespace Vor
