#pragma once
// What the stereo and the five-channel early-reflection engines share: one ReflectionTapLine
// per channel, the room patterns, pre-delay, reverb delay and size, and the fade that hides a
// change of them. Held by value inside an engine; setters and blocks run on the owner's audio
// thread (or between its blocks) and never allocate.

#include "dsp/effects/reverbs/engines/ReflectionTapLine.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

// One channel's pattern in one room: reflection times in seconds at size 1, signed linear gains.
struct ReflectionPatternRow {
    float times[ReflectionTapLine::kTaps];
    float gains[ReflectionTapLine::kTaps];
};

template <int Channels>
class ReflectionEngineBase {
public:
    static constexpr int kChannels = Channels;
    static constexpr int kRooms = 15; // patterns 1..15; 0 is none
    static constexpr float kMinRate = 32000.0f;
    static constexpr float kReferenceRate = 48000.0f;
    static constexpr float kMaxDelaySeconds = 0.249f;
    static constexpr float kFadeRateScale = 89.37601f; // per second: about 20 ms to reach 0
    static constexpr float kFadeFloor = -0.2f;

    // Public: an owner that re-applies all its settings at once clears it around the setters.
    bool fadeChanges = true;
    // Public: whether the pattern in force has reflections, so that process wrote them.
    bool reflectionsActive = true;

    // 0..1 of 0.249 s: the delay of every position (pre-delay) / of the through tap alone.
    void setPreDelay(float x)
    {
        change([this, samples = delaySamples(x)] {
            for (auto& l : lines)
                l.setBaseDelay(samples);
        });
    }
    void setReverbDelay(float x)
    {
        change([this, samples = delaySamples(x)] {
            for (auto& l : lines)
                l.setThroughOffset(samples);
        });
    }
    // Times scale by 0.99 s + 0.01.
    void setSize(float s)
    {
        change([this, s] {
            size = s;
            computeTaps();
        });
    }
    // Pattern 1..15; any other value gives no reflections.
    void setRoomType(int type)
    {
        change([this, type] {
            roomType = type;
            computeTaps();
        });
    }

    float getSampleRate() const { return sampleRate; }
    float getSize() const { return size; }
    int getRoomType() const { return roomType; }
    // Empties the rings; settings, taps in force and the fade state stay.
    void clear() { clearLines(); }
    bool isFading() const { return fading; }
    bool isFadingOut() const { return fadingOut; }
    float getFadeGain() const { return fadeGain; }
    float getFadePosition() const { return fadePosition; }
    std::uint32_t getChangeCount() const { return changeCount; }
    std::uint32_t getAppliedCount() const { return appliedCount; }
    const ReflectionTapLine& line(int k) const { return lines[k]; }

protected:
    using Patterns = ReflectionPatternRow[kRooms][Channels];

    explicit ReflectionEngineBase(const Patterns* patterns) : patterns(patterns) {}

    // Rings of ringSamples + 2 positions at the held rate, then every default applied at once.
    void resize(float heldRate, int ringSamples)
    {
        sampleRate = heldRate;
        for (auto& l : lines)
            l.setLength(ringSamples + 2);
        fadeGain = fadeOffset = fadeScale = 0.0f;
        size = 1.0f;
        roomType = 0;
        fading = fadingOut = false;
        changeCount = appliedCount = 0;
        fadePosition = 0.0f;
        fadeRate = kFadeRateScale / sampleRate;
        settingsBusy = false;
        reflectionsActive = true;
        fadeChanges = false;
        setPreDelay(0.0f);
        setReverbDelay(0.0f);
        setSize(1.0f);
        setRoomType(0);
        fadeChanges = true;
    }

    void clearLines()
    {
        for (auto& l : lines)
            l.clear();
        fadeGain = fadeOffset = fadeScale = 0.0f;
    }

