/*
 * Turns a JSON list of engine parameters into records, then carries values between the engine's
 * 0..1 range and module parameters or modulator link properties. Loading builds the records first,
 * then the id map, links, relations and run-time sets, each step relying on the earlier ones.
 * Applying a value passes it through links or targets, stores it, queues relations and raises
 * change bits; reading back runs the target ranges in reverse. Modules are looked up by uid and
 * cached as raw pointers in the records, so a module that goes away must be forgotten here.
 */
#include "engine/content/ParametersDefinition.h"

#include "framework/state/JsonHelpers.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/script/ScriptHeap.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>

namespace {

// Stack slots a protected call needs beyond its own values.
constexpr duk_idx_t kGlobalsStackReserve = 8;

// The pointer refers into the object itself, so it holds only while the JSON value is alive and
// unmodified.
const picojson::value* member(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// The typed readers leave `out` unchanged when the key is absent or of another type.
void readBool(const picojson::object& object, const char* key, bool& out)
{
    if (const auto* value = member(object, key); value != nullptr && value->is<bool>())
        out = value->get<bool>();
}

// The result tells whether `out` was written, which lets callers choose a fallback when the key is
// absent or holds another type.
bool readString(const picojson::object& object, const char* key, std::string& out)
{
    const auto* value = member(object, key);
    if (value == nullptr || !value->is<std::string>())
        return false;
    out = value->get<std::string>();
    return true;
}

// Integers only: a fraction literal, or a value outside 32 bits, counts as absent.
bool readInt32(const picojson::object& object, const char* key, std::int32_t& out)
{
    const auto* value = member(object, key);
    if (value == nullptr || !value->is<std::int64_t>())
        return false;
    const std::int64_t number = value->get<std::int64_t>();
    // The range is checked on the 64-bit number before narrowing: 2147483648 is treated as absent,
    // not wrapped to a negative index.
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(number);
    return true;
}

bool readInt64(const picojson::object& object, const char* key, std::int64_t& out)
{
    const auto* value = member(object, key);
    if (value == nullptr || !value->is<std::int64_t>())
        return false;
    out = value->get<std::int64_t>();
    return true;
}

namespace ParametersDefinitionHelpers {
// Limits the number first, because converting a double outside float's range is undefined. 1e300
// becomes the largest float.
float toFloat(double number)
{
    constexpr double kLimit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(number, -kLimit, kLimit));
}
} // namespace ParametersDefinitionHelpers

// Absent and Failed are kept apart because a missing key leaves the default in place, while a key
// of the wrong type stops the reading of the parameter.
enum class NumberRead { Absent, Read, Failed };

// Numbers accept integers and fractions; any other type is a failure.
NumberRead readNumber(const picojson::object& object, const char* key, float& out)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return NumberRead::Absent;
    double number = 0.0;
    if (!Vudarar::jsonReadNumber(*value, number))
        return NumberRead::Failed;
    out = ParametersDefinitionHelpers::toFloat(number);
    return NumberRead::Read;
}

// An absent key counts as success, so false means strictly that the key holds something that is
// not a number.
bool readNumberKey(const picojson::object& object, const char* key, float& out)
{
    return readNumber(object, key, out) != NumberRead::Failed;
}

// Whole part of `y`, limited to 0..maxIndex (NaN gives 0).
std::int32_t wholeIndex(float y, std::int32_t maxIndex)
{
    if (!(y > 0.0f))
        return 0;
    // Tested before the cast, since converting a float too large for the integer type is
    // undefined. The fraction is cut, so callers that want rounding add 0.5 first: 2.4 + 0.5 gives
    // 2, and 2.6 + 0.5 gives 3.
    if (y >= static_cast<float>(maxIndex))
        return maxIndex;
    return static_cast<std::int32_t>(y);
}

std::string percentText(float v)
{
    constexpr float kLimit = 1.0e15f;
    const float scaled = v * VorParametersDefinition::kPercentScale;
    // The self-comparison fails only for NaN, which is shown as 0. The limit keeps the cast within
    // 64 bits, and the fraction is dropped instead of rounded.
    const std::int64_t whole = scaled == scaled ? static_cast<std::int64_t>(std::clamp(scaled, -kLimit, kLimit)) : 0;
    return fmt::format("{} %", whole);
}

} // namespace

// ---- Target -----------------------------------------------------------------

float VorParametersDefinition::Target::forward(float v) const
{
    // Outside x1..x2 the value sticks to the nearer end. With low 0, high 1, x1 0.25 and x2 0.75
    // the scale is 2, so 0.5 gives 0 + 0.25 * 1 * 2 = 0.5, while 0.1 gives 0. When x1 equals x2
    // the range acts as a step: low below it and at it, high above it.
    if (v < x1)
        return low;
    if (v > x2)
        return high;
    return low + (v - x1) * (high - low) * scale;
}

// Undoes forward within the range and limits the result to 0..1. A reversed range works as well:
// with low 1, high 0, x1 0.25 and x2 0.75, a target value of 0.25 gives 0.75 * 0.5 + 0.25 = 0.625,
// which forward maps back to 0.25.
float VorParametersDefinition::Target::inverse(float t) const
{
    // With a flat range every target value stands for the start of the engine range.
    const float r = high == low ? x1 : ((t - low) / (high - low)) * (x2 - x1) + x1;
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(r > 0.0f))
        return 0.0f;
    return r > 1.0f ? 1.0f : r;
}

// ---- Bit sets -----------------------------------------------------------------

void VorParametersDefinition::AtomicBitSet::allocate(std::size_t bits)
{
    // Rounds up to whole words: at 64 bits a word, 65 bits take (65 + 63) / 64 = 2 words. The new
    // words start at zero. The storage itself is replaced without synchronisation, so no other
    // thread may be using the set.
    numWords = (bits + kWordBits - 1) / kWordBits;
    words.reset(numWords > 0 ? new std::atomic<std::uint64_t>[numWords]() : nullptr);
}

// Clears one word after another, not the set as a whole, so a bit set by another thread meanwhile
// may survive or be lost. The flag that goes with a set is separate and has to be lowered by the
// caller.
void VorParametersDefinition::AtomicBitSet::clear()
{
    for (std::size_t word = 0; word < numWords; ++word)
        words[word].store(0, std::memory_order_release);
}

// ---- Loading ------------------------------------------------------------------

VorParametersDefinition::VorParametersDefinition(VorProject* owner)
    : project(owner), groups(picojson::array()), relationList(picojson::array())
{
}

VorParametersDefinition::~VorParametersDefinition() = default;

