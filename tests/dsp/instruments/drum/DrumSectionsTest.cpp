// The drum's sections through a real patch, each measured: the Kick's sweep and its law, the K9's
// attack ramps and hold, the membrane's pitch envelope, attack ramp, range switch and ratio
// sets, and a kit with every section on.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Ysk::Z5M::DrumParameters::table;
// Every conversion from seconds to frames here uses this rate, so it must equal the rate the patch
// renders at; otherwise windows land at the wrong times and measured pitches scale with the error.
constexpr double kDrumRate = 48000.0;

// Only the end is clamped to the recording. The caller must keep `from` inside it and no later
// than `to`, or the iterator range is invalid. From 0.5 to 1.0 gives frames 24000 to 48000.
std::vector<float> drumSlice(const std::vector<float>& s, double from, double to)
{
    const auto a = static_cast<std::size_t>(from * kDrumRate);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * kDrumRate));
    return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b));
}

// Renders one hit of a Kick/Eighty kit; the recording holds only the hit.
std::vector<float> drumHit(const std::string& adss, double seconds, int key = 36, bool writeNoises = true,
                           bool oneShot = true, double releaseAt = -1.0)
{
    // With writeNoises false only the Membrane sections can sound, so Kick, K9, metal, sample and
    // grain kits need the default of true.
    DrumPatch p;
    if (writeNoises)
        p.folder.writeAllNoises();
    // The noise set is loaded when the drum is added, so the files have to be on disk before this
    // call.
    p.add();
    p.set(DrumRow::kOneshot, oneShot ? 1.0f : 0.0f);
    p.useKit(adss);
    // Drops whatever the set-up rendered, so that index 0 of the result is the first frame after
    // the hit and times in the tests count from it.
    p.driver.out.clear();
    p.hit(key);
    if (releaseAt > 0.0) {
        p.render(releaseAt);
        p.release(key);
    }
    // The total stays `seconds`, whether or not the key is released: 2.0 with a release at 1.5
    // renders 1.5 and then 0.5. The default of -1 means no release, and max() keeps it from adding
    // a second.
    p.render(seconds - std::max(releaseAt, 0.0));
    return p.driver.out.left;
}

// The frequency of the strongest bin in a window starting at `at` seconds.
double drumPitchAt(const std::vector<float>& s, double at, std::size_t size = 4096)
{
    // The size trades time against resolution: bins lie 48000 / size apart, 46.9 Hz for 1024
    // frames and 5.9 Hz for 8192. Short windows catch a moving pitch, long ones pin down a settled
    // one.
    return synthPitch(s, kDrumRate, static_cast<std::size_t>(at * kDrumRate), size);
}

TEST(DrumSynthSections, KickStartEqualToBaseDoesNotSweep)
{
    // KStartFreq at its bottom and KFreq at its top are both 80 Hz.
    const std::vector<float> s =
        drumHit(drumKickKit({{DrumRow::kKFreq, 1.0f}, {DrumRow::kKStartFreq, 0.0f}, {DrumRow::kKDecay, 1.0f}}), 0.6);
    EXPECT_NEAR(drumPitchAt(s, 0.0, 8192), 80.0, 3.0);
    // This window runs from 0.3 to 0.47 s, hence the full decay in the kit: the kick must still be
    // sounding there.
    EXPECT_NEAR(drumPitchAt(s, 0.3, 8192), 80.0, 3.0);
}

TEST(DrumSynthSections, KickSweepsFromItsStartDownToItsBase)
{
    // Exponent 1 and the slowest speed: a time constant of about 125 ms.
    const std::vector<float> s = drumHit(drumKickKit({{DrumRow::kKFreq, 0.3f}, {DrumRow::kKStartFreq, 0.6f},
                                                      {DrumRow::kKPitchSpeed, 1.0f}, {DrumRow::kKPitchSpeedTweak, 0.0f},
                                                      {DrumRow::kKDecay, 1.0f}, {DrumRow::kKHold, 1.0f}}),
                                         1.8);
    // 1024 frames are 21 ms, short against the 125 ms time constant, so the pitch has hardly
    // fallen within the window.
    const double early = drumPitchAt(s, 0.0, 1024);
    // At 1.3 s more than ten time constants have passed, leaving under 0.01 % of the sweep. The
    // window ends at 1.64 s, inside the 1.8 s rendered.
    const double late = drumPitchAt(s, 1.3, 16384);
    EXPECT_GT(early, 150.0);
    EXPECT_NEAR(late, 45.0, 0.9);
}

