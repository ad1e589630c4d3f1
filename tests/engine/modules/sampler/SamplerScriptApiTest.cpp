/*
 * Runs script snippets against a sampler and checks the C++ objects behind them, or sets those
 * objects and checks what a script reads back. SamplerScript builds a tone folder, a script heap
 * and an engine published as the global "s"; SamplerAudition adds a second engine inside a started
 * layer, published as "ls". Audition tests also depend on two pumps turned by hand: the audio
 * callback queue, which delivers note-ons and note-offs, and the rig's clock, which makes a timed
 * note-off due. A test has to drain or tick before it can see either effect.
 */
#include "engine/modules/sampler/SamplerScriptApi.h"

#include "engine/content/VorExpansion.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerEngine.h"
#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "framework/threading/Executionner.h"
#include "framework/ui/SampleProvider.h"
#include "framework/voices/VoiceManager.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/engine/modules/sampler/ToneSampleFiles.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Sampler::Engine;
namespace Script = Vudarar::Script;

namespace {

// Frames per second assumed for the tone; the waveform test divides by it to find the frame of a
// peak.
constexpr int kRate = 48000;
namespace SamplerScriptApiTestHelpers {
// Several tests compare against the literal "4800" and the audition test counts on 0.1 s, so a
// change here has to reach those too.
constexpr int kFrames = 4800; // 0.1 s
// Key that the tone's metadata is expected to give. MIDI key 57 is 220 Hz at standard tuning,
// which agrees with the 220 in the waveform test.
constexpr int kRootKey = 57;
} // namespace SamplerScriptApiTestHelpers

// A script context built as the engine builds it (module classes, then the registered kinds'
// classes), holding a sampler of one region on a tone as "s".
class SamplerScript : public SingletonFixture {
protected:
    void SetUp() override
    {
        // The folder has to be on disk before an expansion is opened over it.
        writeFolderTree(dir / "content", toneSampleFiles(SamplerScriptApiTestHelpers::kFrames));
        expansion = std::make_unique<VorExpansion>(nullptr, (dir / "content").string());
        heap = Script::Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerKindScriptClasses(ctx);
        install(*sampler, 1);
        Script::setGlobal(ctx, "s", ScriptModule { sampler.get() });
    }
    void TearDown() override
    {
        // The heap goes first, while the engine wrapped by its "s" still exists. Voices are then
        // stopped before their engine is destroyed, and the singletons go last. A test may already
        // have reset the heap; a second reset does nothing.
        heap.reset();
        sampler->stopAllVoices(true);
        sampler.reset();
        SingletonFixture::TearDown();
    }

    // Installs a multisample of `count` tone regions (memory mode).
    void install(Engine& target, int count)
    {
        auto multi = std::make_unique<Vor::MultiSample>(nullptr);
        for (int i = 0; i < count; ++i) {
            Vor::Region region(expansion.get());
            region.setSamplePath("Tone.mvcs", nullptr);
            region.resolveMetaData();
            // The audition test expects this 110 back as the velocity of the played note.
            region.setHighVelocity(110);
            multi->addRegion(region, target.getLoaderOwner(), true);
        }
        // Ownership passes to the engine and the former list is replaced, so a Region reference
        // taken before this call must not be used after it.
        target.installMultisample(std::move(multi));
    }

    std::string eval(const std::string& code) { return Script::evaluate(ctx, code); }
    // Gives the message of a raised script error, or the marker "(no error)" when the code ran
    // through, so that one comparison covers both outcomes. An exception of another type is not
    // caught and fails the test.
    std::string errorOf(const std::string& code)
    {
        try {
            Script::evaluate(ctx, code);
        } catch (const Vudarar::DukErrorException& error) {
            return error.message();
        }
        return "(no error)";
    }
    // Looks the list up afresh on each call, so after install() it gives a region of the new
    // multisample.
    Vor::Region& region(std::size_t index) { return sampler->getMultiSample()->regionAt(index); }

    // Members are destroyed in reverse order: the heap, sampler, rig and expansion are gone before
    // the folder is removed.
    TempDir dir;
    std::unique_ptr<VorExpansion> expansion;
    RatedInstrument rig;
    ModuleHandle<Engine> sampler = makeOscillator<Engine>(rig, "sampler");
    std::unique_ptr<Script::Heap> heap;
    // Borrowed from the heap and not cleared with it, so it must not be used once the heap is
    // reset.
    duk_context* ctx = nullptr;
};

} // namespace

