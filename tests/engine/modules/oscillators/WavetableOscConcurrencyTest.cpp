/*
 * Drives one wavetable module from two threads at once. The test thread publishes 120 short lists
 * while a second thread plays two voices, moves the index and mixes both into one stereo buffer.
 * The first voice renders in each block; the second is held back at intervals until two more lists
 * are out or publishing has ended, so it comes back to a list that was replaced behind it. The
 * threads meet through atomics and the module itself, and the audio thread stops its voices before
 * it ends. Two fixtures share the run, so either suite name selects it.
 */
#include "engine/modules/oscillators/WavetableOsc.h"

#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/WavetableFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::WavetableList;
using Vor::Osc::WavetableOsc;

namespace {

constexpr int kPublications = 120;
constexpr int kWavetableOscBlock = 128;
constexpr int kTablesPerList = 6;
// The second voice sits out every this many blocks until two lists have been published.
constexpr int kSkipEvery = 16;
constexpr unsigned kSeed = 4040;

class WavetableOscHandOver : public SingletonFixture {
protected:
    // The UI thread publishes fresh lists (freed ones make room for the next at the same
    // address) while an audio thread renders two voices and moves "Index".
    void publishWhileRendering()
    {
        std::printf("seed %u\n", kSeed);
        osc->publishWavetableList(freshList(0));
        std::atomic<int> published { 1 };
        std::atomic<bool> done { false };
        std::atomic<bool> finite { true };
        std::atomic<int> skippedAcrossTwo { 0 };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> audioEnded { false };

        std::thread audio([&] {
            std::mt19937 random(kSeed);
            // Values reach 1.5 and the second voice gets 1 - value, down to -0.5, so requests
            // overrun both ends of the index range.
            std::uniform_real_distribution<float> index(0.0f, 1.5f);
            auto* a = startNote<WavetableOsc::Voice>(*osc, 60);
            auto* b = startNote<WavetableOsc::Voice>(*osc, 67);
            if (a == nullptr || b == nullptr) {
                audioEnded.store(true);
                return;
            }
            a->trigger();
            b->trigger();
            std::vector<float> left(kWavetableOscBlock);
            std::vector<float> right(kWavetableOscBlock);
            float* channels[2] = { left.data(), right.data() };
            int skipUntil = -1;
            // Goes on until publishing is done and at least 240 blocks have been rendered; neither
            // condition alone ends the loop.
            for (int block = 0; !done.load() || block < 2 * kPublications; ++block) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                const float value = index(random);
                a->setParameter(WavetableOsc::kIndexParameter, value);
                osc->setParameter(WavetableOsc::kIndexParameter, value);
                a->render(nullptr, channels, 0, kWavetableOscBlock);
                blocks.fetch_add(1);
                const int now = published.load();
                // With 9 lists out at block 16, skipUntil becomes 11 and the second voice stays
                // out until the count reaches 11. Once done is set no new skip begins and a
                // waiting one ends.
                if (skipUntil < 0 && block % kSkipEvery == 0 && !done.load())
                    skipUntil = now + 2;
                if (skipUntil >= 0 && now < skipUntil && !done.load())
                    continue;
                if (skipUntil >= 0) {
                    skippedAcrossTwo.fetch_add(1);
                    skipUntil = -1;
                }
                b->setParameter(WavetableOsc::kIndexParameter, 1.0f - value);
                b->render(nullptr, channels, 0, kWavetableOscBlock);
                if (!allFiniteAndNormal(left))
                    finite.store(false);
            }
            osc->stopAllVoices(true);
            audioEnded.store(true);
        });

        for (int round = 1; round < kPublications; ++round) {
            // One publication per rendered block at most, so the skips span publications.
            const int seen = blocks.load();
            // audioEnded matters when the audio thread got no voice and left early: blocks would
            // then stay at its old value and this wait would not end.
            while (blocks.load() == seen && !audioEnded.load())
                std::this_thread::yield();
            osc->publishWavetableList(freshList(round));
            // Raised after the publication has returned, so the audio thread does not count a list
            // that is not out yet.
            published.fetch_add(1);
            std::this_thread::yield();
        }
        done.store(true);
        audio.join();
        EXPECT_TRUE(finite.load());
        EXPECT_GT(skippedAcrossTwo.load(), 0);
    }

    // Tables of 256 samples whose shape differs per round, so a stale read would show.
    static std::shared_ptr<const WavetableList> freshList(int round)
    {
        auto list = std::make_shared<WavetableList>();
        // The size cycles through 6, 5 and 4, so an index valid in one list can lie past the end
        // of the next. Levels stay moderate: round 9, table 5 gives (5 + 1 + 4) / 8 = 1.25.
        const std::size_t count = static_cast<std::size_t>(kTablesPerList - round % 3);
        for (std::size_t j = 0; j < count; ++j) {
            const float scale = static_cast<float>(j + 1 + round % 5) / 8.0f;
            list->push_back(makeFilledDefinition(256, [scale](std::uint64_t i) {
                return scale * static_cast<float>(std::sin(2.0 * kWavetablePi * static_cast<double>(i) / 256.0));
            }));
        }
        return list;
    }

    // Declared first, so it is built before the rig and the module and outlives both.
    ScopedUiThread uiThread;
    RatedInstrument rig { 48000.0f };
    ModuleHandle<WavetableOsc> osc = makeOscillator<WavetableOsc>(rig, "wavetable");
};

class WavetableOscConcurrencyTest : public WavetableOscHandOver {};
class WavetableOscSanitizedTest : public WavetableOscHandOver {};

} // namespace

TEST_F(WavetableOscConcurrencyTest, PublishingListsWhileVoicesRenderIsClean) { publishWhileRendering(); }

TEST_F(WavetableOscSanitizedTest, PublishingListsWhileVoicesRenderReadsOnlyLiveTables) { publishWhileRendering(); }
