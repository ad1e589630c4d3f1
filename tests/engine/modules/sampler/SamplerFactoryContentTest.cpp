/*
 * Ties the committed factory multisample to its generator, then checks that the sampler's mapping
 * classes read it as intended. The first test compares bytes, so a change to the generator or to
 * the content alone fails until the two agree again.
 */
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/RoundRobinList.h"
#include "framework/threading/ReaderCount.h"
#include "tools/MultisampleGenerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz/";
// Committed content stays small: 16-bit mono, at most a second a sample.
constexpr std::size_t kMaxSampleBytes = 2 * 44100;

// Binary mode keeps line endings as they are on disk. A file that can't be opened yields an empty
// string, which shows up as a mismatch in the comparison.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST(SamplerFactoryContent, TheFactoryMultisampleIsWhatTheGeneratorMakes)
{
    const FeluTools::GeneratedMultisample generated = FeluTools::generateMultisample();
    for (const FeluTools::GeneratedFile& file : generated.files())
        EXPECT_EQ(readBytes(kContent + file.path), file.bytes) << file.path;
    for (const FeluTools::GeneratedSample& sample : generated.samples)
        EXPECT_LE(sample.data.size(), kMaxSampleBytes) << sample.dataPath;
}

TEST(SamplerFactoryContent, TheFactoryMultisampleHasVelocityLayersAndARoundRobinGroup)
{
    Vor::MultiSample multi(nullptr);
    // Only the file's text is handed over, so the path checked next must come from the state
    // itself.
    ASSERT_TRUE(multi.Vudarar::Serializable::setState(readBytes(kContent + "multisamples/Demo.mvcm")));
    EXPECT_EQ(multi.getPath(), "multisamples/Demo.mvcm");
    EXPECT_TRUE(multi.crossfadeVelocities.load());
    EXPECT_EQ(multi.roundRobins.getMode(FeluTools::kRoundRobinGroup), Vor::RoundRobinList::kModeForward);
    // Registers this thread as a reader before the region list is taken by reference, and holds
    // until the test ends.
    ReaderScope reader(multi.readers);
    const auto& regions = multi.getRegions();
    ASSERT_EQ(regions.size(), 10u);
    std::set<std::string> paths;
    int grouped = 0;
    for (const auto& region : regions) {
        // The set drops duplicates, so two regions sharing a sample would leave 9 paths against 10
        // regions.
        paths.insert(region->getSamplePath());
        grouped += region->roundRobinGroup == FeluTools::kRoundRobinGroup ? 1 : 0;
        EXPECT_EQ(region->loopIndex.load(), 0) << region->getSamplePath();
    }
    EXPECT_EQ(paths.size(), regions.size()) << "every region plays its own sample";
    EXPECT_EQ(grouped, 3);
}
