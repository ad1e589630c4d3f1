/*
 * Pins down the instrument's behaviour: how gesture texts are parsed and written, how parameters
 * are laid out, and how pitch, speed, fader and note-off shape the sound. The sound tests list a
 * sine, choose it, put a steady gesture on note 40, play the note and then measure pitch or level
 * in the rendered output. At slope 1 with neutral settings the sine keeps its own frequency, so a
 * shift shows which factor acted. Unless a test changes it, the tempo is 120 BPM at 48 kHz, which
 * makes a beat 24000 frames.
 */
#include "tests/dsp/instruments/scratcher/ScratcherRig.h"

#include "dsp/instruments/scratcher/ScratchGesture.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/ScopedCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr double kScratchSineHz = 1000.0;
// Measurements skip this many frames, about 85 ms, so that the start of the note does not count.
constexpr std::size_t kScratchSettle = 4096;
constexpr std::size_t kScratchWindow = 8192;

// The strongest partial of the left output after the gesture settled.
double scratchPitch(ScratchPatch& p)
{
    return synthPitch(p.left(), ScratchPatch::kRate, kScratchSettle, kScratchWindow);
}

// Uses the same stretch as scratchPitch, so both describe the same sound. The render must cover
// 12288 frames.
double scratchLevel(ScratchPatch& p)
{
    return synthRmsDb(p.left(), kScratchSettle, kScratchSettle + kScratchWindow);
}

} // namespace

TEST(ScratchGestureText, BuiltInFaderWritesBackWithTrimmedZerosAndNoEnding)
{
    const char* text = "2\n0.0000, 1.0, 0.0000\n1.9592, 1.0, 0.0000";
    const char* expected = "2\n0.0, 1.0, 0.0\r\n1.9592, 1.0, 0.0";
    // parse hands over a block that the caller must release, and gives null for a text it refuses.
    float* gesture = ScratchGesture::parse(text, static_cast<std::int64_t>(std::strlen(text)));
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(ScratchGesture::rowCount(gesture), 2);
    std::string written;
    ScratchGesture::write(gesture, written);
    EXPECT_EQ(written, expected);
    ScratchGesture::release(gesture);
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    // An untouched patch has the same fader on note 60. The id after the motion is the fader and
    // the one after that the name.
    EXPECT_EQ(p.getText(ScratchPatch::motionId(60) + 1), expected);
    EXPECT_EQ(p.getText(ScratchPatch::motionId(60) + 2), std::string("Scratch 1") + '\0');
    EXPECT_EQ(p.getText(ScratchPatch::motionId(62) + 2), std::string("Scratch 2") + '\0');
}

TEST(ScratchGestureText, ACommaLocaleWritesAndReadsTheSameText)
{
    ScopedCommaLocale comma;
    // The test needs a locale that writes 1,9592; without one it would prove nothing, so it is
    // skipped.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const char* text = "2\n0.0000, 1.0, 0.0000\n1.9592, 1.0, 0.0000";
    float* gesture = ScratchGesture::parse(text, static_cast<std::int64_t>(std::strlen(text)));
    ASSERT_NE(gesture, nullptr);
    // A parser that followed the locale would stop at the point and read 1.
    EXPECT_FLOAT_EQ(ScratchGesture::row(gesture, 1).time, 1.9592f);
    std::string written;
    ScratchGesture::write(gesture, written);
    EXPECT_EQ(written, "2\n0.0, 1.0, 0.0\r\n1.9592, 1.0, 0.0");
    ScratchGesture::release(gesture);
}

