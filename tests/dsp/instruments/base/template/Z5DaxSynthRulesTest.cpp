/*
 * Tests the voice rules: which voice a new note takes over, steals or retriggers, what key-up and
 * pedal do, and how grants are given back. A short script of key and pedal steps is sent through
 * the rig, one block for each step, and the operations traced by the probe voices are compared
 * with the expected list. The observer's log is the second witness: once all voices have rung out,
 * started and ended notes must balance. Later tests cover a full queue, too few voices, a prepare
 * in mid-note, stealing on request and all notes off.
 */
#include "tests/dsp/instruments/base/template/ProbeSynth.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kRulesBlock = 64;
using RulesSynth = ProbeSynth<8, 0>;

struct RulesUnit {
    explicit RulesUnit(std::uint64_t polyphony, int repeated = Z5DaxSynthBase::kPileUp, bool legato = true)
        : unit(new RulesSynth(), SynthStream::Settings{48000.0f, kRulesBlock})
    {
        synth = static_cast<RulesSynth*>(&unit.module());
        synth->setPolyphony(polyphony);
        synth->setRepeatedNoteMode(repeated);
        synth->setLegato(legato);
        // Cleared last, so that nothing traced during setup shows up among the operations.
        synth->trace.lines.clear();
    }
    // "on K", "off K", "pedal 0|1", "block": each message is rendered by the block after it.
    void play(const std::vector<std::string>& steps)
    {
        for (const std::string& step : steps) {
            std::istringstream words(step);
            std::string what;
            int value = 0;
            words >> what >> value;
            // A word that matches no branch, such as "block", sends nothing and just renders one
            // more block.
            if (what == "on")
                unit.send(SynthMidi::noteOn(value));
            else if (what == "off")
                unit.send(SynthMidi::noteOff(value));
            else if (what == "pedal")
                unit.send(SynthMidi::controller(64, value != 0 ? 127 : 0));
            unit.block(kRulesBlock);
        }
    }
    // Voice operations the rules made, renders left out.
    std::vector<std::string> operations() const
    {
        std::vector<std::string> ops;
        // Voice lines begin with the voice's name, as in "v0 start 57"; lines for controllers or
        // whole passes begin with other letters.
        for (const std::string& l : synth->trace.lines)
            if (l[0] == 'v' && l.find(" render ") == std::string::npos)
                ops.push_back(l);
        return ops;
    }
    // Every voice released and rendered to its end, then serviced.
    void drain()
    {
        // Reads the held keys from the voices themselves, so it works after any script. A held
        // voice may be playing another key than the one that started it, and its present note is
        // the one to release.
        for (int i = 0; i < RulesSynth::kVoices; ++i)
            if (synth->voice(i).held)
                unit.send(SynthMidi::noteOff(synth->voice(i).note.data1));
        // The pedal must come up as well, or sustained voices would not be released.
        unit.send(SynthMidi::controller(64, 0));
        // Twice the release length plus four blocks, rounded down to whole blocks, leaves room for
        // the messages to be dispatched and for the ended voices to be serviced.
        for (int b = 0; b < 2 * ProbeVoice::kReleaseFrames / kRulesBlock + 4; ++b)
            unit.block(kRulesBlock);
    }

    SynthUnit unit;
    RulesSynth* synth = nullptr;
};

struct RulesCase {
    const char* name;
    std::uint64_t polyphony;
    int repeated;
    bool legato;
    std::vector<std::string> steps;
    std::vector<std::string> operations;
    // Counts voices still fading as well as sounding ones, so it can exceed the polyphony.
    std::size_t activeAfter;
};

} // namespace

