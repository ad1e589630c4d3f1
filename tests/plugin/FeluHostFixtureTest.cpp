// End-to-end runs of the test host against the fixture plug-in: the shell's
// hosting path (a VST 2 effect presented through JUCE's VST3 client) as a real
// VST3 host sees it. Paths of both binaries come from the build.

#include "tests/support/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

// Checks the host's command line, and the plug-in behind it, by running the host as a process and
// reading what it leaves: exit status, printed records, stderr and written files. A small helper
// puts the fixture bundle in front of the arguments; the tests then pick records by kind and
// compare their fields, which are text. Exit status 1 goes with a failed named check, 2 with
// options refused before a run starts. Tests that switch the fixture's behaviour set an
// environment variable before they start the host, as the new process inherits it.
constexpr int kFixtureParameters = 4;
// JUCE's VST3 client adds one parameter for each of 130 controllers on each of 16 MIDI channels,
// 2080 in all.
constexpr int kMidiControllerParameters = 16 * 130;
constexpr int kEditorWidth = 640;
constexpr int kEditorHeight = 400;
// The fixture editor's knob (plugin/fixture/FixtureEditor.h): its centre, and the
// pixels of vertical drag that sweep its whole range.
constexpr int kKnobCentreX = 80;
constexpr int kKnobCentreY = 80;
// With the 40 pixels below, a drag covers 40 / 200 = 0.2 of the range.
constexpr int kKnobFullRangePixels = 200;
constexpr int kDragUpPixels = 40;
constexpr int kEditorCycles = 3;

std::string fixtureBundle()
{
    return bundleOfBinary(FELU_FIXTURE_PLUGIN_BINARY);
}

// Takes the arguments by value, since the bundle is inserted into this copy, where it has to be
// the first argument.
HostRun host(std::vector<std::string> args)
{
    args.insert(args.begin(), fixtureBundle());
    return runHost(FELU_HOST_EXECUTABLE, args);
}

TEST(FeluHostWithFixture, ListsOneInstrumentClassWithNoInputsAndTwoOutputs)
{
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(run.all("class").size(), 1u);
    const auto type = run.first("class");
    EXPECT_EQ(type["name"], "FELU Fixture");
    EXPECT_EQ(type["category"], "Instrument|Synth");
    EXPECT_EQ(type["instrument"], "1");
    EXPECT_EQ(type["inputs"], "0");
    EXPECT_EQ(type["outputs"], "2");
    EXPECT_EQ(run.first("instance")["editor"], "1");
}

TEST(FeluHostWithFixture, ShowsTheEffectParametersThenTheWrappersBypassAndMidiControllers)
{
    const auto run = host({"--list", "--expect-engine-params", std::to_string(kFixtureParameters)});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto parameters = run.all("param");
    // 4 + 1 + 2080 = 2085. The assert is fatal because the loop below indexes the first four
    // records.
    ASSERT_EQ(parameters.size(), (std::size_t) (kFixtureParameters + 1 + kMidiControllerParameters));
    for (int i = 0; i < kFixtureParameters; ++i) {
        EXPECT_EQ(parameters[(std::size_t) i]["name"], "Param " + std::to_string(i));
        EXPECT_EQ(parameters[(std::size_t) i]["wrapper"], "0");
        EXPECT_EQ(parameters[(std::size_t) i]["automatable"], "1");
    }
    int bypass = 0, controllers = 0;
    for (const auto& p : parameters) {
        // Each comparison adds 0 or 1; rfind with position 0 matches only at the start of the
        // name.
        bypass += p["name"] == "Bypass";
        controllers += p["name"].rfind("MIDI CC ", 0) == 0;
    }
    EXPECT_EQ(bypass, 1);
    EXPECT_EQ(controllers, kMidiControllerParameters);
    // The engine count leaves out the wrapper's own parameters, so it stays at 4 while 2085 are
    // listed.
    EXPECT_EQ(run.first("params")["engine"], std::to_string(kFixtureParameters));
}