TEST_F(SamplerScript, RegionsAreCountedAddedAndHandedOut)
{
    // No multisample is installed in this engine, which is why the count starts at 0 and
    // addRegion() has to work from nothing.
    auto fresh = makeOscillator<Engine>(rig, "fresh");
    Script::setGlobal(ctx, "f", ScriptModule { fresh.get() });
    EXPECT_EQ(eval("f.numRegions"), "0");
    eval("var r = f.addRegion()");
    EXPECT_EQ(eval("f.numRegions"), "1");
    // Strict equality on objects compares identity, so this holds only if the region has one
    // script object that is handed out again, rather than a new wrapper per call.
    EXPECT_EQ(eval("f.getRegion(0) === r"), "true");
    EXPECT_EQ(eval("r.sample"), "");
    EXPECT_EQ(eval("r.reverse"), "false");
    // TearDown stops just the fixture's own sampler, so this local engine's voices are stopped
    // here.
    fresh->stopAllVoices(true);
}

TEST_F(SamplerScript, ABadRegionIndexRaisesAndChangesNothing)
{
    // The list holds one region, so 0 is the sole valid index; 5 is past the end and -1 is before
    // the start.
    EXPECT_NE(errorOf("s.getRegion(5)"), "(no error)");
    EXPECT_NE(errorOf("s.getRegion(-1)"), "(no error)");
    EXPECT_EQ(eval("s.numRegions"), "1");
    // A wrong argument type raises even in a function that answers a bad index quietly:
    // getSampleStart(9) gives 0 in the next test, while 'x' is refused before any lookup.
    EXPECT_EQ(errorOf("s.getSampleStart('x')"), "Argument 0: expected int32_t, got string");
}

TEST_F(SamplerScript, PlayRangeReadsFollowTheSampleAndIgnoreBadIndexes)
{
    // The first two members are written to the region in C++; the last two are the texts a script
    // should then read.
    struct Case {
        std::int32_t start;
        std::int32_t end;
        const char* startRead;
        const char* endRead;
    };
    const Case cases[] = {
        { 100, 9000, "100", "4800" }, // an end past the frames reads the frame count
        { 300, 200, "300", "300" },   // an end before the start reads the start
        { 0, 2400, "0", "2400" },
    };
    for (const Case& c : cases) {
        region(0).setSampleStart(c.start);
        region(0).setSampleEnd(c.end);
        EXPECT_EQ(eval("s.getSampleStart(0)"), c.startRead) << c.start;
        EXPECT_EQ(eval("s.getSampleEnd(0)"), c.endRead) << c.end;
    }
    // Range reads answer 0 for an index outside the list, unlike getRegion, which raises.
    EXPECT_EQ(eval("s.getSampleStart(9)"), "0");
    EXPECT_EQ(eval("s.getSampleStart(-1)"), "0");
    EXPECT_EQ(eval("s.getSampleEnd(9)"), "0");
    // These calls must also pass without raising, since eval() would let the exception out. The
    // last row left region 0 starting at 0, so a start write of 10 that landed there would show in
    // the check below.
    eval("s.setSampleStart(9, 10); s.setSampleEnd(-1, 10); s.audition(7)");
    EXPECT_EQ(region(0).sampleStart.load(), 0);
}

TEST_F(SamplerScript, SlicedSamplesMoveToTheNearestSlicePoint)
{
    // The record is reached through the region and not owned by the test, so the slicing flag is
    // switched off again at the end.
    Vor::SampleMetaData* record = region(0).getMetaData();
    ASSERT_NE(record, nullptr);
    record->useSlicedLoops = true;
    record->slicePoints = { 0, 100, 200 };
    // Cleared so that the flag seen after the script call can be put down to that call.
    region(0).modified = false;
    // 150 lies exactly between the points 100 and 200; the expected index 1 means that a tie goes
    // to the lower point.
    eval("s.setSampleStart(0, 150)");
    EXPECT_EQ(region(0).sliceStart.load(), 1);
    EXPECT_TRUE(region(0).modified);
    // The candidates are 0, 100, 200 and the sample end 4800. 4700 is 100 frames from the end and
    // 4500 from point 200, so index 3 is chosen and the end reads as 4800.
    eval("s.setSampleEnd(0, 4700)");
    EXPECT_EQ(region(0).sliceEnd.load(), 3) << "the end of the sample is the last point";
    EXPECT_EQ(eval("s.getSampleEnd(0)"), "4800");
    record->useSlicedLoops = false;
}

