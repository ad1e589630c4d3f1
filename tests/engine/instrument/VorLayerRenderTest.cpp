/*
 * Drives a whole layer through its MIDI and audio entry points and checks the samples, the return
 * value of process, the meter and the sub-spans its modules were handed. Tests mostly build a
 * layer with makeRenderLayer, feed it three-byte events through send and render blocks with span,
 * which leaves the output in the fixture's left and right buffers. Those buffers hold the latest
 * span alone, so a check on them has to come before the next one. Module calls gather in one
 * shared log, which a test clears before the span it wants to look at. Some tests call renderSpan,
 * processControlRate or applyOutputGain directly to see one stage by itself.
 */
#include "engine/content/VorProject.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "framework/voices/QuarterWave.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LayerRenderKinds.h"
#include "tests/support/LayerVoiceFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Felu::Test;

namespace {

// The expected fade steps and glide coefficients below are worked out for this rate, so another
// rate needs new numbers.
constexpr float kRate = 44100.0f;
using Spans = std::vector<std::pair<int, int>>;

class VorLayerRenderTest : public LayerVoiceFixture {
protected:
    void SetUp() override
    {
        LayerVoiceFixture::SetUp();
        // The kinds have to be registered before a test adds a module by its key. The log is
        // reached through a global function, so it is emptied here lest calls from an earlier test
        // be counted.
        registerLayerRenderKinds();
        moduleCallLog().clear();
    }

    // A started layer at 44.1 kHz with the constant test oscillator and a running meter.
    template <typename Configure>
    ModuleHandle<VorLayer> makeRenderLayer(Configure&& configure, std::int64_t polyphony = 16)
    {
        auto layer = makeLayer(polyphony, std::forward<Configure>(configure));
        layer->setSampleRate(kRate);
        layer->restartVoices(false, false);
        // Several tests read the level straight after a span, so the meter is switched on for all
        // of them.
        layer->getVuMeter().setEnabled(true);
        return layer;
    }
    ModuleHandle<VorLayer> makeRenderLayer()
    {
        return makeRenderLayer([](VorLayer::LayerSettings&) {});
    }

    // One span of `frames` into the fixture's buffers (cleared first, as the instrument's scratch is not).
    bool span(VorLayer& layer, int frames = kBlock)
    {
        // The fill value is 7 and not zero, so a frame that process leaves unwritten makes
        // silent() fail.
        left.assign(static_cast<std::size_t>(frames), 7.0f);
        right.assign(static_cast<std::size_t>(frames), 7.0f);
        float* outputs[2] = { left.data(), right.data() };
        return layer.process(nullptr, outputs, 0, frames);
    }
    static void send(VorLayer& layer, unsigned char status, unsigned char data1, unsigned char data2,
                     bool runPlayers = true)
    {
        const unsigned char bytes[3] = { status, data1, data2 };
        layer.processMidiEvent(bytes, runPlayers);
    }
    // Reads channel 0 only. The local starts at 0, so a call that wrote nothing would read as
    // silence.
    static float meter(VorLayer& layer)
    {
        float linear = 0.0f;
        layer.getVuMeter().getLevel(0, linear);
        return linear;
    }
    // Compares with exact zero, so even the faint end of a decay counts as sound. An empty buffer
    // counts as silent.
    static bool silent(const std::vector<float>& samples)
    {
        for (float sample : samples)
            if (sample != 0.0f)
                return false;
        return true;
    }
    // The sub-spans `module` rendered, in order.
    static Spans spansOf(const VorPlugin* module)
    {
        // Each pair is a start frame and a length: { 36, 28 } covers frames 36 to 63. Entries of
        // other modules and other kinds of call are skipped.
        Spans spans;
        const ModuleCallLog& log = moduleCallLog();
        for (std::size_t i = 0; i < log.count; ++i)
            if (log.calls[i].module == module && log.calls[i].what == 's')
                spans.emplace_back(log.calls[i].first, log.calls[i].second);
        return spans;
    }
    // Spans until the layer reports it no longer sounds (at most `limit`); the last result.
    bool spanUntilQuiet(VorLayer& layer, int limit = 16)
    {
        // The span that reports quiet has been rendered too, so left holds its output afterwards.
        // A result of true means the limit ran out while the layer still sounded.
        bool sounding = true;
        for (int i = 0; i < limit && sounding; ++i)
            sounding = span(layer);
        return sounding;
    }

    std::vector<float> left, right;
};

} // namespace

// ---- Sounding, idle and the meter