TEST(DrumSynthSections, KickSpeedTweakAtZeroGivesExponentOne)
{
    DrumPatch p;
    p.add();
    // No block is rendered between set() and the read, so the kick's block has to follow the
    // parameter at once.
    p.set(DrumRow::kKPitchSpeedTweak, 0.0f);
    EXPECT_FLOAT_EQ(p.drum()->getKickBlock().exponent, 1.0f);
    p.set(DrumRow::kKPitchSpeedTweak, 1.0f);
    EXPECT_FLOAT_EQ(p.drum()->getKickBlock().exponent, 2.0f);
    // With exponent 1 the law is an exponential approach by the coefficient each sample.
    Ysk::Z5M::DrumPitchSweep sweep;
    sweep.start(1000.0f, 100.0f, 0.01f, 1.0f);
    sweep.tick();
    // The distance to the base is 900 Hz and one tick covers 1 % of it, 9 Hz, which gives 991 Hz.
    EXPECT_NEAR(sweep.frequency, 1000.0f - 0.01f * 900.0f, 0.05f);
}

TEST(DrumSynthSections, KickDecayShortensTheHit)
{
    // Hold is 0 in both kits, so the decay alone accounts for the difference in length.
    const std::vector<float> shortHit = drumHit(drumKickKit({{DrumRow::kKDecay, 0.1f}, {DrumRow::kKHold, 0.0f}}), 2.0);
    const std::vector<float> longHit = drumHit(drumKickKit({{DrumRow::kKDecay, 0.8f}, {DrumRow::kKHold, 0.0f}}), 2.0);
    const std::size_t shortEnd = synthSilentFrom(shortHit, 0, 1e-3f);
    const std::size_t longEnd = synthSilentFrom(longHit, 0, 1e-3f);
    EXPECT_LT(shortEnd, longEnd / 2);
    // Guards the comparison above, which a short hit with no sound at all would also satisfy.
    EXPECT_GT(shortEnd, 0u);
}

TEST(DrumSynthSections, K9AttackRampsFollowTheirModes)
{
    using Ysk::Z5M::DrumK9State;
    for (const float r : {0.1f, 0.5f, 0.9f}) {
        // The first flag selects a steep rise with r, the second a straight fall. At r = 0.1 they
        // give 1 - 0.9^4 = 0.3439 and 0.9.
        EXPECT_NEAR(DrumK9State::attackRamp(r, true, false), 1.0f - std::pow(1.0f - r, 4.0f), 1e-6f);
        EXPECT_NEAR(DrumK9State::attackRamp(r, false, true), 1.0f - r, 1e-6f);
    }
    DrumPatch p;
    p.add();
    for (int step = 0; step < 4; ++step) {
        p.set(DrumRow::kMK9NineMode, table()[DrumRow::kMK9NineMode].type->fromStep(step));
        // The three flags are not exclusive: step 0 sets none, step 1 only is808, step 2 both
        // is909 and mode90, and step 3 only mode90.
        EXPECT_EQ(p.drum()->getK9Block().is808, step == 1 ? 1 : 0);
        EXPECT_EQ(p.drum()->getK9Block().is909, step == 2 ? 1 : 0);
        EXPECT_EQ(p.drum()->getK9Block().mode90, step >= 2 ? 1 : 0);
    }
}

