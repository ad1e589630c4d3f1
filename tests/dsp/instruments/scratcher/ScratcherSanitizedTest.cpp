/*
 * Feeds the instrument malformed texts, records, notes and samples, and checks that it refuses
 * them or plays on with finite output. Inputs are placed in heap blocks of their exact size, so
 * that a memory checker can see a read past the end. After a refusal the earlier content must
 * still be there, which the tests check by reading the slot's text before and after. The last test
 * follows reference counts and the retired gestures to show when replaced data is let go.
 */
#include "tests/dsp/instruments/scratcher/ScratcherRig.h"

#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/scratcher/ScratchGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

bool scratchAllFinite(const std::vector<float>& samples)
{
    for (float x : samples)
        if (!std::isfinite(x))
            return false;
    return true;
}

// The text in a heap block of exactly its length, without a terminating NUL.
std::unique_ptr<char[]> scratchUnterminated(const std::string& text)
{
    // A std::string keeps a NUL behind its text, which would hide a read one byte too far; this
    // block has nothing after the last character.
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

} // namespace

TEST(ScratcherSanitized, HostileGestureTextsAreReadInsideTheirBytesAndWrittenInsideTheBuffer)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    struct Case {
        std::string text;
        bool accepted;
        const char* written; // the text written back, when accepted
    };
    // Values beyond a million either way, and those that are not finite, read 0, while exactly a
    // million is kept. A count without rows fills them with zeros. A count that is too large,
    // negative or absent refuses the text. The 4000 digits are cut to 31, which is still beyond
    // the limit and so reads 0.
    const Case cases[] = {
        {"2\n0, 1e30, 0\n1, -1234567.1234, 1e-30", true, "2\n0.0, 0.0, 0.0\r\n1.0, 0.0, 0.0"},
        {"1\n1000000, -1000000, 999999.5", true, "1\n1000000.0, -1000000.0, 999999.5"},
        {"1\nnan, inf, -inf", true, "1\n0.0, 0.0, 0.0"},
        {"3", true, "3\n0.0, 0.0, 0.0\r\n0.0, 0.0, 0.0\r\n0.0, 0.0, 0.0"},
        {"1e30", false, nullptr},
        {"-2147483649", false, nullptr},
        {std::string(5000, ','), false, nullptr},
        {std::string("1\n") + std::string(4000, '7'), true, "1\n0.0, 0.0, 0.0"},
    };
    for (const Case& c : cases) {
        const std::uint32_t id = ScratchPatch::motionId(10);
        // The cases share one slot, so after a refusal the text of the last accepted case has to
        // come back.
        const std::string before = p.getText(id);
        auto bytes = scratchUnterminated(c.text);
        EXPECT_EQ(p.scratcher->setData(id, bytes.get(), static_cast<std::int64_t>(c.text.size())), c.accepted)
            << c.text.substr(0, 40);
        EXPECT_EQ(p.getText(id), c.accepted ? std::string(c.written) : before) << c.text.substr(0, 40);
    }
    // Names and content names without a NUL are read to their size only.
    const std::string name = "Baby scratch";
    auto bytes = scratchUnterminated(name);
    ASSERT_TRUE(p.scratcher->setData(ScratchPatch::motionId(10) + 2, bytes.get(), static_cast<std::int64_t>(name.size())));
    // Names are handed out with their NUL counted in the size, unlike the gesture texts above.
    EXPECT_EQ(p.getText(ScratchPatch::motionId(10) + 2), name + '\0');
    p.addSine("loop", 1000.0);
    const std::string contentName = "loop";
    auto nameBytes = scratchUnterminated(contentName);
    // The size is 4, without a NUL, whereas choose() counts one; both forms find the sample.
    EXPECT_TRUE(p.scratcher->setData(Scratcher::kContent, nameBytes.get(), 4));
    EXPECT_EQ(p.getText(Scratcher::kContent), contentName + '\0');
}

