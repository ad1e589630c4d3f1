#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ScriptedInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kBlock = 128;
constexpr int kRounds = 200;

class FiltersInALayer : public SingletonFixture {
protected:
    // A layer "L" with the test oscillator and, when `withFilter`, a "@TRF" at level 0.
    VorEffect* build(ScriptedInstrumentRig& s, bool withFilter)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
        s.eval("instrument.addLayer('', 'L'); instrument.addOscillator('@LVOsc', 'osc', 'L');");
        if (!withFilter)
            return nullptr;
        s.eval("instrument.addEffect('@TRF', 'f', 'L'); instrument.getModule('f').processingLevel = 0;");
        return dynamic_cast<VorEffect*>(s.find("f"));
    }
};

class FiltersConcurrency : public SingletonFixture {};

std::vector<float> playChord(ScriptedInstrumentRig& s, int blocks)
{
    for (unsigned char note : { 48, 55, 60 })
        s.rig.midi.add(0, 0x90, note, 100);
    std::vector<float> out;
    StereoBlock block(kBlock);
    for (int i = 0; i < blocks; ++i) {
        s.rig.process(block, false);
        out.insert(out.end(), block.outL.begin(), block.outL.end());
        out.insert(out.end(), block.outR.begin(), block.outR.end());
    }
    return out;
}

} // namespace

TEST_F(FiltersInALayer, EachSoundingNoteHasItsOwnFilterVoice)
{
    ScriptedInstrumentRig s;
    VorEffect* filter = build(s, true);
    ASSERT_NE(dynamic_cast<Vor::VorButterFilter::ButterFilter24*>(filter), nullptr) << s.eval("'' + instrument.getModule('f')");
    EXPECT_EQ(filter->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    playChord(s, 4);
    Vudarar::VoiceManagerLease lease(filter);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->getNumActiveVoices(), 3u);
}

TEST_F(FiltersInALayer, DryWetZeroSoundsLikeNoFilter)
{
    std::vector<float> without, with;
    {
        ScriptedInstrumentRig s;
        build(s, false);
        without = playChord(s, 40);
    }
    {
        ScriptedInstrumentRig s;
        VorEffect* filter = build(s, true);
        ASSERT_NE(filter, nullptr);
        filter->setParameter(VorEffect::kDryWetParameter, 0.0f);
        with = playChord(s, 40);
    }
    ASSERT_EQ(with.size(), without.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < with.size(); ++i) {
        ASSERT_NEAR(with[i], without[i], 1e-6) << i;
        energy += static_cast<double>(without[i]) * without[i];
    }
    EXPECT_GT(energy, 0.0) << "the layer sounds";
}

