/*
 * Tests the pitch corrector mostly without audio: a test sets key and scale, hands targetFrequency
 * one detected pitch with its period in milliseconds, then reads back the correction, the glided
 * shift, and the note and tune data. Results depend on earlier calls, since the previous
 * correction and the current shift carry over, so each table row gets a new module. The last test
 * renders sines through a prepared module and measures the pitch that comes out.
 */
#include "dsp/effects/vocal/AutoTune.h"

#include "dsp/effects/vocal/VocalScales.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/dsp/effects/vocal/VocalVoiceRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The frequency `semitones` above A at 440 Hz.
float aboveA(float semitones)
{
    // Twelve semitones double the frequency, so 12 gives 880 Hz and −12 gives 220 Hz.
    return 440.0f * std::exp2(semitones / 12.0f);
}

// The text is cut to the reported size, so a wrong size fails a comparison as a wrong letter does.
// A null answer becomes "(null)", which matches no expected note.
std::string noteText(AutoTune& module)
{
    std::int64_t size = 0;
    const auto* text = static_cast<const char*>(module.getData(AutoTune::kNoteId, &size));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string("(null)");
}

void setKeyAndScale(AutoTune& module, int key, int scale)
{
    // fromStep turns a position in the list into the normalised value that setParameter takes.
    module.setParameter(AutoTune::kKey, VocalScales::typeKey()->fromStep(key));
    module.setParameter(AutoTune::kScale, VocalScales::typeScale()->fromStep(scale));
}

} // namespace

TEST(AutoTune, ChoosesTheNearestNoteOfTheKeyAndScale)
{
    struct CorrectionCase {
        const char* what;
        int key;
        int scale;
        float semitonesAboveA;
        float correction;
        const char* note;
    };
    // Keys count semitones up from A, so 3 is C. At 4.3 the neighbours in C major are C at 3
    // (−1.3) and D at 5 (+0.7), and D is nearer. G# in A minor is a tie between G and A, which
    // goes down. Root at −6.8 has only the A at −12 (−5.2) and the A at 0 (+6.8).
    const CorrectionCase cases[] = {
        { "A in A major", 0, 0, 0.0f, 0.0f, "A" },
        { "C# + 0.3 in C major", 3, 0, 4.3f, 0.7f, "D" },
        { "a quarter below A", 0, 9, -0.25f, 0.25f, "A" },
        { "a hair below A", 0, 9, -0.001f, 0.001f, "A" },
        { "G# in A minor goes down to G", 0, 1, -1.0f, -1.0f, "G" },
        { "Root takes D# + 0.2 down to A", 0, 13, -6.8f, -5.2f, "A" },
    };
    for (const CorrectionCase& c : cases) {
        AutoTune module(nullptr, nullptr);
        setKeyAndScale(module, c.key, c.scale);
        module.targetFrequency(0, true, aboveA(c.semitonesAboveA), 5.0f);
        // This is the whole distance to the chosen note in semitones, not the part of it that the
        // glide has covered so far.
        EXPECT_NEAR(module.getLastCorrection(), c.correction, 1e-3f) << c.what;
        EXPECT_EQ(noteText(module), c.note) << c.what;
    }
}

TEST(AutoTune, ChromaticHysteresisFavoursTheSideOfThePreviousCorrection)
{
    // A first period at −0.3 is corrected by +0.3, which makes "up" the previous direction; the
    // next period then takes +0.55 although −0.45 is nearer. A previous correction of 0 favours
    // neither side, so the nearer note wins.
    struct HysteresisCase {
        const char* what;
        float before; // semitones above A of a first period, or NaN for none
        float correction;
    };
    // 0.45 above A: the candidates are −0.45 (down to A) and +0.55 (up to A#).
    const HysteresisCase cases[] = {
        { "no previous correction", NAN, -0.45f },
        { "a previous correction up", -0.3f, 0.55f },
        { "a previous correction down", 0.3f, -0.45f },
        { "a previous correction of 0", 0.0f, -0.45f },
    };
    for (const HysteresisCase& c : cases) {
        AutoTune module(nullptr, nullptr);
        setKeyAndScale(module, 0, VocalScales::kChromatic);
        // NaN leaves the module without any earlier period, which differs from the 0.0 row, where
        // a correction of 0 has been made.
        if (!std::isnan(c.before))
            module.targetFrequency(0, true, aboveA(c.before), 5.0f);
        module.targetFrequency(0, true, aboveA(0.45f), 5.0f);
        EXPECT_NEAR(module.getLastCorrection(), c.correction, 1e-3f) << c.what;
    }
}

