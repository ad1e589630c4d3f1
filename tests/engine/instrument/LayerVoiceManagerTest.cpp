/*
 * Sends notes, pedal moves and controllers to a layer and checks which voices its manager starts,
 * steals, parks, restores or returns to the idle pool. A polyphony change is first a request; the
 * voices see it when the audio side applies it, so the tests call applyVoiceManagerRequests or
 * render between the request and the check. Several tests end by comparing the accounted voices
 * with the pool size, because a voice that dropped out of the bookkeeping would be lost to later
 * notes. The final test issues requests on one thread while another plays.
 */
#include "tests/support/LayerVoiceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <functional>
#include <thread>

using namespace Felu::Test;

namespace {

class LayerVoiceManagerTest : public LayerVoiceFixture {
protected:
    // Note-offs start no fade, so released voices stay candidates for stealing.
    static void noReleaseFade(VorLayer::LayerSettings& s)
    {
        // The time and its stored inverse describe the same fade and have to change together; for
        // a time of zero the inverse is zero too.
        s.noEnvFadeoutTimeMs = 0.0f;
        s.noEnvFadeoutInverse = 0.0f;
    }
};

// Gives the threaded test a suite name of its own, so that a gtest filter can select or skip it
// separately.
class LayerVoiceManagerConcurrency : public LayerVoiceManagerTest {};

} // namespace

TEST_F(LayerVoiceManagerTest, StealsByTheLayersOrderWhenPolyphonyIsReached)
{
    // One row of the stealing table: `before` runs once four notes are sounding and just ahead of
    // the fifth. The expected active count is 5 and not 4, because a stolen voice stays active
    // while it fades.
    struct Case {
        const char* name;
        int fifthNote;
        std::function<void(VorLayer&)> before;
        std::vector<int> fading; // notes fading after the fifth note-on
        std::uint32_t active;
    };
    // With four held notes the oldest, 60, is taken. A released voice goes before a held one, so
    // releasing 64 makes it the victim. A voice already on the new pitch is preferred to the
    // oldest. When all four are fading already, nothing more is stolen.
    const std::vector<Case> cases = {
        { "all four held", 72, [](VorLayer&) {}, { 60 }, 5 },
        { "one released", 72, [](VorLayer& l) { l.noteOff(0, 64, 0); }, { 64 }, 5 },
        { "two released", 72,
          [](VorLayer& l) {
              // 67 is released first and is the one taken although 62 started earlier, so released
              // voices go in order of release, not of start.
              l.noteOff(0, 67, 0);
              l.noteOff(0, 62, 0);
          },
          { 67 }, 5 },
        { "held voice on the new pitch", 64, [](VorLayer&) {}, { 64 }, 5 },
        { "released under the pedal", 72,
          [](VorLayer& l) {
              // The pedal is down before the note-off, so 67 is not treated as released and the
              // oldest voice, 60, goes instead.
              l.controlChange(0, 64, 127);
              l.noteOff(0, 67, 0);
          },
          { 60 }, 5 },
        { "repeated note whose voice is releasing", 64,
          [](VorLayer& l) {
              // Order of release alone would pick 62; the voice on the repeated pitch 64 takes
              // precedence.
              l.noteOff(0, 62, 0);
              l.noteOff(0, 64, 0);
          },
          { 64 }, 5 },
        { "all fading already", 72, [](VorLayer& l) { l.fadeOutAllVoices(); }, { 60, 62, 64, 67 }, 5 },
    };
    for (const Case& c : cases) {
        // Without the release fade, a note in the fading list was put there by the steal or by
        // fadeOutAllVoices and not by its own note-off.
        auto layer = makeLayer(4, noReleaseFade);
        for (int note : { 60, 62, 64, 67 })
            layer->noteOn(0, note, kVelocity);
        c.before(*layer);
        layer->noteOn(0, c.fifthNote, kVelocity);
        std::vector<int> fading = fadingNotes(*layer);
        // The expected lists are ascending, so sorting makes the comparison independent of the
        // order in which voices are listed.
        std::sort(fading.begin(), fading.end());
        EXPECT_EQ(fading, c.fading) << c.name;
        EXPECT_EQ(managerOf(*layer).getNumActiveVoices(), c.active) << c.name;
    }
}

