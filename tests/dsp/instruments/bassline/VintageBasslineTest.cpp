#include "dsp/instruments/bassline/VintageBassline.h"

#include "dsp/host/Z5Patch.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kBassRate = 48000.0f;
constexpr int kBassBlock = 256;
using B = VintageBassline;

SynthStream::Settings bassSettings(int block = kBassBlock) { return SynthStream::Settings{kBassRate, block}; }

VintageBassline& bassOf(SynthUnit& unit) { return static_cast<VintageBassline&>(unit.module()); }

float bassIncrement(int key) { return 440.0f * std::exp2((key - 69) / 12.0f) / kBassRate; }

std::string bassText(const VintageBassline& bass, int index, float v)
{
    char text[64];
    const vqParameterInfo* info = const_cast<VintageBassline&>(bass).getParameterInfo(index);
    info->type->formatValue(text, sizeof text, v);
    return text;
}

} // namespace

TEST(VintageBassline, ShowsItsWaveBoostEnvelopeAndAttackTexts)
{
    VintageBassline bass(nullptr, nullptr);
    const struct {
        int index;
        float v;
        const char* text;
    } cases[] = {
        {B::kWave, 0.5f, "52%Sw 48%Squ"}, {B::kWave, 0.0f, "Saw Oct"},  {B::kWave, 0.33f, "Saw"},
        {B::kWave, 0.66f, "Square"},      {B::kWave, 1.0f, "Sine"},     {B::kWave, 0.2f, "39%Oct 61%Sw"},
        {B::kEQEnv, 0.5f, "Off"},         {B::kEQEnv, 0.75f, "Freq 50%"}, {B::kEQEnv, 0.25f, "Gain 50%"},
        {B::kAttack, 0.5f, "Neutral"},    {B::kAttack, 1.0f, "100% Hard"}, {B::kAttack, 0.25f, "50% Soft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bassText(bass, c.index, c.v), c.text) << c.index << " at " << c.v;
    EXPECT_EQ(bass.getNumParameters(1), 24);
    EXPECT_EQ(bass.getParameterInfo(B::kAttack)->type->getKind(), ParameterKind::kFloat);
}

TEST(VintageBassline, TheLevelGainFollowsTheSawShare)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    EXPECT_NEAR(bass.getSawAmount(), 2.0f - 2.0f * 0.5f * 4.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(bass.getLevelGain(), (0.2f * 0.66667f + 0.8f) * 0.075f * 0.5f, 1e-5f);
    bass.setParameter(B::kWave, 0.9f);
    EXPECT_EQ(bass.getSawAmount(), 0.0f) << "square with a sine share";
    EXPECT_NEAR(bass.getLevelGain(), 0.8f * 0.075f * 0.7071f * 0.7071f, 1e-5f);
    bass.resetToDefaults();
    EXPECT_NEAR(bass.getSawAmount(), 0.66667f, 1e-4f) << "the defaults are derived again";
}

TEST(VintageBassline, IgnoresKeysZeroAndOneAndSilentNoteOns)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    for (const int key : {0, 1}) {
        EXPECT_TRUE(unit.send(SynthMidi::noteOn(key)));
        EXPECT_TRUE(SynthMidi::sendRaw(unit.module(), 0x90, static_cast<std::uint8_t>(key), 100));
    }
    unit.send(SynthMidi::noteOn(60, 0));
    unit.render(4096);
    EXPECT_EQ(unit.log.count(ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.0f);
}

TEST(VintageBassline, HeldKeysKeepGlideBackAndTheLastReleaseEndsTheNote)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    for (const int key : {45, 48, 52}) {
        unit.send(SynthMidi::noteOn(key));
        unit.render(2048);
    }
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(52));
    unit.send(SynthMidi::noteOff(48));
    unit.render(1024);
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(52)) << "the middle key: the pitch stays";
    unit.send(SynthMidi::noteOff(52));
    unit.block(kBassBlock);
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(45)) << "the newest key: back to the oldest";
    EXPECT_GT(bass.getCurrentIncrement(), bassIncrement(45) * 1.01f) << "gliding, not jumping";
    unit.render(24000);
    EXPECT_NEAR(bass.getCurrentIncrement(), bassIncrement(45), bassIncrement(45) * 1e-3f);
    const float before = bass.getAmplitude();
    unit.send(SynthMidi::noteOff(45));
    unit.render(4800);
    EXPECT_LT(bass.getAmplitude(), before * 0.05f) << "the last key releases the amplitude";
}

