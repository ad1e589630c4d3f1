/*
 * Compares the output of each convolution engine with a linear convolution calculated in double
 * precision. singleStage and twoStage wrap the engines as EngineKind values, so that one nested
 * loop can run them all over impulse lengths, call splits and in-place processing. Each engine
 * object is reused and initialised again before every run, so init must also clear the history
 * left by the run before.
 */
#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/TwoStageConvolver.h"

#include "tests/support/ConvolutionReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fftconvolver;
using namespace Felu::Test;

namespace {

constexpr unsigned kSeed = 90210;
// The engines work in float and the reference in double, so they are compared by relative error
// and not for equality.
constexpr double kMaxRelativeRmsError = 1e-5;
constexpr std::size_t kSampleRate = 44100;
constexpr std::size_t kSmallHead = 32;
constexpr std::size_t kSmallTail = 512;
constexpr std::size_t kDefaultHead = 128;
constexpr std::size_t kDefaultTail = 8192;
// Input: a noise burst, then silence long enough to hear the whole impulse.
constexpr std::size_t kBurst = 300;
// The response to the burst ends after 299 + irLength samples, and the input has 1000 + irLength.
// That leaves 701 samples in which an engine must have fallen silent.
constexpr std::size_t kRingOut = 700;

// One engine under test, behind a uniform init/process pair.
struct EngineKind {
    std::string name;
    std::function<bool(const std::vector<float>& ir)> init;
    std::function<void(const float*, float*, std::size_t)> process;
    // When false, the in-place runs are skipped; twoStage sets it so.
    bool inPlaceAllowed;
    // When false, impulses longer than 4 * 512 = 2048 samples are skipped. Of the lengths used,
    // that is only the one of 5 * 44100 = 220500.
    bool longImpulses;
};

// Gives processInCalls an object with a process method. It does not own the kind, which must
// outlive it.
struct Processor {
    const EngineKind* kind;
    void process(const float* in, float* out, std::size_t len) { kind->process(in, out, len); }
};

template <typename Engine>
EngineKind singleStage(const char* name, std::shared_ptr<Engine> engine, std::size_t block, bool longImpulses)
{
    // Both lambdas hold the same shared_ptr, so init and process act on one engine, which lives as
    // long as the kind or a copy of it.
    return {name, [engine, block](const std::vector<float>& ir) { return engine->init(block, ir.data(), ir.size()); },
            [engine](const float* in, float* out, std::size_t len) { engine->process(in, out, len); }, true,
            longImpulses};
}

template <typename Engine>
EngineKind twoStage(std::string name, std::shared_ptr<Engine> engine, std::size_t h, std::size_t t, bool longImpulses)
{
    return {std::move(name), [engine, h, t](const std::vector<float>& ir) { return engine->init(h, t, ir.data(), ir.size()); },
            [engine](const float* in, float* out, std::size_t len) { engine->process(in, out, len); }, false,
            longImpulses};
}

std::vector<float> burstThenSilence(std::size_t irLength, unsigned seed)
{
    std::vector<float> input(kBurst + irLength + kRingOut, 0.0f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t i = 0; i < kBurst; ++i)
        input[i] = value(random);
    return input;
}

} // namespace

TEST(ConvolutionExactness, EveryEngineMatchesTheLinearConvolutionForEveryLengthAndSplit)
{
    std::printf("seed %u\n", kSeed);
    const std::size_t t = kSmallTail;
    // The lengths lie just below, at and just above 128, the partition size of the FFT engine, and
    // at and around multiples of the tail size, where an error in splitting the impulse would
    // show.
    const std::vector<std::size_t> lengths = {1, 127, 128, 129, t, t + 1, 2 * t, 2 * t + 1, 5 * kSampleRate};
    // t + 5 is longer than a small tail block, so a single call must cross a block boundary.
    const std::vector<std::size_t> splits = {1, 7, 37, kSmallHead, t + 5, 0};

    std::vector<EngineKind> kinds;
    kinds.push_back(singleStage("Direct", std::make_shared<DirectConvolver>(), kSmallHead, false));
    kinds.push_back(singleStage("FFT", std::make_shared<FFTConvolver>(), 128, true));
    kinds.push_back(twoStage("TwoStage<Direct>", std::make_shared<TwoStageConvolver<DirectConvolver>>(), kSmallHead,
                             kSmallTail, true));
    kinds.push_back(twoStage("TwoStage<FFT>", std::make_shared<TwoStageConvolver<FFTConvolver>>(), kSmallHead,
                             kSmallTail, true));
    kinds.push_back(twoStage("TwoStage<FFT> at the default sizes", std::make_shared<TwoStageConvolver<FFTConvolver>>(),
                             kDefaultHead, kDefaultTail, true));

    for (const std::size_t length : lengths) {
        // The seed varies with the length, so that a shorter impulse is not simply the start of a
        // longer one. The burst below keeps one seed and is the same for all lengths.
        const std::vector<float> ir = decayingNoise(length, kSeed + static_cast<unsigned>(length));
        const std::vector<float> input = burstThenSilence(length, kSeed);
        const std::vector<double> expected = linearConvolution(input, ir.data(), ir.size());
        for (const auto& kind : kinds) {
            if (length > 4 * kSmallTail && !kind.longImpulses)
                continue;
            for (const std::size_t split : splits) {
                for (const bool inPlace : {false, true}) {
                    if (inPlace && !kind.inPlaceAllowed)
                        continue;
                    // Single-sample calls over the 5 s impulse add nothing the other splits miss.
                    if (split == 1 && length > 4 * kSmallTail)
                        continue;
                    SCOPED_TRACE(kind.name + " length " + std::to_string(length) + " split "
                                 + std::to_string(split) + (inPlace ? " in place" : ""));
                    ASSERT_TRUE(kind.init(ir));
                    Processor processor{&kind};
                    const auto lengthsOfCalls = callLengths(input.size(), split, kSeed, 2 * t);
                    const auto out = processInCalls(processor, input, lengthsOfCalls, inPlace);
                    EXPECT_LT(relativeRmsError(out, expected), kMaxRelativeRmsError);
                }
            }
        }
    }
}
