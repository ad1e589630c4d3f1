/*
 * Keeps an ordered list of shared link models that callers edit by index and save or load as a
 * JSON array. The per-link getters and setters go through find, which turns a bad index into null,
 * so getters answer a default and setters do nothing. Removal, clearing and loading hand the old
 * pointers to retire, which parks those still held elsewhere; collectRetiredModels frees them once
 * the parked reference is the last. getState writes the links through writeLink, and setState
 * builds a whole new list through readLink before it replaces the old one.
 */
#include "framework/voices/ModulationLinksModel.h"

#include "framework/voices/ModulationArithmetic.h"
#include "framework/voices/ModulationLink.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vudarar {
namespace {

// Static storage gives modelAt something to return by reference when the index lies outside the
// list; a temporary would leave the caller with a dangling reference.
const ModulationLinksModel::ModelPtr kNoModel;

// Link JSON keys.
const char* const kPolarityKey = "t";
const char* const kShaperKey = "ls";
const char* const kXFlagKey = "x";
const char* const kEnabledKey = "e";
const char* const kApplyOnceKey = "o";
const char* const kShaperAmountKey = "lsa";
const char* const kMaxKey = "M";
const char* const kMinKey = "m";
const char* const kAmountKey = "k";
const char* const kTargetParameterKey = "p";
const char* const kSourceOutputKey = "s";
const char* const kTargetUidKey = "uid";
// Read only, from older states.
const char* const kLegacyTargetUidKey = "d";
const char* const kLegacyBipolarKey = "b";

// Values a link reads when its key is missing (or holds another type).
constexpr float kMissingAmount = 0.0f;
// These apply to saved objects without the key, whereas a link from addLink takes the
// ModulationLinkModel defaults; changing one does not change the other.
constexpr bool kMissingXFlag = true;
constexpr bool kMissingEnabled = true;

const picojson::value* member(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

bool readBool(const picojson::object& object, const char* key, bool fallback)
{
    const picojson::value* value = member(object, key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : fallback;
}

float readFloat(const picojson::object& object, const char* key, float fallback)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr || !value->is<double>())
        return fallback;
    // picojson answers true to is<double> for integers too, and get<double> on one rewrites the
    // stored value as a double even through a const reference. Taking the int64 branch first
    // leaves the caller's state as it was.
    const double number = value->is<std::int64_t>() ? static_cast<double>(value->get<std::int64_t>())
                                                    : value->get<double>();
    const auto narrowed = static_cast<float>(number);
    // A double beyond the float range, such as 1e39, narrows to infinity; the fallback is taken so
    // that no infinite setting reaches a model from JSON.
    return std::isfinite(narrowed) ? narrowed : fallback;
}

// Accepts only numbers that picojson holds as int64, so 3 is read but 3.0 is not. On failure `out`
// keeps the caller's value, which readLink relies on for its zero defaults.
bool readInt(const picojson::object& object, const char* key, std::int64_t& out)
{
    const picojson::value* value = member(object, key);
    if (value == nullptr || !value->is<std::int64_t>())
        return false;
    out = value->get<std::int64_t>();
    return true;
}

// Table indexes outside the unsigned 32-bit range lie outside every table.
std::uint32_t readTableIndex(const picojson::object& object, const char* key, std::uint32_t fallback)
{
    std::int64_t value = 0;
    if (!readInt(object, key, value))
        return fallback;
    // Checked before the cast, which would wrap 4294967296 to 0 and pick the first table entry;
    // instead it becomes 4294967295, as does -1.
    if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

} // namespace

// The bounds test runs on the signed index, because -1 cast to size_t would become a huge offset.
// The raw pointer stays valid only while the list or another owner holds the model.
ModulationLinkModel* ModulationLinksModel::find(int index) const
{
    if (index < 0 || index >= getNumLinks())
        return nullptr;
    return links[static_cast<std::size_t>(index)].get();
}

// Hands out the list's own shared_ptr without touching its count. The reference must not be kept
// across an edit, which may move or erase the slot.
const ModulationLinksModel::ModelPtr& ModulationLinksModel::modelAt(std::size_t index) const
{
    return index < links.size() ? links[index] : kNoModel;
}

ModulationLinksModel::ModelPtr ModulationLinksModel::getLinkModel(int index) const
{
    if (index < 0)
        return nullptr;
    return modelAt(static_cast<std::size_t>(index));
}

// `model` arrives by move, so this parameter is one reference and a count above 1 means another
// holder exists. An unshared model is destroyed here, on the editing thread; a null one is
// ignored. A caller passing a copy would make an unshared model look shared.
void ModulationLinksModel::retire(ModelPtr model)
{
    if (model != nullptr && model.use_count() > 1)
        retired.push_back(std::move(model));
}

void ModulationLinksModel::collectRetiredModels()
{
    // A count of 1 means only `retired` still holds the model; it left `links` before it was
    // parked, so no lookup by index can raise the count again.
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const ModelPtr& model) { return model.use_count() == 1; }),
                  retired.end());
}

int ModulationLinksModel::addLink()
{
    collectRetiredModels();
    links.push_back(std::make_shared<ModulationLinkModel>());
    return getNumLinks() - 1;
}

