// Hostile input for the drum instrument: noise files shorter than their spans, of the wrong depth
// or channel count, folder paths too long, kit lines aimed at the knobs or out of range, names and
// lines too long, pool blocks holding another instrument's NaNs or too small, and spans longer
// than the prepared block.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace Felu::Test {
namespace {

bool drumAllFinite(const std::vector<float>& samples)
{
    for (const float v : samples)
        if (!std::isfinite(v))
            return false;
    return true;
}

struct NoiseFileCase {
    const char* name;
    int frames;
    int channels;
    int bits;
    bool loads;
};

// Every band file of set 0 and the K9's band shorter than its fixed span still plays inside its
// data; a mono band plays on both sides; a 24-bit or three-channel band file counts as missing.
TEST(DrumSynthSanitized, NoiseFilesOfTheWrongShape)
{
    const NoiseFileCase cases[] = {
        {"short bands", 300, 2, 16, true},
        {"24-bit band", 8192, 2, 24, false},
        {"mono band", 8192, 1, 16, true},
        {"three-channel band", 8192, 3, 16, false},
    };
    for (const NoiseFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrumPatch p;
        p.folder.writeAllNoises();
        for (int band = 0; band < 12; ++band)
            p.folder.writeNoise(DrumFixtureFolder::bandName("NoiseBand", band), c.frames, c.channels, c.bits);
        Drum* d = p.add();
        EXPECT_EQ(d->areNoiseSamplesLoaded(), c.loads);
        p.useKit(drumKitLine(DrumRow::kKOn, 1.0f) + drumKitLine(DrumRow::kMK9On, 1.0f) +
                 drumKitLine(DrumRow::kMK9NoiseLev, 1.0f) + drumKitLine(DrumRow::kMK9NoiseDec, 1.0f));
        p.driver.out.clear();
        p.hit();
        p.render(2.2); // past the 88200 frames of the K9's fixed span
        EXPECT_TRUE(drumAllFinite(p.driver.out.left));
        const float peak = synthPeak(p.driver.out.left, 0, p.driver.out.left.size());
        if (c.loads)
            EXPECT_GT(peak, 0.01f);
        else
            EXPECT_LT(peak, 1e-6f); // without noise only the membranes sound, and they are off
    }
}

// The first noise file that does not load is named in one visible line; the set stays
// incomplete, so only the Membrane sections sound.
TEST(DrumSynthSanitized, AMissingNoiseFileIsNamedInOneLogLine)
{
    for (const std::string name : { "NoiseBand100Hz.wav", "OP03.wav", "CY06.wav" }) {
        SCOPED_TRACE(name);
        DrumPatch p;
        p.folder.writeAllNoises();
        std::filesystem::remove(p.folder.noise(name));
        ScopedZ5LogCapture log(0);
        Drum* d = p.add();
        EXPECT_FALSE(d->areNoiseSamplesLoaded());
        ASSERT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
        EXPECT_EQ(ScopedZ5LogCapture::lines()[0], "DrumSynth: noise sample \"" + p.folder.kits() + "/Noises/" + name +
                                                      "\" did not load (16-bit mono or stereo); only the Membrane sections sound");
    }
}

TEST(DrumSynthSanitized, FolderPathTooLongIsRefusedAndTheOldFoldersKept)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    ASSERT_TRUE(d->areNoiseSamplesLoaded());
    std::string path(2000, 'x');
    EXPECT_FALSE(d->setData(Drum::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1)));
    // Read no further than the size given, even without a terminator.
    EXPECT_FALSE(d->setData(Drum::kFolderId, path.data(), 1500));
    EXPECT_FALSE(d->setData(Drum::kFolderId, nullptr, 10));
    EXPECT_FALSE(d->setData(Drum::kFolderId, "", 1));
    EXPECT_TRUE(d->areNoiseSamplesLoaded());
    p.useKit(drumKickKit()); // still read from the first folder
    EXPECT_TRUE(d->isSectionOn(Ysk::Z5M::DrumSection::kKick));
    EXPECT_FALSE(d->isSectionOn(Ysk::Z5M::DrumSection::kK9));
}

struct HostileKitCase {
    const char* name;
    std::string adsm;
    int macroTargets;
    int pitchIndex;
    std::size_t nameLength;
    bool offsetLine = false; // the file starts "ParamOffset 16"
};

