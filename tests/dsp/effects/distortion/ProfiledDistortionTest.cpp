/*
 * Drives a distortion module as a host would: settings go in through setParameter(), prepare()
 * passes the rate and block size, and process() renders test signals whose output is compared with
 * the input, a second module or a computed value. Model changes are followed through the fade
 * state and gain, and the hidden parameters are compared with the model's row. Other tests call a
 * tube stage, the shaping table or the model dump directly. Starting settings are made before
 * prepare(), because a model requested later is loaded only after a fade-out.
 */
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/DspBlockRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::ProfiledDistortion;

namespace {

constexpr float kRate44 = 44100.0f;
constexpr int kBlock = 128;

// A module prepared at rate with `block`-frame records and the given settings applied first.
struct Prepared {
    // The constructor only builds the rig and the module. prepare() is a separate step so that a
    // test can choose the model and depth first and start with them in force.
    explicit Prepared(float rate = kRate44, int block = kBlock) : rig(rate, block) { }
    void prepare() { module.prepare(&rig.info); }

    // Declared before the module so that it is destroyed after it: prepare() hands the module a
    // pointer to rig.info.
    DspBlockRig rig;
    ProfiledDistortion module { nullptr, nullptr };
};

// Renders one block of in (both channels) at frame `start` into out.
void renderBlock(ProfiledDistortion& module, DspChannels& in, DspChannels& out, std::size_t start, int n)
{
    // The pointers stay at the start of the buffers and `start` goes to process() as the offset,
    // so the block is read from and written to in[c][start] onwards. Both buffers must hold at
    // least start + n frames.
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    std::uint64_t flags = 0;
    module.process(ins, outs, n, &flags, static_cast<std::int64_t>(start));
}

// Compares frames from..to-1 of both channels for exact equality, so a wet share that changes even
// the last bit counts as not dry. An empty range counts as dry.
bool blockIsDry(const DspChannels& in, const DspChannels& out, std::size_t from, std::size_t to)
{
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = from; i < to; ++i)
            if (out[c][i] != in[c][i])
                return false;
    return true;
}

// Spreads the model indices evenly over the 0..1 parameter range: model 0 gives 0 and the last
// model gives 1.
float modelValue(int model) { return static_cast<float>(model) / (ProfiledDistortion::kNumModels - 1); }

// Entry k of a model's row belongs to parameter kFirstModelParameter + k. A failed ASSERT leaves
// only this helper, so the calling test carries on after it.
void expectRowStored(ProfiledDistortion& module, int model)
{
    const float* row = ProfiledDistortion::modelRow(model);
    for (int k = 0; k < ProfiledDistortion::kModelRowLength; ++k)
        ASSERT_EQ(module.getParameter(ProfiledDistortion::kFirstModelParameter + k), row[k])
            << "model " << model << " parameter " << ProfiledDistortion::kFirstModelParameter + k;
}

} // namespace

// The argument of getNumParameters() chooses the count: 0 gives the visible parameters, 1 includes
// the hidden ones. The table samples both groups and pins the index, id, name and default
// together, since findParameter() has to lead from the id back to the same index.
TEST(ProfiledDistortion, DeclaresSevenVisibleOfSeventyTwoWithTheirIds)
{
    ProfiledDistortion module(nullptr, nullptr);
    EXPECT_EQ(module.getNumParameters(0), 7);
    EXPECT_EQ(module.getNumParameters(1), 72);
    struct Case { int index; const char* id; const char* name; float value; };
    const Case cases[] = {
        { 0, "DistMasterDrive", "Distortion Depth", 0.0f }, { 2, "DistModel", "Distortion Model", 0.0f },
        { 3, "DistMix", "Distortion Mix", 1.0f },           { 6, "DistSmooth", "Distortion Smooth", 1.0f },
        { 9, "DistTube1Drive", "DistTubeDrive", 0.0f },     { 19, "DistTube2Soft", "DistTubePoint", 0.0f },
        { 26, "DistTube3On", "DistTube3On", 1.0f },         { 27, "DistTube3Drive", "DistTube3Drive", 0.0f },
        { 38, "DistTube3PreHiShelfQ", "DistTube3PreHiShelfQ", 0.27f },
        { 45, "DistTube3VolCompThresh", "DistTube3VolCompThresh", 0.0f },
        { 46, "DistTube3Mode", "DistTube3Mode", 0.0f },     { 54, "DistTube3Dummy10", "DistTube3Dummy10", 0.0f },
        { 55, "DistOutGain", "DistOutGain", 0.708f },       { 61, "DistOversample", "DistOversample", 1.0f },
        { 70, "DistDummy14", "DistDummy14", 0.0f },         { 71, "DistWriteAction", "DistWriteAction", 0.0f },
    };
    for (const Case& c : cases) {
        const auto* info = module.getParameterInfo(c.index);
        // An ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(info, nullptr) << c.index;
        EXPECT_STREQ(info->id, c.id);
        EXPECT_STREQ(info->name, c.name);
        EXPECT_FLOAT_EQ(info->defaultValue, c.value) << c.id;
        EXPECT_EQ(module.findParameter(c.id, 0), c.index);
    }
    char text[64];
    module.getParameterInfo(2)->type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "Digital");
    // 5/7 is step 5 on a scale of steps 0 to 7, so this pins the name at that position. The model
    // above is checked at 1.0, the end of its scale.
    module.getParameterInfo(46)->type->formatValue(text, sizeof text, 5.0f / 7.0f);
    EXPECT_STREQ(text, "Uni-Tube+");
}

