/*
 * Checks a noise voice from its parameters down to its rendered samples: the displayed texts, the
 * pitch-driven noise clock, the cutoff, saved settings, denormals, allocations and random streams.
 * The fixture sets parameters on one module, starts voices on it and then either reads voice
 * fields directly or measures the rendered buffers. Settings made before a note shape the whole
 * render, while those made afterwards must reach the running voice. The spectrum and smoothing
 * tests render through one helper that stops its note before returning, so successive renders on
 * the same module can be compared.
 */
#include "engine/modules/oscillators/NoiseOsc.h"

#include "framework/voices/InstanceRandom.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::NoiseOsc;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

class NoiseOscTest : public SingletonFixture {
protected:
    explicit NoiseOscTest(float rate = static_cast<float>(kRate)) : rig(rate) {}

    NoiseOsc::Voice* play(std::uint8_t note) { return startNote<NoiseOsc::Voice>(*osc, note); }
    void set(int index, float value) { setModuleParameter(*osc, index, value); }

    // Declared before the module because the module's initializer takes the rig. Members are built
    // in this order and destroyed in reverse, so the rig outlives the module.
    RatedInstrument rig;
    ModuleHandle<NoiseOsc> osc = makeOscillator<NoiseOsc>(rig, "noise");
};

class NoiseOscAtSixteenKilohertz : public NoiseOscTest {
protected:
    NoiseOscAtSixteenKilohertz() : NoiseOscTest(16000.0f) {}
};

// The left channel of `seconds` of one note.
std::vector<float> renderNote(NoiseOsc& module, std::uint8_t note, double seconds)
{
    // A null voice is reported with EXPECT and an early return, because gtest's ASSERT macros need
    // a function returning void. Callers then get an empty vector.
    auto* voice = startNote<NoiseOsc::Voice>(module, note);
    EXPECT_NE(voice, nullptr);
    if (voice == nullptr)
        return {};
    // The length is counted at kRate whatever rate the rig has, so 0.5 means 24000 frames.
    std::vector<float> left = renderVoice(*voice, static_cast<std::size_t>(seconds * kRate)).left;
    module.stopAllVoices(true);
    return left;
}

} // namespace

TEST_F(NoiseOscTest, HasTypeSmoothAndCutoffAfterTheBaseParameters)
{
    ASSERT_EQ(osc->getNumParameters(), 14);
    const char* const names[] = { "Type", "Smooth", "Cutoff" };
    const float defaults[] = { 0.0f, 0.0f, 1.0f };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(osc->getParameterName(11 + i), names[i]);
        EXPECT_EQ(osc->getParameterDefault(11 + i), defaults[i]);
        EXPECT_FALSE(osc->isParameterBipolar(11 + i));
    }
    EXPECT_EQ(osc->getParameterName(2), "Fadein");
}

