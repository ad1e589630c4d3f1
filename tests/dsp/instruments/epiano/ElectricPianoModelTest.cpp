/*
 * Exercises the electric piano as a part of a patch, from voice grants up to the pitch it sounds.
 * A typical case builds a PianoPatch, adds the piano, sets rows and prepares the driver, then
 * sends MIDI and renders; the outcome is read from the left output, the event log and the state of
 * the notes. A note can be looked up only while its voice is on the piano's list, so its state is
 * read before the release has run out. The pitch cases share two helpers: heldTine records one
 * held note, and pianoPeakCents measures how far its peak lies from a nominal frequency.
 */
#include "tests/dsp/instruments/epiano/ElectricPianoRig.h"

#include "dsp/host/Z5Patch.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Must equal the rate PianoPatch gives its driver, since expected coefficients and frequencies are
// worked out from it.
constexpr float kPianoTestRate = 48000.0f;

// The result has the length of a. Where b is shorter the remaining samples stay 0, so both inputs
// should come from runs of equal length.
std::vector<float> pianoDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

} // namespace

// A grant is logged as started when the note gets its voice and as ended when the voice goes; the
// two counts must meet once the note is over.
TEST(ElectricPianoModel, ThePatchHostCreatesItAndANoteSoundsAndEndsWithItsGrantBack)
{
    PianoPatch p;
    ASSERT_NE(p.add(), nullptr);
    EXPECT_STREQ(p.driver.patch.getPartTypeName(0), "ElectricPianoModel");
    EXPECT_TRUE(p.piano()->playsNotes());
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(4096);
    EXPECT_GT(synthPeak(p.driver.out.left, 0, 4096), 0.01f);
    EXPECT_EQ(p.driver.log.started(), 1);
    // Release 0 gives a decay rate of exp(6), about 403 per second, or a time constant near 2.5
    // ms. The second rendered below is therefore far more than the voice needs to die and leave
    // the list.
    p.set(Piano::kRelease, 0.0f);
    p.driver.midi(0x80, 60, 0);
    p.driver.render(48000);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_EQ(p.driver.log.ended(), 1);
}

// A voice the patch's voice manager takes away (to give it to another part) ends its grant too.
TEST(ElectricPianoModel, AVoiceTakenByTheManagerEndsItsGrant)
{
    PianoPatch p;
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x90, 64, 100);
    p.driver.render(1024);
    ASSERT_EQ(p.voices(), 2);
    ASSERT_EQ(p.driver.log.started(), 2);
    // Called directly, in the place of the manager. The voice is looked up by key first, because
    // afterwards it is no longer on the list.
    piano->voiceEnded(p.voiceOf(60), nullptr);
    EXPECT_EQ(p.voices(), 1);
    EXPECT_EQ(p.driver.log.ended(), 1);
    // Rendering on must not return the grant of key 60 a second time, nor end the voice of key 64.
    p.driver.render(1024);
    EXPECT_EQ(p.driver.log.ended(), 1) << "the other note still sounds";
    EXPECT_NE(p.voiceOf(64), nullptr);
}

// Controller 64 at value 0 lifts the pedal and controller 121 resets all controllers; both must
// release the held note in the same way.
TEST(ElectricPianoModel, ThePedalHoldsReleasedNotesUntilItIsLiftedOrReset)
{
    for (const int lift : {64, 121}) {
        PianoPatch p;
        ASSERT_NE(p.add(), nullptr);
        p.driver.prepare();
        // The pedal goes down before the note, so the later note-off finds it held and only moves
        // the voice to the pedal state.
        p.driver.midi(0xB0, 64, 127);
        p.driver.midi(0x90, 60, 100);
        p.driver.render(2048);
        p.driver.midi(0x80, 60, 0);
        p.driver.render(2048);
        ASSERT_NE(p.voiceOf(60), nullptr);
        EXPECT_EQ(p.voiceOf(60)->state, Piano::kPedalState);
        EXPECT_TRUE(p.noteOf(60)->gate) << "still sounding";
        p.driver.midi(0xB0, static_cast<std::uint8_t>(lift), 0);
        // The note has to be on the list still when its gate and decay are read below, so only 512
        // frames pass after the lift.
        p.driver.render(512);
        EXPECT_FALSE(p.piano()->isPedalDown()) << lift;
        EXPECT_FALSE(p.noteOf(60)->gate) << "released by controller " << lift;
        // The note's per-sample decay is now the release coefficient, which shows that the release
        // has really begun and not just that the gate has dropped.
        EXPECT_FLOAT_EQ(p.noteOf(60)->decay, p.piano()->getReleaseCoefficient());
    }
}

