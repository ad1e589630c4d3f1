/*
 * Exercises the content cache from loading a file to unloading it: sharing by name, reference
 * counts, delayed unloading through idle, previews, renaming, queued releases and saved state. The
 * fixture supplies a temporary folder, a path handler that counts opened files and a listener that
 * records notices as a number and a name. Tests mostly watch the cache through these, through the
 * item list and through the log. In the notices 0 reports an item listed, 1 one removed, 2 a file
 * not found, 3 one that failed to load and 4 the end of the cache.
 */
#include "dsp/content/Content.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/ByteBuffer.h"
#include "dsp/blocks/spectral/PitchAnalysis.h"
#include "dsp/content/Sample.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/content/Z5TuningTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::RecordingContentListener;
using Notice = RecordingContentListener::Notice;

namespace {

// A low rate keeps files small and frame counts easy to read: one second is 1000 frames, and the
// 60-second file is just 60000.
constexpr float kFixtureRate = 1000.0f;

// A cache over a temporary folder, with a recording listener.
class ContentTest : public ::testing::Test {
protected:
    // Needs folder to be declared, and so constructed, before paths.
    ContentTest() : paths(folder.str()) {}

    // The cache notifies its listener even while being destroyed. Tests hold it in a local
    // pointer, so it goes before the fixture's listener does.
    std::unique_ptr<content> makeCache(bool allowFloat = true)
    {
        auto cache = std::make_unique<content>(allowFloat);
        cache->setListener(&listener);
        return cache;
    }

    // A mono 16-bit WAV of `seconds` at kFixtureRate, below the folder.
    void writeWav(const std::string& relative, double seconds)
    {
        const int frames = static_cast<int>(seconds * kFixtureRate);
        // Names such as "dir/a.wav" need their parent folder in place before the file is written.
        std::filesystem::create_directories((folder / relative).parent_path());
        auto sample = Felu::Test::makeZ5Sample(frames, 1, kFixtureRate, 16, [](int frame, int) { return frame % 100; });
        ASSERT_TRUE(writeSampleAsWav(sample.get(), (folder / relative).string().c_str(), false, false));
    }

    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
    RecordingContentListener listener;
};

// Two loads of one name give the same item with a count of 2. After both releases the item stays
// listed, and a load two sweeps later takes it back with a count of exactly 1, whatever the sweeps
// had done to the count. Neither sharing nor revival sends a second notice.
TEST_F(ContentTest, SharesOneItemAndRevivesItWithinFourSweeps)
{
    writeWav("a.wav", 1.0);
    auto cache = makeCache();
    Z5ContentItem* first = cache->load("a.wav", true, false);
    ASSERT_NE(first, nullptr);
    Z5ContentItem* second = cache->load("a.wav", true, false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount.load(), 2);
    EXPECT_EQ(paths.opened.size(), 1u) << "the second load is a list search";

    first->release();
    second->release();
    cache->idle();
    cache->idle();
    Z5ContentItem* third = cache->load("a.wav", true, false);
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->refCount.load(), 1);
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 0, "a.wav" } }));
    third->release();
}

// An unreferenced item outlives four sweeps and goes at the fifth, taking its bytes off the total
// and sending notice 1. The second item stays referenced, to show that the sweep passes over it
// and relinks the list.
TEST_F(ContentTest, UnloadsAnItemAtTheFifthSweepAfterItsLastRelease)
{
    writeWav("a.wav", 1.0);
    writeWav("b.wav", 1.0);
    auto cache = makeCache();
    Z5ContentItem* kept = cache->load("b.wav", true, false);
    // Loaded second so that it sits at the head: new items go to the front of the list.
    Z5ContentItem* item = cache->load("a.wav", true, false);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(kept, nullptr);
    const std::int64_t before = cache->getTotalBytes();
    const std::uint32_t itemBytes = item->size;
    EXPECT_EQ(before, static_cast<std::int64_t>(itemBytes + kept->size));
    listener.notices.clear();

    item->release();
    for (int sweep = 1; sweep <= 4; ++sweep) {
        cache->idle();
        ASSERT_EQ(cache->firstItem(), item) << "survives sweep " << sweep;
    }
    cache->idle();
    EXPECT_EQ(cache->firstItem(), kept);
    EXPECT_EQ(kept->nextItem, nullptr);
    EXPECT_EQ(cache->getTotalBytes(), before - itemBytes);
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 1, "a.wav" } }));

    // This sweep meets no unreferenced item: later idles stop sweeping, so a count that
    // drops to 0 without a counted release is left alone.
    cache->idle();
    // Writing the count directly skips release, so the cache is not told that there is something
    // to sweep. Eight idles, more than the five an unload takes, must leave the item alone.
    kept->refCount.store(0);
    for (int call = 0; call < 8; ++call)
        cache->idle();
    EXPECT_EQ(kept->refCount.load(), 0);
    EXPECT_EQ(cache->firstItem(), kept);
    // The count goes back to 1 first, so that the release brings it to 0 and not below.
    kept->refCount.store(1);
    kept->release();
}

