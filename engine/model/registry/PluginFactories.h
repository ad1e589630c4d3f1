#pragma once
// Creation of modules by tag: one process-wide factory per module kind (tag to
// creator and registration record) and the typed views the racks create through.
// Filled once on the UI thread before any lookup; read on the UI thread only.

#include "engine/model/VorPlugin.h"
#include "engine/model/VorPluginInfo.h"
#include "framework/threading/Executionner.h"

#include <map>
#include <string>
#include <type_traits>

namespace Vudarar {

// Keys mapped to a creator and its metadata, ordered byte by byte; keys that are not
// registered go to the fallback creator (none: no product).
template <typename Product, typename Meta, typename Key, typename... Args>
class Factory {
public:
    using Creator = Product* (*)(Args...);
    struct Entry {
        Creator create;
        Meta meta;
    };

    virtual ~Factory() = default;

    // Inserts `key`; when it is registered already the first registration stays.
    bool registerCreator(const Key& key, Creator creator, Meta meta)
    {
        if (creator == nullptr)
            return false;
        return entries.emplace(key, Entry { creator, meta }).second;
    }

    void setFallbackCreator(Creator creator) { fallback = creator; }

    // The registered creator's product, the fallback's for an unknown key, or null.
    Product* create(const Key& key, Args... args) const
    {
        const auto found = entries.find(key);
        if (found != entries.end())
            return found->second.create(args...);
        return fallback != nullptr ? fallback(args...) : nullptr;
    }

    const Entry* find(const Key& key) const
    {
        const auto found = entries.find(key);
        return found != entries.end() ? &found->second : nullptr;
    }

    const std::map<Key, Entry>& getEntries() const { return entries; }

private:
    std::map<Key, Entry> entries;
    Creator fallback = nullptr;
};

using ModuleFactory = Factory<VorPlugin, const VorPluginInfo*, std::string, IVorInstrument*, const std::string&>;

// The process-wide factory of one module kind (VorOsc, VorEffect, VorModulator,
// VorMidiPlayer or VorUtility). Destroyed with the other singletons.
template <typename Kind>
class GlobalFactory : public ModuleFactory {
public:
    GlobalFactory() = default;

    static GlobalFactory& getInstance() { return *Executionner<GlobalFactory>::getInstance(); }
    static GlobalFactory* getExisting() { return Executionner<GlobalFactory>::getInstance(true); }

    // Registers class T, built with (instrument, uid), under the record's tag.
    template <typename T>
    bool registerKind(const VorPluginInfo* info)
    {
        static_assert(std::is_base_of<Kind, T>::value, "a kind registers only classes derived from it");
        return registerCreator(info->key, &createKind<T>, info);
    }

    template <typename T>
    static VorPlugin* createKind(IVorInstrument* instrument, const std::string& uid)
    {
        return new T(instrument, uid);
    }
};

// What the racks create modules through: a module of class Base for a tag.
template <typename Base>
class InternalPluginFactory {
public:
    virtual ~InternalPluginFactory() = default;
    // Null when nothing was created.
    virtual Base* createPlugin(const std::string& key, IVorInstrument* instrument, const std::string& uid) = 0;
};

// The process-wide view of the factory of kind `Kind` answering modules of class
// `Base` (the kind itself, or a class every module registered there derives from).
template <typename Base, typename Kind = Base>
class GlobalPluginFactory : public InternalPluginFactory<Base> {
public:
    static constexpr const char* kNotRegisteredMessage = "InternalPluginFactory::createPlugin - plugin not registered: ";

    GlobalPluginFactory() : factory(&GlobalFactory<Kind>::getInstance()) {}

    // The instance, created on first use unless `onlyIfExists`.
    static GlobalPluginFactory* getInstance(bool onlyIfExists)
    {
        return Executionner<GlobalPluginFactory>::getInstance(onlyIfExists);
    }
    static GlobalPluginFactory& get() { return *getInstance(false); }

    Base* createPlugin(const std::string& key, IVorInstrument* instrument, const std::string& uid) override;

    // The diagnostic of the last creation that gave nothing; empty when none failed.
    const std::string& getLastDiagnostic() const { return lastDiagnostic; }

private:
    GlobalFactory<Kind>* factory;
    std::string lastDiagnostic;
};

template <typename Base, typename Kind>
Base* GlobalPluginFactory<Base, Kind>::createPlugin(const std::string& key, IVorInstrument* instrument,
                                                   const std::string& uid)
{
    VorPlugin* module = factory->create(key, instrument, uid);
    Base* typed = module != nullptr ? dynamic_cast<Base*>(module) : nullptr;
    if (typed == nullptr) {
        lastDiagnostic = kNotRegisteredMessage + key;
        if (module != nullptr)
            module->destroy();
        return nullptr;
    }
    return typed;
}

} // namespace Vudarar
