// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the convolver over the generated impulse.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr double kNoteSeconds = 0.1;
constexpr double kImpulseSeconds = 1.5;
constexpr const char* kPreset = "Convolver Hall.mvcp";

// Silence, as the level of an empty or silent stretch.
constexpr double kSilentDb = -400.0;

double rmsDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return levelDbBetween(x, kRate, fromSeconds, toSeconds, kSilentDb);
}

class ConvolverEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 0.1 s in a 3 s render at 48 kHz from the initial preset `name`; both channels.
    WavAudio renderNote(const std::string& name)
    {
        return renderFrom(name, noteArgs("69", "0.1", "48000", "3"), "note.wav");
    }

};

} // namespace

TEST_F(ConvolverEndToEnd, TheHallPresetRingsOnAfterTheNoteWithinTheImpulsesLength)
{
    picojson::value dry = readPreset(kPreset);
    dry.get<picojson::object>().erase("fxs");
    writePreset("Dry.mvcp", dry);

    const WavAudio plain = renderNote("Dry.mvcp");
    const WavAudio hall = renderNote(kPreset);
    ASSERT_EQ(plain.channels.size(), 2u);
    ASSERT_EQ(hall.channels.size(), 2u);
    const double windowFrom = kNoteSeconds + 0.3;
    const double windowTo = kNoteSeconds + 0.8;
    const double tailFrom = kNoteSeconds + kImpulseSeconds + 0.5;
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_LT(rmsDb(plain.channels[c], windowFrom, windowTo), -90.0) << "dry channel " << c;
        EXPECT_GT(rmsDb(hall.channels[c], windowFrom, windowTo), -60.0) << "hall channel " << c;
        EXPECT_LT(rmsDb(hall.channels[c], tailFrom, 3.0), -90.0) << "hall channel " << c;
        for (float sample : hall.channels[c])
            ASSERT_TRUE(std::isfinite(sample));
    }
}

} // namespace Felu::Test

#endif