// An empty text still goes through init, so the previous parameters are dropped. Init stays silent
// about an empty text, which leaves the alert here as the one the user sees.
void VorParametersDefinition::loadFromText(const std::string& text)
{
    if (text.empty()) {
        init(text);
        Vudarar::displayAlertCString(kNotFoundTitle, kNotFoundMessage);
        return;
    }
    init(text);
}

// Replaces the whole definition. Whatever the text holds, the parameter list ends up as a valid
// array, at worst an empty one, so the queries keep working after a failed load. Records and
// run-time sets are replaced without a lock, so no other thread may use the definition during this
// call.
void VorParametersDefinition::init(const std::string& text)
{
    clearDescription();
    groups = picojson::value(picojson::array());
    relationList = picojson::value(picojson::array());

    bool parsed = false;
    parseErrorReported = false;
    const bool applied = setState(text, [this, &parsed](picojson::value& value) {
        parsed = true;
        // Tested before the key lookups, which need an object. A root that is a bare array still
        // loads, just without groups and relations, and a key that holds no array counts as an
        // empty list.
        const bool isObject = value.is<picojson::object>();
        groups = isObject && Vudarar::jsonHasArray(value, kGroupsKey) ? value.get(kGroupsKey)
                                                                      : picojson::value(picojson::array());
        relationList = isObject && Vudarar::jsonHasArray(value, kRelationsKey) ? value.get(kRelationsKey)
                                                                               : picojson::value(picojson::array());
    });
    // A text that never reached the parser could not be inflated.
    if (!applied && !parsed && !parseErrorReported && !text.empty())
        Vudarar::displayAlertCString(kParseErrorTitle, kUndecodableMessage);

    // The typed get below requires an array.
    if (!description.is<picojson::array>())
        description = picojson::value(picojson::array());
    buildParameters(description.get<picojson::array>());
    clearModuleCaches();
}

// The flag tells init that the user has already seen an alert for this text, so that it does not
// add the message about undecodable data.
void VorParametersDefinition::jonParseError(const std::string& message)
{
    parseErrorReported = true;
    Vudarar::displayAlert(kParseErrorTitle, message);
}

// Rebuilds all records, which ends the life of any record pointer handed out before. The order of
// the steps matters: links and relations look parameters up through the id map, and the run-time
// sets are sized by the number of records.
void VorParametersDefinition::buildParameters(const picojson::array& list)
{
    parameters.clear();
    parameters.reserve(list.size());
    for (const auto& element : list) {
        parameters.emplace_back();
        // The result is not used: a parameter that fails to read keeps its place with whatever was
        // read so far. Dropping it would shift the index of each later parameter.
        buildParameter(element, parameters.back(), list.size());
    }

    ids.clear();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string id = getParameterId(static_cast<int>(i));
        // Parameters without an id cannot be found by name. When two share an id, the later one
        // wins, because it overwrites the map entry.
        if (!id.empty())
            ids[id] = static_cast<std::int32_t>(i);
    }

    resolveLinks();
    buildRelations();
    allocateRuntimeSets();
}

namespace {

// Reads the keys after "t"; false when a number key holds something else.
bool readTargetKeys(const picojson::object& object, VorParametersDefinition::Target& target)
{
    using D = VorParametersDefinition;
    readInt32(object, D::kTargetParameterKey, target.parameter);
    // The evaluation stops at the first key of the wrong type, and the caller then discards this
    // target.
    if (!readNumberKey(object, D::kTargetLowKey, target.low) || !readNumberKey(object, D::kTargetHighKey, target.high)
        || !readNumberKey(object, D::kTargetX1Key, target.x1) || !readNumberKey(object, D::kTargetX2Key, target.x2))
        return false;
    readInt32(object, D::kTargetLinkKey, target.link);
    const auto kind = object.find(D::kTargetKindKey);
    if (kind != object.end() && kind->second.is<std::string>())
        target.kind = kind->second.get<std::string>();
    // Precomputed so that forward needs no division. A range of 0..0.5 gives 1 / 0.5 = 2; equal
    // ends give 1 to avoid dividing by zero.
    target.scale = target.x1 == target.x2 ? 1.0f : 1.0f / (target.x2 - target.x1);
    return true;
}

// Appends the targets of "m"; false at the first target that fails.
bool readTargets(const picojson::value& targets, std::vector<VorParametersDefinition::Target>& out)
{
    using D = VorParametersDefinition;
    // The targets come in two forms. An array lists objects that each have their own uid and
    // range. A single object has one set of keys and either one uid or a list of them, and a list
    // of two uids produces two targets with the same range.
    if (targets.is<picojson::array>()) {
        const auto& list = targets.get<picojson::array>();
        out.reserve(list.size());
        for (const auto& element : list) {
            if (!element.is<picojson::object>())
                continue;
            const auto& object = element.get<picojson::object>();
            D::Target target;
            // An entry without a uid is kept, with an empty one. Such a target never finds a
            // module, because targetModule does not look up an empty uid.
            readString(object, D::kTargetUidKey, target.uid);
            if (!readTargetKeys(object, target))
                return false;
            out.push_back(std::move(target));
        }
        return true;
    }
    // The caller lets only arrays and objects through, so what is not an array is an object here.
    const auto& object = targets.get<picojson::object>();
    const auto* uid = member(object, D::kTargetUidKey);
    if (uid == nullptr)
        return true;
    if (uid->is<std::string>()) {
        D::Target target;
        target.uid = uid->get<std::string>();
        if (!readTargetKeys(object, target))
            return false;
        out.push_back(std::move(target));
    } else if (uid->is<picojson::array>()) {
        const auto& uids = uid->get<picojson::array>();
        out.reserve(uids.size());
        for (const auto& each : uids) {
            if (!each.is<std::string>())
                continue;
            D::Target target;
            target.uid = each.get<std::string>();
            if (!readTargetKeys(object, target))
                return false;
            out.push_back(std::move(target));
        }
    }
    return true;
}

} // namespace