// The depth is not set and so keeps its default of 0. Half a second is rendered, well past the
// start-up fade, so the match cannot come from that fade still holding the output dry.
TEST(ProfiledDistortion, DepthZeroPassesTheInputSampleForSample)
{
    Prepared p;
    p.module.setParameter(ProfiledDistortion::kModel, modelValue(ProfiledDistortion::kDiodes));
    p.prepare();
    DspChannels in = Drive::stereo(Drive::noise(0.5f, 22050, 3), Drive::noise(0.5f, 22050, 4));
    const DspChannels out = p.rig.rendered(p.module, in);
    EXPECT_TRUE(blockIsDry(in, out, 0, in[0].size()));
}

// The time in the name is 1/50 s times 2.5 = 0.05 s, which is 2205 frames at 44.1 kHz. This
// start-up fade is shorter than the 0.2 s fades around a model change.
TEST(ProfiledDistortion, AfterPrepareTheOutputFadesInOverAFiftiethOfASecondTimesTwoAndAHalf)
{
    Prepared p;
    p.module.setParameter(ProfiledDistortion::kDepth, 0.8f);
    p.prepare();
    // Fade states as these tests see them: 4 fades in, 0 is settled, 1 fades out and 2 is dry
    // while the new model waits to be loaded.
    EXPECT_EQ(p.module.getFadeState(), 4);
    EXPECT_EQ(p.module.getFadeGain(), 0.0f);
    const auto fadeFrames = static_cast<std::size_t>(0.05f * kRate44);
    DspChannels in = Drive::stereo(Drive::sine(220.0, 0.5f, fadeFrames + 2 * kBlock, kRate44),
                                   Drive::sine(220.0, 0.5f, fadeFrames + 2 * kBlock, kRate44));
    DspChannels out = in;
    std::size_t frame = 0;
    // Stops at least a block short of the end of the fade. With 2205 fade frames it renders 16
    // blocks up to frame 2048, where the gain should be 2048 / 2205, about 0.93.
    for (; frame + kBlock <= fadeFrames - kBlock; frame += kBlock)
        renderBlock(p.module, in, out, frame, kBlock);
    EXPECT_EQ(p.module.getFadeState(), 4);
    EXPECT_NEAR(p.module.getFadeGain(), static_cast<float>(frame) / fadeFrames, 0.01f);
    // Goes on to frame 2432, past the end at 2205 and still inside the 2461 frames of the buffers.
    // The gain must then be exactly 1, not merely close to it.
    for (; frame < fadeFrames + kBlock; frame += kBlock)
        renderBlock(p.module, in, out, frame, kBlock);
    EXPECT_EQ(p.module.getFadeState(), 0);
    EXPECT_EQ(p.module.getFadeGain(), 1.0f);
}

