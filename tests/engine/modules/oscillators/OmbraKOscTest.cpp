/*
 * Checks a four-lane oscillator whose lanes each have a shape, level, transpose, fine tune, pulse
 * width and phase. Parameters set on the module reach its voices as ratios, widths and phases, and
 * the tests read those fields or analyse the rendered sound. The same lane settings also feed
 * waveform drawings, which are redrawn when a version counter moves. The last test pins both sound
 * and drawing to stored results, so a change in the arithmetic of either shows up there.
 */
#include "engine/modules/oscillators/OmbraKOsc.h"

#include "framework/voices/TuningScale.h"
#include "tests/engine/modules/oscillators/OmbraKStoredRender.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/StoredRenders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::OmbraKOsc;
using Bank = Ysk::Z5M::AnalogOscillatorBank;

namespace {
namespace OmbraKOscTestHelpers {
constexpr double kRate = 48000.0;
} // namespace OmbraKOscTestHelpers
// At 48 kHz this gives bins about 1.46 Hz wide, finer than the 2.2 Hz allowed around 440 Hz.
constexpr std::size_t kPitchWindow = 32768;

class OmbraKOscTest : public SingletonFixture {
protected:
    OmbraKOsc::Voice* play(std::uint8_t note) { return startNote<OmbraKOsc::Voice>(*osc, note); }
    void set(int index, float value) { setModuleParameter(*osc, index, value); }

    // Must stay ahead of the module, whose initializer uses it.
    RatedInstrument rig { static_cast<float>(OmbraKOscTestHelpers::kRate) };
    ModuleHandle<OmbraKOsc> osc = makeOscillator<OmbraKOsc>(rig, "ombra");
};

// The triangle of the reference shapes: 4|p − 0.5| − 1 away from the corners.
double rampAt(double p, double t)
{
    // Gives a ramp from -1 to 1 over the phase p, where t is the phase step per point. Within one
    // step of the wrap, e picks the side and a squared term rounds the jump, so the value passes
    // through 0 there. With t = 0.02, p = 0 gives 0, p = 0.01 gives -0.73 and p = 0.02 is back on
    // the line at -0.96.
    const double e = p < t ? -1.0 : (p > 1.0 - t ? 1.0 : 0.0);
    const double u = (p - (1.0 + e) / 2.0) / t + e;
    return 2.0 * p - 1.0 - e * u * u;
}

} // namespace

TEST_F(OmbraKOscTest, HasTheBaseParametersThenSixGroupsOfFourWithTheirNamesAndDefaults)
{
    ASSERT_EQ(osc->getNumParameters(), 35);
    EXPECT_EQ(osc->getParameterCount(), 35u);
    EXPECT_EQ(osc->getParameterName(3), "Level");
    EXPECT_EQ(osc->getParameterName(10), "Keytrack hi");
    const char* const names[] = { "Shape1",     "Shape2",     "Shap3",      "Shape4",     "Level1", "Level2",
                                  "Level3",     "Level4",     "Transpose1", "Transpose2", "Transpose3",
                                  "Transpose4", "Fine1",      "Fine2",      "Fine3",      "Fine4",  "PW1",
                                  "PW2",        "PW3",        "PW4",        "Phase1",     "Phase2", "Phase3",
                                  "Phase4" };
    for (int i = 11; i < 35; ++i) {
        EXPECT_EQ(osc->getParameterName(i), names[i - 11]) << i;
        // Only the first lane's level starts at 1 and the other levels at 0, so a new module
        // sounds one lane. Shapes start at 0, and everything from Transpose1 on starts at its
        // middle.
        const float expected = i < 15 ? 0.0f : (i == 15 ? 1.0f : (i < 19 ? 0.0f : 0.5f));
        EXPECT_EQ(osc->getParameterDefault(i), expected) << i;
        EXPECT_EQ(osc->getParameter(i), expected) << i;
        // Indices 19 to 26 are the transpose and fine groups, whose middle value means no change.
        EXPECT_EQ(osc->isParameterBipolar(i), i >= 19 && i <= 26) << i;
    }
    EXPECT_TRUE(osc->isParameterBipolar(4)) << "the base's Pan stays bipolar";
}