    // n samples: the signals are overwritten with the through taps; the reflection buffers
    // receive the sums only when reflectionsActive holds at the start of the block. A
    // reflection buffer may be its signal buffer: the sum is written last.
    void processLines(float* const* signals, float* const* reflections, std::int64_t n)
    {
        const bool reflect = reflectionsActive;
        if (!fading) {
            for (int c = 0; c < Channels; ++c) {
                float* signal = signals[c];
                ReflectionTapLine& l = lines[c];
                if (reflect) {
                    float* sums = reflections[c];
                    for (std::int64_t i = 0; i < n; ++i) {
                        signal[i] = l.process(signal[i]);
                        sums[i] = l.getTapSum();
                    }
                } else {
                    for (std::int64_t i = 0; i < n; ++i)
                        signal[i] = l.processThrough(signal[i]);
                }
            }
            if (changeCount != appliedCount && !settingsBusy) {
                fading = fadingOut = true;
                fadePosition = 1.0f;
                fadeOffset = 0.0f;
                fadeScale = 1.0f;
            }
            return;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            fadePosition = std::max(0.0f, fadePosition + (kFadeFloor - fadePosition) * fadeRate);
            fadeGain = fadePosition * fadeScale + fadeOffset;
            for (int c = 0; c < Channels; ++c) {
                ReflectionTapLine& l = lines[c];
                if (reflect) {
                    signals[c][i] = l.process(signals[c][i]) * fadeGain;
                    reflections[c][i] = l.getTapSum() * fadeGain;
                } else {
                    signals[c][i] = l.processThrough(signals[c][i]) * fadeGain;
                }
            }
        }
        if (fadePosition != 0.0f)
            return;
        if (!fadingOut) {
            fading = false;
        } else if (!settingsBusy) {
            appliedCount = changeCount;
            commitAll();
            fadePosition = 1.0f;
            fadeOffset = 1.0f;
            fadeScale = -1.0f;
            fadingOut = false;
        }
    }

    ReflectionTapLine lines[Channels];

private:
    // Delays are compared in floating point first, so that no setting overflows the conversion.
    int delaySamples(float x) const
    {
        const float samples = x * kMaxDelaySeconds * sampleRate;
        return samples > 0.0f ? (samples < 1e9f ? static_cast<int>(samples) : 1000000000) : 0;
    }

    template <typename Write>
    void change(Write write)
    {
        if (!fadeChanges) {
            write();
            commitAll();
            return;
        }
        settingsBusy = true;
        write();
        settingsBusy = false;
        ++changeCount;
    }

    void commitAll()
    {
        for (auto& l : lines)
            l.commit();
        reflectionsActive = lines[0].isActive();
    }

    void computeTaps()
    {
        const bool known = roomType >= 1 && roomType <= kRooms;
        const float scale = sampleRate * (0.99f * size + 0.01f);
        for (int c = 0; c < Channels; ++c) {
            int offsets[ReflectionTapLine::kTaps] = {};
            float gains[ReflectionTapLine::kTaps] = {};
            if (known) {
                const ReflectionPatternRow& row = (*patterns)[roomType - 1][c];
                for (int k = 0; k < ReflectionTapLine::kTaps; ++k) {
                    const float samples = row.times[k] * scale;
                    offsets[k] = samples > 0.0f ? (samples < 1e9f ? static_cast<int>(samples) : 1000000000) : 0;
                    gains[k] = row.gains[k];
                }
            }
            lines[c].setTaps(offsets, gains, known);
        }
    }

    const Patterns* patterns;
    float sampleRate = kMinRate;
    float size = 1.0f;
    int roomType = 0;
    float fadeGain = 0.0f;
    float fadeOffset = 0.0f;
    float fadeScale = 0.0f;
    bool fading = false;
    bool fadingOut = false;
    std::uint32_t changeCount = 0;
    std::uint32_t appliedCount = 0;
    float fadePosition = 0.0f;
    float fadeRate = 0.0f;
    bool settingsBusy = false;
};

} // namespace Ysk::Z5M
