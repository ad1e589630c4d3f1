// felu-host: a headless VST3 test host. Loads a bundle, lists its classes and
// parameters, sets parameters, renders notes to a WAV offline, saves, loads and
// round-trips state, opens the editor (screenshots, real X input, gesture records,
// open-close cycles), and measures the real-time factor.
// Prints one tab-separated record per line on standard output and exits
// non-zero when any check fails. Also sweeps what a strict validator checks:
// block sizes, parameter extremes and automation, corrupted state and content,
// two instances side by side, instance and editor life cycles. Everything runs
// on the main (message) thread.

#include "shell/platform/X11Setup.h"
#include "tests/support/CountingAllocator.h"
#include "tools/felu-host/ByteMutator.h"
#include "tools/felu-host/EditorAction.h"
#include "tools/felu-host/EditorSession.h"
#include "tools/felu-host/HostPlayHead.h"
#include "tools/felu-host/NoteList.h"
#include "tools/felu-host/PluginHeapAttribution.h"
#include "tools/felu-host/ProcessStatus.h"
#include "tools/felu-host/Report.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// JUCE's dispatch of one waiting message (defined by juce_events, not declared in its headers;
// runDispatchLoopUntil calls it).
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace FeluHost {

// The plug-in's data folder override; content fuzzing works only inside it.
constexpr const char* kDataDirVariable = "FELU_VIRUZ_DATA_DIR";

namespace Defaults {
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kNote = 60;
constexpr double kNoteLength = 1.0;   // seconds
constexpr double kReleaseTail = 1.0;  // seconds rendered after the last note ends
constexpr double kBenchSeconds = 60.0;
constexpr int kWavBits = 32;          // float samples
// A peak must exceed this to count as sound, while --expect-silence asks for a peak of exactly 0.
// A render that peaks at 0.00005 therefore meets neither expectation.
constexpr float kAudibleLevel = 1.0e-4f;
constexpr int kStateChunkHeaderBytes = 160; // "CcnK" record header before the chunk
// The chunk's length is a 4-byte big-endian field at 156, so it ends at 160, exactly where the
// header ends and the chunk begins.
constexpr int kChunkSizeOffset = 156;
constexpr int kMagicOffset = 8; // of "FBCh" inside the record
// The text JUCE's VST3 wrapper ends a plug-in's state with, and how much of it a cut-short case drops.
constexpr const char* kWrapperTrailerText = "JUCEPrivateData";
// Leaves "JUCEPrivat" of the 15 letters, so the state no longer ends with the full text.
constexpr std::size_t kTrailerTextCut = 5;
// Stops the inflating of a compressed chunk, since a short damaged one could otherwise unpack to
// any size.
constexpr int kMaxEngineStateBytes = 64 * 1024 * 1024;
// Bounds of the command line and of what a render may ask for.
constexpr double kMaxSampleRate = 384000.0;
constexpr int kMaxBlockSize = 65536;
constexpr double kMaxSeconds = 3600.0; // any length, note, phrase, MIDI file or bench
constexpr int kMaxCases = 100000; // fuzz cases, cycles and editor openings
// The sweeps.
constexpr std::uint32_t kSeed = 1;
constexpr int kCarryBlock = 512;          // the block that carries a restored state before a render
constexpr int kMaxRandomBlock = 4096;     // "random" block sizes are 1..this
constexpr double kSameAudio = 1.0e-5;     // two renders match when no sample differs by more
constexpr double kCheckNoteSeconds = 0.1; // the note played after each fuzz case and in each cycle
constexpr int kWarmUpCases = 10;          // fuzz cases before memory and threads are first read
// A VST3 plug-in without an editor runs its own message thread, which passes a latency change to
// the host's message loop: the loop is served until the instance reports what the prepared
// processor gives, and the render fails if that has not come after this long.
constexpr double kLatencyAnnouncedGuardMs = 20000.0;
// 3600 s at 384000 Hz are 1,382,400,000 samples, below the int limit of 2,147,483,647. Raising
// either bound has to keep this true, because BlockRenderer counts positions and samples in int.
static_assert(kMaxSeconds * kMaxSampleRate < (double) std::numeric_limits<int>::max(),
              "a render's sample count fits an int");
} // namespace Defaults

// Ends one run's options and starts the next run's (see the usage).
constexpr const char* kThen = "--then";

// Printed on standard output for --help and on standard error after a bad command line. Nothing
// ties it to parseOptions, so a new option or a changed default has to be entered in both.
constexpr const char* kUsage = R"(usage: felu-host <bundle.vst3> [options]
  --list                       print the classes and parameters (value, default, text)
  --set <index|name>=<value>   set a parameter (normalised 0..1); repeatable
  --note <n>                   play one note (default 60 when nothing else is given)
  --note-length <seconds>      length of that note (default 1)
  --phrase <n:start:len[:vel],...>   play a phrase (seconds)
  --midi <file.mid>            play the notes of a standard MIDI file
  --demo-phrase <seconds>      play the four-note demo phrase for that long
  --render <out.wav>           render offline to a 2-channel 32-bit float WAV; its record gives the
                               latency the instance reports once prepared
  --compensate-latency         render as a host that compensates that latency: the instance's first
                               <latency> samples are left out and it runs that much longer
  --rate <hz> --block <n> --length <seconds>
  --reactivate <seconds>       during the render, deactivate and activate the instance again at that time
                               (release, then prepare again), as a host does for a rate or block change
  --reactivate-rate <hz>       with --reactivate: while inactive, prepare at this rate and render one block
  --reactivate-block <n>       of silence there (of this size) first, then come back to --rate and --block
  --set-processing <seconds>   during the render, call the VST3 processor's setProcessing(false) and then
                               setProcessing(true) before the first block that starts at that time or
                               later, on the thread that renders, as a host that pauses processing does;
                               both must answer kResultOk, and such a block must come
  --tempo <bpm>                report this tempo to the instance (passed on as given: 0, negative, nan)
  --transport <play|stop>      playing in 4/4 from beat 0, or stopped at 0; alone it reports 120 BPM;
                               without either option the instance gets no time information
  --save-state <file>          write the processor state
  --load-state <file>          restore a processor state
  --round-trip                 state of this instance into a fresh one and back; bytes must match
  --round-trip-play            the round trip, then both instances play the notes; the audio must match
  --engine-state-out <file>    write the engine's state text found in the state's "FBCh" record
  --editor <seconds>           open the editor at the screen's top-left; after its first paint (waited
                               for up to 5 s) and any input below, keep it open that long
  --editor-cycles <n>          open (until the first paint) and close the editor n times; prints
                               descriptors, threads, X windows and memory after the first and the last
  --screenshot <file.png>      capture the editor window with its child windows after the seconds;
                               a blank (one-colour) capture fails
  --drag <x>,<y>,<dx>,<dy>     real X input to the open editor, in the editor's pixels, in the order
  --wheel <x>,<y>,<notches>    given; repeatable; a drag moves in 4-px steps (the window opens right of
  --double-click <x>,<y>       and below the top-left as far as a drag beyond it needs), a positive wheel
                               turns up; parameter gestures and changes the host receives are printed
  --ctrl-click <x>,<y>
  --bench                      render 60 s of the demo phrase and report the real-time factor
  --bench-seconds <seconds>
  --expect-engine-params <n>   check the count of parameters that are not the wrapper's own
  --expect-silence | --expect-sound
  --seed <n>                   seed of every random choice below (default 1); printed
  --set-all <0..1|random>      set every engine parameter to that value, or each to a random one
  --automate <seconds>         while rendering, give every engine parameter a new random value this often
  --extremes <all|name,...>    render the notes once with each engine parameter listed (all: every one) at 0
                               and once at 1, each on a fresh instance set up alike (after --set); print
                               how far the two renders differ and how far the one further from an
                               unchanged render is from it, and first how far two unchanged renders differ
  --compare-blocks <n,...>     render again at each block size (or "random": 1..4096 changing every
                               block), each on a fresh instance set up alike; compare with --block's
  --fuzz-state <n>             load n truncated, bit-flipped and random state chunks; each must be refused
                               or read without harm, and the instance must still play
  --state-trailers             load the state with the size field of the trailer the plug-in's wrapper
                               ends it with set to each of a table of values, and with the trailer's
                               text cut short; each must load the intact state or change nothing
                               (a "[state-trailer] <case>" line on standard error starts each case)
  --fuzz-file <file> --fuzz-file-cases <n>
                               corrupt a content file n times, opening a fresh instance on each; the file
                               is restored afterwards; it must lie inside $FELU_VIRUZ_DATA_DIR
  --pair                       a second instance with random settings plays interleaved with this one;
                               each must render what it renders alone
  --cycles <n>                 create, play and destroy an instance n times; prints memory and threads
  --then <options>             ends one run's options and starts the next run's: each run after the first
                               plays the first run's bundle (give it no other), in the same process once
                               the run before has ended, on instances of its own; with more than one run
                               each prints a "run" record first; the exit code is the first failed run's
  --help                       print this text and exit
)";

// What one run was asked for, filled by parseOptions and then only read by Host. An optional
// without a value means the option was not given, which is different from any value it could hold.
// The order of the options matters only inside the lists, such as the sets and the editor actions,
// and where a repeated option replaces its earlier value.
struct Options {
    juce::String bundle;
    bool list = false;
    std::vector<juce::String> sets;
    std::optional<int> note;
    double noteLength = Defaults::kNoteLength;
    juce::String phrase, midiFile, renderFile, saveState, loadState, engineStateOut;
    std::optional<double> demoSeconds;
    double rate = Defaults::kSampleRate;
    int block = Defaults::kBlockSize;
    std::optional<double> length;
    bool roundTrip = false, roundTripPlay = false;
    std::optional<double> editorSeconds;
    bool bench = false;
    double benchSeconds = Defaults::kBenchSeconds;
    std::optional<int> expectEngineParams;
    bool expectSilence = false, expectSound = false;
    bool compensateLatency = false;
    std::uint32_t seed = Defaults::kSeed;
    std::optional<double> setAllValue;
    bool setAllRandom = false;
    std::optional<double> automateSeconds;
    std::optional<double> reactivateSeconds;
    std::optional<double> reactivateRate;
    std::optional<int> reactivateBlock;
    std::optional<double> setProcessingSeconds;
    std::vector<int> compareBlocks; // 0 stands for random sizes
    std::optional<juce::StringArray> extremes; // empty: every engine parameter
    int fuzzStateCases = 0;
    bool stateTrailers = false;
    juce::String fuzzFile;
    int fuzzFileCases = 0;
    bool pair = false;
    int cycles = 0;
    int editorCycles = 1;
    // Tells "--editor-cycles 1" from the default of 1: only the given option opens the editor by
    // itself and asks for the cycle record.
    bool editorCyclesGiven = false;
    juce::String screenshot;
    std::vector<EditorAction> editorActions;
    // Without a value the instance gets no play head at all, which is not the same as a stopped
    // one.
    std::optional<HostTiming> timing;
};

struct TimedMessage {
    double seconds = 0.0;
    juce::MidiMessage message;
};

// All that one render gives back. BlockRenderer adds up the times and heap calls block by block,
// and its finish() fills the peak, the rms and the sample counts from the kept audio, which has
// the compensated samples already left out.
struct RenderResult {
    juce::AudioBuffer<float> audio;
    float peak = 0.0f;
    double rms = 0.0;
    int nonFinite = 0;
    int subnormal = 0;
    // Covers the processBlock calls alone, so preparing, filling buffers and copying audio do not
    // slow the figure the bench reports.
    double elapsedSeconds = 0.0;
    int latency = 0; // reported by the instance once prepared
    bool latencyAnnounced = true; // the instance reported the prepared processor's latency in time
    // Where the render called setProcessing(false) and (true), and what they answered; none when
    // the plan asked for no such pair or the render ended before its time.
    struct ProcessingPair {
        int sample = 0;
        int offAnswer = 0, onAnswer = 0;
    };
    std::optional<ProcessingPair> processingPair;
    // Heap calls inside the instance's blocks and the setProcessing pair, on the rendering thread,
    // through any allocator of any library (a static's destructor registration among them).
    std::size_t blockAllocations = 0, blockFrees = 0;
};