TEST_F(OmbraKOscTest, ShowsShapesSemitonesCentsAndPercentages)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Six shapes are spread over 0 to 1, and values outside stay at the first or last. Transpose
    // runs over 48 semitones and fine over 200 cents, both centred on 0.5.
    const Case cases[] = {
        { 11, 0.0f, "Triangle" },  { 12, 0.2f, "Fat Triangle" }, { 13, 0.4f, "Half Tri/Saw" }, { 14, 0.6f, "Ramp" },
        { 11, 0.8f, "Saw" },       { 11, 1.0f, "Pulse" },        { 11, 1.5f, "Pulse" },        { 11, -0.5f, "Triangle" },
        { 11, 1e30f, "Pulse" },    { 19, 0.0f, "-24" },          { 20, 0.5f, "0" },            { 22, 1.0f, "24" },
        { 23, 0.0f, "-100" },      { 26, 1.0f, "100" },          { 24, 0.5f, "0" },            { 15, 0.5f, "50 %" },
        { 27, 0.5f, "50 %" },      { 31, 0.5f, "50 %" },         { 34, 1.0f, "100 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(OmbraKOscTest, VoiceMapsTransposeFineAndWidthPerLane)
{
    set(19, 0.0f);
    set(20, 1.0f);
    set(25, 0.0f);
    set(26, 1.0f);
    set(27, 0.0f);
    set(28, 1.0f);
    OmbraKOsc::Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(voice) % 32, 0u) << "pool voices are allocated aligned";
    // Transpose 0 is -24 semitones, two octaves down, hence 2^-2 = 0.25. Its other end gives 2^2 =
    // 4.
    EXPECT_NEAR(voice->laneRatio[0], 0.25f, 1e-6);
    EXPECT_NEAR(voice->laneRatio[1], 4.0f, 1e-5);
    // Lanes 3 and 4 have only their fine tune moved, by 100 cents down and up, which is one
    // semitone each way.
    EXPECT_NEAR(voice->laneRatio[2], std::pow(2.0, -1.0 / 12.0), 1e-5);
    EXPECT_NEAR(voice->laneRatio[3], std::pow(2.0, 1.0 / 12.0), 1e-5);
    // The ends of the width range stop short of 0 and 1, where a pulse would have no second edge
    // and turn into a constant.
    EXPECT_NEAR(voice->pulseWidthTarget[0], 0.05f, 1e-6);
    EXPECT_NEAR(voice->pulseWidthTarget[1], 0.95f, 1e-6);

    // Cleared by hand, so that finding it set again below proves the parameter change did it.
    voice->pitchDirty = false;
    set(19, 0.75f);
    // 0.75 is 0.75 * 48 - 24 = 12 semitones, so the ratio doubles.
    EXPECT_NEAR(voice->laneRatio[0], 2.0f, 1e-5) << "a change during the note reaches the voice";
    EXPECT_TRUE(voice->pitchDirty) << "and asks for the frequency again";
}

TEST_F(OmbraKOscTest, ANewModulePlaysOneTriangleAtTheNotesPitch)
{
    ASSERT_EQ(osc->getSampleRate(), static_cast<float>(OmbraKOscTestHelpers::kRate));
    OmbraKOsc::Voice* voice = play(69);
    ASSERT_NE(voice, nullptr);
    const StereoRender out = renderVoice(*voice, kPitchWindow);
    // Half a percent of 440 Hz is 2.2 Hz, a little more than one bin.
    EXPECT_NEAR(peakFrequency(out.left, OmbraKOscTestHelpers::kRate, kPitchWindow), 440.0, 440.0 * 0.005);

    // A triangle: odd harmonics only, the third at 1/9 of the fundamental.
    const std::vector<double> spectrum = powerSpectrum(out.left, 0, kPitchWindow);
    const double fundamental = bandLevelDb(spectrum, OmbraKOscTestHelpers::kRate, 430.0, 450.0);
    // One ninth in amplitude is about -19.1 dB, measured at 1320 Hz.
    EXPECT_NEAR(bandLevelDb(spectrum, OmbraKOscTestHelpers::kRate, 1310.0, 1330.0) - fundamental, 20.0 * std::log10(1.0 / 9.0), 1.0);
    // The second harmonic at 880 Hz has to be practically absent, which tells a triangle from a
    // saw.
    EXPECT_LT(bandLevelDb(spectrum, OmbraKOscTestHelpers::kRate, 870.0, 890.0) - fundamental, -60.0);
    EXPECT_EQ(out.left, out.right) << "centred pan";

    set(19, 0.75f);
    OmbraKOsc::Voice* higher = play(69);
    ASSERT_NE(higher, nullptr);
    EXPECT_NEAR(peakFrequency(renderVoice(*higher, kPitchWindow).left, OmbraKOscTestHelpers::kRate, kPitchWindow), 880.0, 880.0 * 0.005);
}

TEST_F(OmbraKOscTest, ALaneAboveHalfTheRateStepsByHalfAPeriodAndStaysFinite)
{
    set(19, 1.0f);
    OmbraKOsc::Voice* voice = play(127);
    ASSERT_NE(voice, nullptr);
    // Note 127 two octaves up is about 50 kHz, an increment near 1.05. The field holds the
    // uncapped value, so the limit must act later, while rendering.
    ASSERT_GT(voice->phaseIncrement[0], 0.5f);
    // One sample is rendered first, so that the lane's starting phase is already applied when the
    // phase is read.
    renderVoice(*voice, 1);
    const float before = voice->bank.phase[0];
    const StereoRender out = renderVoice(*voice, 4801);
    // An odd number of half-period steps ends half a period away: 4801 * 0.5 = 2400.5. Adding 2
    // keeps the argument of fmod positive when the phase has wrapped.
    EXPECT_NEAR(std::fmod(voice->bank.phase[0] - before + 2.0f, 1.0f), 0.5f, 1e-4);
    EXPECT_TRUE(allFiniteAndNormal(out.left));
}

TEST_F(OmbraKOscTest, RaisingAPhaseDuringANoteAdvancesThatLaneByTheChangeAtTheNextBlock)
{
    OmbraKOsc::Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // Gets past the start of the note, where the initial phases are applied, so the later jump
    // comes from the parameter change alone.
    renderVoice(*voice, 100);
    const auto phases = voice->bank.phase;
    const auto steps = voice->phaseIncrement;
    set(31, 0.75f);
    renderVoice(*voice, 1);
    // After one sample the lane has moved by its normal step plus 0.75 - 0.5 = 0.25. The step is
    // subtracted to leave the change.
    EXPECT_NEAR(std::fmod(voice->bank.phase[0] - phases[0] - steps[0] + 2.0f, 1.0f), 0.25f, 1e-5);
    for (int lane = 1; lane < 4; ++lane)
        EXPECT_NEAR(std::fmod(voice->bank.phase[lane] - phases[lane] - steps[lane] + 2.0f, 1.0f), 0.0f, 1e-5) << lane;
}

TEST_F(OmbraKOscTest, AVoiceStartsEachLaneAtItsPhaseAndASawAQuarterLater)
{
    set(12, 0.8f); // lane 2 a saw
    set(15, 1.0f);
    set(32, 0.3f);
    OmbraKOsc::Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->bank.waveform[1], Bank::kSaw);
    // Before the first render the phase holds just the saw's quarter period. The phase parameter
    // is not in it yet.
    EXPECT_NEAR(voice->bank.phase[1], 0.25f, 1e-6);
    renderVoice(*voice, 1);
    // The first sample adds the parameter and one step: 0.25 + 0.3 plus the increment. The
    // triangle in lane 1 has no quarter and starts from its default 0.5.
    EXPECT_NEAR(voice->bank.phase[1], 0.25f + 0.3f + voice->phaseIncrement[1], 1e-5);
    EXPECT_NEAR(voice->bank.phase[0], 0.5f + voice->phaseIncrement[0], 1e-5);
}

