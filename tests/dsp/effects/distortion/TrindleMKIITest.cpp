/*
 * Drives the multi-effect directly and checks its output, its stage fades, its parameter map and
 * its meters. Most tests share a fixture that pairs the module with a rig: parameters set before
 * prepare form the starting state, and those set afterwards take effect in the blocks that follow.
 * The fade tests count blocks of 128 frames against a 20 ms fade and look into the stage's slot,
 * while the threshold tests look into the inner noise module, which other parameters influence.
 * Reading a level meter halves its peak, so those reads depend on order.
 */
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/VolumeMods.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::TrindleMKII;

namespace {

constexpr float kTrindleRate = 48000.0f;
constexpr int kTrindleBlock = 128;
// The product is 0.999698, just under one, so a stage that is off does not return the input bit
// for bit.
constexpr float kAllOffGain = 2.0f * 0.707f * 0.707f;

// Keeps the rig and the module together. The rig is declared first and so destroyed last, which
// keeps the record given to prepare alive as long as the module.
struct Trindle {
    explicit Trindle(float rate = kTrindleRate, int block = kTrindleBlock) : rig(rate, block) {}
    // Separate from construction, so that a test can set parameters before the first prepare.
    void prepare() { module.prepare(&rig.info); }
    // One block of in at frame start into out.
    void span(DspChannels& in, DspChannels& out, std::size_t start, int n)
    {
        // The pointers stay at the beginning of the buffers whatever start is; the position
        // reaches the module only as the last argument of process.
        float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        std::uint64_t flags = 0;
        module.process(ins, outs, n, &flags, static_cast<std::int64_t>(start));
    }
    // The array type admits only four-character literals, whose fifth element is the terminator.
    // Two calls in a row give different values for a signal, because a read halves the peak.
    float meter(const char (&id)[5])
    {
        std::int64_t size = 0;
        const void* data = module.getData(Ysk::Z5M::fourCharCode(id), &size);
        EXPECT_EQ(size, 4);
        float value = 0.0f;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    DspBlockRig rig;
    TrindleMKII module { nullptr, nullptr };
};

// Counts the parameter events it is told about.
class CountingObserver : public Ysk::Z5M::vqObserver {
public:
    // Only a reference is kept, so the vector must outlive the last notification.
    explicit CountingObserver(std::vector<std::int64_t>& seen) : seen(seen) {}
    void notify(Ysk::Z5M::vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        // Other events are ignored, which lets a test compare the list with exactly the indices it
        // set.
        if (event == Ysk::Z5M::ObserverEvent::kParameterChanged)
            seen.push_back(index);
    }

private:
    std::vector<std::int64_t>& seen;
};

} // namespace

TEST(TrindleMKII, AllStagesOffPassTheInputThroughTheGlobalGain)
{
    Trindle t;
    t.prepare();
    // Different seeds for left and right make a swap or mix of the channels visible.
    const DspChannels in = Drive::stereo(Drive::noise(0.5f, 9600, 1), Drive::noise(0.5f, 9600, 2));
    const DspChannels out = t.rig.rendered(t.module, in);
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            ASSERT_NEAR(out[c][i], in[c][i] * kAllOffGain, 1e-6f) << c << ' ' << i;
    EXPECT_NEAR(kAllOffGain, 0.9997f, 1e-4f);
}

TEST(TrindleMKII, AStageFadesInLinearlyAndIsSteadyAfterTwentyMilliseconds)
{
    Trindle t;
    t.module.setParameter(TrindleMKII::kFirstDistortion, 0.8f);
    t.prepare();
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kTrindleBlock, 1), Drive::noise(0.5f, kTrindleBlock, 2));
    DspChannels out = in;
    // The switch is thrown after prepare, so the stage has to fade in from the dry state.
    t.module.setParameter(TrindleMKII::kDistortionOn, 1.0f);
    const Ysk::Z5M::FadingEffectSlot& slot = t.module.getSlot(TrindleMKII::kDistortionStage);
    t.span(in, out, 0, kTrindleBlock);
    // The position moves by 50 / 48000 a frame, the inverse of 20 ms: after 128 frames it is at
    // 0.1333.
    EXPECT_NEAR(slot.position, kTrindleBlock * 50.0f / kTrindleRate, 1e-5f);
    // During the fade the stage still counts as not having been on; wasOn turns true only when the
    // fade is complete.
    EXPECT_FALSE(slot.wasOn);
    // A fade takes 960 frames, or 7.5 blocks, so 8 blocks are needed. One has been rendered above,
    // hence the loop from 1.
    const int fadeBlocks = static_cast<int>(std::ceil(0.02f * kTrindleRate / kTrindleBlock));
    for (int b = 1; b < fadeBlocks; ++b)
        t.span(in, out, 0, kTrindleBlock);
    // The eighth block runs 64 frames past the end of the fade, so exactly 1 shows that the
    // position is clamped, and the zero step that it has stopped.
    EXPECT_EQ(slot.position, 1.0f);
    EXPECT_TRUE(slot.on);
    EXPECT_TRUE(slot.wasOn);
    EXPECT_EQ(slot.step, 0.0f);
}

