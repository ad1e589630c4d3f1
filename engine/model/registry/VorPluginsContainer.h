#pragma once
// Interfaces of module holders: adders of child modules by tag and uid, and the
// mix-in of objects whose editor can be collapsed. UI thread.

#include <string>

class VorEffect;
class VorMidiPlayer;
class VorModulator;
class VorOsc;
class VorUtility;

namespace Vudarar {
class InternalPlugin;
}

class VorPluginsContainer {
public:
    virtual ~VorPluginsContainer() = default;

    // Each creates a child module of its kind under `uid` and answers it, or null
    // (always null where the holder keeps no module of that kind).
    virtual VorOsc* addOscillator(const std::string& tag, const std::string& uid) { return nullptr; }
    virtual VorEffect* addEffect(const std::string& tag, const std::string& uid) { return nullptr; }
    virtual VorModulator* addModulator(const std::string& tag, const std::string& uid) { return nullptr; }
    virtual VorMidiPlayer* addMidiPlayer(const std::string& tag, const std::string& uid) { return nullptr; }
    virtual VorUtility* addUtility(const std::string& tag, const std::string& uid) { return nullptr; }
    // The holder as an internal plug-in.
    virtual Vudarar::InternalPlugin* getContainerPlugin() = 0;
};

class Collapsible {
public:
    virtual ~Collapsible() = default;
};
