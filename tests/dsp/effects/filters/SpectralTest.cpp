/*
 * Renders synthetic signals through a Spectral instance and judges the result by levels at chosen
 * frequencies, by exact samples or by counters that the module exposes. The usual path is to set
 * parameters, call prepare with the rig's info, render a signal and measure the output once it has
 * settled. Two latencies run through the checks: the dry path is 2047 samples late and the wet
 * path 2048, so a comparison with the input has to shift one side first. Partials are kept quiet,
 * because a loud one would meet the module's own level ceiling and spoil a comparison.
 */
#include "dsp/effects/filters/Spectral.h"

#include "dsp/host/Z5MidiEvent.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace SpectralTestHelpers {
constexpr std::size_t kSettle = 3 * 2048; // frames before the processors' output is steady

// Parameters are set as control values, not in Hz, so a frequency goes through the parameter
// type's own mapping first.
float valueOfHz(float hz)
{
    return Spectral::typeFrequency()->fromPlain(hz);
}
} // namespace SpectralTestHelpers

// The Hann-windowed level of `hz` in `x` after the settling frames, in dB.
double levelAt(const std::vector<float>& x, double rate, double hz)
{
    // The signal must be longer than kSettle (6144 frames), or the range would start past its end.
    const std::vector<float> steady(x.begin() + static_cast<std::ptrdiff_t>(SpectralTestHelpers::kSettle), x.end());
    // The tiny offset keeps the logarithm finite: a magnitude of zero reads as -600 dB instead of
    // minus infinity.
    return 20.0 * std::log10(windowedMagnitudeAt(steady, rate, hz) + 1e-30);
}

// Sums one sine per frequency, each at `level`, onto a silent signal. The peak can grow with the
// number of partials: five at 0.02 may reach 0.1.
ModulationSignal sines(const ModulationRig& rig, const std::vector<double>& hz, float level, double seconds)
{
    ModulationSignal s = rig.constant(0.0f, seconds);
    for (const double f : hz) {
        const ModulationSignal one = rig.sine(f, level, seconds);
        for (std::size_t i = 0; i < s.size(); ++i) {
            s.left[i] += one.left[i];
            s.right[i] += one.right[i];
        }
    }
    return s;
}

// The loop the harmonic distance replaces: every multiple from 2 up to the first at or above j.
float harmonicDistanceByLoop(float f, float j)
{
    // No multiple from 2 up is looked at when j lies at or below the fundamental itself; the
    // marker value stands for "no distance".
    if (j <= f)
        return SpectralOverlapFFT::kNoHarmonicDistance;
    float best = SpectralOverlapFFT::kNoHarmonicDistance;
    // The distance is taken before the exit test, so the first multiple at or above j still
    // counts. For f = 40.9 and j = 100, m = 2 gives 81.8 (18.2 away) and m = 3 gives 122.7 (22.7
    // away), then the loop stops with 18.2 as the nearer one. It needs a positive f, since
    // otherwise the multiples would not climb to j.
    for (int m = 2;; ++m) {
        best = std::min(best, std::fabs(static_cast<float>(m) * f - j));
        if (static_cast<float>(m) * f >= j)
            break;
    }
    return best;
}

} // namespace

TEST(Spectral, DefaultsKeepTheAudioBandAndDropDcAndTheBinsAbove20Kilohertz)
{
    ModulationRig rig;
    Spectral module(nullptr, &rig.info);
    module.prepare(&rig.info);
    // Quiet partials (a pure tone's bin power stays under the 0 dB ceiling below about −24 dBFS),
    // a DC offset and a partial above 20 kHz.
    const std::vector<double> probes = { 100.0, 1000.0, 5000.0, 15000.0 };
    // `probes` stays the list of partials expected to pass; 21 kHz is added to the input alone and
    // checked separately.
    std::vector<double> all = probes;
    all.push_back(21000.0);
    ModulationSignal input = sines(rig, all, 0.02f, 1.0);
    for (float& x : input.left)
        x += 0.02f;
    input.right = input.left;
    const ModulationSignal out = rig.render(module, input);
    // Cutting 2047 frames off the end of the input and off the start of the output leaves two
    // equally long signals that line up. The wet path's one further sample of delay does not
    // matter here, because levels are compared and not samples.
    const std::vector<float> delayedInput(input.left.begin(), input.left.end() - 2047);
    const std::vector<float> aligned(out.left.begin() + 2047, out.left.end());
    for (const double hz : probes)
        EXPECT_NEAR(levelAt(aligned, rig.rate(), hz), levelAt(delayedInput, rig.rate(), hz), 1.5) << hz;
    // Measured against the input at the same frequency, so the limit is an attenuation of at least
    // 30 dB and not an absolute level.
    EXPECT_LT(levelAt(aligned, rig.rate(), 21000.0), levelAt(delayedInput, rig.rate(), 21000.0) - 30.0);
    // The DC bin is removed; what the window spreads of it into the first bin (21.5 Hz, inside
    // the band) passes.
    double mean = 0.0;
    // An offset that passed untouched would leave a mean near 0.02; the limit of half of that is
    // 0.01.
    for (std::size_t i = SpectralTestHelpers::kSettle; i < aligned.size(); ++i)
        mean += aligned[i];
    mean /= static_cast<double>(aligned.size() - SpectralTestHelpers::kSettle);
    EXPECT_LT(std::fabs(mean), 0.5 * 0.02);
}

