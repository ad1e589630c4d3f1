/*
 * Creates the filter modules by tag through the global effect factory and compares each with a
 * table of expected class, registered record and parameter count. The modules are then started at
 * the per-voice and the global level to check the size of their voice pools. A further check
 * follows the waveform version, which must move for a filter's own parameters and stay put for
 * those shared by all effects. Every test obtains the plug-in factory instance before its first
 * create.
 */
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/TwoPolesLowpassEffect.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

class FilterRegistration : public SingletonFixture {
protected:
    // Passed by address to every module created here, so it has to outlive them. The handles are
    // local to the loop bodies and are gone before the fixture is.
    RatedInstrument rig;
};

} // namespace

TEST_F(FilterRegistration, TheEffectFactoryCreatesEachFilterByTagAsItsClassWithItsRecord)
{
    // The class check is a plain function pointer, to which a lambda without captures converts.
    // That lets one table hold a cast to a different type in each row.
    struct Case {
        const char* tag;
        const char* name;
        float loadWeight;
        int parameters;
        bool (*isItsClass)(VorPlugin*);
    };
    // The weights are float literals because they are later compared for exact equality; a double
    // 0.1 would not equal the float 0.1f.
    const Case cases[] = {
        { "@TRF0", "Butter -12dB", 0.1f, 8,
          [](VorPlugin* m) { return dynamic_cast<Vor::VorButterFilter::ButterFilter12*>(m) != nullptr; } },
        { "@TRF", "Butter -24dB", 0.2f, 8,
          [](VorPlugin* m) { return dynamic_cast<Vor::VorButterFilter::ButterFilter24*>(m) != nullptr; } },
        { "@RCSMPL", "RC multi (fast)", 0.1f, 7,
          [](VorPlugin* m) { return dynamic_cast<Vor::OneZeroLowpassEffect*>(m) != nullptr; } },
        { "@OTAF", "Zoduzez Filter", 0.25f, 9,
          [](VorPlugin* m) { return dynamic_cast<Vor::Filter::VorOtaFilter*>(m) != nullptr; } },
    };
    // Comes before any lookup by tag, the same order the engine follows at construction. A null
    // instance ends the test here instead of failing every row.
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    for (const auto& c : cases) {
        // The handle is scoped to one row, so each module is released before the next one is
        // created with the same uid.
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(c.tag, &rig, "f"));
        ASSERT_NE(created.get(), nullptr) << c.tag;
        EXPECT_TRUE(c.isItsClass(created.get())) << c.tag;
        EXPECT_NE(dynamic_cast<VorFilter*>(created.get()), nullptr) << c.tag;
        const VorPluginInfo* info = created->getPluginInfo();
        // The strings are compared by content, as the record's pointers need not equal the
        // literals in the table.
        EXPECT_STREQ(info->key, c.tag);
        EXPECT_STREQ(info->displayName, c.name);
        EXPECT_STREQ(info->category, "Filters\\Multi");
        EXPECT_EQ(info->flags, 0x1eu);
        EXPECT_EQ(info->loadWeight, c.loadWeight);
        // A pointer comparison: the registry must return the very record the module reports, not
        // an equal copy.
        EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, c.tag), info);
        EXPECT_EQ(created->getPath(), c.tag);
        EXPECT_EQ(created->getNumParameters(), c.parameters);
        EXPECT_EQ(created->getNumOutputs(), 2);

        // The same order as makeFilter() uses: start, choose the level, then rebuild the voices.
        // The pool size is read only after restartVoices(), once the new level has been applied.
        created->start();
        created->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        created->restartVoices(false, false);
        {
            // The inner block ends this lease before the level changes and the pool is rebuilt, so
            // the rebuild never runs while the test still holds the voice manager.
            Vudarar::VoiceManagerLease lease(created.get());
            ASSERT_TRUE(lease);
            EXPECT_EQ(lease->getPoolSize(), static_cast<std::size_t>(created->getMaxVoices())) << c.tag;
        }
        // At the global level one voice serves the whole module, so the pool shrinks from
        // getMaxVoices() to 1.
        created->assignProcessingLevel(VorPlugin::kGlobalLevel);
        created->restartVoices(false, false);
        Vudarar::VoiceManagerLease lease(created.get());
        EXPECT_EQ(lease->getPoolSize(), 1u) << c.tag;
    }
}

