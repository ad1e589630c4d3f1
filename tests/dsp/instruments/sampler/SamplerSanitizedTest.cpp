/*
 * Feeds the sampler odd content, records, messages and memory, and checks that it refuses or
 * survives them with finite output. The table test gives each case a fresh patch, lets it act and
 * then scans both output channels; the other two tests dirty the voice pool before a note and
 * replace content under sounding voices. Samples go into the cache by name, choose makes one
 * current, and a following note-on plays it.
 */
#include "tests/dsp/instruments/sampler/SamplerRig.h"

#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5PatchControls.h"
#include "dsp/host/Z5VoiceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace SamplerSanitizedTestHelpers {
// Stops at the first NaN or infinity; an empty vector passes, so cases that render nothing are
// judged by their own checks.
bool finite(const std::vector<float>& samples)
{
    for (float x : samples)
        if (!std::isfinite(x))
            return false;
    return true;
}
} // namespace SamplerSanitizedTestHelpers

} // namespace

// Content, records and messages a part may be handed, each answered without reading outside
// what it was given, and with finite output.
TEST(SamplerSanitized, HostileInputIsRefusedOrReadInBounds)
{
    struct Case {
        const char* name;
        // An ASSERT inside one of these functions leaves only that function, so the scan after it
        // and the later cases still run.
        void (*run)(SamplerPatch& p);
    };
    const Case cases[] = {
        {"an 8-bit sample frees its voice at once",
         [](SamplerPatch& p) {
             p.addSample("eight", 4000, 1, 8, [](int i, int) { return i % 100; });
             ASSERT_TRUE(p.choose("eight"));
             EXPECT_TRUE(SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100));
             EXPECT_EQ(p.sampler->getVoiceCount(), 0);
         }},
        {"a loop end past the frames stays inside the data",
         [](SamplerPatch& p) {
             // Loop end 100000 and length 99000 put even the loop start, 1000, past the 500
             // frames. Key 84 is two octaves above root 60, so it reads four frames per output
             // sample and reaches the end within 125.
             p.addSample("far", 500, 2, 16, [](int i, int) { return (i % 50) * 300; }, 100000, 99000);
             ASSERT_TRUE(p.choose("far"));
             SynthMidi::sendRaw(*p.sampler, 0x90, 84, 100);
             p.driver->render(48000);
             const SamplePlayback& playback = p.state(p.voices().front()).playback;
             EXPECT_LE(playback.end, 500);
             EXPECT_LE(playback.position, playback.end);
         }},
        {"a float sample with a loop longer than its end",
         [](SamplerPatch& p) {
             // A loop of 5000 frames ending at 200 would begin at -4800. The voice must still be
             // there after 24000 output samples, although 300 frames at key 100, about ten times
             // the speed, last only some 30.
             p.addSample("long loop", 300, 1, 32, [](int i, int) { return 0.001 * i; }, 200, 5000);
             ASSERT_TRUE(p.choose("long loop"));
             SynthMidi::sendRaw(*p.sampler, 0x90, 100, 100);
             p.driver->render(24000);
             EXPECT_EQ(p.sampler->getVoiceCount(), 1);
         }},
        {"an empty sample",
         [](SamplerPatch& p) {
             p.addSample("empty", 0, 1, 16, [](int, int) { return 0; });
             ASSERT_TRUE(p.choose("empty"));
             SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
             p.driver->render(4096);
         }},
        {"a short controls record keeps the one before",
         [](SamplerPatch& p) {
             const std::uint32_t fourBytes = 2;
             // Neither a record shorter than Z5PatchControls nor a null of full size may be taken;
             // the part goes on using the patch's own record, as the address comparison shows.
             EXPECT_FALSE(p.sampler->setData(Z5Patch::kControlsDataId, &fourBytes, sizeof fourBytes));
             EXPECT_FALSE(p.sampler->setData(Z5Patch::kControlsDataId, nullptr, sizeof(Z5PatchControls)));
             EXPECT_EQ(&p.sampler->getControls(), &p.driver->patch.getControls());
             EXPECT_FALSE(p.sampler->isMono());
         }},
        {"1000 in every field of a controls record",
         [](SamplerPatch& p) {
             // Static, so that the record outlives the part that may refer to it.
             static Z5PatchControls wild;
             for (std::uint32_t* field : {&wild.monoMode, &wild.glideMode, &wild.lfo1SourceA, &wild.lfo1SourceB,
                                          &wild.lfo1Destination, &wild.lfo1AmpMode, &wild.lfo2SourceA,
                                          &wild.lfo2SourceB, &wild.lfo2Destination, &wild.lfo2AmpMode})
                 *field = 1000;
             wild.lfo1Mix = wild.lfo2Mix = std::numeric_limits<float>::quiet_NaN();
             wild.lfo1Depth = wild.lfo2Depth = std::numeric_limits<float>::infinity();
             wild.panOffset = std::numeric_limits<float>::quiet_NaN();
             wild.glideTime = -std::numeric_limits<float>::infinity();
             ASSERT_TRUE(p.sampler->setData(Z5Patch::kControlsDataId, &wild, sizeof wild));
             // Modes of 1000 must fall back to not mono and glide mode 0, and the NaN and infinite
             // amounts must not spoil the signal: the tone still has to be heard.
             EXPECT_FALSE(p.sampler->isMono());
             EXPECT_EQ(p.sampler->getGlideMode(), 0);
             ASSERT_TRUE(p.useTone());
             SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
             p.driver->render(4096);
             EXPECT_GT(synthPeak(p.driver->out.left, 0, 4096), 0.01f);
         }},
        {"kinds that need a modifier without one act as plain routes",
         [](SamplerPatch& p) {
             static Z5PatchControls controls;
             controls.lfo1SourceA = ModMatrix::kLfo1;
             controls.lfo1SourceB = 0;
             controls.lfo1Destination = ModMatrix::kAmp;
             // Source B is 0 in both routes, so modes 3 and 516 have to work without a second
             // source.
             controls.lfo1AmpMode = 3;
             controls.lfo2SourceA = ModMatrix::kConstant;
             controls.lfo2SourceB = 0;
             controls.lfo2Destination = ModMatrix::kCutoff;
             controls.lfo2AmpMode = 4 + 2 * 256;
             ASSERT_TRUE(p.sampler->setData(Z5Patch::kControlsDataId, &controls, sizeof controls));
             ASSERT_TRUE(p.useTone());
             SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
             p.driver->render(4096);
         }},
        {"text blocks without an ending zero",
         [](SamplerPatch& p) {
             const int base = p.sampler->getBase();
             // No zero ends these 33 bytes, so only the size passed marks the end; the part must
             // add its own, which is why 34 comes back.
             std::vector<char> text(33, 'x');
             for (const int rel : {Z5Synth::kMod3Name, Z5Synth::kMod4Name, Z5Synth::kFiltEnvName, Z5Synth::kAmpEnvName}) {
                 EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + rel), text.data(), 33));
                 std::int64_t size = 0;
                 const char* back = static_cast<const char*>(p.sampler->getData(static_cast<std::uint32_t>(base + rel), &size));
                 ASSERT_NE(back, nullptr);
                 EXPECT_EQ(size, 34);
                 EXPECT_EQ(std::strlen(back), 33u);
             }
             char name[7] = {'t', 'o', 'n', 'e', 'X', 'Y', 'Z'};
             // Only toneXYZ is listed, so the choice succeeds just if the seven bytes are taken
             // whole and nothing behind them is read into the name.
             p.addSine("toneXYZ");
             EXPECT_TRUE(p.sampler->setData(Sampler::kContent, name, sizeof name));
             EXPECT_FALSE(p.sampler->setData(Sampler::kContent, name, -5));
         }},
        {"LFO shape blocks too short or of the wrong size",
         [](SamplerPatch& p) {
             const int base = p.sampler->getBase();
             const std::uint8_t junk[5] = {1, 0, 33, 200, 0};
             // Both calls are accepted, five bytes of junk and a null with a size of 100; what
             // counts is that the note rendered below stays finite.
             EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kMod3Data), junk, sizeof junk));
             EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kMod4Data), nullptr, 100));
             ASSERT_TRUE(p.useTone());
             p.setRow(0, ModMatrix::kSourceField, 3.0f / 32.0f);
             p.setRow(0, ModMatrix::kDestinationField, 2.0f / 19.0f);
             SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
             p.driver->render(4096);
         }},
        {"three-byte messages of every status",
         [](SamplerPatch& p) {
             ASSERT_TRUE(p.useTone());
             for (int status = 0; status < 256; status += 0x10) {
                 const std::uint8_t* bytes = nullptr;
                 std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(status), 60, 127};
                 bytes = message.data();
                 if (status == 0x10 || status == 0x30)
                     continue; // the patch's note-on and bend are whole records
                 p.sampler->handleMidi(bytes);
             }
             EXPECT_FALSE(p.sampler->handleMidi(nullptr));
             p.driver->render(2048);
         }},
        {"extreme parameter values",
         [](SamplerPatch& p) {
             ASSERT_TRUE(p.useTone());
             // Sets neighbouring parameters to top, bottom and just below top in turn. Mono and
             // MIDI mute go back to 0 afterwards, so that they do not hold back the twenty notes
             // on keys 0 to 114.
             for (int i = 0; i < p.sampler->getNumParameters(0); ++i)
                 p.sampler->setParameter(i, (i % 3) == 0 ? 1.0f : (i % 3) == 1 ? 0.0f : 0.999f);
             p.set(Z5Synth::kMono, 0.0f);
             p.set(Z5Synth::kMidiMute, 0.0f);
             for (int k = 0; k < 20; ++k)
                 SynthMidi::send(*p.sampler, SynthMidi::noteOn(k * 6, 127, 0, k % 2 == 0 ? 60 : -60));
             p.driver->render(8192);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerPatch p;
        ASSERT_NE(p.sampler, nullptr);
        c.run(p);
        EXPECT_TRUE(SamplerSanitizedTestHelpers::finite(p.driver->out.left));
        EXPECT_TRUE(SamplerSanitizedTestHelpers::finite(p.driver->out.right));
    }
}

