// What a strict plug-in validator checks, run through the test host against the
// product plug-in "FELU Viruz.vst3" with the factory content in a temporary data
// folder: block sizes and rates, parameter extremes and automation, state round
// trips, corrupted state and content, two instances, instance and editor cycles.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

// Every random choice of the host (block sizes, parameter values, corruptions).
constexpr int kSeed = 20261217;
// Four overlapping notes; the last one ends at kLastNoteOff seconds.
constexpr const char* kPhrase = "60:0:0.6,64:0.5:0.6,67:1:0.6,72:1.5:0.5";
constexpr double kLastNoteOff = 2.0;
constexpr const char* kPhraseLength = "2.5";
constexpr const char* kBlockSizes = "1,2,31,64,4096,8192,random";
const char* const kRates[] = {"44100", "48000", "88200", "96000", "192000"};
// Measured: the last voice ends once the initial preset's envelope has released (about
// 300 ms after its note-off), and how many of its final samples play depends on where the
// blocks fall, so renders at different block sizes may differ there (by at most 0.0016,
// between 298 and 302 ms after the note-off at every rate). Everywhere else they match within 1e-5.
constexpr double kReleaseWindowSeconds = 0.35;
constexpr double kReleaseDifference = 0.01;
// Resident memory growth allowed after the warm-up, and the cases run.
constexpr long kFuzzGrowthKb = 4096;
constexpr long kCycleGrowthKb = 2048;
// Each seed's corruptions hit the size field of the wrapper's trailer within this many cases.
constexpr int kStateCases = 1002;
constexpr int kStateSeeds = 4;
// The cases of the trailer table: nine size fields and a text cut short.
constexpr std::size_t kTrailerCases = 10;
constexpr const char* kTrailerCaseLine = "[state-trailer] ";
// Above this peak the note after a case counts as played (the host's own audible level).
constexpr double kTrailerAudiblePeak = 1.0e-4;
constexpr int kContentCases = 30;
constexpr int kCycles = 50;
constexpr int kCycleWarmUp = 10;
namespace HostConformanceTestHelpers {
constexpr int kEditorCycles = 20;
} // namespace HostConformanceTestHelpers
// Growth allowed over the editor's openings: resident memory after the last against the
// first, and the script heap at each close against the first close.
constexpr long kEditorGrowthKb = 4096;
constexpr long kScriptHeapSlackBytes = 64 * 1024;
// The plug-in's line at each editor close when its diagnostics are on:
// "Engine editor: closed views=<live views> script-heap-bytes=<bytes>".
constexpr const char* kEditorDiagnosticsVariable = "FELU_VIRUZ_EDITOR_DIAGNOSTICS";
constexpr const char* kEditorOpenedLine = "Engine editor: opened";
constexpr const char* kEditorClosedLine = "Engine editor: closed";
constexpr const char* kAlertLine = "[alert:";

std::string productBundleHostConformance()
{
    return bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY);
}

long field(const HostRecord& record, const std::string& key)
{
    const auto text = record[key];
    return text.empty() ? 0 : std::stol(text);
}

struct EditorClose {
    long views = -1;
    long heapBytes = -1;
};

// The editor's close lines in a run's error stream, in order.
std::vector<EditorClose> editorClosesIn(const std::string& err)
{
    std::vector<EditorClose> closes;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kEditorClosedLine, 0) != 0)
            continue;
        EditorClose close;
        std::istringstream fields(line.substr(std::string(kEditorClosedLine).size()));
        for (std::string pair; fields >> pair;) {
            const auto equals = pair.find('=');
            if (equals == std::string::npos)
                continue;
            const auto key = pair.substr(0, equals);
            const long value = std::stol(pair.substr(equals + 1));
            if (key == "views")
                close.views = value;
            else if (key == "script-heap-bytes")
                close.heapBytes = value;
        }
        closes.push_back(close);
    }
    return closes;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class HostConformance : public FactoryContentCopy {
protected:
    HostConformance()
    {
        std::cout << "[ seed ] " << kSeed << std::endl;
    }

    // Runs the host on the product bundle and prints how long the stage took.
    HostRun host(const std::string& stage, std::vector<std::string> args, int seed = kSeed) const
    {
        args.insert(args.begin(), productBundleHostConformance());
        args.insert(args.end(), {"--seed", std::to_string(seed)});
        const auto started = std::chrono::steady_clock::now();
        auto run = runHost(FELU_HOST_EXECUTABLE, args);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::cout << "[ stage ] " << stage << ": " << took.count() << " s" << std::endl;
        return run;
    }
};

