/*
 * Plays oscillators the way the engine does, inside a layer that gets notes and renders its voices
 * in small blocks, and judges the sound by its pitch, level and sum. The fixture builds a new
 * layer around one oscillator, and the tests then send notes and collect the left channel. Control
 * processing runs before the voices in each block, and the voice lease lasts for that block only,
 * so none is held while a note starts or the layer is destroyed.
 */
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;

namespace {
namespace OscillatorsInALayerTestHelpers {
constexpr double kRate = 48000.0;
// About 0.68 s at 48 kHz, which gives a spectrum bins 1.46 Hz apart.
constexpr std::size_t kPitchWindow = 32768;
} // namespace OscillatorsInALayerTestHelpers
constexpr int kBlock = 64;

class OscillatorsInALayer : public SingletonFixture {
protected:
    // A started layer holding one oscillator of `tag`, created through the module factory.
    VorOsc* build(const char* tag)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
        // The layer is started before the oscillator is added, and the restart below comes last so
        // that the pools are built with the oscillator in place.
        layer.reset(new VorLayer(&rig, "layer1"));
        layer->start();
        VorOsc* osc = layer->addOscillator(tag, "osc1");
        layer->restartVoices(false, false);
        return osc;
    }

    // The layer's voices rendered block by block as the audio thread does; the left channel.
    std::vector<float> render(std::size_t frames)
    {
        // Both vectors start at zero, and each block goes to its own span through the offset
        // passed to processVoices, so the output pointers never move.
        std::vector<float> left(frames), right(frames);
        float* outputs[2] = { left.data(), right.data() };
        for (std::size_t done = 0; done < frames; done += kBlock) {
            const int length = static_cast<int>(std::min<std::size_t>(kBlock, frames - done));
            layer->processControlRate();
            Vudarar::VoiceManagerLease lease(layer.get());
            lease->processVoices(nullptr, outputs, static_cast<int>(done), length);
        }
        return left;
    }

    // Declared before the layer, which refers to it, so the layer is destroyed first.
    RatedInstrument rig { static_cast<float>(OscillatorsInALayerTestHelpers::kRate) };
    ModuleHandle<VorLayer> layer;
};

} // namespace

TEST_F(OscillatorsInALayer, AnOmbraKNoteSoundsAtItsPitchAndFallsSilentSoonAfterItsRelease)
{
    ASSERT_NE(dynamic_cast<Vor::Osc::OmbraKOsc*>(build(Vor::Osc::OmbraKOsc::kTag)), nullptr);
    layer->noteOn(0, 69, 100);
    const std::vector<float> held = render(OscillatorsInALayerTestHelpers::kPitchWindow);
    EXPECT_NEAR(peakFrequency(held, OscillatorsInALayerTestHelpers::kRate, OscillatorsInALayerTestHelpers::kPitchWindow), 440.0, 440.0 * 0.005);

    layer->noteOff(0, 69, 0);
    const std::vector<float> released = render(static_cast<std::size_t>(0.2 * OscillatorsInALayerTestHelpers::kRate));
    const std::size_t tenMs = static_cast<std::size_t>(0.01 * OscillatorsInALayerTestHelpers::kRate);
    float tail = 0.0f;
    // The first 10 ms, 480 samples, are left to the release fade. After that the largest sample
    // must stay below 1e-5.
    for (std::size_t i = tenMs; i < released.size(); ++i)
        tail = std::max(tail, std::fabs(released[i]));
    // The tiny addend keeps the logarithm finite for pure silence, which then reads -600 dB.
    EXPECT_LT(20.0 * std::log10(tail + 1e-30f), -100.0);
}

TEST_F(OscillatorsInALayer, ANoiseNoteSounds)
{
    ASSERT_NE(dynamic_cast<Vor::Osc::NoiseOsc*>(build(Vor::Osc::NoiseOsc::kTag)), nullptr);
    layer->noteOn(0, 100, 100);
    const std::vector<float> held = render(4800);
    double energy = 0.0;
    for (float v : held)
        energy += static_cast<double>(v) * v;
    // A mean square of 1e-4 is an RMS of 0.01, or -40 dB.
    EXPECT_GT(energy / held.size(), 1e-4);
    EXPECT_TRUE(allFiniteAndNormal(held));
}

