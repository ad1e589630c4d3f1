// The factory presets end to end through the product plug-in and the test host: each holds
// the modules the engine parameters drive, plays the four-note chord at a balanced level, and
// moving each engine parameter from its minimum to its maximum changes what it plays.
// Every preset in the factory presets folder is a case of its own, so that the program's
// shards share the presets out.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

// The chord every preset is levelled with: notes 48, 60, 64 and 67 together at velocity
// 100 for 4 s, at 48 kHz.
const std::vector<std::string> kPresetLevelChord = {
    "--phrase", "48:0:4:0.787402,60:0:4:0.787402,64:0:4:0.787402,67:0:4:0.787402", "--rate", "48000",
    "--length", "4"};
constexpr double kPresetPeakFloorDb = -12.0;
constexpr double kPresetPeakCeilingDb = -1.0;
// A preset's RMS lies this close to Init's.
constexpr double kPresetRmsAroundInitDb = 6.0;
// A render lies this close to its row of the table below.
constexpr double kPresetLevelToleranceDb = 1.5;
constexpr const char* kLevelReferencePreset = "Init";

// The chord's peak and RMS of each factory preset (dBFS, both channels).
struct PresetLevelRow {
    const char* name;
    double peakDb;
    double rmsDb;
};
const PresetLevelRow kFactoryPresetLevels[] = {
    { "2-Poles LP Saw", -4.8, -15.5 },
    { "2-Zeroes HP Saw", -2.2, -22.8 }, // zeros at 0.99: the chord's peak nearer its RMS, transposed up below full scale
    { "Bass Strings", -10.0, -14.7 },
    { "Butter Saw", -9.9, -16.3 },
    { "Chaos Tremolo", -4.1, -17.1 },
    { "Convolver Hall", -6.0, -17.2 }, // the dry path waits for the convolver, as at every rate
    { "Crushed Drive", -4.6, -13.0 },
    { "Curved Level", -6.4, -17.1 },
    { "Diode Saw", -8.0, -17.3 }, // cutoff raised, the gain ahead lowered: transposed down it stays below full scale
    { "Diziz Saw", -9.3, -17.1 },
    { "Drawn Macro Morph", -5.2, -17.1 },
    { "Echo Delay", -7.1, -18.6 },
    { "Echo Space", -3.6, -17.7 }, // 0.6 dB lower: below full scale with "Osc Shape" at 1
    { "FX - Animated Echo", -11.6, -20.4 }, // its compressor at depth 0.4: no make-up overshoot on a hard attack
    { "FX - Auto Tune", -3.0, -16.2 },
    { "FX - Band Splits", -7.3, -17.1 },
    { "FX - Bit Crusher", -4.3, -15.3 },
    { "FX - Bright Enhancer", -2.5, -17.1 },
    { "FX - Bus Send", -6.4, -17.1 },
    { "FX - Chorus Ensemble", -6.0, -19.7 },
    { "FX - Crossover", -8.4, -17.1 },
    { "FX - De-Essed Lead", -7.9, -20.0 },
    { "FX - Decimated", -6.4, -17.1 },
    { "FX - Diffused Echo", -5.5, -17.5 },
    { "FX - Digital Grit", -2.5, -20.9 },
    { "FX - Dimension Wide", -6.5, -19.6 },
    { "FX - Diode Clip", -4.9, -16.5 },
    { "FX - Doubled Lead", -2.5, -19.4 },
    { "FX - Ducked Echo", -4.7, -15.4 },
    { "FX - Economy Room", -3.9, -17.2 },
    { "FX - Expanded Tail", -3.6, -14.3 },
    { "FX - Fifth Above", -5.4, -17.9 },
    { "FX - Filter Taps", -5.8, -16.1 }, // 1.6 dB lower: below full scale with "Osc Shape" at 1
    { "FX - Free Diffused Echo", -6.0, -16.0 },
    { "FX - Frequency Shift", -7.1, -20.9 },
    { "FX - Gated Tail", -3.6, -14.3 },
    { "FX - Grain Cloud", -5.7, -18.5 },
    { "FX - Granular Plate", -6.8, -20.3 },
    { "FX - Harmonic Ring", -4.2, -18.3 },
    { "FX - Harmonized Lead", -4.0, -16.4 },
    { "FX - Jet Flanger", -6.2, -19.1 },
    { "FX - Jexo Tilt", -3.3, -14.3 },
    { "FX - Kill Lows", -7.8, -16.5 },
    { "FX - Multi Chorus Pad", -6.6, -18.4 },
    { "FX - Multi Taps", -6.8, -16.5 },
    { "FX - Noise Gate", -3.6, -14.5 },
    { "FX - Pan Trim", -2.8, -16.5 },
    { "FX - Phase Sweep", -5.7, -19.8 },
    { "FX - Ping Pong Plimsy", -4.5, -15.2 },
    { "FX - Plate Echo", -4.9, -15.2 }, // no octaves in the plate: its dry share into the tank is whole
    { "FX - Plate Wash", -6.2, -18.6 },
    { "FX - Rectified", -6.5, -16.7 },
    { "FX - Rotary Cabinet", -3.8, -18.3 },
    { "FX - Safety Limited", -3.6, -14.3 },
    { "FX - Sidechain", -3.2, -16.1 },
    { "FX - Simple Hall", -3.9, -15.0 }, // 0.8 dB lower: below full scale with "Osc Shape" at 1
    { "FX - Smile EQ", -2.5, -19.6 },
    { "FX - Soft Drive", -7.6, -14.3 },
    { "FX - Spectral Band", -2.4, -21.5 },
    { "FX - Spring Tank", -5.9, -18.2 },
    { "FX - Stutter Steps", -3.4, -16.7 },
    { "FX - Tape Wobble", -6.8, -19.2 },
    { "FX - Three Band", -6.7, -16.5 },
    { "FX - Tight Squeeze", -2.3, -15.6 },
    { "FX - Timbre Profile", -8.5, -16.5 },
    { "FX - Tube Profile", -3.6, -19.5 },
    { "FX - Vintage Chorus", -6.4, -18.9 },
    { "FX - Vintage Flanger", -6.2, -21.1 },
    { "FX - Vintage Lowpass", -3.1, -19.2 },
    { "FX - Vintage Phaser", -6.2, -18.7 },
    { "FX - Vinyl Crackle", -1.4, -14.3 }, // a click of the crackle sets the peak, the same in every block size
    { "FX - Vinyl Record", -4.4, -15.8 },
    { "FX - Vocoded", -9.3, -19.7 }, // a saw carrier: the pulse then carries 3 dB more out of the vocoder, not 12
    { "FX - Warm Glue", -1.5, -22.9 },
    { "Gated Pump", -7.3, -20.4 },
    { "Half Speed Drop", -7.4, -18.1 },
    { "Hall Keys", -5.1, -13.0 },
    { "Init", -4.0, -17.1 },
    { "Key Switch Layers", -6.4, -17.1 },
    { "Korg35 Saw", -7.7, -17.1 },
    { "Mapped Octave", -6.4, -17.1 },
    { "OTA Saw", -8.8, -17.1 },
    { "Octave Rotary", -2.6, -17.1 },
    { "Octave Up Lead", -5.4, -17.9 },
    { "Pad Remap", -8.0, -17.1 },
    { "Perinth", -7.2, -17.1 },
    { "Pressure Swell", -3.6, -17.0 },
    { "Pulse Accents", -6.4, -17.0 }, // the accents at half depth: their cutoff step overshoots less
    { "RC Simple Saw", -6.3, -17.1 },
    { "Reference Patch", -11.0, -21.6 }, // 9 dB less saw into the filter, whose saturation then rules less
    { "Release Damped", -6.8, -16.9 },
    { "Rossler Drift", -4.0, -17.1 },
    { "SH101 Saw", -8.0, -17.0 },
    { "Sampler Demo", -4.8, -17.1 },
    { "Sampler Demo Streaming", -4.8, -17.1 },
    { "Selected Level", -6.1, -16.8 },
    { "Smoothed Level", -6.4, -17.1 },
    { "TRF0 Saw", -7.4, -17.0 },
    { "Talking Keys", -4.3, -18.9 }, // vowels swept over 60 %: the edge vowels peaked 17 dB over the RMS
    { "Tape Echoes", -7.4, -18.3 },
    { "Tremolo Chorus Keys", -3.2, -17.1 },
    { "Trend Gate", -4.5, -17.0 },
    { "VA1 Saw", -6.3, -17.1 },
    { "Velocity Bright", -4.2, -16.3 },
    { "Wah Drive", -5.3, -17.6 },
    { "Wavetable", -6.0, -17.1 },
    { "Worn Tape", -4.9, -15.8 }, // 0.9 dB lower: below full scale with "Osc Shape" at 1
    { "XPander Sweep", -6.5, -17.6 },
};

