#include "tests/dsp/template-synths/granular/GranularTestKit.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Felu::Test;
using namespace GranularTest;

TEST(GranularSynthConcurrency, TheIdleThreadReplacesSamplesAndWindowsWhileEightNotesSound)
{
    constexpr int kRounds = 40;
    TempDir dir;
    dir.write("s/list.txt", "one|two|three");
    dir.write("s/one.wav", wavImage(4800, 1, 16, 48000, Wave::kSine, 440.0, 0.5));
    dir.write("s/two.wav", wavImage(3000, 2, 24, 48000, Wave::kNoise, 0.0, 0.5));
    dir.write("s/three.wav", wavImage(500, 1, 24, 48000, Wave::kSine, 220.0, 0.25));
    SynthPatchDriver driver(SynthStream::Settings{48000.0f, 256}, dir.str());
    auto* part = static_cast<GranularSynth*>(driver.insert("GranularSynth"));
    ASSERT_NE(part, nullptr);
    driver.prepare();
    part->setData(GranularSynth::kContentFolderId, "s", 1);
    part->idle();
    driver.setParameter(0, kPolyphony, 1.0f);
    driver.setParameter(0, kGrainInterval, 0.1f);
    for (int k = 0; k < 8; ++k)
        driver.midi(0x90, static_cast<std::uint8_t>(48 + 5 * k), 100);
    driver.block(256);

    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread idleThread([&] {
        const char* names[] = {"one.wav", "two.wav", "three.wav"};
        for (int round = 0; round < kRounds; ++round) {
            while (rendered.load() < 3 * (round + 1))
                std::this_thread::yield();
            part->setData(GranularSynth::kSampleNameId, names[round % 3], static_cast<std::int64_t>(std::strlen(names[round % 3])));
            part->setParameter(kGrainShapeAttack, static_cast<float>(round % 5) / 4.0f);
            part->idle();
        }
        done.store(true);
    });
    int blocks = 0;
    while (!done.load()) {
        if (blocks % 16 == 0) {
            const int key = 40 + blocks % 40;
            driver.midi(0x90, static_cast<std::uint8_t>(key), 90);
            driver.midi(0x80, static_cast<std::uint8_t>(key - 20), 0);
        }
        driver.block(256);
        ++blocks;
        rendered.store(blocks);
    }
    idleThread.join();
    for (const float x : driver.out.left)
        ASSERT_TRUE(std::isfinite(x));
    part->idle();
    EXPECT_GT(blocks, 3 * kRounds);
}