TEST_F(OmbraKOscTest, TheVoiceAddsIntoWhatTheBuffersHold)
{
    set(12, 0.2f);
    set(16, 0.7f);
    // A second module with the same settings gives a voice in the same starting state, so the two
    // renders can be compared sample by sample.
    ModuleHandle<OmbraKOsc> twin = makeOscillator<OmbraKOsc>(rig, "twin");
    setModuleParameter(*twin, 12, 0.2f);
    setModuleParameter(*twin, 16, 0.7f);
    OmbraKOsc::Voice* a = play(57);
    auto* b = startNote<OmbraKOsc::Voice>(*twin, 57);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const StereoRender plain = renderVoice(*a, 2000);
    // These buffers start at 0.25 instead of silence. A voice that overwrote them would miss the
    // expected offset by that amount.
    const StereoRender added = renderVoice(*b, 2000, 512, 0.25f);
    for (std::size_t i = 0; i < plain.left.size(); ++i) {
        ASSERT_NEAR(added.left[i] - 0.25f, plain.left[i], 1e-6) << i;
        ASSERT_NEAR(added.right[i] - 0.25f, plain.right[i], 1e-6) << i;
    }
    // Guards against two silent renders passing the comparison.
    EXPECT_GT(*std::max_element(plain.left.begin(), plain.left.end()), 0.1f);
}

