#pragma once
// An instrument rig with the engine's real layers, built from an instrument state in JSON: each
// layer may sound the constant test oscillator ("@LVOsc": 1 left, 0.5 right per voice) through its
// own effect racks. For tests of modules that link across layers and the instrument's rack.
// Header-only; link vor_instrument and the module kinds under test.

#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayerVoiceTestKinds.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <string>
#include <utility>

namespace Felu::Test {

class LayeredInstrumentRig {
public:
    static constexpr unsigned char kNote = 60;
    static constexpr unsigned char kVelocity = 100;

    // `overrides` are laid over the instrument rig's description.
    explicit LayeredInstrumentRig(float sampleRate = 48000.0f, const std::string& overrides = "{}")
        : rig(overrides, sampleRate)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
        registerLayerVoiceTestKinds();
        VorInstrument::installLayerCreator(&VorLayer::create);
    }

    // Applies the instrument state `json` (its "path" and "uid" are filled in), then settles the
    // output gains; answers the instrument's result.
    bool load(const std::string& json)
    {
        picojson::value state;
        const std::string error = picojson::parse(state, json);
        EXPECT_TRUE(error.empty()) << error;
        if (!state.is<picojson::object>())
            return false;
        return loadState(std::move(state));
    }
    bool loadState(picojson::value state)
    {
        auto& members = state.get<picojson::object>();
        members["path"] = picojson::value("@VorInstrument");
        members["uid"] = picojson::value("instrument");
        const bool loaded = rig.instrument->setState(state);
        rig.settleGains();
        return loaded;
    }

    // The module registered under `uid`, if it is a T.
    template <typename T>
    T* find(const std::string& uid)
    {
        const auto entry = rig.instrument->getUidRegistry()->find(uid);
        return entry ? dynamic_cast<T*>(*entry) : nullptr;
    }

    // Holds the test note from the next block on.
    void noteOn() { rig.midi.add(0, 0x90, kNote, kVelocity); }

    InstrumentRig rig;
};

} // namespace Felu::Test
