// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the generated multisample through the sampler,
// from memory and streamed.

#include "tests/support/FactoryContentCopy.h"
#include "tools/MultisampleGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kMemoryPreset = "Sampler Demo.mvcp";
constexpr const char* kStreamingPreset = "Sampler Demo Streaming.mvcp";
// Streamed and memory renders differ by at least this much below the signal.
constexpr double kModesMatchDb = 80.0;

class SamplerEndToEnd : public FactoryContentCopy {
protected:
    // `note` held for 1 s, past the samples' length so the loops play too, in a 2 s render; the
    // envelope's release has ended 0.5 s after the note-off.
    static HeldNote held(int note)
    {
        HeldNote result;
        result.note = note;
        return result;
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
        expectHeldNote(renderHeldNote(c.preset, held(c.note)), held(c.note), playedHz(c.note, c.root), what);
        EXPECT_EQ(lastErr.find("[sampler]"), std::string::npos) << what << ": " << lastErr;
    }
}

TEST_F(SamplerEndToEnd, TheStreamedRenderMatchesTheMemoryRender)
{
    const WavAudio memory = renderHeldNote(kMemoryPreset, held(60));
    const WavAudio streamed = renderHeldNote(kStreamingPreset, held(60));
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
        const double renderSeconds = held(60).renderSeconds;
        const double signal = noteLevelDb(a, 0.0, renderSeconds);
        EXPECT_GT(signal, kNoteAudibleDb) << "channel " << c;
        EXPECT_LT(noteLevelDb(difference, 0.0, renderSeconds), signal - kModesMatchDb) << "channel " << c;
    }
}

} // namespace Felu::Test

#endif
