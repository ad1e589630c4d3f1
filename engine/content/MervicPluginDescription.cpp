/*
 * Loads the plug-in description from a folder, zip or container and lays an optional overlay over
 * it. The path is checked, opened as a file system and handed to loadFromFileSystem, which can
 * also be called directly. A missing path, content that cannot be opened and an absent or empty
 * description file each show a note and give false.
 */
#include "engine/content/MervicPluginDescription.h"

#include "engine/content/ContentConfig.h"
#include "framework/platform/AlertService.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kMissingFolderPrefix = "Folder ";
constexpr const char* kMissingFolderSuffix = " is missing";
constexpr const char* kEmptyOrMissingSuffix = ": empty or missing";

void showNote(const std::string& message)
{
    Vudarar::AlertService::get()->show(
        { ContentConfig::kEngineAlertTitle, message, Vudarar::AlertKind::Note, { ContentConfig::kAlertOkButton } });
}

} // namespace

MervicPluginDescription::MervicPluginDescription() = default;

MervicPluginDescription::MervicPluginDescription(const std::string& dataPath) { load(dataPath); }

bool MervicPluginDescription::load(const std::string& dataPath)
{
    // Reset first, so a failed load does not leave the previous description behind.
    json = picojson::value(picojson::object());

    std::error_code ec;
    const auto status = std::filesystem::status(dataPath, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        std::error_code absoluteError;
        const auto absolute = std::filesystem::absolute(dataPath, absoluteError);
        // The note shows the absolute path, since a relative one depends on the working directory,
        // and falls back to the given text when it cannot be resolved.
        showNote(kMissingFolderPrefix + (absoluteError ? dataPath : absolute.string()) + kMissingFolderSuffix);
        return false;
    }

    auto fileSystem = FileSystem::open(dataPath, true);
    if (fileSystem == nullptr && !dataPath.empty() && dataPath.back() != '/')
        fileSystem = FileSystem::open(dataPath + "/", true);
    if (fileSystem == nullptr) {
        showNote(dataPath + kEmptyOrMissingSuffix);
        return false;
    }
    return loadFromFileSystem(*fileSystem);
}

bool MervicPluginDescription::loadFromFileSystem(const FileSystem& fileSystem)
{
    const std::string fileName = ContentConfig::kPluginDescriptionFile;
    const std::string text = fileSystem.readFile(fileName, true);
    if (text.empty()) {
        showNote(fileName + kEmptyOrMissingSuffix);
        return false;
    }
    setState(text);

    // Merged after setState, which supplies the base. A missing overlay is normal and shows no
    // note.
    const std::string overlay = fileSystem.readFile(fileName + ContentConfig::kPluginDescriptionOverlaySuffix, true);
    if (!overlay.empty()) {
        Vudarar::JsonPluginDescription laid(overlay);
        mergeFrom(laid);
    }
    return true;
}
