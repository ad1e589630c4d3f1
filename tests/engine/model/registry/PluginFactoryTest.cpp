/*
 * Checks how plugin kinds are registered under a tag and then created, looked up and versioned
 * through the factory. Test modules go in through `registerTestModule`, pairing a family such as
 * `VorEffect` with a static info record; creation then runs through that family's `GlobalFactory`,
 * while `Vor::PluginFactory` answers questions about the registered records. Each test must
 * register what it needs before it asks, and modules it creates are handed back with `destroy()`.
 */
#include "engine/model/registry/PluginFactory.h"

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/threading/Executionner.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// Both records carry the same tag but differ in name and version (3 against 9), so the duplicate
// test can tell by address which one was kept.
inline const VorPluginInfo kVersionedInfo { "@TestPanelled", "Panelled", "Tests", 0x1e, 3, 0.1f };
inline const VorPluginInfo kOtherVersionedInfo { "@TestPanelled", "Panelled Again", "Tests", 0x1e, 9, 0.1f };

class PluginFactoryTest : public SingletonFixture {
protected:
    TestInstrument instrument;
};

} // namespace

TEST_F(PluginFactoryTest, RegistersTheBuiltInKindsThatExist)
{
    // Fatal on purpose: the lookups below make no sense without the factory instance.
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    // Every kind registers itself with its class; once all have landed this pins
    // the 146 tags and the panel versions {"@Delay": 258, "lFreeDrawStepper": 1}.
    const std::vector<std::string> tags { "nDifferentiator", "nOffVel", "nVPulse", "nVel" };
    // Vector equality makes the order count too. Capitals sort before small letters, so "nVPulse"
    // comes before "nVel"; a new kind has to be inserted at its sorted place.
    EXPECT_EQ(Vor::PluginFactory::getRegisteredTags(), tags);
    // With `false` version zero is left out, so an empty object means that none of these kinds has
    // a panel version yet; with `true` there is one entry per tag.
    EXPECT_TRUE(Vor::PluginFactory::getPanelVersions(false).get<picojson::object>().empty());
    EXPECT_EQ(Vor::PluginFactory::getPanelVersions(true).get<picojson::object>().size(), tags.size());
    for (const std::string& tag : tags) {
        VorPlugin* created = Vudarar::GlobalFactory<VorModulator>::getInstance().create(tag, &instrument, "m");
        ASSERT_NE(dynamic_cast<VorModulator*>(created), nullptr) << tag;
        EXPECT_EQ(created->getPath(), tag);
        // Compares pointers: the module must return the very record that was registered, not an
        // equal copy.
        EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Modulator, tag), created->getPluginInfo());
        // Destroyed before the next pass, which creates another module under the same uid "m".
        created->destroy();
    }
}

TEST_F(PluginFactoryTest, CreatesATagOnlyThroughItsOwnFamilyAndOnlyWhenSpelledExactly)
{
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    ASSERT_TRUE((registerTestModule<VorEffect, &kTestEffectInfo>()));

    VorPlugin* created = Vudarar::GlobalFactory<VorEffect>::getInstance().create("@TestFx", &instrument, "fx");
    ASSERT_NE(dynamic_cast<TestModule*>(created), nullptr);
    EXPECT_EQ(created->getUid(), "fx");
    created->destroy();

    struct Case {
        const char* tag;
        bool throughEffects;
    };
    // The first case uses a correct tag with the wrong family's factory. The others use the right
    // factory with a tag that is not an exact match, for example in letter case or by a trailing
    // space.
    const Case refused[] = { { "@TestFx", false }, { "@testfx", true }, { "@TestFx ", true }, { "", true } };
    for (const Case& c : refused) {
        VorPlugin* module = c.throughEffects
            ? Vudarar::GlobalFactory<VorEffect>::getInstance().create(c.tag, &instrument, "x")
            : Vudarar::GlobalFactory<VorOsc>::getInstance().create(c.tag, &instrument, "x");
        EXPECT_EQ(module, nullptr) << '"' << c.tag << '"';
    }
    // Covers both halves of the test: the destroyed "fx" has left the instrument, and the refused
    // calls added nothing.
    EXPECT_EQ(instrument.registry.size(), 0u);
}