// The chord is rendered again in blocks of this many samples and must not change: events are
// timed by the sample, never by the block or the wall clock. Small blocks also stretch the render
// in time, so that what another thread does partway shows.
constexpr const char* kPresetSmallBlock = "4";
// Two renders differing by no more than this in any sample (-100 dBFS) are the same: rounding
// differs with how a block is cut into spans.
constexpr double kPresetSameRender = 1e-5;

// Presets whose chord still changes with the block size, and why: only asked to stay finite.
const std::set<std::string> kChordChangesWithBlockSizeYet = {};
// Presets that draw random numbers (the noise oscillator, the grains' delays, pitches and pans,
// the vinyl effects' crackles and pops, the doubler's and the tape wobble's drifts): each instance
// draws from its own generators, seeded when it is prepared, and within it each module and each
// noise note from a stream of its own, so a render repeats in any process, alongside another
// instance and at any block size.
const std::vector<std::string> kPresetsDrawingRandomNumbers = {
    "FX - Doubled Lead", "FX - Grain Cloud", "FX - Tape Wobble", "FX - Vinyl Crackle", "FX - Vinyl Record",
    "XPander Sweep",
};

// Presets whose effect or modulator runs in beats of the host tempo: a render at 60 BPM differs
// from one at 180. With them, presets whose layer holds a tempo-locked effect ("Gated Pump"'s
// pumper, "Wah Drive"'s wah): at each tempo the engine does not take, a playing host renders as at
// 120 BPM, the tempo the instance started with.
const std::vector<std::string> kPresetsFollowingTheTempo = {
    "Drawn Macro Morph", "Echo Delay",        "FX - Ducked Echo", "FX - Filter Taps",   "FX - Multi Taps",
    "FX - Ping Pong Plimsy", "FX - Plate Echo", "FX - Stutter Steps", "Pulse Accents", "Tape Echoes",
    "Trend Gate",
};
const std::vector<std::string> kPresetsLockedToTheTempo = {"Gated Pump", "Wah Drive"};
const std::vector<std::string> kTempoPhrase = {"--phrase", "48:0:1:0.787402,60:0.5:1:0.787402,64:1:1:0.787402",
                                               "--rate", "48000", "--length", "2.5"};
const char* const kTemposNotTaken[] = {"0", "-120", "1e-9", "19.9", "1000", "100000", "nan", "inf"};

// A phrase of overlapping notes, played in blocks of 512 and again in each of the other block
// sizes (1 to 4096 changing every block for "random"): every render is the same within -90 dBFS.
const std::vector<std::string> kPresetBlocksExport = {
    "--phrase", "48:0:1.5,60:0.5:1.5,64:1:1.5,67:1.5:1.5", "--rate", "48000", "--length", "4"};
const std::vector<std::string> kPresetBlocksPhrase = [] {
    std::vector<std::string> args = kPresetBlocksExport;
    args.insert(args.end(), {"--block", "512", "--compare-blocks", "1,64,100,480,random"});
    return args;
}();
constexpr std::size_t kPresetBlocksCompared = 6; // the render in blocks of 512 and the five others
constexpr double kPresetBlocksAgree = 3.1623e-5; // -90 dBFS
// Block sizes below the engine's control period, each exported by a process of its own.
const char* const kPresetBlocksExported[] = {"64", "100"};
// Deterministic presets whose phrase still changes with the block size, and why.
const std::map<std::string, const char*> kPhraseChangesWithBlockSizeYet = {};

// Notes one after another from low to high (48 among them, the one a preset whose strings cannot
// reach 60 plays), each on its own, in a render of 6 s in blocks of 512. Wherever the output stops
// (a run of exact zeros), the frames before the stop have faded below -60 dBFS: no note end,
// effect tail or layer clicks to silence.
const std::vector<std::string> kPresetNotesOneByOne = {
    "--phrase", "36:0:0.5,48:1.2:0.5,60:2.4:1,84:4:0.5", "--rate", "48000", "--length", "6", "--block", "512"};
constexpr float kPresetStopFloor = 1e-3f; // -60 dBFS
constexpr std::size_t kPresetStopFrames = 16;
constexpr std::size_t kPresetStopRun = 64; // exact zeros on every channel that count as a stop
// Presets whose sound steps to zero by design, and why.
const std::map<std::string, const char*> kPresetsSteppingToSilence = {
    {"Crushed Drive", "its bit crusher quantises the fading note in coarse steps, the last of them to 0"},
};

// A short phrase of overlapping notes with releases, for the parameters' two ends.
const std::vector<std::string> kPresetControlPhrase = {
    "--phrase", "48:0:0.5:0.787402,60:0.1:0.4:0.787402,64:0.2:0.3:0.787402,67:0.25:0.3:0.787402", "--rate",
    "48000", "--length", "0.8"};
// Presets whose notes' ends sound only after the control phrase's 0.8 s, with the length (s) of
// the render that lets the controls acting there be heard.
const std::map<std::string, const char*> kPresetsEndingNotesLate = {
    // The layer plays its notes at half speed to the end of their tail.
    {"Half Speed Drop", "2"},
};
// Two renders differing by more than this (largest sample difference) sound different.
constexpr double kControlAudibleDifference = 1e-4;
// Reactivation: the control phrase's chord, then the instance is released and prepared again
// (at 1.024 s, the start of a block of 512) and plays one note; from there on it renders what an
// instance that played nothing before renders (within kReactivatedLikeFresh, -80 dBFS).
const std::vector<std::string> kPresetReactivation = {"--rate", "48000", "--length", "1.6", "--reactivate", "1.024"};
constexpr const char* kPresetChordThenNote =
    "48:0:0.5:0.787402,60:0.1:0.4:0.787402,64:0.2:0.3:0.787402,67:0.25:0.3:0.787402,60:1.1:0.3:0.787402";
constexpr const char* kPresetNoteAfterReactivation = "60:1.1:0.3:0.787402";
constexpr std::size_t kReactivateFrame = 49152;
constexpr double kReactivatedLikeFresh = 1e-4;
// Presets that do not play like a fresh instance yet after reactivation, with the largest
// difference (dBFS): only asked to render.
const std::set<std::string> kReactivationKeepsStateYet = {
};

// Each of kPresetRateNotes held 1.2 s in a render of its own 1.5 s long, at each of kPresetRates:
// every rate plays the note at the level (RMS of the whole render, both channels) of the first
// rate's render, and the strongest partial of that render between kPresetRatePitchFloorHertz and
// kPresetRatePitchCeilingHertz (in a window of about 0.7 s from kPresetRatePitchFromSeconds) at
// the same pitch.
const char* const kPresetRateNotes[] = {"36", "48", "60", "84"};
constexpr const char* kPresetRateNoteTiming = ":0:1.2:0.787402";
const std::vector<std::string> kPresetRateLength = {"--length", "1.5"};
const char* const kPresetRates[] = {"48000", "44100", "96000", "192000"};
constexpr double kPresetRatePitchFromSeconds = 0.4;
constexpr std::size_t kPresetRatePitchWindowAt48k = 32768;
// A window doubles while the length it stands for lies above this many times it.
constexpr double kPresetRateWindowDoublesAbove = 1.5;
constexpr double kPresetRatePitchFloorHertz = 60.0;
constexpr double kPresetRatePitchCeilingHertz = 4000.0;
// The same partial is looked for this far either side of the first rate's: less than half the
// spacing of the note's harmonics up to that ceiling, so a neighbouring harmonic that happens to
// be as strong at another rate is not taken for it.
constexpr double kPresetRatePitchSearchCents = 50.0;
constexpr double kPresetRateLevelToleranceDb = 1.5;
constexpr double kPresetRatePitchToleranceCents = 5.0;
// A render whose peak (both channels) lies below this plays nothing: its level and pitch are not
// compared, for silence against silence would pass as equal levels.
constexpr double kPresetRateSilentPeakDb = -120.0;
// Notes of presets whose level or pitch at one rate still lies beyond those bounds, and why (most
// for a module whose own definition is in samples), with the figure the rate's render measures
// against the first rate's (signed: dB for a level row, cents for a pitch row). The test insists
// that each still lies beyond its bound and within kPresetRateLevelMarginDb or
// kPresetRatePitchMarginCents of its figure, either way; every other note and rate of the preset
// is held to the bounds.
enum class RateMeasure { Level, Pitch };
constexpr double kPresetRateLevelMarginDb = 0.3;
constexpr double kPresetRatePitchMarginCents = 1.0;
struct PresetRateCase {
    const char* preset;
    const char* note; // one of kPresetRateNotes
    const char* rate; // one of kPresetRates after the first
    RateMeasure what;
    double figure; // dB or cents against the first rate's render
    const char* reason;
};
constexpr const char* kTwoZeroRadiusPerSample =
    "the two-zero high-pass is an FIR of three taps with its zero pair at a radius and an angle per sample "
    "(radius 0.99, 561 Hz): well above the zeros it is close to a second difference, so the saw leaves it as two "
    "samples of fixed height at each of its steps and the power falls with the samples in a period, 3 dB at each "
    "doubling of the rate (and the same partial 12 dB lower)";
