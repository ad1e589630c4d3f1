#pragma once
// An instrument state whose modules link across racks: a bus in the instrument's rack, a layer
// sending into it and compressing, a later layer and the instrument's rack each holding a
// sidechain gain on that compressor. Shared by the cross-module concurrency and sanitizer tests.

#include <picojson.h>

#include <string>

namespace Felu::Test {

inline constexpr const char* kLinkedBusUid = "Bus1";
inline constexpr const char* kLinkedSendUid = "send1";
inline constexpr const char* kLinkedCompressorUid = "comp";
inline constexpr const char* kLinkedLayerGainUid = "duck";
inline constexpr const char* kLinkedRackGainUid = "rackDuck";

inline constexpr const char* kLinkedModulesState = R"({
    "path": "@VorInstrument", "uid": "instrument",
    "fxs": [{"path": "@FxBus", "uid": "Bus1"},
            {"path": "@SidechainGain", "uid": "rackDuck", "sidechainUid": "comp"}],
    "layers": [
        {"path": "@VorLayer", "uid": "lc", "oscs": [{"path": "@LVOsc", "uid": "lcosc"}],
         "fxs": [{"path": "@BusSend", "uid": "send1", "bus": "Bus1", "parameters": ["-", "-", "-", "-", "-", 0.5]},
                 {"path": "@SidechainCompressor", "uid": "comp",
                  "parameters": ["-", "-", "-", "-", "-", 0.2, "-", 1.0, 1.0, 1.0, 0.0]}]},
        {"path": "@VorLayer", "uid": "lg", "oscs": [{"path": "@LVOsc", "uid": "lgosc"}],
         "fxs": [{"path": "@SidechainGain", "uid": "duck", "sidechainUid": "comp"}]}]})";

inline picojson::value linkedModulesStateValue()
{
    picojson::value state;
    picojson::parse(state, kLinkedModulesState);
    return state;
}

} // namespace Felu::Test
