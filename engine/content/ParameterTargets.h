#pragma once
// What the engine parameter definitions need of the instrument's modules: lookup by
// uid, the module's own parameters and edit hooks, and a modulator's link properties.
// The instrument implements these over its modules; the callers' threads are theirs.

#include <string>

class ParameterTargetModulator;

// One module of the instrument, as a target of engine parameters.
class ParameterTargetModule {
public:
    virtual ~ParameterTargetModule() = default;

    // Normalised value of the module's parameter `index`.
    virtual float getParameter(int index) const = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameterDefault(int index) const = 0;
    virtual int getParameterNumSteps(int index) const = 0;
    virtual std::string getParameterDisplay(int index, float value) const = 0;
    virtual std::string getParameterName(int index) const = 0;
    // The normalised value of a typed text.
    virtual float getNormalizedValueFromText(int index, const std::string& text) const = 0;
    virtual void beginParameterEdit(int index) = 0;
    virtual void endParameterEdit(int index) = 0;

    // The same module seen as a modulator, or null when it is none.
    virtual ParameterTargetModulator* asModulator() = 0;

    // The module's kind, as presets name it ("@OmbraKOsc"); empty when unknown. Fixed for
    // the module's life, so that callers on any thread may compare it without allocating.
    virtual const std::string& getKind() const
    {
        static const std::string unknown;
        return unknown;
    }
};

// The modulation links of a modulator module, by link number.
class ParameterTargetModulator {
public:
    virtual ~ParameterTargetModulator() = default;

    virtual int getNumLinks() const = 0;

    virtual bool isLinkEnabled(int link) const = 0;
    virtual float getLinkMin(int link) const = 0;
    virtual float getLinkMax(int link) const = 0;
    virtual float getLinkAmount(int link) const = 0;
    virtual int getLinkPolarity(int link) const = 0;
    virtual int getLinkShaper(int link) const = 0;
    virtual float getLinkShaperAmount(int link) const = 0;

    virtual void enableLink(int link, bool enabled) = 0;
    virtual void setLinkMin(int link, float value) = 0;
    virtual void setLinkMax(int link, float value) = 0;
    virtual void setLinkAmount(int link, float value) = 0;
    virtual void setLinkMode(int link, int polarity) = 0;
    virtual void setLinkShaper(int link, int shaper) = 0;
    virtual void setLinkShaperAmount(int link, float value) = 0;

    virtual std::string getPolarityName(int polarity) const = 0;
    virtual std::string getShaperName(int shaper) const = 0;
};

// The instrument's modules by uid.
class ParameterTargetRegistry {
public:
    virtual ~ParameterTargetRegistry() = default;
    // Null when no module has that uid.
    virtual ParameterTargetModule* findModule(const std::string& uid) const = 0;
};
