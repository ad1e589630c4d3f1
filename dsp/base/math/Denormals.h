#pragma once
// The library's anti-denormal terms, one named value per policy, kept beside the FTZ/DAZ guard
// the block runs under so that a kernel stays out of denormals wherever it runs. Constants; any thread.

namespace Ysk::Z5M::Denormals {

// The offset feedback paths, envelopes and filter inputs add (−160 dB): under any output's last
// bit, far over the denormal range; a feedback path settles to kSilentOffsetCeiling or less.
inline constexpr float kAntiDenormalOffset = 1e-8f;
// The peak of the uniform noise added to an input (the rotary's, −120 dB).
inline constexpr float kAntiDenormalNoise = 1e-6f;
// The offset at a filter core's input until its first update, and (negative, in double precision)
// the crossover's constant input offset.
inline constexpr float kAntiDenormalInputOffset = 1e-10f;
inline constexpr double kAntiDenormalInputOffsetDouble = 1e-10;
// The offset at a filter core's input after that, its sign flipped at each update.
inline constexpr float kAntiDenormalAlternation = 1e-15f;
// Added to a state and taken away again, which rounds anything far below it to exactly 0; also the
// reverb allpass chains' input offset.
inline constexpr float kAntiDenormalFlush = 1e-18f;
// A one-pole state inside ± this is set to 0.
inline constexpr float kAntiDenormalFloor = 1e-20f;
// The offset inside a recursive step that must not move its signal at all (biquad sections, an
// attack follower, a gate's decay).
inline constexpr float kAntiDenormalBias = 1e-24f;

} // namespace Ysk::Z5M::Denormals