TEST_F(FilterRegistration, EveryResponseParameterMovesTheResponseVersionAndNoEffectParameterDoes)
{
    // Both bounds are inclusive parameter indexes.
    struct Case {
        const char* tag;
        int firstResponse;
        int lastResponse;
    };
    // The last index is the parameter count minus one: "@OTAF" has 9 parameters, so its own ones
    // are 5 to 8.
    const Case cases[] = { { "@TRF0", 5, 7 }, { "@TRF", 5, 7 }, { "@RCSMPL", 5, 6 }, { "@OTAF", 5, 8 } };
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    for (const auto& c : cases) {
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(c.tag, &rig, "f"));
        auto* filter = dynamic_cast<VorFilter*>(created.get());
        ASSERT_NE(filter, nullptr);
        // A new module starts at version 1, the baseline for the counting below.
        EXPECT_EQ(filter->getWaveformVersion(), 1u) << c.tag;
        // Writes all the shared effect parameters, dry/wet included, which must leave the version
        // at 1.
        for (int i = 0; i < VorEffect::kNumEffectParameters; ++i)
            filter->setParameter(i, 0.25f);
        EXPECT_EQ(filter->getWaveformVersion(), 1u) << c.tag;
        std::uint32_t expected = 1;
        for (int i = c.firstResponse; i <= c.lastResponse; ++i) {
            filter->setParameter(i, 0.3f);
            // The pre-increment demands a step of exactly one per write. For "@TRF0" the versions
            // after indexes 5, 6 and 7 are 2, 3 and 4; a skipped or doubled step fails.
            EXPECT_EQ(filter->getWaveformVersion(), ++expected) << c.tag << " " << i;
        }
    }
}

TEST_F(FilterRegistration, TheSh101AndTwoPoleKindsAreCreatedByTagWithTheirRecordsAndResponseParameters)
{
    struct Case {
        const char* tag;
        const char* name;
        const char* category;
        float loadWeight;
        int parameters;
        bool (*isItsClass)(VorPlugin*);
    };
    // Unlike the multi-mode filters above, these rows differ in category, so it is a column of its
    // own.
    const Case cases[] = {
        { "@SH101F", "SH101 Filter", "Filters\\LP", 0.25f, 8,
          [](VorPlugin* m) { return dynamic_cast<Vor::Filter::VorSh101Filter*>(m) != nullptr; } },
        { "@2PLP", "2-Poles LP", "Filters\\LP", 0.1f, 7,
          [](VorPlugin* m) { return dynamic_cast<Vor::TwoPolesLowpassEffect*>(m) != nullptr; } },
        { "@2ZHP", "2-Zeroes HP", "Filters\\HP", 0.1f, 7,
          [](VorPlugin* m) { return dynamic_cast<Vor::TwoZeroesHighpassEffect*>(m) != nullptr; } },
    };
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    for (const auto& c : cases) {
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(c.tag, &rig, "f"));
        ASSERT_NE(created.get(), nullptr) << c.tag;
        EXPECT_TRUE(c.isItsClass(created.get())) << c.tag;
        auto* filter = dynamic_cast<VorFilter*>(created.get());
        ASSERT_NE(filter, nullptr) << c.tag;
        const VorPluginInfo* info = created->getPluginInfo();
        EXPECT_STREQ(info->key, c.tag);
        EXPECT_STREQ(info->displayName, c.name);
        EXPECT_STREQ(info->category, c.category);
        EXPECT_EQ(info->flags, 0x1eu);
        EXPECT_EQ(info->loadWeight, c.loadWeight);
        EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, c.tag), info);
        EXPECT_EQ(created->getNumParameters(), c.parameters);

        // The version checks run before start(), so they depend on the module alone and not on a
        // voice pool.
        for (int i = 0; i < VorEffect::kNumEffectParameters; ++i)
            filter->setParameter(i, 0.25f);
        EXPECT_EQ(filter->getWaveformVersion(), 1u) << c.tag;
        std::uint32_t expected = 1;
        // The range is derived from the counts instead of listed per row: everything from the
        // first index past the shared parameters up to the end must move the version.
        for (int i = VorEffect::kNumEffectParameters; i < c.parameters; ++i) {
            filter->setParameter(i, 0.3f);
            EXPECT_EQ(filter->getWaveformVersion(), ++expected) << c.tag << " " << i;
        }

        created->start();
        created->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        created->restartVoices(false, false);
        {
            // Released at the end of the block, ahead of the restart at the global level.
            Vudarar::VoiceManagerLease lease(created.get());
            ASSERT_TRUE(lease);
            EXPECT_EQ(lease->getPoolSize(), static_cast<std::size_t>(created->getMaxVoices())) << c.tag;
        }
        created->assignProcessingLevel(VorPlugin::kGlobalLevel);
        created->restartVoices(false, false);
        Vudarar::VoiceManagerLease lease(created.get());
        EXPECT_EQ(lease->getPoolSize(), 1u) << c.tag;
    }
}