TEST(DrumSynthSections, K9HoldUntilReleaseSustainsUntilNoteOff)
{
    // The Kick is off so that the K9 is heard alone, and the decay is at its bottom so that the
    // sound is gone soon after the hold ends.
    const std::string kit = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 1.0f) +
                            drumKitLine(DrumRow::kMK9Hold, 1.0f) + drumKitLine(DrumRow::kMK9Decay, 0.0f);
    const std::vector<float> held = drumHit(kit, 2.0, 36, true, false, 1.5);
    // This window stops exactly at the release; the next starts 0.2 s after it, which leaves time
    // for the decay.
    const double before = synthRmsDb(held, static_cast<std::size_t>(1.3 * kDrumRate), static_cast<std::size_t>(1.5 * kDrumRate));
    const double after = synthRmsDb(held, static_cast<std::size_t>(1.7 * kDrumRate), static_cast<std::size_t>(2.0 * kDrumRate));
    EXPECT_GT(before, -40.0);
    EXPECT_LT(after, -120.0);
    // One-Shot on: the plain hold time, then the decay.
    const std::vector<float> shot = drumHit(kit, 2.0, 36, true, true);
    // Kit and window are those of the held note, so silence here comes from One-Shot taking
    // precedence over hold-until-release.
    EXPECT_LT(synthRmsDb(shot, static_cast<std::size_t>(1.3 * kDrumRate), static_cast<std::size_t>(1.5 * kDrumRate)), -120.0);
}

TEST(DrumSynthSections, MembranePitchEnvelopeAndItsAbsence)
{
    // MKtFreq 0.1 is 127 Hz; MKtPitch 0.15 starts about twice as high.
    const std::vector<float> flat = drumHit(drumMembraneKit({{DrumRow::kMKtPitch, 0.0f}}), 0.6, 36, false);
    // The early window is a quarter as long as the later one and its bins four times as wide, 23.4
    // Hz, hence the looser tolerance.
    EXPECT_NEAR(drumPitchAt(flat, 0.0, 2048), 127.0, 6.0);
    EXPECT_NEAR(drumPitchAt(flat, 0.3, 8192), 127.0, 3.0);
    const std::vector<float> swept =
        drumHit(drumMembraneKit({{DrumRow::kMKtPitch, 1.0f}, {DrumRow::kMKtPitchDecay, 0.9f}}), 0.6, 36, false);
    // Only the first 21 ms are read, to catch the envelope near its top; the next check needs it
    // to have run out by 0.3 s.
    EXPECT_GT(drumPitchAt(swept, 0.0, 1024), 300.0);
    EXPECT_NEAR(drumPitchAt(swept, 0.3, 8192), 127.0, 3.0);
}

TEST(DrumSynthSections, MembraneAttackAtFullFadesInOverFiftyMilliseconds)
{
    const std::vector<float> s = drumHit(drumMembraneKit({{DrumRow::kMKtPitch, 0.0f}, {DrumRow::kMKtAttack, 1.0f}}), 0.2, 36, false);
    // Each window is 4 ms, or 192 frames, around its nominal time. At 127 Hz half a period is 189
    // frames, so the RMS of the fundamental barely depends on the phase at which the window falls.
    const double at10 = synthRmsDb(s, static_cast<std::size_t>(0.008 * kDrumRate), static_cast<std::size_t>(0.012 * kDrumRate));
    const double at40 = synthRmsDb(s, static_cast<std::size_t>(0.038 * kDrumRate), static_cast<std::size_t>(0.042 * kDrumRate));
    const double at80 = synthRmsDb(s, static_cast<std::size_t>(0.078 * kDrumRate), static_cast<std::size_t>(0.082 * kDrumRate));
    EXPECT_NEAR(at40 - at10, 20.0 * std::log10(4.0), 1.5); // linear: four times the level
    // The fade is complete at 50 ms, so from 40 ms the level can rise only from 0.8 to 1, which is
    // 1.9 dB. A fade still running at 80 ms would show 6 dB.
    EXPECT_NEAR(at80 - at40, 20.0 * std::log10(50.0 / 40.0), 1.0);
}

TEST(DrumSynthSections, MembraneRangeSwitchMapsOntoThreeHundredToTenThousand)
{
    const std::vector<float> s =
        drumHit(drumMembraneKit({{DrumRow::kMKtPitch, 0.0f}, {DrumRow::kMKtFreqX10, 1.0f}, {DrumRow::kMKtFreq, 0.0f}}), 0.4, 36, false);
    // The knob is at 0, so this measures the bottom end of the switched range.
    EXPECT_NEAR(drumPitchAt(s, 0.1, 8192), 300.0, 6.0);
}

