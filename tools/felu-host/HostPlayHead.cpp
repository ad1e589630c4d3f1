/*
 * Parses the tempo and transport options and turns a count of rendered frames into the position an
 * instance reads. The renderer calls advance() after each block, so during a block the position is
 * that of its first frame.
 */
#include "tools/felu-host/HostPlayHead.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FeluHost {

namespace {
constexpr double kSecondsPerMinute = 60.0;
} // namespace

std::optional<bool> HostTiming::parseTransport(const std::string& text)
{
    if (text == "play")
        return true;
    if (text == "stop")
        return false;
    return std::nullopt;
}

std::optional<double> HostTiming::parseTempo(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "90x" stops at the x and is refused.
    if (end == text.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

juce::String HostTiming::tempoText() const
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%g", tempo);
    return text;
}

double HostPlayHead::beats() const
{
    if (!timing.playing)
        return 0.0;
    // 48000 frames at 120 BPM and 48 kHz give 48000 × 120 / (60 × 48000) = 2 beats.
    return (double) frames * timing.tempo / (kSecondsPerMinute * rate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    const double position = beats();
    info.setTimeInSamples(timing.playing ? frames : 0);
    info.setTimeInSeconds(timing.playing ? (double) frames / rate : 0.0);
    info.setBpm(timing.tempo);
    info.setTimeSignature(TimeSignature { HostTiming::kBeatsPerBar, HostTiming::kBeatsPerBar });
    info.setPpqPosition(position);
    // Beat 6 lies in bar floor(6 / 4) = 1, which starts at beat 4. A NaN or infinite position
    // reports bar 0.
    const double bar = std::isfinite(position) ? std::floor(position / HostTiming::kBeatsPerBar) : 0.0;
    info.setPpqPositionOfLastBarStart(bar * HostTiming::kBeatsPerBar);
    info.setIsPlaying(timing.playing);
    return info;
}

void HostPlayHead::advance(int count)
{
    if (timing.playing)
        frames += count;
}

} // namespace FeluHost
