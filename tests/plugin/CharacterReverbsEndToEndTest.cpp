// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the wrapped economy, spring and modulated plate reverbs heard through
// "FX - Economy Room", "FX - Spring Tank" and "FX - Granular Plate", and variants of them without
// the reverb, written here.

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

constexpr double kCharacterReverbRate = 48000.0;

// A factory preset whose one effect, at the instrument, is the reverb `path`.
struct CharacterReverbPreset {
    const char* preset;
    const char* path;
};
const CharacterReverbPreset kCharacterReverbPresets[] = {
    { "FX - Economy Room.mvcp", "@Z5EconomyReverb" },
    { "FX - Spring Tank.mvcp", "@Z5SpringReverb" },
    { "FX - Granular Plate.mvcp", "@Z5ModReverb" },
};
// A 0.2 s note in a 2 s render: the dry sound is gone 0.4 s after the note-off.
constexpr double kCharacterTailFrom = 0.6;
constexpr double kCharacterTailWindow = 0.2;
constexpr double kCharacterAudibleDb = -70.0;
constexpr double kCharacterDrySilentDb = -100.0;
constexpr double kCharacterMinDecayDb = 6.0;

class CharacterReverbsEndToEnd : public FactoryContentCopy {
protected:
    // A4 held 0.2 s of a 2 s render at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderShortNote(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs("69", "0.2", "48000", "2"), "short.wav"));
    }

    // The preset `factoryPreset` without its one effect, the instrument's `path`; written as `name`.
    void writeWithoutEffects(const char* factoryPreset, const char* path, const std::string& name)
    {
        picojson::value preset = readPreset(factoryPreset);
        picojson::object& instrument = preset.get<picojson::object>();
        picojson::value& fxs = instrument["fxs"];
        ASSERT_TRUE(fxs.is<picojson::array>());
        ASSERT_EQ(fxs.get<picojson::array>().size(), 1u);
        EXPECT_EQ(fxs.get<picojson::array>()[0].get("path").to_str(), path);
        instrument.erase("fxs");
        writePreset(name, preset);
    }

    static double tailDb(const std::vector<float>& x, double from)
    {
        return levelDbBetween(x, kCharacterReverbRate, from, from + kCharacterTailWindow, kSilenceFloorDb);
    }
};

} // namespace

TEST_F(CharacterReverbsEndToEnd, EachReverbRingsOnAfterTheDrySoundAndDecays)
{
    for (const CharacterReverbPreset& c : kCharacterReverbPresets) {
        const std::string dryName = std::string("Dry ") + c.preset;
        writeWithoutEffects(c.preset, c.path, dryName);
        const std::vector<float> dry = renderShortNote(dryName);
        const std::vector<float> wet = renderShortNote(c.preset);
        ASSERT_FALSE(wet.empty()) << c.preset << lastErr;
        EXPECT_LT(tailDb(dry, kCharacterTailFrom), kCharacterDrySilentDb) << c.preset;
        const double early = tailDb(wet, kCharacterTailFrom);
        const double late = tailDb(wet, kCharacterTailFrom + 4 * kCharacterTailWindow);
        EXPECT_GT(early, kCharacterAudibleDb) << c.preset;
        EXPECT_GT(early - late, kCharacterMinDecayDb) << c.preset << ": early " << early << " dB, late " << late << " dB";
    }
}

} // namespace Felu::Test

#endif
