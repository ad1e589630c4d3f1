/*
 * Groups the patch's live settings, from smart knob values through gains, glide and LFO routing to
 * the pan offset, in one plain block with working defaults. The asserts after the struct turn an
 * accidental change of size or position into a compile error. A new or widened field moves the
 * offsets of those behind it, so the parts that read the block must change with it.
 */
#pragma once
// The record of patch controls a patch hands to every part by address (data id 'Z5ps'); the
// parts read it directly on the audio thread, so its layout is fixed. Written by the patch's
// parameter calls.

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

struct Z5PatchControls {
    static constexpr int kSmartKnobs = 6;

    float editValues[kSmartKnobs] = {};
    std::uint32_t editCounter = 0;
    std::int32_t currentKeyswitch = -1;
    float partSendsGain = 1.0f;
    float partOutputsGain = 1.0f;
    // Acts as a one-shot signal: getData with kRequestId clears it when it finds it set, so one
    // raise gives one answer.
    std::uint8_t requestFlag = 0;
    // Fills bytes 41 to 43 by name, so outputGain starts at 44.
    std::uint8_t padding[3] = {};
    float outputGain = 1.0f;
    float masterGain = 1.0f;
    float glideTime = 0.0f;
    std::uint32_t monoMode = 0;
    std::uint32_t glideMode = 0;
    std::uint32_t lfo1SourceA = 0;
    std::uint32_t lfo1SourceB = 0;
    std::uint32_t lfo1Destination = 0;
    std::uint32_t lfo1AmpMode = 0;
    std::uint32_t lfo2SourceA = 0;
    std::uint32_t lfo2SourceB = 0;
    std::uint32_t lfo2Destination = 0;
    std::uint32_t lfo2AmpMode = 0;
    float lfo1Mix = 0.0f;
    float lfo1Depth = 0.0f;
    float lfo2Mix = 0.0f;
    float lfo2Depth = 0.0f;
    float panOffset = 0.0f;
};

// 29 four-byte units, counting requestFlag and its padding as one, make 116 bytes.
static_assert(sizeof(Z5PatchControls) == 116, "parts read Z5PatchControls as 116 bytes");
static_assert(offsetof(Z5PatchControls, editCounter) == 24);
static_assert(offsetof(Z5PatchControls, currentKeyswitch) == 28);
static_assert(offsetof(Z5PatchControls, partSendsGain) == 32);
static_assert(offsetof(Z5PatchControls, partOutputsGain) == 36);
static_assert(offsetof(Z5PatchControls, requestFlag) == 40);
static_assert(offsetof(Z5PatchControls, outputGain) == 44);
static_assert(offsetof(Z5PatchControls, masterGain) == 48);
static_assert(offsetof(Z5PatchControls, glideTime) == 52);
static_assert(offsetof(Z5PatchControls, monoMode) == 56);
static_assert(offsetof(Z5PatchControls, glideMode) == 60);
static_assert(offsetof(Z5PatchControls, lfo1SourceA) == 64);
static_assert(offsetof(Z5PatchControls, lfo1AmpMode) == 76);
static_assert(offsetof(Z5PatchControls, lfo2SourceA) == 80);
static_assert(offsetof(Z5PatchControls, lfo2AmpMode) == 92);
static_assert(offsetof(Z5PatchControls, lfo1Mix) == 96);
static_assert(offsetof(Z5PatchControls, lfo2Depth) == 108);
static_assert(offsetof(Z5PatchControls, panOffset) == 112);

} // namespace Ysk::Z5M