bool VorParametersDefinition::buildParameter(const picojson::value& element, Parameter& parameter,
                                             std::size_t count) const
{
    static const picojson::object kEmptyObject;
    // An element that is no object is read as an empty one: all its keys are absent, so it becomes
    // a parameter with default settings and still occupies its index.
    const picojson::object& object = element.is<picojson::object>() ? element.get<picojson::object>() : kEmptyObject;

    // Read up front because the alert at the end uses it to tell the user which parameter failed.
    std::string name;
    readString(object, kNameKey, name);

    // Reading stops at the first key that fails; the later fields keep their initial values.
    const bool complete = [&]() {
        const auto* targets = member(object, kTargetsKey);
        // Targets outrank links: the link list is read only when there is no usable target entry.
        // The ids are merely collected here, since the parameters they name may come later in the
        // list; resolveLinks turns them into indexes.
        if (targets != nullptr && (targets->is<picojson::array>() || targets->is<picojson::object>())) {
            if (!readTargets(*targets, parameter.targets))
                return false;
        } else if (const auto* links = member(object, kLinksKey); links != nullptr && links->is<picojson::array>()) {
            for (const auto& id : links->get<picojson::array>())
                if (id.is<std::string>())
                    parameter.linkIds.push_back(id.get<std::string>());
        }

        // Having links sets the starting answer, taken from the listed ids before they are
        // resolved. The explicit key, read next, can override it either way.
        parameter.canModifyOtherParams = !parameter.linkIds.empty();
        readBool(object, kCanModifyKey, parameter.canModifyOtherParams);
        readBool(object, kHiddenKey, parameter.hidden);
        std::string delimiter;
        if (readString(object, kSubmenuDelimiterKey, delimiter) && !delimiter.empty())
            parameter.submenuDelimiter = delimiter.front();
        std::int64_t flags = 0;
        readInt64(object, kFlagsKey, flags);
        parameter.isSwitch = (flags & kSwitchBit) != 0;
        // The trigger key counts only for switches; on another parameter it is ignored.
        if (parameter.isSwitch)
            readBool(object, kTriggerKey, parameter.isTrigger);
        readString(object, kUnitKey, parameter.unit);
        readString(object, kRandomGroupKey, parameter.randomGroup);
        std::int32_t group = -1;
        readInt32(object, kGroupKey, group);
        parameter.group = group;

        // A negative number stands for "no fixed default", since getParameterDefault accepts a
        // stored default only from 0 upwards.
        float fixedDefault = -1.0f;
        if (!readNumberKey(object, kDefaultKey, fixedDefault))
            return false;
        parameter.defaultValue = fixedDefault;

        readString(object, kDirectUidKey, parameter.directUid);
        readInt32(object, kDirectParameterKey, parameter.directParameter);
        // With no usable step count, a switch gets its fixed number, while other parameters are
        // marked unknown, which makes getParameterNumSteps ask the module.
        if (!readInt32(object, kStepsKey, parameter.steps))
            parameter.steps = parameter.isSwitch ? kSwitchSteps : kUnknownSteps;

        if (const auto* alsoApply = member(object, kAlsoApplyKey); alsoApply != nullptr && alsoApply->is<picojson::array>()) {
            // The bound is the length of the whole list, not of the records built so far, so an
            // entry may point to a later parameter.
            for (const auto& index : alsoApply->get<picojson::array>()) {
                // Indexes outside the list would be read out of the value array.
                if (index.is<std::int64_t>() && index.get<std::int64_t>() >= 0
                    && static_cast<std::uint64_t>(index.get<std::int64_t>()) < count)
                    parameter.alsoApply.push_back(static_cast<std::int32_t>(index.get<std::int64_t>()));
            }
        }

        if (const auto* texts = member(object, kDisplayTextsKey); texts != nullptr && texts->is<picojson::array>()) {
            for (const auto& text : texts->get<picojson::array>()) {
                if (!text.is<std::string>()) {
                    // One entry that is no text discards the whole list, since the remaining texts
                    // would move to other values. The display then comes from the module.
                    parameter.displayTexts.clear();
                    break;
                }
                parameter.displayTexts.push_back(text.get<std::string>());
            }
        } else {
            std::string first;
            std::string second;
            // The pair is used only when both texts are present; a single one is ignored.
            if (readString(object, kFirstDisplayTextKey, first) && readString(object, kSecondDisplayTextKey, second))
                parameter.displayTexts = { std::move(first), std::move(second) };
        }
        return true;
    }();

    if (!complete)
        Vudarar::displayAlert(kParameterErrorTitle, kParameterErrorPrefix + name);
    return complete;
}

void VorParametersDefinition::reportLookupError(const std::string& id) const
{
    Vudarar::displayAlert(kLookupErrorTitle, id);
}

// Turns link ids into indexes and keeps the link graph free of cycles. If A links to B and B to A,
// A's link is accepted because B has no resolved links yet; B's link is then refused, because A
// already reaches B. A parameter linking to itself is refused at once, as the search starts at its
// goal.
void VorParametersDefinition::resolveLinks()
{
    const std::size_t count = parameters.size();
    std::vector<char> visited(count);
    std::vector<std::uint32_t> stack;
    // True when `to` can be reached from `from` through the links resolved so far.
    const auto reaches = [&](std::uint32_t from, std::uint32_t to) {
        // Each search starts afresh, and the vectors are reused between searches to save
        // allocations.
        std::fill(visited.begin(), visited.end(), 0);
        stack.assign(1, from);
        while (!stack.empty()) {
            const std::uint32_t at = stack.back();
            stack.pop_back();
            if (at == to)
                return true;
            // A parameter reachable by several routes is expanded once, which keeps the search
            // short when many links share the same destinations.
            if (visited[at] != 0)
                continue;
            visited[at] = 1;
            for (const std::uint32_t next : parameters[at].links)
                stack.push_back(next);
        }
        return false;
    };

    for (std::size_t i = 0; i < count; ++i) {
        auto& parameter = parameters[i];
        parameter.links.clear();
        for (const auto& id : parameter.linkIds) {
            const auto found = ids.find(id);
            // A link that would close a cycle is dropped like an unknown one, so
            // every operation that follows links ends.
            if (found == ids.end() || reaches(static_cast<std::uint32_t>(found->second), static_cast<std::uint32_t>(i))) {
                reportLookupError(id);
                continue;
            }
            parameter.links.push_back(static_cast<std::uint32_t>(found->second));
        }
    }
}

void VorParametersDefinition::buildRelations()
{
    if (!relationList.is<picojson::array>())
        return;
    for (const auto& element : relationList.get<picojson::array>()) {
        if (!element.is<picojson::object>())
            continue;
        const auto& object = element.get<picojson::object>();
        std::string source;
        std::string destination;
        readString(object, kRelationSourceKey, source);
        readString(object, kRelationDestinationKey, destination);
        // An id that is unknown or missing shows an alert and gives -1, and the relation is then
        // left out further down.
        const std::int32_t sourceIndex = getParameterIndex(source);
        const std::int32_t destinationIndex = getParameterIndex(destination);

        Relation relation;
        // The mode word is kept whole: bits above the low byte modify its action.
        std::int64_t mode = 0;
        // A numeric mode outranks the older-looking boolean key, which merely selects one of two
        // fixed modes. With neither present the relation keeps its initial mode.
        if (readInt64(object, kRelationModeKey, mode))
            relation.mode = static_cast<std::uint32_t>(mode);
        else if (const auto* full = member(object, kRelationFullKey); full != nullptr && full->is<bool>())
            relation.mode = full->get<bool>() ? kRelationFullMode : kRelationPartialMode;
        std::int64_t delay = 0;
        readInt64(object, kRelationDelayKey, delay);
        // Limited instead of wrapped: -5 becomes 0, and 5000000000 becomes 4294967295.
        relation.delay = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(delay, 0, std::numeric_limits<std::uint32_t>::max()));
        readBool(object, kRelationEndEditKey, relation.endEdit);

        if (sourceIndex >= 0 && destinationIndex >= 0) {
            relation.destination = static_cast<std::uint32_t>(destinationIndex);
            // Relations are stored with their source, so applying or releasing a parameter finds
            // its own list without a search.
            parameters[static_cast<std::size_t>(sourceIndex)].relations.push_back(relation);
        }
    }
}

