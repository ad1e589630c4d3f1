/*
 * Tests a filter that works on a key range in two modes. In include mode notes inside the range
 * pass, optionally moved so that the low bound lands on a base note; in exclude mode keys strictly
 * between the bounds are consumed and can select a named group. Settings are edited in place and
 * take effect through applySettings, while bounds and switches are parameters. The filter also
 * remembers how a held key was sent, so that its release matches, and can learn its bounds from
 * played notes, telling the UI thread through a queue.
 */
#include "engine/modules/midiplayers/MidiNoteFilter.h"

#include "engine/host/PluginEvents.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::MidiNoteFilter;

namespace {

class NoteFilter : public ::testing::Test {
protected:
    NoteFilter() { filter = rig.make<MidiNoteFilter>("filter"); }

    // Bounds are parameters in 0..1, so note 60 is stored as 60/127. Nothing here forces an order:
    // low may end up above high.
    void setRange(int low, int high)
    {
        setAndTick(*filter, MidiNoteFilter::kNoteMinParameter, static_cast<float>(low) / 127.0f);
        setAndTick(*filter, MidiNoteFilter::kNoteMaxParameter, static_cast<float>(high) / 127.0f);
    }
    // With a base set, a note moves by base minus low: a range from 48 with base 36 shifts notes
    // by -12.
    void includeWithBase(int low, int high, int base)
    {
        auto& settings = filter->getNoteFilterSettings();
        settings.hasAutoNoteBase = true;
        settings.autoNoteBase = base;
        filter->applySettings();
        setRange(low, high);
    }
    // Puts the names on the keys just above the low bound. With the range 23..28 the key switches
    // are 24 to 27, and the first name sits on key 24.
    void keySwitches(std::vector<std::string> names)
    {
        auto& settings = filter->getNoteFilterSettings();
        settings.excludeRange = true;
        settings.articulation.clear();
        for (const std::string& name : names)
            settings.articulation.emplace_back(name);
        filter->applySettings();
        setRange(23, 28);
    }

    PlayerRig rig;
    ModuleHandle<MidiNoteFilter> filter;
};

} // namespace

TEST_F(NoteFilter, DefaultsPassEveryNoteEventUnchanged)
{
    for (std::uint8_t status : { 0x90, 0x80, 0xA0, 0x93 })
        for (std::uint8_t note : { 0, 60, 127 }) {
            const Offered result = offer(*filter, status, note, 100);
            EXPECT_TRUE(result.passed);
            EXPECT_EQ(result.data1, note);
        }
}

TEST_F(NoteFilter, IncludeModeWithAnAutomaticBase)
{
    includeWithBase(48, 59, 36);
    struct Case {
        std::uint8_t status;
        std::uint8_t note;
        std::uint8_t velocity;
        bool passes;
        std::uint8_t sentAs;
    };
    // Key 52 becomes 52 - 48 + 36 = 40. Keys 47 and 60 lie one step outside the bounds and are
    // consumed. Controllers and pitch bend are not held to the range, although their first data
    // byte could be taken for a note: 7 stays 7.
    const Case cases[] = {
        { 0x90, 52, 100, true, 40 }, { 0x80, 52, 0, true, 40 }, { 0x90, 47, 100, false, 47 },
        { 0x90, 60, 100, false, 60 }, { 0x90, 52, 0, true, 40 }, // velocity 0: a note-off under "Note off"
        { 0xB0, 7, 100, true, 7 },    { 0xE0, 0, 64, true, 0 },
    };
    for (const Case& c : cases) {
        const Offered result = offer(*filter, c.status, c.note, c.velocity);
        EXPECT_EQ(result.passed, c.passes) << int(c.status) << " " << int(c.note);
        if (result.passed) {
            EXPECT_EQ(result.data1, c.sentAs) << int(c.status) << " " << int(c.note);
        }
    }
}

TEST_F(NoteFilter, TheAutomaticBaseIsLimitedTo127)
{
    // Low 0 and base 120 give a move of +120, so key 20 would become 140 and is held at 127.
    includeWithBase(0, 127, 120);
    const Offered result = offer(*filter, 0x90, 20, 100);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.data1, 127);
}