TEST(DrumSynthSections, MembranePartialsKeepTheirRatiosWithoutHarmonizing)
{
    // Conga: the first partial at 1.6256 times the fundamental; its harmonic goal is 1.5.
    const std::vector<float> s = drumHit(
        drumMembraneKit({{DrumRow::kMKtPitch, 0.0f}, {DrumRow::kMKtSpectrum, 1.0f}, {DrumRow::kMKtHarmLevel, 1.0f},
                         {DrumRow::kMKtHarmHigh, 0.0f}, {DrumRow::kMKtHarmDamp, 1.0f}, {DrumRow::kMKtHarmonizeSpeed, 0.0f}}),
        1.0, 36, false);
    // The late half second gives any harmonizing time to show, and is long enough to separate the
    // two candidates, 206.5 Hz and 190.5 Hz.
    const std::vector<float> late = drumSlice(s, 0.5, 1.0);
    const double f0 = 127.0;
    const double inharmonic = windowedMagnitudeAt(late, kDrumRate, f0 * 1.6256);
    const double harmonic = windowedMagnitudeAt(late, kDrumRate, f0 * 1.5);
    EXPECT_GT(inharmonic, 10.0 * harmonic);
}

// Rows are absolute table indices here, unlike those of drumGrainKit, which count from its
// section's first row.
std::string drumMetalKit(std::initializer_list<std::pair<int, float>> rows)
{
    std::string text = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 0.0f) +
                       drumKitLine(DrumRow::kMRmOn, 1.0f) + drumKitLine(DrumRow::kMRmOn + 11, 0.0f) + // MRmClip
                       drumKitLine(DrumRow::kMRmOn + 12, 1.0f) + drumKitLine(DrumRow::kMRmOn + 14, 0.0f) + // LP, HP
                       drumKitLine(DrumRow::kMRmOn + 13, 0.6f);                                           // LinDec
    for (const auto& [row, v] : rows)
        text += drumKitLine(row, v);
    return text;
}

// The defaults put the three partials at 219, 498 and 993 Hz.
TEST(DrumSynthSections, MetalPartialsSitAtTheirFrequencies)
{
    // MRmDec3 slower than its default, so that the third partial lasts the window.
    const std::vector<float> s = drumHit(drumMetalKit({{DrumRow::kMRmOn + 10, 0.6f}}), 0.4);
    // Leaves out the first 10 ms, where the onset spreads energy over the whole spectrum.
    const std::vector<float> body = drumSlice(s, 0.01, 0.3);
    const double f1 = 100.0 + 3900.0 * 0.0305;
    // 350 Hz lies between the first two partials, so it serves as the floor that each partial must
    // exceed by 20 dB.
    const double off = windowedMagnitudeAt(body, kDrumRate, 350.0);
    for (const double f : {f1, f1 * (1.0 + 19.0 * 0.067), f1 * (1.0 + 19.0 * 0.1865)})
        EXPECT_GT(windowedMagnitudeAt(body, kDrumRate, f), 10.0 * off) << f;
}

TEST(DrumSynthSections, MetalWithoutFlamStartsAllPartialsTogether)
{
    const double f1 = 100.0 + 3900.0 * 0.0305;
    // Only the first 40 ms are compared: with the flam row at 1 the first partial must be largely
    // absent from them, while without it the partial is there from the start.
    const std::vector<float> together = drumSlice(drumHit(drumMetalKit({}), 0.2), 0.0, 0.04);
    const std::vector<float> flammed = drumSlice(drumHit(drumMetalKit({{DrumRow::kMRmOn + 17, 1.0f}}), 0.2), 0.0, 0.04);
    EXPECT_GT(windowedMagnitudeAt(together, kDrumRate, f1), 10.0 * windowedMagnitudeAt(flammed, kDrumRate, f1));
}

