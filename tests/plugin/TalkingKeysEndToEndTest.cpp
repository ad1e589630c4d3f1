// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the talk box and the stereo width heard through "Talking Keys", and the
// stereo pan trim in a variant written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {

namespace {

constexpr const char* kTalkingKeysPreset = "Talking Keys.mvcp";
constexpr double kTalkingKeysRate = 48000.0;
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kTalkingKeysFirstOwn = 5;
constexpr std::size_t kTalkBoxMix = 10;
constexpr std::size_t kPanTrimPhaseLL = 2;
constexpr std::size_t kPanTrimPhaseRR = 7;
constexpr std::size_t kTalkingKeysTalkBox = 0; // places in the preset's effect list
constexpr std::size_t kTalkingKeysWidth = 1;
// The held note's stretch the checks look at.
constexpr double kTalkingKeysFrom = 0.3;
constexpr double kTalkingKeysTo = 1.9;
constexpr int kTalkingKeysMaxLag = 600;
// Windows of whole periods of the note (C3, 130.81 Hz), the seven nearest 50 ms: a window that cut
// a period would weigh the saw's edges, and so its brightness, by where they fall.
constexpr double kTalkingKeysNoteHz = 130.8128;
constexpr double kCentroidPeriods = 7.0; // 53.5 ms
constexpr std::size_t kCentroidHop = 2400;    // 50 ms
constexpr double kTalkingKeysSteadySpread = 0.05;
constexpr std::size_t kCentroidFft = 4096;

class TalkingKeysEndToEnd : public FactoryContentCopy {
protected:
    WavAudio renderKeys(const std::string& name)
    {
        return renderFrom(name, noteArgs("48", "2", "48000", "2"), "keys.wav");
    }

    static picojson::array& keysEffects(picojson::value& preset)
    {
        return layerOf(preset)["fxs"].get<picojson::array>();
    }

    static std::size_t at(double seconds) { return static_cast<std::size_t>(seconds * kTalkingKeysRate); }

    // The lag of right against left (positive: the right channel later) where their
    // cross-correlation over the held note peaks.
    static int correlationPeakLag(const WavAudio& audio)
    {
        const std::vector<float>& l = audio.channels[0];
        const std::vector<float>& r = audio.channels[1];
        int best = 0;
        double bestValue = -1e300;
        for (int lag = -kTalkingKeysMaxLag; lag <= kTalkingKeysMaxLag; ++lag) {
            double sum = 0.0;
            for (std::size_t n = at(kTalkingKeysFrom); n < at(kTalkingKeysTo); ++n)
                sum += static_cast<double>(l[n]) * r[static_cast<std::size_t>(static_cast<long>(n) + lag)];
            if (sum > bestValue) {
                bestValue = sum;
                best = lag;
            }
        }
        return best;
    }

    // (highest − lowest) / mean of the spectral centroid (power-weighted) of windows every 50 ms
    // over the held note.
    static double centroidSpread(const std::vector<float>& x)
    {
        const auto window = static_cast<std::size_t>(std::lround(kCentroidPeriods * kTalkingKeysRate / kTalkingKeysNoteHz));
        std::vector<double> centroids;
        for (std::size_t from = at(kTalkingKeysFrom); from + window <= at(kTalkingKeysTo); from += kCentroidHop) {
            std::vector<std::complex<double>> data(kCentroidFft);
            for (std::size_t i = 0; i < window; ++i)
                data[i] = x[from + i] * hann(i, window);
            fftInPlace(data);
            double weighted = 0.0;
            double total = 0.0;
            for (std::size_t k = 1; k < kCentroidFft / 2; ++k) {
                const double power = std::norm(data[k]);
                weighted += power * static_cast<double>(k);
                total += power;
            }
            centroids.push_back(total > 0.0 ? weighted / total * kTalkingKeysRate / kCentroidFft : 0.0);
        }
        if (centroids.empty())
            return 0.0;
        double mean = 0.0;
        for (const double c : centroids)
            mean += c;
        mean /= static_cast<double>(centroids.size());
        const auto [lowest, highest] = std::minmax_element(centroids.begin(), centroids.end());
        return mean > 0.0 ? (*highest - *lowest) / mean : 0.0;
    }
};

} // namespace

