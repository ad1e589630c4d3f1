/*
 * Tests the stereo room reverb from its parameter laws up to rendered sound. Most tests set
 * parameters, call prepare, then render noise or an impulse through a DspBlockRig and measure
 * level, peak or exact equality. Others send commands through setData or change a parameter while
 * running, which takes effect in a later process call and not at once. The local helpers build
 * repeatable signals and measure a range of frames over both channels.
 */
#include "dsp/effects/reverbs/StereoReverb.h"

#include "dsp/effects/reverbs/RoomReverbLaws.h"
#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using SR = StereoReverb;

// Samples lie between -level and level and depend only on the seed and the length, so two reverbs
// can be fed identical input by passing the same arguments again.
DspChannels roomNoise(std::size_t frames, std::uint32_t seed, float level = 0.5f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-level, level);
    DspChannels s(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (auto& c : s)
            c[i] = sample(random);
    return s;
}

// Both channels get the same single 1.0 at frame 0, so frames must be at least 1.
DspChannels roomImpulse(std::size_t frames)
{
    DspChannels s(2, std::vector<float>(frames, 0.0f));
    s[0][0] = s[1][0] = 1.0f;
    return s;
}

// One figure for both channels: the squares of frames from..to-1 are summed and divided by 2 * (to
// - from). The divisor assumes two channels, and to must be greater than from or it is zero.
double roomRms(const DspChannels& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (const auto& c : s)
        for (std::size_t i = from; i < to; ++i)
            sum += static_cast<double>(c[i]) * c[i];
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

float roomPeak(const DspChannels& s, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (const auto& c : s)
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(c[i]));
    return peak;
}

std::string roomText(const vqParameterType* type, float v)
{
    char text[64] = {};
    type->formatValue(text, sizeof text, v);
    return text;
}

} // namespace

TEST(StereoReverb, TheMixAndWidthLawsGiveTheirValues)
{
    EXPECT_NEAR(RoomReverbLaws::mix(0.5f), 0.70625f, 1e-6f);
    EXPECT_EQ(RoomReverbLaws::mix(0.0f), 1.0f);
    EXPECT_EQ(RoomReverbLaws::mix(1.0f), 0.0f);
    struct WidthCase {
        float v, same, cross;
    };
    // Each output takes same from its own channel and cross from the other. At width 0 the two are
    // nearly equal, 0.5082 and 0.4918, so the outputs almost match. At 0.5 hardly anything crosses
    // over, and at 1 the cross gain is minus half the same gain, which widens the image.
    const WidthCase cases[] = { { 0.0f, 0.5082f, 0.4918f }, { 0.5f, 0.8716f, 0.0013f }, { 1.0f, 1.1912f, -0.5956f } };
    for (const WidthCase& c : cases) {
        const RoomReverbLaws::Width w = RoomReverbLaws::width(c.v);
        EXPECT_NEAR(w.same, c.same, 1e-4f) << c.v;
        EXPECT_NEAR(w.cross, c.cross, 1e-4f) << c.v;
    }
}