void ModulationLinksModel::removeLink(int index)
{
    if (find(index) == nullptr)
        return;
    const auto position = links.begin() + index;
    // The move leaves a null slot, which erase takes out at once; hasLinkToTarget and getState
    // dereference slots without a null test.
    retire(std::move(*position));
    links.erase(position);
    collectRetiredModels();
}

void ModulationLinksModel::clearLinks()
{
    for (auto& model : links)
        retire(std::move(model));
    links.clear();
    collectRetiredModels();
}

int ModulationLinksModel::removeLinksToTarget(const std::string& uid)
{
    int removed = 0;
    // erase answers the iterator after the removed slot, so the loop advances by itself only when
    // nothing was removed. With targets A, B, A and uid A, two links go and B ends at index 0.
    for (auto it = links.begin(); it != links.end();) {
        if ((*it)->getTargetUid() == uid) {
            retire(std::move(*it));
            it = links.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    collectRetiredModels();
    return removed;
}

bool ModulationLinksModel::hasLinkToTarget(const std::string& uid) const
{
    return std::any_of(links.begin(), links.end(), [&](const ModelPtr& model) { return model->getTargetUid() == uid; });
}

std::string ModulationLinksModel::getLinkTarget(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getTargetUid() : std::string();
}

void ModulationLinksModel::setLinkTarget(int index, const std::string& uid)
{
    if (ModulationLinkModel* model = find(index))
        model->setTargetUid(uid);
}

std::int64_t ModulationLinksModel::getLinkTargetParameter(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getTargetParameter() : 0;
}

void ModulationLinksModel::setLinkTargetParameter(int index, std::int64_t parameter)
{
    if (ModulationLinkModel* model = find(index))
        model->setTargetParameter(parameter);
}

std::int64_t ModulationLinksModel::getLinkSource(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getSourceOutput() : 0;
}

void ModulationLinksModel::setLinkSource(int index, std::int64_t output)
{
    if (ModulationLinkModel* model = find(index))
        model->setSourceOutput(output);
}

float ModulationLinksModel::getLinkAmount(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getAmount() : ModulationLinkModel::kDefaultAmount;
}

void ModulationLinksModel::setLinkAmount(int index, float amount)
{
    if (ModulationLinkModel* model = find(index))
        model->setAmount(amount);
}

float ModulationLinksModel::getLinkMin(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getMin() : ModulationLinkModel::kDefaultMin;
}

void ModulationLinksModel::setLinkMin(int index, float min)
{
    if (ModulationLinkModel* model = find(index))
        model->setMin(min);
}

float ModulationLinksModel::getLinkMax(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getMax() : ModulationLinkModel::kDefaultMax;
}

void ModulationLinksModel::setLinkMax(int index, float max)
{
    if (ModulationLinkModel* model = find(index))
        model->setMax(max);
}

std::uint32_t ModulationLinksModel::getLinkPolarity(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getPolarity() : ModulationLinkModel::kDefaultPolarity;
}

void ModulationLinksModel::setLinkPolarity(int index, std::uint32_t polarity)
{
    if (ModulationLinkModel* model = find(index))
        model->setPolarity(polarity);
}

bool ModulationLinksModel::isLinkEnabled(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->isEnabled() : ModulationLinkModel::kDefaultEnabled;
}

void ModulationLinksModel::enableLink(int index, bool enabled)
{
    if (ModulationLinkModel* model = find(index))
        model->setEnabled(enabled);
}

bool ModulationLinksModel::getLinkXFlag(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getXFlag() : ModulationLinkModel::kDefaultXFlag;
}

void ModulationLinksModel::setLinkXFlag(int index, bool flag)
{
    if (ModulationLinkModel* model = find(index))
        model->setXFlag(flag);
}

bool ModulationLinksModel::getLinkApplyOnce(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->isApplyOnce() : ModulationLinkModel::kDefaultApplyOnce;
}

void ModulationLinksModel::setLinkApplyOnce(int index, bool applyOnce)
{
    if (ModulationLinkModel* model = find(index))
        model->setApplyOnce(applyOnce);
}

std::uint32_t ModulationLinksModel::getLinkShaper(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getShaper() : ModulationLinkModel::kDefaultShaper;
}

void ModulationLinksModel::setLinkShaper(int index, std::uint32_t shaper)
{
    if (ModulationLinkModel* model = find(index))
        model->setShaper(shaper);
}

float ModulationLinksModel::getLinkShaperAmount(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getShaperAmount() : ModulationLinkModel::kDefaultShaperAmount;
}

void ModulationLinksModel::setLinkShaperAmount(int index, float amount)
{
    if (ModulationLinkModel* model = find(index))
        model->setShaperAmount(amount);
}

std::uint64_t ModulationLinksModel::getLinkTargetInstance(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getTargetInstance() : 0;
}

void ModulationLinksModel::setLinkTargetInstance(int index, std::uint64_t instance)
{
    if (ModulationLinkModel* model = find(index))
        model->setTargetInstance(instance);
}

// Neither the stamp nor the target instance is written by writeLink, and setState builds new
// models, so neither carries over from a saved state.
std::uint64_t ModulationLinksModel::getLinkStamp(int index) const
{
    const ModulationLinkModel* model = find(index);
    return model != nullptr ? model->getStamp() : 0;
}

void ModulationLinksModel::writeLink(const ModulationLinkModel& model, picojson::value& value)
{
    picojson::object object;
    // Unsigned values are widened to int64, the one integer type picojson stores; held as doubles
    // they would fail readInt and come back as the defaults.
    object[kPolarityKey] = picojson::value(static_cast<std::int64_t>(model.getPolarity()));
    object[kShaperKey] = picojson::value(static_cast<std::int64_t>(model.getShaper()));
    object[kXFlagKey] = picojson::value(model.getXFlag());
    object[kEnabledKey] = picojson::value(model.isEnabled());
    object[kApplyOnceKey] = picojson::value(model.isApplyOnce());
    object[kShaperAmountKey] = picojson::value(static_cast<double>(model.getShaperAmount()));
    object[kMaxKey] = picojson::value(static_cast<double>(model.getMax()));
    object[kMinKey] = picojson::value(static_cast<double>(model.getMin()));
    object[kAmountKey] = picojson::value(static_cast<double>(model.getAmount()));
    object[kTargetParameterKey] = picojson::value(model.getTargetParameter());
    object[kSourceOutputKey] = picojson::value(model.getSourceOutput());
    object[kTargetUidKey] = picojson::value(model.getTargetUid());
    value = picojson::value(std::move(object));
}

bool ModulationLinksModel::readLink(const picojson::value& value, ModulationLinkModel& model)
{
    if (!value.is<picojson::object>())
        return false;
    const auto& object = value.get<picojson::object>();

    std::int64_t parameter = 0;
    readInt(object, kTargetParameterKey, parameter);
    // A missing "p" leaves 0, which is accepted; 128 or -1 drops the link. The test comes before
    // the first setter, so a refused object leaves `model` untouched.
    if (parameter < 0 || parameter >= ModulationTarget::kMaxModulatedParameters)
        return false;
    std::int64_t output = 0;
    readInt(object, kSourceOutputKey, output);

    std::uint32_t polarity = readTableIndex(object, kPolarityKey, ModulationLinkModel::kDefaultPolarity);
    // A boolean legacy flag wins over "t" when both are present: "b": true gives kPolarityBipolar,
    // and false gives the default polarity even if "t" named another.
    if (const picojson::value* bipolar = member(object, kLegacyBipolarKey); bipolar != nullptr && bipolar->is<bool>())
        polarity = bipolar->get<bool>() ? kPolarityBipolar : ModulationLinkModel::kDefaultPolarity;

    std::string uid;
    // The current key wins when it holds a string, even an empty one; the legacy key is tried only
    // when it is absent or of another type. Without either, the uid stays empty.
    if (const picojson::value* v = member(object, kTargetUidKey); v != nullptr && v->is<std::string>())
        uid = v->get<std::string>();
    else if (const picojson::value* d = member(object, kLegacyTargetUidKey); d != nullptr && d->is<std::string>())
        uid = d->get<std::string>();

    model.setPolarity(polarity);
    model.setShaper(readTableIndex(object, kShaperKey, ModulationLinkModel::kDefaultShaper));
    model.setXFlag(readBool(object, kXFlagKey, kMissingXFlag));
    model.setEnabled(readBool(object, kEnabledKey, kMissingEnabled));
    model.setApplyOnce(readBool(object, kApplyOnceKey, ModulationLinkModel::kDefaultApplyOnce));
    model.setShaperAmount(readFloat(object, kShaperAmountKey, ModulationLinkModel::kDefaultShaperAmount));
    model.setMax(readFloat(object, kMaxKey, ModulationLinkModel::kDefaultMax));
    model.setMin(readFloat(object, kMinKey, ModulationLinkModel::kDefaultMin));
    model.setAmount(readFloat(object, kAmountKey, kMissingAmount));
    model.setTargetParameter(parameter);
    model.setSourceOutput(output);
    model.setTargetUid(uid);
    return true;
}

void ModulationLinksModel::getState(picojson::value& value)
{
    picojson::array array;
    array.reserve(links.size());
    for (const auto& model : links) {
        picojson::value object;
        writeLink(*model, object);
        array.push_back(std::move(object));
    }
    value = picojson::value(std::move(array));
}

bool ModulationLinksModel::setState(const picojson::value& value)
{
    if (!value.is<picojson::array>())
        return false;
    // The new list is built aside. Refused elements leave no gap: from a good, a bad and a good
    // one come links 0 and 1, so indexes can differ from array positions.
    std::vector<ModelPtr> loaded;
    for (const auto& element : value.get<picojson::array>()) {
        auto model = std::make_shared<ModulationLinkModel>();
        if (readLink(element, *model))
            loaded.push_back(std::move(model));
    }
    // The old models are retired before the assignment, which would otherwise drop the list's
    // references directly and could leave a runtime link with the last one.
    for (auto& model : links)
        retire(std::move(model));
    links = std::move(loaded);
    collectRetiredModels();
    return true;
}

} // namespace Vudarar
