// Cost of the drives and clippers: the engine's distortion and limiter voices, the library's drives.
// Run: build/bench/distortion_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEffect.h"
#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/DiodeClip.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/SoftClipper.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/distortion/Vinyl.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the distortion and limiter voices in ns per sample (stereo pair, 512-sample blocks,
// 48 kHz): the Ruvaze drive at each oversampling factor, the bit crusher, decimator and diode
// clipper directly and at eight times the rate, and the Ruvaze limiter.
namespace engine_distortion {

namespace {

using Felu::Bench::BenchEffect;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

void run(benchmark::State& state, BenchEffect& fx, bool glide = false)
{
    float mix = 1.0f;
    Felu::Bench::renderVoiceBlocks(state, fx, kBlock, [&](VorPlugin::VorVoice* voice) {
        if (glide) {
            mix = mix > 0.5f ? 0.25f : 1.0f;
            voice->setModulationValue(VorEffect::kDryWetParameter, mix);
        }
    });
}

// Argument: "oversample" 0-3.
void RuvazeDrive(benchmark::State& state)
{
    BenchEffect fx(Vor::RuvazeDriveEffect::kTag, "{\"oversample\": " + std::to_string(state.range(0)) + "}", kRate);
    fx.effect->setParameter(Vor::RuvazeDriveEffect::kDrive, 0.8f);
    fx.voice()->setModulationValue(Vor::RuvazeDriveEffect::kDrive, 0.8f);
    run(state, fx);
}
BENCHMARK(RuvazeDrive)->DenseRange(0, 3);

// Arguments: oversampled (0/1), dry/wet gliding every block (0/1).
void BitCrusher(benchmark::State& state)
{
    const bool oversample = state.range(0) != 0;
    BenchEffect fx(Vor::BitCrushEffect::kTag, oversample ? R"({"oversample": true})" : R"({"oversample": false})",
                   kRate);
    fx.voice()->setModulationValue(Vor::BitCrushEffect::kBits, 0.3f);
    run(state, fx, state.range(1) != 0);
}
BENCHMARK(BitCrusher)->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 });

// Argument: oversampled (0/1).
void Decimator(benchmark::State& state)
{
    BenchEffect fx(Vor::DecimatorEffect::kTag, state.range(0) != 0 ? R"({"oversample": true})" : "", kRate);
    fx.voice()->setModulationValue(Vor::DecimatorEffect::kAmount, 0.2f);
    run(state, fx);
}
BENCHMARK(Decimator)->DenseRange(0, 1);

// Argument: oversampled (0/1).
void DiodeClipper(benchmark::State& state)
{
    BenchEffect fx(Vor::DiodeClipperEffect::kTag, state.range(0) != 0 ? R"({"oversample": true})" : "", kRate);
    run(state, fx);
}
BENCHMARK(DiodeClipper)->DenseRange(0, 1);

void RuvazeLimiter(benchmark::State& state)
{
    BenchEffect fx(Vor::RuvazeLimiterEffect::kTag, "", kRate);
    run(state, fx);
}
BENCHMARK(RuvazeLimiter);

} // namespace

} // namespace engine_distortion

// ------------------------------------------------------------------------------------------------
// Cost of the library's drives and clippers: one stereo span of 128 frames at 48 kHz on noise
// (items are stereo frames, so the time per item is the cost of one stereo sample), DiodeClip
// with and without its twice-rate rendering, SoftClipper with its anti-aliased path, the profiled
// distortion per model with its third stage twice-rate and at the base rate. The spans walk
// through 22 s of noise, fresh samples for every span, so that the branch predictor cannot learn
// the signal as it would a short buffer played over and over.
namespace library_distortion {

namespace {

using namespace Ysk::Z5M;

constexpr float kDriveBenchRate = 48000.0f;
constexpr int kDriveBenchSpan = 128;
constexpr int kDriveBenchSpans = 8192; // 2^20 frames

// The noise every case reads, made once.
struct DriveBenchNoise {
    std::vector<float> left, right;

