// Drum kits through a real patch: the two file formats, macros and their curves, the pitch text,
// Velocity 2, the restore sequence and the C-locale reading of the numbers.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/ScopedCommaLocale.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Ysk::Z5M::DrumParameters::table;

// A macro line "Macro m Param p min max curve Def d name".
std::string drumMacroLine(int m, int p, float lo, float hi, int curve, float d, const std::string& name = "Knob")
{
    // Values are written with four decimals, so 0.125 becomes "0.1250". The text is cut at 159
    // characters, and a name long enough to reach that would also lose the closing newline. The
    // decimal sign follows the current C locale.
    char line[160];
    std::snprintf(line, sizeof(line), "Macro\t%d\tParam\t%d\t%.4f\t%.4f\t%d\tDef\t%.4f\t%s\n", m, p,
                  static_cast<double>(lo), static_cast<double>(hi), curve, static_cast<double>(d), name.c_str());
    return line;
}
// The same with the offset line that makes parameter numbers count from KOn.
std::string drumMacros(const std::string& lines) { return "ParamOffset\t16\n" + lines; }
// Turns a row into the number a kit file uses for it, counting from the first hidden row. In a
// macro file this holds only under the offset line that drumMacros puts first; without it the same
// number names another row.
int kitNumber(int row) { return row - DrumRow::kFirstHidden; }

struct KitCase {
    const char* name;
    // An empty text here or in adsm means the file is not written at all, because writeKit skips
    // empty texts.
    std::string adss;
    std::string adsm;
    std::function<void(DrumPatch&, Drum&)> check;
};

TEST(DrumSynthKit, FilesBindMacrosAndSetRows)
{
    const float lo = 0.2f, hi = 0.6f;
    // Builds a check that turns the macro to one point on each side of the middle, where the
    // curves differ. With curve 1, 0.25 gives 0.2 + 0.4 * 0.5 = 0.4 and 0.75 gives the full 0.6;
    // with curve 2 they give 0.2 and 0.4. The inner lambda captures by copy because it runs long
    // after this call has returned.
    auto expectCurve = [lo, hi](int curve, float (*f)(float)) {
        return [=](DrumPatch& p, Drum& d) {
            for (const float v : {0.25f, 0.75f}) {
                p.set(DrumRow::kMacro1, v);
                EXPECT_NEAR(d.getParameter(DrumRow::kKPunch), lo + (hi - lo) * f(v), 1e-5f) << "curve " << curve << " at " << v;
            }
        };
    };
    const KitCase cases[] = {
        {"no offset line: parameter 0 is Volume", drumKickKit(), drumMacroLine(0, 0, 0, 1, 0, 0.5f),
         [](DrumPatch&, Drum& d) {
             ASSERT_EQ(d.getMacro(0).count, 1);
             EXPECT_EQ(d.getMacro(0).target[0], DrumRow::kVolume);
         }},
        {"offset 16: parameter 0 is KOn", drumKickKit(), drumMacros(drumMacroLine(0, 0, 0, 1, 0, 1.0f)),
         [](DrumPatch&, Drum& d) { EXPECT_EQ(d.getMacro(0).target[0], DrumRow::kKOn); }},
        {"linear", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), lo, hi, 0, 0.5f)),
         expectCurve(0, [](float v) { return v; })},
        {"first half", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), lo, hi, 1, 0.5f)),
         expectCurve(1, [](float v) { return v <= 0.5f ? 2.0f * v : 1.0f; })},
        {"second half", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), lo, hi, 2, 0.5f)),
         expectCurve(2, [](float v) { return v < 0.5f ? 0.0f : 2.0f * v - 1.0f; })},
        {"ease out", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), lo, hi, 3, 0.5f)),
         expectCurve(3, [](float v) { return 1.0f - (1.0f - v) * (1.0f - v); })},
        {"curve 5 sets 0", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), lo, hi, 5, 0.5f)),
         [](DrumPatch& p, Drum& d) {
             // The expected 0 lies below the macro's own minimum of 0.2, so this tells a plain
             // zero from the bottom of the range.
             for (const float v : {0.1f, 0.9f}) {
                 p.set(DrumRow::kMacro1, v);
                 EXPECT_EQ(d.getParameter(DrumRow::kKPunch), 0.0f);
             }
         }},
        {"MK9Hold hold-until-release", drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kMK9Hold), 0, 1, 0, 0.5f)),
         [](DrumPatch& p, Drum& d) {
             // The macro is linear from 0 to 1, so the knob value reaches the hold row unchanged
             // and the two settings bracket the switching point between 0.995 and 0.996.
             p.set(DrumRow::kMacro1, 0.995f);
             EXPECT_FALSE(d.isK9HoldUntilRelease());
             p.set(DrumRow::kMacro1, 0.996f);
             EXPECT_TRUE(d.isK9HoldUntilRelease());
         }},
        {"an eighth target is ignored", drumKickKit(),
         [] {
             std::string lines;
             // Eight lines bind macro 0 to eight neighbouring rows. The check expects the first
             // seven in file order, so the last one kept is KLevel + 6 and KLevel + 7 is dropped.
             for (int j = 0; j < 8; ++j)
                 lines += drumMacroLine(0, kitNumber(DrumRow::kKLevel) + j, 0, 1, 0, 0.5f);
             return drumMacros(lines);
         }(),
         [](DrumPatch&, Drum& d) {
             EXPECT_EQ(d.getMacro(0).count, 7);
             EXPECT_EQ(d.getMacro(0).target[6], DrumRow::kKLevel + 6);
         }},
        {"missing parameter file", std::string(), drumMacros(drumMacroLine(1, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.5f)),
         [](DrumPatch&, Drum& d) {
             // drumKickKit would have switched K9 off, so K9 still being on shows that no
             // parameter line was applied. The macro file is read regardless.
             EXPECT_TRUE(d.isSectionOn(Ysk::Z5M::DrumSection::kK9)); // the defaults stay
             EXPECT_FLOAT_EQ(d.getParameter(DrumRow::kMKtLevel), 0.5f);
             EXPECT_EQ(d.getMacro(1).count, 1);
         }},
        {"missing macro file", drumKickKit(), std::string(),
         [](DrumPatch&, Drum& d) {
             for (int m = 0; m < DrumRow::kMacroCount; ++m)
                 EXPECT_EQ(d.getMacro(m).count, 0);
             // K9 is on by default, so finding it off proves the parameter file loaded without its
             // macro file.
             EXPECT_FALSE(d.isSectionOn(Ysk::Z5M::DrumSection::kK9));
         }},
    };
    for (const KitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own patch and folder, since rows, macros and kit files left by one
        // case would change what the next one sees.
        DrumPatch p;
        // The noises must be on disk before add(), which sends the folder to the drum.
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(c.adss, c.adsm);
        ASSERT_TRUE(d->isKitReady());
        c.check(p, *d);
    }
}