// After the fourth sweep the item is still listed, but its count has reached kUnloadCount and it
// can no longer be revived. A load of the same name then opens the file again and makes a new
// item.
TEST_F(ContentTest, AnItemPastFourSweepsIsLoadedAnew)
{
    writeWav("a.wav", 1.0);
    auto cache = makeCache();
    Z5ContentItem* item = cache->load("a.wav", true, false);
    ASSERT_NE(item, nullptr);
    item->release();
    for (int sweep = 0; sweep < 4; ++sweep)
        cache->idle();
    // Reading the old item is still valid here, as the sweep that deletes it would be the fifth.
    EXPECT_EQ(item->refCount.load(), content::kUnloadCount);
    Z5ContentItem* fresh = cache->load("a.wav", true, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, item);
    EXPECT_EQ(paths.opened.size(), 2u);
    fresh->release();
}

TEST_F(ContentTest, DriveLetterNamesReachTheHandlerWithSlashesBeforeTheLookup)
{
    writeWav("dir/a.wav", 1.0);
    auto cache = makeCache();
    Z5ContentItem* item = cache->load("C:\\dir\\a.wav", true, false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(paths.normalised.size(), 1u);
    // The backslashes are already replaced when the handler gets the name. The handler's answer,
    // here a path below the test folder, becomes the item's name.
    EXPECT_EQ(paths.normalised[0], "C:/dir/a.wav");
    const std::string rewritten = folder.str() + "/dir/a.wav";
    EXPECT_EQ(std::string(item->name), rewritten);

    // The lookup uses the rewritten name, so the other spelling shares the item.
    Z5ContentItem* again = cache->load(rewritten.c_str(), true, false);
    EXPECT_EQ(again, item);
    EXPECT_EQ(paths.opened.size(), 1u);
    again->release();
    item->release();
}

TEST_F(ContentTest, RelativeNamesAreNotRewritten)
{
    writeWav("a.wav", 1.0);
    auto cache = makeCache();
    Z5ContentItem* item = cache->load("a.wav", true, false);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(paths.normalised.empty());
    item->release();
}

// A short preview is a complete sample, so it is listed but marked pending, and its notice is held
// back. A long one is cut to kPreviewSeconds and kept off the list, since a later real load must
// not be given the shortened sample.
TEST_F(ContentTest, PreviewLoadsListShortSamplesAsPendingAndCutLongOnesUnlisted)
{
    writeWav("short.wav", 5.0);
    writeWav("long.wav", 60.0);
    auto cache = makeCache();

    Z5ContentItem* preview = cache->load("short.wav", true, true);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->pending);
    EXPECT_EQ(preview->owner, cache.get());
    EXPECT_TRUE(listener.notices.empty());
    // The real load finds the pending item, clears the mark and sends the notice that was held
    // back.
    Z5ContentItem* real = cache->load("short.wav", true, false);
    EXPECT_EQ(real, preview);
    EXPECT_FALSE(real->pending);
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 0, "short.wav" } }));
    // Both loads took a reference, so the one item is released twice.
    real->release();
    preview->release();

    listener.notices.clear();
    Z5ContentItem* cut = cache->load("long.wav", true, true);
    ASSERT_NE(cut, nullptr);
    auto* sample = static_cast<Sample*>(cut);
    // The frame count is the preview length times 1000, not the 60000 frames of the file.
    EXPECT_EQ(sample->numFrames, static_cast<int>(content::kPreviewSeconds * kFixtureRate));
    EXPECT_EQ(cut->owner, nullptr);
    EXPECT_NE(cache->firstItem(), cut);
    EXPECT_TRUE(listener.notices.empty());
    // With no owner, nothing but this reference keeps the cut sample.
    cut->release();
}

