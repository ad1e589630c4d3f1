#pragma once
// How many output channels a module class writes whatever its owner hands it. A module that
// writes a fixed set of channels (more than its stream record's output count, say) declares
// `static constexpr int kFixedOutputChannels`; any other writes only the channels its stream
// record and its input's layout give. Owners that hand a module fewer buffers check this at
// compile time. Compile time only.

#include <type_traits>

namespace Ysk::Z5M {

template <typename Module, typename = void>
struct FixedOutputChannels : std::integral_constant<int, 0> {};

template <typename Module>
struct FixedOutputChannels<Module, std::void_t<decltype(Module::kFixedOutputChannels)>>
    : std::integral_constant<int, Module::kFixedOutputChannels> {};

// The fixed output count of Module, or 0 when it honours its stream record.
template <typename Module>
constexpr int fixedOutputChannelsOf()
{
    return FixedOutputChannels<Module>::value;
}

} // namespace Ysk::Z5M
