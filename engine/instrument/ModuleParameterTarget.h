#pragma once
// One module of the instrument (or the instrument itself) as a target of the engine's
// parameters. Made and dropped on the UI thread with the module's attachment; its calls
// run on the engine parameters' threads and reach the module's own parameter operations.

#include "engine/content/ParameterTargets.h"
#include "framework/plugin/InternalPlugin.h"

#include <string>
#include <utility>

class ModuleParameterTarget : public ParameterTargetModule {
public:
    // `kind` is the module's kind as presets name it, empty when unknown.
    ModuleParameterTarget(Vudarar::InternalPlugin* module, std::string kind)
        : module(module), modulator(dynamic_cast<ParameterTargetModulator*>(module)), kind(std::move(kind))
    {
    }

    float getParameter(int index) const override { return module->getParameter(index); }
    void setParameter(int index, float value) override { module->setParameter(index, value); }
    float getParameterDefault(int index) const override { return module->getParameterDefault(index); }
    int getParameterNumSteps(int index) const override { return module->getParameterNumSteps(index); }
    std::string getParameterDisplay(int index, float value) const override
    {
        return module->getParameterDisplay(index, value);
    }
    std::string getParameterName(int index) const override { return module->getParameterName(index); }
    float getNormalizedValueFromText(int index, const std::string& text) const override
    {
        return module->getNormalizedValueFromText(index, text);
    }
    void beginParameterEdit(int index) override { module->beginEdit(index); }
    void endParameterEdit(int index) override { module->endEdit(index); }
    ParameterTargetModulator* asModulator() override { return modulator; }
    const std::string& getKind() const override { return kind; }

    Vudarar::InternalPlugin* getModule() const { return module; }

private:
    Vudarar::InternalPlugin* const module;
    ParameterTargetModulator* const modulator;
    const std::string kind;
};
