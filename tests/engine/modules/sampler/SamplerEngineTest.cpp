/*
 * Runs a sampler oscillator from creation through settings, program state, note start and
 * rendering to the return of its voices, and checks what can be counted: zero crossings, peaks,
 * pool counts, references and heap calls. The early tests use an engine without samples; the later
 * ones install regions of a generated sine, so that pitch and level can be computed in advance. A
 * note usually goes through `play`, `renderVoice` or `render`, then `stopAllVoices`, which returns
 * its sampler voices to the pool. Manual clock ticks stand for the UI thread's idle work, and real
 * threads appear where the thread itself matters. A change of pool mode has to come before the
 * regions prepared for that mode are installed.
 */
#include "engine/modules/sampler/SamplerEngine.h"

#include "engine/content/VorProject.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerEngineVoice.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/QuarterWave.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "engine/content/VorExpansion.h"
#include "tests/support/AudioThreadRole.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Sampler::Engine;
using Sampler::RegionSelector;

namespace {

// The engine is built from `rig`, so `rig` has to be declared first: members are initialised in
// declaration order and destroyed in reverse, which makes the engine go before the instrument it
// refers to.
class SamplerEngineTest : public SingletonFixture {
protected:
    // Applies oscillator settings alone, without a program state, so the voice pool keeps its size
    // and mode. A failed assertion leaves only this helper; the calling test goes on with the
    // settings it had.
    void setSettings(const std::string& json)
    {
        picojson::value value;
        // picojson returns its error text, so an empty string means the parse succeeded.
        ASSERT_TRUE(picojson::parse(value, json).empty());
        sampler->getOscSettings().setState(value);
    }

    RatedInstrument rig;
    ModuleHandle<Engine> sampler = makeOscillator<Engine>(rig, "sampler");
};

// A started note as a layer voice starts it: the voice, its note start once its
// modulations are applied, then the pitch of the first render.
Sampler::Voice* play(Engine& sampler, std::uint8_t note, std::uint8_t velocity = 100)
{
    // A refused note comes back as null and is passed on, so callers check the result before they
    // look at its regions.
    auto* voice = static_cast<Sampler::Voice*>(sampler.startVoice(note, velocity, 0, nullptr));
    if (voice == nullptr)
        return nullptr;
    voice->applyGlobalModulations();
    // This has to follow the modulations: they start the regions, and the pitch set here then
    // replaces the one the regions started with. A test of the starting pitch itself therefore
    // can't use this helper.
    voice->setPitch(note, voice->getKeytrackValue(note));
    return voice;
}

// Holds the process's streaming readers for its scope, as a disk that does not answer; they
// are let go on every way out, so that the streams can be closed afterwards.
struct HeldStreamingReaders {
    // The flag sits on the one shared reader instance, so it holds back the streams of other
    // engines in the process too, not just those of the engine under test.
    HeldStreamingReaders() { Vor::SampleStreamerThread::instance().setHeld(true); }
    ~HeldStreamingReaders() { Vor::SampleStreamerThread::instance().setHeld(false); }
    // A copy would release the readers when it was destroyed, while the original scope still
    // counted on them being held.
    HeldStreamingReaders(const HeldStreamingReaders&) = delete;
    HeldStreamingReaders& operator=(const HeldStreamingReaders&) = delete;
};

// Uses a non-fatal check because gtest's fatal assertions need a function returning void.
// Malformed text marks the test as failed, and the caller still receives a value.
picojson::value parseSamplerEngine(const std::string& text)
{
    picojson::value value;
    EXPECT_TRUE(picojson::parse(value, text).empty()) << text;
    return value;
}

} // namespace

TEST_F(SamplerEngineTest, TheFactoryCreatesItByTagWithItsRecord)
{
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorOsc>::getInstance().create("@Sampler", &rig, "s"));
    // The factory hands back the base type, so the dynamic cast is what proves that the tag built
    // this engine class. The null check also guards the calls that follow.
    ASSERT_NE(dynamic_cast<Engine*>(created.get()), nullptr);
    const VorPluginInfo* info = created->getPluginInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->displayName, "Sampler");
    EXPECT_EQ(info->flags, 0x80au);
    EXPECT_FLOAT_EQ(info->loadWeight, 0.2f);
    // Twenty parameters make 19 the highest valid index, which is the last one in the table of
    // names and ranges below.
    EXPECT_EQ(created->getNumParameters(), 20);
}

// Engines made and destroyed, fifty alive at a time, leave nothing behind them (their audition
// routes included).
TEST_F(SamplerEngineTest, MakingAndDestroyingEnginesLeavesNothingBehind)
{
    // 1000 engines at fifty alive make 20 waves. Having many alive together also covers
    // bookkeeping that grows with the number of engines, which making one at a time would miss.
    constexpr int kEngines = 1000;
    constexpr int kAlive = 50;
    { ModuleHandle<Engine> warmUp = makeOscillator<Engine>(rig, "warmUp"); }
    // The warm-up engine pays for allocations that happen once per process. Its idle call has to
    // be gone before counting starts, or its release would be counted without the matching
    // allocation.
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    CountingAllocator::Scope counting;
    for (int wave = 0; wave < kEngines / kAlive; ++wave) {
        // The vector ends with the wave, so its fifty engines are destroyed before the next fifty
        // are made.
        std::vector<ModuleHandle<Engine>> alive;
        for (int i = 0; i < kAlive; ++i)
            alive.push_back(makeOscillator<Engine>(rig, "sampler" + std::to_string(i)));
    }
    // The main timer lets go of the idle calls of the engines that are gone.
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    // Compares the number of heap calls and not bytes: engines may allocate freely as long as each
    // allocation has been given back by now.
    EXPECT_EQ(counting.allocations(), counting.deallocations());
}

TEST_F(SamplerEngineTest, ParametersHaveTheirNamesDefaultsAndRanges)
{
    struct Case {
        int index;
        const char* name;
        float defaultValue;
        float min;
        float max;
        bool bipolar;
    };
    // Defaults are normalised while the ranges are in display units: 0.5 in -24 to 24 is 0
    // semitones, and 0.5 in -3 to 3 is no octave shift. A range around zero doesn't by itself make
    // a parameter bipolar, as index 19 shows.
    const Case cases[] = {
        { 11, "Reverse", 0.0f, 0.0f, 100.0f, false },      { 12, "Unused", 0.0f, 0.0f, 100.0f, false },
        { 15, "Unused", 0.0f, 0.0f, 100.0f, false },       { 16, "Formant Shift", 0.5f, -24.0f, 24.0f, true },
        { 17, "Sample Start", 0.0f, 0.0f, 50.0f, false },  { 18, "Sample Select", 0.0f, 0.0f, 100.0f, false },
        { 19, "Midi Octave Shift", 0.5f, -3.0f, 3.0f, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampler->getParameterName(c.index), c.name) << c.index;
        EXPECT_EQ(sampler->getParameterDefault(c.index), c.defaultValue) << c.index;
        EXPECT_EQ(sampler->getParameterRange(c.index), std::make_pair(c.min, c.max)) << c.index;
        EXPECT_EQ(sampler->isParameterBipolar(c.index), c.bipolar) << c.index;
    }
    EXPECT_EQ(sampler->getParameterName(3), "Level");
}

