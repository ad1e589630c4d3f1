/*
 * Tests two parts that show something instead of changing the sound. ChordDisplay passes audio
 * through, analyses a decimated copy in frames and leaves logging to idle, so process stays free
 * of log calls and allocations. Oscilloscope keeps recent samples in a ring and fills a caller's
 * table with a minimum and a maximum per column when asked through setData. The tests therefore
 * alternate between running audio and calling idle or setData, as the results appear there.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Each note gets four harmonics at 0.1 / h, which peak at no more than about 0.21 together, so a
// triad stays below 0.63. Both channels carry the same signal.
PartSignal chordSignal(const PartRig& rig, std::initializer_list<double> hz, std::size_t frames)
{
    PartSignal s = PartRig::silence(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (const double f : hz)
            for (int h = 1; h <= 4; ++h)
                v += 0.1 / h * std::sin(6.283185307179586 * f * h * static_cast<double>(i) / rig.info.sampleRate);
        s.left[i] = s.right[i] = static_cast<float>(v);
    }
    return s;
}

// The chord part of a line: what follows the blank.
std::string chordOf(const std::string& line)
{
    // A line without a blank yields an empty string, which matches no chord name and so fails the
    // comparison.
    const auto blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

// Passed to setData as raw memory, so the order and types of the fields matter. With 8-byte
// pointers, four bytes of padding follow `columns` and the struct takes the 16 bytes that askScope
// gives as its default size.
struct ScopeRequest {
    std::int32_t columns;
    std::int16_t* minMax;
};

// `out` needs room for two values per column, up to the table's limit of 1000 columns. `id` and
// `size` can be changed to build requests that the scope must refuse.
bool askScope(Oscilloscope& scope, int columns, std::vector<std::int16_t>& out, std::uint32_t id = 0, std::int64_t size = 16)
{
    ScopeRequest request { columns, out.data() };
    return scope.setData(id, &request, size);
}

} // namespace

TEST(ChordDisplay, ASustainedTriadGivesALineAboutEveryPointOneFourSeconds)
{
    struct Case {
        std::initializer_list<double> hz;
        const char* chord;
    };
    const Case cases[] = { { { 220.0, 261.63, 329.63 }, "Am" }, { { 261.63, 329.63, 392.0 }, "C" } };
    for (const Case& c : cases) {
        ScopedZ5LogCapture log(0);
        PartRig rig;
        ChordDisplay display(nullptr, &rig.info);
        display.prepare(&rig.info);
        EXPECT_EQ(display.getDecimation(), 6);
        const PartSignal in = chordSignal(rig, c.hz, 44100 * 3);
        std::size_t lines = 0;
        // Pieces of 0.1 s are shorter than a frame of 0.139 s, so idle runs at least once between
        // two frames and none is replaced before it is logged.
        for (std::size_t at = 0; at < in.left.size(); at += 4410) {
            PartSignal piece = PartRig::silence(4410);
            std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(at), 4410, piece.left.begin());
            std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(at), 4410, piece.right.begin());
            const PartSignal out = rig.run(display, piece);
            // The display must leave the audio untouched, sample for sample.
            ASSERT_EQ(out.left, piece.left);
            EXPECT_EQ(ScopedZ5LogCapture::lines().size(), lines); // nothing is logged from process
            display.idle();
            lines = ScopedZ5LogCapture::lines().size();
        }
        // 3 s at 1024 decimated samples (0.139 s) a frame: about 21 frames, each logged after its idle.
        EXPECT_NEAR(display.getFrameCounter(), 21, 2);
        // Lower than the frame count, so some frames may give no line; the chord is then taken
        // from the last one, when the input has long been steady.
        ASSERT_GE(lines, 15u);
        const std::string last = ScopedZ5LogCapture::lines().back();
        EXPECT_EQ(chordOf(last), c.chord) << last;
        // The part before the chord is twelve characters wide.
        EXPECT_EQ(last.find(' '), 12u);
    }
}

TEST(ChordDisplay, SilenceWritesNoLineAndProcessNeitherLogsNorAllocates)
{
    ScopedZ5LogCapture log(0);
    PartRig rig;
    ChordDisplay display(nullptr, &rig.info);
    display.prepare(&rig.info);
    rig.run(display, PartRig::silence(44100));
    display.idle();
    EXPECT_TRUE(ScopedZ5LogCapture::lines().empty());
    const PartSignal chord = chordSignal(rig, { 220.0, 261.63, 329.63 }, 44100);
    rig.run(display, chord); // the transform's first run
    display.idle();
    ScopedZ5LogCapture::lines().clear();
    std::size_t allocations = 0;
    // The copies are made before counting starts, because their own allocations would otherwise be
    // counted.
    std::vector<float> left = chord.left;
    std::vector<float> right = chord.right;
    float* io[2] = { left.data(), right.data() };
    {
        CountingAllocator::Scope scope;
        // The same buffers serve as input and output. 344 blocks of 128 fit into 44100 samples,
        // and the remaining 68 are left out.
        for (std::size_t at = 0; at + 128 <= left.size(); at += 128) {
            std::uint64_t flags = 0;
            display.process(io, io, 128, &flags, static_cast<std::int64_t>(at));
        }
        // Read while the scope is still alive; the checks come after it, so whatever they allocate
        // does not count.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(ScopedZ5LogCapture::lines().empty());
    display.idle();
    // A second holds about seven frames (7350 decimated samples / 1024), yet one idle writes a
    // single line.
    EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u); // only the newest line of the second
}

TEST(Oscilloscope, ColumnsSpanTwentyMillisecondsOrOneSamplePerColumn)
{
    PartRig rig;
    Oscilloscope scope(nullptr, &rig.info);
    scope.prepare(&rig.info);
    // A quarter of a second at 44100 Hz.
    EXPECT_EQ(scope.getRingLength(), 11025);
    // A ramp that rises by one per sample from the last zero crossing backwards shows its span.
    PartSignal in = PartRig::silence(4000);
    // The values fall from -1 by 0.001 a sample and the last one jumps to +1, which puts the
    // signal's only zero crossing at its very end.
    for (std::size_t i = 0; i < in.left.size(); ++i)
        in.left[i] = i + 1 < in.left.size() ? -1.0f - static_cast<float>(i) * 1e-3f : 1.0f;
    rig.run(scope, in);
    std::vector<std::int16_t> five(1000);
    ASSERT_TRUE(askScope(scope, 500, five));
    std::vector<std::int16_t> thousand(2000);
    ASSERT_TRUE(askScope(scope, 1000, thousand));
    // The stored value is previous + s: the ramp's slope 2e-3 per sample, so a column's width shows
    // as the step between neighbouring minima.
    const double fiveStep = (five[2 * 100] - five[2 * 99]);
    const double thousandStep = (thousand[2 * 100] - thousand[2 * 99]);
    EXPECT_NEAR(fiveStep / thousandStep, 882.0 / 500.0, 0.1);
}

TEST(Oscilloscope, FullScaleMapsToTheTopZerosToZerosAndBadRequestsWriteNothing)
{
    PartRig rig;
    Oscilloscope scope(nullptr, &rig.info);
    scope.prepare(&rig.info);
    rig.run(scope, PartRig::silence(4410));
    // Filled with 99 so that a value the scope failed to write cannot pass for a zero.
    std::vector<std::int16_t> columns(2000, 99);
    ASSERT_TRUE(askScope(scope, 1000, columns));
    EXPECT_EQ(columns, std::vector<std::int16_t>(2000, 0));

    // At 441 Hz a cycle is 100 samples, so the 20 ms shown hold almost nine cycles and both peaks
    // are in view.
    rig.run(scope, rig.sine(441.0, 1.0f, 4410));
    ASSERT_TRUE(askScope(scope, 500, columns));
    std::int16_t highest = 0;
    std::int16_t lowest = 0;
    for (int c = 0; c < 500; ++c) {
        lowest = std::min(lowest, columns[2 * c]);
        highest = std::max(highest, columns[2 * c + 1]);
    }
    // Negating a 16-bit value gives an int, so the type is named for std::max, and even -32768
    // could be negated without overflow.
    EXPECT_EQ(std::max<int>(highest, -lowest), 32760);

    std::vector<std::int16_t> untouched(2000, 99);
    // The first request has an unknown id, the second a size that does not match the struct; both
    // must return false before writing.
    EXPECT_FALSE(askScope(scope, 500, untouched, 1));
    EXPECT_FALSE(askScope(scope, 500, untouched, 0, 12));
    EXPECT_EQ(untouched, std::vector<std::int16_t>(2000, 99));

    // Wider than the table: exactly 1000 pairs.
    std::vector<std::int16_t> wide(10002, 99);
    ASSERT_TRUE(askScope(scope, 5000, wide));
    EXPECT_NE(wide[1999], 99);
    EXPECT_EQ(wide[2000], 99);
}
