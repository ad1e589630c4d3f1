/*
 * Tests the diode clipper through its wet signal, isolated either by the solo switch or by
 * subtracting the input from the output. Each case builds a DiodeClipRig, sets parameters on its
 * clip, calls prepare and then renders a tone, usually measuring the second half, when filters and
 * envelope have settled. Hold period, tail length and envelope are read straight from the clip's
 * getters.
 */
#include "dsp/effects/distortion/DiodeClip.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::DiodeClip;

namespace {

constexpr float kDiodeRate = 48000.0f;
constexpr std::size_t kDiodeFrames = 24000;

// Keeps prepare apart from construction so that a test can set parameters in between. State
// carries over from one render to the next, so comparisons between settings use a separate rig for
// each.
struct DiodeClipRig {
    explicit DiodeClipRig(float rate = kDiodeRate) : rig(rate), clip(nullptr, nullptr) {}
    void prepare() { clip.prepare(&rig.info); }
    DspChannels render(const DspChannels& in) { return rig.rendered(clip, in); }

    // Declared before the clip and so destroyed after it: the record handed to prepare outlives
    // the clip.
    DspBlockRig rig;
    DiodeClip clip;
};

// Half a second of the same sine in both channels. It is computed for 48 kHz whatever rate a rig
// was given.
DspChannels diodeTone(float amplitude, double hz = 1000.0)
{
    const auto x = Drive::sine(hz, amplitude, kDiodeFrames, kDiodeRate);
    return Drive::stereo(x, x);
}

} // namespace

TEST(DiodeClip, SoloWithLevelZeroIsSilentAndSoloAloneIsTheWetPartOfTheMix)
{
    const DspChannels in = diodeTone(0.5f);
    DiodeClipRig mixed;
    mixed.prepare();
    const DspChannels withDry = mixed.render(in);
    DiodeClipRig solo;
    solo.clip.setParameter(DiodeClip::kSolo, 1.0f);
    solo.prepare();
    const DspChannels wetOnly = solo.render(in);
    for (std::size_t i = 0; i < kDiodeFrames; ++i)
        ASSERT_NEAR(wetOnly[0][i], withDry[0][i] - in[0][i], 1e-5f) << i;
    // Without this floor a clip that added nothing would pass the loop above, as both sides would
    // be zero.
    EXPECT_GT(rmsLinear(wetOnly[0], kDiodeFrames / 2, kDiodeFrames), 0.05);

    DiodeClipRig silent;
    silent.clip.setParameter(DiodeClip::kSolo, 1.0f);
    silent.clip.setParameter(DiodeClip::kLevel, 0.0f);
    silent.prepare();
    const DspChannels none = silent.render(in);
    // Exact zero is required, and peak returns infinity for a non-finite sample, so a NaN fails
    // here as well.
    EXPECT_EQ(Drive::peak(none[0]), 0.0f);
    EXPECT_EQ(Drive::peak(none[1]), 0.0f);
}

TEST(DiodeClip, WideInvertsTheRightWetPartOnly)
{
    const DspChannels in = diodeTone(0.5f);
    DiodeClipRig narrow;
    narrow.prepare();
    const DspChannels a = narrow.render(in);
    DiodeClipRig wide;
    wide.clip.setParameter(DiodeClip::kWide, 1.0f);
    wide.prepare();
    const DspChannels b = wide.render(in);
    for (std::size_t i = 0; i < kDiodeFrames; ++i) {
        ASSERT_NEAR(a[0][i], b[0][i], 1e-6f) << i;
        // Taking the input away leaves the wet part. If narrow gives the input plus 0.2 on the
        // right, wide must give the input minus 0.2, while the left channel stays the same.
        ASSERT_NEAR(b[1][i] - in[1][i], -(a[1][i] - in[1][i]), 1e-5f) << i;
    }
}