TEST(ScratcherSanitized, InstalledGestureRecordsAreCheckedBeforeTheSlotChanges)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    const std::string before = p.getText(ScratchPatch::motionId(60));
    // One block serves all the refused records, because a refusal leaves it with the caller.
    float* block = ScratchGesture::allocate(2);
    ASSERT_NE(block, nullptr);
    struct Case {
        std::int32_t gesture;
        std::int32_t which;
        std::int32_t rows; // written into the block's count
        std::int64_t size; // of the record
        bool withBlock;
    };
    const std::int64_t recordSize = sizeof(Scratcher::InstallRecord);
    // One fault per record: a gesture outside the notes, a `which` other than 0 or 1, a size that
    // does not match the record, a row count of 0, below 0 or one past the limit of 10000, and no
    // block.
    const Case refused[] = {
        {500, 0, 2, recordSize, true}, {-1, 0, 2, recordSize, true},     {60, 2, 2, recordSize, true},
        {60, -1, 2, recordSize, true}, {60, 0, 2, 8, true},              {60, 0, 2, recordSize + 8, true},
        {60, 0, 0, recordSize, true},  {60, 0, 10001, recordSize, true}, {60, 0, -5, recordSize, true},
        {60, 0, 2, recordSize, false},
    };
    for (const Case& c : refused) {
        // The row count lives in the first four bytes of the block, ahead of the values.
        std::memcpy(block, &c.rows, sizeof c.rows);
        Scratcher::InstallRecord record{c.gesture, c.which, c.withBlock ? block : nullptr};
        EXPECT_FALSE(p.scratcher->setData(Scratcher::kInstallGestureId, &record, c.size))
            << c.gesture << " " << c.which << " " << c.rows << " " << c.size;
    }
    EXPECT_FALSE(p.scratcher->setData(Scratcher::kInstallGestureId, nullptr, recordSize));
    EXPECT_EQ(p.getText(ScratchPatch::motionId(60)), before);
    // A usable record: the instrument owns the block, and values it cannot use read 0.
    const std::int32_t rows = 2;
    // The loop has overwritten the count, so it is set again before the block is handed over.
    std::memcpy(block, &rows, sizeof rows);
    float* v = ScratchGesture::values(block);
    const float given[6] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 1e30f,
                            std::numeric_limits<float>::infinity()};
    std::memcpy(v, given, sizeof given);
    Scratcher::InstallRecord record{60, 0, block};
    // From here on the block belongs to the instrument and must not be released by the test.
    ASSERT_TRUE(p.scratcher->setData(Scratcher::kInstallGestureId, &record, recordSize));
    EXPECT_EQ(p.getText(ScratchPatch::motionId(60)), "2\n0.0, 0.0, 0.0\r\n1.0, 0.0, 0.0");
    std::int64_t size = 0;
    auto* table = static_cast<const float* const*>(p.scratcher->getData(Scratcher::kGestureTableId, &size));
    ASSERT_NE(table, nullptr);
    // Two pointers for each of 128 notes, at 8 bytes each, make 2048.
    EXPECT_EQ(size, 2048);
    // A gesture's motion sits at twice its number. Finding the same pointer there shows that the
    // block was taken over, not copied.
    EXPECT_EQ(table[2 * 60], block);
}