// How a render feeds the instance: the block size, or sizes drawn at random in
// 1..block from a seed; and parameter automation every so many seconds.
struct RenderPlan {
    // Both the size the instance is prepared for and the size of each block; with random sizes it
    // is the upper limit, so no block exceeds what was prepared.
    int block = Defaults::kBlockSize;
    std::optional<std::uint32_t> randomBlocksSeed;
    std::optional<double> automateSeconds;
    std::uint32_t automationSeed = Defaults::kSeed;
    std::optional<HostTiming> timing; // none: the instance gets no play head
    std::optional<double> reactivateSeconds; // release and prepare again at this time
    std::optional<double> reactivateRate;    // the rate of a detour while released
    std::optional<int> reactivateBlock;      // the block size of that detour
    std::optional<double> setProcessingSeconds; // setProcessing(false), then (true), at this time
    bool compensateLatency = false;          // leave out the reported latency's samples at the start
};

// Fills the options from one run's words and returns false with a message at the first mistake,
// leaving the options half filled. Rules that join two options are checked after the loop, since
// the words may come in any order.
bool parseOptions(int argc, char** argv, Options& options, juce::String& error)
{
    // Steps the caller's index onto the value, so the loop goes on behind it. The next word is
    // taken whatever it looks like, which lets values such as "-5" through.
    auto needValue = [&](int& i) -> std::optional<juce::String> {
        if (i + 1 >= argc) {
            error = "missing value after " + juce::String(argv[i]);
            return std::nullopt;
        }
        return juce::String::fromUTF8(argv[++i]);
    };
    auto number = [&](const juce::String& text, double& out) {
        const auto trimmed = text.trim();
        // The characters are tested before the conversion because getDoubleValue reads as far as
        // it can and gives 0 for text without a number. Letters other than e are refused, so "nan"
        // and "inf" stop here.
        if (trimmed.isEmpty() || ! trimmed.containsOnly("0123456789.-+eE")) {
            error = "not a number: " + text;
            return false;
        }
        out = trimmed.getDoubleValue();
        if (! std::isfinite(out)) {
            error = "not a finite number: " + text;
            return false;
        }
        return true;
    };
    // A whole number in lowest..highest, checked before it is narrowed to int.
    auto wholeIn = [&](const juce::String& name, double value, int lowest, int highest) -> std::optional<int> {
        // 1.5 fails the floor test and 1e12 the upper bound. Both tests come before the cast,
        // because casting a double outside the range of int is undefined.
        if (value != std::floor(value) || value < lowest || value > highest) {
            error = name + " must be a whole number in " + juce::String(lowest) + ".." + juce::String(highest);
            return std::nullopt;
        }
        return (int) value;
    };

    for (int i = 1; i < argc; ++i) {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        double value = 0.0;
        std::optional<juce::String> v;
        if (arg == "--list") options.list = true;
        else if (arg == "--round-trip") options.roundTrip = true;
        else if (arg == "--state-trailers") options.stateTrailers = true;
        else if (arg == "--round-trip-play") options.roundTrip = options.roundTripPlay = true;
        else if (arg == "--bench") options.bench = true;
        else if (arg == "--expect-silence") options.expectSilence = true;
        else if (arg == "--expect-sound") options.expectSound = true;
        else if (arg == "--compensate-latency") options.compensateLatency = true;
        else if (arg == "--pair") options.pair = true;
        else if (arg == "--fuzz-file") { if (! (v = needValue(i))) return false; options.fuzzFile = *v; }
        else if (arg == "--tempo") {
            if (! (v = needValue(i)))
                return false;
            // Uses its own parser instead of number(), because a NaN or infinite tempo is a
            // legitimate test value that must reach the plug-in.
            const auto tempo = HostTiming::parseTempo(v->trim().toStdString());
            if (! tempo) {
                error = "--tempo takes a number of beats per minute: " + *v;
                return false;
            }
            // Keeps a transport given earlier and starts from the defaults otherwise, so --tempo
            // and --transport combine in either order. "--tempo 90" alone means 90 BPM, stopped.
            options.timing = options.timing.value_or(HostTiming {});
            options.timing->tempo = *tempo;
        } else if (arg == "--transport") {
            if (! (v = needValue(i)))
                return false;
            const auto playing = HostTiming::parseTransport(v->trim().toStdString());
            if (! playing) {
                error = "--transport takes \"play\" or \"stop\": " + *v;
                return false;
            }
            options.timing = options.timing.value_or(HostTiming {});
            options.timing->playing = *playing;
        }
        else if (arg == "--set-all") {
            if (! (v = needValue(i)))
                return false;
            if (v->trim() == "random") {
                options.setAllRandom = true;
            } else {
                if (! number(*v, value))
                    return false;
                if (value < 0.0 || value > 1.0) {
                    error = "--set-all takes a value in 0..1 or \"random\"";
                    return false;
                }
                options.setAllValue = value;
            }
        } else if (arg == "--extremes") {
            if (! (v = needValue(i)))
                return false;
            juce::StringArray names;
            if (v->trim() != "all")
                names = juce::StringArray::fromTokens(*v, ",", {});
            names.trim();
            names.removeEmptyStrings();
            // An empty list later stands for every engine parameter. A text such as "," that trims
            // to nothing is refused here, or it would silently ask for all of them.
            if (v->trim() != "all" && names.isEmpty()) {
                error = "--extremes takes \"all\" or parameter names separated by commas";
                return false;
            }
            options.extremes = names;
        } else if (arg == "--compare-blocks") {
            if (! (v = needValue(i)))
                return false;
            // A second --compare-blocks replaces the first one's list, unlike --set, whose uses
            // add up.
            options.compareBlocks.clear();
            for (const auto& item : juce::StringArray::fromTokens(*v, ",", {})) {
                if (item.trim() == "random") {
                    // 0 is free to mean random sizes because the range check below refuses it as a
                    // written size.
                    options.compareBlocks.push_back(0);
                    continue;
                }
                std::optional<int> size;
                // number() writes the value that wholeIn() then reads, so the order inside the
                // condition matters. Each item must be a whole number in 1..65536.
                if (! number(item, value) || ! (size = wholeIn(arg, value, 1, Defaults::kMaxBlockSize)))
                    return false;
                options.compareBlocks.push_back(*size);
            }
        }
        else if (arg == "--set") { if (! (v = needValue(i))) return false; options.sets.push_back(*v); }
        else if (arg == "--phrase") { if (! (v = needValue(i))) return false; options.phrase = *v; }
        else if (arg == "--midi") { if (! (v = needValue(i))) return false; options.midiFile = *v; }
        else if (arg == "--render") { if (! (v = needValue(i))) return false; options.renderFile = *v; }
        else if (arg == "--save-state") { if (! (v = needValue(i))) return false; options.saveState = *v; }
        else if (arg == "--load-state") { if (! (v = needValue(i))) return false; options.loadState = *v; }
        else if (arg == "--engine-state-out") { if (! (v = needValue(i))) return false; options.engineStateOut = *v; }
        else if (arg == "--screenshot") { if (! (v = needValue(i))) return false; options.screenshot = *v; }
        else if (const auto kind = EditorAction::kindOf(arg.toStdString())) {
            if (! (v = needValue(i)))
                return false;
            std::string reason;
            const auto action = EditorAction::parse(*kind, v->toStdString(), reason);
            if (! action) {
                error = reason;
                return false;
            }
            // All kinds of action go into one list, which keeps the order in which a drag, a click
            // and a wheel turn were given.
            options.editorActions.push_back(*action);
        }
        else if (arg == "--note" || arg == "--note-length" || arg == "--demo-phrase" || arg == "--rate"
                 || arg == "--block" || arg == "--length" || arg == "--editor" || arg == "--bench-seconds"
                 || arg == "--expect-engine-params" || arg == "--seed" || arg == "--automate"
                 || arg == "--fuzz-state" || arg == "--fuzz-file-cases" || arg == "--cycles"
                 || arg == "--editor-cycles" || arg == "--reactivate" || arg == "--reactivate-rate"
                 || arg == "--reactivate-block" || arg == "--set-processing") {
            // From here on value holds a finite number; the branches below add the whole-number
            // and range rules of each option, and those that store a time or rate as it is are
            // checked after the loop.
            if (! (v = needValue(i)) || ! number(*v, value))
                return false;
            std::optional<int> whole;
            if (arg == "--note") {
                if (! (whole = wholeIn(arg, value, NoteListDefaults::kLowestNote, NoteListDefaults::kHighestNote)))
                    return false;
                options.note = *whole;
            } else if (arg == "--block" || arg == "--reactivate-block") {
                if (! (whole = wholeIn(arg, value, 1, Defaults::kMaxBlockSize)))
                    return false;
                (arg == "--block" ? options.block : options.reactivateBlock.emplace()) = *whole;
            } else if (arg == "--expect-engine-params") {
                if (! (whole = wholeIn(arg, value, 0, std::numeric_limits<int>::max())))
                    return false;
                options.expectEngineParams = *whole;
            } else if (arg == "--seed") {
                if (! (whole = wholeIn(arg, value, 0, std::numeric_limits<int>::max())))
                    return false;
                options.seed = (std::uint32_t) *whole;
            } else if (arg == "--fuzz-state" || arg == "--fuzz-file-cases" || arg == "--cycles"
                       || arg == "--editor-cycles") {
                // One editor opening is the least that makes sense, whereas 0 turns the other
                // sweeps off, the same as not naming them.
                if (! (whole = wholeIn(arg, value, arg == "--editor-cycles" ? 1 : 0, Defaults::kMaxCases)))
                    return false;
                (arg == "--fuzz-state"        ? options.fuzzStateCases
                 : arg == "--fuzz-file-cases" ? options.fuzzFileCases
                 : arg == "--cycles"          ? options.cycles
                                              : options.editorCycles) = *whole;
                options.editorCyclesGiven = options.editorCyclesGiven || arg == "--editor-cycles";
            } else if (arg == "--automate") options.automateSeconds = value;
            else if (arg == "--reactivate") options.reactivateSeconds = value;
            else if (arg == "--reactivate-rate") options.reactivateRate = value;
            else if (arg == "--set-processing") options.setProcessingSeconds = value;
            else if (arg == "--note-length") options.noteLength = value;
            else if (arg == "--demo-phrase") options.demoSeconds = value;
            else if (arg == "--rate") options.rate = value;
            else if (arg == "--length") options.length = value;
            else if (arg == "--editor") options.editorSeconds = value;
            else options.benchSeconds = value;
        } else if (arg.startsWith("--")) {
            error = "unknown option " + arg;
            return false;
        } else if (options.bundle.isEmpty()) {
            // The first word that is no option is the bundle and a second one is an error. main()
            // relies on this: it puts the first run's bundle in front of each later run's words,
            // so a bundle given there is refused.
            options.bundle = arg;
        } else {
            error = "more than one bundle given: " + arg;
            return false;
        }
    }

    if (options.bundle.isEmpty()) {
        error = "no bundle given";
        return false;
    }
    if (options.rate <= 0.0 || options.rate > Defaults::kMaxSampleRate
        || (options.reactivateRate && (*options.reactivateRate <= 0.0 || *options.reactivateRate > Defaults::kMaxSampleRate))) {
        error = "rate outside 0.." + juce::String(Defaults::kMaxSampleRate) + " Hz";
        return false;
    }
    // The other rate and block size describe a detour during the reactivation, so without a time
    // for it they would have no effect and are refused.
    if ((options.reactivateRate || options.reactivateBlock) && ! options.reactivateSeconds) {
        error = "--reactivate-rate and --reactivate-block need --reactivate";
        return false;
    }
    // 0 is allowed and means before the first block, as step() acts at the first block whose start
    // has reached the time.
    if (options.reactivateSeconds && (*options.reactivateSeconds < 0.0 || *options.reactivateSeconds > Defaults::kMaxSeconds)) {
        error = "--reactivate takes a time in 0.." + juce::String(Defaults::kMaxSeconds) + " s";
        return false;
    }
    if (options.setProcessingSeconds
        && (*options.setProcessingSeconds < 0.0 || *options.setProcessingSeconds > Defaults::kMaxSeconds)) {
        error = "--set-processing takes a time in 0.." + juce::String(Defaults::kMaxSeconds) + " s";
        return false;
    }
    // Keeps each length above 0 and at most 3600 s, the bound on which the int sample counts rest.
    const auto seconds = [](double value) { return value > 0.0 && value <= Defaults::kMaxSeconds; };
    if ((options.length && ! seconds(*options.length)) || ! seconds(options.benchSeconds)
        || ! seconds(options.noteLength) || (options.demoSeconds && ! seconds(*options.demoSeconds))
        || (options.automateSeconds && ! seconds(*options.automateSeconds))
        || (options.editorSeconds && (*options.editorSeconds < 0.0 || *options.editorSeconds > Defaults::kMaxSeconds))) {
        error = "lengths and seconds must be positive (the editor's may be 0) and at most "
            + juce::String(Defaults::kMaxSeconds);
        return false;
    }
    // Each editor option opens the editor; without --editor it stays open no longer than its work takes.
    if (! options.editorSeconds
        && (options.editorCyclesGiven || options.screenshot.isNotEmpty() || ! options.editorActions.empty()))
        options.editorSeconds = 0.0;
    // Compares two yes-or-no answers, so a file without cases, cases without a file, and a file
    // with 0 cases are all refused.
    if ((options.fuzzFileCases > 0) != options.fuzzFile.isNotEmpty()) {
        error = "--fuzz-file and --fuzz-file-cases go together";
        return false;
    }
    return true;
}

