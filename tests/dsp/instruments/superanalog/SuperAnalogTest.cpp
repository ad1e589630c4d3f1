/*
 * Plays the SuperAnalog instrument as a part of a patch and measures what comes out: pitch, RMS
 * and peak level, harmonic levels and energy bands. A typical test sets the instrument's own rows
 * with own(), shared rows with set() and matrix rows with route(), starts notes, has the driver
 * render, then reads the gathered samples or the first voice's state. Output accumulates over
 * render calls, so a release position is the buffer's size at that moment. The allocation test
 * calls the instrument directly and passes its own buffers.
 */
#include "tests/dsp/instruments/superanalog/SuperAnalogRig.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/instruments/z5synth/Z5SynthParameters.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace SuperAnalogTestHelpers {
// Samples skipped before a steady tone is measured, so that the note's onset stays out of the
// result. A render has to cover this plus the analysed length.
constexpr std::size_t kSettle = 4096;
// Relative to the expected frequency: half a percent is about 8.6 cents either way.
constexpr double kPitchTolerance = 0.005;
// Members of the amplitude envelope's rows.
constexpr int kAmpAttack = Z5Synth::kAmpEnvelope + 1;
// These are fixed offsets from the envelope's first row. A row inserted inside the envelope shifts
// them, and the tests would still compile while setting another parameter.
constexpr int kAmpSustain = Z5Synth::kAmpEnvelope + 12;
constexpr int kAmpRelease = Z5Synth::kAmpEnvelope + 14;

// A held note of the plain oscillator (no detune, filter open) with the given shape and sub.
std::vector<float> renderTone(int key, float shape, float sub, float detune = 0.0f)
{
    SuperAnalogPatch p;
    // plain() runs before the three own() calls, so the values given by the caller are the ones
    // that stand.
    p.plain();
    p.own(SuperAnalog::kShape, shape);
    p.own(SuperAnalog::kSub, sub);
    p.own(SuperAnalog::kDetune, detune);
    p.play(key);
    p.driver->render(kSettle + SuperAnalogSpectrum::kSize);
    return p.driver->out.left;
}

double keyHz(int key)
{
    // Equal temperament around key 60: key 72 gives twice kMiddleC, key 48 half of it.
    return SuperAnalogPatch::kMiddleC * std::exp2((key - 60) / 12.0);
}
} // namespace SuperAnalogTestHelpers

} // namespace