TEST(ScratcherSanitized, ShortDisorderedGesturesAndHostileNotesPlayInsideTheirData)
{
    struct Case {
        const char* motion;
        const char* fader;
    };
    // In order: a single row with no segment to move along, rows that share one time and so span
    // nothing, times that run backwards, and values at the very limit.
    const Case cases[] = {
        {"1\n0, 0.5, 0", "1\n0, 1, 0"},
        {"3\n0, 0, 0\n0, 4, 0\n0, 8, 0", "2\n0, 1, 0\n0, 1, 0"},
        {"3\n2, 0, 0\n1, 4, 5\n0, 8, 0", "3\n1, 1, 0\n0, 0, 0\n-1, 1, 9"},
        {"2\n0, 0, 0\n8, 1000000, 1000000", "2\n0, 1000000, 0\n8, -1000000, 0"},
    };
    for (const Case& c : cases) {
        // A fresh patch for each case, so no state is left over from the previous one.
        ScratchPatch p;
        ASSERT_NE(p.scratcher, nullptr);
        p.addSine("sine", 1000.0, 16, 2);
        ASSERT_TRUE(p.choose("sine"));
        ASSERT_TRUE(p.setText(ScratchPatch::motionId(40), c.motion)) << c.motion;
        ASSERT_TRUE(p.setText(ScratchPatch::motionId(40) + 1, c.fader)) << c.fader;
        p.driver->midi(0x90, 40, 127);
        p.driver->render(8192);
        EXPECT_TRUE(scratchAllFinite(p.left())) << c.motion;
    }
    ScratchPatch p;
    p.addSine("sine", 1000.0);
    ASSERT_TRUE(p.choose("sine"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f));
    // A raw note past 127 is ignored.
    EXPECT_TRUE(SynthMidi::sendRaw(*p.scratcher, 0x90, 200, 100));
    EXPECT_EQ(p.scratcher->getNoteGain(), 0.0f);
    // A vast transposition, a bend of NaN and a gain of infinity stay finite.
    Z5MidiEvent on = SynthMidi::noteOn(40, 100, 0, 1000000000, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(SynthMidi::send(*p.scratcher, on));
    EXPECT_TRUE(std::isfinite(p.scratcher->getRate()));
    EXPECT_TRUE(SynthMidi::send(*p.scratcher, SynthMidi::pitchBend(std::numeric_limits<float>::quiet_NaN())));
    // A bend that is not a number counts as no bend, and a factor of 1 leaves the rate alone.
    EXPECT_FLOAT_EQ(p.scratcher->getBendFactor(), 1.0f);
    p.driver->render(8192);
    EXPECT_TRUE(scratchAllFinite(p.left()));
}

TEST(ScratcherSanitized, SamplesAreReadOnlyWhereTheirDataIs)
{
    // A sample that claims more frames than its data holds plays only what is there; three
    // channels play channel 0 on both sides.
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    SamplePtr longer = makeZ5Sample(4800, 1, 48000.0f, 16, [](int i, int) { return 10000.0 * std::sin(0.1 * i); });
    // Claims about 16.8 million frames over data that holds 4800.
    longer->numFrames = 1 << 24;
    p.adopt(std::move(longer), "claims-more");
    ASSERT_TRUE(p.choose("claims-more"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(9600);
    // At slope 1 the sample runs frame for frame, so this window lies inside the 4800 real frames
    // and the next one beyond them.
    EXPECT_GT(synthPeak(p.left(), 1000, 4000), 0.01f);
    EXPECT_LT(synthPeak(p.left(), 6000, 9600), 0.001f);

    ScratchPatch q;
    q.addSine("three", 1000.0, 32, 3);
    ASSERT_TRUE(q.choose("three"));
    ASSERT_TRUE(q.setSteadyGesture(40, 1.0f));
    q.driver->midi(0x90, 40, 64);
    q.driver->render(4096 + 8192);
    // Channel c carries (c + 1) × 1000 Hz, so a pitch of 1000 Hz identifies channel 0; the others
    // would show 2000 or 3000 Hz.
    EXPECT_NEAR(synthPitch(q.driver->out.left, 48000.0, 4096, 8192), 1000.0, 10.0);
    for (std::size_t i = 0; i < q.driver->out.left.size(); ++i)
        ASSERT_FLOAT_EQ(q.driver->out.left[i], q.driver->out.right[i]) << i;
}

TEST(ScratcherSanitized, ReplacedSamplesAndGesturesOutliveThePlaybackThatReadsThem)
{
    ScratchPatch p;
    ASSERT_NE(p.scratcher, nullptr);
    p.addSine("first", 1000.0, 16);
    p.addSine("second", 2000.0, 32);
    content* cache = p.driver->patch.getContent();
    // The load gives the test a reference of its own, released at the end, so the item outlives
    // the instrument's use and its count can still be read.
    Z5ContentItem* first = cache->load("first", true, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(p.choose("first"));
    ASSERT_TRUE(p.setSteadyGesture(40, 1.0f));
    p.driver->midi(0x90, 40, 64);
    p.driver->render(2048);
    // Taken during playback, so it includes what the instrument holds.
    const std::int32_t inUse = first->refCount.load();
    // Both replaced while the note plays: it keeps reading the first sample and its own gesture.
    ASSERT_TRUE(p.choose("second"));
    ASSERT_TRUE(p.setSteadyGesture(40, 0.5f));
    // setSteadyGesture replaces the motion and the fader, and the playing note still needs both
    // old blocks.
    EXPECT_EQ(p.scratcher->retiredGestureCount(), 2u);
    p.driver->render(4096);
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse);
    // The old pair gives 1000 Hz. The old sample with the new gesture would give 500 Hz, and the
    // new sample with the old gesture 2000 Hz.
    EXPECT_NEAR(synthPitch(p.left(), 48000.0, 2048, 4096), 1000.0, 15.0);
    // The next note takes both new ones; the old sample is handed on once nothing reads it.
    p.driver->midi(0x90, 40, 64);
    // The new note has let go of the old gestures, so idle can free them before anything more is
    // rendered.
    p.scratcher->idle();
    EXPECT_EQ(p.scratcher->retiredGestureCount(), 0u);
    const std::size_t from = p.left().size();
    p.driver->render(8192);
    cache->idle();
    // One reference fewer: the instrument's is gone and the test's own remains.
    EXPECT_EQ(first->refCount.load(), inUse - 1);
    EXPECT_NEAR(synthPitch(p.left(), 48000.0, from + 2048, 4096), 1000.0, 15.0); // 2 kHz at half speed
    first->release();
}