// Follows one change through its states: 0 settled, 1 fading out, 2 dry, 4 fading in and back to
// 0. A second request made during the fade-in then has to start the cycle again.
TEST(ProfiledDistortion, AModelChangeFadesOutStaysDryThreeBlockStartsAndFadesIn)
{
    Prepared p;
    p.module.setParameter(ProfiledDistortion::kDepth, 0.7f);
    p.prepare();
    const std::size_t total = static_cast<std::size_t>(kRate44) * 2;
    DspChannels in = Drive::stereo(Drive::noise(0.4f, total, 5), Drive::noise(0.4f, total, 6));
    DspChannels out = in;
    std::size_t frame = 0;
    const auto render = [&](int blocks) {
        for (int b = 0; b < blocks; ++b, frame += kBlock)
            renderBlock(p.module, in, out, frame, kBlock);
    };
    // 40 blocks are 5120 frames, more than the 2205 of the start-up fade. A request made during a
    // fade would wait and shift the times measured below.
    render(40); // past the start-up fade
    ASSERT_EQ(p.module.getFadeState(), 0);

    p.module.setParameter(ProfiledDistortion::kModel, modelValue(ProfiledDistortion::kSpeaker));
    // The hidden settings change only when the new model is applied.
    expectRowStored(p.module, ProfiledDistortion::kAmpClassic);
    const std::size_t fadeStart = frame;
    // 0.2 s is 8820 frames at 44.1 kHz, used as the expected length of both the fade-out and the
    // fade-in.
    const auto fadeFrames = static_cast<std::size_t>(std::ceil(0.2f * kRate44));
    std::size_t dryFrom = 0;
    while (p.module.getFadeState() != 2 && frame < total) {
        render(1);
        if (p.module.getFadeState() == 1) {
            EXPECT_LT(p.module.getFadeGain(), 1.0f);
        }
    }
    ASSERT_EQ(p.module.getFadeState(), 2);
    // The frame at which the gain reached 0 lies within the block just rendered.
    const std::size_t lastBlock = frame - kBlock;
    // The state is read only between blocks, so the measured length can be off by up to one block.
    // 8820 frames end inside the 69th block, which starts 68 · 128 = 8704 frames after the fade
    // began.
    EXPECT_NEAR(static_cast<double>(lastBlock - fadeStart), static_cast<double>(fadeFrames), kBlock);
    // Looks for the first frame at which both channels equal the input. 0 can mean "none found"
    // because this block lies thousands of frames into the buffers.
    for (std::size_t i = lastBlock; i < frame; ++i)
        if (out[0][i] == in[0][i] && out[1][i] == in[1][i] && dryFrom == 0)
            dryFrom = i;
    ASSERT_GT(dryFrom, 0u);
    EXPECT_TRUE(blockIsDry(in, out, dryFrom, frame));
    // A request made during the fade waits.
    p.module.setParameter(ProfiledDistortion::kModel, modelValue(ProfiledDistortion::kTubes));
    // Two requests in a row while the module is dry: the later one counts, and the Speaker row is
    // what gets loaded below.
    p.module.setParameter(ProfiledDistortion::kModel, modelValue(ProfiledDistortion::kSpeaker));
    // The two blocks after the one in which the gain reached 0 stay dry and keep the old row. The
    // start of the third loads the new row and begins the fade-in, so the settings change while
    // nothing of the effect is heard.
    render(2);
    EXPECT_TRUE(blockIsDry(in, out, frame - 2 * kBlock, frame));
    EXPECT_EQ(p.module.getFadeState(), 2);
    expectRowStored(p.module, ProfiledDistortion::kAmpClassic);
    render(1);
    EXPECT_EQ(p.module.getFadeState(), 4);
    expectRowStored(p.module, ProfiledDistortion::kSpeaker);
    EXPECT_FALSE(blockIsDry(in, out, frame - kBlock, frame));
    // The fade-in began at the start of the block just rendered, so its length is counted from
    // there.
    const std::size_t fadeInStart = frame - kBlock;
    // A request during the fade-in waits for it to end, then starts the next fade-out.
    p.module.setParameter(ProfiledDistortion::kModel, modelValue(ProfiledDistortion::kTubes));
    // The bound on frame keeps a whole block inside the buffers should the fade-in not end.
    while (p.module.getFadeState() != 0 && frame + kBlock <= total) {
        render(1);
        ASSERT_EQ(p.module.getCurrentModel(), ProfiledDistortion::kSpeaker);
    }
    EXPECT_NEAR(static_cast<double>(frame - fadeInStart), static_cast<double>(fadeFrames), kBlock);
    EXPECT_EQ(p.module.getCurrentModel(), ProfiledDistortion::kSpeaker);
    expectRowStored(p.module, ProfiledDistortion::kSpeaker);
    render(1);
    // getCurrentModel() names the new model as soon as the fade-out starts, while the hidden
    // parameters follow only when its row is loaded, as the Speaker change above showed.
    EXPECT_EQ(p.module.getFadeState(), 1);
    EXPECT_EQ(p.module.getCurrentModel(), ProfiledDistortion::kTubes);
}