TEST(VintageBassline, AnAllNotesOffIsQueuedOneSampleEarly)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    unit.send(SynthMidi::controller(123, 0, 10));
    unit.send(SynthMidi::controller(7, 100, 10));
    ASSERT_EQ(bass.getMidiCount(), 2);
    EXPECT_EQ(bass.queuedMidi(0).time, 9);
    EXPECT_EQ(bass.queuedMidi(1).time, 10);
}

TEST(VintageBassline, TheBendRangeGoesToThePatch)
{
    SynthPatchDriver patch(bassSettings());
    ASSERT_NE(dynamic_cast<VintageBassline*>(patch.insert("VintageBassline")), nullptr);
    const float twelve = patch.part(0)->getParameterInfo(B::kPitchBendRange)->type->fromStep(12);
    patch.setParameter(0, B::kPitchBendRange, twelve);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeUp), 0.5f);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeDown), 0.5f);
    VintageBassline alone(nullptr, nullptr);
    alone.setParameter(B::kPitchBendRange, twelve); // outside a patch: nothing to tell
}

TEST(VintageBassline, AFullHardAttackOvershootsEightfoldForAThirdOfAPeriod)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings(1));
    VintageBassline& bass = bassOf(unit);
    bass.setParameter(B::kAttack, 1.0f);
    unit.send(SynthMidi::noteOn(45));
    float peakRamp = 0.0f;
    int settled = -1;
    for (int i = 0; i < 2000 && settled < 0; ++i) {
        unit.block(1);
        peakRamp = std::max(peakRamp, bass.getAttackRamp());
        if (i > 1 && bass.getAttackRamp() == 1.0f)
            settled = i;
    }
    const float period = 1.0f / bassIncrement(45);
    EXPECT_GT(peakRamp, 7.9f);
    EXPECT_LE(peakRamp, 8.0f);
    ASSERT_GT(settled, 0);
    EXPECT_LE(static_cast<float>(settled), period / 3.0f + 2.0f);
    EXPECT_GE(static_cast<float>(settled), period / 3.0f - 2.0f);
}

TEST(VintageBassline, TheIncrementNeverExceedsAThirdOfTheRate)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings(1));
    VintageBassline& bass = bassOf(unit);
    bass.setParameter(B::kPitchAttack, 1.0f);
    unit.send(SynthMidi::pitchBend(1.0f, 12, 12));
    unit.block(1);
    unit.send(SynthMidi::noteOn(127, 127, 0, 24));
    float highest = 0.0f;
    for (int i = 0; i < 512; ++i) {
        unit.block(1);
        highest = std::max(highest, bass.getLastIncrement());
    }
    EXPECT_FLOAT_EQ(highest, VintageBassline::kMaxIncrement);
    EXPECT_TRUE(allFiniteAndNormal(unit.out.left));
}

TEST(VintageBassline, ANoteSoundsAtItsPitchAndDiesAwayWithOneVoiceEnd)
{
    SynthPatchDriver patch(bassSettings());
    ASSERT_NE(patch.insert("VintageBassline"), nullptr);
    patch.prepare();
    patch.midi(0x90, 48, 100);
    patch.render(static_cast<std::size_t>(kBassRate / 2));
    const double hz = 440.0 * std::exp2((48 - 69) / 12.0);
    const std::vector<float> held(patch.out.left.begin() + 4096, patch.out.left.begin() + 4096 + 16384);
    EXPECT_GT(windowedMagnitudeAt(held, kBassRate, hz), 4.0 * windowedMagnitudeAt(held, kBassRate, hz * 1.5));
    EXPECT_NEAR(synthPitch(patch.out.left, kBassRate, 4096, 16384) / hz,
                std::round(synthPitch(patch.out.left, kBassRate, 4096, 16384) / hz), 0.01)
        << "the strongest partial is a harmonic of the key";
    EXPECT_EQ(patch.log.started(), 1);
    const std::size_t off = patch.out.left.size();
    patch.midi(0x80, 48, 0);
    patch.render(static_cast<std::size_t>(kBassRate * 1.2f));
    const std::size_t second = off + static_cast<std::size_t>(kBassRate);
    EXPECT_LT(synthRmsDb(patch.out.left, second - 2048, second), -60.0);
    EXPECT_EQ(patch.log.ended(), 1) << "exactly one voice end";
    EXPECT_EQ(patch.log.started(), 1);
    EXPECT_EQ(patch.out.left, patch.out.right);
}

