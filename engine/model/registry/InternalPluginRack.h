#pragma once
// The ordered list of modules of one kind that an owner keeps. The UI thread
// changes it by copying, editing and publishing a new list; any thread walks the
// published list under a reader count, without lock or allocation.

#include "engine/host/PluginEvents.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/registry/SkippedModules.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/Serializable.h"
#include "framework/platform/SpinPause.h"
#include "framework/events/UidGenerator.h"

#include <picojson.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vudarar {

// T is a module class derived from VorPlugin.
template <typename T>
class InternalPluginRack : public Serializable {
public:
    using List = std::vector<T*>;
    using Change = std::function<void(List*)>;

    static constexpr const char* kPathKey = "path";
    static constexpr const char* kUidKey = "uid";
    static constexpr const char* kNumClonesKey = "numClones";
    static constexpr const char* kClonedFromKey = "clonedFrom_";
    static constexpr const char* kCloneIndexKey = "cloneIndex_";
    static constexpr const char* kEditorCollapsedKey = "editorCollapsed";
    // Clones one stored element may ask for; a larger count is clamped.
    static constexpr std::int64_t kMaxClonesPerElement = 127;
    static constexpr const char* kFirstCloneSuffix = "[1]";

    // A walk of the published list: raises the reader count before loading the
    // list and lowers it when it ends, on every exit. Never blocks or allocates.
    class Reader {
    public:
        explicit Reader(const InternalPluginRack& rack) : rack(rack)
        {
            rack.readers.fetch_add(1, std::memory_order_seq_cst);
            list = rack.plugins.load(std::memory_order_seq_cst);
        }
        ~Reader() { rack.readers.fetch_sub(1, std::memory_order_seq_cst); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        std::size_t size() const { return list != nullptr ? list->size() : 0; }
        // Bounds-checked: throws std::out_of_range past the end.
        T* at(std::size_t index) const
        {
            if (list == nullptr)
                throw std::out_of_range("empty rack");
            return list->at(index);
        }

    private:
        const InternalPluginRack& rack;
        const List* list;
    };

    // `container` is the module (or instrument) holding the rack, null for the instrument's own racks.
    InternalPluginRack(IVorInstrument* instrument, InternalPlugin* container)
        : engineObject(instrument != nullptr ? instrument->getEngineEvents() : nullptr)
        , plugins(new List())
        , container(container)
        , instrument(instrument)
    {
    }

    // Waits for the walks in progress and frees the list; the modules are the owner's.
    ~InternalPluginRack() override { delete publish(nullptr); }

    InternalPluginRack(const InternalPluginRack&) = delete;
    InternalPluginRack& operator=(const InternalPluginRack&) = delete;

    // ---- State: one object per module, in list order.
    using Serializable::setState;
    void getState(picojson::value& value) override { getStateArray(value); }
    // Rebuilds the rack from an array (false, nothing changed, for anything else). Entries that
    // give no module are left out and reported to the instrument (SkippedModuleText::report).
    bool setState(const picojson::value& value) override { return setStateFromArray(value); }

    // ---- Hooks and broadcasts (every walk under the reader count).
    virtual void pluginsChanged() {}
    virtual void suspendPlugins()
    {
        forEachPlugin([](T* plugin) { plugin->suspend(); });
    }
    virtual void resumePlugins()
    {
        forEachPlugin([](T* plugin) { plugin->resume(); });
    }
    virtual void startPlugins()
    {
        forEachPlugin([](T* plugin) { plugin->start(); });
    }
    virtual void stopPlugins()
    {
        forEachPlugin([](T* plugin) { plugin->stop(); });
    }
    virtual void notifyPlugins(std::uint32_t code)
    {
        forEachPlugin([code](T* plugin) { plugin->pluginNotification(code); });
    }
    // One new module of the rack's kind, started and at its level; null when none.
    virtual T* createPlugin(const std::string& tag, const std::string& uid) = 0;