TEST(SuperAnalog, TheFactoryMakesItInsideAPatchWithItsOwnRowsAheadOfTheBlock)
{
    int row = 0;
    // The null test has to come first: it ends the scan behind the last name and keeps std::string
    // from being built from a null pointer. The assertion below then tells a match from a list
    // that ran out.
    while (Z5ModuleFactory::builtInName(row) != nullptr && std::string(Z5ModuleFactory::builtInName(row)) != "SuperAnalog")
        ++row;
    ASSERT_NE(Z5ModuleFactory::builtInName(row), nullptr);
    EXPECT_EQ(Z5ModuleFactory::builtInKind(row), ModuleKind::kInstrument);
    EXPECT_NE(Z5ModuleFactory::builtInCreator(row), nullptr);
    SuperAnalogPatch p;
    ASSERT_NE(p.synth, nullptr);
    EXPECT_TRUE(p.synth->voicesFit());
    // The voice state is placed in a pool block of fixed size, so new voice members must keep it
    // within that size.
    EXPECT_LE(SuperAnalog::VoiceState::kBlockBytes, SynthPatchDriver::kVoiceBlockBytes);
    EXPECT_EQ(p.synth->getBase(), 3);
    EXPECT_EQ(p.synth->getNumParameters(1), SuperAnalog::kNumParameters);
    EXPECT_EQ(SuperAnalog::kNumParameters, 196);
    // The two counts differ by their argument: 1 gives the full table of 196 rows, 0 gives the
    // three own rows plus the visible part of the shared block.
    EXPECT_EQ(p.synth->getNumParameters(0), 3 + Z5Synth::kBlockVisible);
    struct Row {
        int index;
        const char* id;
        float value;
    };
    // The three own rows and the last row, 195, with their defaults. Detune starts at 0.5, so a
    // patch that leaves it alone plays with a spread.
    const Row rows[] = {{0, "Detune", 0.5f}, {1, "Shape", 0.0f}, {2, "Sub", 0.0f}, {195, "PrivateParameterPlaceholder", 0.0f}};
    for (const Row& r : rows) {
        const vqParameterInfo* info = p.synth->getParameterInfo(r.index);
        ASSERT_NE(info, nullptr) << r.index;
        EXPECT_STREQ(info->id, r.id);
        EXPECT_FLOAT_EQ(p.synth->getParameter(r.index), r.value) << r.id;
    }
    EXPECT_STREQ(p.synth->getParameterInfo(0)->help, "Oscillator detune");
    EXPECT_STREQ(p.synth->getParameterInfo(1)->help, "Saw to Square wave");
    EXPECT_STREQ(p.synth->getParameterInfo(2)->help, "Sub-oscillator mix");
    EXPECT_STREQ(p.synth->getParameterInfo(p.synth->getBase())->id, Z5SynthParameters::blockTable()[0].id);
    // The destination list of a row ends in this instrument's "Detune".
    const vqParameterInfo* destination =
        p.synth->getParameterInfo(p.synth->getBase() + Z5Synth::kRows + ModMatrix::kDestinationField);
    ASSERT_NE(destination->type, nullptr);
    int count = 0;
    const char* const* names = destination->type->getValueNames(&count);
    ASSERT_NE(names, nullptr);
    // The subclass entry is the last index of the list, hence a count one higher.
    ASSERT_EQ(count, Z5Synth::kSubclassDestination + 1);
    EXPECT_STREQ(names[Z5Synth::kSubclassDestination], "Detune");
}

TEST(SuperAnalog, EachNoteSoundsAtItsPitchAnOctaveBelowTheMaster)
{
    using SuperAnalogTestHelpers::kPitchTolerance;
    using SuperAnalogTestHelpers::kSettle;
    using SuperAnalogTestHelpers::keyHz;
    using SuperAnalogTestHelpers::renderTone;
    // Five octaves, from a quarter of kMiddleC at key 36 to eight times it at key 96.
    for (int key : {36, 48, 60, 69, 72, 84, 96}) {
        const std::vector<float> out = renderTone(key, 0.0f, 0.0f);
        const double hz = keyHz(key);
        EXPECT_NEAR(synthPitch(out, SuperAnalogPatch::kRate, kSettle, SuperAnalogSpectrum::kSize), hz,
                    hz * kPitchTolerance)
            << key;
    }
}

TEST(SuperAnalog, NoteSixtyRisesHoldsItsLevelAndFallsAfterRelease)
{
    SuperAnalogPatch p;
    p.set(SuperAnalogTestHelpers::kAmpAttack, 0.3f);
    p.play(60, 127);
    p.driver->render(48000);
    EXPECT_EQ(p.synth->getVoiceCount(), 1);
    // A reference, so it goes on showing the driver's buffer as that grows.
    const std::vector<float>& out = p.driver->out.left;
    const double start = synthRmsDb(out, 0, 1024);
    const double held = synthRmsDb(out, 30000, 48000);
    EXPECT_GT(held, start + 6.0);
    // A saw of seven oscillators × 0.5 × level 0.25 × centre gain: about −23 dB RMS.
    EXPECT_GT(held, -30.0);
    // The limits lie 7 dB either side of the estimated −23 dB.
    EXPECT_LT(held, -16.0);
    EXPECT_LT(synthPeak(out, 0, out.size()), 0.5f);
    EXPECT_NEAR(synthRmsDb(p.driver->out.right, 30000, 48000), held, 0.1);
    // Taken before the release, this is the index of the first sample rendered after it. The
    // window below then covers the last 16000 of the 96000 samples that follow.
    const std::size_t upAt = out.size();
    p.stop(60);
    p.driver->render(96000);
    EXPECT_LT(synthRmsDb(p.driver->out.left, upAt + 80000, upAt + 96000), held - 60.0);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
}