TEST(VintageBassline, ANoteOnAndOffInOneBlockLeaveNothingSounding)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    unit.send(SynthMidi::noteOn(50, 100, 0));
    unit.send(SynthMidi::noteOff(50, 0));
    unit.render(static_cast<std::size_t>(kBassRate));
    EXPECT_FALSE(bassOf(unit).hasPendingNote());
    EXPECT_LT(synthRmsDb(unit.out.left, unit.out.left.size() - 2048, unit.out.left.size()), -100.0);
    EXPECT_EQ(unit.log.started(), unit.log.ended());
}

TEST(VintageBassline, RawStatusBytesPlayAndEndNotes)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    SynthMidi::sendRaw(unit.module(), 0x93, 40, 100);
    unit.render(4096);
    EXPECT_GT(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.01f);
    SynthMidi::sendRaw(unit.module(), 0x93, 40, 0);
    unit.render(static_cast<std::size_t>(kBassRate));
    EXPECT_EQ(unit.log.ended(), 1);
    SynthMidi::sendRaw(unit.module(), 0x90, 40, 100);
    unit.render(4096);
    SynthMidi::sendRaw(unit.module(), 0xB0, 123, 0);
    unit.render(static_cast<std::size_t>(kBassRate / 2));
    EXPECT_EQ(unit.log.ended(), 2);
}

TEST(VintageBassline, ARefusedOrForcedVoiceKeepsTheGrantsBalanced)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    unit.log.setGranting(false);
    unit.send(SynthMidi::noteOn(50));
    unit.render(4096);
    EXPECT_EQ(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.0f);
    unit.log.setGranting(true);
    unit.send(SynthMidi::noteOn(50));
    unit.render(4096);
    bassOf(unit).stealVoice(0, false);
    EXPECT_TRUE(bassOf(unit).hasGrantedVoice()) << "urgency below 3 never takes the single voice";
    bassOf(unit).stealVoice(4, true);
    EXPECT_FALSE(bassOf(unit).hasGrantedVoice());
    unit.render(8192);
    EXPECT_EQ(unit.log.started(), 1);
    EXPECT_EQ(unit.log.ended(), 1);
}

namespace {

// One held note through a real patch, with the settings over the defaults; Amp Decay held so
// that the level stays put while the spectrum is measured.
struct BassSetting {
    int index;
    float value;
};

constexpr int kMeasuredKey = 33; // 55 Hz: the first harmonics stay far apart
constexpr std::size_t kMeasuredFrom = 9600; // 200 ms: the attack and the envelopes settled
constexpr std::size_t kMeasuredFrames = 19200; // 400 ms, 22 cycles of the fundamental

double bassKeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

std::vector<float> heldBassNote(std::initializer_list<BassSetting> settings, int key = kMeasuredKey,
                                std::size_t frames = kMeasuredFrom + kMeasuredFrames)
{
    SynthPatchDriver patch(bassSettings());
    if (patch.insert("VintageBassline") == nullptr)
        return {};
    patch.setParameter(0, B::kAmpDecay, 1.0f);
    for (const BassSetting& s : settings)
        patch.setParameter(0, s.index, s.value);
    patch.prepare();
    patch.midi(0x90, static_cast<std::uint8_t>(key), 100);
    patch.render(frames);
    return patch.out.left;
}

std::vector<float> bassStretch(const std::vector<float>& x, std::size_t from, std::size_t size)
{
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                              x.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// Level in dB of the component at hz in the measured stretch of a held note.
double bassLevelDb(const std::vector<float>& note, double hz, std::size_t from = kMeasuredFrom,
                   std::size_t size = kMeasuredFrames)
{
    return 20.0 * std::log10(windowedMagnitudeAt(bassStretch(note, from, size), kBassRate, hz) + 1e-12);
}

// Harmonics 2 to 10 against the fundamental, in dB.
double bassDistortionDb(const std::vector<float>& note, double f0)
{
    const std::vector<float> part = bassStretch(note, kMeasuredFrom, kMeasuredFrames);
    const double fundamental = windowedMagnitudeAt(part, kBassRate, f0);
    double harmonics = 0.0;
    for (int h = 2; h <= 10; ++h)
        harmonics += std::pow(windowedMagnitudeAt(part, kBassRate, h * f0), 2.0);
    return 10.0 * std::log10(harmonics / (fundamental * fundamental) + 1e-30);
}

// RMS in dB of the band from low to high Hz over `size` frames from `from`.
double bassBandDb(const std::vector<float>& note, std::size_t from, std::size_t size, double low, double high)
{
    return bandLevelDb(powerSpectrum(note, from, size), kBassRate, low, high);
}

float boostFreqValue(float multiplier) { return std::log(multiplier) / std::log(240.0f); }

} // namespace

// The boost is a peaking filter at Boost Freq times the note's frequency: the harmonic of that
// number rises, whatever the key, while harmonics an octave and more away stay where they were.
TEST(VintageBassline, TheBoostRaisesTheHarmonicItsFrequencyNamesOnAnyKey)
{
    struct BoostCase {
        int key;
        float multiplier;
    };
    const BoostCase cases[] = { { 33, 6.0f }, { 45, 4.0f }, { 28, 8.0f } };
    for (const BoostCase& c : cases) {
        const double f0 = bassKeyHz(c.key);
        const float freq = boostFreqValue(c.multiplier);
        const std::vector<float> flat = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f },
                                                       { B::kEQFreq, freq }, { B::kEQGain, 0.0f } }, c.key);
        const std::vector<float> boosted = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f },
                                                          { B::kEQFreq, freq }, { B::kEQGain, 0.25f } }, c.key);
        const double rise = bassLevelDb(boosted, c.multiplier * f0) - bassLevelDb(flat, c.multiplier * f0);
        const double fundamental = bassLevelDb(boosted, f0) - bassLevelDb(flat, f0);
        EXPECT_NEAR(rise, 12.0, 1.0) << "12 dB of boost on harmonic " << c.multiplier << ", key " << c.key;
        EXPECT_NEAR(fundamental, 0.0, 1.5) << c.key;
    }
}