TEST_F(TalkingKeysEndToEnd, TheTalkBoxMovesTheVowelsTheWidthDelaysTheRightAndThePanTrimInverts)
{
    picojson::value preset = readPreset(kTalkingKeysPreset);
    ASSERT_EQ(keysEffects(preset).size(), 2u);
    EXPECT_EQ(keysEffects(preset)[kTalkingKeysTalkBox].get<picojson::object>()["path"].to_str(), "@Z5TalkBox");
    EXPECT_EQ(keysEffects(preset)[kTalkingKeysWidth].get<picojson::object>()["path"].to_str(), "@Z5StereoWidth");

    // Without the width; with the talk box all dry; with neither; with the pan trim inverting both sides.
    {
        picojson::value variant = readPreset(kTalkingKeysPreset);
        picojson::array& fxs = keysEffects(variant);
        fxs = picojson::array { fxs[kTalkingKeysTalkBox] };
        writePreset("Keys Talk.mvcp", variant);
    }
    {
        picojson::value variant = readPreset(kTalkingKeysPreset);
        setModuleParameter(keysEffects(variant)[kTalkingKeysTalkBox].get<picojson::object>(),
                           kTalkingKeysFirstOwn + kTalkBoxMix, 0.0);
        writePreset("Keys Dry Talk.mvcp", variant);
    }
    {
        picojson::value variant = readPreset(kTalkingKeysPreset);
        keysEffects(variant) = picojson::array {};
        writePreset("Keys Plain.mvcp", variant);
    }
    {
        picojson::value variant = readPreset(kTalkingKeysPreset);
        picojson::object trim;
        trim["path"] = picojson::value("@Z5StereoPanTrim");
        trim["uid"] = picojson::value("trim1");
        trim["instanceName"] = picojson::value("Pan Trim");
        picojson::array values(kTalkingKeysFirstOwn + 8, picojson::value("-"));
        values[kTalkingKeysFirstOwn + kPanTrimPhaseLL] = picojson::value(1.0);
        values[kTalkingKeysFirstOwn + kPanTrimPhaseRR] = picojson::value(1.0);
        trim["parameters"] = picojson::value(values);
        keysEffects(variant) = picojson::array { picojson::value(trim) };
        writePreset("Keys Inverted.mvcp", variant);
    }

    const WavAudio keys = renderKeys(kTalkingKeysPreset);
    const WavAudio talk = renderKeys("Keys Talk.mvcp");
    const WavAudio dryTalk = renderKeys("Keys Dry Talk.mvcp");
    const WavAudio plain = renderKeys("Keys Plain.mvcp");
    const WavAudio inverted = renderKeys("Keys Inverted.mvcp");
    for (const WavAudio* audio : { &keys, &talk, &dryTalk, &plain, &inverted }) {
        ASSERT_EQ(audio->channels.size(), 2u) << lastErr;
        ASSERT_GE(audio->channels[0].size(), at(2.0));
        ASSERT_TRUE(allFiniteAndNormal(audio->channels[0]) && allFiniteAndNormal(audio->channels[1]));
    }

    // The width's 8 ms delay of the right channel: trunc(0.008 × 48000) = 384 samples.
    const int delayed = correlationPeakLag(keys);
    const int undelayed = correlationPeakLag(talk);
    std::printf("left-right correlation peaks at %d samples, %d without the width\n", delayed, undelayed);
    EXPECT_NEAR(delayed, 384, 1);
    EXPECT_EQ(undelayed, 0);

    // The talk box's LFO walks the vowels: the spectral centroid moves; all dry it stays.
    const double speaking = centroidSpread(keys.channels[0]);
    const double still = centroidSpread(dryTalk.channels[0]);
    const double bare = centroidSpread(plain.channels[0]);
    std::printf("centroid spread %.3f speaking, %.4f with the talk box dry, %.4f without effects\n", speaking, still,
                bare);
    EXPECT_GE(speaking, 0.20);
    // The held saw alone moves its centroid by a few per cent between windows (0.037 measured);
    // the dry talk box adds nothing to that.
    EXPECT_NEAR(still, bare, 0.002);
    EXPECT_LT(still, kTalkingKeysSteadySpread);
    EXPECT_GT(noteLevelDb(keys.channels[0], kTalkingKeysFrom, kTalkingKeysTo), kNoteAudibleDb);

    // Both polarities inverted: the plain render, negated.
    float worst = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < std::min(plain.channels[c].size(), inverted.channels[c].size()); ++i)
            worst = std::max(worst, std::fabs(inverted.channels[c][i] + plain.channels[c][i]));
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(noteLevelDb(plain.channels[0], kTalkingKeysFrom, kTalkingKeysTo), kNoteAudibleDb);
}

} // namespace Felu::Test

#endif
