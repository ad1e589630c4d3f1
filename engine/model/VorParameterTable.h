#pragma once
// A module kind's own parameters, one row per parameter after its base's, written by name:
// `row("Release").byDefault(0.25f).shownAs(&formatRelease)`; VorPlugin answers names, defaults, texts,
// steps, ranges and normalisation from it, then from its base's rows (the instrument from its own,
// rows of VorInstrument). Constant once built; read on any thread.

#include "framework/events/ParameterFormatters.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

class VorPlugin;

// How a row's value is shown: as the base shows it (a percentage), as ON/OFF, as one of a
// list of names, by a text function of the value alone, or by the kind's own function.
enum class VorParameterDisplay { kBase, kOnOff, kChoices, kValueText, kFunction };

// A row of parameters of a `Module` (VorPlugin for every module kind).
template <typename Module>
class VorParameterRowOf {
public:
    using DisplayFunction = std::string (*)(Module& module, int index, float value);
    using ValueTextFunction = std::string (*)(float value);
    using RangeFunction = std::pair<float, float> (*)(Module& module, int index);
    using NormalizeFunction = float (*)(Module& module, int index, float value);
    // A name the module gives the parameter; an empty answer leaves the row's own name.
    using NameFunction = std::string (*)(Module& module, int index);
    // The position in a names list a value stands for.
    using ChoiceFunction = int (*)(float value);

    // The range a row without one reports (the framework's).
    static constexpr float kDefaultRangeLow = 0.0f;
    static constexpr float kDefaultRangeHigh = 100.0f;

    constexpr explicit VorParameterRowOf(const char* name) : name(name) {}

    // The same row under another name: a shared row written once, named per parameter.
    constexpr VorParameterRowOf named(const char* rowName) const
    {
        VorParameterRowOf copy = *this;
        copy.name = rowName;
        return copy;
    }
    // Named by the module where `function` answers, else by the row's name.
    constexpr VorParameterRowOf namedBy(NameFunction function) const
    {
        VorParameterRowOf copy = *this;
        copy.nameFunction = function;
        return copy;
    }
    // The default as a normalised value (0 unless given).
    constexpr VorParameterRowOf byDefault(float normalised) const
    {
        VorParameterRowOf copy = *this;
        copy.defaultValue = normalised;
        return copy;
    }
    constexpr VorParameterRowOf steps(int count) const
    {
        VorParameterRowOf copy = *this;
        copy.numSteps = count;
        return copy;
    }
    constexpr VorParameterRowOf onOff() const
    {
        VorParameterRowOf copy = *this;
        copy.display = VorParameterDisplay::kOnOff;
        return copy;
    }
    // `names[choice(value)]`, the position held within the list.
    template <std::size_t N>
    constexpr VorParameterRowOf choices(const char* const (&list)[N], ChoiceFunction choice) const
    {
        VorParameterRowOf copy = *this;
        copy.display = VorParameterDisplay::kChoices;
        copy.names = list;
        copy.numNames = static_cast<int>(N);
        copy.choiceOf = choice;
        return copy;
    }
    constexpr VorParameterRowOf shownAs(ValueTextFunction function) const
    {
        VorParameterRowOf copy = *this;
        copy.display = VorParameterDisplay::kValueText;
        copy.valueText = function;
        return copy;
    }
    constexpr VorParameterRowOf shownBy(DisplayFunction function) const
    {
        VorParameterRowOf copy = *this;
        copy.display = VorParameterDisplay::kFunction;
        copy.displayFunction = function;
        return copy;
    }
    constexpr VorParameterRowOf range(float low, float high) const
    {
        VorParameterRowOf copy = *this;
        copy.rangeLow = low;
        copy.rangeHigh = high;
        return copy;
    }
    constexpr VorParameterRowOf rangedBy(RangeFunction function) const
    {
        VorParameterRowOf copy = *this;
        copy.rangeFunction = function;
        return copy;
    }
    constexpr VorParameterRowOf normalizedBy(NormalizeFunction function) const
    {
        VorParameterRowOf copy = *this;
        copy.normalizeFunction = function;
        return copy;
    }

    const char* name;
    NameFunction nameFunction = nullptr;
    float defaultValue = 0.0f;
    int numSteps = 0;
    VorParameterDisplay display = VorParameterDisplay::kBase;
    const char* const* names = nullptr;
    int numNames = 0;
    ChoiceFunction choiceOf = nullptr;
    ValueTextFunction valueText = nullptr;
    DisplayFunction displayFunction = nullptr;
    float rangeLow = kDefaultRangeLow;
    float rangeHigh = kDefaultRangeHigh;
    RangeFunction rangeFunction = nullptr;
    NormalizeFunction normalizeFunction = nullptr;
};