constexpr const char* kTwoPoleRadiusPerSample =
    "the two-pole low-pass puts its pole pair at a radius and an angle per sample (radius 0.99, 561 Hz): the same "
    "radius is a resonance four times as wide at 192 kHz, which without the output's clip would play the saw 19 "
    "dB louder there; the clip holds all but 1.6 dB of it";
constexpr const char* kTalkBoxGrid =
    "the talk box runs its lattice with every delay spanning 3 samples at 44.1 kHz, a 14.7 kHz grid its vowel "
    "frames are made for, and 3, 6 or 12 at 48, 96 and 192 kHz, a 16 kHz grid where it reads each frame's "
    "reflection coefficients at 0.91875 of their index: that moves the formants' gains, not only their "
    "frequencies (a saw through one frame comes out 3.4 to 9 dB louder on the 14.7 kHz grid)";
constexpr const char* kGatedReverbWholeCombs =
    "the gated reverb's gate must be a whole number of each of its combs' lengths, or their sums never end: "
    "its 7560 samples at 48 kHz are 3 units of 2520, and 0.91875 of that at 44.1 kHz rounds to 3 units again "
    "(171 ms for 157.5, 8.8 % longer); the combs keep their lengths in samples, so their teeth lie 0.91875 "
    "times as high, 8.1 % lower, against the note's partials; only a gate of 12 units (630 ms) comes within "
    "0.3 %";
constexpr const char* kVintageLowpass =
    "the vintage filter starts its cutoff at 0.45 of the rate when prepared and glides to the aim in 0.5 ms: at "
    "192 kHz that opening passes four times the band in hertz, and on note 84, whose steady output far above the "
    "224 Hz cutoff lies at -62 dBFS, the onset is most of the render's level";
constexpr const char* kPhaseVocoderBins =
    "the phase vocoder puts each shifted partial on the bin nearest it, and its frames are 2048 samples at 44.1 "
    "and 48 kHz, doubled above 72 kHz (4096 at 96 kHz, 8192 at 192 kHz): the bins are 23.4 Hz wide at 48, 96 and "
    "192 kHz and 21.5 Hz at 44.1 kHz, where that bin lies elsewhere against the octave (note 36's octave, 131 "
    "Hz, is 5.58 bins at 48 kHz and 6.07 at 44.1 kHz), and the strongest partial is pulled towards it";
constexpr const char* kAutoTuneWholePeriods =
    "the corrected voice repeats its period after a whole number of samples, from a period detected in whole "
    "samples and a parabola's fraction: note 84's period is 42.1 samples at 44.1 kHz, 45.9 at 48 kHz and 183.5 "
    "at 192 kHz, where half a sample is 20, 19 and 5 cents, and note 60's 168.6 samples at 44.1 kHz 5 cents";
constexpr const char* kHarmonicEqPeriodGrid =
    "the harmonic EQ finds the period on its input decimated by the whole factor of the rate over 7200 (to 8000 "
    "Hz at 48 kHz, 7350 at 44.1 kHz, 7385 at 96 and 192 kHz) and refines the correlation's best lag by a "
    "parabola, whose error depends on where the period falls between two lags: note 84's is 7.64 decimated "
    "samples at 48 kHz and 7.02 to 7.06 at the others, and the preset's strongest partial, half the note's "
    "frequency, carries three times the fundamental's error";
constexpr const char* kFilteredNoise =
    "a noise oscillator has no pitch: it takes a new value once a period of the note, on its filter's "
    "doubled rate, so the holds fall on other samples at each rate and the strongest peak of its filtered "
    "noise lies a few cents elsewhere";
const PresetRateCase kPresetChangesWithTheRate[] = {
    {"2-Zeroes HP Saw", "36", "96000", RateMeasure::Level, -2.98, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "36", "192000", RateMeasure::Level, -5.99, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "48", "96000", RateMeasure::Level, -3.00, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "48", "192000", RateMeasure::Level, -6.02, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "60", "96000", RateMeasure::Level, -2.96, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "60", "192000", RateMeasure::Level, -5.99, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "84", "96000", RateMeasure::Level, -2.98, kTwoZeroRadiusPerSample},
    {"2-Zeroes HP Saw", "84", "192000", RateMeasure::Level, -5.99, kTwoZeroRadiusPerSample},
    {"2-Poles LP Saw", "60", "192000", RateMeasure::Level, +1.57, kTwoPoleRadiusPerSample},
    {"Talking Keys", "36", "44100", RateMeasure::Level, +3.67, kTalkBoxGrid},
    {"Talking Keys", "48", "44100", RateMeasure::Level, +3.37, kTalkBoxGrid},
    {"Talking Keys", "60", "44100", RateMeasure::Level, +3.24, kTalkBoxGrid},
    {"Talking Keys", "84", "44100", RateMeasure::Level, +5.70, kTalkBoxGrid},
    {"Gated Pump", "48", "44100", RateMeasure::Level, +1.88, kGatedReverbWholeCombs},
    {"Gated Pump", "60", "44100", RateMeasure::Level, +6.60, kGatedReverbWholeCombs},
    {"Gated Pump", "84", "44100", RateMeasure::Level, +2.19, kGatedReverbWholeCombs},
    {"FX - Vintage Lowpass", "84", "192000", RateMeasure::Level, +1.68, kVintageLowpass},
    {"Octave Up Lead", "36", "44100", RateMeasure::Pitch, -39.49, kPhaseVocoderBins},
    {"Octave Up Lead", "48", "44100", RateMeasure::Pitch, +5.93, kPhaseVocoderBins},
    {"FX - Auto Tune", "60", "44100", RateMeasure::Pitch, +8.69, kAutoTuneWholePeriods},
    {"FX - Auto Tune", "84", "44100", RateMeasure::Pitch, -10.63, kAutoTuneWholePeriods},
    {"FX - Auto Tune", "84", "192000", RateMeasure::Pitch, -9.35, kAutoTuneWholePeriods},
    {"FX - Harmonic Ring", "84", "44100", RateMeasure::Pitch, +12.65, kHarmonicEqPeriodGrid},
    {"FX - Harmonic Ring", "84", "96000", RateMeasure::Pitch, +14.97, kHarmonicEqPeriodGrid},
    {"FX - Harmonic Ring", "84", "192000", RateMeasure::Pitch, +14.98, kHarmonicEqPeriodGrid},
    {"Gated Pump", "36", "44100", RateMeasure::Pitch, -11.32, kGatedReverbWholeCombs},
    {"Gated Pump", "48", "44100", RateMeasure::Pitch, -22.04, kGatedReverbWholeCombs},
    {"Gated Pump", "60", "44100", RateMeasure::Pitch, -5.23, kGatedReverbWholeCombs},
    {"XPander Sweep", "60", "44100", RateMeasure::Pitch, -7.53, kFilteredNoise},
};

// The row of kPresetChangesWithTheRate for what a preset's note measures at a rate, or null.
const PresetRateCase* presetRateCase(const std::string& preset, const char* note, const char* rate, RateMeasure what)
{
    for (const auto& row : kPresetChangesWithTheRate)
        if (preset == row.preset && std::string(note) == row.note && std::string(rate) == row.rate && what == row.what)
            return &row;
    return nullptr;
}

// Notes of kPresetRateNotes a preset does not play, and why: the test insists that each stays
// below kPresetRateSilentPeakDb at every rate. Any other note must sound at the first rate.
struct PresetRateSilentNote {
    const char* preset;
    const char* note; // one of kPresetRateNotes
    const char* reason;
};
constexpr const char* kBassStringsRange =
    "the string articulation places a note on a string open at note 28 or 33 with frets up to the 23rd, so "
    "its strings reach note 56 at most, and it consumes a note no string can play";
const PresetRateSilentNote kPresetRateNotesOutsideTheRange[] = {
    {"Bass Strings", "60", kBassStringsRange},
    {"Bass Strings", "84", kBassStringsRange},
};

// The row of kPresetRateNotesOutsideTheRange for a preset's note, or null.
const PresetRateSilentNote* presetRateSilentNote(const std::string& preset, const char* note)
{
    for (const auto& row : kPresetRateNotesOutsideTheRange)
        if (preset == row.preset && std::string(note) == row.note)
            return &row;
    return nullptr;
}