// Sizes the sets and the pending slots to one entry for each parameter and starts them empty, with
// all flags down. Storage is swapped without a lock, so this belongs to loading and must not run
// while another thread applies or collects changes. The automatable cache stays unused until
// resolveTargets fills it.
void VorParametersDefinition::allocateRuntimeSets()
{
    const std::size_t count = parameters.size();
    automatableCache.allocate(count);
    automatableCacheFilled.store(false, std::memory_order_release);
    changedSet.allocate(count);
    triggeredSet.allocate(count);
    resetSet.allocate(count);
    pendingSlots.reset(count > 0 ? new std::atomic<std::uint64_t>[count]() : nullptr);
    numPendingSlots = count;
    changedFlag.store(false, std::memory_order_release);
    triggeredFlag.store(false, std::memory_order_release);
    resetFlag.store(false, std::memory_order_release);
    pendingFlag.store(false, std::memory_order_release);
}

bool VorParametersDefinition::defineScriptGlobals(duk_context* ctx) const
{
    if (ctx == nullptr)
        return false;
    // The names are gathered before the protected call. A script error leaves the callback by a
    // jump that runs no C++ destructors, so the callback must not own strings or vectors.
    std::vector<std::string> names;
    names.reserve(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        names.push_back(getParameterId(static_cast<int>(i)));

    Vudarar::Script::Heap::EntryScope scope(Vudarar::Script::Heap::of(ctx));
    if (!duk_check_stack(ctx, kGlobalsStackReserve))
        return false;
    // Inside a protected call: a duktape error (out of memory) must not unwind C++ frames.
    const duk_int_t result = duk_safe_call(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            // Each id becomes a global holding the parameter's index, which lets scripts name a
            // parameter instead of writing its number. The callback only borrows the list, which
            // outlives the call.
            const auto& ids = *static_cast<const std::vector<std::string>*>(udata);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                duk_push_int(c, static_cast<duk_int_t>(i));
                duk_put_global_lstring(c, ids[i].data(), ids[i].size());
            }
            return 0;
        },
        &names, 0, 1);
    // The call was asked for one result, so exactly one value is on the stack, be it the result or
    // the error, and it is popped either way.
    duk_pop(ctx);
    return result == DUK_EXEC_SUCCESS;
}

// ---- Description queries ------------------------------------------------------

bool VorParametersDefinition::isParameterAutomatable(int index) const
{
    // The acquire pairs with the release in resolveTargets: a thread that sees the flag up also
    // sees the filled words. Until then the answer comes from the description.
    if (automatableCacheFilled.load(std::memory_order_acquire) && contains(index))
        return automatableCache.test(static_cast<std::size_t>(index));
    return JsonParametersDescription::isParameterAutomatable(index);
}

void VorParametersDefinition::setParameterAutomatable(int index, bool automatable)
{
    // The description changes first, because the cache bit below is copied from its answer.
    // Updating the single bit avoids a full refill.
    JsonParametersDescription::setParameterAutomatable(index, automatable);
    if (!contains(index) || static_cast<std::size_t>(index) / AtomicBitSet::kWordBits >= automatableCache.wordCount())
        return;
    // The description's answer, which is what a refill of the cache would store.
    if (JsonParametersDescription::isParameterAutomatable(index))
        automatableCache.set(static_cast<std::size_t>(index));
    else
        automatableCache.unset(static_cast<std::size_t>(index));
}

// An unknown id is not a silent miss: it shows an alert, so this is not suited to probing whether
// an id exists.
std::int32_t VorParametersDefinition::getParameterIndex(const std::string& id) const
{
    const auto found = ids.find(id);
    if (found == ids.end()) {
        reportLookupError(id);
        return -1;
    }
    return found->second;
}

// The pointer stays valid until the next load, which destroys the records.
const VorParametersDefinition::Parameter* VorParametersDefinition::getParameterRecord(int index) const
{
    return parameterAt(index);
}

char VorParametersDefinition::getSubmenuDelimiter(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr ? parameter->submenuDelimiter : 0;
}

bool VorParametersDefinition::isParameterHidden(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr && parameter->hidden;
}

bool VorParametersDefinition::canModifyOtherParameters(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr && parameter->canModifyOtherParams;
}

bool VorParametersDefinition::isSwitch(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr && parameter->isSwitch;
}

bool VorParametersDefinition::isTrigger(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr && parameter->isTrigger;
}

std::int32_t VorParametersDefinition::getNumParameterGroups() const
{
    return groups.is<picojson::array>() ? static_cast<std::int32_t>(groups.get<picojson::array>().size()) : 0;
}

// An entry that is not text still counts as a group but has an empty name, so the numbering of the
// groups stays intact.
std::string VorParametersDefinition::getParameterGroupName(int group) const
{
    if (group < 0 || group >= getNumParameterGroups())
        return {};
    const auto& name = groups.get<picojson::array>()[static_cast<std::size_t>(group)];
    return name.is<std::string>() ? name.get<std::string>() : std::string();
}

std::int32_t VorParametersDefinition::getParameterGroup(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr ? static_cast<std::int32_t>(parameter->group) : -1;
}

// The "*" stands for any group, but a parameter without a group matches nothing, not even "*" or
// an empty name.
bool VorParametersDefinition::isInRandomGroup(int index, const std::string& group) const
{
    const auto* parameter = parameterAt(index);
    if (parameter == nullptr || parameter->randomGroup.empty())
        return false;
    return group == "*" || parameter->randomGroup == group;
}

// Looks at the resolved links: a parameter whose ids were all unknown or refused counts as not
// linked.
bool VorParametersDefinition::isLinkedParameter(int index) const
{
    const auto* parameter = parameterAt(index);
    return parameter != nullptr && !parameter->links.empty();
}

// ---- Module lookups -------------------------------------------------------------

