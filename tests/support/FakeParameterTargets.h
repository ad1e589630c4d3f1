/*
 * Keeps parameter values and modulation links in plain public arrays that a test fills and reads
 * directly, behind the interfaces the definitions call. A uid leads through the registry to a
 * module, and asModulator leads on to that module's links if it was made a modulator. Array access
 * in the methods goes through at(), so a bad index throws std::out_of_range instead of touching
 * other memory.
 */
#pragma once
// Modules, modulators and a uid registry standing in for the instrument's, for tests
// of the engine parameter definitions. Fixed-size storage: setting values never allocates.

#include "engine/content/ParameterTargets.h"
#include "framework/voices/ModulationArithmetic.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>

namespace Felu::Test {

class FakeModulator : public ParameterTargetModulator {
public:
    static constexpr int kMaxLinks = 4;

    struct Link {
        bool enabled = true;
        float min = 0.0f;
        float max = 1.0f;
        float amount = 1.0f;
        int polarity = 0;
        int shaper = 0;
        float shaperAmount = 1.0f;
    };

    // Only what getNumLinks reports. The accessors do not check it: with 1 here, link 3 can still
    // be read and set, while link 4 throws.
    int numLinks = 1;
    std::array<Link, kMaxLinks> links {};

    int getNumLinks() const override { return numLinks; }
    bool isLinkEnabled(int n) const override { return links.at(n).enabled; }
    float getLinkMin(int n) const override { return links.at(n).min; }
    float getLinkMax(int n) const override { return links.at(n).max; }
    float getLinkAmount(int n) const override { return links.at(n).amount; }
    int getLinkPolarity(int n) const override { return links.at(n).polarity; }
    int getLinkShaper(int n) const override { return links.at(n).shaper; }
    float getLinkShaperAmount(int n) const override { return links.at(n).shaperAmount; }
    void enableLink(int n, bool on) override { links.at(n).enabled = on; }
    void setLinkMin(int n, float v) override { links.at(n).min = v; }
    void setLinkMax(int n, float v) override { links.at(n).max = v; }
    void setLinkAmount(int n, float v) override { links.at(n).amount = v; }
    void setLinkMode(int n, int polarity) override { links.at(n).polarity = polarity; }
    void setLinkShaper(int n, int shaper) override { links.at(n).shaper = shaper; }
    void setLinkShaperAmount(int n, float v) override { links.at(n).shaperAmount = v; }
    std::string getPolarityName(int polarity) const override { return Vudarar::getModulationPolarityName(polarity); }
    std::string getShaperName(int shaper) const override { return Vudarar::getModulationShaperName(shaper); }
};

// A module with kNumParameters parameters. Display text "<index>:<value, 2 decimals>";
// typed texts are plain numbers on a 0..100 scale; names "Param <index>".
class FakeModule : public ParameterTargetModule {
public:
    static constexpr int kNumParameters = 16;
    static constexpr float kTextScale = 100.0f;

    explicit FakeModule(bool isModulator = false) : modulatorView(isModulator) {}

    std::array<float, kNumParameters> values {};
    std::array<float, kNumParameters> defaults {};
    std::array<int, kNumParameters> steps {};
    // Count calls made through the interface. Writing to values directly leaves setCalls alone,
    // and begins and ends are counted apart, so a test can check that they pair up.
    std::array<int, kNumParameters> setCalls {};
    std::array<int, kNumParameters> editBegins {};
    std::array<int, kNumParameters> editEnds {};
    FakeModulator modulator;
    // Read on each asModulator call, so a test may switch it after construction.
    bool modulatorView;

    float getParameter(int i) const override { return values.at(i); }
    void setParameter(int i, float v) override
    {
        values.at(i) = v;
        ++setCalls.at(i);
    }
    float getParameterDefault(int i) const override { return defaults.at(i); }
    int getParameterNumSteps(int i) const override { return steps.at(i); }
    std::string getParameterDisplay(int i, float v) const override { return fmt::format("{}:{:.2f}", i, v); }
    std::string getParameterName(int i) const override { return fmt::format("Param {}", i); }
    float getNormalizedValueFromText(int, const std::string& text) const override
    {
        // "50" gives 0.5 and "250" gives 2.5, as nothing is clamped; text without a leading number
        // gives 0. Display text does not convert back: strtof stops at the colon, so "3:0.25"
        // gives 0.03.
        return std::strtof(text.c_str(), nullptr) / kTextScale;
    }
    void beginParameterEdit(int i) override { ++editBegins.at(i); }
    void endParameterEdit(int i) override { ++editEnds.at(i); }
    ParameterTargetModulator* asModulator() override { return modulatorView ? &modulator : nullptr; }
    const std::string& getKind() const override { return kind; }

    // What getKind answers; empty (unknown) unless a test sets it.
    std::string kind;
};

class FakeTargetRegistry : public ParameterTargetRegistry {
public:
    // Not owned: each module must outlive its entry here. An entry holding null reads the same as
    // a missing uid.
    std::map<std::string, ParameterTargetModule*> modules;
    // Mutable because findModule is const; misses count as well as hits.
    mutable std::atomic<int> lookups { 0 };

    ParameterTargetModule* findModule(const std::string& uid) const override
    {
        ++lookups;
        const auto found = modules.find(uid);
        return found == modules.end() ? nullptr : found->second;
    }
};

} // namespace Felu::Test
