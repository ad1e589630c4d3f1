// A step-sequencer preset whose pattern file is missing or damaged: the sequencer keeps the
// pattern it holds (taking only the lines it can read) and plays on at its grid.

#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using S = StepSequencerV2;

namespace {

constexpr double kFileTestStep = 6000.0; // 1/16 at 120 BPM, 48 kHz
constexpr int kFileTestKey = 60;
constexpr int kFileTestStepsRow = S::kPatternFirst + 1; // "Param 1" of a pattern file

float filePresetValue(int slot) { return static_cast<float>(slot) / 16.0f; } // 1 = "A" .. 8 = "H"

std::vector<float> filePatternOf(S& seq)
{
    std::vector<float> values;
    for (int i = 0; i < S::kPatternValues; ++i)
        values.push_back(valueOf(seq, S::kPatternFirst + i));
    return values;
}

} // namespace

TEST(StepSequencerV2PatternFile, AMissingOrDamagedPatternKeepsWhatItCanAndPlaysOnAtTheGrid)
{
    struct Case {
        const char* name;
        int slot;
        bool present;
        std::string bytes;
        float stepsLength; // -1: the pattern stays as it was
    };
    const std::string binary("\x00\x01\xff\xfeParam\x00 3: 0.5\x7f\n\x80\x81", 18);
    const Case cases[] = {
        { "a missing file", 3, false, "", -1.0f },
        { "an empty file", 3, true, "", -1.0f },
        { "a binary file", 4, true, binary, -1.0f },
        { "a truncated line", 5, true, "Param 7", -1.0f },
        { "lines that do not parse", 6, true, "Param x: 0.5\nParam 2 0.5\n:: 0.5\nParam 9999: 0.5\n", -1.0f },
        { "a damaged file with one good line", 7, true, "garbage\n\x01\x02\x03\nParam 1: 0.5\nParam 3", 0.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.present)
            dir.write(std::string("Step Sequencer/") + static_cast<char>('A' + c.slot - 1) + ".stsq", c.bytes);
        SeqHost h;
        const std::string folder = dir.str();
        h.seq->setData(S::kFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
        h.block();
        const std::vector<float> before = filePatternOf(*h.seq);

        // Two steps of the held key, then the preset changes while the pattern plays.
        h.key(kFileTestKey, 100);
        h.render(static_cast<std::int64_t>(2.0 * kFileTestStep));
        h.setParameter(S::kPreset, filePresetValue(c.slot));
        h.idle();
        h.render(static_cast<std::int64_t>(4.5 * kFileTestStep));

        EXPECT_FLOAT_EQ(valueOf(*h.seq, S::kPreset), filePresetValue(c.slot)) << "the preset stays selected";
        std::vector<float> expected = before;
        if (c.stepsLength >= 0.0f)
            expected[kFileTestStepsRow - S::kPatternFirst] = c.stepsLength;
        EXPECT_EQ(filePatternOf(*h.seq), expected);

        const std::vector<SeqEvent> ons = h.child(0)->notes(MidiEventCode::kNoteOn);
        ASSERT_GE(ons.size(), 6u) << "no step lost across the load";
        for (std::size_t i = 0; i < ons.size(); ++i) {
            EXPECT_EQ(ons[i].note, kFileTestKey);
            EXPECT_NEAR(static_cast<double>(ons[i].frame - ons[0].frame), kFileTestStep * static_cast<double>(i), 2.0) << i;
        }
        EXPECT_TRUE(h.seq->isRunning());
    }
}