TEST(SuperAnalog, ShapeMorphsTheSawIntoASquareWhoseEvenHarmonicsFall)
{
    using SuperAnalogTestHelpers::kSettle;
    using SuperAnalogTestHelpers::renderTone;
    const double f = SuperAnalogPatch::kMiddleC;
    const SuperAnalogSpectrum saw(renderTone(60, 0.0f, 0.0f), kSettle);
    const SuperAnalogSpectrum half(renderTone(60, 0.5f, 0.0f), kSettle);
    const SuperAnalogSpectrum square(renderTone(60, 1.0f, 0.0f), kSettle);
    // A saw: the second and fourth harmonics about 6 and 12 dB under the first.
    EXPECT_NEAR(saw.levelAt(2 * f) - saw.levelAt(f), -6.0, 3.0);
    EXPECT_NEAR(saw.levelAt(4 * f) - saw.levelAt(f), -12.0, 3.0);
    // Halfway, the even harmonics only have to be weaker than the saw's. At full shape they must
    // be 60 dB under the fundamental, a thousandth of its amplitude.
    for (double h : {2.0, 4.0}) {
        EXPECT_LT(half.levelAt(h * f), saw.levelAt(h * f)) << h;
        EXPECT_LT(square.levelAt(h * f), square.levelAt(f) - 60.0) << h;
    }
    // The odd ones stay: a square's third harmonic about 9.5 dB under the first.
    EXPECT_NEAR(square.levelAt(3 * f) - square.levelAt(f), -9.5, 3.0);
    SuperAnalogPatch p;
    p.own(SuperAnalog::kShape, 1.0f);
    p.play(60);
    p.driver->render(512);
    // The comparison is exact: full shape has to remove the ramp altogether, not leave a small
    // rest of it.
    EXPECT_EQ(p.first().oscillator.slope, 0.0f);
}

TEST(SuperAnalog, SubAddsTheOctaveBelow)
{
    using SuperAnalogTestHelpers::kPitchTolerance;
    using SuperAnalogTestHelpers::kSettle;
    using SuperAnalogTestHelpers::renderTone;
    const double f = SuperAnalogPatch::kMiddleC;
    for (float shape : {0.0f, 1.0f}) {
        const SuperAnalogSpectrum dry(renderTone(60, shape, 0.0f), kSettle);
        const SuperAnalogSpectrum half(renderTone(60, shape, 0.5f), kSettle);
        const SuperAnalogSpectrum full(renderTone(60, shape, 1.0f), kSettle);
        EXPECT_LT(dry.levelAt(f / 2), dry.levelAt(f) - 60.0) << shape;
        EXPECT_GT(full.levelAt(f / 2), full.levelAt(f)) << shape;
        // "Sub" is squared: half the control is a quarter of the height, 12 dB down.
        EXPECT_NEAR(half.levelAt(f / 2) - full.levelAt(f / 2), -12.0, 1.5) << shape;
        // The sub is added beside the note and does not replace it: the fundamental keeps its
        // level within 1 dB.
        EXPECT_NEAR(full.levelAt(f), dry.levelAt(f), 1.0) << shape;
    }
    // With the sub at full the waveform repeats only once in two periods of the note, so the
    // measured pitch drops to f / 2.
    const std::vector<float> out = renderTone(60, 0.0f, 1.0f);
    EXPECT_NEAR(synthPitch(out, SuperAnalogPatch::kRate, kSettle, SuperAnalogSpectrum::kSize), f / 2,
                f / 2 * kPitchTolerance);
}