TEST_F(SamplerScript, AStreamingRegionGetsANewHeadAtAMovedStart)
{
    // The order matters: the mode is set and the voices are configured for it before a fresh
    // region is installed and loaded, so the load takes place with streaming on.
    sampler->getSamplerSettings().streaming = true;
    sampler->configureSamplerVoices();
    install(*sampler, 1);
    region(0).loadSample(nullptr, sampler->getLoaderOwner(), false);
    eval("s.setSampleStart(0, 1000)");
    const Vor::Region::LoadedData loaded = region(0).getLoadedData();
    ASSERT_NE(loaded.preloadedData, nullptr);
    // The head's key carries the frame it begins at. A head still keyed to the old start would not
    // serve a note beginning at frame 1000.
    EXPECT_EQ(loaded.preloadedData->getKey().startFrame, 1000u);
    // The new head is already in place when the script call returns, so no load is left to do.
    EXPECT_FALSE(region(0).needsLoad);
}

TEST_F(SamplerScript, BaseKeyModeMultisampleAndRegionMembers)
{
    eval("s.baseKeyMode = true");
    EXPECT_TRUE(sampler->isPlayAtBaseKey());
    EXPECT_EQ(eval("s.baseKeyMode"), "true");
    EXPECT_EQ(eval("s.multisample"), "") << "never read from a file";

    EXPECT_EQ(eval("var r = s.getRegion(0); r.sample"), "Tone.mvcs");
    // Cleared first, so that the later check proves the script's write marks the region as
    // changed.
    region(0).modified = false;
    eval("r.reverse = true");
    EXPECT_TRUE(region(0).isReversed());
    EXPECT_TRUE(region(0).modified);
    // Writing the value it already has must leave the region reversed rather than toggle it.
    eval("r.reverse = true");
    EXPECT_EQ(eval("r.reverse"), "true");
    // typeof yields "undefined" for an absent member without raising, so this checks that the
    // sampler object does not offer it.
    EXPECT_EQ(eval("typeof s.getZmodValue"), "undefined");
    EXPECT_EQ(eval("typeof s.getParameter"), "function") << "the module members stay reachable";
}