TEST(FeluHostWithFixture, FailsTheCheckWhenTheEngineParameterCountDiffers)
{
    // Asks for 5 where the fixture has 4, which shows that the count check passed in the test
    // above is able to fail.
    const auto run = host({"--expect-engine-params", std::to_string(kFixtureParameters + 1)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.check("engine-parameter-count")["ok"], "0");
}

TEST(FeluHostWithFixture, StateRoundTripsToIdenticalBytesHoldingTheBankRecord)
{
    // No change, one parameter addressed by name, and two addressed by index; the last argument
    // doubles as the label in failure messages.
    const std::vector<std::string> cases[] = {{}, {"--set", "Param 1=0.25"}, {"--set", "2=0.75", "--set", "0=1"}};
    for (const auto& extra : cases) {
        auto args = extra;
        args.push_back("--round-trip");
        const auto run = host(args);
        const auto label = extra.empty() ? std::string("no change") : extra.back();
        ASSERT_EQ(run.exitCode, 0) << label << run.out << run.err;
        const auto trip = run.first("round-trip");
        EXPECT_EQ(trip["identical"], "1") << label;
        EXPECT_EQ(trip["fbch"], "1") << label;
        EXPECT_EQ(trip["bytes"], trip["bytes-back"]) << label;
    }
}

TEST(FeluHostWithFixture, SavesAStateThatLoadsIntoAFreshInstance)
{
    TempDir folder;
    const auto state = (folder / "fixture.state").string();
    const auto saved = host({"--set", "Param 2=0.5", "--save-state", state});
    ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    EXPECT_EQ(saved.first("state-saved")["fbch"], "1");

    // A second process loads the state, so nothing but the file can carry it over.
    const auto loaded = host({"--load-state", state, "--engine-state-out", (folder / "engine.json").string()});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
    EXPECT_EQ(loaded.first("state-loaded")["bytes"], saved.first("state-saved")["bytes"]);
    EXPECT_EQ(folder.read("engine.json"), "{}");
}

TEST(FeluHostWithFixture, RendersAStereoFloatWavOfTheRequestedLength)
{
    TempDir folder;
    struct Case {
        std::vector<std::string> args;
        int rate;
        std::int64_t frames;
    };
    // Without --length the render lasts until the end of the last note plus one second: the phrase
    // ends at 0.25 + 0.5 = 0.75 s, giving 1.75 s or 84000 frames, and the half-second note gives
    // 1.5 s or 72000. A block of 100 does not divide 11025, so that file has to end 25 frames into
    // a block.
    const Case cases[] = {
        {{"--length", "1.5", "--rate", "48000", "--block", "512"}, 48000, 72000},
        {{"--length", "0.25", "--rate", "44100", "--block", "100"}, 44100, 11025},
        {{"--phrase", "60:0:0.5,64:0.25:0.5:0.5", "--rate", "48000"}, 48000, 48000 * 7 / 4},
        {{"--note", "48", "--note-length", "0.5", "--rate", "48000"}, 48000, 72000},
    };
    for (const auto& c : cases) {
        const auto wav = folder / "out.wav";
        auto args = c.args;
        // A silent file could have the right length too, so --expect-sound makes the run fail on
        // silence.
        args.insert(args.end(), {"--render", wav.string(), "--expect-sound"});
        const auto run = host(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const auto info = readWavInfo(wav);
        EXPECT_EQ(info.channels, 2) << c.args.front();
        EXPECT_EQ(info.rate, c.rate) << c.args.front();
        EXPECT_EQ(info.bits, 32) << c.args.front();
        EXPECT_EQ(info.frames, c.frames) << c.args.front();
        EXPECT_EQ(run.first("render")["nonfinite"], "0");
    }
}

// The byte strings are built with explicit lengths because they contain zeros, at which a plain C
// string would end.
TEST(FeluHostWithFixture, TakesTheLengthOfAStandardMidiFile)
{
    TempDir folder;
    // One note of 480 ticks at 480 ticks per quarter and the default 120 bpm: half a second.
    const std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14)
        + std::string("MTrk\0\0\0\x0D", 8) + std::string("\0\x90\x3C\x64\x83\x60\x80\x3C\0\0\xFF\x2F\0", 13);
    const auto path = folder.write("phrase.mid", midi);
    const auto run = host({"--midi", path.string(), "--rate", "48000", "--render", (folder / "m.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.first("render")["notes"], "1");
    EXPECT_EQ(readWavInfo(folder / "m.wav").frames, 72000); // the note, then one second of tail
}

TEST(FeluHostWithFixture, RefusesBadInputWithANonZeroExit)
{
    TempDir folder;
    // Only the four bytes of the chunk name: the file exists, but there is no header to parse
    // after it.
    folder.write("broken.mid", "MThd");
    // failedCheck is null where the expected status is 2: those options are refused up front, so
    // no check record is looked up.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* failedCheck;
    };
    // Excess is caught at two stages. --length 100000 is refused as an option, status 2, while a
    // phrase starting at 5000 s parses and fails only on the render length that follows from it,
    // status 1. Likewise --set-processing -0.1 is refused outright, but 0.5 is a valid option that
    // fails against a render of 0.5 s.
    const Case cases[] = {
        {{"--phrase", "60:0", "--render", (folder / "a.wav").string()}, 1, "phrase"},
        {{"--phrase", "200:0:1"}, 1, "phrase"},
        {{"--midi", (folder / "broken.mid").string(), "--expect-sound"}, 1, "midi-file"},
        {{"--set", "Nope=0.5"}, 1, "set-Nope"},
        {{"--set", "1=2"}, 1, "set-1"},
        {{"--load-state", (folder / "missing.state").string()}, 1, "load-state"},
        {{"--phrase", "60:nan:1", "--length", "1"}, 1, "phrase"},
        {{"--phrase", "60:5000:1"}, 1, "render-length"},
        {{"--note", "60", "--length", "0.5", "--set-processing", "0.5"}, 1, "set-processing"},
        {{"--rate", "0"}, 2, nullptr},
        {{"--rate", "1e300"}, 2, nullptr},
        {{"--note", "60.5"}, 2, nullptr},
        {{"--block", "64.5"}, 2, nullptr},
        {{"--block", "1e10"}, 2, nullptr},
        {{"--length", "100000"}, 2, nullptr},
        {{"--demo-phrase", "-1"}, 2, nullptr},
        {{"--expect-engine-params", "1e20"}, 2, nullptr},
        {{"--unknown"}, 2, nullptr},
        {{"--drag", "1,2,3"}, 2, nullptr},
        {{"--drag", "1,2,3,4,5"}, 2, nullptr},
        {{"--drag", "1,2,3,"}, 2, nullptr},
        {{"--wheel", "1,2,0"}, 2, nullptr},
        {{"--wheel", "1,2,1.5"}, 2, nullptr},
        {{"--double-click", "-1,5"}, 2, nullptr},
        {{"--ctrl-click", "a,b"}, 2, nullptr},
        {{"--ctrl-click", "1,99999"}, 2, nullptr},
        {{"--editor-cycles", "0"}, 2, nullptr},
        {{"--screenshot"}, 2, nullptr},
        {{"--tempo", "abc"}, 2, nullptr},
        {{"--tempo", "90bpm"}, 2, nullptr},
        {{"--tempo"}, 2, nullptr},
        {{"--transport", "record"}, 2, nullptr},
        {{"--set-processing", "-0.1"}, 2, nullptr},
        {{"--set-processing", "1e10"}, 2, nullptr},
        {{"--set-processing"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        const auto run = host(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.front() << " " << c.args.back() << run.out << run.err;
        if (c.failedCheck != nullptr) {
            EXPECT_EQ(run.check(c.failedCheck)["ok"], "0") << c.failedCheck;
        }
    }
}

// Several runs in one process: each its own records and exit status, in the order given.
TEST(FeluHostWithFixture, RunsEachPartOfTheCommandLineInTurnAndExitsWithTheFirstFailure)
{
    TempDir folder;
    const auto first = folder / "first.wav";
    const auto second = folder / "second.wav";
    // One failing part stands between good ones, and the differing rates and lengths show which
    // settings each part used: 0.5 s at 48000 is 24000 frames, 0.25 s at 44100 is 11025, and 0.1 s
    // at 96000 is 9600.
    const auto run = host(joinHostRuns({{"--length", "0.5", "--rate", "48000", "--render", first.string()},
                                        {"--length", "0.25", "--rate", "44100", "--render", second.string()},
                                        {"--set", "Nope=0.5"},
                                        {"--note", "60", "--length", "0.1", "--rate", "96000"}}));
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto runs = run.runs();
    // Fatal, because the lines below index all four entries.
    ASSERT_EQ(runs.size(), 4u) << run.out;
    EXPECT_EQ(runs[0].exitCode, 0);
    EXPECT_EQ(runs[0].first("render")["rate"], "48000");
    EXPECT_EQ(readWavInfo(first).frames, 24000);
    EXPECT_EQ(runs[1].exitCode, 0);
    EXPECT_EQ(runs[1].first("render")["rate"], "44100");
    EXPECT_EQ(readWavInfo(second).frames, 11025);
    EXPECT_EQ(runs[2].exitCode, 1);
    EXPECT_EQ(runs[2].check("set-Nope")["ok"], "0");
    EXPECT_TRUE(runs[2].all("render").empty());
    // A failed run stops none after it.
    EXPECT_EQ(runs[3].exitCode, 0);
    EXPECT_EQ(runs[3].first("render")["samples"], "9600");
    for (const auto& each : runs)
        EXPECT_EQ(each.all("instance").size(), 1u) << "each run opens an instance of its own";

    // Options are read for every run before any starts; a later run takes no bundle of its own.
    for (const auto& later : std::vector<std::vector<std::string>>{{"--rate", "0"}, {fixtureBundle()}}) {
        // The first part is valid and would write none.wav, so the absent file and the empty
        // records show that a fault in the second part keeps the first from starting.
        const auto refused = host(joinHostRuns({{"--length", "0.1", "--render", (folder / "none.wav").string()}, later}));
        EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
        EXPECT_TRUE(refused.records.empty()) << refused.out;
        EXPECT_FALSE(std::filesystem::exists(folder / "none.wav"));
    }
    // One run prints no run record.
    const auto single = host({"--note", "60", "--length", "0.1"});
    EXPECT_EQ(single.exitCode, 0) << single.out << single.err;
    EXPECT_EQ(single.all("render").size(), 1u);
    EXPECT_TRUE(single.all("run").empty());
    // runs() still gives one entry when there is no run record, so a single run can be read in the
    // same way as several.
    EXPECT_EQ(single.runs().size(), 1u);
}

TEST(FeluHostWithFixture, HelpPrintsEveryOptionAndExitsWithoutABundle)
{
    for (const char* option : {"--help", "-h"}) {
        // Calls runHost directly, since host() would put a bundle in front of the option.
        const auto run = runHost(FELU_HOST_EXECUTABLE, {option});
        EXPECT_EQ(run.exitCode, 0) << option << run.err;
        EXPECT_NE(run.out.find("usage: felu-host <bundle.vst3> [options]"), std::string::npos) << option;
        EXPECT_NE(run.out.find("--help"), std::string::npos) << option;
        // Help that was asked for goes to standard output, so stderr has to stay empty.
        EXPECT_TRUE(run.err.empty()) << option << run.err;
    }
}

TEST(FeluHostWithFixture, FailsForABundleThatDoesNotExist)
{
    TempDir folder;
    // Bypasses host() so that the missing path is the bundle argument itself. The command line is
    // well formed, so the status is 1 and not 2.
    const auto run = runHost(FELU_HOST_EXECUTABLE, {(folder / "Nothing.vst3").string(), "--list"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.check("bundle-exists")["ok"], "0");
}

TEST(FeluHostWithFixture, OpensTheEditorAtTheEffectsSizeAndClosesItUnderXvfb)
{
    FELU_REQUIRE_X_DISPLAY();
    const auto run = host({"--editor", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto editor = run.first("editor");
    EXPECT_EQ(editor["width"], std::to_string(kEditorWidth));
    EXPECT_EQ(editor["height"], std::to_string(kEditorHeight));
    // The size records would look the same for an editor left open, so this line on stderr is the
    // evidence that it was closed.
    EXPECT_NE(run.err.find("Closing VST UI: FELU Fixture"), std::string::npos) << run.err;
}

TEST(FeluHostWithFixture, ScreenshotsTheEditorWithItsEmbeddedWindowAndRecordsADragAsOneGesture)
{
    FELU_REQUIRE_X_DISPLAY();
    TempDir folder;
    const auto png = folder / "editor.png";
    // Start point, then movement: 80,80,0,-40. Y grows downwards on the screen, so the minus sign
    // makes it an upward drag.
    const auto drag = std::to_string(kKnobCentreX) + "," + std::to_string(kKnobCentreY) + ",0,-"
        + std::to_string(kDragUpPixels);
    const auto run = host({"--editor", "0", "--drag", drag, "--screenshot", png.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    const auto shot = run.first("screenshot");
    EXPECT_EQ(shot["file"], png.string());
    EXPECT_EQ(shot["width"], std::to_string(kEditorWidth));
    EXPECT_EQ(shot["height"], std::to_string(kEditorHeight));
    EXPECT_EQ(shot["blank"], "0");
    // The fixture's background is one colour; more means the knob's window was captured too.
    EXPECT_GT(std::stoi(shot["colours"]), 2);
    // The first four bytes of the PNG signature, read from the file itself and not from the record
    // about it.
    EXPECT_EQ(readFileBytes(png).substr(0, 4), "\x89PNG");
    EXPECT_EQ(run.first("editor")["painted"], "1");

    // One gesture on the knob's parameter; values rise to the drag's share of the range.
    std::vector<std::string> order;
    // Lies below the parameter range of 0 to 1, so the first change counts as rising whatever its
    // value.
    double last = -1.0;
    bool rising = true;
    for (const auto& record : run.records) {
        if (record.kind == "gesture") {
            EXPECT_EQ(record["index"], "0");
            EXPECT_EQ(record["name"], "Param 0");
            order.push_back(record["edge"]);
        } else if (record.kind == "param-changed") {
            EXPECT_EQ(record["index"], "0");
            const double value = std::stod(record["value"]);
            // The comparison is strict, so a change that repeats the previous value fails as well.
            rising = rising && value > last;
            last = value;
            order.push_back("change");
        }
    }
    // A begin, at least one change and an end; front() and back() below also need a list that is
    // not empty.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), "begin");
    EXPECT_EQ(order.back(), "end");
    EXPECT_EQ(std::count(order.begin(), order.end(), "begin"), 1);
    EXPECT_TRUE(rising);
    // 40 / 200 = 0.2, which holds only when the knob starts from 0.
    EXPECT_NEAR(last, (double) kDragUpPixels / kKnobFullRangePixels, 1.0e-6);
}

TEST(FeluHostWithFixture, EditorCyclesReportTheProcessAfterTheFirstAndTheLastOpening)
{
    FELU_REQUIRE_X_DISPLAY();
    const auto run = host({"--editor-cycles", std::to_string(kEditorCycles)});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto openings = run.all("editor");
    ASSERT_EQ(openings.size(), (std::size_t) kEditorCycles);
    for (const auto& opening : openings)
        EXPECT_EQ(opening["painted"], "1");
    ASSERT_EQ(run.all("editor-cycles").size(), 1u);
    // The baseline is taken after the first opening, so whatever the process acquires once and
    // then keeps does not count as growth.
    const auto cycles = run.first("editor-cycles");
    EXPECT_EQ(cycles["cycles"], std::to_string(kEditorCycles));
    for (const char* field : {"fds", "threads", "x-windows", "rss-kb"}) {
        const auto warm = cycles[std::string(field) + "-warm"], last = cycles[std::string(field) + "-last"];
        // std::stol throws on empty text, so a missing field has to end the test here.
        ASSERT_FALSE(warm.empty()) << field;
        // A closed editor leaves the process no window of its own: 0 is a count, -1 is none made.
        const long least = std::string(field) == "x-windows" ? 0 : 1;
        EXPECT_GE(std::stol(warm), least) << field;
        EXPECT_GE(std::stol(last), least) << field;
    }
    // Descriptors, threads and windows have to match exactly after three openings. Resident memory
    // is left out, as it can shift without a leak; above it only has to be reported as a positive
    // number.
    EXPECT_EQ(cycles["fds-warm"], cycles["fds-last"]);
    EXPECT_EQ(cycles["threads-warm"], cycles["threads-last"]);
    EXPECT_EQ(cycles["x-windows-warm"], cycles["x-windows-last"]);
}

TEST(FeluHostWithFixture, BenchReportsTheRealTimeFactor)
{
    const auto run = host({"--bench", "--bench-seconds", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto bench = run.first("bench");
    // The command line gives no rate, block or notes, so these are the bench's defaults. The
    // factor depends on the machine and is only required to be positive.
    EXPECT_EQ(bench["rate"], "48000");
    EXPECT_EQ(bench["block"], "512");
    EXPECT_EQ(bench["notes"], "4");
    EXPECT_GT(std::stod(bench["realtime-factor"]), 0.0);
}



// Eight blocks of 512 frames make 4096 frames, about 0.085 s at 48 kHz.
constexpr int kTimeBlock = 512;
constexpr double kTimeRate = 48000.0;
constexpr int kTimeBlocks = 8;

// What the fixture read of the host's time at the start of each block (its time switch on).
struct BlockTime {
    // The fields are in the order in which the fixture writes them: samples 0, 1 and 2 of the
    // block in the left channel.
    float tempo;
    float playing;
    float beats;
};

// Hands the host's result back through `run`, so callers can check the exit status before they
// read the blocks. The list is empty when the file does not have two channels.
std::vector<BlockTime> hostTimePerBlock(const std::vector<std::string>& timeArgs, HostRun& run)
{
    TempDir folder;
    // Has to be set before the host starts, because a process receives its environment at its
    // start.
    const ScopedEnv timeOut("FELU_FIXTURE_TIME_OUT", std::string("1"));
    const auto wav = folder / "time.wav";
    // std::to_string keeps six decimals, so 4096 / 48000 is passed as 0.085333 s, or 4095.98
    // frames. The loop below gives eight entries for 4095 frames as well as for 4096.
    std::vector<std::string> args { "--length", std::to_string(kTimeBlocks * kTimeBlock / kTimeRate), "--rate",
                                    std::to_string(static_cast<int>(kTimeRate)), "--block", std::to_string(kTimeBlock),
                                    "--render", wav.string() };
    args.insert(args.end(), timeArgs.begin(), timeArgs.end());
    run = host(args);
    std::vector<BlockTime> blocks;
    const WavAudio audio = readFloatWav(wav);
    if (audio.channels.size() != 2)
        return blocks;
    // The bound keeps all three reads inside the channel; a tail of one or two frames gives no
    // entry.
    for (std::size_t start = 0; start + 2 < audio.frames(); start += kTimeBlock)
        blocks.push_back({ audio.channels[0][start], audio.channels[0][start + 1], audio.channels[0][start + 2] });
    return blocks;
}

// Every render counts the heap calls made through the plug-in's code inside its blocks: none for
// the fixture's tone, one allocation and one free a block while its heap switch is set, and the
// run then fails its block-heap check.
TEST(FeluHostWithFixture, CountsTheHeapCallsThePlugInsBlocksMakeAndFailsOnAny)
{
    constexpr int kBlocks = 8;
    constexpr int kBlock = 256;
    TempDir folder;
    const std::vector<std::string> args { "--length", std::to_string(kBlocks * kBlock / 48000.0), "--rate", "48000",
                                          "--block", std::to_string(kBlock), "--render", (folder / "heap.wav").string() };
    // This run has to come before the switch below is set, which then stays set until the test
    // ends.
    const HostRun clean = host(args);
    ASSERT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.check("heap-attribution")["ok"], "1") << clean.out;
    EXPECT_EQ(clean.check("block-heap")["ok"], "1") << clean.out;
    EXPECT_EQ(clean.first("render")["block-allocations"], "0");

    const ScopedEnv heap("FELU_FIXTURE_HEAP_IN_BLOCKS", std::string("1"));
    const HostRun faulty = host(args);
    EXPECT_NE(faulty.exitCode, 0) << faulty.out;
    EXPECT_EQ(faulty.check("block-heap")["ok"], "0") << faulty.out;
    const int blocks = std::stoi(faulty.first("render")["block-allocations"]);
    EXPECT_GE(blocks, kBlocks) << "one allocation a block";
    // Equal counts mean that the blocks free as often as they allocate; both fields are compared
    // as text.
    EXPECT_EQ(faulty.first("render")["block-frees"], faulty.first("render")["block-allocations"]);
}

TEST(FeluHostWithFixture, ReportsTheTempoAndTransportGivenAndNoneWithoutThem)
{
    HostRun run;
    // A tempo alone is enough for the host to report time, with the transport stopped.
    auto blocks = hostTimePerBlock({ "--tempo", "90" }, run);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kTimeBlocks));
    EXPECT_EQ(run.first("render")["tempo"], "90");
    EXPECT_EQ(run.first("render")["transport"], "stop");
    for (const BlockTime& block : blocks) {
        // Whole numbers such as 90 are exact in a float, so plain equality is enough here.
        EXPECT_EQ(block.tempo, 90.0f);
        EXPECT_EQ(block.playing, 0.0f);
        EXPECT_EQ(block.beats, blocks.front().beats) << "stopped: the position stays";
    }

    // Each call replaces both `blocks` and `run`, so the checks on one render have to stand before
    // the next call.
    blocks = hostTimePerBlock({ "--transport", "play", "--tempo", "90" }, run);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kTimeBlocks));
    EXPECT_EQ(run.first("render")["transport"], "play");
    // 512 * 90 / (60 * 48000) = 0.016 beats, so the eighth block starts at 7 * 0.016 = 0.112.
    const double beatsPerBlock = kTimeBlock * 90.0 / (60.0 * kTimeRate);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].tempo, 90.0f) << i;
        EXPECT_EQ(blocks[i].playing, 1.0f) << i;
        // The position is read at the start of a block, so the first block gives 0 and not 0.016;
        // the tolerance allows for float rounding.
        EXPECT_NEAR(blocks[i].beats, static_cast<double>(i) * beatsPerBlock, 1e-4) << i;
    }

    blocks = hostTimePerBlock({ "--transport", "play" }, run);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().tempo, 120.0f) << "the transport alone reports 120";

    blocks = hostTimePerBlock({}, run);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_FALSE(blocks.empty());
    // With neither option the record says none, and the fixture's tempo sample reads 0, which
    // differs from the 120 reported for a transport without a tempo.
    EXPECT_EQ(run.first("render")["tempo"], "none");
    for (const BlockTime& block : blocks)
        EXPECT_EQ(block.tempo, 0.0f) << "no tempo reported";
}

} // namespace
} // namespace Felu::Test
