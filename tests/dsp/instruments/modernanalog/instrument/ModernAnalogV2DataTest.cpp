// The ModernAnalogV2 data blocks: content folder and banks, step presets read and written
// under the folder (also under a comma locale), the sequencer's words, voice cuts into their
// tails, the display reads and the modulators' current steps, and the preset's reset by
// hand-set steps.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2StepPresets.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

struct Ma2DataPatch : Ma2TestPatch {
    bool text(std::uint32_t id, const std::string& t) { return synth->setData(id, t.c_str(), static_cast<std::int64_t>(t.size() + 1)); }
    // Requests the preset `name` of modulator `which`, lets idle read it and a block apply it.
    void loadPreset(int which, float value)
    {
        synth->setParameter(which == 0 ? P::kMod1 : P::kMod2, value);
        synth->idle();
        driver.block(256);
    }
};

std::string ma2PresetText(const vqParameterInfo* info, float v)
{
    char text[32] = {};
    info->type->formatValue(text, sizeof text, v);
    return text;
}

} // namespace

TEST(ModernAnalogV2Data, BanksChooseThePresetListAndTextsMustFit)
{
    Ma2DataPatch p;
    ASSERT_NE(p.synth, nullptr);
    const float c = 3.0f / 16.0f; // the fourth entry
    p.text(ModernAnalogV2::kBank1Id, "Bank A");
    EXPECT_TRUE(p.synth->isFirstBank(0));
    EXPECT_EQ(ma2PresetText(p.synth->getParameterInfo(P::kMod1), c), "Sine");
    p.text(ModernAnalogV2::kBank2Id, "Bank B");
    EXPECT_FALSE(p.synth->isFirstBank(1));
    EXPECT_EQ(ma2PresetText(p.synth->getParameterInfo(P::kMod2), c), "C");
    EXPECT_EQ(ma2PresetText(p.synth->getParameterInfo(P::kMod2), 11.0f / 16.0f), "User C");

    // Content folder: an empty text keeps it; a text without room for its terminator is refused.
    p.text(ModernAnalogV2::kContentFolderId, "/content/one");
    p.text(ModernAnalogV2::kContentFolderId, "");
    EXPECT_STREQ(p.synth->getContentFolder(), "/content/one");
    const std::string longText(2000, 'x');
    EXPECT_FALSE(p.synth->setData(ModernAnalogV2::kContentFolderId, longText.data(), 2000));
    EXPECT_STREQ(p.synth->getContentFolder(), "/content/one");
    // Only `size` bytes are read: a text cut short of its terminator still fits when it is short.
    const char unterminated[4] = { 'a', 'b', 'c', 'd' };
    p.synth->setData(ModernAnalogV2::kContentFolderId, unterminated, 3);
    EXPECT_STREQ(p.synth->getContentFolder(), "abc");
    const std::string longBank(200, 'b');
    p.text(ModernAnalogV2::kBank1Id, longBank);
    EXPECT_STREQ(p.synth->getBankName(0), "Bank A");
    EXPECT_FALSE(p.synth->setData(ModernAnalogV2::kBank1Id, nullptr, 10));
    EXPECT_TRUE(p.synth->setData(ModernAnalogV2::kPresetLoadingId, nullptr, 0));
    EXPECT_TRUE(p.synth->setData(ModernAnalogV2::kPresetLoadedId, nullptr, 0));
}

