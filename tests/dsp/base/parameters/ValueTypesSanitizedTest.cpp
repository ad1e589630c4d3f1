// Text written into small buffers and interpolated lookups outside 0..1: cases that must
// stay inside their memory, run under AddressSanitizer.

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Ysk::Z5M;

namespace {

// A heap buffer of exactly `capacity` bytes, so that a write past it is caught.
struct ExactBuffer {
    // The initialisers read the parameter `capacity`, which hides the member of the same name, so
    // allocating before the member is set is fine.
    explicit ExactBuffer(std::size_t capacity) : data(std::make_unique<char[]>(capacity)), capacity(capacity)
    {
        // make_unique zeroes the array, and those zeros would pass for a terminator that was never
        // written. With 'x' in each byte, EXPECT_STREQ would read past the end instead, which
        // AddressSanitizer reports.
        std::memset(data.get(), 'x', capacity);
    }
    char* get() { return data.get(); }
    std::unique_ptr<char[]> data;
    std::size_t capacity;
};

} // namespace

TEST(ValueTypesSanitized, SmallBuffersGetACutTerminatedText)
{
    const vqParameterTypeFloat precise("units", "%.4f", 0.0f, 1.0f);
    const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
    const vqParameterTypedB level("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    const vqParameterTypeStyleMix mix("first", "second");
    const vqParameterTypeNote note;
    const vqParameterTypeInt semitones("%+d", "semi", -12, 24, 12);

    // Four bytes hold three characters and the terminator, so "0.5000" is cut to "0.5" and the
    // unit has no room at all.
    ExactBuffer four(4);
    precise.formatValue(four.get(), four.capacity, 0.5f);
    EXPECT_STREQ(four.get(), "0.5");
    precise.formatValueWithUnit(four.get(), four.capacity, 0.5f);
    EXPECT_STREQ(four.get(), "0.5");
    precise.getUnit(four.get(), four.capacity, 0.5f);
    EXPECT_STREQ(four.get(), "uni");
    // At 1 the plain value is 20000 Hz, written as "20.0 kHz"; the unit alone is "kHz" and fits
    // exactly.
    frequency.formatValueWithUnit(four.get(), four.capacity, 1.0f);
    EXPECT_STREQ(four.get(), "20.");
    frequency.getUnit(four.get(), four.capacity, 1.0f);
    EXPECT_STREQ(four.get(), "kHz");
    level.formatValue(four.get(), four.capacity, 0.0f);
    EXPECT_STREQ(four.get(), "-In");
    mix.formatValue(four.get(), four.capacity, 0.2f);
    EXPECT_STREQ(four.get(), "fir");
    note.formatValue(four.get(), four.capacity, note.fromStep(61));
    EXPECT_STREQ(four.get(), "C#3");
    // Offset -12 plus 24 steps gives +12. The text stays in `four` for the zero-capacity check at
    // the end.
    semitones.formatValue(four.get(), four.capacity, 1.0f);
    EXPECT_STREQ(four.get(), "+12");

    ExactBuffer six(6);
    precise.formatValueWithUnit(six.get(), six.capacity, 0.5f);
    EXPECT_STREQ(six.get(), "0.500");
    // "20.0 Hz" has seven characters and needs eight bytes with its terminator, so only the last
    // letter is lost.
    ExactBuffer seven(7);
    frequency.formatValueWithUnit(seven.get(), seven.capacity, 0.0f);
    EXPECT_STREQ(seven.get(), "20.0 H");

    // A single byte has room for the terminator only, so the result is an empty text and not an
    // untouched buffer.
    ExactBuffer one(1);
    precise.formatValueWithUnit(one.get(), one.capacity, 0.5f);
    EXPECT_STREQ(one.get(), "");
    // A null buffer with a capacity and a real buffer without one must both return before the
    // terminator is written.
    precise.formatValue(nullptr, 16, 0.5f);
    precise.formatValue(four.get(), 0, 0.5f);
    EXPECT_STREQ(four.get(), "+12") << "no capacity: nothing written";
}

TEST(ValueTypesSanitized, AListEntryCutInsideAUtf8CharacterLosesTheWholeCharacter)
{
    // "Caf" followed by the two bytes of 'é'.
    const vqParameterTypeString names("Caf\xC3\xA9|Bar", -1);
    // Five bytes leave room for 0xC3 but not for 0xA9. A plain byte cut would keep the lead byte
    // and give invalid UTF-8; six bytes hold the entire name and the terminator.
    ExactBuffer five(5);
    names.formatValue(five.get(), five.capacity, 0.0f);
    EXPECT_STREQ(five.get(), "Caf");
    ExactBuffer six(6);
    names.formatValue(six.get(), six.capacity, 0.0f);
    EXPECT_STREQ(six.get(), "Caf\xC3\xA9");
}

TEST(ValueTypesSanitized, InterpolatedLookupsClampValuesOutsideTheirTable)
{
    const vqParameterInterpolated<vqParameterTypeExp> frequency("Hz", nullptr, 20.0f, 20000.0f);
    const vqParameterInterpolated<vqParameterTypeVariableExp> time("ms", "%.0f", 0.0f, 1000.0f, 3.0f);
    const vqParameterInterpolated<vqParameterTypedB> level("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    const vqParameterInterpolated<vqParameterTypePower> power("%", "%.0f", 0.0f, 1000.0f, 2.0f);
    // The limits come from the lookup itself, so clamped values can be compared exactly, without
    // the rounding of 20 and 20000.
    const float top = frequency.toPlain(1.0f);
    const float bottom = frequency.toPlain(0.0f);

    // 1.01 lies just past the last entry, and infinity has no valid conversion to an integer
    // index, so the clamp must come before the index is computed.
    const float outside[] = { 1.5f, 1.01f, 100.0f, std::numeric_limits<float>::infinity() };
    for (float v : outside) {
        EXPECT_EQ(frequency.toPlain(v), top) << v;
        EXPECT_EQ(frequency.toPlain(-v), bottom) << -v;
        EXPECT_EQ(time.toPlain(v), time.toPlain(1.0f)) << v;
        EXPECT_EQ(level.toPlain(-v), level.toPlain(0.0f)) << -v;
        EXPECT_EQ(power.toPlain(v), power.toPlain(1.0f)) << v;
    }
    EXPECT_EQ(frequency.toPlain(-0.5f), bottom);
    EXPECT_EQ(frequency.toPlain(-0.01f), bottom);
    // NaN compares false with both bounds, so a clamp made of `v < 0` and `v > 1` would let it
    // through to the index.
    EXPECT_EQ(frequency.toPlain(std::numeric_limits<float>::quiet_NaN()), bottom);

    // A typed time above the maximum parses to more than 1 and still maps inside the table.
    const float parsed = time.parseValue("2000", 0.5f);
    // An assertion, because the checks below show nothing about clamping if the parser has already
    // limited the value to 1.
    ASSERT_GT(parsed, 1.0f);
    EXPECT_NEAR(time.toPlain(parsed), 1000.0f, 1e-2);
    char text[16];
    time.formatValue(text, sizeof text, parsed);
    EXPECT_STREQ(text, "1000");

    // The shared interpolated types behave the same.
    EXPECT_EQ(Z5Effect::typeLevel()->toPlain(1.5f), Z5Effect::typeLevel()->toPlain(1.0f));
    EXPECT_EQ(Z5Effect::typeHighFreqSmooth()->toPlain(-0.5f), Z5Effect::typeHighFreqSmooth()->toPlain(0.0f));
}
