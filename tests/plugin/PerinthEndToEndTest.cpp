// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the Perinth oscillator.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kPerinthPreset = "Perinth.mvcp";
// The oscillators run at half the note's frequency: A4 sounds at 220 Hz.
constexpr double kFundamentalHz = 220.0;

class PerinthEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 1 s in a 1.5 s render; the output is silent 10 ms after the note-off.
    static HeldNote a4()
    {
        HeldNote held;
        held.note = 69;
        held.renderSeconds = 1.5;
        held.silentAfterSeconds = 0.01;
        return held;
    }
};

} // namespace

TEST_F(PerinthEndToEnd, TheFactoryPresetSoundsAnOctaveBelowTheNoteAndFallsSilentAfterIt)
{
    const HeldNote held = a4();
    const WavAudio audio = renderHeldNote(kPerinthPreset, held);
    expectHeldNote(audio, held, kFundamentalHz);
    if (HasFatalFailure())
        return;
    // Not only its RMS: every sample of the tail is below the silence level.
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& x = audio.channels[c];
        float tail = 0.0f;
        for (auto i = static_cast<std::size_t>((held.noteSeconds + held.silentAfterSeconds) * kNoteRate); i < x.size();
             ++i)
            tail = std::max(tail, std::fabs(x[i]));
        EXPECT_LT(20.0 * std::log10(tail + 1e-30f), kNoteSilentDb) << "channel " << c;
    }
}

} // namespace Felu::Test

#endif
