#pragma once
// An instrument state for every module kind the product registers, and the fixed phrase and
// input played into it block by block. Oscillators play the phrase in a layer; effects sit in
// the rack of an instrument that is not a synth and hear the fixed signal on its inputs;
// modulators drive the shape and fine tune of an Ombra-K oscillator's first lane, MIDI players
// play the phrase into one. Routing kinds hold a gain per band, the sidechain and bus kinds
// play as their pair, and the kinds that play files get those of the factory content. Shared by
// the stored-render and the reset suites. Test thread; a phrase's blocks may play on another.

#include "dsp/base/math/RandomGenerators.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPlugin.h"
#include "framework/voices/SharedRandom.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/StoredRenders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace Felu::Test::EngineKinds {

inline const std::string kEngineFactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
inline constexpr std::uint32_t kEngineRandomSeed = 7919;
inline constexpr const char* kEngineRenderedUid = "kind";
// The oscillator modulators and MIDI players play through, and the parameters modulators drive.
inline constexpr const char* kEngineDrivenOscillator = R"({"path": "@OmbraKOsc", "uid": "osc1"})";
inline constexpr const char* kEngineModulatorLinks = R"([{"uid": "osc1", "p": 11, "k": 1}, {"uid": "osc1", "p": 23, "k": 1}])";
inline constexpr const char* kEngineModulePlaceholder = "{module}";
inline constexpr const char* kEngineMutingGain = R"({"path": "@Gain", "uid": "mute", "parameters": ["-", "-", "-", "-", "-", 0.0]})";
// An instrument that is not a synth passes its inputs on to its own rack.
inline constexpr const char* kEngineEffectInstrument = R"({"isSynth": false})";

// Kinds the product registers that are not rendered, and why.
inline const std::map<std::string, std::string> kEngineKindsNotRendered = {
    { "@ModMatrixSlot", "makes no sound: it routes a modulation picked from the content's modulationMatrixConfig.json" },
    { "lppres", "makes no sound: it loads another module's panel preset on the UI thread" },
};

// A chain of `uid` holding a "@Gain" at `gain`.
inline std::string gainChain(const std::string& uid, float gain)
{
    return R"({"path": "@ParallelChain", "uid": ")" + uid + R"(", "fxs": [{"path": "@Gain", "uid": ")" + uid +
        R"(Gain", "parameters": ["-", "-", "-", "-", "-", )" + std::to_string(gain) + "]}]}";
}

// The members of a routing kind: a chain per band key, each with its own gain.
inline std::string bandMembers(std::initializer_list<const char*> keys)
{
    constexpr float kFirstBandGain = 0.2f;
    constexpr float kBandGainStep = 0.25f;
    std::string members;
    float gain = kFirstBandGain;
    for (const char* key : keys) {
        members += std::string(", \"") + key + "\": " + gainChain(std::string(kEngineRenderedUid) + "_" + key, gain);
        gain += kBandGainStep;
    }
    return members;
}