// Both events carry time 0 of the same block, so the note has no length at all. The output must be
// exactly zero, not merely quiet.
TEST(ElectricPianoModel, ANoteOnAndOffAtTimeZeroInOneBlockSoundNothing)
{
    PianoPatch p;
    ASSERT_NE(p.add(), nullptr);
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x80, 60, 0);
    p.driver.render(4096);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
    EXPECT_EQ(p.voices(), 0);
    // Compared with each other rather than with a number: a note that never got a grant and one
    // that got it and gave it back are both correct, a grant left open is not.
    EXPECT_EQ(p.driver.log.started(), p.driver.log.ended());
}

TEST(ElectricPianoModel, PolyphonyFollowsItsRowAndTheVoiceListAfterTheDataId)
{
    PianoPatch p;
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    p.driver.prepare();
    // The row maps 0..1 onto 1 + 15 x value: 0.75 gives 12.25, which reads as 12. Sixteen choices
    // have 15 steps between them.
    EXPECT_EQ(piano->getPolyphony(), 12) << "0.75 of 1..16";
    EXPECT_EQ(piano->getParameterInfo(Piano::kPolyphony)->type->getNumSteps(), 15);
    // The data id swaps the row's type from a plain 1..16 count to a list of voice numbers. The
    // case leaves the row's value alone, yet it now reads as 20 instead of 12. No data goes with
    // the id, hence null and size 0.
    EXPECT_TRUE(piano->setData(Piano::kVoiceListId, nullptr, 0));
    EXPECT_EQ(piano->getPolyphony(), 20);
    char text[32];
    piano->getParameterInfo(Piano::kPolyphony)->type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "40 Voices");
    // An id the piano does not know is answered with false.
    EXPECT_FALSE(piano->setData(fourCharCode("Xxxx"), nullptr, 0));
}

TEST(ElectricPianoModel, TremoloOffSendsNoDepthAndSyncSwitchesTheRateRowOnce)
{
    PianoPatch p;
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    p.driver.prepare();
    p.set(Piano::kTremoloDepth, 0.8f);
    // The row is a bypass, so 1 means off. The tremolo itself is then sent depth 0 while the
    // piano's own depth row keeps 0.8, which is why switching back on restores 0.8 without setting
    // it again.
    p.set(Piano::kTremoloBypass, 1.0f); // "Off"
    EXPECT_EQ(piano->getTremolo()->getParameter(VintageTremolo::kDepth), 0.0f);
    p.set(Piano::kTremoloBypass, 0.0f); // "On"
    EXPECT_FLOAT_EQ(piano->getTremolo()->getParameter(VintageTremolo::kDepth), 0.8f);

    EXPECT_EQ(piano->getParameterInfo(Piano::kTremoloRate)->type, VintageTremolo::typeDivisions()) << "synced by default";
    // Emptied here so that the counts below hold only the events of the two sync switches.
    p.driver.log.clear();
    p.set(Piano::kTremoloSync, 0.0f);
    EXPECT_EQ(piano->getParameterInfo(Piano::kTremoloRate)->type, VintageTremolo::typeRate());
    EXPECT_EQ(p.driver.log.count(ObserverEvent::kDescriptorChanged), 1);
    p.set(Piano::kTremoloSync, 1.0f);
    EXPECT_EQ(piano->getParameterInfo(Piano::kTremoloRate)->type, VintageTremolo::typeDivisions());
    // The log is not cleared in between, so 2 means exactly one more event for the switch back.
    EXPECT_EQ(p.driver.log.count(ObserverEvent::kDescriptorChanged), 2);
    EXPECT_TRUE(piano->isParameterInfoDynamic(Piano::kTremoloRate));
}