// The percussion files hold 8192 frames (0.19 s): choices 0..4 loop past them, 5 and 6 end.
TEST(DrumSynthSections, SampleChoicesLoopOrPlayOnce)
{
    const auto* choices = table()[DrumRow::kMSm1On + 1].type;
    for (int choice = 0; choice <= 6; ++choice) {
        const std::vector<float> s = drumHit(drumSampleKit({{1, choices->fromStep(choice)}}), 0.45);
        // The window opens well after the file's end, so any level in it can only come from
        // looping.
        const double late = synthRmsDb(s, static_cast<std::size_t>(0.3 * kDrumRate), static_cast<std::size_t>(0.4 * kDrumRate));
        if (choice < 5)
            EXPECT_GT(late, -40.0) << choice;
        else
            EXPECT_LT(late, -120.0) << choice;
    }
}

TEST(DrumSynthSections, SampleFilterAtZeroLeavesTheSampleUnfiltered)
{
    const std::vector<float> dry = drumSlice(drumHit(drumSampleKit({}), 0.2), 0.01, 0.15);
    const std::vector<float> filtered = drumSlice(drumHit(drumSampleKit({{12, 0.6f}}), 0.2), 0.01, 0.15);
    const std::vector<double> a = welchSpectrum(dry, 1024);
    // The bands differ in width by 4000 to 300 Hz. Summed power would put white noise 11 dB apart,
    // so the 4 dB tolerance relies on bandLevelDb giving a level that does not grow with width.
    const std::vector<double> b = welchSpectrum(filtered, 1024);
    // White noise in: the dry lows stand as high as the dry highs; the high-pass cuts its lows.
    EXPECT_NEAR(bandLevelDb(a, kDrumRate, 100.0, 400.0), bandLevelDb(a, kDrumRate, 4000.0, 8000.0), 4.0);
    EXPECT_LT(bandLevelDb(b, kDrumRate, 100.0, 400.0), bandLevelDb(b, kDrumRate, 4000.0, 8000.0) - 12.0);
}

// Grain 1 alone in Env mode, held and sustained, at the given rows (counted from MGnOn).
std::string drumGrainKit(std::initializer_list<std::pair<int, float>> rows)
{
    // The caller's rows are appended last and win over these: the count test passes row 29 as 0
    // against the 1 written here, which switches from Env to Count mode.
    std::string text = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 0.0f) +
                       drumKitLine(DrumRow::kMGnOn, 1.0f) + drumKitLine(DrumRow::kMGnOn + 3, 1.0f) +
                       drumKitLine(DrumRow::kMGnOn + 4, 1.0f) + drumKitLine(DrumRow::kMGnOn + 29, 1.0f) +
                       drumKitLine(DrumRow::kMGnOn + 12, 1.0f);
    for (const auto& [row, v] : rows)
        text += drumKitLine(DrumRow::kMGnOn + row, v);
    return text;
}

TEST(DrumSynthSections, GrainCountModeFiresTenGrainsThenEnds)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    p.add();
    // Count mode, rate envelope depth 1 (ten grains), 50 grains a second, short grains.
    p.useKit(drumGrainKit({{29, 0.0f}, {15, 1.0f}, {13, std::log(25.0f) / std::log(500.0f)}, {12, 0.0f}, {14, 0.0f}}));
    p.hit();
    // At 50 grains a second only about five are due by now, yet the voice must already hold its
    // full count of ten.
    p.render(0.1);
    Drum::Voice* v = p.firstVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->grain[0].count, 10);
    p.render(0.3);
    // The voice is looked up again after rendering, since it may have ended meanwhile. At 0.4 s
    // all ten grains are due, the last at about 0.2 s, and the voice must still exist to be read.
    v = p.firstVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->grain[0].fired, 10);
    p.render(2.0);
    // The key was never released, so the voice has to end by itself once its grains are spent.
    EXPECT_EQ(p.voices(), 0);
}