TEST(TrindleMKII, SwitchedOffDuringItsFadeInTheStageIsDryAtTheNextBlock)
{
    Trindle t;
    Trindle reference;
    t.module.setParameter(TrindleMKII::kFirstDistortion, 1.0f);
    t.prepare();
    reference.prepare();
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kTrindleBlock, 1), Drive::noise(0.5f, kTrindleBlock, 2));
    DspChannels out = in;
    DspChannels expected = in;
    t.module.setParameter(TrindleMKII::kDistortionOn, 1.0f);
    // Two blocks bring the fade to about 0.27, well short of its end.
    t.span(in, out, 0, kTrindleBlock);
    t.span(in, out, 0, kTrindleBlock);
    t.module.setParameter(TrindleMKII::kDistortionOn, 0.0f);
    t.span(in, out, 0, kTrindleBlock);
    reference.span(in, expected, 0, kTrindleBlock);
    // Exact equality with a module whose stage was off throughout shows that nothing of the
    // unfinished fade remains, not even a short fade out.
    EXPECT_EQ(out, expected);
    EXPECT_GT(t.module.getSlot(TrindleMKII::kDistortionStage).position, 0.0f) << "the position stays where it was";
}

TEST(TrindleMKII, AStageFadedOutIsPreparedWithoutARecord)
{
    Trindle t;
    t.module.setParameter(TrindleMKII::kNoiseOn, 1.0f);
    t.prepare();
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kTrindleBlock, 1), Drive::noise(0.5f, kTrindleBlock, 2));
    DspChannels out = in;
    t.span(in, out, 0, kTrindleBlock);
    // Lifts the multiplier to 50, away from the prepared value. Left alone it would relax only to
    // about 46 in the blocks that follow, so finding exactly 10 later can only mean a new prepare.
    t.module.noise().setData(Ysk::Z5M::VinylNoise::kRaiseThresholdMore, nullptr, 0);
    t.module.setParameter(TrindleMKII::kNoiseOn, 0.0f);
    // Ten blocks are 1280 frames, more than the 960 of the fade out.
    for (int b = 0; b < 10; ++b)
        t.span(in, out, 0, kTrindleBlock);
    EXPECT_FALSE(t.module.getSlot(TrindleMKII::kNoiseStage).wasOn);
    EXPECT_EQ(t.module.noise().getThresholdMultiplier(), Ysk::Z5M::VinylNoise::kPreparedMultiplier);
    EXPECT_EQ(t.module.noise().getSampleRate(), kTrindleRate) << "the rate is kept";
}

TEST(TrindleMKII, IntensitySetsEveryInnerDepthOffsetThroughItsPowerLaw)
{
    using namespace Ysk::Z5M;
    Trindle t;
    t.prepare();
    struct Case { float v; float d; };
    // The two ends map to themselves, and 0.5 gives 0.5^0.6, about 0.66. The same offset must
    // reach six inner modules, so a new one needs its own line here.
    for (const Case& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f }, Case { 0.5f, std::pow(0.5f, 0.6f) } }) {
        t.module.setParameter(TrindleMKII::kIntensity, c.v);
        EXPECT_FLOAT_EQ(t.module.vibrato().getParameter(DoubleVibrato::kDepthOffset), c.d);
        EXPECT_FLOAT_EQ(t.module.distortion().getParameter(ProfiledDistortion::kDepthOffset), c.d);
        EXPECT_FLOAT_EQ(t.module.digital().getParameter(DigitalDistortion::kDepthOffset), c.d);
        EXPECT_FLOAT_EQ(t.module.noise().getParameter(VinylNoise::kDepthOffset), c.d);
        EXPECT_FLOAT_EQ(t.module.volume().getParameter(VolumeMods::kDepthOffset), c.d);
        EXPECT_FLOAT_EQ(t.module.timbre().getParameter(ProfiledEQ::kDepthOffset), c.d);
    }
    t.module.setParameter(TrindleMKII::kFirstTimbre, 0.8f);
    // Depth and offset multiply: 0.8 × 0.66 is about 0.53, with the intensity still at the last
    // case's 0.5.
    EXPECT_FLOAT_EQ(t.module.timbre().getDepthTarget(), 0.8f * std::pow(0.5f, 0.6f));
}