TEST_F(OmbraKOscTest, WaveformVersionMovesOnShapeWidthAndPhaseOnly)
{
    struct Case {
        int index;
        bool moves;
    };
    // Takes the first and last index of each group, so a range test that is off by one at either
    // end is caught, plus one base parameter.
    const Case cases[] = { { 11, true },  { 14, true },  { 15, false }, { 18, false }, { 19, false }, { 22, false },
                           { 23, false }, { 26, false }, { 27, true },  { 30, true },  { 31, true },  { 34, true },
                           { 3, false } };
    EXPECT_EQ(osc->getWaveformVersion(), 1u);
    for (const auto& c : cases) {
        const std::uint32_t before = osc->getWaveformVersion();
        // Level, transpose and fine changes must leave the counter alone, because drawings ignore
        // them.
        osc->setParameter(c.index, 0.3f);
        EXPECT_EQ(osc->getWaveformVersion(), before + (c.moves ? 1u : 0u)) << c.index;
    }
}

TEST_F(OmbraKOscTest, ProvidersDrawTheirLaneUnmodulatedAndRedrawOnANewVersion)
{
    EXPECT_EQ(osc->getNumWaveforms(), 4);
    EXPECT_EQ(osc->getName(0), osc->getInstanceName());
    // Asking for no points still returns a provider, one that holds no samples.
    auto empty = osc->getWaveformProvider(0, 0, 1.0f);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getNumSamples(), 0u);

    // Lane 2 a ramp starting at 0.6, pitched and levelled away: none of that is drawn.
    osc->setParameter(12, 0.6f);
    osc->setParameter(16, 0.0f);
    osc->setParameter(20, 1.0f);
    osc->setParameter(24, 0.9f);
    osc->setParameter(32, 0.6f);
    constexpr std::size_t kPoints = 200;
    constexpr float kCycles = 2.0f;
    auto provider = osc->getWaveformProvider(1, kPoints, kCycles);
    ASSERT_EQ(provider->getNumSamples(), kPoints);
    // Each point advances 2 * 2 / 200 = 0.02 of a period, so the drawing spans four periods.
    const double t = 2.0 * kCycles / kPoints;
    for (std::size_t n = 0; n < kPoints; ++n) {
        const double p = std::fmod(0.6 + t * static_cast<double>(n), 1.0);
        EXPECT_NEAR(provider->getSample(n), rampAt(p, t), 2e-3) << n;
    }

    int changes = 0;
    provider->onChange = [&changes](Vudarar::SampleProvider*) { ++changes; };
    // Offering the version already drawn must report no change and cause no redraw.
    EXPECT_FALSE(provider->setDataVersion(static_cast<std::int32_t>(osc->getWaveformVersion())));
    osc->setParameter(12, 0.8f); // now a saw, a quarter later
    EXPECT_TRUE(provider->setDataVersion(static_cast<std::int32_t>(osc->getWaveformVersion())));
    EXPECT_EQ(changes, 1);
    for (std::size_t n = 0; n < kPoints; ++n) {
        // The saw starts a quarter period later, at 0.6 + 0.25 = 0.85, and falls where the ramp
        // rises, hence the minus sign.
        const double p = std::fmod(0.85 + t * static_cast<double>(n), 1.0);
        EXPECT_NEAR(provider->getSample(n), -rampAt(p, t), 2e-3) << n;
    }

    // Few points for many cycles hold the step at half a period.
    auto coarse = osc->getWaveformProvider(0, 4, 100.0f);
    // The step would be 2 * 100 / 4 = 50 periods. Held at one half, every second point lands on
    // the same phase.
    EXPECT_NEAR(coarse->getSample(0), coarse->getSample(2), 1e-6);
}