TEST(DrumSynthSections, GrainBandPositionAtTheTopReadsOnlyTheLastBand)
{
    // Position 0 is the control: it shows that the same kit does sound, so silence at position 1
    // is due to the band chosen.
    for (const float position : {1.0f, 0.0f}) {
        DrumPatch p;
        p.folder.writeAllNoises();
        p.folder.writeNoise(DrumFixtureFolder::bandName("NoiseBand", 11), DrumFixtureFolder::kNoiseFrames, 2, 16);
        // Band 11 silent: written as the quietest noise the format holds.
        SamplePtr quiet = makeZ5Sample(DrumFixtureFolder::kNoiseFrames, 2, 44100.0f, 16);
        // Written before add(), which loads the set, and in a 16-bit stereo shape that loads. A
        // missing band would mute the grains at every position.
        Ysk::Z5M::writeSampleAsWav(quiet.get(), p.folder.noise(DrumFixtureFolder::bandName("NoiseBand", 11)).c_str(), false, false);
        p.add();
        p.useKit(drumGrainKit({{17, position}, {18, 0.0f}, {27, 5.0f / 5.0f}}));
        p.driver.out.clear();
        p.hit();
        p.render(0.1);
        const float peak = synthPeak(p.driver.out.left, 0, p.driver.out.left.size());
        // The bound of 1e-4 is about three steps of a 16-bit sample, which allows for the faint
        // noise in the quiet file.
        if (position == 1.0f)
            EXPECT_LT(peak, 1e-4f);
        else
            EXPECT_GT(peak, 0.01f);
    }
}

TEST(DrumSynthSections, GrainSetZeroLoopsOtherSetsPlayOnceAndSetFourIsSilent)
{
    const auto* sets = table()[DrumRow::kMGnOn + 25].type;
    for (int set = 0; set <= 3; ++set) {
        const std::vector<float> s = drumHit(drumGrainKit({{25, sets->fromStep(set)}, {27, 1.0f}}), 0.5);
        const double early = synthRmsDb(s, static_cast<std::size_t>(0.02 * kDrumRate), static_cast<std::size_t>(0.1 * kDrumRate));
        // The early window lies inside the bands' 0.19 s and this one beyond it, so together they
        // tell looping from playing once.
        const double late = synthRmsDb(s, static_cast<std::size_t>(0.3 * kDrumRate), static_cast<std::size_t>(0.45 * kDrumRate));
        if (set == 3) {
            // Index 3 is the fourth set. It is silent from the start, so its late window has
            // nothing to add.
            EXPECT_LT(early, -120.0) << set;
            continue;
        }
        EXPECT_GT(early, -50.0) << set;
        if (set == 0)
            EXPECT_GT(late, -50.0) << set;
        else
            EXPECT_LT(late, -120.0) << set; // the 8192-frame bands ended at 0.19 s
    }
}

TEST(DrumSynthSections, EverySectionOnAndTheNoiseFilesMissing)
{
    std::string kit;
    // The kit switches on every section that has an on row, so a section added to kOnRows is
    // covered here as well.
    for (const int row : Ysk::Z5M::DrumSection::kOnRows)
        kit += drumKitLine(row, 1.0f);
    const std::vector<float> all = drumHit(kit, 0.5);
    EXPECT_TRUE(allFiniteAndNormal(all));
    EXPECT_GT(synthPeak(all, 0, all.size()), 0.01f);
    // Without the noise files only the membranes sound: the same as a membranes-only kit.
    const std::vector<float> bare = drumHit(kit, 0.5, 36, false);
    std::string membranes = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 0.0f) +
                            drumKitLine(DrumRow::kMKtOn, 1.0f) + drumKitLine(DrumRow::kMKt2On, 1.0f);
    const std::vector<float> only = drumHit(membranes, 0.5, 36, false);
    ASSERT_EQ(bare.size(), only.size());
    // Two silent renders would also match, so the membranes must first be shown to sound.
    EXPECT_GT(synthPeak(bare, 0, bare.size()), 0.001f);
    // Compares the overall level rather than single samples; 1 dB is the allowance.
    EXPECT_NEAR(synthRmsDb(bare, 0, bare.size()), synthRmsDb(only, 0, only.size()), 1.0);
}

} // namespace
} // namespace Felu::Test
