#pragma once
// Half-band low-pass decimator by two with 19 taps in transposed form, over a
// float or a lane vector (Float4). Owned by an oscillator voice; audio thread.

#include "dsp/oscillators/VSimd.h"

namespace Vudarar::Dsp {

template <typename T>
class Halfband19Decimator {
public:
    // Taps as exact fractions of 65536: the centre, then the side taps w1 to w5
    // at odd distances 1, 3, 5, 7 and 9 on both sides. They sum to 1.
    static constexpr float kScale = 65536.0f;
    static constexpr float kCentre = 32768.0f / kScale;
    static constexpr float kW1 = 20168.0f / kScale;
    static constexpr float kW2 = -5108.0f / kScale;
    static constexpr float kW3 = 1716.0f / kScale;
    static constexpr float kW4 = -464.0f / kScale;
    static constexpr float kW5 = 72.0f / kScale;
    static constexpr int kNumStates = 9;

    // One output from two consecutive inputs, `earlier` first.
    T process(T earlier, T later)
    {
        const T output = state[8] + kW5 * earlier;
        state[8] = state[7] + kW4 * earlier;
        state[7] = state[6] + kW3 * earlier;
        state[6] = state[5] + kW2 * earlier;
        state[5] = state[4] + kW1 * earlier;
        state[4] = kCentre * later + (kW1 * earlier + state[3]);
        state[3] = kW2 * earlier + state[2];
        state[2] = kW3 * earlier + state[1];
        state[1] = kW4 * earlier + state[0];
        state[0] = kW5 * earlier;
        return output;
    }

    // One value of the delay line, for an owner that moves the decimator into and out of lanes.
    T stateAt(int index) const { return state[index]; }
    void setStateAt(int index, T value) { state[index] = value; }

    void reset()
    {
        for (T& s : state)
            s = T {};
    }

private:
    T state[kNumStates] = {};
};

} // namespace Vudarar::Dsp