TEST_F(HostConformance, ThePhraseRendersAlikeAtEveryBlockSizeAndRate)
{
    std::vector<std::future<HostRun>> runs;
    for (const char* rate : kRates)
        runs.push_back(std::async(std::launch::async, [this, rate] {
            return host(std::string("blocks at ") + rate, {"--rate", rate, "--phrase", kPhrase, "--length",
                                                           kPhraseLength, "--compare-blocks", kBlockSizes});
        }));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto run = runs[r].get();
        const double rate = std::stod(kRates[r]);
        SCOPED_TRACE(std::string(kRates[r]) + " Hz");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto compared = run.all("block-compare");
        ASSERT_EQ(compared.size(), 8u);
        const long noteOff = std::lround(kLastNoteOff * rate);
        const long windowEnd = noteOff + std::lround(kReleaseWindowSeconds * rate);
        for (const auto& c : compared) {
            SCOPED_TRACE("block " + c["block"]);
            EXPECT_EQ(c["nonfinite"], "0");
            EXPECT_EQ(c["subnormal"], "0");
            EXPECT_GT(std::stod(c["peak"]), 0.1);
            if (field(c, "first-over") < 0)
                continue;
            EXPECT_GE(field(c, "first-over"), noteOff) << "a difference before the last note-off";
            EXPECT_LE(field(c, "last-over"), windowEnd) << "a difference after the release window";
            EXPECT_LE(std::stod(c["max-diff"]), kReleaseDifference);
        }
    }
}

TEST_F(HostConformance, EveryParameterAtZeroOneRandomOrAutomatedGivesOnlyNormalNumbers)
{
    const std::vector<std::string> settings[] = {
        {"--set-all", "0"}, {"--set-all", "1"}, {"--set-all", "random"}, {"--automate", "0.01"}};
    std::vector<std::future<HostRun>> runs;
    for (const auto& setting : settings)
        for (const char* rate : {"44100", "192000"})
            runs.push_back(std::async(std::launch::async, [this, setting, rate] {
                auto args = setting;
                args.insert(args.end(), {"--rate", rate, "--phrase", kPhrase, "--length", kPhraseLength,
                                         "--compare-blocks", "1,31,4096,random"});
                return host(setting[0] + " " + setting[1] + " at " + rate, args);
            }));
    for (auto& pending : runs) {
        const auto run = pending.get();
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto compared = run.all("block-compare");
        ASSERT_EQ(compared.size(), 5u) << run.out;
        for (const auto& c : compared) {
            EXPECT_EQ(c["nonfinite"], "0") << c["block"] << run.out;
            EXPECT_EQ(c["subnormal"], "0") << c["block"] << run.out;
        }
    }
}

// A restored instance must play like the one it came from, from its first note on (the
// instrument's gains follow its restored values, not those it was created with).
TEST_F(HostConformance, StateAfterRandomSettingsRoundTripsAndTheRestoredInstancePlaysTheSame)
{
    const auto run = host("round trip", {"--set-all", "random", "--round-trip-play", "--phrase", kPhrase});
    EXPECT_EQ(run.first("round-trip")["identical"], "1") << run.out;
    EXPECT_EQ(run.check("round-trip-render")["ok"], "1") << run.first("round-trip-render")["max-diff"];
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST_F(HostConformance, CorruptedStateChunksAreRefusedOrReadWithoutHarm)
{
    std::vector<std::future<HostRun>> runs;
    for (int s = 0; s < kStateSeeds; ++s)
        runs.push_back(std::async(std::launch::async, [this, s] {
            return host("state fuzz, seed " + std::to_string(kSeed + s),
                        {"--set-all", "random", "--fuzz-state", std::to_string(kStateCases)}, kSeed + s);
        }));
    for (int s = 0; s < kStateSeeds; ++s) {
        SCOPED_TRACE("seed " + std::to_string(kSeed + s));
        const auto run = runs[(std::size_t) s].get();
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto kinds = run.all("fuzz-state");
        ASSERT_EQ(kinds.size(), 3u);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind["kind"]);
            EXPECT_EQ(field(kind, "cases"), kStateCases / 3);
            EXPECT_EQ(kind["out-of-range"], "0");
            EXPECT_EQ(kind["bad-renders"], "0");
            if (kind["kind"] != "bit-flipped") {
                EXPECT_EQ(kind["other"], "0");
                EXPECT_EQ(kind["silent"], "0");
            }
        }
        const auto process = run.first("fuzz-state-process");
        EXPECT_LE(field(process, "rss-kb-after") - field(process, "rss-kb-before"), kFuzzGrowthKb);
        EXPECT_EQ(process["threads-after"], process["threads-before"]);
        EXPECT_EQ(run.check("fuzz-state-restored")["ok"], "1");
    }
}