    static const DriveBenchNoise& get()
    {
        static const DriveBenchNoise noise;
        return noise;
    }

private:
    DriveBenchNoise() : left(static_cast<std::size_t>(kDriveBenchSpan) * kDriveBenchSpans), right(left.size())
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
        for (auto* channel : { &left, &right })
            for (float& x : *channel)
                x = sample(random);
    }
};

void reportStereoFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kDriveBenchSpan);
    state.counters["ns_per_stereo_sample"] = benchmark::Counter(
        static_cast<double>(kDriveBenchSpan) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Prepares `module` at 48 kHz for spans of 128 after the settings, then times spans of noise.
void runDriveSpans(benchmark::State& state, vqDSP& module, const std::vector<std::pair<int, float>>& settings)
{
    vqStreamInfo info;
    info.setSampleRate(kDriveBenchRate);
    info.blockSize = kDriveBenchSpan;
    for (const auto& [index, value] : settings)
        module.setParameter(index, value);
    module.prepare(&info);
    const DriveBenchNoise& noise = DriveBenchNoise::get();
    float* left = const_cast<float*>(noise.left.data());
    float* right = const_cast<float*>(noise.right.data());
    std::vector<float> outLeft(kDriveBenchSpan), outRight(kDriveBenchSpan);
    int span = 0;
    for (auto _ : state) {
        float* in[2] = { left + span * kDriveBenchSpan, right + span * kDriveBenchSpan };
        float* out[2] = { outLeft.data(), outRight.data() };
        std::uint64_t flags = 0;
        module.process(in, out, kDriveBenchSpan, &flags, 0);
        benchmark::DoNotOptimize(outLeft.data());
        span = (span + 1) % kDriveBenchSpans;
    }
    reportStereoFrames(state);
}

template <typename Module>
void BM_DriveSpan(benchmark::State& state, std::vector<std::pair<int, float>> settings)
{
    auto module = std::make_unique<Module>(nullptr, nullptr);
    runDriveSpans(state, *module, settings);
}

} // namespace

namespace {

// Registered by name so that each case can carry its class and its settings.
struct DriveSpanCases {
    DriveSpanCases()
    {
        const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
            { "BM_DriveSpan/DiodeClipTwiceRate", [](benchmark::State& state) { BM_DriveSpan<DiodeClip>(state, { { DiodeClip::kOversampling, 1.0f } }); } },
            { "BM_DriveSpan/DiodeClipBaseRate", [](benchmark::State& state) { BM_DriveSpan<DiodeClip>(state, { { DiodeClip::kOversampling, 0.0f } }); } },
            { "BM_DriveSpan/AmpSimulator", [](benchmark::State& state) { BM_DriveSpan<AmpSimulator>(state, { { AmpSimulator::kDrive, 0.5f } }); } },
            { "BM_DriveSpan/DistortionSoftStereo", [](benchmark::State& state) { BM_DriveSpan<Distortion>(state, { { Distortion::kMode, 0.5f }, { Distortion::kStereo, 1.0f } }); } },
            { "BM_DriveSpan/Enhancer", [](benchmark::State& state) { BM_DriveSpan<Enhancer>(state, { { Enhancer::kLowGain, 0.5f }, { Enhancer::kHighGain, 0.5f }, { Enhancer::kHarmonics, 0.5f } }); } },
            { "BM_DriveSpan/SoftClipper", [](benchmark::State& state) { BM_DriveSpan<SoftClipper>(state, { { SoftClipper::kDrive, 0.7f } }); } },
            { "BM_DriveSpan/SoftClipperAntiAliased", [](benchmark::State& state) { BM_DriveSpan<SoftClipper>(state, { { SoftClipper::kDrive, 0.7f }, { SoftClipper::kAntiAliasing, 1.0f }, { SoftClipper::kTruePeakLimit, 1.0f } }); } },
            { "BM_DriveSpan/DigitalDistortion", [](benchmark::State& state) { BM_DriveSpan<DigitalDistortion>(state, { { DigitalDistortion::kDepth, 0.8f }, { DigitalDistortion::kVary, 1.0f } }); } },
            { "BM_DriveSpan/VinylNoise", [](benchmark::State& state) { BM_DriveSpan<VinylNoise>(state, { { VinylNoise::kDepth, 0.8f }, { VinylNoise::kVary, 1.0f } }); } },
            { "BM_DriveSpan/TrindleMKIIAllStages", [](benchmark::State& state) { BM_DriveSpan<TrindleMKII>(state, { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f }, { TrindleMKII::kFirstVibrato, 0.6f }, { TrindleMKII::kFirstDistortion, 0.6f }, { TrindleMKII::kFirstDigital, 0.6f }, { TrindleMKII::kFirstNoise, 0.6f }, { TrindleMKII::kFirstVolume, 0.6f }, { TrindleMKII::kFirstTimbre, 0.6f } }); } },
            { "BM_DriveSpan/Vinyl", [](benchmark::State& state) { BM_DriveSpan<Vinyl>(state, { { Vinyl::kDrive, 0.6f } }); } },
            { "BM_DriveSpan/Decimator", [](benchmark::State& state) { BM_DriveSpan<Decimator>(state, { { Decimator::kSampleRate, 0.4f }, { Decimator::kLfoDepth, 0.8f } }); } },
            { "BM_DriveSpan/DecimatorAntiAlias", [](benchmark::State& state) { BM_DriveSpan<Decimator>(state, { { Decimator::kSampleRate, 0.4f }, { Decimator::kLfoDepth, 0.8f }, { Decimator::kAntiAlias, 1.0f } }); } },
            { "BM_DriveSpan/ProfiledEQ", [](benchmark::State& state) { BM_DriveSpan<ProfiledEQ>(state, { { ProfiledEQ::kDepth, 0.8f }, { ProfiledEQ::kVary, 1.0f }, { ProfiledEQ::kProfile, 20.0f / 31.0f } }); } },
            { "BM_DriveSpan/TubeDrive", [](benchmark::State& state) { BM_DriveSpan<TubeDrive>(state, { { TubeDrive::kDrive, 0.5f } }); } },
        };
        for (const auto& [name, run] : cases)
            benchmark::RegisterBenchmark(name, run);
    }
};

