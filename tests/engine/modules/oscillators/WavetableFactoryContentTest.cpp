/*
 * Checks the wavetable shipped with the factory content in two ways. One test compares the stored
 * files byte for byte with the output of generateWavetable, and the other loads the wavetable
 * through a real oscillator and examines its harmonics. The fixture copies the content to a
 * temporary folder for the loading, while the byte comparison reads the original.
 */
#include "engine/modules/oscillators/WavetableOsc.h"

#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tools/WavetableGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Felu::Test;
using Vor::Osc::WavetableOsc;

namespace {

const std::string kContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz/";
constexpr std::size_t kFactoryTables = 128;
constexpr std::size_t kFactoryLength = 2048;
// Harmonic levels are indexed from the DC term.
constexpr std::size_t kFundamental = 1;

// A file that can't be opened yields an empty string, which then fails the comparison with the
// generated bytes. Binary mode keeps line ends untouched.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A wavetable oscillator over a copy of the factory content's description and wavetables.
class WavetableFactoryContent : public SingletonFixture {
protected:
    void SetUp() override
    {
        // The metadata registry is static and outlives a test, so it is emptied before and after
        // each one.
        Vor::SampleMetaDataRegistry::clearAll();
        std::filesystem::create_directories(dir / "content");
        std::filesystem::copy(kContent + "contentDescription.json", dir / "content");
        std::filesystem::copy(kContent + "wavetables", dir / "content" / "wavetables");
        rig.project->addExpansion((dir / "content").string(), "");
        osc = makeOscillator<WavetableOsc>(rig, "wavetable");
    }

    void TearDown() override
    {
        // Assigning an empty handle lets go of the oscillator first, before the registry is
        // cleared and the base fixture tears down.
        osc = ModuleHandle<WavetableOsc>();
        Vor::SampleMetaDataRegistry::clearAll();
        SingletonFixture::TearDown();
    }

    ScopedUiThread uiThread;
    TempDir dir;
    RatedInstrument rig;
    ModuleHandle<WavetableOsc> osc;
};

} // namespace

TEST_F(WavetableFactoryContent, TheFactoryWavetableIsWhatTheGeneratorMakes)
{
    const FeluTools::GeneratedWavetable table = FeluTools::generateWavetable();
    EXPECT_EQ(readBytes(kContent + table.recordPath), table.record);
    EXPECT_EQ(readBytes(kContent + table.dataPath), table.data);
    // Two bytes per sample: 128 * 2048 * 2 is 524288 bytes, half of the limit on the next line.
    EXPECT_EQ(table.data.size(), kFactoryTables * kFactoryLength * 2);
    EXPECT_LT(table.data.size(), 1u << 20);
    EXPECT_EQ(table.record.find("masterKey"), std::string::npos);
}

TEST_F(WavetableFactoryContent, TheFactoryWavetableLoadsAsTablesFromASineToASaw)
{
    const FeluTools::GeneratedWavetable generated = FeluTools::generateWavetable();
    picojson::value state;
    // picojson::parse returns an error message, so an empty string means success.
    ASSERT_TRUE(picojson::parse(state, "{\"sample\":\"" + generated.recordPath + "\"}").empty());
    osc->setProgramStateFromJson(state, true);
    ASSERT_EQ(osc->getLoader().getCurrentPath(), generated.recordPath);
    const auto& list = osc->getListOwner();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), kFactoryTables);
    const auto& sine = *list->front();
    const auto& saw = *list->back();
    EXPECT_EQ(sine.tableLength, kFactoryLength);
    // The loop below reads up to index 8, which needs at least nine levels.
    ASSERT_GT(sine.levels.size(), 8u);
    ASSERT_GT(saw.levels.size(), 8u);
    // A sine holds only its fundamental; a saw's harmonic k holds 1 / k of it.
    for (std::size_t k = 2; k <= 8; ++k) {
        EXPECT_LT(sine.levels[k], 0.001f * sine.levels[kFundamental]) << "sine harmonic " << k;
        // Dividing by the fundamental takes the overall level out. Harmonic 4, for instance, must
        // lie between 0.24 and 0.26.
        EXPECT_NEAR(saw.levels[k] / saw.levels[kFundamental], 1.0f / static_cast<float>(k), 0.01f)
            << "saw harmonic " << k;
    }
}
