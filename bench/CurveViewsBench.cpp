// Cost of rebuilding a 400 × 200 curve view's cached image with a plain fill and
// with a randomised gradient fill, and of repainting it from the cached image
// with a play head and an active area.

#include "framework/threading/Executionner.h"
#include "framework/ui/RingSampleProvider.h"
#include "tests/support/TempDir.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/COffscreenContext.h"
#include "ui/widgets/curves/CurveDisplayerWithActiveArea.h"
#include "ui/widgets/curves/SampleDisplayer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Vudarar::GuiProperties;

constexpr int kWidth = 400;
constexpr int kHeight = 200;

// A curve at one value everywhere.
class ConstantProvider : public Vudarar::SampleProvider {
public:
    explicit ConstantProvider(float value) : value(value) {}
    std::size_t getNumSamples() const override { return kWidth; }
    float getSample(std::size_t) const override { return value; }

private:
    float value;
};

// A curve under an area, with a play head in the middle.
class BenchCurve
    : public Vudarar::CurveDisplayerWithActiveArea<Vudarar::SampleDisplayer<&Vudarar::CustomClassName>> {
public:
    bool hasPlayHead() override { return true; }
    float getPlayHeadPosition() override { return 0.5f; }
};

// A curve view on a fresh skin with the given extra lines, drawn into `context` by `run`.
template <typename Run>
void withCurve(benchmark::State& state, const std::string& lines, Vudarar::SampleProvider& provider, Run run)
{
    Felu::Test::TempDir root;
    root.write("curve.properties", "CustomClass.size = 400x200\nCustomClass.curveColor = #FFFFFF\n"
                                   "CustomClass.playHeadColor = #00FF00\n" +
                                       lines);
    GuiProperties::setSkinRoot(root.str());
    {
        auto* curve = new BenchCurve;
        curve->provider = &provider;
        curve->activeAreaColor = VSTGUI::CColor(0, 0, 255, 64);
        curve->activeAreaStart = 0.25f;
        curve->activeAreaEnd = 0.5f;
        VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, kWidth, kHeight);
        run(state, *curve, *context);
        context->forget();
        curve->forget();
    }
    Vudarar::destroyExecutionners(nullptr);
    GuiProperties::skinRoot.clear();
}

void rebuildEachTime(benchmark::State& state, BenchCurve& curve, VSTGUI::COffscreenContext& context)
{
    for (auto _ : state) {
        curve.dropCachedImage();
        curve.draw(&context);
    }
}

void BM_RebuildPlainFill(benchmark::State& state)
{
    Vudarar::RingSampleProvider ring(kWidth);
    withCurve(state, "CustomClass.fillColor = #804020\n", ring, rebuildEachTime);
}
BENCHMARK(BM_RebuildPlainFill)->Unit(benchmark::kMicrosecond);

// Full-height columns: 400 × 199 = 79,600 gradient pixels per rebuild.
void BM_RebuildRandomisedGradient(benchmark::State& state)
{
    ConstantProvider full(1.0f);
    withCurve(state,
              "CustomClass.fillColor = #804020\nCustomClass.fillColorGradientEnd = #20A0FF\n"
              "CustomClass.fillWithGradient = true\nCustomClass.gradientRandomization = 0.5\n"
              "CustomClass.minY = 0\n",
              full, rebuildEachTime);
}
BENCHMARK(BM_RebuildRandomisedGradient)->Unit(benchmark::kMicrosecond);

void BM_RepaintFromCachedImage(benchmark::State& state)
{
    Vudarar::RingSampleProvider ring(kWidth);
    withCurve(state, "CustomClass.fillColor = #804020\n", ring,
              [](benchmark::State& s, BenchCurve& curve, VSTGUI::COffscreenContext& context) {
                  curve.draw(&context);
                  for (auto _ : s)
                      curve.draw(&context);
              });
}
BENCHMARK(BM_RepaintFromCachedImage)->Unit(benchmark::kMicrosecond);

} // namespace
