/*
 * Drives FM6 through a patch driver under conditions that break memory or numeric rules: a voice
 * pool with blocks too small, non-finite row values, allocation while playing, samples swapped
 * under sounding voices, and effect modules replaced while another thread writes to them. The
 * usual order is insert, prepare, set rows, then send MIDI and render, with the driver collecting
 * the output across renders. The sample lifetime test asserts nothing about its outcome, so a
 * lifetime error there shows only as a crash or under a memory checker.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "dsp/blocks/SamplePlayback.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {
namespace Fm6SanitizedTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

SynthStream::Settings settings() { return SynthStream::Settings{kRate, kBlock}; }

// Builds a mono 16-bit square wave in memory: 2400 samples at 48 kHz last 50 ms, and a period of
// 64 samples gives 750 Hz.
std::string wav()
{
    std::string data;
    // The cast keeps the two's complement bits, so -9000 is written as 56536, which reads back as
    // -9000 in a signed 16-bit sample.
    for (int i = 0; i < 2400; ++i)
        data += Bytes::le16(static_cast<std::uint16_t>(i % 64 < 32 ? 9000 : -9000));
    AudioChunkImage image(AudioChunkImage::Kind::Riff);
    image.chunk("fmt ", ChunkData::waveFormat(1, 1, 48000, 16)).chunk("data", data);
    return image.bytes();
}
} // namespace Fm6SanitizedTestHelpers

} // namespace

TEST(Fm6Sanitized, PoolBlocksTooSmallForTheVoicePlayNothing)
{
    SynthPatchDriver driver(Fm6SanitizedTestHelpers::settings(), {}, 512);
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(fm6, nullptr);
    driver.prepare();
    EXPECT_FALSE(fm6->playsNotes());
    // The note is sent although the instrument has reported that it plays none; it must be dropped
    // without a voice and leave exact zeros in the output.
    driver.midi(0x90, 60, 100);
    driver.render(2048);
    EXPECT_EQ(fm6->getVoiceCount(), 0);
    EXPECT_EQ(synthPeak(driver.out.left, 0, driver.out.left.size()), 0.0f);
}

TEST(Fm6Sanitized, HostileValuesOnEveryRowKeepTheOutputFinite)
{
    SynthPatchDriver driver(Fm6SanitizedTestHelpers::settings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -3.0f, 7.0f, 1.0f, 0.0f};
    // NaN and the infinities come first, so the later rounds with finite values also show whether
    // bad state lingers in filters, envelopes or effects.
    for (const float value : hostile) {
        for (int row = 0; row < Fm6Row::kCount; ++row)
            driver.setParameter(0, row, value);
        // Straight into the instrument as well, past the patch's hold.
        for (int row = 0; row < Fm6Row::kMatrixTargetCount; ++row)
            fm6->setParameter(row, value);
        // Ten keys, 30 to 93 in steps of 7, sound together at full velocity.
        for (int key = 30; key < 100; key += 7)
            driver.midi(0x90, static_cast<std::uint8_t>(key), 127);
        driver.midi(0xE0, 0, 127);
        driver.render(4096);
        for (int key = 30; key < 100; key += 7)
            driver.midi(0x80, static_cast<std::uint8_t>(key), 0);
        // Rendering on after the note-offs puts the release stages under the same values.
        driver.render(2048);
    }
    // The output holds all seven rounds, so one scan at the end covers each value.
    for (float s : driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
    for (float s : driver.out.right)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(Fm6Sanitized, TheAudioPathAllocatesNothingOncePrepared)
{
    TempDir folder;
    folder.write("Attacks/list.txt", "None|Tick");
    folder.write("Attacks/Tick.wav", Fm6SanitizedTestHelpers::wav());
    SynthPatchDriver driver(Fm6SanitizedTestHelpers::settings(), folder.str());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    const std::string path = folder.str();
    fm6->setData(Fm6Engine::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
    fm6->setParameter(Fm6Row::kAttackSample, 1.0f);
    // Without a loaded sample the counted rounds would never exercise attack sample playback, so
    // the test stops here.
    ASSERT_NE(fm6->getAttackSample(), nullptr);
    fm6->setParameter(Fm6Row::kFilter1Type, 0.1f);
    fm6->setParameter(Fm6Row::kMatrix + Fm6Row::kMatrixSource, 1.0f / 35.0f);
    fm6->setParameter(Fm6Row::kMatrix + Fm6Row::kMatrixEnabled, 1.0f);
    // Lets the audio path take over the rows set above before counting starts.
    driver.render(1024);

    auto sample = makeZ5Sample(1000, 1, 48000.0f, 16, [](int frame, int) { return frame * 10.0; });
    SamplePlayback cursor;
    cursor.start(sample.get(), 0.0f, 1.0f);

    // Declared outside the scope so that the count outlives it and the check runs after counting
    // ends, as a failing assertion may itself allocate.
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            for (int k = 0; k < 5; ++k)
                driver.midi(0x90, static_cast<std::uint8_t>(48 + k + round), 100, k * 10);
            driver.midi(0xB0, 1, static_cast<std::uint8_t>(round * 20));
            // The pedal goes down on even rounds and up on odd ones, so releases arrive both with
            // it held and with it up.
            driver.midi(0xB0, 64, round % 2 == 0 ? 127 : 0);
            driver.midi(0xE0, 0, static_cast<std::uint8_t>(64 + round));
            fm6->setParameter(Fm6Row::kFmScaling, 0.1f * static_cast<float>(round));
            fm6->setParameter(Fm6Row::kLfoSwitches + 1, round % 2 == 0 ? 1.0f : 0.0f);
            fm6->setParameter(Fm6Row::kAttackLooped, round % 2 == 0 ? 1.0f : 0.0f);
            fm6->setParameter(Fm6Row::kEffectParameters + round, 0.5f);
            // Alternates between a limit of 64 voices and one of 6 (0.75 is step 6 of 8), so the
            // pool is resized inside the counted scope.
            fm6->setParameter(Fm6Row::kPolyphony, round % 2 == 0 ? 1.0f : 0.75f);
            driver.render(1024);
            // Only the first, third and fifth keys are released. Round 0 leaves 49 and 51 held,
            // and round 1 strikes both again.
            for (int k = 0; k < 5; k += 2)
                driver.midi(0x80, static_cast<std::uint8_t>(48 + k + round), 0);
            fm6->stealVoice(round % 3, round % 2 == 0);
            fm6->idle();
            driver.render(1024);
            float left = 0.0f;
            float right = 0.0f;
            for (int i = 0; i < 100; ++i)
                cursor.readFrame(&left, &right);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(Fm6Sanitized, SamplesOutliveTheirVoicesAndTheInstrument)
{
    TempDir folder;
    folder.write("Attacks/list.txt", "None|Tick|Tock");
    folder.write("Attacks/Tick.wav", Fm6SanitizedTestHelpers::wav());
    folder.write("Attacks/Tock.wav", Fm6SanitizedTestHelpers::wav());
    SynthPatchDriver driver(Fm6SanitizedTestHelpers::settings(), folder.str());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    const std::string path = folder.str();
    fm6->setData(Fm6Engine::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
    for (int round = 0; round < 8; ++round) {
        // The row steps through 0, 0.5 and 1, which pick None, Tick and Tock, while notes from
        // earlier rounds have had no note-off.
        fm6->setParameter(Fm6Row::kAttackSample, static_cast<float>(round % 3) * 0.5f);
        driver.midi(0x90, static_cast<std::uint8_t>(50 + round), 100);
        driver.render(512);
        if (round % 3 == 0)
            fm6->removeVoiceWithEvents(fm6->getVoices(), &fm6->declick);
        driver.patch.idle();
    }
    // The patch deletes the instrument with voices still holding samples.
}

TEST(Fm6Sanitized, SlotReplacementUnderConcurrentRowsAndTempoNeverFreesAModuleInUse)
{
    SynthPatchDriver driver(Fm6SanitizedTestHelpers::settings());
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    const float chorus = 1.0f / 27.0f;
    const float delay = 5.0f / 27.0f;
    fm6->setParameter(Fm6Row::kEffectKind, chorus);
    // The pointer argument carries the number 3, a state version, and is not an address. The slot
    // changes below all fall between this suspend and the resume.
    fm6->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(std::intptr_t{3}), 0);
    std::atomic<bool> done{false};
    // The thread captures locals by reference and must be joined before they go. Keep assertions
    // that return early out of the stretch up to the join, since destroying a joinable std::thread
    // ends the program.
    std::thread automation([&] {
        while (!done.load()) {
            for (int p = 0; p < 12; ++p)
                fm6->setParameter(Fm6Row::kEffectParameters + p, 0.3f);
            fm6->tempoChanged(TransportChange::kTempo, 0.0);
        }
    });
    // The slot starts as chorus and round 0 sets delay, so each of the 60 calls changes the kind;
    // round 59 leaves chorus.
    for (int round = 0; round < 60; ++round)
        fm6->setParameter(Fm6Row::kEffectKind, round % 2 == 0 ? delay : chorus);
    done.store(true);
    automation.join();
    fm6->setData(Fm6Engine::kResumeId, nullptr, 0);
    EXPECT_NE(fm6->getEffect(0), nullptr);
}