TEST(SuperAnalog, DetuneSpreadsTheSevenOscillatorsAroundTheNote)
{
    const double f = SuperAnalogPatch::kMiddleC;
    // Each pass compares with the one before, so the detune values must stay in rising order. The
    // first pass has its own limit and does not use this start value.
    double lastShare = 1.0;
    for (float detune : {0.0f, 0.5f, 1.0f}) {
        const SuperAnalogSpectrum s(SuperAnalogTestHelpers::renderTone(60, 0.0f, 0.0f, detune), SuperAnalogTestHelpers::kSettle);
        // The part of the energy near the note that lies within 0.3 % of it.
        const double share = s.bandPower(f, 0.003) / s.bandPower(f, 0.12);
        if (detune == 0.0f)
            EXPECT_GT(share, 0.85);
        else
            EXPECT_LT(share, lastShare - 0.1) << detune;
        lastShare = share;
    }
    EXPECT_LT(lastShare, 0.5);
}

// The accumulator the "Detune" rows add to: spread 0 below zero, 0.25 × d² above, at most 2 from √8.
TEST(SuperAnalog, TheDetuneAccumulatorGivesTheSpread)
{
    struct Case {
        float detune;
        int rows;      // rows of constant × depth onto "Detune"
        float depth;   // the depth field (0..1 as −1..1)
        float spread;
    };
    // A depth field of 1 adds 1 per row, a field of 0 subtracts 1. Detune 1 with one row gives d =
    // 2 and 0.25 × 4 = 1. Two rows give d = 3 and 2.25, held at 2. Detune 0.8 with one row gives
    // 1.8² × 0.25 = 0.81. Detune 0 with a row at field 0 gives d = −1, so the spread is 0.
    const Case cases[] = {
        {0.0f, 0, 0.5f, 0.0f},  {0.5f, 0, 0.5f, 0.0625f}, {1.0f, 0, 0.5f, 0.25f}, {0.0f, 1, 0.0f, 0.0f},
        {1.0f, 1, 1.0f, 1.0f},  {1.0f, 2, 1.0f, 2.0f},    {1.0f, 4, 1.0f, 2.0f},  {0.8f, 1, 1.0f, 0.81f},
    };
    for (const Case& c : cases) {
        SuperAnalogPatch p;
        p.own(SuperAnalog::kDetune, c.detune);
        for (int row = 0; row < c.rows; ++row)
            p.route(row, ModMatrix::kConstant, Z5Synth::kSubclassDestination, c.depth);
        p.play(60);
        // The spread is read from the voice's state, so the voice has to run before the check.
        p.driver->render(512);
        EXPECT_NEAR(p.first().oscillator.spread, c.spread, 1e-5f) << c.detune << " " << c.rows << " " << c.depth;
        for (float x : p.driver->out.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(SuperAnalog, AVeryHighNoteHoldsTheIncrementAtItsLimit)
{
    SuperAnalogPatch p;
    p.set(Z5Synth::kOctave, 1.0f);
    p.play(127);
    p.driver->render(4096);
    // The pitch itself goes past the limit and only the oscillator's increment is held. The first
    // check proves that the note is high enough for the limit to act at all.
    EXPECT_GT(p.first().synth.pitch, SevenSawOscillator::kMaxIncrement);
    EXPECT_FLOAT_EQ(p.first().increment, SevenSawOscillator::kMaxIncrement);
    for (float x : p.driver->out.left)
        ASSERT_TRUE(std::isfinite(x));
    // Being finite is not enough, as silence is finite too: the held note must still be heard.
    EXPECT_GT(synthPeak(p.driver->out.left, 1024, 4096), 0.001f);
}

TEST(SuperAnalog, TheBaseFilterAndEnvelopesShapeTheTone)
{
    const double f = SuperAnalogPatch::kMiddleC;
    auto tone = [](float cutoff, float envelopeDepth) {
        SuperAnalogPatch p;
        p.own(SuperAnalog::kDetune, 0.0f);
        p.set(Z5Synth::kCutoff, cutoff);
        p.set(Z5Synth::kFilterEnvDepth, envelopeDepth);
        p.play(60);
        p.driver->render(SuperAnalogTestHelpers::kSettle + SuperAnalogSpectrum::kSize);
        return SuperAnalogSpectrum(p.driver->out.left, SuperAnalogTestHelpers::kSettle);
    };
    const SuperAnalogSpectrum open = tone(1.0f, 0.5f);
    const SuperAnalogSpectrum closed = tone(0.3f, 0.5f);
    // Each twelfth harmonic is taken relative to its own fundamental, so a difference in overall
    // level between the two tones cancels out and only the slope of the spectrum counts.
    EXPECT_LT(closed.levelAt(12 * f) - closed.levelAt(f), open.levelAt(12 * f) - open.levelAt(f) - 20.0);
    // The amplitude envelope's release sets how long a note rings on.
    auto tail = [](float release) {
        SuperAnalogPatch p;
        p.set(SuperAnalogTestHelpers::kAmpRelease, release);
        p.play(60);
        p.driver->render(8192);
        const std::size_t upAt = p.driver->out.left.size();
        p.stop(60);
        p.driver->render(96000);
        // The index found counts from the start of the buffer. Subtracting upAt leaves the samples
        // from the release until the output stays below 1e-4, which is −80 dB.
        return synthSilentFrom(p.driver->out.left, upAt, 1e-4f) - upAt;
    };
    EXPECT_GT(tail(0.5f), 2 * tail(0.2f));
}

TEST(SuperAnalog, HeldNotesHoldTheirVoicesAndTheLimitStopsTheOldest)
{
    SuperAnalogPatch p;
    // Keys 48 to 62 in whole tones, so no key repeats and every note needs a voice of its own.
    for (int k = 0; k < 8; ++k)
        p.play(48 + 2 * k);
    p.driver->render(4096);
    EXPECT_EQ(p.synth->getVoiceCount(), 8);
    for (Z5Voice* v : p.voices())
        EXPECT_EQ(v->state, Z5SynthVoice::kPlaying);
    for (int k = 0; k < 8; ++k)
        p.stop(48 + 2 * k);
    p.driver->render(96000);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
    // Mono: one voice follows the keys.
    SuperAnalogPatch m;
    m.set(Z5Synth::kMono, 1.0f);
    for (int key : {60, 64, 67})
        m.play(key);
    // None of the three keys is released, so a voice per key would still be held here and the
    // count would be 3.
    m.driver->render(16384 + SuperAnalogTestHelpers::kSettle);
    EXPECT_EQ(m.synth->getVoiceCount(), 1);
}

TEST(SuperAnalog, ThePatchStateBringsBackThePartAndItsSound)
{
    SuperAnalogPatch a;
    a.own(SuperAnalog::kDetune, 0.8f);
    a.own(SuperAnalog::kShape, 0.3f);
    a.own(SuperAnalog::kSub, 0.6f);
    a.set(Z5Synth::kCutoff, 0.6f);
    a.set(Z5Synth::kResonance, 0.4f);
    a.set(Z5Synth::kPan, 0.2f);
    a.set(SuperAnalogTestHelpers::kAmpSustain, 0.7f);
    a.set(SuperAnalogTestHelpers::kAmpRelease, 0.4f);
    a.route(0, ModMatrix::kVelocity, Z5Synth::kSubclassDestination, 0.9f);
    int size = 0;
    const char* text = a.driver->patch.writeState(&size);
    ASSERT_NE(text, nullptr);
    // Built with the reported size, so the copy does not depend on a terminating zero.
    const std::string state(text, static_cast<std::size_t>(size));
    SuperAnalogPatch b(SuperAnalogPatch::kRate, 256, false);
    ASSERT_TRUE(b.driver->patch.readState(state.data(), static_cast<int>(state.size()), false, false));
    ASSERT_EQ(b.driver->patch.getNumParts(), 1);
    // The part comes from the loaded state, so the pointer has to be fetched after readState. The
    // cast yields null if the part is of another type.
    b.synth = dynamic_cast<SuperAnalog*>(b.driver->part(0));
    ASSERT_NE(b.synth, nullptr);
    b.driver->prepare();
    for (int i = 0; i < a.synth->getNumParameters(1); ++i)
        EXPECT_FLOAT_EQ(b.synth->getParameter(i), a.synth->getParameter(i)) << i;
    EXPECT_FLOAT_EQ(b.synth->getDetune(), 0.8f);
    EXPECT_FLOAT_EQ(b.synth->getShape(), 0.3f);
    // The getter returns the squared control, 0.36 here, while getParameter above returns the raw
    // 0.6.
    EXPECT_FLOAT_EQ(b.synth->getSub(), 0.6f * 0.6f);
    EXPECT_EQ(b.synth->getMatrix().row(0).destination, Z5Synth::kSubclassDestination);
    for (SuperAnalogPatch* p : {&a, &b}) {
        p->driver->render(256 * 60);
        // Dropping the idle render makes index 0 of both buffers the start of the note.
        p->driver->out.clear();
        // Seeded again for each patch just before its note, so both draw the same random numbers.
        // Otherwise the second patch would continue the sequence of the first and the samples
        // would differ.
        RandomTesting::seedThisThread(SuperAnalogPatch::kSeed);
        p->play(64, 90);
        p->driver->render(8192);
        p->stop(64);
        p->driver->render(8192);
    }
    ASSERT_EQ(a.driver->out.left.size(), b.driver->out.left.size());
    float difference = 0.0f;
    for (std::size_t i = 0; i < a.driver->out.left.size(); ++i)
        difference = std::max(difference, std::fabs(a.driver->out.left[i] - b.driver->out.left[i]));
    EXPECT_LT(difference, 1e-6f);
    // Two silent outputs would also agree, so the note has to be audible.
    EXPECT_GT(synthPeak(a.driver->out.left, 0, 8192), 0.01f);
}

TEST(SuperAnalogAllocation, HandleMidiAndProcessAllocateNothingAlsoForALongBlock)
{
    // Prepared for blocks of 128 samples, while the loop below asks for 2048 at once, sixteen
    // times as many. The long block must be handled without new memory.
    SuperAnalogPatch p(48000.0f, 128);
    p.own(SuperAnalog::kSub, 0.5f);
    p.route(0, ModMatrix::kLfo3, Z5Synth::kSubclassDestination, 1.0f);
    p.route(1, ModMatrix::kModWheel, ModMatrix::kCutoff, 0.8f);
    p.driver->render(256);
    // The buffers are allocated before the counting scope opens. The driver is left out inside it
    // because its own output buffers grow with each render.
    std::vector<float> left(2048), right(2048);
    float* out[2] = {left.data(), right.data()};
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            SynthMidi::sendRaw(*p.synth, 0x90, static_cast<std::uint8_t>(50 + round), 100);
            SynthMidi::send(*p.synth, SynthMidi::pitchBend(0.5f));
            SynthMidi::sendRaw(*p.synth, 0xB0, 1, static_cast<std::uint8_t>(20 * round));
            p.synth->setParameter(SuperAnalog::kShape, 0.1f * static_cast<float>(round));
            std::uint64_t flags = 0;
            p.synth->process(nullptr, out, 2048, &flags, 0);
            SynthMidi::sendRaw(*p.synth, 0x80, static_cast<std::uint8_t>(50 + round), 0);
            p.synth->process(nullptr, out, 128, &flags, 0);
        }
        // Read while the scope is still open but checked after it, so that the test framework's
        // own allocations are not counted.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(p.synth->getVoiceCount(), 0);
}
