#pragma once
// One pitch-correcting voice on its own analysis rings, with an owner that records what the voice
// asks and answers by a rule the test picks. Test thread.

#include "dsp/effects/vocal/AutoTuneVoice.h"
#include "dsp/effects/vocal/PitchAnalysisRings.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Felu::Test {

struct VoiceRequest {
    bool voiced;
    float frequency;
    float periodMs;
};

class RecordingVoiceOwner : public Ysk::Z5M::AutoTuneVoiceUser {
public:
    float targetFrequency(int, bool voiced, float frequency, float periodMs) override
    {
        requests.push_back({ voiced, frequency, periodMs });
        return answer ? answer(frequency, periodMs) : frequency;
    }

    std::vector<VoiceRequest> requests;
    std::function<float(float, float)> answer;
};

struct VocalVoiceRig {
    VocalVoiceRig(float rate, int range, float ringSeconds = 0.1f) : rate(rate)
    {
        rings.prepare(rate, ringSeconds);
        voice.attach(0, &owner, rings.full(), rings.decimated(), rings.fullCapacity(), rings.decimatedCapacity());
        voice.prepare(true, rate, 0.0f);
        const auto& row = Ysk::Z5M::AutoTuneVoice::kVoiceRanges[range];
        voice.setDetectionRange(row.low, row.high);
    }

    // Feeds x to the rings only (the voice not running), as history for a first detection.
    void fill(const std::vector<float>& x)
    {
        for (const float v : x)
            rings.push(v, v);
    }

    std::vector<float> run(const std::vector<float>& x)
    {
        std::vector<float> out(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            rings.push(x[i], x[i]);
            out[i] = voice.processSample(rings.fullWrite(), rings.decimatedWrite());
        }
        return out;
    }

    std::vector<float> sine(double hz, double seconds, float level = 0.5f) const
    {
        std::vector<float> x(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        return x;
    }

    // The last voiced frequency the voice reported, or 0.
    float lastVoicedFrequency() const
    {
        for (auto it = owner.requests.rbegin(); it != owner.requests.rend(); ++it)
            if (it->voiced)
                return it->frequency;
        return 0.0f;
    }

    float rate;
    Ysk::Z5M::PitchAnalysisRings rings;
    RecordingVoiceOwner owner;
    Ysk::Z5M::AutoTuneVoice voice;
};

inline double semitonesBetween(double a, double b)
{
    return 12.0 * std::log2(a / b);
}

} // namespace Felu::Test