// The size field of the trailer the plug-in's wrapper ends a state with, at values around
// the chunk's length and at the edges of 32 and 64 bits, and the trailer's text cut short:
// each case loads the intact state without an alert or changes nothing with one alert, and
// the instance plays on.
TEST_F(HostConformance, DamagedStateTrailersLoadTheIntactStateOrChangeNothingWithOneAlert)
{
    const auto run = host("state trailers", {"--set-all", "random", "--state-trailers"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.check("state-trailer-distinct")["ok"], "1");
    const auto cases = run.all("state-trailer");
    ASSERT_EQ(cases.size(), kTrailerCases) << run.out;

    // The alerts each case raised: the lines between its marker and the next.
    std::map<std::string, int> alertsOf;
    std::string current;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind(kTrailerCaseLine, 0) == 0)
            current = line.substr(std::strlen(kTrailerCaseLine));
        else if (line.rfind(kAlertLine, 0) == 0 && ! current.empty())
            ++alertsOf[current];
    }
    EXPECT_EQ(cases.front()["case"], "size=0");
    EXPECT_EQ(cases.front()["outcome"], "loaded") << "the intact trailer";
    for (auto c : cases) {
        SCOPED_TRACE(c["case"]);
        const auto outcome = c["outcome"];
        EXPECT_TRUE(outcome == "loaded" || outcome == "unchanged") << outcome;
        EXPECT_EQ(alertsOf[c["case"]], outcome == "unchanged" ? 1 : 0) << run.err;
        EXPECT_EQ(c["non-finite"], "0");
        EXPECT_GT(std::stod(c["peak"]), kTrailerAudiblePeak);
    }
}

