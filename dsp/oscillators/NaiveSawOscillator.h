#pragma once
// A phase accumulator over [-1, 1) without band limiting, the base of the control-rate
// oscillators. Allocation-free; the owning voice ticks it on the audio thread.

namespace Vudarar::Dsp {

template <typename T>
struct NaiveSawOscillator {
    static constexpr T kPhaseTop = T(1);
    static constexpr T kPhaseSpan = T(2);

    T increment = T(0); // phase advance per tick
    T phase = T(0);     // current phase in [-1, 1)

    // Moves the phase on by increment × speed and answers whether it wrapped.
    bool advance(T speed)
    {
        phase += increment * speed;
        if (phase >= kPhaseTop) {
            phase -= kPhaseSpan;
            return true;
        }
        return false;
    }
};

} // namespace Vudarar::Dsp