TEST_F(OscillatorsInALayer, APerinthNoteSoundsAnOctaveBelowWithEveryKernelAndItsSineTwoOctavesBelow)
{
    using Vor::Osc::PerinthOsc;
    struct Case {
        bool hiq;
        std::int64_t amount;
        bool sineOnly;
        double expected;
    };
    // Note 69 is 440 Hz, so the square sounds at 220 Hz and the sine at 110 Hz. The first six rows
    // cover both qualities with the three oversampling amounts.
    const Case cases[] = { { false, 0, false, 220.0 }, { false, 1, false, 220.0 }, { false, 2, false, 220.0 },
                           { true, 0, false, 220.0 },  { true, 1, false, 220.0 },  { true, 2, false, 220.0 },
                           { false, 0, true, 110.0 },  { true, 2, true, 110.0 } };
    for (const auto& c : cases) {
        auto* osc = dynamic_cast<PerinthOsc*>(build(PerinthOsc::kTag));
        ASSERT_NE(osc, nullptr);
        // The settings are written before noteOn because a voice picks its kernel when a note
        // starts.
        osc->getPerinthSettings().highQuality = c.hiq;
        osc->getPerinthSettings().oversampleAmount = c.amount;
        if (c.sineOnly) {
            osc->setParameter(PerinthOsc::kSquareLevel1, 0.0f);
            osc->setParameter(PerinthOsc::kSineLevel1, 1.0f);
        }
        layer->noteOn(0, 69, 100);
        const std::vector<float> held = render(OscillatorsInALayerTestHelpers::kPitchWindow);
        EXPECT_NEAR(peakFrequency(held, OscillatorsInALayerTestHelpers::kRate, OscillatorsInALayerTestHelpers::kPitchWindow), c.expected, c.expected * 0.005)
            << "hiq " << c.hiq << " amount " << c.amount << " sine " << c.sineOnly;
        EXPECT_TRUE(allFiniteAndNormal(held));
        // Destroys this layer before build makes the next one, since reset(new ...) alone would
        // construct the new layer while the old still lived.
        layer.reset();
    }
}

TEST_F(OscillatorsInALayer, APerinthChordInALayerIsTheSumOfItsNotesPlayedAlone)
{
    // The chord's voices render side by side, each note alone renders in a group of one: the
    // layer must hear the same notes, whichever voice renders the span for the others.
    using Vor::Osc::PerinthOsc;
    const std::uint8_t notes[] = { 48, 55, 60, 64, 67, 71 };
    constexpr std::size_t kStaggerBlocks = 3;
    constexpr std::size_t kChordFrames = 9600;
    // Renders a subset of the notes on a new layer. Start times come from a note's place in the
    // full list, not in the subset, so a note played alone starts on the same sample as in the
    // chord: note 60, at index 2, starts at block 6, sample 384.
    const auto play = [this, &notes](const std::vector<std::uint8_t>& chord) {
        auto* osc = dynamic_cast<PerinthOsc*>(build(PerinthOsc::kTag));
        EXPECT_NE(osc, nullptr);
        std::vector<float> left(kChordFrames), right(kChordFrames);
        float* outputs[2] = { left.data(), right.data() };
        std::size_t block = 0;
        for (std::size_t done = 0; done < kChordFrames; done += kBlock, ++block) {
            for (std::size_t i = 0; i < std::size(notes); ++i)
                if (block == i * kStaggerBlocks && std::find(chord.begin(), chord.end(), notes[i]) != chord.end())
                    layer->noteOn(0, notes[i], 100);
            const int length = static_cast<int>(std::min<std::size_t>(kBlock, kChordFrames - done));
            layer->processControlRate();
            Vudarar::VoiceManagerLease lease(layer.get());
            lease->processVoices(nullptr, outputs, static_cast<int>(done), length);
        }
        layer.reset();
        return left;
    };
    const std::vector<float> chord = play(std::vector<std::uint8_t>(std::begin(notes), std::end(notes)));
    std::vector<double> sum(kChordFrames, 0.0);
    for (std::uint8_t note : notes) {
        const std::vector<float> alone = play({ note });
        for (std::size_t i = 0; i < kChordFrames; ++i)
            sum[i] += alone[i];
    }
    double largest = 0.0;
    double peak = 0.0;
    for (std::size_t i = 0; i < kChordFrames; ++i) {
        largest = std::max(largest, std::fabs(chord[i] - sum[i]));
        peak = std::max(peak, std::fabs(sum[i]));
    }
    // Without this floor, two silent renders would agree and pass.
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(largest, 1.0e-5) << "−100 dBFS";
}
