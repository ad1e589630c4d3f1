// The module reference (docs/modules.md) is written from what the product registers and
// what its factory presets hold: every module kind by family with its record's names and
// the factory presets that play it, then every part the DSP library's patch host knows
// with whether it is built. The check fails when the file differs from what it would
// write; FELU_UPDATE_MODULE_REFERENCE=1 writes it.

#include "dsp/host/Z5ModuleFactory.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

namespace ModuleReferenceTestHelpers {
const fs::path kFile = fs::path(FELU_FACTORY_CONTENT_DIR) / ".." / "docs" / "modules.md";
const fs::path kPresets = fs::path(FELU_FACTORY_CONTENT_DIR) / "data.mvcz" / "presets";
constexpr const char* kUpdateVariable = "FELU_UPDATE_MODULE_REFERENCE";

struct Family {
    VorPluginKind kind;
    const char* title;
};
const Family kFamilies[] = {
    { VorPluginKind::Oscillator, "Oscillators" },
    { VorPluginKind::Effect, "Effects" },
    { VorPluginKind::Modulator, "Modulators" },
    { VorPluginKind::MidiPlayer, "MIDI players" },
    { VorPluginKind::Utility, "Utilities" },
};

const char* partKindName(std::uint32_t kind)
{
    switch (kind) {
    case Ysk::Z5M::ModuleKind::kMidiPart: return "MIDI part";
    case Ysk::Z5M::ModuleKind::kInstrument: return "instrument";
    case Ysk::Z5M::ModuleKind::kInstrumentEffect: return "MIDI-played effect";
    case Ysk::Z5M::ModuleKind::kEffect: return "effect";
    default: return "other";
    }
}

// A kind most presets hold is counted rather than listed.
constexpr std::size_t kMostPresetsListed = 8;

// The families a user hears, or plays through: each of their kinds is held by a factory preset.
const VorPluginKind kHeardFamilies[] = {
    VorPluginKind::Oscillator,
    VorPluginKind::Effect,
    VorPluginKind::Modulator,
    VorPluginKind::MidiPlayer,
};

// Kinds of those families no factory preset holds yet, and why. The check insists that they
// still have none, so a kind that gains a preset must leave this list.
const std::set<std::string> kKindsWithoutAPresetYet = {
    // The analysis effects publish their measurement as an output no modulation link reads
    // yet: a preset could hold them, but they would change nothing it plays.
    "@ENVFL",
    "@RMSEST",
    "@ZCEXT",
};
} // namespace ModuleReferenceTestHelpers

// Tag to the names of the factory presets holding a module of that tag, in name order.
std::map<std::string, std::vector<std::string>> presetsByModuleTag()
{
    std::map<std::string, std::vector<std::string>> byTag;
    for (const auto& [name, preset] : Felu::Test::readPresetFiles(ModuleReferenceTestHelpers::kPresets)) {
        std::set<std::string> kinds;
        Felu::Test::collectPresetModuleKinds(preset, kinds);
        for (const auto& kind : kinds)
            byTag[kind].push_back(name);
    }
    return byTag;
}

std::string joinedPresetNames(const std::vector<std::string>& names)
{
    if (names.empty())
        return "—";
    if (names.size() > ModuleReferenceTestHelpers::kMostPresetsListed)
        return std::to_string(names.size()) + " presets";
    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "\"" : ", \"") + name + "\"";
    return joined;
}

std::string textOrDash(const char* text) { return text != nullptr && *text != 0 ? text : "—"; }