ParameterTargetModule* VorParametersDefinition::targetModule(const Target& target,
                                                             const ParameterTargetRegistry& registry) const
{
    // A cached module is returned without asking the registry again. That is fast enough for
    // repeated calls, but it means a removed module must be cleared through forgetModule or
    // invalidateTargets.
    ParameterTargetModule* module = target.module.get();
    if (module == nullptr && !target.uid.empty()) {
        module = registry.findModule(target.uid);
        // A module of another kind under that uid would take the value under the wrong name.
        if (module != nullptr && !target.kind.empty() && module->getKind() != target.kind)
            module = nullptr;
        // Only a module found: a lookup that found none never clears what another thread cached.
        if (module != nullptr)
            target.module.set(module);
    }
    return module;
}

ParameterTargetModulator* VorParametersDefinition::targetModulator(const Target& target,
                                                                   const ParameterTargetRegistry& registry) const
{
    // A cached null looks the same as "not yet asked", so for a module that is no modulator the
    // question is repeated at each call.
    ParameterTargetModulator* modulator = target.modulator.get();
    if (modulator != nullptr)
        return modulator;
    ParameterTargetModule* module = targetModule(target, registry);
    if (module == nullptr)
        return nullptr;
    modulator = module->asModulator();
    target.modulator.set(modulator);
    return modulator;
}

// When ranges overlap, the first in list order wins. Whether the target's module exists plays no
// part, unlike in presentTarget.
const VorParametersDefinition::Target* VorParametersDefinition::targetHolding(const Parameter& parameter, float v) const
{
    for (const auto& target : parameter.targets)
        if (target.holds(v))
            return &target;
    return nullptr;
}

// Picks the target that stands for the parameter at `v`. The first choice is the target holding
// the value, provided its module exists; next comes the first target not excluded by its kind, and
// last the front of the list. Null means there are no targets. The target returned may still lack
// a module, so callers have to check that themselves.
const VorParametersDefinition::Target* VorParametersDefinition::presentTarget(const Parameter& parameter,
                                                                             const ParameterTargetRegistry& registry,
                                                                             float v) const
{
    // A target that names a kind and finds no such module is as good as absent.
    const auto excluded = [&](const Target& target) {
        return !target.kind.empty() && targetModule(target, registry) == nullptr;
    };
    for (const auto& target : parameter.targets) {
        if (!excluded(target) && target.holds(v)) {
            if (targetModule(target, registry) != nullptr)
                return &target;
            // Only the first holder is considered: if its module is missing, the search goes on to
            // the fallback, not to another target holding the same value.
            break;
        }
    }
    for (const auto& target : parameter.targets)
        if (!excluded(target))
            return &target;
    return parameter.targets.empty() ? nullptr : &parameter.targets.front();
}

// For a linked parameter one link with a module is enough. A direct uid comes next and hides the
// targets.
bool VorParametersDefinition::hasTargetModule(const ParameterTargetRegistry& registry, int index) const
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return false;
    if (!parameter->links.empty()) {
        for (const std::uint32_t link : parameter->links)
            if (hasTargetModule(registry, static_cast<int>(link)))
                return true;
        return false;
    }
    if (!parameter->directUid.empty())
        return registry.findModule(parameter->directUid) != nullptr;
    // A parameter that aims at no module at all is not missing one, so it counts as present.
    if (parameter->targets.empty())
        return true;
    for (const auto& target : parameter->targets)
        if (targetModule(target, registry) != nullptr)
            return true;
    return false;
}

ParameterTargetModule* VorParametersDefinition::getTargetModule(const Parameter& parameter,
                                                                const ParameterTargetRegistry& registry, float v) const
{
    // The direct uid outranks the targets. A failed lookup is not cached, so a module that appears
    // later is found by the next call.
    if (ParameterTargetModule* cached = parameter.cachedModule.get())
        return cached;
    ParameterTargetModule* module = nullptr;
    if (!parameter.directUid.empty()) {
        module = registry.findModule(parameter.directUid);
    } else if (const Target* present = presentTarget(parameter, registry, v)) {
        module = targetModule(*present, registry);
    }
    if (module != nullptr)
        parameter.cachedModule.set(module);
    return module;
}

// Follows the same precedence as getTargetModule, direct uid before targets. With no target the
// answer is 0, so callers obtain the module first and stop when there is none.
std::int32_t VorParametersDefinition::getTargetParameterIndex(const Parameter& parameter,
                                                             const ParameterTargetRegistry& registry, float v) const
{
    if (!parameter.directUid.empty())
        return parameter.directParameter;
    const Target* present = presentTarget(parameter, registry, v);
    return present != nullptr ? present->parameter : 0;
}

// Follows the first link of each parameter to the end of the chain. The index is not checked here
// and has to be valid on entry.
int VorParametersDefinition::resolveFirstLinks(int index) const
{
    // Links are acyclic once loaded, so this ends.
    while (!parameters[static_cast<std::size_t>(index)].links.empty())
        index = static_cast<int>(parameters[static_cast<std::size_t>(index)].links.front());
    return index;
}

// ---- Link properties -------------------------------------------------------------

float VorParametersDefinition::readLinkProperty(const ParameterTargetModulator& modulator, int link,
                                                std::int32_t property)
{
    // Brings each property to a float, choices being divided by their highest index. If that were
    // 4, choice 3 would read as 0.75. The link number is not checked here; computeParameterValue
    // does it before calling.
    switch (property) {
    case kLinkEnabled: return modulator.isLinkEnabled(link) ? 1.0f : 0.0f;
    case kLinkMin: return modulator.getLinkMin(link);
    case kLinkMax: return modulator.getLinkMax(link);
    case kLinkAmount: return modulator.getLinkAmount(link);
    case kLinkPolarity: return static_cast<float>(modulator.getLinkPolarity(link)) / static_cast<float>(kMaxPolarity);
    case kLinkShaper: return static_cast<float>(modulator.getLinkShaper(link)) / static_cast<float>(kMaxShaper);
    case kLinkShaperAmount: return modulator.getLinkShaperAmount(link);
    default: return 0.0f;
    }
}

void VorParametersDefinition::writeLinkProperty(ParameterTargetModulator& modulator, int link, std::int32_t property,
                                                float x)
{
    switch (property) {
    // Strictly above the threshold, so a value exactly on it switches the link off. The display
    // uses the same test.
    case kLinkEnabled: modulator.enableLink(link, x > kSwitchThreshold); break;
    case kLinkMin: modulator.setLinkMin(link, x); break;
    case kLinkMax: modulator.setLinkMax(link, x); break;
    case kLinkAmount: modulator.setLinkAmount(link, x); break;
    // Adding 0.5 rounds to the nearest choice and undoes the division made on reading: with a
    // highest index of 4, 0.75 * 4 + 0.5 = 3.5 is cut to 3. Values outside 0..1 end at the first
    // or last choice.
    case kLinkPolarity: modulator.setLinkMode(link, wholeIndex(x * kMaxPolarity + 0.5f, kMaxPolarity)); break;
    case kLinkShaper: modulator.setLinkShaper(link, wholeIndex(x * kMaxShaper + 0.5f, kMaxShaper)); break;
    case kLinkShaperAmount: modulator.setLinkShaperAmount(link, x); break;
    default: break;
    }
}