TEST(ScratchGestureText, RowCountsValuesAndTokensReadAsWritten)
{
    struct Case {
        const char* text;
        int rows; // 0: refused
        int row;
        float time;
        float value;
        float curve;
    };
    // The count is rounded before it is checked: 2.6 gives 3 rows, 0.4 gives 0 and is refused, and
    // 10000.5 goes past the limit. Line breaks, tabs, spaces and commas all separate values, so
    // the position of a value in the sequence decides its row and column.
    const Case cases[] = {
        {"2.6\n0, 1, 2\n3, 4, 5", 3, 2, 0.0f, 0.0f, 0.0f},      // 3 rows, the third all 0
        {"2\n0, 1, 0\n1.5, 0.25", 2, 1, 1.5f, 0.25f, 0.0f},     // the missing value reads 0
        {"1\n\t 0.5 ,,, 0.75\n\n 2", 1, 0, 0.5f, 0.75f, 2.0f},  // separators run together
        {"1\n0.5, x, 3", 1, 0, 0.5f, 0.0f, 3.0f},               // a token that is no number reads 0
        // A token past 31 characters is cut (here to 1.2e30, which reads 0).
        {"1\n1234567890123456789012345678901234567890, 1, 2", 1, 0, 0.0f, 1.0f, 2.0f},
        {"1\n1e30, -1234567.1234, 999999", 1, 0, 0.0f, 0.0f, 999999.0f},
        {"0.4", 0, 0, 0, 0, 0},   {"0", 0, 0, 0, 0, 0},     {"-3\n1, 2, 3", 0, 0, 0, 0, 0},
        {"10000.5", 0, 0, 0, 0, 0}, {"nan", 0, 0, 0, 0, 0}, {"inf", 0, 0, 0, 0, 0},
        {"rows", 0, 0, 0, 0, 0},  {"", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float* gesture = ScratchGesture::parse(c.text, static_cast<std::int64_t>(std::strlen(c.text)));
        if (c.rows == 0) {
            EXPECT_EQ(gesture, nullptr) << c.text;
            // The check above lets the test go on, so a block that was parsed against expectation
            // is still released here.
            ScratchGesture::release(gesture);
            continue;
        }
        ASSERT_NE(gesture, nullptr) << c.text;
        EXPECT_EQ(ScratchGesture::rowCount(gesture), c.rows) << c.text;
        const ScratchGesture::Row r = ScratchGesture::row(gesture, c.row);
        EXPECT_FLOAT_EQ(r.time, c.time) << c.text;
        EXPECT_FLOAT_EQ(r.value, c.value) << c.text;
        EXPECT_FLOAT_EQ(r.curve, c.curve) << c.text;
        ScratchGesture::release(gesture);
    }
    // The largest count a text may give, and the writer's text for the largest kept values.
    float* big = ScratchGesture::parse("10000.4", 7);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(ScratchGesture::rowCount(big), ScratchGesture::kMaxRows);
    // The first value is the time of row 0. Minus one million lies exactly on the limit that is
    // still kept.
    ScratchGesture::values(big)[0] = -1e6f;
    std::string written;
    ScratchGesture::write(big, written);
    // Compares 24 characters only: the count, the first row's time and value, and the start of its
    // curve.
    EXPECT_EQ(written.compare(0, 24, "10000\n-1000000.0, 0.0, 0"), 0) << written.substr(0, 30);
    ScratchGesture::release(big);
}

TEST(ScratchGestureText, ACutTokenIsNamedInTheLog)
{
    struct Case {
        const char* text;
        bool cut;
    };
    // The limit is 31 characters: a token of exactly that length is read whole and logs nothing.
    const Case cases[] = {
        {"1\n1234567890123456789012345678901234567890, 1, 2", true},
        {"1\n0.1234567890123456789012345678, 1, 2", false}, // 30 characters
        {"1\n0.12345678901234567890123456789, 1, 2", false}, // 31 characters
    };
    for (const Case& c : cases) {
        Felu::Test::ScopedZ5LogCapture log(Ysk::Z5M::LogLevel::kError);
        float* gesture = ScratchGesture::parse(c.text, static_cast<std::int64_t>(std::strlen(c.text)));
        // A cut token is reported, but the gesture is still accepted.
        ASSERT_NE(gesture, nullptr) << c.text;
        ScratchGesture::release(gesture);
        if (c.cut) {
            EXPECT_TRUE(log.contains(
                "Scratcher: a gesture value of 40 characters is read as its first 31, \"1234567890123456789012345678901\""))
                << c.text;
        } else {
            EXPECT_TRUE(Felu::Test::ScopedZ5LogCapture::lines().empty()) << c.text;
        }
    }
}

TEST(Scratcher, DescribesFiveVisibleParametersAndAGestureTrioPerNote)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    EXPECT_EQ(p.scratcher->getNumParameters(0), Scratcher::kNumVisible);
    // Six entries ahead of the gestures plus three for each of 128 notes: 6 + 384 = 390.
    EXPECT_EQ(p.scratcher->getNumParameters(1), 390);
    struct Case {
        int index;
        const char* id;
        bool text;
    };
    // A gesture's trio starts at 6 + 3 × note, so note 60 begins at 186 and the name of note 127
    // is the last entry, 389.
    const Case cases[] = {{0, "Level", false}, {2, "Speed", false},  {4, "VelPitch", false}, {5, "Content", true},
                          {6, "Pos_000", true}, {7, "Fade000", true}, {8, "Name000", true},   {186, "Pos_060", true},
                          {389, "Name127", true}};
    for (const Case& c : cases) {
        const vqParameterInfo* info = p.scratcher->getParameterInfo(c.index);
        ASSERT_NE(info, nullptr) << c.index;
        EXPECT_STREQ(info->id, c.id);
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(c.index));
        EXPECT_EQ(info->hint == ParameterHint::kText, c.text) << c.id;
        // Looking up the id must lead back to the index it came from.
        EXPECT_EQ(p.scratcher->findParameter(c.id, 0), c.index);
    }
    EXPECT_EQ(p.scratcher->getParameterInfo(390), nullptr);
    // Indices past the table change nothing.
    p.scratcher->setParameter(390, 1.0f);
    p.scratcher->setParameter(-1, 1.0f);
    EXPECT_EQ(p.scratcher->getParameter(390), 0.0f);
    EXPECT_EQ(p.scratcher->getParameterInfo(-1), nullptr);
    // "Speed" shows the factor the gesture runs at; "Level" its gain.
    char shown[32];
    const vqParameterInfo* speed = p.scratcher->getParameterInfo(Scratcher::kSpeed);
    // The factor is 2^(3(v − 0.5)): 0.5 gives 100 % and 1.0 gives 2^1.5, shown as 283.
    speed->type->formatValue(shown, sizeof shown, 0.5f);
    EXPECT_STREQ(shown, "100");
    speed->type->formatValue(shown, sizeof shown, 1.0f);
    EXPECT_STREQ(shown, "283");
    p.set(Scratcher::kSpeed, 1.0f);
    EXPECT_NEAR(p.scratcher->getSpeedStep() * ScratchPatch::kRate, 2.828427f, 1e-4f);
    // The pitch ratio is divided by the speed factor, so that a faster gesture does not also raise
    // the pitch.
    EXPECT_NEAR(p.scratcher->getPitchRatio(), 1.0f / 2.828427f, 1e-5f);
    p.set(Scratcher::kPitch, 1.0f);
    // "Pitch" at its top is a factor of 4, two octaves up, still divided by the speed.
    EXPECT_NEAR(p.scratcher->getPitchRatio(), 4.0f / 2.828427f, 1e-5f);
}