TEST_F(ContentTest, NonAudioFilesBecomePlainItemsUpToTheSizeCap)
{
    const std::string small(2048, 'x');
    // Twelve million bytes is over the cap. The load must fail with a log line and still close the
    // file.
    folder.write("big.TXT", std::string(12'000'000, 'x'));
    folder.write("small.Txt", small);
    folder.write("empty.txt", "");
    Felu::Test::ScopedZ5LogCapture log(LogLevel::kContent);
    auto cache = makeCache();

    EXPECT_EQ(cache->load("big.TXT", true, false), nullptr);
    EXPECT_TRUE(log.contains("File is too big"));
    EXPECT_EQ(paths.openFiles, 0);

    Z5ContentItem* item = cache->load("small.Txt", true, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isSample, 0u);
    ASSERT_EQ(item->size, small.size());
    EXPECT_EQ(std::string(static_cast<const char*>(item->data), item->size), small);
    EXPECT_EQ(cache->getTotalBytes(), static_cast<std::int64_t>(small.size()));
    item->release();

    // An empty file gives no item rather than one of size 0.
    EXPECT_EQ(cache->load("empty.txt", true, false), nullptr);
    EXPECT_EQ(paths.openFiles, 0);
}

// Text files too short for an audio header load as text like any other: a list of one short name.
TEST_F(ContentTest, PlainFilesOfEveryShortLengthLoad)
{
    auto cache = makeCache();
    for (const std::string text : { "a", "a|b", "a|b|c", "A/b|c|d", "a|b|c|d|e|f|g|h|i|j" }) {
        SCOPED_TRACE(text);
        // The length makes the names differ, from list1.txt to list19.txt. With one shared name,
        // the cache could hand back the previous text instead of reading the new file.
        const std::string name = "list" + std::to_string(text.size()) + ".txt";
        folder.write(name, text);
        Z5ContentItem* item = cache->load(name.c_str(), true, false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isSample, 0u);
        EXPECT_EQ(std::string(static_cast<const char*>(item->data), item->size), text);
        item->release();
    }
}

TEST_F(ContentTest, TuningFilesOfEitherExtensionCaseBecomeTables)
{
    std::string tun = "; Fifths\n";
    // Notes 0 to 12 rise by 100 each and end at 1200, an octave, so the table repeats after 12
    // notes.
    for (int note = 0; note <= 12; ++note)
        tun += "note " + std::to_string(note) + "=" + std::to_string(note * 100) + ".0\n";
    folder.write("a.TUN", tun);
    // The count line announces two steps, 150.0 cents and the ratio 2/1, which gives a period of
    // 2.
    folder.write("b.Scl", "! comment\nSteps\n2\n150.0\n2/1\n");
    auto cache = makeCache();
    for (const char* name : { "a.TUN", "b.Scl" }) {
        Z5ContentItem* item = cache->load(name, true, false);
        ASSERT_NE(item, nullptr) << name;
        // Both formats are turned into a table block of the same fixed size, so the item's size no
        // longer depends on the length of the text.
        ASSERT_EQ(item->size, static_cast<std::uint32_t>(Z5TuningTable::kBlockSize)) << name;
        const char* block = static_cast<const char*>(item->data);
        EXPECT_EQ(Z5TuningTable::period(block), std::string(name) == "a.TUN" ? 12 : 2) << name;
        item->release();
    }
}

