/*
 * Exercises the effect slots of the FM6 engine: how a slot swaps its module, how the slot's rows
 * mirror that module's parameters, and what the module does to the sound. Tests on a bare
 * SynthUnit look at rows, events and module pointers, while those on a SynthPatchDriver play notes
 * and measure the rendered output. Control flows from a kind or enable row to the module, then
 * from the slot rows to the module at the next block. A kind change made on another thread takes
 * effect only in idle(), so the order of block and idle calls is part of what is tested. The last
 * test renders one note through each kind and compares it with the same note through a slot left
 * off.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/Z5ContentFixtures.h"

#include "tests/dsp/instruments/fm6/Fm6SlotRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6EffectKinds;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kFm6SlotChorus = 1;
constexpr int kFm6SlotDelay = 5;
constexpr int kFm6SlotTapeDelay = 6;

SynthStream::Settings fm6SlotSettings() { return SynthStream::Settings{48000.0f, 256}; }
// The cast is unchecked, so the unit must have been constructed with an Fm6Engine.
Fm6Engine& fm6SlotOf(SynthUnit& unit) { return static_cast<Fm6Engine&>(unit.module()); }

// Counts descriptor changes for rows in the half-open range from..to. Passing the first row of one
// slot and the first row of the next covers exactly one slot, and passing row and row + 1 covers a
// single parameter.
int fm6InfoEventsIn(const SynthEventLog& log, int from, int to)
{
    int n = 0;
    for (const SynthEvent& e : log.events())
        n += e.event == ObserverEvent::kDescriptorChanged && e.index >= from && e.index < to ? 1 : 0;
    return n;
}

} // namespace

TEST(Fm6EffectSlot, AnEmptySlotShowsHiddenPlaceholdersAndItsModRowDoesNothing)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p) {
        EXPECT_STREQ(fm6.getParameterInfo(fm6SlotParameterRow(0, p))->id, "--");
        EXPECT_TRUE(fm6.isParameterHidden(fm6SlotParameterRow(0, p)));
    }
    // Clearing the log here leaves only the events caused by the mod row, so the count of one
    // below proves that no slot row was changed along with it.
    unit.log.clear();
    fm6.setParameter(Fm6Row::kEffectMod, 0.7f);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
        EXPECT_EQ(fm6.getParameter(fm6SlotParameterRow(0, p)), 0.0f);
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 1); // the mod row itself
}

TEST(Fm6EffectSlot, ChangingTheKindOnTheOwnerThreadReplacesTheRowsAtOnce)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind, fm6SlotKindValue(kFm6SlotChorus));
    ASSERT_NE(dynamic_cast<Chorus*>(fm6.getEffect(0)), nullptr);
    // The module's parameter count is the border between shown and hidden rows: row chorusCount -
    // 1 is the last one in use, and row chorusCount is the first placeholder.
    const int chorusCount = static_cast<int>(fm6.getEffect(0)->getNumParameters(0));
    EXPECT_STREQ(fm6.getParameterInfo(fm6SlotParameterRow(0, 1))->id, "Depth");
    EXPECT_FALSE(fm6.isParameterHidden(fm6SlotParameterRow(0, chorusCount - 1)));
    EXPECT_TRUE(fm6.isParameterHidden(fm6SlotParameterRow(0, chorusCount)));
    EXPECT_TRUE(fm6.isParameterInfoDynamic(fm6SlotParameterRow(0, 1)));
    EXPECT_EQ(fm6.getParameterInfo(fm6SlotParameterRow(0, 1))->hint, 48u);

    // The events of the first kind change are dropped, so the count below belongs to the step from
    // Chorus to Delay. It expects one descriptor event per slot row, including rows that neither
    // module fills, since the whole slot is announced again.
    unit.log.clear();
    fm6.setParameter(Fm6Row::kEffectKind, fm6SlotKindValue(kFm6SlotDelay));
    ASSERT_NE(dynamic_cast<Delay*>(fm6.getEffect(0)), nullptr);
    EXPECT_STREQ(fm6.getParameterInfo(fm6SlotParameterRow(0, Delay::kMix))->id, "Mix");
    EXPECT_EQ(fm6InfoEventsIn(unit.log, fm6SlotParameterRow(0, 0), fm6SlotParameterRow(1, 0)), Fm6Row::kEffectSlotRows);
}

TEST(Fm6EffectSlot, AChangeFromAnotherThreadWaitsForIdleWhileTheOldModuleRuns)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind, fm6SlotKindValue(kFm6SlotChorus));
    // This pointer identifies the module in place before the change. As long as getEffect returns
    // the same one, the swap has not happened.
    vqDSP* chorus = fm6.getEffect(0);
    std::thread audio([&] { fm6.setParameter(Fm6Row::kEffectKind, fm6SlotKindValue(kFm6SlotDelay)); });
    // Joining first means the request has been made in full before the slot is read, so an
    // unchanged pointer shows a deferred swap and not a thread that has yet to run.
    audio.join();
    EXPECT_EQ(fm6.getEffect(0), chorus);
    // Rendering must not carry out the pending swap either. The old module stays in place through
    // these samples, and only idle() on the test's own thread installs the Delay.
    unit.render(2048);
    EXPECT_EQ(fm6.getEffect(0), chorus);
    fm6.idle();
    EXPECT_NE(dynamic_cast<Delay*>(fm6.getEffect(0)), nullptr);
}

TEST(Fm6EffectSlot, SwitchingASlotOffAndOnStartsItsModuleAfresh)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    // Rows of the same sort lie one slot apart, so + 3 picks slot 3 for the kind row and for the
    // enabled row below.
    fm6.setParameter(Fm6Row::kEffectKind + 3, fm6SlotKindValue(kFm6SlotDelay));
    fm6.setParameter(fm6SlotParameterRow(3, Delay::kFeedback), 0.9f);
    vqDSP* before = fm6.getEffect(3);
    fm6.setParameter(Fm6Row::kEffectEnabled + 3, 0.0f);
    fm6.setParameter(Fm6Row::kEffectEnabled + 3, 1.0f);
    vqDSP* after = fm6.getEffect(3);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The settings carry over into the fresh module, and so they do after all sound off.
    EXPECT_FLOAT_EQ(fm6.getParameter(fm6SlotParameterRow(3, Delay::kFeedback)), 0.9f);
    // The engine's row and the module's own parameter are read separately, because a fresh module
    // could hold its default while the row still shows 0.9.
    EXPECT_FLOAT_EQ(after->getParameter(Delay::kFeedback), 0.9f);
    // Controller 120 is MIDI's All Sound Off. The block lets the engine take the message in, and
    // idle() then puts another fresh module in the slot, which must again receive the stored
    // feedback.
    unit.send(SynthMidi::controller(120, 0));
    unit.block(64);
    fm6.idle();
    ASSERT_NE(fm6.getEffect(3), after);
    EXPECT_FLOAT_EQ(fm6.getParameter(fm6SlotParameterRow(3, Delay::kFeedback)), 0.9f);
    EXPECT_FLOAT_EQ(fm6.getEffect(3)->getParameter(Delay::kFeedback), 0.9f);
}

// Measures by ear level what the pointer test cannot show: a Delay with high feedback is left
// ringing, the slot is switched off and on, and the very next samples must be silent. The note has
// to be over by then, or its voice would feed the new module.
TEST(Fm6EffectSlot, AFreshModuleAfterSwitchingOffHasNoTailLeft)
{
    SynthPatchDriver driver(fm6SlotSettings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEffectKind + 3, fm6SlotKindValue(kFm6SlotDelay));
    driver.setParameter(0, fm6SlotParameterRow(3, Delay::kFeedback), 0.9f);
    // A short release ends the voice soon after the note off, so the sound still present half a
    // second later comes from the delay's repeats.
    driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.05f);
    driver.midi(0x90, 60, 100);
    driver.render(4800);
    driver.midi(0x80, 60, 0);
    driver.render(24000);
    // This guards the test against passing for nothing. The last 4800 samples, 0.1 s at 48 kHz,
    // must still be above -60 dB, or there would be no tail for the switch to remove.
    ASSERT_GT(synthRmsDb(driver.out.left, driver.out.left.size() - 4800, driver.out.left.size()), -60.0);
    driver.setParameter(0, Fm6Row::kEffectEnabled + 3, 0.0f);
    driver.setParameter(0, Fm6Row::kEffectEnabled + 3, 1.0f);
    // Output accumulates in one buffer, so its length after the switch marks where the fresh
    // module's sound begins. Measuring from an earlier sample would include the old tail.
    const std::size_t from = driver.out.left.size();
    driver.render(4800);
    EXPECT_LT(synthRmsDb(driver.out.left, from, driver.out.left.size()), -120.0);
    EXPECT_FLOAT_EQ(fm6->getEffect(3)->getParameter(Delay::kFeedback), 0.9f);
}

TEST(Fm6EffectSlot, DescriptorChangesAndTheModRowReachTheirTargets)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    Fm6Engine& fm6 = fm6SlotOf(unit);
    fm6.setParameter(Fm6Row::kEffectKind + 1, fm6SlotKindValue(kFm6SlotDelay));
    // The type pointer stands for how the Time row is described. Turning Sync over must replace
    // it, whichever state Sync starts in, which is why the new value is computed from the current
    // one.
    const vqParameterType* before = fm6.getParameterInfo(fm6SlotParameterRow(1, Delay::kTime))->type;
    unit.log.clear();
    fm6.setParameter(fm6SlotParameterRow(1, Delay::kSync), fm6.getParameter(fm6SlotParameterRow(1, Delay::kSync)) >= 0.5f ? 0.0f : 1.0f);
    // The module hears its rows on the audio thread, at the next block.
    unit.block(64);
    EXPECT_NE(fm6.getParameterInfo(fm6SlotParameterRow(1, Delay::kTime))->type, before);
    // A range of one row: the change of Sync has to announce the Time row exactly once, since a
    // host showing the old description would not know to read it again.
    EXPECT_EQ(fm6InfoEventsIn(unit.log, fm6SlotParameterRow(1, Delay::kTime), fm6SlotParameterRow(1, Delay::kTime) + 1), 1);

    // The mod row drives the kind's modulated parameter (Mix) at the next control tick.
    fm6.setParameter(Fm6Row::kEffectMod + 1, 0.3f);
    // The slot's Mix row follows the mod row at once, before any audio runs. The module itself is
    // only checked after the next block, because that is when it receives its rows.
    EXPECT_FLOAT_EQ(fm6.getParameter(fm6SlotParameterRow(1, Delay::kMix)), 0.3f);
    unit.block(64);
    EXPECT_FLOAT_EQ(fm6.getEffect(1)->getParameter(Delay::kMix), 0.3f);
    // And the other way: the mirrored row updates the mod row.
    fm6.setParameter(fm6SlotParameterRow(1, Delay::kMix), 0.6f);
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kEffectMod + 1), 0.6f);
}

// Two engines load the same kind, then every parameter of the first is flipped. Descriptors that
// change with a setting, such as the Delay's Time with its Sync, must belong to one instance, or
// the flips in the first would alter what the second reports.
TEST(Fm6EffectSlot, InstancesWithTheSameKindKeepTheirOwnRows)
{
    SynthUnit first(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    SynthUnit second(new Fm6Engine(nullptr, nullptr), fm6SlotSettings());
    const int kinds[] = {kFm6SlotDelay, kFm6SlotTapeDelay};
    for (const int kind : kinds) {
        Fm6Engine& a = fm6SlotOf(first);
        Fm6Engine& b = fm6SlotOf(second);
        a.setParameter(Fm6Row::kEffectKind + 3, fm6SlotKindValue(kind));
        b.setParameter(Fm6Row::kEffectKind + 3, fm6SlotKindValue(kind));
        // The second engine's type pointers are recorded after its kind is set and before the
        // first is touched, so any difference found later stems from the first engine alone.
        std::vector<const vqParameterType*> types;
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            types.push_back(b.getParameterInfo(fm6SlotParameterRow(3, p))->type);
        for (int p = 0; p < static_cast<int>(a.getEffect(3)->getNumParameters(0)); ++p)
            a.setParameter(fm6SlotParameterRow(3, p), a.getParameter(fm6SlotParameterRow(3, p)) >= 0.5f ? 0.0f : 1.0f);
        // Only the first engine runs a block, because its modules take in the flipped rows there.
        // The second engine is left idle so that nothing of its own can move its descriptors.
        first.block(64);
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            EXPECT_EQ(b.getParameterInfo(fm6SlotParameterRow(3, p))->type, types[static_cast<std::size_t>(p)]) << kind << " " << p;
    }
}

TEST(Fm6EffectSlot, AChordThroughASlotRendersAndItsVoicesBalance)
{
    SynthPatchDriver driver(fm6SlotSettings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEffectKind + 3, fm6SlotKindValue(25)); // Reverb
    driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.1f);
    ASSERT_NE(fm6->getEffect(3), nullptr);
    const int keys[] = {50, 57, 62, 66};
    for (int key : keys)
        driver.midi(0x90, static_cast<std::uint8_t>(key), 100);
    driver.render(24000);
    for (int key : keys)
        driver.midi(0x80, static_cast<std::uint8_t>(key), 0);
    // The 96000 samples are 2 s, enough for the four voices to finish their short release. The
    // voice count must then be zero, with four starts and four ends logged, even though a reverb
    // is in the path.
    driver.render(96000);
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
    // Samples 4800 to 24000 lie within the held chord, past its first 0.1 s, so neither the attack
    // nor the release enters the level.
    EXPECT_GT(synthRmsDb(driver.out.left, 4800, 24000), -40.0);
    EXPECT_EQ(fm6->getVoiceCount(), 0);
    EXPECT_EQ(driver.log.started(), 4);
    EXPECT_EQ(driver.log.ended(), 4);
}

namespace {

// What a slot's module is expected to change in a note: its level, its spectrum, or what sounds
// after the note has ended (a delay's repeats, a reverb's tail).
enum class Fm6Change { kLevel, kSpectrum, kTail };

// One module parameter to set before the note. The index p counts within the module's own rows,
// and fm6SlotParameterRow turns it into a row of the engine.
struct Fm6SlotSetting {
    int p;
    float value;
};

struct Fm6KindCase {
    int kind;
    // Points at an instance of fm6Builds, which lets a plain table carry a different class check
    // for each kind.
    bool (*builds)(const vqDSP*);
    Fm6Change change;
    Fm6SlotSetting settings[2]; // module rows set beyond the defaults; p −1 ends the list
};

template <typename Module>
bool fm6Builds(const vqDSP* module)
{
    // A dynamic_cast of a null pointer gives null, so an empty slot counts as the wrong module
    // instead of crashing.
    return dynamic_cast<const Module*>(module) != nullptr;
}

constexpr int kFm6TableSlot = 3; // Global Effect1 offers every kind
constexpr int kFm6TableKey = 57;
constexpr std::size_t kFm6TableNote = 24000;    // 0.5 s held
constexpr std::size_t kFm6TableTail = 48000;    // 1 s after the note off
constexpr std::size_t kFm6TableSettle = 4800;   // the attack left out of the note measures
constexpr std::size_t kFm6TableTailFrom = 14400; // 0.3 s after the note off: the voice is silent
// At 48 kHz a window of 4096 samples resolves about 11.7 Hz, so even the lowest octave, 62.5 Hz
// wide, spans about five steps.
constexpr std::size_t kFm6TableWindow = 4096;
constexpr float kFm6TableFeedback = 0.8f;
constexpr double kFm6TableLevelDb = 1.0;
constexpr double kFm6TableBandDb = 3.0;
constexpr double kFm6TableTailDb = -40.0;  // a tail at most this far below the note
constexpr double kFm6TableAudibleDb = -40.0;
constexpr double kFm6TableSilentDb = -120.0;
constexpr double kFm6TableBandFloorDb = 60.0; // bands this far below the strongest are not compared
constexpr double kFm6TableLowestBand = 62.5;
constexpr int kFm6TableBands = 8;             // octaves from 62.5 Hz to 16 kHz

// Plays one note through slot 3 and returns the left channel, with the note off at sample 24000. A
// null case leaves the slot off and gives the reference. Everything else is the same in both, so a
// difference between two results comes from the slot.
std::vector<float> fm6RenderThroughSlot(const Fm6KindCase* c)
{
    SynthPatchDriver driver(fm6SlotSettings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.1f);
    // Operator 1 feeds back into itself: a note with overtones for the spectrum to show.
    driver.setParameter(0, Fm6Row::kOperator + Fm6Row::kOpFm, kFm6TableFeedback);
    if (c != nullptr) {
        // The kind has to be set before the settings, because setting it builds the module and
        // replaces the slot's rows.
        driver.setParameter(0, Fm6Row::kEffectKind + kFm6TableSlot, fm6SlotKindValue(c->kind));
        // A non-fatal check is needed here, as the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(c->builds(fm6->getEffect(kFm6TableSlot))) << c->kind;
        // Entries with a negative p are passed over, so a case with two of them runs its module on
        // the defaults.
        for (const Fm6SlotSetting& setting : c->settings)
            if (setting.p >= 0)
                driver.setParameter(0, fm6SlotParameterRow(kFm6TableSlot, setting.p), setting.value);
    }
    driver.midi(0x90, kFm6TableKey, 100);
    driver.render(kFm6TableNote);
    driver.midi(0x80, kFm6TableKey, 0);
    driver.render(kFm6TableTail);
    return driver.out.left;
}

// The largest change of an octave band's level over the held note, among the bands that sound.
double fm6LargestBandChangeDb(const std::vector<float>& off, const std::vector<float>& on)
{
    // The slice from 4800 to 24000 leaves 19200 samples, 0.4 s of held note. Both vectors must be
    // at least kFm6TableNote long, since the iterators are not checked.
    const std::vector<float> heldOff(off.begin() + kFm6TableSettle, off.begin() + kFm6TableNote);
    const std::vector<float> heldOn(on.begin() + kFm6TableSettle, on.begin() + kFm6TableNote);
    const std::vector<double> a = welchSpectrum(heldOff, kFm6TableWindow);
    const std::vector<double> b = welchSpectrum(heldOn, kFm6TableWindow);
    const double rate = fm6SlotSettings().rate;
    double strongest = -400.0;
    double levels[2][kFm6TableBands];
    for (int band = 0; band < kFm6TableBands; ++band) {
        // Each band is one octave: band 0 runs from 62.5 to 125 Hz and band 7 from 8 to 16 kHz.
        const double low = kFm6TableLowestBand * std::exp2(band);
        levels[0][band] = bandLevelDb(a, rate, low, 2.0 * low);
        levels[1][band] = bandLevelDb(b, rate, low, 2.0 * low);
        // The reference is the strongest band of both renders together, so the floor below is the
        // same for the two of them.
        strongest = std::max({strongest, levels[0][band], levels[1][band]});
    }
    double largest = 0.0;
    // A second pass is needed because the floor depends on the strongest of all bands. With the
    // strongest at -20 dB, a band counts if either render puts it above -80 dB. A band that is
    // loud in only one render is therefore compared, while one that is faint in both cannot
    // produce a large but meaningless difference.
    for (int band = 0; band < kFm6TableBands; ++band)
        if (std::max(levels[0][band], levels[1][band]) > strongest - kFm6TableBandFloorDb)
            largest = std::max(largest, std::fabs(levels[1][band] - levels[0][band]));
    return largest;
}

} // namespace

TEST(Fm6EffectSlot, EveryKindBuildsItsModuleAndChangesANoteAgainstTheSlotOff)
{
    // Each case names the one measure its kind must move, and the settings push a module further
    // where its effect should stand out. The index in front of each value is the module's own
    // parameter number, so reordering a module's parameters means updating it here.
    const Fm6KindCase cases[] = {
        {1, &fm6Builds<Chorus>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {2, &fm6Builds<MultiChorus>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {3, &fm6Builds<Ensemble>, Fm6Change::kLevel, {{1 /* Depth */, 1.0f}, {5 /* Mix */, 1.0f}}},
        {4, &fm6Builds<VintageTremolo>, Fm6Change::kLevel, {{-1, 0.0f}, {-1, 0.0f}}},
        {5, &fm6Builds<Delay>, Fm6Change::kTail, {{-1, 0.0f}, {-1, 0.0f}}},
        {6, &fm6Builds<TapeDelay>, Fm6Change::kTail, {{-1, 0.0f}, {-1, 0.0f}}},
        {7, &fm6Builds<MultiTapDelay>, Fm6Change::kTail, {{-1, 0.0f}, {-1, 0.0f}}},
        {8, &fm6Builds<HighpassFilter>, Fm6Change::kSpectrum, {{0 /* Cutoff */, 1.0f}, {-1, 0.0f}}},
        {9, &fm6Builds<ParametricEQ>, Fm6Change::kSpectrum, {{9 /* LowMidGain */, 1.0f}, {13 /* HighMidGain */, 1.0f}}},
        {10, &fm6Builds<ThreeBandEQ>, Fm6Change::kSpectrum, {{0 /* LowGain */, 0.0f}, {5 /* HighGain */, 1.0f}}},
        {11, &fm6Builds<Phaser>, Fm6Change::kSpectrum, {{2 /* Depth */, 1.0f}, {3 /* Feedback */, 0.9f}}},
        {12, &fm6Builds<VintagePhaser>, Fm6Change::kLevel, {{1 /* Depth */, 1.0f}, {2 /* Feedback */, 0.8f}}},
        {13, &fm6Builds<Flanger>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {14, &fm6Builds<VintageFlanger>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {15, &fm6Builds<AmpSimulator>, Fm6Change::kSpectrum, {{0 /* Drive */, 0.8f}, {-1, 0.0f}}},
        {16, &fm6Builds<TalkBox>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {17, &fm6Builds<FuzzWah>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {18, &fm6Builds<TubeDrive>, Fm6Change::kSpectrum, {{0 /* Drive */, 0.8f}, {-1, 0.0f}}},
        {19, &fm6Builds<Distortion>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
        {20, &fm6Builds<Decimator>, Fm6Change::kSpectrum, {{0 /* BitDepth */, 0.1f}, {4 /* SampleRate */, 0.2f}}},
        {21, &fm6Builds<Compressor>, Fm6Change::kLevel, {{2 /* Threshold */, 0.1f}, {3 /* Ratio */, 1.0f}}},
        {22, &fm6Builds<Maximizer>, Fm6Change::kLevel, {{-1, 0.0f}, {-1, 0.0f}}},
        {23, &fm6Builds<Expander>, Fm6Change::kLevel, {{0 /* Threshold */, 1.0f}, {1 /* Ratio */, 1.0f}}},
        {24, &fm6Builds<Enhancer>, Fm6Change::kSpectrum, {{2 /* HighGain */, 1.0f}, {4 /* Harmonics */, 1.0f}}},
        {25, &fm6Builds<StereoReverbSimplified>, Fm6Change::kTail, {{-1, 0.0f}, {-1, 0.0f}}},
        {26, &fm6Builds<SpringReverb>, Fm6Change::kTail, {{-1, 0.0f}, {-1, 0.0f}}},
        {27, &fm6Builds<NonLinearReverb>, Fm6Change::kSpectrum, {{-1, 0.0f}, {-1, 0.0f}}},
    };
    // Off has no case, hence the - 1. Only the number of rows is checked, so a new kind needs a
    // row with its own kind number, not a copied one.
    static_assert(std::size(cases) == Fm6EffectKinds::kCount - 1, "one case per kind");
    const std::vector<float> off = fm6RenderThroughSlot(nullptr);
    const double offNote = synthRmsDb(off, kFm6TableSettle, kFm6TableNote);
    // Two conditions on the reference make the later comparisons mean something: the held note is
    // audible, and from sample 38400, 0.3 s after the note off, the voice is silent. Whatever a
    // kind leaves sounding there is then its own tail.
    ASSERT_GT(offNote, kFm6TableAudibleDb);
    ASSERT_LT(synthRmsDb(off, kFm6TableNote + kFm6TableTailFrom, off.size()), kFm6TableSilentDb);
    for (const Fm6KindCase& c : cases) {
        const std::vector<float> on = fm6RenderThroughSlot(&c);
        ASSERT_EQ(on.size(), off.size());
        ASSERT_TRUE(std::all_of(on.begin(), on.end(), [](float x) { return std::isfinite(x); })) << c.kind;
        // Levels are differences in dB from the note with the slot off. A note at -20 dB that
        // comes out at -23 dB gives -3, and the absolute value used below accepts louder as well
        // as quieter.
        const double level = synthRmsDb(on, kFm6TableSettle, kFm6TableNote) - offNote;
        const double band = fm6LargestBandChangeDb(off, on);
        // What still sounds once the voice is silent, against the note itself.
        const double tail = synthRmsDb(on, kFm6TableNote + kFm6TableTailFrom, on.size()) - offNote;
        const char* name = Fm6EffectKinds::find(c.kind)->name;
        // All three measures go into the failure message, although only one is checked, so a
        // failing kind shows at once whether it changed the sound in another way.
        SCOPED_TRACE(std::string(name) + ": level " + std::to_string(level) + " dB, largest band change "
                     + std::to_string(band) + " dB, tail " + std::to_string(tail) + " dB");
        switch (c.change) {
        case Fm6Change::kLevel: EXPECT_GT(std::fabs(level), kFm6TableLevelDb); break;
        case Fm6Change::kSpectrum: EXPECT_GT(band, kFm6TableBandDb); break;
        // The tail is relative to the dry note: with the note at -20 dB, what remains from 0.3 s
        // after the note off must lie above -60 dB.
        case Fm6Change::kTail: EXPECT_GT(tail, kFm6TableTailDb); break;
        }
    }
}