    // ---- Changes (UI thread).
    // Creates a module and appends it, or puts it in place of the module holding `uid`
    // (which is destroyed); null, nothing changed, when nothing could be created.
    T* addPlugin(const std::string& tag, const std::string& uid);
    void addPlugin(T* plugin, bool option)
    {
        updatePluginList([plugin](List* list) { list->push_back(plugin); });
        pluginsChanged();
    }
    void addPluginToFront(T* plugin, bool option)
    {
        updatePluginList([plugin](List* list) { list->insert(list->begin(), plugin); });
        pluginsChanged();
    }
    // Takes the first module holding `uid` out of the list and hands it over; null when none.
    T* detachPlugin(const std::string& uid);
    // Copies the list, lets `change` edit the copy, publishes it and frees the old
    // list once no walk holds it. An empty `change` throws std::bad_function_call.
    void updatePluginList(const Change& change);

    // ---- Reading.
    // Calls `function` on every module in list order under the reader count.
    template <typename Function>
    void forEachPlugin(Function&& function) const
    {
        Reader reader(*this);
        const std::size_t count = reader.size();
        for (std::size_t i = 0; i < count; ++i)
            function(reader.at(i));
    }
    // UI thread (the writer's own view of the list).
    std::size_t getNumPlugins() const { return current().size(); }
    T* getPlugin(std::size_t index) const { return index < current().size() ? current()[index] : nullptr; }
    T* findPlugin(const std::string& uid) const
    {
        const auto index = indexOf(uid);
        return index ? current()[*index] : nullptr;
    }
    std::uint64_t getReaderCount() const { return readers.load(std::memory_order_seq_cst); }
    // True once the destructor has taken the list out (walks then see an empty rack).
    bool isClosed() const { return plugins.load(std::memory_order_seq_cst) == nullptr; }

    // Set by the instrument while it rebuilds its racks: its tick skips the rack.
    void setRebuilding(bool on) { flag.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool isRebuilding() const { return flag.load(std::memory_order_relaxed) != 0; }
    // A view mirrors modules that other racks own: ticks that walk several racks skip it.
    void setView(bool on) { view.store(on, std::memory_order_relaxed); }
    bool isView() const { return view.load(std::memory_order_relaxed); }

    IVorInstrument* getInstrument() const { return instrument; }
    InternalPlugin* getContainer() const { return container; }
    PluginEvents* getEngineObject() const { return engineObject; }

protected:
    void getStateArray(picojson::value& value);
    bool setStateFromArray(const picojson::value& value);

private:
    const List& current() const { return *plugins.load(std::memory_order_seq_cst); }
    std::optional<std::size_t> indexOf(const std::string& uid) const
    {
        const List& list = current();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->getUid() == uid)
                return i;
        }
        return std::nullopt;
    }

    // Publishes `next`, waits until no walk holds the previous list, and answers it.
    List* publish(List* next)
    {
        List* previous = plugins.exchange(next, std::memory_order_seq_cst);
        while (readers.load(std::memory_order_seq_cst) != 0)
            spinPause();
        return previous;
    }

    // Creates the module of one stored element into `list` when it accepts its state; else
    // notes in `skipped` why it could not.
    void appendFromElement(List& list, const picojson::value& element, SkippedModules& skipped);
    static std::string stringMember(const picojson::value& object, const char* key)
    {
        return jsonHasString(object, key) ? jsonMember(object, key)->get<std::string>() : std::string();
    }

    PluginEvents* const engineObject;
    std::atomic<List*> plugins;
    mutable std::atomic<std::uint64_t> readers { 0 };
    std::atomic<std::uint8_t> flag { 0 };
    std::atomic<bool> view { false };
    InternalPlugin* const container;
    IVorInstrument* const instrument;
};

template <typename T>
void InternalPluginRack<T>::updatePluginList(const Change& change)
{
    const List& published = current();
    auto next = std::make_unique<List>();
    next->reserve(published.size());
    next->assign(published.begin(), published.end());
    change(next.get());
    delete publish(next.release());
}

template <typename T>
T* InternalPluginRack<T>::addPlugin(const std::string& tag, const std::string& uid)
{
    const auto index = indexOf(uid);
    T* previous = index ? current()[*index] : nullptr;
    std::string previousUid;
    if (previous != nullptr) {
        // The module being replaced steps aside, so the new one can take its uid.
        previousUid = previous->getUid();
        previous->moveToUid(generateUid());
    }
    T* created = createPlugin(tag, uid);
    if (created == nullptr) {
        if (previous != nullptr)
            previous->moveToUid(previousUid);
        return nullptr;
    }
    created->setInstanceName(created->getPluginName(false));
    if (previous == nullptr) {
        updatePluginList([created](List* list) { list->push_back(created); });
    } else {
        const std::size_t position = *index;
        updatePluginList([created, position](List* list) { (*list)[position] = created; });
        previous->destroy();
    }
    pluginsChanged();
    return created;
}