// Two modules get the same model and depth, and only b has its placeholders raised to 1. Exactly
// equal output then shows that these parameters do not reach the sound.
TEST(ProfiledDistortion, EveryModelLoadsItsRowAndThePlaceholdersChangeNothing)
{
    for (int model = 0; model < ProfiledDistortion::kNumModels; ++model) {
        Prepared a;
        Prepared b;
        for (Prepared* p : { &a, &b }) {
            p->module.setParameter(ProfiledDistortion::kModel, modelValue(model));
            p->module.setParameter(ProfiledDistortion::kDepth, 0.9f);
            p->prepare();
            expectRowStored(p->module, model);
        }
        for (int k = 0; k < 5; ++k) {
            // Row entry k belongs to parameter kFirstModelParameter + k, so the 8 turns a
            // parameter number into a row index and has to match that constant.
            EXPECT_EQ(ProfiledDistortion::modelRow(model)[ProfiledDistortion::kFirstPlaceholder + k - 8], 0.0f);
            // Set after prepare(), when the model's row is already stored, so that the row's zeros
            // do not replace the ones.
            b.module.setParameter(ProfiledDistortion::kFirstPlaceholder + k, 1.0f);
        }
        const bool allowed = model != ProfiledDistortion::kTransformer && model != ProfiledDistortion::kVinyl &&
                             model != ProfiledDistortion::kSynth;
        DspChannels in = Drive::stereo(Drive::sawtooth(110.0, 0.6f, 8820, kRate44), Drive::noise(0.3f, 8820, 9));
        const DspChannels outA = a.rig.rendered(a.module, in);
        const DspChannels outB = b.rig.rendered(b.module, in);
        EXPECT_EQ(a.module.getOversampling(), allowed) << model;
        EXPECT_TRUE(Drive::finite(outA)) << model;
        EXPECT_EQ(outA, outB) << model;
        // Only the second half is examined: frame 4410 is past the 2205 frames of the start-up
        // fade, so the effect should be fully in.
        EXPECT_FALSE(blockIsDry(in, outA, 4410, 8820)) << model;
    }
}

// Below 0.05 the bypass share rises in a straight line as v falls, 1 - v / 0.05: v = 0.04 gives
// 0.2 and v = 0.025 gives 0.5. The frequency stays at 30 Hz there. The targets follow
// setParameter() at once, without prepare() or rendering.
TEST(ProfiledDistortion, ASplitHighpassBelowFivePercentFadesOutAndNeverGoesBelowThirtyHertz)
{
    ProfiledDistortion module(nullptr, nullptr);
    struct Case { float v; float bypass; float hz; };
    const Case cases[] = { { 0.0f, 1.0f, 30.0f }, { 0.025f, 0.5f, 30.0f }, { 0.04f, 0.2f, 30.0f },
                           { 0.05f, 0.0f, 30.0f }, { 0.5f, 0.0f, 316.2f }, { 1.0f, 0.0f, 20000.0f } };
    for (const Case& c : cases) {
        module.setParameter(ProfiledDistortion::kSplitHighpass, c.v);
        EXPECT_NEAR(module.getSplitBypassTarget(), c.bypass, 1e-5f) << c.v;
        EXPECT_NEAR(module.getSplitHighpassTarget(), c.hz, c.hz * 1e-3f) << c.v;
    }
}

// Index i stands for x = (i - 5000) / 2500, so x = 1 is entry 7500, where 1 · (-3) · (-7) / 21 =
// 1. The lookup repeats every 4 units: shape(3) reads x = -1 and gives -1, shape(5) reads x = 1.
// The curve peaks slightly above 1, near x = 1.0192.
TEST(ProfiledDistortion, TheShapingTableIsTheFoldPolynomialAndItsLookupIsPeriodic)
{
    const float* table = ProfiledDistortion::shapingTable();
    for (int i = 0; i < ProfiledDistortion::kShapingTableSize; i += 7) {
        const double x = (i - 5000) / 2500.0;
        ASSERT_NEAR(table[i], x * (x * x - 4.0) * (x * x - 8.0) / 21.0, 6e-7) << i;
    }
    struct Case { float a; float expected; };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 2.0f, 0.0f }, { 3.0f, -1.0f },
                           { 4.0f, 0.0f }, { 5.0f, 1.0f }, { 1.0192f, 1.00046f } };
    for (const Case& c : cases)
        EXPECT_NEAR(ProfiledDistortion::shape(c.a), c.expected, 2e-4f) << c.a;
}