TEST(TrindleMKII, DistortionDepthAndModelRaiseTheNoiseGateFirst)
{
    Trindle t;
    t.prepare();
    // The tenfold threshold is what prepare leaves; no block is rendered in this test, so it has
    // no chance to relax between the steps.
    EXPECT_EQ(t.module.noise().getThresholdMultiplier(), 10.0f);
    t.module.setParameter(TrindleMKII::kFirstDistortion, 0.3f);
    EXPECT_EQ(t.module.noise().getThresholdMultiplier(), 20.0f);
    t.module.setParameter(TrindleMKII::kDistortionModel, 0.5f);
    EXPECT_EQ(t.module.noise().getThresholdMultiplier(), 50.0f);
    t.module.setParameter(TrindleMKII::kIntensity, 0.5f);
    // The latest event wins over the highest value: a changed intensity sets 20 although the model
    // change had left 50.
    EXPECT_EQ(t.module.noise().getThresholdMultiplier(), 20.0f);
}

TEST(TrindleMKII, IndicesPastTheMapChangeNothingButTheObserverHearsThem)
{
    Trindle t;
    std::vector<std::int64_t> seen;
    t.module.setObserver(new CountingObserver(seen));
    t.prepare();
    // Drops what was reported up to here, so that only the three writes below are compared.
    seen.clear();
    // Row 63 is the last of the map, the one an index of 64 would hit if it were clamped instead
    // of ignored.
    const float before = t.module.getParameter(63);
    t.module.setParameter(64, 0.7f);
    t.module.setParameter(200, 0.7f);
    t.module.setParameter(-1, 0.7f);
    EXPECT_EQ(seen, (std::vector<std::int64_t> { 64, 200, -1 }));
    EXPECT_EQ(t.module.getParameter(64), 0.0f);
    EXPECT_EQ(t.module.getParameterInfo(64), nullptr);
    EXPECT_EQ(t.module.getParameterInfo(-1), nullptr);
    EXPECT_EQ(t.module.getParameter(63), before);
    EXPECT_EQ(t.module.getNumParameters(0), 64);
    EXPECT_EQ(t.module.getNumParameters(1), 64);
}

TEST(TrindleMKII, EveryIdOfTheMapRoundTrips)
{
    Trindle t;
    t.prepare();
    struct Case { int index; const char* id; };
    // These ids are fixed names for lookup and must stay letter for letter, including GloablLP at
    // 9; the last expectation of the test holds that the usual spelling finds nothing.
    const Case pinned[] = { { 0, "VibOn" },          { 6, "GlobalDepth" },   { 9, "GloablLP" },
                            { 10, "GlobalWidth" },   { 11, "VibDepth" },     { 20, "VibWowFluttBal" },
                            { 21, "DistMasterDrive" }, { 27, "DistSmooth" }, { 28, "DigitalDepth" },
                            { 38, "DigitalStereo" }, { 39, "NoiseDepth" },   { 51, "NoiseRelease" },
                            { 52, "VolDepth" },      { 60, "VolDropOuts" },  { 61, "EQDepth" },
                            { 63, "EQProfile" } };
    for (const Case& c : pinned) {
        ASSERT_NE(t.module.getParameterInfo(c.index), nullptr) << c.index;
        EXPECT_STREQ(t.module.getParameterInfo(c.index)->id, c.id);
    }
    for (int index = 0; index < TrindleMKII::kNumParameters; ++index) {
        const auto* info = t.module.getParameterInfo(index);
        ASSERT_NE(info, nullptr) << index;
        // The second argument does not influence the result, so 0 and 40 must find the same row.
        EXPECT_EQ(t.module.findParameter(info->id, 0), index) << info->id;
        EXPECT_EQ(t.module.findParameter(info->id, 40), index) << info->id;
        // 37 and 64 share no factor, so the 64 rows receive 64 different values between 0 and 1;
        // row 1 gets 37 / 63, for example. A value stored in a wrong row would therefore not
        // match.
        const float value = static_cast<float>((index * 37) % 64) / 63.0f;
        t.module.setParameter(index, value);
        EXPECT_EQ(t.module.getParameter(index), value) << info->id;
    }
    EXPECT_EQ(t.module.findParameter("GlobalLP", 0), -1);
}

TEST(TrindleMKII, GlobalFiltersShowOffAtTheirEnds)
{
    Trindle t;
    char text[32];
    // The high-pass is off near the bottom of its range and the low-pass near the top, the ends
    // where each would remove least. The unit is empty as well, so that no Hz follows the word.
    t.module.getParameterInfo(TrindleMKII::kHighpass)->type->formatValue(text, sizeof text, 0.005f);
    EXPECT_STREQ(text, "Off");
    t.module.getParameterInfo(TrindleMKII::kHighpass)->type->getUnit(text, sizeof text, 0.005f);
    EXPECT_STREQ(text, "");
    t.module.getParameterInfo(TrindleMKII::kHighpass)->type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "6000");
    t.module.getParameterInfo(TrindleMKII::kLowpass)->type->formatValue(text, sizeof text, 0.995f);
    EXPECT_STREQ(text, "Off");
    t.module.getParameterInfo(TrindleMKII::kLowpass)->type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "200");
}

