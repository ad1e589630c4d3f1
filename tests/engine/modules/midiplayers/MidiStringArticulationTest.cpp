/*
 * Exercises a player that assigns each note-on to a string the way a fretting hand would. A string
 * can play a note when the note minus its open note lies in 0..23; among the playable strings the
 * one nearest to the last fret wins, and its name becomes the current group. Notes that no string
 * can play are consumed. The player's global voice counts the samples since the last note-on and
 * forgets the hand position once a limit is passed. The fixture replaces the string settings and
 * renders that voice directly to let time go by.
 */
#include "engine/modules/midiplayers/MidiStringArticulation.h"

#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Felu::Test;
using Vor::MidiStringArticulation;

namespace {

class StringArticulation : public ::testing::Test {
protected:
    StringArticulation() { player = rig.make<MidiStringArticulation>("strings"); }

    // Changes the live settings through the reference, then applies them. Notes and names are
    // matched by position, and the lists may differ in length.
    void setStrings(picojson::array notes, picojson::array names, std::int64_t resetMs = 750)
    {
        auto& settings = player->getStringSettings();
        settings.notes = std::move(notes);
        settings.articulation = std::move(names);
        settings.resetMs = resetMs;
        player->applySettings();
    }
    // The global voice renders `samples` in one span.
    void idle(int samples)
    {
        // The lease is held while the voice is used. The buffers may be null here because the
        // tests need only the number of samples that pass.
        Vudarar::VoiceManagerLease lease(player.get());
        static_cast<MidiStringArticulation::Voice*>(lease->getActiveVoice(0))->render(nullptr, nullptr, 0, samples);
    }

    PlayerRig rig;
    ModuleHandle<MidiStringArticulation> player;
};

} // namespace

TEST_F(StringArticulation, PlacesNotesOnTheStringNearestTheHand)
{
    struct Step {
        std::uint8_t note;
        bool passes;
        const char* group;
        int fret;
    };
    // Open notes seen here are E 28, A 33 and G 43. With the hand at fret 12, note 45 would be
    // fret 17 on E but fret 12 on A, so A wins. Note 27 lies below the lowest string. Note 66 is
    // fret 23 on G, the highest allowed, and 67 would be fret 24. A note that cannot be played
    // leaves group and fret as they were.
    const std::vector<std::vector<Step>> runs {
        { { 40, true, "E", 12 }, { 45, true, "A", 12 } },
        { { 38, true, "E", 10 }, { 27, false, "E", 10 }, { 66, true, "G", 23 }, { 67, false, "G", 23 } },
    };
    for (const auto& run : runs) {
        // A new player for each run, so that no hand position carries over from the previous one.
        player = rig.make<MidiStringArticulation>("strings");
        for (const Step& step : run) {
            const Offered result = offer(*player, 0x90, step.note, 100);
            EXPECT_EQ(result.passed, step.passes) << int(step.note);
            EXPECT_EQ(result.data1, step.note);
            EXPECT_EQ(player->getCurrentGroup(), step.group) << int(step.note);
            EXPECT_EQ(player->getLastFret(), step.fret) << int(step.note);
        }
    }
}

TEST_F(StringArticulation, EqualDistancesGoToTheFirstStringAndVelocityZeroChangesNothing)
{
    // Both strings are open at 40, so note 45 is fret 5 on either and the distance cannot decide
    // between them.
    setStrings({ picojson::value(std::int64_t { 40 }), picojson::value(std::int64_t { 40 }) },
               { picojson::value("first"), picojson::value("second") });
    EXPECT_TRUE(offer(*player, 0x90, 45, 100).passed);
    EXPECT_EQ(player->getCurrentGroup(), "first");

    idle(100);
    // Taken as a normal note-on, note 60 would move the hand to fret 20 and restart the idle
    // count. Fret 5 and the 100 idle samples show that neither happened.
    EXPECT_TRUE(offer(*player, 0x90, 60, 0).passed);
    EXPECT_EQ(player->getLastFret(), 5);
    Vudarar::VoiceManagerLease lease(player.get());
    EXPECT_EQ(static_cast<MidiStringArticulation::Voice*>(lease->getActiveVoice(0))->getIdleSamples(), 100);
}

TEST_F(StringArticulation, EmptyNotesConsumeEveryNoteOnAndAStringWithoutANameKeepsTheGroup)
{
    // Without strings nothing can be played, so note-ons are consumed; note-offs still pass.
    setStrings({}, {});
    EXPECT_FALSE(offer(*player, 0x90, 40, 100).passed);
    EXPECT_TRUE(offer(*player, 0x80, 40, 0).passed);

    // Three entries but one name: the second string can play but has no name, and the third is not
    // an integer.
    setStrings({ picojson::value(std::int64_t { 28 }), picojson::value(std::int64_t { 50 }), picojson::value("x") },
               { picojson::value("low") });
    EXPECT_TRUE(offer(*player, 0x90, 40, 100).passed); // fret 12 on "low"
    EXPECT_EQ(player->getCurrentGroup(), "low");
    EXPECT_TRUE(offer(*player, 0x90, 62, 100).passed); // fret 12 on the nameless second string
    // 62 - 50 is 12, while the first string would need fret 34. The string index moves to 1, but
    // with no name to set the group stays "low".
    EXPECT_EQ(player->getCurrentString(), 1);
    EXPECT_EQ(player->getCurrentGroup(), "low");
    // A "notes" entry that is not an integer never plays.
    setStrings({ picojson::value("x") }, { picojson::value("only") });
    EXPECT_FALSE(offer(*player, 0x90, 40, 100).passed);
}

