#pragma once
// Content folders for wavetable loading tests: an expansion's description and ".mvcs" samples
// with their raw float ".mvcr" data, written by the test itself.

#include "tests/support/ContentFixtures.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace Felu::Test {

inline std::string floatBytes(const std::vector<float>& values)
{
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A content sample: its ".mvcs" description and raw float ".mvcr" data beside it.
inline void writeContentSample(const std::filesystem::path& root, const std::string& path, std::uint32_t channels,
                               const std::vector<float>& interleaved)
{
    const std::string dataPath = path.substr(0, path.size() - 5) + ".mvcr";
    const auto frames = interleaved.size() / channels;
    const std::string description = "{\"c\":" + std::to_string(channels) + ",\"e\":" + std::to_string(frames)
        + ",\"f\":3,\"d\":32,\"D\":32,\"r\":44100,\"x\":0,\"P\":\"" + dataPath + "\"}";
    writeFolderTree(root, { { path, description }, { dataPath, floatBytes(interleaved) } });
}

inline void writeExpansionFolder(const std::filesystem::path& root, const std::string& id)
{
    writeFolderTree(root, { { "contentDescription.json", "{\"expansionID\":\"" + id + "\",\"name\":\"" + id + "\"}" } });
}

} // namespace Felu::Test
