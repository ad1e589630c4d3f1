// The stored parameter values of library modules: the audio thread sets them while another
// thread reads them back (the patch host's and the editors' reads), for ThreadSanitizer.

#include "dsp/base/vqDSP.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace Ysk::Z5M;

namespace {

constexpr int kRounds = 400;

struct Kind {
    const char* name;
    Z5ModuleCreator create;
};

// Gives the test module the same creator signature as the library modules, so one loop can build
// them all.
vqDSP* createTestModule(vqDSP_Parent* parent, vqStreamInfo* info) { return new Felu::Test::DspTestModule(parent, info); }

} // namespace

TEST(vqDSPConcurrency, ValuesSetOnTheAudioThreadReadBackWholeOnAnother)
{
    const Kind kinds[] = {
        { "DspTestModule", createTestModule },
        { "ParametricEQ", createZ5Module<ParametricEQ> },
        { "Decimator", createZ5Module<Decimator> },
        { "TrindleMKII", createZ5Module<TrindleMKII> },
    };
    for (const Kind& kind : kinds) {
        vqStreamInfo info;
        info.setSampleRate(48000.0f);
        std::unique_ptr<vqDSP> module(kind.create(nullptr, nullptr));
        // This assertion comes before the thread starts: returning while `reader` is still
        // joinable would end the program.
        ASSERT_NE(module, nullptr) << kind.name;
        // Preparation finishes before the reader exists, so only setParameter and getParameter
        // overlap.
        module->prepare(&info);
        const auto total = static_cast<int>(module->getNumParameters(1));
        std::atomic<bool> done { false };
        std::atomic<bool> allInRange { true };
        // The lambda holds references to locals of this loop pass, so the thread must be joined
        // before the pass ends.
        std::thread reader([&]() {
            while (!done.load(std::memory_order_acquire))
                for (int index = 0; index < total; ++index) {
                    // The negated range check also catches NaN, which would slip past `v < 0 || v
                    // > 1`.
                    const float v = module->getParameter(index);
                    if (!(v >= 0.0f && v <= 1.0f))
                        allInRange.store(false);
                }
        });
        // Each value flips between 0 and 1 from round to round, and neighbouring indexes hold
        // opposite values.
        for (int round = 0; round < kRounds; ++round)
            for (int index = 0; index < total; ++index)
                module->setParameter(index, static_cast<float>((round + index) % 2));
        done.store(true, std::memory_order_release);
        // Joining comes before the result is read and before the module is destroyed.
        reader.join();
        EXPECT_TRUE(allInRange.load()) << kind.name;
    }
}