TEST(Z5DaxSynthRules, TakeOverStealAndReleaseVoicesAsTheModesSay)
{
    using B = Z5DaxSynthBase;
    // In the first case 64 takes over the voice of 57; releasing 64 falls back to 57, which is
    // still held, and only releasing 57 lets the voice go. In the case with five notes, 62 is the
    // only key up, so its voice is fast-released; it still fades while the new note starts on v4,
    // which makes five active voices at polyphony 4.
    const RulesCase cases[] = {
        {"mono legato A, B, B up, A up", 1, B::kPileUp, true,
         {"on 57", "on 64", "off 64", "off 57"},
         {"v0 start 57", "v0 legato 64", "v0 change 57", "v0 release 57"}, 1},
        {"mono without legato, PileUp: each key fast-releases the voice and starts another", 1, B::kPileUp, false,
         {"on 57", "on 64"},
         {"v0 start 57", "v0 fast 57", "v1 start 64"}, 2},
        {"retrigger on the same key", 4, B::kRetrigger, true,
         {"on 60", "off 60", "on 60"},
         {"v0 start 60", "v0 release 60", "v0 retrigger 60"}, 1},
        {"steal on the same key", 4, B::kSteal, true,
         {"on 60", "on 60"},
         {"v0 start 60", "v0 fast 60", "v1 start 60"}, 2},
        {"polyphony 4, a fifth note fast-releases the quietest key-up voice", 4, B::kPileUp, true,
         {"on 60", "on 62", "on 64", "on 67", "off 62", "on 71"},
         {"v0 start 60", "v1 start 62", "v2 start 64", "v3 start 67", "v1 release 62", "v1 fast 62", "v4 start 71"}, 5},
        {"equal levels with every key held: the older note goes", 2, B::kPileUp, true,
         {"on 60", "on 62", "on 64"},
         {"v0 start 60", "v1 start 62", "v0 fast 60", "v2 start 64"}, 3},
        {"pedal down and key up sustains; pedal up releases", 4, B::kPileUp, true,
         {"pedal 1", "on 60", "off 60", "pedal 0"},
         {"v0 start 60 sustained", "v0 sustain 0", "v0 release 60"}, 1},
        {"pedal up leaves a voice whose key is down", 4, B::kPileUp, true,
         {"on 60", "pedal 1", "pedal 0"},
         {"v0 start 60", "v0 sustain 1", "v0 sustain 0"}, 1},
    };
    for (const RulesCase& c : cases) {
        // A fresh synth for each case, so no voice, pedal or held key carries over.
        RulesUnit r(c.polyphony, c.repeated, c.legato);
        r.play(c.steps);
        EXPECT_EQ(r.operations(), c.operations) << c.name;
        EXPECT_EQ(r.synth->getActiveVoiceCount(), c.activeAfter) << c.name;
        r.drain();
        EXPECT_EQ(r.synth->getActiveVoiceCount(), 0u) << c.name;
        EXPECT_EQ(r.unit.log.started(), r.unit.log.ended()) << c.name << ": every granted voice is given back";
        EXPECT_GT(r.unit.log.started(), 0) << c.name;
    }
}

TEST(Z5DaxSynthRules, ARetriggeredVoiceGivesItsSecondTagBackWhileItStillPlays)
{
    RulesUnit r(4, Z5DaxSynthBase::kRetrigger);
    // The last step sends nothing; it gives the synth one more block in which to hand back the
    // grant.
    r.play({"on 60", "on 60", "block"});
    // Two grants now belong to one voice. One is returned early, the other when the voice ends, so
    // the final count is two.
    EXPECT_EQ(r.unit.log.started(), 2);
    EXPECT_EQ(r.unit.log.ended(), 1);
    EXPECT_EQ(r.synth->getActiveVoiceCount(), 1u);
    r.drain();
    EXPECT_EQ(r.unit.log.ended(), 2);
}

TEST(Z5DaxSynthRules, ANoteOffWhoseFallbackIsStillQueuedReleasesTheVoice)
{
    RulesUnit r(1);
    r.play({"on 60"});
    // B's note-on waits in the queue behind A's note-off of the same block.
    r.unit.send(SynthMidi::noteOff(60));
    r.unit.send(SynthMidi::noteOn(62));
    r.unit.block(kRulesBlock);
    // Released by its key, the voice is still no take-over candidate for the next key in mono.
    const std::vector<std::string> expected = {"v0 start 60", "v0 release 60", "v0 fast 60", "v1 start 62"};
    EXPECT_EQ(r.operations(), expected);
}

