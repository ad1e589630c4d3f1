#pragma once
// A module kind's own parameters, one row per parameter after its base's, written by name:
// `row("Release").byDefault(0.25f).shownAs(&formatRelease)`; VorPlugin answers names, defaults, texts,
// steps, ranges and normalisation from it, then from its base's rows. Constant once built; any thread.

#include <cstddef>
#include <string>
#include <utility>

class VorPlugin;

// How a row's value is shown: as the base shows it (a percentage), as ON/OFF, as one of a
// list of names, by a text function of the value alone, or by the kind's own function.
enum class VorParameterDisplay { kBase, kOnOff, kChoices, kValueText, kFunction };

class VorParameterRow {
public:
    using DisplayFunction = std::string (*)(VorPlugin& module, int index, float value);
    using ValueTextFunction = std::string (*)(float value);
    using RangeFunction = std::pair<float, float> (*)(VorPlugin& module, int index);
    using NormalizeFunction = float (*)(VorPlugin& module, int index, float value);
    // A name the module gives the parameter; an empty answer leaves the row's own name.
    using NameFunction = std::string (*)(VorPlugin& module, int index);
    // The position in a names list a value stands for.
    using ChoiceFunction = int (*)(float value);

    // The range a row without one reports (the framework's).
    static constexpr float kDefaultRangeLow = 0.0f;
    static constexpr float kDefaultRangeHigh = 100.0f;

    constexpr explicit VorParameterRow(const char* name) : name(name) {}

    // The same row under another name: a shared row written once, named per parameter.
    constexpr VorParameterRow named(const char* rowName) const
    {
        VorParameterRow copy = *this;
        copy.name = rowName;
        return copy;
    }
    // Named by the module where `function` answers, else by the row's name.
    constexpr VorParameterRow namedBy(NameFunction function) const
    {
        VorParameterRow copy = *this;
        copy.nameFunction = function;
        return copy;
    }
    // The default as a normalised value (0 unless given).
    constexpr VorParameterRow byDefault(float normalised) const
    {
        VorParameterRow copy = *this;
        copy.defaultValue = normalised;
        return copy;
    }
    constexpr VorParameterRow steps(int count) const
    {
        VorParameterRow copy = *this;
        copy.numSteps = count;
        return copy;
    }
    constexpr VorParameterRow onOff() const
    {
        VorParameterRow copy = *this;
        copy.display = VorParameterDisplay::kOnOff;
        return copy;
    }
    // `names[choice(value)]`, the position held within the list.
    template <std::size_t N>
    constexpr VorParameterRow choices(const char* const (&list)[N], ChoiceFunction choice) const
    {
        VorParameterRow copy = *this;
        copy.display = VorParameterDisplay::kChoices;
        copy.names = list;
        copy.numNames = static_cast<int>(N);
        copy.choiceOf = choice;
        return copy;
    }
    constexpr VorParameterRow shownAs(ValueTextFunction function) const
    {
        VorParameterRow copy = *this;
        copy.display = VorParameterDisplay::kValueText;
        copy.valueText = function;
        return copy;
    }
    constexpr VorParameterRow shownBy(DisplayFunction function) const
    {
        VorParameterRow copy = *this;
        copy.display = VorParameterDisplay::kFunction;
        copy.displayFunction = function;
        return copy;
    }
    constexpr VorParameterRow range(float low, float high) const
    {
        VorParameterRow copy = *this;
        copy.rangeLow = low;
        copy.rangeHigh = high;
        return copy;
    }
    constexpr VorParameterRow rangedBy(RangeFunction function) const
    {
        VorParameterRow copy = *this;
        copy.rangeFunction = function;
        return copy;
    }
    constexpr VorParameterRow normalizedBy(NormalizeFunction function) const
    {
        VorParameterRow copy = *this;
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

constexpr VorParameterRow row(const char* name) { return VorParameterRow(name); }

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

class VorParameterTable {
public:
    constexpr VorParameterTable() = default;
    // Row i stands for parameter first + i.
    template <std::size_t N>
    constexpr VorParameterTable(int first, const VorParameterRow (&rows)[N])
        : first(first), rows(rows), count(static_cast<int>(N))
    {
    }

    // The row of parameter `index`, or null outside the table.
    constexpr const VorParameterRow* find(int index) const
    {
        return index >= first && index < first + count ? &rows[index - first] : nullptr;
    }
    constexpr int getFirst() const { return first; }
    constexpr int getEnd() const { return first + count; }

    // A kind's member function as a row's: `&VorParameterTable::member<VorADSR, &VorADSR::timeText>`.
    // The kind's rows are only ever asked of a module of that kind.
    template <typename Module, std::string (Module::*Function)(int, float)>
    static std::string member(VorPlugin& module, int index, float value)
    {
        return (static_cast<Module&>(module).*Function)(index, value);
    }
    template <typename Module, std::string (Module::*Function)(int)>
    static std::string memberName(VorPlugin& module, int index)
    {
        return (static_cast<Module&>(module).*Function)(index);
    }
    template <typename Module, std::pair<float, float> (Module::*Function)(int)>
    static std::pair<float, float> memberRange(VorPlugin& module, int index)
    {
        return (static_cast<Module&>(module).*Function)(index);
    }
    template <typename Module, float (Module::*Function)(int, float)>
    static float memberNormalize(VorPlugin& module, int index, float value)
    {
        return (static_cast<Module&>(module).*Function)(index, value);
    }

private:
    int first = 0;
    const VorParameterRow* rows = nullptr;
    int count = 0;
};