namespace {

// What round `round` writes to the filters' first two own rows and to their last one.
float filtersFirstRowAt(int round) { return static_cast<float>(round % 11) / 10.0f; }
float filtersSecondRowAt(int round) { return static_cast<float>(round % 7) / 6.0f; }
float filtersLastRowAt(int round) { return static_cast<float>(round % 3) / 2.0f; }

// Adds the filter modules `tags` (uids "f" + tag without its "@") at level 0 to a layer "L"
// with the test oscillator, then, while the audio thread renders notes through them, the UI
// thread draws their responses and sets their parameters, and every tenth round hands the
// round to `rewriteSettings` (a script rewriting settings). The blocks stay finite and each
// filter holds the last round's values. Returns the filters, in order.
template <typename RewriteSettings>
std::vector<VorFilter*> exerciseFiltersDuringRendering(ScriptedInstrumentRig& s, std::initializer_list<const char*> tags,
                                                       RewriteSettings rewriteSettings)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    s.eval("instrument.addLayer('', 'L'); instrument.addOscillator('@LVOsc', 'osc', 'L');");
    std::vector<VorFilter*> filters;
    for (const char* tag : tags) {
        const std::string uid = std::string("f") + (tag + 1);
        s.eval(std::string("instrument.addEffect('") + tag + "', '" + uid + "', 'L');"
               + "instrument.getModule('" + uid + "').processingLevel = 0;");
        filters.push_back(dynamic_cast<VorFilter*>(s.find(uid)));
        EXPECT_NE(filters.back(), nullptr) << uid;
        if (filters.back() == nullptr)
            return {};
    }
    std::vector<float> response(VorFilter::kImpulseResponseLength);
    RenderThread audio(s.rig, kBlock);
    audio.waitForBlocks(2);
    for (int round = 0; round < kRounds; ++round) {
        for (VorFilter* f : filters) {
            f->setParameter(5, filtersFirstRowAt(round));
            f->setParameter(6, filtersSecondRowAt(round));
            f->setParameter(f->getNumParameters() - 1, filtersLastRowAt(round));
            f->computeImpulseResponse(response.data());
        }
        if (round % 10 == 0) {
            rewriteSettings(round);
            audio.waitForBlocks(1);
        }
    }
    audio.waitForBlocks(2);
    audio.stop();
    EXPECT_EQ(s.rig.instrument->getSuspendCount(), 0u);
    EXPECT_TRUE(audio.allFinite());
    for (VorFilter* f : filters) {
        EXPECT_FLOAT_EQ(f->getParameter(5), filtersFirstRowAt(kRounds - 1)) << f->getUid();
        EXPECT_FLOAT_EQ(f->getParameter(6), filtersSecondRowAt(kRounds - 1)) << f->getUid();
        EXPECT_FLOAT_EQ(f->getParameter(f->getNumParameters() - 1), filtersLastRowAt(kRounds - 1)) << f->getUid();
    }
    return filters;
}

} // namespace

// The UI thread draws responses, sets parameters and rewrites the settings by script while
// the audio thread renders notes through the filter.
TEST_F(FiltersConcurrency, ResponsesParametersAndScriptSettingsDuringRenderingAreClean)
{
    ScriptedInstrumentRig s;
    const auto filters = exerciseFiltersDuringRendering(s, { "@TRF", "@RCSMPL", "@OTAF" }, [&](int round) {
        const bool on = round % 20 == 0;
        s.eval(std::string("instrument.getModule('fTRF').settings = JSON.stringify({monoInput: ") + (on ? "true" : "false")
               + ", cutoffOffset: " + std::to_string(round % 24) + "});");
        s.eval(std::string("instrument.getModule('fOTAF').settings = JSON.stringify({monoInput: ") + (on ? "true" : "false")
               + ", cutoffSmoothingTimeMs: " + std::to_string(round % 30) + "});");
        s.eval(std::string("instrument.getModule('fRCSMPL').settings = JSON.stringify({cutoffSmoothingTimeMs: ")
               + std::to_string(round % 5) + "});");
    });
    ASSERT_EQ(filters.size(), 3u);
}

// The same for the SH101 and two-pole modules, the SH101's settings switching its voice class.
TEST_F(FiltersConcurrency, Sh101AndTwoPoleResponsesParametersAndSettingsDuringRenderingAreClean)
{
    ScriptedInstrumentRig s;
    const auto filters = exerciseFiltersDuringRendering(s, { "@SH101F", "@2PLP", "@2ZHP" }, [&](int round) {
        s.eval(std::string("instrument.getModule('fSH101F').settings = JSON.stringify({oversample: ")
               + std::to_string(round / 10 % 3) + ", cutoffApproximation: " + (round % 20 == 0 ? "true" : "false")
               + ", xfadeSmoothingTimeMs: " + std::to_string(round % 30) + "});");
    });
    ASSERT_EQ(filters.size(), 3u);
    auto* sh101 = dynamic_cast<Vor::Filter::VorSh101Filter*>(filters[0]);
    ASSERT_NE(sh101, nullptr);
    EXPECT_EQ(sh101->getSh101Settings().oversample, 1) << "the last script settings arrived";
    EXPECT_FALSE(sh101->getSh101Settings().cutoffApproximation);
}
