#pragma once
// Keyed container behind the process-wide registries: entries are never
// overwritten, and an optional renamer proposes another key for a taken one.
// Thread use follows the Mutex parameter: DummyMutex for UI-thread-only registries.

#include "framework/threading/DummyMutex.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Vudarar {

template <typename T, typename Key = std::string, typename Map = std::map<Key, T>, typename Mutex = DummyMutex>
class Registry {
public:
    // Given a taken key and the entries, proposes another key.
    using Renamer = std::function<Key(const Key&, const Map&)>;
    // Bound on renamer proposals, so a renamer that cycles cannot hang an add.
    static constexpr int kMaxRenameAttempts = 1000;

    Registry() = default;
    explicit Registry(Renamer keyRenamer) : renamer(std::move(keyRenamer)) {}
    virtual ~Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void setRenamer(Renamer keyRenamer)
    {
        std::lock_guard<Mutex> guard(mutex);
        renamer = std::move(keyRenamer);
    }

    // Inserts unless the key is taken. With a renamer, a taken key is replaced by the
    // renamer's proposals until a free one turns up; `key` then holds the key used.
    bool add(Key& key, T value)
    {
        std::lock_guard<Mutex> guard(mutex);
        if (renamer) {
            for (int attempt = 0; attempt < kMaxRenameAttempts && entries.count(key) > 0; ++attempt) {
                Key proposal = renamer(key, entries);
                if (proposal == key)
                    break;
                key = std::move(proposal);
            }
        }
        if (entries.count(key) > 0)
            return false;
        entries.emplace(key, std::move(value));
        return true;
    }

    // For keys that may not be renamed back to the caller.
    bool add(const Key& key, T value)
    {
        Key copy(key);
        return add(copy, std::move(value));
    }

    std::optional<T> find(const Key& key) const
    {
        std::lock_guard<Mutex> guard(mutex);
        const auto found = entries.find(key);
        if (found == entries.end())
            return std::nullopt;
        return found->second;
    }

    bool contains(const Key& key) const
    {
        std::lock_guard<Mutex> guard(mutex);
        return entries.count(key) > 0;
    }

    bool remove(const Key& key)
    {
        std::lock_guard<Mutex> guard(mutex);
        return entries.erase(key) > 0;
    }

    // Erases the first entry, in key order, holding `value`; its key goes to `removedKey`
    // when given. False when no entry holds it.
    bool removeValue(const T& value, Key* removedKey = nullptr)
    {
        std::lock_guard<Mutex> guard(mutex);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->second == value) {
                if (removedKey != nullptr)
                    *removedKey = entry->first;
                entries.erase(entry);
                return true;
            }
        }
        return false;
    }

    std::size_t size() const
    {
        std::lock_guard<Mutex> guard(mutex);
        return entries.size();
    }

    // Calls visit(key, value) for every entry in key order; `visit` must not change the registry.
    template <typename Visitor>
    void forEach(Visitor&& visit) const
    {
        std::lock_guard<Mutex> guard(mutex);
        for (const auto& entry : entries)
            visit(entry.first, entry.second);
    }

protected:
    // Takes every entry out, leaving the registry empty.
    Map takeEntries()
    {
        std::lock_guard<Mutex> guard(mutex);
        Map taken;
        taken.swap(entries);
        return taken;
    }

private:
    mutable Mutex mutex;
    Renamer renamer;
    Map entries;
};

} // namespace Vudarar