// Calls one stage sample by sample with its fields set by hand. The fields carry over from one law
// to the next, so each section sets what its law needs and the order of the sections matters.
TEST(ProfiledDistortion, TubeLawsKeepTheirEdges)
{
    Prepared p;
    p.prepare();
    using Stage = ProfiledDistortion::TubeStage;
    Stage& stage = p.module.stageForTesting(2);
    // A ramp of 1 gives the shaped signal its full weight. At 0 the weighted laws return their
    // input, which the end of this test uses.
    p.module.setDriveRampForTesting(1.0f);
    float state[4] = {};

    // BiTube below 0.01 softness: a hard clip at ± make-up.
    stage.mode = ProfiledDistortion::kBiTube;
    stage.soft = 0.005f;
    stage.hard = true;
    // Derives the input scale and the knee coefficients from the stage's softness, so it has to
    // run again after soft is changed.
    p.module.updateKnee(stage);
    stage.biasSmoothed = 0.0f;
    stage.biasNorm = 1.0f;
    stage.driveGainCurrent = 10.0f;
    stage.makeupCurrent = 0.3f;
    // 0.5 times the drive gain of 10 is 5, which clips to 1 and leaves the make-up of 0.3. An
    // input of 0.05 reaches only 0.5, stays below the clip and gives 0.15.
    EXPECT_FLOAT_EQ(p.module.processTubeStage(stage, state, 0, 0.5f), 0.3f);
    EXPECT_FLOAT_EQ(p.module.processTubeStage(stage, state, 0, -0.5f), -0.3f);
    EXPECT_FLOAT_EQ(p.module.processTubeStage(stage, state, 0, 0.05f), 0.5f * 0.3f);
    stage.soft = 1.0f;
    stage.hard = false;
    p.module.updateKnee(stage);
    EXPECT_FLOAT_EQ(stage.inputScale, 3.0f);
    EXPECT_FLOAT_EQ(stage.kneeHalfWidth, 1.0f);
    // The knee meets the level 1 with slope 0 at a = 2.
    EXPECT_NEAR((stage.kneeA * 2.0f + stage.kneeB) * 2.0f + stage.kneeC, 1.0f, 1e-6f);

    // Diodes: exactly ± the channel's envelope; −0 counts as positive.
    stage.mode = ProfiledDistortion::kDiodesLaw;
    // Different values for the two channels show that the third argument picks the envelope. The
    // size of the input does not matter, only its sign, and the make-up, still 0.3 from above,
    // does not scale the result.
    stage.channelEnvelope[0] = 0.125f;
    stage.channelEnvelope[1] = 0.25f;
    EXPECT_EQ(p.module.processTubeStage(stage, state, 0, -0.0f), 0.125f);
    EXPECT_EQ(p.module.processTubeStage(stage, state, 0, -1e-9f), -0.125f);
    EXPECT_EQ(p.module.processTubeStage(stage, state, 1, 3.0f), 0.25f);

    // Uni-Tube+: u < 0 passes linearly; at full drive k = 4.
    stage.mode = ProfiledDistortion::kUniTube;
    stage.drive = 1.0f;
    stage.outVolume = 1.0f;
    const float x = -0.8f; // u = 0.5 · 4 · (−0.8) + 0.5 = −1.1
    // With u = -1.1 and k = 4 the expected value is 2 · (-1.1) / 4 - 1 = -1.55.
    EXPECT_NEAR(p.module.processTubeStage(stage, state, 0, x), 2.0f * -1.1f / 4.0f - 1.0f, 1e-6f);

    // Sine folds through the table: |g x| = 3 gives −1 and 4 gives 0.
    stage.mode = ProfiledDistortion::kSine;
    stage.driveGainCurrent = 10.0f;
    stage.makeupCurrent = 1.0f;
    EXPECT_NEAR(p.module.processTubeStage(stage, state, 0, 0.3f), -1.0f, 1e-3f);
    EXPECT_NEAR(p.module.processTubeStage(stage, state, 0, -0.4f), 0.0f, 1e-3f);

    // Wrapped stays within ±1 before make-up.
    stage.mode = ProfiledDistortion::kWrapped;
    // With the drive gain still 10 the products run from -20 to 20, so the law wraps many times.
    // The make-up of 1 lets the output be compared with the limit directly.
    for (float v = -2.0f; v <= 2.0f; v += 0.013f)
        ASSERT_LE(std::fabs(p.module.processTubeStage(stage, state, 1, v)), 1.0f + 1e-6f) << v;

    // With no drive ramp the weighted laws pass x.
    p.module.setDriveRampForTesting(0.0f);
    // The make-up is still 1, so any difference from 0.37 would come from the law itself.
    for (int law : { ProfiledDistortion::kBiTube, ProfiledDistortion::kVinylLaw, ProfiledDistortion::kUniTube,
                     ProfiledDistortion::kWrapped, ProfiledDistortion::kIntegrate }) {
        stage.mode = law;
        EXPECT_FLOAT_EQ(p.module.processTubeStage(stage, state, 0, 0.37f), 0.37f) << law;
    }
}

