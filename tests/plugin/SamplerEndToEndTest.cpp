// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the generated multisample through the sampler,
// from memory and streamed.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tools/MultisampleGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr const char* kMemoryPreset = "Sampler Demo.mvcp";
constexpr const char* kStreamingPreset = "Sampler Demo Streaming.mvcp";
constexpr double kPitchTolerance = 0.005;
// Held past the samples' length, so the loops play too.
constexpr double kNoteSeconds = 1.0;
constexpr double kRenderSeconds = 2.0;
// The steady part of the note the spectrum is taken over, after the attack.
constexpr double kSteadyFromSeconds = 0.1;
constexpr std::size_t kSpectrumSize = 32768;
// The envelope's release has ended by this long after the note-off.
constexpr double kReleaseSeconds = 0.5;
constexpr double kAudibleDb = -40.0;
constexpr double kSilentAfterReleaseDb = -100.0;
// Streamed and memory renders differ by at least this much below the signal.
constexpr double kModesMatchDb = 80.0;

// Silence, as the level of an empty or silent stretch.
constexpr double kSilentDb = -400.0;

double rmsDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return levelDbBetween(x, kRate, fromSeconds, toSeconds, kSilentDb);
}

std::vector<float> steadyPart(const std::vector<float>& x)
{
    const auto from = static_cast<std::ptrdiff_t>(kSteadyFromSeconds * kRate);
    return std::vector<float>(x.begin() + from, x.begin() + from + static_cast<std::ptrdiff_t>(kSpectrumSize));
}

class SamplerEndToEnd : public FactoryContentCopy {
protected:
    // `note` held for 1 s in a 2 s render at 48 kHz from the initial preset `name`; both channels.
    WavAudio renderNote(const std::string& name, int note)
    {
        return renderFrom(name,
                          noteArgs(std::to_string(note), std::to_string(kNoteSeconds), "48000",
                                   std::to_string(kRenderSeconds)),
                          "note.wav");
    }

    // Sound while held, at `hertz`, silent after the release.
    static void expectPlayedNote(const WavAudio& audio, double hertz, const std::string& what)
    {
        ASSERT_EQ(audio.channels.size(), 2u) << what;
        for (std::size_t c = 0; c < 2; ++c) {
            const std::vector<float>& x = audio.channels[c];
            ASSERT_GE(x.size(), static_cast<std::size_t>(kRenderSeconds * kRate)) << what << " channel " << c;
            EXPECT_GT(rmsDb(x, kSteadyFromSeconds, kNoteSeconds), kAudibleDb) << what << " channel " << c;
            EXPECT_LT(rmsDb(x, kNoteSeconds + kReleaseSeconds, kRenderSeconds), kSilentAfterReleaseDb)
                << what << " channel " << c;
            EXPECT_NEAR(peakFrequency(steadyPart(x), kRate, kSpectrumSize), hertz, hertz * kPitchTolerance)
                << what << " channel " << c;
        }
    }
};

// The pitch a note plays at: the generated tone of its key, transposed by the distance to the root.
double playedHz(int note, int root)
{
    const FeluTools::ToneLoop loop = FeluTools::toneLoopFor(FeluTools::noteHz(root), FeluTools::MultisampleRecipe());
    return loop.hz * std::pow(2.0, (note - root) / 12.0);
}

} // namespace

TEST_F(SamplerEndToEnd, BothPresetsPlayTheNoteAtItsPitchAndFallSilentAfterTheRelease)
{
    struct Case {
        const char* preset;
        int note;
        int root;
    };
    const Case cases[] = {
        { kMemoryPreset, 60, 60 },    { kStreamingPreset, 60, 60 }, { kMemoryPreset, 67, 60 },
        { kStreamingPreset, 45, 48 }, { kMemoryPreset, 84, 72 },
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.preset) + " note " + std::to_string(c.note);
        expectPlayedNote(renderNote(c.preset, c.note), playedHz(c.note, c.root), what);
        EXPECT_EQ(lastErr.find("[sampler]"), std::string::npos) << what << ": " << lastErr;
    }
}

TEST_F(SamplerEndToEnd, TheStreamedRenderMatchesTheMemoryRender)
{
    const WavAudio memory = renderNote(kMemoryPreset, 60);
    const WavAudio streamed = renderNote(kStreamingPreset, 60);
    EXPECT_EQ(lastErr.find("[sampler]"), std::string::npos) << lastErr;
    ASSERT_EQ(memory.channels.size(), 2u);
    ASSERT_EQ(streamed.channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& a = memory.channels[c];
        const std::vector<float>& b = streamed.channels[c];
        ASSERT_EQ(a.size(), b.size()) << "channel " << c;
        std::vector<float> difference(a.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            difference[i] = a[i] - b[i];
        const double signal = rmsDb(a, 0.0, kRenderSeconds);
        EXPECT_GT(signal, kAudibleDb) << "channel " << c;
        EXPECT_LT(rmsDb(difference, 0.0, kRenderSeconds), signal - kModesMatchDb) << "channel " << c;
    }
}

} // namespace Felu::Test

#endif
