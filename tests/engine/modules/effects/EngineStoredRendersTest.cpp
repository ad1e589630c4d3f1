// Every module kind the product registers, rendered through the engine's instrument and
// compared with its stored render (tests/engine/modules/effects/EngineStoredRenders.txt), at
// its defaults and moved, in the states and with the phrase of EngineKindStates.h. A kind
// registered later fails until it is stored or listed there as not rendered.
//
// A changed stored render is a reviewed change, never a routine update: rewrite the file only
// for a change meant to alter the sound, and say which kinds changed in the commit. To rewrite
// both files: scripts/update-stored-renders.sh (only this test's file:
// FELU_UPDATE_STORED_RENDERS=1 build/tests/engine_effects_tests --gtest_filter='EngineStoredRenders*').

#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPlugin.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/effects/EngineKindStates.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/StoredRenders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Felu::Test::EngineKinds;

namespace {
namespace EngineStoredRendersTestHelpers {
const std::filesystem::path kFile =
    std::filesystem::path(FELU_TESTS_SOURCE_DIR) / "engine" / "modules" / "effects" / "EngineStoredRenders.txt";

const char* const kHeader =
    "Stored renders of every module kind the product registers, written by EngineStoredRendersTest.cpp.\n"
    "A changed line is a reviewed change, never a routine update. To rewrite: scripts/update-stored-renders.sh\n"
    "Columns: kind, frames, fingerprint, probes (left, right), segment RMS (left, right).";
} // namespace EngineStoredRendersTestHelpers

struct EngineRender {
    StoredRenders::Summary summary;
    int parameters = 0; // the module's parameter count
};

// The kind at its defaults (parameters 0) or moved, through a fresh instrument.
EngineRender renderKind(const std::string& tag, EnginePath path, int parameters)
{
    reseedGenerators();
    EngineKindInstrument kind(tag, path, parameters);
    EXPECT_TRUE(kind.contentAdded) << tag << ": the factory content";
    EXPECT_TRUE(kind.loaded) << kind.state;
    EXPECT_NE(kind.module, nullptr) << tag;
    EngineRender render;
    render.parameters = kind.moduleParameters;
    EnginePhrase phrase;
    std::vector<float> left, right;
    StereoBlock block(StoredRenders::kBlock);
    for (std::size_t at = 0; at < StoredRenders::kFrames; at += StoredRenders::kBlock) {
        phrase.play(kind.layered.rig, at, block);
        left.insert(left.end(), block.outL.begin(), block.outL.end());
        right.insert(right.end(), block.outR.begin(), block.outR.end());
    }
    left.resize(StoredRenders::kFrames);
    right.resize(StoredRenders::kFrames);
    render.summary = StoredRenders::summarise(left, right);
    return render;
}

class EngineStoredRenders : public SingletonFixture {
protected:
    EngineStoredRenders() { Vudarar::Executionner<Vor::PluginFactory>::getInstance(); }
    ~EngineStoredRenders() override { Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed); }
};

} // namespace

TEST_F(EngineStoredRenders, EveryRegisteredKindSoundsAsStoredAtItsDefaultsAndMoved)
{
    // The product's kinds and their families, read before a rig registers its test kinds.
    const std::vector<std::string> tags = Vor::PluginFactory::getRegisteredTags();
    const std::map<std::string, const EngineFamily*> families = registeredKindFamilies(tags);
    std::map<std::string, StoredRenders::Summary> rendered;
    for (const auto& [tag, family] : families) {
        if (kEngineKindsNotRendered.count(tag) != 0)
            continue;
        if (family == nullptr) {
            ADD_FAILURE() << tag << " is of no family this test renders: render it or list it with its reason";
            continue;
        }
        const EngineRender defaults = renderKind(tag, family->path, 0);
        rendered[tag] = defaults.summary;
        if (defaults.parameters > VorPlugin::kNumBaseParameters)
            rendered[tag + StoredRenders::kMovedSuffix] = renderKind(tag, family->path, defaults.parameters).summary;
    }
    for (const auto& [tag, reason] : kEngineKindsNotRendered)
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end())
            << tag << " is listed as not rendered (" << reason << ") but no longer registered";
    StoredRenders::expectAsStored(EngineStoredRendersTestHelpers::kFile, rendered, EngineStoredRendersTestHelpers::kHeader);
}
