#pragma once
// Measurements shared by the filter tests: a gain meter (a −80 dBFS sine, the gain read
// from one DFT bin over whole periods) and a noise runner (10 s of full-scale noise from
// a fixed seed, then silence, with every output sample checked). Header-only; the test thread.

#include "framework/voices/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace Felu::Test {

// Renders `length` samples from inputs[c] + start into outputs[c] + start (two channels);
// false ends the run (a voice that asks to be ended).
using FilterRender = std::function<bool(float** inputs, float** outputs, int start, int length)>;

struct FilterGainMeter {
    // Small enough that saturators inside resonant loops stay linear.
    static constexpr double kAmplitude = 1e-4;
    static constexpr double kSettleSeconds = 1.0;
    static constexpr double kMeasureSeconds = 0.5;
    static constexpr int kBlock = 512;
    static constexpr double kPi = 3.141592653589793;

    double rate = 48000.0;
    // Which output channel is read.
    int channel = 0;

    // Gain in dB at `hz`: the same sine on both inputs, a settling time, then the
    // output's DFT bin at `hz` over a whole number of periods against the input's.
    double gainDb(const FilterRender& render, double hz) const
    {
        const std::size_t settle = static_cast<std::size_t>(kSettleSeconds * rate);
        const double periods = std::max(1.0, std::ceil(kMeasureSeconds * hz));
        const std::size_t measure = static_cast<std::size_t>(std::llround(periods * rate / hz));
        const std::size_t total = settle + measure;
        std::vector<float> inL(total), inR(total), outL(total), outR(total);
        for (std::size_t i = 0; i < total; ++i)
            inL[i] = inR[i] = static_cast<float>(kAmplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
        float* inputs[2] = { inL.data(), inR.data() };
        float* outputs[2] = { outL.data(), outR.data() };
        for (std::size_t start = 0; start < total; start += kBlock) {
            const int length = static_cast<int>(std::min<std::size_t>(kBlock, total - start));
            if (!render(inputs, outputs, static_cast<int>(start), length))
                return -INFINITY;
        }
        const std::vector<float>& out = channel == 0 ? outL : outR;
        const double in = binMagnitude(inL, settle, measure, hz);
        const double got = binMagnitude(out, settle, measure, hz);
        return 20.0 * std::log10(std::max(got, 1e-30) / in);
    }

    double binMagnitude(const std::vector<float>& signal, std::size_t from, std::size_t count, double hz) const
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double phase = 2.0 * kPi * hz * static_cast<double>(from + i) / rate;
            re += signal[from + i] * std::cos(phase);
            im += signal[from + i] * std::sin(phase);
        }
        return std::hypot(re, im);
    }
};

struct FilterNoiseRun {
    bool allFinite = true;
    std::size_t firstNonFinite = 0;
    std::size_t subnormals = 0;
    float peak = 0.0f;
    // Peak of either output over each whole second of the silence.
    std::vector<float> silencePeaks;
};

struct FilterNoiseRunner {
    static constexpr std::uint64_t kSeed = Vudarar::SharedRandom::kSeed;
    static constexpr double kNoiseSeconds = 10.0;
    static constexpr int kBlock = 512;

    double rate = 48000.0;
    double noiseSeconds = kNoiseSeconds;
    double silenceSeconds = 2.0;

    // Noise on both inputs (independent draws of one local generator), then silence.
    FilterNoiseRun run(const FilterRender& render) const
    {
        std::printf("noise runner seed %llu\n", static_cast<unsigned long long>(kSeed));
        std::uint64_t state = kSeed;
        const std::size_t noise = static_cast<std::size_t>(noiseSeconds * rate);
        const std::size_t second = static_cast<std::size_t>(rate);
        const std::size_t total = noise + static_cast<std::size_t>(silenceSeconds * rate);
        std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
        float* inputs[2] = { inL.data(), inR.data() };
        float* outputs[2] = { outL.data(), outR.data() };
        FilterNoiseRun result;
        for (std::size_t start = 0; start < total; start += kBlock) {
            const int length = static_cast<int>(std::min<std::size_t>(kBlock, total - start));
            for (int i = 0; i < length; ++i) {
                const bool sounding = start + static_cast<std::size_t>(i) < noise;
                state = Vudarar::SharedRandom::advance(state);
                inL[i] = sounding ? Vudarar::SharedRandom::drawOf(state) : 0.0f;
                state = Vudarar::SharedRandom::advance(state);
                inR[i] = sounding ? Vudarar::SharedRandom::drawOf(state) : 0.0f;
            }
            if (!render(inputs, outputs, 0, length))
                break;
            for (int i = 0; i < length; ++i) {
                const std::size_t at = start + static_cast<std::size_t>(i);
                for (float v : { outL[i], outR[i] }) {
                    if (!std::isfinite(v)) {
                        if (result.allFinite)
                            result.firstNonFinite = at;
                        result.allFinite = false;
                        continue;
                    }
                    if (std::fpclassify(v) == FP_SUBNORMAL)
                        ++result.subnormals;
                    result.peak = std::max(result.peak, std::fabs(v));
                    if (at >= noise) {
                        const std::size_t index = (at - noise) / second;
                        if (result.silencePeaks.size() <= index)
                            result.silencePeaks.resize(index + 1, 0.0f);
                        result.silencePeaks[index] = std::max(result.silencePeaks[index], std::fabs(v));
                    }
                }
            }
        }
        return result;
    }
};

} // namespace Felu::Test