TEST_F(VorLayerRenderTest, ReportsSoundingOnlyWhileVoicesTailOrQueuedEventsSound)
{
    {
        SCOPED_TRACE("a held note");
        auto layer = makeRenderLayer();
        send(*layer, 0x90, 60, 100);
        EXPECT_TRUE(span(*layer));
        EXPECT_FALSE(silent(left));
        EXPECT_GT(meter(*layer), 0.0f);
        EXPECT_TRUE(layer->isActive());

        send(*layer, 0x80, 60, 0);
        EXPECT_FALSE(spanUntilQuiet(*layer));
        // The meter reads exactly zero once the layer has gone quiet; it does not keep the last
        // level of the note.
        EXPECT_EQ(meter(*layer), 0.0f);
        EXPECT_FALSE(layer->isActive());
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
    }
    {
        SCOPED_TRACE("always playing");
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.alwaysPlaying = true; });
        send(*layer, 0x90, 60, 100);
        EXPECT_TRUE(span(*layer));
        send(*layer, 0x80, 60, 0);
        EXPECT_TRUE(span(*layer));
        // These blocks give the released voice time to end. From then on process reports false as
        // for other layers, but the last meter reading stays.
        for (int i = 0; i < 8; ++i)
            span(*layer);
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
        EXPECT_FALSE(span(*layer));
        EXPECT_GT(meter(*layer), 0.0f) << "the meter is kept";
    }
    {
        SCOPED_TRACE("a player with queued events");
        auto layer = makeRenderLayer();
        auto* player = static_cast<SchedulingPlayer*>(layer->addMidiPlayer(kRenderPlayerInfo.key, "p"));
        // 5000 frames lie far beyond one block of 64. With the voice killed, the waiting event
        // alone keeps process returning true, although the block it renders is silent.
        player->scheduleAt = 5000;
        send(*layer, 0x90, 60, 100);
        layer->killAllVoices();
        EXPECT_TRUE(span(*layer));
        EXPECT_TRUE(silent(left));
        EXPECT_TRUE(layer->isActive());
    }
    {
        SCOPED_TRACE("a post-fader effect still ringing");
        auto layer = makeRenderLayer();
        layer->addEffect(kRenderRingFxInfo.key, "ring");
        send(*layer, 0x90, 60, 100);
        EXPECT_TRUE(span(*layer));
        send(*layer, 0x80, 60, 0);
        // The return value does not wait for the effect: the span that reports false still has its
        // ringing in the buffer, and the meter reads zero all the same.
        EXPECT_FALSE(spanUntilQuiet(*layer));
        EXPECT_FALSE(silent(left)) << "the effect still rings";
        EXPECT_FALSE(span(*layer));
        EXPECT_EQ(meter(*layer), 0.0f);
    }
}

TEST_F(VorLayerRenderTest, OffersItsMeasuredMeterSharedSoAReaderOutlivesTheLayer)
{
    auto layer = makeRenderLayer();
    // The provider is fetched through the interface, as a reader that does not know the layer's
    // type would do it.
    auto* offer = dynamic_cast<Vudarar::VuMeterProviderInterface*>(layer.get());
    ASSERT_NE(offer, nullptr);
    std::shared_ptr<Vudarar::VuMeterProvider> provider = offer->getVuMeterProvider();
    ASSERT_EQ(provider.get(), &layer->getVuMeter());
    // This user is taken while the layer lives and given back after it is gone. The shared pointer
    // keeps the provider valid in between, and once the user has left it is off and reads 0.
    provider->addUser();
    send(*layer, 0x90, 60, 100);
    span(*layer);
    float linear = 0.0f;
    provider->getLevel(0, linear);
    EXPECT_GT(linear, 0.0f);

    layer.reset();
    provider->removeUser();
    EXPECT_FALSE(provider->isEnabled());
    EXPECT_EQ(provider->getLevel(0), 0.0f);
}

TEST_F(VorLayerRenderTest, ATailAloneIsSilentOverNineFramesOrMoreWhenItsFirstEightSamplesHoldNoEnergy)
{
    struct Case {
        float last;
        int frames;
        bool sounding;
    };
    // The same faint tail of 1e-4 is reported as silent over 9 frames but as sounding over 8, so
    // the energy test applies to the longer spans only. A tail of 0.5 is loud enough to count over
    // 64.
    const Case cases[] = {
        { 1e-4f, 9, false }, { 1e-4f, 64, false }, { 1e-4f, 8, true }, { 1e-4f, 1, true }, { 0.5f, 64, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " over " + std::to_string(c.frames));
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.fastVoiceStealing = true; });
        const float last[2] = { c.last, c.last };
        // A step of 1/1000 makes the tail last about 1000 frames, longer than the spans tested
        // here, so none of them reaches its end.
        layer->addToDeclickTail(last, 1.0f / 1000.0f);
        std::vector<float> l(static_cast<std::size_t>(c.frames)), r(static_cast<std::size_t>(c.frames));
        float* outputs[2] = { l.data(), r.data() };
        EXPECT_EQ(layer->renderSpan(nullptr, outputs, 0, c.frames), c.sounding);
        // The tail is written to the output even where renderSpan reports silence; the result
        // speaks of loudness, not of untouched buffers.
        EXPECT_NE(l[0], 0.0f);
    }
}