TEST(StereoReverb, TimeTextsAndTypedTimes)
{
    const vqParameterType* time = SR::typeReverbTime();
    EXPECT_EQ(roomText(time, 0.5f), "1.9");
    EXPECT_EQ(roomText(time, 0.995f), "+Inf");
    EXPECT_EQ(roomText(time, 0.0f), "0.4"); // 0.45 s, printed from its float
    // Typed times outside the range land on its ends: 200 gives 1 and 0.2, below the 0.45 s
    // minimum, gives 0. Text without a number, or no text, returns the second argument, here 0.3.
    EXPECT_FLOAT_EQ(time->parseValue("200", 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(time->parseValue("0.2", 0.3f), 0.0f);
    EXPECT_NEAR(time->parseValue("1.9", 0.3f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(time->parseValue("long", 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(time->parseValue("", 0.3f), 0.3f);
}

TEST(StereoReverb, DescriptorsAndDefaults)
{
    DspBlockRig rig(44100.0f);
    SR reverb(nullptr, &rig.info);
    EXPECT_EQ(reverb.getNumParameters(0), 18);
    EXPECT_STREQ(reverb.getParameterInfo(SR::kERType)->id, "ERType");
    EXPECT_EQ(reverb.getParameterInfo(SR::kERType)->flags, 2u);
    EXPECT_EQ(roomText(reverb.getParameterInfo(SR::kERType)->type, 1.0f), "Vintage 2");
    EXPECT_NEAR(reverb.getParameterInfo(SR::kFreqHigh)->type->toPlain(0.5f), 6325.0f, 1.0f);
    EXPECT_NEAR(reverb.getParameterInfo(SR::kHighCut)->type->toPlain(0.75f), 9457.0f, 1.0f);
    EXPECT_NEAR(reverb.getParameterInfo(SR::kFreqLow)->type->toPlain(0.5f), 200.0f, 0.1f);
    reverb.prepare(&rig.info);
    // 44 frames at 44.1 kHz is just under 1 ms.
    EXPECT_EQ(reverb.getControlPeriod(), 44);
    EXPECT_NEAR(reverb.getOutputWidth().same, 0.8716f, 1e-4f);
    EXPECT_FLOAT_EQ(reverb.getLowCutTarget(), 0.0f);
}

// The 3 s render is cut into six windows of half a second, at 44.1 kHz 22050 frames each, and the
// RMS of each must be below the one before. The check against 0 also fails a tail that stops dead,
// and the isfinite check one that blows up.
TEST(StereoReverb, AnImpulseGivesAFiniteTailThatFallsEveryHalfSecond)
{
    for (const float rate : { 44100.0f, 96000.0f }) {
        DspBlockRig rig(rate);
        SR reverb(nullptr, &rig.info);
        reverb.setParameter(SR::kERType, 0.7433333f);
        reverb.prepare(&rig.info);
        DspChannels s = roomImpulse(static_cast<std::size_t>(3.0f * rate));
        rig.render(reverb, s);
        const auto half = static_cast<std::size_t>(0.5f * rate);
        double previous = roomRms(s, 0, half);
        EXPECT_GT(previous, 1e-4) << rate;
        for (std::size_t from = half; from + half <= s[0].size(); from += half) {
            const double now = roomRms(s, from, from + half);
            EXPECT_TRUE(std::isfinite(now)) << rate;
            EXPECT_LT(now, previous) << rate << " at " << from;
            EXPECT_GT(now, 0.0) << rate << " at " << from;
            previous = now;
        }
    }
}

// Mix 0 must return the input bit for bit, not just closely.
TEST(StereoReverb, MixEndsGiveDryOnlyOrWetOnly)
{
    DspBlockRig rig;
    const DspChannels in = roomNoise(8192, 3);
    SR dry(nullptr, &rig.info);
    dry.setParameter(SR::kMix, 0.0f);
    dry.prepare(&rig.info);
    EXPECT_EQ(rig.rendered(dry, in), in);

    // Mix 1 is the wet signal alone: half way, each of dry and wet gets 0.70625.
    const auto render = [&](float mix) {
        SR reverb(nullptr, &rig.info);
        reverb.setParameter(SR::kMix, mix);
        reverb.setParameter(SR::kERType, 0.7433333f);
        reverb.prepare(&rig.info);
        return rig.rendered(reverb, in);
    };
    const DspChannels wet = render(1.0f);
    const DspChannels half = render(0.5f);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            worst = std::max(worst, std::fabs(half[c][i] - 0.70625f * (in[c][i] + wet[c][i])));
    EXPECT_LT(worst, 1e-5f);
    EXPECT_GT(roomPeak(wet, 0, in[0].size()), 0.01f);
}

// ER Gain works as a balance: 0 passes the reflections alone and 1 the tail alone.
TEST(StereoReverb, ErTailMixEndsPassReflectionsOrTail)
{
    DspBlockRig rig(44100.0f);
    const auto frames = static_cast<std::size_t>(1.2f * 44100.0f);
    // Reflections only: nothing left 0.6 s after the impulse.
    SR reflections(nullptr, &rig.info);
    reflections.setParameter(SR::kERType, 0.7433333f);
    reflections.setParameter(SR::kERGain, 0.0f);
    reflections.setParameter(SR::kMix, 1.0f);
    reflections.prepare(&rig.info);
    DspChannels s = roomImpulse(frames);
    rig.render(reflections, s);
    EXPECT_GT(roomPeak(s, 0, static_cast<std::size_t>(0.3f * 44100.0f)), 1e-3f);
    EXPECT_LT(roomPeak(s, static_cast<std::size_t>(0.6f * 44100.0f), frames), 1e-6f);

    // Tail only renders as the reflections switched off.
    const auto renderTail = [&](float erType) {
        SR reverb(nullptr, &rig.info);
        reverb.setParameter(SR::kERType, erType);
        reverb.setParameter(SR::kERGain, 1.0f);
        reverb.prepare(&rig.info);
        return rig.rendered(reverb, roomNoise(frames, 9));
    };
    const DspChannels room = renderTail(0.7433333f);
    const DspChannels off = renderTail(0.0f);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            worst = std::max(worst, std::fabs(room[c][i] - off[c][i]));
    EXPECT_LE(worst, 1e-6f);
}

TEST(StereoReverb, LowCutOffPassesDcAtUnity)
{
    DspBlockRig rig;
    SR reverb(nullptr, &rig.info);
    reverb.setParameter(SR::kLowCut, 0.0005f);
    reverb.prepare(&rig.info);
    // A parameter as small as 0.0005 counts as off and gives a cutoff of exactly 0. At 0.5 the
    // target is about 31.62 / 48000 = 0.00066, a fraction of the sample rate.
    EXPECT_FLOAT_EQ(reverb.getLowCutTarget(), 0.0f);
    reverb.setParameter(SR::kLowCut, 0.5f);
    EXPECT_NEAR(reverb.getLowCutTarget(), std::sqrt(1000.0f) / 48000.0f, 1e-6f);
    // The reverb's low cut at a cutoff of 0, read at its scaled main tap, settles on DC at unity.
    MultichannelSvf svf;
    svf.setType(MultichannelSvf::kTypeHighpass);
    svf.setCutoffAndResonance(0.0f, 0.0f);
    float y = 0.0f;
    // The filter starts from rest, so only the last of the 4800 outputs, 0.1 s at 48 kHz, is
    // compared with 1.
    for (int i = 0; i < 4800; ++i) {
        svf.processSample(0, 1.0f);
        y = MultichannelSvf::kOutputScale * svf.mainOutput(0);
    }
    EXPECT_NEAR(y, 1.0f, 1e-4f);
}

TEST(StereoReverb, ClearRequestEmptiesTheTailAtTheNextBlock)
{
    DspBlockRig rig;
    SR reverb(nullptr, &rig.info);
    reverb.setParameter(SR::kMix, 1.0f);
    reverb.prepare(&rig.info);
    DspChannels s = roomNoise(24000, 4);
    rig.render(reverb, s);
    // setData only files the request; the clearing happens in the next process call. Mix 1 keeps
    // dry signal out, so what sounds afterwards could only be leftover tail.
    EXPECT_TRUE(reverb.setData(SR::kClearRequest, nullptr, 0));
    // A block of 0 frames already runs the request.
    float* none[2] = { nullptr, nullptr };
    std::uint64_t flags = 0;
    // With 0 frames there is nothing to read or write, so process must cope with null channel
    // pointers here and still carry out the request.
    reverb.process(none, none, 0, &flags, 0);
    DspChannels silence(2, std::vector<float>(4800, 0.0f));
    rig.render(reverb, silence);
    EXPECT_LT(roomPeak(silence, 0, 4800), Z5Effect::kSilenceThreshold); // only the denormal guards are left
}

TEST(StereoReverb, TheStopCommandCapsTheDecayButKeepsTheStoredTime)
{
    DspBlockRig rig;
    // Returns the tail level late after an impulse. The window 81600..105600 begins 72000 frames
    // after the impulse at 9600, that is from 1.5 s to 2 s at 48 kHz, so the dry impulse itself is
    // not measured.
    const auto tailRms = [&](float time, bool capped) {
        SR reverb(nullptr, &rig.info);
        reverb.setParameter(SR::kTimeMain, time);
        reverb.prepare(&rig.info);
        if (capped) {
            EXPECT_TRUE(reverb.setData(fourCharCode("Z5zz"), nullptr, 0));
            EXPECT_FLOAT_EQ(reverb.getParameter(SR::kTimeMain), 1.0f);
        }
        // The tank's change fade ends before the impulse arrives.
        DspChannels s = roomImpulse(96000 + 9600);
        // Rotating over reverse iterators shifts the samples to the right, which moves the impulse
        // from frame 0 to frame 9600.
        std::rotate(s[0].rbegin(), s[0].rbegin() + 9600, s[0].rend());
        std::rotate(s[1].rbegin(), s[1].rbegin() + 9600, s[1].rend());
        rig.render(reverb, s);
        return roomRms(s, 81600, 105600);
    };
    // With the stored time at 1, the capped tail must match that of a time of 0.7 within 0.1 %.
    // The uncapped one must be over twice as loud, or the match would prove nothing.
    const double capped = tailRms(1.0f, true);
    const double shorter = tailRms(0.7f, false);
    EXPECT_NEAR(capped, shorter, 1e-3 * shorter);
    EXPECT_GT(tailRms(1.0f, false), 2.0 * shorter);
    SR reverb(nullptr, &rig.info);
    EXPECT_FALSE(reverb.setData(fourCharCode("what"), nullptr, 0));
}

// The command sets Mix to 1 and also makes 1 the value a reset returns to. Each instance needs its
// own Mix descriptor for that: the second keeps 0.5, and so does a third created after the
// command.
TEST(StereoReverb, FullyWetCommandKeepsOtherInstancesDefaults)
{
    DspBlockRig rig;
    SR first(nullptr, &rig.info), second(nullptr, &rig.info);
    EXPECT_TRUE(first.setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_FLOAT_EQ(first.getParameter(SR::kMix), 1.0f);
    EXPECT_FLOAT_EQ(first.getParameterInfo(SR::kMix)->defaultValue, 1.0f);
    EXPECT_FLOAT_EQ(second.getParameterInfo(SR::kMix)->defaultValue, 0.5f);
    second.setParameter(SR::kMix, 0.2f);
    second.resetToDefaults();
    EXPECT_FLOAT_EQ(second.getParameter(SR::kMix), 0.5f);
    first.setParameter(SR::kMix, 0.2f);
    first.resetToDefaults();
    EXPECT_FLOAT_EQ(first.getParameter(SR::kMix), 1.0f);
    SR third(nullptr, &rig.info);
    EXPECT_FLOAT_EQ(third.getParameterInfo(SR::kMix)->defaultValue, 0.5f);
}

TEST(StereoReverb, AChangeDuringSilenceIsStillCarriedOut)
{
    DspBlockRig rig;
    SR reverb(nullptr, &rig.info);
    reverb.setParameter(SR::kTimeMain, 0.0f);
    reverb.prepare(&rig.info);
    DspChannels silence(2, std::vector<float>(96000, 0.0f));
    // Two seconds of silence bring the reverb to the state where it reports silent output. A
    // reverb that skips its work there could leave the later room change pending for good.
    rig.render(reverb, silence, nullptr, ProcessFlags::kInputSilent);
    EXPECT_NE(rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
    reverb.setParameter(SR::kERType, 0.5f);
    EXPECT_TRUE(reverb.hasPendingChange());
    DspChannels more(2, std::vector<float>(9600, 0.0f));
    rig.render(reverb, more, nullptr, ProcessFlags::kInputSilent);
    // 9600 silent frames must be enough to finish the change: nothing pending, room type 8 in
    // place, and the output reported silent again.
    EXPECT_FALSE(reverb.hasPendingChange());
    EXPECT_EQ(reverb.reflections().getRoomType(), 8);
    EXPECT_NE(rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
}

TEST(StereoReverb, ABlockLongerThanPreparedRendersAsItsPieces)
{
    DspBlockRig rig(48000.0f, 256);
    SR whole(nullptr, &rig.info), pieces(nullptr, &rig.info);
    for (SR* r : { &whole, &pieces }) {
        r->setParameter(SR::kERType, 0.6f);
        r->prepare(&rig.info);
    }
    const DspChannels in = roomNoise(4096, 12);
    DspChannels a = in, b = in;
    // The rig is prepared for 256 frames, so a block of 1024 has to be split inside process into
    // four. The result must equal four separate calls exactly, which also means no state may
    // depend on where the caller's blocks end.
    rig.render(whole, a, nullptr, 0, 1024);
    rig.render(pieces, b, nullptr, 0, 256);
    EXPECT_EQ(a, b);
    // Two silent outputs would be equal too, so the end of the render must hold some signal.
    EXPECT_GT(roomPeak(a, 3000, 4096), 0.0f);
}