// Turns each note into a note-on and a note-off on channel 1 and sorts them by time, the order in
// which BlockRenderer takes them.
std::vector<TimedMessage> messagesOf(const std::vector<Note>& notes)
{
    std::vector<TimedMessage> messages;
    for (const auto& note : notes) {
        messages.push_back({note.start, juce::MidiMessage::noteOn(1, note.number, note.velocity)});
        messages.push_back({note.start + note.length, juce::MidiMessage::noteOff(1, note.number)});
    }
    // The sort must be stable. If a note ends at 1.0 s and the next in the list starts at 1.0 s,
    // the off was added first and stays first; the other way round, a repeated pitch would be cut
    // off at its start.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });
    return messages;
}

// Merges all tracks into one list sorted by time. Returns nothing, with the reason in error, when
// the file can't be opened or parsed; a file without playable events gives an empty list.
std::optional<std::vector<TimedMessage>> readMidiFile(const juce::File& file, juce::String& error)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom(stream)) {
        error = "cannot read MIDI file " + file.getFullPathName();
        return std::nullopt;
    }
    // Has to come before the loop: the conversion reads the tempo changes, which are meta events,
    // and the loop leaves those out. It also turns the time stamps into the seconds that the list
    // needs.
    midi.convertTimestampTicksToSeconds();
    std::vector<TimedMessage> messages;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack(t))
            if (! event->message.isMetaEvent() && ! event->message.isSysEx())
                messages.push_back({event->message.getTimeStamp(), event->message});
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });
    return messages;
}

// Relies on the sorted order, so the last entry is the latest; an empty list gives 0, and the
// render is then just the release tail.
double lastMessageTime(const std::vector<TimedMessage>& messages)
{
    return messages.empty() ? 0.0 : messages.back().seconds;
}

// Writes the buffer as a WAV of 32-bit floats, so samples beyond ±1 are kept. Every failure
// returns false with a text for the report; the header is completed when the writer is destroyed
// on return.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // createOutputStream appends to a file that exists, so an old one has to be removed first.
    file.deleteFile();
    auto stream = std::unique_ptr<juce::OutputStream>(file.createOutputStream());
    if (stream == nullptr) {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // The writer takes over the stream only if it is created. Until then the unique_ptr above
    // stays the owner, so the early return below does not leak it, and the release must come after
    // that test.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, (unsigned int) audio.getNumChannels(), Defaults::kWavBits, {}, 0));
    if (writer == nullptr) {
        error = "cannot create a WAV writer";
        return false;
    }
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples())) {
        error = "writing samples failed";
        return false;
    }
    return true;
}

// Separates the plug-in's own controls from those the wrapper adds. Apart from the bypass
// parameter it goes by name, so any parameter called "Program" or "MIDI CC ..." is left out of the
// engine counts, the random settings and the extremes.
bool isWrapperParameter(juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName(1024);
    return &parameter == plugin.getBypassParameter() || name == "Bypass" || name.startsWith("MIDI CC ")
        || name == "Program";
}

int countEngineParameters(juce::AudioPluginInstance& plugin)
{
    int count = 0;
    for (auto* parameter : plugin.getParameters())
        if (! isWrapperParameter(plugin, *parameter))
            ++count;
    return count;
}

// A key of digits alone is an index and never a name: "12" is parameter 12, or null when there are
// not that many. Any other key must equal the full name, and the first match wins.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& key)
{
    const auto& parameters = plugin.getParameters();
    // containsOnly is true for an empty text, so the second test keeps an empty key from being
    // read as index 0.
    if (key.containsOnly("0123456789") && key.isNotEmpty()) {
        const int index = key.getIntValue();
        return juce::isPositiveAndBelow(index, parameters.size()) ? parameters[index] : nullptr;
    }
    for (auto* parameter : parameters)
        if (parameter->getName(1024) == key)
            return parameter;
    return nullptr;
}

// Every engine parameter (not the wrapper's) set to `value()`, in parameter order.
void setEngineParameters(juce::AudioPluginInstance& plugin, const std::function<float()>& value)
{
    for (auto* parameter : plugin.getParameters())
        if (! isWrapperParameter(plugin, *parameter))
            parameter->setValue(value());
}

// Uses the same order and the same filter as setEngineParameters, so position p means the same
// parameter in the lists of two instances.
std::vector<float> engineParameterValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        if (! isWrapperParameter(plugin, *parameter))
            values.push_back(parameter->getValue());
    return values;
}

// The VST3 processor interface of an instance, queried from its component as JUCE's VST3 host
// does; null for other formats.
Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> vst3ProcessorOf(juce::AudioPluginInstance& plugin)
{
    // getExtensions calls the visit function that fits the instance's format before it returns.
    // For another format this one is never called and the pointer stays null.
    struct Finder : juce::ExtensionsVisitor {
        void visitVST3Client(const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IAudioProcessor* found = nullptr;
            // queryInterface already counts one reference for the caller. owned() takes that one
            // over without adding another, so the smart pointer releases it exactly once.
            if (component != nullptr
                && component->queryInterface(Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**>(&found))
                       == Steinberg::kResultOk)
                processor = Steinberg::owned(found);
        }
        Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    } finder;
    plugin.getExtensions(finder);
    return finder.processor;
}

// The latency a VST3 instance's processor gives now, read from the processor itself; none for
// other formats.
std::optional<int> processorLatency(juce::AudioPluginInstance& plugin)
{
    const auto processor = vst3ProcessorOf(plugin);
    if (processor == nullptr)
        return std::nullopt;
    // The processor gives an unsigned count; the cast and the lower limit of 0 bring it into the
    // form in which the instance's own figure is compared.
    return juce::jmax(0, (int) processor->getLatencySamples());
}

// Dispatches every message waiting on the message loop, without waiting for more.
void serveWaitingMessages()
{
    // The argument makes the call return false at once when nothing waits, which ends the loop;
    // messages that arrive while it runs are served too.
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
}