// Runs under UBSan too (the *Sanitized* suite): a preset's base far out of range must not overflow the move.
TEST_F(NoteFilter, SanitizedAFarOffAutomaticBaseSendsTheNearestEndNote)
{
    struct Case {
        std::int64_t base;
        int sent;
    };
    // With low 10, base 128 moves by +118, so key 10 becomes 128 and is sent as 127; base -128
    // moves by -138, so key 127 becomes -11 and is sent as 0. At the largest base minus 5, key 127
    // would land 117 above the base, past the int64 range, so a plain sum would overflow.
    const Case cases[] = {
        { std::numeric_limits<std::int64_t>::max(), 127 },
        { std::numeric_limits<std::int64_t>::max() - 5, 127 },
        { 128, 127 },
        { -128, 0 },
        { std::numeric_limits<std::int64_t>::min(), 0 },
    };
    for (const Case& c : cases) {
        auto& settings = filter->getNoteFilterSettings();
        settings.hasAutoNoteBase = true;
        settings.autoNoteBase = c.base;
        filter->applySettings();
        setRange(10, 127);
        for (std::uint8_t note : { 10, 64, 127 }) {
            const Offered result = offer(*filter, 0x90, note, 100);
            EXPECT_TRUE(result.passed) << c.base << " " << int(note);
            EXPECT_EQ(result.data1, c.sent) << c.base << " " << int(note);
            // Releases the key, so that no held note is carried into the next round.
            offer(*filter, 0x80, note, 0);
        }
        EXPECT_EQ(settings.autoNoteBase, c.base); // the stored value is kept as read
    }
}

TEST_F(NoteFilter, ANoteOffFollowsItsMovedNoteOnWhateverTheSwitchesAndTheRangeSayNow)
{
    includeWithBase(48, 59, 36);
    // The switch is off, yet the release of key 52 below still passes as 40, because that key was
    // sent on this channel.
    setAndTick(*filter, MidiNoteFilter::kNoteOffParameter, 0.0f);
    ASSERT_EQ(offer(*filter, 0x91, 52, 100).data1, 40);
    const Offered pressure = offer(*filter, 0xA1, 52, 30);
    EXPECT_TRUE(pressure.passed);
    EXPECT_EQ(pressure.data1, 40);
    const Offered off = offer(*filter, 0x81, 52, 0);
    EXPECT_TRUE(off.passed);
    EXPECT_EQ(off.data1, 40);
    // Another channel's key was never sent: "Note off" off lets it pass as it is.
    EXPECT_EQ(offer(*filter, 0x82, 52, 0).data1, 52);

    // The low bound is learned while key 52 is held: its release still ends note 40.
    setAndTick(*filter, MidiNoteFilter::kNoteOffParameter, 1.0f);
    ASSERT_EQ(offer(*filter, 0x90, 52, 100).data1, 40);
    setAndTick(*filter, MidiNoteFilter::kLearnMinParameter, 1.0f);
    offer(*filter, 0x90, 50, 100);
    setAndTick(*filter, MidiNoteFilter::kLearnMinParameter, 0.0f);
    EXPECT_EQ(Vor::PlayerValues::noteOf(filter->getParameter(MidiNoteFilter::kNoteMinParameter)), 50);
    // A fresh move would now give 52 - 50 + 36 = 38, a note that was never started, and 40 would
    // go on sounding. The note sent at key-down is used instead.
    const Offered released = offer(*filter, 0x90, 52, 0);
    EXPECT_TRUE(released.passed);
    EXPECT_EQ(released.data1, 40);
}