TEST(Scratcher, TwoInstancesKeepTheirOwnDescriptorsAndTexts)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    Scratcher* other = dynamic_cast<Scratcher*>(p.driver->insert("Scratcher"));
    ASSERT_NE(other, nullptr);
    // Index 9 is the motion of note 1. The pointer is kept while both instances are asked for
    // other entries; a shared or reused descriptor would change the id checked below.
    const vqParameterInfo* first = p.scratcher->getParameterInfo(9);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(other->getParameterInfo(12), nullptr);
    EXPECT_NE(p.scratcher->getParameterInfo(389), nullptr);
    EXPECT_STREQ(first->id, "Pos_001");
    ASSERT_TRUE(p.setText(ScratchPatch::motionId(1), "1\n0, 0.5, 0"));
    const char* two = "2\n0, 0, 0\n1, 1, 0";
    ASSERT_TRUE(other->setData(ScratchPatch::motionId(1), two, static_cast<std::int64_t>(std::strlen(two))));
    std::int64_t size = 0;
    // Both texts are fetched before either is compared, so a buffer shared by the instances would
    // show the second text twice.
    const char* mine = static_cast<const char*>(p.scratcher->getData(ScratchPatch::motionId(1), &size));
    const char* theirs = static_cast<const char*>(other->getData(ScratchPatch::motionId(1), &size));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_STREQ(mine, "1\n0.0, 0.5, 0.0");
    EXPECT_STREQ(theirs, "2\n0.0, 0.0, 0.0\r\n1.0, 1.0, 0.0");
}

