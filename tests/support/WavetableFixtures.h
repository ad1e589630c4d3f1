#pragma once
// Wavetable definitions with hand-filled tables for kernel and voice tests: one table, every
// note mapped to it, without building from a spectrum.

#include "dsp/wavetables/WavetableDefinition.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace Felu::Test {

inline constexpr double kWavetablePi = 3.14159265358979323846;

// A definition whose one table holds f(i) for i in [0, length).
inline std::unique_ptr<Vudarar::Dsp::WavetableDefinition> makeFilledDefinition(
    std::uint64_t length, const std::function<float(std::uint64_t)>& f)
{
    auto definition = std::make_unique<Vudarar::Dsp::WavetableDefinition>(length == 0 ? 1 : length, 1, 0);
    auto table = std::make_unique<Vudarar::Dsp::Wavetable<float>>(length);
    for (std::uint64_t i = 0; i < length; ++i)
        table->data[i] = f(i);
    definition->tables.clear();
    definition->tables.push_back(std::move(table));
    definition->noteToTable.fill(0);
    return definition;
}

inline std::unique_ptr<Vudarar::Dsp::WavetableDefinition> makeSineDefinition(std::uint64_t length)
{
    return makeFilledDefinition(length, [length](std::uint64_t i) {
        return static_cast<float>(std::sin(2.0 * kWavetablePi * static_cast<double>(i) / static_cast<double>(length)));
    });
}

} // namespace Felu::Test