std::string writtenModuleReference()
{
    const auto presets = presetsByModuleTag();
    const auto tags = Vor::PluginFactory::getRegisteredTags();
    std::ostringstream out;
    out << "# Module reference\n\n"
           "Written by `tests/engine/modules/effects/ModuleReferenceTest.cpp` from the kinds the product\n"
           "registers and the factory presets; the test fails when this file differs. To rewrite it:\n"
           "`FELU_UPDATE_MODULE_REFERENCE=1 build/tests/engine_effects_tests --gtest_filter='ModuleReference*'`.\n\n"
           "A module's tag is what presets and panel scripts name it by; \"Factory presets\" lists the\n"
           "presets in `content/data.mvcz/presets/` that hold it.\n";
    for (const auto& family : ModuleReferenceTestHelpers::kFamilies) {
        out << "\n## " << family.title << "\n\n| tag | name | category | factory presets |\n|---|---|---|---|\n";
        for (const auto& tag : tags) {
            const VorPluginInfo* info = Vor::PluginFactory::findRegisteredInfo(family.kind, tag);
            if (info == nullptr)
                continue;
            const auto found = presets.find(tag);
            out << "| `" << tag << "` | " << textOrDash(info->displayName) << " | " << textOrDash(info->category) << " | "
                << joinedPresetNames(found != presets.end() ? found->second : std::vector<std::string> {})
                << " |\n";
        }
    }

    std::set<std::string> registered(tags.begin(), tags.end());
    out << "\n## Parts of the DSP library's patch host\n\n"
           "The library's patch host makes these by type name. The product creates no patch: a\n"
           "part with an engine tag is heard through that effect kind; the others, the\n"
           "instruments among them, run only in the library's tests and benchmarks. \"not built\"\n"
           "marks a type name the host knows that has no module yet.\n\n"
           "| type name | kind | engine tag | built |\n|---|---|---|---|\n";
    for (int i = 0; i < Ysk::Z5M::Z5ModuleFactory::kBuiltInCount; ++i) {
        const char* name = Ysk::Z5M::Z5ModuleFactory::builtInName(i);
        if (name == nullptr)
            continue;
        const std::string engineTag = "@Z5" + std::string(name);
        out << "| " << name << " | " << ModuleReferenceTestHelpers::partKindName(Ysk::Z5M::Z5ModuleFactory::builtInKind(i))
            << " | " << (registered.count(engineTag) != 0 ? "`" + engineTag + "`" : std::string("—")) << " | "
            << (Ysk::Z5M::Z5ModuleFactory::builtInCreator(i) != nullptr ? "yes" : "not built") << " |\n";
    }
    return out.str();
}

class ModuleReference : public Felu::Test::SingletonFixture {
protected:
    ModuleReference() { Vudarar::Executionner<Vor::PluginFactory>::getInstance(); }
};

TEST_F(ModuleReference, TheReferenceFileIsWhatTheRegisteredKindsAndFactoryPresetsWrite)
{
    const std::string written = writtenModuleReference();
    const char* update = std::getenv(ModuleReferenceTestHelpers::kUpdateVariable);
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(ModuleReferenceTestHelpers::kFile, std::ios::binary | std::ios::trunc) << written;
        GTEST_SKIP() << "wrote " << ModuleReferenceTestHelpers::kFile;
    }
    std::ifstream in(ModuleReferenceTestHelpers::kFile, std::ios::binary);
    ASSERT_TRUE(in.good()) << ModuleReferenceTestHelpers::kFile << " is missing; set " << ModuleReferenceTestHelpers::kUpdateVariable
                           << "=1 to write it";
    std::stringstream stored;
    stored << in.rdbuf();
    if (stored.str() == written)
        return;
    // Name the first line that differs, so the fault is plain without a diff tool.
    std::istringstream storedLines(stored.str()), writtenLines(written);
    std::string storedLine, writtenLine;
    int line = 1;
    while (true) {
        const bool moreStored = static_cast<bool>(std::getline(storedLines, storedLine));
        const bool moreWritten = static_cast<bool>(std::getline(writtenLines, writtenLine));
        if (! moreStored && ! moreWritten)
            break;
        if (! moreStored || ! moreWritten || storedLine != writtenLine) {
            ADD_FAILURE() << ModuleReferenceTestHelpers::kFile << " is out of date at line " << line << ":\n  stored:  "
                          << (moreStored ? storedLine : "(end)") << "\n  written: "
                          << (moreWritten ? writtenLine : "(end)") << "\nset " << ModuleReferenceTestHelpers::kUpdateVariable
                          << "=1 and run this test to rewrite it";
            return;
        }
        ++line;
    }
}

TEST_F(ModuleReference, EveryHeardKindIsHeldByAFactoryPreset)
{
    const auto presets = presetsByModuleTag();
    for (const auto& tag : Vor::PluginFactory::getRegisteredTags()) {
        const bool heard = std::any_of(std::begin(ModuleReferenceTestHelpers::kHeardFamilies), std::end(ModuleReferenceTestHelpers::kHeardFamilies),
                                       [&tag](VorPluginKind kind) {
                                           return Vor::PluginFactory::findRegisteredInfo(kind, tag) != nullptr;
                                       });
        if (! heard)
            continue;
        const bool held = presets.count(tag) != 0;
        if (ModuleReferenceTestHelpers::kKindsWithoutAPresetYet.count(tag) != 0) {
            EXPECT_FALSE(held) << tag << " is held by a factory preset now: take it off the list of kinds without one";
        } else {
            EXPECT_TRUE(held) << "no factory preset holds " << tag
                              << ": add one in which it changes what the preset plays";
        }
    }
}

} // namespace