// ---- Declick tail

TEST_F(VorLayerRenderTest, ACutVoiceLeavesItsLastSampleDecayingWithTheCubeOfTheTailLevel)
{
    auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) {
        s.fastVoiceStealing = true;
        // Without a dezipper time the output gain stands still, so all tail samples can be checked
        // against one gain value.
        s.levelDezipperTimeMs = 0.0f;
    });
    send(*layer, 0x90, 60, 100);
    // The voice has to have played before it is cut, since its last sample becomes the start of
    // the tail.
    for (int i = 0; i < 4; ++i)
        span(*layer);
    LayerVoice* voice = voiceOf(*layer, 60);
    ASSERT_NE(voice, nullptr);
    const float lastLeft = voice->getLastLeft();
    ASSERT_NE(lastLeft, 0.0f);
    // With fast stealing on, starting the fade hands the voice's last sample to the layer's tail,
    // which begins at level 1 and falls by a fixed step per frame.
    voice->setFadeRate(voice->getDefaultFadeStep());
    const VorLayer::DeclickTail tail = layer->getDeclickTail();
    EXPECT_FLOAT_EQ(tail.left, lastLeft);
    EXPECT_FLOAT_EQ(tail.level, 1.0f);
    // The steal fade of 3 ms at 44.1 kHz.
    EXPECT_NEAR(-tail.step, 1000.0f / (kRate * 3.0f), 1e-6f);

    const float gain = layer->getLevelRamp(0).target;
    std::vector<float> played;
    // The step is about 0.00756 per frame, so the level runs out after some 133 frames. Three
    // blocks of 64 give 192 and cover the whole decay.
    for (int i = 0; i < 3; ++i) {
        span(*layer);
        played.insert(played.end(), left.begin(), left.end());
    }
    float level = 1.0f;
    for (std::size_t k = 0; k < played.size() && level > 0.0f; ++k) {
        // The first sample is played at full level, because the level drops after each frame.
        // Halfway down, at 0.5, the cube leaves an eighth of the sample.
        EXPECT_NEAR(played[k], lastLeft * level * level * level * gain, 1e-5f) << k;
        level += tail.step;
    }
    // By this span the tail has run out. All four fields must be back at exact zero, so that no
    // old step or sample is carried into the next tail.
    span(*layer);
    const VorLayer::DeclickTail after = layer->getDeclickTail();
    EXPECT_EQ(after.left, 0.0f);
    EXPECT_EQ(after.right, 0.0f);
    EXPECT_EQ(after.level, 0.0f);
    EXPECT_EQ(after.step, 0.0f);
    EXPECT_TRUE(silent(left));

    // With the setting off, a tail is not played.
    const float last[2] = { 0.5f, 0.5f };
    // The tail is added while the setting is still on and the setting is turned off afterwards,
    // which shows that rendering itself looks at it.
    layer->addToDeclickTail(last, 0.001f);
    layer->getLayerSettings().fastVoiceStealing = false;
    EXPECT_FALSE(span(*layer));
    EXPECT_TRUE(silent(left));
}

// ---- Level and pan

TEST_F(VorLayerRenderTest, OutputGainJumpsWithoutDezipperAndGlidesOnePolePerSampleWithIt)
{
    for (const float timeMs : { 0.0f, 10.0f }) {
        SCOPED_TRACE(timeMs);
        auto layer = makeRenderLayer([timeMs](VorLayer::LayerSettings& s) { s.levelDezipperTimeMs = timeMs; });
        // Puts the ramp in place at the present gain, so that the glide below has a known starting
        // value.
        layer->initLevelRamp();
        const float start = layer->getLevelRamp(0).current;
        layer->setParameter(VorLayer::kLevelParameter, 0.5f);
        layer->processControlRate();
        float panLeft = 0.0f, panRight = 0.0f;
        layer->computeOutputGains(panLeft, panRight);
        // The gain of a side is the level times its pan gain, so a level of 0.5 halves the pan
        // gain.
        const float target = 0.5f * panLeft;

        // With ones as input, the output is the gain itself, frame by frame.
        std::vector<float> l(64, 1.0f), r(64, 1.0f);
        float* outputs[2] = { l.data(), r.data() };
        layer->applyOutputGain(outputs, 0, 64);
        EXPECT_FLOAT_EQ(layer->getLevelRamp(0).target, target);
        const float c = layer->getLevelRamp(0).coefficient;
        if (timeMs == 0.0f) {
            EXPECT_EQ(c, 0.0f);
            EXPECT_FLOAT_EQ(l[0], target);
            continue;
        }
        // 10 ms at 44.1 kHz are 441 samples, and exp(-2π / 441) is about 0.98585.
        EXPECT_NEAR(c, 0.98585f, 1e-5f);
        // The exponent is k + 1 because the first frame has already moved one step. After 64 steps
        // about 40 percent of the distance is left.
        for (int k = 0; k < 64; ++k)
            EXPECT_NEAR(l[static_cast<std::size_t>(k)], target + (start - target) * std::pow(c, k + 1), 1e-5f) << k;
    }
}

