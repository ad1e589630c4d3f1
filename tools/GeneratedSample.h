#pragma once
// What the factory content's sample generators share: raw little-endian 16-bit frames with
// their largest magnitude, the ".mvcs" record that points at them, and the small command that
// writes both below a content folder. Deterministic output, so committed files can be
// regenerated and compared byte for byte.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace FeluTools {

// One generated sample: its record and its raw frames, each with its path in the content.
struct GeneratedSample {
    std::string recordPath;
    std::string record; // the ".mvcs" JSON
    std::string dataPath;
    std::string data; // little-endian 16-bit frames, channels interleaved
};

// Appends values in -1..1 as 16-bit samples and remembers the largest magnitude written.
class Pcm16Frames {
public:
    static constexpr double kFullScale = 32767.0;
    static constexpr std::uint32_t kBits = 16;

    explicit Pcm16Frames(std::string& data, std::size_t samples) : data(data) { data.reserve(samples * 2); }

    void add(double value)
    {
        const auto sample = static_cast<std::int32_t>(std::lround(value * kFullScale));
        largest = std::max(largest, sample < 0 ? -sample : sample);
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
        data.push_back(static_cast<char>(bits & 0xff));
        data.push_back(static_cast<char>(bits >> 8));
    }

    double peak() const { return static_cast<double>(largest) / kFullScale; }

private:
    std::string& data;
    std::int32_t largest = 0;
};

// A loop of `length` + 1 frames from `start` (the record's loop end is inclusive); negative start: no loop.
struct GeneratedLoop {
    std::int64_t start = -1;
    std::int64_t length = 0;
};

// Names the sample `name` in `folder`, and writes its record for the frames already in `out`.
inline void describeSample(GeneratedSample& out, const std::string& folder, const std::string& name,
                           std::uint32_t channels, std::uint64_t frames, std::uint32_t rootKey, double peak,
                           std::uint32_t sampleRate, GeneratedLoop loop = GeneratedLoop())
{
    out.recordPath = folder + "/" + name + ".mvcs";
    out.dataPath = folder + "/" + name + ".mvcr";
    char peakText[32];
    std::snprintf(peakText, sizeof(peakText), "%.6f", peak);
    const std::string loopText = loop.start < 0 ? std::string()
                                                : ",\"l\":[{\"l\":" + std::to_string(loop.length) + ",\"m\":0,\"s\":" +
                                                      std::to_string(loop.start) + ",\"x\":0}]";
    out.record = "{\"P\":\"" + out.dataPath + "\",\"c\":" + std::to_string(channels) + ",\"d\":" +
                 std::to_string(Pcm16Frames::kBits) + ",\"e\":" + std::to_string(frames) + ",\"f\":1,\"k\":" +
                 std::to_string(rootKey) + loopText + ",\"m\":" + peakText + ",\"n\":\"" + name + "\",\"r\":" +
                 std::to_string(sampleRate) + ",\"x\":0,\"z\":false}\n";
}

// One file of generated content: its path in the content and its bytes.
struct GeneratedFile {
    std::string path;
    std::string bytes;
};

// The body of a writer command: `<tool> <content folder>` writes `files` below the folder,
// making their folders. Answers the exit code.
inline int writeGeneratedFiles(const char* tool, int argc, char** argv, const std::vector<GeneratedFile>& files)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <content folder>\n", tool);
        return 2;
    }
    const std::string root(argv[1]);
    for (const auto& [path, bytes] : files) {
        const std::filesystem::path target(root + "/" + path);
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        std::ofstream file(target, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), path.c_str());
            return 1;
        }
    }
    return 0;
}

// The same for one sample: its record and its frames.
inline int writeGeneratedSample(const char* tool, int argc, char** argv, const GeneratedSample& sample)
{
    return writeGeneratedFiles(tool, argc, argv,
                               { { sample.recordPath, sample.record }, { sample.dataPath, sample.data } });
}

} // namespace FeluTools