TEST(AutoTune, RetuneTimesGiveTheirSustainTimesAndTheGlideNeverStepsMoreThanTwoSemitones)
{
    struct SustainCase {
        float retune;
        float sustain;
    };
    // Sustain equals the retune time at 3 and 200 ms but is longer in between: 20 and 79 ms both
    // give 80 ms.
    const SustainCase cases[] = { { 3.0f, 3.0f }, { 10.0f, 30.0f }, { 20.0f, 80.0f }, { 79.0f, 80.0f }, { 200.0f, 200.0f } };
    for (const SustainCase& c : cases) {
        AutoTune module(nullptr, nullptr);
        module.setParameter(AutoTune::kRetuneTime, AutoTune::typeRetuneTime()->fromPlain(c.retune));
        EXPECT_NEAR(module.getSustainTime(), c.sustain, 0.01f) << c.retune;
    }
    // Retune 1 ms: the whole correction in one period, unless it is over two semitones.
    AutoTune fast(nullptr, nullptr);
    fast.setParameter(AutoTune::kRetuneTime, 0.0f);
    setKeyAndScale(fast, 0, VocalScales::kChromatic);
    // 0.4 above A is about 450.3 Hz. The answer is the pitch to produce after the glide, so a
    // complete shift of −0.4 brings it back to 440 Hz.
    const float asked = fast.targetFrequency(0, true, aboveA(0.4f), 5.0f);
    EXPECT_NEAR(fast.getCurrentShift(), -0.4f, 1e-4f);
    EXPECT_NEAR(asked, 440.0f, 0.05f);
    AutoTune root(nullptr, nullptr);
    root.setParameter(AutoTune::kRetuneTime, 0.0f);
    setKeyAndScale(root, 0, 13);
    root.targetFrequency(0, true, aboveA(-6.0f), 5.0f); // the Root scale corrects by −6
    // One call covers only −2 of the −6; the rest would need further periods.
    EXPECT_NEAR(root.getCurrentShift(), -2.0f, 1e-4f);
    // Retune 1000 ms: periodMs / 500 of the way.
    AutoTune slow(nullptr, nullptr);
    slow.setParameter(AutoTune::kRetuneTime, 1.0f);
    setKeyAndScale(slow, 0, VocalScales::kChromatic);
    slow.targetFrequency(0, true, aboveA(0.4f), 5.0f);
    // 5 / 500 is one hundredth, so the first period moves −0.004 semitones; the tolerance is small
    // because the value is.
    EXPECT_NEAR(slow.getCurrentShift(), -0.4f * 5.0f / 500.0f, 1e-5f);
}

TEST(AutoTune, ShowsADashBeforeAnyLockAndWhenTheVoiceLosesItsPitch)
{
    AutoTune module(nullptr, nullptr);
    EXPECT_EQ(noteText(module), "-");
    std::int64_t size = 0;
    const auto* tune = static_cast<const float*>(module.getData(AutoTune::kTuneId, &size));
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(*tune, 0.0f);
    module.setParameter(AutoTune::kRetuneTime, 0.0f);
    setKeyAndScale(module, 0, VocalScales::kChromatic);
    module.targetFrequency(0, true, aboveA(0.4f), 5.0f);
    EXPECT_EQ(noteText(module), "A");
    EXPECT_NEAR(*static_cast<const float*>(module.getData(AutoTune::kTuneId, &size)), -0.4f, 1e-4f);
    // An unvoiced period carries the frequency −1. It clears the shown note and tune at once,
    // while the shift itself only halves, from −0.4 to −0.2.
    module.targetFrequency(0, false, -1.0f, 5.0f);
    EXPECT_EQ(noteText(module), "-");
    EXPECT_NEAR(module.getCurrentShift(), -0.2f, 1e-4f); // halved
    EXPECT_EQ(*static_cast<const float*>(module.getData(AutoTune::kTuneId, &size)), 0.0f);
}

TEST(AutoTune, ASharpSungNoteComesOutOnTheNoteOfTheKey)
{
    struct SungCase {
        const char* what;
        int key;
        int scale;
        float sungSemitones; // above A 440
        float expectedSemitones;
        const char* note;
    };
    // E lies 5 semitones below A, so −5.3 has to rise by 0.3. The two rows sung off pitch are 0.7
    // and 0.3 semitones away, both beyond the tolerance of 0.15, so an uncorrected output fails.
    const SungCase cases[] = {
        { "A in A major", 0, 0, 0.0f, 0.0f, "A" },
        { "C# + 0.3 in C major", 3, 0, 4.3f, 5.0f, "D" },
        { "E − 0.3 chromatic", 0, VocalScales::kChromatic, -5.3f, -5.0f, "E" },
    };
    for (const SungCase& c : cases) {
        ModulationRig rig;
        AutoTune module(nullptr, &rig.info);
        setKeyAndScale(module, c.key, c.scale);
        module.setParameter(AutoTune::kRetuneTime, 0.0f);
        module.prepare(&rig.info);
        const ModulationSignal out = rig.render(module, rig.sine(aboveA(c.sungSemitones), 0.5f, 1.5));
        // The first half second is dropped, so that locking and gliding do not blur the measured
        // peak.
        const std::vector<float> tail(out.left.begin() + static_cast<std::ptrdiff_t>(rig.frames(0.5)), out.left.end());
        EXPECT_NEAR(semitonesBetween(peakFrequency(tail, rig.rate(), 32768), aboveA(c.expectedSemitones)), 0.0, 0.15)
            << c.what;
        EXPECT_EQ(noteText(module), c.note) << c.what;
        // Both channels have to agree sample for sample, not just closely.
        EXPECT_EQ(out.left, out.right) << c.what;
    }
}