TEST_F(LayerVoiceManagerTest, AStolenVoiceFadesOverTheStealTimeWithSquaredGain)
{
    auto layer = makeLayer(1);
    layer->noteOn(0, kC, kVelocity);
    // Fetched before the second note, which takes the only place and turns this voice into the
    // stolen one.
    LayerVoice* stolen = voiceOf(*layer, kC);
    layer->noteOn(0, kE, kVelocity);
    ASSERT_TRUE(stolen->isFadingOut());
    EXPECT_NEAR(stolen->getFadeStep(), kThreeMsRate, 1e-7f);

    // A constant oscillator output of 1 makes each rendered sample equal to the voice's gain.
    osc->value = 1.0f;
    float* outputs[2];
    std::vector<float> left(200, 0.0f), right(200, 0.0f);
    outputs[0] = left.data();
    outputs[1] = right.data();
    int sounding = 0;
    // Rendering one frame at a time counts the frames until the voice reports its end. About 132
    // are expected, which is 3 ms at 44.1 kHz, so the buffers of 200 leave room.
    while (stolen->process(outputs, sounding, 1))
        ++sounding;
    EXPECT_NEAR(sounding, 132, 1);
    // Squared gain: at about a quarter of the fade the gain is (3/4)².
    const float g = 1.0f - 33.0f * kThreeMsRate;
    // Index 32 is the 33rd frame, and 33 steps have been taken off by then: the gain moves before
    // the sample is written. The linear value is about 0.75, so the sample is about 0.56.
    EXPECT_NEAR(left[32], g * g, 1e-4f);
}

TEST_F(LayerVoiceManagerTest, MonoParksTheHeldKeyAndRestoresIt)
{
    struct Case {
        const char* name;
        bool monoBehavior;
        float fadeinMs;
    };
    for (const Case& c : { Case { "fade-in 3 ms", true, 3.0f }, Case { "fade-in 0 ms", true, 0.0f },
                           Case { "mono behaviour off", false, 3.0f } }) {
        auto layer = makeLayer(1, [&c](VorLayer::LayerSettings& s) {
            // The fade-in time and its inverse are set as a pair here as well; the 0 ms row needs
            // both to express an immediate return.
            s.monoBehavior = c.monoBehavior;
            s.restoredVoiceFadeinTimeMs = c.fadeinMs;
            s.restoredVoiceFadeinInverse = VorLayer::LayerSettings::inverseOf(c.fadeinMs);
        });
        LayerVoiceManager& manager = managerOf(*layer);
        layer->noteOn(0, kC, kVelocity);
        LayerVoice* c1 = voiceOf(*layer, kC);
        layer->noteOn(0, kE, kVelocity);
        LayerVoice* e = voiceOf(*layer, kE);
        EXPECT_TRUE(c1->isFadingOut()) << c.name;
        // 256 frames outlast the steal fade of about 132, so the voice of the first key has
        // finished fading and can be parked.
        render(*layer, 256);
        EXPECT_EQ(manager.getNumRestorableVoices(), c.monoBehavior ? 1u : 0u) << c.name;
        EXPECT_EQ(manager.getCurrentVoice(), e) << c.name;

        layer->noteOff(0, kE, 0);
        // With mono behaviour off nothing was parked, so releasing the second key leaves neither a
        // current voice nor a voice for the first key, though that key is still down.
        if (!c.monoBehavior) {
            EXPECT_EQ(manager.getCurrentVoice(), nullptr) << c.name;
            EXPECT_EQ(voiceOf(*layer, kC), nullptr) << c.name;
            continue;
        }
        // The very same voice object must come back, which tells a restored voice from a newly
        // started one.
        ASSERT_EQ(manager.getCurrentVoice(), c1) << c.name;
        EXPECT_EQ(voiceOf(*layer, kC), c1) << c.name;
        // With no fade-in time the restored voice is at full gain at once and the released one is
        // cut; otherwise the two cross over in 3 ms.
        if (c.fadeinMs == 0.0f) {
            EXPECT_FALSE(c1->isFadingIn()) << c.name;
            EXPECT_FLOAT_EQ(c1->getFadeGain(), 1.0f) << c.name;
            EXPECT_TRUE(e->isFinished()) << c.name;
        } else {
            EXPECT_TRUE(c1->isFadingIn()) << c.name;
            // A fade-in is stored as a negative step, hence the minus sign; a fade-out has a
            // positive one.
            EXPECT_NEAR(-c1->getFadeStep(), kThreeMsRate, 1e-7f) << c.name;
            EXPECT_NEAR(e->getFadeStep(), kThreeMsRate, 1e-7f) << c.name;
        }
        EXPECT_EQ(accountedVoices(*layer), manager.getPoolSize()) << c.name;
    }
}

