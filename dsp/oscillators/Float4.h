#pragma once
// Four single-precision lanes processed together, on the compiler's vector extension,
// with the mask, blend and reduction helpers the oscillator kernels use. Pure; any thread.

#include <cstdint>

namespace Vudarar::Dsp {

typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 splat(float value) { return Float4 { value, value, value, value }; }
inline Int4 splatInt(std::int32_t value) { return Int4 { value, value, value, value }; }

// Same-size vector casts reinterpret the bits.
inline Int4 bitsOf(Float4 value) { return (Int4)value; }
inline Float4 floatsOf(Int4 bits) { return (Float4)bits; }

// `value` where the mask lane is all ones, else 0.
inline Float4 keepWhere(Int4 mask, Float4 value) { return floatsOf(bitsOf(value) & mask); }
// `a` where the mask lane is all ones, else `b`.
inline Float4 blend(Int4 mask, Float4 a, Float4 b) { return floatsOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }
inline Float4 absolute(Float4 value) { return floatsOf(bitsOf(value) & splatInt(0x7fffffff)); }
inline Float4 minimum(Float4 a, Float4 b) { return blend(a < b, a, b); }
inline Float4 maximum(Float4 a, Float4 b) { return blend(a > b, a, b); }
inline float sumOf(Float4 value) { return (value[0] + value[1]) + (value[2] + value[3]); }

} // namespace Vudarar::Dsp