// Serves the message loop until `plugin` reports the latency its prepared processor gives,
// which reaches the instance through the plug-in's message thread and then the host's loop.
// False when it has not come within the guard.
bool serveUntilLatencyAnnounced(juce::AudioPluginInstance& plugin)
{
    const auto expected = processorLatency(plugin);
    // Another format has no processor to ask, so there is nothing to wait for and the latency
    // counts as announced.
    if (! expected)
        return true;
    const double guard = juce::Time::getMillisecondCounterHiRes() + Defaults::kLatencyAnnouncedGuardMs;
    // Returns without serving anything when the two figures agree already. Otherwise each turn
    // runs the loop for about 1 ms, because the change arrives as a message and would never be
    // seen by waiting alone.
    while (juce::jmax(0, plugin.getLatencySamples()) != *expected) {
        if (juce::Time::getMillisecondCounterHiRes() >= guard)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

// Feeds one instance block by block for an offline render of `seconds`: the
// messages at their sample positions, block sizes and automation by the plan.
// Two renderers may step in turn, for instances that play side by side.
class BlockRenderer {
public:
    // Makes the instance ready to play. The order matters: configure, prepare, serve the messages,
    // and only then read the latency, since it may reach the instance through the message loop.
    // The number of samples to skip is fixed from that reading, so a latency that changes later in
    // the render does not move it.
    BlockRenderer(juce::AudioPluginInstance& instance, std::vector<TimedMessage> toPlay, double sampleRate,
                  double seconds, const RenderPlan& renderPlan)
        : plugin(instance), messages(std::move(toPlay)), rate(sampleRate), plan(renderPlan),
          blockSizes(plan.randomBlocksSeed.value_or(0)), automation(plan.automationSeed),
          total((int) std::llround(seconds * rate)), outputs(plugin.getTotalNumOutputChannels())
    {
        // At least one channel, so that an instance without outputs still gives a valid, silent
        // result.
        result.audio.setSize(juce::jmax(1, outputs), total);
        result.audio.clear();
        // Set before the prepare, so that the instance is prepared for offline work.
        plugin.setNonRealtime(true);
        plugin.setPlayConfigDetails(plugin.getTotalNumInputChannels(), outputs, rate, plan.block);
        plugin.prepareToPlay(rate, plan.block);
        // The messages the prepare left waiting are served, as a host's loop runs between
        // activation and playback; then the loop until the latency has been announced.
        serveWaitingMessages();
        result.latencyAnnounced = serveUntilLatencyAnnounced(plugin);
        result.latency = juce::jmax(0, plugin.getLatencySamples());
        skipped = plan.compensateLatency ? result.latency : 0;
        // processBlock reads its inputs from the same buffer it writes its outputs to, so the
        // buffer needs the larger of the two channel counts.
        buffer.setSize(juce::jmax(1, juce::jmax(outputs, plugin.getTotalNumInputChannels())), plan.block);
        if (plan.automateSeconds)
            nextAutomation = 0;
        if (plan.reactivateSeconds)
            reactivateAt = (int) std::llround(*plan.reactivateSeconds * rate);
        if (plan.setProcessingSeconds) {
            setProcessingAt = (int) std::llround(*plan.setProcessingSeconds * rate);
            // Fetched once here rather than at the pause; the smart pointer keeps the interface
            // alive as long as the renderer. It is null for an instance that is not VST3.
            processor = vst3ProcessorOf(plugin);
        }
        if (plan.timing) {
            playHead.emplace(*plan.timing, rate);
            // Hands the instance a pointer into this object. The destructor must take it back,
            // because the instance outlives the renderer, and the copies deleted below would each
            // have claimed the same instance.
            plugin.setPlayHead(&*playHead);
        }
    }
    ~BlockRenderer()
    {
        if (playHead)
            plugin.setPlayHead(nullptr);
    }
    BlockRenderer(const BlockRenderer&) = delete;
    BlockRenderer& operator=(const BlockRenderer&) = delete;

    // position counts the samples fed to the instance. With a compensated latency of 256 and 48000
    // samples wanted, the render ends at 48256.
    bool done() const { return position >= total + skipped; }

    // Renders one block. Automation, reactivation and the setProcessing pair are applied between
    // blocks, at the first one that starts at or after their time: with blocks of 512, something
    // due at sample 1000 happens at 1024. MIDI messages keep their exact sample inside the block.
    void step()
    {
        int length = plan.block;
        if (plan.randomBlocksSeed)
            length = std::uniform_int_distribution<int>(1, plan.block)(blockSizes);
        // Cuts the last block to what is left, or the copy below would run past the result: 1000
        // samples in blocks of 512 are 512 and 488.
        length = juce::jmin(length, total + skipped - position);
        // At most one change per block, even if the interval is shorter than a block. The first
        // comes at sample 0, and the generator runs on from one change to the next, so a seed
        // fixes the whole sequence.
        if (nextAutomation && position >= *nextAutomation) {
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            setEngineParameters(plugin, [&] { return value(automation); });
            *nextAutomation += (int) std::llround(*plan.automateSeconds * rate);
        }
        // Cleared after its one use. A time at or past the end of the render is never reached, so
        // the instance is then not reactivated.
        if (reactivateAt && position >= *reactivateAt) {
            reactivate();
            reactivateAt.reset();
        }
        // Comes after the reactivation, so if both fall on the same block the processor is already
        // active and prepared again when it is paused.
        if (setProcessingAt && position >= *setProcessingAt) {
            pauseProcessing();
            setProcessingAt.reset();
        }
        midi.clear();
        // next only moves forward, which works because the messages are sorted. A message on the
        // sample just after this block waits for the next one, and one at or past the end of the
        // render is never sent.
        while (next < messages.size()) {
            const auto at = (int) std::llround(messages[next].seconds * rate);
            if (at >= position + length)
                break;
            // The offset counts from the block's start: at 48 kHz a message at 0.02 s is sample
            // 960, so in the block that starts at 512 it gets 448. A time before the block is
            // moved to its first sample.
            midi.addEvent(messages[next].message, juce::jmax(0, at - position));
            ++next;
        }
        // The last argument lets the buffer keep its memory, so changing sizes up to the prepared
        // block cause no new allocation. It is cleared because it still holds the output of the
        // block before, which the instance would take as input.
        buffer.setSize(buffer.getNumChannels(), length, false, false, true);
        buffer.clear();
        const auto started = std::chrono::steady_clock::now();
        {
            // Lives only for the processBlock call, so that the renderer's own heap use stays out
            // of the figures.
            const HeapCount heap(result);
            plugin.processBlock(buffer, midi);
        }
        result.elapsedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (playHead)
            playHead->advance(length);
        // The instance's first `skipped` samples are the latency a compensating host leaves out.
        const int from = juce::jmax(0, skipped - position);
        // With 700 samples to skip and blocks of 512, from is 700 in the first block and nothing
        // is copied; in the second it is 188, and the remaining 324 samples go to the start of the
        // result.
        if (from < length)
            for (int c = 0; c < outputs; ++c)
                result.audio.copyFrom(c, position + from - skipped, buffer, c, from, length - from);
        position += length;
    }

    // Ends the render and measures the kept audio. It moves the result out, so it may be called
    // only once, after the last step.
    RenderResult finish()
    {
        plugin.releaseResources();
        double sumSquares = 0.0;
        for (int c = 0; c < result.audio.getNumChannels(); ++c) {
            const float* data = result.audio.getReadPointer(c);
            for (int i = 0; i < total; ++i) {
                // A NaN or infinite sample is counted and then skipped, or a single one would
                // spoil the peak and the rms of the whole render.
                if (! std::isfinite(data[i])) {
                    ++result.nonFinite;
                    continue;
                }
                if (std::fpclassify(data[i]) == FP_SUBNORMAL)
                    ++result.subnormal;
                result.peak = juce::jmax(result.peak, std::abs(data[i]));
                sumSquares += (double) data[i] * data[i];
            }
        }
        // A render of no samples gives an rms of 0 instead of a division by zero.
        const auto count = (double) total * result.audio.getNumChannels();
        result.rms = count > 0 ? std::sqrt(sumSquares / count) : 0.0;
        return std::move(result);
    }

private:
    // What a host does around a rate or block-size change: release, prepare again (with a
    // detour of one silent block at the plan's other rate or block size when it names one).
    void reactivate()
    {
        // The instance is released before its configuration changes and before each new prepare.
        // The render's position does not move, so the notes go on where they were; the detour's
        // block is not part of the result, its time or its heap counts.
        plugin.releaseResources();
        if (plan.reactivateRate || plan.reactivateBlock) {
            // Whichever of the two was not given stays as in the render, so a detour may change
            // only the rate or only the block size.
            const double detour = plan.reactivateRate.value_or(rate);
            const int detourBlock = plan.reactivateBlock.value_or(plan.block);
            plugin.setPlayConfigDetails(plugin.getTotalNumInputChannels(), outputs, detour, detourBlock);
            plugin.prepareToPlay(detour, detourBlock);
            // A buffer of its own, because the detour's block may be larger than the one the
            // render uses.
            juce::AudioBuffer<float> detourBuffer(buffer.getNumChannels(), detourBlock);
            detourBuffer.clear();
            juce::MidiBuffer none;
            plugin.processBlock(detourBuffer, none);
            plugin.releaseResources();
            // Puts the render's own rate and block size back before the prepare below.
            plugin.setPlayConfigDetails(plugin.getTotalNumInputChannels(), outputs, rate, plan.block);
        }
        plugin.prepareToPlay(rate, plan.block);
    }

    // What a VST3 host that stops and restarts processing does between two blocks, on the thread
    // that renders them; the instance stays active and prepared.
    void pauseProcessing()
    {
        // Leaves the result without a pair. renderToFile refuses such an instance beforehand, so
        // that an empty pair in its report means the time was never reached.
        if (processor == nullptr)
            return;
        auto& pair = result.processingPair.emplace();
        // The position counts from the instance's first sample, those left out for latency
        // included.
        pair.sample = position;
        // Both calls count towards the same totals as the blocks, so an allocation in
        // setProcessing fails the "block-heap" check too.
        const HeapCount heap(result);
        pair.offAnswer = (int) processor->setProcessing(false);
        pair.onAnswer = (int) processor->setProcessing(true);
    }

    // Adds the heap calls of its lifetime on this thread to the render's counts.
    class HeapCount {
    public:
        explicit HeapCount(RenderResult& counted) : result(counted) {}
        // The body runs before the scope member is destroyed, so the counts are still there to be
        // read.
        ~HeapCount()
        {
            result.blockAllocations += scope.allocations();
            result.blockFrees += scope.deallocations();
        }
        HeapCount(const HeapCount&) = delete;
        HeapCount& operator=(const HeapCount&) = delete;

    private:
        RenderResult& result;
        Felu::Test::CountingAllocator::Scope scope;
    };

    // The constructor's initialisers run in the order of these declarations, not in the order they
    // are written: the generators need plan, total needs rate and outputs needs plugin. Moving a
    // member above one it depends on would read it before it is set.
    juce::AudioPluginInstance& plugin;
    const std::vector<TimedMessage> messages;
    const double rate;
    const RenderPlan plan;
    std::mt19937 blockSizes, automation;
    const int total, outputs;
    int skipped = 0;
    std::optional<int> nextAutomation;
    std::optional<int> reactivateAt;
    std::optional<int> setProcessingAt;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor; // for the setProcessing pair
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::size_t next = 0;
    int position = 0;
    RenderResult result;
    std::optional<HostPlayHead> playHead;
};

// Runs a whole render in one go. The instance is prepared at the start and released at the end, so
// it can be rendered again, with whatever state the first render left in it.
RenderResult render(juce::AudioPluginInstance& plugin, const std::vector<TimedMessage>& messages, double rate,
                    double seconds, const RenderPlan& plan)
{
    BlockRenderer renderer(plugin, messages, rate, seconds, plan);
    while (! renderer.done())
        renderer.step();
    return renderer.finish();
}

// How far two renders differ: the largest sample difference, and the first and
// last sample where it exceeds the tolerance (-1 when nowhere).
struct Difference {
    double largest = 0.0;
    int firstOver = -1, lastOver = -1;
};

// Compares sample by sample over all channels; firstOver is the earliest place in any of them.
// Buffers of different shape give an infinite largest difference, while firstOver and lastOver
// speak only of the samples both have.
Difference compareAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference difference;
    const int samples = juce::jmin(a.getNumSamples(), b.getNumSamples());
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        difference.largest = std::numeric_limits<double>::infinity();
    for (int c = 0; c < juce::jmin(a.getNumChannels(), b.getNumChannels()); ++c) {
        const float *x = a.getReadPointer(c), *y = b.getReadPointer(c);
        for (int i = 0; i < samples; ++i) {
            const double d = std::abs((double) x[i] - y[i]);
            // Written as "not within" because a comparison with NaN is false: this way a NaN in
            // either render counts as a difference. The same holds for the largest difference
            // below, where NaN is stored as infinity.
            if (! (d <= Defaults::kSameAudio)) {
                difference.firstOver = difference.firstOver < 0 ? i : juce::jmin(difference.firstOver, i);
                difference.lastOver = juce::jmax(difference.lastOver, i);
            }
            if (! (d <= difference.largest))
                difference.largest = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
        }
    }
    return difference;
}

// The host's state with the component's bytes replaced by `component`, the rest as
// JUCE's VST3 host writes it.
juce::MemoryBlock withComponentState(const juce::MemoryBlock& hostState, const std::string& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};
    if (auto* element = xml->getChildByName("IComponent")) {
        // Needed because addTextElement adds to the text already there. The encoding is JUCE's
        // own, which starts with the byte count, and componentStateOf reads the same form.
        element->deleteAllTextElements();
        element->addTextElement(juce::MemoryBlock(component.data(), component.size()).toBase64Encoding());
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    return state;
}

// The engine's state text inside the host's state: the chunk of the "FBCh" record,
// inflated when it is compressed. Empty when there is none.
juce::String engineStateOf(const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*>(state.getData());
    const auto size = (int) state.getSize();
    // Tries every offset, because other data may come before the record. Starting at 8 keeps the
    // record's start from falling before the buffer.
    for (int i = Defaults::kMagicOffset; i + 4 <= size; ++i) {
        if (std::memcmp(bytes + i, "FBCh", 4) != 0)
            continue;
        const int record = i - Defaults::kMagicOffset;
        // The four letters may also occur by chance, so the record's own mark must stand 8 bytes
        // earlier and the whole header must fit; otherwise the search goes on.
        if (std::memcmp(bytes + record, "CcnK", 4) != 0 || record + Defaults::kStateChunkHeaderBytes > size)
            continue;
        const auto* sizeBytes = reinterpret_cast<const unsigned char*>(bytes + record + Defaults::kChunkSizeOffset);
        // Big-endian: the bytes 00 00 01 2C give 300. The casts keep a high first byte from being
        // shifted into the sign of an int.
        const auto chunkSize = (int) (((juce::uint32) sizeBytes[0] << 24) | ((juce::uint32) sizeBytes[1] << 16)
                                      | ((juce::uint32) sizeBytes[2] << 8) | sizeBytes[3]);
        const int start = record + Defaults::kStateChunkHeaderBytes;
        // A length from 2^31 up turns negative in the cast and is refused here. Comparing with
        // size - start avoids the overflow that start + chunkSize could have.
        if (chunkSize <= 0 || chunkSize > size - start)
            continue;
        const juce::MemoryBlock chunk(bytes + start, (size_t) chunkSize);
        // An opening brace marks plain text; anything else is taken as a zlib stream. The length
        // is at least 1 here, so the byte exists.
        if (bytes[start] == '{')
            return chunk.toString();
        // Reads the chunk without copying it, so the chunk has to stay alive until the inflating
        // is done.
        juce::MemoryInputStream compressed(chunk, false);
        juce::GZIPDecompressorInputStream inflater(&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryOutputStream text;
        text.writeFromInputStream(inflater, Defaults::kMaxEngineStateBytes);
        return text.toString();
    }
    return {};
}

// The plug-in's own state inside JUCE's VST3 host state ("VC2!", a size, then XML
// whose "IComponent" element holds the component's bytes); other data unchanged.
juce::MemoryBlock componentStateOf(const juce::MemoryBlock& hostState)
{
    const auto size = hostState.getSize();
    // Data too short or without the mark is returned as it is. With the mark but without readable
    // XML or the element, the result is an empty block instead.
    if (size < 8 || std::memcmp(hostState.getData(), "VC2!", 4) != 0)
        return hostState;
    const auto* bytes = static_cast<const char*>(hostState.getData());
    const auto xml = juce::parseXML(juce::String::fromUTF8(bytes + 8, (int) size - 8));
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(element->getAllSubText().trim());
    return component;
}

// Looks for the four letters only, not for a valid record as engineStateOf does. Adding 4 to i,
// rather than subtracting it from the size, keeps a state shorter than 4 bytes from wrapping
// round.
bool hasStateRecord(const juce::MemoryBlock& state)
{
    const auto component = componentStateOf(state);
    for (size_t i = 0; i + 4 <= component.getSize(); ++i)
        if (std::memcmp(static_cast<const char*>(component.getData()) + i, "FBCh", 4) == 0)
            return true;
    return false;
}

// Carries out one run on one main instance and reports every result. Steps on the main instance
// see what earlier ones left in it; the comparisons that need a known start create fresh instances
// and set them up through configure().
class Host {
public:
    Host(Options opts, Report& out) : options(std::move(opts)), report(out) {}

    // The steps run in this fixed order whatever the order of the options. A loaded state comes
    // before the settings, so that --set changes the restored sound instead of being overwritten
    // by it. A failed check does not stop the steps after it, except when the plug-in can't be
    // loaded.
    int run()
    {
        if (! load())
            return finish();
        if (options.list)
            list();
        if (options.expectEngineParams)
            report.check("engine-parameter-count", countEngineParameters(*plugin) == *options.expectEngineParams,
                         juce::String(countEngineParameters(*plugin)) + " engine parameters, expected "
                             + juce::String(*options.expectEngineParams));
        if (options.loadState.isNotEmpty())
            loadState();
        // Printed in every run, so that a result with random choices can be repeated with the same
        // --seed.
        report.line("seed", {{"seed", juce::String((juce::int64) options.seed)}});
        if (hasSettings())
            configure(*plugin, true);
        // Before the state is written, so that what the editor's input changed is in it.
        if (options.editorSeconds)
            openEditor();
        if (options.roundTrip)
            roundTrip();
        if (options.engineStateOut.isNotEmpty())
            writeEngineState();
        if (options.saveState.isNotEmpty())
            saveState();
        if (options.fuzzStateCases > 0)
            fuzzState();
        if (options.stateTrailers)
            loadDamagedTrailers();
        if (options.fuzzFile.isNotEmpty())
            fuzzFile();
        if (options.pair)
            playPair();
        if (options.cycles > 0)
            cycleInstances();
        // Naming notes, an expectation or automation is enough for a render; without --render it
        // is measured and checked but no file is written.
        if (options.renderFile.isNotEmpty() || options.expectSilence || options.expectSound || options.note
            || options.phrase.isNotEmpty() || options.midiFile.isNotEmpty() || options.demoSeconds
            || options.automateSeconds)
            renderToFile();
        if (! options.compareBlocks.empty())
            compareBlocks();
        if (options.extremes)
            renderExtremes();
        if (options.bench)
            bench();
        return finish();
    }

private:
    int finish()
    {
        // Destroyed before the last record, so a plug-in that crashes while closing leaves the
        // output without its "done" line.
        plugin.reset();
        report.line("done", {{"failures", juce::String(report.failureCount())}});
        return report.failureCount() == 0 ? 0 : 1;
    }

    // Creates an instance of the first class in the bundle, so load() must have found the classes.
    // A failure is reported here, which is why the callers just stop on null. Buses and settings
    // are left to the caller.
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], options.rate, options.block, error);
        if (instance == nullptr)
            report.check("create", false, error);
        return instance;
    }

    bool load()
    {
        // A relative path counts from the working directory; getChildFile leaves an absolute one
        // as it is.
        const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(options.bundle);
        if (! report.check("bundle-exists", bundle.exists(), bundle.getFullPathName()))
            return false;
        format.findAllTypesForFile(types, bundle.getFullPathName());
        if (! report.check("classes", ! types.isEmpty(), juce::String(types.size()) + " classes in " + bundle.getFullPathName()))
            return false;
        for (const auto* type : types)
            report.line("class", {{"name", type->name},
                                  {"category", type->category},
                                  {"instrument", type->isInstrument ? "1" : "0"},
                                  {"inputs", juce::String(type->numInputChannels)},
                                  {"outputs", juce::String(type->numOutputChannels)},
                                  {"manufacturer", type->manufacturerName},
                                  {"version", type->version},
                                  {"uid", juce::String::toHexString(type->uniqueId)}});
        report.line("classes", {{"count", juce::String(types.size())}});
        plugin = createInstance();
        if (plugin == nullptr)
            return false;
        // The binary the bundle loaded: a render counts the heap calls made through its code.
        const juce::String binary = "/" + bundle.getFileNameWithoutExtension() + ".so";
        // Comes after the first instance has been created, since only then is the binary loaded
        // and can be found: for "Name.vst3" it looks for a path ending in "/Name.so". A failure is
        // reported, but the run goes on.
        const bool attributed = PluginHeapAttribution::install(binary.toStdString());
        report.check("heap-attribution", attributed, attributed ? binary : "no loaded binary ends with " + binary);
        plugin->enableAllBuses();
        report.line("instance", {{"name", plugin->getName()},
                                 {"inputs", juce::String(plugin->getTotalNumInputChannels())},
                                 {"outputs", juce::String(plugin->getTotalNumOutputChannels())},
                                 {"editor", plugin->hasEditor() ? "1" : "0"},
                                 {"programs", juce::String(plugin->getNumPrograms())}});
        return true;
    }

    void list()
    {
        const auto& parameters = plugin->getParameters();
        for (int i = 0; i < parameters.size(); ++i) {
            auto* parameter = parameters[i];
            // Only hosted parameters have an identifier; for any other kind the column stays
            // empty.
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            report.line("param", {{"index", juce::String(i)},
                                  {"id", hosted != nullptr ? hosted->getParameterID() : juce::String()},
                                  {"name", parameter->getName(1024)},
                                  {"value", juce::String(parameter->getValue(), 6)},
                                  {"default", juce::String(parameter->getDefaultValue(), 6)},
                                  {"text", parameter->getCurrentValueAsText()},
                                  {"automatable", parameter->isAutomatable() ? "1" : "0"},
                                  {"wrapper", isWrapperParameter(*plugin, *parameter) ? "1" : "0"}});
        }
        report.line("params", {{"total", juce::String(parameters.size())},
                               {"engine", juce::String(countEngineParameters(*plugin))}});
    }

    bool hasSettings() const { return ! options.sets.empty() || options.setAllValue || options.setAllRandom; }

    // One silent block, which carries a restored state to the processor.
    void preRoll(juce::AudioPluginInstance& instance)
    {
        // The length is one block of 512 samples expressed in seconds; the renderer multiplies by
        // the rate and rounds back to 512, so exactly one block runs. It goes through plan(), so
        // the run's tempo and automation apply here too.
        render(instance, {}, options.rate, (double) Defaults::kCarryBlock / options.rate, plan(Defaults::kCarryBlock));
    }

    // The --set and --set-all settings on `instance`, then a process call of no samples that
    // carries them to the processor, as a host flushes parameters: no time passes for the
    // instance, so that setting a parameter to the value it holds changes nothing that follows
    // (a modulator that runs free of the notes has not moved). Random values come from the
    // seed, so that every instance set up this way gets the same ones.
    void configure(juce::AudioPluginInstance& instance, bool print)
    {
        for (const auto& spec : options.sets) {
            // Splits at the last "=", because a name may contain one and a value can't: "A=B=0.5"
            // sets the parameter "A=B" to 0.5.
            const auto key = spec.upToLastOccurrenceOf("=", false, false);
            const auto valueText = spec.fromLastOccurrenceOf("=", false, false).trim();
            auto* parameter = spec.contains("=") ? findParameter(instance, key) : nullptr;
            const double value = valueText.getDoubleValue();
            // The character test is needed because text such as "abc" converts to 0, which would
            // pass the range test. It also refuses signs and exponents.
            const bool valid = parameter != nullptr && valueText.containsOnly("0123456789.") && value >= 0.0 && value <= 1.0;
            if (print && ! report.check("set-" + key, valid, "<index|name>=<0..1>: " + spec))
                continue;
            // Reached with an invalid setting only when nothing is printed; it is then skipped
            // without a second report, and the null parameter is not used.
            if (! valid)
                continue;
            parameter->setValue((float) value);
            if (print)
                report.line("set", {{"index", juce::String(parameter->getParameterIndex())},
                                    {"name", parameter->getName(1024)},
                                    {"value", juce::String(parameter->getValue(), 6)},
                                    {"text", parameter->getCurrentValueAsText()}});
        }
        // Comes after the single settings and overwrites them for engine parameters. If a value
        // and "random" were both given, the random values come last and stay.
        if (options.setAllValue)
            setEngineParameters(instance, [&] { return (float) *options.setAllValue; });
        if (options.setAllRandom)
            setEngineParameters(instance, randomValues(options.seed));
        if (print && (options.setAllValue || options.setAllRandom))
            report.line("set-all", {{"parameters", juce::String(countEngineParameters(instance))},
                                    {"value", options.setAllRandom ? juce::String("random")
                                                                   : juce::String(*options.setAllValue)}});
        // Runs even if nothing was set, so that all instances set up here have been prepared and
        // released the same number of times.
        flushParameters(instance);
    }

    void flushParameters(juce::AudioPluginInstance& instance)
    {
        const int channels = juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        instance.setNonRealtime(true);
        instance.setPlayConfigDetails(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(),
                                      options.rate, Defaults::kCarryBlock);
        // The block size only has to be valid for the prepare; the call itself gets a buffer of 0
        // samples.
        instance.prepareToPlay(options.rate, Defaults::kCarryBlock);
        juce::AudioBuffer<float> noSamples(juce::jmax(1, channels), 0);
        juce::MidiBuffer noEvents;
        instance.processBlock(noSamples, noEvents);
        // Releases the instance again, so that the render that follows prepares it from the
        // inactive state.
        instance.releaseResources();
    }

    static std::function<float()> randomValues(std::uint32_t seed)
    {
        // Shared, because a std::function may be copied: all copies then draw from one generator
        // and continue its sequence, where a generator held by value would start again in each
        // copy.
        auto random = std::make_shared<std::mt19937>(seed);
        return [random] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(*random); };
    }

    // The part of a plan that every render of the run has in common. Reactivation, the
    // setProcessing pair and latency compensation are left at their defaults here; renderToFile
    // alone adds them.
    RenderPlan plan(int block) const
    {
        RenderPlan renderPlan;
        renderPlan.block = block;
        renderPlan.automateSeconds = options.automateSeconds;
        renderPlan.automationSeed = options.seed;
        renderPlan.timing = options.timing;
        return renderPlan;
    }

    void saveState()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.saveState);
        const bool written = file.replaceWithData(state.getData(), state.getSize());
        report.line("state-saved", {{"file", file.getFullPathName()},
                                    {"bytes", juce::String((juce::int64) state.getSize())},
                                    {"fbch", hasStateRecord(state) ? "1" : "0"}});
        report.check("save-state", written && state.getSize() > 0, file.getFullPathName());
    }

    // Checks that the file could be read and is not empty. setStateInformation gives no answer, so
    // the record says that the bytes were handed over, not that the plug-in took them.
    void loadState()
    {
        juce::MemoryBlock state;
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.loadState);
        if (! report.check("load-state", file.loadFileAsData(state) && state.getSize() > 0, file.getFullPathName()))
            return;
        plugin->setStateInformation(state.getData(), (int) state.getSize());
        report.line("state-loaded", {{"file", file.getFullPathName()}, {"bytes", juce::String((juce::int64) state.getSize())}});
    }

    // Compares the full state as the host sees it, byte for byte, the wrapper's part included. The
    // fresh instance gets the state and nothing else, so anything the state fails to carry shows
    // as a difference.
    void roundTrip()
    {
        juce::MemoryBlock first, second;
        plugin->getStateInformation(first);
        auto fresh = createInstance();
        if (fresh == nullptr)
            return;
        fresh->setStateInformation(first.getData(), (int) first.getSize());
        fresh->getStateInformation(second);
        const bool same = first == second;
        report.line("round-trip", {{"bytes", juce::String((juce::int64) first.getSize())},
                                   {"bytes-back", juce::String((juce::int64) second.getSize())},
                                   {"identical", same ? "1" : "0"},
                                   {"fbch", hasStateRecord(first) ? "1" : "0"}});
        // Two empty states are equal as well, so the size has to be tested too.
        report.check("round-trip", same && first.getSize() > 0, "state bytes identical after a round trip");

        // The restored instance plays what this one plays.
        if (! options.roundTripPlay)
            return;
        double length = 0.0;
        const auto messages = messagesToPlay(length);
        if (! messages)
            return;
        // Both instances play after the same silent block: the restored one's carries its state
        // to the processor.
        preRoll(*fresh);
        preRoll(*plugin);
        const auto original = render(*plugin, *messages, options.rate, length, plan(options.block));
        const auto restored = render(*fresh, *messages, options.rate, length, plan(options.block));
        const auto difference = compareAudio(original.audio, restored.audio);
        report.line("round-trip-render", {{"samples", juce::String(original.audio.getNumSamples())},
                                          {"peak", juce::String(original.peak, 6)},
                                          {"max-diff", juce::String(difference.largest, 9)},
                                          {"first-over", juce::String(difference.firstOver)}});
        // The rendered comparison finds what equal bytes can hide, such as a value that is stored
        // correctly but not applied to the sound.
        report.check("round-trip-render", difference.firstOver < 0 && original.nonFinite == 0,
                     "the restored instance renders the same audio, max difference "
                         + juce::String(difference.largest, 9));
    }

    // Loads corrupted copies of the current state's component chunk, restoring the
    // good state between cases. A case is refused (nothing changes), read with
    // defaults (each engine parameter keeps its value or takes its default) or, for
    // flipped bits only, read with other in-range values; parameters stay in 0..1,
    // the instance keeps playing, and truncated or random chunks never change a
    // parameter to anything but its default.
    void fuzzState()
    {
        juce::MemoryBlock good;
        plugin->getStateInformation(good);
        const auto component = componentStateOf(good);
        const std::string bytes(static_cast<const char*>(component.getData()), component.getSize());
        // Kept as text beside the parameter values, since the engine's state may hold more than
        // the parameters show.
        const auto goodEngine = engineStateOf(component);
        // The values as the good state gives them (a parameter the engine does not
        // store reads back as it was), and the defaults a fresh instance has.
        plugin->setStateInformation(good.getData(), (int) good.getSize());
        const auto goodValues = engineParameterValues(*plugin);
        auto fresh = createInstance();
        if (fresh == nullptr)
            return;
        // Read before anything is loaded into the fresh instance, so these are the values a
        // refused or incomplete state may fall back to.
        const auto defaults = engineParameterValues(*fresh);
        fresh.reset();

        struct Tally {
            int cases = 0, unchanged = 0, defaults = 0, other = 0, outOfRange = 0, badRenders = 0, silent = 0;
        };
        Tally tallies[kMutationKinds];
        ByteMutator mutator(options.seed);
        // The first ten cases may allocate what the process then keeps. Starting the comparison at
        // case 10, for example in a sweep of 50, leaves growth that comes from the repeats.
        const int warmUp = juce::jmin(options.fuzzStateCases, Defaults::kWarmUpCases);
        ProcessStatus before;
        for (int i = 0; i < options.fuzzStateCases; ++i) {
            if (i == warmUp)
                before = ProcessStatus::read();
            const auto kind = ByteMutator::kindOf(i);
            const auto bad = withComponentState(good, mutator.mutate(bytes, kind));
            plugin->setStateInformation(bad.getData(), (int) bad.getSize());

            auto& tally = tallies[(int) kind];
            ++tally.cases;
            const auto values = engineParameterValues(*plugin);
            // All flags start from whether the number of parameters is still the same, except the
            // range one. The loop then clears a flag at the first value that breaks it. A NaN
            // fails both range comparisons and so counts as out of range.
            bool unchanged = values.size() == goodValues.size(), onlyDefaults = unchanged, inRange = true;
            for (std::size_t p = 0; p < values.size() && p < goodValues.size(); ++p) {
                inRange = inRange && values[p] >= 0.0f && values[p] <= 1.0f;
                unchanged = unchanged && values[p] == goodValues[p];
                onlyDefaults = onlyDefaults && (values[p] == goodValues[p] || values[p] == defaults[p]);
            }
            // Read before the render below, so that playing the note can't change what is
            // compared.
            juce::MemoryBlock after;
            plugin->getStateInformation(after);
            unchanged = unchanged && engineStateOf(componentStateOf(after)) == goodEngine;
            (unchanged ? tally.unchanged : onlyDefaults ? tally.defaults : tally.other) += 1;
            if (! inRange)
                ++tally.outOfRange;

            // The note lasts 0.1 s and the render 0.2 s, which leaves as long again for its
            // release.
            const auto played = render(*plugin, checkNote(), options.rate, 2.0 * Defaults::kCheckNoteSeconds,
                                       plan(options.block));
            if (played.nonFinite > 0 || played.subnormal > 0)
                ++tally.badRenders;
            if (played.peak <= Defaults::kAudibleLevel)
                ++tally.silent;
            // Each case starts from the good state; otherwise the damage of one case would be
            // counted against the next.
            plugin->setStateInformation(good.getData(), (int) good.getSize());
        }
        const auto after = ProcessStatus::read();

        for (int k = 0; k < kMutationKinds; ++k) {
            const auto kind = (Mutation) k;
            const auto& tally = tallies[k];
            const juce::String name = mutationName(kind);
            report.line("fuzz-state", {{"kind", name},
                                       {"cases", juce::String(tally.cases)},
                                       {"unchanged", juce::String(tally.unchanged)},
                                       {"defaults", juce::String(tally.defaults)},
                                       {"other", juce::String(tally.other)},
                                       {"out-of-range", juce::String(tally.outOfRange)},
                                       {"bad-renders", juce::String(tally.badRenders)},
                                       {"silent", juce::String(tally.silent)}});
            report.check("fuzz-state-" + name, tally.outOfRange == 0 && tally.badRenders == 0,
                         "parameters in 0..1 and finite output after every case");
            // Flipped bits can still form a valid state with other values, a volume of 0 among
            // them, so changed values and silence are accepted for that kind. The other kinds must
            // end in the good values or the defaults, and must be heard.
            if (kind != Mutation::FlipBits)
                report.check("fuzz-state-" + name + "-refused", tally.other == 0 && tally.silent == 0,
                             "nothing but defaults changed, and the instance still plays");
        }
        report.line("fuzz-state-process", statusFields(before, after));
        juce::MemoryBlock restored;
        plugin->getStateInformation(restored);
        report.check("fuzz-state-restored", engineStateOf(componentStateOf(restored)) == goodEngine,
                     "the good state loads back after the corrupted ones");
    }

    // The state's component chunk with the size field of its wrapper trailer (8 zero bytes,
    // the wrapper's private data, its size as 8 little-endian bytes, the trailer text) set to
    // each of a table of values, and with the text cut short. Each case starts from the
    // state of a fresh instance; it must load the intact state or leave that one.
    void loadDamagedTrailers()
    {
        juce::MemoryBlock good, initial;
        plugin->getStateInformation(good);
        if (auto fresh = createInstance())
            fresh->getStateInformation(initial);
        const auto component = componentStateOf(good);
        const std::string bytes(static_cast<const char*>(component.getData()), component.getSize());
        const std::string trailerText = Defaults::kWrapperTrailerText;
        const auto length = (std::uint64_t) bytes.size();
        // The length is tested first, because the subtraction in the second part would wrap round
        // for a chunk shorter than the text.
        const bool hasTrailer = length >= trailerText.size() + sizeof(std::uint64_t)
                                && bytes.compare(bytes.size() - trailerText.size(), trailerText.size(), trailerText) == 0;
        if (! report.check("state-trailer-found", hasTrailer, "the state ends with the wrapper's trailer"))
            return;
        const auto goodEngine = engineStateOf(component);
        const auto initialEngine = engineStateOf(componentStateOf(initial));
        // If the two states had the same text, the outcome of a case could not tell "loaded" from
        // "unchanged".
        report.check("state-trailer-distinct", goodEngine != initialEngine, "the state differs from a fresh one");

        struct Case {
            juce::String name;
            std::string chunk;
        };
        std::vector<Case> cases;
        // The size field stands right before the text. In a chunk of 1000 bytes the 15 letters
        // start at 985 and the 8 bytes of the field at 977.
        const auto sizeAt = bytes.size() - trailerText.size() - sizeof(std::uint64_t);
        // Values around the limits a reader may get wrong: nothing, just below, at and above the
        // chunk's length, the sign bit of 32 and of 64 bits, a value that becomes 5 when cut to 32
        // bits, and all bits set, which is -1 when read as signed.
        const std::uint64_t sizes[] = {0, 1, length - 1, length, length + 1, std::uint64_t(1) << 31,
                                       (std::uint64_t(1) << 32) + 5, std::uint64_t(1) << 63, ~std::uint64_t(0)};
        for (const auto size : sizes) {
            auto chunk = bytes;
            // Lowest byte first: 300, which is 0x12C, is written as 2C 01 and six zero bytes.
            for (std::size_t b = 0; b < sizeof(size); ++b)
                chunk[sizeAt + b] = (char) ((size >> (8 * b)) & 0xff);
            cases.push_back({"size=" + juce::String((juce::uint64) size), chunk});
        }
        // The size field is untouched in this case; only the last 5 letters are missing.
        cases.push_back({"text-cut-short", bytes.substr(0, bytes.size() - Defaults::kTrailerTextCut)});

        for (const auto& c : cases) {
            // Back to the state of a fresh instance first, so that a chunk which changes nothing
            // can be told from one that loads.
            plugin->setStateInformation(initial.getData(), (int) initial.getSize());
            // Written and flushed before the load, so that if the plug-in crashes the last line on
            // standard error names the case.
            std::fprintf(stderr, "[state-trailer] %s\n", c.name.toRawUTF8());
            std::fflush(stderr);
            const auto damaged = withComponentState(good, c.chunk);
            plugin->setStateInformation(damaged.getData(), (int) damaged.getSize());
            juce::MemoryBlock after;
            plugin->getStateInformation(after);
            const auto engine = engineStateOf(componentStateOf(after));
            const auto played = render(*plugin, checkNote(), options.rate, 2.0 * Defaults::kCheckNoteSeconds,
                                       plan(options.block));
            report.line("state-trailer", {{"case", c.name},
                                          {"outcome", engine == goodEngine      ? "loaded"
                                                      : engine == initialEngine ? "unchanged"
                                                                                : "other"},
                                          {"peak", juce::String(played.peak, 6)},
                                          {"non-finite", juce::String(played.nonFinite)}});
        }
        std::fprintf(stderr, "[state-trailer] end\n");
        std::fflush(stderr);
    }

    // Writes corrupted copies of a content file, opening a fresh instance on each
    // (the engine reads its content when an instance opens) and playing a note.
    // The file is restored afterwards.
    void fuzzFile()
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.fuzzFile);
        // Only a copy of the content may be corrupted: a crash before the restore must never
        // leave the user's own data folder damaged.
        const auto dataDir = juce::SystemStats::getEnvironmentVariable(kDataDirVariable, {});
        // A relative folder in the variable counts from the working directory. With the variable
        // unset the check fails and nothing is written.
        if (! report.check("fuzz-file-in-data-copy",
                           dataDir.isNotEmpty() && file.isAChildOf(juce::File::getCurrentWorkingDirectory().getChildFile(dataDir)),
                           juce::String("the file must lie inside $") + kDataDirVariable + " (a copy of the content)"))
            return;
        juce::MemoryBlock original;
        // The content is held in memory from here on; it is both the source of each damaged copy
        // and what is written back at the end.
        if (! report.check("fuzz-file", file.loadFileAsData(original), file.getFullPathName()))
            return;
        const std::string bytes(static_cast<const char*>(original.getData()), original.getSize());
        ByteMutator mutator(options.seed);
        int created = 0, badRenders = 0, silent = 0, withEngineParameters = 0;
        const int warmUp = juce::jmin(options.fuzzFileCases, Defaults::kWarmUpCases);
        ProcessStatus before;
        for (int i = 0; i < options.fuzzFileCases; ++i) {
            if (i == warmUp)
                before = ProcessStatus::read();
            const auto bad = mutator.mutate(bytes, ByteMutator::kindOf(i));
            // Must come before the instance is created, since the content is read when an instance
            // opens.
            file.replaceWithData(bad.data(), bad.size());
            auto instance = createInstance();
            // Goes on instead of returning, so that the loop always reaches the restore. The
            // failure is already reported, and the count of created instances will fall short of
            // the cases.
            if (instance == nullptr)
                continue;
            ++created;
            instance->enableAllBuses();
            if (countEngineParameters(*instance) > 0)
                ++withEngineParameters;
            const auto played = render(*instance, checkNote(), options.rate, 2.0 * Defaults::kCheckNoteSeconds,
                                       plan(options.block));
            if (played.nonFinite > 0 || played.subnormal > 0)
                ++badRenders;
            if (played.peak <= Defaults::kAudibleLevel)
                ++silent;
            instance.reset();
            // Serves the message loop briefly after the instance is gone, so that work it left
            // queued is finished before the next case.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        const auto after = ProcessStatus::read();
        // Restored before the reports and the check, as soon as the last case is over.
        file.replaceWithData(original.getData(), original.getSize());
        report.line("fuzz-file", {{"file", file.getFileName()},
                                  {"cases", juce::String(options.fuzzFileCases)},
                                  {"created", juce::String(created)},
                                  {"engine-parameters", juce::String(withEngineParameters)},
                                  {"bad-renders", juce::String(badRenders)},
                                  {"silent", juce::String(silent)}});
        report.line("fuzz-file-process", statusFields(before, after));
        // Silence does not fail here and is only counted, because content that can't be read may
        // leave nothing to play.
        report.check("fuzz-file", created == options.fuzzFileCases && badRenders == 0,
                     "every corrupted content opens an instance that renders finite output");
    }

    // This instance and a second one with random settings (from the next seed)
    // render in turn, block by block; each must match a lone instance set up alike.
    void playPair()
    {
        double length = 0.0;
        const auto messages = messagesToPlay(length);
        if (! messages)
            return;
        // Used for the instance in the pair and for its lone counterpart, so both have the same
        // settings and the same silent block behind them before the notes.
        auto setUpOther = [&](juce::AudioPluginInstance& instance) {
            // The next seed, because with "--set-all random" the first instance has the values of
            // this one and both would play the same.
            setEngineParameters(instance, randomValues(options.seed + 1));
            preRoll(instance);
        };
        auto first = createInstance(), second = createInstance();
        if (first == nullptr || second == nullptr)
            return;
        configure(*first, false);
        setUpOther(*second);
        RenderResult together[2];
        {
            // The braces matter: the renderers have to be destroyed before the instances are, as
            // their destructors still call the instance to take the play head away.
            BlockRenderer a(*first, *messages, options.rate, length, plan(options.block));
            BlockRenderer b(*second, *messages, options.rate, length, plan(options.block));
            while (! a.done() || ! b.done()) {
                if (! a.done())
                    a.step();
                if (! b.done())
                    b.step();
            }
            together[0] = a.finish();
            together[1] = b.finish();
        }
        // Both are destroyed before the lone renders, so neither of them plays a part in those.
        first.reset();
        second.reset();
        for (int which = 0; which < 2; ++which) {
            auto alone = createInstance();
            if (alone == nullptr)
                return;
            if (which == 0)
                configure(*alone, false);
            else
                setUpOther(*alone);
            const auto result = render(*alone, *messages, options.rate, length, plan(options.block));
            const auto difference = compareAudio(together[which].audio, result.audio);
            report.line("pair", {{"instance", juce::String(which + 1)},
                                 {"peak", juce::String(result.peak, 6)},
                                 {"max-diff", juce::String(difference.largest, 9)},
                                 {"first-over", juce::String(difference.firstOver)}});
            report.check("pair-" + juce::String(which + 1), difference.firstOver < 0 && result.nonFinite == 0,
                         "renders alongside another instance what it renders alone");
        }
        const auto difference = compareAudio(together[0].audio, together[1].audio);
        // If both settings sounded alike, an instance that played with the other's data would pass
        // the checks above.
        report.check("pair-differ", difference.firstOver >= 0, "the two settings give different audio");
    }

    // Creates, plays and destroys an instance `cycles` times; one record per round
    // with the process's resident memory and thread count after the instance is gone.
    void cycleInstances()
    {
        for (int i = 0; i < options.cycles; ++i) {
            auto instance = createInstance();
            if (instance == nullptr)
                return;
            instance->enableAllBuses();
            const auto played = render(*instance, checkNote(), options.rate, 2.0 * Defaults::kCheckNoteSeconds,
                                       plan(options.block));
            // Destroyed, and the loop served, before the process is read, so that the figures show
            // what is left after the instance and not what it uses.
            instance.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            const auto status = ProcessStatus::read();
            report.line("cycle", {{"index", juce::String(i)},
                                  {"peak", juce::String(played.peak, 6)},
                                  {"nonfinite", juce::String(played.nonFinite)},
                                  {"rss-kb", juce::String((juce::int64) status.residentKb)},
                                  {"threads", juce::String(status.threads)}});
            report.check("cycle-plays", played.nonFinite == 0 && played.peak > Defaults::kAudibleLevel,
                         "round " + juce::String(i));
        }
    }

    // Renders the messages at --block and at every listed block size, each on a
    // fresh instance set up alike, and compares each with the first.
    void compareBlocks()
    {
        double length = 0.0;
        const auto messages = messagesToPlay(length);
        if (! messages)
            return;
        std::optional<RenderResult> reference;
        // The size given with --block comes first and so becomes the reference; the listed sizes
        // follow in the order given.
        std::vector<int> sizes = {options.block};
        sizes.insert(sizes.end(), options.compareBlocks.begin(), options.compareBlocks.end());
        for (const int size : sizes) {
            auto instance = createInstance();
            if (instance == nullptr)
                return;
            instance->enableAllBuses();
            configure(*instance, false);
            // For random sizes the instance is prepared for 4096 samples and the blocks are drawn
            // from 1 to that. The seed makes the same sequence of sizes come back in the next run.
            auto renderPlan = plan(size > 0 ? size : Defaults::kMaxRandomBlock);
            if (size == 0)
                renderPlan.randomBlocksSeed = options.seed;
            auto result = render(*instance, *messages, options.rate, length, renderPlan);
            // The reference has nothing to be compared with, so its record shows a difference of 0
            // and -1 for both positions.
            const auto difference = reference ? compareAudio(reference->audio, result.audio) : Difference{};
            const juce::String name = size > 0 ? juce::String(size) : juce::String("random");
            report.line("block-compare", {{"block", name},
                                          {"rate", juce::String(options.rate)},
                                          {"samples", juce::String(result.audio.getNumSamples())},
                                          {"peak", juce::String(result.peak, 6)},
                                          {"rms", juce::String(result.rms, 6)},
                                          {"nonfinite", juce::String(result.nonFinite)},
                                          {"subnormal", juce::String(result.subnormal)},
                                          {"max-diff", juce::String(difference.largest, 9)},
                                          {"first-over", juce::String(difference.firstOver)},
                                          {"last-over", juce::String(difference.lastOver)}});
            // Judges each render by itself. How far it is from the reference is printed for the
            // reader and decides nothing here.
            report.check("block-" + name + "-clean", result.nonFinite == 0 && result.subnormal == 0,
                         "no non-finite or subnormal samples at " + juce::String(options.rate) + " Hz");
            // Moves the audio away, so it has to stay after the last use of the result.
            if (! reference)
                reference = std::move(result);
        }
    }

    // For each engine parameter asked for: the messages rendered with it at 0 and at 1, each
    // on a fresh instance set up alike, and how far the two renders differ.
    void renderExtremes()
    {
        double length = 0.0;
        const auto messages = messagesToPlay(length);
        if (! messages)
            return;
        // Two renders with nothing changed: what differs between fresh instances anyway (a
        // noise source, a free-running modulator).
        std::optional<RenderResult> same[2];
        // The first of these two renders is kept for the whole sweep: each parameter's ends are
        // also compared with it.
        for (auto& result : same) {
            auto instance = createInstance();
            if (instance == nullptr)
                return;
            instance->enableAllBuses();
            configure(*instance, false);
            result = render(*instance, *messages, options.rate, length, plan(options.block));
        }
        // The yardstick for the records that follow: a parameter whose difference is no larger
        // than this has shown no effect of its own.
        report.line("extremes-baseline", {{"max-diff", juce::String(compareAudio(same[0]->audio, same[1]->audio).largest, 9)}});
        int found = 0;
        // Names and indexes come from the main instance; the index then finds the same parameter
        // in each fresh one.
        for (auto* parameter : plugin->getParameters()) {
            const juce::String name = parameter->getName(1024);
            if (isWrapperParameter(*plugin, *parameter)
                || (! options.extremes->isEmpty() && ! options.extremes->contains(name)))
                continue;
            ++found;
            std::optional<RenderResult> ends[2];
            for (int end = 0; end < 2; ++end) {
                auto instance = createInstance();
                if (instance == nullptr)
                    return;
                instance->enableAllBuses();
                configure(*instance, false);
                // Set after configure(), so the end value wins over --set and --set-all. It is not
                // flushed and reaches the processor with the render's first block.
                instance->getParameters()[parameter->getParameterIndex()]->setValue((float) end);
                ends[end] = render(*instance, *messages, options.rate, length, plan(options.block));
            }
            const auto difference = compareAudio(ends[0]->audio, ends[1]->audio);
            // How far the end further from the preset as saved sounds from it: a control whose two
            // ends sound alike (a pan that silences either side) is still heard against it.
            const double fromSaved = juce::jmax(compareAudio(ends[0]->audio, same[0]->audio).largest,
                                                compareAudio(ends[1]->audio, same[0]->audio).largest);
            report.line("extremes", {{"index", juce::String(parameter->getParameterIndex())},
                                     {"name", name},
                                     {"min-peak", juce::String(ends[0]->peak, 6)},
                                     {"max-peak", juce::String(ends[1]->peak, 6)},
                                     {"max-diff", juce::String(difference.largest, 9)},
                                     {"saved-diff", juce::String(fromSaved, 9)},
                                     {"nonfinite", juce::String(ends[0]->nonFinite + ends[1]->nonFinite)}});
        }
        // Each name in the list has to match one parameter: with one right name and one misspelt,
        // found is 1 and the list has 2, so the check fails.
        report.check("extremes-found", found > 0 && (options.extremes->isEmpty() || found == options.extremes->size()),
                     juce::String(found) + " engine parameters rendered at both ends");
    }

    std::vector<TimedMessage> checkNote() const
    {
        return messagesOf({Note{Defaults::kNote, 0.0, Defaults::kCheckNoteSeconds, NoteListDefaults::kVelocity}});
    }

    static Report::Fields statusFields(const ProcessStatus& before, const ProcessStatus& after)
    {
        return {{"rss-kb-before", juce::String((juce::int64) before.residentKb)},
                {"rss-kb-after", juce::String((juce::int64) after.residentKb)},
                {"threads-before", juce::String(before.threads)},
                {"threads-after", juce::String(after.threads)}};
    }

    void writeEngineState()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        const auto text = engineStateOf(componentStateOf(state));
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.engineStateOut);
        // A state without a readable record gives an empty text. Then no file is written and the
        // check fails, instead of leaving an empty file that looks like a result.
        const bool written = text.isNotEmpty() && file.replaceWithText(text);
        report.line("engine-state", {{"file", file.getFullPathName()}, {"chars", juce::String(text.length())}});
        report.check("engine-state", written, "the chunk of the state's \"FBCh\" record");
    }

    void openEditor()
    {
        EditorPlan editorPlan;
        // Has a value even without --editor, because parseOptions sets it to 0 when another editor
        // option was given.
        editorPlan.seconds = *options.editorSeconds;
        editorPlan.openings = options.editorCycles;
        editorPlan.reportCycles = options.editorCyclesGiven;
        editorPlan.screenshotFile = options.screenshot;
        editorPlan.actions = options.editorActions;
        EditorSession(*plugin, report).run(editorPlan);
    }

    // Chooses what to play: a MIDI file before a phrase, a phrase before the demo, and otherwise a
    // single note. Sets the length as well. An empty result means that the reason is already
    // reported, so callers just return.
    std::optional<std::vector<TimedMessage>> messagesToPlay(double& length)
    {
        std::vector<TimedMessage> messages;
        juce::String error;
        if (options.midiFile.isNotEmpty()) {
            auto read = readMidiFile(juce::File::getCurrentWorkingDirectory().getChildFile(options.midiFile), error);
            if (! report.check("midi-file", read.has_value(), error))
                return std::nullopt;
            messages = std::move(*read);
        } else if (options.phrase.isNotEmpty()) {
            std::string reason;
            auto notes = parsePhrase(options.phrase.toStdString(), reason);
            if (! report.check("phrase", notes.has_value(), reason))
                return std::nullopt;
            messages = messagesOf(*notes);
        } else if (options.demoSeconds) {
            messages = messagesOf(demoPhrase(*options.demoSeconds));
        } else {
            // Without any option this is note 60 for 1 s, and with the tail the render lasts 2 s,
            // or 96000 samples at 48 kHz.
            const Note note{options.note.value_or(Defaults::kNote), 0.0, options.noteLength,
                            NoteListDefaults::kVelocity};
            messages = messagesOf({note});
        }
        // A given --length wins even if it ends before the last note does; the messages after it
        // are then never sent.
        length = options.length.value_or(lastMessageTime(messages) + Defaults::kReleaseTail);
        // A MIDI file or a phrase can run longer than any option allows, so the sum is tested
        // here, before the renderer turns it into an int.
        if (! report.check("render-length", length <= Defaults::kMaxSeconds,
                           juce::String(length) + " s, at most " + juce::String(Defaults::kMaxSeconds)))
            return std::nullopt;
        return messages;
    }

    void renderToFile()
    {
        double length = 0.0;
        const auto messages = messagesToPlay(length);
        if (! messages)
            return;
        RenderPlan renderPlan = plan(options.block);
        // These fields belong to this render alone, so the sweeps and the bench are never
        // interrupted or shifted by them.
        renderPlan.compensateLatency = options.compensateLatency;
        renderPlan.reactivateSeconds = options.reactivateSeconds;
        renderPlan.reactivateRate = options.reactivateRate;
        renderPlan.reactivateBlock = options.reactivateBlock;
        renderPlan.setProcessingSeconds = options.setProcessingSeconds;
        // Tested before the render, because without the interface the renderer skips the pair, and
        // the report would then wrongly say that the render ended too early.
        if (renderPlan.setProcessingSeconds) {
            const bool vst3 = vst3ProcessorOf(*plugin) != nullptr;
            if (! report.check("set-processing-vst3", vst3,
                               vst3 ? "the IAudioProcessor of the instance's IComponent"
                                    : "not a VST3 instance: no IAudioProcessor to call setProcessing on"))
                return;
        }
        const auto result = render(*plugin, *messages, options.rate, length, renderPlan);
        juce::String file;
        if (options.renderFile.isNotEmpty()) {
            const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(options.renderFile);
            juce::String error;
            report.check("wav-written", writeWav(out, result.audio, options.rate, error), error);
            file = out.getFullPathName();
        }
        report.line("render", {{"file", file},
                               {"channels", juce::String(result.audio.getNumChannels())},
                               {"rate", juce::String(options.rate)},
                               {"samples", juce::String(result.audio.getNumSamples())},
                               {"notes", juce::String((int) messages->size() / 2)},
                               {"peak", juce::String(result.peak, 6)},
                               {"rms", juce::String(result.rms, 6)},
                               {"nonfinite", juce::String(result.nonFinite)},
                               {"subnormal", juce::String(result.subnormal)},
                               {"block-allocations", juce::String((juce::int64) result.blockAllocations)},
                               {"block-frees", juce::String((juce::int64) result.blockFrees)},
                               {"latency", juce::String(result.latency)},
                               {"compensated", renderPlan.compensateLatency ? "1" : "0"},
                               {"tempo", options.timing ? options.timing->tempoText() : juce::String("none")},
                               {"transport", ! options.timing ? "none" : options.timing->playing ? "play" : "stop"}});
        if (renderPlan.setProcessingSeconds)
            reportProcessingPair(result, *renderPlan.setProcessingSeconds);
        // Fails when the wait at the start of the render ran out, which means the host would
        // compensate by a wrong latency.
        report.check("latency-announced", result.latencyAnnounced,
                     "the instance reports " + juce::String(result.latency) + " samples, its processor "
                         + juce::String(processorLatency(*plugin).value_or(result.latency)));
        // A single heap call fails the run. Memory calls can block for an unknown time, which an
        // audio thread can't afford.
        report.check("block-heap", result.blockAllocations == 0 && result.blockFrees == 0,
                     juce::String((juce::int64) result.blockAllocations) + " allocations and "
                         + juce::String((juce::int64) result.blockFrees) + " frees in the plug-in's blocks");
        report.check("finite-output", result.nonFinite == 0, juce::String(result.nonFinite) + " non-finite samples");
        report.check("no-subnormal-output", result.subnormal == 0, juce::String(result.subnormal) + " subnormal samples");
        // Silence means exactly 0 in every finite sample, while the sound check below needs a peak
        // above 0.0001; a very faint hum fails both.
        if (options.expectSilence)
            report.check("silence", result.peak == 0.0f, "peak " + juce::String(result.peak, 6));
        if (options.expectSound)
            report.check("sound", result.peak > Defaults::kAudibleLevel, "peak " + juce::String(result.peak, 6));
    }

    // The record of a render's setProcessing pair, and its check: both calls answered kResultOk,
    // at a block boundary the render reached.
    void reportProcessingPair(const RenderResult& result, double seconds)
    {
        const auto& pair = result.processingPair;
        if (pair)
            report.line("set-processing", {{"seconds", juce::String(seconds)},
                                           {"sample", juce::String(pair->sample)},
                                           {"off", juce::String(pair->offAnswer)},
                                           {"on", juce::String(pair->onAnswer)}});
        // No pair means the time never came: in a render of 2 s at 48 kHz, a pause asked for at 3
        // s would be due at sample 144000, but the render ends at 96000.
        report.check("set-processing",
                     pair && pair->offAnswer == Steinberg::kResultOk && pair->onAnswer == Steinberg::kResultOk,
                     pair ? "setProcessing(false) answered " + juce::String(pair->offAnswer) + ", (true) "
                                + juce::String(pair->onAnswer)
                          : "the render of " + juce::String(result.audio.getNumSamples()) + " samples ended before "
                                + juce::String(seconds) + " s");
    }

    // Plays the demo phrase on the main instance with the settings and state it has by now. The
    // length is exactly the bench time, without a release tail, so that the factor compares like
    // with like.
    void bench()
    {
        const auto messages = messagesOf(demoPhrase(options.benchSeconds));
        const auto result = render(*plugin, messages, options.rate, options.benchSeconds, plan(options.block));
        // Audio seconds per second of work: 60 s rendered in 1.5 s give 40, and anything below 1
        // is too slow to play live. The test avoids dividing by a time too short to measure.
        const double factor = result.elapsedSeconds > 0.0 ? options.benchSeconds / result.elapsedSeconds : 0.0;
        report.line("bench", {{"seconds", juce::String(options.benchSeconds)},
                              {"rate", juce::String(options.rate)},
                              {"block", juce::String(options.block)},
                              {"notes", juce::String((int) messages.size() / 2)},
                              {"elapsed", juce::String(result.elapsedSeconds, 4)},
                              {"realtime-factor", juce::String(factor, 2)},
                              {"peak", juce::String(result.peak, 6)}});
        report.check("bench-finite", result.nonFinite == 0);
    }

    Options options;
    Report& report;
    // Members are destroyed from the last to the first, so the plug-in goes before the format that
    // created it. Keep plugin below it.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// The command line cut at each "--then" into the words of each run's options.
