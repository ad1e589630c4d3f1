/*
 * Turns gesture text into one flat float block and back. The parser reads the row count first,
 * allocates a zeroed block of that size and fills it value by value, so a short text still gives a
 * complete block. Text and ready-made blocks pass the same value filter, which lets the readers do
 * their arithmetic without testing for NaN or infinity. The writer goes through the same row
 * accessor as the players.
 */
#include "dsp/instruments/scratcher/ScratchGesture.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/host/Z5Log.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M::ScratchGesture {

namespace ScratchGestureHelpers {

constexpr int kTrimmedZeros = 3;
constexpr std::size_t kNumberCapacity = 48;

bool isSeparator(char c)
{
    return c == '\n' || c == ' ' || c == ',' || c == '\t';
}

// Reads one token of text[at, end) into token and moves at past it and the separators after it;
// a token cut to kTokenCharacters is logged. False at the end of the text.
bool readToken(const char* text, std::int64_t end, std::int64_t& at, char (&token)[kTokenCharacters + 1])
{
    if (at >= end)
        return false;
    int length = 0;
    std::int64_t dropped = 0;
    // Only a comma or a line feed ends a token; a space inside it stays part of it.
    while (at < end && text[at] != ',' && text[at] != '\n') {
        if (length < kTokenCharacters)
            token[length++] = text[at];
        else
            ++dropped;
        ++at;
    }
    token[length] = '\0';
    if (dropped > 0)
        Z5Log(LogLevel::kError, "Scratcher: a gesture value of %lld characters is read as its first %d, \"%s\"",
              static_cast<long long>(length + dropped), kTokenCharacters, token);
    // A run of separators counts as one, so ", " or an empty field holds no place of its own.
    while (at < end && isSeparator(text[at]))
        ++at;
    return true;
}

void appendValue(std::string& out, float v)
{
    char number[kNumberCapacity];
    ValueText::writeFormatted(number, sizeof number, "%.4f", static_cast<double>(v));
    std::size_t length = std::strlen(number);
    // A decimal comma would be read back as a separator and split the number in two.
    for (std::size_t i = 0; i < length; ++i)
        if (number[i] == ',')
            number[i] = '.';
    // 0.5 is formatted as "0.5000" and leaves as "0.5"; 0.125 becomes "0.125".
    for (int k = 0; k < kTrimmedZeros && length > 0 && number[length - 1] == '0'; ++k) {
        // Stop at "x.0": one decimal always stays.
        if (length >= 2 && number[length - 2] == '.')
            break;
        --length;
    }
    out.append(number, length);
}

} // namespace ScratchGestureHelpers

float* allocate(int rows)
{
    if (rows < kMinRows || rows > kMaxRows)
        return nullptr;
    // One float slot in front carries the count, so two rows take 1 + 3 * 2 = 7 floats.
    float* gesture = new float[1 + static_cast<std::size_t>(kValuesPerRow) * static_cast<std::size_t>(rows)]();
    const std::int32_t count = rows;
    // The count is stored as integer bits, not as a float value; rowCount copies it out the same
    // way.
    std::memcpy(gesture, &count, sizeof count);
    return gesture;
}

void release(const float* gesture)
{
    delete[] gesture;
}

int rowCount(const float* gesture)
{
    if (gesture == nullptr)
        return 0;
    std::int32_t count = 0;
    std::memcpy(&count, gesture, sizeof count);
    return count;
}

float keptValue(float v)
{
    // The limit itself is kept; NaN and infinity fail isfinite and become 0.
    return std::isfinite(v) && std::fabs(v) <= kMaxValue ? v : 0.0f;
}

bool check(float* gesture)
{
    // A null block counts 0 rows and is refused here, before its values are touched.
    const int count = rowCount(gesture);
    if (count < kMinRows || count > kMaxRows)
        return false;
    float* v = values(gesture);
    for (int i = 0; i < kValuesPerRow * count; ++i)
        v[i] = keptValue(v[i]);
    return true;
}

float* parse(const char* text, std::int64_t size)
{
    using namespace ScratchGestureHelpers;
    if (text == nullptr || size <= 0)
        return nullptr;
    const std::int64_t end = static_cast<std::int64_t>(strnlen(text, static_cast<std::size_t>(size)));
    std::int64_t at = 0;
    char token[kTokenCharacters + 1];
    float first = 0.0f;
    if (!readToken(text, end, at, token) || ValueText::readFloat(token, first) != 1 || !std::isfinite(first))
        return nullptr;
    const float rounded = first + kCountRounding;
    // Tested before the cast, since converting a float outside int's range is undefined. "2.6"
    // becomes 3.1 and gives 3 rows; "10000.5" becomes 10001 and is refused.
    if (!(rounded >= static_cast<float>(kMinRows)) || !(rounded < static_cast<float>(kMaxRows + 1)))
        return nullptr;
    const int count = static_cast<int>(rounded);
    float* gesture = allocate(count);
    float* v = values(gesture);
    for (int i = 0; i < kValuesPerRow * count; ++i) {
        float x = 0.0f;
        // An unreadable token still uses up its place, which stays 0, so later values keep their
        // columns.
        if (readToken(text, end, at, token) && ValueText::readFloat(token, x) == 1)
            v[i] = keptValue(x);
    }
    return gesture;
}

void write(const float* gesture, std::string& out)
{
    using namespace ScratchGestureHelpers;
    out.clear();
    const int count = rowCount(gesture);
    if (count < kMinRows)
        return;
    char number[ScratchGestureHelpers::kNumberCapacity];
    ValueText::writeFormatted(number, sizeof number, "%d\n", count);
    out.append(number);
    for (int r = 0; r < count; ++r) {
        const Row row = ScratchGesture::row(gesture, r);
        appendValue(out, row.time);
        out.append(", ");
        appendValue(out, row.value);
        out.append(", ");
        appendValue(out, row.curve);
        if (r + 1 < count)
            out.append("\r\n");
    }
}

} // namespace Ysk::Z5M::ScratchGesture
