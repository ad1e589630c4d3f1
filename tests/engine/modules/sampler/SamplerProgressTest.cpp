/*
 * Follows the progress events a sampler sends while the samples of a multisample load in the
 * background. The fixture writes a small expansion to a temporary folder and logs started, changed
 * and ended events in one list, so their order can be compared. The tests play the loader's part:
 * decode() finishes a sample, and the next tick() lets the idle work report the new fraction. Both
 * start from the same two-sample multisample, one following it to the end and the other
 * interrupting it with a load that fails.
 */
#include "engine/modules/sampler/SamplerEngine.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "framework/events/LocalEvents.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Sampler::Engine;

namespace {

// Raw 16-bit frames of silence for a mono sample of `frames` frames.
std::string silentFrames(int frames) { return std::string(static_cast<std::size_t>(frames) * 2, '\0'); }

// A sampler whose project decodes samples in the background with no loader running, so the
// test decodes them itself; the events it sends are recorded in order.
class SamplerProgress : public SingletonFixture {
protected:
    void SetUp() override
    {
        // The multisample's two regions name different samples, A and B, so each finished sample
        // is worth half of the progress. silentFrames(480) supplies 960 zero bytes for each.
        const std::vector<ContentFile> files = {
            { "contentDescription.json", R"({"expansionID":"MAIN","name":"MAIN","masterKey":0})" },
            { "samples/A.mvcs", R"({"P":"A.mvcr","c":1,"d":16,"f":1,"r":48000,"k":60,"e":480})" },
            { "samples/A.mvcr", silentFrames(480) },
            { "samples/B.mvcs", R"({"P":"B.mvcr","c":1,"d":16,"f":1,"r":48000,"k":72,"e":480})" },
            { "samples/B.mvcr", silentFrames(480) },
            { "multisamples/Pads/Warm.mvcm",
              R"({"r":[{"l":0,"L":59,"v":0,"V":127,"P":"A.mvcs"},{"l":60,"L":127,"v":0,"V":127,"P":"B.mvcs"}]})" },
        };
        writeFolderTree(dir / "content", files);
        rig.getProject()->addExpansion((dir / "content").string(), std::string());
        ASSERT_GT(rig.getProject()->getNumExpansions(), 0);
        expansion = rig.getProject()->getExpansion(0);
        // Has to be set before a test loads anything, since the tests count on samples staying
        // undecoded until decode() is called.
        rig.getProject()->loadSamplesInBackground = true;
        Vudarar::LocalEvents* events = sampler->getOwner();
        ASSERT_NE(events, nullptr);
        subscriptions.subscribe(events->progressStarted, [this](const std::string& name, const std::string& label) {
            log.push_back("started " + name + " " + label);
        });
        // std::to_string prints six decimals, which is why the expected entries read 0.500000 and
        // not 0.5.
        subscriptions.subscribe(events->progressChanged, [this](const std::string& name, float fraction) {
            log.push_back("changed " + name + " " + std::to_string(fraction));
        });
        subscriptions.subscribe(events->progressEnded, [this](const std::string& name) { log.push_back("ended " + name); });
    }
    // Callbacks go first, so nothing sent while the sampler stops and is destroyed reaches the
    // log. The sampler goes before the base fixture is torn down.
    void TearDown() override
    {
        subscriptions.releaseCallbacks();
        sampler->stopAllVoices(true);
        sampler.reset();
        SingletonFixture::TearDown();
    }

    // Decodes region `index`'s sample on this thread, as the loader would.
    void decode(std::size_t index)
    {
        auto data = sampler->getMultiSample()->regionAt(index).getLoadedData().sampleData;
        ASSERT_NE(data, nullptr);
        // Runs on the calling thread, so the sample is finished on return and the next tick can
        // count it.
        data->load(expansion->getFileSystem().get(), false);
    }
    // Moves the rig's clock by two idle intervals, so that the idle work falls due on each call.
    void tick() { rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2)); }

    TempDir dir;
    RatedInstrument rig;
    VorExpansion* expansion = nullptr;
    // Built from the rig, so it must be declared after it; members are destroyed in reverse order,
    // which also keeps the rig alive for the sampler's lifetime.
    ModuleHandle<Engine> sampler = makeOscillator<Engine>(rig, "sampler");
    picoevents::ScopedCallbacksHolder subscriptions;
    std::vector<std::string> log;
};

} // namespace

TEST_F(SamplerProgress, BackgroundLoadsReportStartRisingFractionsOneFullFractionAndEnd)
{
    const std::string name = sampler->getInstanceName();
    // The label in the started event is "Warm": the folder part of "Pads/Warm" is left out.
    ASSERT_TRUE(sampler->loadMultisample(expansion, "Pads/Warm"));
    ASSERT_EQ(sampler->getMultiSample()->getRegions().size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string> { "ended " + name, "started " + name + " Warm" }))
        << "the previous loads end before the new ones start";
    log.clear();

    tick(); // no editor: the main timer runs the idle work
    // One of two samples done gives 1/2 at the next tick; the second gives 2/2. The last tick
    // finds nothing new and adds no entry.
    decode(0);
    tick();
    decode(1);
    tick();
    tick();
    EXPECT_EQ(log, (std::vector<std::string> { "changed " + name + " 0.000000", "changed " + name + " 0.500000",
                                               "changed " + name + " 1.000000" }))
        << "1.0 is sent once";
    EXPECT_EQ(sampler->getMultiSample()->samplesPending, 0u);
    log.clear();

    // The full fraction didn't end the loads by itself: the ended event comes from this call, even
    // with nothing pending.
    sampler->cancelSampleLoads();
    EXPECT_EQ(log, (std::vector<std::string> { "ended " + name }));
}

TEST_F(SamplerProgress, AFailedLoadSendsNothingAndLeavesTheCurrentLoadsRunning)
{
    ASSERT_TRUE(sampler->loadMultisample(expansion, "Pads/Warm"));
    log.clear();
    EXPECT_FALSE(sampler->loadMultisample(expansion, "Missing"));
    EXPECT_TRUE(log.empty()) << "no progressEnded for loads that go on";
    // Reads 1 while both samples are still undecoded, so it isn't a count of undecoded samples.
    EXPECT_EQ(sampler->getMultiSample()->samplesPending, 1u);
    decode(0);
    decode(1);
    // Both samples finished since the last idle run, so the first fraction reported is 1.0.
    // Fractions are taken at ticks, not once per sample, and 0.5 is skipped.
    tick();
    EXPECT_EQ(log, (std::vector<std::string> { "changed " + sampler->getInstanceName() + " 1.000000" }));
}