TEST(Scratcher, TheReadPositionFollowsTheGestureSpeed)
{
    struct Case {
        float slope;        // beats of the sample a beat of the gesture
        float pitch;        // "Pitch"
        float bend;         // the patch's bend, −1..1 of 12 semitones
        float startAt;      // "Start"
        double expectedHz;
    };
    // The expected pitch is the sine times the slope, the pitch factor and the bend. "Pitch" 0.75
    // doubles it, and a full bend of 12 semitones brings slope 0.5 back to 1000 Hz. The backward
    // case starts at 0.9 of the two-second sample, so it has 1.8 s to run back through.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.0f, kScratchSineHz},      {0.5f, 0.5f, 0.0f, 0.0f, kScratchSineHz / 2},
        {2.0f, 0.5f, 0.0f, 0.0f, kScratchSineHz * 2},  {-1.0f, 0.5f, 0.0f, 0.9f, kScratchSineHz},
        {1.0f, 0.75f, 0.0f, 0.0f, kScratchSineHz * 2}, {0.5f, 0.5f, 1.0f, 0.0f, kScratchSineHz},
    };
    for (const Case& c : cases) {
        ScratchPatch p;
        ASSERT_NE(p.scratcher, nullptr);
        p.addSine("sine", kScratchSineHz);
        ASSERT_TRUE(p.choose("sine"));
        ASSERT_TRUE(p.setSteadyGesture(40, c.slope));
        p.set(Scratcher::kPitch, c.pitch);
        p.set(Scratcher::kStart, c.startAt);
        if (c.bend != 0.0f)
            p.driver->midi(0xE0, 0x7F, 0x7F);
        p.driver->midi(0x90, 40, 64);
        p.driver->render(kScratchSettle + kScratchWindow);
        EXPECT_NEAR(scratchPitch(p), c.expectedHz, c.expectedHz * 0.01) << c.slope << " " << c.pitch;
        EXPECT_GT(scratchLevel(p), -20.0) << c.slope;
        // Checked from the very first frame, so an overshoot at the start of the note would show
        // too.
        EXPECT_LT(synthPeak(p.left(), 0, p.left().size()), 1.0f);
    }
}

TEST(Scratcher, BuiltInGestureSixtyScratchesTheSampleAndComesToRest)
{
    // Its motion ends after 1.9592 beats (0.98 s at 120 BPM) with the fader open: sound that
    // moves through the sample, then silence; the playback ends after the note-off.
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    p.driver->midi(0x90, 60, 100);
    p.driver->render(72000);
    // The motion has ended by now, but the key is still down, so the instrument goes on playing in
    // silence.
    EXPECT_TRUE(p.scratcher->isPlaying());
    const double early = synthRmsDb(p.left(), 2400, 14400);
    EXPECT_GT(early, -30.0);
    EXPECT_LT(synthPeak(p.left(), 0, 48000), 1.0f);
    // The motion stops near frame 47000; the window starts 5000 frames later to leave the fade out
    // of it.
    EXPECT_LT(synthRmsDb(p.left(), 52000, 72000), early - 40.0);
    const double end = p.scratcher->getPosition();
    p.driver->render(4800);
    // Compared exactly: a platter at rest must not creep.
    EXPECT_EQ(p.scratcher->getPosition(), end);
    // The gain falls about 10 ms a time constant: under a millionth within 9600 frames.
    p.driver->midi(0x80, 60, 0);
    p.driver->render(9600);
    EXPECT_FALSE(p.scratcher->isPlaying());
}

