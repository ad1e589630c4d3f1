/*
 * Tests choosing a multisample through the sampler's select parameter, and the loads that follow
 * from it. The settings switch selection on and may narrow the list to a folder; a parameter value
 * from 0 to 1 then picks an entry, which loads at the next idle tick, or at once while the
 * instrument is loading state. Further tests cover a project flag that turns loads into no-ops,
 * restoring from stored state with the multisample files gone, and resets on one thread during
 * loads on another. Most checks go through current(), which names the installed multisample.
 */
#include "engine/modules/sampler/SamplerEngine.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/engine/modules/sampler/ToneSampleFiles.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Sampler::Engine;

namespace {

// Every multisample in the fixture has this same text, so the tests tell them apart by path alone.
constexpr const char* kOneRegion = R"({"r":[{"l":0,"L":127,"v":0,"V":127,"P":"Tone.mvcs"}]})";

// An instrument whose state-load flag the test sets.
class LoadingInstrument : public RatedInstrument {
public:
    bool isLoadingState() const override { return loading; }
    bool loading = false;
};

// A sampler in a project whose first expansion holds several multisamples, "Pad" among them
// as a name, a folder and a prefix.
class SampleSelect : public SingletonFixture {
protected:
    void SetUp() override
    {
        auto files = toneSampleFiles(480);
        // "Pad" as a folder setting matches Pad, PadA and Pads/Warm but not Bass or Strings, which
        // are the first and last of the full list.
        for (const char* name : { "Bass", "Pad", "PadA", "Pads/Warm", "Strings" })
            files.push_back({ std::string("multisamples/") + name + ".mvcm", kOneRegion });
        writeFolderTree(dir / "content", files);
        rig.getProject()->addExpansion((dir / "content").string(), std::string());
        ASSERT_GT(rig.getProject()->getNumExpansions(), 0);
    }
    // Voices are stopped and the sampler destroyed while the rig still exists, and before the base
    // fixture is torn down.
    void TearDown() override
    {
        sampler->stopAllVoices(true);
        sampler.reset();
        SingletonFixture::TearDown();
    }

    void setSettings(const std::string& json)
    {
        picojson::value value;
        ASSERT_TRUE(picojson::parse(value, json).empty());
        sampler->getOscSettings().setState(value);
    }
    // The stem of the current multisample's path ("" when never read from a file).
    std::string current() const
    {
        // A path ending in "Pads/Warm.mvcm" becomes "Warm.mvcm" and then "Warm". With an empty
        // path both searches find nothing, and substr returns the empty string.
        const std::string& path = sampler->getMultiSample()->getPath();
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return name.substr(0, name.rfind('.'));
    }
    void tick() { rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2)); }

    TempDir dir;
    LoadingInstrument rig;
    // Must follow the rig it is made from, so that it is also destroyed before it.
    ModuleHandle<Engine> sampler = makeOscillator<Engine>(rig, "sampler");
};

} // namespace

TEST_F(SampleSelect, AFolderKeepsTheNamesThatStartWithIt)
{
    setSettings(R"({"sampleParameterSelection":true,"sampleParameterFolder":"Pad"})");
    const std::vector<std::string>& list = sampler->getSampleSelectList();
    ASSERT_EQ(list.size(), 3u);
    // "Pad" occurs in all three names, so this line alone says little; the size and the next two
    // lines pin down the order.
    EXPECT_NE(list[0].find("Pad"), std::string::npos);
    EXPECT_NE(list[1].find("PadA"), std::string::npos);
    EXPECT_NE(list[2].find("Pads/Warm"), std::string::npos);
    // With three entries, 1.0 shows the last and 0.5 the middle one. The text is available without
    // loading anything.
    EXPECT_EQ(sampler->getParameterDisplay(Engine::kSampleSelectParameter, 1.0f), "Pads/Warm") << "folders stay in the name";
    EXPECT_EQ(sampler->getParameterDisplay(Engine::kSampleSelectParameter, 0.5f), "PadA");
}

TEST_F(SampleSelect, AChangeOutsideAStateLoadLoadsAtTheNextIdleTick)
{
    setSettings(R"({"sampleParameterSelection":true,"sampleParameterFolder":"Pad"})");
    sampler->setParameter(Engine::kSampleSelectParameter, 1.0f);
    EXPECT_EQ(current(), "") << "nothing loads before the idle work";
    tick(); // no editor: the main timer runs it
    EXPECT_EQ(current(), "Warm");
    // A second change, back to the start of the list, shows that the idle work picks up later
    // changes as well as the first.
    sampler->setParameter(Engine::kSampleSelectParameter, 0.0f);
    tick();
    EXPECT_EQ(current(), "Pad");
}