TEST(DrumSynthKit, OversizedParameterFileIsRefusedWithOneLogLine)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    // The file starts with a valid line that switches Membrane 1 on, then is padded with newlines
    // to 2 << 20 = 2097152 bytes. If even its start were applied, the section check below would
    // notice.
    std::string big = drumKitLine(DrumRow::kMKtOn, 1.0f);
    big.resize(2 << 20, '\n');
    // Capture starts after the drum was added, so the single line counted below comes from loading
    // the kit.
    ScopedZ5LogCapture log(Ysk::Z5M::LogLevel::kError);
    p.useKit(big, drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.5f)));
    EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
    EXPECT_FALSE(d->isSectionOn(Ysk::Z5M::DrumSection::kMembrane1));
    EXPECT_TRUE(d->isSectionOn(Ysk::Z5M::DrumSection::kK9));
    // Refusing the parameter file does not stop the macro file of the same kit from loading.
    EXPECT_EQ(d->getMacro(0).count, 1);
}

// A kit file that does not open, and a kit file with lines that do not read, each say so in one
// visible line naming the file; what reads still loads.
TEST(DrumSynthKit, BadKitFilesAreNamedInOneLogLineEach)
{
    struct Case {
        const char* name;
        std::string adss; // empty: no file
        std::string adsm;
        std::vector<std::string> said; // the lines, with "<kit>" for the kit's path without extension
        bool kickOn;
        int macroTargets;
    };
    const std::string macro = drumMacroLine(0, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.5f);
    // The same line eight times: repeated targets are not merged, so seven fill the macro and the
    // eighth is counted as a skipped line.
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += macro;
    const std::string skipped = " lines that do not read; they are skipped";
    // In the first case the empty line and the one with only blanks are not counted. The three
    // that are counted are "Param x: 1", "noise" and the negative value in "Param 3: -4".
    const Case cases[] = {
        { "damaged parameter lines", drumKickKit() + "Param x: 1\nnoise\n\n \t\nParam 3: -4\n", drumMacros(macro),
          { "DrumSynth: kit file \"<kit>.adss\" has 3" + skipped }, true, 1 },
        { "no macro file", drumKickKit(), "", { "DrumSynth: kit file \"<kit>.adsm\" did not open; the part keeps what it had" }, true, 0 },
        { "no parameter file", "", drumMacros(macro), { "DrumSynth: kit file \"<kit>.adss\" did not open; the part keeps what it had" }, true, 1 }, // KOn keeps its default
        { "damaged macro lines", drumKickKit(), drumMacros(macro + "Macro\tbad\nPitch\tlow\n"),
          { "DrumSynth: kit file \"<kit>.adsm\" has 2" + skipped }, true, 1 },
        { "an eighth target", drumKickKit(), drumMacros(eight), { "DrumSynth: kit file \"<kit>.adsm\" has 1" + skipped }, true, 7 },
        { "truncated mid-line", drumKickKit(), drumMacros(macro + "Macro\t0\tPar"),
          { "DrumSynth: kit file \"<kit>.adsm\" has 1" + skipped }, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrumPatch p;
        Drum* d = p.add();
        // Must name the kit that useKit writes and loads, as the expected log lines are built from
        // this path.
        const std::string kit = p.folder.kits() + "/Kick/Eighty";
        ScopedZ5LogCapture log(0);
        p.useKit(c.adss, c.adsm);
        // Stops the test on a wrong count, because the loop below indexes the captured lines by
        // the expected ones.
        ASSERT_EQ(ScopedZ5LogCapture::lines().size(), c.said.size());
        for (std::size_t i = 0; i < c.said.size(); ++i) {
            std::string expected = c.said[i];
            // The 5 is the length of "<kit>". Each expected line has to contain that mark,
            // otherwise find returns npos and replace throws.
            expected.replace(expected.find("<kit>"), 5, kit);
            EXPECT_EQ(ScopedZ5LogCapture::lines()[i], expected);
        }
        EXPECT_TRUE(d->isKitReady());
        EXPECT_EQ(d->isSectionOn(Ysk::Z5M::DrumSection::kKick), c.kickOn);
        EXPECT_EQ(d->getMacro(0).count, c.macroTargets);
    }
}

TEST(DrumSynthKit, PitchTextNamesTheNoteAndItsCents)
{
    struct PitchTextCase {
        double hz;
        const char* text;
    };
    const double a = 440.0;
    // 30 cents above 440 Hz is about 447.7 Hz and stays nearest to A. 60 cents above is about
    // 455.5 Hz, past the halfway point of 50, so it is named from Bb, 40 cents below it.
    const PitchTextCase cases[] = {
        {a, "440Hz (A)"},
        {a * std::pow(2.0, 30.0 / 1200.0), "448Hz (A+30)"},
        {a * std::pow(2.0, 60.0 / 1200.0), "456Hz (Bb-40)"},
    };
    for (const PitchTextCase& c : cases) {
        DrumPatch p;
        Drum* d = p.add();
        p.useKit(drumKickKit(), drumMacros("Pitch\t" + std::to_string(kitNumber(DrumRow::kMKtFreq)) + "\n"));
        ASSERT_EQ(d->getPitchIndex(), DrumRow::kMKtFreq);
        // Inverts the row's linear range of 30 to 1000 Hz: 440 Hz is stored as 410 / 970, about
        // 0.423.
        p.set(DrumRow::kMKtFreq, static_cast<float>((c.hz - 30.0) / 970.0));
        EXPECT_STREQ(d->getPitchText(), c.text);
    }
}

TEST(DrumSynthKit, VelocityTwoPushesItsMacroWithoutStoringIt)
{
    struct Velocity2Case {
        float amount; // the Velocity 2 row
        float stored; // the macro's knob
        int velocity;
        float expected;
    };
    // Velocity 127 leaves the knob alone at either amount. Velocity 1 moves it by 126/127, down at
    // amount 1 and up at amount 0; the second row would land at 0.5 - 0.992 and is held at 0.
    const Velocity2Case cases[] = {
        {1.0f, 0.5f, 127, 0.5f},
        {1.0f, 0.5f, 1, 0.0f},
        {0.0f, 0.0f, 1, 126.0f / 127.0f},
        {0.0f, 0.3f, 127, 0.3f},
    };
    for (const Velocity2Case& c : cases) {
        DrumPatch p;
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(drumKickKit(), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.5f)));
        p.set(DrumRow::kVelo2Target, table()[DrumRow::kVelo2Target].type->fromStep(1));
        p.set(DrumRow::kVelo2, c.amount);
        p.set(DrumRow::kMacro1, c.stored);
        p.render(0.02);
        p.hit(36, c.velocity);
        // The macro is linear from 0 to 1, so KPunch shows the pushed knob value directly, while
        // the macro row itself must still read what was stored.
        EXPECT_NEAR(d->getParameter(DrumRow::kKPunch), c.expected, 1e-4f) << c.amount << " " << c.velocity;
        EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kMacro1), c.stored);
    }
}