TEST_F(OmbraKOscTest, RenderingAndParameterChangesAllocateNothingOnceVoicesRun)
{
    std::vector<OmbraKOsc::Voice*> voices;
    for (std::uint8_t note = 40; note < 48; ++note)
        voices.push_back(play(note));
    std::vector<float> left(512), right(512);
    std::array<float*, 2> channels { left.data(), right.data() };
    // Opened once voices and buffers are in place, so the count covers just the loop.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 1000; ++block) {
        // Voices add into the buffers, so without clearing the sum would grow from block to block.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // Walks through the pulse widths and phases, while the modulation below visits all 24 lane
        // parameters.
        osc->setParameter(27 + block % 8, static_cast<float>(block % 5) / 4.0f);
        for (OmbraKOsc::Voice* voice : voices) {
            voice->setModulationValue(11 + block % 24, static_cast<float>(block % 7) / 6.0f);
            voice->setPitch(voice->getNote(), static_cast<float>(voice->getNote()));
            voice->render(nullptr, channels.data(), 0, 512);
        }
        osc->processControlRate();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // The buffer holds the last block, the sum of the eight voices after all the changes.
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(OmbraKOscTest, RendersAndDrawsSampleIdenticallyToTheStoredRenders)
{
    // Lanes at four pitches, widths and levels; each case sets the four shapes.
    const float transposes[] = { 0.5f, 0.75f, 0.7f, 0.3f };
    const float widths[] = { 0.3f, 0.5f, 0.7f, 0.9f };
    const float levels[] = { 1.0f, 0.5f, 0.25f, 0.125f };
    // Each lane gets different settings, so swapped or mixed-up lanes would alter the result. Fine
    // rises by 0.1 per lane, that is by 20 cents.
    for (int lane = 0; lane < OmbraKOsc::kNumLanes; ++lane) {
        set(OmbraKOsc::kFirstTranspose + lane, transposes[lane]);
        set(OmbraKOsc::kFirstFine + lane, 0.5f + 0.1f * static_cast<float>(lane));
        set(OmbraKOsc::kFirstPulseWidth + lane, widths[lane]);
        set(OmbraKOsc::kFirstLevel + lane, levels[lane]);
    }
    for (const StoredRender& stored : kStoredRenders) {
        // Shapes are set before the note starts because a lane's starting phase depends on its
        // shape.
        for (int lane = 0; lane < OmbraKOsc::kNumLanes; ++lane)
            set(OmbraKOsc::kFirstShape + lane, stored.shapes[lane]);
        OmbraKOsc::Voice* voice = play(stored.note);
        ASSERT_NE(voice, nullptr);
        // Length and block size come from the stored data, so the render is repeated under the
        // same conditions.
        const StereoRender out = renderVoice(*voice, kStoredRenderLength, kStoredRenderBlock);
        std::vector<float> drawn(kStoredDrawingLength);
        osc->drawWaveform(stored.drawnLane, kStoredDrawingCycles, drawn);
        const std::string label = "note " + std::to_string(stored.note) + ", shapes " +
            std::to_string(stored.shapes[0]) + " " + std::to_string(stored.shapes[1]) + " " +
            std::to_string(stored.shapes[2]) + " " + std::to_string(stored.shapes[3]);
        // The probes are compared exactly and name the sample that differs, which a fingerprint of
        // the whole buffer cannot do.
        for (std::size_t i = 0; i < kStoredProbes; ++i)
            EXPECT_EQ(out.left[i * kStoredProbeSpacing], stored.probes[i])
                << label << ", sample " << i * kStoredProbeSpacing;
        EXPECT_EQ(fingerprintOf(out.left), stored.renderFingerprint) << label;
        // The right channel is held to the fingerprint of the left, so centred pan must give
        // bit-identical channels.
        EXPECT_EQ(fingerprintOf(out.right), stored.renderFingerprint) << label << ": centred pan";
        EXPECT_EQ(fingerprintOf(drawn), stored.drawingFingerprint) << label << ", lane " << stored.drawnLane;
    }
}