TEST(DrumSynthSanitized, HostileMacroLines)
{
    const std::string longName(200, 'n');
    const std::string longLine = "Macro\t0\tParam\t10\t0\t1\t0\tDef\t0.5\t" + std::string(100000, 'z');
    const HostileKitCase cases[] = {
        // Parameter 7 + offset 1 is the first macro knob itself; 15 + 1 is Instrument.
        {"a macro aimed at its own knob", "Macro\t0\tParam\t7\t0\t1\t0\tDef\t0.5\tSelf\n", 0, 0, 0},
        {"a macro aimed at another knob", "Macro\t0\tParam\t9\t0\t1\t0\tDef\t0.5\tOther\n", 0, 0, 0},
        {"a macro aimed at the instrument", "Macro\t0\tParam\t15\t0\t1\t0\tDef\t0.5\tInst\n", 0, 0, 0},
        {"a macro aimed past the table", "Macro\t0\tParam\t400\t0\t1\t0\tDef\t0.5\tFar\n", 0, 0, 0},
        {"pitch past the table", "Pitch\t5000\n", 0, 0, 0},
        // A pitch row may be any row of the table: 8 + 1 is the second macro knob, whose moves
        // (below) rebuild the pitch text.
        {"pitch at a knob", "Pitch\t8\n", 0, DrumRow::kMacro1 + 1, 0},
        {"a 200-character name", "Macro\t0\tParam\t30\t0\t1\t0\tDef\t0.5\t" + longName + "\n", 1, 0, 31},
        {"a 100 KB line", longLine + "\nPitch\t5\n", 0, 6 + 16, 0, true},
        {"fields missing", "Macro\t0\tParam\nMacro\t\t\t\t\t\nMacro\t0\tParam\t10\t0\t1\t0\tDef\n", 0, 0, 0},
        {"negative values", "Macro\t0\tParam\t10\t-2\t1\t0\tDef\t0.5\tNeg\nMacro\t-1\tParam\t10\t0\t1\t0\tDef\t0.5\tNeg\n", 0, 0, 0},
        // Numbers at the ends of the int range: the table index is computed without overflowing.
        {"parameter numbers at the int limit", "Macro\t0\tParam\t2147483647\t0\t1\t0\tDef\t0.5\tFar\nPitch\t2147483647\n", 0, 0, 0},
        {"an offset at the top of the int range", "ParamOffset\t2147483647\nMacro\t0\tParam\t10\t0\t1\t0\tDef\t0.5\tFar\nPitch\t5\n", 0, 0, 0},
        {"an offset at the bottom of the int range", "ParamOffset\t-2147483648\nMacro\t0\tParam\t-10\t0\t1\t0\tDef\t0.5\tFar\n", 0, 0, 0},
    };
    for (const HostileKitCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrumPatch p;
        Drum* d = p.add();
        p.useKit(drumKickKit(), c.offsetLine ? "ParamOffset\t16\n" + c.adsm : c.adsm);
        ASSERT_TRUE(d->isKitReady());
        EXPECT_EQ(d->getMacro(0).count, c.macroTargets);
        EXPECT_EQ(d->getPitchIndex(), c.pitchIndex);
        EXPECT_EQ(std::strlen(d->getMacro(0).name), c.nameLength);
        for (const float v : {0.0f, 1.0f}) {
            p.set(DrumRow::kMacro1, v);
            p.set(DrumRow::kMacro1 + 1, v);
        }
        p.set(DrumRow::kVelo2Target, 1.0f);
        p.set(DrumRow::kVelo2Target, 0.0f);
    }
}

TEST(DrumSynthSanitized, HostileParameterLines)
{
    DrumPatch p;
    Drum* d = p.add();
    p.useKit("Param -3: 0.5\nParam 900: 1\nParam 2147483647: 0.5\nParam 2147483640: 0.5\nParam 5: -7\nParam 5\nParam: 3\nParam 28: nan\nParam 0: 1\n" +
             std::string(5000, 'q') + "\nParam 4: 0.75\n");
    EXPECT_TRUE(d->isSectionOn(Ysk::Z5M::DrumSection::kKick));
    EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kKClick), 0.75f);
    EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kKFreq), 0.3f);
}

