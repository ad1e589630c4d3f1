/*
 * Loads instrument states with unknown, malformed or incomplete module entries and checks which
 * modules are restored, which are absent and what the user is told. The first test runs a table of
 * states, each through a rig of its own, while the second hands a changed state straight to a
 * group that is already loaded. Both count the requests in the rig's recording alert sink, so a
 * load that leaves out several things must still end in a single alert.
 */
#include "engine/model/registry/SkippedModules.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class PartialRestore : public SingletonFixture {};

namespace PartialRestoreTestHelpers {
// An instrument state with one layer sounding the test oscillator through the effects `effects`.
std::string stateWithEffects(const std::string& effects)
{
    // The text is cut just inside the "fxs" array, so `effects` must be a comma-separated list of
    // objects without brackets of its own. The tail "]}]}" closes the rack, the layer, the layer
    // list and the state, in that order.
    return R"({"layers": [{"path": "@VorLayer", "uid": "layer1", "oscs": [{"path": "@LVOsc", "uid": "osc1"}], "fxs": [)"
        + effects + "]}]}";
}
} // namespace PartialRestoreTestHelpers

TEST_F(PartialRestore, AStateLoadsWhatItCanAndOneAlertNamesWhatWasLeftOut)
{
    struct Case {
        const char* what;
        std::string state;
        // Texts the one alert holds (none: no alert), modules restored and modules absent.
        std::vector<std::string> named;
        std::vector<std::string> kept;
        // Stays empty for a group that lacks one of its lists: the group itself is restored, yet
        // the alert is still expected.
        std::vector<std::string> gone;
    };
    // Misspelt keys such as "pbth", "laqers" and "oqcs" are part of the cases: the JSON stays well
    // formed, but the key the loader looks for is absent. Correcting one would turn its case into
    // a state that restores whole.
    const Case cases[] = {
        { "an unknown module kind",
          PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@NoSuchEffect", "uid": "ghost1"}, {"path": "@Gain", "uid": "kept1"})"),
          { "\"@NoSuchEffect\" (uid \"ghost1\")", SkippedModuleText::kUnknownKind }, { "kept1", "osc1" }, { "ghost1" } },
        { "an entry without a kind",
          PartialRestoreTestHelpers::stateWithEffects(R"({"pbth": "@Gain", "uid": "flipped1"}, {"path": "@Gain", "uid": "kept1"})"),
          { "(uid \"flipped1\")", SkippedModuleText::kNoKind }, { "kept1" }, { "flipped1" } },
        { "a group without its \"mods\"",
          PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp1", "fxs": [{"path": "@Gain", "uid": "grp1Gain"}]})"),
          { "\"@ParallelChain\" (uid \"grp1\")", "\"mods\"" }, { "grp1", "grp1Gain" }, {} },
        { "a group without its \"fxs\"",
          PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp1", "mods": []})"),
          { "\"@ParallelChain\" (uid \"grp1\")", "\"fxs\"" }, { "grp1" }, {} },
        { "a hand-written group without \"fxs\" and \"mods\"", PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp2"})"),
          { "\"@ParallelChain\" (uid \"grp2\")", "\"fxs\"", "\"mods\"" }, { "grp2", "osc1" }, {} },
        { "a group holding an unknown child",
          PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp3", "fxs": [{"path": "@Gain", "uid": "grp3Gain"},
              {"path": "@NoSuchEffect", "uid": "grp3Ghost"}], "mods": []})"),
          { "\"@NoSuchEffect\" (uid \"grp3Ghost\")" }, { "grp3", "grp3Gain" }, { "grp3Ghost" } },
        { "a bit-flipped \"layers\" key",
          R"({"laqers": [{"path": "@VorLayer", "uid": "layer1", "oscs": [{"path": "@LVOsc", "uid": "osc1"}]}]})",
          { "\"@VorLayer\" (uid \"layer1\")", "\"laqers\"" }, {}, { "layer1", "osc1" } },
        { "a bit-flipped \"oscs\" key in a layer",
          R"({"layers": [{"path": "@VorLayer", "uid": "layer1", "oqcs": [{"path": "@LVOsc", "uid": "osc1"}]}]})",
          { "\"@LVOsc\" (uid \"osc1\")", "\"oqcs\"" }, { "layer1" }, { "osc1" } },
        { "a state that restores whole", PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp4", "fxs": [], "mods": []})"),
          {}, { "grp4", "osc1" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case starts the alert count at zero and keeps modules of the previous
        // case, which reuse uids such as "layer1", from being found.
        LayeredInstrumentRig layered;
        ScopedAlertSink& alerts = layered.rig.alerts;
        // The load must report success however little is restored: the "laqers" state loses its
        // only layer and still has to return true.
        EXPECT_TRUE(layered.load(c.state));
        if (c.named.empty()) {
            EXPECT_EQ(alerts->count(), 0u);
        } else {
            // An ASSERT, because the first request is read next. It leaves the whole test, so the
            // cases after a failing one don't run.
            ASSERT_EQ(alerts->count(), 1u);
            const Vudarar::AlertRequest alert = alerts->requests()[0];
            EXPECT_EQ(alert.title, SkippedModuleText::kAlertTitle);
            EXPECT_EQ(alert.kind, Vudarar::AlertKind::Caution);
            for (const std::string& text : c.named)
                EXPECT_NE(alert.message.find(text), std::string::npos) << text << " in " << alert.message;
        }
        // The lookup goes through the base type, so one loop serves layers, oscillators and
        // effects alike.
        for (const std::string& uid : c.kept)
            EXPECT_NE(layered.find<VorPlugin>(uid), nullptr) << uid;
        for (const std::string& uid : c.gone)
            EXPECT_EQ(layered.find<VorPlugin>(uid), nullptr) << uid;
    }
}

TEST_F(PartialRestore, ARackSkippingAnEntryOutsideALoadAlertsAtOnce)
{
    LayeredInstrumentRig layered;
    ScopedAlertSink& alerts = layered.rig.alerts;
    ASSERT_TRUE(layered.load(PartialRestoreTestHelpers::stateWithEffects(R"({"path": "@ParallelChain", "uid": "grp1", "fxs": [], "mods": []})")));
    // With no alert from the load, the single one counted at the end must come from the direct
    // call on the group.
    ASSERT_EQ(alerts->count(), 0u);
    auto* group = layered.find<ParallelEffectChain>("grp1");
    ASSERT_NE(group, nullptr);
    picojson::value stored;
    // The group's own stored state serves as the base, so the replaced "fxs" array, with one entry
    // of an unknown kind, is the only difference.
    group->getProgramState(stored, true);
    stored.get<picojson::object>()["fxs"] = picojson::value(picojson::array { picojson::value(picojson::object {
        { "path", picojson::value("@NoSuchEffect") }, { "uid", picojson::value("ghost9") } }) });
    // The count is read right after this call with nothing run in between, so the alert can't wait
    // for a later load or a timer.
    group->setProgramStateFromJson(stored, true);
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_NE(alerts->requests()[0].message.find("ghost9"), std::string::npos) << alerts->requests()[0].message;
}

} // namespace
