#pragma once
// The tempo and transport the test host reports to an instance through the VST3 process
// context: a fixed tempo in 4/4, playing from beat 0 or stopped at 0. Owned by the renderer
// that feeds the instance; read on the thread that calls processBlock, advanced after each block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>

namespace FeluHost {

struct HostTiming {
    static constexpr double kDefaultTempo = 120.0;
    static constexpr int kBeatsPerBar = 4;

    double tempo = kDefaultTempo; // passed on as given, even 0, negative or NaN
    bool playing = false;

    // "play" or "stop"; nothing for any other text.
    static std::optional<bool> parseTransport(const std::string& text);
    // A number in full, "nan" and "inf" included; nothing for any other text.
    static std::optional<double> parseTempo(const std::string& text);
    // The tempo as the records show it ("90", "0.5", "nan").
    juce::String tempoText() const;
};

class HostPlayHead : public juce::AudioPlayHead {
public:
    HostPlayHead(const HostTiming& timing, double sampleRate) : timing(timing), rate(sampleRate) {}

    juce::Optional<PositionInfo> getPosition() const override;
    // The frames the last block rendered; the position moves only while playing.
    void advance(int frames);

    // Beats from the start at the current block: frames × tempo / (60 × rate) while playing.
    double beats() const;

private:
    HostTiming timing;
    double rate;
    juce::int64 frames = 0;
};

} // namespace FeluHost