// The modulator may be null, since only the polarity and shaper names come from it. Those choices
// are rounded as in writeLinkProperty, so the text matches what applying the value would select.
std::string VorParametersDefinition::displayLinkProperty(const ParameterTargetModulator* modulator,
                                                         std::int32_t property, float v)
{
    switch (property) {
    case kLinkEnabled: return v > kSwitchThreshold ? kOnText : kOffText;
    case kLinkMin:
    case kLinkMax:
    case kLinkAmount:
    case kLinkShaperAmount: return percentText(v);
    case kLinkPolarity:
        return modulator != nullptr ? modulator->getPolarityName(wholeIndex(v * kMaxPolarity + 0.5f, kMaxPolarity))
                                    : std::string();
    case kLinkShaper:
        return modulator != nullptr ? modulator->getShaperName(wholeIndex(v * kMaxShaper + 0.5f, kMaxShaper))
                                    : std::string();
    default: return kUnknownPropertyText;
    }
}

// Defaults in the target's own scale, before the range is undone: the minimum starts at 0 and the
// other known properties at 1. An unknown property gives 0.
float VorParametersDefinition::linkPropertyDefault(std::int32_t property)
{
    if (property < 0 || property >= kNumLinkProperties)
        return 0.0f;
    return property == kLinkMin ? 0.0f : 1.0f;
}

// ---- Values -----------------------------------------------------------------------

float VorParametersDefinition::getParameterDefault(const ParameterTargetRegistry& registry, int index) const
{
    if (!contains(index))
        return 0.0f;
    // Walks down the first links until a parameter has a fixed default. A linked parameter thus
    // takes the default of what it controls unless it has its own. The walk ends because links
    // form no cycle.
    for (;;) {
        const Parameter& parameter = parameters[static_cast<std::size_t>(index)];
        if (parameter.defaultValue >= 0.0f)
            return parameter.defaultValue;
        if (parameter.links.empty())
            break;
        index = static_cast<int>(parameter.links.front());
    }
    const Parameter& parameter = parameters[static_cast<std::size_t>(index)];
    // No value is at hand here, so the target is chosen as for the start of the engine range.
    const Target* present = presentTarget(parameter, registry, 0.0f);
    if (present == nullptr)
        return 0.0f;
    const Target& target = *present;
    ParameterTargetModule* module = targetModule(target, registry);
    if (module == nullptr)
        return 0.0f;
    // The module's default is a target value: read back through the range like any other.
    const float targetDefault = target.link < 0 ? module->getParameterDefault(target.parameter)
                                                : linkPropertyDefault(target.parameter);
    // For example, a module default of 0.5 on a target with low 0, high 1, x1 0 and x2 0.5 gives
    // an engine default of 0.25.
    return target.inverse(targetDefault);
}

float VorParametersDefinition::computeParameterValue(const ParameterTargetRegistry& registry,
                                                     const ParameterValueArray& values, int index) const
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return 0.0f;
    // A linked parameter takes the stored value of its first link and does not ask any module, so
    // the answer is as fresh as that array entry.
    if (!parameter->links.empty())
        return values.get(parameter->links.front());
    // The first target whose module can be reached supplies the value. The others are not compared
    // with it, even if their modules hold something different.
    for (const auto& target : parameter->targets) {
        ParameterTargetModule* module = targetModule(target, registry);
        if (module == nullptr)
            continue;
        if (target.link < 0)
            return target.inverse(module->getParameter(target.parameter));
        ParameterTargetModulator* modulator = targetModulator(target, registry);
        if (modulator == nullptr)
            continue;
        // A link or property number outside the modulator's range reads as 0, which is still
        // converted through the target range.
        const bool known = target.link < modulator->getNumLinks() && target.parameter >= 0
            && target.parameter < kNumLinkProperties;
        return target.inverse(known ? readLinkProperty(*modulator, target.link, target.parameter) : 0.0f);
    }
    return 0.0f;
}

void VorParametersDefinition::updateParameterValue(const ParameterTargetRegistry& registry, ParameterValueArray& values,
                                                   int index) const
{
    if (contains(index))
        values.set(index, computeParameterValue(registry, values, index));
}

void VorParametersDefinition::updateAllParameterValues(const ParameterTargetRegistry& registry,
                                                       ParameterValueArray& values) const
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        updateParameterValue(registry, values, static_cast<int>(i));
}

// The central write path. It may call itself for links and for the "also apply" list; the first
// ends because links have no cycle, the second because of the busy mark. Modules are written
// before the value is stored and the change is announced last, so a reader woken by the changed
// flag finds the new value.
void VorParametersDefinition::applyParameterValue(const ParameterTargetRegistry& registry, ParameterValueArray& values,
                                                  int index, float value)
{
    if (!contains(index) || !values.contains(index))
        return;
    const Parameter& parameter = parameters[static_cast<std::size_t>(index)];
    const auto bit = static_cast<std::size_t>(index);

    if (value >= kTriggerThreshold && parameter.isTrigger) {
        // The bit is set before the flag is raised with release order, so a collector that sees
        // the flag also finds the bit.
        triggeredSet.set(bit);
        triggeredFlag.store(true, std::memory_order_release);
    }

    if (!parameter.links.empty()) {
        // Each linked parameter receives the unchanged engine value and converts it with its own
        // target ranges.
        for (const std::uint32_t link : parameter.links)
            applyParameterValue(registry, values, static_cast<int>(link), value);
    } else {
        for (const auto& target : parameter.targets) {
            ParameterTargetModule* module = targetModule(target, registry);
            if (module == nullptr)
                continue;
            // All targets are written, also those whose range does not hold the value: they
            // receive their low or high end. With two targets on 0..0.5 and 0.5..1, a value of 0.8
            // puts the first at its high end and the second at 60 percent of its way.
            const float x = target.forward(value);
            if (target.link < 0) {
                module->setParameter(target.parameter, x);
                continue;
            }
            ParameterTargetModulator* modulator = targetModulator(target, registry);
            if (modulator != nullptr && target.link < modulator->getNumLinks())
                writeLinkProperty(*modulator, target.link, target.parameter, x);
        }
    }

    // Relations marked for the end of an edit are left out here; endParameterEdit queues them.
    for (const auto& relation : parameter.relations)
        if (!relation.endEdit)
            queueRelation(relation);

    // Stored before the "pa" list runs, so a parameter re-applied from it sees this value.
    values.set(index, value);
    // The mark breaks loops in these lists, which may point back. If A lists B and B lists A,
    // applying A applies B, which applies A once more; A then finds its mark up and goes no
    // further. The mark has to come down after the loop, or the list would never run again.
    if (!parameter.alsoApply.empty() && !parameter.busy.exchange(true)) {
        for (const std::int32_t other : parameter.alsoApply)
            applyParameterValue(registry, values, other, values.get(other));
        parameter.busy.set(false);
    }

    changedSet.set(bit);
    changedFlag.store(true, std::memory_order_release);
}

