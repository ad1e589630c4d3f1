#pragma once
// The engine's module racks: a rack creates its modules by tag through the
// factory of its family, starts them and gives them their default level.
// Changed on the UI thread; walked by the audio thread (see InternalPluginRack).

#include "engine/model/registry/InternalPluginRack.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/VorPluginsContainer.h"
#include "framework/state/JsonHelpers.h"

#include <picojson.h>

#include <cstdint>
#include <string>

// T is the class of the rack's modules; Kind names the factory family they are
// registered in (T itself, or a family whose modules all derive from T).
template <typename T, typename Kind = T>
class VorPluginRack : public Vudarar::InternalPluginRack<T> {
public:
    using Vudarar::InternalPluginRack<T>::InternalPluginRack;

    T* createPlugin(const std::string& tag, const std::string& uid) override
    {
        T* plugin = Vudarar::GlobalPluginFactory<T, Kind>::get().createPlugin(tag, this->getInstrument(), uid);
        if (plugin == nullptr)
            return nullptr;
        plugin->start();
        plugin->assignProcessingLevel(plugin->getDefaultProcessingLevel());
        return plugin;
    }
};

// The effect rack's behaviour for any module class T registered as effects: the
// state {"a": [...]} (a bare array is read too) and creation at the front by tag.
template <typename T>
class BasicEffectsStack : public VorPluginRack<T, VorEffect>, public Collapsible {
public:
    static constexpr const char* kListKey = "a";

    using VorPluginRack<T, VorEffect>::VorPluginRack;
    using Vudarar::InternalPluginRack<T>::addPluginToFront;
    using Vudarar::Serializable::setState;

    void getState(picojson::value& value) override
    {
        picojson::value list;
        this->getStateArray(list);
        picojson::object members;
        members[kListKey] = std::move(list);
        value = picojson::value(std::move(members));
    }

    bool setState(const picojson::value& value) override
    {
        if (value.is<picojson::array>())
            return this->setStateFromArray(value);
        if (!value.is<picojson::object>())
            return false;
        const picojson::value* list = Vudarar::jsonMember(value, kListKey);
        return list != nullptr && this->setStateFromArray(*list);
    }

    // UI thread: the delay of the rack's modules in series, in their samples; bypassed ones add nothing.
    std::int32_t getSeriesLatency() const
    {
        std::int32_t total = 0;
        this->forEachPlugin([&total](T* effect) {
            if (!effect->isBypassed())
                total += effect->getLatencySamples();
        });
        return total;
    }

    // Creates a module and puts it in front of all others (never replaces); null when none.
    T* addPluginToFront(const std::string& tag, const std::string& uid)
    {
        T* created = this->createPlugin(tag, uid);
        if (created == nullptr)
            return nullptr;
        created->setInstanceName(created->getPluginName(false));
        this->updatePluginList([created](typename Vudarar::InternalPluginRack<T>::List* list) {
            list->insert(list->begin(), created);
        });
        this->pluginsChanged();
        return created;
    }
};

// The five module racks (the instrument's layer rack is the instrument's).
class EffectsStack : public BasicEffectsStack<VorEffect> {
public:
    using BasicEffectsStack<VorEffect>::BasicEffectsStack;
};

class ModulatorsStack : public VorPluginRack<VorModulator> {
public:
    using VorPluginRack<VorModulator>::VorPluginRack;
};

class OscsStack : public VorPluginRack<VorOsc> {
public:
    using VorPluginRack<VorOsc>::VorPluginRack;
};

class VorMidiPlayersStack : public VorPluginRack<VorMidiPlayer> {
public:
    using VorPluginRack<VorMidiPlayer>::VorPluginRack;
};

class VorUtilitiesStack : public VorPluginRack<VorUtility> {
public:
    using VorPluginRack<VorUtility>::VorPluginRack;
};