TEST_F(ContentTest, FailuresNotifyAndCloseTheFile)
{
    writeWav("good.wav", 1.0);
    std::string corrupt = folder.read("good.wav");
    // The 12-byte file header and the 8-byte chunk header put the format code at bytes 20 and 21.
    corrupt[20] = 0x7F; // an unknown data format in "fmt "
    corrupt[21] = 0x7F;
    folder.write("bad.wav", corrupt);
    auto cache = makeCache();

    struct Case {
        const char* name;
        bool preview;
        std::vector<Notice> notices;
    };
    // A missing file sends notice 2 on a real load and none on a preview. A file that exists but
    // cannot be read as audio sends 3.
    const Case cases[] = {
        { "missing.wav", false, { { 2, "missing.wav" } } },
        { "missing.wav", true, {} },
        { "bad.wav", false, { { 3, "bad.wav" } } },
    };
    for (const auto& c : cases) {
        listener.notices.clear();
        EXPECT_EQ(cache->load(c.name, true, c.preview), nullptr) << c.name;
        EXPECT_EQ(listener.notices, c.notices) << c.name << " preview " << c.preview;
        EXPECT_EQ(paths.openFiles, 0) << c.name;
    }
    // A good load after the failures shows that the cache still works and that success closes the
    // file too.
    Z5ContentItem* good = cache->load("good.wav", true, false);
    EXPECT_NE(good, nullptr);
    EXPECT_EQ(paths.openFiles, 0);
    good->release();
    EXPECT_EQ(cache->load("", true, false), nullptr);
    EXPECT_EQ(cache->load(nullptr, true, false), nullptr);
}

TEST_F(ContentTest, ItemsLoadedOutsideTheCacheAreUnowned)
{
    writeWav("a.wav", 1.0);
    auto cache = makeCache();
    // With the second argument false the item has no owner, is not listed and causes no notice, so
    // its life depends on the caller's reference alone.
    Z5ContentItem* item = cache->load("a.wav", false, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->owner, nullptr);
    EXPECT_EQ(cache->firstItem(), nullptr);
    EXPECT_TRUE(listener.notices.empty());
    item->release();
}

// Adopting takes the same two flags as load. With the first set, the item gets the cache as owner,
// joins the list and counts towards the total. With the second set too, it is pending and silent.
TEST_F(ContentTest, AdoptListsAnItemAsLoadDoes)
{
    auto cache = makeCache();
    auto* made = new Z5ContentItem("made", new std::uint8_t[16](), 16, nullptr);
    EXPECT_EQ(cache->adopt(made, true, false), made);
    EXPECT_EQ(made->owner, cache.get());
    EXPECT_EQ(cache->firstItem(), made);
    EXPECT_EQ(cache->getTotalBytes(), 16);
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 0, "made" } }));

    auto* previewed = new Z5ContentItem("previewed", nullptr, 0, nullptr);
    cache->adopt(previewed, true, true);
    EXPECT_TRUE(previewed->pending);
    EXPECT_EQ(listener.notices.size(), 1u);

    // Made with the cache as owner on purpose, to show that adopting with false clears it.
    auto* loose = new Z5ContentItem("loose", nullptr, 0, cache.get());
    cache->adopt(loose, false, false);
    EXPECT_EQ(loose->owner, nullptr);
    loose->release();
    made->release();
    previewed->release();
}

TEST_F(ContentTest, RenameTellsTheOldThenTheNewNameOnlyToAListener)
{
    auto cache = makeCache();
    auto* item = cache->adopt(new Z5ContentItem("old", nullptr, 0, nullptr), true, false);
    listener.notices.clear();
    // The array holds the current name first and the new one second.
    const char* names[2] = { "old", "new" };
    EXPECT_TRUE(cache->rename(names));
    EXPECT_STREQ(item->name, "new");
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 1, "old" }, { 0, "new" } }));

    const char* back[2] = { "new", "old" };
    const char* noNewName[2] = { "new", nullptr };
    // Without a new name nothing is changed, as the name check further down confirms.
    EXPECT_FALSE(cache->rename(noNewName));
    cache->setListener(nullptr);
    // Without a listener rename refuses and the item keeps its name, though the pair itself is
    // valid.
    EXPECT_FALSE(cache->rename(back));
    EXPECT_STREQ(item->name, "new");
    item->release();
}