TEST(TrindleMKII, TheGlobalFiltersAndWidthShapeTheOutput)
{
    Trindle t;
    t.module.setParameter(TrindleMKII::kHighpass, 0.5f); // about 346 Hz
    t.prepare();
    // 50 Hz lies almost three octaves below the cutoff.
    const DspChannels in = Drive::stereo(Drive::sine(50.0, 0.5f, 48000, kTrindleRate), Drive::sine(50.0, 0.5f, 48000, kTrindleRate));
    const DspChannels out = t.rig.rendered(t.module, in);
    // Only the second half second is measured, after the filter has settled; a factor of 0.1 is 20
    // dB.
    EXPECT_LT(rmsLinear(out[0], 24000, 48000), 0.1 * rmsLinear(in[0], 24000, 48000));

    Trindle mono;
    // Width 0 must leave the same signal on both sides, even from two unrelated noises.
    mono.module.setParameter(TrindleMKII::kWidth, 0.0f);
    mono.prepare();
    const DspChannels wide = Drive::stereo(Drive::noise(0.5f, 4800, 1), Drive::noise(0.5f, 4800, 2));
    const DspChannels narrowed = mono.rig.rendered(mono.module, wide);
    for (std::size_t i = 0; i < wide[0].size(); ++i)
        ASSERT_NEAR(narrowed[0][i], narrowed[1][i], 1e-6f) << i;
}

TEST(TrindleMKII, MetersReadMagnitudesAndHalveWhatTheyRead)
{
    Trindle t;
    t.prepare();
    // The negative level shows that the meter follows the magnitude, and the silent right side
    // that the channels are metered apart.
    DspChannels in = Drive::stereo(std::vector<float>(kTrindleBlock, -0.8f), std::vector<float>(kTrindleBlock, 0.0f));
    DspChannels out = in;
    t.span(in, out, 0, kTrindleBlock);
    // The scale puts 0 dB at 1 and −100 dB at 0. A peak of 0.8 reads 0.9806; the halved 0.4 reads
    // 0.9204 on the next call.
    EXPECT_NEAR(t.meter("imtl"), 20.0f * std::log10(0.8f) * 0.01f + 1.0f, 1e-5f);
    EXPECT_NEAR(t.meter("imtl"), 20.0f * std::log10(0.4f) * 0.01f + 1.0f, 1e-5f);
    // Silence has no finite level in dB, so the meter must give exactly zero for it.
    EXPECT_EQ(t.meter("imtr"), 0.0f);
    EXPECT_NEAR(t.meter("omtl"), 20.0f * std::log10(0.8f * kAllOffGain) * 0.01f + 1.0f, 1e-4f);
    std::int64_t size = 7;
    EXPECT_EQ(t.module.getData(Ysk::Z5M::fourCharCode("xxxx"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(TrindleMKII, AudioCallsAllocateNothingWhileStagesFadeInAndOut)
{
    Trindle t;
    t.module.setParameter(TrindleMKII::kIntensity, 0.7f);
    for (int index : { 11, 21, 28, 39, 52, 61 })
        t.module.setParameter(index, 0.6f);
    t.prepare();
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kTrindleBlock, 1), Drive::noise(0.5f, kTrindleBlock, 2));
    DspChannels out = in;
    // Counting begins after the buffers exist and the module is prepared, since those steps may
    // allocate.
    CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        for (int stage = 0; stage < TrindleMKII::kNumStages; ++stage)
            t.module.setParameter(stage, round % 2 == 0 ? 1.0f : 0.0f);
        // Twenty blocks last about 53 ms, so each fade completes and the work done at its end is
        // counted too.
        for (int b = 0; b < 20; ++b)
            t.span(in, out, 0, kTrindleBlock);
        // Writing each value back runs the setters of the whole map without changing the sound
        // under test.
        for (int index = 0; index < TrindleMKII::kNumParameters; ++index)
            t.module.setParameter(index, t.module.getParameter(index));
        t.module.idle();
        std::int64_t size = 0;
        t.module.getData(Ysk::Z5M::fourCharCode("omtr"), &size);
    }
    // A prepare without a record has to work without allocating as well, because a stage that has
    // faded out is prepared that way during processing.
    t.module.prepare(nullptr);
    t.span(in, out, 0, kTrindleBlock);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(Drive::finite(out));
}