TEST_F(NoteFilter, ExcludeModeKeySwitchesPickTheGroup)
{
    keySwitches({ "legato", "pizz", "staccato" });
    struct Case {
        std::uint8_t note;
        bool passes;
        const char* group;
    };
    // The rows run in order and the group carries over between them. Key 24 + i picks name i; key
    // 27 would be index 3 in a list of three, so it is consumed and "staccato" stays. The bounds
    // 23 and 28 are not key switches: they pass and change nothing.
    const Case cases[] = {
        { 24, false, "legato" },   { 26, false, "staccato" }, { 27, false, "staccato" }, // past the list
        { 23, true, "staccato" },  { 28, true, "staccato" },  { 25, false, "pizz" },
    };
    for (const Case& c : cases) {
        CountingAllocator::Scope scope;
        EXPECT_EQ(offer(*filter, 0x90, c.note, 100).passed, c.passes) << int(c.note);
        EXPECT_EQ(scope.allocations(), 0u) << "key switches only select a name";
        EXPECT_EQ(filter->getCurrentGroup(), c.group) << int(c.note);
    }

    // With this switch off, key 24 is no longer consumed but still selects: the group was "pizz"
    // after the last row.
    setAndTick(*filter, MidiNoteFilter::kNoteOnParameter, 0.0f);
    EXPECT_TRUE(offer(*filter, 0x90, 24, 100).passed);
    EXPECT_EQ(filter->getCurrentGroup(), "legato");
}

TEST_F(NoteFilter, ANameThatIsNotAStringKeepsItsPlaceAndChangesNothing)
{
    auto& settings = filter->getNoteFilterSettings();
    settings.excludeRange = true;
    // The number takes index 1, so key 25 finds no usable name and "a" stays, while key 26 still
    // means index 2.
    settings.articulation = picojson::array { picojson::value("a"), picojson::value(3.0), picojson::value("c") };
    filter->applySettings();
    setRange(23, 28);
    offer(*filter, 0x90, 24, 100);
    offer(*filter, 0x90, 25, 100);
    EXPECT_EQ(filter->getCurrentGroup(), "a");
    offer(*filter, 0x90, 26, 100);
    EXPECT_EQ(filter->getCurrentGroup(), "c");
}

TEST_F(NoteFilter, MaxBelowMinConsumesInIncludeModeAndPassesInExcludeMode)
{
    // No key is both at least 60 and at most 50, so the range is empty: include mode finds nothing
    // to pass and exclude mode nothing to consume.
    setRange(60, 50);
    for (std::uint8_t note : { 40, 55, 70 })
        EXPECT_FALSE(offer(*filter, 0x90, note, 100).passed) << int(note);
    filter->getNoteFilterSettings().excludeRange = true;
    filter->applySettings();
    for (std::uint8_t note : { 40, 55, 70 })
        EXPECT_TRUE(offer(*filter, 0x90, note, 100).passed) << int(note);
}

TEST_F(NoteFilter, LearningSetsTheBoundTestsAgainstTheOldRangeAndTellsTheUiThreadByMessage)
{
    std::vector<std::string> minLearned, maxLearned;
    const auto minId = rig.events().midiNoteFilterMinNoteLearned.addCallback(
        [&](const std::string& uid) { minLearned.push_back(uid); });
    const auto maxId = rig.events().midiNoteFilterMaxNoteLearned.addCallback(
        [&](const std::string& uid) { maxLearned.push_back(uid); });
    setRange(0, 50);
    setAndTick(*filter, MidiNoteFilter::kLearnMinParameter, 1.0f);

    Offered result {};
    std::size_t allocations = 0;
    onAudioThread([&] {
        CountingAllocator::Scope scope;
        result = offer(*filter, 0x90, 60, 100);
        allocations = scope.allocations();
    });
    EXPECT_FALSE(result.passed); // 60 lies outside the old range 0..50
    EXPECT_EQ(allocations, 0u);
    EXPECT_FLOAT_EQ(filter->getParameter(MidiNoteFilter::kNoteMinParameter), 60.0f / 127.0f);
    // The bound has already changed, but the notice is only queued: listeners run when the ring is
    // drained on this thread, not on the audio thread.
    EXPECT_TRUE(minLearned.empty());
    rig.drainUi();
    EXPECT_EQ(minLearned, std::vector<std::string> { "filter" });
    EXPECT_TRUE(maxLearned.empty());

    // On the UI thread the event fires at once.
    setAndTick(*filter, MidiNoteFilter::kLearnMaxParameter, 1.0f);
    offer(*filter, 0x90, 70, 100);
    EXPECT_EQ(maxLearned, std::vector<std::string> { "filter" });
}