TEST(Scratcher, VelocityAndSpeedSetTheRateAndTheGestureTime)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz, 16, 1, 44100.0f);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f, 2.0f));
    p.driver->midi(0x90, 40, 64);
    // Velocity 64 is the neutral point, so the rate is that of the sample itself.
    EXPECT_FLOAT_EQ(p.scratcher->getRate(), 44100.0f);
    p.set(Scratcher::kVelocityPitch, 1.0f);
    p.driver->midi(0x90, 40, 127);
    // Above 64 the rate rises by 4^((velocity − 64) / 64), which for 127 is about 3.91.
    EXPECT_NEAR(p.scratcher->getRate() / 44100.0f, std::pow(4.0f, 63.0f / 64.0f), 1e-4f);
    // "Speed" at 200 % runs the two-beat gesture in half a second at 120 BPM, at the same pitch.
    for (const float speed : {0.5f, 0.5f + 1.0f / 3.0f}) {
        ScratchPatch q;
        q.addSine("sine", kScratchSineHz);
        ASSERT_TRUE(q.choose("sine"));
        ASSERT_TRUE(q.setSteadyGesture(40, 1.0f, 2.0f));
        q.set(Scratcher::kSpeed, speed);
        q.driver->midi(0x90, 40, 64);
        q.driver->render(96000);
        const double seconds = speed == 0.5f ? 1.0 : 0.5;
        // The gesture clock runs on past the end of the motion. Two seconds at two beats a second
        // are 4 beats at normal speed and 8 at double.
        EXPECT_NEAR(q.scratcher->getTime(), 2.0 * 2.0 / seconds, 0.01) << speed;
        EXPECT_NEAR(synthPitch(q.left(), ScratchPatch::kRate, 4096, 8192), kScratchSineHz, 10.0) << speed;
        const std::size_t end = static_cast<std::size_t>(seconds * ScratchPatch::kRate);
        // The motion has ended: the position stands still and the sound dies away.
        EXPECT_LT(synthPeak(q.left(), end + 4800, 96000), 0.01f) << speed;
        // This window ends just before the motion does, so a gesture that stopped early would fail
        // here.
        EXPECT_GT(synthPeak(q.left(), end - 4800, end - 100), 0.1f) << speed;
    }
}

TEST(Scratcher, TheCrossfaderGatesTheSound)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    // A motion of slope 1 keeps the pitch steady, so a change in level comes from the fader alone.
    ASSERT_TRUE(p.setText(ScratchPatch::motionId(40), "2\n0, 0, 0\n8, 8, 0"));
    // Open for a beat, shut for a beat, open again.
    ASSERT_TRUE(p.setText(ScratchPatch::motionId(40) + 1, "6\n0, 1, 0\n1, 1, 0\n1.01, 0, 0\n2, 0, 0\n2.01, 1, 0\n8, 1, 0"));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(72000);
    // Half a second at 120 BPM. The windows below leave 4000 frames after an edge and 1000 before
    // the next, so the ramps of the fader fall outside them.
    const std::size_t beat = 24000;
    EXPECT_GT(synthRmsDb(p.left(), 4000, beat - 1000), -20.0);
    EXPECT_LT(synthRmsDb(p.left(), beat + 4000, 2 * beat - 1000), -90.0);
    EXPECT_GT(synthRmsDb(p.left(), 2 * beat + 4000, 3 * beat - 1000), -20.0);
}

TEST(Scratcher, SlowMotionDarkensTheUpperBand)
{
    // The low-pass follows the speed: at full speed a 12 kHz sine passes, at a quarter of it
    // the same sine (now at 3 kHz) loses more than 4 dB, while a 1 kHz sine keeps its level.
    auto level = [](double hz, float slope) {
        ScratchPatch p;
        p.addSine("sine", hz);
        EXPECT_TRUE(p.choose("sine"));
        EXPECT_TRUE(p.setSteadyGesture(40, slope));
        p.driver->midi(0x90, 40, 64);
        p.driver->render(kScratchSettle + kScratchWindow);
        // Confirms that the sine really moved, 12 kHz to 3 kHz at a quarter of the speed, before
        // its level is compared.
        EXPECT_NEAR(scratchPitch(p), hz * slope, hz * slope * 0.01);
        return scratchLevel(p);
    };
    EXPECT_LT(level(12000.0, 0.25f), level(12000.0, 1.0f) - 4.0);
    EXPECT_NEAR(level(1000.0, 0.25f), level(1000.0, 1.0f), 1.0);
    ScratchPatch p;
    p.addSine("sine", 1000.0);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(40, 0.25f));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(1024);
    // The coefficient settles at the speed itself, 0.25 here.
    EXPECT_NEAR(p.scratcher->getFilterCoefficient(), 0.25f, 0.01f);
}

