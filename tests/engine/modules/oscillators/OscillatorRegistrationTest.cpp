/*
 * Checks that the oscillator modules can be created by tag and that the record of a created module
 * is the very one the registry returns. The plugin factory singleton is brought up first, then a
 * module is created, started and given a processing level, and restartVoices builds the pool for
 * that level. The fixture works without leftover singletons, so the tests do not rely on each
 * other.
 */
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Felu::Test;

namespace {

class OscillatorRegistration : public SingletonFixture {
protected:
    RatedInstrument rig;
};

} // namespace

TEST_F(OscillatorRegistration, TheFactoryCreatesBothKindsByTagWithTheirRecords)
{
    struct Case {
        const char* tag;
        const char* name;
        float loadWeight;
        int parameters;
    };
    // The load weights are compared for exact equality further down, which works because both
    // sides are the same float literal.
    const Case cases[] = { { "@OmbraKOsc", "Ombra-K Osc", 0.25f, 35 }, { "@Noise", "Noise", 0.1f, 14 },
                           { "@Perinth", "Perinth Osc", 0.35f, 54 } };
    {
        ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
        for (const auto& c : cases) {
            ModuleHandle<VorPlugin> created(
                Vudarar::GlobalFactory<VorOsc>::getInstance().create(c.tag, &rig, "osc"));
            ASSERT_NE(dynamic_cast<VorOsc*>(created.get()), nullptr) << c.tag;
            const VorPluginInfo* info = created->getPluginInfo();
            EXPECT_STREQ(info->key, c.tag);
            EXPECT_STREQ(info->displayName, c.name);
            EXPECT_STREQ(info->category, "");
            EXPECT_EQ(info->flags, 0xau);
            EXPECT_EQ(info->panelVersion, 0);
            EXPECT_EQ(info->loadWeight, c.loadWeight);
            // Compares addresses, not contents: lookup and module must share one record.
            EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Oscillator, c.tag), info);
            EXPECT_EQ(created->getPath(), c.tag);
            EXPECT_EQ(created->getPluginName(false), c.name);
            EXPECT_EQ(created->getNumParameters(), c.parameters);

            created->start();
            created->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
            created->restartVoices(false, false);
            {
                // The inner scope ends this lease before the level changes and the pool is rebuilt
                // below.
                Vudarar::VoiceManagerLease lease(created.get());
                ASSERT_TRUE(lease);
                EXPECT_EQ(lease->getPoolSize(), static_cast<std::size_t>(created->getMaxVoices()));
                EXPECT_EQ(lease->getNumIdleVoices(), lease->getPoolSize()) << "every voice is built up front";
            }
            created->assignProcessingLevel(VorPlugin::kGlobalLevel);
            // The new level reaches the pool through this restart, and a global module then has a
            // single voice.
            created->restartVoices(false, false);
            Vudarar::VoiceManagerLease lease(created.get());
            EXPECT_EQ(lease->getPoolSize(), 1u);
        }
    }
}

TEST_F(OscillatorRegistration, EveryNewRegistryTakesBothKindsAgain)
{
    // Each test starts without singletons: the registry is built afresh here.
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    for (const char* tag : { "@OmbraKOsc", "@Noise", "@Perinth" })
        EXPECT_NE(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Oscillator, tag), nullptr) << tag;
}

TEST(OmbraKOscVoice, IsAlignedForWholeVectorLoads)
{
    // 32 bytes hold eight floats, one 256-bit vector.
    EXPECT_EQ(alignof(Vor::Osc::OmbraKOsc::Voice), 32u);
}