TEST(Spectral, MixZeroIsTheInputDelayedBy2047AndTheWetPathLagsOneSampleMore)
{
    ModulationRig rig;
    Spectral dryOnly(nullptr, &rig.info);
    dryOnly.setParameter(Spectral::kMix, 0.0f);
    dryOnly.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.3f, 0.5);
    const ModulationSignal out = rig.render(dryOnly, input);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Output frame 2047 is input frame 0, and the frames before it are exact zeros. The
        // comparison has no tolerance, so at mix 0 the dry path must be a pure delay without any
        // gain or rounding.
        const float expected = i >= 2047 ? input.left[i - 2047] : 0.0f;
        ASSERT_EQ(out.left[i], expected) << i;
    }
    std::int64_t size = 0;
    // The latency comes back as raw bytes with their size, so both are checked before four of them
    // are copied into an integer. It reads 2048 even at mix 0, where the output is just 2047 late:
    // the reported figure follows the wet path.
    const void* latency = dryOnly.getData(Spectral::kLatencyId, &size);
    ASSERT_NE(latency, nullptr);
    ASSERT_EQ(size, 4);
    std::int32_t value = 0;
    std::memcpy(&value, latency, sizeof value);
    EXPECT_EQ(value, 2048);
    // The owner's query answers the same at any rate.
    for (const float rate : { 44100.0f, 96000.0f })
        EXPECT_EQ(dryOnly.latencyFor(rate, [](int) { return 0.0f; }), 2048) << rate;

    // The wet path's impulse peaks 2048 samples late: one sample after the dry path.
    Spectral wetOnly(nullptr, &rig.info);
    wetOnly.prepare(&rig.info);
    ModulationSignal impulse = rig.constant(0.0f, 0.2);
    // The impulse sits away from the start, so a peak at frame 3048 can't be confused with
    // start-up output. Both channels get the same one.
    impulse.left[1000] = impulse.right[1000] = 0.05f;
    const ModulationSignal wet = rig.render(wetOnly, impulse);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < wet.size(); ++i)
        if (std::fabs(wet.left[i]) > std::fabs(wet.left[peak]))
            peak = i;
    EXPECT_EQ(peak, 1000u + 2048u);
}

TEST(Spectral, MixHalfwayTakesAQuarterOfTheWetAndThreeQuartersOfTheDry)
{
    ModulationRig rig;
    Spectral full(nullptr, &rig.info), half(nullptr, &rig.info);
    half.setParameter(Spectral::kMix, 0.5f);
    // The knob is not linear: a mix of 0.5 becomes a wet share of 0.25, which leaves 0.75 for the
    // dry signal.
    EXPECT_FLOAT_EQ(half.getMixTarget(), 0.25f);
    full.prepare(&rig.info);
    half.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.3f, 0.5);
    const ModulationSignal wet = rig.render(full, input);
    const ModulationSignal mixed = rig.render(half, input);
    // Starting at 2047 keeps the unsigned index i - 2047 from wrapping. The wet render already
    // contains its own delay and is read at i, while the dry part is rebuilt from the input 2047
    // frames earlier.
    for (std::size_t i = 2047; i < input.size(); ++i)
        ASSERT_NEAR(mixed.left[i], 0.25f * wet.left[i] + 0.75f * input.left[i - 2047], 1e-5f) << i;
}

TEST(Spectral, MinAboveMaxTurnsTheBandIntoABandReject)
{
    ModulationRig rig;
    Spectral module(nullptr, &rig.info);
    // With the minimum at 2000 Hz and the maximum at 500 Hz the limits are crossed, and what lies
    // between them is dropped: 1000 Hz goes, 200 Hz and 5000 Hz stay.
    module.setParameter(Spectral::kMinFreq, SpectralTestHelpers::valueOfHz(2000.0f));
    module.setParameter(Spectral::kMaxFreq, SpectralTestHelpers::valueOfHz(500.0f));
    module.prepare(&rig.info);
    const ModulationSignal input = sines(rig, { 200.0, 1000.0, 5000.0 }, 0.02f, 1.0);
    const ModulationSignal out = rig.render(module, input);
    // The three partials enter at the same amplitude, so one that is kept can serve as the
    // reference for the other two.
    const double kept = levelAt(out.left, rig.rate(), 200.0);
    EXPECT_NEAR(levelAt(out.left, rig.rate(), 5000.0), kept, 1.5);
    EXPECT_LT(levelAt(out.left, rig.rate(), 1000.0), kept - 40.0);
}