TEST(SamplerSanitized, AVoiceInAPoolBlockOfNaNBytesPlaysAtItsOwnRate)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    Z5VoiceManager& pool = p.driver->voices;
    for (int i = 0; i < static_cast<int>(pool.getCount()); ++i) {
        auto* bytes = reinterpret_cast<unsigned char*>(pool.getVoice(i));
        // Four 0xFF bytes read as a float are a NaN, so a field that the note-on fails to set
        // would spoil the sound. The bytes before kOffset are left alone, since the voice's own
        // header lies there.
        std::memset(bytes + Sampler::VoiceState::kOffset, 0xFF, pool.getBlockSize() - Sampler::VoiceState::kOffset);
    }
    p.driver->midi(0x90, 60, 100);
    p.driver->render(16384);
    const SamplePlayback& playback = p.state(p.voices().front()).playback;
    // Key 60 equals the sample's root and the sample rate equals the patch's, so the rate is 1 and
    // the 500 Hz sine keeps its pitch.
    EXPECT_NEAR(playback.rateScale, 1.0f, 1e-5f);
    EXPECT_NEAR(synthPitch(p.driver->out.left, SamplerPatch::kRate, 4096, 8192), 500.0, 5.0);
    EXPECT_TRUE(SamplerSanitizedTestHelpers::finite(p.driver->out.left));
}

