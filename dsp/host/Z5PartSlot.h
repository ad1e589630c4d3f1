#pragma once
// The patch's record of one part (its module, names, run state, parameter entries, mute and
// solo) and the entry through which the patch's part arrays refer to it. Built and destroyed
// by the patch while it is not processing; read on the processing thread. The run state is the
// hand-over between the audio thread, which owns it, and the patch's idle, which may only take a
// faded-out part to reset it and then hands it back ready.

#include "dsp/base/FourCharCode.h"
#include "dsp/base/vqDSP.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class Z5Assignment;

// A parameter's normalised value and the first assignment aimed at it. The editing thread and
// the audio thread both set and read the value, so it is read and written whole.
struct Z5ParameterEntry {
    std::atomic<float> value{0.0f};
    Z5Assignment* firstAssignment = nullptr;
};

class Z5PartSlot {
public:
    // Run states. The audio thread moves a part between the first four; idle claims a faded-out
    // part (kFadedOut to kResetting), resets its module and hands it back as kReady. While a part
    // is kResetting the audio thread neither processes it nor calls it with MIDI or tempo.
    static constexpr std::uint32_t kActive = 0;
    static constexpr std::uint32_t kFading = 1;
    static constexpr std::uint32_t kFadedOut = 2;
    static constexpr std::uint32_t kReady = 3;
    static constexpr std::uint32_t kResetting = 4;
    static constexpr std::uint32_t kInitialRunState = kReady;
    // Entries after the visible parameters: mute, then solo.
    static constexpr int kPseudoParameters = 2;

    Z5PartSlot() = default;
    // Releases the module (its observer hears it) and frees the name and entries.
    ~Z5PartSlot();
    Z5PartSlot(const Z5PartSlot&) = delete;
    Z5PartSlot& operator=(const Z5PartSlot&) = delete;

    // One entry per visible parameter of the module, then mute and solo.
    void buildParameters();
    // Idle's side of the hand-over: when the part is faded out, claims it, resets its module
    // (prepare without a stream record) and hands it back ready; false when it was not faded out.
    bool resetIfFadedOut();
    // Audio thread: holds the part against idle's reset for the calls made into its module
    // while it lives. Idle starts no reset while a hold lives; a hold taken during a reset
    // says so, and its owner then leaves the module alone.
    class AudioCall {
    public:
        explicit AudioCall(const Z5PartSlot& held) : slot(held)
        {
            slot.audioCalls.fetch_add(1, std::memory_order_seq_cst);
        }
        ~AudioCall() { slot.audioCalls.fetch_sub(1, std::memory_order_seq_cst); }
        AudioCall(const AudioCall&) = delete;
        AudioCall& operator=(const AudioCall&) = delete;
        bool partIsBeingReset() const { return slot.runState.load(std::memory_order_seq_cst) == kResetting; }

    private:
        const Z5PartSlot& slot;
    };

    vqDSP* module = nullptr;
    const char* typeName = nullptr;
    char* name = nullptr;
    std::atomic<std::uint32_t> runState{kInitialRunState};
    // Calls of the audio thread into the module under way (AudioCall).
    mutable std::atomic<int> audioCalls{0};
    float partGain = 0.0f;
    Z5ParameterEntry* parameterEntries = nullptr;
    std::int32_t parameterCount = 0;
    std::uint32_t kind = 0;
    // Set by whichever thread sets the part's mute and solo entries; read by the audio thread.
    std::atomic<bool> mute{false};
    std::atomic<bool> solo{false};
    bool receivesMidi = false;
    // Audio thread only: the part's entry of the current array has not reached its module yet,
    // because idle was resetting the part when the array was taken.
    bool entryOwed = false;
};

// An element of the patch's part arrays, in pre-order; modules read one through data id
// kDataId (slot pointer at 0, owned flag at 8, descendant count at 12).
struct Z5PartEntry {
    static constexpr std::uint32_t kDataId = fourCharCode("Z5pc");

    Z5PartEntry() = default;
    // A copy refers to the same slot and never owns it.
    Z5PartEntry(const Z5PartEntry& other) : slot(other.slot), owned(false), descendants(other.descendants) {}
    // Copies slot and descendants; keeps this entry's own owned flag.
    Z5PartEntry& operator=(const Z5PartEntry& other)
    {
        slot = other.slot;
        descendants = other.descendants;
        return *this;
    }
    ~Z5PartEntry()
    {
        if (owned)
            delete slot;
    }

    Z5PartSlot* slot = nullptr;
    bool owned = true;
    std::int32_t descendants = 0;
};

static_assert(sizeof(void*) != 8 || sizeof(Z5PartEntry) == 16, "Z5PartEntry is read by modules as 16 bytes");
static_assert(sizeof(void*) != 8 || offsetof(Z5PartEntry, owned) == 8, "owned flag at offset 8");
static_assert(sizeof(void*) != 8 || offsetof(Z5PartEntry, descendants) == 12, "descendants at offset 12");

} // namespace Ysk::Z5M