TEST_F(LayerVoiceManagerTest, TrueLegatoRepitchesOneVoiceAndReturnsToTheHeldKey)
{
    auto layer = makeLayer(1, [](VorLayer::LayerSettings& s) { s.trueLegato = true; });
    // The effect is in the layer before the first note, so the voice started by that note brings
    // an effect voice whose note changes can be counted.
    auto* effect = static_cast<GainEffect*>(layer->addEffect(kLayerVoiceFxInfo.key, "fx"));
    LayerVoiceManager& manager = managerOf(*layer);
    layer->noteOn(0, kC, kVelocity);
    LayerVoice* voice = manager.getCurrentVoice();
    ASSERT_NE(voice, nullptr);
    layer->noteOn(0, kE, kVelocity);
    EXPECT_EQ(manager.getCurrentVoice(), voice);
    EXPECT_EQ(manager.getNumActiveVoices(), 1u);
    EXPECT_EQ(voice->getNote(), kE);
    // Repitching has to reach the child voices too: an oscillator left on the old note would sound
    // the wrong pitch. The size is asserted because the next line reads element 0.
    ASSERT_EQ(voice->getChildren(MacroVoiceBase::kOscillatorList).size(), 1u);
    EXPECT_EQ(voice->getChildren(MacroVoiceBase::kOscillatorList)[0]->getNote(), kE);
    EXPECT_EQ(effect->activeVoice()->noteChanges.load(), 1);

    layer->noteOff(0, kE, 0);
    // The first key is still down, so the release moves the pitch back and keeps the gate on. That
    // counts as a second note change for the effect.
    EXPECT_EQ(voice->getNote(), kC);
    EXPECT_TRUE(voice->isGateOn());
    EXPECT_EQ(effect->activeVoice()->noteChanges.load(), 2);
    layer->noteOff(0, kC, 0);
    EXPECT_FALSE(voice->isGateOn());
    EXPECT_EQ(manager.getCurrentVoice(), nullptr);
}

TEST_F(LayerVoiceManagerTest, TrueLegatoPushesARepeatedKeyTwiceAndOneReleaseRemovesBoth)
{
    auto layer = makeLayer(1, [](VorLayer::LayerSettings& s) { s.trueLegato = true; });
    LayerVoiceManager& manager = managerOf(*layer);
    layer->noteOn(0, kC, kVelocity);
    layer->noteOn(0, kE, kVelocity);
    layer->noteOn(0, kE, kVelocity);
    // The stack holds C, E and E again. One release removes both entries; a leftover E would stand
    // for a key that is no longer down.
    EXPECT_EQ(manager.getNumHeldNotes(), 3u);
    layer->noteOff(0, kE, 0);
    ASSERT_EQ(manager.getNumHeldNotes(), 1u);
    EXPECT_EQ(manager.getHeldNote(0).note, kC);
}

