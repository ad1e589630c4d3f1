/*
 * Runs the FM6's control calls on one thread while another renders or reports tempo changes. The
 * calls covered are suspend and resume, idle with meter reads, effect replacement, and a restore
 * beside a second instrument on the same voice pool. An atomic flag ends the helper thread's loop
 * or tells the main thread that the helper has finished. Output and voice counts are read only
 * after the join, when a single thread is left using the driver.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "tests/support/AudioChunkImage.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {
namespace Fm6ConcurrencyTestHelpers {
// The two tests that replace an effect or restore beside a neighbour run a quarter of this, 50
// rounds.
constexpr int kRounds = 200;
constexpr int kBlock = 128;
SynthStream::Settings settings() { return SynthStream::Settings{48000.0f, kBlock}; }

// A short mono square wave of 1200 frames, 30 periods of 40 frames each. It has no smpl chunk and
// so carries neither a loop nor a root key.
std::string wav()
{
    std::string data;
    for (int i = 0; i < 1200; ++i)
        data += Bytes::le16(static_cast<std::uint16_t>(i % 40 < 20 ? 8000 : -8000));
    AudioChunkImage image(AudioChunkImage::Kind::Riff);
    image.chunk("fmt ", ChunkData::waveFormat(1, 1, 48000, 16)).chunk("data", data);
    return image.bytes();
}
} // namespace Fm6ConcurrencyTestHelpers
// Blocks the audio thread must finish between two restores, enough for notes to start and end in
// both instruments.
constexpr int kFm6RestoreGapBlocks = 5;

} // namespace

// Here the main thread renders and the helper restores. Each round passes 0 to 3 in turn as an
// integer carried in the pointer argument, with size 0, so it must not be followed as an address.
TEST(Fm6Concurrency, ARestoreFromAnotherThreadNeverPreparesDuringARender)
{
    using Fm6ConcurrencyTestHelpers::kBlock;
    using Fm6ConcurrencyTestHelpers::kRounds;
    using Fm6ConcurrencyTestHelpers::settings;
    SynthPatchDriver driver(settings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    std::atomic<bool> done{false};
    std::thread restorer([&] {
        for (int round = 0; round < kRounds; ++round) {
            fm6->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(std::intptr_t{round % 4}), 0);
            fm6->setData(Fm6Engine::kResumeId, nullptr, 0);
        }
        done.store(true);
    });
    int blocks = 0;
    // Both conditions must be met before the loop ends: rendering goes on for as long as the
    // restorer works, and for at least 200 blocks even if the restorer finishes early.
    while (!done.load() || blocks < kRounds) {
        if (blocks % 8 == 0)
            driver.midi(0x90, static_cast<std::uint8_t>(40 + blocks % 40), 100);
        driver.block(kBlock);
        ++blocks;
    }
    restorer.join();
    // Each suspend in the loop was paired with a resume, so none may be left over after the join.
    EXPECT_FALSE(fm6->isSuspended());
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(Fm6Concurrency, IdleLoadsAndMeterReadsBesideTheRender)
{
    using Fm6ConcurrencyTestHelpers::kBlock;
    using Fm6ConcurrencyTestHelpers::kRounds;
    using Fm6ConcurrencyTestHelpers::settings;
    using Fm6ConcurrencyTestHelpers::wav;
    TempDir folder;
    folder.write("Attacks/list.txt", "None|A|B");
    folder.write("Attacks/A.wav", wav());
    folder.write("Attacks/B.wav", wav());
    SynthPatchDriver driver(settings(), folder.str());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    const std::string path = folder.str();
    fm6->setData(Fm6Engine::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
    // The row is normalised over sources 0 to 35, so this picks source 1 for the first matrix
    // slot; enabling the slot gives the meters a live route to show.
    fm6->setParameter(Fm6Row::kMatrix + Fm6Row::kMatrixSource, 1.0f / 35.0f);
    fm6->setParameter(Fm6Row::kMatrix + Fm6Row::kMatrixEnabled, 1.0f);

    // The instrument's owner is this thread, which made it: it runs idle and reads the meters, as
    // the editing thread does, while the audio thread renders and asks for attack samples.
    std::atomic<int> requested{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int blocks = 0;
        while (!done.load()) {
            if (blocks % 4 == 0) {
                // The audio thread asks; the owner's idle loads.
                fm6->setParameter(Fm6Row::kAttackSample, static_cast<float>(requested.fetch_add(1) % 3) * 0.5f);
                driver.midi(0x90, static_cast<std::uint8_t>(48 + blocks % 24), 100);
                driver.midi(0xB0, 1, static_cast<std::uint8_t>(blocks % 128));
            }
            // Releases the key started two blocks earlier: block 4 starts key 52 and block 6 ends
            // it. Voices thus come and go while samples are being loaded.
            if (blocks % 4 == 2)
                driver.midi(0x80, static_cast<std::uint8_t>(48 + (blocks - 2) % 24), 0);
            driver.block(kBlock);
            ++blocks;
        }
    });
    // Adding up all 400 meter reads lets one check cover them, since a NaN or an infinity in any
    // read leaves the sum non-finite.
    float sum = 0.0f;
    for (int round = 0; round < kRounds; ++round) {
        fm6->idle();
        std::int64_t size = 0;
        sum += *static_cast<const float*>(fm6->getData(Fm6Engine::kSourceMeterId, &size));
        sum += *static_cast<const float*>(fm6->getData(Fm6Engine::kTargetMeterId + 3, &size));
        std::this_thread::yield();
    }
    EXPECT_TRUE(std::isfinite(sum));
    done.store(true);
    audio.join();
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
}

// Nothing renders in this test, so the contest is between the owner replacing the module in slot 0
// and the transport thread calling into it.
TEST(Fm6Concurrency, SlotReplacementWhileSuspendedNeverFreesAModuleInUse)
{
    SynthPatchDriver driver(Fm6ConcurrencyTestHelpers::settings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    // Kinds are normalised over 0 to 27, which makes these kinds 1 and 5.
    const float chorus = 1.0f / 27.0f;
    const float delay = 5.0f / 27.0f;
    fm6->setParameter(Fm6Row::kEffectKind, chorus);
    fm6->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(std::intptr_t{3}), 0);
    std::atomic<bool> done{false};
    std::thread transport([&] {
        // Each call enters the slot's module under its busy count.
        while (!done.load())
            fm6->tempoChanged(TransportChange::kTempo, 0.0);
    });
    // The slot already holds the chorus, so round 0 starts with the delay and every round really
    // swaps the module. Setting the kind already there might replace nothing.
    for (int round = 0; round < Fm6ConcurrencyTestHelpers::kRounds / 4; ++round)
        fm6->setParameter(Fm6Row::kEffectKind, round % 2 == 0 ? delay : chorus);
    done.store(true);
    transport.join();
    fm6->setData(Fm6Engine::kResumeId, nullptr, 0);
    EXPECT_NE(fm6->getEffect(0), nullptr);
}

TEST(Fm6Concurrency, ARestoreBesideAnotherInstrumentLeavesTheSharedVoicesToTheAudioThread)
{
    // Two instruments of one patch borrow from its voice pool; the owner's thread restores the
    // first ('opas', values, 'opbs') and moves a row it reads at every tick, while the audio
    // thread keeps both playing. The voices the restore lets go return through the audio thread.
    SynthPatchDriver driver(Fm6ConcurrencyTestHelpers::settings());
    auto* restored = static_cast<Fm6Engine*>(driver.insert("FM6"));
    auto* neighbour = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(neighbour, nullptr);
    driver.prepare();
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread audio([&] {
        while (!done.load()) {
            const int blocks = rendered.load();
            const auto key = static_cast<std::uint8_t>(40 + blocks % 40);
            // Even blocks start a key and odd blocks end it: block 0 starts key 40, and block 1
            // computes 41 and releases 40. Each note is held for one block.
            driver.midi(blocks % 2 == 0 ? 0x90 : 0x80, blocks % 2 == 0 ? key : static_cast<std::uint8_t>(key - 1),
                        blocks % 2 == 0 ? 100 : 0);
            driver.block(Fm6ConcurrencyTestHelpers::kBlock);
            // Counted only after the block is done, so the main thread can wait on real progress.
            rendered.fetch_add(1);
        }
    });
    for (int round = 0; round < Fm6ConcurrencyTestHelpers::kRounds / 4; ++round) {
        // Both instruments take notes for a few blocks, so the restore has voices to let go.
        const int from = rendered.load();
        while (rendered.load() < from + kFm6RestoreGapBlocks)
            std::this_thread::yield();
        const float level = round % 2 == 0 ? 0.5f : 0.8f;
        restored->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(std::intptr_t{3}), 0);
        restored->setParameter(Fm6Row::kMasterLevel, level);
        restored->setData(Fm6Engine::kResumeId, nullptr, 0);
        // Moves the level again once the instrument is live, always to the other value: round 0
        // goes from 0.5 to 0.8 and round 1 from 0.8 to 0.5.
        restored->setParameter(Fm6Row::kMasterLevel, 1.3f - level);
        std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_FALSE(restored->isSuspended());
    // Once every note has ended, every voice is back in the pool.
    driver.midi(0xB0, 123, 0);
    // Controller 123 is MIDI's All Notes Off. The second of audio that follows lets the releases
    // run out, as a voice is counted until it has ended.
    driver.render(48000);
    EXPECT_EQ(restored->getVoiceCount(), 0);
    EXPECT_EQ(neighbour->getVoiceCount(), 0);
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
}