TEST_F(SamplerEngineTest, DisplaysFollowTheSettings)
{
    struct Case {
        const char* settings;
        int index;
        float value;
        const char* text;
    };
    // The start offset is the value times the range in the settings: 0.2 of 50 gives "10.0 ms",
    // 0.5 of 100 gives "50 ms" without a decimal, and 0.5 of 4000 is 2000 ms, shown as "2.00 s".
    // The octave shift runs from minus to plus its range, so 0.5 lands on 0. Reverse switches
    // strictly above 0.5, so 0.5 itself still reads "OFF".
    const Case cases[] = {
        { "{}", 11, 0.5f, "OFF" },
        { "{}", 11, 0.51f, "ON" },
        { "{}", 16, 0.0f, "-24" },
        { "{}", 16, 0.5f, "0" },
        { "{}", 16, 1.0f, "24" },
        { R"({"sampleStartRangeMs":50.0})", 17, 0.2f, "10.0 ms" },
        { R"({"sampleStartRangeMs":50.0})", 17, 0.01f, "0.5 ms" },
        { R"({"sampleStartRangeMs":100})", 17, 0.5f, "50 ms" },
        { R"({"sampleStartRangeMs":4000.0})", 17, 0.5f, "2.00 s" },
        { R"({"midiOctaveShiftRange":3})", 19, 0.0f, "-3" },
        { R"({"midiOctaveShiftRange":3})", 19, 0.5f, "0" },
        { R"({"midiOctaveShiftRange":3})", 19, 1.0f, "3" },
        { "{}", 18, 0.5f, "" },
    };
    for (const Case& c : cases) {
        setSettings(c.settings);
        EXPECT_EQ(sampler->getParameterDisplay(c.index, c.value), c.text) << c.settings << " " << c.index;
    }
}

// Settings and pool change at different moments. New settings are stored and limited at once, but
// the voices are rebuilt only by a program state, so the two can disagree in between.
TEST_F(SamplerEngineTest, TheSettingsTravelWithTheOscillatorSettingsAndRebuildThePoolOnlyAtAProgramState)
{
    picojson::value written;
    sampler->getOscSettings().getState(written);
    ASSERT_TRUE(written.is<picojson::object>());
    for (const char* key : { "maxSamplerVoices", "maxSimultaneousRegionsPerVoice", "midiZoneSelection", "streaming",
                             "sampleStartRangeMs", "sampleParameterSelection", "sampleParameterFolder",
                             "midiOctaveShiftRange", "levelDezipperTime" })
        EXPECT_TRUE(written.contains(key)) << key;
    EXPECT_TRUE(written.contains("maxPortaTime")) << "the oscillator's own keys stay";

    EXPECT_EQ(sampler->getVoicePool().getNumCreated(), 16u);
    // The mode shows in the class of the pooled voices, so one is borrowed for a look. It has to
    // be released again, as the pool counts it as in use until then.
    Vor::SamplerVoice* first = sampler->getVoicePool().tryAcquire();
    EXPECT_NE(dynamic_cast<Vor::SamplerVoiceMemoryMode*>(first), nullptr);
    sampler->getVoicePool().release(first);
    // The request for 100000 voices is limited to 256 in the stored settings, while the pool still
    // holds the 16 voices it was created with.
    setSettings(R"({"maxSamplerVoices":100000,"streaming":true})");
    EXPECT_EQ(sampler->getSamplerSettings().maxSamplerVoices, 256);
    EXPECT_EQ(sampler->getVoicePool().getNumCreated(), 16u) << "the pool changes only with a program state";

    // The same JSON wrapped in "pluginSettings" takes the program-state path, which rebuilds the
    // pool to the limited size of 256 and with streaming voices.
    sampler->setProgramStateFromJson(parseSamplerEngine(R"({"pluginSettings":{"maxSamplerVoices":100000,"streaming":true}})"),
                                     false);
    EXPECT_EQ(sampler->getVoicePool().getNumCreated(), 256u);
    EXPECT_EQ(sampler->getPoolCapacity(), 256u);
    Vor::SamplerVoice* voice = sampler->getVoicePool().tryAcquire();
    EXPECT_NE(dynamic_cast<Vor::SamplerVoiceStreamingMode*>(voice), nullptr);
    sampler->getVoicePool().release(voice);
}

TEST_F(SamplerEngineTest, ProgramStateKeysRoundTrip)
{
    picojson::value state;
    sampler->getProgramState(state, false);
    ASSERT_TRUE(state.is<picojson::object>());
    EXPECT_EQ(state.get("multisample").get<std::string>(), "");
    EXPECT_EQ(state.get("automapScript").get<std::string>(), "Default");
    EXPECT_EQ(state.get("automappingType").get<std::int64_t>(), 0);
    EXPECT_FALSE(state.contains("multisampleState")) << "nothing modified";
    EXPECT_FALSE(state.get("playAtBaseKey").get<bool>());
    EXPECT_EQ(state.get("singleKeyOverride").get<std::int64_t>(), -1);

    // The override is kept as given, even outside the MIDI range. Whether it names a usable key is
    // decided when a note looks up its regions.
    sampler->setProgramStateFromJson(
        parseSamplerEngine(R"({"automapScript":"Drums","automappingType":2,"playAtBaseKey":true,"singleKeyOverride":200})"), false);
    EXPECT_EQ(sampler->automapScript, "Drums");
    EXPECT_EQ(sampler->automappingType, 2);
    EXPECT_TRUE(sampler->isPlayAtBaseKey());
    EXPECT_EQ(sampler->getSingleKeyOverride(), 200) << "stored, though not a key";

    // A key missing from the state resets its member to the default instead of leaving it alone.
    // Otherwise the "Drums" script of the previous program would leak into the next one.
    sampler->setProgramStateFromJson(parseSamplerEngine("{}"), false);
    EXPECT_EQ(sampler->automapScript, "Default");
    EXPECT_FALSE(sampler->isPlayAtBaseKey());
    EXPECT_EQ(sampler->getSingleKeyOverride(), -1);
}