TEST_F(ContentTest, DestructionUnloadsReferencedItemsAndTellsTheEndLast)
{
    Felu::Test::ScopedZ5LogCapture log(LogLevel::kContent | content::kLifetimeLogLevel);
    auto cache = makeCache();
    char created[64];
    std::snprintf(created, sizeof created, "content %p", static_cast<void*>(cache.get()));
    EXPECT_TRUE(log.contains(created));
    cache->adopt(new Z5ContentItem("held", nullptr, 0, nullptr), true, false); // its reference is never given back
    listener.notices.clear();

    char destroyed[64];
    // Has to be formatted before the reset, since the pointer is null afterwards.
    std::snprintf(destroyed, sizeof destroyed, "~content %p", static_cast<void*>(cache.get()));
    cache.reset();
    // The item goes first, although it is still referenced, and the end of the cache comes last,
    // with no name.
    EXPECT_EQ(listener.notices, (std::vector<Notice> { { 1, "held" }, { 4, "(null)" } }));
    EXPECT_TRUE(log.contains(destroyed));
    EXPECT_TRUE(log.contains("  unload shared content: held"));
}

TEST_F(ContentTest, ItemsQueuedForReleaseAreReleasedByIdleAndOnDestruction)
{
    auto cache = makeCache();
    auto* item = cache->adopt(new Z5ContentItem("queued", nullptr, 0, nullptr), true, false);
    // Brings the count to 2, so that the queued release can be seen to take it to 1 without
    // unloading the item.
    item->retain();
    ASSERT_TRUE(cache->queueRelease(item));
    cache->idle();
    EXPECT_EQ(item->refCount.load(), 1);
    // This time no idle follows, so the destructor has to empty the queue itself. The item is gone
    // after that and must not be touched.
    ASSERT_TRUE(cache->queueRelease(item));
    cache.reset(); // releases the queued reference, then unloads
}

TEST_F(ContentTest, LogsLoadsSharingAndTheSizeEveryFiftyFirstIdle)
{
    writeWav("a.wav", 1.0);
    Felu::Test::ScopedZ5LogCapture log(LogLevel::kContent);
    auto cache = makeCache();
    Z5ContentItem* item = cache->load("a.wav", true, false);
    Z5ContentItem* shared = cache->load("a.wav", true, false);
    EXPECT_TRUE(log.contains("  content::load a.wav"));
    EXPECT_TRUE(log.contains("    content already loaded - will be shared"));

    // Two references share one item, so its size counts once in the total.
    const std::string report = "  content = " + std::to_string(item->size) + " bytes (was: 0)";
    // These calls only fill the interval; the report comes with the one after them.
    for (std::uint32_t call = 0; call < content::kIdleCallsPerReport; ++call)
        cache->idle();
    EXPECT_FALSE(log.contains(report));
    cache->idle();
    EXPECT_TRUE(log.contains(report));
    const auto reports = [&] {
        return std::count_if(log.lines().begin(), log.lines().end(),
                             [](const std::string& line) { return line.rfind("  content = ", 0) == 0; });
    };
    // Runs one call more than the interval, enough to reach the next report if the size had
    // changed.
    for (std::uint32_t call = 0; call <= content::kIdleCallsPerReport; ++call)
        cache->idle();
    EXPECT_EQ(reports(), 1) << "an unchanged size is not reported again";
    shared->release();
    item->release();
}

// State records as written by the cache: id, byte count, bytes padded to whole words.
struct StateWriter {
    std::vector<std::uint32_t> words;
    // The byte count is stored unrounded and the body is zero-filled to whole words. With size 0
    // no body follows and bytes may be null.
    void record(std::uint32_t id, const void* bytes, std::uint32_t size)
    {
        words.push_back(id);
        words.push_back(size);
        std::vector<std::uint32_t> body((size + 3) / 4, 0);
        if (size != 0)
            std::memcpy(body.data(), bytes, size);
        words.insert(words.end(), body.begin(), body.end());
    }
    // The NUL is counted in the record: "a.wav" gives 6 bytes, and a record of 4 words.
    void name(const std::string& text) { record(content::kSampleRecordId, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)); }
};

constexpr std::uint32_t kTempoId = Sample::kTempoId;