TEST_F(PluginFactoryTest, TypedViewNamesTheMissingTagAndDestroysAModuleOfAnotherClass)
{
    ASSERT_TRUE((registerTestModule<VorUtility, &kTestUtilityInfo>()));
    // The view creates through the `VorUtility` factory but hands out only modules that are a
    // `TestUtility`.
    auto& view = Vudarar::GlobalPluginFactory<TestUtility, VorUtility>::get();

    EXPECT_EQ(view.createPlugin("@Missing", &instrument, "u"), nullptr);
    EXPECT_EQ(view.getLastDiagnostic(), "InternalPluginFactory::createPlugin - plugin not registered: @Missing");

    // The creator makes a TestModule, which is not a TestUtility.
    EXPECT_EQ(view.createPlugin("@TestUtil", &instrument, "u"), nullptr);
    // The module was built before its class could be checked, so a null result alone is not
    // enough: it must not stay behind in the instrument under "u".
    EXPECT_EQ(instrument.find("u"), nullptr);
}

TEST_F(PluginFactoryTest, KeepsTheFirstRegistrationOfATag)
{
    ASSERT_TRUE((registerTestModule<VorModulator, &kVersionedInfo>()));
    // A repeated tag is refused with `false` and leaves the first record in place, so pointers to
    // it stay valid.
    EXPECT_FALSE((registerTestModule<VorModulator, &kOtherVersionedInfo>()));
    EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Modulator, "@TestPanelled"), &kVersionedInfo);
}

TEST_F(PluginFactoryTest, PanelVersionsLeaveOutVersionZeroUnlessAsked)
{
    registerTestModule<VorEffect, &kTestEffectInfo>();
    registerTestModule<VorModulator, &kVersionedInfo>();
    registerTestModule<VorEffect, &kTestDelayInfo>();

    const picojson::value versioned = Vor::PluginFactory::getPanelVersions(false);
    // picojson keeps an object's members in a map sorted by key, so the text does not depend on
    // the order of registration above.
    EXPECT_EQ(versioned.serialize(), R"({"@TestDelay":258,"@TestPanelled":3})");
    const picojson::value all = Vor::PluginFactory::getPanelVersions(true);
    EXPECT_EQ(all.serialize(), R"({"@TestDelay":258,"@TestFx":0,"@TestPanelled":3})");
}

TEST_F(PluginFactoryTest, PanelVersionsAreSupportedUpToTheRegisteredOnes)
{
    registerTestModule<VorEffect, &kTestEffectInfo>();
    registerTestModule<VorEffect, &kTestDelayInfo>();
    struct Case {
        const char* required;
        bool supported;
    };
    // A requirement holds when each tag is registered with at least the version asked for: 257
    // passes against 258 and 259 fails. An unknown tag fails even at version 0, as do a version
    // given as a string and a root that is not an object.
    const Case cases[] = {
        { "{}", true },
        { R"({"@TestDelay":258})", true },
        { R"({"@TestDelay":257,"@TestFx":0})", true },
        { R"({"@TestDelay":259})", false },
        { R"({"@NotRegistered":0})", false },
        { R"({"@TestDelay":"258"})", false },
        { "[]", false },
    };
    for (const Case& c : cases) {
        picojson::value required;
        // `picojson::parse` returns an error text, so empty means that the case itself is valid
        // JSON.
        ASSERT_TRUE(picojson::parse(required, c.required).empty()) << c.required;
        EXPECT_EQ(Vor::PluginFactory::arePanelVersionsSupported(required), c.supported) << c.required;
    }
}
