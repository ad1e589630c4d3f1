/*
 * Exposes the knob, fader, button and kick button to scripts: each gets a constructor and the base
 * item's prototype, and the knob and fader also get properties. The accessors are plain functions
 * that look for the item's view before touching it, so a script object whose view is gone reads 0
 * or false and its writes are dropped. Adding the steps only queues the four register functions;
 * each runs later, with the context that its step is given.
 */
#include "ui/panel/scripting/ValueControlScriptClasses.h"

#include "framework/script/ScriptBinding.h"
#include "ui/panel/controls/CustomButton.h"
#include "ui/panel/controls/CustomFader.h"
#include "ui/panel/controls/CustomKnob.h"
#include "ui/panel/scripting/PanelScriptClasses.h"

#include <cstdint>

namespace Vudarar {

namespace {

// The knob while its view part lives, else null (script getters then answer defaults).
CustomKnob* liveKnob(CustomKnob* self) { return self != nullptr && self->getView() != nullptr ? self : nullptr; }

// Shared by the knob and the fader; a further control can use it if it has getView() and
// getDefaultValue().
template <class Item>
float itemDefaultValue(Item* self)
{
    return self != nullptr && self->getView() != nullptr ? self->getDefaultValue() : 0.0f;
}

template <class Item>
void setItemDefaultValue(Item* self, float value)
{
    // Without a view the write is dropped silently, so the script sees no error.
    if (self != nullptr && self->getView() != nullptr)
        self->setDefaultValue(value);
}

// Writes a length into the knob class's shared "default" set, as given (unscaled).
void setDefaultSetLength(CustomKnob* self, std::int32_t VectorKnobBase::IProperties::*field, std::int32_t value)
{
    if (CustomKnob* knob = liveKnob(self)) {
        // The member pointer picks the field, which lets one helper serve both line widths. The
        // number goes into the set returned for VARIANT_NONE, and then this knob is redrawn.
        knob->getCustomProperties(VARIANT_NONE)->*field = value;
        knob->invalid();
    }
}

std::int32_t defaultSetLength(CustomKnob* self, std::int32_t VectorKnobBase::IProperties::*field)
{
    // Reads the same set that setDefaultSetLength writes, so a script gets back the integer it
    // stored.
    CustomKnob* knob = liveKnob(self);
    return knob != nullptr ? knob->getCustomProperties(VARIANT_NONE)->*field : 0;
}

void registerKnobClass(duk_context* ctx)
{
    using Script::registerProperty;
    Script::registerConstructor<CustomKnob, std::string, std::int32_t>(ctx, CustomKnob::kScriptName);
    // The base item's table is installed at step 1 and the knob's at step 6, so the prototype to
    // chain to already exists.
    Script::setBaseClass<CustomKnob, CustomPanelItem>(ctx);
    registerProperty<CustomKnob>(ctx, "defaultValue", &itemDefaultValue<CustomKnob>,
                                 &setItemDefaultValue<CustomKnob>);
    // The unary plus turns each captureless lambda into a plain function pointer, the same form as
    // the template accessors above.
    registerProperty<CustomKnob>(
        ctx, "secondaryArcStart",
        +[](CustomKnob* self) { return liveKnob(self) != nullptr ? self->getSecondaryArcStart() : 0.0f; },
        +[](CustomKnob* self, float value) {
            if (CustomKnob* knob = liveKnob(self)) {
                knob->setSecondaryArcStart(value);
                knob->invalid();
            }
        });
    registerProperty<CustomKnob>(
        ctx, "secondaryArcEnd",
        +[](CustomKnob* self) { return liveKnob(self) != nullptr ? self->getSecondaryArcEnd() : 0.0f; },
        +[](CustomKnob* self, float value) {
            if (CustomKnob* knob = liveKnob(self)) {
                knob->setSecondaryArcEnd(value);
                knob->invalid();
            }
        });
    registerProperty<CustomKnob>(
        ctx, "secondaryArcLineWidth",
        +[](CustomKnob* self) { return defaultSetLength(self, &VectorKnobBase::IProperties::secondaryArcLineWidth); },
        +[](CustomKnob* self, std::int32_t value) {
            setDefaultSetLength(self, &VectorKnobBase::IProperties::secondaryArcLineWidth, value);
        });
    registerProperty<CustomKnob>(
        ctx, "arcLineWidth",
        +[](CustomKnob* self) { return defaultSetLength(self, &VectorKnobBase::IProperties::arcLineWidth); },
        +[](CustomKnob* self, std::int32_t value) {
            setDefaultSetLength(self, &VectorKnobBase::IProperties::arcLineWidth, value);
        });
    // Changes only a flag, so unlike the arc and mode setters it asks for no redraw.
    registerProperty<CustomKnob>(
        ctx, "notifyOnEndEditOnly",
        +[](CustomKnob* self) { return liveKnob(self) != nullptr && self->notifyOnEndEditOnly; },
        +[](CustomKnob* self, bool value) {
            if (CustomKnob* knob = liveKnob(self))
                knob->notifyOnEndEditOnly = value;
        });
    registerProperty<CustomKnob>(
        ctx, "knobMode", +[](CustomKnob* self) { return liveKnob(self) != nullptr ? self->getKnobMode() : 0; },
        +[](CustomKnob* self, std::int32_t value) {
            if (CustomKnob* knob = liveKnob(self)) {
                knob->setKnobMode(value);
                knob->invalid();
            }
        });
}

void registerFaderClass(duk_context* ctx)
{
    Script::registerConstructor<CustomFader, std::string, std::int32_t>(ctx, CustomFader::kScriptName);
    // Apart from "defaultValue", what a script can do with a fader comes from this chain.
    Script::setBaseClass<CustomFader, CustomPanelItem>(ctx);
    Script::registerProperty<CustomFader>(ctx, "defaultValue", &itemDefaultValue<CustomFader>,
                                          &setItemDefaultValue<CustomFader>);
}

void registerButtonClass(duk_context* ctx)
{
    Script::registerConstructor<CustomButton, std::string, std::int32_t>(ctx, CustomButton::kScriptName);
    // The button adds no members of its own; its script interface is the constructor plus the base
    // item's members.
    Script::setBaseClass<CustomButton, CustomPanelItem>(ctx);
}

void registerKickButtonClass(duk_context* ctx)
{
    Script::registerConstructor<CustomKickButton, std::string, std::int32_t>(ctx, CustomKickButton::kScriptName);
    Script::setBaseClass<CustomKickButton, CustomPanelItem>(ctx);
}

} // namespace

void addValueControlScriptSteps()
{
    // The step number, not the order of these calls, decides when a class is installed: 6, 7, 8
    // and 9 here.
    PanelScriptSteps::add(PanelScriptSteps::kKnob, CustomKnob::kScriptName, &registerKnobClass);
    PanelScriptSteps::add(PanelScriptSteps::kFader, CustomFader::kScriptName, &registerFaderClass);
    PanelScriptSteps::add(PanelScriptSteps::kButton, CustomButton::kScriptName, &registerButtonClass);
    PanelScriptSteps::add(PanelScriptSteps::kKickButton, CustomKickButton::kScriptName, &registerKickButtonClass);
}

} // namespace Vudarar