TEST_F(NoteFilter, ALearnNoticeForAModuleThatIsGoneDoesNothingAndAFullRingRefuses)
{
    int learned = 0;
    const auto id = rig.events().midiNoteFilterMinNoteLearned.addCallback([&](const std::string&) { ++learned; });
    setAndTick(*filter, MidiNoteFilter::kLearnMinParameter, 1.0f);
    Vudarar::UiCallbackQueue& ring = rig.uiRing();
    const std::uint32_t capacity = ring.getMaxEntries();
    std::uint64_t refusedBefore = ring.getRefusedCount();
    std::size_t allocations = 0;
    onAudioThread([&] {
        CountingAllocator::Scope scope;
        // Learning stays on after a note, so repeated offers keep queuing notices, and three more
        // than the ring holds forces refusals. A full ring must not make the audio thread
        // allocate.
        for (std::uint32_t i = 0; i < capacity + 3; ++i)
            offer(*filter, 0x90, 60, 100);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(ring.getRefusedCount(), refusedBefore);
    // The filter goes while its notices are still queued; a notice relying on a bare pointer would
    // touch a deleted module in the drain below.
    filter.reset();
    rig.drainUi();
    EXPECT_EQ(learned, 0);
}

TEST_F(NoteFilter, LearnSwitchesShowOffOnlyAtZeroAndAProgramLoadSwitchesThemOff)
{
    EXPECT_EQ(filter->getParameterDisplay(MidiNoteFilter::kLearnMinParameter, 0.0f), "Off");
    EXPECT_EQ(filter->getParameterDisplay(MidiNoteFilter::kLearnMinParameter, 0.01f), "On");
    // NaN is not equal to zero, so it shows "On". The note-on switch below goes by a threshold
    // instead: 0.5 is still off.
    EXPECT_EQ(filter->getParameterDisplay(MidiNoteFilter::kLearnMaxParameter, std::numeric_limits<float>::quiet_NaN()), "On");
    EXPECT_EQ(filter->getParameterDisplay(MidiNoteFilter::kNoteOnParameter, 0.5f), "OFF");
    EXPECT_EQ(filter->getParameterDisplay(MidiNoteFilter::kNoteOnParameter, 0.51f), "ON");
    EXPECT_EQ(filter->getParameterName(11), "Learn max");
    EXPECT_EQ(filter->getNumParameters(), 12);

    filter->getNoteFilterSettings().defaultArticulation = "legato";
    filter->getNoteFilterSettings().excludeRange = true;
    filter->getNoteFilterSettings().articulation = picojson::array { picojson::value("legato"), picojson::value("pizz") };
    setAndTick(*filter, MidiNoteFilter::kLearnMinParameter, 1.0f);
    setAndTick(*filter, MidiNoteFilter::kLearnMaxParameter, 1.0f);
    picojson::value state;
    // Saved while both learn switches are on, so the zeros after loading show that the load itself
    // switched them off.
    filter->getProgramState(state, false);
    ASSERT_TRUE(filter->setProgramStateFromJson(state, false));
    EXPECT_EQ(filter->getParameter(MidiNoteFilter::kLearnMinParameter), 0.0f);
    EXPECT_EQ(filter->getParameter(MidiNoteFilter::kLearnMaxParameter), 0.0f);
    // No key was played: loading the program selected the default articulation.
    EXPECT_EQ(filter->getCurrentGroup(), "legato");

    const auto& settings = state.get<picojson::object>().at(VorPlugin::kPluginSettingsKey).get<picojson::object>();
    EXPECT_TRUE(settings.at("excludeRange").get<bool>());
    // This test never sets the base; 36 is its default.
    EXPECT_EQ(settings.at("autoNoteBase").get<std::int64_t>(), 36);
    EXPECT_EQ(settings.at("articulation").get<picojson::array>().size(), 2u);
}

TEST_F(NoteFilter, StartSelectsTheDefaultArticulation)
{
    filter->getNoteFilterSettings().defaultArticulation = "pizz";
    // The setting was changed without applySettings, so start() has to read it itself.
    filter->start();
    EXPECT_EQ(filter->getCurrentGroup(), "pizz");
}