// The lowpass darkens the note as its cutoff falls, the resonance lifts the partials at the
// cutoff, and the filter envelope opens the note at its start and closes it as it decays.
TEST(VintageBassline, TheLowpassItsResonanceAndItsEnvelopeShapeTheSpectrum)
{
    const double f0 = bassKeyHz(kMeasuredKey);
    const std::vector<float> open = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 0.9f }, { B::kReso, 0.0f } });
    const std::vector<float> closed = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 0.3f }, { B::kReso, 0.0f } });
    const double highOpen = bassBandDb(open, kMeasuredFrom, 16384, 2000.0, 6000.0);
    const double highClosed = bassBandDb(closed, kMeasuredFrom, 16384, 2000.0, 6000.0);
    EXPECT_GT(highOpen - highClosed, 30.0) << "a low cutoff takes the upper partials away";
    EXPECT_NEAR(bassLevelDb(open, f0), bassLevelDb(closed, f0), 6.0) << "the fundamental passes both";

    // Resonance: the partials around the cutoff rise against the fundamental.
    const std::vector<float> resonant = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 0.3f }, { B::kReso, 0.95f } });
    double lift = -100.0;
    for (int h = 2; h <= 30; ++h)
        lift = std::max(lift, (bassLevelDb(resonant, h * f0) - bassLevelDb(resonant, f0)) -
                                  (bassLevelDb(closed, h * f0) - bassLevelDb(closed, f0)));
    EXPECT_GT(lift, 10.0) << "the resonance peaks at the cutoff";

    // Filter Env at +100 %: bright at the start, darker once the envelope has decayed.
    const std::vector<float> swept = heldBassNote({ { B::kEnvMod, 1.0f }, { B::kCutoff, 0.3f }, { B::kReso, 0.0f },
                                                    { B::kFilterDecay, 0.5f } }, kMeasuredKey, 48000);
    const double early = bassBandDb(swept, 0, 2048, 2000.0, 6000.0) - bassBandDb(swept, 0, 2048, 40.0, 70.0);
    const double late = bassBandDb(swept, 40000, 2048, 2000.0, 6000.0) - bassBandDb(swept, 40000, 2048, 40.0, 70.0);
    EXPECT_GT(early - late, 20.0) << "the envelope closes the filter";
    const double steadyEarly = bassBandDb(closed, 4096, 2048, 2000.0, 6000.0) - bassBandDb(closed, 4096, 2048, 40.0, 70.0);
    const double steadyLate = bassBandDb(closed, 24576, 2048, 2000.0, 6000.0) - bassBandDb(closed, 24576, 2048, 40.0, 70.0);
    EXPECT_NEAR(steadyEarly, steadyLate, 3.0) << "Filter Env at 0 leaves the cutoff where it is";

    // HP Cutoff at its top (500 Hz) takes the fundamental down against the 20th harmonic.
    const std::vector<float> thin = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 0.9f }, { B::kHPFCutoff, 1.0f } });
    EXPECT_GT((bassLevelDb(open, f0) - bassLevelDb(open, 20 * f0)) - (bassLevelDb(thin, f0) - bassLevelDb(thin, 20 * f0)), 10.0);
}

