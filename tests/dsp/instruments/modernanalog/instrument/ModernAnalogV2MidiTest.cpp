// ModernAnalogV2's MIDI front end through a real patch: the scenario table of poly, mono, legato,
// priority, Smart unison, pedal, fast note-off, controller reset, bend and per-note messages,
// and velocity bytes above the data range.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr std::int32_t kMa2MidiTestHeld = 4;
constexpr std::int32_t kMa2MidiTestSustained = 2;
constexpr std::int32_t kMa2MidiTestReleased = 1;

struct Ma2MidiPatch : Ma2TestPatch {
    // The Polyphonie value that gives n voices.
    void polyphony(int n)
    {
        for (int k = 0; k <= 100; ++k) {
            driver.setParameter(0, kMa2TestPolyphony, static_cast<float>(k) / 100.0f);
            if (synth->getMaxVoices() == n)
                return;
        }
        FAIL() << "no Polyphonie value gives " << n;
    }
    void smartUnison()
    {
        driver.setParameter(0, kMa2TestUnison, 1.0f);
        driver.setParameter(0, kMa2TestUnisonVoices, 1.0f);
        driver.block(16); // the voice reset the switch asks for
    }
    void on(int key, int velocity = 100) { SynthMidi::send(*synth, SynthMidi::noteOn(key, velocity)); }
    void off(int key) { SynthMidi::send(*synth, SynthMidi::noteOff(key)); }
    int count(std::int32_t state, int note = -1) const
    {
        int n = 0;
        for (Z5Voice* v = synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (v->state == state && (note < 0 || ModernAnalogV2::VoiceState::of(v)->note == note))
                ++n;
        return n;
    }
    int groupCount(int group) const
    {
        int n = 0;
        for (Z5Voice* v = synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (v->state == kMa2MidiTestHeld && ModernAnalogV2::VoiceState::of(v)->unisonGroup == group)
                ++n;
        return n;
    }
};

} // namespace

TEST(ModernAnalogV2Midi, PolyAndMonoKeys)
{
    {
        // Poly re-press: the first voice on the key is released, a new one starts.
        Ma2MidiPatch p;
        p.on(60);
        p.on(60);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 60), 1);
        EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 1);
        p.on(60);
        EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 2);
    }
    {
        // Mono legato retargets, the counter still counts; releasing goes back with a glide.
        Ma2MidiPatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.0f);
        p.driver.block(16);
        p.on(60);
        const int counter = p.synth->getNoteCounter();
        p.on(64);
        EXPECT_EQ(p.synth->getVoiceCount(), 1);
        EXPECT_EQ(p.synth->getNoteCounter(), counter + 1);
        EXPECT_EQ(ModernAnalogV2::VoiceState::of(p.synth->getVoices())->note, 64);
        p.off(64);
        EXPECT_EQ(ModernAnalogV2::VoiceState::of(p.synth->getVoices())->note, 60);
        EXPECT_EQ(p.count(kMa2MidiTestHeld), 1);
        p.off(60);
        EXPECT_EQ(p.count(kMa2MidiTestReleased), 1);
    }
    {
        // Mono, Lowest priority: a higher key answers 0 and changes nothing.
        Ma2MidiPatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.0f);
        p.driver.block(16);
        p.synth->setNotePriority(NotePriorityList::kLowest);
        p.on(60);
        EXPECT_FALSE(SynthMidi::send(*p.synth, SynthMidi::noteOn(67, 100)));
        EXPECT_EQ(ModernAnalogV2::VoiceState::of(p.synth->getVoices())->note, 60);
    }
    {
        // Mono retrigger: a second key starts a new voice and releases the old one.
        Ma2MidiPatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.5f);
        p.driver.block(16);
        p.on(60);
        p.on(64);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 64), 1);
        EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 1);
    }
}