// Checks the layout of the dump as text and then reads the numbers back, so a change of format and
// a loss of digits both show.
TEST(ProfiledDistortion, TheDumpOfAFreshAmpClassicReproducesItsRow)
{
    Prepared p;
    p.prepare();
    std::ostringstream text;
    // A low precision on the caller's stream must neither shorten the dumped values nor be
    // altered: 0.225001f below needs more than two digits, and the precision is read again
    // afterwards.
    text.precision(2);
    p.module.writeModelDump(text);
    const std::string dump = text.str();
    EXPECT_EQ(dump.substr(0, dump.find('\n') + 1), "1.f, 0.1f, 0.245f, 0.7485f, 0.f, 1.f, 1.f, 1.f, 0.f, 1.f, \n");
    std::vector<std::string> lines;
    std::istringstream split(dump);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(dump.back(), '\n');
    EXPECT_EQ(lines[5], "0.f, 0.f, 0.1f, ");
    EXPECT_EQ(lines[1].substr(0, 16), "0.05f, 0.225001f");
    EXPECT_EQ(text.precision(), 2);

    // Each value reads back as the stored float.
    std::string literals = dump;
    // Blanking the suffixes and commas leaves numbers parted by white space, which >> can split,
    // line ends included.
    for (char& c : literals)
        if (c == 'f' || c == ',')
            c = ' ';
    std::istringstream numbers(literals);
    const float* row = ProfiledDistortion::modelRow(ProfiledDistortion::kAmpClassic);
    for (int k = 0; k < ProfiledDistortion::kModelRowLength; ++k) {
        std::string token;
        numbers >> token;
        // A whole number such as 1.f is "1." by now. Without the point it is a plain "1".
        if (token.back() == '.')
            token.pop_back();
        EXPECT_EQ(std::stof(token), row[k]) << k;
    }
}

// Both the home and the working directory point into an empty folder, so a file written relative
// to either would be found there.
TEST(ProfiledDistortion, TheWriteActionNeverTouchesAFile)
{
    TempDir folder;
    ScopedEnv home("HOME", folder.str());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        // The inner scope destroys the module before the folder is examined, so a write made on
        // destruction would be noticed too.
        Prepared p;
        for (float v : { 1.0f, 0.0f, 1.0f })
            p.module.setParameter(ProfiledDistortion::kWriteAction, v);
        p.prepare();
        EXPECT_TRUE(p.module.getWriteLatch());
        for (float v : { 0.0f, 1.0f, 0.2f, 0.9f }) {
            p.module.setParameter(ProfiledDistortion::kWriteAction, v);
            EXPECT_EQ(p.module.getWriteLatch(), v > 0.5f);
        }
        DspChannels in = Drive::stereo(Drive::noise(0.4f, 1024, 1), Drive::noise(0.4f, 1024, 2));
        p.rig.rendered(p.module, in);
    }
    // The working directory is process-wide, so it is put back before the temporary folder goes
    // away and other tests run.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// At 32 kHz half the rate is 16 kHz, so a cutoff of 20 kHz lies beyond what a filter can be
