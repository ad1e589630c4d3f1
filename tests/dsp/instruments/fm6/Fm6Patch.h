#pragma once
// One FM6 in a real patch as the FM6 tests drive it, and the editing thread those tests run beside
// the audio thread: rows set round after round while blocks play.

#include "dsp/instruments/fm6/FM6.h"

#include "tests/support/SynthPartRig.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace Felu::Test {

// One FM6 in a real patch, with rows set through the patch's entry, or on an editor's thread that
// is done before the audio thread's next call; the test's thread plays the audio thread.
struct Fm6Patch {
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    SynthPatchDriver driver{SynthStream::Settings{kRate, kBlock}};
    Ysk::Z5M::FM6::FM6* fm6 = nullptr;

    Fm6Patch()
    {
        fm6 = static_cast<Ysk::Z5M::FM6::FM6*>(driver.insert("FM6"));
        driver.prepare();
    }
    void set(int row, float value) { driver.setParameter(0, row, value); }
    void setFromEditor(int row, float value)
    {
        std::thread editor([this, row, value] { fm6->setParameter(row, value); });
        editor.join();
    }
    void note(int key, int velocity = 100) { driver.midi(0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)); }
    void off(int key) { driver.midi(0x80, static_cast<std::uint8_t>(key), 0); }
    // Operator 1 at a fixed frequency: ratio 0 and the offset row.
    void fixedFrequency(float hz)
    {
        namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;
        set(Fm6Row::kOperator + Fm6Row::kOpRatio, 0.0f);
        set(Fm6Row::kOperator + Fm6Row::kOpOffset, (hz / 9999.0f + 1.0f) * 0.5f);
    }
    std::vector<float> tail(std::size_t frames) const
    {
        return std::vector<float>(driver.out.left.end() - static_cast<std::ptrdiff_t>(frames), driver.out.left.end());
    }
    // The voice started last.
    const Ysk::Z5M::FM6::Fm6Voice& newest() const { return *Ysk::Z5M::FM6::Fm6VoiceState::of(fm6->getVoices()); }
};

// Runs `setRound(round)` for each of `rounds` rounds on an editing thread while this thread plays
// blocks of `frames` through `driver`, `beforeBlock(block)` (numbered from 1) sending each block's
// MIDI first. Each round waits until this thread has played as many blocks, so the writes are
// spread over the blocks on any load; the count is relaxed, ordering nothing the module reads.
// Once every round is set, one block more takes the last settings over. True when every block's
// output stayed finite; each is dropped as it comes.
template <typename SetRound, typename BeforeBlock>
bool fm6PlayWhileEditing(SynthPatchDriver& driver, int frames, int rounds, SetRound&& setRound,
                         BeforeBlock&& beforeBlock)
{
    std::atomic<int> roundsSet{0};
    std::atomic<int> played{0};
    std::thread editor([&] {
        for (int round = 0; round < rounds; ++round) {
            while (played.load(std::memory_order_relaxed) < round)
                std::this_thread::yield();
            setRound(round);
            roundsSet.fetch_add(1, std::memory_order_release);
        }
    });
    bool finite = true;
    const auto playBlock = [&] {
        const int block = played.load(std::memory_order_relaxed) + 1;
        beforeBlock(block);
        driver.block(frames);
        for (float s : driver.out.left)
            finite = finite && std::isfinite(s);
        driver.out.clear();
        played.store(block, std::memory_order_relaxed);
    };
    while (roundsSet.load(std::memory_order_acquire) < rounds)
        playBlock();
    editor.join();
    playBlock();
    return finite;
}

} // namespace Felu::Test
