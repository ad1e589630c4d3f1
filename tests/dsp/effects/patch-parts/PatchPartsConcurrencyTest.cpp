/*
 * Runs a part's audio processing on the test thread while a second thread calls its idle or reads
 * its meter, so that data shared between the two is used from both sides at once. besideIdle
 * carries the thread handling for the first two tests; the meter test has its own loop because it
 * polls getData instead. The checks on values are light, and the overlap itself is what a thread
 * sanitizer can observe.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kConcurrencyRounds = 400;

struct GrooveOwner : vqDSP_Parent {
    // Any id gets the same array, with its size in bytes (16 floats, 64 bytes). The array isn't
    // written after construction, so it can be read from either thread.
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        *size = sizeof offsets;
        return offsets;
    }
    float offsets[16] = { 0.0f, 0.01f, 0.0f, 0.02f };
};

// idle on a second thread until the audio thread has run its rounds.
template <typename Audio>
void besideIdle(vqDSP& module, Audio&& audio)
{
    // The release store pairs with the acquire load, and the join ends the idle loop before the
    // module and the captured references go out of scope.
    std::atomic<bool> done { false };
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            module.idle();
    });
    audio();
    done.store(true, std::memory_order_release);
    editing.join();
}

} // namespace

TEST(PatchPartsConcurrency, BeatCutterTakesTheGrooveFromIdleWhileProcessing)
{
    GrooveOwner owner;
    PartRig rig;
    BeatCutter cutter(&owner, &rig.info);
    cutter.prepare(&rig.info);
    // One block long, so each round is a single process call; the rig's song position still runs
    // on from round to round.
    const PartSignal in = rig.sine(300.0, 0.5f, 128);
    bool finite = true;
    besideIdle(cutter, [&] {
        for (int round = 0; round < kConcurrencyRounds; ++round) {
            const PartSignal out = rig.run(cutter, in);
            finite = finite && std::isfinite(out.left[0]);
        }
    });
    EXPECT_TRUE(finite);
}

TEST(PatchPartsConcurrency, ChordDisplayLogsFromIdleWhileProcessing)
{
    ScopedZ5LogCapture log(0);
    PartRig rig;
    ChordDisplay display(nullptr, &rig.info);
    display.prepare(&rig.info);
    const PartSignal in = rig.sine(220.0, 0.5f, 1024);
    besideIdle(display, [&] {
        for (int round = 0; round < kConcurrencyRounds; ++round)
            rig.run(display, in);
    });
    // With the second thread joined, one more idle picks up whatever the last rounds left after
    // its final pass.
    display.idle();
    EXPECT_FALSE(ScopedZ5LogCapture::lines().empty());
}

TEST(PatchPartsConcurrency, AudioInputsMeterIsReadFromAnotherThread)
{
    PartPatch host(44100.0f, 128, 2);
    std::vector<float> hostL(128, 0.5f);
    std::vector<float> hostR(128, 0.5f);
    float* hostIn[2] = { hostL.data(), hostR.data() };
    auto* input = dynamic_cast<AudioInput*>(host.insert("AudioInput"));
    ASSERT_NE(input, nullptr);
    input->prepare(&host.info);
    // One beginBlock serves all rounds: the host buffers stay at 0.5, so the meter has a fixed
    // value to settle on.
    host.streams.beginBlock(hostIn, nullptr, 128, 0);
    std::atomic<bool> done { false };
    float seen = 0.0f;
    std::thread meter([&] {
        while (!done.load(std::memory_order_acquire)) {
            std::int64_t size = 0;
            seen = std::max(seen, *static_cast<const float*>(input->getData(AudioInput::kMeterId, &size)));
        }
    });
    std::vector<float> l(128);
    std::vector<float> r(128);
    float* io[2] = { l.data(), r.data() };
    for (int round = 0; round < kConcurrencyRounds; ++round) {
        std::uint64_t flags = 0;
        input->process(io, io, 128, &flags, 0);
    }
    done.store(true, std::memory_order_release);
    meter.join();
    std::int64_t size = 0;
    EXPECT_NEAR(*static_cast<const float*>(input->getData(AudioInput::kMeterId, &size)), AudioInput::meterOf(0.5f), 1e-5f);
}