TEST(ModernAnalogV2Data, StepPresetLinesSetTheModulatorsParametersAndBadLinesAreSkipped)
{
    TempDir dir;
    dir.write("LFO/Bank B/C.lfo", "Param 3: 0.5\nParam -1: 0.7\nParam 2: -1\nLoop 1: 0.3\nParam 36: 0.9\n"
                                  "Param 4294967300: 0.9\nParam 0: 0.25\r\nParam 5 0.8\n");
    Ma2DataPatch p;
    p.text(ModernAnalogV2::kContentFolderId, dir.str());
    p.text(ModernAnalogV2::kBank2Id, "Bank B");
    const std::vector<float> before = [&] {
        std::vector<float> v;
        for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i)
            v.push_back(p.synth->getParameter(i));
        return v;
    }();
    p.loadPreset(1, 3.0f / 16.0f); // "C"
    EXPECT_FLOAT_EQ(p.synth->getParameter(196), 0.5f); // Mod2LoopEnd
    EXPECT_FLOAT_EQ(p.synth->getParameter(193), 0.25f); // Mod2NumSteps
    // The load keeps its preset; nothing else moved.
    EXPECT_FLOAT_EQ(p.synth->getParameter(P::kMod2), 3.0f / 16.0f);
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i)
        if (i != 196 && i != 193 && i != P::kMod2) {
            EXPECT_EQ(p.synth->getParameter(i), before[i]) << i;
        }
    // A missing file changes nothing.
    p.loadPreset(1, 4.0f / 16.0f);
    EXPECT_FLOAT_EQ(p.synth->getParameter(196), 0.5f);
}