template <typename T>
T* InternalPluginRack<T>::detachPlugin(const std::string& uid)
{
    const auto index = indexOf(uid);
    if (!index)
        return nullptr;
    T* detached = current()[*index];
    const std::size_t position = *index;
    updatePluginList([position](List* list) { list->erase(list->begin() + static_cast<std::ptrdiff_t>(position)); });
    pluginsChanged();
    return detached;
}

template <typename T>
void InternalPluginRack<T>::getStateArray(picojson::value& value)
{
    picojson::array elements;
    forEachPlugin([&elements](T* plugin) {
        picojson::value element(picojson::object {});
        plugin->getState(element);
        elements.push_back(std::move(element));
    });
    value = picojson::value(std::move(elements));
}

template <typename T>
bool InternalPluginRack<T>::setStateFromArray(const picojson::value& value)
{
    if (!value.is<picojson::array>())
        return false;
    const auto& elements = value.get<picojson::array>();
    const List& old = current();

    // The modules being replaced leave the uid registry first, so the new ones keep the stored uids.
    for (T* plugin : old)
        plugin->releaseUids();

    auto next = std::make_unique<List>();
    next->reserve(elements.size());
    SkippedModules skipped;
    try {
        for (const auto& element : elements) {
            if (!element.is<picojson::object>()) {
                skipped.push_back({ std::string(), std::string(), SkippedModuleText::kNotAnEntry });
                continue;
            }
            if (jsonMember(element, kPathKey) == nullptr) {
                skipped.push_back({ std::string(), stringMember(element, kUidKey), SkippedModuleText::kNoKind });
                continue;
            }
            const picojson::value* clones = jsonMember(element, kNumClonesKey);
            appendFromElement(*next, element, skipped);
            if (clones == nullptr)
                continue;
            const std::int64_t count = clones->is<std::int64_t>()
                ? std::clamp<std::int64_t>(clones->get<std::int64_t>(), 0, kMaxClonesPerElement)
                : 0;
            const std::string sourceUid = stringMember(element, kUidKey);
            const std::vector<std::string> renamedKeys { "uid", "mainEnv", "self", "instanceName" };
            picojson::value working = element;
            std::string previousSuffix = kFirstCloneSuffix;
            for (std::int64_t k = 1; k <= count; ++k) {
                const std::string suffix = "[" + std::to_string(k + 1) + "]";
                Serializable::updateValueForKeys(working, renamedKeys, [&](std::string& text) {
                    const std::size_t found = text.find(previousSuffix);
                    if (found != std::string::npos)
                        text.replace(found, previousSuffix.size(), suffix);
                    else
                        text += suffix;
                });
                auto& members = working.get<picojson::object>();
                members[kClonedFromKey] = picojson::value(sourceUid);
                members[kCloneIndexKey] = picojson::value(k);
                members[kEditorCollapsedKey] = picojson::value(true);
                appendFromElement(*next, working, skipped);
                previousSuffix = suffix;
            }
        }
    } catch (...) {
        for (T* plugin : *next)
            plugin->destroy();
        for (T* plugin : old)
            plugin->reclaimUids();
        throw;
    }

    List* previous = publish(next.release());
    for (T* plugin : *previous)
        plugin->destroy();
    delete previous;
    SkippedModuleText::report(instrument, std::move(skipped));
    return true;
}

template <typename T>
void InternalPluginRack<T>::appendFromElement(List& list, const picojson::value& element, SkippedModules& skipped)
{
    const std::string path = stringMember(element, kPathKey);
    const std::string uid = stringMember(element, kUidKey);
    if (path.empty() && uid.empty())
        return;
    T* plugin = createPlugin(path, uid);
    if (plugin == nullptr) {
        skipped.push_back({ path, uid, SkippedModuleText::kUnknownKind });
        return;
    }
    bool accepted = false;
    try {
        accepted = plugin->setState(element);
    } catch (...) {
        plugin->destroy();
        throw;
    }
    if (accepted) {
        list.push_back(plugin);
    } else {
        plugin->destroy();
        skipped.push_back({ path, uid, SkippedModuleText::kUnreadableState });
    }
}

} // namespace Vudarar