TEST_F(NoiseOscTest, ShowsTypeNamesSwitchAndCutoffFrequency)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Type changes at 0.5 and 1.0, and values outside the range stay at the nearest end, even
    // 1e30. Cutoff follows a square law: 0.5 gives 1000 + 0.25 * 21000 = 6250 Hz.
    const Case cases[] = {
        { 11, 0.0f, "White" },    { 11, 0.49f, "White" }, { 11, 0.5f, "Pink" },       { 11, 0.99f, "Pink" },
        { 11, 1.0f, "Brown" },    { 11, 1.5f, "Brown" },  { 11, -0.5f, "White" },      { 11, 1e30f, "Brown" },
        { 12, 0.5f, "OFF" },      { 12, 0.51f, "ON" },    { 13, 0.0f, "1.00 kHz" },    { 13, 0.5f, "6.25 kHz" },
        { 13, 1.0f, "22.00 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;

    // The display reads the settings on each call, so a new lower limit shows without touching the
    // parameter.
    osc->getNoiseSettings().minCutoff = 100.0f;
    EXPECT_EQ(osc->getParameterDisplay(13, 0.0f), "100 Hz");
}

TEST_F(NoiseOscAtSixteenKilohertz, ACutoffAboveTheFilterRatesLimitIsClamped)
{
    ASSERT_EQ(osc->getSampleRate(), 16000.0f);
    NoiseOsc::Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // The default cutoff of 22 kHz gives 22000 * 0.5 / 16000 = 0.6875, past the pole of the
    // tangent at 0.5, where the coefficient would turn negative. Holding the ratio at 0.4999 keeps
    // it positive.
    EXPECT_FLOAT_EQ(voice->filter.coefficient, static_cast<float>(std::tan(0.4999 * kPi)));
    set(13, 0.0f);
    // At 1 kHz the ratio is 0.03125, far below the limit, so the change reaches the sounding voice
    // unclamped.
    EXPECT_FLOAT_EQ(voice->filter.coefficient, static_cast<float>(std::tan(kPi * 1000.0 * 0.5 / 16000.0)));
}

TEST_F(NoiseOscTest, TheNoiseClockFollowsThePitchUpToOneValuePerSample)
{
    NoiseOsc::Voice* voice = play(69);
    ASSERT_NE(voice, nullptr);
    // Note 69 is 440 Hz, so the increment is about 0.00458, half the cycles per sample.
    EXPECT_NEAR(voice->noiseIncrement, 440.0 * 0.5 / kRate, 1e-7);

    set(7, 1.0f); // four octaves of pitch shift on the highest note
    voice->setPitch(127, 127.0f);
    // Note 127 is about 12544 Hz. Raised by four octaves it would give an increment near 2.09, so
    // the exact 0.5 shows the cap at work.
    EXPECT_EQ(voice->noiseIncrement, 0.5f);
}

TEST_F(NoiseOscTest, SmoothRampsBetweenNoiseValuesWhereOffSteps)
{
    // An open filter and a slow clock: the output is the filter input.
    for (bool smooth : { false, true }) {
        set(12, smooth ? 1.0f : 0.0f);
        // Note 24 is about 32.7 Hz, so one noise value lasts over a thousand samples. A ramp
        // spreads its change over that time, while a held value changes at once and then rests.
        const std::vector<float> out = renderNote(*osc, 24, 0.5);
        ASSERT_FALSE(out.empty());
        double largestJump = 0.0;
        std::size_t flat = 0;
        std::size_t moving = 0;
        for (std::size_t i = 1; i < out.size(); ++i) {
            const double jump = std::fabs(static_cast<double>(out[i]) - out[i - 1]);
            largestJump = std::max(largestJump, jump);
            // The two thresholds differ on purpose: a change below 1e-4 still counts as flat,
            // which leaves room for the filter settling after a step, while anything above 1e-6
            // counts as movement.
            flat += jump < 1e-4 ? 1 : 0;
            moving += jump > 1e-6 ? 1 : 0;
        }
        if (smooth) {
            EXPECT_LT(largestJump, 0.01) << "a ramp over one clock period has no steps";
            EXPECT_GT(moving, out.size() * 9 / 10) << "and keeps moving";
        } else {
            EXPECT_GT(largestJump, 0.05) << "held values step";
            EXPECT_GT(flat, out.size() * 9 / 10) << "and hold between steps";
        }
    }
}

TEST_F(NoiseOscTest, ANoteOnRestartsTheNoiseButNotTheFilter)
{
    set(11, 1.0f); // brown, with state of its own
    set(13, 0.0f);
    NoiseOsc::Voice* voice = play(100);
    ASSERT_NE(voice, nullptr);
    renderVoice(*voice, 1000);
    // Both states must be nonzero first, or the checks after the note-on would prove nothing about
    // what was cleared and what was kept.
    ASSERT_NE(voice->noise.red, 0.0f);
    ASSERT_NE(voice->filter.state, 0.0f);
    const float filterState = voice->filter.state;
    const float filterOut = voice->filter.output;

    // Called on the running voice itself, so its state is still that of the note before.
    voice->noteOn(0, 100, 90);
    EXPECT_EQ(voice->noise.red, 0.0f);
    EXPECT_EQ(voice->current, 0.0f);
    EXPECT_EQ(voice->previous, 0.0f);
    EXPECT_EQ(voice->noisePhase, 0.0f);
    // The zero increment goes with the dirty flag below: the old pitch is dropped and has to be
    // worked out again.
    EXPECT_EQ(voice->noiseIncrement, 0.0f);
    EXPECT_TRUE(voice->pitchDirty);
    // The filter's memory is compared exactly, since the note-on must not touch it.
    EXPECT_EQ(voice->filter.state, filterState);
    EXPECT_EQ(voice->filter.output, filterOut);
}

TEST_F(NoiseOscTest, SettingsReadDefaultsForMissingOrNonNumericKeysAndRoundTripInPluginSettings)
{
    auto& settings = osc->getNoiseSettings();
    // An odd value is put in first, so that the missing key is seen to restore 1000 and not merely
    // to leave the field alone.
    settings.minCutoff = 5.0f;
    EXPECT_TRUE(settings.setState(parseJson(R"({"maxCutoff": 15000})")));
    EXPECT_EQ(settings.minCutoff, 1000.0f);
    EXPECT_EQ(settings.maxCutoff, 15000.0f);
    EXPECT_TRUE(settings.setState(parseJson(R"({"maxCutoff": 1e300, "minCutoff": -1e300})")));
    EXPECT_EQ(settings.maxCutoff, 22000.0f) << "a number beyond a float keeps the default";
    EXPECT_EQ(settings.minCutoff, 1000.0f);
    // One bad key must neither throw nor stop the other from being read: the text falls back to
    // 22000 while 200 is taken.
    EXPECT_NO_THROW(EXPECT_TRUE(settings.setState(parseJson(R"({"maxCutoff": "abc", "minCutoff": 200})"))));
    EXPECT_EQ(settings.maxCutoff, 22000.0f);
    EXPECT_EQ(settings.minCutoff, 200.0f);

    picojson::value first;
    osc->getProgramState(first, true);
    // This refers into `first`, which must stay alive and unchanged until the last comparison.
    const picojson::value& saved = first.get<picojson::object>().at("pluginSettings");
    ASSERT_TRUE(saved.is<picojson::object>());
    EXPECT_EQ(saved.get<picojson::object>().count("minCutoff"), 1u);
    EXPECT_EQ(saved.get<picojson::object>().count("maxCutoff"), 1u);
    EXPECT_EQ(saved.get<picojson::object>().count("maxPortaTime"), 1u) << "beside the base's keys";

    ModuleHandle<NoiseOsc> copy = makeOscillator<NoiseOsc>(rig, "copy");
    ASSERT_TRUE(copy->setProgramStateFromJson(first, true));
    // A new module would have 1000 here, so 200 can only come from the loaded state.
    EXPECT_EQ(copy->getNoiseSettings().minCutoff, 200.0f);
    picojson::value second;
    copy->getProgramState(second, true);
    EXPECT_EQ(second.get<picojson::object>().at("pluginSettings").serialize(), saved.serialize());
}

TEST_F(NoiseOscTest, TheSpectrumFollowsTheCutoff)
{
    // At 48 kHz a window of 4096 gives bins about 11.7 Hz wide, and 4.5 seconds fill some 52
    // windows end to end, enough to average out much of the noise's scatter.
    constexpr std::size_t kWindow = 4096;
    constexpr double kSeconds = 4.5;
    set(13, 0.0f);
    const std::vector<double> low = welchSpectrum(renderNote(*osc, 127, kSeconds), kWindow);
    set(13, 1.0f);
    const std::vector<double> open = welchSpectrum(renderNote(*osc, 127, kSeconds), kWindow);

    // The band well below the 1 kHz cutoff stands for the unfiltered level.
    const double reference = bandLevelDb(low, kRate, 100.0, 300.0);
    double corner = 0.0;
    // Looks for the first band, 5 percent to either side, that lies 3 dB down. If none does, the
    // corner stays 0 and the check below fails.
    for (double f = 300.0; f < 5000.0; f += 5.0) {
        if (bandLevelDb(low, kRate, f * 0.95, f * 1.05) < reference - 3.0) {
            corner = f;
            break;
        }
    }
    EXPECT_NEAR(corner, 1000.0, 100.0);
    // Subtracting two renders of the same note cancels the noise's own slope and leaves the
    // filter's effect. From 1 to 8 kHz is three octaves, so even 6 dB per octave would give about
    // 18 dB.
    const double drop = bandLevelDb(open, kRate, 7600.0, 8400.0) - bandLevelDb(low, kRate, 7600.0, 8400.0);
    EXPECT_GE(drop, 12.0);
    RecordProperty("corner_hz", std::to_string(corner));
    RecordProperty("drop_at_8khz_db", std::to_string(drop));
}

TEST_F(NoiseOscTest, TenSecondsAtExtremeSettingsStayFiniteAndFreeOfDenormals)
{
    struct Case {
        float type;
        float smooth;
        float cutoff;
        std::uint8_t note;
    };
    // Combines the lowest and highest notes with both ends of the cutoff, and includes a type
    // value past the top of its range.
    const Case cases[] = { { 0.0f, 0.0f, 1.0f, 127 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 1.0f, 1.0f, 127 },
                           { 1.5f, 0.0f, 0.0f, 60 } };
    for (const auto& c : cases) {
        set(11, c.type);
        set(12, c.smooth);
        set(13, c.cutoff);
        const std::vector<float> out = renderNote(*osc, c.note, 10.0);
        EXPECT_TRUE(allFiniteAndNormal(out)) << c.type << " " << c.note;
    }
}

TEST_F(NoiseOscTest, RenderingAndParameterChangesAllocateNothingOnceVoicesRun)
{
    std::vector<NoiseOsc::Voice*> voices;
    for (std::uint8_t note = 40; note < 48; ++note)
        voices.push_back(play(note));
    std::vector<float> left(512), right(512);
    std::array<float*, 2> channels { left.data(), right.data() };
    // Counting starts after the voices and buffers exist, so their allocations stay out of the
    // total.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 1000; ++block) {
        // Three parameters and five values share no factor, so every pairing comes up within 15
        // blocks.
        osc->setParameter(11 + block % 3, static_cast<float>(block % 5) / 4.0f);
        for (NoiseOsc::Voice* voice : voices) {
            voice->setModulationValue(13, static_cast<float>(block % 7) / 6.0f);
            voice->setPitch(voice->getNote(), static_cast<float>(voice->getNote()));
            voice->render(nullptr, channels.data(), 0, 512);
        }
        osc->processControlRate();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// Inside an instance each note draws from a stream of its own, named by the module, its key and
// how often the key played since the instance was prepared: what a note plays does not depend on
// how the spans interleave the voices, a prepared instance plays its notes again, and a key
// played again draws other noise.
TEST_F(NoiseOscTest, EachNoteDrawsItsOwnNoiseWhateverOrderTheVoicesRenderIn)
{
    constexpr std::size_t kFrames = 2048;
    Vudarar::InstanceRandom instance;
    Vudarar::InstanceRandom::Scope scope(instance);
    // Two notes, each into its own buffer, rendered alternately in spans of `span`.
    const auto playTwo = [&](std::size_t span) {
        // Both notes start before either renders, and in the same order each time, so the span
        // length alone varies the interleaving.
        NoiseOsc::Voice* low = play(48);
        NoiseOsc::Voice* high = play(72);
        EXPECT_TRUE(low != nullptr && high != nullptr);
        std::vector<StereoRender> out(2, StereoRender { std::vector<float>(kFrames), std::vector<float>(kFrames) });
        NoiseOsc::Voice* voices[2] = { low, high };
        for (std::size_t start = 0; start < kFrames; start += span)
            for (int v = 0; v < 2; ++v) {
                float* channels[2] = { out[v].left.data(), out[v].right.data() };
                // The last span is cut to the frames that remain, so a span that does not divide
                // 2048 would still stay inside the buffers.
                voices[v]->render(nullptr, channels, static_cast<int>(start),
                                  static_cast<int>(std::min(span, kFrames - start)));
            }
        osc->stopAllVoices(true);
        return std::pair { out[0].left, out[1].left };
    };
    const auto inBlocks = playTwo(512);
    // The spans are the same as before, so a difference can come only from the keys having been
    // played once already.
    const auto again = playTwo(512);
    EXPECT_NE(again.first, inBlocks.first) << "a key played again draws other noise";
    // Resetting puts the play counts back, so the next notes draw the streams of the first pass.
    // Without it the comparison would fail for that reason alone.
    instance.reset();
    const auto inFrames = playTwo(1);
    // Exact equality between 4 spans and 2048 spans per voice: neither block length nor the other
    // voice may affect a single sample.
    EXPECT_EQ(inFrames.first, inBlocks.first);
    EXPECT_EQ(inFrames.second, inBlocks.second);
    EXPECT_NE(inBlocks.first, inBlocks.second);
}