TEST_F(SamplerScript, TheMultisampleMemberLoadsTheProjectsFactoryMultisampleByName)
{
    TempDir data;
    copyFactoryContent(data.path());
    ASSERT_NE(rig.getProject()->addExpansion((data / "data.mvcz").string(), std::string()), nullptr);
    // Cut-off JSON: a file of this name exists but cannot be parsed, which is a different failure
    // from a name without a file.
    writeFolderTree(data / "data.mvcz", { { "multisamples/Broken.mvcm", R"({"r":[{"l":0,)" } });

    // Standard error is captured around the load because a successful one must log nothing.
    testing::internal::CaptureStderr();
    eval("s.multisample = 'Demo'");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(eval("s.multisample"), "Demo");
    EXPECT_EQ(eval("s.numRegions"), "10");
    // Kept to compare identity later: a failed load must leave this very object installed, not an
    // equal copy.
    Vor::MultiSample* demo = sampler->getMultiSample();
    auto* voice = static_cast<VorPlugin::VorVoice*>(sampler->startVoice(60, 100, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    voice->applyGlobalModulations();
    EXPECT_GT(sampler->getVoicePool().getNumInUse(), 0) << "its regions play";
    sampler->stopAllVoices(true);

    // A name that cannot be read leaves the loaded multisample, with one log line.
    for (const char* name : { "Missing", "Broken" }) {
        // Capturing starts anew for each name, so the newline count covers one failed load.
        testing::internal::CaptureStderr();
        eval(std::string("s.multisample = '") + name + "'");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << name << ": " << log;
        EXPECT_EQ(sampler->getMultiSample(), demo) << name;
        EXPECT_EQ(eval("s.multisample"), "Demo") << name;
    }
}

TEST_F(SamplerScript, ARegionHeldByAScriptOutlivesItsMultisample)
{
    // The global variable keeps the region's script object alive, and with it one entry in the
    // count of kept regions.
    eval("var kept = s.getRegion(0)");
    EXPECT_EQ(Sampler::ScriptApi::keptRegionCount(ctx), 1u);
    // Replaces the list that "kept" came from; from here the script's hold is what keeps the old
    // region usable.
    install(*sampler, 2);
    EXPECT_EQ(eval("kept.sample"), "Tone.mvcs");
    eval("kept.reverse = true"); // marks the old region for reloading; no reader count of the old list
    EXPECT_EQ(eval("kept.reverse"), "true");
    EXPECT_FALSE(region(0).isReversed()) << "the new list is not touched";
    // Destroying the heap releases its script objects and so the kept region. The count is then
    // asked with nullptr, because ctx no longer points to a live context.
    heap.reset();
    EXPECT_EQ(Sampler::ScriptApi::keptRegionCount(nullptr), 0u);
}

namespace {

// A sampler inside a started layer, so that auditions reach the layer's MIDI handling.
class SamplerAudition : public SamplerScript {
protected:
    void SetUp() override
    {
        SamplerScript::SetUp();
        ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
        layer.reset(new VorLayer(&rig, "layer"));
        layer->start();
        // The layer owns this engine, so the fixture keeps a plain pointer. The cast fits because
        // the oscillator was requested by Engine's own tag.
        layered = static_cast<Engine*>(layer->addOscillator(Engine::kTag, "layered"));
        ASSERT_NE(layered, nullptr);
        layer->restartVoices(false, false);
        install(*layered, 1);
        Script::setGlobal(ctx, "ls", ScriptModule { layered });
    }
    void TearDown() override
    {
        // Queued callbacks run while the layer they may name still exists; then its voices are
        // killed and it is destroyed. The null check serves a test that has already removed the
        // layer itself.
        drainAudioQueue();
        if (layer != nullptr)
            layer->killAllVoices();
        layer.reset();
        SamplerScript::TearDown();
    }
    // Runs the queued callbacks on the test thread, in place of the audio thread.
    void drainAudioQueue() { rig.plugin->getAudioCallbackQueue().drain(); }
    // Moves the rig's clock forward and runs what has come due, so tests of several seconds need
    // no waiting.
    void tick(int milliseconds) { rig.time.advanceAndTick(std::chrono::milliseconds(milliseconds)); }

    ModuleHandle<VorLayer> layer;
    Engine* layered = nullptr;
};

} // namespace

TEST_F(SamplerAudition, AuditionResetsTheRegionAndPlaysItsRootKeyUntilItsTimedNoteOff)
{
    Vor::Region& target = layered->getMultiSample()->regionAt(0);
    // The fields that an audition should reset are first moved away from their reset values;
    // otherwise the checks would pass without any reset. The modified flag is cleared last, after
    // the setters.
    target.loopIndex = 0;
    target.transpose = 5;
    target.fineTune = 20;
    target.setSampleStart(100);
    target.setSampleEnd(2000);
    target.modified = false;
    eval("ls.audition(0)");
    EXPECT_EQ(target.loopIndex.load(), Vor::Region::kNoLoop);
    EXPECT_EQ(target.transpose.load(), 0);
    EXPECT_EQ(target.fineTune.load(), 0);
    EXPECT_EQ(eval("ls.getSampleStart(0)"), "0");
    EXPECT_EQ(eval("ls.getSampleEnd(0)"), "4800") << "the whole sample";
    EXPECT_TRUE(target.modified);
    EXPECT_EQ(layer->getHeldNoteCount(), 0) << "nothing happens before the audio thread runs the queue";

    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1) << "one note-on";
    ASSERT_NE(layer->peekVoiceManager(), nullptr);
    // An ASSERT, because getActiveVoice(0) below needs a voice to be there.
    ASSERT_EQ(layer->peekVoiceManager()->getNumActiveVoices(), 1u);
    const Vudarar::IVoice* played = layer->peekVoiceManager()->getActiveVoice(0);
    EXPECT_EQ(played->getNote(), SamplerScriptApiTestHelpers::kRootKey) << "the sample's root key";
    EXPECT_EQ(played->getVelocity(), 110) << "the region's highest velocity";
    EXPECT_TRUE(layered->isAuditionPending());
    // 50 ms of the 100 ms sample have passed here; the next tick brings the total to 150 ms, past
    // the note-off time.
    tick(50);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1) << "the whole sample (0.1 s) is not over";
    tick(100);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 0) << "the matching note-off came on the main timer";
    EXPECT_FALSE(layered->isAuditionPending());
}

