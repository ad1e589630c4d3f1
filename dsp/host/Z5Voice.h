#pragma once
// Header of every pooled voice block, the pool's slot record and the declick pair that a
// removed voice's last outputs go into. Used on the patch's processing thread only.

#include <cstdint>

namespace Ysk::Z5M {

class Z5VoiceUser;

class Z5Voice {
public:
    // State a voice user sets when it takes the voice.
    static constexpr std::int32_t kStarted = 4;
    // Level of a voice just handed out, so that it is stolen last.
    static constexpr float kNewVoiceLevel = 999999.875f;

    Z5Voice() = default;
    virtual ~Z5Voice() = default;
    Z5Voice(const Z5Voice&) = delete;
    Z5Voice& operator=(const Z5Voice&) = delete;

    virtual float lastOutputLeft() const { return lastLeft; }
    virtual float lastOutputRight() const { return lastRight; }

    std::int32_t state = 0;
    float level = 0.0f;
    float priority = 0.0f;
    Z5Voice* nextOfOwner = nullptr;
    Z5Voice* nextOfPatch = nullptr;
    Z5VoiceUser* owner = nullptr;
    std::int32_t poolIndex = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    std::int32_t group = 0;
    // Kept by the voice-managed synth base.
    float stealLevel = 0.0f;
    std::int32_t tag = 0;
    std::int32_t id = 0;
    std::int32_t eventId = 0;
    bool hasEvents = false;
};

struct Z5VoiceSlot {
    Z5Voice* voice = nullptr;
    Z5VoiceUser* owner = nullptr;
    Z5VoiceSlot* next = nullptr;
    Z5VoiceSlot* previous = nullptr;
};

// Sum of the last outputs of voices cut off during a block; the instrument fades it out.
struct Z5DeclickPair {
    float left = 0.0f;
    float right = 0.0f;
};

} // namespace Ysk::Z5M