std::vector<std::vector<std::string>> runWords(int argc, char** argv)
{
    // Starts with one empty run, so a command line without "--then" gives exactly one. The cut
    // comes before any option is read, so the word can't be used as an option's value.
    std::vector<std::vector<std::string>> runs(1);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == kThen)
            runs.emplace_back();
        else
            runs.back().push_back(argv[i]);
    }
    return runs;
}

// Reads one run's words as parseOptions reads a command line.
bool parseRun(const char* program, std::vector<std::string> words, Options& options, juce::String& error)
{
    // Builds an argument list like main's. The first entry only fills the place of the program
    // name, which parseOptions skips and never writes to. The others point into words, which was
    // taken by value and lives until the call returns.
    std::vector<char*> arguments {const_cast<char*>(program)};
    for (auto& word : words)
        arguments.push_back(word.data());
    return parseOptions((int) arguments.size(), arguments.data(), options, error);
}

} // namespace FeluHost

// Reads the options of all runs, then plays them one after another in this process. Returns 0 when
// every check passed, 1 when a run had a failed check and 2 when the command line was wrong.
int main(int argc, char** argv)
{
    // Looked for in all words before anything is parsed, so asking for help works even beside a
    // mistake or without a bundle.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << FeluHost::kUsage;
            return 0;
        }
    }

    // Every run's options are read before the first run starts: a mistake in any stops them all.
    // The runs after the first play the first run's bundle.
    std::vector<FeluHost::Options> runs;
    for (auto& words : FeluHost::runWords(argc, argv)) {
        // Put in front, so that parseOptions takes it as the run's bundle. The first run was
        // parsed without error, so its bundle is known and not empty.
        if (! runs.empty())
            words.insert(words.begin(), runs.front().bundle.toStdString());
        FeluHost::Options options;
        juce::String error;
        if (! FeluHost::parseRun(argv[0], std::move(words), options, error)) {
            std::cerr << "felu-host: " << error << "\n" << FeluHost::kUsage;
            return 2;
        }
        runs.push_back(std::move(options));
    }

    // Before JUCE opens a display.
    Felu::Platform::prepareX11ForHostProcess();

    int result = 0;
    {
        // Has to outlive every instance and window, so it stands outside the loop; the braces end
        // it before main returns.
        juce::ScopedJuceInitialiser_GUI gui;
        for (std::size_t index = 0; index < runs.size(); ++index) {
            // A new report for each run, so that one run's failures do not count in the next one's
            // "done" record.
            FeluHost::Report report;
            if (runs.size() > 1)
                report.line("run", {{"index", juce::String((int) index)}});
            // The host is a temporary and is gone at the end of this statement, with its instance,
            // before the next run begins. The options are moved because each run is played once.
            const int status = FeluHost::Host(std::move(runs[index]), report).run();
            // Keeps the first failure as the exit code, while the later runs are still played.
            if (result == 0)
                result = status;
        }
    }
    return result;
}
