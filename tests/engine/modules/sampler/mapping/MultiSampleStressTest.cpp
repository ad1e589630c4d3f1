// Runs under TSan (the *Concurrency* suite) and ASan (the *Sanitized* suite): one
// audio-role thread walks the region list while the UI thread edits and reloads it.
#include "engine/modules/sampler/mapping/MultiSample.h"

#include "framework/state/JsonParser.h"
#include "framework/threading/ReaderCount.h"
#include "tests/engine/modules/sampler/mapping/RegionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

using namespace Felu::Test;
using Vor::MIDINote;
using Vor::MIDIVelocity;
using Vor::MultiSample;
using Vor::Region;

namespace {

constexpr int kRounds = 2000;
// The sanitizer pass repeats its suites twenty times, so each of its runs edits less.
constexpr int kSanitizedRounds = 200;
// Additions stop at this size and a reloaded state has at most 11 regions, so a walker that sees a
// longer list has met a broken one.
constexpr std::size_t kMaxListSize = 12;
// A fixed seed repeats the same sequence of edits; how the threads interleave still varies between
// runs.
constexpr unsigned kSeed = 20261217u;

// Regions alternate between a full-range one in group "A" and a narrow one over notes 60 to 72.
// Both contain note 64 at velocity 100, which the walker asks for. Zero regions give an empty but
// valid list.
std::string stateText(unsigned regions)
{
    std::string text = R"({"r":[)";
    for (unsigned i = 0; i < regions; ++i) {
        text += i == 0 ? "" : ",";
        text += i % 2 == 0 ? R"({"l":0,"L":127,"v":0,"V":127,"rr":"A","P":"Piano/C4.mvcs"})"
                           : R"({"l":60,"L":72,"v":1,"V":127,"P":"Long/S.mvcs"})";
    }
    return text + "]}";
}

struct WalkReport {
    long walks = 0;
    long regionsSeen = 0;
    long loadedSeen = 0;
    long brokenLists = 0;
};

// Walks as a starting note does: counted in the reader count, bounds read, loaded
// data copied out of each region. Says when its first walk is over, so the edits
// start only once the walker runs, however the threads are scheduled.
WalkReport walkUntil(MultiSample& multi, const std::atomic<bool>& done, std::atomic<bool>& walking)
{
    WalkReport report;
    while (!done.load()) {
        // The scope is taken anew for each walk, so the reader count can drop between walks
        // instead of staying raised for the whole test.
        ReaderScope scope(multi.readers);
        const auto& list = multi.getRegions();
        // Remembered so that the check after the loop can tell whether the list changed while a
        // reader was counted.
        const std::size_t size = list.size();
        if (size > kMaxListSize)
            ++report.brokenLists;
        for (const auto& region : list) {
            if (!region) {
                ++report.brokenLists;
                continue;
            }
            const bool inside = region->contains(64, 100);
            const auto loaded = region->getLoadedData();
            if (loaded.sampleData || loaded.preloadedData)
                ++report.loadedSeen;
            if (inside)
                ++report.regionsSeen;
            // Both notes lie in 0 to 127, so even a range seen half changed, such as 127 down to
            // 0, passes. Only a value outside that range, as from freed or overwritten memory, can
            // trip this.
            if (region->lowNote.get() > region->highNote.get() + 127)
                ++report.brokenLists;
        }
        if (list.size() != size)
            ++report.brokenLists;
        ++report.walks;
        walking.store(true);
    }
    return report;
}

// The calling thread makes all the edits while a second thread walks the list until told to stop.
// The random choices mix edits of the list, edits of single regions, loading and unloading.
void runEditsWhileWalking(VorProject& project, VorExpansion* expansion, int rounds)
{
    std::printf("seed %u\n", kSeed);
    MultiSample multi(&project);
    ASSERT_TRUE(multi.setState(stateText(3)));
    // Samples are loaded before the walker starts, so loaded data can be met from its first walk
    // on.
    multi.loadSamples(0, true);

    std::atomic<bool> done { false };
    std::atomic<bool> walking { false };
    WalkReport report;
    std::thread audio([&] { report = walkUntil(multi, done, walking); });
    // Without this wait a short run could finish its edits before the walker had begun, and
    // nothing would overlap.
    while (!walking.load())
        std::this_thread::yield();

    std::mt19937 random(kSeed);
    Region added(MIDINote(10), MIDINote(90), MIDIVelocity(1), MIDIVelocity(127), expansion);
    added.setSamplePath("Piano/C4.mvcs", &project);
    for (int round = 0; round < rounds; ++round) {
        // Only this thread changes the list, so the size stays valid for the index drawn from it
        // below.
        const std::size_t size = multi.getRegions().size();
        switch (random() % 8) {
        case 0:
            if (size < kMaxListSize)
                multi.addRegion(added, 0, random() % 2 == 0);
            break;
        case 1:
            if (size > 0)
                multi.removeRegion(random() % size);
            break;
        case 2:
            if (size > 0) {
                const auto index = random() % size;
                // The low note falls in 0 to 59 and the high one in 60 to 127, so the note range
                // is never inverted. The upper velocity on the next line may be 0, below its lower
                // bound of 1.
                multi.setNoteRange(index, MIDINote(static_cast<int>(random() % 60)), MIDINote(60 + static_cast<int>(random() % 68)));
                multi.setVelocityRange(index, MIDIVelocity(1), MIDIVelocity(static_cast<int>(random() % 128)));
            }
            break;
        case 3:
            if (size > 0) {
                // Changes a region in place, without replacing the list, so the walker may be
                // reading that same region.
                Region& region = multi.regionAt(random() % size);
                region.setSampleStart(static_cast<int>(random() % 500));
                region.setReverse(random() % 2 == 0);
                region.setGainDB(-static_cast<float>(random() % 24));
            }
            break;
        case 4:
            multi.loadSamples(0, random() % 2 == 0);
            break;
        case 5:
            multi.unloadSamples();
            break;
        case 6:
            // Replaces the whole list with 0 to 11 regions while a walk may be under way.
            ASSERT_TRUE(multi.setState(stateText(random() % kMaxListSize)));
            break;
        default:
            multi.loadSamples(0, false);
            break;
        }
    }
    // The flag must be set before joining, or the walker would never leave its loop. The report is
    // written when the walker returns, so it can be read only after the join.
    done.store(true);
    audio.join();
    EXPECT_EQ(report.brokenLists, 0);
    EXPECT_GT(report.walks, 0);
    std::printf("walks %ld, regions containing the note %ld, loaded data seen %ld\n", report.walks,
                report.regionsSeen, report.loadedSeen);
}

// Both fixtures add nothing to their base; separate names let each sanitizer run select its own
// suite.
class MultiSampleConcurrency : public TwoExpansionProject {};
class MultiSampleSanitized : public TwoExpansionProject {};

} // namespace

TEST_F(MultiSampleConcurrency, EditsWhileTheAudioThreadWalksRaceWithNothing)
{
    runEditsWhileWalking(project.project, mainExpansion(), kRounds);
}

TEST_F(MultiSampleSanitized, EditsWhileTheAudioThreadWalksTouchNoFreedRegion)
{
    runEditsWhileWalking(project.project, mainExpansion(), kSanitizedRounds);
}