// Kit values, macro ends and macro defaults are normalised like every other value a part
// receives: outside 0..1 they are held to the range (a kick level of 1e30 sounded infinite).
TEST(DrumSynthSanitized, KitValuesAreHeldToTheNormalisedRange)
{
    struct KitValueCase {
        const char* name;
        std::string adss;
        std::string adsm;
        float level; // KLevel after the load (and macro 1 at 1)
        float macroMin, macroMax, macroDefault;
    };
    const std::string level = std::to_string(DrumRow::kKLevel - DrumRow::kFirstHidden);
    const std::string kick = "Param 0: 1\nParam " + level + ": ";
    const std::string macro = "ParamOffset\t16\nMacro\t0\tParam\t" + level + "\t";
    const KitValueCase cases[] = {
        {"a huge value", kick + "1e30\n", "", 1.0f, 0.0f, 0.0f, 0.0f},
        {"an infinite value", kick + "inf\n", "", 1.0f, 0.0f, 0.0f, 0.0f},
        {"a value below 0", kick + "-0.5\n", "", 0.0f, 0.0f, 0.0f, 0.0f},
        {"huge macro ends and default", kick + "0.5\n", macro + "-0.5\t1e30\t0\tDef\t7\tBig\n", 1.0f, 0.0f, 1.0f, 1.0f},
        {"infinite macro ends", kick + "0.5\n", macro + "inf\tinf\t0\tDef\t0.5\tInf\n", 1.0f, 1.0f, 1.0f, 0.5f},
    };
    for (const KitValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrumPatch p;
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(c.adss, c.adsm);
        ASSERT_TRUE(d->isKitReady());
        if (!c.adsm.empty()) {
            ASSERT_EQ(d->getMacro(0).count, 1);
            EXPECT_FLOAT_EQ(d->getMacro(0).min[0], c.macroMin);
            EXPECT_FLOAT_EQ(d->getMacro(0).max[0], c.macroMax);
            d->setData(Drum::kForceReloadId, nullptr, 0);
            p.folder.writeKit("Kick", "Ninety", c.adss, c.adsm);
            p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep(1));
            d->idle();
            p.driver.block(512);
            EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kMacro1), c.macroDefault);
            p.set(DrumRow::kMacro1, 1.0f);
        }
        EXPECT_FLOAT_EQ(d->getParameter(DrumRow::kKLevel), c.level);
        p.driver.out.clear();
        p.hit();
        p.render(0.3);
        EXPECT_TRUE(drumAllFinite(p.driver.out.left));
        EXPECT_LT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 4.0f);
    }
}

TEST(DrumSynthSanitized, APoolBlockFullOfAnotherInstrumentsNaNsGivesACleanVoice)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    ASSERT_NE(p.add(), nullptr);
    p.useKit(drumKickKit());
    p.driver.poisonVoiceBlocks(Drum::VoiceState::kOffset);
    p.driver.out.clear();
    for (int k = 0; k < 4; ++k) {
        p.hit(36 + k);
        p.render(0.05);
    }
    p.render(0.5);
    EXPECT_TRUE(drumAllFinite(p.driver.out.left));
    EXPECT_TRUE(drumAllFinite(p.driver.out.right));
    EXPECT_GT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.01f);
}