TEST(Scratcher, NoteOffFadesAndOnlyTheSoundingKeyStopsIt)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(4096);
    // Key 41 is not the one that sounds, so its release leaves the gain alone.
    p.driver->midi(0x80, 41, 0);
    EXPECT_GT(p.scratcher->getNoteGain(), 0.0f);
    p.driver->midi(0x80, 40, 0);
    // The target drops to 0 at once, while the output fades over the frames that follow.
    EXPECT_EQ(p.scratcher->getNoteGain(), 0.0f);
    const std::size_t upAt = p.left().size();
    p.driver->render(24000);
    EXPECT_TRUE(std::isfinite(synthPeak(p.left(), upAt, upAt + 24000)));
    EXPECT_LT(synthPeak(p.left(), upAt + 4800, upAt + 24000), 0.001f);
    EXPECT_FALSE(p.scratcher->isPlaying());
    // Controllers 120 and 123 silence it too; notes without a gesture, and notes before any
    // sample, start nothing.
    p.driver->midi(0x90, 40, 64);
    EXPECT_GT(p.scratcher->getNoteGain(), 0.0f);
    p.driver->midi(0xB0, 123, 0);
    EXPECT_EQ(p.scratcher->getNoteGain(), 0.0f);
    // Note 41 has no gesture. The event is still reported as handled, but nothing starts.
    EXPECT_TRUE(SynthMidi::sendRaw(*p.scratcher, 0x90, 41, 100));
    EXPECT_EQ(p.scratcher->getNoteGain(), 0.0f);
    // The part itself does not take a raw pitch-bend message.
    EXPECT_FALSE(SynthMidi::sendRaw(*p.scratcher, 0xE0, 0, 64));
    ScratchPatch empty;
    // Note 60 has a built-in gesture, so the missing sample alone keeps it from starting.
    EXPECT_TRUE(SynthMidi::sendRaw(*empty.scratcher, 0x90, 60, 100));
    EXPECT_EQ(empty.scratcher->getNoteGain(), 0.0f);
}

TEST(Scratcher, APreparedPlatterTurnsWithoutABendAndKeepsAUsableTempo)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    EXPECT_FLOAT_EQ(p.scratcher->getBendFactor(), 1.0f);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(4800);
    // Near 4800, the distance at full speed: the platter turns from the start without a bend
    // message having arrived.
    EXPECT_GT(p.scratcher->getPosition(), 4000.0);
    // The stream refuses a tempo of 0, and a part told of it keeps the previous one.
    EXPECT_FALSE(p.driver->info.setTempo(0.0));
    p.driver->patch.tempoChanged(TransportChange::kTempo, 0.0);
    // Still the 2 beats a second of the 120 BPM the patch was prepared with.
    EXPECT_DOUBLE_EQ(p.scratcher->getBeatsPerSecond(), 2.0);
    // Written straight into the record, it is not taken either.
    p.driver->info.tempo = 0.0;
    p.driver->patch.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_DOUBLE_EQ(p.scratcher->getBeatsPerSecond(), 2.0);
    const std::size_t from = p.left().size();
    p.driver->render(4800);
    for (std::size_t i = from; i < p.left().size(); ++i)
        ASSERT_TRUE(std::isfinite(p.left()[i]));
    // The running note goes on sounding; a tempo of 0 would have stopped its gesture.
    EXPECT_GT(synthPeak(p.left(), from, p.left().size()), 0.1f);
    p.driver->info.tempo = 60.0;
    p.driver->patch.tempoChanged(TransportChange::kTempo, 0.0);
    // A usable tempo written the same way is taken, so it was the value that was refused before.
    EXPECT_DOUBLE_EQ(p.scratcher->getBeatsPerSecond(), 1.0);
}

TEST(Scratcher, BadGestureTextsAndSamplesAreRefusedAndLoseNothing)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    const std::string before = p.getText(ScratchPatch::motionId(60));
    ASSERT_FALSE(before.empty());
    for (const char* bad : {"0", "", "20000\n0, 0, 0", "rows"})
        EXPECT_FALSE(p.setText(ScratchPatch::motionId(60), bad)) << bad;
    // A null text is refused whatever size comes with it.
    EXPECT_FALSE(p.scratcher->setData(ScratchPatch::motionId(60), nullptr, 10));
    EXPECT_EQ(p.getText(ScratchPatch::motionId(60)), before);
    // Samples that do not load or cannot be read leave the chosen one.
    auto eightBit = makeZ5Sample(1000, 1, 48000.0f, 16);
    // Changed after the sample is made, so the record names a width that cannot be played.
    eightBit->bits = 8;
    p.adopt(std::move(eightBit), "eight-bit");
    // A single frame is too short to play, even though its format is fine.
    auto single = makeZ5Sample(1, 1, 48000.0f, 32);
    p.adopt(std::move(single), "one-frame");
    auto noRate = makeZ5Sample(1000, 2, 48000.0f, 32);
    noRate->sampleRate = 0.0f;
    p.adopt(std::move(noRate), "no-rate");
    for (const char* name : {"missing", "eight-bit", "one-frame", "no-rate", ""})
        EXPECT_FALSE(p.choose(name)) << name;
    EXPECT_FALSE(p.scratcher->setData(Scratcher::kContent, nullptr, 0));
    // None of the refused names has replaced the chosen one.
    EXPECT_EQ(p.getText(Scratcher::kContent), std::string("sine") + '\0');
    p.driver->midi(0x90, 60, 64);
    p.driver->render(4096);
    // The old sample and the old gesture still work together, not just their texts.
    EXPECT_GT(synthPeak(p.left(), 0, 4096), 0.01f);
    EXPECT_FALSE(p.scratcher->setData(393, "x", 1));
    EXPECT_EQ(p.scratcher->getData(393, nullptr), nullptr);
}

