/*
 * Builds the parameter table from JSON text found in the product's content. The constructor checks
 * the path, opens the content, reads the text and hands it to readFromText, which turns list
 * positions into parameter indexes. A step that fails shows an alert and ends the work with the
 * table still empty.
 */
#include "shell/product/EngineParameters.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/FileSystem.h"
#include "framework/platform/AlertService.h"
#include "framework/state/JsonParser.h"

#include <picojson.h>

#include <filesystem>
#include <system_error>

namespace Vor {
namespace {
namespace EngineParametersHelpers {
bool endsWithSeparator(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }
} // namespace EngineParametersHelpers

// Uses the error_code overload so that a failing query does not throw; a status of none, which
// such a failure can give, counts as missing too.
bool nothingAt(const std::string& path)
{
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none;
}

const picojson::value* member(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() ? &found->second : nullptr;
}

} // namespace

EngineParameters::EngineParameters(const std::string& contentPath)
{
    if (nothingAt(contentPath)) {
        alert(kMissingPrefix + contentPath + kMissingSuffix);
        return;
    }

    // The path is tried as given, then once more with a trailing "/" unless it already ends in a
    // separator.
    auto fileSystem = FileSystem::open(contentPath, true);
    if (fileSystem == nullptr && !EngineParametersHelpers::endsWithSeparator(contentPath))
        fileSystem = FileSystem::open(contentPath + "/", true);
    if (fileSystem == nullptr) {
        alert(contentPath + kEmptyOrMissingSuffix);
        return;
    }

    const std::string text = fileSystem->readFile(kFileName, true);
    // The text is a separate string, so the file system can be released before parsing and before
    // any alert.
    fileSystem.reset();
    const std::string fileInPath = std::string(kFileName) + kInSeparator + contentPath;
    if (text.empty()) {
        alert(fileInPath + kEmptyOrMissingSuffix);
        return;
    }

    const auto [read, error] = readFromText(text);
    if (!read)
        alert(fileInPath + kErrorSeparator + error);
}

std::pair<bool, std::string> EngineParameters::readFromText(const std::string& text)
{
    picojson::value root;
    std::string error;
    if (!Vudarar::JsonParser::parse(text, root, error))
        return { false, error };

    // Two shapes are accepted: a bare list, or an object whose "p" member is the list.
    const picojson::value* list = &root;
    if (root.is<picojson::object>()) {
        list = member(root.get<picojson::object>(), kListKey);
        if (list == nullptr || !list->is<picojson::array>())
            return { false, kBadListError };
    } else if (!root.is<picojson::array>()) {
        return { false, kBadRootError };
    }

    std::map<int, Record> table;
    int index = 0;
    for (const picojson::value& element : list->get<picojson::array>()) {
        // An element that is not an object still takes an index, with default values, so later
        // parameters keep their positions: in [{"n":"A"}, 7, {"n":"B"}] B has index 2.
        Record record;
        if (element.is<picojson::object>()) {
            const picojson::object& object = element.get<picojson::object>();
            const picojson::value* flags = member(object, kFlagsKey);
            if (flags != nullptr && flags->is<std::int64_t>()) {
                const std::int64_t bits = flags->get<std::int64_t>();
                // With flags 18, which is 2 + 16, kinds 0 and 3 are inserted; bit 1 belongs to the
                // last kind, 4.
                for (int kind = 0; kind < kNumKinds; ++kind)
                    if ((bits & kKindBits[static_cast<std::size_t>(kind)]) != 0)
                        record.kinds.insert(kind);
            }
            const picojson::value* automatable = member(object, kAutomatableKey);
            if (automatable != nullptr && automatable->is<bool>())
                record.canBeAutomated = automatable->get<bool>();
            const picojson::value* name = member(object, kNameKey);
            if (name != nullptr && name->is<std::string>())
                record.name = name->get<std::string>();
        }
        table.emplace(index++, std::move(record));
    }
    // Keys run from 0 without gaps, which the range check in hasParameterKind relies on.
    records = std::move(table);
    return { true, std::string() };
}

void EngineParameters::alert(const std::string& message)
{
    Vudarar::AlertService::get()->show(
        { kAlertTitle, message, Vudarar::AlertKind::Note, { ContentConfig::kAlertOkButton } });
}

} // namespace Vor