TEST(ElectricPianoModel, EachPickupTypeListensToItsOwnLane)
{
    for (const float type : {0.0f, 1.0f}) {
        PianoPatch p;
        Piano* piano = p.add();
        ASSERT_NE(piano, nullptr);
        p.set(Piano::kPickupType, type);
        p.driver.prepare();
        p.driver.midi(0x90, 60, 100);
        p.driver.render(2048);
        // The lanes are crossed against the row: pickup type 0 reads lane 1 and type 1 reads lane
        // 0.
        const int used = type == 0.0f ? 1 : 0;
        EXPECT_GT(piano->getLaneEnergy(used), 0.0f) << type;
        // Exactly zero, because the lane of the other pickup must get no signal at all, not just
        // little.
        EXPECT_EQ(piano->getLaneEnergy(1 - used), 0.0f) << type;
    }
}

TEST(ElectricPianoModel, ABellAboveNyquistIsSwitchedOffInTheFirstBlock)
{
    PianoPatch p;
    ASSERT_NE(p.add(), nullptr);
    p.set(Piano::kBellMix, 1.0f);
    // Sixty semitones are a factor of 32. Key 100 is 2637 Hz, so its bell would lie near 84 kHz,
    // far above the 24 kHz Nyquist limit; key 40 is 82.4 Hz and its bell lands at 2637 Hz, well
    // below it.
    p.set(Piano::kBellTune, 1.0f); // 60 semitones up
    p.driver.prepare();
    p.driver.midi(0x90, 100, 100);
    p.driver.midi(0x90, 40, 100);
    // One block of the default size, so the flags must be settled by the end of the first block.
    p.driver.render(512);
    ASSERT_NE(p.noteOf(100), nullptr);
    EXPECT_FALSE(p.noteOf(100)->bellActive);
    EXPECT_TRUE(p.noteOf(40)->bellActive);
    EXPECT_TRUE(allFiniteAndNormal(p.driver.out.left));
}

TEST(ElectricPianoModel, TheReleaseFollowsItsCoefficientAndEndsWithAVoiceEnd)
{
    PianoPatch p;
    ASSERT_NE(p.add(), nullptr);
    const float release = 0.3f;
    p.set(Piano::kRelease, release);
    p.driver.prepare();
    p.driver.midi(0x90, 64, 100);
    p.driver.render(2048);
    p.driver.midi(0x80, 64, 0);
    // A single frame is enough for the piano to take the note-off, so the amplitude read next is
    // already inside the release and the 100 frames after it decay at one constant factor.
    p.driver.block(1);
    Piano::Note* note = p.noteOf(64);
    ASSERT_NE(note, nullptr);
    // For 0.3 the exponent is 6 - 1.8 = 4.2, a rate of about 66.7 per second, and the factor per
    // sample is about 0.99861. Over 100 samples that leaves roughly 87% of the amplitude.
    const float coefficient = std::exp(-std::exp(6.0f - 6.0f * release) / kPianoTestRate);
    EXPECT_FLOAT_EQ(note->decay, coefficient);
    const float before = note->amplitude;
    p.driver.block(100);
    EXPECT_NEAR(note->amplitude, before * std::pow(coefficient, 100.0f), before * 1e-3f);
    // Three seconds are about 200 time constants at this release, so the voice must have ended.
    // The note pointer is not used past this point.
    p.driver.render(static_cast<std::size_t>(kPianoTestRate * 3));
    EXPECT_EQ(p.voices(), 0);
    EXPECT_EQ(p.driver.log.ended(), 1);
}