// A preset that cannot be used says so in one visible line naming the file, and leaves the
// steps as they were (a damaged one keeps its good lines): missing, damaged, truncated
// mid-line, and over the size cap.
TEST(ModernAnalogV2Data, BadStepPresetsAreNamedInOneLogLine)
{
    struct Case {
        const char* name;
        std::string text; // empty: no file
        bool writeFile;
        float loopEnd;    // Mod2LoopEnd after the load
        const char* said; // the line's ending, after the path
    };
    std::string oversized = "Param 3: 0.5\n";
    oversized.resize(static_cast<std::size_t>(ModernAnalogV2StepPresets::kMaxFileBytes) + 1, ' ');
    const Case cases[] = {
        { "missing", "", false, 0.2f, "\" did not open; the steps stay as they were" },
        { "damaged", "Param 3: 0.5\nParam x: 0.7\n\nLoop 1: 0.3\nParam 36: 0.9\n", true, 0.5f,
          "\" has 3 lines that do not read; they are skipped" },
        { "truncated", "Param 3: 0.5\nPar", true, 0.5f, "\" has 1 lines that do not read; they are skipped" },
        { "oversized", oversized, true, 0.2f, "\" is larger than 1048576 bytes; it is not read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.writeFile)
            dir.write("LFO/Bank B/C.lfo", c.text);
        Ma2DataPatch p;
        p.text(ModernAnalogV2::kContentFolderId, dir.str());
        p.text(ModernAnalogV2::kBank2Id, "Bank B");
        p.synth->idle();
        ScopedZ5LogCapture log(0);
        p.loadPreset(1, 3.0f / 16.0f); // "C"
        EXPECT_FLOAT_EQ(p.synth->getParameter(196), c.loopEnd); // Mod2LoopEnd
        const std::string path = (std::filesystem::path(dir.str()) / "LFO" / "Bank B" / "C.lfo").lexically_normal().string();
        ASSERT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
        EXPECT_EQ(ScopedZ5LogCapture::lines()[0], std::string("ModernAnalogV2: ") +
                                                      (std::string(c.name) == "oversized" ? "the step preset \"" : "step preset \"") +
                                                      path + c.said);
    }
}

TEST(ModernAnalogV2Data, StepPresetsReadTheSameUnderACommaLocale)
{
    const char* comma = nullptr;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    if (comma == nullptr)
        GTEST_SKIP() << "no comma locale installed";
    TempDir dir;
    dir.write("LFO/Bank A/Square.lfo", "Param 3: 0.5\n");
    Ma2DataPatch p;
    p.text(ModernAnalogV2::kContentFolderId, dir.str());
    p.text(ModernAnalogV2::kBank2Id, "Bank A");
    p.loadPreset(1, 2.0f / 16.0f);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_FLOAT_EQ(p.synth->getParameter(196), 0.5f);
}

TEST(ModernAnalogV2Data, UserPresetsAreWrittenAndReadBackUnderTheFolderOnly)
{
    TempDir dir;
    Ma2DataPatch p;
    p.text(ModernAnalogV2::kContentFolderId, dir.str());
    p.text(ModernAnalogV2::kBank1Id, "Bank A");
    std::filesystem::create_directories(dir / "LFO/Bank A");
    p.synth->setParameter(150, 0.3f); // Mod1LoopMode
    p.synth->setParameter(160, 0.8f); // Mod1Step4Length
    const std::int32_t slot = 2;
    p.synth->setData(ModernAnalogV2::kStoreUserPreset1Id, &slot, sizeof slot);
    ASSERT_TRUE(std::filesystem::exists(dir / "LFO/Bank A/User C.lfo"));
    p.synth->setParameter(150, 0.0f);
    p.synth->setParameter(160, 0.0f);
    p.loadPreset(0, 11.0f / 16.0f); // "User C"
    EXPECT_NEAR(p.synth->getParameter(150), 0.3f, 1e-6f);
    EXPECT_NEAR(p.synth->getParameter(160), 0.8f, 1e-6f);

    // Names that would leave the folder are refused on write and on read.
    for (const char* bank : { "../x", "..", ".hidden", "a/b", "a\\b", "tab\there" }) {
        p.text(ModernAnalogV2::kBank1Id, bank);
        p.synth->setData(ModernAnalogV2::kStoreUserPreset1Id, &slot, sizeof slot);
        p.synth->setParameter(150, 0.0f);
        p.loadPreset(0, 11.0f / 16.0f);
        EXPECT_EQ(p.synth->getParameter(150), 0.0f) << bank;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "LFO/x"));
    std::string path;
    EXPECT_FALSE(ModernAnalogV2StepPresets::presetPath(dir.str().c_str(), "Bank A", "../../etc", path));
    EXPECT_TRUE(ModernAnalogV2StepPresets::presetPath(dir.str().c_str(), "Bank A", "User C", path));
    // Slots outside A..H write nothing.
    const std::int32_t far = 1 << 30;
    p.text(ModernAnalogV2::kBank1Id, "Bank A");
    p.synth->setData(ModernAnalogV2::kStoreUserPreset1Id, &far, sizeof far);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST(ModernAnalogV2Data, AHandSetStepResetsThePresetButALoadDoesNot)
{
    Ma2DataPatch p;
    p.synth->setParameter(P::kMod1, 0.125f);
    p.synth->setParameter(P::kMod1 + 12 + 2 * 2, 0.3f); // Mod1Step3Length
    EXPECT_EQ(p.synth->getParameter(P::kMod1), 0.0f);
    p.synth->setParameter(P::kMod1, 0.125f);
    p.synth->setData(ModernAnalogV2::kPresetLoadingId, nullptr, 0);
    p.synth->setParameter(P::kMod1 + 12 + 2 * 2, 0.6f);
    EXPECT_EQ(p.synth->getParameter(P::kMod1), 0.125f);
    p.synth->setData(ModernAnalogV2::kPresetLoadedId, nullptr, 0);
    // Mod2's steps leave Mod1's preset alone.
    p.synth->setParameter(P::kMod2 + 20, 0.6f);
    EXPECT_EQ(p.synth->getParameter(P::kMod1), 0.125f);
}

TEST(ModernAnalogV2Data, SequencerWordsAndReadsAnswerAsTheirIdsSay)
{
    Ma2DataPatch p;
    const float note = 64.0f;
    p.synth->setData(ModernAnalogV2::kSeqNoteId, &note, sizeof note);
    const float gate = 1.0f;
    p.synth->setData(ModernAnalogV2::kSeqGateId, &gate, 2); // wrong size: nothing
    EXPECT_EQ(p.synth->getSequencerInput(2), 64.0f);
    EXPECT_EQ(p.synth->getSequencerInput(4), 0.0f);
    const float hz = 100.0f;
    p.synth->setData(ModernAnalogV2::kSeqSmooth1Id, &hz, sizeof hz);
    EXPECT_GT(p.synth->getSequencerSmoothing(0), 0.0f);
    std::int64_t size = -1;
    void* accepts = p.synth->getData(ModernAnalogV2::kAcceptsId, &size);
    ASSERT_NE(accepts, nullptr);
    EXPECT_EQ(size, 4);
    // Traces: null before a note, 400 floats after one.
    size = 77;
    EXPECT_EQ(p.synth->getData(ModernAnalogV2::kTrace1Id, &size), nullptr);
    EXPECT_EQ(size, 77);
    p.driver.midi(0x90, 60, 100);
    p.driver.block(256);
    EXPECT_NE(p.synth->getData(ModernAnalogV2::kTrace1Id, &size), nullptr);
    EXPECT_EQ(size, 1600);
    std::int32_t count = 0;
    std::memcpy(&count, p.synth->getData(ModernAnalogV2::kVoiceCountId, &size), sizeof count);
    EXPECT_EQ(count, 1);
    EXPECT_NE(p.synth->getData(1140, &size), nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(p.synth->getData(1175, &size), nullptr);
    EXPECT_EQ(size, 0);
}

// The smoothing frequencies a sequencer sent keep their meaning at a new rate: after prepare the
// coefficients are those the same frequencies give when sent at that rate.
TEST(ModernAnalogV2Data, PrepareAtANewRateRecomputesTheSequencerSmoothing)
{
    const float hz[2] = { 40.0f, 200.0f };
    for (const float rate : { 22050.0f, 32000.0f, 192000.0f }) {
        Ma2DataPatch moved;
        for (int k = 0; k < 2; ++k)
            moved.synth->setData(k == 0 ? ModernAnalogV2::kSeqSmooth1Id : ModernAnalogV2::kSeqSmooth2Id, &hz[k], sizeof(float));
        const float before[2] = { moved.synth->getSequencerSmoothing(0), moved.synth->getSequencerSmoothing(1) };
        moved.driver.info.setSampleRate(rate);
        moved.driver.prepare();

        Ma2TestPatch fresh(rate);
        for (int k = 0; k < 2; ++k) {
            fresh.synth->setData(k == 0 ? ModernAnalogV2::kSeqSmooth1Id : ModernAnalogV2::kSeqSmooth2Id, &hz[k], sizeof(float));
            EXPECT_FLOAT_EQ(moved.synth->getSequencerSmoothing(k), fresh.synth->getSequencerSmoothing(k)) << rate << " Hz, control " << k;
            EXPECT_NE(moved.synth->getSequencerSmoothing(k), before[k]) << rate << " Hz, control " << k;
        }
    }
}

TEST(ModernAnalogV2Data, VoiceCutsWaitForTheBlockAndRotateThroughFourTails)
{
    Ma2DataPatch p;
    for (int k = 0; k < 6; ++k)
        p.driver.midi(0x90, 50 + k, 100);
    p.driver.block(256);
    std::int64_t size = 0;
    std::int32_t count = 0;
    for (int cut = 0; cut < 5; ++cut) {
        EXPECT_EQ(p.synth->getCutTailIndex(), cut % 4);
        p.synth->setData(ModernAnalogV2::kCutVoiceId, nullptr, 0);
        // Nothing is freed on the owner's thread.
        std::memcpy(&count, p.synth->getData(ModernAnalogV2::kVoiceCountId, &size), sizeof count);
        EXPECT_EQ(count, 6 - cut);
        p.driver.block(1);
        std::memcpy(&count, p.synth->getData(ModernAnalogV2::kVoiceCountId, &size), sizeof count);
        EXPECT_EQ(count, 5 - cut);
    }
    EXPECT_EQ(p.synth->getCutTailIndex(), 1);
    for (int t = 0; t < ModernAnalogV2::kFirstCutTail; ++t)
        EXPECT_EQ(p.synth->getTailLevel(t), 0.0f);
    // With no voice a cut finds nothing.
    p.driver.midi(0xB0, 120, 0);
    p.driver.render(48000);
    p.synth->setData(ModernAnalogV2::kCutVoiceId, nullptr, 0);
    p.driver.block(256);
    EXPECT_EQ(p.synth->getCutTailIndex(), 1);
}

// The current steps of Mod1 (4 steps) and Mod2 (3 steps), looping, follow the display voice's
// modulators as they advance: each answer is a step the voice played within the last
// publication period (at most four blocks back), and every step of each loop is shown in turn.
// Before any note and after the last has ended the answer is 0.
TEST(ModernAnalogV2Data, TheCurrentStepsFollowTheDisplayVoicesModulators)
{
    Ma2DataPatch p;
    const float loopValue = 1.0f; // "Inf", the last entry of the repeat list
    p.driver.setParameter(0, P::kMod1 + StepModulator::kLoopMode, loopValue);
    p.driver.setParameter(0, P::kMod2 + StepModulator::kLoopMode, loopValue);
    const float threeSteps = 2.0f / (StepModulator::kMaxSteps - 1);
    p.driver.setParameter(0, P::kMod2 + StepModulator::kNumSteps, threeSteps);
    p.driver.setParameter(0, P::kMod2 + StepModulator::kLoopEnd, threeSteps);
    const auto shownStep = [&](int which) {
        std::int64_t size = 0;
        const void* answer = p.synth->getData(which == 0 ? ModernAnalogV2::kStep1Id : ModernAnalogV2::kStep2Id, &size);
        EXPECT_EQ(size, 4);
        std::int32_t step = -1;
        if (answer != nullptr)
            std::memcpy(&step, answer, sizeof step);
        return step;
    };
    p.driver.block(256);
    EXPECT_EQ(shownStep(0), 0);
    EXPECT_EQ(shownStep(1), 0);

    p.driver.midi(0x90, 60, 100);
    constexpr int kBlock = 512;
    constexpr int kHistory = 5;
    std::vector<std::int32_t> played[2];
    std::vector<int> seen[2] = { std::vector<int>(4, 0), std::vector<int>(3, 0) };
    int mismatches = 0;
    for (int b = 0; b < 300; ++b) {
        p.driver.block(kBlock);
        Z5Voice* voice = p.synth->getVoices();
        ASSERT_NE(voice, nullptr);
        const ModernAnalogV2Voice& v = *ModernAnalogV2::VoiceState::of(voice);
        for (int k = 0; k < 2; ++k) {
            played[k].push_back(v.step[k].currentStep());
            const std::int32_t shown = shownStep(k);
            ASSERT_GE(shown, 0);
            ASSERT_LT(shown, static_cast<std::int32_t>(seen[k].size())) << "Mod" << k + 1 << " block " << b;
            ++seen[k][static_cast<std::size_t>(shown)];
            const auto from = played[k].end() - std::min<std::ptrdiff_t>(kHistory, static_cast<std::ptrdiff_t>(played[k].size()));
            if (std::find(from, played[k].end(), shown) == played[k].end())
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int k = 0; k < 2; ++k)
        for (std::size_t s = 0; s < seen[k].size(); ++s)
            EXPECT_GT(seen[k][s], 5) << "Mod" << k + 1 << " step " << s;

    p.driver.midi(0x80, 60, 0);
    for (int b = 0; b < 2000 && p.synth->getVoiceCount() > 0; ++b)
        p.driver.block(kBlock);
    ASSERT_EQ(p.synth->getVoiceCount(), 0);
    p.driver.block(kBlock);
    EXPECT_EQ(shownStep(0), 0);
    EXPECT_EQ(shownStep(1), 0);
}

// A new stream starts the traces afresh: after prepare a note's first sample shows no trace of
// the notes before it.
TEST(ModernAnalogV2Data, APrepareStartsTheTracesAfresh)
{
    Ma2DataPatch p;
    p.driver.midi(0x90, 60, 100);
    p.driver.render(12000);
    std::int64_t size = 0;
    const auto peakOf = [&](std::uint32_t id) {
        const auto* t = static_cast<const float*>(p.synth->getData(id, &size));
        float peak = 0.0f;
        for (int i = 0; t != nullptr && i < ModernAnalogV2::kTraceValues; ++i)
            peak = std::max(peak, std::fabs(t[i]));
        return t != nullptr ? peak : -1.0f;
    };
    ASSERT_GT(peakOf(ModernAnalogV2::kTrace1Id), 0.1f);
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.block(1);
    EXPECT_EQ(peakOf(ModernAnalogV2::kTrace1Id), 0.0f);
    EXPECT_EQ(peakOf(ModernAnalogV2::kTrace2Id), 0.0f);
}