TEST(DrumSynthSanitized, BlocksTooSmallForItsVoicesRefuseEveryNote)
{
    ScopedZ5LogCapture log(Ysk::Z5M::LogLevel::kError);
    DrumPatch p(512, sizeof(Ysk::Z5M::Z5Voice) + 16);
    p.folder.writeAllNoises();
    Drum* d = p.add();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->playsNotes());
    EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
    p.useKit(drumKickKit());
    p.hit();
    p.render(0.1);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_EQ(p.driver.log.count(Ysk::Z5M::ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
}

// The patch hands 4096 frames to a drum prepared for 512: rendered in pieces, the same sound.
TEST(DrumSynthSanitized, SpansLongerThanThePreparedBlock)
{
    std::vector<float> renders[2];
    for (int form = 0; form < 2; ++form) {
        DrumPatch p(4096);
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(drumKickKit());
        Ysk::Z5M::vqStreamInfo small;
        SynthStream::fill(small, SynthStream::Settings{48000.0f, form == 0 ? 512 : 4096});
        d->prepare(&small);
        p.driver.out.clear();
        p.hit();
        for (int b = 0; b < 6; ++b)
            p.driver.block(4096);
        d->prepare(&p.driver.info);
        renders[form] = p.driver.out.left;
    }
    EXPECT_TRUE(drumAllFinite(renders[0]));
    EXPECT_GT(synthPeak(renders[0], 0, renders[0].size()), 0.01f);
    ASSERT_EQ(renders[0].size(), renders[1].size());
    for (std::size_t i = 0; i < renders[0].size(); i += 31)
        ASSERT_NEAR(renders[0][i], renders[1][i], 1e-4f) << i;
}

// FM depths at full, the x10 range at its top and the full pitch envelope at the highest key, in
// 4096-frame blocks: every phase stays inside the tables.
TEST(DrumSynthSanitized, MembraneAtExtremeDepthsStaysFinite)
{
    DrumPatch p(4096);
    p.add();
    p.useKit(drumMembraneKit({{DrumRow::kMKtFM, 1.0f}, {DrumRow::kMKtFM2, 1.0f}, {DrumRow::kMKtFMModFreq, 1.0f},
                              {DrumRow::kMKtFM2ModFreq, 1.0f}, {DrumRow::kMKtFMDecay, 1.0f}, {DrumRow::kMKtFM2Decay, 1.0f},
                              {DrumRow::kMKtFreqX10, 1.0f}, {DrumRow::kMKtFreq, 1.0f}, {DrumRow::kMKtPitch, 1.0f},
                              {DrumRow::kMKtPitchDecay, 1.0f}, {DrumRow::kMKtHarmLevel, 1.0f}, {DrumRow::kMKtDist, 1.0f},
                              {DrumRow::kMKtFMModPitchTrack, 1.0f}, {DrumRow::kMKt2On, 1.0f},
                              {DrumRow::kMKtFM2ToFM1 + DrumRow::kMembrane2Offset, 1.0f},
                              {DrumRow::kMKtFM2 + DrumRow::kMembrane2Offset, 1.0f}}));
    p.driver.out.clear();
    p.hit(70);
    p.render(2.0);
    EXPECT_TRUE(allFiniteAndNormal(p.driver.out.left));
    EXPECT_GT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.001f);
}

// The Swing shaper divides by its offset: at MSmRelease 0 the output stays finite.
TEST(DrumSynthSanitized, SwingWithoutOffsetStaysFinite)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    p.add();
    p.useKit(drumSampleKit({{15, 1.0f}, {10, 0.0f}, {12, 0.5f}, {16, 1.0f}, {18, 1.0f}}));
    p.driver.out.clear();
    p.hit();
    p.render(0.3);
    EXPECT_TRUE(drumAllFinite(p.driver.out.left));
    EXPECT_TRUE(drumAllFinite(p.driver.out.right));
    EXPECT_TRUE(std::isfinite(Ysk::Z5M::DrumSampleState::swing(1.0f, 0.0f)));
}

TEST(DrumSynthSanitized, HostileMessagesAndValues)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.useKit(drumKickKit());
    const float values[] = {0.0f, 1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    for (int row = 0; row < DrumRow::kCount; row += 7)
        for (const float v : values)
            p.set(row, v);
    p.useKit(drumKickKit());
    const std::uint8_t marker[2] = {Drum::kChokeMarker, 250};
    EXPECT_TRUE(d->handleMidi(marker));
    EXPECT_TRUE(d->handleMidi(nullptr));
    p.driver.midi(0x90, 0xFF, 0xFF);
    p.driver.midi(0x90, 0, 1);
    p.driver.midi(0x90, 127, 127, 511);
    p.driver.midi(0x80, 127, 0, 300);
    p.driver.midi(0xB0, 123, 0, 200);
    p.render(0.3);
    EXPECT_TRUE(drumAllFinite(p.driver.out.left));
    std::int64_t size = 0;
    EXPECT_EQ(d->getData(999, &size), nullptr);
    EXPECT_EQ(d->getData(Drum::kMacroNameId + 8, nullptr), nullptr);
}

} // namespace
} // namespace Felu::Test