TEST(ElectricPianoModel, AVeryLongBlockWithNoiseEqualsSmallerBlocks)
{
    // The argument is the block size: the same 30000 frames are rendered as one block here and as
    // thirty blocks below.
    PianoPatch whole(30000);
    PianoPatch pieces(1000);
    for (PianoPatch* p : {&whole, &pieces}) {
        ASSERT_NE(p->add(), nullptr);
        p->set(Piano::kNoiseMix, 1.0f);
        p->driver.prepare();
        // Both patches draw noise from the generator of this thread. Without a new seed the second
        // one would go on where the first stopped and its noise would differ.
        Ysk::Z5M::RandomTesting::seedThisThread(5);
        p->driver.midi(0x90, 60, 127);
        p->driver.render(30000);
    }
    ASSERT_EQ(whole.driver.out.left.size(), pieces.driver.out.left.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < whole.driver.out.left.size(); ++i)
        worst = std::max(worst, std::fabs(whole.driver.out.left[i] - pieces.driver.out.left[i]));
    // A small tolerance leaves room for float rounding where the block borders fall differently.
    EXPECT_LT(worst, 1e-5f);
    // Two silent outputs would be equal as well, so the comparison counts only if there is sound.
    EXPECT_GT(synthPeak(whole.driver.out.left, 0, 30000), 0.01f);
}

TEST(ElectricPianoModel, ANoiseVoiceRenderedAfterANoiseFreeOneReadsAFilledSlot)
{
    // The noise-free note is newer, so it renders first.
    auto play = [](bool noisy, bool clean) {
        PianoPatch p;
        p.add();
        p.driver.prepare();
        // The same seed in each run gives the noisy note the same noise, without which the runs
        // could not be subtracted.
        Ysk::Z5M::RandomTesting::seedThisThread(9);
        if (noisy)
            p.driver.midi(0x90, 60, 127);
        p.driver.render(512);
        // Switched off in all three runs, also when no second note follows, so the first note
        // meets the same change at the same time in each of them.
        p.set(Piano::kNoiseOn, 0.0f);
        if (clean)
            p.driver.midi(0x90, 67, 127);
        p.driver.render(8192);
        return p.driver.out.left;
    };
    const std::vector<float> both = play(true, true);
    const std::vector<float> noisyAlone = play(true, false);
    const std::vector<float> cleanAlone = play(false, true);
    // The voices add up in the output, so taking away the clean note leaves the share of the noisy
    // one. If that voice read noise the clean voice had not filled in, this share would differ
    // from the noisy note played alone.
    const std::vector<float> rest = pianoDifference(both, cleanAlone);
    float worst = 0.0f;
    for (std::size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, std::fabs(rest[i] - noisyAlone[i]));
    EXPECT_LT(worst, 1e-4f) << "the noise voice sounds the same beside a noise-free one";
}

TEST(ElectricPianoModel, ABendUpRaisesTheBellWithTheNoiseOff)
{
    PianoPatch p;
    ASSERT_NE(p.add(), nullptr);
    p.set(Piano::kNoiseOn, 0.0f);
    p.set(Piano::kBellMix, 1.0f);
    p.set(Piano::kBellPUMix, 0.0f);
    p.driver.patch.setParameter(Z5Patch::kBendRangeUp, 0.5f); // 12 semitones
    p.driver.prepare();
    // Data bytes 0x7F 0x7F are the 14-bit maximum, a full bend up. It comes before the note, so
    // the note is bent from its start.
    p.driver.midi(0xE0, 0x7F, 0x7F);
    p.driver.midi(0x90, 57, 127);
    p.driver.render(16384 + 4096);
    ASSERT_NE(p.noteOf(57), nullptr);
    EXPECT_NEAR(p.noteOf(57)->ratio, 2.0f, 1e-3f) << "a full bend of 12 semitones";
    // The first 2048 frames are left out to keep the onset out of the analysis; the 16384 after
    // them end before the 20480 rendered.
    const std::vector<float> tail(p.driver.out.left.begin() + 2048, p.driver.out.left.begin() + 2048 + 16384);
    // Phases run over -1..1: a voice sounds at half its increment times the rate.
    const double bell = 440.0 * std::exp2((57.0 - 69.0 + 30.0) / 12.0);
    // The unbent bell lies at 440 x 2^(18/12), about 1244.5 Hz, and an octave higher it is 2489
    // Hz. The upper one must be ten times as strong, or 20 dB; a bend that moved the tine alone
    // would leave the energy at the lower one.
    EXPECT_GT(windowedMagnitudeAt(tail, kPianoTestRate, 2.0 * bell), 10.0 * windowedMagnitudeAt(tail, kPianoTestRate, bell))
        << "the bell moved an octave up with the tine";
}