// Full scale: a preset's peak stays below it with any one engine parameter at either end, and
// under random settings moved every kPresetAutomationSeconds, for each of kPresetAutomationSeeds.
constexpr double kPresetFullScale = 1.0;
constexpr const char* kPresetAutomationSeconds = "0.05";
const char* const kPresetAutomationSeeds[] = {"1", "2", "3", "4", "5"};
// Presets that still reach full scale, with their loudest peak and where (dBFS, the control
// phrase): only asked to stay finite. Their chord cannot come down by that much and stay inside
// its bounds, so each waits for a change of its sound rather than of its level.
const std::set<std::string> kOverFullScaleYet = {
};
// Parameters of the voice handling rather than the sound: the test below checks what they do.
// The host cannot move "Voices" (it is not automatable), and "Legato" matters only in mono.
const std::set<std::string> kVoiceBehaviourParameters = {"Legato", "Voices"};

// The layer's polyphony setting that "Voices" stands for at its two ends (the engine's
// "maxPolyphony" at the top), written into a preset as a saved preset holds a moved "Voices".
constexpr double kPresetMonoVoices = 1.0;
constexpr double kPresetMostVoices = 64.0;
// The chord's notes start together, so one voice plays its last note alone; that note by itself,
// both at 0.5 s within 0.8 s.
const std::vector<std::string> kPresetVoicesChord = {
    "--phrase", "48:0:0.5:0.787402,60:0:0.5:0.787402,64:0:0.5:0.787402,67:0:0.5:0.787402", "--rate", "48000",
    "--length", "0.8"};
const std::vector<std::string> kPresetVoicesLastNote = {"--phrase", "67:0:0.5:0.787402", "--rate", "48000",
                                                        "--length", "0.8"};
// The first notes' voices fade out as the next one takes the single voice; compared from here on
// (frames at 48 kHz, 50 ms).
constexpr std::size_t kPresetStolenVoicesGone = 2400;
// With one voice the chord lies this much closer (RMS of the difference, 12 dB) to its last note
// alone than it does with the most voices.
constexpr double kPresetOneVoiceCloseness = 0.25;
// Presets whose pitch tracking keeps what it heard of the stolen voices' first milliseconds for
// the whole note: with one voice the chord plays its last note's partials at their levels, yet not
// its waveform (the ring modulator's sine and the harmony voices' grains start in another phase).
// Only asked to differ from the chord with the most voices.
// The chord, its last note alone and the overlapping notes that show "Voices" and "Legato".
struct PresetVoicesPhrases {
    std::vector<std::string> chord;
    std::vector<std::string> lastNote;
    std::vector<std::string> overlapping;
};
const PresetVoicesPhrases kPresetVoicesPhrases = {kPresetVoicesChord, kPresetVoicesLastNote, kPresetControlPhrase};
// Presets that play the chord's notes elsewhere, and the phrases they play it with instead. The
// strings of "Bass Strings" reach note 56 at most, and the first layer, which "Voices" and
// "Legato" drive, plays its E string: notes 38 to 40 lie there, from the hand's first position
// (the 12th fret) on, and so does 40 alone.
const std::map<std::string, PresetVoicesPhrases> kPresetVoicesPhrasesOwn = {
    {"Bass Strings",
     {{"--phrase", "38:0:0.5:0.787402,39:0:0.5:0.787402,40:0:0.5:0.787402", "--rate", "48000", "--length", "0.8"},
      {"--phrase", "40:0:0.5:0.787402", "--rate", "48000", "--length", "0.8"},
      {"--phrase", "38:0:0.5:0.787402,39:0.1:0.4:0.787402,40:0.2:0.3:0.787402", "--rate", "48000", "--length",
       "0.8"}}},
};
const std::set<std::string> kOneVoiceDiffersFromItsLastNoteAlone = {
    "FX - Harmonic Ring",
    "FX - Harmonized Lead",
};

// Controls known to change nothing yet in a preset ("*": every control), and why. The test
// insists that they still change nothing, so a mended preset must leave this list.
struct SilentControlRow {
    const char* preset;
    const char* parameter;
};
const std::vector<SilentControlRow> kControlsNotHeardYet = {
};

// The factory presets' names, without ".mvcp", sorted: read once from the factory content when
// the program starts, so that each preset is a case of its own (the program runs as shards).
std::vector<std::string> factoryPresetNamesAtStart() { return factoryPresetNames(); }

// A case name from a preset name: letters and digits kept, everything else '_'.
std::string presetCaseName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (! std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

bool notHeardYet(const std::string& preset, const std::string& parameter)
{
    for (const auto& row : kControlsNotHeardYet)
        if (preset == row.preset && (std::string(row.parameter) == "*" || parameter == row.parameter))
            return true;
    return false;
}

// The RMS of the difference between two renders of the same shape over every channel from frame
// `from` on; infinite when their shapes differ.
double presetRmsDifference(const WavAudio& a, const WavAudio& b, std::size_t from)
{
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames() || a.frames() <= from)
        return INFINITY;
    double sum = 0.0;
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        for (std::size_t i = from; i < a.frames(); ++i) {
            const double d = static_cast<double>(a.channels[c][i]) - b.channels[c][i];
            sum += d * d;
        }
    return std::sqrt(sum / static_cast<double>(a.channels.size() * (a.frames() - from)));
}

double presetLevelDb(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : -400.0;
}

class FactoryPresetsEndToEnd : public FactoryContentCopy {
protected:
    // The names of the copy's factory presets, without ".mvcp", sorted.
    std::vector<std::string> presetNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data / kPresets))
            if (entry.path().extension() == ".mvcp")
                names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The host run for `args` after making `preset` the initial preset.
    HostRun runPreset(const std::string& preset, const std::vector<std::string>& args)
    {
        makeInitial(preset + ".mvcp");
        std::vector<std::string> all {bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY)};
        all.insert(all.end(), args.begin(), args.end());
        return runHost(FELU_HOST_EXECUTABLE, all);
    }
};

TEST_F(FactoryPresetsEndToEnd, EveryPresetHoldsTheMainEnvelopeAndMacroAndGivesOsc1OnlyToOmbraK)
{
    const auto names = presetNames();
    ASSERT_FALSE(names.empty());
    const auto parameters = factoryParameters();
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const picojson::value preset = readPreset(name + ".mvcp");
        ASSERT_TRUE(preset.get("layers").is<picojson::array>());
        const picojson::value& layer = preset.get("layers").get<picojson::array>().front();
        EXPECT_EQ(layer.get("mainEnv").to_str(), "env1") << "the layer's main envelope is \"env1\"";
        std::map<std::string, picojson::value> inLayer;
        collectPresetModules(layer.get("mods"), inLayer);
        EXPECT_EQ(inLayer.count("env1"), 1u) << "\"env1\" is a modulator of the first layer";
        ASSERT_EQ(inLayer.count("mac1"), 1u) << "\"mac1\" is a modulator of the first layer";
        EXPECT_EQ(inLayer["mac1"].get("path").to_str(), "lMAC");

        std::map<std::string, picojson::value> modules;
        collectPresetModules(preset, modules);
        if (modules.count("osc1") != 0) {
            EXPECT_EQ(modules["osc1"].get("path").to_str(), "@OmbraKOsc") << "\"osc1\" is an Ombra-K oscillator";
        }
        for (const auto& parameter : parameters) {
            const std::string uid = parameterTargetsOf(parameter).front().get("t").to_str();
            if (uid != "osc1") {
                EXPECT_TRUE(presetHasTargetOf(parameter, modules))
                    << parameter.get("n").to_str() << " finds no module of its kind under \"" << uid << "\"";
            }
        }
    }
}

TEST_F(FactoryPresetsEndToEnd, TheProgramKnewEveryPresetOfTheCopyWhenItStarted)
{
    EXPECT_EQ(factoryPresetNamesAtStart(), presetNames());
    EXPECT_FALSE(presetNames().empty());
}

// A row of the rate list that names no factory preset, no note the check plays or no rate it
// compares would exempt nothing: every row names them, once for what it exempts.
TEST_F(FactoryPresetsEndToEnd, EveryRateListRowNamesAPresetANoteAndARateTheCheckCompares)
{
    const auto names = presetNames();
    const std::set<std::string> presets(names.begin(), names.end());
    const std::set<std::string> notes(std::begin(kPresetRateNotes), std::end(kPresetRateNotes));
    const std::set<std::string> rates(std::begin(kPresetRates) + 1, std::end(kPresetRates));
    std::set<std::string> seen;
    for (const PresetRateCase& row : kPresetChangesWithTheRate) {
        const std::string key = std::string(row.preset) + " / " + row.note + " / " + row.rate
            + (row.what == RateMeasure::Level ? " / level" : " / pitch");
        EXPECT_EQ(presets.count(row.preset), 1u) << key;
        EXPECT_EQ(notes.count(row.note), 1u) << key;
        EXPECT_EQ(rates.count(row.rate), 1u) << key;
        EXPECT_TRUE(seen.insert(key).second) << key << " is listed twice";
        EXPECT_NE(std::string(row.reason), "") << key;
        const double bound =
            row.what == RateMeasure::Level ? kPresetRateLevelToleranceDb : kPresetRatePitchToleranceCents;
        EXPECT_GT(std::abs(row.figure), bound) << key << ": a figure within the bound needs no row";
        EXPECT_TRUE(presetRateSilentNote(row.preset, row.note) == nullptr)
            << key << ": the note is listed as one the preset does not play";
    }
}

