// Cost of the skin: merging a large tree, a fixed-class colour lookup, a cached bitmap hit.
// Run: build/bench/skin_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/threading/Executionner.h"
#include "tests/support/TempDir.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/NamedObject.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <string>

// Cost of merging a large skin tree, of a fixed-class colour lookup through a
// template, and of a cached bitmap hit.

namespace {

using Vudarar::GuiProperties;

constexpr int kFiles = 100;
constexpr int kLinesPerFile = 100; // 10,000 lines in all
constexpr int kBitmapSide = 16;

const std::string kBenchClass = "BenchClass";
using BenchObject = Vudarar::NamedObject<&kBenchClass>;

// A skin tree of kFiles property files in ten folders, kLinesPerFile lines each.
void writeSkinTree(const Felu::Test::TempDir& root)
{
    for (int f = 0; f < kFiles; ++f) {
        std::string text;
        for (int l = 0; l < kLinesPerFile; ++l)
            text += "Class" + std::to_string(f) + ".property" + std::to_string(l) + " = #" + std::to_string(100000 + l) + "\n";
        root.write("folder" + std::to_string(f % 10) + "/file" + std::to_string(f) + ".properties", text);
    }
}

void BM_MergeSkinTree(benchmark::State& state)
{
    Felu::Test::TempDir root;
    writeSkinTree(root);
    GuiProperties::setSkinRoot(root.str());
    for (auto _ : state) {
        GuiProperties* store = GuiProperties::get();
        benchmark::DoNotOptimize(store->getProperties().size());
        Vudarar::destroyExecutionners(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFiles * kLinesPerFile);
    GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_MergeSkinTree)->Unit(benchmark::kMillisecond);

void BM_FixedClassColourWithTemplate(benchmark::State& state)
{
    Felu::Test::TempDir root;
    root.write("s.properties", "BenchClass.template = Base\nBase.frameColor = #102030\nBenchClass.fillColor = #405060\n");
    GuiProperties::setSkinRoot(root.str());
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchObject::getColorProperty("frameColor"));
    state.SetItemsProcessed(state.iterations());
    Vudarar::destroyExecutionners(nullptr);
    GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_FixedClassColourWithTemplate);

void BM_CachedBitmapHit(benchmark::State& state)
{
    juce::Image image(juce::Image::ARGB, kBitmapSide, kBitmapSide, true, juce::SoftwareImageType());
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(image, png);
    GuiProperties* store = GuiProperties::get();
    store->getBitmapFromMemory("knob.png", png.getData(), png.getDataSize());
    store->merge([] {
        Vudarar::PropertiesLoader table;
        table.loadText("Knob.bitmap = Knob.PNG\n");
        return table;
    }());
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getBitmap("Knob.bitmap"));
    state.SetItemsProcessed(state.iterations());
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_CachedBitmapHit);

} // namespace
