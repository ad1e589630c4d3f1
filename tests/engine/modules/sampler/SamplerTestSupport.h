#pragma once
// Helpers of the sampler suites: expansions over temporary folders (with an
// optional project whose description the test writes) and a registry that is
// empty before and after each test.

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "tests/engine/content/ProjectTestSupport.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// Starts each test with an empty metadata registry and destroys the singletons after it.
class SamplerRegistryTest : public SingletonFixture {
protected:
    void SetUp() override { Vor::SampleMetaDataRegistry::clearAll(); }
};

// An expansion over "<dir>/<folder>" holding its description and `files`.
struct TestExpansion {
    TestExpansion(const TempDir& dir, const std::string& id, std::uint32_t masterKey,
                  const std::vector<ContentFile>& files = {}, VorProject* project = nullptr,
                  const std::string& folder = "content")
    {
        auto all = files;
        all.push_back({ "contentDescription.json",
                        "{\"expansionID\":\"" + id + "\",\"name\":\"" + id + "\",\"masterKey\":" + std::to_string(masterKey)
                            + "}" });
        root = dir / folder;
        writeFolderTree(root, all);
        expansion = std::make_unique<VorExpansion>(project, root.string());
    }

    VorExpansion* operator->() const { return expansion.get(); }
    VorExpansion* get() const { return expansion.get(); }

    std::filesystem::path root;
    std::unique_ptr<VorExpansion> expansion;
};

// A project whose plug-in description is the given JSON members.
struct TestProject {
    explicit TestProject(const std::string& members) : owner(descriptionText(members)), project(&owner) {}

    ContentProjectOwner owner;
    VorProject project;
};

} // namespace Felu::Test