// designed for. A Q of 0 is the other extreme that must not yield an unstable or non-finite
// design.
TEST(ProfiledDistortion, DesignsStayStableBelowFortyKilohertzAndWithEveryQAtZero)
{
    const int qs[] = { ProfiledDistortion::kPreLowShelfQ, ProfiledDistortion::kPreHighShelfQ,
                       ProfiledDistortion::kPostLowShelfQ, ProfiledDistortion::kPostHighShelfQ,
                       ProfiledDistortion::kOutLowpassQ };
    for (int model = 0; model < ProfiledDistortion::kNumModels; ++model)
        for (bool zeroQ : { false, true }) {
            Prepared p(32000.0f);
            p.module.setParameter(ProfiledDistortion::kModel, modelValue(model));
            p.module.setParameter(ProfiledDistortion::kDepth, 1.0f);
            p.module.setParameter(ProfiledDistortion::kSplitLowpass, 1.0f);
            p.prepare();
            if (zeroQ)
                for (int q : qs)
                    p.module.setParameter(q, 0.0f);
            for (int stage : { 13, 22, 31 })
                p.module.setParameter(stage, 0.9999f);
            DspChannels in = Drive::stereo(Drive::noise(0.9f, 64000, 11), Drive::sine(15000.0, 0.9f, 64000, 32000.0));
            const DspChannels out = p.rig.rendered(p.module, in);
            ASSERT_TRUE(Drive::finite(out)) << "model " << model << (zeroQ ? " with Q 0" : "");
            // A filter that grows slowly can still be finite after two seconds, so the level is
            // bounded as well.
            EXPECT_LT(Drive::peak(out[0], 32000), 50.0f) << model;
        }
}

// The first prepare() and the signal buffers are set up before counting starts. The counted part
// holds a model change, a write to every parameter, a repeated prepare() and rendering.
TEST(ProfiledDistortion, AudioCallsAllocateNothing)
{
    for (int model = 0; model < ProfiledDistortion::kNumModels; ++model) {
        Prepared p;
        p.module.setParameter(ProfiledDistortion::kDepth, 0.8f);
        p.prepare();
        DspChannels in = Drive::stereo(Drive::noise(0.4f, 4096, 1), Drive::noise(0.4f, 4096, 2));
        DspChannels out = in;
        const auto renderAll = [&] {
            for (std::size_t frame = 0; frame < in[0].size(); frame += kBlock)
                renderBlock(p.module, in, out, frame, kBlock);
        };
        CountingAllocator::Scope scope;
        p.module.setParameter(ProfiledDistortion::kModel, modelValue(model));
        renderAll();
        for (int i = 0; i < ProfiledDistortion::kNumParameters; ++i)
            p.module.setParameter(i, p.module.getParameter(i));
        // A repeated prepare() without a record must not allocate either, and the module has to
        // render afterwards.
        p.module.prepare(nullptr);
        renderAll();
        EXPECT_EQ(scope.allocations(), 0u) << model;
    }
}

// The drive, band-split and smoothing ramps glide frame by frame and the drive weights follow
// the control ticks: the tube model renders the same in blocks of 1, 7 and 512 frames, through
// the fade-in after prepare and across a change of depth, smoothing and band split (no drive wobble, whose
// draws are not repeatable between two modules).
TEST(ProfiledDistortion, RendersTheSameAtAnyBlockSize)
{
    DspBlockRig rig(48000.0f, 512);
    const DspChannels in = decayingChord(rig.rate(), 0.6, 0.5);
    for (int model : { ProfiledDistortion::kTubes, ProfiledDistortion::kAmpClassic }) {
        // Builds a fresh module for each rendering, so no filter or ramp state is carried from one
        // block size to the next.
        const auto make = [model] {
            auto m = std::make_unique<ProfiledDistortion>(nullptr, nullptr);
            m->setParameter(ProfiledDistortion::kModel, modelValue(model));
            m->setParameter(ProfiledDistortion::kDepth, 0.7f);
            m->setParameter(ProfiledDistortion::kVary, 0.0f);
            return m;
        };
        const auto change = [](Ysk::Z5M::vqDSP& m) {
            m.setParameter(ProfiledDistortion::kDepth, 0.3f);
            m.setParameter(ProfiledDistortion::kSmooth, 0.8f);
            m.setParameter(ProfiledDistortion::kSplitHighpass, 0.02f);
        };
        // 3584 is a multiple of 1, 7 and 512 (7 · 512), so the change falls on a block boundary at
        // each size. At 48 kHz it also comes after the 2400 frames of the start-up fade.
        for (int block : { 1, 7 })
            EXPECT_LE(rig.largestBlockSizeDifference(make, in, block, 3584, change), 1e-5f)
                << "model " << model << ", blocks of " << block;
    }
}
