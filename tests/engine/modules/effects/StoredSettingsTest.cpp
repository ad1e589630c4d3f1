// What every module's stored settings load to, compared with tests/engine/modules/effects/StoredSettings.txt:
// each factory preset loaded into the engine's instrument (the settings each module then writes,
// and its parameter values), and each registered kind with settings loaded from variants of its
// default settings (every value moved, numbers of the other JSON number type or negative, values
// with a fraction or beyond a float's range, and values of another type), so that a change to how
// settings are read, written or defaulted shows as a changed line.
//
// A changed line is a reviewed change: stored presets and sessions load to what it records. To rewrite:
// FELU_UPDATE_STORED_SETTINGS=1 build/tests/engine_effects_tests --gtest_filter='StoredSettings*'

#include "dsp/base/math/RandomGenerators.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPlugin.h"
#include "framework/state/JsonHelpers.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/SharedRandom.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/StoredRenders.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {
namespace StoredSettingsTestHelpers {
const std::filesystem::path kFile =
    std::filesystem::path(FELU_TESTS_SOURCE_DIR) / "engine" / "modules" / "effects" / "StoredSettings.txt";

const char* const kHeader =
    "Stored settings of every factory preset's modules and of every kind with settings, written by\n"
    "StoredSettingsTest.cpp. A changed line is a reviewed change. To rewrite: FELU_UPDATE_STORED_SETTINGS=1\n"
    "Columns: preset/uid (and kind) or kind:variant, the settings written after loading (but for a kind at its\n"
    "defaults only the members that differ from them), a fingerprint of the parameter values.";
} // namespace StoredSettingsTestHelpers
const std::string kSettingsFactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
constexpr const char* kUpdateSettingsVariable = "FELU_UPDATE_STORED_SETTINGS";
constexpr const char* kSettingsModuleUid = "kind";
constexpr const char* kSettingsLayerTag = "@VorLayer";
constexpr std::uint32_t kSettingsRandomSeed = 7919;
constexpr char kSettingsSeparator = '\t';
// Recorded for a member of the defaults that loaded settings no longer write.
constexpr const char* kSettingsAbsent = "(absent)";
// Recorded for settings that cannot be written (the JSON library refuses a value that is not finite).
constexpr const char* kSettingsUnwritable = "(unwritable)";

bool updatingSettings()
{
    const char* update = std::getenv(kUpdateSettingsVariable);
    return update != nullptr && std::string(update) == "1";
}

// The settings of each kind as it writes them at its defaults, by kind.
using KindDefaults = std::map<std::string, picojson::value>;

// The members of `written` that differ from `defaults` (a member `defaults` has and `written`
// lacks as kSettingsAbsent), or all of `written` when it is not an object or there are no defaults.
std::string changedMembers(const picojson::value& written, const picojson::value* defaults)
{
    if (defaults == nullptr || !defaults->is<picojson::object>() || !written.is<picojson::object>())
        return written.serialize();
    picojson::object changed;
    const auto& members = written.get<picojson::object>();
    for (const auto& [key, value] : members) {
        const picojson::value* old = Vudarar::jsonMember(*defaults, key);
        if (old == nullptr || old->serialize() != value.serialize())
            changed[key] = value;
    }
    for (const auto& [key, value] : defaults->get<picojson::object>())
        if (members.count(key) == 0)
            changed[key] = picojson::value(kSettingsAbsent);
    return picojson::value(changed).serialize();
}

// A module's settings as it writes them (against its kind's defaults when given) and the
// fingerprint of its parameter values.
std::string recordOf(VorPlugin& module, const picojson::value* defaults)
{
    std::string settings;
    if (module.getSettings() != nullptr) {
        picojson::value written;
        try {
            module.getSettings()->getState(written);
            settings = changedMembers(written, defaults);
        } catch (const std::exception&) {
            settings = kSettingsUnwritable;
        }
    }
    std::vector<float> values;
    for (int i = 0; i < module.getNumParameters(); ++i)
        values.push_back(module.getParameter(i));
    std::ostringstream record;
    record << settings << kSettingsSeparator << std::hex << fingerprintOf(values);
    return record.str();
}

// A rig as a fresh process starts it, with the factory content added.
struct SettingsRig {
    explicit SettingsRig(const std::string& overrides = "{}") : layered(StoredRenders::kRate, overrides)
    {
        Ysk::Z5M::RandomTesting::seedThisThread(kSettingsRandomSeed);
        Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
        EXPECT_NE(layered.rig.project->addExpansion(kSettingsFactoryContent, std::string()), nullptr);
    }
    LayeredInstrumentRig layered;
};

enum class SettingsPath { Source, Effect, Modulator, Player };
struct SettingsFamily {
    VorPluginKind kind;
    SettingsPath path;
};
const SettingsFamily kSettingsFamilies[] = {
    { VorPluginKind::Oscillator, SettingsPath::Source },
    { VorPluginKind::Effect, SettingsPath::Effect },
    { VorPluginKind::Modulator, SettingsPath::Modulator },
    { VorPluginKind::MidiPlayer, SettingsPath::Player },
};

