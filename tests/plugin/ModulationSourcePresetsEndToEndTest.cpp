// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the factory presets of the velocity, release velocity, differentiator and
// value pulse modulators, each checked on what its modulator changes in the render, against
// the same preset with that modulator's links taken away.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kModSourceRate = 48000.0;
constexpr double kModSourceSilenceDb = -240.0;
// A3: its fundamental and the band it is measured in.
constexpr int kModSourceNote = 57;
constexpr double kModSourceNoteHz = 220.0;
constexpr double kModSourceNoteBand = 0.05;
constexpr const char* kUnlinkedPreset = "Unlinked.mvcp";

class ModulationSourcePresetsEndToEnd : public FactoryContentCopy {
protected:
    // The left channel of `args` rendered at kModSourceRate from the initial preset `name`.
    std::vector<float> renderLeft(const std::string& name, std::vector<std::string> args, const std::string& seconds)
    {
        args.insert(args.end(), { "--rate", "48000", "--length", seconds });
        return leftOf(renderFrom(name, args, "render.wav"));
    }

    // A3 held for `noteSeconds` in a render `seconds` long at velocity `velocity` (0..1).
    std::vector<float> renderNote(const std::string& name, const std::string& velocity, const std::string& noteSeconds,
                                  const std::string& seconds)
    {
        return renderLeft(name, { "--phrase", std::to_string(kModSourceNote) + ":0:" + noteSeconds + ":" + velocity },
                          seconds);
    }

    // Writes kUnlinkedPreset: the factory preset `name` with the links of its modulator `uid` removed.
    void writeUnlinked(const std::string& name, const std::string& uid)
    {
        picojson::value preset = readPreset(name);
        bool found = false;
        for (auto& module : layerOf(preset)["mods"].get<picojson::array>()) {
            auto& members = module.get<picojson::object>();
            if (members["uid"].to_str() == uid) {
                members.erase("links");
                found = true;
            }
        }
        ASSERT_TRUE(found) << uid << " is not a modulator of " << name;
        writePreset(kUnlinkedPreset, preset);
    }

    // A standard MIDI file of one A3 at velocity 100 from 0 to `offTicks` (480 per quarter at
    // the default 120 bpm: 960 a second), released with `releaseVelocity`.
    std::string writeReleasedNote(std::uint8_t releaseVelocity, int offTicks)
    {
        const auto note = static_cast<char>(kModSourceNote);
        std::string track = std::string("\0\x90", 2) + note + '\x64';
        track += static_cast<char>(0x80 | ((offTicks >> 7) & 0x7f));
        track += static_cast<char>(offTicks & 0x7f);
        track += std::string("\x80", 1) + note + static_cast<char>(releaseVelocity);
        track += std::string("\0\xFF\x2F\0", 4);
        const std::string header = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);
        std::string length = std::string("\0\0\0", 3) + static_cast<char>(track.size());
        const std::string file = "released" + std::to_string(releaseVelocity) + ".mid";
        data.write(file, header + "MTrk" + length + track);
        return (data / file).string();
    }

    static double levelDb(const std::vector<float>& x, double from, double to)
    {
        return levelDbBetween(x, kModSourceRate, from, to, kModSourceSilenceDb);
    }

    // The levels in dB of `x` in windows of `window` seconds from `from` to `to`.
    static std::vector<double> windowLevelsDb(const std::vector<float>& x, double from, double to, double window)
    {
        std::vector<double> levels;
        for (double t = from; t + window <= to + 1e-9; t += window)
            levels.push_back(levelDb(x, t, t + window));
        return levels;
    }

    // The largest change in dB of the level over one period of the note, measured at every
    // sample, within `step` seconds anywhere from `from` to `to`: how abruptly the level moves.
    static double steepestChangeDb(const std::vector<float>& x, double from, double to, double step)
    {
        const auto period = static_cast<std::size_t>(std::lround(kModSourceRate / kModSourceNoteHz));
        std::vector<double> sums(x.size() + 1, 0.0);
        for (std::size_t i = 0; i < x.size(); ++i)
            sums[i + 1] = sums[i] + static_cast<double>(x[i]) * x[i];
        const auto first = static_cast<std::size_t>(from * kModSourceRate);
        const auto last = std::min(static_cast<std::size_t>(to * kModSourceRate), x.size() - period);
        const auto lag = static_cast<std::size_t>(step * kModSourceRate);
        const auto levelAt = [&](std::size_t i) {
            return 10.0 * std::log10((sums[i + period] - sums[i]) / static_cast<double>(period) + 1e-24);
        };
        double steepest = 0.0;
        for (std::size_t i = first; i + lag < last; ++i)
            steepest = std::max(steepest, std::fabs(levelAt(i + lag) - levelAt(i)));
        return steepest;
    }

    static double spreadDb(const std::vector<double>& levels)
    {
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        return *high - *low;
    }
};

} // namespace