// Spreads the texts evenly over 0..1 and picks the nearest. With three texts the last index is 2,
// so 0.2 gives 0.4 + 0.5 = 0.9, the first text, and 0.3 gives 1.1, the second. The list must not
// be empty.
std::string VorParametersDefinition::getDisplayText(const Parameter& parameter, float v)
{
    const auto last = static_cast<std::int32_t>(parameter.displayTexts.size()) - 1;
    return parameter.displayTexts[static_cast<std::size_t>(wholeIndex(v * static_cast<float>(last) + 0.5f, last))];
}

std::string VorParametersDefinition::getParameterDisplay(const ParameterTargetRegistry& registry,
                                                         const ParameterValueArray& values, int index,
                                                         float value) const
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return {};
    // The value is passed on unchanged, so the marker for "current value" then means the current
    // value of the linked parameter.
    if (!parameter->links.empty())
        return getParameterDisplay(registry, values, static_cast<int>(parameter->links.front()), value);

    const bool current = value == kCurrentValue;
    float v = current ? values.get(index) : value;
    ParameterTargetModule* module = getTargetModule(*parameter, registry, v);
    // Without a module the display is empty, even when the parameter has texts of its own.
    if (module == nullptr)
        return {};

    const Target* first = parameter->targets.empty() ? nullptr : &parameter->targets.front();
    // The first target decides whether the parameter shows a link property. For the current value
    // the modulator is read again instead of trusting the array.
    if (first != nullptr && first->link >= 0) {
        if (current)
            v = computeParameterValue(registry, values, index);
        return displayLinkProperty(targetModulator(*first, registry), first->parameter, v);
    }
    if (!parameter->displayTexts.empty())
        return getDisplayText(*parameter, v);

    // The range of the target that holds the value maps it, as when it is applied.
    const Target* range = first;
    if (parameter->directUid.empty()) {
        if (const Target* present = presentTarget(*parameter, registry, v))
            range = present;
    }
    const std::int32_t moduleParameter = getTargetParameterIndex(*parameter, registry, v);
    // The current value is taken from the module, already in the module's scale. A given value is
    // an engine value and has to pass through the range first, or the text would describe another
    // setting than the one applied.
    float x = value;
    if (current)
        x = module->getParameter(moduleParameter);
    else if (range != nullptr)
        x = range->forward(value);
    return module->getParameterDisplay(moduleParameter, x) + parameter->unit;
}

float VorParametersDefinition::getParameterValueFromText(const ParameterTargetRegistry& registry, int index,
                                                         const std::string& text) const
{
    if (contains(index)) {
        // The text is interpreted by the parameter at the end of the first-link chain, which is
        // the one with targets.
        const Parameter& parameter = parameters[static_cast<std::size_t>(resolveFirstLinks(index))];
        if (const Target* present = presentTarget(parameter, registry, 0.0f)) {
            ParameterTargetModule* module = targetModule(*present, registry);
            // A link property has no text conversion in the module, so it falls through to the
            // percent reading below.
            if (module != nullptr && present->link < 0)
                return present->inverse(module->getNormalizedValueFromText(present->parameter, text));
        }
    }
    // A typed whole number in percent.
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long typed = std::strtoll(begin, &end, 10);
    // An unmoved end pointer means no digits were found. Otherwise reading stops at the first
    // character that does not fit, so "50 %" gives 50 and "12.7" gives 12.
    if (end == begin)
        return 0.0f;
    return std::clamp(static_cast<float>(typed) * kTypedPercent, 0.0f, 1.0f);
}

// A switch outranks a step count from the description, which in turn outranks the module's answer.
std::int32_t VorParametersDefinition::getParameterNumSteps(const ParameterTargetRegistry& registry, int index) const
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return kUnknownSteps;
    if (parameter->isSwitch)
        return kSwitchSteps;
    if (parameter->steps != kUnknownSteps)
        return parameter->steps;
    ParameterTargetModule* module = getTargetModule(*parameter, registry, 0.0f);
    if (module == nullptr)
        return kUnknownSteps;
    return module->getParameterNumSteps(getTargetParameterIndex(*parameter, registry, 0.0f));
}

// The parameter's own name comes first, then the name of its first link, then that of the module
// parameter it controls. A target that is a link property has no such name and gives an empty
// text.
std::string VorParametersDefinition::getParameterDisplayName(const ParameterTargetRegistry& registry, int index) const
{
    std::string name = getParameterName(index);
    if (!name.empty())
        return name;
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return {};
    if (!parameter->links.empty())
        return getParameterDisplayName(registry, static_cast<int>(parameter->links.front()));
    if (const Target* present = presentTarget(*parameter, registry, 0.0f)) {
        ParameterTargetModule* module = present->link < 0 ? targetModule(*present, registry) : nullptr;
        return module != nullptr ? module->getParameterName(present->parameter) : std::string();
    }
    if (!parameter->directUid.empty()) {
        if (ParameterTargetModule* module = getTargetModule(*parameter, registry, 0.0f))
            return module->getParameterName(parameter->directParameter);
    }
    return {};
}

// Passes the start of an edit to each module parameter behind this one. Link properties are
// skipped, as the edit hooks exist for module parameters only. Each begin needs a matching
// endParameterEdit, which walks the same links and targets.
void VorParametersDefinition::beginParameterEdit(const ParameterTargetRegistry& registry, int index)
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return;
    if (!parameter->links.empty()) {
        for (const std::uint32_t link : parameter->links)
            beginParameterEdit(registry, static_cast<int>(link));
        return;
    }
    for (const auto& target : parameter->targets) {
        if (target.link >= 0)
            continue;
        if (ParameterTargetModule* module = targetModule(target, registry))
            module->beginParameterEdit(target.parameter);
    }
}