TEST_F(SamplerEngineTest, AMultisampleFromAStoredStateIsWrittenAsStateAgain)
{
    Vor::MultiSample built(nullptr);
    Vor::Region region;
    // Default regions span the whole keyboard, so a low note of 40 can only come from the stored
    // state and shows that the region's contents survived, not just the number of regions.
    region.setLowNote(40);
    built.addRegion(region, 0, true);
    picojson::value stored;
    built.getState(stored);
    picojson::object members;
    members["multisampleState"] = stored;
    sampler->setProgramStateFromJson(picojson::value(members), false);
    ASSERT_EQ(sampler->getMultiSample()->getRegions().size(), 1u);

    // The second pass matters: the first save could succeed on a mark left by the original load,
    // while the second shows that an engine restored from its own save still writes the
    // multisample out.
    for (int save = 0; save < 2; ++save) {
        picojson::value state;
        sampler->getProgramState(state, false);
        ASSERT_TRUE(state.contains("multisampleState")) << "save " << save;
        sampler->setProgramStateFromJson(state, false);
        ASSERT_EQ(sampler->getMultiSample()->getRegions().size(), 1u) << "save " << save;
        EXPECT_EQ(sampler->getMultiSample()->regionAt(0).lowNote.get(), 40);
    }
}

TEST_F(SamplerEngineTest, FailedLoadsKeepTheCurrentMultisample)
{
    Vor::MultiSample* before = sampler->getMultiSample();
    EXPECT_FALSE(sampler->loadMultisample(nullptr, "Demo"));
    // Compares addresses, so even an equal but newly built multisample would fail: voices and
    // callers may hold the old pointer.
    EXPECT_EQ(sampler->getMultiSample(), before);
    EXPECT_EQ(sampler->getSampleDataName(), "") << "no region";

    auto withRegion = std::make_unique<Vor::MultiSample>(nullptr);
    Vor::Region region;
    // The name keeps the folder and drops only the last extension, so "Piano/C4.soft.wav" becomes
    // "Piano/C4.soft" and not "Piano/C4".
    region.setSamplePath("Piano/C4.soft.wav", nullptr);
    withRegion->addRegion(region, 0, true);
    sampler->installMultisample(std::move(withRegion));
    EXPECT_EQ(sampler->getSampleDataName(), "Piano/C4.soft");
}

TEST_F(SamplerEngineTest, SampleSelectPicksByPositionInTheList)
{
    struct Case {
        float value;
        std::size_t count;
        std::size_t index;
    };
    // Values outside 0 to 1 are limited to the ends: -0.5 of 3 gives 0 and 1.5 of 3 gives 2, while
    // 1.0 of 4 gives the last index, 3, and not 4. An empty list also gives 0, so a caller has to
    // check the count before using the index.
    const Case cases[] = { { 1.0f, 4, 3 }, { 0.5f, 3, 1 }, { 0.7f, 1, 0 }, { -0.5f, 3, 0 }, { 1.5f, 3, 2 }, { 0.0f, 0, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::sampleSelectIndex(c.value, c.count), c.index) << c.value << " of " << c.count;
}

TEST_F(SamplerEngineTest, VoicesSmoothTheirLevelAndEndWithoutRegions)
{
    // 50 ms at 44100 Hz is 2205 samples, and exp(-2 * pi / 2205) is about 0.99715. A time of zero
    // has no such quotient and gives exactly 0.
    EXPECT_NEAR(Sampler::Voice::levelCoefficientFor(50.0f, 44100.0f), 0.99715f, 1e-5f);
    EXPECT_EQ(Sampler::Voice::levelCoefficientFor(0.0f, 44100.0f), 0.0f);

    auto* voice = play(*sampler, 60);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->getSamplerVoices().empty()) << "an empty multisample starts nothing";
    // The list has room for the whole pool from the start, so adding regions later in the note
    // can't reallocate it on the audio thread.
    EXPECT_GE(voice->getSamplerVoices().capacity(), sampler->getPoolCapacity());
    voice->noteOff(0, 60, 0);
    float left[64] = {};
    float right[64] = {};
    float* outputs[2] = { left, right };
    // False tells the caller that the voice has ended. With the key up and no regions there is
    // nothing left to play, so this comes with the first block.
    EXPECT_FALSE(voice->render(nullptr, outputs, 0, 64));
    sampler->stopAllVoices(true);
}

TEST_F(SamplerEngineTest, ReleasedReferencesAreDroppedOnTheMainTimerWithoutAnEditor)
{
    auto sample = std::make_shared<Vor::InMemorySampleData>(nullptr, std::vector<float>(4, 0.0f), false);
    ASSERT_TRUE(sampler->releaseSample(sample));
    // One reference is the test's own and one the queue's: the call shares the sample and leaves
    // the caller's pointer as it was.
    EXPECT_EQ(sample.use_count(), 2);
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    EXPECT_EQ(sample.use_count(), 1) << "the queue let go on the UI thread";

    // A full queue refuses (the voice then keeps its reference) and takes again once drained.
    int taken = 0;
    // The bound ends the loop if the queue never refuses. In that case `taken` reaches 1000 and
    // the check below fails instead of the test hanging.
    while (sampler->releaseSample(sample) && taken < 1000)
        ++taken;
    EXPECT_LT(taken, 1000);
    EXPECT_GE(taken, 500);
    // Called directly, this empties the queue without a clock tick, and the count falls from
    // several hundred references back to the test's one.
    sampler->onHostEvent();
    EXPECT_EQ(sample.use_count(), 1);
    EXPECT_TRUE(sampler->releaseSample(sample));
    // After this the timer no longer drains the queue, so a reference queued just before stays
    // there, however far the clock moves, until someone calls `onHostEvent`.
    sampler->stop();
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    EXPECT_EQ(sample.use_count(), 2) << "no idle tick after stop";
    sampler->onHostEvent();
}

TEST_F(SamplerEngineTest, AReferenceTheAudioThreadLetsGoIsFreedOnTheUiThread)
{
    // A default thread id stands for no thread, which lets the test tell "not freed yet" from
    // "freed on some thread". It is declared before the sample because the deleter writes to it.
    std::thread::id freedOn;
    std::shared_ptr<Vor::InMemorySampleData> sample(
        new Vor::InMemorySampleData(nullptr, std::vector<float>(4, 0.0f), false), [&freedOn](Vor::InMemorySampleData* p) {
            freedOn = std::this_thread::get_id();
            delete p;
        });
    std::thread audio([&] {
        // Moving leaves the audio thread with the sole reference. When `last` goes out of scope,
        // only the queue's share keeps the sample from being freed right there.
        std::shared_ptr<Vor::InMemorySampleData> last = std::move(sample);
        EXPECT_TRUE(sampler->releaseSample(last));
    });
    // Joining also orders the memory: a write to `freedOn` by the audio thread would be visible to
    // the check after it, without a race.
    audio.join();
    EXPECT_EQ(freedOn, std::thread::id()) << "the queue holds the last reference";
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    EXPECT_EQ(freedOn, std::this_thread::get_id());
}