// Wave at its top is the sine mode: the fundamental alone, with the sub-octave and the fifth as
// sines of their own at half and one and a half times the note's frequency.
TEST(VintageBassline, SineModeSoundsTheFundamentalWithSineSubAndFifth)
{
    const double f0 = bassKeyHz(kMeasuredKey);
    const std::vector<float> sine = heldBassNote({ { B::kWave, 1.0f }, { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f } });
    const std::vector<float> square = heldBassNote({ { B::kWave, 0.66f }, { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f } });
    EXPECT_LT(bassDistortionDb(sine, f0), -25.0) << "the sine mode is nearly pure";
    EXPECT_GT(bassDistortionDb(square, f0), -10.0) << "the square below it is rich";
    EXPECT_GT(bassLevelDb(square, 3 * f0) - bassLevelDb(square, 2 * f0), 10.0) << "a square has odd harmonics";

    struct ShareCase {
        int index;
        double ratio;
    };
    for (const ShareCase& c : { ShareCase { B::kSub, 0.5 }, ShareCase { B::kFifth, 1.5 } }) {
        const std::vector<float> with = heldBassNote({ { B::kWave, 1.0f }, { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f },
                                                       { c.index, 1.0f } });
        EXPECT_GT(bassLevelDb(with, c.ratio * f0) - bassLevelDb(with, f0), -8.0) << c.ratio;
        EXPECT_LT(bassLevelDb(sine, c.ratio * f0) - bassLevelDb(sine, f0), -40.0) << c.ratio << " absent without it";
    }
}

// Both drive types add harmonics to the sine mode as the drive rises, up to the square a hard
// clip makes of it (a square's harmonics stand about 6 dB under its fundamental).
TEST(VintageBassline, BothDriveTypesAddHarmonicsAsTheDriveRises)
{
    const double f0 = bassKeyHz(kMeasuredKey);
    for (const float type : { 0.0f, 1.0f }) {
        double previous = -1000.0;
        for (const float drive : { 0.0f, 0.3f, 1.0f }) {
            const std::vector<float> note = heldBassNote({ { B::kWave, 1.0f }, { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f },
                                                           { B::kDriveType, type }, { B::kDrive, drive } });
            const double distortion = bassDistortionDb(note, f0);
            EXPECT_GT(distortion, previous + (drive < 1.0f ? 3.0 : -3.0)) << "type " << type << ", drive " << drive;
            EXPECT_TRUE(allFiniteAndNormal(note));
            previous = std::max(previous, distortion);
        }
        EXPECT_GT(previous, -15.0) << "full drive is plainly distorted, type " << type;
    }
}

// Boost Env below the middle ("Gain") starts each note with the boost raised by up to 48 dB and
// lets it fall back with the filter decay; at the middle ("Off") the boost holds still. The
// lowpass opens over the first few tens of milliseconds of every note (its cutoff ratio is
// smoothed from 0), so the fall is measured against the same note with the envelope off.
TEST(VintageBassline, TheBoostEnvelopeRaisesTheBoostAtTheNoteStartAndLetsItFall)
{
    constexpr int kKey = 45; // 110 Hz, boost on the fourth harmonic
    constexpr std::size_t kEarly = 4800, kLate = 52000, kSize = 2048;
    const double f0 = bassKeyHz(kKey);
    const float freq = boostFreqValue(4.0f);
    const auto fall = [&](float env) {
        const std::vector<float> note = heldBassNote({ { B::kEnvMod, 0.5f }, { B::kCutoff, 1.0f }, { B::kEQFreq, freq },
                                                       { B::kEQGain, 0.75f }, { B::kEQEnv, env }, { B::kFilterDecay, 0.8f } },
                                                     kKey, kLate + kSize);
        const auto boosted = [&](std::size_t from) {
            return bassLevelDb(note, 4.0 * f0, from, kSize) - bassLevelDb(note, f0, from, kSize);
        };
        return boosted(kEarly) - boosted(kLate);
    };
    const double full = fall(0.0f) - fall(0.5f);
    EXPECT_GT(full, 20.0) << "Gain 100 %: the boost falls from the note start";
    // Gain 33 % lowers the base by a sixth of 48 dB and adds 16 dB at the start; Gain 100 % lowers
    // it by half and adds 48 dB, of which 36 fit under the 48 dB ceiling: the falls stand as 16 to 36.
    EXPECT_NEAR(fall(1.0f / 3.0f) - fall(0.5f), 16.0 / 36.0 * full, 0.15 * full) << "Gain 33 %";
}
