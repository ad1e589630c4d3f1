/*
 * Checks how an FM6 takes its list of attack samples from a content folder, loads the file behind
 * a chosen step and starts voices on it. The fixture writes the list and WAV files first, then
 * makes the driver over that folder. The instrument has no names until giveFolder sends it the
 * path, so nearly every test calls that before choosing a step. A choice made on the test's own
 * thread loads within the call, while one made on another thread waits for idle.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "dsp/content/Sample.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6AttackLists;
using Ysk::Z5M::FM6::Fm6VoiceState;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kFm6AttackFrames = 4800;

// A mono 16-bit WAV of a 441 Hz square, optionally looped over its second half.
std::string fm6AttackWav(bool looped, unsigned rootKey = 60)
{
    std::string data;
    // The sign flips every 50 frames: frames 0 to 49 hold 12000 and 50 to 99 hold -12000, which
    // the cast stores as 53536, its 16-bit two's complement.
    for (int i = 0; i < kFm6AttackFrames; ++i)
        data += Bytes::le16(static_cast<std::uint16_t>((i / 50) % 2 == 0 ? 12000 : -12000));
    AudioChunkImage image(AudioChunkImage::Kind::Riff);
    image.chunk("fmt ", ChunkData::waveFormat(1, 1, 48000, 16));
    const unsigned loops = looped ? 1 : 0;
    // The fields follow the smpl chunk's fixed order, so the zero runs keep the root key and loop
    // count at their offsets. The loop record, frames 2400 to 4799, is written even when the count
    // is 0; only the count tells a reader whether to use it.
    std::string sampler = std::string(12, '\0') + Bytes::le32(rootKey) + Bytes::le32(0) + std::string(8, '\0')
        + Bytes::le32(loops) + Bytes::le32(0) + Bytes::le32(0) + Bytes::le32(0)
        + Bytes::le32(kFm6AttackFrames / 2) + Bytes::le32(kFm6AttackFrames - 1) + Bytes::le32(0) + Bytes::le32(0);
    image.chunk("smpl", sampler).chunk("data", data);
    return image.bytes();
}

// A content folder with an attack list and its samples; an FM6 in a patch whose cache serves it.
struct Fm6AttackFixture {
    TempDir folder;
    // Declared after the folder and so destroyed before it: the instrument is gone by the time its
    // files go. The driver holds the FM6, and the pointer below only refers to it.
    std::unique_ptr<SynthPatchDriver> driver;
    Fm6Engine* fm6 = nullptr;

    // Leaves the instrument without its folder on purpose, so that a test can set rows before the
    // list arrives. All three WAV files are written whatever the list names.
    explicit Fm6AttackFixture(const std::string& list = "None|Kick|Snap|Pad\n", float rate = 48000.0f)
    {
        folder.write("Attacks/list.txt", list);
        folder.write("Attacks/Kick.wav", fm6AttackWav(false));
        folder.write("Attacks/Snap.wav", fm6AttackWav(false, 72));
        folder.write("Attacks/Pad.wav", fm6AttackWav(true));
        driver = std::make_unique<SynthPatchDriver>(SynthStream::Settings{rate, 256}, folder.str());
        fm6 = static_cast<Fm6Engine*>(driver->insert("FM6"));
        driver->prepare();
    }
    void giveFolder() { giveFolder(*fm6, folder.str()); }
    static void giveFolder(Fm6Engine& fm6, const std::string& path)
    {
        // The size counts the terminating zero, so the path arrives as a complete C string.
        fm6.setData(Fm6Engine::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
    }
    // The step's normalised value in the instance's list.
    float step(int s) const
    {
        // Asks the row's current type, because the value of a step depends on how many names are
        // listed: step 2 is 2/3 with four names but 1 with three. Call it only after giveFolder.
        const vqParameterType* list = fm6->getParameterInfo(Fm6Row::kAttackSample)->type;
        return list->fromStep(s);
    }
};

} // namespace

TEST(Fm6AttackSample, AListOfNamesGivesItsStepsAndAStepLoadsItsFile)
{
    Fm6AttackFixture fixture;
    fixture.giveFolder();
    int count = 0;
    const char* const* names = fixture.fm6->getParameterInfo(Fm6Row::kAttackSample)->type->getValueNames(&count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(names[3], "Pad"); // the trailing newline is not part of the name
    EXPECT_EQ(fixture.fm6->voiceTag, 16);
    fixture.fm6->setParameter(Fm6Row::kAttackSample, fixture.step(2));
    ASSERT_NE(fixture.fm6->getAttackSample(), nullptr);
    EXPECT_NE(std::string(fixture.fm6->getAttackSample()->name).find("/Attacks/Snap.wav"), std::string::npos);
    // The sample pointer changes within setParameter, but the voice tag is read only after a block
    // has been rendered.
    fixture.driver->block(64);
    EXPECT_EQ(fixture.fm6->voiceTag, 20);
    fixture.fm6->setParameter(Fm6Row::kAttackSample, 0.0f);
    EXPECT_EQ(fixture.fm6->getAttackSample(), nullptr);
    fixture.driver->block(64);
    EXPECT_EQ(fixture.fm6->voiceTag, 16);
}

TEST(Fm6AttackSample, ALoopedSampleSwitchesTheLoopedRowOn)
{
    Fm6AttackFixture fixture;
    fixture.giveFolder();
    // Drops the events of setup and of the list's arrival, so the count below covers the sample
    // choice alone.
    fixture.driver->log.clear();
    fixture.fm6->setParameter(Fm6Row::kAttackSample, fixture.step(3));
    EXPECT_EQ(fixture.fm6->getParameter(Fm6Row::kAttackLooped), 1.0f);
    int infoEvents = 0;
    for (const SynthEvent& e : fixture.driver->log.events())
        infoEvents += e.event == ObserverEvent::kDescriptorChanged && e.index == Fm6Row::kAttackLooped ? 1 : 0;
    EXPECT_EQ(infoEvents, 1);
    char text[64] = {};
    fixture.fm6->getParameterInfo(Fm6Row::kSampleDecay)->type->formatValueWithUnit(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "5000.00 ms");
}

TEST(Fm6AttackSample, KeytrackZeroPlaysTheRootPitchForEveryKeyAndVelocitySetsTheLowpass)
{
    Fm6AttackFixture fixture("None|Kick", 44100.0f);
    fixture.giveFolder();
    fixture.fm6->setParameter(Fm6Row::kAttackSample, fixture.step(1));
    fixture.fm6->setParameter(Fm6Row::kSampleKeyTrack, 0.0f);
    fixture.fm6->setParameter(Fm6Row::kSampleVelocity, 1.0f);
    // Both notes must sound together, since the test compares two live voices.
    fixture.fm6->setParameter(Fm6Row::kPolyphony, 1.0f);
    fixture.driver->render(256);
    fixture.driver->midi(0x90, 40, 1);
    fixture.driver->midi(0x90, 90, 127);
    fixture.driver->render(256);
    ASSERT_EQ(fixture.fm6->getVoiceCount(), 2);
    // The chain starts with the voice started last, so the head is key 90 at velocity 127 and the
    // next one is key 40 at velocity 1.
    const auto& newer = *Fm6VoiceState::of(fixture.fm6->getVoices());
    const auto& older = *Fm6VoiceState::of(fixture.fm6->getVoices()->nextOfOwner);
    ASSERT_NE(newer.attack.item, nullptr);
    EXPECT_FLOAT_EQ(newer.attack.rate, older.attack.rate);
    // 48 kHz data at 44.1 kHz at the root pitch.
    EXPECT_NEAR(newer.attack.rate, 48000.0f / 44100.0f, 1e-4f);
    EXPECT_EQ(newer.attackK, 0.0f); // velocity 127: no low-pass
    // For velocity 1 this is 126/127, about 0.992; squared and multiplied by 44.1 it gives about
    // 43.41.
    const float soft = 1.0f - 1.0f / 127.0f;
    EXPECT_NEAR(older.attackK, soft * soft * 44.1f, 1e-3f);
    EXPECT_GT(synthPeak(fixture.driver->out.left, 256, 512), 0.0f);
}

// Surrounding blanks and line ends are trimmed away, while a separator, a colon, a control
// character or two dots in a row anywhere in the name turns the whole entry into an empty string.
TEST(Fm6AttackSample, NamesThatAreNotOneFileNameAreRefused)
{
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {"Kick", "Kick"},      {" Kick \n", "Kick"},  {"Kick\r\n", "Kick"}, {"", ""},
        {"  \n", ""},          {"../Kick", ""},       {"a/b", ""},          {"a\\b", ""},
        {"C:Kick", ""},        {"Ki\x01ck", ""},      {"..", ""},           {"Kick..2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fm6AttackLists::fileName(c.entry), c.name) << c.entry;

    // A listed name that climbs out of the folder loads nothing.
    Fm6AttackFixture fixture("None|../Attacks/Kick");
    fixture.giveFolder();
    // The name would resolve to Attacks/Kick.wav, which the fixture did write, so a null sample
    // shows that the name was refused and not that the file was absent.
    fixture.fm6->setParameter(Fm6Row::kAttackSample, fixture.step(1));
    EXPECT_EQ(fixture.fm6->getAttackSample(), nullptr);
}

TEST(Fm6AttackSample, ListsAreKeptPerContentFolder)
{
    Fm6AttackFixture first("None|Kick|Snap");
    Fm6AttackFixture second("None|Pad");
    first.giveFolder();
    second.giveFolder();
    // The two fixtures have separate folders and different lists, so sharing one here would also
    // give the second instrument the wrong step count.
    EXPECT_NE(first.fm6->getAttackList(), second.fm6->getAttackList());
    int count = 0;
    second.fm6->getParameterInfo(Fm6Row::kAttackSample)->type->getValueNames(&count);
    EXPECT_EQ(count, 2);
    // A second instance on the first folder shares its list.
    Fm6Engine* another = static_cast<Fm6Engine*>(first.driver->insert("FM6"));
    ASSERT_NE(another, nullptr);
    Fm6AttackFixture::giveFolder(*another, first.folder.str());
    EXPECT_EQ(another->getAttackList(), first.fm6->getAttackList());
}

// The row keeps the raw value 2/3 while it has no names. Once four names arrive, 2/3 of the top
// step 3 is step 2, and the file loads inside giveFolder without a second setParameter.
TEST(Fm6AttackSample, AChoiceRestoredBeforeTheListTakesEffectOnceItLoads)
{
    Fm6AttackFixture fixture("None|Kick|Snap|Pad");
    // Step 2 of four, stored while the row still has no names.
    fixture.fm6->setParameter(Fm6Row::kAttackSample, 2.0f / 3.0f);
    EXPECT_EQ(fixture.fm6->getAttackSample(), nullptr);
    fixture.driver->log.clear();
    fixture.giveFolder();
    ASSERT_NE(fixture.fm6->getAttackSample(), nullptr);
    EXPECT_EQ(fixture.fm6->getLoadedAttack(), 2);
    int infoEvents = 0;
    for (const SynthEvent& e : fixture.driver->log.events())
        infoEvents += e.event == ObserverEvent::kDescriptorChanged && e.index == Fm6Row::kAttackSample ? 1 : 0;
    EXPECT_EQ(infoEvents, 1);
}

TEST(Fm6AttackSample, AChoiceFromAnotherThreadLoadsAtTheNextIdle)
{
    Fm6AttackFixture fixture;
    fixture.giveFolder();
    const float step = fixture.step(1);
    std::thread other([&] { fixture.fm6->setParameter(Fm6Row::kAttackSample, step); });
    // Joining first makes the next check certain: the request has been made, and the sample is
    // still null only because nothing has called idle.
    other.join();
    EXPECT_EQ(fixture.fm6->getAttackSample(), nullptr);
    fixture.fm6->idle();
    EXPECT_NE(fixture.fm6->getAttackSample(), nullptr);
}
