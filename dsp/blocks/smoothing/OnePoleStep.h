#pragma once
// The step of a one-pole low-pass that the library's filters, followers and dampers share:
// the state moves by `coefficient` of its distance to `input`. Pure function, any thread.

namespace Ysk::Z5M {

// state += (input − state) × coefficient, in the types of the arguments (a double state fed
// a float input keeps its precision); returns the new state.
template <typename State, typename Coefficient, typename Input>
State onePoleStep(State& state, Coefficient coefficient, Input input)
{
    state += (input - state) * coefficient;
    return state;
}

} // namespace Ysk::Z5M
