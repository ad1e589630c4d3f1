// The drum on the factory content: the shipped noises and kits are what their generator makes,
// and each factory kit, loaded in a patch as an owner loads it, sounds its sections.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tools/DrumContentGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

const std::string kFactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
const std::string kFactoryDrums = kFactoryContent + "/" + FeluTools::DrumContent::kFolder;
constexpr float kFactoryDrumRate = 48000.0f;
constexpr double kFactoryHitSeconds = 1.0;
constexpr double kFactoryAttackSeconds = 0.2; // where even the shortest kit is loud

// A patch over the factory content holding one drum that was sent the factory kit folder.
struct FactoryDrum {
    FactoryDrum() : driver(SynthStream::Settings{kFactoryDrumRate, 512}, kFactoryContent)
    {
        Ysk::Z5M::RandomTesting::seedThisThread(7);
        drum = dynamic_cast<Drum*>(driver.insert("DrumSynth"));
        driver.prepare();
        if (drum != nullptr)
            drum->setData(Drum::kFolderId, kFactoryDrums.c_str(), static_cast<std::int64_t>(kFactoryDrums.size() + 1));
    }
    // Loads a kit as an owner restoring a patch does: the restoring flag, the model and the
    // instrument, then the owner's idle call.
    void choose(int instrument, int model)
    {
        drum->setData(Drum::kRestoringId, nullptr, 0);
        driver.setParameter(0, DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(instrument)->fromStep(model));
        driver.setParameter(0, DrumRow::kInstrument, Ysk::Z5M::DrumParameters::instrumentType()->fromStep(instrument));
        drum->idle();
        driver.block(driver.blockSize);
    }
    // One hit at the kit's own key, rendered for kFactoryHitSeconds.
    std::vector<float> hit()
    {
        driver.out.clear();
        driver.midi(0x90, 36, 127);
        driver.render(static_cast<std::size_t>(kFactoryHitSeconds * kFactoryDrumRate));
        return driver.out.left;
    }

    SynthPatchDriver driver;
    Drum* drum = nullptr;
};

int factoryListStep(const Ysk::Z5M::vqParameterType* list, const char* name)
{
    for (int s = 0; s < 32; ++s)
        if (std::string(Ysk::Z5M::DrumParameters::listName(list, s)) == name)
            return s;
    return -1;
}

double factoryDrumDb(const std::vector<float>& v) { return levelDbBetween(v, kFactoryDrumRate, 0.0, kFactoryHitSeconds, -400.0); }

} // namespace

TEST(DrumFactoryContent, TheShippedNoisesAndKitsAreWhatTheGeneratorMakes)
{
    const std::vector<FeluTools::GeneratedFile> files = FeluTools::generateDrumContent();
    std::set<std::string> generated;
    for (const FeluTools::GeneratedFile& file : files) {
        generated.insert(file.path);
        EXPECT_EQ(readFileBytes(kFactoryContent + "/" + file.path), file.bytes)
            << file.path << ": regenerate with felu-drum-content " << kFactoryContent;
    }
    EXPECT_EQ(files.size(), 44u + 2u * FeluTools::DrumContent::factoryKits().size());
    // Nothing else lies in the folder: a file the generator no longer makes is stale.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFactoryDrums)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(generated.count(std::filesystem::relative(entry.path(), kFactoryContent).string()), 1u)
                << entry.path();
        }
    }
}

TEST(DrumFactoryContent, TheFactoryNoisesLoad)
{
    FactoryDrum d;
    ASSERT_NE(d.drum, nullptr);
    EXPECT_TRUE(d.drum->areNoiseSamplesLoaded());
}

