/*
 * Keeps a process-wide list of script-class registrations, each tagged with a slot and a name, and
 * replays it into a script context slot by slot. Installing fills the list with this library's
 * classes and hands ScriptApiInstallers a callback that walks the slots once it is given a
 * context. The list is read only at that moment, so classes added between installation and the
 * callback still take part.
 */
#include "ui/widgets/instrument/InstrumentWidgetScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "ui/widgets/instrument/CustomChannelVuMeter.h"
#include "ui/widgets/instrument/CustomKeyboard.h"
#include "ui/widgets/instrument/CustomMidiIndicators.h"
#include "ui/widgets/instrument/CustomModWheel.h"
#include "ui/widgets/instrument/CustomPad.h"
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"
#include "ui/widgets/instrument/CustomXYPad.h"

#include <algorithm>
#include <vector>

namespace Vor {

namespace {

constexpr const char* kInstallerName = "instrumentWidgets";

struct SlotEntry {
    int slot;
    std::string name;
    InstrumentWidgetScriptSlots::Registration registration;
};

// Built on first use, because registrars in other source files may add entries during static
// initialisation, before a namespace-level vector here would be constructed.
std::vector<SlotEntry>& slotEntries()
{
    static std::vector<SlotEntry> entries;
    return entries;
}

} // namespace

void InstrumentWidgetScriptSlots::add(Slot slot, const std::string& name, Registration registration)
{
    // Names are unique across all slots, so adding a known name under another slot moves it there,
    // and adding it again to the same slot puts it last.
    remove(name);
    slotEntries().push_back(SlotEntry { slot, name, registration });
}

void InstrumentWidgetScriptSlots::remove(const std::string& name)
{
    auto& entries = slotEntries();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const SlotEntry& e) { return e.name == name; }),
                  entries.end());
}

void InstrumentWidgetScriptSlots::run(Slot slot, duk_context* ctx)
{
    // A copy: a registration may add another.
    const std::vector<SlotEntry> entries = slotEntries();
    // Each call takes its own copy, so an entry added meanwhile to this slot waits for the next
    // run, while one added to a later slot still runs in the same pass.
    for (const SlotEntry& entry : entries)
        if (entry.slot == slot && entry.registration != nullptr)
            entry.registration(ctx);
}

void registerInstrumentWidgetScriptClasses(duk_context* ctx)
{
    // Both ends are included; a slot numbered above kLastSlot would be stored but not run from
    // here.
    for (int slot = InstrumentWidgetScriptSlots::kFirstSlot; slot <= InstrumentWidgetScriptSlots::kLastSlot; ++slot)
        InstrumentWidgetScriptSlots::run(static_cast<InstrumentWidgetScriptSlots::Slot>(slot), ctx);
}

void installInstrumentWidgetScriptApi()
{
    // The order of these calls doesn't set the order of installation: MidiInputLed is added third
    // but runs ninth, by its slot number.
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kVuLed, "VuLed", &registerVuLedScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kVuMeter, "VuMeter", &registerVuMeterScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kMidiInputLed, "MidiInputLed",
                                     &registerMidiInputLedScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kMidiLearnButton, "MidiLearnButton",
                                     &registerMidiLearnButtonScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kKeyboard, "Keyboard", &registerKeyboardScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kPad, "Pad", &registerPadScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kModwheel, "Modwheel", &registerModWheelScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kPitchwheel, "Pitchwheel",
                                     &registerPitchWheelScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kXYPad, "XYPad", &registerXYPadScriptClass);
    InstrumentWidgetScriptSlots::add(InstrumentWidgetScriptSlots::kWaveform, "Waveform", &registerWaveformScriptClass);
    ScriptApiInstallers::add(kInstallerName, ScriptApiInstallers::kInstrumentWidgetOrder,
                             [](duk_context* ctx, EngineVst&) { registerInstrumentWidgetScriptClasses(ctx); });
}

} // namespace Vor