namespace {

// At 48000 Hz one period is exactly 100 samples, so the one-second file holds 480 whole periods.
// The sample rate and root key are repeated in the JSON records below and have to change with
// these constants.
constexpr double kSineHz = 480.0;
constexpr int kSampleRate = 48000;
constexpr int kRootKey = 60;

// A one-second 16-bit sine at 480 Hz, root key 60, as raw sample files of an expansion.
std::vector<ContentFile> sineSampleFiles()
{
    std::string data;
    for (int f = 0; f < kSampleRate; ++f) {
        const double value = 0.5 * std::sin(2.0 * 3.14159265358979323846 * kSineHz * f / kSampleRate);
        // The value goes through a signed 16-bit integer first, so that negative samples keep
        // their two's-complement bits when they are written as two unsigned bytes. The peak of 0.5
        // comes out at about 16384.
        appendLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))), 2);
    }
    // Both records name the same raw file, so any difference in level between them comes from the
    // record and not from the audio.
    return { { "samples/Sine.mvcs", R"({"P":"Sine.mvcr","c":1,"d":16,"f":1,"r":48000,"k":60,"e":48000})" },
             { "samples/NormalisedSine.mvcs",
               R"({"P":"Sine.mvcr","c":1,"d":16,"f":1,"r":48000,"k":60,"e":48000,"z":true,"m":0.5})" },
             { "samples/Sine.mvcr", data } };
}

// Counts sign changes, two per period of a sine, which makes it a pitch measure: 480 Hz over a
// tenth of a second gives about 96. Zero counts as positive, so a silent stretch adds at most one
// crossing on entry and one on exit.
int zeroCrossings(const std::vector<float>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
            ++crossings;
    return crossings;
}

} // namespace

// A sampler playing one region of a sine sample (expansion in a temporary folder).
class SamplerWithSine : public SamplerEngineTest {
protected:
    // The files have to be on disk before the expansion opens the folder, and the expansion has to
    // exist before regions refer to it. Tests start with two decoded layers installed.
    void SetUp() override
    {
        auto files = sineSampleFiles();
        files.push_back({ "contentDescription.json", R"({"expansionID":"MAIN","name":"MAIN","masterKey":0})" });
        writeFolderTree(dir / "content", files);
        expansion = std::make_unique<VorExpansion>(nullptr, (dir / "content").string());
        sampler->installMultisample(sineLayers(true));
    }
    // `count` regions of `path` over every key and velocity (memory mode).
    std::unique_ptr<Vor::MultiSample> fullRangeRegions(const std::string& path, int count)
    {
        // The regions overlap completely, so a single note asks for `count` of them at once. That
        // makes it a way to reach the limits on regions per note.
        auto multi = std::make_unique<Vor::MultiSample>(nullptr);
        for (int i = 0; i < count; ++i) {
            Vor::Region region(expansion.get());
            region.setSamplePath(path, nullptr);
            multi->addRegion(region, 0, true);
        }
        return multi;
    }
    // Two crossfaded velocity layers (0-80, 60-127) of the sine, decoded or streamed.
    std::unique_ptr<Vor::MultiSample> sineLayers(bool memoryMode)
    {
        // The velocity picks the layers: 50 starts only the lower, 100 only the upper, and 70
        // both, since 60 to 80 belongs to the two of them. Tests rely on these three values.
        auto multi = std::make_unique<Vor::MultiSample>(nullptr);
        for (int layer = 0; layer < 2; ++layer) {
            Vor::Region region(expansion.get());
            region.setSamplePath("Sine.mvcs", nullptr);
            if (!memoryMode)
                region.resolveMetaData(); // a streamed region is opened by its metadata
            region.setLowVelocity(layer == 0 ? 0 : 60);
            region.setHighVelocity(layer == 0 ? 80 : 127);
            // The last argument decides whether the region gets a decoded sample. It has to match
            // the pool's mode, as a memory voice skips a region that has none.
            multi->addRegion(region, 0, memoryMode);
        }
        multi->crossfadeVelocities = true;
        return multi;
    }
    // The expansion belongs to this class and would be destroyed before the base class's engine,
    // so the engine is let go here, while its regions' expansion still exists. One test resets the
    // engine itself, hence the null check.
    void TearDown() override
    {
        if (sampler != nullptr)
            sampler->stopAllVoices(true);
        sampler.reset();
    }

    // Declared before the expansion, so the folder is removed only after the expansion that reads
    // from it is gone.
    TempDir dir;
    std::unique_ptr<VorExpansion> expansion;
};

TEST_F(SamplerWithSine, ANoteStartsItsRegionsAtThePlayedPitch)
{
    struct Case {
        std::uint8_t note;
        double hertz;
    };
    // 4800 frames, a tenth of a second: 96 crossings are expected at the root and 192 an octave
    // up. The tolerance of 3 leaves room for the start phase and the edges of the window.
    const std::size_t frames = kSampleRate / 10;
    for (const Case& c : { Case { kRootKey, kSineHz }, Case { kRootKey + 12, 2.0 * kSineHz } }) {
        auto* voice = play(*sampler, c.note, 70);
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->getSamplerVoices().size(), 2u) << "note " << int(c.note) << ": two velocity layers";
        float voiceLeft = 0.0f;
        float voiceRight = 0.0f;
        voice->getPanGains(voiceLeft, voiceRight);
        // Both layers play the same sine in phase, so their gains simply add up. The sum is scaled
        // by the sine's peak of 0.5 and by the voice's own pan gain.
        const float expectedPeak = 0.5f * voiceLeft
            * (voice->getSamplerVoices()[0]->getGainLeft() + voice->getSamplerVoices()[1]->getGainLeft());
        const StereoRender out = renderVoice(*voice, frames);
        const double expected = 2.0 * c.hertz * static_cast<double>(frames) / kSampleRate;
        EXPECT_NEAR(zeroCrossings(out.left), expected, 3.0) << "note " << int(c.note);
        float peak = 0.0f;
        for (float s : out.left)
            peak = std::max(peak, std::abs(s));
        EXPECT_NEAR(peak, expectedPeak, 0.01f) << "note " << int(c.note);
        // Guards the comparison above: if the gains were near zero, silence would match the
        // expected peak just as well.
        EXPECT_GT(expectedPeak, 0.1f);
        sampler->stopAllVoices(true);
    }
    EXPECT_EQ(sampler->getVoicePool().getNumFree(), sampler->getPoolCapacity()) << "every sampler voice came back";
}

TEST_F(SamplerWithSine, TheAudioPathOfNotesAllocatesNothing)
{
    float left[512] = {};
    float right[512] = {};
    float* outputs[2] = { left, right };
    // Counting starts after the engine and its regions are in place, so only the note path is
    // measured. Deallocations are checked as well, because freeing memory can block the audio
    // thread too.
    Felu::Test::CountingAllocator::Scope counting;
    for (int round = 0; round < 20; ++round) {
        auto* voice = play(*sampler, static_cast<std::uint8_t>(48 + round));
        ASSERT_NE(voice, nullptr);
        for (int block = 0; block < 4; ++block)
            voice->render(nullptr, outputs, 0, 512);
        voice->noteOff(0, 48 + round, 0);
        voice->render(nullptr, outputs, 0, 512);
        // Belongs to the measured path: voices that have finished are collected between blocks,
        // and that step must not touch the heap either.
        sampler->collectRetired();
        sampler->stopAllVoices(true);
    }
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(counting.deallocations(), 0u);
}

