#pragma once
// The script classes of the engine's own widgets, installed into an engine
// script context right after the panel classes, in a fixed order of slots.
// Each widget class joins its slot through InstrumentWidgetScriptSlots. UI thread only.

#include <duktape.h>

#include <string>

namespace Vor {

class InstrumentWidgetScriptSlots {
public:
    // The order of installation, one slot per script class.
    enum Slot : int {
        kVuLed = 1,
        kVuMeter = 2,
        kKeyboard = 3,
        kPad = 4,
        kModwheel = 5,
        kPitchwheel = 6,
        kWaveform = 7,
        kXYPad = 8,
        kMidiInputLed = 9,
        kMidiLearnButton = 10,
    };
    static constexpr int kFirstSlot = kVuLed;
    static constexpr int kLastSlot = kMidiLearnButton;

    // Registers one class's script table (constructor, prototype base, members).
    using Registration = void (*)(duk_context*);

    // Adds `registration` to `slot` under `name` (a name already there is replaced);
    // within a slot, registrations run in the order they were added.
    static void add(Slot slot, const std::string& name, Registration registration);
    static void remove(const std::string& name);
    // Runs the registrations of one slot.
    static void run(Slot slot, duk_context* ctx);
};

// Adds a registration during static initialisation (a program links the archive whole).
struct InstrumentWidgetSlotRegistrar {
    InstrumentWidgetSlotRegistrar(InstrumentWidgetScriptSlots::Slot slot, const char* name,
                                  InstrumentWidgetScriptSlots::Registration registration)
    {
        InstrumentWidgetScriptSlots::add(slot, name, registration);
    }
};

// Every slot in order; throws what the binding throws. The panel classes must be
// registered in `ctx` already.
void registerInstrumentWidgetScriptClasses(duk_context* ctx);

// Puts this library's own classes into their slots and adds the instrument widget
// classes to every engine context (once; also done by the registration archive).
void installInstrumentWidgetScriptApi();

} // namespace Vor