using VorParameterRow = VorParameterRowOf<VorPlugin>;

template <typename Module = VorPlugin>
constexpr VorParameterRowOf<Module> row(const char* name)
{
    return VorParameterRowOf<Module>(name);
}

// Rows held by value: a base's rows with the rows of the base that continues it, joined at
// compile time (`static constexpr auto kRows = joinRows(VorPlugin::kBaseRows, kOwnRows);`).
template <std::size_t N>
struct VorParameterRows {
    VorParameterRow rows[N];
};

namespace VorParameterRowsDetail {
template <std::size_t N, std::size_t M, std::size_t... Base, std::size_t... Own>
constexpr VorParameterRows<sizeof...(Base) + M> join(const VorParameterRow (&base)[N], const VorParameterRow (&own)[M],
                                                     std::index_sequence<Base...>, std::index_sequence<Own...>)
{
    return { { base[Base]..., own[Own]... } };
}
} // namespace VorParameterRowsDetail

// The first `Kept` rows of `base`, then `own`: for a base whose own rows start inside its base's.
template <std::size_t Kept, std::size_t N, std::size_t M>
constexpr VorParameterRows<Kept + M> joinFirstRows(const VorParameterRow (&base)[N], const VorParameterRow (&own)[M])
{
    static_assert(Kept <= N, "keeps no more rows than the base has");
    return VorParameterRowsDetail::join(base, own, std::make_index_sequence<Kept> {}, std::make_index_sequence<M> {});
}

// All of `base`'s rows, then `own`.
template <std::size_t N, std::size_t M>
constexpr VorParameterRows<N + M> joinRows(const VorParameterRow (&base)[N], const VorParameterRow (&own)[M])
{
    return joinFirstRows<N>(base, own);
}

template <typename Module>
class VorParameterTableOf {
public:
    using Row = VorParameterRowOf<Module>;

    constexpr VorParameterTableOf() = default;
    // Row i stands for parameter first + i.
    template <std::size_t N>
    constexpr VorParameterTableOf(int first, const Row (&rows)[N]) : first(first), rows(rows), count(static_cast<int>(N))
    {
    }

    // The row of parameter `index`, or null outside the table.
    constexpr const Row* find(int index) const
    {
        return index >= first && index < first + count ? &rows[index - first] : nullptr;
    }
    constexpr int getFirst() const { return first; }
    constexpr int getEnd() const { return first + count; }

    // A kind's member function as a row's: `&VorParameterTable::member<VorADSR, &VorADSR::timeText>`.
    // The kind's rows are only ever asked of a module of that kind.
    template <typename Kind, std::string (Kind::*Function)(int, float)>
    static std::string member(Module& module, int index, float value)
    {
        return (static_cast<Kind&>(module).*Function)(index, value);
    }
    template <typename Kind, std::string (Kind::*Function)(int)>
    static std::string memberName(Module& module, int index)
    {
        return (static_cast<Kind&>(module).*Function)(index);
    }
    template <typename Kind, std::pair<float, float> (Kind::*Function)(int)>
    static std::pair<float, float> memberRange(Module& module, int index)
    {
        return (static_cast<Kind&>(module).*Function)(index);
    }
    template <typename Kind, float (Kind::*Function)(int, float)>
    static float memberNormalize(Module& module, int index, float value)
    {
        return (static_cast<Kind&>(module).*Function)(index, value);
    }

    // ---- A row's answers for `module`.
    static std::string nameOf(const Row& row, Module& module, int index)
    {
        if (row.nameFunction != nullptr) {
            std::string name = row.nameFunction(module, index);
            if (!name.empty())
                return name;
        }
        return row.name;
    }
    static std::pair<float, float> rangeOf(const Row& row, Module& module, int index)
    {
        if (row.rangeFunction != nullptr)
            return row.rangeFunction(module, index);
        return { row.rangeLow, row.rangeHigh };
    }
    // The row's text of `value`; nothing where the row shows the value as the base does.
    static std::optional<std::string> textOf(const Row& row, Module& module, int index, float value)
    {
        switch (row.display) {
        case VorParameterDisplay::kOnOff:
            return Vudarar::formatOnOff(value);
        case VorParameterDisplay::kChoices:
            return std::string(row.names[std::clamp(row.choiceOf(value), 0, row.numNames - 1)]);
        case VorParameterDisplay::kValueText:
            return row.valueText(value);
        case VorParameterDisplay::kFunction:
            return row.displayFunction(module, index, value);
        case VorParameterDisplay::kBase:
            break;
        }
        return std::nullopt;
    }

private:
    int first = 0;
    const Row* rows = nullptr;
    int count = 0;
};

using VorParameterTable = VorParameterTableOf<VorPlugin>;
