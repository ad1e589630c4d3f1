#pragma once
// Sample-format conversions between audio-file integers and the library's floats,
// the search for a free file name, and the writer of a whole Sample as a WAV file.
// Conversions are pure (any thread); the file functions run on a loader or idle
// thread and reach files only through Z5File.

#include <cstdint>

namespace Ysk::Z5M {

class Sample;
class Z5File;

// dst[i × stride] = (or +=) src[i] × 2^-15.
void int16ToFloat(float* dst, const std::int16_t* src, int count, int stride);
void int16AddToFloat(float* dst, const std::int16_t* src, int count, int stride);
// Three bytes per value, least significant first (most significant first when
// bigEndian), sign-extended; dst[i × stride] = (or +=) value × 2^-23.
void int24ToFloat(float* dst, const std::uint8_t* src, int count, bool bigEndian, int stride);
void int24AddToFloat(float* dst, const std::uint8_t* src, int count, bool bigEndian, int stride);
// Three little-endian bytes per value; with dither a high-pass triangular dither of one step.
void floatToInt24(std::uint8_t* dst, const float* src, int count, bool dither);
// floatToInt24 with dither over `count` values, written in passes through a fixed
// buffer with one dither sequence; true when all bytes were written.
bool writeFloatsAs24(Z5File& file, const float* values, std::int64_t count);
// False as soon as a value is non-zero with a magnitude below 1e-7.
bool hasNoTinySamples(const float* samples, int count);

// When a file of that name exists, inserts ".1" … ".999" before the extension
// until the name is free. False (the name kept) when all are taken or the
// `capacity` bytes of `path` leave no room for the suffix.
bool makeUniqueFileName(char* path, int capacity);

// Writes the sample as RIFF/WAVE: 16-bit, 24-bit (float data with floatAs24) or
// 32-bit float, with an "acid" chunk carrying its tempo when it has transients.
// With setName the sample takes the path as its name. False when the file cannot
// be opened or is not written completely.
bool writeSampleAsWav(Sample* sample, const char* path, bool setName, bool floatAs24);

} // namespace Ysk::Z5M