TEST_F(SamplerWithSine, OctaveShiftReverseAndExclusiveGroupsShapeTheNote)
{
    const std::size_t frames = kSampleRate / 10;
    // "Midi Octave Shift" at 1.0 with range 3: 36 semitones up, so note 24 sounds as the root.
    setModuleParameter(*sampler, Engine::kOctaveShiftParameter, 1.0f);
    auto* voice = play(*sampler, kRootKey - 36, 70);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getOctaveShift(), 36);
    EXPECT_NEAR(zeroCrossings(renderVoice(*voice, frames).left), 2.0 * kSineHz * frames / kSampleRate, 3.0);
    sampler->stopAllVoices(true);
    // Back to 0.5, which is no shift; the parameter would otherwise move the notes of the later
    // steps by three octaves as well.
    setModuleParameter(*sampler, Engine::kOctaveShiftParameter, 0.5f);

    // "Reverse" above 0.5 inverts each region's reverse flag.
    sampler->getMultiSample()->regionAt(1).setReverse(true);
    // The parameter flips the flag instead of setting it: region 0 plays backwards, while region
    // 1, already marked as reversed, plays forwards.
    setModuleParameter(*sampler, Engine::kReverseParameter, 0.6f);
    voice = play(*sampler, kRootKey, 70);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->getSamplerVoices().size(), 2u);
    EXPECT_TRUE(voice->getSamplerVoices()[0]->getDataSource()->reverse);
    EXPECT_FALSE(voice->getSamplerVoices()[1]->getDataSource()->reverse);
    sampler->stopAllVoices(true);
    setModuleParameter(*sampler, Engine::kReverseParameter, 0.0f);

    // Two regions of exclusive group 5 on one note: only the later one keeps sounding, and a
    // new note of the group chokes the first note's region.
    for (std::size_t i = 0; i < 2; ++i)
        sampler->getMultiSample()->regionAt(i).exclusiveGroup = 5;
    auto* first = play(*sampler, kRootKey, 70);
    ASSERT_NE(first, nullptr);
    // A choked region fades out and isn't cut, so it stays in the voice's list. That is why the
    // size is still 2 and `isFading` is what tells the regions apart.
    ASSERT_EQ(first->getSamplerVoices().size(), 2u);
    EXPECT_TRUE(first->getSamplerVoices()[0]->isFading());
    EXPECT_FALSE(first->getSamplerVoices()[1]->isFading());
    auto* second = play(*sampler, kRootKey + 2, 70);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->getSamplerVoices().back()->isFading()) << "choked by the new note";
    EXPECT_FALSE(second->getSamplerVoices().back()->isFading());
}

TEST_F(SamplerWithSine, ReleaseRegionsStartAtKeyUpAndAVoiceWithoutThemEndsWithItsSample)
{
    float left[512] = {};
    float right[512] = {};
    float* outputs[2] = { left, right };
    // Without release regions a held note ends with its last sampler voice.
    auto* held = play(*sampler, kRootKey, 100);
    ASSERT_NE(held, nullptr);
    bool sounding = true;
    int blocks = 0;
    // The limit of 200 blocks, more than two seconds of audio, stops the loop if the voice never
    // reports its end.
    while (sounding && blocks < 200) {
        sounding = held->render(nullptr, outputs, 0, 512);
        ++blocks;
    }
    EXPECT_FALSE(sounding);
    // The key was never released, so it was the end of the sample that finished the voice.
    EXPECT_TRUE(held->isGateOn());
    // 48000 frames fill 93.75 blocks of 512. Rounding up gives 94, and the last, partly filled
    // block is the one that reports the end.
    EXPECT_EQ(blocks, (kSampleRate + 511) / 512) << "the one-second sample's blocks";
    sampler->stopAllVoices(true);

    // The upper layer becomes a release region for every velocity: the note starts only the
    // lower one, key-up the upper.
    sampler->getMultiSample()->regionAt(1).trigger = Vor::Region::kTriggerRelease;
    // With the range opened to 0, velocity can't be the reason the region stays out of a note
    // played at 50; only its trigger kind can.
    sampler->getMultiSample()->regionAt(1).setLowVelocity(0);
    // The multisample keeps a stored answer to whether it has release regions. The trigger was
    // changed directly on the region, so that answer has to be worked out again before the next
    // note.
    ASSERT_TRUE(sampler->getMultiSample()->updateHasReleaseRegions());
    auto* voice = play(*sampler, kRootKey, 50);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getSamplerVoices().size(), 1u);
    voice->noteOff(0, kRootKey, 100);
    EXPECT_EQ(voice->getSamplerVoices().size(), 2u) << "the release region joins";
    // Under the sustain pedal: at once, and again with the pedal's note-off.
    sampler->stopAllVoices(true);
    voice = play(*sampler, kRootKey, 50);
    ASSERT_NE(voice, nullptr);
    voice->noteOffWhileSustained(100);
    EXPECT_EQ(voice->getSamplerVoices().size(), 2u);
    // The release region starts a second time here: one voice from the key going down, one from
    // the key-up under the pedal, and one from the pedal letting go.
    voice->noteOff(0, kRootKey, 100);
    EXPECT_EQ(voice->getSamplerVoices().size(), 3u);
}

TEST_F(SamplerWithSine, ASingleKeyOverrideLooksRegionsUpAtItsKeyWhileThePitchFollowsThePlayedNote)
{
    for (std::size_t i = 0; i < 2; ++i)
        sampler->getMultiSample()->setNoteRange(i, Vor::MIDINote(kRootKey), Vor::MIDINote(kRootKey));
    // With both regions narrowed to key 60, note 72 matches none. The voice itself is still
    // returned, with an empty list.
    auto* outside = play(*sampler, kRootKey + 12, 70);
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->getSamplerVoices().empty());
    sampler->stopAllVoices(true);

    sampler->setSingleKeyOverride(kRootKey);
    const std::size_t frames = kSampleRate / 10;
    auto* voice = play(*sampler, kRootKey + 12, 70);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getSamplerVoices().size(), 2u);
    // The regions are found at key 60, but the sine sounds an octave higher: 960 Hz crosses zero
    // 192 times in a tenth of a second, which is 4 * 480 * 0.1.
    EXPECT_NEAR(zeroCrossings(renderVoice(*voice, frames).left), 4.0 * kSineHz * frames / kSampleRate, 3.0);
    sampler->stopAllVoices(true);

    sampler->setSingleKeyOverride(200);
    EXPECT_TRUE(play(*sampler, kRootKey + 12, 70)->getSamplerVoices().empty()) << "200 is no key: the played note";
}