TEST(Z5DaxSynthRules, GrantsBalanceWhenTheQueueIsFullThePoolIsEmptyOrTheVoiceIsRefused)
{
    {
        RulesUnit full(64);
        // Keys wrap at 128, so the last two notes repeat keys 0 and 1. The frame offsets run to
        // 129, past the 64-frame block, so some notes are dispatched only in later blocks.
        for (int k = 0; k < 130; ++k)
            full.unit.send(SynthMidi::noteOn(k % 128, 100, k));
        EXPECT_EQ(full.unit.log.count(ObserverEvent::kVoiceRequest), 130);
        EXPECT_EQ(full.unit.log.started(), 127) << "only the queued notes are reported";
        full.unit.block(kRulesBlock);
        full.drain();
        EXPECT_EQ(full.unit.log.started(), full.unit.log.ended()) << "a full queue";
    }
    {
        // Polyphony is no limit here: twelve notes meet eight voices, and 12 - 8 = 4 are dropped.
        RulesUnit pool(64); // more polyphony than the eight voices
        for (int k = 0; k < 12; ++k)
            pool.unit.send(SynthMidi::noteOn(40 + k));
        pool.unit.block(kRulesBlock);
        EXPECT_EQ(pool.synth->getActiveVoiceCount(), 8u);
        EXPECT_EQ(pool.unit.log.ended(), 4) << "the dropped notes give their grants back at once";
        pool.drain();
        EXPECT_EQ(pool.unit.log.started(), pool.unit.log.ended()) << "an exhausted pool";
    }
    {
        RulesUnit refused(4);
        // The request is still made and logged, but a refused note counts neither as started nor
        // as ended.
        refused.unit.log.setGranting(false);
        EXPECT_FALSE(refused.unit.send(SynthMidi::noteOn(60)));
        refused.unit.block(kRulesBlock);
        EXPECT_EQ(refused.synth->getActiveVoiceCount(), 0u);
        EXPECT_EQ(refused.unit.log.count(ObserverEvent::kVoiceRequest), 1);
        EXPECT_EQ(refused.unit.log.started(), 0);
        EXPECT_EQ(refused.unit.log.ended(), 0);
    }
    {
        RulesSynth lone;
        EXPECT_FALSE(SynthMidi::send(lone, SynthMidi::noteOn(60))) << "no observer: no voice";
    }
}

TEST(Z5DaxSynthRules, PrepareWhileNotesSoundFreesEveryVoiceAndReportsAReset)
{
    RulesUnit r(4);
    r.play({"on 60", "on 64"});
    // Due at frame 30 of a block that is not rendered before the prepare, so it is still queued at
    // that point.
    r.unit.send(SynthMidi::noteOn(67, 100, 30));
    const int endedBefore = r.unit.log.ended();
    r.synth->prepare(&r.unit.info);
    EXPECT_EQ(r.synth->getActiveVoiceCount(), 0u);
    EXPECT_EQ(r.unit.log.count(ObserverEvent::kVoicesReset), 2) << "one at the rig's prepare, one now";
    // The two sounding notes are not reported as ended one by one; the single reset event stands
    // for them.
    EXPECT_EQ(r.unit.log.ended(), endedBefore);
    r.synth->trace.lines.clear();
    r.unit.block(kRulesBlock);
    EXPECT_TRUE(r.operations().empty()) << "the queued note went with the queues";
}