TEST(DiodeClip, TheSquaresHeightFollowsTheEnvelopeNotTheInputsShape)
{
    // A square whose height is the envelope: twice the input gives twice the wet level, in
    // either rendering.
    for (const float oversampling : { 0.0f, 1.0f }) {
        double levels[2] = {};
        int k = 0;
        for (const float amplitude : { 0.1f, 0.2f }) {
            DiodeClipRig rig;
            rig.clip.setParameter(DiodeClip::kSolo, 1.0f);
            rig.clip.setParameter(DiodeClip::kOversampling, oversampling);
            rig.prepare();
            const DspChannels out = rig.render(diodeTone(amplitude));
            levels[k++] = rmsLinear(out[0], kDiodeFrames / 2, kDiodeFrames);
        }
        EXPECT_NEAR(levels[1] / levels[0], 2.0, 0.1) << oversampling;
        // The envelope of a sine settles near its mean magnitude, 2/π of the peak, less the input filters' loss.
    }
    DiodeClipRig rig;
    rig.clip.setParameter(DiodeClip::kEnvRate, 0.3f);
    rig.prepare();
    rig.render(diodeTone(0.5f, 3000.0));
    // For a peak of 0.5 the mean magnitude is 0.318, so values from about 0.268 to 0.368 pass and
    // a follower that settled on the peak would fail. Both channels carry the same tone, hence the
    // near equality on the next line.
    EXPECT_NEAR(rig.clip.getEnvelope(0), 0.5f * 2.0f / 3.14159f, 0.05f);
    EXPECT_NEAR(rig.clip.getEnvelope(1), rig.clip.getEnvelope(0), 1e-6f);
}

TEST(DiodeClip, TheInputHighPassAtItsTopLeavesABassOnlyInputAlmostNothing)
{
    DiodeClipRig rig;
    rig.clip.setParameter(DiodeClip::kSolo, 1.0f);
    rig.clip.setParameter(DiodeClip::kInHP, 1.0f);
    rig.prepare();
    const DspChannels bass = rig.render(diodeTone(0.5f, 40.0));
    DiodeClipRig reference;
    reference.clip.setParameter(DiodeClip::kSolo, 1.0f);
    reference.clip.setParameter(DiodeClip::kInHP, 1.0f);
    reference.prepare();
    const DspChannels tone = reference.render(diodeTone(0.5f, 2000.0));
    // Both rigs have the same filter setting and differ in pitch alone. The factor 0.05 asks for
    // the 40 Hz tone to end at least 26 dB under the 2 kHz one.
    EXPECT_LT(rmsLinear(bass[0], kDiodeFrames / 2, kDiodeFrames), 0.05 * rmsLinear(tone[0], kDiodeFrames / 2, kDiodeFrames));
}

TEST(DiodeClip, RatesSetTheHoldPeriodAndTheOneSecondTail)
{
    struct HoldCase {
        float rate;
        float period;
    };
    // The periods equal rate / 50000 with a floor of 1: 48000 gives 0.96 and is raised to 1, 96000
    // gives 1.92 and 192000 gives 3.84. The expected bias is the same at all four rates.
    const HoldCase cases[] = { { 44100.0f, 1.0f }, { 48000.0f, 1.0f }, { 96000.0f, 1.92f }, { 192000.0f, 3.84f } };
    for (const HoldCase& c : cases) {
        DiodeClipRig rig(c.rate);
        rig.prepare();
        EXPECT_EQ(rig.clip.getTailLength(), static_cast<std::int64_t>(c.rate)) << c.rate;
        rig.render(Drive::stereo(std::vector<float>(256, 0.1f), std::vector<float>(256, 0.1f)));
        EXPECT_NEAR(rig.clip.getHoldPeriod(), c.period, 1e-3f) << c.rate;
        EXPECT_NEAR(rig.clip.getQuantiserBias(), 100.12575f, 1e-4f);
    }
}

TEST(DiodeClip, ASilentInputRunsForOneSecondThenLeavesTheOutputsAlone)
{
    DiodeClipRig rig;
    rig.prepare();
    rig.render(diodeTone(0.5f));
    std::size_t worked = 0;
    std::vector<float> silence(128, 0.0f);
    // The bound keeps a clip that stays active from looping forever; it would end with 128000
    // frames and fail the final check.
    for (int block = 0; block < 1000; ++block) {
        DspChannels in = Drive::stereo(silence, silence);
        // 7.0 is a marker. If it is still there after a block flagged silent, the clip did not
        // write to that sample, so a caller must not read such a block as cleared audio.
        DspChannels out = Drive::stereo(std::vector<float>(128, 7.0f), std::vector<float>(128, 7.0f));
        rig.rig.render(rig.clip, in, &out, Ysk::Z5M::ProcessFlags::kInputSilent);
        if ((rig.rig.lastFlags & Ysk::Z5M::ProcessFlags::kOutputSilent) != 0) {
            EXPECT_EQ(out[0][0], 7.0f);
            break;
        }
        worked += 128;
    }
    // Rounds one second up to whole blocks. Here 48000 is already 375 blocks of 128, and the block
    // that reports silence is left out because the loop breaks before counting it.
    EXPECT_EQ(worked, (48000u + 127u) / 128u * 128u);
}
