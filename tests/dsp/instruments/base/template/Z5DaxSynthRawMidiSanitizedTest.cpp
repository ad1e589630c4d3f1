// Raw MIDI of every status byte handed to each template instrument in a buffer of exactly three
// bytes on the heap: nothing may be read past byte 2 (AddressSanitizer reports it), note on, note
// off and controller statuses are taken on every channel, all other statuses are refused, the
// notes taken sound, and velocity bytes with the top bit set play as their low seven bits.
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"
#include "dsp/instruments/fmbass/FMBass.h"
#include "dsp/instruments/granular/GranularSynth.h"
#include "dsp/instruments/j106/J106.h"
#include "dsp/instruments/obsynth/OBSynth.h"
#include "dsp/instruments/sh101/Sh101.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kRawMidiBlock = 256;
constexpr int kRawMidiKey = 60;
constexpr int kRawMidiVelocity = 100;
constexpr std::uint8_t kRawMidiNoteOff = 0x80;
constexpr std::uint8_t kRawMidiNoteOn = 0x90;
constexpr std::uint8_t kRawMidiController = 0xB0;

struct RawMidiInstrument {
    const char* name;
    std::function<vqDSP*()> make;
    // Instruments that only sound once a sample is loaded are checked for reading alone.
    bool soundsWithoutContent;
};

// One message in a heap block of exactly three bytes.
bool rawMidiSendExact(vqDSP& module, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    const auto bytes = std::make_unique<std::uint8_t[]>(3);
    bytes[0] = status;
    bytes[1] = data1;
    bytes[2] = data2;
    return module.handleMidi(bytes.get());
}

float rawMidiPeak(const SynthRecording& out)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i]))
            return -1.0f;
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    }
    return peak;
}

} // namespace

TEST(Z5DaxSynthRawMidiSanitized, EveryStatusByteIsReadWithinThreeBytes)
{
    const RawMidiInstrument instruments[] = {
        {"demo", [] { return new Z5DaxSynthDemo(nullptr, nullptr); }, true},
        {"FM bass", [] { return new FMBass(nullptr, nullptr); }, true},
        {"granular", [] { return new Granular::GranularSynth(nullptr, nullptr); }, false},
        {"J106", [] { return new J106(nullptr, nullptr); }, true},
        {"SH101", [] { return new SH101::Sh101(nullptr, nullptr); }, true},
        {"OB synth", [] { return new OBSynth(nullptr, nullptr); }, true},
    };
    for (const RawMidiInstrument& instrument : instruments) {
        SCOPED_TRACE(instrument.name);
        SynthUnit unit(instrument.make(), SynthStream::Settings{48000.0f, kRawMidiBlock});
        for (int status = 0x80; status <= 0xFF; ++status) {
            SCOPED_TRACE(status);
            const auto byte = static_cast<std::uint8_t>(status);
            const std::uint8_t kind = byte & 0xF0;
            const bool taken = kind == kRawMidiNoteOff || kind == kRawMidiNoteOn || kind == kRawMidiController;
            EXPECT_EQ(rawMidiSendExact(unit.module(), byte, kRawMidiKey, kRawMidiVelocity), taken);
            if (kind == kRawMidiNoteOn) {
                // The note sounds for a block, then its raw note off (velocity 0) ends it.
                unit.out.clear();
                unit.render(kRawMidiBlock);
                const float peak = rawMidiPeak(unit.out);
                ASSERT_GE(peak, 0.0f) << "output is not finite";
                if (instrument.soundsWithoutContent) {
                    EXPECT_GT(peak, 1e-4f) << "the raw note on did not sound";
                }
                EXPECT_TRUE(rawMidiSendExact(unit.module(), byte, kRawMidiKey, 0));
            }
            if ((status & 0x0F) == 0x0F) {
                unit.out.clear();
                unit.render(kRawMidiBlock);
                ASSERT_GE(rawMidiPeak(unit.out), 0.0f) << "output is not finite";
            }
        }
    }
}

// A raw velocity byte has seven bits: a raw note-on of 0x80 ... 0xFF plays as one of its low
// seven bits (0x80 is velocity 0, a note-off: nothing starts), and the patch's own note event
// with such a byte plays at full velocity. The J106 at full VCA Velocity is heard at the level
// of that velocity; the SH101 records that velocity into its sequence.
TEST(Z5DaxSynthRawMidiSanitized, VelocityBytesWithTheTopBitSetPlayAsTheirLowSevenBits)
{
    const auto j106Level = [](bool raw, int velocity, int* started) {
        auto* synth = new J106(nullptr, nullptr);
        SynthUnit unit(synth, SynthStream::Settings{48000.0f, kRawMidiBlock});
        synth->setParameter(J106::kVcaVelocity, 1.0f);
        synth->setParameter(J106::kAnalogueNess, 0.0f);
        unit.block(kRawMidiBlock);
        const auto byte = static_cast<std::uint8_t>(velocity);
        if (raw)
            rawMidiSendExact(unit.module(), kRawMidiNoteOn, kRawMidiKey, byte);
        else
            unit.send(SynthMidi::noteOn(kRawMidiKey, byte));
        unit.out.clear();
        unit.render(16 * kRawMidiBlock);
        *started = unit.log.started();
        return synthRmsDb(unit.out.left, 8 * kRawMidiBlock, unit.out.left.size());
    };
    int started = 0;
    const double full = j106Level(false, 127, &started);
    ASSERT_EQ(started, 1);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const int low = byte & 0x7F;
        const double level = j106Level(true, byte, &started);
        if (low == 0) {
            EXPECT_EQ(started, 0);
            EXPECT_LT(level, -300.0);
            continue;
        }
        EXPECT_EQ(started, 1);
        int twinStarted = 0;
        EXPECT_NEAR(level, j106Level(true, low, &twinStarted), 0.01);
        EXPECT_NEAR(j106Level(false, byte, &started), full, 0.01);
    }

    auto* sh101 = new SH101::Sh101(nullptr, nullptr);
    SynthUnit unit(sh101, SynthStream::Settings{48000.0f, kRawMidiBlock});
    sh101->setParameter(SH101::Sh101::kStepSequencerRecord, 1.0f);
    unit.block(kRawMidiBlock);
    rawMidiSendExact(unit.module(), kRawMidiNoteOn, kRawMidiKey, 0x80);
    unit.block(kRawMidiBlock);
    EXPECT_EQ(unit.log.started(), 0);
    EXPECT_EQ(sh101->getSequencer().currentStep, 0);
    for (int byte = 0x81; byte <= 0xFF; ++byte) {
        rawMidiSendExact(unit.module(), kRawMidiNoteOn, kRawMidiKey, static_cast<std::uint8_t>(byte));
        rawMidiSendExact(unit.module(), kRawMidiNoteOff, kRawMidiKey, 0);
    }
    unit.block(kRawMidiBlock);
    for (int byte = 0x81; byte <= 0xFF; ++byte) {
        const auto& step = sh101->getSequencer().lanes[0].steps[byte - 0x81];
        EXPECT_EQ(step.note, kRawMidiKey) << byte;
        EXPECT_EQ(step.velocity, byte & 0x7F) << byte;
    }
    // The patch's own note event with such a byte records full velocity.
    unit.send(SynthMidi::noteOn(kRawMidiKey + 1, 0xC8));
    unit.block(kRawMidiBlock);
    EXPECT_EQ(sh101->getSequencer().lanes[0].steps[127].velocity, 127);
}
