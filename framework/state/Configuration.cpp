/*
 * Loads, saves and hands out JSON settings files, one shared object per path. A lookup creates a
 * missing file, loads it and registers the result, which the registry then owns until its
 * destructor deletes it and thereby saves it. A file that exists but failed to load sets a flag,
 * and that flag makes the next save move the file aside before writing. Failures to save are shown
 * as notes, with stderr as the last resort during destruction.
 */
#include "framework/state/Configuration.h"

#include "framework/platform/AlertService.h"
#include "framework/state/AtomicFile.h"
#include "framework/threading/Executionner.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Vudarar {
namespace {

void showNote(const std::string& message)
{
    AlertService::get()->show({ Configuration::kAlertTitle, message, AlertKind::Note, { "OK" } });
}

std::string saveFailureText(const std::string& path) { return fmt::format("Unable to save configuration {}!", path); }

// True unless the status query says plainly that nothing is at `path`.
bool mayExist(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // A failed query yields a type other than not_found and so counts as existing. The link itself
    // is examined, so a dangling symlink counts too.
    return !(status.type() == std::filesystem::file_type::not_found);
}

// Creates the file with an empty document only when nothing exists at `path`:
// exclusive creation never replaces a file, even one whose status cannot be read.
// A failure is left to the configuration's own read and save.
void createEmptyDocument(const std::string& path)
{
    AtomicFile::createExclusive(path, ConfigurationRegistry::kEmptyDocument);
}

} // namespace

Configuration::Configuration(const std::string& file) : path(file)
{
    if (!JsonObject::loadFromFile(path))
        unreadableFile = mayExist(path);
}

Configuration::~Configuration()
{
    std::string reason;
    try {
        // A false result is ignored because save() has already shown its note. Only exceptions go
        // on to the code below, as none may leave a destructor.
        save();
        return;
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "unknown error";
    }
    // Building or showing the note can throw as well, hence the second guard.
    try {
        showNote(saveFailureText(path) + "\n" + reason);
    } catch (...) {
        std::fprintf(stderr, "%s: unable to save configuration %s: %s\n", kAlertTitle, path.c_str(), reason.c_str());
    }
}

bool Configuration::moveUnreadableFileAside()
{
    const std::string asidePath = path + kUnreadableSuffix;
    if (std::rename(path.c_str(), asidePath.c_str()) != 0) {
        if (errno != ENOENT)
            return false;
        // The unreadable file is gone already: nothing left to keep.
    } else {
        showNote(fmt::format("Unable to read configuration {}! It was kept as {} and a new file is saved in its place.",
                             path, asidePath));
    }
    // Cleared only once the old file is out of the way, so a failed rename is tried again by the
    // next save.
    unreadableFile = false;
    return true;
}

bool Configuration::save()
{
    if (path.empty())
        return true;
    // The order matters: if moving the unreadable file fails, the write is skipped and that file
    // is not overwritten.
    if ((unreadableFile && !moveUnreadableFileAside()) || !JsonObject::saveToFile(path)) {
        showNote(saveFailureText(path));
        return false;
    }
    return true;
}

void Configuration::getState(picojson::value& value) { value = getJson(); }

bool Configuration::setState(const picojson::value& value) { return setJson(value); }

// Replaces the document only. The path and the unreadable flag stay as they were, so save() still
// writes to the path given at construction.
bool Configuration::loadFromFile(const std::string& file) { return JsonObject::loadFromFile(file); }

ConfigurationRegistry::~ConfigurationRegistry()
{
    for (auto& entry : takeEntries())
        delete entry.second; // saves itself
}

std::string ConfigurationRegistry::configurationPath(const std::string& folder)
{
    std::string path = folder;
    // The separator is added only when absent, so "/a" and "/a/" both give "/a/config.json" on
    // POSIX and share one registry key.
    if (path.empty() || path.back() != std::filesystem::path::preferred_separator)
        path.push_back(std::filesystem::path::preferred_separator);
    return path + kFileName;
}

Configuration* ConfigurationRegistry::getConfiguration(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    try {
        const std::string path = configurationPath(folder);
        auto* registry = Executionner<ConfigurationRegistry>::getInstance();
        if (auto found = registry->find(path))
            return *found;
        // Runs before construction so that the constructor finds a document to load rather than a
        // missing file.
        createEmptyDocument(path);
        auto configuration = std::make_unique<Configuration>(path);
        // The registry holds a raw pointer. Until add() succeeds the unique_ptr remains the owner,
        // so a refusal or an exception deletes the configuration, whose destructor saves it.
        if (!registry->add(path, configuration.get()))
            return nullptr;
        return configuration.release();
    } catch (...) {
        return nullptr;
    }
}

} // namespace Vudarar
