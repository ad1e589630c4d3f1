/*
 * Gives scripts the pad player's own members on top of the MIDI player's class, through small free
 * functions that forward to the module. Registration sets up the class on one Duktape context;
 * after that, pushScriptObject can hand a pad player to a script as that class.
 */
#include "engine/modules/midiplayers/MidiPadPlayerScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/midiplayers/MidiPadPlayer.h"
#include "framework/script/ScriptBinding.h"

namespace Vor::MidiPadPlayerScriptApi {
namespace {

namespace Script = Vudarar::Script;

// The script binding uses `char` and the module `std::int8_t`, which are distinct types in C++, so
// these functions cast between them.
char getTriggerNote(MidiPadPlayer* pad) { return static_cast<char>(pad->getTriggerNote()); }
void setTriggerNote(MidiPadPlayer* pad, char note) { pad->setTriggerNote(static_cast<std::int8_t>(note)); }
void trigger(MidiPadPlayer* pad, char velocity) { pad->triggerVelocity(static_cast<std::int8_t>(velocity)); }
float getZmodValue(MidiPadPlayer* pad, int index) { return pad->getZmodValue(index); }
void setZmodValue(MidiPadPlayer* pad, int index, float value) { pad->setZmodValue(index, value); }

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::setBaseClass<MidiPadPlayer, VorMidiPlayer>(ctx);
    Script::registerProperty<MidiPadPlayer>(ctx, "triggerNote", &getTriggerNote, &setTriggerNote);
    Script::registerMethod<MidiPadPlayer>(ctx, "trigger", &trigger);
    Script::registerMethod<MidiPadPlayer>(ctx, "getZmodValue", &getZmodValue);
    Script::registerMethod<MidiPadPlayer>(ctx, "setZmodValue", &setZmodValue);
}

bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    // The cast also gives null for a null module; either way nothing is pushed before false is
    // returned.
    auto* pad = dynamic_cast<MidiPadPlayer*>(module);
    if (pad == nullptr)
        return false;
    Script::push(ctx, pad);
    return true;
}

} // namespace Vor::MidiPadPlayerScriptApi
