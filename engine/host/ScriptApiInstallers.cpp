/*
 * Keeps two program-wide lists, installers sorted by order and context listeners in registration
 * order, and runs them against a script context. The name is the key in both lists: adding a known
 * name replaces its callback. Neither list is locked, so callers must keep to the threads named in
 * the header.
 */
#include "engine/host/ScriptApiInstallers.h"

#include <algorithm>
#include <utility>

namespace {

struct InstallerEntry {
    std::string name;
    int order;
    ScriptApiInstallers::Installer installer;
};

struct ListenerEntry {
    std::string name;
    ScriptApiInstallers::ContextListener listener;
};

// A function-local static is built on first use, so static initialisers in other source files can
// register before this file's own have run.
std::vector<InstallerEntry>& installers()
{
    static std::vector<InstallerEntry> list;
    return list;
}

std::vector<ListenerEntry>& listeners()
{
    static std::vector<ListenerEntry> list;
    return list;
}

} // namespace

void ScriptApiInstallers::add(const std::string& name, int order, Installer installer)
{
    auto& list = installers();
    const auto same = std::find_if(list.begin(), list.end(), [&](const InstallerEntry& e) { return e.name == name; });
    if (same != list.end() && same->order == order) {
        same->installer = std::move(installer);
        return;
    }
    // A changed order means a new place: the old entry goes first, and the search below then works
    // on the list as it stands after the erase.
    if (same != list.end())
        list.erase(same);
    // upper_bound lands behind equal orders: with 100, 100, 200 in the list, a new 100 goes in
    // third, before the 200.
    const auto after = std::upper_bound(list.begin(), list.end(), order,
                                        [](int o, const InstallerEntry& e) { return o < e.order; });
    list.insert(after, InstallerEntry { name, order, std::move(installer) });
}

void ScriptApiInstallers::remove(const std::string& name)
{
    auto& list = installers();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const InstallerEntry& e) { return e.name == name; }),
               list.end());
}

std::vector<std::string> ScriptApiInstallers::names()
{
    std::vector<std::string> result;
    for (const auto& entry : installers())
        result.push_back(entry.name);
    return result;
}

void ScriptApiInstallers::installAll(duk_context* ctx, EngineVst& engine)
{
    // A copy: an installer may register another.
    const std::vector<InstallerEntry> list = installers();
    // Empty installers are skipped, since calling an empty std::function throws. An exception from
    // one installer leaves the later ones unrun.
    for (const auto& entry : list)
        if (entry.installer)
            entry.installer(ctx, engine);
}

void ScriptApiInstallers::addContextListener(const std::string& name, ContextListener listener)
{
    auto& list = listeners();
    for (auto& entry : list)
        if (entry.name == name) {
            entry.listener = std::move(listener);
            return;
        }
    list.push_back(ListenerEntry { name, std::move(listener) });
}

void ScriptApiInstallers::removeContextListener(const std::string& name)
{
    auto& list = listeners();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ListenerEntry& e) { return e.name == name; }),
               list.end());
}

void ScriptApiInstallers::contextDestroyed(duk_context* ctx)
{
    if (ctx == nullptr)
        return;
    // Iterating a copy lets a listener add or remove listeners, itself included, without
    // invalidating this loop.
    const std::vector<ListenerEntry> list = listeners();
    for (const auto& entry : list)
        if (entry.listener)
            entry.listener(ctx);
}