TEST_F(VorLayerRenderTest, ALevelSetWhileSilentIsInPlaceAtTheNextNoteAndOneSetWhileSoundingGlides)
{
    auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.levelDezipperTimeMs = 10.0f; });
    send(*layer, 0x90, 60, 100);
    span(*layer);
    // The second block gives a settled level to compare with, taken from its last sample.
    span(*layer);
    const float full = left.back();
    ASSERT_GT(full, 0.0f);
    send(*layer, 0x80, 60, 0);
    ASSERT_FALSE(spanUntilQuiet(*layer));

    layer->setParameter(VorLayer::kLevelParameter, 0.25f);
    layer->processControlRate();
    send(*layer, 0x90, 60, 100);
    span(*layer);
    // Both ends of the block are compared: an equal first and last sample means that the gain was
    // already in place and did not move.
    EXPECT_NEAR(left.front(), 0.25f * full, 1e-6f) << "no glide from the old level";
    EXPECT_NEAR(left.back(), 0.25f * full, 1e-6f);

    layer->setParameter(VorLayer::kLevelParameter, 1.0f);
    layer->processControlRate();
    span(*layer);
    EXPECT_GT(left.front(), 0.25f * full);
    // About 40 percent of the distance is left after 64 frames at 10 ms, so the gain gets from
    // 0.25 to roughly 0.70, well under the bound of 0.9.
    EXPECT_LT(left.back(), 0.9f * full) << "a change while sounding glides";
}

TEST_F(VorLayerRenderTest, ASettledSideIsAConstantScaleAndASideCloseToItsTargetSnapsAtTheNextFullTick)
{
    // 1.32 ms: 64 frames bring a change of 0.5 to 0.0005 of its target, under the 0.001 threshold.
    auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.levelDezipperTimeMs = 1.3195f; });
    layer->setParameter(VorLayer::kPanParameter, 0.0f);
    layer->processControlRate();
    layer->initLevelRamp();
    // The ramp was put in place at the old level just above, so this change is what the next block
    // glides through.
    layer->setParameter(VorLayer::kLevelParameter, 0.5f);
    layer->processControlRate();
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    float* outputs[2] = { l.data(), r.data() };
    layer->applyOutputGain(outputs, 0, 64);
    const VorLayer::LevelRamp& ramp = layer->getLevelRamp(0);
    // Applying the gain does not settle the side, although the rest is already below the
    // threshold. That is left to the control tick that follows.
    ASSERT_FALSE(ramp.settled);
    EXPECT_NEAR(ramp.threshold, 0.001f, 1e-4f);
    EXPECT_LT(std::fabs(ramp.target - ramp.current), ramp.threshold);
    EXPECT_GT(std::fabs(ramp.target - ramp.current), 0.0f);

    // The tick sets the current gain to the target itself, so the small remainder is gone and not
    // merely ignored.
    layer->processControlRate();
    EXPECT_TRUE(layer->getLevelRamp(0).settled);
    EXPECT_EQ(layer->getLevelRamp(0).current, layer->getLevelRamp(0).target);

    // The products are compared exactly, over both signs, a zero and a small value, because a
    // settled side must be one plain multiplication with no ramp step in it.
    const float samples[] = { 1.0f, -0.25f, 3.0f, 0.0f, 1e-3f };
    std::vector<float> in(std::begin(samples), std::end(samples));
    std::vector<float> l2 = in, r2 = in;
    float* again[2] = { l2.data(), r2.data() };
    layer->applyOutputGain(again, 0, static_cast<int>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(l2[i], in[i] * layer->getLevelRamp(0).target) << i;
}