TEST_F(LayerVoiceManagerTest, ATrueLegatoVoiceThatFinishesWhileHeldGoesBackAndTheNextKeyStartsAnother)
{
    auto layer = makeLayer(1, [](VorLayer::LayerSettings& s) { s.trueLegato = true; });
    auto* envelope = static_cast<LvEnvelope*>(layer->addModulator(kLvEnvelopeInfo.key, "env"));
    // The rest of the test ends the voice through this envelope, so it must first be the one the
    // layer uses as its main envelope.
    ASSERT_EQ(layer->getMainEnvelope(), envelope);
    LayerVoiceManager& manager = managerOf(*layer);
    layer->noteOn(0, kC, kVelocity);
    // The stamp is read now because the current voice becomes null once the voice goes back to the
    // pool.
    const std::uint32_t firstStamp = manager.getCurrentVoice()->getStartStamp();
    envelope->finished = true;
    render(*layer, kBlock * 8); // the note-end declick, then the render that frees the voice
    EXPECT_EQ(manager.getNumActiveVoices(), 0u);
    EXPECT_EQ(manager.getCurrentVoice(), nullptr);
    EXPECT_EQ(manager.getNumIdleVoices(), manager.getPoolSize());

    // Reset before the next key, or the new voice would find its envelope finished as well.
    envelope->finished = false;
    layer->noteOn(0, kE, kVelocity);
    ASSERT_NE(manager.getCurrentVoice(), nullptr);
    // Comparing stamps shows that a voice was started anew. Comparing pointers would not, since
    // the pool may hand out the same object again.
    EXPECT_GT(manager.getCurrentVoice()->getStartStamp(), firstStamp);
    EXPECT_EQ(manager.getCurrentVoice()->getNote(), kE);
}

TEST_F(LayerVoiceManagerTest, PolyphonyIsClampedToThePoolAndAtLeastOne)
{
    auto layer = makeLayer(4);
    LayerVoiceManager& manager = managerOf(*layer);
    // Requests are held between 1 and the pool's 256. The order of the rows takes the stored value
    // from 4 to 256, 1, 7 and 256, so it differs from the one before every time and an early
    // change could not go unnoticed.
    const struct {
        std::uint32_t requested;
        std::int64_t stored;
    } cases[] = { { 1000, 256 }, { 0, 1 }, { 7, 7 }, { 256, 256 } };
    for (const auto& c : cases) {
        const std::int64_t before = manager.getPolyphony();
        layer->setPolyphony(c.requested);
        EXPECT_EQ(manager.getPolyphony(), before) << "the audio side applies it";
        layer->applyVoiceManagerRequests();
        EXPECT_EQ(manager.getPolyphony(), c.stored) << c.requested;
    }
}

TEST_F(LayerVoiceManagerTest, LeavingMonoDropsParkedVoicesOrTheHeldNoteStack)
{
    for (bool legato : { false, true }) {
        auto layer = makeLayer(1, [legato](VorLayer::LayerSettings& s) { s.trueLegato = legato; });
        LayerVoiceManager& manager = managerOf(*layer);
        layer->noteOn(0, kC, kVelocity);
        layer->noteOn(0, kE, kVelocity);
        render(*layer, 256);
        // True legato keeps both keys on the note stack for its one voice, while plain mono has
        // parked the first key's voice. Leaving mono must empty either store.
        EXPECT_EQ(legato ? manager.getNumHeldNotes() : manager.getNumRestorableVoices(), legato ? 2u : 1u);
        layer->setPolyphony(4);
        layer->applyVoiceManagerRequests();
        EXPECT_EQ(manager.getNumRestorableVoices(), 0u) << legato;
        EXPECT_EQ(manager.getNumHeldNotes(), 0u) << legato;
        // A parked voice that is dropped has to be accounted for again; forgetting it would shrink
        // the pool for good.
        EXPECT_EQ(accountedVoices(*layer), manager.getPoolSize()) << legato;
    }
}

TEST_F(LayerVoiceManagerTest, PolyphonyOneFadesEverySoundingVoiceAndAnnouncesOnce)
{
    auto layer = makeLayer(4);
    int announced = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.layerPolyphonyChanged, [&announced](VorLayer*) { ++announced; });
    for (int note : { 60, 62, 64, 67 })
        layer->noteOn(0, note, kVelocity);
    layer->setPolyphony(1);
    // The announcement comes with the request itself, before the audio side has applied it, and
    // applying it must not announce again.
    EXPECT_EQ(announced, 1);
    layer->applyVoiceManagerRequests();
    // All four voices fade, the newest included: going to one voice keeps none of the old ones.
    EXPECT_EQ(fadingNotes(*layer).size(), 4u);
    EXPECT_EQ(managerOf(*layer).getPolyphony(), 1);
}

