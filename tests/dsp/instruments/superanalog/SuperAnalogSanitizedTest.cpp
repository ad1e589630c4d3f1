/*
 * Hands the seven-saw instrument extreme routes, not-a-number controls, malformed records and odd
 * messages, and requires finite output on both channels. A case is a name and a function that sets
 * up a patch, sends its notes or messages and renders; the shared loop then scans the output.
 * Several cases also check the first voice or the peak level, as silence would pass the scan. The
 * last test fills the pool's voice memory with junk before a note starts.
 */
#include "tests/dsp/instruments/superanalog/SuperAnalogRig.h"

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
namespace SuperAnalogSanitizedTestHelpers {
bool finite(const std::vector<float>& samples)
{
    for (float x : samples)
        if (!std::isfinite(x))
            return false;
    return true;
}
} // namespace SuperAnalogSanitizedTestHelpers

} // namespace

// Settings, records and messages the instrument may be handed, each answered without reading
// outside what it was given, and with finite output.
TEST(SuperAnalogSanitized, HostileInputIsRefusedOrPlayedFinite)
{
    struct Case {
        const char* name;
        void (*run)(SuperAnalogPatch& p);
    };
    const Case cases[] = {
        {"every row on pitch and detune at full depth, the top key four octaves up",
         [](SuperAnalogPatch& p) {
             // Even rows push the pitch and odd rows the detune, so both limits are reached in one
             // render.
             for (int row = 0; row < ModMatrix::kRows; ++row)
                 p.route(row, ModMatrix::kConstant, row % 2 == 0 ? ModMatrix::kPitchDest : Z5Synth::kSubclassDestination, 1.0f);
             p.set(Z5Synth::kOctave, 1.0f);
             SynthMidi::send(*p.synth, SynthMidi::noteOn(127, 127, 0, 60));
             p.driver->render(8192);
             EXPECT_LE(p.first().increment, SevenSawOscillator::kMaxIncrement);
             EXPECT_FLOAT_EQ(p.first().oscillator.spread, SevenSawOscillator::kMaxSpread);
         }},
        {"rows pulling pitch and detune down as far as they go",
         [](SuperAnalogPatch& p) {
             // A depth field of 0 means −1, not off, so these rows pull down as hard as they can.
             for (int row = 0; row < ModMatrix::kRows; ++row)
                 p.route(row, ModMatrix::kConstant, row % 2 == 0 ? ModMatrix::kPitchDest : Z5Synth::kSubclassDestination, 0.0f);
             p.set(Z5Synth::kOctave, 0.0f);
             SynthMidi::send(*p.synth, SynthMidi::noteOn(0, 1, 0, -60));
             p.driver->render(8192);
             EXPECT_GE(p.first().increment, 0.0f);
             EXPECT_EQ(p.first().oscillator.spread, 0.0f);
         }},
        {"the filter at full resonance with its cutoff routed past the top",
         [](SuperAnalogPatch& p) {
             p.set(Z5Synth::kResonance, 1.0f);
             p.set(Z5Synth::kCutoff, 1.0f);
             // Rows 0 and 1 raise the cutoff, 2 and 3 the resonance, on top of controls already at
             // 1.
             for (int row = 0; row < 4; ++row)
                 p.route(row, ModMatrix::kConstant, row < 2 ? ModMatrix::kCutoff : ModMatrix::kReso, 1.0f);
             p.own(SuperAnalog::kSub, 1.0f);
             for (int key : {24, 60, 108})
                 p.play(key, 127);
             p.driver->render(16384);
             // Leaving out the first 4096 samples means the sound has to last beyond the start of
             // the notes, so a filter that falls silent fails.
             EXPECT_GT(synthPeak(p.driver->out.left, 4096, 16384), 0.001f);
         }},
        {"not-a-number in its own three controls",
         [](SuperAnalogPatch& p) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             // Set on the instrument itself, not through the patch as own() does, and before the
             // note, so the voice starts with them.
             for (int index : {SuperAnalog::kDetune, SuperAnalog::kShape, SuperAnalog::kSub})
                 p.synth->setParameter(index, nan);
             p.play(60);
             p.driver->render(4096);
             EXPECT_EQ(p.first().oscillator.spread, 0.0f);
             EXPECT_EQ(p.first().oscillator.subLevel, 0.0f);
         }},
        {"indices outside the table and blocks for the placeholder",
         [](SuperAnalogPatch& p) {
             for (int index : {-1, SuperAnalog::kNumParameters, 100000})
                 p.synth->setParameter(index, 0.7f);
             EXPECT_FLOAT_EQ(p.synth->getParameter(-1), 0.0f);
             EXPECT_FLOAT_EQ(p.synth->getParameter(SuperAnalog::kNumParameters), 0.0f);
             EXPECT_EQ(p.synth->getParameterInfo(SuperAnalog::kNumParameters), nullptr);
             const char junk[4] = {'a', 'b', 'c', 'd'};
             EXPECT_FALSE(p.synth->setData(SuperAnalog::kPlaceholder, junk, sizeof junk));
             // Starts at 99 so that the 0 below proves getData wrote the size although it returned
             // no data.
             std::int64_t size = 99;
             EXPECT_EQ(p.synth->getData(SuperAnalog::kPlaceholder, &size), nullptr);
             EXPECT_EQ(size, 0);
             p.play(60);
             p.driver->render(2048);
             EXPECT_GT(synthPeak(p.driver->out.left, 0, 2048), 0.001f);
         }},
        {"1000 in every field of a controls record and a short one",
         [](SuperAnalogPatch& p) {
             const std::uint32_t fourBytes = 2;
             EXPECT_FALSE(p.synth->setData(Z5Patch::kControlsDataId, &fourBytes, sizeof fourBytes));
             static Z5PatchControls wild;
             for (std::uint32_t* field : {&wild.monoMode, &wild.glideMode, &wild.lfo1SourceA, &wild.lfo1SourceB,
                                          &wild.lfo1Destination, &wild.lfo1AmpMode, &wild.lfo2SourceA,
                                          &wild.lfo2SourceB, &wild.lfo2Destination, &wild.lfo2AmpMode})
                 *field = 1000;
             wild.lfo1Depth = wild.lfo2Depth = std::numeric_limits<float>::infinity();
             wild.panOffset = std::numeric_limits<float>::quiet_NaN();
             // A record of the right size is accepted despite its values, and the note below has
             // to stay audible with them. A failed ASSERT leaves only this lambda; the loop still
             // scans the output.
             ASSERT_TRUE(p.synth->setData(Z5Patch::kControlsDataId, &wild, sizeof wild));
             SynthMidi::sendRaw(*p.synth, 0x90, 60, 100);
             p.driver->render(4096);
             EXPECT_GT(synthPeak(p.driver->out.left, 0, 4096), 0.001f);
         }},
        {"three-byte messages of every status",
         [](SuperAnalogPatch& p) {
             for (int status = 0; status < 256; status += 0x10) {
                 if (status == 0x10 || status == 0x30)
                     continue; // the patch's note-on and bend are whole records
                 // The array holds exactly three bytes, so reading a fourth would step outside it,
                 // which an address-checking build reports.
                 const std::uint8_t message[3] = {static_cast<std::uint8_t>(status), 60, 127};
                 p.synth->handleMidi(message);
             }
             EXPECT_FALSE(p.synth->handleMidi(nullptr));
             p.driver->render(2048);
         }},
        {"extreme parameter values with notes far transposed",
         [](SuperAnalogPatch& p) {
             for (int i = 0; i < p.synth->getNumParameters(0); ++i)
                 p.synth->setParameter(i, (i % 3) == 0 ? 1.0f : (i % 3) == 1 ? 0.0f : 0.999f);
             // Written after the loop, which may have left mono or mute on, so that the notes
             // below can sound together.
             p.set(Z5Synth::kMono, 0.0f);
             p.set(Z5Synth::kMidiMute, 0.0f);
             // Keys 0 to 114, shifted by 60 up or down in turn: key 108 goes to 168 and key 6 to
             // −54, past both ends of the MIDI range.
             for (int k = 0; k < 20; ++k)
                 SynthMidi::send(*p.synth, SynthMidi::noteOn(k * 6, 127, 0, k % 2 == 0 ? 60 : -60));
             p.driver->render(8192);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new patch for each case, so that no routes, voices or records carry over to the next.
        SuperAnalogPatch p;
        ASSERT_NE(p.synth, nullptr);
        c.run(p);
        EXPECT_TRUE(SuperAnalogSanitizedTestHelpers::finite(p.driver->out.left));
        EXPECT_TRUE(SuperAnalogSanitizedTestHelpers::finite(p.driver->out.right));
    }
}

// Pool blocks come back holding whatever their last user left; a voice is built anew in them.
TEST(SuperAnalogSanitized, AVoiceInAPoolBlockOfNaNBytesPlaysAtItsPitch)
{
    SuperAnalogPatch p;
    p.plain();
    Z5VoiceManager& pool = p.driver->voices;
    for (int i = 0; i < static_cast<int>(pool.getCount()); ++i) {
        auto* bytes = reinterpret_cast<unsigned char*>(pool.getVoice(i));
        // Only the bytes from kOffset on are overwritten; those before it hold the voice object
        // the pool works with. Four 0xFF bytes read as a float are a NaN, so a field the new voice
        // fails to set can spoil the output. This has to come before play(), while no voice is in
        // use.
        std::memset(bytes + SuperAnalog::VoiceState::kOffset, 0xFF, pool.getBlockSize() - SuperAnalog::VoiceState::kOffset);
    }
    p.play(60);
    // 20480 is the 4096 samples the pitch check skips plus the 16384 it measures.
    p.driver->render(20480);
    EXPECT_TRUE(SuperAnalogSanitizedTestHelpers::finite(p.driver->out.left));
    EXPECT_NEAR(synthPitch(p.driver->out.left, SuperAnalogPatch::kRate, 4096, 16384), SuperAnalogPatch::kMiddleC, 2.0);
}
