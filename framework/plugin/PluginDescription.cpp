#include "framework/plugin/PluginDescription.h"

#include "framework/state/JsonHelpers.h"

namespace Vudarar {
namespace {

// Key texts, built once so that no getter builds one.
struct Keys {
    const std::string canDo = "canDo";
    const std::string vstId = "vstid";
    const std::string isSynth = "isSynth";
    const std::string name = "name";
    const std::string productName = "productName";
    const std::string vendorName = "vendorName";
    const std::string vendorVersion = "vendorVersion";
    const std::string patchFormatVersion = "patchFormatVersion";
    const std::string numInputs = "numInputs";
    const std::string numOutputs = "numOutputs";
    const std::string numPrograms = "numPrograms";
    const std::string hasMidiOut = "hasMidiOut";
    const std::string pluginCategory = "pluginCategory";
    const std::string tailSize = "tailSize";
    const std::string initialDelay = "initialDelay";
    const std::string hasInputVu = "hasInputVu";
    const std::string hasOutputVu = "hasOutputVu";
    const std::string vuMeterRefreshMs = "vuMeterRefreshMs";
    const std::string vuMeterPeakHoldMs = "vuMeterPeakHoldMs";
    const std::string vuMeterDbMode = "vuMeterDbMode";
    const std::string vuMeterDbMin = "vuMeterDbMin";
    const std::string vuMeterDbMax = "vuMeterDbMax";
    const std::string vuMeters = "vuMeters";
    const std::string vuMeterName = "name";
    const std::string vuMeterTarget = "target";
    const std::string vuMeterChannel = "channel";
    const std::string numDecimators = "numDecimators";
    const std::string editorWidth = "editorWidth";
    const std::string editorHeight = "editorHeight";
    const std::string editorMinWidth = "editorMinWidth";
    const std::string editorMinHeight = "editorMinHeight";
    const std::string initialPreset = "initialPreset";
    const std::string hasJavascriptSupport = "hasJavascriptSupport";
    const std::string useCompression = "useCompression";
    const std::string wantsPanelPresetNotifications = "wantsPanelPresetNotifications";
    const std::string modulatorsRate = "modulatorsRate";
    const std::string controlRate = "controlRate";
    const std::string midiNoteDisplayOffset = "midiNoteDisplayOffset";
    const std::string pitchBendRangeUp = "pitchBendRangeUp";
    const std::string pitchBendRangeDown = "pitchBendRangeDown";
    const std::string pitchBendRange = "pitchBendRange";
    const std::string maxCrossInstancesNotesCount = "maxCrossInstancesNotesCount";
    const std::string inputLevelScaling = "inputLevelScaling";
    const std::string outputLevelScaling = "outputLevelScaling";
};

const Keys& keys()
{
    static const Keys texts;
    return texts;
}
// Built before main, so the texts exist before the first description.
[[maybe_unused]] const Keys& keysAtStart = keys();

constexpr int32_t kDefaultVuMeterRefreshMs = 50;
constexpr int32_t kDefaultVuMeterPeakHoldMs = 1000;
constexpr float kDefaultVuMeterDbMin = -96.0f;
constexpr float kDefaultVuMeterDbMax = 0.0f;
constexpr float kDefaultLevelScaling = 1.0f;
constexpr int32_t kDefaultVendorVersion = 1;
constexpr int32_t kDefaultPatchFormatVersion = 1;
constexpr int32_t kDefaultNumInputs = 0;
constexpr int32_t kDefaultNumOutputs = 2;
constexpr int32_t kDefaultNumPrograms = 1;
constexpr int32_t kDefaultPluginCategory = 2;
constexpr int32_t kDefaultEditorSize = 100;
constexpr int32_t kDefaultControlRate = 128;
constexpr int32_t kDefaultPitchBendRange = 12;
constexpr int32_t kDefaultMaxCrossInstancesNotes = 128;
constexpr const char* kOutputNamePrefix = "Out";
constexpr const char* kInputNamePrefix = "In";
constexpr std::size_t kFourCharacterIdLength = 4;

} // namespace

// ---- PluginDescription: the answers shared by every implementation.

PluginDescription::~PluginDescription() = default;
int32_t PluginDescription::getVuMeterRefreshMs() const { return kDefaultVuMeterRefreshMs; }
int32_t PluginDescription::getVuMeterPeakHoldMs() const { return kDefaultVuMeterPeakHoldMs; }
bool PluginDescription::getVuMeterDbMode() const { return false; }
float PluginDescription::getVuMeterDbMin() const { return kDefaultVuMeterDbMin; }
float PluginDescription::getVuMeterDbMax() const { return kDefaultVuMeterDbMax; }
std::vector<VuMeterDescription> PluginDescription::getVuMeters() const { return {}; }
int32_t PluginDescription::getNumDecimators() const { return 0; }
float PluginDescription::getInputLevelScaling() const { return kDefaultLevelScaling; }
float PluginDescription::getOutputLevelScaling() const { return kDefaultLevelScaling; }

// ---- JsonPluginDescription.

JsonPluginDescription::JsonPluginDescription() : json(picojson::object()) {}

JsonPluginDescription::JsonPluginDescription(const std::string& text) : json(picojson::object())
{
    Serializable::setState(text);
}

const std::vector<std::string>& JsonPluginDescription::defaultCanDoList()
{
    static const std::vector<std::string> list = {
        "receiveVstEvents",   "receiveVstMidiEvent", "sendVstEvents",
        "sendVstMidiEvent",   "receiveVstTimeInfo",  "conformsToWindowRules",
    };
    return list;
}

bool JsonPluginDescription::getBool(const std::string& key, bool fallback) const
{
    const auto* member = jsonMember(json, key);
    return member != nullptr && member->is<bool>() ? member->get<bool>() : fallback;
}

std::string JsonPluginDescription::getString(const std::string& key, const std::string& fallback) const
{
    const auto* member = jsonMember(json, key);
    return member != nullptr && member->is<std::string>() ? member->get<std::string>() : fallback;
}

int64_t JsonPluginDescription::getInt(const std::string& key, int64_t fallback) const
{
    const auto* member = jsonMember(json, key);
    return member != nullptr && member->is<int64_t>() ? member->get<int64_t>() : fallback;
}

float JsonPluginDescription::getFloat(const std::string& key, float fallback) const
{
    const auto* member = jsonMember(json, key);
    if (member == nullptr)
        return fallback;
    // Tested first: get<double>() on an integer would rewrite the shared value.
    if (member->is<int64_t>())
        return static_cast<float>(member->get<int64_t>());
    if (member->is<double>())
        return static_cast<float>(member->get<double>());
    return fallback;
}

const picojson::value& JsonPluginDescription::getValue(const std::string& key) const
{
    static const picojson::value sharedNull;
    const auto* member = jsonMember(json, key);
    return member != nullptr ? *member : sharedNull;
}

int32_t JsonPluginDescription::intOr(const std::string& key, int32_t fallback) const
{
    return static_cast<int32_t>(getInt(key, fallback));
}

int32_t JsonPluginDescription::integerTestedOr(const std::string& key, int32_t fallback) const
{
    return jsonHasInt64(json, key) ? static_cast<int32_t>(jsonMember(json, key)->get<int64_t>()) : fallback;
}

std::vector<std::string> JsonPluginDescription::getCanDoList() const
{
    if (!jsonHasArray(json, keys().canDo))
        return defaultCanDoList();
    std::vector<std::string> list;
    for (const auto& element : jsonMember(json, keys().canDo)->get<picojson::array>()) {
        if (element.is<std::string>())
            list.push_back(element.get<std::string>());
    }
    return list;
}

std::string JsonPluginDescription::getVstId() const { return getString(keys().vstId, {}); }
bool JsonPluginDescription::isSynth() const { return getBool(keys().isSynth, true); }
std::string JsonPluginDescription::getName() const { return getString(keys().name, {}); }
std::string JsonPluginDescription::getProductName() const { return getString(keys().productName, {}); }
std::string JsonPluginDescription::getVendorName() const { return getString(keys().vendorName, {}); }
int32_t JsonPluginDescription::getVendorVersion() const { return intOr(keys().vendorVersion, kDefaultVendorVersion); }
int32_t JsonPluginDescription::getPatchFormatVersion() const
{
    return intOr(keys().patchFormatVersion, kDefaultPatchFormatVersion);
}
int32_t JsonPluginDescription::getNumInputs() const { return intOr(keys().numInputs, kDefaultNumInputs); }
int32_t JsonPluginDescription::getNumOutputs() const { return intOr(keys().numOutputs, kDefaultNumOutputs); }

std::string JsonPluginDescription::getOutputName(int32_t index) const
{
    return kOutputNamePrefix + std::to_string(static_cast<int64_t>(index) + 1);
}

std::string JsonPluginDescription::getInputName(int32_t index) const
{
    return kInputNamePrefix + std::to_string(static_cast<int64_t>(index) + 1);
}

int32_t JsonPluginDescription::getNumPrograms() const { return intOr(keys().numPrograms, kDefaultNumPrograms); }
bool JsonPluginDescription::hasMidiOut() const { return getBool(keys().hasMidiOut, true); }
int32_t JsonPluginDescription::getPluginCategory() const
{
    return intOr(keys().pluginCategory, kDefaultPluginCategory);
}
int32_t JsonPluginDescription::getTailSize() const { return intOr(keys().tailSize, 0); }
int32_t JsonPluginDescription::getInitialDelay() const { return intOr(keys().initialDelay, 0); }
bool JsonPluginDescription::hasInputVu() const { return getBool(keys().hasInputVu, false); }
bool JsonPluginDescription::hasOutputVu() const { return getBool(keys().hasOutputVu, false); }
int32_t JsonPluginDescription::getVuMeterRefreshMs() const
{
    return intOr(keys().vuMeterRefreshMs, kDefaultVuMeterRefreshMs);
}
int32_t JsonPluginDescription::getVuMeterPeakHoldMs() const
{
    return intOr(keys().vuMeterPeakHoldMs, kDefaultVuMeterPeakHoldMs);
}
bool JsonPluginDescription::getVuMeterDbMode() const { return getBool(keys().vuMeterDbMode, false); }
float JsonPluginDescription::getVuMeterDbMin() const { return getFloat(keys().vuMeterDbMin, kDefaultVuMeterDbMin); }
float JsonPluginDescription::getVuMeterDbMax() const { return getFloat(keys().vuMeterDbMax, kDefaultVuMeterDbMax); }

std::vector<VuMeterDescription> JsonPluginDescription::getVuMeters() const
{
    std::vector<VuMeterDescription> meters;
    const picojson::value& list = getValue(keys().vuMeters);
    if (!list.is<picojson::array>())
        return meters;
    for (const auto& element : list.get<picojson::array>()) {
        if (!element.is<picojson::object>())
            continue;
        VuMeterDescription meter;
        if (jsonHasString(element, keys().vuMeterTarget))
            meter.target = jsonMember(element, keys().vuMeterTarget)->get<std::string>();
        if (jsonHasString(element, keys().vuMeterName))
            meter.name = jsonMember(element, keys().vuMeterName)->get<std::string>();
        if (jsonHasInt64(element, keys().vuMeterChannel))
            meter.channel = static_cast<int32_t>(jsonMember(element, keys().vuMeterChannel)->get<int64_t>());
        meters.push_back(std::move(meter));
    }
    return meters;
}

int32_t JsonPluginDescription::getControlRate() const { return getModulatorsRate(); }
int32_t JsonPluginDescription::getNumDecimators() const { return intOr(keys().numDecimators, 0); }
int32_t JsonPluginDescription::getEditorWidth() const { return intOr(keys().editorWidth, kDefaultEditorSize); }
int32_t JsonPluginDescription::getEditorHeight() const { return intOr(keys().editorHeight, kDefaultEditorSize); }

int32_t JsonPluginDescription::getEditorMinWidth() const
{
    return jsonMember(json, keys().editorMinWidth) != nullptr ? intOr(keys().editorMinWidth, getEditorWidth())
                                                               : getEditorWidth();
}

int32_t JsonPluginDescription::getEditorMinHeight() const
{
    return jsonMember(json, keys().editorMinHeight) != nullptr ? intOr(keys().editorMinHeight, getEditorHeight())
                                                                : getEditorHeight();
}

std::string JsonPluginDescription::getInitialPreset() const { return getString(keys().initialPreset, {}); }
bool JsonPluginDescription::hasJavascriptSupport() const { return getBool(keys().hasJavascriptSupport, false); }
bool JsonPluginDescription::useCompression() const { return getBool(keys().useCompression, false); }
bool JsonPluginDescription::wantsPanelPresetNotifications() const
{
    return getBool(keys().wantsPanelPresetNotifications, false);
}

int32_t JsonPluginDescription::getModulatorsRate() const
{
    if (jsonMember(json, keys().modulatorsRate) != nullptr)
        return intOr(keys().modulatorsRate, kDefaultControlRate);
    return intOr(keys().controlRate, kDefaultControlRate);
}

int32_t JsonPluginDescription::getMidiNoteDisplayOffset() const
{
    return integerTestedOr(keys().midiNoteDisplayOffset, 0);
}

int32_t JsonPluginDescription::getPitchBendRangeUp() const
{
    return integerTestedOr(keys().pitchBendRangeUp, integerTestedOr(keys().pitchBendRange, kDefaultPitchBendRange));
}

int32_t JsonPluginDescription::getPitchBendRangeDown() const
{
    return integerTestedOr(keys().pitchBendRangeDown,
                           integerTestedOr(keys().pitchBendRange, kDefaultPitchBendRange));
}

int32_t JsonPluginDescription::getMaxCrossInstancesNotesCount() const
{
    return intOr(keys().maxCrossInstancesNotesCount, kDefaultMaxCrossInstancesNotes);
}

float JsonPluginDescription::getInputLevelScaling() const
{
    return getFloat(keys().inputLevelScaling, kDefaultLevelScaling);
}

float JsonPluginDescription::getOutputLevelScaling() const
{
    return getFloat(keys().outputLevelScaling, kDefaultLevelScaling);
}

void JsonPluginDescription::getState(picojson::value& out) { out = json; }

bool JsonPluginDescription::setState(const picojson::value& in)
{
    if (!in.is<picojson::object>())
        return false;
    json = in;
    return true;
}

void JsonPluginDescription::mergeFrom(JsonPluginDescription& other)
{
    if (!other.json.is<picojson::object>() || !json.is<picojson::object>())
        return;
    auto& own = json.get<picojson::object>();
    for (auto& member : other.json.get<picojson::object>())
        std::swap(own[member.first], member.second);
}

uint32_t packFourCharacterId(const std::string& text)
{
    if (text.size() < kFourCharacterIdLength)
        return 0;
    uint32_t id = 0;
    for (std::size_t i = 0; i < kFourCharacterIdLength; ++i)
        id = (id << 8) | static_cast<uint8_t>(text[i]);
    return id;
}

} // namespace Vudarar
