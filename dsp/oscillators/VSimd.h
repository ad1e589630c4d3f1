#pragma once
// Two- and four-lane vectors of floats and 32-bit integers (and two-lane doubles and 64-bit
// integers) on the compiler's vector extension, with the mask, blend and reduction helpers the
// DSP kernels use. Pure; any thread.

#include <cstdint>

namespace Vudarar::Dsp {

typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef std::int32_t Int2 __attribute__((vector_size(8)));
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Long2 __attribute__((vector_size(16)));

template <typename T, int N>
struct VSimdOf;
template <>
struct VSimdOf<float, 4> {
    using type = Float4;
};
template <>
struct VSimdOf<std::int32_t, 4> {
    using type = Int4;
};
template <>
struct VSimdOf<float, 2> {
    using type = Float2;
};
template <>
struct VSimdOf<std::int32_t, 2> {
    using type = Int2;
};
template <>
struct VSimdOf<double, 2> {
    using type = Double2;
};
template <>
struct VSimdOf<std::int64_t, 2> {
    using type = Long2;
};

// The vector of N lanes of T (float or 32-bit int, N = 2 or 4; double or 64-bit int, N = 2).
template <typename T, int N>
using VSimd = typename VSimdOf<T, N>::type;

// Every lane set to `value`, for any of the vector types.
template <typename V, typename Lane>
inline V splatOf(Lane value)
{
    return V {} + value;
}

inline Float4 splat(float value) { return Float4 { value, value, value, value }; }
inline Int4 splatInt(std::int32_t value) { return Int4 { value, value, value, value }; }
inline Float2 splat2(float value) { return Float2 { value, value }; }
inline Int2 splatInt2(std::int32_t value) { return Int2 { value, value }; }

// Same-size vector casts reinterpret the bits.
inline Int4 bitsOf(Float4 value) { return (Int4)value; }
inline Float4 floatsOf(Int4 bits) { return (Float4)bits; }
inline Int2 bitsOf(Float2 value) { return (Int2)value; }
inline Float2 floatsOf(Int2 bits) { return (Float2)bits; }
inline Long2 bitsOf(Double2 value) { return (Long2)value; }
inline Double2 doublesOf(Long2 bits) { return (Double2)bits; }

// `value` where the mask lane is all ones, else 0.
inline Float4 keepWhere(Int4 mask, Float4 value) { return floatsOf(bitsOf(value) & mask); }
inline Float2 keepWhere(Int2 mask, Float2 value) { return floatsOf(bitsOf(value) & mask); }
// `a` where the mask lane is all ones, else `b`.
inline Float4 blend(Int4 mask, Float4 a, Float4 b) { return floatsOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }
inline Float2 blend(Int2 mask, Float2 a, Float2 b) { return floatsOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }
inline Double2 blend(Long2 mask, Double2 a, Double2 b) { return doublesOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }
inline Float4 absolute(Float4 value) { return floatsOf(bitsOf(value) & splatInt(0x7fffffff)); }
inline Float2 absolute(Float2 value) { return floatsOf(bitsOf(value) & splatInt2(0x7fffffff)); }
// minimum: `a` where a < b, else `b`; maximum: `a` where a > b, else `b` (so a NaN in
// either gives `b`, and of two zeros `b`). The SSE instructions answer exactly that, in one
// step instead of a compare and three mask operations.
#if defined(__SSE__)
inline Float4 minimum(Float4 a, Float4 b) { return __builtin_ia32_minps(a, b); }
inline Float4 maximum(Float4 a, Float4 b) { return __builtin_ia32_maxps(a, b); }
inline Float2 minimum(Float2 a, Float2 b)
{
    const Float4 wide = __builtin_ia32_minps(Float4 { a[0], a[1], 0.0f, 0.0f }, Float4 { b[0], b[1], 0.0f, 0.0f });
    return Float2 { wide[0], wide[1] };
}
inline Float2 maximum(Float2 a, Float2 b)
{
    const Float4 wide = __builtin_ia32_maxps(Float4 { a[0], a[1], 0.0f, 0.0f }, Float4 { b[0], b[1], 0.0f, 0.0f });
    return Float2 { wide[0], wide[1] };
}
#else
inline Float4 minimum(Float4 a, Float4 b) { return blend(a < b, a, b); }
inline Float2 minimum(Float2 a, Float2 b) { return blend(a < b, a, b); }
inline Float4 maximum(Float4 a, Float4 b) { return blend(a > b, a, b); }
inline Float2 maximum(Float2 a, Float2 b) { return blend(a > b, a, b); }
#endif
inline float sumOf(Float4 value) { return (value[0] + value[1]) + (value[2] + value[3]); }

// Transposes the 4 × 4 matrix whose rows are a, b, c and d: lane j of row i becomes lane i
// of row j. Kernels that run several voices in the lanes of a vector turn four samples of
// four voices into four samples of the lanes with it, and back.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
    // Lane indexes count a's lanes, then b's (GCC and clang take the same constant form).
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}
inline float sumOf(Float2 value) { return value[0] + value[1]; }

} // namespace Vudarar::Dsp