TEST_F(HostConformance, CorruptedContentFilesOpenAnInstanceThatRendersCleanly)
{
    struct Case {
        const char* file;
        bool mustSound; // a broken initial preset leaves the instrument without layers
    };
    const Case cases[] = {{"data.mvcz/presets/Init.mvcp", false}, {"data.mvcz/parameters.json", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = data / c.file;
        const auto original = readFileBytes(path);
        const auto run = host(std::string("content fuzz ") + c.file,
                              {"--fuzz-file", path.string(), "--fuzz-file-cases", std::to_string(kContentCases)});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto fuzz = run.first("fuzz-file");
        EXPECT_EQ(field(fuzz, "created"), kContentCases);
        EXPECT_EQ(fuzz["bad-renders"], "0");
        if (c.mustSound) {
            EXPECT_EQ(fuzz["silent"], "0");
        }
        const auto process = run.first("fuzz-file-process");
        EXPECT_LE(field(process, "rss-kb-after") - field(process, "rss-kb-before"), kFuzzGrowthKb);
        EXPECT_EQ(process["threads-after"], process["threads-before"]);
        EXPECT_EQ(readFileBytes(path), original) << "the host restores the file";
    }

    // A file outside the data folder copy (the user's own content, say) is never corrupted.
    TempDir elsewhere;
    const auto outside = elsewhere / "parameters.json";
    std::filesystem::copy_file(data / "data.mvcz/parameters.json", outside);
    const auto before = readFileBytes(outside);
    const auto refused = host("content fuzz outside the data copy", {"--fuzz-file", outside.string(), "--fuzz-file-cases", "1"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.check("fuzz-file-in-data-copy")["ok"], "0") << refused.out;
    EXPECT_EQ(readFileBytes(outside), before);
}

TEST_F(HostConformance, TwoInstancesInOneProcessPlayTheirOwnSettings)
{
    const auto run = host("pair", {"--set-all", "random", "--pair", "--phrase", kPhrase});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto pair = run.all("pair");
    ASSERT_EQ(pair.size(), 2u);
    for (const auto& instance : pair)
        EXPECT_EQ(instance["first-over"], "-1") << instance["max-diff"];
    EXPECT_EQ(run.check("pair-differ")["ok"], "1");
}

TEST_F(HostConformance, FiftyInstancesInARowLeaveMemoryAndThreadsFlat)
{
    const auto run = host("cycles", {"--cycles", std::to_string(kCycles)});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto cycles = run.all("cycle");
    ASSERT_EQ(cycles.size(), (std::size_t) kCycles);
    const auto& warm = cycles[kCycleWarmUp - 1];
    const auto& last = cycles.back();
    EXPECT_LE(field(last, "rss-kb") - field(warm, "rss-kb"), kCycleGrowthKb);
    EXPECT_EQ(last["threads"], warm["threads"]);
}

// One loop of openings, each until the panel's first paint: after the last close the
// process holds the descriptors, threads and X windows it held after the first, every
// toolkit view is gone at each close, and neither the script heap nor memory grows.
TEST_F(HostConformance, TheEditorOpensAndClosesTwentyTimesUnderXvfbAndLeavesNothingBehind)
{
    FELU_REQUIRE_X_DISPLAY();
    const ScopedEnv diagnostics(kEditorDiagnosticsVariable, std::string("1"));
    const auto run = host("editor", {"--editor", "0", "--editor-cycles", std::to_string(HostConformanceTestHelpers::kEditorCycles)});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto openings = run.all("editor");
    ASSERT_EQ(openings.size(), (std::size_t) HostConformanceTestHelpers::kEditorCycles) << "one loop";
    for (const auto& opening : openings)
        EXPECT_EQ(opening["painted"], "1");
    EXPECT_EQ(occurrences(run.err, kEditorOpenedLine), (std::size_t) HostConformanceTestHelpers::kEditorCycles) << run.err;
    EXPECT_EQ(run.err.find(kAlertLine), std::string::npos) << run.err;

    ASSERT_EQ(run.all("editor-cycles").size(), 1u) << run.out;
    const auto cycles = run.first("editor-cycles");
    EXPECT_EQ(field(cycles, "cycles"), HostConformanceTestHelpers::kEditorCycles);
    EXPECT_EQ(cycles["fds-last"], cycles["fds-warm"]);
    EXPECT_EQ(cycles["threads-last"], cycles["threads-warm"]);
    EXPECT_EQ(cycles["x-windows-last"], cycles["x-windows-warm"]);
    EXPECT_GE(field(cycles, "x-windows-warm"), 0) << "the X windows were counted";
    const long rssGrowthKb = field(cycles, "rss-kb-last") - field(cycles, "rss-kb-warm");
    EXPECT_LT(rssGrowthKb, kEditorGrowthKb);

    const auto closes = editorClosesIn(run.err);
    ASSERT_EQ(closes.size(), (std::size_t) HostConformanceTestHelpers::kEditorCycles) << run.err;
    const long warmHeap = closes.front().heapBytes;
    EXPECT_GT(warmHeap, 0) << "the panel's scripts live in the heap";
    for (std::size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE("close " + std::to_string(i + 1));
        EXPECT_EQ(closes[i].views, 0) << "toolkit views left alive";
        EXPECT_LE(std::labs(closes[i].heapBytes - warmHeap), kScriptHeapSlackBytes);
    }
    std::cout << "[ editor ] fds " << cycles["fds-warm"] << " -> " << cycles["fds-last"] << ", threads "
              << cycles["threads-warm"] << " -> " << cycles["threads-last"] << ", X windows "
              << cycles["x-windows-warm"] << " -> " << cycles["x-windows-last"] << ", resident memory grew "
              << rssGrowthKb << " KB, script heap " << warmHeap << " -> " << closes.back().heapBytes
              << " bytes" << std::endl;
}

} // namespace
} // namespace Felu::Test

#endif