const DriveSpanCases kDriveSpanCases;

constexpr const char* kProfiledBenchModels[ProfiledDistortion::kNumModels] = {
    "AmpClassic", "AmpHeavy", "Tubes", "Transformer", "Vinyl", "Speaker", "Diodes", "Synth", "Digital",
};

struct ProfiledDistortionCases {
    ProfiledDistortionCases()
    {
        for (int model = 0; model < ProfiledDistortion::kNumModels; ++model)
            for (const bool twice : { true, false }) {
                const std::string name = std::string("BM_DriveSpan/ProfiledDistortion/") + kProfiledBenchModels[model] +
                                         (twice ? "/Oversampled" : "/BaseRate");
                const float modelValue = static_cast<float>(model) / (ProfiledDistortion::kNumModels - 1);
                benchmark::RegisterBenchmark(name.c_str(), [modelValue, twice](benchmark::State& state) {
                    BM_DriveSpan<ProfiledDistortion>(state, { { ProfiledDistortion::kModel, modelValue },
                                                              { ProfiledDistortion::kDepth, 0.7f },
                                                              { ProfiledDistortion::kOversample, twice ? 1.0f : 0.0f } });
                });
            }
    }
};

const ProfiledDistortionCases kProfiledDistortionCases;

// The block in which every stage of the lo-fi multi-effect finishes fading out: each stage's
// inner prepare without a record runs inside its frame loop. Only that block is timed.
void BM_TrindleFadeOutBlock(benchmark::State& state)
{
    vqStreamInfo info;
    info.setSampleRate(kDriveBenchRate);
    info.blockSize = kDriveBenchSpan;
    TrindleMKII trindle(nullptr, nullptr);
    for (int index : { TrindleMKII::kFirstVibrato, TrindleMKII::kFirstDistortion, TrindleMKII::kFirstDigital,
                       TrindleMKII::kFirstNoise, TrindleMKII::kFirstVolume, TrindleMKII::kFirstTimbre })
        trindle.setParameter(index, 0.6f);
    trindle.prepare(&info);
    const DriveBenchNoise& noise = DriveBenchNoise::get();
    std::vector<float> outLeft(kDriveBenchSpan), outRight(kDriveBenchSpan);
    float* out[2] = { outLeft.data(), outRight.data() };
    int span = 0;
    const auto block = [&] {
        float* in[2] = { const_cast<float*>(noise.left.data()) + span * kDriveBenchSpan,
                         const_cast<float*>(noise.right.data()) + span * kDriveBenchSpan };
        span = (span + 1) % kDriveBenchSpans;
        std::uint64_t flags = 0;
        trindle.process(in, out, kDriveBenchSpan, &flags, 0);
    };
    const auto stages = [&](float on) {
        for (int stage = 0; stage < TrindleMKII::kNumStages; ++stage)
            trindle.setParameter(stage, on);
    };
    for (auto _ : state) {
        state.PauseTiming();
        stages(1.0f);
        while (!trindle.getSlot(0).wasOn)
            block();
        stages(0.0f);
        // Up to the block that ends the fade.
        const auto frames = static_cast<int>(kDriveBenchRate / Ysk::Z5M::FadingEffectSlot::kFadeHz);
        for (int done = 0; done + kDriveBenchSpan < frames; done += kDriveBenchSpan)
            block();
        state.ResumeTiming();
        block();
        benchmark::DoNotOptimize(outLeft.data());
    }
    reportStereoFrames(state);
}
BENCHMARK(BM_TrindleFadeOutBlock);

} // namespace

} // namespace library_distortion