// `settings` as JSON text in which a double without a fraction keeps a ".0" (so that it reads
// back as a double, as it does from a stored file, rather than as an integer).
std::string settingsText(const picojson::value& settings)
{
    if (!settings.is<picojson::object>())
        return settings.serialize();
    std::string text = "{";
    for (const auto& [key, value] : settings.get<picojson::object>()) {
        std::string member = value.serialize();
        if (value.is<double>() && member.find_first_of(".eE") == std::string::npos)
            member += ".0";
        text += (text.size() > 1 ? "," : "") + picojson::value(key).serialize() + ":" + member;
    }
    return text + "}";
}

// The routing kinds load only with a chain per band key.
const std::map<std::string, std::vector<std::string>>& bandKeys()
{
    static const std::map<std::string, std::vector<std::string>> keys = {
        { "@Crossover", { "low", "mid", "hi" } },
        { "@Crossover2", { "low", "hi" } },
        { "@Crossover4", { "low", "Mid1", "Mid2", "hi" } },
        { "@MSPR", { "mid", "side" } },
    };
    return keys;
}

// The instrument state holding the kind `tag` (or, for the layer, a layer alone) with `settings`
// under "pluginSettings" (none when null).
std::string kindState(const std::string& tag, SettingsPath path, const picojson::value& settings)
{
    const std::string stored =
        settings.is<picojson::null>() ? std::string() : ", \"pluginSettings\": " + settingsText(settings);
    std::string bands;
    const auto found = bandKeys().find(tag);
    if (found != bandKeys().end())
        for (const std::string& key : found->second)
            bands += ", \"" + key + R"(": {"path": "@ParallelChain", "uid": ")" + key + R"(", "fxs": []})";
    const std::string entry =
        R"({"path": ")" + tag + R"(", "uid": ")" + kSettingsModuleUid + "\"" + bands + stored + "}";
    const std::string oscillator = R"({"path": "@OmbraKOsc", "uid": "osc1"})";
    const std::string layer = R"({"layers": [{"path": "@VorLayer", "uid": "layer1", )";
    if (tag == kSettingsLayerTag)
        return R"({"layers": [{"path": "@VorLayer", "uid": ")" + std::string(kSettingsModuleUid) + "\"" + stored +
            R"(, "oscs": [)" + oscillator + "]}]}";
    switch (path) {
    case SettingsPath::Source:
        return layer + R"("oscs": [)" + entry + "]}]}";
    case SettingsPath::Effect:
        return R"({"fxs": [)" + entry + "]}";
    case SettingsPath::Modulator:
        return layer + R"("oscs": [)" + oscillator + R"(], "mods": [)" + entry + "]}]}";
    case SettingsPath::Player:
        return layer + R"("oscs": [)" + oscillator + R"(], "midiPlayers": [)" + entry + "]}]}";
    }
    return {};
}

// The record of the kind loaded from `settings` (against `defaults`), or empty when it has no settings.
std::string loadKind(const std::string& tag, SettingsPath path, const picojson::value& settings,
                     const picojson::value* defaults, picojson::value* written = nullptr)
{
    SettingsRig rig;
    const std::string state = kindState(tag, path, settings);
    EXPECT_TRUE(rig.layered.load(state)) << state;
    auto* module = rig.layered.find<VorPlugin>(kSettingsModuleUid);
    EXPECT_NE(module, nullptr) << tag;
    if (module == nullptr || module->getSettings() == nullptr)
        return {};
    if (written != nullptr)
        module->getSettings()->getState(*written); // at its defaults every kind writes its settings
    return recordOf(*module, defaults);
}

using ValueChange = std::function<picojson::value(const picojson::value&)>;

// Settings whose every top-level member is replaced by `change` of it.
picojson::value variantOf(const picojson::value& defaults, const ValueChange& change)
{
    picojson::object members;
    if (defaults.is<picojson::object>())
        for (const auto& [key, value] : defaults.get<picojson::object>())
            members[key] = change(value);
    return picojson::value(members);
}