// "Velocity Bright": the note's velocity opens the low-pass. Between velocities 32 and 127 the
// highs above 2 kHz rise against the fundamental; without the velocity's link they do not.
TEST_F(ModulationSourcePresetsEndToEnd, TheVelocityOpensTheFilterOfVelocityBright)
{
    constexpr const char* kPreset = "Velocity Bright.mvcp";
    constexpr const char* kSoft = "0.251968503937";
    constexpr const char* kLoud = "1";
    constexpr double kFrom = 0.2;
    constexpr std::size_t kSize = 16384;
    constexpr double kHighFrom = 2000.0, kHighTo = 8000.0;
    constexpr double kMinBrighterDb = 10.0;
    constexpr double kUnlinkedAlikeDb = 0.5;

    // The highs' level relative to the fundamental's.
    const auto brightnessDb = [&](const std::string& name, const char* velocity) {
        const std::vector<float> x = renderNote(name, velocity, "0.8", "1");
        const auto spectrum = powerSpectrum(x, static_cast<std::size_t>(kFrom * kModSourceRate), kSize);
        return bandLevelDb(spectrum, kModSourceRate, kHighFrom, kHighTo)
               - bandLevelDb(spectrum, kModSourceRate, kModSourceNoteHz * (1.0 - kModSourceNoteBand),
                             kModSourceNoteHz * (1.0 + kModSourceNoteBand));
    };
    const double soft = brightnessDb(kPreset, kSoft);
    const double loud = brightnessDb(kPreset, kLoud);
    writeUnlinked(kPreset, "vel1");
    const double unlinkedSoft = brightnessDb(kUnlinkedPreset, kSoft);
    const double unlinkedLoud = brightnessDb(kUnlinkedPreset, kLoud);
    std::printf("Velocity Bright: highs %.1f dB at velocity 32, %.1f dB at 127; unlinked %.1f / %.1f dB\n", soft,
                loud, unlinkedSoft, unlinkedLoud);
    EXPECT_GT(loud - soft, kMinBrighterDb);
    EXPECT_NEAR(unlinkedLoud, unlinkedSoft, kUnlinkedAlikeDb);
}

// "Release Damped": a fast key release shortens the release. The held note is alike at both
// release velocities; after a release at 127 the tail is gone where one at 1 still sounds, as
// it does without the release velocity's link.
TEST_F(ModulationSourcePresetsEndToEnd, TheReleaseVelocityShortensTheTailOfReleaseDamped)
{
    constexpr const char* kPreset = "Release Damped.mvcp";
    constexpr int kOffTicks = 480; // 0.5 s
    constexpr double kOff = 0.5;
    constexpr double kHeldFrom = 0.2;
    constexpr double kTailFrom = kOff + 0.1, kTailTo = kOff + 0.4;
    constexpr double kHeldAlikeDb = 0.5;
    constexpr double kMinShorterDb = 40.0;
    constexpr double kSlowAsUnlinkedDb = 1.0;

    const auto render = [&](const std::string& name, std::uint8_t releaseVelocity) {
        return renderLeft(name, { "--midi", writeReleasedNote(releaseVelocity, kOffTicks) }, "1.5");
    };
    const std::vector<float> slow = render(kPreset, 1);
    const std::vector<float> fast = render(kPreset, 127);
    writeUnlinked(kPreset, "offvel1");
    const std::vector<float> unlinked = render(kUnlinkedPreset, 127);

    const double slowTail = levelDb(slow, kTailFrom, kTailTo);
    const double fastTail = levelDb(fast, kTailFrom, kTailTo);
    const double unlinkedTail = levelDb(unlinked, kTailFrom, kTailTo);
    std::printf("Release Damped: tail %.1f dB after a release at 1, %.1f dB at 127; unlinked %.1f dB\n", slowTail,
                fastTail, unlinkedTail);
    EXPECT_NEAR(levelDb(fast, kHeldFrom, kOff), levelDb(slow, kHeldFrom, kOff), kHeldAlikeDb);
    EXPECT_GT(slowTail - fastTail, kMinShorterDb);
    EXPECT_NEAR(slowTail, unlinkedTail, kSlowAsUnlinkedDb);
}