// A row of the notes outside a preset's range names a factory preset and a note the rate check
// plays, once, and says why.
TEST_F(FactoryPresetsEndToEnd, EveryRateSilentNoteRowNamesAPresetAndANoteTheCheckPlaysOnce)
{
    const auto names = presetNames();
    const std::set<std::string> presets(names.begin(), names.end());
    const std::set<std::string> notes(std::begin(kPresetRateNotes), std::end(kPresetRateNotes));
    std::set<std::string> seen;
    for (const PresetRateSilentNote& row : kPresetRateNotesOutsideTheRange) {
        const std::string key = std::string(row.preset) + " / " + row.note;
        EXPECT_EQ(presets.count(row.preset), 1u) << key;
        EXPECT_EQ(notes.count(row.note), 1u) << key;
        EXPECT_TRUE(seen.insert(key).second) << key << " is listed twice";
        EXPECT_NE(std::string(row.reason), "") << key;
    }
}

// One factory preset, by name.
class FactoryPresetEndToEnd : public FactoryPresetsEndToEnd, public ::testing::WithParamInterface<std::string> {
};

TEST_P(FactoryPresetEndToEnd, PlaysTheChordAtTheLevelOfItsRowBetweenTheBoundsAndNearInit)
{
    std::map<std::string, PresetLevelRow> table;
    for (const auto& row : kFactoryPresetLevels)
        table[row.name] = row;
    ASSERT_EQ(table.count(kLevelReferencePreset), 1u);
    const double initRms = table[kLevelReferencePreset].rmsDb;
    const std::string& name = GetParam();
    const auto run = runPreset(name, kPresetLevelChord);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const double peak = presetLevelDb(std::stod(run.first("render")["peak"]));
    const double rms = presetLevelDb(std::stod(run.first("render")["rms"]));
    const auto row = table.find(name);
    if (row == table.end()) {
        FAIL() << "the preset \"" << name << "\" has no row in kFactoryPresetLevels: level it so that its "
               << "peak lies in " << kPresetPeakFloorDb << ".." << kPresetPeakCeilingDb
               << " dBFS and its RMS within " << kPresetRmsAroundInitDb << " dB of " << initRms
               << " dBFS, then add { \"" << name << "\", " << std::round(peak * 10.0) / 10.0 << ", "
               << std::round(rms * 10.0) / 10.0 << " },";
    }
    EXPECT_GE(peak, kPresetPeakFloorDb);
    EXPECT_LE(peak, kPresetPeakCeilingDb);
    EXPECT_NEAR(rms, initRms, kPresetRmsAroundInitDb);
    EXPECT_NEAR(peak, row->second.peakDb, kPresetLevelToleranceDb) << "peak against its row";
    EXPECT_NEAR(rms, row->second.rmsDb, kPresetLevelToleranceDb) << "RMS against its row";
}