TEST(ModernAnalogV2Midi, SmartUnisonSharesTheVoiceLimit)
{
    {
        Ma2MidiPatch p;
        p.polyphony(8);
        p.smartUnison();
        p.on(60);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 60), 8);
        p.on(67);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 60), 4);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 67), 4);
        EXPECT_EQ(p.groupCount(2), 4);
    }
    {
        Ma2MidiPatch p;
        p.polyphony(3);
        p.smartUnison();
        p.on(60);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 60), 3);
        p.on(67);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 67), 0);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 60), 3);
    }
    {
        // The voices of one note keep the unison table's indices 1..n.
        Ma2MidiPatch p;
        p.polyphony(5);
        p.smartUnison();
        p.on(48);
        int seen = 0;
        for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            seen |= 1 << ModernAnalogV2::VoiceState::of(v)->unisonIndex;
        EXPECT_EQ(seen, 0b111110);
    }
}

TEST(ModernAnalogV2Midi, PedalFastOffAndControllers)
{
    Ma2MidiPatch p;
    p.on(60);
    p.on(64);
    p.driver.midi(0xB0, 64, 127);
    EXPECT_TRUE(p.synth->isSustainDown());
    p.off(60);
    EXPECT_EQ(p.count(kMa2MidiTestSustained, 60), 1);
    EXPECT_EQ(p.count(kMa2MidiTestHeld, 64), 1);
    // Pedal up releases exactly the sustained voice, with the marker release velocity.
    p.driver.midi(0xB0, 64, 0);
    EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 1);
    EXPECT_EQ(p.count(kMa2MidiTestHeld, 64), 1);
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner) {
        if (ModernAnalogV2::VoiceState::of(v)->note == 60) {
            EXPECT_LT(ModernAnalogV2::VoiceState::of(v)->releaseVelocity, 0.0f);
        }
    }

    // A fast note-off keeps the release velocity and ends the amplitude quickly.
    SynthMidi::sendRaw(*p.synth, 0x80, 64, 0x80);
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner) {
        if (ModernAnalogV2::VoiceState::of(v)->note == 64) {
            EXPECT_FLOAT_EQ(ModernAnalogV2::VoiceState::of(v)->releaseVelocity, 0.5f);
        }
    }
    EXPECT_EQ(p.count(kMa2MidiTestReleased, 64), 1);

    // Reset controllers: sustained voices go, expression is 1, wheel and bend 0.
    p.on(72);
    p.driver.midi(0xB0, 1, 127);
    p.driver.midi(0xB0, 11, 64);
    SynthMidi::send(*p.synth, SynthMidi::pitchBend(1.0f, 12, 2));
    EXPECT_NEAR(p.synth->getBendPitch(), 12.0f * std::log(2.0f) / 12.0f, 1e-5f);
    p.driver.midi(0xB0, 64, 127);
    p.off(72);
    EXPECT_EQ(p.count(kMa2MidiTestSustained, 72), 1);
    p.driver.midi(0xB0, 121, 0);
    EXPECT_EQ(p.count(kMa2MidiTestSustained), 0);
    EXPECT_FALSE(p.synth->isSustainDown());
    EXPECT_EQ(p.synth->getExpression(), 1.0f);
    EXPECT_EQ(p.synth->getModWheel(), 0.0f);
    EXPECT_EQ(p.synth->getBendPitch(), 0.0f);
    // Plain pitch bend and code 0x70 are not handled; a status below 0x10 neither.
    EXPECT_FALSE(SynthMidi::sendRaw(*p.synth, 0xE0, 0, 64));
    EXPECT_FALSE(SynthMidi::sendRaw(*p.synth, 0x70, 0, 64));
    EXPECT_FALSE(SynthMidi::sendRaw(*p.synth, 0x05, 0, 64));
    // A raw note-on of velocity 0 is a note-off.
    p.on(50);
    SynthMidi::sendRaw(*p.synth, 0x90, 50, 0);
    EXPECT_EQ(p.count(kMa2MidiTestHeld, 50), 0);
}

