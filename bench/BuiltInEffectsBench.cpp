// Cost of the engine's built-in effects (gain, limiter, routing, analysis, EQ, reverb) per stereo sample.
// Run: build/bench/builtin_effects_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/effects/kernels/EnvelopeFollower.h"
#include "dsp/effects/kernels/RmsEstimator.h"
#include "dsp/effects/kernels/SidechainGainComputer.h"
#include "engine/modules/effects/builtin/levels/AnalysisEffects.h"
#include "engine/modules/effects/routing/BusSendEffect.h"
#include "engine/modules/effects/routing/CrossoverEffects.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"
#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"
#include "engine/modules/filters/VorFilter.h"
#include "tests/support/EffectRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the built-in effects per stereo sample over 128-sample spans at 44.1 kHz, with their
// smoothers settled and moving, and of one filter-response refresh (impulse, transform, levels).
namespace builtin_effects {

namespace {

// Every buffer rendered through renderSpans and every detector buffer holds this many samples, and
// reportPerStereoSample divides by the same constant, so buffer size and reported cost have to
// change together.
constexpr int kSpan = 128;
// Long enough that a smoother never reaches its target within a benchmark run.
constexpr const char* kSlowSmoothing = R"({"dryWetDezipperTime": 100000, "typeDezipperTime": 100000})";

// Turns time per span into nanoseconds per stereo sample, so a row must handle exactly kSpan
// stereo samples per iteration for the figure to hold.
void reportPerStereoSample(benchmark::State& state)
{
    // The rate flag multiplies the value by the iteration count and divides by elapsed time, and
    // kInvert takes the reciprocal. A span that takes 1.28 µs gives 1.28e-6 / (128 * 1e-9) = 10 ns
    // per sample.
    state.counters["ns_per_stereo_sample"] = benchmark::Counter(
        static_cast<double>(kSpan) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Renders one span of `left` and `right` through `rig` per iteration after `beforeSpan()`.
template <typename BeforeSpan>
void renderSpans(benchmark::State& state, Felu::Test::EffectRig& rig, std::vector<float>& left,
                 std::vector<float>& right, BeforeSpan beforeSpan)
{
    // The buffers are filled by the caller and not refilled here, so whatever a render leaves in
    // them is the input of the next span.
    float* channels[2] = { left.data(), right.data() };
    for (auto _ : state) {
        // The callback runs inside the timed loop, so the parameter changes or clearing it does
        // are part of the row's cost.
        beforeSpan();
        rig.render(channels, kSpan, kSpan);
        // Passing the pointer out makes the buffer reachable from outside, and the clobber after
        // it makes the compiler treat memory as observed. Together they keep the rendered samples
        // from being optimised away.
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportPerStereoSample(state);
}

// Renders spans of a steady signal through `tag`; `moving` flips `parameter` between two
// values at every span so that its smoother glides the whole time.
void renderEffect(benchmark::State& state, const char* tag, int parameter, bool moving)
{
    // Each call builds its own rig, so no smoother or filter state is carried from one row to the
    // next.
    Felu::Test::EffectRig rig(tag);
    rig.start();
    // Only the moving rows get the very long smoothing times. Settled rows keep the effect's own
    // settings and have no parameter changes after the two below.
    if (moving)
        rig.setSettings(kSlowSmoothing);
    rig.set(parameter, 0.75f);
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    // 0.05 radians per sample over 128 samples is 6.4 radians, about one full sine cycle per span.
    // The right channel is the exact negative of the left, so both have the same level but their
    // sum is zero.
    std::vector<float> left(kSpan), right(kSpan);
    for (int i = 0; i < kSpan; ++i) {
        left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    bool high = false;
    // The flag starts false and is inverted first, so the first span aims for 0.9 on both
    // parameters, the second for 0.1 and 0.2, and so on. Dry/wet moves along with the chosen
    // parameter, so a moving row pays for both glides.
    renderSpans(state, rig, left, right, [&] {
        if (moving) {
            high = !high;
            rig.set(parameter, high ? 0.9f : 0.1f);
            rig.set(VorEffect::kDryWetParameter, high ? 0.9f : 0.2f);
        }
    });
}

// The settled and smoothing rows differ only in the last argument, so the gap between them is the
// cost of gliding plus that of the two parameter changes per span.
void BM_GainSettled(benchmark::State& state) { renderEffect(state, Vor::GainEffect::kTag, Vor::GainEffect::kGain, false); }
void BM_GainSmoothing(benchmark::State& state) { renderEffect(state, Vor::GainEffect::kTag, Vor::GainEffect::kGain, true); }
void BM_NonLinearLimiter(benchmark::State& state)
{
    renderEffect(state, Vor::NonLinearLimiterEffect::kTag, Vor::NonLinearLimiterEffect::kPreGain, false);
}
void BM_RectifierSettled(benchmark::State& state)
{
    // The type is driven as a continuous value here: it stays at 0.75 in this row and swings
    // between 0.9 and 0.1 in the moving one.
    renderEffect(state, Vor::RectifierEffect::kTag, Vor::RectifierEffect::kType, false);
}
void BM_RectifierMoving(benchmark::State& state)
{
    renderEffect(state, Vor::RectifierEffect::kTag, Vor::RectifierEffect::kType, true);
}

// One filter-response refresh: a 2048-sample impulse windowed into a 4096-point transform and
// 256 levels in dB over the notes of a twelve-tone scale.
void BM_FilterResponseRefresh(benchmark::State& state)
{
    // Both buffers are allocated once outside the loop, so allocation made here is not part of a
    // refresh.
    std::vector<float> impulse(VorFilter::kResponseFftSize), points(VorFilter::kResponsePoints);
    // Equal-tempered note number to hertz, with note 69 at 440 Hz: note 81 gives 440 * 2^1 = 880
    // Hz and note 57 gives 220 Hz.
    const auto frequencyOf = [](float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); };
    for (auto _ : state) {
        // The impulse is rebuilt before each refresh with the clock stopped, so every refresh
        // starts from the same input even if the call works inside the buffer it is given.
        state.PauseTiming();
        // A smooth exponential decay: sample 100 is about 0.37 and sample 1000 about 4e-5, so the
        // response has practically died out well before a 2048-sample window ends.
        for (std::size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = std::pow(0.99f, static_cast<float>(i));
        state.ResumeTiming();
        VorFilter::computeResponseCurve(impulse.data(), points.data(), points.size(), frequencyOf, 44100.0f);
        benchmark::DoNotOptimize(points.data());
    }
    // This row has no per-sample counter; its time is that of one whole curve, and the label says
    // so.
    state.SetLabel("one refresh");
}

} // namespace

BENCHMARK(BM_GainSettled);
BENCHMARK(BM_GainSmoothing);
BENCHMARK(BM_NonLinearLimiter);
BENCHMARK(BM_RectifierSettled);
BENCHMARK(BM_RectifierMoving);
// Shown in microseconds because one iteration is a complete transform and curve rather than a
// short span.
BENCHMARK(BM_FilterResponseRefresh)->Unit(benchmark::kMicrosecond);


// ---- Routing containers: the FX group with two gains, mid/side and the crossovers with empty
// groups, each over 128-sample spans.

namespace {

// A negative `parameter` leaves the effect at its defaults, which the crossover and mid/side rows
// rely on. `gains` counts the gain effects to insert and has an effect only when the tag creates a
// ParallelEffectChain.
void renderRouting(benchmark::State& state, const char* tag, int parameter = -1, float value = 0.0f,
                   int gains = 0)
{
    Felu::Test::EffectRig rig(tag);
    rig.start();
    // The cast yields null for the crossovers and mid/side, so those skip the insertion and run
    // with whatever groups they were created with.
    if (auto* chain = dynamic_cast<ParallelEffectChain*>(rig.effect.get())) {
        for (int g = 0; g < gains; ++g)
            chain->addEffect(Vor::GainEffect::kTag, "");
    }
    // Index 0 is a usable parameter, hence the test for >= 0 rather than for non-zero.
    if (parameter >= 0)
        rig.set(parameter, value);
    // The channels differ in shape, frequency and level, so neither their sum nor their difference
    // vanishes. With the inverted pair used by renderEffect, a mid/side split would get a silent
    // mid.
    std::vector<float> left(kSpan), right(kSpan);
    for (int i = 0; i < kSpan; ++i) {
        left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = 0.3f * std::cos(0.07f * static_cast<float>(i));
    }
    // Nothing changes between spans, so the callback is empty and the loop times the render alone.
    renderSpans(state, rig, left, right, [] {});
}

void BM_Crossover2Bands(benchmark::State& state) { renderRouting(state, Vor::Crossover2BandsEffect::kTag); }
void BM_Crossover3Bands(benchmark::State& state) { renderRouting(state, Vor::Crossover3BandsEffect::kTag); }
void BM_Crossover4Bands(benchmark::State& state) { renderRouting(state, Vor::Crossover4BandsEffect::kTag); }
void BM_MidSide(benchmark::State& state) { renderRouting(state, Vor::MidSideProcessorEffect::kTag); }
void BM_FxGroupParallelTwoGains(benchmark::State& state)
{
    // The mode is given as a fraction of the parameter's range: 0 here, 1/3 and 2/3 in the two
    // rows below. All three use two gains, so their differences come from the routing mode.
    renderRouting(state, ParallelEffectChain::kTag, ParallelEffectChain::kModeParameter, 0.0f, 2);
}
void BM_FxGroupFeedbackBesideTwoGains(benchmark::State& state)
{
    renderRouting(state, ParallelEffectChain::kTag, ParallelEffectChain::kModeParameter, 1.0f / 3.0f, 2);
}
void BM_FxGroupFeedbackIntoTwoGains(benchmark::State& state)
{
    renderRouting(state, ParallelEffectChain::kTag, ParallelEffectChain::kModeParameter, 2.0f / 3.0f, 2);
}

} // namespace

BENCHMARK(BM_Crossover2Bands);
BENCHMARK(BM_Crossover3Bands);
BENCHMARK(BM_Crossover4Bands);
BENCHMARK(BM_MidSide);
BENCHMARK(BM_FxGroupParallelTwoGains);
BENCHMARK(BM_FxGroupFeedbackBesideTwoGains);
BENCHMARK(BM_FxGroupFeedbackIntoTwoGains);

// ---- Level detectors: the sidechain gain law, the envelope follower and the RMS estimation.

namespace {

// Sizes and fills both channels, so callers may pass empty vectors. The right channel is the left
// inverted at half level: where left peaks near 0.5, right is near -0.25, which gives a
// two-channel detector unequal levels of opposite sign.
void steadySpan(std::vector<float>& left, std::vector<float>& right)
{
    left.resize(kSpan);
    right.resize(kSpan);
    for (int i = 0; i < kSpan; ++i) {
        left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -0.5f * left[i];
    }
}

void BM_SidechainGainComputer(benchmark::State& state)
{
    // The computer is built and configured once, so the loop measures the per-sample law without
    // the cost of its setters. It also lives across spans, and the same 128 samples are fed to it
    // again each time.
    Vudarar::Dsp::SidechainGainComputer computer;
    computer.setAttack(1.0f, 44100.0f);
    computer.setRelease(155.0f, 44100.0f);
    computer.setWindow(5.5f, 44100.0f);
    computer.setThreshold(-18.0f);
    computer.setSlope(0.625f);
    computer.setRange(-100.0f);
    std::vector<float> left, right, gains(kSpan);
    steadySpan(left, right);
    for (auto _ : state) {
        // The gain law is called per sample and its result in dB is turned into a linear factor by
        // exp(dB * ln(10) / 20), so -20 dB becomes 0.1. The exponential is therefore included in
        // the reported cost.
        for (int i = 0; i < kSpan; ++i)
            gains[static_cast<std::size_t>(i)] = std::exp(computer.computeGain(left[static_cast<std::size_t>(i)],
                                                                               right[static_cast<std::size_t>(i)])
                                                          * Vudarar::Dsp::SidechainGainComputer::kNeperPerDb);
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
    reportPerStereoSample(state);
}

void BM_EnvelopeFollowerKernel(benchmark::State& state)
{
    // Unlike the gain computer, which is called sample by sample, the follower gets the whole span
    // in one call, so its figure contains only 1/128 of a call's overhead per sample.
    Vudarar::Dsp::EnvelopeFollower follower;
    follower.setAttack(1.0f, 44100.0f);
    follower.setRelease(100.0f, 44100.0f);
    std::vector<float> left, right;
    steadySpan(left, right);
    for (auto _ : state) {
        follower.process(left.data(), right.data(), kSpan, Vudarar::Dsp::EnvelopeFollower::kBoth);
        // Reading the output after each span gives the call a visible result, so its work cannot
        // be dropped.
        benchmark::DoNotOptimize(follower.output());
    }
    reportPerStereoSample(state);
}

void BM_RmsEstimatorKernel(benchmark::State& state)
{
    // The estimator is kept across iterations and its window is set once, outside the timed loop.
    Vudarar::Dsp::RmsEstimator rms;
    rms.setWindow(5.0f, 44100.0f);
    std::vector<float> left, right;
    steadySpan(left, right);
    for (auto _ : state)
        benchmark::DoNotOptimize(rms.process(left.data(), right.data(), kSpan, Vudarar::Dsp::RmsEstimator::kBoth));
    reportPerStereoSample(state);
}

} // namespace

BENCHMARK(BM_SidechainGainComputer);
BENCHMARK(BM_EnvelopeFollowerKernel);
BENCHMARK(BM_RmsEstimatorKernel);

// ---- Cross-module links and analysis effects at the module level.

namespace {

// Creates a second module on the rig's instrument so that the rig's own effect can refer to it by
// `uid`. The caller owns the returned pointer; both users put it straight into a ModuleHandle. The
// global level is assigned before the voices are restarted, so the restart already works with that
// level.
VorEffect* createIn(Felu::Test::EffectRig& rig, const char* tag, const char* uid)
{
    auto* effect = static_cast<VorEffect*>(Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &rig.instrument, uid));
    effect->start();
    effect->assignProcessingLevel(VorPlugin::kGlobalLevel);
    effect->restartVoices(false, true);
    return effect;
}

void BM_SidechainCompressor(benchmark::State& state)
{
    // This row and the next two run the whole module with its voice and parameters, while the
    // kernel rows above call the detector directly. The difference shows what the module adds.
    renderEffect(state, Vor::SidechainCompressorEffect::kTag, Vor::SidechainCompressorEffect::kThreshold, false);
}
void BM_EnvelopeFollower(benchmark::State& state)
{
    renderEffect(state, Vor::EnvelopeFollowerEffect::kTag, Vor::EnvelopeFollowerEffect::kAttack, false);
}
void BM_RmsEstimation(benchmark::State& state)
{
    renderEffect(state, Vor::RmsEstimationEffect::kTag, Vor::RmsEstimationEffect::kWindow, false);
}

// A gain linked to a compressor that has rendered one span.
void BM_SidechainGainLinked(benchmark::State& state)
{
    // The rig is declared before the compressor, so the compressor's handle is destroyed first,
    // while the instrument it was created on still exists.
    Felu::Test::EffectRig rig(Vor::SidechainGainEffect::kTag);
    rig.start();
    Felu::Test::ModuleHandle<VorEffect> compressor(createIn(rig, Vor::SidechainCompressorEffect::kTag, "compressor"));
    // The name has to equal the uid passed to createIn one step earlier, since the link is made by
    // that string.
    static_cast<Vor::SidechainGainEffect*>(rig.effect.get())->setSource("compressor");
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    std::vector<float> left, right;
    steadySpan(left, right);
    float* channels[2] = { left.data(), right.data() };
    // One untimed render gives the compressor output before the linked gain first runs. The same
    // buffers serve as input and output, so the timed spans start from the compressed signal. The
    // compressor is not rendered again, and the row covers the gain alone.
    compressor->renderSubBlockReplacing(channels, channels, 0, kSpan);
    renderSpans(state, rig, left, right, [] {});
}

// A send into a bus; `moving` flips "Amount" at every span under a slow smoother.
void renderBusSend(benchmark::State& state, bool moving)
{
    Felu::Test::EffectRig rig(Vor::BusSendEffect::kTag);
    // The bus is created before the send receives its state, so a module named "Bus1" is already
    // there when the state names it.
    Felu::Test::ModuleHandle<VorEffect> bus(createIn(rig, EffectsBus::kTag, "Bus1"));
    // The send takes its smoothing time from a different key than the effects using
    // kSlowSmoothing, so it needs its own settings text.
    if (moving)
        rig.setSettings(R"({"dezipper": 100000})");
    picojson::value target;
    picojson::parse(target, R"({"bus": "Bus1"})");
    // The target is set through the state before start(), whereas renderEffect has no link to
    // prepare and starts its rig at once.
    rig.effect->setState(target);
    rig.start();
    rig.set(Vor::BusSendEffect::kAmount, 0.75f);
    std::vector<float> left, right;
    steadySpan(left, right);
    bool high = false;
    renderSpans(state, rig, left, right, [&] {
        // Nothing in this loop renders the bus, so its input is cleared by hand before each span
        // receives a new send. The clear is part of the measured time in both bus rows.
        bus->clearInput(kSpan);
        if (moving) {
            high = !high;
            // The first span aims for 1.0 and the second for 0.25, alternating from there, so the
            // amount gets a new target every 128 samples.
            rig.set(Vor::BusSendEffect::kAmount, high ? 1.0f : 0.25f);
        }
    });
}
void BM_BusSendSettled(benchmark::State& state) { renderBusSend(state, false); }
void BM_BusSendSmoothing(benchmark::State& state) { renderBusSend(state, true); }

} // namespace

BENCHMARK(BM_SidechainCompressor);
BENCHMARK(BM_SidechainGainLinked);
BENCHMARK(BM_BusSendSettled);
BENCHMARK(BM_BusSendSmoothing);
BENCHMARK(BM_EnvelopeFollower);
BENCHMARK(BM_RmsEstimation);

} // namespace builtin_effects

// ------------------------------------------------------------------------------------------------
// Cost per stereo sample of the time-based and equalising built-in effects, in 512-sample
// blocks at 48 kHz through the module's span call, and of drawing their curves.
namespace eq_and_reverb {

namespace {

// At 48 kHz one block lasts 512 / 48000 = 10.67 ms.
constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// One effect started as a single shared voice at 48 kHz, with a block of noise-like input.
struct RunningEffect {
    // The rig is the first member and so is ready before the buffers are allocated and the body
    // starts it.
    explicit RunningEffect(const char* tag) : rig(tag), left(kBlock), right(kBlock)
    {
        rig.start();
        // The rate is changed after start(), first on the plugin behind the instrument and then on
        // the effect itself. Both have to agree with kRate for the row to measure 48 kHz.
        rig.instrument.plugin->setSampleRate(kRate);
        rig.effect->setSampleRate(kRate);
        for (int i = 0; i < kBlock; ++i) {
            // At 48 kHz, 0.37 radians per sample is about 2.8 kHz on the left and 0.11 is about
            // 840 Hz on the right, both peaking at 0.5.
            left[static_cast<std::size_t>(i)] = std::sin(0.37f * static_cast<float>(i)) * 0.5f;
            right[static_cast<std::size_t>(i)] = std::cos(0.11f * static_cast<float>(i)) * 0.5f;
        }
    }

    // Renders one block through buffers that live as long as the object. They are filled only in
    // the constructor, so each call continues from what the previous one left there.
    void block()
    {
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, kBlock, kBlock);
        benchmark::DoNotOptimize(left.data());
    }

    Felu::Test::EffectRig rig;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace

// ---- Three-band EQ, its response curve and the reverb

static void BM_ThreeBandEqSteady(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    // Two gains are moved once before the loop, so the steady row includes no parameter change
    // while it is timed.
    effect.rig.set(Vor::ThreeBandsEqEffect::kLowGain, 0.6f);
    effect.rig.set(Vor::ThreeBandsEqEffect::kHighGain, 0.95f);
    for (auto _ : state)
        effect.block();
    // Items are stereo samples, so the rate divided by 48000 is the multiple of real time: 48
    // million items per second means 1000 times faster than playback.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ThreeBandEqSteady);

static void BM_ThreeBandEqParameterChangeEveryBlock(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    int step = 0;
    for (auto _ : state) {
        // Steps through 0.00, 0.01 up to 0.99 and then jumps back to 0, so the frequency is
        // different in every block. The call is timed together with the render.
        effect.rig.set(Vor::ThreeBandsEqEffect::kLowFrequency, static_cast<float>(step % 100) * 0.01f);
        ++step;
        effect.block();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ThreeBandEqParameterChangeEveryBlock);

static void BM_ThreeBandEqResponseRefresh512Points(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    effect.rig.set(Vor::ThreeBandsEqEffect::kLowGain, 0.3f);
    // The static cast holds because the rig was created from this effect's own tag one step
    // earlier.
    auto* eq = static_cast<Vor::ThreeBandsEqEffect*>(effect.rig.effect.get());
    // The provider is created once for 512 points, so the loop measures recalculating the curve
    // and not building the provider.
    std::unique_ptr<Vudarar::SampleProvider> curve = eq->getWaveformProvider(0, 512, 0.0f);
    for (auto _ : state) {
        curve->refresh();
        benchmark::DoNotOptimize(curve->getSample(0));
    }
    // One item is one curve point here, not an audio sample, so this rate cannot be compared with
    // the block rows.
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ThreeBandEqResponseRefresh512Points);

static void BM_NomadReverbOneVoice(benchmark::State& state)
{
    RunningEffect effect(Vor::NomadReverbEffect::kTag);
    // Set to the middle so that dry and wet both contribute to the output.
    effect.rig.set(VorEffect::kDryWetParameter, 0.5f);
    for (auto _ : state)
        effect.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_NomadReverbOneVoice);

// ---- End of the EQ and reverb rows

} // namespace eq_and_reverb