// The "Voices" parameter, applied by the control tick, reaches the voices before the next note
// or span of the same thread: no UI thread needs to run first (a host rendering offline runs
// none), and the UI thread's later announcement changes nothing more.
TEST_F(LayerVoiceManagerTest, ThePolyphonyParameterReachesTheVoicesWithoutTheUiThread)
{
    // The layer takes its polyphony from the parameter only with this setting, which the rest of
    // the test depends on.
    auto layer = makeLayer(4, [](VorLayer::LayerSettings& s) { s.useParametersForPolyAndTrueLegato = true; });
    int announced = 0;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.layerPolyphonyChanged, [&announced](VorLayer*) { ++announced; });
    for (int note : { 60, 62, 64, 67 })
        layer->noteOn(0, note, kVelocity);
    // A second thread plays the audio side, so the announcement cannot be made on the spot and has
    // to wait in the UI queue. The parameter value 0 asks for a single voice.
    std::thread audio([&] {
        layer->applyParameter(VorLayer::kPolyphonyParameter, 0.0f);
        render(*layer, kBlock);
    });
    audio.join();
    EXPECT_EQ(managerOf(*layer).getPolyphony(), 1);
    EXPECT_EQ(fadingNotes(*layer).size(), 4u);
    // Still zero although the voices have already changed: the queue has not been drained.
    EXPECT_EQ(announced, 0);
    // Long enough for the old voices to finish fading, so the next note is alone when the
    // announcement arrives.
    render(*layer, 4096);
    layer->noteOn(0, 72, kVelocity);
    // Drained only after the new note has started. If the late announcement applied the change
    // once more, it would fade that note.
    instrument.host.getUiCallbackQueue().drain();
    EXPECT_EQ(announced, 1);
    render(*layer, kBlock);
    ASSERT_EQ(activeVoices(*layer).size(), 1u);
    EXPECT_EQ(activeVoices(*layer).front()->getNote(), 72);
    EXPECT_FALSE(activeVoices(*layer).front()->isFadingOut()) << "the announcement faded the mono voice";
}

TEST_F(LayerVoiceManagerTest, AllNotesOffReleasesOnlyItsChannelAndDropsMonoBookkeeping)
{
    // Without the release fade the released voice is still there to be looked up after each
    // controller.
    auto layer = makeLayer(4, noReleaseFade);
    layer->noteOn(1, kC, kVelocity);
    layer->noteOn(2, kE, kVelocity);
    // In MIDI, controller 123 is All Notes Off and 120 is All Sound Off. Either one sent on
    // channel 2 must leave the note on channel 1 gated.
    for (int controller : { 123, 120 }) {
        layer->controlChange(2, controller, 0);
        EXPECT_TRUE(voiceOf(*layer, kC)->isGateOn()) << controller;
        EXPECT_FALSE(voiceOf(*layer, kE)->isGateOn()) << controller;
    }

    for (bool legato : { false, true }) {
        auto mono = makeLayer(1, [legato](VorLayer::LayerSettings& s) { s.trueLegato = legato; }, "mono");
        LayerVoiceManager& manager = managerOf(*mono);
        mono->noteOn(2, kC, kVelocity);
        mono->noteOn(2, kE, kVelocity);
        render(*mono, 256);
        LayerVoice* current = manager.getCurrentVoice();
        ASSERT_NE(current, nullptr);
        mono->controlChange(2, 123, 0);
        EXPECT_EQ(manager.getNumRestorableVoices(), 0u) << legato;
        EXPECT_EQ(manager.getNumHeldNotes(), 0u) << legato;
        // The parked voices and held notes are gone, yet the voice that was sounding stays the
        // current one.
        EXPECT_EQ(manager.getCurrentVoice(), current) << legato;
    }
}

