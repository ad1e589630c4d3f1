#pragma once
// The two value types of the patch's own parameters: the LFO source mix ("75:25") and the
// display of a Smart Knob in Value mode, which shows the value of the knob's destination.
// A patch owns its display objects and fills them on its editing thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

class vqDSP;

// 0..100 "%.2f"; its text is "100 − p:p" with p the rounded percentage.
class vqParameterTypeModSourceMix : public vqParameterTypeFloat {
public:
    vqParameterTypeModSourceMix() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 100.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    // The mix text alone: there is no unit.
    void formatValueWithUnit(char* out, std::size_t capacity, float v) const override { formatValue(out, capacity, v); }
};

// Shows a destination's stored value: with its own type's text and unit for an ordinary
// parameter of a module, else "On" below 0.5 and "Mute" (mute code) or "Solo" above.
class vqParameterTypeMacroKnobDisplay : public vqParameterTypeFloat {
public:
    vqParameterTypeMacroKnobDisplay() : vqParameterTypeFloat(nullptr, nullptr, 0.0f, 1.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    void formatValueWithUnit(char* out, std::size_t capacity, float v) const override;

    void setDestination(vqDSP* destinationModule, int destinationIndex, float value);
    // Forgets the module when it goes away.
    void forgetModule(const vqDSP* gone);
    vqDSP* getModule() const { return module; }
    int getIndex() const { return index; }
    float getStoredValue() const { return stored; }

private:
    // The destination's own type when it has one; null for mute, solo or no module.
    const vqParameterType* destinationType() const;

    vqDSP* module = nullptr;
    int index = -1;
    float stored = 0.0f;
};

} // namespace Ysk::Z5M
