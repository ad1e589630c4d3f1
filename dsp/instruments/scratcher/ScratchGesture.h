#pragma once
// The turntable instrument's gestures: a block of floats holding a 32-bit row count N and then
// N rows of (time in beats, value, curve), read as text and written back as text. A block is
// made by allocate or parse, immutable once handed to the instrument, and freed with release.
// Owner's thread (parsing and writing allocate); the accessors on any thread.

#include <algorithm>
#include <cstdint>
#include <string>

namespace Ysk::Z5M::ScratchGesture {

constexpr int kMinRows = 1;
constexpr int kMaxRows = 10000;
constexpr int kValuesPerRow = 3;
// Parsed values outside ±this (and values that are not finite) read as 0.
constexpr float kMaxValue = 1e6f;
// A token holds at most this many characters; the rest up to its separator is dropped, and the
// patch host's log says so.
constexpr int kTokenCharacters = 31;
constexpr float kCountRounding = 0.5f;

struct Row {
    float time;
    float value;
    float curve;
};

// A zeroed block of `rows` rows (kMinRows..kMaxRows), or null.
float* allocate(int rows);
void release(const float* gesture);
// The row count of a block (0 for null).
int rowCount(const float* gesture);
// Row r of a block (0 <= r < rowCount).
inline Row row(const float* gesture, int r)
{
    const float* v = gesture + 1 + kValuesPerRow * r;
    return {v[0], v[1], v[2]};
}
// The curve of a block of at least two rows at `time`: `from` moves on to the last row whose
// successor's time `time` has passed (at most the next-to-last row; it never moves back), and the
// value between it and its successor is written. False, leaving value, when `time` is not before
// the successor's time or the two rows share one time.
// Inline: the instrument asks twice a sample.
inline bool valueAt(const float* gesture, int rows, int& from, float time, float& value)
{
    while (from < rows - 2 && time > row(gesture, from + 1).time)
        ++from;
    const Row a = row(gesture, from);
    const Row b = row(gesture, from + 1);
    const float s = b.time - a.time;
    if (!(b.time > time && s > 0.0f))
        return false;
    const float u = std::max(0.0f, (time - a.time) / s);
    value = a.value + u * (b.value - a.value) + u * (1.0f - u) * b.curve;
    return true;
}
// The rows' values, kValuesPerRow a row.
inline float* values(float* gesture) { return gesture + 1; }
// A value the instrument keeps: finite and within ±kMaxValue, else 0.
float keptValue(float v);
// True when the block's count is usable; then its values are held to keptValue.
bool check(float* gesture);

// Reads at most `size` bytes of text (stopping at a NUL): the first number plus 0.5, cut to an
// integer, is the row count, then three numbers a row; a text that ends early leaves 0s. Null
// when the count is not a number or outside kMinRows..kMaxRows.
float* parse(const char* text, std::int64_t size);
// "N", LF, then each row's three values ("%.4f" with up to three trailing zeros cut, ", "
// between) and CR LF between rows; empty for a null block.
void write(const float* gesture, std::string& out);

} // namespace Ysk::Z5M::ScratchGesture
