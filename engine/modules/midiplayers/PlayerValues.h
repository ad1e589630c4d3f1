#pragma once
// How the MIDI players and utilities of this library read their normalised parameter
// values: notes and velocities, switches and learn switches, choices. Any thread.

#include "engine/model/VorNoteNames.h"
#include "engine/model/VorPlugin.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Vor::PlayerValues {

constexpr float kNoteScale = 127.0f;
constexpr float kRounding = 0.5f;
constexpr float kSwitchThreshold = 0.5f;
constexpr std::uint8_t kStatusKindMask = 0xF0;
constexpr std::uint8_t kNoteOffKind = 0x80;
constexpr std::uint8_t kNoteOnKind = 0x90;
constexpr std::uint8_t kPolyPressureKind = 0xA0;
constexpr std::uint8_t kChannelMask = 0x0F;
constexpr int kNumChannels = 16;
constexpr int kNumNotes = 128;

// v × 127 + 0.5 truncated toward zero, as an 8-bit number.
inline std::uint8_t noteOf(float value)
{
    return static_cast<std::uint8_t>(static_cast<int>(value * kNoteScale + kRounding));
}
// A note or velocity n as a normalised value.
inline float valueOfNote(int note) { return static_cast<float>(note) / kNoteScale; }
// "ON" switches: above one half.
inline bool isOn(float value) { return value > kSwitchThreshold; }
// Learn switches: anything but exactly 0 (NaN included).
inline bool isLearnOn(float value) { return !(value == 0.0f); }
// The texts of a switch ("ON" / "OFF") and of a learn switch ("On" / "Off").
inline std::string switchText(float value) { return isOn(value) ? "ON" : "OFF"; }
inline std::string learnText(float value) { return isLearnOn(value) ? "On" : "Off"; }
// A note parameter's text as a table row shows it: the note's name on the module's project.
inline std::string noteNameText(VorPlugin& module, int, float value)
{
    return VorNoteNames::getNoteName(module.getProject(), noteOf(value));
}
// trunc(v × count + 0.5).
inline int choiceOf(float value, int count)
{
    return static_cast<int>(value * static_cast<float>(count) + kRounding);
}

} // namespace Vor::PlayerValues