// Velocity 2 moves its macro's targets for the hit without marking the cache: the same hit at the
// same velocity plays the recording.
TEST(DrumSynthKit, VelocityTwoLeavesTheCacheClean)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    // The short decay keeps the hit brief against the 1.5 seconds rendered below, after which the
    // cache has to be valid.
    p.useKit(drumKickKit({{DrumRow::kKDecay, 0.2f}}), drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.5f)));
    p.set(DrumRow::kVelo2Target, table()[DrumRow::kVelo2Target].type->fromStep(1));
    p.set(DrumRow::kVelo2, 1.0f);
    p.hit(36, 90);
    p.render(1.5);
    // Without a valid recording the second hit could not play one, so the test ends here if there
    // is none.
    ASSERT_TRUE(d->isCacheValid());
    EXPECT_FALSE(d->isCacheDirty());
    p.hit(36, 90);
    EXPECT_FALSE(d->isCacheDirty());
    p.driver.block(512);
    // firstVoice returns null when the drum has no voice, and the next line dereferences it.
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_EQ(p.firstVoice()->mode, Drum::kPlayback);
}

TEST(DrumSynthKit, RestoreKeepsStoredMacroAndVelocityValues)
{
    // Runs the same model change twice, as a restore and as an ordinary choice. Only the restoring
    // flag and the instrument write differ.
    for (const bool restoring : {true, false}) {
        DrumPatch p;
        p.folder.writeAllNoises();
        Drum* d = p.add();
        // Both kits carry the default 0.7, different from the stored 0.2, so the final knob value
        // tells which of the two won.
        const std::string adsm = drumMacros(drumMacroLine(0, kitNumber(DrumRow::kKPunch), 0, 1, 0, 0.7f));
        p.folder.writeKit("Kick", "Ninety", drumKickKit(), adsm);
        p.useKit(drumKickKit(), adsm);
        p.set(DrumRow::kMacro1, 0.2f);
        p.set(DrumRow::kVelo, 0.4f);
        if (restoring)
            d->setData(Drum::kRestoringId, nullptr, 0);
        p.set(DrumRow::kMacro1, 0.2f);
        p.set(DrumRow::kVelo, 0.4f);
        // Step 1 of the first instrument's models is the Ninety kit written above; the other kit,
        // Eighty, is already loaded.
        p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep(1));
        if (restoring)
            p.set(DrumRow::kInstrument, 0.0f);
        // The row writes alone are not the whole sequence: the idle call comes after them, as in
        // loadKit, and the results are read one block later.
        d->idle();
        p.driver.block(512);
        EXPECT_EQ(d->getCurrentModel(), 1);
        // A restore keeps 0.2 and 0.4. An ordinary choice takes the kit's 0.7 for the macro, which
        // carries KPunch with it, and puts Velocity at 1.
        EXPECT_NEAR(d->getParameter(DrumRow::kMacro1), restoring ? 0.2f : 0.7f, 1e-6f) << restoring;
        EXPECT_NEAR(d->getParameter(DrumRow::kKPunch), restoring ? 0.2f : 0.7f, 1e-5f) << restoring;
        EXPECT_NEAR(d->getParameter(DrumRow::kVelo), restoring ? 0.4f : 1.0f, 1e-6f) << restoring;
    }
}

TEST(DrumSynthKit, NumbersAreReadInTheCLocale)
{
    DrumPatch p;
    Drum* d = p.add();
    // The files are written before the locale changes, because drumMacroLine formats with snprintf
    // and would itself print decimal commas afterwards.
    p.folder.writeKit("Kick", "Eighty", "Param 5: 0.25\n", drumMacros(drumMacroLine(0, 10, 0.125f, 0.5f, 0, 0.5f)));
    {
        ScopedCommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no decimal-comma locale installed";
        // Uses loadKit and not useKit, so that under the comma locale the files are only read.
        p.loadKit(0, 0);
    }
    // A reader following the comma locale would stop at the point and get 0 for both numbers, so
    // neither expected value may be 0.
    EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kKFreq), 0.25f);
    EXPECT_FLOAT_EQ(d->getMacro(0).min[0], 0.125f);
}

} // namespace
} // namespace Felu::Test
