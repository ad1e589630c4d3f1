#pragma once
// A module's parameter table written row by row by name:
// `param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f)`; each row's index is its position.

#include "dsp/base/parameters/vqParameterType.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

// One row as it is written: every field the row does not name keeps its zero (no help, no hint,
// a default of 0, no flags) and the display name is the id unless `named` says otherwise.
class vqParameterRow {
public:
    constexpr explicit vqParameterRow(const char* id) : row { id, id, nullptr, nullptr, 0, 0, 0.0f, 0 } {}

    constexpr vqParameterRow named(const char* name) const
    {
        vqParameterRow copy = *this;
        copy.row.name = name;
        return copy;
    }
    constexpr vqParameterRow type(const vqParameterType* valueType) const
    {
        vqParameterRow copy = *this;
        copy.row.type = valueType;
        return copy;
    }
    constexpr vqParameterRow help(const char* text) const
    {
        vqParameterRow copy = *this;
        copy.row.help = text;
        return copy;
    }
    constexpr vqParameterRow hint(std::uint32_t panelHint) const
    {
        vqParameterRow copy = *this;
        copy.row.hint = panelHint;
        return copy;
    }
    // The default as a normalised value.
    constexpr vqParameterRow byDefault(float normalised) const
    {
        vqParameterRow copy = *this;
        copy.row.defaultValue = normalised;
        return copy;
    }
    constexpr vqParameterRow flags(std::uint32_t rowFlags) const
    {
        vqParameterRow copy = *this;
        copy.row.flags = rowFlags;
        return copy;
    }

    // The descriptor this row stands for at `index`.
    constexpr vqParameterInfo at(std::uint32_t index) const
    {
        vqParameterInfo info = row;
        info.index = index;
        return info;
    }

private:
    vqParameterInfo row;
};

// A parameter with a value type; give it one with `type`.
constexpr vqParameterRow param(const char* id)
{
    return vqParameterRow(id);
}

// A text-valued parameter: set and read as a data block, so it has no display name and no type.
constexpr vqParameterRow textParam(const char* id)
{
    return vqParameterRow(id).named(nullptr);
}

// The table of `rows` in their order, each indexed by its position. Giving fewer or more rows
// than `N` does not compile.
template <std::size_t N>
constexpr std::array<vqParameterInfo, N> parameterTable(const vqParameterRow (&rows)[N])
{
    std::array<vqParameterInfo, N> table {};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = rows[i].at(static_cast<std::uint32_t>(i));
    return table;
}

} // namespace Ysk::Z5M