TEST(SamplerSanitized, ContentReplacedDuringPlaybackIsNeverReadAfterItsRelease)
{
    SamplerPatch p;
    for (const char* name : {"a", "b", "c"})
        p.addSine(name, 9600, 2, 16);
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(p.choose(round % 3 == 0 ? "a" : round % 3 == 1 ? "b" : "c"));
        SynthMidi::sendRaw(*p.sampler, 0x90, static_cast<std::uint8_t>(40 + round), 100);
        p.driver->render(512);
        // The sound is cut only every fourth round, so a voice started in round 1 lives through
        // the replacements of rounds 2, 3 and 4.
        if (round % 4 == 0)
            SynthMidi::sendRaw(*p.sampler, 0xB0, 120, 0);
        p.cache()->idle();
    }
    SynthMidi::sendRaw(*p.sampler, 0xB0, 120, 0);
    p.driver->render(48000);
    // Blocks and idle calls alternate, because the part queues a reference while rendering and the
    // cache's idle releases it; the queue must then be empty.
    for (int k = 0; k < 8; ++k) {
        p.driver->render(256);
        p.cache()->idle();
    }
    EXPECT_EQ(p.sampler->queuedReleases(), 0u);
    EXPECT_TRUE(SamplerSanitizedTestHelpers::finite(p.driver->out.left));
}