TEST(ModernAnalogV2Midi, PerNoteBendAndExpressionReachTheirVoices)
{
    Ma2MidiPatch p;
    p.on(60);
    p.on(64);
    Z5MidiEvent bend;
    bend.code = MidiEventCode::kNotePitchBend;
    bend.data1 = 60;
    bend.gain = 0.5f;
    bend.rangeUp = 12;
    bend.rangeDown = 2;
    EXPECT_TRUE(SynthMidi::send(*p.synth, bend));
    Z5MidiEvent timbre;
    timbre.code = MidiEventCode::kNoteExpression;
    timbre.data1 = NoteExpressionKind::kTimbre;
    timbre.data2 = 64;
    timbre.word.value = 0.8f;
    EXPECT_TRUE(SynthMidi::send(*p.synth, timbre));
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner) {
        const ModernAnalogV2Voice& voice = *ModernAnalogV2::VoiceState::of(v);
        const float bent = voice.note == 60 ? 6.0f * ModernAnalogV2Voice::kSemitone : 0.0f;
        EXPECT_NEAR(voice.perNoteBend, bent, 1e-6f) << voice.note;
        EXPECT_EQ(voice.timbreSet, voice.note == 64 ? 1 : 0) << voice.note;
        EXPECT_FLOAT_EQ(voice.mpeTimbre, voice.note == 64 ? 0.8f : 0.5f) << voice.note;
    }
}

// A step in the wheel and the bend reaches the voices as a glide: each block moves the smoothed
// copies a tenth of the way, so after k blocks they stand at 1 − 0.9^k of the step; once the
// distances sum to 0.01 or less they snap and stop moving.
TEST(ModernAnalogV2Midi, ControllerStepsGlideBlockByBlock)
{
    Ma2MidiPatch p;
    p.on(60);
    for (int k = 0; k < 4; ++k)
        p.driver.block(64);
    const ModernAnalogV2Voice& voice = *ModernAnalogV2::VoiceState::of(p.synth->getVoices());
    const float restingPitch = voice.pitchFactor[0];
    p.driver.midi(0xB0, 1, 127);
    SynthMidi::send(*p.synth, SynthMidi::pitchBend(1.0f, 12, 2));
    EXPECT_EQ(p.synth->getSmoothedController(ModernAnalogV2::kSmoothWheel), 0.0f);
    EXPECT_TRUE(p.synth->areControllersMoving());
    const float octave = std::log(2.0f);
    float remaining = 1.0f;
    int blocks = 0;
    while (p.synth->areControllersMoving() && blocks < 100) {
        p.driver.block(64);
        ++blocks;
        if (!p.synth->areControllersMoving())
            break;
        remaining *= 0.9f;
        ASSERT_NEAR(p.synth->getSmoothedController(ModernAnalogV2::kSmoothWheel), 1.0f - remaining, 1e-5f) << blocks;
        ASSERT_NEAR(p.synth->getSmoothedController(ModernAnalogV2::kSmoothBend), 1.0f - remaining, 1e-5f) << blocks;
        ASSERT_NEAR(p.synth->getSmoothedBendPitch(), octave * (1.0f - remaining), 1e-5f) << blocks;
        // The oscillator's pitch follows the smoothed bend, not the raw one.
        ASSERT_NEAR(std::log(voice.pitchFactor[0] / restingPitch), octave * (1.0f - remaining), 1e-3f) << blocks;
    }
    // Snapped when 2 × 0.9^k fell to 0.01: the 52nd block.
    EXPECT_EQ(blocks, 52);
    EXPECT_EQ(p.synth->getSmoothedController(ModernAnalogV2::kSmoothWheel), 1.0f);
    EXPECT_EQ(p.synth->getSmoothedBendPitch(), p.synth->getBendPitch());
    EXPECT_NEAR(std::log(voice.pitchFactor[0] / restingPitch), octave, 1e-4f);
    // Reset controllers glides the copies back to their rests.
    p.driver.midi(0xB0, 121, 0);
    EXPECT_TRUE(p.synth->areControllersMoving());
    p.driver.block(64);
    EXPECT_NEAR(p.synth->getSmoothedController(ModernAnalogV2::kSmoothWheel), 0.9f, 1e-5f);
    for (int k = 0; k < 100 && p.synth->areControllersMoving(); ++k)
        p.driver.block(64);
    EXPECT_EQ(p.synth->getSmoothedController(ModernAnalogV2::kSmoothWheel), 0.0f);
    EXPECT_EQ(p.synth->getSmoothedController(ModernAnalogV2::kSmoothExpression), 1.0f);
}