TEST(Spectral, AttackAndReleaseAtZeroLetTheGainsJump)
{
    // A floor at −60 dB closes the bins in silence; a tone then opens its bin.
    const auto onsetLevel = [](float attack) {
        ModulationRig rig;
        Spectral module(nullptr, &rig.info);
        module.setParameter(Spectral::kMinLev, Spectral::typeLevel()->fromPlain(-60.0f));
        module.setParameter(Spectral::kAttack, attack);
        module.prepare(&rig.info);
        // Half a second of silence comes first so that the bins are closed when the tone, appended
        // below, begins.
        ModulationSignal input = rig.constant(0.0f, 0.5);
        const ModulationSignal tone = rig.sine(1000.0, 0.05f, 0.5);
        input.left.insert(input.left.end(), tone.left.begin(), tone.left.end());
        input.right = input.left;
        const ModulationSignal out = rig.render(module, input);
        // Three hops after the tone's first full frame.
        const std::size_t from = rig.frames(0.5) + 2048 + 3 * 682;
        return rmsLinear(out.left, from, from + 682);
    };
    const double jump = onsetLevel(0.0f);
    const double slow = onsetLevel(Spectral::typeSeconds()->fromPlain(1.0f));
    // A sine of amplitude 0.05 has an RMS of about 0.0354, so the tone must already be at its full
    // level.
    EXPECT_NEAR(jump, 0.05 / std::sqrt(2.0), 0.01);
    EXPECT_LT(slow, 0.5 * jump);
}

TEST(Spectral, ASyncedQuarterRedrawsTheDropsOncePerBeat)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, 120.0);
    Spectral module(nullptr, &rig.info);
    module.setParameter(Spectral::kDissolve, 0.5f);
    module.setParameter(Spectral::kSync, 1.0f);
    // Step 3 is the division of one beat, which the next check confirms before the redraws are
    // counted.
    module.setParameter(Spectral::kRate, Spectral::typeDivisions()->fromStep(3));
    EXPECT_FLOAT_EQ(module.getDivisionBeats(), 1.0f);
    module.prepare(&rig.info);
    // At 120 BPM a beat lasts half a second, so 4.1 seconds are 8.2 beats. The extra 0.2 lets the
    // eighth beat pass clearly without reaching the ninth.
    rig.render(module, rig.noise(0.3f, 4.1), 0, true); // beats 1 to 8 pass
    EXPECT_EQ(module.getProcessor(0).getRedrawCount(), 8u);
    EXPECT_EQ(module.getProcessor(1).getRedrawCount(), 8u);
}

TEST(Spectral, ANoteOnInEitherFormSetsTheFundamentalAndNothingElseDoes)
{
    // `used` is what handleMidi must return, and `hz` is the fundamental both channels must hold
    // afterwards. For messages that are not used it is 220 Hz, the value of an instance that has
    // received no note.
    struct NoteCase {
        std::uint8_t bytes[3];
        bool used;
        float hz;
    };
    // Note 57 is 440 Hz here, so note 69, twelve semitones up, is 880 Hz. Note-ons come both as
    // the event code and as a MIDI status byte, where the low four bits are the channel: 0x93 must
    // work like 0x90. A note-on with velocity 0 counts as a note-off in MIDI and must leave the
    // fundamental alone.
    const NoteCase cases[] = {
        { { MidiEventCode::kNoteOn, 57, 100 }, true, 440.0f },
        { { 0x90, 57, 100 }, true, 440.0f },
        { { 0x93, 69, 1 }, true, 880.0f },
        { { MidiEventCode::kNoteOn, 69, 0 }, false, 220.0f },
        { { 0x90, 69, 0 }, false, 220.0f },
        { { MidiEventCode::kNoteOff, 69, 64 }, false, 220.0f },
        { { 0x80, 69, 64 }, false, 220.0f },
        { { 0xB0, 1, 64 }, false, 220.0f },
    };
    for (const NoteCase& c : cases) {
        // A new instance for each case keeps a note from an earlier case from hiding a message
        // that was wrongly ignored or used.
        Spectral module(nullptr, nullptr);
        EXPECT_EQ(module.handleMidi(c.bytes), c.used) << int(c.bytes[0]) << " " << int(c.bytes[1]);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(module.getProcessor(channel).fundamental, c.hz, 0.01f) << int(c.bytes[0]);
    }
}

