// Raw MIDI of every status byte handed to each template instrument in a buffer of exactly three
// bytes on the heap: nothing may be read past byte 2 (AddressSanitizer reports it), note on, note
// off and controller statuses are taken on every channel, all other statuses are refused, and the
// notes taken sound.
#include "dsp/template-synths/demo/Z5DaxSynthDemo.h"
#include "dsp/template-synths/fmbass/FMBass.h"
#include "dsp/template-synths/granular/GranularSynth.h"
#include "dsp/template-synths/j106/J106.h"
#include "dsp/template-synths/obsynth/OBSynth.h"
#include "dsp/template-synths/sh101/Sh101.h"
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
