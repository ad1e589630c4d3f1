/*
 * Gives a granular instrument a temporary content folder and checks which sample it ends up with,
 * then how that sounds. GranularContent writes the files, builds a driver rooted there and inserts
 * the part. Folder and sample names go in through setData, and a call to idle() follows before the
 * result is read. A choice made through the list parameter needs a processed block first, then
 * idle(). The load count tells a real load from a repeat that was skipped.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/host/Z5Patch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Felu::Test;
using namespace GranularTest;

namespace {

constexpr int kContentRate = 48000;
constexpr int kContentBlock = 512;
// Ten cycles per 1024 frames at 48 kHz make 468.75 Hz.
constexpr double kToneHz = kContentRate * 10.0 / 1024.0;

// A content folder "s" with a list and samples, a patch rooted there and one granular part.
struct GranularContent {
    // The listed files differ in frames, so a test can tell from the loaded sample which one it
    // got. tone.wav is not on the list and is reached by name only.
    explicit GranularContent(const std::string& list = "sine|noise|loud")
    {
        dir.write("s/list.txt", list);
        dir.write("s/sine.wav", wavImage(2 * kContentRate, 1, 16, kContentRate, Wave::kSine, 440.0, 0.5));
        dir.write("s/noise.wav", wavImage(500, 2, 24, kContentRate, Wave::kNoise, 0.0, 0.25));
        dir.write("s/loud.wav", wavImage(1, 1, 16, kContentRate, Wave::kSine, 0.0, 1.0));
        // Ten cycles in 1024 frames: an oscillator grain loops it without a phase jump.
        dir.write("s/tone.wav", wavImage(2 * kContentRate, 1, 24, kContentRate, Wave::kSine, kToneHz, 0.5));
        dir.write("more/list.txt", "another-folder-tone"); // the cache reads files under 12 bytes as broken samples
        driver = std::make_unique<SynthPatchDriver>(SynthStream::Settings{static_cast<float>(kContentRate), kContentBlock},
                                                    dir.str());
        part = static_cast<GranularSynth*>(driver->insert("GranularSynth"));
        driver->prepare();
    }
    bool data(std::uint32_t id, const std::string& text) { return part->setData(id, text.data(), static_cast<std::int64_t>(text.size())); }
    void folder(const char* name = "s") { data(GranularSynth::kContentFolderId, name); }
    // Steps count from 0 along the list, so step 1 of the default list is noise. The block has to
    // run before idle(), so that the part has the new value when it loads.
    void chooseStep(int step)
    {
        driver->setParameter(0, kSampleFile, stepValue(*part, kSampleFile, step));
        driver->block(kContentBlock);
        part->idle();
    }
    // The part reports the length separately, so the string is built from pointer and size and
    // needs no terminating zero. Size 0 gives an empty name.
    std::string name()
    {
        std::int64_t size = 0;
        const auto* text = static_cast<const char*>(part->getData(GranularSynth::kSampleNameId, &size));
        return std::string(text, static_cast<std::size_t>(size));
    }

    // Declared before driver and so destroyed after it: the folder outlives the patch that reads
    // from it.
    TempDir dir;
    std::unique_ptr<SynthPatchDriver> driver;
    GranularSynth* part = nullptr;
};

} // namespace

TEST(GranularContent, TheSameSampleNameTwiceLoadsOnceAndAListStepTwiceLoadsTwice)
{
    GranularContent c;
    c.folder();
    c.part->idle();
    // Taking over the list already loads its first entry, so later loads are counted from here.
    // Naming loud.wav twice adds one and choosing step 1 twice adds two, hence the + 3 below.
    const int afterList = c.part->getLoadCount();
    ASSERT_NE(c.part->peekSample(), nullptr);
    EXPECT_EQ(c.part->peekSample()->frames, 2 * kContentRate) << "the list's first entry";
    c.data(GranularSynth::kSampleNameId, "loud.wav");
    c.part->idle();
    c.data(GranularSynth::kSampleNameId, "loud.wav");
    c.part->idle();
    EXPECT_EQ(c.part->getLoadCount(), afterList + 1);
    EXPECT_EQ(c.part->peekSample()->frames, 1);
    c.chooseStep(1);
    c.chooseStep(1);
    EXPECT_EQ(c.part->getLoadCount(), afterList + 3);
    EXPECT_EQ(c.name(), "noise.wav");
    ASSERT_NE(c.part->peekSample(), nullptr);
    EXPECT_EQ(c.part->peekSample()->channels, 2);
    EXPECT_EQ(c.part->peekSample()->frames, 500);
}

TEST(GranularContent, NormalisationFollowsRow79WithoutAReload)
{
    GranularContent c;
    c.folder();
    c.data(GranularSynth::kSampleNameId, "sine.wav");
    c.part->idle();
    const int loads = c.part->getLoadCount();
    // The gain is 1 over the peak, 1 / 0.5 = 2. Switching normalisation changes only this factor,
    // which goes to exactly 1 when off, so the load count must not move.
    EXPECT_NEAR(c.part->sampleGain.load(), 2.0f, 1e-3f) << "a peak of 0.5 plays at twice the level";
    c.driver->setParameter(0, kSampleNormalize, 0.0f);
    c.driver->block(kContentBlock);
    EXPECT_EQ(c.part->sampleGain.load(), 1.0f);
    c.driver->setParameter(0, kSampleNormalize, 1.0f);
    c.driver->block(kContentBlock);
    EXPECT_NEAR(c.part->sampleGain.load(), 2.0f, 1e-3f);
    EXPECT_EQ(c.part->getLoadCount(), loads);
}

TEST(GranularContent, AMissingFileOrAnItemThatIsNoSampleLeavesNoSampleAndTheVoiceStillSounds)
{
    // One name has no file, the other names a file that exists but holds text. In both cases the
    // earlier sample must go instead of playing on under the new name.
    for (const char* name : {"missing.wav", "list.txt"}) {
        GranularContent c;
        c.folder();
        c.data(GranularSynth::kSampleNameId, "sine.wav");
        c.part->idle();
        ASSERT_NE(c.part->peekSample(), nullptr);
        c.data(GranularSynth::kSampleNameId, name);
        c.part->idle();
        EXPECT_EQ(c.part->peekSample(), nullptr) << name;
        c.driver->midi(0x90, 60, 100);
        c.driver->render(kContentRate / 4);
        EXPECT_GT(synthRmsDb(c.driver->out.left, kContentBlock, c.driver->out.left.size()), -60.0) << name;
    }
}

TEST(GranularContent, NamesThatCouldLeaveTheFolderAreRefusedAndBlanksAreTrimmed)
{
    GranularContent c("sine|noise\n");
    c.folder();
    c.data(GranularSynth::kSampleNameId, "sine.wav");
    c.part->idle();
    const int loads = c.part->getLoadCount();
    // A parent step, both kinds of slash, a drive colon, a control character and a name of nothing
    // but blanks. A refused name must leave the stored name and the load count as they were.
    for (const char* bad : {"../x.wav", "a/b.wav", "a\\b.wav", "c:x.wav", "a\tb.wav", " \n"}) {
        c.data(GranularSynth::kSampleNameId, bad);
        c.part->idle();
        EXPECT_EQ(c.name(), "sine.wav") << bad;
        EXPECT_EQ(c.part->getLoadCount(), loads) << bad;
    }
    EXPECT_NE(c.part->peekSample(), nullptr) << "the old sample stays";
    c.chooseStep(1);
    EXPECT_EQ(c.name(), "noise.wav") << "the list's last name without its line feed";
    EXPECT_NE(c.part->peekSample(), nullptr);
    c.data(GranularSynth::kSampleNameId, "  sine.wav\r\n");
    c.part->idle();
    EXPECT_EQ(c.name(), "sine.wav");
}

TEST(GranularContent, TheCachesItemStaysAsLoadedForItsOtherHolders)
{
    GranularContent c;
    // The test holds the cache's item while the part loads the same file. The part must convert
    // into data of its own: the 16-bit values here stay as they are, while peekSample() shows them
    // divided by 32768.
    Z5ContentItem* held = c.driver->patch.getContent()->load("s/sine.wav", true, false);
    auto* sample = dynamic_cast<Sample*>(held);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->bits, Sample::kInt16Bits);
    const std::int16_t first = static_cast<const std::int16_t*>(sample->data)[100];
    c.folder();
    c.data(GranularSynth::kSampleNameId, "sine.wav");
    c.part->idle();
    ASSERT_NE(c.part->peekSample(), nullptr);
    EXPECT_EQ(sample->bits, Sample::kInt16Bits);
    EXPECT_EQ(static_cast<const std::int16_t*>(sample->data)[100], first);
    EXPECT_NEAR(c.part->peekSample()->data[100], first / 32768.0f, 1e-6f);
    // Gives back the reference that load() returned above.
    held->release();
}

TEST(GranularContent, EachInstrumentKeepsItsOwnFoldersListAndAChoiceMadeBeforeTheListIsApplied)
{
    GranularContent c;
    auto* second = static_cast<GranularSynth*>(c.driver->insert("GranularSynth"));
    ASSERT_NE(second, nullptr);
    c.driver->prepare();
    // Without a list the step cannot become a name, but the parameter keeps its value. Once the
    // folder brings the list, entry 2 turns out to be loud.
    c.chooseStep(2); // before any list: nothing to name yet
    EXPECT_EQ(c.name(), "");
    c.folder();
    c.part->idle();
    EXPECT_EQ(c.name(), "loud.wav") << "the list re-applies the stored choice";
    ASSERT_NE(second->getOwningPatch(), nullptr);
    second->setData(GranularSynth::kContentFolderId, "more", 4);
    second->idle();
    int count = 0;
    // Read after the second part has loaded its list of one name. If both shared one list, that
    // single name would show up here instead of three.
    const char* const* mine = c.part->getParameterInfo(kSampleFile)->type->getValueNames(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(mine[0], "sine");
    const char* const* theirs = second->getParameterInfo(kSampleFile)->type->getValueNames(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(theirs[0], "another-folder-tone");
}

TEST(GranularContent, AOneFrameSampleStartsNoGrains)
{
    GranularContent c;
    c.folder();
    c.data(GranularSynth::kSampleNameId, "loud.wav");
    c.part->idle();
    ASSERT_NE(c.part->peekSample(), nullptr);
    c.driver->midi(0x90, 60, 100);
    c.driver->render(kContentRate / 10);
    GranularVoice* v = voiceOf(*c.part, 60);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getGrainEngine().getGrainCount(), 0);
}

// ---- Through the patch ----

TEST(GranularThroughThePatch, AnOscillatorSineRendersItsOwnPitchAndAnOctaveUpTwiceIt)
{
    for (const int offset : {0, 12}) {
        GranularContent c;
        c.folder();
        c.data(GranularSynth::kSampleNameId, "tone.wav");
        c.part->idle();
        // With no spread, one looping grain and kVaLevel at 0, the sample's own pitch is what gets
        // measured. The block below lets these settings arrive before the note.
        c.driver->setParameter(0, kGrainSpread, 0.0f);
        c.driver->setParameter(0, kSamplePlaybackMode, 1.0f);
        c.driver->setParameter(0, kVaLevel, 0.0f);
        c.driver->setParameter(0, kFilterCutoff, 1.0f);
        c.driver->block(kContentBlock);
        c.driver->out.clear();
        c.driver->midi(0x90, static_cast<std::uint8_t>(60 + offset), 100); // the sample's root note is 60
        c.driver->render(kContentRate);
        // Measures samples 12000 to 28383, well past the note's start. Expected are 468.75 Hz and,
        // twelve keys up, 937.5 Hz.
        const double hz = synthPitch(c.driver->out.left, kContentRate, kContentRate / 4, 16384);
        const double expected = kToneHz * (offset == 0 ? 1.0 : 2.0);
        EXPECT_NEAR(hz, expected, 0.01 * expected) << offset;
        for (const float x : c.driver->out.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(GranularThroughThePatch, FiveHeldKeysNeverSoundMoreThanTheDefaultFourVoices)
{
    GranularContent c;
    c.folder();
    c.data(GranularSynth::kSampleNameId, "sine.wav");
    c.part->idle();
    for (int k = 0; k < 5; ++k) {
        c.driver->midi(0x90, static_cast<std::uint8_t>(60 + 2 * k), 100);
        // The count is checked after each block, so the fifth key may not overlap with an old
        // voice even for one block. Entries of the active list count only while isPlaying() holds.
        for (int b = 0; b < 8; ++b) {
            c.driver->block(kContentBlock);
            int sounding = 0;
            for (std::size_t i = 0; i < c.part->getVoicePool().getActiveCount(); ++i)
                sounding += c.part->getVoicePool().getVoice(i)->isPlaying() ? 1 : 0;
            ASSERT_LE(sounding, 4) << k;
        }
    }
    for (const float x : c.driver->out.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(GranularThroughThePatch, ANoteInRawStatusBytesPlaysAsInThePatchsCodes)
{
    std::vector<float> renders[2];
    for (int form = 0; form < 2; ++form) {
        GranularContent c;
        c.folder();
        c.data(GranularSynth::kSampleNameId, "sine.wav");
        c.part->idle();
        c.driver->block(kContentBlock);
        // Both renders must draw the same random numbers, so the seed is set right before the
        // note, after the loading and the first block.
        RandomTesting::seedThisThread(99);
        if (form == 0)
            SynthMidi::sendRaw(*c.part, 0x90, 60, 100);
        else
            SynthMidi::send(*c.part, SynthMidi::noteOn(60, 100));
        for (int b = 0; b < 8; ++b) {
            // The test drives the part directly here, so it has to service the voices itself
            // before each process call.
            c.part->serviceVoices(kContentBlock);
            std::vector<float> l(kContentBlock, 0.0f), r(kContentBlock, 0.0f);
            float* out[2] = {l.data(), r.data()};
            std::uint64_t flags = 0;
            c.part->process(out, out, kContentBlock, &flags, 0);
            renders[form].insert(renders[form].end(), l.begin(), l.end());
        }
    }
    // Two silent renders would be equal as well, so the first must contain sound.
    EXPECT_GT(synthPeak(renders[0], 0, renders[0].size()), 0.0f);
    EXPECT_EQ(renders[0], renders[1]);
}
