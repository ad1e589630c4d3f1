#pragma once
// A patch holding the seven-saw instrument, with access to the block's parameters, the routes
// and the voices, and the spectrum measures its tests read. Test thread.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/instruments/superanalog/SuperAnalog.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

struct SuperAnalogPatch {
    static constexpr float kRate = 48000.0f;
    static constexpr double kMiddleC = 261.62558; // note 60
    static constexpr std::uint32_t kSeed = 20261219u;
    // Steps of the row fields' list types.
    static constexpr float kSourceSteps = 32.0f;
    static constexpr float kDestinationSteps = 19.0f;

    // Without a part when withPart is false (a patch that reads a state needs to be empty).
    explicit SuperAnalogPatch(float rate = kRate, int block = 256, bool withPart = true)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        driver = std::make_unique<SynthPatchDriver>(s);
        if (withPart)
            synth = dynamic_cast<Ysk::Z5M::SuperAnalog*>(driver->insert("SuperAnalog"));
        driver->prepare();
        Ysk::Z5M::RandomTesting::seedThisThread(kSeed);
    }

    // One of the instrument's own parameters, or of the block relative to its base, through the patch.
    void own(int index, float value) { driver->setParameter(0, index, value); }
    void set(int rel, float value) { driver->setParameter(0, synth->getBase() + rel, value); }
    void setRow(int row, int field, float value)
    {
        set(Ysk::Z5M::Z5Synth::kRows + row * Ysk::Z5M::ModMatrix::kFieldsPerRow + field, value);
    }
    // A plain row: source × depth (the depth field's 0..1 as −1..1) onto destination.
    void route(int row, int source, int destination, float depthField)
    {
        setRow(row, Ysk::Z5M::ModMatrix::kSourceField, static_cast<float>(source) / kSourceSteps);
        setRow(row, Ysk::Z5M::ModMatrix::kDestinationField, static_cast<float>(destination) / kDestinationSteps);
        setRow(row, Ysk::Z5M::ModMatrix::kAmountField, depthField);
    }
    // The oscillator alone: no detune, the filter open.
    void plain()
    {
        own(Ysk::Z5M::SuperAnalog::kDetune, 0.0f);
        set(Ysk::Z5M::Z5Synth::kCutoff, 1.0f);
    }
    void play(int key, int velocity = 100) { driver->midi(0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)); }
    void stop(int key) { driver->midi(0x80, static_cast<std::uint8_t>(key), 0); }
    std::vector<Ysk::Z5M::Z5Voice*> voices() const
    {
        std::vector<Ysk::Z5M::Z5Voice*> out;
        for (Ysk::Z5M::Z5Voice* v = synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            out.push_back(v);
        return out;
    }
    Ysk::Z5M::SuperAnalog::Voice& state(Ysk::Z5M::Z5Voice* v) const
    {
        return *Ysk::Z5M::SuperAnalog::VoiceState::of(v);
    }
    Ysk::Z5M::SuperAnalog::Voice& first() const { return state(voices().front()); }

    std::unique_ptr<SynthPatchDriver> driver;
    Ysk::Z5M::SuperAnalog* synth = nullptr;
};

// Hann-windowed power of samples[from, from + size) and the level in dB of its strongest bin
// within 1 % of a frequency.
struct SuperAnalogSpectrum {
    static constexpr std::size_t kSize = 16384;

    SuperAnalogSpectrum(const std::vector<float>& samples, std::size_t from)
        : power(powerSpectrum(samples, from, kSize))
    {
    }
    double levelAt(double hz, double width = 0.01) const
    {
        const double bin = SuperAnalogPatch::kRate / static_cast<double>(kSize);
        const auto low = static_cast<std::size_t>(std::floor(hz * (1.0 - width) / bin));
        const auto high = static_cast<std::size_t>(std::ceil(hz * (1.0 + width) / bin));
        double best = 1e-300;
        for (std::size_t k = low; k <= high && k < power.size(); ++k)
            best = std::max(best, power[k]);
        return 10.0 * std::log10(best);
    }
    // Power summed over the bins within `width` (relative) of hz.
    double bandPower(double hz, double width) const
    {
        const double bin = SuperAnalogPatch::kRate / static_cast<double>(kSize);
        const auto low = static_cast<std::size_t>(std::floor(hz * (1.0 - width) / bin));
        const auto high = static_cast<std::size_t>(std::ceil(hz * (1.0 + width) / bin));
        double sum = 0.0;
        for (std::size_t k = low; k <= high && k < power.size(); ++k)
            sum += power[k];
        return sum;
    }

    std::vector<double> power;
};

} // namespace Felu::Test