TEST(Spectral, HarmonizeKeepsOnlyTheHarmonicsOfThePlayedNote)
{
    ModulationRig rig;
    Spectral module(nullptr, &rig.info);
    module.setParameter(Spectral::kHarmOn, 1.0f);
    module.setParameter(Spectral::kHarm, 0.8f);
    module.prepare(&rig.info);
    const std::uint8_t a3[3] = { MidiEventCode::kNoteOn, 57, 100 }; // 440 Hz
    module.handleMidi(a3);
    // 880 and 1320 Hz are the second and third multiples of 440. 1100 Hz is 2.5 times the
    // fundamental, 220 Hz from both neighbours and so as far from a harmonic as a partial between
    // them can be.
    const ModulationSignal out = rig.render(module, sines(rig, { 880.0, 1320.0, 1100.0 }, 0.02f, 1.0));
    const double harmonic = levelAt(out.left, rig.rate(), 1320.0);
    EXPECT_NEAR(levelAt(out.left, rig.rate(), 880.0), harmonic, 1.5);
    EXPECT_LT(levelAt(out.left, rig.rate(), 1100.0), harmonic - 30.0);
}

TEST(Spectral, TheHarmonicDistanceFromTheNearestMultiplesEqualsTheLoopOverAllOfThem)
{
    struct DistanceCase {
        float f;
        float j;
    };
    // The pairs cover j below and at the fundamental, j exactly on a multiple (81.8 is twice
    // 40.9), j between two multiples, and fundamentals below 1, where the loop runs long: 0.3
    // needs 6820 multiples to reach 2046.
    const DistanceCase cases[] = { { 40.9f, 2.0f },   { 40.9f, 40.9f },  { 40.9f, 60.0f },  { 40.9f, 81.8f },
                                   { 40.9f, 100.0f }, { 40.9f, 2046.0f }, { 0.74f, 2.0f },  { 0.74f, 1000.0f },
                                   { 0.3f, 2046.0f }, { 1.48f, 513.0f },  { 700.0f, 1500.0f }, { 3.0f, 6.0f } };
    for (const DistanceCase& c : cases)
        EXPECT_FLOAT_EQ(SpectralOverlapFFT::harmonicDistance(c.f, c.j), harmonicDistanceByLoop(c.f, c.j))
            << c.f << " " << c.j;
}

TEST(Spectral, StereoDelinkScattersTheChannelsApartAboveItsStartOnly)
{
    ModulationRig rig;
    Spectral linked(nullptr, &rig.info), delinked(nullptr, &rig.info);
    delinked.setParameter(Spectral::kStereo, 1.0f);
    delinked.setParameter(Spectral::kStereoLP, SpectralTestHelpers::valueOfHz(2000.0f));
    linked.prepare(&rig.info);
    delinked.prepare(&rig.info);
    // One partial lies below the 2000 Hz start and one above it, so a single render shows both
    // sides.
    const ModulationSignal input = sines(rig, { 300.0, 6000.0 }, 0.02f, 1.0);
    const ModulationSignal same = rig.render(linked, input);
    EXPECT_EQ(same.channelDifference(), 0.0f);
    const ModulationSignal apart = rig.render(delinked, input);
    // Below the start both channels carry the same 300 Hz; above it they differ.
    std::vector<float> difference(apart.size());
    // Subtracting the channels cancels what they share, so what remains at a frequency measures
    // how far they have parted there.
    for (std::size_t i = 0; i < apart.size(); ++i)
        difference[i] = apart.left[i] - apart.right[i];
    EXPECT_LT(levelAt(difference, rig.rate(), 300.0), levelAt(apart.left, rig.rate(), 300.0) - 40.0);
    EXPECT_GT(levelAt(difference, rig.rate(), 6000.0), levelAt(apart.left, rig.rate(), 6000.0) - 10.0);
    // Every instance scatters by the same table.
    Spectral other(nullptr, nullptr);
    // `other` was neither prepared nor rendered, so its table must be complete after construction
    // and match, bit for bit, that of an instance already in use.
    EXPECT_EQ(std::memcmp(other.getPhaseTable(0), delinked.getPhaseTable(0), 2048 * sizeof(float)), 0);
    // The two channels need different tables; equal ones would move both phases alike and leave no
    // stereo difference.
    EXPECT_NE(std::memcmp(other.getPhaseTable(0), other.getPhaseTable(1), 2048 * sizeof(float)), 0);
}