// What a kind needs beside its entry to do anything: members of its entry, and modules of the
// rack before and after it.
struct EngineKindFixture {
    std::string members;
    std::string before;
    std::string after;
    bool factoryContent = false; // the members name files of the factory content
    // The whole state of a synth instrument, its "{module}" replaced by the kind's entry; empty
    // for the state of the kind's family.
    std::string state;
};
inline const std::map<std::string, EngineKindFixture>& engineKindFixtures()
{
    static const std::map<std::string, EngineKindFixture> fixtures = {
        { "@Crossover", { bandMembers({ "low", "mid", "hi" }), "", "", false, "" } },
        { "@Crossover2", { bandMembers({ "low", "hi" }), "", "", false, "" } },
        { "@Crossover4", { bandMembers({ "low", "Mid1", "Mid2", "hi" }), "", "", false, "" } },
        { "@MSPR", { bandMembers({ "mid", "side" }), "", "", false, "" } },
        { "@ParallelChain",
          { R"(, "fxs": [{"path": "@Gain", "uid": "kindGain", "parameters": ["-", "-", "-", "-", "-", 0.2]}])", "", "", false, "" } },
        // The compressor only measures; the gain linked to it applies what it measured.
        { "@SidechainCompressor",
          { "", "", std::string(R"(, {"path": "@SidechainGain", "uid": "duck", "sidechainUid": ")") + kEngineRenderedUid + "\"}",
            false, "" } },
        { "@SidechainGain",
          { R"(, "sidechainUid": "comp")", R"({"path": "@SidechainCompressor", "uid": "comp"}, )", "", false, "" } },
        // As the factory preset plays them: an oscillator's layer sending into the instrument's
        // bus, the layer's own sound muted after the send.
        { "@BusSend",
          { R"(, "bus": "bus1")", "", "", false,
            std::string(R"({"fxs": [{"path": "@FxBus", "uid": "bus1"}], "layers": [{"path": "@VorLayer", "uid": "layer1", "oscs": [)") +
                kEngineDrivenOscillator + R"(], "fxs": [{module}, )" + kEngineMutingGain + "]}]}" } },
        { "@FxBus",
          { "", "", "", false,
            std::string(R"({"fxs": [{module}], "layers": [{"path": "@VorLayer", "uid": "layer1", "oscs": [)") +
                kEngineDrivenOscillator +
                R"(], "fxs": [{"path": "@BusSend", "uid": "send1", "bus": ")" + kEngineRenderedUid +
                R"(", "parameters": ["-", "-", "-", "-", "-", 1.0]}, )" +
                kEngineMutingGain + "]}]}" } },
        // The files the factory presets of these kinds play.
        { "@Convolver", { R"(, "impulse1": "impulses/Hall.mvcs")", "", "", true, "" } },
        { "@Sampler", { R"(, "multisample": "Demo", "pluginSettings": {"streaming": false})", "", "", true, "" } },
        { "@WTOSC", { R"(, "sample": "wavetables/Sine To Saw.mvcs")", "", "", true, "" } },
    };
    return fixtures;
}

enum class EnginePath { Source, Effect, Modulator, Player };

struct EngineFamily {
    VorPluginKind kind;
    EnginePath path;
};
inline const EngineFamily kEngineFamilies[] = {
    { VorPluginKind::Oscillator, EnginePath::Source },
    { VorPluginKind::Effect, EnginePath::Effect },
    { VorPluginKind::Modulator, EnginePath::Modulator },
    { VorPluginKind::MidiPlayer, EnginePath::Player },
};

// The product's kinds and their families (null for a kind of no family rendered here). Read it
// before a rig registers its test kinds.
inline std::map<std::string, const EngineFamily*> registeredKindFamilies(const std::vector<std::string>& tags)
{
    std::map<std::string, const EngineFamily*> families;
    for (const std::string& tag : tags) {
        families[tag] = nullptr;
        for (const EngineFamily& candidate : kEngineFamilies)
            if (Vor::PluginFactory::findRegisteredInfo(candidate.kind, tag) != nullptr)
                families[tag] = &candidate;
    }
    return families;
}

// The module's entry in a state: its defaults, or `parameters` from the first past the base ones.
inline std::string moduleEntry(const std::string& tag, int parameters, EnginePath path)
{
    const auto fixture = engineKindFixtures().find(tag);
    std::string entry = R"({"path": ")" + tag + R"(", "uid": ")" + kEngineRenderedUid + "\"";
    if (fixture != engineKindFixtures().end())
        entry += fixture->second.members;
    if (path == EnginePath::Modulator)
        entry += std::string(R"(, "links": )") + kEngineModulatorLinks;
    if (parameters > VorPlugin::kNumBaseParameters) {
        entry += R"(, "parameters": [)";
        for (int i = 0; i < parameters; ++i)
            entry += (i == 0 ? "" : ", ") +
                (i < VorPlugin::kNumBaseParameters ? std::string("\"-\"") : std::to_string(StoredRenders::movedValue(i)));
        entry += "]";
    }
    entry += "}";
    if (fixture != engineKindFixtures().end())
        entry = fixture->second.before + entry + fixture->second.after;
    return entry;
}

