// ModernAnalogV2's step presets on the factory content: the shipped files are what their
// generator makes, and each preset of "Bank A", loaded in a patch, sets its whole pattern and
// draws its own shape when its modulator bends the pitch.

#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "dsp/instruments/modernanalog/StepModulator.h"
#include "tests/support/TempDir.h"
#include "tools/StepPresetGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

namespace P = Ysk::Z5M::ModernAnalogV2Index;
using Ysk::Z5M::ModernAnalogV2;
using Ysk::Z5M::StepModulator;

const std::string kMa2FactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
constexpr float kMa2PresetRate = 48000.0f;
constexpr int kMa2PresetKey = 84;
constexpr double kMa2PresetKeyHz = 1046.502261202995;
constexpr double kMa2QuarterSeconds = 0.5; // one beat at 120 BPM
constexpr std::size_t kMa2PitchWindow = 1024;
constexpr std::size_t kMa2PitchHop = 480;

// The modulator's value at phase x of a step of `shape`, written out from the shapes' definitions.
double ma2StepShape(FeluTools::StepShape shape, double x)
{
    auto ease = [](double t) {
        const double h = 0.5 * t;
        return 64.0 / 21.0 * (h - 1.5 * h * h * h + 0.5 * h * h * h * h * h);
    };
    using S = FeluTools::StepShape;
    switch (shape) {
    case S::kConstantHigh: return 1.0;
    case S::kConstantLow: return -1.0;
    case S::kUpFull: return 2.0 * x - 1.0;
    case S::kDownFull: return 1.0 - 2.0 * x;
    case S::kEaseUpHigh: return ease(x);
    case S::kEaseUpFull: return 2.0 * ease(x) - 1.0;
    case S::kEaseDownHigh: return ease(1.0 - x);
    case S::kEaseDownLow: return -ease(x);
    case S::kEaseUpLow: return -ease(1.0 - x);
    case S::kPulseHigh: return x < 0.125 ? 1.0 : 0.0;
    case S::kPulseLow: return x < 0.125 ? -1.0 : 0.0;
    }
    return 0.0;
}

double ma2StepSeconds(FeluTools::StepLength length)
{
    switch (length) {
    case FeluTools::StepLength::kEighth: return 0.5 * kMa2QuarterSeconds;
    case FeluTools::StepLength::kQuarter: return kMa2QuarterSeconds;
    case FeluTools::StepLength::kHalf: return 2.0 * kMa2QuarterSeconds;
    }
    return kMa2QuarterSeconds;
}

// The preset's value at time t (s) from the note, its steps looping, averaged over `span` seconds
// (a pitch window's worth).
double ma2PresetValue(const FeluTools::StepPreset& preset, double t, double span)
{
    double cycle = 0.0;
    for (const auto& s : preset.steps)
        cycle += ma2StepSeconds(s.length);
    constexpr int kPoints = 32;
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        double at = std::fmod(t - 0.5 * span + span * (i + 0.5) / kPoints + 4.0 * cycle, cycle);
        for (const auto& s : preset.steps) {
            const double length = ma2StepSeconds(s.length);
            if (at < length) {
                sum += ma2StepShape(s.shape, at / length);
                break;
            }
            at -= length;
        }
    }
    return sum / kPoints;
}

double ma2Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// A patch whose ModernAnalogV2 reads the factory content's "Bank A" for Mod1.
struct Ma2FactoryPatch : Ma2TestPatch {
    Ma2FactoryPatch() : Ma2TestPatch(kMa2PresetRate)
    {
        synth->setData(ModernAnalogV2::kContentFolderId, kMa2FactoryContent.c_str(),
                       static_cast<std::int64_t>(kMa2FactoryContent.size() + 1));
        const std::string bank = "Bank A";
        synth->setData(ModernAnalogV2::kBank1Id, bank.c_str(), static_cast<std::int64_t>(bank.size() + 1));
        settle();
    }
    // The owner's idle reads a requested preset; the next block applies it.
    void settle()
    {
        synth->idle();
        driver.block(256);
    }
};

} // namespace

TEST(ModernAnalogV2FactoryPresets, TheShippedPresetsAreWhatTheGeneratorMakes)
{
    const std::vector<FeluTools::GeneratedFile> files = FeluTools::generateStepPresets();
    ASSERT_EQ(files.size(), 8u);
    for (const FeluTools::GeneratedFile& file : files)
        EXPECT_EQ(readFileBytes(kMa2FactoryContent + "/" + file.path), file.bytes)
            << file.path << ": regenerate with felu-step-presets " << kMa2FactoryContent;
}

