/*
 * Maps a modulation value onto a list of numbers. parseMapping turns the mapping text and step
 * count into a new list and publishes it through an atomic pointer; a voice's getOutputValue calls
 * map, which counts itself as a reader, loads the pointer and picks or interpolates an entry. The
 * old list is freed only after the pointer has been swapped and the reader count has been seen at
 * zero. setSteps and setMapping merely store their argument, so parseMapping has to follow before
 * map sees the change, whereas setInterpolating acts on the next read.
 */
#include "engine/modules/modulators/VorDiscreteValueMapper.h"

#include "framework/platform/SpinPause.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Vor {
namespace {

constexpr std::size_t kMinEntries = 2;
namespace VorDiscreteValueMapperHelpers {
constexpr float kRounding = 0.5f;
} // namespace VorDiscreteValueMapperHelpers
constexpr const char* kLogPrefix = "[value mapper] ";

} // namespace

VorDiscreteValueMapper::VorDiscreteValueMapper(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), mapperSettings(std::make_unique<VorDiscreteValueMapperSettings>())
{
    settings = mapperSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base class, so the inherited pointer is cleared first and does
// not dangle while the base is torn down.
VorDiscreteValueMapper::~VorDiscreteValueMapper() { settings = nullptr; }

const VorPluginInfo* VorDiscreteValueMapper::getPluginInfo() { return builtInRecord<VorDiscreteValueMapper>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorDiscreteValueMapper::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorParameterTable& VorDiscreteValueMapper::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = { row("Value") };
    static_assert(std::size(kRows) == kNumParameters - kValue, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kValue, kRows);
    return kTable;
}

// ---- Settings

VorDiscreteValueMapper::VorDiscreteValueMapperSettings::VorDiscreteValueMapperSettings() { parseMapping(); }

// Publishing null waits for readers still inside and frees the last list.
VorDiscreteValueMapper::VorDiscreteValueMapperSettings::~VorDiscreteValueMapperSettings() { publish(nullptr); }

void VorDiscreteValueMapper::VorDiscreteValueMapperSettings::publish(const Values* next)
{
    // The exchange must come before the wait. With sequentially consistent operations on both
    // atomics, either this thread sees the reader's raised count or the reader loads the new
    // pointer; a weaker order could allow neither, and the list would be deleted in use.
    const Values* previous = published.exchange(next, std::memory_order_seq_cst);
    while (readers.load(std::memory_order_seq_cst) != 0)
        Vudarar::spinPause();
    delete previous;
}

// On an error `values` may already hold the entries before the bad one, so the caller has to
// discard it. `steps` must be positive here, as it is the divisor.
std::string VorDiscreteValueMapper::VorDiscreteValueMapperSettings::parseInto(Values& values) const
{
    picojson::value parsed;
    const std::string error = picojson::parse(parsed, mapping);
    if (!error.empty())
        return error;
    if (!parsed.is<picojson::array>())
        return "Not an array";
    const auto& entries = parsed.get<picojson::array>();
    if (entries.size() < kMinEntries)
        return "Array needs more elements";
    values.reserve(entries.size());
    for (const auto& entry : entries) {
        if (!entry.is<std::int64_t>())
            return "Value is not int";
        // With 4 steps, 1, 2, 3, 4 become 0.25, 0.5, 0.75, 1. Nothing is clamped: an entry of 5
        // gives 1.25.
        values.push_back(static_cast<float>(entry.get<std::int64_t>()) / static_cast<float>(steps));
    }
    return std::string();
}

std::string VorDiscreteValueMapper::VorDiscreteValueMapperSettings::parseMapping()
{
    if (steps <= 0)
        steps = kDefaultSteps;
    auto values = std::make_unique<Values>();
    const std::string error = parseInto(*values);
    if (!error.empty()) {
        std::fprintf(stderr, "%smapping \"%s\" refused (%s); \"%s\" used\n", kLogPrefix, mapping.c_str(),
                     error.c_str(), kDefaultMapping);
        setInterpolating(false);
        // The refused text is overwritten, so a later getState stores the default mapping.
        mapping = kDefaultMapping;
        // A fresh list, because the failed parse may have filled part of the first one.
        values = std::make_unique<Values>();
        parseInto(*values);
    }
    // Ownership passes to the atomic pointer; a later publish deletes the list.
    publish(values.release());
    return error;
}

float VorDiscreteValueMapper::VorDiscreteValueMapperSettings::map(float x) const
{
    // Counting comes before the load; the other way round, the list could be freed between the
    // two.
    readers.fetch_add(1, std::memory_order_seq_cst);
    const Values* values = published.load(std::memory_order_seq_cst);
    float result = 0.0f;
    if (values != nullptr && !values->empty()) {
        const std::size_t n = values->size();
        // For the default list, x = 0.4 gives s = 1.2. Stepping takes index 1 and returns 0.5;
        // interpolating returns 0.5 + 0.25 × 0.2 = 0.55.
        float s = x * static_cast<float>(n - 1);
        // NaN, negatives and values past the end (infinity too) are pinned before the cast.
        const float last = static_cast<float>(n - 1);
        if (!(s >= 0.0f))
            s = 0.0f;
        else if (s > last)
            s = last;
        if (!isInterpolating()) {
            const auto index = static_cast<std::size_t>(s + VorDiscreteValueMapperHelpers::kRounding);
            result = (*values)[std::min(index, n - 1)];
        } else {
            const auto index = std::min(static_cast<std::size_t>(s), n - 1);
            const float y = (*values)[index];
            // The last entry has no successor, so it is returned as it is.
            result = index >= n - 1 ? y : y + ((*values)[index + 1] - y) * (s - static_cast<float>(index));
        }
    }
    readers.fetch_sub(1, std::memory_order_seq_cst);
    return result;
}

std::vector<float> VorDiscreteValueMapper::VorDiscreteValueMapperSettings::getMappedValues() const
{
    // Counted as a reader like `map`, so a list replaced meanwhile is not freed under the copy.
    readers.fetch_add(1, std::memory_order_seq_cst);
    const Values* values = published.load(std::memory_order_seq_cst);
    Values copy = values != nullptr ? *values : Values {};
    readers.fetch_sub(1, std::memory_order_seq_cst);
    return copy;
}

const Vudarar::SettingsTable<VorDiscreteValueMapper::VorDiscreteValueMapperSettings>&
VorDiscreteValueMapper::VorDiscreteValueMapperSettings::table()
{
    using S = VorDiscreteValueMapperSettings;
    using Table = Vudarar::SettingsTable<S>;
    static const Table rows = {
        Table::integer(kStepsKey, &S::steps, kDefaultSteps, Vudarar::IntegerRule::Exact),
        Table::text(kMappingKey, &S::mapping, kDefaultMapping),
        Table::flag(kInterpolateKey, &S::interpolate, false),
    };
    return rows;
}

void VorDiscreteValueMapper::VorDiscreteValueMapperSettings::getState(picojson::value& value) { table().write(*this, value); }

bool VorDiscreteValueMapper::VorDiscreteValueMapperSettings::setState(const picojson::value& value)
{
    table().reset(*this);
    table().read(*this, value);
    parseMapping();
    return true;
}

void VorDiscreteValueMapper::VorDiscreteValueMapperSettings::resetToDefaults()
{
    table().reset(*this);
    parseMapping();
}

// ---- Voice

float VorDiscreteValueMapper::Voice::getOutputValue(int output)
{
    if (output != 0)
        return 0.0f;
    return static_cast<VorDiscreteValueMapper*>(module)->getMapperSettings().map(getModulationValue(kValue));
}

} // namespace Vor
