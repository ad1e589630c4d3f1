/*
 * Drives the V2 effect through a test rig and checks its parameter table, dry path, make-up gain,
 * EQ, silence flags, data ids and allocations. Tests that measure sound set parameters, call
 * prepare, run a generated signal and compare levels or samples. Table and getter checks talk to
 * the effect object directly. Rows named through SM keep the index they have there, while moved or
 * added rows need the V2 constant, so the two must not be swapped.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "tests/dsp/effects/patch-parts/SynthMultiRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using SM = SynthMulti;
using V2 = SynthMultiV2;

namespace {

// Returns the gain in dB at one frequency: the RMS of the left output against that of the 0.1 peak
// sine sent in, so 0 means unchanged. Measuring starts at 0.3 s of the 0.6 s run, which keeps the
// start-up transient out. A new rig per call leaves no state from the previous probe.
double v2LevelDb(double hz, std::initializer_list<std::pair<int, float>> settings)
{
    SynthMultiV2Rig r;
    r.set(settings);
    r.prepare();
    const PartSignal out = r.run(r.rig.sine(hz, 0.1f, r.frames(0.6)));
    return 20.0 * std::log10(rmsLinear(out.left, r.frames(0.3), out.left.size()) / (0.1 / std::sqrt(2.0)));
}

} // namespace

TEST(SynthMultiV2, TheTableRenumbersAddsTheFourBandRowsAndPlaceholders)
{
    SynthMultiV2Rig r;
    V2& fx = r.fx;
    EXPECT_EQ(fx.getNumParameters(0), V2::kNumVisible);
    EXPECT_EQ(fx.getNumParameters(1), V2::kNumParameters);
    struct Row { int index; const char* id; float defaultValue; };
    const Row rows[] = {
        { SM::kPitchOn, "PitchOn", 0.0f },      { SM::kDelayOn, "DelOn", 0.0f },       { SM::kReverbOn, "RevOn", 0.0f },
        { SM::kEnvFdbkOn, "EnvFdbkOn", 0.0f },  { SM::kWetEqOn, "WetEQOn", 0.0f },     { SM::kCompOn, "CompOn", 0.0f },
        { SM::kCompDepth, "CompDepth", 0.5f },  { V2::kCompMakeUp, "CompMakeUp", 0.5f }, { V2::kCompRouting, "CompRouting", 0.0f },
        { V2::kMix, "CombinedMix", 0.5f },      { V2::kEqHiMidQ, "EQHiMidQ", 0.5f },   { V2::kEqLowCut, "EQLowCut", 0.0f },
        { V2::kEqHighCut, "EQHighCut", 1.0f },  { V2::kOutLimit, "OutLimit", 1.0f },   { V2::kFirstPlaceholder, "OTT01", 0.0f },
        { V2::kFirstPlaceholder + 1, "OTT02", 1.0f }, { V2::kLastPlaceholder, "OTT10", 0.5f }, { V2::kFdbkHP, "FdbkHP", 0.0f },
        { V2::kFdbkLimit, "FdbkComp", 0.0f },
    };
    for (const Row& row : rows) {
        const vqParameterInfo* info = fx.getParameterInfo(row.index);
        ASSERT_NE(info, nullptr) << row.index;
        EXPECT_STREQ(info->id, row.id);
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(row.index));
        EXPECT_EQ(fx.getParameter(row.index), row.defaultValue) << row.id;
    }
    EXPECT_STREQ(fx.getParameterInfo(SM::kFdbkSetup)->name, "FdbkSetup");
    for (int i = 0; i < V2::kNumParameters; ++i) {
        // Spelled out as numbers, so an accidental move of a row shows up here; a deliberate one
        // means updating this list.
        const bool dynamic = i == 9 || i == 10 || i == 11 || i == 18 || i == 28 || i == 29 || (i >= 63 && i <= 74);
        EXPECT_EQ(fx.isParameterInfoDynamic(i), dynamic) << i;
    }
    // MANUAL to a profile: all twelve band rows show the placeholder.
    char text[16] = {};
    fx.getParameterInfo(V2::kEqLowCut)->type->formatValue(text, sizeof(text), 0.5f);
    EXPECT_STRNE(text, "-");
    fx.setParameter(V2::kEqMode, 0.5f);
    for (int i = V2::kEqLowGain; i <= V2::kEqHighCut; ++i) {
        // The info is fetched again after the mode change, so the check does not rely on a type
        // pointer taken before it.
        fx.getParameterInfo(i)->type->formatValue(text, sizeof(text), 0.5f);
        EXPECT_STREQ(text, "-") << i;
    }
    // The set-up fills the renumbered feedback rows.
    fx.setParameter(SM::kFdbkSetup, 11.0f / 23.0f); // Reso Low
    // 11 / 23 is index 11 on a 0..23 scale. Choosing the set-up writes these rows at once, with no
    // process call in between.
    EXPECT_FLOAT_EQ(fx.getParameter(V2::kFdbkReso), 0.6f);
    EXPECT_FLOAT_EQ(fx.getParameter(V2::kFdbkLfo), 0.45f);
    // Indices outside the table are ignored on set and give a null info. The + 0 yields a plain
    // int, as the braced list needs one common element type.
    for (int index : { -1, V2::kNumParameters + 0, 200 }) {
        fx.setParameter(index, 0.5f);
        EXPECT_EQ(fx.getParameterInfo(index), nullptr);
    }
}

TEST(SynthMultiV2, FreshItPassesTheDryPathAndTheManualMakeUpFollowsCompOn)
{
    SynthMultiV2Rig r;
    r.prepare();
    const PartSignal in = r.rig.sine(330.0, 0.1f, r.frames(0.5));
    const PartSignal out = r.run(in);
    float worst = 0.0f;
    for (std::size_t i = 0; i < in.left.size(); ++i)
        worst = std::max(worst, std::fabs(out.left[i] - in.left[i]));
    // The bound is 0.5 % of the 0.1 peak. It also rules out added latency: at 48 kHz a shift of
    // one sample would already differ by up to about 0.0043.
    EXPECT_LT(worst, 5e-4f);
    EXPECT_FLOAT_EQ(r.fx.getMakeUpTarget(), 1.0f);

    r.fx.setParameter(V2::kCompMakeUp, 1.0f);
    EXPECT_FLOAT_EQ(r.fx.getManualMakeUp(), 1.0f) << "Comp Off";
    r.fx.setParameter(SM::kCompOn, 1.0f);
    // 5.623 is 10^(15 / 20), so the top of the range is +15 dB. It counts only while the
    // compressor is on; otherwise the manual factor is 1.
    EXPECT_NEAR(r.fx.getManualMakeUp(), 5.623f, 1e-3f);
    // The target is the product of the manual and the automatic gain, so dividing isolates the
    // automatic part.
    const float automatic = r.fx.getMakeUpTarget() / r.fx.getManualMakeUp();
    EXPECT_GT(automatic, 1.0f);
    r.fx.setParameter(SM::kCompOn, 0.0f);
    EXPECT_FLOAT_EQ(r.fx.getManualMakeUp(), 1.0f);
}

TEST(SynthMultiV2, ThePlaceholdersChangeNothing)
{
    // Each render uses a fresh rig, so both start from the same state. Delay, reverb and
    // compressor are on to give a stray parameter something to affect, and 0.9 and 0.1 stay clear
    // of the defaults 0, 0.5 and 1 read in the table test. The two results must match exactly,
    // without a tolerance.
    auto render = [](bool touch) {
        SynthMultiV2Rig r;
        r.set({ { SM::kDelayOn, 1.0f }, { SM::kReverbOn, 1.0f }, { SM::kCompOn, 1.0f } });
        r.prepare();
        if (touch)
            for (int i = V2::kFirstPlaceholder; i <= V2::kLastPlaceholder; ++i)
                r.fx.setParameter(i, i % 2 == 0 ? 0.9f : 0.1f);
        return r.run(r.rig.sine(220.0, 0.3f, r.frames(0.5)));
    };
    const PartSignal a = render(false);
    const PartSignal b = render(true);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(SynthMultiV2, TheFourBandEqShapesItsProbeFrequencies)
{
    const std::pair<int, float> on = { V2::kEqOn, 1.0f };
    EXPECT_NEAR(v2LevelDb(1000.0, { on }), 0.0, 0.5);
    // The probes lie far inside the cut region, 60 Hz being about four octaves below 1 kHz, so the
    // -10 dB bound does not depend on the exact slope.
    EXPECT_LT(v2LevelDb(60.0, { on, { V2::kEqLowCut, 1.0f } }), -10.0) << "a 1 kHz low cut";
    EXPECT_LT(v2LevelDb(15000.0, { on, { V2::kEqHighCut, 0.0f } }), -10.0) << "a 200 Hz high cut";
    // The high-mid band at its own frequency (geometric middle of 40 .. 16000 Hz).
    const double hiMid = std::sqrt(40.0 * 16000.0);
    // The middle works out as sqrt(640000) = 800 Hz, where the band sits while its frequency is
    // left at the default. Depth 0 must then cancel the same full gain.
    EXPECT_GT(v2LevelDb(hiMid, { on, { V2::kEqHiMidGain, 1.0f } }), 8.0);
    EXPECT_NEAR(v2LevelDb(hiMid, { on, { V2::kEqHiMidGain, 1.0f }, { V2::kEqDepth, 0.0f } }), 0.0, 0.5);
}

// While the tail runs after the input fell silent, the caller's input-silent flag comes back
// cleared; the data ids read the envelope and the indicator; id 97 clears.
TEST(SynthMultiV2, SilentFlagsDataIdsAndTheClearId)
{
    SynthMultiV2Rig r;
    r.set({ { SM::kDelayOn, 1.0f }, { SM::kAutoClearOn, 1.0f } });
    r.prepare();
    // Loads the delay, so that the silent block below meets a running tail.
    r.run(r.rig.sine(220.0, 0.5f, r.frames(0.2)));
    std::vector<float> inL(128, 0.0f), inR(128, 0.0f), outL(128), outR(128);
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    std::uint64_t flags = ProcessFlags::kInputSilent;
    r.fx.process(ins, outs, 128, &flags, 0);
    EXPECT_EQ(flags & ProcessFlags::kInputSilent, 0u);
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);

    std::int64_t size = 0;
    const auto* envelope = static_cast<const float*>(r.fx.getData(fourCharCode("omtl"), &size));
    ASSERT_NE(envelope, nullptr);
    // The size is in bytes: one float.
    EXPECT_EQ(size, 4);
    EXPECT_GT(*envelope, 0.0f);
    EXPECT_NE(r.fx.getData(SM::kTriggerNumberId, &size), nullptr);
    EXPECT_NE(r.fx.getData(fourCharCode("trig"), &size), nullptr);
    EXPECT_EQ(r.fx.getData(fourCharCode("imtl"), &size), nullptr);
    EXPECT_EQ(r.fx.getData(fourCharCode("envF"), &size), nullptr);
    r.run(PartRig::silence(128));
    // The two classes use different ids for clearing. The SM id must be refused and leave no
    // request pending; the V2 id raises one, which is read back before another process call.
    EXPECT_FALSE(r.fx.setData(SM::kClearDataId, nullptr, 0));
    EXPECT_FALSE(r.fx.clearRequested());
    EXPECT_TRUE(r.fx.setData(V2::kClearDataId, nullptr, 0));
    EXPECT_TRUE(r.fx.clearRequested());
}

TEST(SynthMultiV2, TheAudioPathAllocatesNothingAfterPrepare)
{
    SynthMultiV2Rig r(48000.0f, 128);
    r.set({ { SM::kDelayOn, 1.0f }, { SM::kReverbOn, 1.0f }, { SM::kCompOn, 1.0f }, { V2::kEqOn, 1.0f } });
    r.prepare();
    // The value pattern mixes the nine steps of 0..1, giving 0, 0.625, 0.125, 0.75 and so on, so
    // neighbouring parameters differ. The data calls join in, and getData has to accept a null
    // size pointer.
    const std::size_t allocations = smAllocationsAfterPrepare(
        r, [](int i) { return static_cast<float>((i * 5) % 9) / 8.0f; },
        [&] {
            r.fx.setData(V2::kClearDataId, nullptr, 0);
            r.fx.getData(fourCharCode("omtl"), nullptr);
            r.fx.getData(SM::kTriggerNumberId, nullptr);
        });
    EXPECT_EQ(allocations, 0u);
}