namespace {

// Lets the test take the modulation processor away from a started layer. The value handed back by
// takeModulationProcessor is dropped.
class LayerWithoutProcessor : public VorLayer {
public:
    using VorLayer::VorLayer;
    void dropProcessor() { takeModulationProcessor(); }
};

} // namespace

TEST_F(VorLayerRenderTest, WithoutAModulationProcessorTheLayerIsSilent)
{
    ModuleHandle<LayerWithoutProcessor> layer(new LayerWithoutProcessor(&instrument, "bare"));
    layer->start();
    // The processor is removed after start, and the ramp is set up again after that, so that it
    // takes in the level of 0 instead of gliding down to it.
    layer->dropProcessor();
    layer->initLevelRamp();
    EXPECT_EQ(layer->getModulatedLevel(), 0.0f);
    float panLeft = 0.0f, panRight = 0.0f, centreLeft = 0.0f, centreRight = 0.0f;
    layer->computeOutputGains(panLeft, panRight);
    Vudarar::computePanGains(VorLayer::kDefaultPan, VorProject::kDefaultGain, centreLeft, centreRight);
    // The pan gains are still those of the default pan, so the silence below comes from the level
    // alone.
    EXPECT_EQ(panLeft, centreLeft);
    std::vector<float> l(16, 1.0f), r(16, 1.0f);
    float* outputs[2] = { l.data(), r.data() };
    layer->applyOutputGain(outputs, 0, 16);
    EXPECT_TRUE(silent(l));
    EXPECT_TRUE(silent(r));
}

// ---- Auto-trigger

TEST_F(VorLayerRenderTest, AutoTriggerStartsItsNoteWhenNoVoiceSoundsAndOnlyForNotesAndChannelsANoteOnCarries)
{
    struct Case {
        std::int64_t note;
        std::int64_t channel;
        bool skipPlayers;
        int expectedNote; // -1: nothing starts
        int playerSees;
    };
    // A note-on carries notes 0 to 127 and channels 0 to 15. Values outside must start nothing and
    // must not wrap: channel 32 cut to four bits would be 0, and note 200 cut to seven bits would
    // be 72. Note 0 is a real note, while -1 turns the trigger off.
    const Case cases[] = {
        { 60, 0, false, 60, 1 }, { 60, 0, true, 60, 0 }, { -1, 0, false, -1, 0 }, { 0, 0, false, 0, 1 },
        { 60, 15, false, 60, 1 }, { 60, 32, false, -1, 0 }, { 200, 0, false, -1, 0 }, { 60, -1, false, -1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("note " + std::to_string(c.note) + " channel " + std::to_string(c.channel)
                     + (c.skipPlayers ? " skipping players" : ""));
        auto layer = makeRenderLayer([&c](VorLayer::LayerSettings& s) {
            s.autoTriggerNoteNum = c.note;
            s.autoTriggerNoteNumChannel = c.channel;
            s.autoTriggerNoteNumSkipMidiPlayers = c.skipPlayers;
        });
        auto* player = static_cast<SchedulingPlayer*>(layer->addMidiPlayer(kRenderPlayerInfo.key, "p"));
        // No event is sent here: the span itself has to start the note.
        span(*layer);
        // Skipping the players keeps the event from them, but the voice starts all the same, as
        // the second case shows.
        EXPECT_EQ(player->passed.load(), c.playerSees);
        if (c.expectedNote < 0) {
            EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
            EXPECT_TRUE(silent(left));
            EXPECT_EQ(layer->getHeldNoteCount(), 0);
            continue;
        }
        const std::vector<LayerVoice*> voices = activeVoices(*layer);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0]->getNote(), c.expectedNote);
        EXPECT_EQ(voices[0]->getVelocity(), 127);
        EXPECT_EQ(static_cast<std::int64_t>(voices[0]->getChannel()), c.channel);
        EXPECT_NE(left[0], 0.0f) << "sounds from frame 0";

        span(*layer);
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 1u) << "no second note while one sounds";
        // Lets the oscillator end its voice. The loop stops after the first span that leaves no
        // voice, before another span could trigger again, and the flag is cleared so that the new
        // voice can last.
        osc->ends = true;
        for (int i = 0; i < 3 && managerOf(*layer).getNumActiveVoices() != 0; ++i)
            span(*layer);
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), 0u);
        osc->ends = false;
        span(*layer);
        ASSERT_EQ(activeVoices(*layer).size(), 1u) << "started again after its voice ended";
        EXPECT_EQ(activeVoices(*layer)[0]->getNote(), c.expectedNote);
    }
}

// ---- Scheduled player events