// Mono legato onto voices that were released: after all-notes-off (which keeps the held keys)
// a further key retargets the released voice, whose envelopes attack again and whose step
// modulators are held again, so the key sounds on; a voice still fading after an earlier key
// stays released beside a held one.
TEST(ModernAnalogV2Midi, AMonoRetargetRestartsReleasedEnvelopes)
{
    {
        Ma2MidiPatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.0f);
        p.driver.block(16);
        p.on(60);
        p.on(64);
        p.driver.render(4096);
        p.driver.midi(0xB0, 123, 0);
        EXPECT_EQ(p.count(kMa2MidiTestReleased), 1);
        p.driver.block(256);
        const ModernAnalogV2Voice& v = *ModernAnalogV2::VoiceState::of(p.synth->getVoices());
        EXPECT_GE(v.envelope[ModernAnalogV2Voice::kAmpEnvelope].getStage(), EnvelopeParams::kRelease);
        p.on(67);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 67), 1);
        EXPECT_EQ(p.synth->getVoiceCount(), 1);
        EXPECT_EQ(v.released, 0);
        for (int e = 0; e < ModernAnalogV2Voice::kEnvelopes; ++e)
            EXPECT_LT(v.envelope[e].getStage(), EnvelopeParams::kRelease) << e;
        for (const StepModulatorState& m : v.step)
            EXPECT_EQ(m.released, 0); // held again with the voice
        // Still sounding two seconds on, at its held level.
        const std::size_t from = p.driver.out.left.size();
        p.driver.render(2 * 48000);
        EXPECT_GT(synthRmsDb(p.driver.out.left, p.driver.out.left.size() - 4096, p.driver.out.left.size()), -40.0);
        EXPECT_GT(synthRmsDb(p.driver.out.left, from, from + 4096), -60.0);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 67), 1);
    }
    {
        Ma2MidiPatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.0f);
        p.driver.block(16);
        p.on(60);
        p.off(60);
        p.on(62); // alone: a fresh voice beside the fading one
        EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 1);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 62), 1);
        p.on(65); // legato: only the held voice moves
        EXPECT_EQ(p.count(kMa2MidiTestReleased, 60), 1);
        EXPECT_EQ(p.count(kMa2MidiTestHeld, 65), 1);
        EXPECT_EQ(p.count(kMa2MidiTestHeld), 1);
    }
}

// The per-note routes: pressure on Volume and timbre on Cutoff 1 act on the voice whose key had
// the message (once it has had one), with the value glided per voice at the 10 Hz coefficient.
TEST(ModernAnalogV2Midi, PerNotePressureAndTimbreRoutesActOnTheirVoice)
{
    Ma2MidiPatch p;
    p.driver.setParameter(0, 514, 1.0f); // MPEPressOn
    p.driver.setParameter(0, 515, 0.0f); // Volume
    p.driver.setParameter(0, 516, 0.0f); // depth −1
    p.driver.setParameter(0, 517, 1.0f); // MPECCOn
    for (int k = 0; k <= 100 && p.synth->getSettings().mpeCcTarget != ModernAnalogV2Matrix::kRouteCutoff1; ++k)
        p.driver.setParameter(0, ModernAnalogV2Index::kMpeCcDest, static_cast<float>(k) / 100.0f);
    ASSERT_EQ(p.synth->getSettings().mpeCcTarget, ModernAnalogV2Matrix::kRouteCutoff1);
    p.driver.setParameter(0, 519, 1.0f); // depth +1
    p.on(60);
    p.on(64);
    p.driver.block(64);
    auto voiceOf = [&](int note) -> const ModernAnalogV2Voice& {
        for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (ModernAnalogV2::VoiceState::of(v)->note == note)
                return *ModernAnalogV2::VoiceState::of(v);
        return *ModernAnalogV2::VoiceState::of(p.synth->getVoices());
    };
    // No message yet: neither route acts.
    for (int note : { 60, 64 }) {
        EXPECT_EQ(voiceOf(note).matrix.volume, 1.0f);
        EXPECT_EQ(voiceOf(note).matrix.cutoff1Offset, 0.0f);
    }
    Z5MidiEvent pressure;
    pressure.code = MidiEventCode::kNoteExpression;
    pressure.data1 = NoteExpressionKind::kPressure;
    pressure.data2 = 60;
    pressure.word.value = 1.0f;
    ASSERT_TRUE(SynthMidi::send(*p.synth, pressure));
    Z5MidiEvent timbre = pressure;
    timbre.data1 = NoteExpressionKind::kTimbre;
    timbre.data2 = 64;
    timbre.word.value = 1.0f;
    ASSERT_TRUE(SynthMidi::send(*p.synth, timbre));
    p.driver.block(32);
    const ModernAnalogV2Voice& pressed = voiceOf(60);
    const ModernAnalogV2Voice& bright = voiceOf(64);
    EXPECT_NEAR(pressed.smoothMpePressure, pressed.smoothCoefficient, 1e-5f);
    EXPECT_NEAR(bright.smoothMpeTimbre, 0.5f + 0.5f * bright.smoothCoefficient, 1e-5f);
    p.driver.render(48000);
    EXPECT_NEAR(pressed.smoothMpePressure, 1.0f, 1e-3f);
    // Full pressure at depth −1 takes the volume down; the other voice keeps it.
    EXPECT_LT(pressed.matrix.volume, 0.5f);
    EXPECT_EQ(bright.matrix.volume, 1.0f);
    // Full timbre at depth +1 opens Cutoff 1 of its own voice only.
    EXPECT_GT(bright.matrix.cutoff1Offset, 0.0f);
    EXPECT_EQ(pressed.matrix.cutoff1Offset, 0.0f);
}

