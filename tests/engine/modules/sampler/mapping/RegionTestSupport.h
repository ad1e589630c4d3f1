/*
 * Builds a project on disk for tests that need samples spread over two expansions. SetUp goes
 * through addExpansion once per folder: it gathers the content description and each sample's
 * descriptor and data, writes the whole tree, and only then hands the folder to the project. The
 * order of the two calls decides which expansion the index-based accessors return.
 */
#pragma once
// A project with two folder expansions ("MAIN" first, then "EXP2"), each holding
// raw 16-bit samples with their descriptors under "samples/", for the region and
// multisample suites.

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/SampleFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

struct RawSampleFile {
    std::string descriptorPath; // under "samples/", with ".mvcs"
    std::uint32_t channels;
    std::int32_t frames;
};

// The files of one raw sample: descriptor and data of `frames` frames.
inline std::vector<ContentFile> rawSampleFiles(const RawSampleFile& sample)
{
    std::string data;
    for (std::int32_t f = 0; f < sample.frames; ++f)
        for (std::uint32_t c = 0; c < sample.channels; ++c)
            appendLe(data, static_cast<std::uint16_t>((f + 1) % 30000), 2);
    // Five characters are cut unseen, so the path must end in ".mvcs".
    const std::string stem = sample.descriptorPath.substr(0, sample.descriptorPath.size() - 5);
    // Without a slash, npos + 1 is 0 and the whole stem is the name.
    const std::string dataName = stem.substr(stem.find_last_of('/') + 1) + ".mvcr";
    return { { "samples/" + sample.descriptorPath,
               "{\"P\":\"" + dataName + "\",\"c\":" + std::to_string(sample.channels) + ",\"d\":16,\"e\":"
                   + std::to_string(sample.frames) + "}" },
             { "samples/" + stem + ".mvcr", data } };
}

class TwoExpansionProject : public SamplerRegistryTest {
protected:
    void SetUp() override
    {
        SamplerRegistryTest::SetUp();
        addExpansion("main", "MAIN", { { "Piano/C4.mvcs", 1, 1000 }, { "Long/S.mvcs", 2, 30000 } });
        // The path also exists in "MAIN" with 1000 frames, so the frame count tells the two apart.
        addExpansion("second", "EXP2", { { "Piano/C4.mvcs", 1, 2000 } });
        ASSERT_EQ(project.project.getNumExpansions(), 2);
    }

    void addExpansion(const std::string& folder, const std::string& id, const std::vector<RawSampleFile>& samples)
    {
        std::vector<ContentFile> files { { "contentDescription.json",
                                           "{\"expansionID\":\"" + id + "\",\"name\":\"" + id + "\"}" } };
        for (const auto& sample : samples)
            for (auto& file : rawSampleFiles(sample))
                files.push_back(file);
        const auto root = dir / folder;
        writeFolderTree(root, files);
        project.project.addExpansion(root.string(), std::string());
    }

    VorExpansion* mainExpansion() const { return project.project.getExpansion(0); }
    VorExpansion* secondExpansion() const { return project.project.getExpansion(1); }

    // Declared before the project, so it is destroyed after it.
    TempDir dir;
    TestProject project { "" };
};

} // namespace Felu::Test