TEST_F(SamplerAudition, APendingNoteOffGoesBeforeTheNextAuditionAndAMultisampleChange)
{
    // Five seconds are never ticked away in this part, so the releases seen below come from the
    // next audition and the new multisample, not from the timer.
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100, 5.0f));
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1);
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey + 3, 100, 5.0f));
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1) << "the first key was let go before the second";

    install(*layered, 2);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 0);
    EXPECT_FALSE(layered->isAuditionPending());

    // The duration is kept within 0.1 … 10 s.
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100, 0.0f));
    drainAudioQueue();
    // A request of 0 s is raised to the 0.1 s minimum, so a few idle intervals are enough to end
    // it.
    tick(Engine::kIdleIntervalMs * 3);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 0);
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100, 60.0f));
    drainAudioQueue();
    // The 60 s request is cut to 10 s: still held at 9.9 s, released by 10.1 s.
    tick(9900);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1);
    tick(200);
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 0);
}

namespace {
// Adds nothing to the fixture; the separate suite name lets a test filter pick this test on its
// own.
class SamplerAuditionSanitized : public SamplerAudition {};
} // namespace

TEST_F(SamplerAuditionSanitized, APresetLoadOrTheLayersRemovalCancelsAQueuedAudition)
{
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100, 5.0f));
    // Fired before the queue is drained, so the note-on is still waiting and has to be cancelled
    // there.
    rig.hostEvents->presetLoadStarting.fire();
    EXPECT_FALSE(layered->isAuditionPending());
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 0) << "the queued note-on was dropped";

    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100, 5.0f));
    drainAudioQueue();
    EXPECT_EQ(layer->getHeldNoteCount(), 1) << "a later audition plays";
    // Leaves a note-off queued, and the next call adds a note-on. Neither is drained before the
    // layer is destroyed.
    layered->endAudition();
    ASSERT_TRUE(layered->auditionNote(SamplerScriptApiTestHelpers::kRootKey + 2, 100, 5.0f));
    layer->killAllVoices();
    // From here "layered" points into a destroyed layer and must not be used.
    layer.reset();
    // The queued note-off and note-on named a layer that is gone: nothing may reach it.
    drainAudioQueue();
    // Six seconds pass the 5 s note-off time, so a timer that outlived the layer would run now.
    tick(6000);
    drainAudioQueue();
}

// The fixture's own sampler is built directly on the rig, without a layer to take the note, so the
// request is refused and nothing stays pending.
TEST_F(SamplerAudition, AStandaloneSamplerCannotAudition)
{
    EXPECT_FALSE(sampler->auditionNote(SamplerScriptApiTestHelpers::kRootKey, 100));
    EXPECT_FALSE(sampler->isAuditionPending());
}

// The waveform display of the same sampler (the fixture's tone is its first region).
TEST_F(SamplerScript, TheWaveformDisplayShowsTheFirstRegionsSampleAndKeepsItWithoutRegions)
{
    EXPECT_EQ(sampler->getNumWaveforms(), 1);
    EXPECT_EQ(sampler->getName(0), "Tone");
    std::unique_ptr<Vudarar::SampleProvider> provider = sampler->getWaveformProvider(0, 512, 1.0f);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->getNumSamples(), 0u) << "nothing read before the first refresh";
    // The provider reads its data on refresh(), not when it is created, so the frame count changes
    // from 0 to the full sample here.
    provider->refresh();
    ASSERT_EQ(provider->getNumSamples(), static_cast<std::size_t>(SamplerScriptApiTestHelpers::kFrames));
    // Integer division gives 48000 / 220 = 218 frames per period, then 218 / 4 = 54. A sine peaks
    // a quarter period in, here at about 0.5.
    const std::size_t quarter = kRate / 220 / 4; // the tone's first peak
    EXPECT_NEAR(provider->getSample(quarter), 0.5f, 0.01f);

    // With an empty multisample the name becomes empty at once, while the provider goes on showing
    // the last sample it read.
    sampler->installMultisample(std::make_unique<Vor::MultiSample>(nullptr));
    EXPECT_EQ(sampler->getName(0), "");
    provider->refresh();
    EXPECT_EQ(provider->getNumSamples(), static_cast<std::size_t>(SamplerScriptApiTestHelpers::kFrames)) << "kept without a region";
}