TEST_F(VorLayerRenderTest, ScheduledEventsSplitTheSpanAtTheirFrames)
{
    auto layer = makeRenderLayer();
    auto* lfo = layer->addModulator(kRenderLfoInfo.key, "lfo");
    auto* player = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "p"));
    player->mode = PlayerMode::Schedule;
    // A delay of 100 lies beyond the first block, which therefore renders whole. In the second
    // block the events fall on frame 100 - 64 = 36.
    player->delay = 100;

    send(*layer, 0x90, 60, 100);
    send(*layer, 0x90, 61, 100);
    span(*layer);
    // The modulator works for the whole layer and logs each sub-span it renders, so its calls show
    // where the span was cut.
    EXPECT_EQ(spansOf(lfo), Spans({ { 0, 64 } }));
    EXPECT_EQ(layer->getHeldNoteCount(), 2);

    moduleCallLog().clear();
    span(*layer);
    // Both note-offs at frame 36: one split, no empty sub-span.
    EXPECT_EQ(spansOf(lfo), Spans({ { 0, 36 }, { 36, 28 } }));
    EXPECT_EQ(layer->getHeldNoteCount(), 0);
}

TEST_F(VorLayerRenderTest, AfterAConsumedEventTheSpanRendersWholeAndTheOtherDueEventsPlayAtTheNextSpanStart)
{
    auto layer = makeRenderLayer();
    auto* lfo = layer->addModulator(kRenderLfoInfo.key, "lfo");
    auto* scheduler = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "s"));
    auto* consumer = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "c"));
    scheduler->mode = PlayerMode::Schedule;
    scheduler->delay = 100;
    send(*layer, 0x90, 60, 100);
    // The two events fall due at 100 and 104, which are frames 36 and 40 of the second block.
    scheduler->delay = 104;
    send(*layer, 0x90, 61, 100);
    span(*layer);
    // Switched over only now, so that both notes have started. From here on the consumer swallows
    // the events that the scheduler in front of it releases.
    consumer->mode = PlayerMode::Consume;
    const int seenBefore = consumer->seen.load();

    moduleCallLog().clear();
    span(*layer);
    // The event at 36 was swallowed, so there is no cut at that frame, and the one at 40 is not
    // handled in this span any more.
    EXPECT_EQ(spansOf(lfo), Spans({ { 0, 64 } }));
    EXPECT_EQ(consumer->seen.load(), seenBefore + 1) << "the event at 40 waits";

    moduleCallLog().clear();
    span(*layer);
    // The late event is taken at frame 0, where it needs no cut either. The consumer has now seen
    // both.
    EXPECT_EQ(spansOf(lfo), Spans({ { 0, 64 } }));
    EXPECT_EQ(consumer->seen.load(), seenBefore + 2);
}

TEST_F(VorLayerRenderTest, AnEventScheduledEarlierThanTheOnePlayedLastPlaysAtThePresentPosition)
{
    auto layer = makeRenderLayer();
    auto* lfo = layer->addModulator(kRenderLfoInfo.key, "lfo");
    auto* first = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "first"));
    auto* second = static_cast<SchedulingPlayer*>(layer->addMidiPlayer(kRenderPlayerInfo.key, "second"));
    first->mode = PlayerMode::Schedule;
    first->delay = 104;
    send(*layer, 0x90, 60, 100);
    span(*layer);

    // Set after the first block, so the second player answers the event that the first one plays
    // at frame 104 - 64 = 40. Its own note is then due 40 frames in the past.
    second->scheduleAt = 0;
    moduleCallLog().clear();
    span(*layer);
    // The overdue note joins the cut at 40: time does not run backwards, and no empty sub-span
    // appears.
    EXPECT_EQ(spansOf(lfo), Spans({ { 0, 40 }, { 40, 24 } }));
    ASSERT_EQ(activeVoices(*layer).size(), 2u);
    EXPECT_NE(voiceOf(*layer, 72), nullptr) << "the note scheduled at 0 played";
}

// ---- MIDI entry