TEST_F(ContentTest, StateReloadsTheSampleWithItsPitchAnalysis)
{
    writeWav("a.wav", 0.6); // 600 frames: 4 pitch entries
    auto cache = makeCache();
    auto* sample = static_cast<Sample*>(cache->load("a.wav", true, false));
    ASSERT_NE(sample, nullptr);
    // Four pairs, one per entry. The first value of a pair is the pitch, as the check for 100 at
    // time 0 shows.
    const float track[8] = { 100.0f, 0.5f, 110.0f, 0.5f, 120.0f, 0.5f, 120.0f, 0.5f };
    sample->setMetadata(PitchAnalysis::kId, sizeof track, track, false);
    ASSERT_NE(sample->findMetadata(PitchAnalysis::kId), nullptr);

    ByteBuffer state;
    // State is written while the sample is still listed. After that both are dropped, so the new
    // cache has to load the file and attach the analysis from the record.
    cache->writeState(state);
    sample->release();
    cache.reset();

    auto fresh = makeCache();
    const auto* begin = reinterpret_cast<const std::uint32_t*>(state.getData());
    const std::uint32_t* cursor = begin;
    // The state length is in bytes, but readState works on 32-bit words.
    const std::uint32_t* end = begin + state.getLength() / 4;
    Sample* reloaded = fresh->readState(&cursor, end);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_STREQ(reloaded->name, "a.wav");
    // The cursor has passed the end record, so data that follows in a larger block could be read
    // from here.
    EXPECT_EQ(cursor, end);
    auto* analysis = dynamic_cast<PitchAnalysis*>(reloaded->findMetadata(PitchAnalysis::kId));
    ASSERT_NE(analysis, nullptr);
    EXPECT_FLOAT_EQ(analysis->pitchAt(0.0), 100.0f);
    reloaded->release();
}

TEST_F(ContentTest, StateSwapRecordsToggleByteSwapping)
{
    writeWav("a.wav", 1.0);
    const float tempo = 96.0f;
    // Kept as bytes, because the reversed pattern is not a meaningful float.
    std::uint8_t swapped[4];
    std::memcpy(swapped, &tempo, 4);
    std::reverse(swapped, swapped + 4);

    struct Case {
        int swapRecords;
        bool storeSwapped;
    };
    // One swap record turns swapping on and a second turns it off again, so with two the tempo is
    // stored in plain order.
    for (const Case c : { Case { 0, false }, Case { 1, true }, Case { 2, false } }) {
        StateWriter writer;
        writer.name("a.wav");
        for (int i = 0; i < c.swapRecords; ++i)
            writer.record(content::kSwapRecordId, nullptr, 0);
        writer.record(kTempoId, c.storeSwapped ? static_cast<const void*>(swapped) : &tempo, 4);
        writer.words.push_back(content::kEndRecordId);
        // A new cache per case reads the file afresh, so a tempo set in an earlier case cannot
        // make this one pass.
        auto cache = makeCache();
        const std::uint32_t* cursor = writer.words.data();
        Sample* sample = cache->readState(&cursor, writer.words.data() + writer.words.size());
        ASSERT_NE(sample, nullptr);
        EXPECT_FLOAT_EQ(sample->tempo, tempo) << c.swapRecords << " swap records";
        sample->release();
    }
}

TEST_F(ContentTest, StateStopsAtASecondSampleRecordAndLeavesTheCursorThere)
{
    writeWav("a.wav", 1.0);
    writeWav("b.wav", 1.0);
    StateWriter writer;
    writer.name("a.wav");
    // The word index of the second name record, which is 4 here: id, count and two words of text.
    const std::size_t second = writer.words.size();
    writer.name("b.wav");
    writer.words.push_back(content::kEndRecordId);
    auto cache = makeCache();
    const std::uint32_t* cursor = writer.words.data();
    Sample* sample = cache->readState(&cursor, writer.words.data() + writer.words.size());
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->name, "a.wav");
    // The record is left unread, so a further call can start from the cursor and load the second
    // sample.
    EXPECT_EQ(cursor, writer.words.data() + second);
    // Stopping there also means that b.wav has not been opened.
    EXPECT_EQ(paths.opened, (std::vector<std::string> { "a.wav" }));
    sample->release();

    // Records before any sample are ignored.
    StateWriter early;
    const float tempo = 80.0f;
    early.record(kTempoId, &tempo, 4);
    early.words.push_back(content::kEndRecordId);
    cursor = early.words.data();
    EXPECT_EQ(cache->readState(&cursor, early.words.data() + early.words.size()), nullptr);
    // No sample results, but the cursor still moves past the tempo record and the end record.
    EXPECT_EQ(cursor, early.words.data() + early.words.size());
}

} // namespace
