#pragma once
// A controller-to-parameter link of the patch host: a source value is mapped by mode into
// the destination's range. Each assignment is in the chain of its source (owned, deleted
// together) and in the chain of its destination. Evaluated on the patch's processing thread.

#include "dsp/base/FourCharCode.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5PartSlot;

namespace AssignmentMode {
constexpr std::uint32_t kDirect = 0;
constexpr std::uint32_t kSwitch = 1;
constexpr std::uint32_t kRelative = 2;
constexpr std::uint32_t kProportional = 3;
constexpr std::uint32_t kCurrent = 4;
constexpr std::uint32_t kTrigger = 5;
constexpr std::uint32_t kToggle = 6;
constexpr std::uint32_t kHeld = 7;
constexpr std::uint32_t kVelocity = 8;
constexpr std::uint32_t kGlide = 9;
constexpr std::uint32_t kDrumPad = 10;
} // namespace AssignmentMode

class Z5Assignment {
public:
    // evaluate's answer when the destination is not to change.
    static constexpr float kNoChange = -1.0f;
    static constexpr float kSwitchPoint = 0.5f;
    static constexpr float kInitialState = 0.5f;
    // Destination indices that stand for the part's mute and solo.
    static constexpr std::int32_t kMuteIndex = static_cast<std::int32_t>(fourCharCode("mute"));
    static constexpr std::int32_t kSoloIndex = static_cast<std::int32_t>(fourCharCode("solo"));

    Z5Assignment() = default;
    // Deletes the rest of the source chain (iteratively).
    virtual ~Z5Assignment();
    Z5Assignment(const Z5Assignment&) = delete;
    Z5Assignment& operator=(const Z5Assignment&) = delete;

    // Links next at the end of the source chain; returns the former last assignment.
    virtual Z5Assignment* append(Z5Assignment* next);

    float evaluate(float v);
    // 2 × (min + (max − min) × state) − 1.
    float bipolarOutput() const;
    // min, with state 0; kNoChange for an inactive assignment.
    float resetState();

    std::int32_t getDestinationIndex() const { return destinationIndex; }
    bool isActive() const { return active; }
    float getMin() const { return min; }
    float getMax() const { return max; }
    std::uint32_t getMode() const { return mode; }
    float getState() const { return state; }
    Z5PartSlot* getDestinationSlot() const { return destinationSlot; }
    Z5Assignment* getNextFromSource() const { return nextFromSource; }
    Z5Assignment* getNextToDestination() const { return nextToDestination; }

    void setDestinationSlot(Z5PartSlot* slot) { destinationSlot = slot; }
    void setDestinationIndex(std::int32_t index) { destinationIndex = index; }
    void setActive(bool on) { active = on; }
    void setMin(float value) { min = value; }
    void setMax(float value) { max = value; }
    void setMode(std::uint32_t value) { mode = value; }
    void setState(float value) { state = value; }
    void setNextToDestination(Z5Assignment* next) { nextToDestination = next; }
    // Relinks the source chain; the owner unlinks an assignment this way before deleting it alone.
    void setNextFromSource(Z5Assignment* next) { nextFromSource = next; }
    // The links themselves, for walking a chain while unlinking from it.
    Z5Assignment*& nextFromSourceRef() { return nextFromSource; }
    Z5Assignment*& nextToDestinationRef() { return nextToDestination; }

private:
    Z5Assignment* nextFromSource = nullptr;
    Z5Assignment* nextToDestination = nullptr;
    bool active = true;
    Z5PartSlot* destinationSlot = nullptr;
    std::int32_t destinationIndex = 0;
    float min = 0.0f;
    float max = 1.0f;
    float state = kInitialState;
    std::uint32_t mode = AssignmentMode::kDirect;
};

} // namespace Ysk::Z5M
