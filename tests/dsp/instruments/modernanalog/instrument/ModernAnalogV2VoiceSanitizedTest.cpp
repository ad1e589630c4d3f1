// The ModernAnalogV2 voice under the address and behaviour sanitizers: key pressure and per-note
// messages naming no key, and a full pool with many sounding notes, steals and cuts, whose
// de-click tails stay inside their table.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(ModernAnalogV2VoiceSanitized, KeyPressureAboveTheKeyboardIsIgnored)
{
    Ma2TestPatch p;
    ASSERT_NE(p.synth, nullptr);
    SynthMidi::send(*p.synth, SynthMidi::keyPressure(64, 127));
    EXPECT_NEAR(p.synth->getPolyPressure(64), 1.0f, 1e-6f);
    Z5MidiEvent e = SynthMidi::keyPressure(0, 100);
    // Key 200 lies above the 7-bit range. Masked to seven bits it would become 72, and the loop
    // over the keys would find a pressure there.
    e.data1 = 200;
    EXPECT_TRUE(SynthMidi::send(*p.synth, e));
    for (int key = 0; key < ModernAnalogV2::kKeys; ++key)
        EXPECT_EQ(p.synth->getPolyPressure(key), key == 64 ? p.synth->getPolyPressure(64) : 0.0f);
    // Notes naming no key start nothing.
    Z5MidiEvent on = SynthMidi::noteOn(0, 100);
    on.data1 = 200;
    SynthMidi::send(*p.synth, on);
    Z5MidiEvent off = SynthMidi::noteOff(0);
    off.data1 = 255;
    SynthMidi::send(*p.synth, off);
    p.driver.block(256);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
}

TEST(ModernAnalogV2VoiceSanitized, AFullPoolWithManyNotesStealsAndCutsStaysInsideTheTails)
{
    // No key is released in this test, so later rounds must find voices for new notes while older
    // ones are still held.
    Ma2TestPatch p;
    ASSERT_NE(p.synth, nullptr);
    EXPECT_EQ(ModernAnalogV2::kTails, Z5VoiceManager::kMaxVoices + ModernAnalogV2::kCutTails);
    for (int round = 0; round < 6; ++round) {
        // 7 and 60 share no factor, so the 20 keys of a round differ: round 0 plays 36, 43, 50 and
        // so on, wrapping from 92 to 39. All stay within 36 to 95.
        for (int k = 0; k < 20; ++k)
            p.driver.midi(0x90, static_cast<std::uint8_t>(36 + (k * 7 + round) % 60), 100);
        p.driver.block(128);
        // Five cuts come with no block between them, so none of their tails can fade before the
        // next cut.
        for (int cut = 0; cut < 5; ++cut)
            p.synth->setData(ModernAnalogV2::kCutVoiceId, nullptr, 0);
        p.driver.block(128);
        EXPECT_LE(p.synth->getVoiceCount(), p.synth->getMaxVoices());
    }
    // Stolen voices leave tails at their pool index; the cuts' tails are their own.
    bool anyPoolTail = false;
    for (int t = 0; t < ModernAnalogV2::kFirstCutTail; ++t)
        anyPoolTail = anyPoolTail || p.synth->getTailLevel(t) > 0.0f;
    EXPECT_TRUE(anyPoolTail);
    // kTails is one past the last index and -1 one before the first; both must answer 0 instead of
    // reading beside the table.
    EXPECT_EQ(p.synth->getTailLevel(ModernAnalogV2::kTails), 0.0f);
    EXPECT_EQ(p.synth->getTailLevel(-1), 0.0f);
    EXPECT_TRUE(ma2AllFinite(p.driver.out));
}

TEST(ModernAnalogV2VoiceSanitized, PerNoteMessagesAboveTheKeyboardAndHostileValuesChangeNothing)
{
    Ma2TestPatch p;
    ASSERT_NE(p.synth, nullptr);
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 100));
    Z5MidiEvent bend;
    bend.code = MidiEventCode::kNotePitchBend;
    bend.data1 = 200;
    bend.gain = 1.0f;
    bend.rangeUp = 255;
    SynthMidi::send(*p.synth, bend);
    // Key 60 is sounding, so here only the NaN gain can make the message be ignored. A NaN that
    // got through would fail the comparison with 0 below.
    bend.data1 = 60;
    bend.gain = std::nanf("");
    SynthMidi::send(*p.synth, bend);
    Z5MidiEvent expression;
    expression.code = MidiEventCode::kNoteExpression;
    expression.data2 = 250;
    expression.word.value = std::numeric_limits<float>::infinity();
    SynthMidi::send(*p.synth, expression);
    SynthMidi::send(*p.synth, SynthMidi::pitchBend(std::nanf(""), 48, 48));
    // The one note-on above makes the head of the voice list a voice of note 60.
    const ModernAnalogV2Voice& v = *ModernAnalogV2::VoiceState::of(p.synth->getVoices());
    EXPECT_EQ(v.perNoteBend, 0.0f);
    EXPECT_EQ(v.pressureSet, 0);
    EXPECT_EQ(p.synth->getBendPitch(), 0.0f);
    // A tenth of a second at 48 kHz lets any non-finite value left in the voice reach the output.
    p.driver.render(4800);
    EXPECT_TRUE(ma2AllFinite(p.driver.out));
}
