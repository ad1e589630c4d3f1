#pragma once
// The band-limited impulse the seven-saw oscillator adds at each of its edges: one impulse 32
// samples long, sampled 64 times a sample (entry n is its value n/64 samples after its start, the
// last entry 0), front-loaded (minimum phase) so that it peaks about three samples in. The 32
// taps at any sub-sample offset sum to 1; its response is flat to 0.4 of the sample rate, half at
// 0.5 and below −79 dB from 0.6 on. Built on the first call (owners call it off the audio thread
// before their first block); read-only afterwards, any thread.

namespace Ysk::Z5M::SevenSawImpulseTable {

constexpr int kTaps = 32;
constexpr int kPhases = 64;
constexpr int kEntries = kTaps * kPhases + 1; // 2,049

const float* entries();

} // namespace Ysk::Z5M::SevenSawImpulseTable