TEST(Scratcher, StateRoundTripsThroughThePatch)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(7, 0.75f));
    ASSERT_TRUE(p.setText(ScratchPatch::motionId(7) + 2, "Slow stroke"));
    p.set(Scratcher::kPitch, 0.625f);
    p.set(Scratcher::kLevel, 0.25f);
    int size = 0;
    // The state comes back as an array that the caller has to delete.
    char* state = p.driver->patch.getPartState(0, &size, false);
    ASSERT_NE(state, nullptr);
    ScratchPatch q;
    // The second patch needs a sample listed under the same name, since the content is chosen by
    // name.
    q.addSine("sine", kScratchSineHz);
    ASSERT_TRUE(q.driver->patch.setPartState(0, state, size, true, 0, true));
    delete[] state;
    // The module is asked for again after the state goes in, and the rig's pointer is moved to it
    // so that getText reads the restored one.
    auto* restored = dynamic_cast<Scratcher*>(q.driver->patch.getPartModule(0));
    ASSERT_NE(restored, nullptr);
    q.scratcher = restored;
    for (std::uint32_t id : {ScratchPatch::motionId(7), ScratchPatch::motionId(7) + 1, ScratchPatch::motionId(7) + 2,
                             ScratchPatch::motionId(60), ScratchPatch::motionId(64) + 1,
                             static_cast<std::uint32_t>(Scratcher::kContent)})
        EXPECT_EQ(q.getText(id), p.getText(id)) << id;
    EXPECT_FLOAT_EQ(restored->getParameter(Scratcher::kPitch), 0.625f);
    EXPECT_FLOAT_EQ(restored->getParameter(Scratcher::kLevel), 0.25f);
    // The ratio is worked out from the parameters, so this shows that they took effect and were
    // not merely stored.
    EXPECT_FLOAT_EQ(restored->getPitchRatio(), p.scratcher->getPitchRatio());
}

TEST(ScratcherAllocation, HandleMidiAndProcessAllocateNothing)
{
    ScratchPatch p(48000.0f, 128);
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("sine", kScratchSineHz, 16, 2);
    ASSERT_TRUE(p.choose("sine"));
    // The driver appends what it renders to these vectors. Reserving 131072 frames keeps their
    // growth out of the count; the test needs only 6400.
    p.driver->out.left.reserve(1 << 17);
    p.driver->out.right.reserve(1 << 17);
    // Renders once before the count begins, so that work done on a first block is not included.
    p.driver->render(256);
    // A block longer than the prepared size, straight into the part.
    std::vector<float> left(4096), right(4096);
    float* out[2] = {left.data(), right.data()};
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            // Both notes have built-in gestures, so every round starts a different one from the
            // round before.
            const int note = round % 2 == 0 ? 60 : 62;
            p.driver->midi(0x90, static_cast<std::uint8_t>(note), 100);
            p.driver->midi(0xE0, static_cast<std::uint8_t>(round * 10), 70);
            p.driver->render(512);
            std::uint64_t flags = 0;
            p.scratcher->process(nullptr, out, 4096, &flags, 0);
            p.driver->midi(0x80, static_cast<std::uint8_t>(note), 0);
            p.driver->render(512);
        }
        // Read while the scope is open, and checked after it closes so that the test framework's
        // own allocations stay out.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