inline std::string instrumentState(const std::string& module, EnginePath path)
{
    const std::string layer = R"({"layers": [{"path": "@VorLayer", "uid": "layer1", )";
    switch (path) {
    case EnginePath::Source:
        return layer + R"("oscs": [)" + module + "]}]}";
    case EnginePath::Effect:
        return R"({"fxs": [)" + module + "]}";
    case EnginePath::Modulator:
        return layer + R"("oscs": [)" + kEngineDrivenOscillator + R"(], "mods": [)" + module + "]}]}";
    case EnginePath::Player:
        return layer + R"("oscs": [)" + kEngineDrivenOscillator + R"(], "midiPlayers": [)" + module + "]}]}";
    }
    return {};
}

// Both generators as a fresh process starts them: the library's of this thread and the engine's
// shared one (which an instrument outside an engine instance draws from).
inline void reseedGenerators()
{
    Ysk::Z5M::RandomTesting::seedThisThread(kEngineRandomSeed);
    Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
}

inline bool isEffectInstrument(const std::string& tag, EnginePath path)
{
    const auto found = engineKindFixtures().find(tag);
    return path == EnginePath::Effect && (found == engineKindFixtures().end() || found->second.state.empty());
}

// A fresh instrument holding the kind at its defaults (parameters 0) or moved. What it could not
// do is in its fields, for the suite to check.
class EngineKindInstrument {
public:
    EngineKindInstrument(const std::string& tag, EnginePath path, int parameters)
        : layered(StoredRenders::kRate, isEffectInstrument(tag, path) ? kEngineEffectInstrument : "{}")
    {
        const auto found = engineKindFixtures().find(tag);
        const EngineKindFixture fixture = found != engineKindFixtures().end() ? found->second : EngineKindFixture {};
        if (fixture.factoryContent)
            contentAdded = layered.rig.project->addExpansion(kEngineFactoryContent, std::string()) != nullptr;
        state = fixture.state.empty() ? instrumentState(moduleEntry(tag, parameters, path), path) : fixture.state;
        const std::size_t placeholder = state.find(kEngineModulePlaceholder);
        if (placeholder != std::string::npos)
            state.replace(placeholder, std::string(kEngineModulePlaceholder).size(), moduleEntry(tag, parameters, path));
        loaded = layered.load(state);
        module = layered.find<VorPlugin>(kEngineRenderedUid);
        if (module != nullptr)
            moduleParameters = module->getNumParameters();
    }

    LayeredInstrumentRig layered;
    std::string state;         // what was loaded
    bool contentAdded = true;  // the factory content, for the kinds whose members name its files
    bool loaded = false;       // the instrument took the state
    VorPlugin* module = nullptr; // the kind's module, found by its uid
    int moduleParameters = 0;  // the module's parameter count
};

// The fixed phrase and input played into an instrument, block after block of
// StoredRenders::kBlock frames from the phrase's start.
class EnginePhrase {
public:
    // The block at frame `at` of the phrase: its events and input into `block`, processed.
    void play(InstrumentRig& rig, std::size_t at, StereoBlock& block)
    {
        const std::size_t end = at + StoredRenders::kBlock;
        for (; next < std::size(StoredRenders::kPhrase) && StoredRenders::kPhrase[next].frame < end; ++next) {
            const StoredRenders::PhraseEvent& e = StoredRenders::kPhrase[next];
            rig.midi.add(static_cast<int>(e.frame - at), e.status, e.data1, e.data2);
        }
        for (std::size_t i = 0; i < StoredRenders::kBlock; ++i) {
            block.inL[i] = at + i < StoredRenders::kFrames ? input[0][at + i] : 0.0f;
            block.inR[i] = at + i < StoredRenders::kFrames ? input[1][at + i] : 0.0f;
        }
        rig.process(block);
    }
    // The next block plays the phrase from its start again.
    void rewind() { next = 0; }

private:
    const std::vector<float> input[2] = { StoredRenders::fixedInput(0), StoredRenders::fixedInput(1) };
    std::size_t next = 0;
};

} // namespace Felu::Test::EngineKinds