// "Trend Gate": an LFO moves the differentiator's value, whose trend output gates the
// oscillator through a smoother: full level while the LFO rises, the link's minimum (0.3, about
// -10.5 dB) while it falls, each switch a glide rather than a click. Without the
// differentiator's link the held note stays level.
TEST_F(ModulationSourcePresetsEndToEnd, TheDifferentiatorsTrendGatesTheLevelOfTrendGate)
{
    constexpr const char* kPreset = "Trend Gate.mvcp";
    constexpr double kFrom = 0.1, kTo = 1.9, kWindow = 0.025;
    constexpr double kGateDb = -10.46; // 20 log10(0.3)
    constexpr double kGateToleranceDb = 1.5;
    constexpr double kUnlinkedSpreadDb = 1.5;
    // A switch within 1 to 2 ms moves the level by about 10 dB in 2 ms (a click); the glide by
    // about 2.3 dB.
    constexpr double kClickStep = 0.002;
    constexpr double kMaxChangeInAStepDb = 4.0;

    const std::vector<float> render = renderNote(kPreset, "0.787402", "2", "2.2");
    const std::vector<double> gated = windowLevelsDb(render, kFrom, kTo, kWindow);
    const double steepest = steepestChangeDb(render, kFrom, kTo, kClickStep);
    writeUnlinked(kPreset, "diff1");
    const std::vector<double> level =
        windowLevelsDb(renderNote(kUnlinkedPreset, "0.787402", "2", "2.2"), kFrom, kTo, kWindow);
    std::printf("Trend Gate: held levels spread over %.1f dB, %.1f dB unlinked; at most %.1f dB in 2 ms\n",
                spreadDb(gated), spreadDb(level), steepest);
    EXPECT_NEAR(spreadDb(gated), -kGateDb, kGateToleranceDb);
    EXPECT_LT(steepest, kMaxChangeInAStepDb);
    EXPECT_LT(spreadDb(level), kUnlinkedSpreadDb);
    // Both halves of the gate take a fair share of the note.
    const double loudest = *std::max_element(gated.begin(), gated.end());
    const auto open = std::count_if(gated.begin(), gated.end(), [&](double l) { return l > loudest - 1.0; });
    const auto closed = std::count_if(gated.begin(), gated.end(), [&](double l) { return l < loudest + kGateDb + 1.0; });
    const auto windows = static_cast<std::ptrdiff_t>(gated.size());
    EXPECT_GT(open, windows / 4);
    EXPECT_GT(closed, windows / 4);
}

// "Pulse Accents": a square LFO steps the value pulse's value; each step is one pulse that
// opens the low-pass for a moment. The highs then burst far above their level between the
// steps; without the pulse's link they keep level.
TEST_F(ModulationSourcePresetsEndToEnd, TheValuePulseAccentsEachStepInPulseAccents)
{
    constexpr const char* kPreset = "Pulse Accents.mvcp";
    constexpr double kFrom = 0.1, kTo = 1.9;
    constexpr std::size_t kWindow = 512;
    constexpr double kHighFrom = 3000.0, kHighTo = 10000.0;
    constexpr double kMinBurstDb = 20.0;
    constexpr double kUnlinkedBurstDb = 6.0;
    constexpr std::ptrdiff_t kMinBursts = 3;

    // The highs' level in each window, and how many windows stand kMinBurstDb above the median.
    struct Highs {
        double burstDb = 0.0;
        std::ptrdiff_t bursts = 0;
    };
    const auto highsOf = [&](const std::string& name) {
        const std::vector<float> x = renderNote(name, "0.787402", "2", "2.2");
        std::vector<double> levels;
        for (auto at = static_cast<std::size_t>(kFrom * kModSourceRate);
             at + kWindow <= static_cast<std::size_t>(kTo * kModSourceRate); at += kWindow)
            levels.push_back(bandLevelDb(powerSpectrum(x, at, kWindow), kModSourceRate, kHighFrom, kHighTo));
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        Highs highs;
        highs.burstDb = sorted.back() - median;
        // Runs of loud windows, each one burst.
        bool inBurst = false;
        for (double level : levels) {
            const bool loud = level > median + kMinBurstDb;
            if (loud && !inBurst)
                ++highs.bursts;
            inBurst = loud;
        }
        return highs;
    };
    const Highs accented = highsOf(kPreset);
    writeUnlinked(kPreset, "pulse1");
    const Highs plain = highsOf(kUnlinkedPreset);
    std::printf("Pulse Accents: highs burst %.1f dB above their median (%td bursts), %.1f dB unlinked\n",
                accented.burstDb, accented.bursts, plain.burstDb);
    EXPECT_GT(accented.burstDb, kMinBurstDb);
    EXPECT_GE(accented.bursts, kMinBursts);
    EXPECT_LT(plain.burstDb, kUnlinkedBurstDb);
}

} // namespace Felu::Test

#endif