TEST(ElectricPianoModel, TwoInstancesKeepTheirOwnSwitchedRows)
{
    PianoPatch p;
    Piano* first = p.add();
    Piano* second = p.add();
    ASSERT_NE(second, nullptr);
    p.driver.prepare();
    // Only the first piano gets the voice list; the second must keep the plain count.
    first->setData(Piano::kVoiceListId, nullptr, 0);
    p.set(Piano::kTremoloSync, 1.0f, 0);
    p.set(Piano::kTremoloSync, 0.0f, 1);
    // With the list the step is a position in it, 0 to 15; with the plain type it is the voice
    // count itself, 1 to 16. The same value 1 therefore gives 15 on one instance and 16 on the
    // other.
    EXPECT_EQ(first->getParameterInfo(Piano::kPolyphony)->type->toStep(1.0f), 15) << "the voice list";
    EXPECT_EQ(second->getParameterInfo(Piano::kPolyphony)->type->toStep(1.0f), 16) << "1..16 voices";
    EXPECT_EQ(second->getParameterInfo(Piano::kPolyphony)->type->toStep(0.0f), 1);
    EXPECT_EQ(first->getParameterInfo(Piano::kTremoloRate)->type, VintageTremolo::typeDivisions());
    EXPECT_EQ(second->getParameterInfo(Piano::kTremoloRate)->type, VintageTremolo::typeRate());
    EXPECT_NE(first->getParameterInfo(0), second->getParameterInfo(0)) << "each instance owns its table";
}

