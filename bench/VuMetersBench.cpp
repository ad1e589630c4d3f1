// Cost of one level-meter refresh: 64 meters read their channels on one updater
// tick and the frame redraws them into an offscreen image; and the audio side,
// measuring 32 channels of 512 frames after a reader marked every channel.

#include "bench/FrameRedraw.h"
#include "framework/events/VuMeter.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "ui/skin/GuiProperties.h"
#include "ui/widgets/instrument/ChannelVuMeter.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace {

using Vudarar::GuiProperties;

// Laid side by side, the meters fill a frame of 64 × 10 = 640 by 60 pixels.
constexpr int kMeters = 64;
constexpr int kMeterWidth = 10;
constexpr int kMeterHeight = 60;
constexpr int kChannels = 32;
constexpr int kFrames = 512;

using Meter = Vudarar::ChannelVuMeter<&Vudarar::CustomClassName>;

// Builds the meters' bitmap in memory: two 10 × 60 pictures stacked into 10 × 120, grey above and
// green below, encoded as PNG. The name given to GuiProperties has to match the backgroundBitmap
// line in the skin, because no image file is written to the temporary directory.
void registerStrip()
{
    juce::Image image(juce::Image::ARGB, kMeterWidth, 2 * kMeterHeight, true, juce::SoftwareImageType());
    image.clear(juce::Rectangle<int>(0, 0, kMeterWidth, kMeterHeight), juce::Colour(64, 64, 64));
    image.clear(juce::Rectangle<int>(0, kMeterHeight, kMeterWidth, kMeterHeight), juce::Colour(0, 255, 0));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    GuiProperties::get()->getBitmapFromMemory("bench-meter.png", out.getData(), out.getDataSize());
}

void BM_MetersTickAndRedraw(benchmark::State& state)
{
    Felu::Test::ScopedManualTime time;
    Felu::Test::TempDir root;
    root.write("meters.properties", "CustomClass.backgroundBitmap = bench-meter.png\nCustomClass.peakColor = #FF0000\n");
    GuiProperties::setSkinRoot(root.str());
    registerStrip();
    {
        // The inner scope drops this function's hold on the provider before destroyExecutionners
        // runs below.
        auto provider = std::make_shared<Vudarar::VuMeterProvider>(2);
        auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kMeters * kMeterWidth, kMeterHeight), nullptr);
        for (int i = 0; i < kMeters; ++i) {
            // i % 2 alternates 0 and 1, which stays inside the provider's two channels.
            auto* meter = new Meter(nullptr, -1, i % 2);
            meter->setViewSize(VSTGUI::CRect(i * kMeterWidth, 0, (i + 1) * kMeterWidth, kMeterHeight), false);
            meter->setProvider(provider);
            frame->addView(meter);
        }
        VSTGUI::COffscreenContext* context =
            VSTGUI::COffscreenContext::create(nullptr, kMeters * kMeterWidth, kMeterHeight);
        const std::vector<float> loud(kFrames, 0.8f);
        const float* channels[2] = { loud.data(), loud.data() };
        for (auto _ : state) {
            // The order matters: process measures a new block, the manual clock then advances one
            // updater period so the meters can pick it up, and only then is the frame redrawn.
            provider->process(channels, 0, kFrames);
            time.advanceAndTick(Vudarar::VuMetersUpdater::kDefaultPeriod);
            redrawFrame(*frame, *context);
        }
        state.SetItemsProcessed(state.iterations() * kMeters);
        context->forget();
        frame->forget();
    }
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_MetersTickAndRedraw)->Unit(benchmark::kMicrosecond);

void BM_ProcessAfterMarkRead(benchmark::State& state)
{
    Vudarar::VuMeterProvider provider(kChannels);
    // No meter exists here, so the benchmark registers itself as the user.
    provider.addUser();
    std::vector<std::vector<float>> data(kChannels, std::vector<float>(kFrames, 0.5f));
    std::vector<const float*> channels;
    // The reference matters: a copy would leave pointers to buffers that die with each loop step.
    for (const auto& channel : data)
        channels.push_back(channel.data());
    for (auto _ : state) {
        // Marked again before every block, so no round measures channels still unread; the 32
        // calls are part of the timed cost.
        for (int c = 0; c < kChannels; ++c)
            provider.markRead(c);
        provider.process(channels.data(), 0, kFrames);
        benchmark::ClobberMemory();
    }
    // Items: one channel's block.
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_ProcessAfterMarkRead);

} // namespace
