#pragma once
// Note and velocity bounds of a region: one value clamped to 0..127 when set. The
// value is a relaxed atomic, so the UI thread may change a bound of a live region
// while the audio thread reads it. Any thread.

#include <atomic>
#include <cstdint>

namespace Vor {

class MIDIValue {
public:
    static constexpr std::int32_t kMin = 0;
    static constexpr std::int32_t kMax = 127;

    explicit MIDIValue(std::int32_t initial = kMin) : value(clamp(initial)) {}
    virtual ~MIDIValue() = default;
    MIDIValue(const MIDIValue& other) : value(other.get()) {}
    MIDIValue& operator=(const MIDIValue& other)
    {
        value.store(other.get(), std::memory_order_relaxed);
        return *this;
    }

    std::int32_t get() const { return value.load(std::memory_order_relaxed); }
    void set(std::int32_t newValue) { value.store(clamp(newValue), std::memory_order_relaxed); }
    operator std::int32_t() const { return get(); }

    static std::int32_t clamp(std::int32_t v) { return v < kMin ? kMin : (v > kMax ? kMax : v); }

protected:
    struct Unclamped {};
    MIDIValue(std::int32_t raw, Unclamped) : value(raw) {}

private:
    std::atomic<std::int32_t> value;
};

class MIDINote : public MIDIValue {
public:
    static constexpr std::int32_t kNoNoteValue = -1;

    explicit MIDINote(std::int32_t initial = kMin) : MIDIValue(initial) {}

    // Below 128, compared as unsigned: negative numbers are no note.
    static bool isValid(std::int32_t note) { return static_cast<std::uint32_t>(note) <= static_cast<std::uint32_t>(kMax); }
    // The note value that stands for no note (-1), which no setter can produce.
    static MIDINote noNote() { return MIDINote(kNoNoteValue, Unclamped {}); }

private:
    MIDINote(std::int32_t raw, Unclamped tag) : MIDIValue(raw, tag) {}
};

class MIDIVelocity : public MIDIValue {
public:
    explicit MIDIVelocity(std::int32_t initial = kMin) : MIDIValue(initial) {}
};

// "No note", for overrides that may name a note or none.
inline const MIDINote kNoMIDINote = MIDINote::noNote();

} // namespace Vor