void VorParametersDefinition::endParameterEdit(const ParameterTargetRegistry& registry, int index)
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return;
    if (!parameter->links.empty()) {
        for (const std::uint32_t link : parameter->links)
            endParameterEdit(registry, static_cast<int>(link));
    } else {
        for (const auto& target : parameter->targets) {
            if (target.link >= 0)
                continue;
            if (ParameterTargetModule* module = targetModule(target, registry))
                module->endParameterEdit(target.parameter);
        }
    }
    // Comes after the modules have been told. Linked parameters have already queued their own
    // end-of-edit relations through the recursion above.
    queueRelations(index, true);
}

// ---- Run-time sets --------------------------------------------------------------------

void VorParametersDefinition::queueRelation(const Relation& relation)
{
    // There is one slot for each destination, so a later relation to the same parameter replaces
    // one still waiting.
    if (relation.destination >= numPendingSlots)
        return;
    // Mode and delay share one 64-bit word, so a reader cannot pair the mode of one relation with
    // the delay of another. The slot is written before the flag that announces it.
    pendingSlots[relation.destination].store(packSlot(relation.mode, relation.delay), std::memory_order_release);
    pendingFlag.store(true, std::memory_order_release);
}

void VorParametersDefinition::queueRelations(int index, bool endEdit)
{
    const Parameter* parameter = parameterAt(index);
    if (parameter == nullptr)
        return;
    for (const auto& relation : parameter->relations)
        if (relation.endEdit == endEdit)
            queueRelation(relation);
}

void VorParametersDefinition::collectTriggers()
{
    // The plain load spares the costlier exchange when nothing was triggered. The flag is lowered
    // before the bits are taken: a trigger arriving during the walk raises it again and is picked
    // up by this call or the next, whereas lowering it afterwards could hide that trigger.
    if (!triggeredFlag.load(std::memory_order_relaxed) || !triggeredFlag.exchange(false, std::memory_order_acq_rel))
        return;
    bool moved = false;
    for (std::size_t word = 0; word < triggeredSet.wordCount(); ++word) {
        const std::uint64_t bits = triggeredSet.take(word);
        if (bits != 0) {
            // Added to the bits already there, so resets not yet handled are kept.
            resetSet.add(word, bits);
            moved = true;
        }
    }
    if (moved)
        resetFlag.store(true, std::memory_order_release);
}

// Announces a change without applying a value. As in applyParameterValue, the bit goes in before
// the flag.
void VorParametersDefinition::markParameterChanged(int index)
{
    if (!contains(index))
        return;
    changedSet.set(static_cast<std::size_t>(index));
    changedFlag.store(true, std::memory_order_release);
}

void VorParametersDefinition::clearPendingRelations()
{
    // Every slot, not only when the flag is up: a walk may have lowered it meanwhile.
    pendingFlag.store(false, std::memory_order_release);
    for (std::size_t i = 0; i < numPendingSlots; ++i)
        pendingSlots[i].store(0, std::memory_order_release);
}

// Only looks: the slot keeps its content. Both halves come from a single load and so belong to the
// same relation.
VorParametersDefinition::PendingRelation VorParametersDefinition::getPendingRelation(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= numPendingSlots)
        return {};
    const std::uint64_t slot = pendingSlots[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
    return { static_cast<std::uint32_t>(slot & kSlotModeMask), static_cast<std::uint32_t>(slot >> kSlotDelayShift) };
}

// ---- Module caches ----------------------------------------------------------------------

void VorParametersDefinition::resolveTargets(const ParameterTargetRegistry& registry)
{
    // Starts from a clean state: changes, triggers, resets and relations still waiting are dropped
    // before the caches are filled.
    changedSet.clear();
    triggeredSet.clear();
    resetSet.clear();
    for (std::size_t i = 0; i < numPendingSlots; ++i)
        pendingSlots[i].store(0, std::memory_order_release);
    changedFlag.store(false, std::memory_order_release);
    pendingFlag.store(false, std::memory_order_release);
    triggeredFlag.store(false, std::memory_order_release);
    resetFlag.store(false, std::memory_order_release);

    for (std::size_t word = 0; word < automatableCache.wordCount(); ++word) {
        std::uint64_t bits = 0;
        for (std::size_t bit = 0; bit < AtomicBitSet::kWordBits; ++bit) {
            // Bit b of word w stands for parameter w * kWordBits + b. The last word may reach past
            // the list, and its surplus bits stay 0.
            const std::size_t index = word * AtomicBitSet::kWordBits + bit;
            if (index < parameters.size() && JsonParametersDescription::isParameterAutomatable(static_cast<int>(index)))
                bits |= std::uint64_t { 1 } << bit;
        }
        automatableCache.store(word, bits);
    }
    // Raised after the last word is stored, so that a reader that sees it does not meet a
    // half-filled cache.
    automatableCacheFilled.store(true, std::memory_order_release);
    resolveMissingTargets(registry);
}

// Fills the gaps only, since targets already resolved answer from their cache. It can therefore be
// repeated after modules were added, without disturbing waiting changes. Linked parameters are
// skipped because their work is done by the parameters they point to.
void VorParametersDefinition::resolveMissingTargets(const ParameterTargetRegistry& registry)
{
    for (const auto& parameter : parameters) {
        if (!parameter.links.empty())
            continue;
        for (const auto& target : parameter.targets) {
            ParameterTargetModule* module = targetModule(target, registry);
            // For a module that is no modulator this stores null again, which changes nothing.
            if (module != nullptr && target.modulator.get() == nullptr)
                target.modulator.set(module->asModulator());
        }
        getTargetModule(parameter, registry, 0.0f);
    }
}

// Lowering the automatable flag sends those queries back to the description until resolveTargets
// runs again. Module pointers are looked up anew when next needed.
void VorParametersDefinition::clearModuleCaches()
{
    for (const auto& parameter : parameters) {
        for (const auto& target : parameter.targets) {
            target.module.set(nullptr);
            target.modulator.set(nullptr);
        }
        parameter.cachedModule.set(nullptr);
    }
    automatableCacheFilled.store(false, std::memory_order_release);
}

void VorParametersDefinition::invalidateTargets() { clearModuleCaches(); }

// Clears each cached pointer to this module and leaves the others alone. The pointer is only
// compared, never followed. The registry should already have stopped returning the module, or the
// next lookup would cache it again.
void VorParametersDefinition::forgetModule(const ParameterTargetModule* module)
{
    if (module == nullptr)
        return;
    for (const auto& parameter : parameters) {
        for (const auto& target : parameter.targets) {
            // A cached modulator always belongs to the target's cached module.
            if (target.module.get() == module) {
                target.module.set(nullptr);
                target.modulator.set(nullptr);
            }
        }
        if (parameter.cachedModule.get() == module)
            parameter.cachedModule.set(nullptr);
    }
}