TEST_F(SampleSelect, WithoutAFolderTheWholeListIsUsedAndAStoredNameIsNotLoaded)
{
    setSettings(R"({"sampleParameterSelection":true})");
    sampler->setParameter(Engine::kSampleSelectParameter, 1.0f);
    tick();
    EXPECT_EQ(current(), "Strings") << "1.0 picks the last of the expansion's list";
    sampler->setParameter(Engine::kSampleSelectParameter, 0.0f);
    tick();
    EXPECT_EQ(current(), "Bass");

    picojson::value state;
    ASSERT_TRUE(picojson::parse(state, R"({"pluginSettings":{"sampleParameterSelection":true},"multisample":"Pad"})").empty());
    // The parameter still stands at 0.0, the place of "Bass", so the stored name must not win.
    sampler->setProgramStateFromJson(state, true);
    EXPECT_NE(current(), "Pad") << "with selection on, the parameter chooses";

    ASSERT_TRUE(picojson::parse(state, R"({"pluginSettings":{"sampleParameterSelection":false},"multisample":"Pad"})").empty());
    // Selection was on until this call, and the state that switches it off also carries the name.
    // The settings therefore have to be applied before deciding whether to load that name. No tick
    // is needed here.
    sampler->setProgramStateFromJson(state, true);
    EXPECT_EQ(current(), "Pad") << "with selection off the stored name loads";
}

TEST_F(SampleSelect, DuringAStateLoadAChangeLoadsAtOnce)
{
    setSettings(R"({"sampleParameterSelection":true,"sampleParameterFolder":"Pad"})");
    rig.loading = true;
    // With the loading flag set, setParameter itself performs the load, so the new multisample is
    // in place when it returns.
    sampler->setParameter(Engine::kSampleSelectParameter, 1.0f);
    EXPECT_EQ(current(), "Warm") << "no idle work needed";
    rig.loading = false;
}

// The skip needs both the project's flag and an instrument that is loading state. The answer is
// true so that callers don't take a skipped load for a failed one.
TEST_F(SampleSelect, WhileTheInstrumentIgnoresSampleLoadsALoadAnswersTrueAndChangesNothing)
{
    VorExpansion* expansion = rig.getProject()->getExpansion(0);
    ASSERT_TRUE(sampler->loadMultisample(expansion, "Bass"));
    Vor::MultiSample* before = sampler->getMultiSample();
    rig.getProject()->ignoreSampleLoadsWhenLoadingTemplatePreset = true;
    rig.loading = true;
    EXPECT_TRUE(sampler->loadMultisample(expansion, "Strings"));
    // A null expansion and an unknown name also answer true, so the skip is decided before the
    // arguments matter.
    EXPECT_TRUE(sampler->loadMultisample(nullptr, "Missing"));
    EXPECT_EQ(sampler->getMultiSample(), before);
    EXPECT_EQ(current(), "Bass");
    // The project's flag stays on; clearing the loading state alone is enough for loads to work
    // again.
    rig.loading = false;
    EXPECT_TRUE(sampler->loadMultisample(expansion, "Strings")) << "only while the instrument loads";
    EXPECT_EQ(current(), "Strings");
}

TEST_F(SampleSelect, AStoredMultisampleStatePlaysWithoutAnyMultisampleFile)
{
    ASSERT_TRUE(sampler->loadMultisample(rig.getProject()->getExpansion(0), "Bass"));
    picojson::value state;
    sampler->getProgramState(state, true);
    ASSERT_TRUE(state.contains("multisampleState"));
    // Only the mapping files are deleted, and the samples folder stays. The region below can then
    // come from nowhere but the stored state.
    std::filesystem::remove_all(dir / "content" / "multisamples");

    auto restored = makeOscillator<Engine>(rig, "restored");
    restored->setProgramStateFromJson(state, true);
    ASSERT_EQ(restored->getMultiSample()->getRegions().size(), 1u);
    auto* voice = static_cast<VorPlugin::VorVoice*>(restored->startVoice(60, 100, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    voice->applyGlobalModulations();
    EXPECT_EQ(restored->getVoicePool().getNumInUse(), 1) << "its one region plays";
    // This second sampler is local to the test and TearDown doesn't know it, so its voice is
    // stopped here before the handle goes away.
    restored->stopAllVoices(true);
}

namespace {

// A host's reset carried out by a block runs the module's suspend and resume on the audio thread,
// beside whatever the UI thread does meanwhile.
class SampleSelectConcurrency : public SampleSelect {};

} // namespace

TEST_F(SampleSelectConcurrency, AResetOnTheAudioThreadRestartsTheRoundRobinsBesideMultisamplesTheUiThreadInstalls)
{
    constexpr int kInstalls = 40;
    constexpr int kLeastResets = 40;
    VorExpansion* expansion = rig.getProject()->getExpansion(0);
    ASSERT_TRUE(sampler->loadMultisample(expansion, "Bass"));
    std::atomic<bool> installing { true };
    std::atomic<int> resets { 0 };
    std::thread audio([&] {
        // Keeps going until the installs are over and at least 40 resets are done, so the audio
        // thread does its share even if the installs finish first.
        while (installing.load() || resets.load() < kLeastResets) {
            sampler->suspend();
            sampler->resume();
            resets.fetch_add(1);
        }
    });
    // Loads alternate without pause while the other thread resets; the test adds no lock of its
    // own. The last index, 39, is odd, so "Strings" is the one left installed.
    for (int i = 0; i < kInstalls; ++i)
        EXPECT_TRUE(sampler->loadMultisample(expansion, i % 2 == 0 ? "Pad" : "Strings"));
    // Has to come before the join: the audio loop runs for as long as this is true, and the join
    // would otherwise wait forever.
    installing.store(false);
    audio.join();
    EXPECT_EQ(current(), "Strings");
    EXPECT_GE(resets.load(), kLeastResets);
}