// The preset list names the eight presets in the generator's order, and choosing each (the
// first, "Triangle", at the parameter's default value) loads every value of its pattern.
// (Inserting the part sets every step row to its default, which leaves the preset at "Custom".)
TEST(ModernAnalogV2FactoryPresets, EachPresetLoadsItsWholePattern)
{
    const std::vector<FeluTools::StepPreset> presets = FeluTools::factoryStepPresets();
    for (std::size_t k = 0; k < presets.size(); ++k) {
        const FeluTools::StepPreset& preset = presets[k];
        SCOPED_TRACE(preset.name);
        Ma2FactoryPatch p;
        const float choice = static_cast<float>(k + 1) / 16.0f;
        char text[64] = {};
        p.synth->getParameterInfo(P::kMod1)->type->formatValue(text, sizeof text, choice);
        ASSERT_STREQ(text, preset.name);
        const float chosen = k == 0 ? p.synth->getParameterInfo(P::kMod1)->defaultValue : choice;
        p.synth->getParameterInfo(P::kMod1)->type->formatValue(text, sizeof text, chosen);
        ASSERT_STREQ(text, preset.name);
        p.driver.setParameter(0, P::kMod1, chosen);
        p.settle();
        EXPECT_FLOAT_EQ(p.synth->getParameter(P::kMod1), chosen) << "still the preset";
        const std::vector<float> values = FeluTools::stepPresetValues(preset);
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(p.synth->getParameter(P::kMod1 + StepModulator::kNumSteps + static_cast<int>(i)), values[i], 1e-6) << i;
        // The lengths read as the divisions the generator means.
        for (std::size_t s = 0; s < preset.steps.size(); ++s) {
            const int row = P::kMod1 + StepModulator::kFirstStepLength + 2 * static_cast<int>(s);
            p.synth->getParameterInfo(row)->type->formatValue(text, sizeof text, p.synth->getParameter(row));
            const char* expected = preset.steps[s].length == FeluTools::StepLength::kEighth    ? "1/8"
                                   : preset.steps[s].length == FeluTools::StepLength::kQuarter ? "1/4"
                                                                                               : "2/4";
            EXPECT_STREQ(text, expected) << "step " << s + 1;
        }
    }
}

// Mod1 bends the pitch of a held note through a matrix row: the note sounds, and its pitch over
// time follows the preset's own shape (and no other preset's as closely).
TEST(ModernAnalogV2FactoryPresets, EachPresetDrawsItsShapeInThePitch)
{
    const std::vector<FeluTools::StepPreset> presets = FeluTools::factoryStepPresets();
    std::vector<std::vector<double>> heard;
    std::vector<double> times;
    for (std::size_t k = 0; k < presets.size(); ++k) {
        SCOPED_TRACE(presets[k].name);
        Ma2FactoryPatch p;
        p.driver.setParameter(0, P::kMod1, static_cast<float>(k + 1) / 16.0f);
        p.settle();
        const int b = P::kMatrix1;
        p.driver.setParameter(0, b + 0, 1.0f);                              // the first five rows
        p.driver.setParameter(0, b + P::kMatrixOnFirst, 1.0f);              // row 1
        p.driver.setParameter(0, b + P::kMatrixSource, 12.0f / 32.0f);      // Mod LFO1
        p.driver.setParameter(0, b + P::kMatrixDestination, 3.0f / 68.0f);  // Pitch
        p.driver.setParameter(0, b + P::kMatrixDepth, 0.64f);
        p.driver.out.clear();
        p.driver.midi(0x90, kMa2PresetKey, 100);
        p.driver.render(static_cast<std::size_t>(2.0 * kMa2PresetRate));
        const std::vector<float>& out = p.driver.out.left;
        EXPECT_GT(synthRmsDb(out, 0, out.size()), -40.0) << "audible";
        std::vector<double> semitones;
        times.clear();
        for (std::size_t from = 0; from + kMa2PitchWindow <= out.size(); from += kMa2PitchHop) {
            const double f = synthPitch(out, kMa2PresetRate, from, kMa2PitchWindow);
            semitones.push_back(12.0 * std::log2(std::max(f, 1.0) / kMa2PresetKeyHz));
            times.push_back((static_cast<double>(from) + 0.5 * kMa2PitchWindow) / kMa2PresetRate);
        }
        heard.push_back(semitones);
    }
    const double span = static_cast<double>(kMa2PitchWindow) / kMa2PresetRate;
    std::vector<std::vector<double>> drawn;
    for (const FeluTools::StepPreset& preset : presets) {
        std::vector<double> shape;
        for (const double t : times)
            shape.push_back(ma2PresetValue(preset, t, span));
        drawn.push_back(shape);
    }
    for (std::size_t k = 0; k < presets.size(); ++k) {
        const double own = ma2Correlation(heard[k], drawn[k]);
        EXPECT_GT(own, 0.95) << presets[k].name;
        for (std::size_t other = 0; other < presets.size(); ++other) {
            if (other != k) {
                EXPECT_GT(own, ma2Correlation(heard[k], drawn[other])) << presets[k].name << " against " << presets[other].name;
            }
        }
    }
}

} // namespace Felu::Test