TEST_F(SamplerWithSine, StreamingUnderrunsAreLoggedOnceWhenTheModuleGoes)
{
    // A streaming pool whose readers are held, as behind a disk that does not answer: once a
    // note has played what it was given at its start, every block comes up short.
    sampler->setProgramStateFromJson(parseSamplerEngine(R"({"pluginSettings":{"streaming":true}})"), true);
    ASSERT_TRUE(sampler->isPoolStreaming());
    // Comes after the switch to streaming, since these regions carry only metadata and suit a
    // streaming pool.
    sampler->installMultisample(sineLayers(false));
    Sampler::Voice* voice = nullptr;
    std::uint64_t underruns = 0;
    {
        // The inner block ends before `stopAllVoices`, so that the readers run again by the time
        // the streams have to be closed.
        const HeldStreamingReaders held;
        voice = play(*sampler, kRootKey, 70);
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->getSamplerVoices().size(), 2u);
        renderVoice(*voice, kSampleRate / 2);
        // Read before the voices are stopped, while they still belong to the note. The cast holds
        // because the pool was just confirmed to be streaming. The two layers' counts are added
        // up, as the log line reports one total.
        for (Vor::SamplerVoice* played : voice->getSamplerVoices())
            underruns += static_cast<Vor::SamplerVoiceStreamingMode*>(played)->getStreamer().getUnderruns();
        ASSERT_GT(underruns, 0u);
    }
    sampler->stopAllVoices(true);

    // The count outlives a pool rebuild and is logged once, at the module's end.
    testing::internal::CaptureStderr();
    // Going back to memory mode replaces the voices that did the counting, so the engine has to
    // take over their totals before they disappear.
    sampler->setProgramStateFromJson(parseSamplerEngine(R"({"pluginSettings":{"streaming":false}})"), true);
    ASSERT_FALSE(sampler->isPoolStreaming());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // gtest allows one capture of stderr at a time, so the earlier one is read and closed before
    // this one starts. The two together show which step wrote the line.
    testing::internal::CaptureStderr();
    sampler.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[sampler] Sampler sampler: streaming underruns: " + std::to_string(underruns) + "\n");

    // A streaming module whose notes never ran short logs nothing.
    sampler = makeOscillator<Engine>(rig, "quiet");
    sampler->setProgramStateFromJson(parseSamplerEngine(R"({"pluginSettings":{"streaming":true}})"), true);
    sampler->installMultisample(sineLayers(false));
    voice = play(*sampler, kRootKey, 70);
    ASSERT_NE(voice, nullptr);
    renderVoice(*voice, 512);
    sampler->stopAllVoices(true);
    testing::internal::CaptureStderr();
    sampler.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SamplerWithSine, AtTheBaseKeyANoteStartsAtTheSamplesOwnPitchUntilItsFirstPitchUpdate)
{
    const std::size_t frames = 8192;
    const std::uint8_t note = kRootKey + 7;
    sampler->setPlayAtBaseKey(true);
    // Starts the voice by hand because `play` would also set the pitch, which replaces the very
    // start pitch this test measures.
    auto* voice = static_cast<Sampler::Voice*>(sampler->startVoice(note, 70, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    voice->applyGlobalModulations(); // the note start, without the pitch update of a first render
    ASSERT_EQ(voice->getSamplerVoices().size(), 2u);
    // The note is 67, seven semitones above the root, so the two possible results lie far apart:
    // 480 Hz for the recorded pitch and about 719 Hz for the played one. The tolerance is 2.4 Hz.
    EXPECT_NEAR(peakFrequency(renderVoice(*voice, frames).left, kSampleRate, frames), kSineHz, kSineHz * 0.005)
        << "the sample's recorded pitch, not the played note's";

    // The pitch update before a layer voice's first render replaces the start note.
    voice->setPitch(note, voice->getKeytrackValue(note));
    EXPECT_NEAR(peakFrequency(renderVoice(*voice, frames).left, kSampleRate, frames), kSineHz * std::exp2(7.0 / 12.0),
                kSineHz * 0.005);
    sampler->stopAllVoices(true);

    sampler->setPlayAtBaseKey(false);
    voice = static_cast<Sampler::Voice*>(sampler->startVoice(note, 70, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    voice->applyGlobalModulations();
    EXPECT_NEAR(peakFrequency(renderVoice(*voice, frames).left, kSampleRate, frames), kSineHz * std::exp2(7.0 / 12.0),
                kSineHz * 0.005)
        << "off, the note starts at the played pitch";
}

TEST_F(SamplerWithSine, ANormalisedSamplePlaysAtItsPeaksInverse)
{
    // The sine's peak is 0.5; the normalised record says so, the plain one does not.
    struct Case {
        const char* path;
        float regionLevel;
    };
    // The expected level is the inverse of the peak stored in the record: 1 / 0.5 = 2.0 for the
    // normalised one. The plain record gives no peak, so its level stays 1.0.
    const Case cases[] = { { "Sine.mvcs", 1.0f }, { "NormalisedSine.mvcs", 2.0f } };
    for (const Case& c : cases) {
        sampler->installMultisample(fullRangeRegions(c.path, 1));
        float panLeft = 0.0f;
        float panRight = 0.0f;
        // The region's pan is stored in hundredths, hence the division. The gain expected below is
        // this pan gain times the sample's level, worked out apart from the voice.
        Vudarar::computePanGains(static_cast<float>(sampler->getMultiSample()->regionAt(0).pan.load()) / 100.0f,
                                 VorProject::kDefaultGain, panLeft, panRight);
        auto* voice = play(*sampler, kRootKey, 100);
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->getSamplerVoices().size(), 1u) << c.path;
        EXPECT_FLOAT_EQ(voice->getSamplerVoices()[0]->getGainLeft(), panLeft * c.regionLevel) << c.path;
        float voiceLeft = 0.0f;
        float voiceRight = 0.0f;
        voice->getPanGains(voiceLeft, voiceRight);
        const StereoRender out = renderVoice(*voice, kSampleRate / 10);
        float peak = 0.0f;
        // Starts at frame 2400, 50 ms in; a level still on its way to the target would make the
        // measured peak wrong.
        for (std::size_t i = kSampleRate / 20; i < out.left.size(); ++i) // past the level smoothing
            peak = std::max(peak, std::abs(out.left[i]));
        EXPECT_NEAR(peak, 0.5f * c.regionLevel * panLeft * voiceLeft, 0.005f) << c.path;
        sampler->stopAllVoices(true);
    }
}

TEST_F(SamplerWithSine, ANoteOfFortyRegionsStartsWithinItsRoomAndAllocatesNothing)
{
    // The selection holds 32 regions and a voice's list the pool's size: whichever is smaller
    // starts, and neither list grows on the audio thread.
    struct Case {
        int poolSize;
        std::size_t started;
    };
    // With 64 pooled voices the selection's 32 is the limit, and with 16 the pool runs out first.
    // Both lie below the 40 matching regions, so the surplus has to be dropped without failing the
    // note.
    const Case cases[] = { { 64, 32 }, { 16, 16 } };
    float left[512] = {};
    float right[512] = {};
    float* outputs[2] = { left, right };
    for (const Case& c : cases) {
        sampler->setProgramStateFromJson(
            parseSamplerEngine(R"({"pluginSettings":{"maxSamplerVoices":)" + std::to_string(c.poolSize) + "}}"), true);
        ASSERT_EQ(sampler->getPoolCapacity(), static_cast<std::size_t>(c.poolSize));
        sampler->installMultisample(fullRangeRegions("Sine.mvcs", 40));
        std::size_t started = 0;
        bool sounding = false;
        std::size_t allocations = 0;
        std::size_t deallocations = 0;
        {
            // Results are copied out and checked after this scope has closed, so that memory used
            // by a failing check's message isn't counted against the note.
            Felu::Test::CountingAllocator::Scope counting;
            auto* voice = play(*sampler, kRootKey, 100);
            if (voice != nullptr) {
                started = voice->getSamplerVoices().size();
                for (int block = 0; block < 4; ++block)
                    sounding = voice->render(nullptr, outputs, 0, 512);
                voice->noteOff(0, kRootKey, 0);
            }
            sampler->collectRetired();
            sampler->stopAllVoices(true);
            allocations = counting.allocations();
            deallocations = counting.deallocations();
        }
        EXPECT_EQ(started, c.started) << "pool " << c.poolSize;
        EXPECT_TRUE(sounding) << "pool " << c.poolSize;
        EXPECT_EQ(allocations, 0u) << "pool " << c.poolSize;
        EXPECT_EQ(deallocations, 0u) << "pool " << c.poolSize;
        // Regions that found no room must not have kept a voice, so the pool is full again after
        // the stop.
        EXPECT_EQ(sampler->getVoicePool().getNumFree(), sampler->getPoolCapacity()) << "pool " << c.poolSize;
    }
}

namespace {

// The sine sampler inside a started layer, so that notes come through the layer's MIDI
// handling and its held-note count.
class SamplerInALayer : public SamplerWithSine {
protected:
    // Two engines exist here: the fixture's own, which these tests leave idle, and `layered`,
    // which belongs to the layer. The base set-up runs first because it creates the expansion that
    // the regions need.
    void SetUp() override
    {
        SamplerWithSine::SetUp();
        ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
        layer.reset(new VorLayer(&rig, "layer"));
        layer->start();
        layered = static_cast<Engine*>(layer->addOscillator(Engine::kTag, "layered"));
        ASSERT_NE(layered, nullptr);
        layer->restartVoices(false, false);
    }
    // The layer goes first, with its voices stopped, while the expansion behind its regions still
    // exists. `layered` points into the layer and dangles from then on.
    void TearDown() override
    {
        layer->killAllVoices();
        layer.reset();
        SamplerWithSine::TearDown();
    }
    // Calls the layer directly instead of queueing the message, so its effect can be checked on
    // the next line.
    void send(std::uint8_t status, int note, int velocity)
    {
        const unsigned char bytes[3] = { status, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity) };
        layer->processMidiEvent(bytes);
    }
    // Counts the pooled voices in use, one for each region that was started, including regions
    // whose key is already up.
    std::int64_t soundingRegions() const { return layered->getVoicePool().getNumInUse(); }

    ModuleHandle<VorLayer> layer;
    Engine* layered = nullptr;
};

} // namespace

TEST_F(SamplerInALayer, TriggerKindsFollowTheLayersHeldNotes)
{
    // Regions started by a first note alone, then by a second note while the first is held.
    struct Case {
        std::uint32_t trigger;
        std::int64_t alone;
        std::int64_t withOthers;
    };
    // The two numbers are the regions started by the first note and those added by the second. The
    // release kind stays at zero in both because only key-downs are counted.
    const Case cases[] = { { RegionSelector::kTriggerSoleNote, 1, 0 },
                           { RegionSelector::kTriggerWithOthers, 0, 1 },
                           { RegionSelector::kTriggerAlways, 1, 1 },
                           { RegionSelector::kTriggerRelease, 0, 0 } };
    for (const Case& c : cases) {
        auto multi = fullRangeRegions("Sine.mvcs", 1);
        multi->regionAt(0).trigger = c.trigger;
        layered->installMultisample(std::move(multi));
        send(Engine::kNoteOnStatus, kRootKey, 100);
        ASSERT_EQ(layer->getHeldNoteCount(), 1);
        const std::int64_t first = soundingRegions();
        send(Engine::kNoteOnStatus, kRootKey + 4, 100);
        ASSERT_EQ(layer->getHeldNoteCount(), 2);
        // The difference is what the second note added. Nothing is rendered between the two notes,
        // so the first note's region can't have ended in the meantime.
        const std::int64_t second = soundingRegions() - first;
        EXPECT_EQ(first, c.alone) << "trigger " << c.trigger;
        EXPECT_EQ(second, c.withOthers) << "trigger " << c.trigger;
        // Both keys are let go before the next case, or its first note would no longer be the only
        // one held.
        send(Engine::kNoteOffStatus, kRootKey, 0);
        send(Engine::kNoteOffStatus, kRootKey + 4, 0);
        layer->killAllVoices();
        EXPECT_EQ(soundingRegions(), 0) << "trigger " << c.trigger;
    }
}

TEST_F(SamplerWithSine, AThousandBlocksOfNotesAllocateNothingOnTheAudioThreadInEitherMode)
{
    // Overlapping notes of two crossfaded layers, the upper one in exclusive group 5 with a
    // release region of the same group: every note start chokes, every release starts a
    // region and chokes, and every few notes all voices stop. "Sample Select" moves every
    // note. Between stretches of blocks the UI thread runs the idle work and, streaming, the
    // retiring voices get their worker's turn.
    constexpr int kBlocks = 1000;
    // 1000 blocks at 4 per note give 250 notes, and 50 blocks per stretch give 20 stretches. Since
    // 50 isn't a multiple of 4, a stretch can end in the middle of a note, which then continues on
    // the next thread.
    constexpr int kBlocksPerNote = 4;
    constexpr int kNotesBetweenStops = 4;
    constexpr int kBlocksPerStretch = 50;
    constexpr int kSettleRounds = 2000;
    constexpr int kFrames = 128;
    constexpr int kNotes = 24;
    constexpr std::uint8_t kLowestNote = 48;
    for (const bool streaming : { false, true }) {
        const char* mode = streaming ? "streaming" : "memory";
        sampler->setProgramStateFromJson(
            parseSamplerEngine(std::string(R"({"pluginSettings":{"sampleParameterSelection":true,"maxSamplerVoices":64,)")
                  + R"("streaming":)" + (streaming ? "true" : "false") + "}}"),
            true);
        ASSERT_EQ(sampler->isPoolStreaming(), streaming);
        // Blocks come faster than real time: a streamed note waits for its reads, as in an export.
        rig.renderingOffline = streaming;
        auto multi = sineLayers(!streaming);
        multi->regionAt(1).exclusiveGroup = 5;
        Vor::Region release(expansion.get());
        release.setSamplePath("Sine.mvcs", nullptr);
        if (streaming)
            release.resolveMetaData();
        release.trigger = Vor::Region::kTriggerRelease;
        release.exclusiveGroup = 5;
        multi->addRegion(release, 0, !streaming);
        // Worked out before the install, after the release region was added, so that the first
        // key-up already finds it.
        ASSERT_TRUE(multi->updateHasReleaseRegions());
        sampler->installMultisample(std::move(multi));

        std::size_t allocations = 0;
        std::size_t deallocations = 0;
        int soundingBlocks = 0;
        int fullNotes = 0;
        int block = 0;
        // These outlive the thread because notes carry over from one stretch to the next. They
        // point to voices the engine owns and mustn't be used after `stopAllVoices`.
        Sampler::Voice* held = nullptr;
        Sampler::Voice* released = nullptr;
        std::uint8_t heldNote = 0;
        while (block < kBlocks) {
            // A new thread plays each stretch and is joined before the idle work below. The two
            // sides never overlap, which is why the plain counters captured here need no locking.
            std::thread audio([&] {
                // The buffers are declared before the counting scope, so they are allocated before
                // it opens and freed after it closes.
                std::vector<float> left(kFrames);
                std::vector<float> right(kFrames);
                float* outputs[2] = { left.data(), right.data() };
                Felu::Test::AudioThreadRole::Scope role;
                Felu::Test::CountingAllocator::Scope counting;
                for (int stretch = 0; stretch < kBlocksPerStretch; ++stretch, ++block) {
                    if (block % kBlocksPerNote == 0) {
                        const int note = block / kBlocksPerNote;
                        if (note % kNotesBetweenStops == 0) {
                            sampler->stopAllVoices(true);
                            // The stop above took both voices back, so keeping the pointers would
                            // mean releasing and rendering voices that no longer belong to these
                            // notes.
                            held = released = nullptr;
                        }
                        if (held != nullptr) {
                            held->noteOff(0, heldNote, 64);
                            // Only the latest released note is rendered further; an older one
                            // stays with the engine until the next stop.
                            released = held;
                        }
                        heldNote = static_cast<std::uint8_t>(kLowestNote + note % kNotes);
                        held = play(*sampler, heldNote, 70);
                        // Velocity 70 falls into both layers and the release region doesn't start
                        // at key-down, so a complete note has exactly two regions. A refused note
                        // adds nothing and shows up in the total.
                        fullNotes += held != nullptr && held->getSamplerVoices().size() == 2 ? 1 : 0;
                        setModuleParameter(*sampler, Engine::kSampleSelectParameter,
                                           static_cast<float>(note % 10) / 9.0f);
                    }
                    // Without clearing, sound left over from the block before would make a silent
                    // block count as sounding.
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    for (Sampler::Voice* voice : { held, released })
                        if (voice != nullptr)
                            voice->render(nullptr, outputs, 0, kFrames);
                    if (std::any_of(left.begin(), left.end(), [](float v) { return v != 0.0f; }))
                        ++soundingBlocks;
                    sampler->collectRetired();
                    Vor::SampleStreamerThread::wakeLiveIfPending();
                }
                allocations += counting.allocations();
                deallocations += counting.deallocations();
            });
            audio.join();
            // With no multisample list to choose from, the pending "Sample Select" logs a failed load.
            testing::internal::CaptureStderr();
            sampler->onHostEvent();
            testing::internal::GetCapturedStderr();
            // Waits up to about two seconds, 2000 rounds of 1 ms, for the retiring voices to
            // finish. The wake is skipped when no worker is running, which can be the case in
            // memory mode.
            for (int round = 0; round < kSettleRounds && sampler->getRetiring().size() != 0; ++round) {
                if (Vor::SampleStreamerThread* worker = Vor::SampleStreamerThread::live())
                    worker->wake();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sampler->collectRetired();
            }
        }
        EXPECT_EQ(allocations, 0u) << mode;
        EXPECT_EQ(deallocations, 0u) << mode;
        // 1000 / 4 = 250 notes. A shortfall would mean that voices weren't returned in time and
        // the pool ran dry.
        EXPECT_EQ(fullNotes, kBlocks / kBlocksPerNote) << mode << ": every note started both layers";
        // More than 900 of the 1000 blocks have to carry sound, as a run that stayed silent would
        // pass the allocation checks without proving much.
        EXPECT_GT(soundingBlocks, kBlocks * 9 / 10) << mode;
        sampler->stopAllVoices(true);
    }
}

TEST_F(SamplerWithSine, AMemoryVoiceSkipsARegionWithoutADecodedSample)
{
    // Regions set up for streaming hold no decoded sample: a memory pool starts none of them
    // rather than read the file on the audio thread.
    ASSERT_FALSE(sampler->isPoolStreaming());
    sampler->installMultisample(sineLayers(false));
    auto* voice = play(*sampler, kRootKey, 70);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->getSamplerVoices().empty());
    // Skipping a region must not cost a pooled voice, or repeated notes would slowly empty the
    // pool.
    EXPECT_EQ(sampler->getVoicePool().getNumFree(), sampler->getPoolCapacity());
}

TEST_F(SamplerWithSine, AVoiceThatCannotOpenItsRegionKeepsNoReferenceToItsSample)
{
    // A voice whose region cannot be opened goes back at once; whatever it took from the
    // region is let go through the release queue, never kept in the pool to be dropped
    // (maybe last) on the audio thread when the voice is next used.
    Vor::MultiSample* multi = sampler->getMultiSample();
    ASSERT_NE(multi, nullptr);
    const std::shared_ptr<Vor::InMemorySampleData> sample = multi->regionAt(0).getLoadedData().sampleData;
    ASSERT_NE(sample, nullptr);
    // The record is normally read-only; the cast lets the test break it after loading, so the
    // failure comes at the note start and not at the load.
    auto* record = const_cast<Vor::SampleMetaData*>(sample->getMetaData());
    ASSERT_NE(record, nullptr);
    // The baseline includes the test's own `sample` pointer, so the comparison at the end is
    // against this number and not against 1.
    const long held = sample.use_count();
    const std::int32_t frames = record->numFrames;
    record->numFrames = 0; // nothing to play: the open fails
    auto* voice = play(*sampler, kRootKey, 70);
    // Restored straight after the note start and before any check, so that a failing assertion
    // can't leave the sample with a length of zero.
    record->numFrames = frames;
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->getSamplerVoices().empty());
    EXPECT_EQ(sampler->getVoicePool().getNumFree(), sampler->getPoolCapacity());
    // The reference may still wait in the release queue at this point. Two idle intervals let the
    // timer drain it, so a count that is still too high means a voice kept it.
    rig.time.advanceAndTick(std::chrono::milliseconds(Engine::kIdleIntervalMs * 2));
    EXPECT_EQ(sample.use_count(), held) << "no pooled voice holds the sample";
}
