#pragma once
// What the keyboard widgets show: held keys, their velocities, the last note, the wheels and
// the channel pressure. Written by the audio thread as MIDI arrives, read by the UI thread;
// every field is one relaxed atomic, and `changed` is a hint, not a consistent snapshot.

#include <array>
#include <atomic>
#include <cstdint>

namespace Vudarar {

class MidiKeyboardState {
public:
    static constexpr int kNumKeys = 128;
    static constexpr int kKeyWordBits = 32;
    static constexpr int kNumKeyWords = kNumKeys / kKeyWordBits;
    static constexpr float kRestingPitchBend = 0.5f;
    static constexpr float kPressureSteps = 127.0f;

    MidiKeyboardState()
    {
        for (auto& word : keys)
            word.store(0, std::memory_order_relaxed);
        for (auto& velocity : velocities)
            velocity.store(0, std::memory_order_relaxed);
    }
    MidiKeyboardState(const MidiKeyboardState&) = delete;
    MidiKeyboardState& operator=(const MidiKeyboardState&) = delete;

    static bool isValidNote(int note) { return note >= 0 && note < kNumKeys; }

    // ---- Writers (audio thread; reset also from the UI thread). Notes outside 0 … 127 change nothing.
    // A velocity of 0 releases the key; any other holds it and makes it the last note.
    void noteOn(int note, int velocity)
    {
        if (!isValidNote(note))
            return;
        if (velocity != 0) {
            lastNote.store(static_cast<std::uint8_t>(note), std::memory_order_relaxed);
            keyWord(note).fetch_or(keyBit(note), std::memory_order_relaxed);
        } else {
            keyWord(note).fetch_and(~keyBit(note), std::memory_order_relaxed);
        }
        velocities[static_cast<std::size_t>(note)].store(static_cast<std::uint8_t>(velocity), std::memory_order_relaxed);
        changed.store(true, std::memory_order_relaxed);
    }
    void noteOff(int note)
    {
        if (!isValidNote(note))
            return;
        keyWord(note).fetch_and(~keyBit(note), std::memory_order_relaxed);
        velocities[static_cast<std::size_t>(note)].store(0, std::memory_order_relaxed);
        changed.store(true, std::memory_order_relaxed);
    }
    // Every key released and every velocity cleared.
    void reset()
    {
        for (auto& word : keys)
            word.store(0, std::memory_order_relaxed);
        for (auto& velocity : velocities)
            velocity.store(0, std::memory_order_relaxed);
        changed.store(true, std::memory_order_relaxed);
    }
    void setModulationWheel(float value) { modulationWheel.store(value, std::memory_order_relaxed); }
    void setPitchBend(float value) { pitchBend.store(value, std::memory_order_relaxed); }
    // `value` 0 … 127 is kept as value / 127.
    void setChannelPressure(int value)
    {
        channelPressure.store(static_cast<float>(value) / kPressureSteps, std::memory_order_relaxed);
        changed.store(true, std::memory_order_relaxed);
    }

    // ---- Readers (any thread).
    bool isKeyDown(int note) const
    {
        return isValidNote(note) && (keyWord(note).load(std::memory_order_relaxed) & keyBit(note)) != 0;
    }
    std::uint32_t getKeyWord(int word) const { return keys[static_cast<std::size_t>(word)].load(std::memory_order_relaxed); }
    int getVelocity(int note) const
    {
        return isValidNote(note) ? velocities[static_cast<std::size_t>(note)].load(std::memory_order_relaxed) : 0;
    }
    int getLastNote() const { return lastNote.load(std::memory_order_relaxed); }
    float getModulationWheel() const { return modulationWheel.load(std::memory_order_relaxed); }
    float getPitchBend() const { return pitchBend.load(std::memory_order_relaxed); }
    float getChannelPressure() const { return channelPressure.load(std::memory_order_relaxed); }
    bool hasChanged() const { return changed.load(std::memory_order_relaxed); }
    // Answers the flag and clears it.
    bool takeChanged() { return changed.exchange(false, std::memory_order_relaxed); }

private:
    static std::uint32_t keyBit(int note) { return std::uint32_t { 1 } << (note % kKeyWordBits); }
    std::atomic<std::uint32_t>& keyWord(int note) { return keys[static_cast<std::size_t>(note / kKeyWordBits)]; }
    const std::atomic<std::uint32_t>& keyWord(int note) const
    {
        return keys[static_cast<std::size_t>(note / kKeyWordBits)];
    }

    std::atomic<bool> changed { true };
    std::array<std::atomic<std::uint32_t>, kNumKeyWords> keys;
    std::array<std::atomic<std::uint8_t>, kNumKeys> velocities;
    std::atomic<std::uint8_t> lastNote { 0 };
    std::atomic<float> modulationWheel { 0.0f };
    std::atomic<float> pitchBend { kRestingPitchBend };
    std::atomic<float> channelPressure { 0.0f };
};

// Holds the keyboard state of an instrument.
class KeyboardStateManager {
public:
    virtual ~KeyboardStateManager() = default;

    MidiKeyboardState& getMidiKeyboardState() { return keyboardState; }
    const MidiKeyboardState& getMidiKeyboardState() const { return keyboardState; }

protected:
    MidiKeyboardState keyboardState;
};

} // namespace Vudarar
