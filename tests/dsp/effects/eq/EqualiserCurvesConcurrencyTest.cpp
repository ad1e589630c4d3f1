#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Felu::Test::Eq;
using P = Ysk::Z5M::ParametricSections;
using Ysk::Z5M::FourBandEQ;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::SurroundParametricEQ;
using Ysk::Z5M::ThreeBandEQ;
using Ysk::Z5M::vqDSP;

namespace {

constexpr int kCurveRaceBlocks = 1500; // audio-thread rounds: one parameter change and one block each
constexpr int kCurveRaceReads = 200;   // reader rounds: every curve id read once each
constexpr int kCurveRaceFrames = 64;

// One parameter that the audio thread moves between two values, and the curves to read.
struct CurveRace {
    const char* name;
    vqDSP* module;
    int channels;
    int parameter;
    float first;
    float second;
    std::vector<std::uint32_t> curveIds;
};

std::vector<float> curveBytesOf(vqDSP& module, std::uint32_t id)
{
    std::int64_t size = 0;
    const auto* data = static_cast<const float*>(module.getData(id, &size));
    if (data == nullptr || size <= 0)
        return {};
    // The answer holds one value more than its size counts.
    return {data, data + size / 4 + 1};
}

// The audio thread sets the parameter to one of its two values and processes a block, round
// after round, while this thread reads the curves: every curve read must be the curve of one of
// the two settings, whatever the two threads' interleaving.
void readCurvesWhileAParameterMoves(const CurveRace& race)
{
    vqDSP& module = *race.module;
    std::vector<std::vector<float>> expected[2];
    for (int setting = 0; setting < 2; ++setting) {
        module.setParameter(race.parameter, setting == 0 ? race.first : race.second);
        for (const std::uint32_t id : race.curveIds) {
            expected[setting].push_back(curveBytesOf(module, id));
            ASSERT_FALSE(expected[setting].back().empty()) << race.name << " id " << id;
        }
    }
    ASSERT_NE(expected[0], expected[1]) << race.name << ": the two settings must draw differently";

    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(race.channels),
                                                std::vector<float>(kCurveRaceFrames, 0.25f));
        std::vector<float*> channels;
        for (auto& b : buffers)
            channels.push_back(b.data());
        for (int round = 0; round < kCurveRaceBlocks; ++round) {
            module.setParameter(race.parameter, round % 2 == 0 ? race.first : race.second);
            std::uint64_t flags = 0;
            module.process(channels.data(), channels.data(), kCurveRaceFrames, &flags, 0);
        }
    });
    int foreign = 0;
    for (int round = 0; round < kCurveRaceReads; ++round)
        for (std::size_t i = 0; i < race.curveIds.size(); ++i) {
            const std::vector<float> curve = curveBytesOf(module, race.curveIds[i]);
            if (curve != expected[0][i] && curve != expected[1][i])
                ++foreign;
        }
    audio.join();
    EXPECT_EQ(foreign, 0) << race.name;
    for (std::size_t i = 0; i < race.curveIds.size(); ++i)
        EXPECT_EQ(curveBytesOf(module, race.curveIds[i]), expected[1][i]) << race.name << ": the last setting shows";
}

} // namespace

TEST(EqualiserCurvesConcurrency, CurveReadsWhileTheAudioThreadMovesParametersAreCleanAndWhole)
{
    DspBlockRig rig;
    Ysk::Z5M::Z5VoiceManager voices(16, 16);
    Ysk::Z5M::Z5Patch patch(nullptr, &rig.info, nullptr, &voices, nullptr);
    ParametricEQ parametric(&patch, &rig.info); // under a patch: with its display twin
    SurroundParametricEQ surround(nullptr, &rig.info);
    FourBandEQ fourBand(nullptr, &rig.info);
    ThreeBandEQ threeBand(nullptr, &rig.info);
    const CurveRace races[] = {
        {"ParametricEQ", &parametric, 2, P::kLowMidGain, 0.2f, 0.9f,
         {ParametricEQ::kCurveId, ParametricEQ::kDisplayCurveId}},
        {"ParametricEQ low cut", &parametric, 2, P::kLowCutIn, 0.0f, 1.0f, {ParametricEQ::kCurveId}},
        {"SurroundParametricEQ", &surround, 5, P::kHighCutIn, 0.0f, 1.0f, {SurroundParametricEQ::kCurveId}},
        {"FourBandEQ", &fourBand, 2, FourBandEQ::kMidGain, 0.1f, 0.8f, {FourBandEQ::kCurveId, FourBandEQ::kCurveCodeId}},
        {"FourBandEQ cut", &fourBand, 2, FourBandEQ::kHighCut, 0.2f, 0.7f, {FourBandEQ::kCurveId}},
        {"ThreeBandEQ", &threeBand, 2, ThreeBandEQ::kHighGain, 0.3f, 1.0f, {ThreeBandEQ::kCurveId}},
    };
    for (const CurveRace& race : races) {
        race.module->prepare(&rig.info);
        readCurvesWhileAParameterMoves(race);
    }
    ASSERT_TRUE(parametric.hasDisplayTwin());
}
