#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include "dsp/content/Content.h"
#include "dsp/host/Z5Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kLeslieResponse = 64;

// A content cache holding the rotor's impulse file as a listed float sample: `frames` frames,
// response k being an impulse of height k + 1 at tap k.
struct LeslieContent {
    LeslieContent(int frames, int loopLength)
    {
        SamplePtr made = makeZ5Sample(frames, 1, 44100.0f, 32, [](int frame, int) {
            const int k = frame / kLeslieResponse;
            return frame % kLeslieResponse == k ? static_cast<double>(k + 1) : 0.0;
        });
        Sample* sample = made.release();
        sample->loopLength = loopLength;
        sample->setName(ConvolutionLeslie::kImpulseFile);
        cache.adopt(sample, true, false);
    }
    content cache;
};

// A patch over `cache` holding one ConvolutionLeslie made by the part factory.
struct LesliePatch {
    explicit LesliePatch(content* cache) : host(44100.0f, 128, 2, nullptr, cache) {}
    ConvolutionLeslie* leslie()
    {
        return dynamic_cast<ConvolutionLeslie*>(host.insert("ConvolutionLeslie"));
    }
    PartPatch host;
};

// Runs one unit impulse (left only) through `module` and answers the left output.
std::vector<float> leslieImpulse(ConvolutionLeslie& module, PartRig& rig, std::size_t frames)
{
    PartSignal in = PartRig::silence(frames);
    in.left[0] = 1.0f;
    return rig.run(module, in).left;
}

} // namespace

TEST(ConvolutionLeslie, ResponseLayoutsAcceptOnlyOneToTheHistoryLengthAndAtLeastOneResponse)
{
    struct Case {
        std::int64_t frames;
        std::int64_t loop;
        bool usable;
        int count;
        int length;
    };
    const Case cases[] = {
        { 256, 64, true, 4, 64 }, { 64, 0, true, 1, 64 }, { 1024, 0, true, 1, 1024 }, { 300, 64, true, 4, 64 },
        { 0, 0, false, 0, 0 },    { 4096, 2048, false, 0, 0 }, { 100, 200, false, 0, 0 }, { 2000, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        int count = 0;
        int length = 0;
        EXPECT_EQ(ConvolutionLeslie::responseLayout(c.frames, c.loop, &count, &length), c.usable) << c.frames << "/" << c.loop;
        if (c.usable) {
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(ConvolutionLeslie, FourLoopedResponsesTurnAndAStillRotorHoldsOne)
{
    LeslieContent files(4 * kLeslieResponse, kLeslieResponse);
    LesliePatch patch(&files.cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_EQ(leslie->getResponseCount(), 4);
    EXPECT_EQ(leslie->getResponseLength(), kLeslieResponse);

    PartRig rig;
    leslie->setParameter(ConvolutionLeslie::kSpeed, 0.0f);
    leslie->prepare(&rig.info);
    // Rotor at 0: response 0 is one tap of 1 at delay 0, times 0.1.
    const std::vector<float> still = leslieImpulse(*leslie, rig, 512);
    EXPECT_NEAR(still[0], 0.1f, 1e-5f);
    for (std::size_t i = 1; i < still.size(); ++i)
        ASSERT_NEAR(still[i], 0.0f, 1e-5f) << i;

    // Turning: every response shows up as the rotor passes it.
    leslie->setParameter(ConvolutionLeslie::kSpeed, 1.0f);
    leslie->prepare(&rig.info);
    PartSignal hum = PartRig::silence(44100);
    for (std::size_t i = 0; i < hum.left.size(); ++i)
        hum.left[i] = 1.0f;
    const PartSignal turned = rig.run(*leslie, hum);
    float highest = 0.0f;
    for (const float v : turned.left)
        highest = std::max(highest, v);
    EXPECT_NEAR(highest, 0.4f, 1e-3f); // response 3: height 4 × 0.1
    EXPECT_EQ(turned.left, turned.right);
}

TEST(ConvolutionLeslie, AFileWithoutALoopIsOnePlainConvolutionAddedToTheOutputs)
{
    LeslieContent files(kLeslieResponse, 0);
    LesliePatch patch(&files.cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_EQ(leslie->getResponseCount(), 1);
    PartRig rig;
    leslie->prepare(&rig.info);
    std::vector<float> left(64, 1.0f);
    std::vector<float> right(64, 2.0f);
    std::vector<float> inL(64, 0.0f);
    std::vector<float> inR(64, 0.0f);
    inL[0] = 1.0f;
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { left.data(), right.data() };
    std::uint64_t flags = 0;
    leslie->process(ins, outs, 64, &flags, 0);
    EXPECT_NEAR(left[0], 1.1f, 1e-5f);
    EXPECT_NEAR(right[0], 2.1f, 1e-5f);
    EXPECT_NEAR(left[5], 1.0f, 1e-5f);
}

TEST(ConvolutionLeslie, NoPatchOrNoFileIsSilent)
{
    PartRig rig;
    ConvolutionLeslie alone(nullptr, &rig.info);
    alone.prepare(&rig.info);
    EXPECT_FALSE(alone.hasImpulses());
    const PartSignal out = rig.run(alone, rig.sine(440.0, 0.5f, 4096));
    EXPECT_EQ(out.left, std::vector<float>(4096, 0.0f));

    content empty;
    LesliePatch patch(&empty);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_FALSE(leslie->hasImpulses());
}

TEST(ConvolutionLeslieSanitized, FilesThatDoNotFitAreRefusedWithOneLogLine)
{
    struct Case {
        int frames;
        int loop;
    };
    const Case cases[] = { { 4096, 2048 }, { 100, 200 }, { 2048, 0 } };
    for (const Case& c : cases) {
        ScopedZ5LogCapture log(0);
        LeslieContent files(c.frames, c.loop);
        LesliePatch patch(&files.cache);
        ConvolutionLeslie* leslie = patch.leslie();
        ASSERT_NE(leslie, nullptr);
        EXPECT_FALSE(leslie->hasImpulses()) << c.frames << "/" << c.loop;
        EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
        PartRig rig;
        leslie->prepare(&rig.info);
        const PartSignal out = rig.run(*leslie, rig.sine(440.0, 0.5f, 8192));
        EXPECT_EQ(out.left, std::vector<float>(8192, 0.0f));
    }
}