namespace {

// The frequency, in cents from `nominal`, at which the windowed transform of x peaks near it (within
// half a semitone and four bins): a scan in quarter bins, refined by a parabola through the logs.
double pianoPeakCents(const std::vector<float>& x, double nominal)
{
    const double bin = kPianoTestRate / static_cast<double>(x.size());
    // For 32768 samples a bin is 1.46 Hz and a quarter of it 0.37 Hz. At key 28, 41.2 Hz, that is
    // about 15 cents, so the scan alone is too coarse for a 5 cent tolerance and the parabola has
    // to do the rest.
    const double step = 0.25 * bin;
    // Below about 200 Hz half a semitone is the smaller limit, 1.2 Hz at key 28; above it the four
    // bins are, 5.9 Hz for 32768 samples.
    const double span = std::min(nominal * (std::exp2(0.5 / 12.0) - 1.0), 4.0 * bin);
    // The tiny addend keeps the logarithm finite where the magnitude is zero.
    const auto at = [&](double hz) { return std::log(windowedMagnitudeAt(x, kPianoTestRate, hz) + 1e-30); };
    double best = nominal - span;
    double bestValue = at(best);
    for (double hz = best + step; hz <= nominal + span; hz += step) {
        const double v = at(hz);
        if (v > bestValue) {
            best = hz;
            bestValue = v;
        }
    }
    const double a = at(best - step), c = at(best + step);
    // The curvature at the best point. It is zero when all three values are equal, and the scanned
    // point is then taken as it is. With logs of -2, 0 and -1 it is -3, and the peak moves a sixth
    // of a step towards the higher neighbour.
    const double denominator = a - 2.0 * bestValue + c;
    const double peak = denominator != 0.0 ? best + 0.5 * step * (a - c) / denominator : best;
    return 1200.0 * std::log2(peak / nominal);
}

constexpr std::size_t kTineFrom = 4800; // 100 ms: past the hammer
constexpr std::size_t kTineFrames = 32768;

// The tine of one held note, bell and noise off, through a patch; bent fully up over 12
// semitones when asked.
std::vector<float> heldTine(int key, float pickup, bool bentUp)
{
    // Returns an empty vector if the piano could not be created; the callers catch that by
    // asserting the length.
    PianoPatch p;
    if (p.add() == nullptr)
        return {};
    p.set(Piano::kBellOn, 0.0f);
    p.set(Piano::kNoiseOn, 0.0f);
    p.set(Piano::kDecay, 1.0f);
    p.set(Piano::kPickupType, pickup);
    p.driver.patch.setParameter(Z5Patch::kBendRangeUp, 0.5f); // 12 semitones
    p.driver.prepare();
    if (bentUp)
        p.driver.midi(0xE0, 0x7F, 0x7F);
    p.driver.midi(0x90, static_cast<std::uint8_t>(key), 100);
    p.driver.render(kTineFrom + kTineFrames);
    // Keeps exactly kTineFrames samples, which the render length above was chosen to provide.
    return std::vector<float>(p.driver.out.left.begin() + kTineFrom, p.driver.out.left.begin() + kTineFrom + kTineFrames);
}

} // namespace

// A tine sounds its key's equal-tempered pitch: the fundamental of a note lies within 5 cents of
// 440 Hz x 2^((key - 69) / 12) across the keyboard, on either pickup.
TEST(ElectricPianoModel, EachNotesFundamentalLiesWithinFiveCentsOfItsKey)
{
    constexpr double kToleranceCents = 5.0;
    for (const float pickup : { 0.0f, 1.0f }) {
        // The same note in seven octaves, from 41.2 Hz up to 2637 Hz.
        for (const int key : { 28, 40, 52, 64, 76, 88, 100 }) {
            const std::vector<float> held = heldTine(key, pickup, false);
            ASSERT_EQ(held.size(), kTineFrames);
            const double nominal = 440.0 * std::exp2((key - 69) / 12.0);
            const double offset = pianoPeakCents(held, nominal);
            EXPECT_NEAR(offset, 0.0, kToleranceCents) << "key " << key << ", pickup " << pickup;
            // It is the note's own partial, not a trace: within 30 dB of the strongest one.
            const double strongest = windowedMagnitudeAt(held, kPianoTestRate, synthPitch(held, kPianoTestRate, 0, kTineFrames));
            // The peak search returns the highest point of its span even where there is only
            // leakage from another partial, so the level is checked too: -30 dB is about 3% of the
            // strongest partial's magnitude.
            EXPECT_GT(20.0 * std::log10(windowedMagnitudeAt(held, kPianoTestRate, nominal) / strongest), -30.0)
                << "key " << key << ", pickup " << pickup;
        }
    }
}

// A full bend up of 12 semitones plays the tine an octave up, its fundamental within 5 cents.
TEST(ElectricPianoModel, ABentNoteSoundsAtItsBentPitchWithinFiveCents)
{
    for (const int key : { 40, 64, 88 }) {
        const std::vector<float> held = heldTine(key, 0.0f, true);
        ASSERT_EQ(held.size(), kTineFrames);
        // Key 40, at 82.4 Hz, must be found at 164.8 Hz.
        const double bent = 2.0 * 440.0 * std::exp2((key - 69) / 12.0);
        EXPECT_NEAR(pianoPeakCents(held, bent), 0.0, 5.0) << "key " << key;
    }
}