// Runs under UBSan too (the *Sanitized* suite): a far-off open note must not overflow the fret arithmetic.
TEST_F(StringArticulation, SanitizedOpenNotesFarOutsideTheFretboardNeverPlay)
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Each value probes a different edge. With kMin + 1, note 1 would give a difference one past
    // the 64-bit maximum. With kMin / 2 the difference fits in 64 bits, but cut to 32 bits it
    // would look like a playable fret. With -24, note 0 is fret 24, one too high; with 128, note
    // 127 is fret -1.
    for (std::int64_t bad : { kMin + 1, kMin / 2, std::int64_t { -24 }, std::int64_t { 128 }, kMax }) {
        setStrings({ picojson::value(bad), picojson::value(std::int64_t { 40 }) },
                   { picojson::value("bad"), picojson::value("good") });
        for (std::uint8_t note : { 0, 1, 23, 63, 127 }) {
            // The good string covers 40..63; of the notes tried, 63 alone falls inside, exactly on
            // its last fret.
            const bool good = note >= 40 && note <= 40 + MidiStringArticulation::kHighestFret;
            EXPECT_EQ(offer(*player, 0x90, note, 100).passed, good) << bad << " " << int(note);
            if (good) {
                EXPECT_EQ(player->getCurrentString(), 1) << bad << " " << int(note);
            }
        }
    }
}

TEST_F(StringArticulation, TheHandIsForgottenAfterMoreThanTheIdleLimitWithoutANoteOn)
{
    setStrings({ picojson::value(std::int64_t { 28 }), picojson::value(std::int64_t { 33 }) },
               { picojson::value("E"), picojson::value("A") }, 1);
    // A setting of 1 gives 48000 samples at the rig's 48 kHz.
    ASSERT_EQ(player->getIdleLimit(), 48000);
    offer(*player, 0x90, 45, 100); // A at fret 12... then E at fret 17
    offer(*player, 0x90, 50, 100);
    const int fret = player->getLastFret();
    // Two spans add up to exactly 48000, which shows that the count carries over between renders
    // and that reaching the limit is not yet passing it.
    idle(24000);
    idle(24000);
    EXPECT_EQ(player->getLastFret(), fret); // exactly the limit: kept
    CountingAllocator::Scope scope;
    // Sample 48001 passes the limit, and the hand must be dropped without allocating.
    idle(1);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(player->getLastFret(), MidiStringArticulation::kNoHand);
    EXPECT_EQ(player->getCurrentGroup(), "A"); // the timer never clears the group
}

TEST_F(StringArticulation, AHugeIdleTimeDoesNotOverflowTheLimit)
{
    // 50000 * 48000 is 2.4 billion, too large for a signed 32-bit integer; the largest 64-bit
    // setting would overflow even 64 bits when multiplied.
    for (std::int64_t resetMs : { std::int64_t { 50000 }, std::int64_t { 1 } << 40,
                                  std::numeric_limits<std::int64_t>::max() }) {
        setStrings({ picojson::value(std::int64_t { 28 }) }, { picojson::value("E") }, resetMs);
        EXPECT_GT(player->getIdleLimit(), std::int64_t { 48000 } * 40000) << resetMs;
        offer(*player, 0x90, 40, 100);
        // About a million samples go by. A limit that had wrapped to a negative or small number
        // would have dropped the hand; fret 12 (40 - 28) is still there.
        idle(1 << 20);
        EXPECT_EQ(player->getLastFret(), 12) << resetMs;
    }
}

TEST_F(StringArticulation, StoresItsSettingsAndRestoresDefaultsForMissingKeys)
{
    picojson::value state;
    player->getProgramState(state, false);
    const auto& settings = state.get<picojson::object>().at(VorPlugin::kPluginSettingsKey);
    EXPECT_EQ(settings.get("resetMs").get<std::int64_t>(), 750);
    EXPECT_EQ(settings.get("notes").get<picojson::array>().size(), 4u);
    EXPECT_EQ(settings.get("articulation").get<picojson::array>()[3].get<std::string>(), "G");

    MidiStringArticulation::MidiStringArticulationSettings read;
    picojson::value partial;
    // "notes" has the wrong type and "articulation" is absent. Loading still succeeds: the valid
    // key is read, and the four default notes are kept.
    ASSERT_TRUE(picojson::parse(partial, R"({"resetMs": 2, "notes": "bad"})").empty());
    EXPECT_TRUE(read.setState(partial));
    EXPECT_EQ(read.resetMs, 2);
    EXPECT_EQ(read.notes.size(), 4u);
    EXPECT_EQ(player->getNumParameters(), 6);
    EXPECT_EQ(player->getParameterName(5), "Unused");
}

TEST_F(StringArticulation, PlacementAllocatesNothing)
{
    CountingAllocator::Scope scope;
    // With the default strings this range takes both paths: notes below 28 and above 66 are
    // consumed, and those between are placed.
    for (int note = 20; note < 80; ++note)
        offer(*player, 0x90, static_cast<std::uint8_t>(note), 100);
    EXPECT_EQ(scope.allocations(), 0u);
}