TEST_F(VorLayerRenderTest, CountsHeldKeysWithoutGoingBelowZero)
{
    struct Case {
        const char* name;
        std::vector<std::array<unsigned char, 3>> events;
        int held;
    };
    // The count belongs to the layer and not to a channel: controller 120 on channel 3 also clears
    // the keys pressed on channel 0. A note-on with velocity 0 is a release. In the third case
    // three releases follow one key, and the count stops at 0 instead of reaching -2. After a
    // clear, counting starts again from 0.
    const Case cases[] = {
        { "two keys", { { 0x90, 60, 1 }, { 0x91, 62, 1 } }, 2 },
        { "a key released by velocity 0", { { 0x90, 60, 1 }, { 0x91, 62, 1 }, { 0x90, 60, 0 } }, 1 },
        { "more releases than keys", { { 0x90, 60, 1 }, { 0x80, 60, 0 }, { 0x80, 61, 0 }, { 0x90, 62, 0 } }, 0 },
        { "all sound off", { { 0x90, 60, 1 }, { 0x90, 61, 1 }, { 0xB3, 120, 0 } }, 0 },
        { "all notes off", { { 0x90, 60, 1 }, { 0x90, 61, 1 }, { 0xB0, 123, 0 }, { 0x90, 64, 1 } }, 1 },
        { "another controller", { { 0x90, 60, 1 }, { 0xB0, 7, 0 } }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = makeRenderLayer();
        for (const auto& event : c.events)
            send(*layer, event[0], event[1], event[2]);
        EXPECT_EQ(layer->getHeldNoteCount(), c.held);
    }
}

TEST_F(VorLayerRenderTest, TheFirstKeyAfterAllWereReleasedMakesItsChannelsGlideJump)
{
    auto layer = makeRenderLayer();
    layer->pitchBend(2, 1.0f);
    ASSERT_GT(layer->getBendGlide(2).remaining, 0u);
    const float target = layer->getBendGlide(2).target;
    layer->pitchBend(3, 1.0f);

    // Status 0x92 is a note-on for channel 2, counted from 0. No key was down, so the bend of that
    // channel goes to its target at once, while channel 3 is left alone.
    send(*layer, 0x92, 60, 100);
    EXPECT_EQ(layer->getBendGlide(2).current, target);
    EXPECT_EQ(layer->getBendGlide(2).remaining, 0u);
    EXPECT_EQ(layer->getBendGlide(2).step, 0.0f);
    EXPECT_GT(layer->getBendGlide(3).remaining, 0u) << "another channel keeps gliding";

    layer->pitchBend(2, 0.0f);
    // The first key is still held, so this second one must not cut the new glide short.
    send(*layer, 0x92, 62, 100);
    EXPECT_GT(layer->getBendGlide(2).remaining, 0u) << "a key was still down";
}

TEST_F(VorLayerRenderTest, PassesEventsToListeningGlobalModulesWhenAskedAndConsumedEventsGoNoFurther)
{
    struct Case {
        bool toEffects;
        bool toModulators;
        bool consumed;
    };
    const Case cases[] = {
        { false, false, false }, { true, false, false }, { false, true, false }, { true, true, false }, { true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.toEffects ? "effects " : "") + (c.toModulators ? "modulators " : "")
                     + (c.consumed ? "consumed" : ""));
        auto layer = makeRenderLayer([&c](VorLayer::LayerSettings& s) {
            s.passMidiToGlobalEffects = c.toEffects;
            s.passMidiToGlobalModulators = c.toModulators;
        });
        auto* pre = static_cast<GainEffect*>(layer->addEffect(kRenderPreFxInfo.key, "pre"));
        auto* post = static_cast<GainEffect*>(layer->addEffect(kRenderPostFxInfo.key, "post"));
        // Of the same kind as the effect before it, so a count of zero can only come from the
        // bypass.
        auto* bypassed = static_cast<GainEffect*>(layer->addEffect(kRenderPostFxInfo.key, "bypassed"));
        // This kind does not listen to MIDI, so it must hear nothing even with the setting on.
        auto* deaf = static_cast<GainEffect*>(layer->addEffect(kLayerPreFxInfo.key, "deaf"));
        auto* modulator = static_cast<SpanLoggingModulator*>(layer->addModulator(kRenderLfoInfo.key, "lfo"));
        bypassed->setParameter(VorPlugin::kBypassParameter, VorPlugin::kBypassedValue);
        ASSERT_TRUE(bypassed->isBypassed());
        auto* player = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "p"));
        if (c.consumed)
            player->mode = PlayerMode::Consume;

        send(*layer, 0x90, 60, 100);
        // A player that consumes the event stops it for the modules, the held-key count and the
        // voices alike.
        const int heard = c.consumed ? 0 : 1;
        EXPECT_EQ(pre->midiEvents.load(), c.toEffects ? heard : 0);
        EXPECT_EQ(post->midiEvents.load(), c.toEffects ? heard : 0);
        EXPECT_EQ(bypassed->midiEvents.load(), 0);
        EXPECT_EQ(deaf->midiEvents.load(), 0);
        EXPECT_EQ(modulator->midiEvents.load(), c.toModulators ? heard : 0);
        EXPECT_EQ(layer->getHeldNoteCount(), heard);
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), static_cast<std::uint32_t>(heard));
    }
}

// ---- Allocation