// Each kit: its sections switch on as the files say, the hit is loud enough to hear, most of its
// power lies in the band that marks the instrument, and every section it uses is heard (the hit
// with that section switched off loses at least 1 dB, or is silent for a kit of one section).
TEST(DrumFactoryContent, EachFactoryKitSoundsItsSections)
{
    struct Band {
        double low, high; // Hz
        double share;     // at least this share of the power lies in low..high (0: no check)
    };
    struct Case {
        const char* instrument;
        const char* model;
        Band main;
        Band second; // the other section of a two-section kit
    };
    const Case cases[] = {
        { "Kick", "Eighty", { 20.0, 150.0, 0.9 }, {} },
        { "Kick", "Ninety", { 20.0, 150.0, 0.9 }, {} },
        { "Snare", "Eighty", { 120.0, 400.0, 0.3 }, { 3000.0, 24000.0, 0.3 } }, // the membrane, the noise
        { "Clap", "Noise", { 400.0, 3000.0, 0.8 }, {} },
        { "Hi-Hat", "Eighty", { 3000.0, 24000.0, 0.95 }, {} },
        { "Ride", "Ninety", { 3000.0, 24000.0, 0.6 }, {} },
        { "Crash", "Eighty", { 3000.0, 24000.0, 0.7 }, {} },
        { "Tom", "Ninety", { 60.0, 250.0, 0.8 }, {} },
        { "Percussion", "Rim 9", { 300.0, 4000.0, 0.8 }, {} },
        { "Percussion", "Cowbell", { 400.0, 3000.0, 0.9 }, {} },
    };
    const std::vector<FeluTools::DrumContent::FactoryKit> kits = FeluTools::DrumContent::factoryKits();
    ASSERT_EQ(kits.size(), std::size(cases));
    std::set<int> heard;
    for (std::size_t k = 0; k < kits.size(); ++k) {
        const Case& c = cases[k];
        const FeluTools::DrumContent::FactoryKit& kit = kits[k];
        SCOPED_TRACE(std::string(c.instrument) + "/" + c.model);
        ASSERT_EQ(std::string(kit.instrument) + "/" + kit.model, std::string(c.instrument) + "/" + c.model);
        const int instrument = factoryListStep(Ysk::Z5M::DrumParameters::instrumentType(), c.instrument);
        ASSERT_GE(instrument, 0);
        const int model = factoryListStep(Ysk::Z5M::DrumParameters::modelType(instrument), c.model);
        ASSERT_GE(model, 0);

        FactoryDrum d;
        ASSERT_NE(d.drum, nullptr);
        d.choose(instrument, model);
        ASSERT_TRUE(d.drum->isKitReady());
        for (int s = 0; s < Ysk::Z5M::DrumSection::kCount; ++s) {
            const int on = Ysk::Z5M::DrumSection::kOnRows[s];
            EXPECT_EQ(d.drum->isSectionOn(s), std::count(kit.sections.begin(), kit.sections.end(), on) == 1) << "section " << s;
        }
        for (const auto& macro : kit.macros) {
            if (macro.name != nullptr) {
                EXPECT_STREQ(d.drum->getMacro(macro.knob).name, macro.name);
            }
        }

        const std::vector<float> out = d.hit();
        EXPECT_TRUE(allFiniteAndNormal(out) || std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        const double level = factoryDrumDb(out);
        EXPECT_GT(levelDbBetween(out, kFactoryDrumRate, 0.0, kFactoryAttackSeconds, -400.0), -30.0) << "audible";
        EXPECT_LT(synthPeak(out, 0, out.size()), 1.0f) << "no clipping";
        const std::vector<double> spectrum = welchSpectrum(out, 4096);
        for (const Band& band : { c.main, c.second }) {
            if (band.share > 0.0) {
                EXPECT_GT(powerShareBetween(spectrum, kFactoryDrumRate, band.low, band.high), band.share)
                    << band.low << " to " << band.high << " Hz";
            }
        }

        for (const int on : kit.sections) {
            FactoryDrum without;
            without.choose(instrument, model);
            without.driver.setParameter(0, on, 0.0f);
            const double rest = factoryDrumDb(without.hit());
            if (kit.sections.size() == 1)
                EXPECT_LT(rest, -120.0) << "section at row " << on;
            else
                EXPECT_LT(rest, level - 1.0) << "section at row " << on;
            heard.insert(on);
        }
    }
    EXPECT_EQ(heard.size(), static_cast<std::size_t>(Ysk::Z5M::DrumSection::kCount)) << "every section sounds in some kit";
}

} // namespace Felu::Test
