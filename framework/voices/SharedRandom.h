#pragma once
// The process-wide pseudo-random generator of every user of random draws outside an engine
// instance's scope (inside one, the instance's own state, InstanceRandom, takes the draw).
// Any thread, lock-free: each draw advances the state exactly once.

#include "framework/voices/InstanceRandom.h"

#include <atomic>
#include <cstdint>

namespace Vudarar {

class SharedRandom {
public:
    static constexpr std::uint64_t kSeed = 568731;
    static constexpr std::uint64_t kMultiplier = 1664525;
    static constexpr std::uint64_t kIncrement = 1013904223;
    static constexpr int kDrawShift = 16;
    static constexpr std::int32_t kDrawOffset = 32768;
    static constexpr float kDrawScale = 1.0f / 32768.0f;

    constexpr SharedRandom() = default;
    SharedRandom(const SharedRandom&) = delete;
    SharedRandom& operator=(const SharedRandom&) = delete;

    // The state after `current` (modulo 2^64).
    static constexpr std::uint64_t advance(std::uint64_t current) { return current * kMultiplier + kIncrement; }
    // The draw a new state gives: bits 16 … 31 less 32768, over 32768; in [-1, 1).
    static constexpr float drawOf(std::uint64_t state)
    {
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(state) >> kDrawShift);
        return static_cast<float>(bits - kDrawOffset) * kDrawScale;
    }

    // Advances the shared state and answers its draw. Concurrent callers each get
    // their own step of the one sequence.
    float next() { return drawOf(nextState()); }

    // Advances the shared state and answers the new state, for users that take other bits of it.
    std::uint64_t nextState()
    {
        if (InstanceRandom* own = InstanceRandom::current()) {
            own->engineState = advance(own->engineState);
            return own->engineState;
        }
        std::uint64_t current = state.load(std::memory_order_relaxed);
        std::uint64_t following = advance(current);
        while (!state.compare_exchange_weak(current, following, std::memory_order_relaxed, std::memory_order_relaxed))
            following = advance(current);
        return following;
    }

    // The draws of `count` calls of next, taken in one step of the shared state.
    void nextDraws(float* out, int count)
    {
        if (InstanceRandom* own = InstanceRandom::current()) {
            for (int i = 0; i < count; ++i) {
                own->engineState = advance(own->engineState);
                out[i] = drawOf(own->engineState);
            }
            return;
        }
        std::uint64_t current = state.load(std::memory_order_relaxed);
        std::uint64_t following;
        do {
            following = current;
            for (int i = 0; i < count; ++i) {
                following = advance(following);
                out[i] = drawOf(following);
            }
        } while (!state.compare_exchange_weak(current, following, std::memory_order_relaxed, std::memory_order_relaxed));
    }

    std::uint64_t getState() const { return state.load(std::memory_order_relaxed); }
    void setState(std::uint64_t value) { state.store(value, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> state { kSeed };
};

// The one generator of the process.
extern SharedRandom sharedRandomState;

} // namespace Vudarar
