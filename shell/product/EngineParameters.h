#pragma once
// The product's parameter list as the host sees it, read once from "parameters.json"
// in the product's content while the engine object is built on the UI thread.
// Immutable afterwards; the queries may run on any thread.

#include "engine/content/ContentConfig.h"
#include "shell/product/MervicParametersDescription.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace Vor {

class EngineParameters : public Vudarar::MervicParametersDescription {
public:
    static constexpr const char* kFileName = "parameters.json";
    static constexpr const char* kListKey = "p";
    static constexpr const char* kNameKey = "n";
    static constexpr const char* kAutomatableKey = "cba";
    static constexpr const char* kFlagsKey = "fl";
    // The flag bit of each kind: kind k is present when bit kKindBits[k] is set.
    static constexpr std::array<std::int64_t, kNumKinds> kKindBits = { 2, 4, 8, 16, 1 };

    // Alerts, titled kAlertTitle.
    static constexpr const char* kAlertTitle = ContentConfig::kEngineAlertTitle;
    static constexpr const char* kMissingPrefix = "File ";
    static constexpr const char* kMissingSuffix = " is missing";
    static constexpr const char* kEmptyOrMissingSuffix = ": empty or missing";
    static constexpr const char* kInSeparator = " in ";
    static constexpr const char* kErrorSeparator = ": ";

    // Errors of a text that parses but holds no parameter list.
    static constexpr const char* kBadRootError = "the root is neither a list nor an object";
    static constexpr const char* kBadListError = "member \"p\" is not a list";

    // Reads the list from the content file system at `contentPath`. Whatever fails
    // shows one alert and leaves the table empty; nothing throws.
    explicit EngineParameters(const std::string& contentPath);

protected:
    // An empty table.
    EngineParameters() = default;

    // Fills the table from one "parameters.json" text. Answers whether the text
    // held a parameter list, and otherwise the reason (the parser's error text);
    // on failure the table stays empty. A member of the wrong type keeps its default.
    std::pair<bool, std::string> readFromText(const std::string& text);

private:
    static void alert(const std::string& message);
};

} // namespace Vor