// Variants of a kind's default settings, by name: each exercises one reading rule on every key.
const std::map<std::string, ValueChange>& settingsVariants()
{
    static const std::map<std::string, ValueChange> variants = {
        { "moved",
          [](const picojson::value& v) {
              if (v.is<bool>())
                  return picojson::value(!v.get<bool>());
              if (v.is<std::int64_t>())
                  return picojson::value(v.get<std::int64_t>() + 3);
              if (v.is<double>())
                  return picojson::value(v.get<double>() * 1.5 + 0.75);
              return v;
          } },
        // An integer as a fraction-less double, a number as an integer, a flag as a number.
        { "retyped",
          [](const picojson::value& v) {
              if (v.is<bool>())
                  return picojson::value(static_cast<std::int64_t>(1));
              if (v.is<std::int64_t>())
                  return picojson::value(static_cast<double>(v.get<std::int64_t>() + 2));
              if (v.is<double>())
                  return picojson::value(static_cast<std::int64_t>(std::llround(v.get<double>())) + 2);
              return v;
          } },
        { "negative",
          [](const picojson::value& v) {
              if (v.is<std::int64_t>())
                  return picojson::value(-v.get<std::int64_t>() - 2);
              if (v.is<double>())
                  return picojson::value(-std::fabs(v.get<double>()) - 1.5);
              if (v.is<bool>())
                  return picojson::value(std::string("true"));
              return v;
          } },
        // An integer with a fraction, a number beyond a float's range, text as a number.
        { "fraction",
          [](const picojson::value& v) {
              constexpr double kBeyondFloat = 1e40;
              if (v.is<std::int64_t>())
                  return picojson::value(static_cast<double>(v.get<std::int64_t>()) + 2.5);
              if (v.is<double>())
                  return picojson::value(kBeyondFloat);
              if (v.is<std::string>())
                  return picojson::value(static_cast<std::int64_t>(7));
              if (v.is<bool>())
                  return picojson::value();
              return v;
          } },
    };
    return variants;
}

std::map<std::string, std::string> readStoredSettings(const std::filesystem::path& file)
{
    std::map<std::string, std::string> stored;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t split = line.find(kSettingsSeparator);
        if (split != std::string::npos)
            stored[line.substr(0, split)] = line.substr(split + 1);
    }
    return stored;
}

void expectSettingsAsStored(const std::map<std::string, std::string>& recorded)
{
    using StoredSettingsTestHelpers::kFile;
    using StoredSettingsTestHelpers::kHeader;
    if (updatingSettings()) {
        std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
        std::istringstream lines(kHeader);
        std::string line;
        while (std::getline(lines, line))
            out << "# " << line << "\n";
        for (const auto& [key, record] : recorded)
            out << key << kSettingsSeparator << record << "\n";
        ASSERT_TRUE(out.good()) << "could not write " << kFile;
        GTEST_SKIP() << "wrote " << recorded.size() << " stored settings to " << kFile;
    }
    const std::map<std::string, std::string> stored = readStoredSettings(kFile);
    ASSERT_FALSE(stored.empty()) << kFile << " is missing: set " << kUpdateSettingsVariable << "=1";
    for (const auto& [key, record] : recorded) {
        const auto found = stored.find(key);
        if (found == stored.end())
            ADD_FAILURE() << key << " is not stored: set " << kUpdateSettingsVariable << "=1 to store it";
        else
            EXPECT_EQ(found->second, record) << key;
    }
    for (const auto& [key, record] : stored)
        EXPECT_NE(recorded.count(key), 0u) << key << " is stored but no longer recorded";
}

class StoredSettings : public SingletonFixture {
protected:
    StoredSettings() { Vudarar::Executionner<Vor::PluginFactory>::getInstance(); }
    ~StoredSettings() override { Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed); }
};

} // namespace

TEST_F(StoredSettings, FactoryPresetsAndEveryKindsSettingsLoadAsStored)
{
    const std::vector<std::string> tags = Vor::PluginFactory::getRegisteredTags();
    std::map<std::string, std::string> recorded;

    std::map<std::string, SettingsPath> paths = { { kSettingsLayerTag, SettingsPath::Source } };
    for (const std::string& tag : tags)
        for (const SettingsFamily& family : kSettingsFamilies)
            if (Vor::PluginFactory::findRegisteredInfo(family.kind, tag) != nullptr)
                paths[tag] = family.path;
    KindDefaults kindDefaults;
    for (const auto& [tag, path] : paths) {
        picojson::value defaults;
        const std::string atDefaults = loadKind(tag, path, picojson::value(), nullptr, &defaults);
        if (atDefaults.empty())
            continue;
        kindDefaults[tag] = defaults;
        recorded[tag + ":defaults"] = atDefaults;
        for (const auto& [variant, change] : settingsVariants())
            recorded[tag + ":" + variant] = loadKind(tag, path, variantOf(defaults, change), &defaults);
    }
    EXPECT_FALSE(kindDefaults.empty());

    for (const auto& [name, preset] : readPresetFiles(std::filesystem::path(kSettingsFactoryContent) / "presets")) {
        SettingsRig rig;
        EXPECT_TRUE(rig.layered.loadState(preset)) << name;
        rig.layered.rig.instrument->getUidRegistry()->forEach([&](const std::string& uid, Vudarar::InternalPlugin* entry) {
            auto* module = dynamic_cast<VorPlugin*>(entry);
            if (module == nullptr || module->getSettings() == nullptr)
                return;
            const auto defaults = kindDefaults.find(module->getPath());
            recorded[name + "/" + uid] = module->getPath() + kSettingsSeparator +
                recordOf(*module, defaults == kindDefaults.end() ? nullptr : &defaults->second);
        });
    }
    expectSettingsAsStored(recorded);
}