TEST(Z5DaxSynthRules, StealingOnRequestKillsOnlyUnderTheUrgencyThresholdAndDeclicks)
{
    RulesUnit r(4);
    // Both channels carry 0.15, and the urgency threshold is compared with their sum.
    r.synth->voice(0).amplitude = 0.15f; // last output pair sums to 0.3
    r.play({"on 60", "off 60"});
    r.synth->stealVoice(0, true);
    EXPECT_EQ(r.synth->getActiveVoiceCount(), 1u);
    EXPECT_FALSE(r.synth->voice(0).released) << "0.3 is above urgency 0's 0.01";
    r.synth->stealVoice(1, true);
    EXPECT_FALSE(r.synth->voice(0).released) << "and above urgency 1's 0.1";
    // Urgency 2 is the first level whose threshold lies above 0.3, so the voice is killed here.
    r.synth->stealVoice(2, true);
    EXPECT_TRUE(r.synth->voice(0).finished);
    EXPECT_EQ(r.synth->getActiveVoiceCount(), 0u) << "returned at once by releaseFinishedVoices";
    EXPECT_EQ(r.unit.log.ended(), 1);
    r.unit.out.clear();
    // Nothing is serviced between the kill and the block that is checked.
    r.unit.serviceBeforeBlocks = false;
    r.unit.block(kRulesBlock);
    // At 48000 Hz the factor is exp(-1/12), about 0.92, so the 64 frames take the remainder from
    // 0.15 down to about 0.0008.
    const float f = r.synth->getDeclickFactor();
    EXPECT_NEAR(f, std::exp(-4000.0f / 48000.0f), 1e-6f);
    // The first frame repeats the killed voice's last level unscaled, so there is no jump; the
    // decay starts with the second frame.
    float expected = 0.15f;
    for (int i = 0; i < kRulesBlock; ++i) {
        EXPECT_NEAR(r.unit.out.left[static_cast<std::size_t>(i)], expected, 1e-6f) << i;
        EXPECT_NEAR(r.unit.out.right[static_cast<std::size_t>(i)], expected, 1e-6f) << i;
        expected *= f;
    }
}

TEST(Z5DaxSynthRules, StealingWithoutUrgencyFastReleasesTheQuietestKeyUpVoiceOnly)
{
    RulesUnit r(4);
    r.play({"on 60", "on 62"});
    r.synth->stealVoice(0, false);
    EXPECT_FALSE(r.synth->voice(0).released) << "held keys are left alone";
    EXPECT_FALSE(r.synth->voice(1).released);
    // Only key 62 goes up. Voice 0 keeps its key down and must stay untouched by the second
    // request too.
    r.play({"off 62"});
    r.synth->stealVoice(0, false);
    EXPECT_TRUE(r.synth->voice(1).released);
    EXPECT_FALSE(r.synth->voice(0).released);
}

TEST(Z5DaxSynthRules, AllNotesOffKillsSoundingVoicesButLetsStolenOnesFinish)
{
    RulesUnit r(1, Z5DaxSynthBase::kPileUp, false);
    // Set before the notes are played. At 64 frames a block, 10000 frames keep voice 0 fading well
    // past the checks below.
    r.synth->voice(0).fastReleaseFrames = 10000; // a long fast release
    r.play({"on 57", "on 64"});                   // 57 fast-releasing, 64 sounding
    // Controller 123 is the MIDI All Notes Off message.
    r.unit.send(SynthMidi::controller(123, 0));
    r.unit.block(kRulesBlock);
    EXPECT_TRUE(r.synth->voice(1).finished);
    EXPECT_FALSE(r.synth->voice(0).finished) << "a released voice keeps releasing";
    // The held keys are forgotten too, so a later note-off finds no old key to fall back to.
    EXPECT_EQ(r.synth->getHeldNotes().size(), 0);
    const std::vector<std::string> kills = {"v1 kill 64"};
    std::vector<std::string> found;
    for (const std::string& op : r.operations())
        if (op.find(" kill ") != std::string::npos)
            found.push_back(op);
    // Only the voice still sounding is killed; a kill of v0 would cut its fade short and add a
    // second line.
    EXPECT_EQ(found, kills);
}