TEST_P(FactoryPresetEndToEnd, PlaysTheChordAlikeInSmallBlocks)
{
    std::vector<std::string> args = kPresetLevelChord;
    args.insert(args.end(), {"--compare-blocks", kPresetSmallBlock});
    const std::string& name = GetParam();
    const auto run = runPreset(name, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto renders = run.all("block-compare");
    ASSERT_EQ(renders.size(), 2u) << run.out;
    EXPECT_EQ(renders[1]["block"], kPresetSmallBlock);
    for (const auto& render : renders)
        EXPECT_EQ(render["nonfinite"], "0") << "in blocks of " << render["block"];
    if (kChordChangesWithBlockSizeYet.count(name) != 0)
        return;
    EXPECT_LE(std::stod(renders[1]["max-diff"]), kPresetSameRender)
        << "first differing sample " << renders[1]["first-over"] << ", RMS " << renders[0]["rms"] << " against "
        << renders[1]["rms"];
}

// Each instance of the in-process comparison is a fresh one; the render in blocks of 512 is also
// written out and the exports in kPresetBlocksExported are each made by a process of their own,
// as a host exports a take at its buffer size: they agree with it within -90 dBFS too.
TEST_P(FactoryPresetEndToEnd, PlaysThePhraseAlikeAtEveryBlockSize)
{
    const std::string& name = GetParam();
    std::vector<std::string> args = kPresetBlocksPhrase;
    args.insert(args.end(), {"--render", (data / "blocks-512.wav").string()});
    const auto run = runPreset(name, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto renders = run.all("block-compare");
    ASSERT_EQ(renders.size(), kPresetBlocksCompared) << run.out;
    for (const auto& render : renders)
        EXPECT_EQ(render["nonfinite"], "0") << "in blocks of " << render["block"];
    const WavAudio reference = readFloatWav(data / "blocks-512.wav");
    ASSERT_FALSE(reference.channels.empty());
    std::map<std::string, double> exported;
    for (const char* block : kPresetBlocksExported) {
        std::vector<std::string> exportArgs = kPresetBlocksExport;
        exportArgs.insert(exportArgs.end(), {"--block", block});
        exported[block] = largestDifferenceFrom(reference, render(exportArgs, "export.wav"), 0);
    }
    double worst = 0.0;
    for (const auto& render : renders)
        worst = std::max(worst, std::stod(render["max-diff"]));
    for (const auto& [block, difference] : exported)
        worst = std::max(worst, difference);
    if (kPhraseChangesWithBlockSizeYet.count(name) != 0) {
        EXPECT_GT(worst, kPresetBlocksAgree) << "now plays alike at every block size: take it off the list";
        return;
    }
    for (const auto& render : renders)
        EXPECT_LE(std::stod(render["max-diff"]), kPresetBlocksAgree)
            << "in blocks of " << render["block"] << ", first differing sample " << render["first-over"];
    for (const auto& [block, difference] : exported)
        EXPECT_LE(difference, kPresetBlocksAgree)
            << "exported in blocks of " << block << " by a process of its own: " << presetLevelDb(difference) << " dBFS";
}

TEST_P(FactoryPresetEndToEnd, EveryNoteFadesToSilenceWithoutAStepToZero)
{
    const std::string& name = GetParam();
    const WavAudio audio = renderFrom(name + ".mvcp", kPresetNotesOneByOne, "notes.wav");
    ASSERT_FALSE(audio.channels.empty());
    if (kPresetsSteppingToSilence.count(name) != 0)
        return;
    const auto silentAt = [&audio](std::size_t frame) {
        for (const auto& channel : audio.channels)
            if (channel[frame] != 0.0f)
                return false;
        return true;
    };
    bool sounded = false;
    std::size_t zeros = 0;
    for (std::size_t frame = 0; frame < audio.frames(); ++frame) {
        if (!silentAt(frame)) {
            sounded = true;
            zeros = 0;
            continue;
        }
        if (++zeros != kPresetStopRun || !sounded)
            continue;
        const std::size_t stop = frame + 1 - kPresetStopRun;
        float peak = 0.0f;
        for (std::size_t i = stop >= kPresetStopFrames ? stop - kPresetStopFrames : 0; i < stop; ++i)
            for (const auto& channel : audio.channels)
                peak = std::max(peak, std::fabs(channel[i]));
        EXPECT_LT(peak, kPresetStopFloor) << "the output stops at frame " << stop << " from " << peak;
    }
}

// "Voices" at its minimum leaves one voice: the chord sounds as its last note alone, which it
// does not with the most voices; in mono, "Legato" from 0 to 1 changes how the overlapping notes
// of the control phrase start (a new voice each, or the sounding voice moving to the new note).
TEST_P(FactoryPresetEndToEnd, VoicesAtItsMinimumPlaysOneNoteOfTheChordAndLegatoThenChangesHowNotesStart)
{
    const std::string& name = GetParam();
    if (notHeardYet(name, "Voices"))
        return;
    const auto own = kPresetVoicesPhrasesOwn.find(name);
    const PresetVoicesPhrases& phrases = own != kPresetVoicesPhrasesOwn.end() ? own->second : kPresetVoicesPhrases;
    picojson::value preset = readPreset(name + ".mvcp");
    ASSERT_TRUE(layerOf(preset)["pluginSettings"].get("useParametersForPolyAndTrueLegato").evaluate_as_boolean())
        << "\"Voices\" and \"Legato\" drive the first layer only with this setting on";
    const auto withVoices = [&](double voices) {
        layerOf(preset)["pluginSettings"].get<picojson::object>()["polyphony"] = picojson::value(voices);
        writePreset(name + ".mvcp", preset);
    };
    withVoices(kPresetMostVoices);
    const WavAudio most = renderFrom(name + ".mvcp", phrases.chord, "most.wav");
    withVoices(kPresetMonoVoices);
    const std::vector<WavAudio> monoRenders = renderEach({phrases.chord, phrases.lastNote}, "mono.wav");
    ASSERT_EQ(monoRenders.size(), 2u);
    const WavAudio& mono = monoRenders[0];
    const WavAudio& lastNote = monoRenders[1];
    const auto run = runPreset(name, [&phrases] {
        std::vector<std::string> args = phrases.overlapping;
        args.insert(args.end(), {"--extremes", "Legato"});
        return args;
    }());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto extremes = run.all("extremes");
    ASSERT_EQ(extremes.size(), 1u) << run.out;
    EXPECT_GT(std::stod(extremes[0]["max-diff"]), kControlAudibleDifference) << "Legato changes nothing in mono";

    const double mostAgainstNote = presetRmsDifference(most, lastNote, kPresetStolenVoicesGone);
    EXPECT_GT(mostAgainstNote, kControlAudibleDifference) << "with the most voices the chord plays one note";
    if (std::stod(run.first("extremes-baseline")["max-diff"]) != 0.0)
        return; // not repeatable: the renders are not told apart here
    if (kOneVoiceDiffersFromItsLastNoteAlone.count(name) != 0)
        return;
    // Effects with memory or level-driven gain still carry the stolen voices' first milliseconds.
    const double monoAgainstNote = presetRmsDifference(mono, lastNote, kPresetStolenVoicesGone);
    EXPECT_LT(monoAgainstNote, kPresetOneVoiceCloseness * mostAgainstNote)
        << "with one voice the chord is not its last note alone: " << monoAgainstNote << " against " << mostAgainstNote;
}

// A session saved with the preset loads back in a fresh instance to the same state bytes
// and plays the same.
TEST_P(FactoryPresetEndToEnd, ItsSavedStateLoadsBackToTheSameBytesAndPlaysTheSame)
{
    std::vector<std::string> args = kPresetControlPhrase;
    args.push_back("--round-trip-play");
    const std::string& name = GetParam();
    const auto run = runPreset(name, args);
    EXPECT_EQ(run.first("round-trip")["identical"], "1") << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.check("round-trip-render")["ok"], "1") << run.first("round-trip-render")["max-diff"];
}

TEST_P(FactoryPresetEndToEnd, EveryEngineParameterChangesWhatItPlaysFromItsMinimumToItsMaximum)
{
    const auto parameters = factoryParameters();
    const std::string& name = GetParam();
    std::vector<std::string> args = kPresetControlPhrase;
    args.insert(args.end(), {"--extremes", "all"});
    if (const auto late = kPresetsEndingNotesLate.find(name); late != kPresetsEndingNotesLate.end())
        args.insert(args.end(), {"--length", late->second});
    const auto run = runPreset(name, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::map<std::string, picojson::value> modules;
    collectPresetModules(readPreset(name + ".mvcp"), modules);
    const auto records = run.all("extremes");
    ASSERT_EQ(records.size(), parameters.size()) << run.out;
    // A preset that never renders alike twice (noise) differs at every setting: its
    // controls are not told apart from that here.
    const double baseline = std::stod(run.first("extremes-baseline")["max-diff"]);
    const bool repeatable = baseline == 0.0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string parameter = parameters[i].get("n").to_str();
        const HostRecord& record = records[i];
        ASSERT_EQ(record["name"], parameter);
        EXPECT_EQ(record["nonfinite"], "0") << parameter;
        if (kOverFullScaleYet.count(name) == 0) {
            EXPECT_LT(std::stod(record["min-peak"]), kPresetFullScale) << parameter << " at 0";
            EXPECT_LT(std::stod(record["max-peak"]), kPresetFullScale) << parameter << " at 1";
        }
        const double difference = std::stod(record["max-diff"]);
        if (kVoiceBehaviourParameters.count(parameter) != 0)
            continue;
        if (notHeardYet(name, parameter)) {
            if (repeatable) {
                EXPECT_EQ(difference, 0.0) << parameter << " is heard now: take its row out of kControlsNotHeardYet";
            }
            continue;
        }
        if (! presetHasTargetOf(parameters[i], modules)) {
            // Shown disabled: it must not reach a module of another kind either.
            if (repeatable) {
                EXPECT_EQ(difference, 0.0) << parameter << " drives nothing in this preset, yet the output moved";
            }
            continue;
        }
        const auto macro = modules.find("mac1");
        const bool unlinkedMacro = parameterTargetsOf(parameters[i]).front().get("t").to_str() == "mac1"
            && macro != modules.end()
            && (! macro->second.get("links").is<picojson::array>()
                || macro->second.get("links").get<picojson::array>().empty());
        if (unlinkedMacro)
            continue; // a macro without links moves nothing yet
        // Heard from one end to the other, or, where both ends sound alike (a pan that silences the
        // vocoder's carrier on either side), from the preset as saved.
        const bool heardAgainstSaved = repeatable && std::stod(record["saved-diff"]) > kControlAudibleDifference;
        EXPECT_TRUE(difference > kControlAudibleDifference || heardAgainstSaved)
            << parameter << " changes nothing from 0 to 1 (" << difference << ") nor from the preset as saved ("
            << record["saved-diff"] << ")";
    }
}

// Setting every engine parameter the host can automate to the value it holds changes nothing
// that follows: the control phrase renders exactly as it does without the settings.
TEST_P(FactoryPresetEndToEnd, SettingEveryEngineParameterToTheValueItHoldsChangesNothing)
{
    const std::string& name = GetParam();
    const auto listed = runPreset(name, {"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    std::vector<std::string> held = kPresetControlPhrase;
    for (const auto& parameter : listed.all("param"))
        if (parameter["wrapper"] == "0" && parameter["automatable"] == "1")
            held.insert(held.end(), {"--set", parameter["index"] + "=" + parameter["value"]});
    ASSERT_GT(held.size(), kPresetControlPhrase.size()) << listed.out;
    const std::vector<WavAudio> rendered = renderEach({kPresetControlPhrase, held}, "held.wav");
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_EQ(largestDifferenceFrom(rendered[0], rendered[1], 0), 0.0);
}

TEST_P(FactoryPresetEndToEnd, StaysBelowFullScaleUnderRandomAutomationOfEveryEngineParameter)
{
    const std::string& name = GetParam();
    // Every seed on an instance of its own, in one host process.
    std::vector<std::vector<std::string>> seeded;
    for (const char* seed : kPresetAutomationSeeds) {
        seeded.push_back(kPresetControlPhrase);
        seeded.back().insert(seeded.back().end(),
                             {"--set-all", "random", "--automate", kPresetAutomationSeconds, "--seed", seed});
    }
    const auto all = runPreset(name, joinHostRuns(seeded));
    ASSERT_EQ(all.exitCode, 0) << all.out << all.err;
    const auto runs = all.runs();
    ASSERT_EQ(runs.size(), std::size(kPresetAutomationSeeds)) << all.out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        const char* seed = kPresetAutomationSeeds[i];
        ASSERT_EQ(run.exitCode, 0) << "seed " << seed << ": " << run.out << run.err;
        ASSERT_EQ(run.first("seed")["seed"], seed);
        EXPECT_EQ(run.first("render")["nonfinite"], "0") << "seed " << seed;
        if (kOverFullScaleYet.count(name) == 0) {
            EXPECT_LT(std::stod(run.first("render")["peak"]), kPresetFullScale) << "seed " << seed;
        }
    }
}

TEST_P(FactoryPresetEndToEnd, PlaysANoteAtTheSameLevelAndPitchAtEverySampleRate)
{
    const std::string& name = GetParam();
    makeInitial(name + ".mvcp");
    // Every note at every rate, each on an instance of its own, in one host process.
    std::vector<std::vector<std::string>> renders;
    for (const char* note : kPresetRateNotes)
        for (const char* rate : kPresetRates) {
            renders.push_back(kPresetRateLength);
            renders.back().insert(renders.back().end(),
                                  {"--phrase", std::string(note) + kPresetRateNoteTiming, "--rate", rate});
        }
    const std::vector<WavAudio> rendered = renderEach(renders, "rate.wav");
    ASSERT_EQ(rendered.size(), renders.size());
    // Each note at each rate after the first, against the first, signed: when the note sounds at the
    // first rate, the level's offset (dB) and the pitch's (cents).
    struct RateOffset {
        const char* note;
        const char* rate;
        std::optional<double> levelDb;
        std::optional<double> cents;
    };
    std::vector<RateOffset> offsets;
    std::string measured;
    std::size_t next = 0;
    for (const char* note : kPresetRateNotes) {
        double referenceRmsDb = 0.0;
        double referenceHertz = 0.0;
        const PresetRateSilentNote* outside = presetRateSilentNote(name, note);
        bool played = true;
        measured += std::string("note ") + note + ": ";
        for (const char* rate : kPresetRates) {
            const WavAudio& audio = rendered[next++];
            ASSERT_EQ(audio.channels.size(), 2u) << rate;
            const double hertz = std::stod(rate);
            const double seconds = static_cast<double>(audio.frames()) / hertz;
            double power = 0.0;
            float peak = 0.0f;
            for (const auto& channel : audio.channels) {
                power += std::pow(10.0, levelDbBetween(channel, hertz, 0.0, seconds, kSilenceFloorDb) / 10.0) / 2.0;
                peak = std::max(peak, peakAbs(channel));
            }
            const double rmsDb = 10.0 * std::log10(power);
            const double peakDb = presetLevelDb(peak);
            const bool first = rate == kPresetRates[0];
            const std::string where = std::string("note ") + note + " at " + rate + " Hz";
            if (first) {
                referenceRmsDb = rmsDb;
                played = peakDb >= kPresetRateSilentPeakDb;
                if (outside == nullptr && !played) {
                    ADD_FAILURE() << where << " is silent (peak " << peakDb << " dBFS, below "
                                  << kPresetRateSilentPeakDb << "): its rates would compare silence with "
                                  << "silence; list the note in kPresetRateNotesOutsideTheRange, with why the "
                                  << "preset does not play it, or have the check play one it plays";
                }
            }
            if (outside != nullptr) {
                EXPECT_LT(peakDb, kPresetRateSilentPeakDb)
                    << where << " sounds, yet kPresetRateNotesOutsideTheRange says the preset does not play it ("
                    << outside->reason << ")";
            }
            RateOffset offset {note, rate, std::nullopt, std::nullopt};
            std::ostringstream line;
            line << rate << " Hz: RMS " << rmsDb << " dBFS, peak " << peakDb << " dBFS";
            if (played) {
                offset.levelDb = rmsDb - referenceRmsDb;
                // Windows of about the same length in time: the power of two nearest it.
                std::size_t window = kPresetRatePitchWindowAt48k;
                while (static_cast<double>(window) * kPresetRateWindowDoublesAbove
                       < hertz / kNoteRate * kPresetRatePitchWindowAt48k)
                    window *= 2;
                const auto from = static_cast<std::size_t>(kPresetRatePitchFromSeconds * hertz);
                ASSERT_GE(audio.frames(), from + window) << rate;
                const std::vector<float> steady(audio.channels[0].begin() + static_cast<std::ptrdiff_t>(from),
                                                audio.channels[0].begin() + static_cast<std::ptrdiff_t>(from + window));
                const std::vector<double> spectrum = powerSpectrum(steady, 0, window);
                const double bin = hertz / static_cast<double>(window);
                if (first)
                    referenceHertz = refinedPeakFrequency(spectrum, hertz, window,
                                                          static_cast<std::size_t>(kPresetRatePitchFloorHertz / bin),
                                                          static_cast<std::size_t>(kPresetRatePitchCeilingHertz / bin));
                const double reach = std::pow(2.0, kPresetRatePitchSearchCents / 1200.0);
                const double partial = refinedPeakFrequency(spectrum, hertz, window,
                                                            static_cast<std::size_t>(referenceHertz / reach / bin),
                                                            static_cast<std::size_t>(referenceHertz * reach / bin) + 1);
                offset.cents = 1200.0 * std::log2(partial / referenceHertz);
                line << ", the partial at " << partial << " Hz";
            }
            measured += line.str() + "; ";
            if (!first)
                offsets.push_back(offset);
        }
    }
    ASSERT_TRUE(std::any_of(offsets.begin(), offsets.end(), [](const RateOffset& o) { return o.cents.has_value(); }))
        << "no note sounds: " << measured;
    // A listed note at a rate must still lie beyond its bound, and within its margin of its row's
    // figure; any other must lie within the bound.
    const auto shown = [](double figure, bool sign = true) {
        std::ostringstream text;
        text << (sign ? std::showpos : std::noshowpos) << std::fixed << std::setprecision(2) << figure;
        return text.str();
    };
    const auto check = [&](RateMeasure measure, const RateOffset& o, std::optional<double> value, double tolerance,
                           double margin) {
        const bool level = measure == RateMeasure::Level;
        const char* unit = level ? " dB" : " cents";
        const std::string where = name + ", note " + o.note + " at " + o.rate + " Hz, " + (level ? "level" : "pitch");
        if (const PresetRateCase* row = presetRateCase(name, o.note, o.rate, measure)) {
            EXPECT_TRUE(value.has_value()) << where << " is not measured (the note is silent): take it off the list";
            if (value) {
                EXPECT_GT(std::abs(*value), tolerance) << where << " now holds: take it off the list. " << measured;
                EXPECT_LE(std::abs(*value - row->figure), margin)
                    << where << ": its row holds " << shown(row->figure) << unit << ", the render measures "
                    << shown(*value) << unit << ", beyond the margin of " << shown(margin, false) << unit << ". "
                    << measured;
            }
            return;
        }
        if (value) {
            EXPECT_LE(std::abs(*value), tolerance)
                << where << " changes with the rate by " << shown(*value) << unit << ": " << measured;
        }
    };
    for (const RateOffset& o : offsets) {
        check(RateMeasure::Level, o, o.levelDb, kPresetRateLevelToleranceDb, kPresetRateLevelMarginDb);
        check(RateMeasure::Pitch, o, o.cents, kPresetRatePitchToleranceCents, kPresetRatePitchMarginCents);
    }
}

TEST_P(FactoryPresetEndToEnd, ReleasedAndPreparedAgainItPlaysLikeAnInstanceThatPlayedNothing)
{
    const std::string& name = GetParam();
    std::vector<std::string> played = kPresetReactivation;
    played.insert(played.end(), {"--phrase", kPresetChordThenNote});
    std::vector<std::string> fresh = kPresetReactivation;
    fresh.insert(fresh.end(), {"--phrase", kPresetNoteAfterReactivation});
    makeInitial(name + ".mvcp");
    // The fresh instance is made once the one that played the chord is gone, in the same process.
    const std::vector<WavAudio> rendered = renderEach({played, fresh}, "reactivated.wav");
    ASSERT_EQ(rendered.size(), 2u);
    const double difference = largestDifferenceFrom(rendered[0], rendered[1], kReactivateFrame);
    if (kReactivationKeepsStateYet.count(name) != 0) {
        EXPECT_GT(difference, kReactivatedLikeFresh) << "now plays like a fresh instance: take it off the list";
        return;
    }
    EXPECT_LE(difference, kReactivatedLikeFresh);
}

// A note, then the instance released and prepared again at 1 s while nothing plays, and two notes
// after. Once the reactivation goes by another rate (prepared there, one silent block rendered
// there, then prepared at 48 kHz again, as a host does around an export at another rate), once
// it does not: from 1 s on the two renders agree within -90 dBFS, whatever the other rate.
const std::vector<std::string> kPresetRateDetourPhrase = {
    "--phrase", "48:0:0.6,60:1.2:0.8,64:1.7:0.8", "--rate", "48000", "--length", "3", "--block", "512",
    "--reactivate", "1.0"};
const char* const kPresetDetourRates[] = {"96000", "44100"};
constexpr std::size_t kPresetDetourFrame = 48000;
constexpr double kPresetDetourAgrees = 3.1623e-5; // -90 dBFS
// Presets holding a module that keeps part of its state over a prepare by its design, and what
// it keeps. The test insists that they still differ, so a preset that no longer does leaves.
const std::map<std::string, const char*> kPresetsKeepingStateOverAPrepare = {
    {"FX - Plate Wash", "the plate's four tank sweeps run on across a prepare, so the silent block at the other "
                        "rate moves them on by other steps (at Modulation Amount 0 it plays alike)"},
    {"Gated Pump", "the pumper's stage, its countdown to the next trigger and its trigger bookkeeping carry "
                   "over a prepare"},
    {"Octave Rotary", "the sample and hold's capture countdown and period stay when its voice is reset after a "
                      "rate change"},
};

TEST_P(FactoryPresetEndToEnd, PreparedAgainByWayOfAnotherRateItPlaysAsPreparedAgainAtItsOwnRate)
{
    const std::string& name = GetParam();
    makeInitial(name + ".mvcp");
    // The reactivation at its own rate, then by way of each other rate, each on an instance of its
    // own, in one host process.
    std::vector<std::vector<std::string>> renders = {kPresetRateDetourPhrase};
    for (const char* rate : kPresetDetourRates) {
        renders.push_back(kPresetRateDetourPhrase);
        renders.back().insert(renders.back().end(), {"--reactivate-rate", rate});
    }
    const std::vector<WavAudio> rendered = renderEach(renders, "detour.wav");
    ASSERT_EQ(rendered.size(), renders.size());
    const WavAudio& sameRate = rendered[0];
    ASSERT_GT(sameRate.frames(), kPresetDetourFrame);
    std::map<std::string, double> differences;
    double worst = 0.0;
    for (std::size_t i = 0; i < std::size(kPresetDetourRates); ++i) {
        const double difference = largestDifferenceFrom(sameRate, rendered[i + 1], kPresetDetourFrame);
        differences[kPresetDetourRates[i]] = difference;
        worst = std::max(worst, difference);
    }
    if (kPresetsKeepingStateOverAPrepare.count(name) != 0) {
        EXPECT_GT(worst, kPresetDetourAgrees) << "now plays alike after any reactivation: take it off the list";
        return;
    }
    for (const auto& [rate, difference] : differences)
        EXPECT_LE(difference, kPresetDetourAgrees)
            << "by way of " << rate << " Hz: " << presetLevelDb(difference) << " dBFS";
}

// A preset that plays in beats of the host tempo, or holds an effect locked to it.
class FactoryPresetTempoEndToEnd : public FactoryPresetsEndToEnd, public ::testing::WithParamInterface<std::string> {
protected:
    static std::vector<std::string> atTempo(const std::string& tempo, bool playing)
    {
        std::vector<std::string> args = kTempoPhrase;
        args.insert(args.end(), {"--tempo", tempo});
        if (playing)
            args.insert(args.end(), {"--transport", "play"});
        return args;
    }
};

TEST_P(FactoryPresetTempoEndToEnd, FollowsTheHostTempoAndKeepsItsTempoWhereTheHostGivesNoUsableOne)
{
    const std::string& name = GetParam();
    makeInitial(name + ".mvcp");
    const bool synced = std::find(kPresetsFollowingTheTempo.begin(), kPresetsFollowingTheTempo.end(), name)
        != kPresetsFollowingTheTempo.end();
    // Playing at 120 BPM, at each tempo not taken, then (synced) stopped at 60 and at 180 BPM, each on
    // an instance of its own, in one host process.
    std::vector<std::vector<std::string>> renders = {atTempo("120", true)};
    for (const char* tempo : kTemposNotTaken)
        renders.push_back(atTempo(tempo, true));
    if (synced) {
        renders.push_back(atTempo("60", false));
        renders.push_back(atTempo("180", false));
    }
    const std::vector<WavAudio> rendered = renderEach(renders, "tempo.wav");
    ASSERT_EQ(rendered.size(), renders.size());
    if (synced) {
        const WavAudio& slow = rendered[rendered.size() - 2];
        const WavAudio& fast = rendered[rendered.size() - 1];
        EXPECT_GT(presetRmsDifference(slow, fast, 0), kControlAudibleDifference) << "60 and 180 BPM sound alike";
    }
    const WavAudio& usual = rendered[0];
    for (std::size_t i = 0; i < std::size(kTemposNotTaken); ++i) {
        EXPECT_LE(presetRmsDifference(usual, rendered[i + 1], 0), kPresetSameRender)
            << "at " << kTemposNotTaken[i] << " BPM";
    }
}

INSTANTIATE_TEST_SUITE_P(TempoPresets, FactoryPresetTempoEndToEnd, ::testing::ValuesIn([] {
                             std::vector<std::string> names = kPresetsFollowingTheTempo;
                             names.insert(names.end(), kPresetsLockedToTheTempo.begin(), kPresetsLockedToTheTempo.end());
                             return names;
                         }()),
                         presetCaseName);

// A preset that draws random numbers renders the same in two processes, and the same beside a
// second instance with other settings that plays interleaved with it.
class FactoryRandomPresetEndToEnd : public FactoryPresetsEndToEnd, public ::testing::WithParamInterface<std::string> {
};

TEST_P(FactoryRandomPresetEndToEnd, RendersTheSameInEveryProcessAndBesideAnotherInstance)
{
    const std::string& name = GetParam();
    const WavAudio first = renderFrom(name + ".mvcp", kTempoPhrase, "first.wav");
    const WavAudio second = render(kTempoPhrase, "second.wav");
    EXPECT_LE(presetRmsDifference(first, second, 0), kPresetSameRender) << "two processes";
    std::vector<std::string> args = kTempoPhrase;
    args.push_back("--pair");
    const auto run = runPreset(name, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& pair : run.all("pair"))
        EXPECT_EQ(std::stod(pair["max-diff"]), 0.0) << "instance " << pair["instance"];
}

INSTANTIATE_TEST_SUITE_P(RandomPresets, FactoryRandomPresetEndToEnd, ::testing::ValuesIn(kPresetsDrawingRandomNumbers),
                         presetCaseName);


// A note, then the same note after the silence in which every effect's tail ends and the
// effects fall asleep, against a fresh instance that plays only the second: from the second
// note's first sample on, the two renders are the same.
const std::vector<std::string> kPresetWakePhrase = {
    "--phrase", "60:0:0.3:0.787402,60:10:0.3:0.787402", "--rate", "48000", "--length", "10.5"};
const std::vector<std::string> kPresetFreshPhrase = {
    "--phrase", "60:10:0.3:0.787402", "--rate", "48000", "--length", "10.5"};
// Frame of the second note: after 10 s of silence.
constexpr std::size_t kPresetWakeSecondNote = 480000;
constexpr double kPresetWakeToleranceDb = -90.0;
constexpr double kPresetWakeHeardDb = -60.0;
// Presets silent on the phrase's note, and why: "Bass Strings" does not play note 60 (see
// kBassStringsRange).
const std::set<std::string> kPresetsSilentOnTheWakeNote = {"Bass Strings"};
// Presets whose sound moves on with time by itself, and why: what the first note set going
// runs on through the silence, so the second note meets it elsewhere. Only asked to be heard.
// (An effect's modulators move on while it sleeps, as the plates' tank sweeps do, so none is
// listed for them.)
const std::set<std::string> kPresetsWithFreeRunningModulation = {};
// Presets whose second note, 10 s after the first, still differs from a fresh instance's: a
// delay or reverb tail that has not ended yet, or state the first note set going that a fresh
// instance has not (random streams drawn from, a round-robin position, a vowel sequence, a
// compressor's level). Only asked to be heard; a mended preset must leave this list.
const std::set<std::string> kPresetsWhoseLayerKeepsTheFirstNoteYet = {
    "FX - Animated Echo",
    "FX - Decimated",
    "FX - Doubled Lead",
    "FX - Filter Taps",
    "FX - Granular Plate",
    "FX - Harmonic Ring",
    "FX - Multi Taps",
    "FX - Plate Echo",
    "FX - Plate Wash",
    "FX - Sidechain",
    "FX - Tape Wobble",
    "FX - Vinyl Crackle",
    "FX - Vinyl Record",
    "Hall Keys",
    "Sampler Demo",
    "Sampler Demo Streaming",
    "Talking Keys",
    "Tape Echoes",
    "Wavetable",
    "XPander Sweep",
};

TEST_P(FactoryPresetEndToEnd, ANoteAfterTheTailsHaveEndedPlaysAsOnAFreshInstance)
{
    const std::string& name = GetParam();
    makeInitial(name + ".mvcp");
    // The fresh instance is made once the woken one is gone, in the same process.
    const std::vector<WavAudio> rendered = renderEach({kPresetWakePhrase, kPresetFreshPhrase}, "wake.wav");
    ASSERT_EQ(rendered.size(), 2u);
    const WavAudio& woken = rendered[0];
    const WavAudio& fresh = rendered[1];
    ASSERT_EQ(woken.channels.size(), 2u);
    ASSERT_EQ(fresh.channels.size(), 2u);
    ASSERT_EQ(woken.frames(), fresh.frames());
    ASSERT_GT(woken.frames(), kPresetWakeSecondNote);
    double difference = 0.0;
    double peak = 0.0;
    std::size_t firstOver = woken.frames();
    const double tolerance = std::pow(10.0, kPresetWakeToleranceDb / 20.0);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = kPresetWakeSecondNote; i < woken.frames(); ++i) {
            const double d = std::fabs(static_cast<double>(woken.channels[c][i]) - fresh.channels[c][i]);
            if (d > tolerance && i < firstOver)
                firstOver = i;
            difference = std::max(difference, d);
            peak = std::max(peak, std::fabs(static_cast<double>(woken.channels[c][i])));
        }
    if (kPresetsSilentOnTheWakeNote.count(name) == 0) {
        EXPECT_GT(presetLevelDb(peak), kPresetWakeHeardDb) << "the second note is heard";
    }
    if (kPresetsWithFreeRunningModulation.count(name) != 0 || kPresetsWhoseLayerKeepsTheFirstNoteYet.count(name) != 0)
        return;
    EXPECT_LE(presetLevelDb(difference), kPresetWakeToleranceDb)
        << "the second note differs from a fresh instance's from frame " << firstOver - kPresetWakeSecondNote
        << " of the note on";
}

INSTANTIATE_TEST_SUITE_P(EachFactoryPreset, FactoryPresetEndToEnd, ::testing::ValuesIn(factoryPresetNamesAtStart()),
                         presetCaseName);

} // namespace
} // namespace Felu::Test

#endif