// Velocity bytes 0x80 ... 0xFF: a raw note-on reads the low seven bits (0x80 is velocity 0, a
// note-off), a raw note-off too except 0x80, the fast stop that keeps the release velocity;
// the patch's own note events hold the byte to 127.
TEST(ModernAnalogV2Midi, VelocityBytesAboveTheDataRangeAreReadAsSevenBits)
{
    Ma2MidiPatch p;
    const auto newest = [&](int key) -> const ModernAnalogV2Voice* {
        for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (ModernAnalogV2::VoiceState::of(v)->note == key)
                return ModernAnalogV2::VoiceState::of(v);
        return nullptr;
    };
    const auto velocityOf = [](int byte) { return static_cast<float>(byte - 1) / 126.0f; };
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const int key = byte - 0x80;
        const int low = byte & 0x7F;
        const auto b = static_cast<std::uint8_t>(byte);
        const auto k = static_cast<std::uint8_t>(key);
        SynthMidi::sendRaw(*p.synth, 0x90, k, b);
        if (low == 0) {
            EXPECT_EQ(p.count(kMa2MidiTestHeld, key), 0);
        } else {
            ASSERT_EQ(p.count(kMa2MidiTestHeld, key), 1);
            EXPECT_FLOAT_EQ(newest(key)->velocity, velocityOf(low));
            EXPECT_FLOAT_EQ(newest(key)->velocityAmp,
                            ModernAnalogV2Voice::velocityAmplitude(low, p.synth->getSettings().veloToAmp));
            SynthMidi::sendRaw(*p.synth, 0x80, k, 0);
        }
        // Raw note-off.
        SynthMidi::sendRaw(*p.synth, 0x90, k, 100);
        SynthMidi::sendRaw(*p.synth, 0x80, k, b);
        ASSERT_GT(p.count(kMa2MidiTestReleased, key), 0);
        EXPECT_FLOAT_EQ(newest(key)->releaseVelocity, low == 0 ? 0.5f : velocityOf(low));
        // The patch's own note-on and note-off.
        p.on(key, byte);
        ASSERT_EQ(p.count(kMa2MidiTestHeld, key), 1);
        EXPECT_FLOAT_EQ(newest(key)->velocity, 1.0f);
        Z5MidiEvent off = SynthMidi::noteOff(key);
        off.data2 = b;
        SynthMidi::send(*p.synth, off);
        EXPECT_FLOAT_EQ(newest(key)->releaseVelocity, 1.0f);
        p.driver.block(16);
    }
}