TEST_F(LayerVoiceManagerTest, TheSustainPedalHoldsNoteOffsUntilItGoesUp)
{
    auto layer = makeLayer(4);
    LayerVoiceManager& manager = managerOf(*layer);
    // The values 64 here and 63 below sit on either side of the threshold: 64 and up means that
    // the pedal is down.
    layer->controlChange(3, 64, 64);
    EXPECT_TRUE(manager.isSustainOn(3));
    layer->noteOn(3, kC, kVelocity);
    layer->noteOff(3, kC, 0);
    LayerVoice* voice = voiceOf(*layer, kC);
    // The note-off closes the gate at once, but the fade waits until the pedal goes up.
    EXPECT_FALSE(voice->isGateOn());
    EXPECT_FALSE(voice->isFadingOut());
    layer->controlChange(3, 64, 63);
    EXPECT_FALSE(manager.isSustainOn(3));
    EXPECT_TRUE(voice->isFadingOut());
}

TEST_F(LayerVoiceManagerTest, StopAllCutsOrFadesAndResetsTheMonoBookkeeping)
{
    auto layer = makeLayer(1);
    LayerVoiceManager& manager = managerOf(*layer);
    layer->noteOn(0, kC, kVelocity);
    layer->noteOn(0, kE, kVelocity);
    render(*layer, 256);
    ASSERT_EQ(manager.getNumRestorableVoices(), 1u);
    // With false the voices are cut: they are idle again right after the call, with no render in
    // between.
    manager.stopAllVoicesVirtual(false);
    EXPECT_EQ(manager.getNumActiveVoices(), 0u);
    EXPECT_EQ(manager.getNumRestorableVoices(), 0u);
    EXPECT_EQ(manager.getCurrentVoice(), nullptr);
    EXPECT_EQ(manager.getNumIdleVoices(), manager.getPoolSize());

    auto poly = makeLayer(4, noReleaseFade, "poly");
    poly->noteOn(0, kC, kVelocity);
    poly->noteOn(0, kE, kVelocity);
    // This voice already has a faster fade of its own. Stopping with a fade must not slow it down,
    // so it keeps 0.5 while the other voice gets the 3 ms rate.
    voiceOf(*poly, kC)->setFadeRate(0.5f);
    managerOf(*poly).stopAllVoicesVirtual(true);
    poly->applyVoiceManagerRequests();
    EXPECT_FLOAT_EQ(voiceOf(*poly, kC)->getFadeStep(), 0.5f);
    EXPECT_NEAR(voiceOf(*poly, kE)->getFadeStep(), kThreeMsRate, 1e-7f);
}

TEST_F(LayerVoiceManagerConcurrency, UiThreadPolyphonyAndLegatoChangesNeverReachTheVoicesDirectly)
{
    auto layer = makeLayer(4);
    std::atomic<bool> running { true };
    // Only this thread plays and renders while the loop below runs, so the requests from the
    // test's thread are picked up between its notes and blocks.
    std::thread audio([&] {
        int note = 40;
        while (running.load()) {
            layer->noteOn(0, note, kVelocity);
            layer->noteOn(1, note + 7, kVelocity);
            render(*layer, kBlock);
            layer->noteOff(0, note, 0);
            layer->noteOff(1, note + 7, 0);
            note = note == 80 ? 40 : note + 1;
        }
    });
    // The polyphony cycles through 0 to 4, crossing between mono and poly again and again, while
    // the two flags change with periods of 3 and 2. All 30 combinations come round every 30
    // passes.
    for (int i = 0; i < 400; ++i) {
        layer->setPolyphony(static_cast<std::uint32_t>(i % 5));
        layer->setMonoBehaviorAndTrueLegato(i % 3 != 0, i % 2 == 0);
    }
    running = false;
    // After the join the test's thread is alone with the layer and may apply the last request and
    // stop the voices itself.
    audio.join();
    layer->applyVoiceManagerRequests();
    EXPECT_EQ(accountedVoices(*layer), managerOf(*layer).getPoolSize());
    managerOf(*layer).stopAllVoicesVirtual(false);
    // After the cut nothing is parked or fading, so active and idle voices alone must add up to
    // the pool.
    EXPECT_EQ(managerOf(*layer).getNumActiveVoices() + managerOf(*layer).getNumIdleVoices(),
              managerOf(*layer).getPoolSize());
}