TEST_F(VorLayerRenderTest, RenderingTicksAndMidiAllocateNothingOnceTheLayerIsSetUp)
{
    auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) {
        s.fastVoiceStealing = true;
        s.passMidiToGlobalEffects = true;
        s.passMidiToGlobalModulators = true;
    }, 4);
    layer->addEffect(kRenderVoiceFxInfo.key, "v");
    layer->addEffect(kRenderPreFxInfo.key, "pre");
    layer->addEffect(kRenderRingFxInfo.key, "ring");
    layer->addModulator(kRenderLfoInfo.key, "lfo");
    auto* player = static_cast<LvPlayer*>(layer->addMidiPlayer(kLvPlayerInfo.key, "p"));
    player->mode = PlayerMode::Schedule;
    player->delay = 40;
    layer->restartVoices(false, false);

    const auto round = [&] {
        // Eight notes against a polyphony of four force voices to be stolen, so the declick tail
        // is used as well.
        for (int note = 60; note < 68; ++note)
            send(*layer, 0x90, static_cast<unsigned char>(note), 100);
        // The data bytes give 0x60 * 128 = 12288, above the centre of 8192, so the bend glides
        // too.
        send(*layer, 0xE0, 0, 0x60);
        send(*layer, 0xB0, 1, 64);
        for (int i = 0; i < 4; ++i) {
            span(*layer);
            layer->processControlRate();
            layer->processIdleControlRate();
        }
        float* outputs[2] = { left.data(), right.data() };
        layer->renderSpan(nullptr, outputs, 0, 16);
        layer->applyOutputGain(outputs, 0, 16);
        send(*layer, 0xB0, 123, 0);
        span(*layer);
    };
    // The first round is not counted. It brings the buffers of the test to their size and lets
    // anything that is set up once happen; the second repeats the same calls under the counter.
    round();
    CountingAllocator::Scope scope;
    round();
    EXPECT_EQ(scope.allocations(), 0u);
}

// ---- Sleep of a kept-alive layer

TEST_F(VorLayerRenderTest, AKeptAliveLayerSleepsOnlyWhenNothingOfItRunsAndWakesForANoteOrAChange)
{
    const auto afterANote = [this](VorLayer& layer) {
        send(layer, 0x90, 60, 100);
        span(layer);
        send(layer, 0x80, 60, 0);
        spanUntilQuiet(layer);
        // One more block runs after the one that reported quiet, so sleep is judged on a block
        // with no voice left to finish.
        span(layer);
    };
    {
        SCOPED_TRACE("not kept alive: idle, never asleep");
        auto layer = makeRenderLayer();
        afterANote(*layer);
        EXPECT_FALSE(layer->isSleeping());
    }
    {
        SCOPED_TRACE("kept alive, nothing left running: asleep until a note");
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.alwaysPlaying = true; });
        auto* post = layer->addEffect(kRenderPostFxInfo.key, "post");
        post->setParameter(VorPlugin::kBypassParameter, 0.0f);
        afterANote(*layer);
        EXPECT_TRUE(layer->isSleeping());
        // The event alone ends the sleep, before a span is rendered.
        send(*layer, 0x90, 60, 100);
        EXPECT_FALSE(layer->isSleeping()) << "a note wakes it";
        EXPECT_TRUE(span(*layer));
        EXPECT_FALSE(silent(left));
    }
    {
        SCOPED_TRACE("a change to one of its modules wakes it for a span");
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.alwaysPlaying = true; });
        auto* post = layer->addEffect(kRenderPostFxInfo.key, "post");
        post->setParameter(VorPlugin::kBypassParameter, 0.0f);
        afterANote(*layer);
        ASSERT_TRUE(layer->isSleeping());
        // The value is the one already set: writing it is enough to wake the layer, and one span
        // later it sleeps again.
        post->setParameter(VorPlugin::kBypassParameter, 0.0f);
        EXPECT_FALSE(layer->isSleeping());
        span(*layer);
        EXPECT_TRUE(layer->isSleeping()) << "nothing moved: it sleeps again";
    }
    {
        SCOPED_TRACE("an effect that never sleeps keeps it awake");
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.alwaysPlaying = true; });
        layer->addEffect(kRenderRingFxInfo.key, "ring");
        afterANote(*layer);
        EXPECT_FALSE(layer->isSleeping());
    }
    {
        SCOPED_TRACE("a layer-wide modulator keeps it awake");
        auto layer = makeRenderLayer([](VorLayer::LayerSettings& s) { s.alwaysPlaying = true; });
        // This modulator runs for the layer and not for a voice, so it goes on after the last
        // voice has ended.
        layer->addModulator(kRenderLfoInfo.key, "lfo");
        afterANote(*layer);
        EXPECT_FALSE(layer->isSleeping());
    }
}
