#pragma once
// Stored renders: what a short render of a module kind sounded like, kept compactly in a text
// file under tests/ (one line per kind: a fingerprint of the samples, probes every kProbeSpacing
// frames and the RMS of kSegments segments per channel, as hex floats), the comparison within
// −120 dBFS and the rewrite of the file when FELU_UPDATE_STORED_RENDERS=1. Test thread.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {

// FNV-1a over the bit patterns of the samples: equal only for the same samples.
inline std::uint64_t fingerprintOf(const std::vector<float>& samples, std::uint64_t hash = 14695981039346656037ull)
{
    for (float sample : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

namespace StoredRenders {

constexpr const char* kUpdateVariable = "FELU_UPDATE_STORED_RENDERS";
constexpr std::size_t kProbeSpacing = 750;
constexpr std::size_t kSegments = 8;
// −120 dBFS: a probe or segment level that moved less than this is the same sound.
constexpr float kTolerance = 1e-6f;

// Every render: a quarter second at 48 kHz in blocks of an odd size.
constexpr float kRate = 48000.0f;
constexpr std::size_t kFrames = 12000;
constexpr int kBlock = 300;

// The signal effects hear on `channel` (0 or 1): a sine (330 Hz left, 440 Hz right) with
// noise from a fixed generator for the first two thirds, then silence for the tail.
inline std::vector<float> fixedInput(int channel)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kSineLevel = 0.25;
    constexpr double kNoiseLevel = 0.1;
    const double hz = channel == 0 ? 330.0 : 440.0;
    std::vector<float> signal(kFrames, 0.0f);
    std::uint32_t seed = channel == 0 ? 17u : 29u;
    for (std::size_t i = 0; i < kFrames * 2 / 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        signal[i] = static_cast<float>(kSineLevel * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate) +
                                       kNoiseLevel * noise);
    }
    return signal;
}

// The MIDI sources and instruments play (channel 1): three notes at different velocities,
// the modulation wheel, pressure on a key and the channel, a bend, then two releases.
struct PhraseEvent {
    std::size_t frame;
    unsigned char status, data1, data2;
};
const PhraseEvent kPhrase[] = {
    { 0, 0x90, 48, 100 },    { 1500, 0xb0, 1, 64 },  { 2700, 0x90, 55, 80 }, { 4200, 0xa0, 48, 90 },
    { 5100, 0x90, 64, 120 }, { 6000, 0xd0, 70, 0 },  { 6600, 0xe0, 0, 80 },   { 7500, 0x80, 48, 64 },
    { 9000, 0x80, 55, 30 },
};

// Besides its defaults each kind is rendered "moved": every parameter past the ones a family
// keeps (bypass and the like) at a fixed value in [kMovedLow, kMovedLow + kMovedSpan), so that
// a kind whose defaults leave the sound alone still shows what it does.
constexpr const char* kMovedSuffix = " (moved)";
constexpr float kMovedLow = 0.15f;
constexpr float kMovedSpan = 0.7f;
inline float movedValue(int index)
{
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(index);
    for (int round = 0; round < 3; ++round)
        state = state * 1664525u + 1013904223u;
    return kMovedLow + kMovedSpan * static_cast<float>(state >> 8) / 16777216.0f;
}

// What one render of a stereo pair sounded like.
struct Summary {
    std::size_t frames = 0;
    std::uint64_t fingerprint = 0;
    std::vector<float> probes; // left and right at every kProbeSpacing-th frame, interleaved
    std::vector<float> levels; // left and right RMS of each of kSegments equal segments, interleaved
};

inline Summary summarise(const std::vector<float>& left, const std::vector<float>& right)
{
    Summary summary;
    summary.frames = left.size();
    summary.fingerprint = fingerprintOf(right, fingerprintOf(left));
    for (std::size_t i = 0; i < left.size(); i += kProbeSpacing) {
        summary.probes.push_back(left[i]);
        summary.probes.push_back(i < right.size() ? right[i] : 0.0f);
    }
    const std::size_t segment = left.size() / kSegments;
    for (std::size_t s = 0; s < kSegments && segment > 0; ++s)
        for (const std::vector<float>* channel : { &left, &right }) {
            double sum = 0.0;
            for (std::size_t i = s * segment; i < (s + 1) * segment && i < channel->size(); ++i)
                sum += static_cast<double>((*channel)[i]) * (*channel)[i];
            summary.levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(segment))));
        }
    return summary;
}

inline std::string hexFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

// "kind<TAB>frames<TAB>fingerprint<TAB>probes<TAB>levels", the lists separated by spaces.
inline std::string lineOf(const std::string& kind, const Summary& summary)
{
    char fingerprint[20];
    std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(summary.fingerprint));
    std::string line = kind + "\t" + std::to_string(summary.frames) + "\t" + fingerprint + "\t";
    for (std::size_t i = 0; i < summary.probes.size(); ++i)
        line += (i == 0 ? "" : " ") + hexFloat(summary.probes[i]);
    line += "\t";
    for (std::size_t i = 0; i < summary.levels.size(); ++i)
        line += (i == 0 ? "" : " ") + hexFloat(summary.levels[i]);
    return line;
}

inline std::vector<float> floatsOf(const std::string& text)
{
    std::vector<float> values;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        values.push_back(std::strtof(word.c_str(), nullptr));
    return values;
}

// The kinds of a stored file; `error` names the first line that cannot be read.
inline std::map<std::string, Summary> readFile(const std::filesystem::path& file, std::string& error)
{
    std::map<std::string, Summary> stored;
    std::ifstream in(file, std::ios::binary);
    if (!in.good()) {
        error = file.string() + " is missing";
        return stored;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        std::string field;
        while (std::getline(columns, field, '\t'))
            fields.push_back(field);
        if (fields.size() != 5) {
            error = file.string() + ":" + std::to_string(number) + " does not hold five columns";
            return {};
        }
        Summary summary;
        summary.frames = static_cast<std::size_t>(std::strtoull(fields[1].c_str(), nullptr, 10));
        summary.fingerprint = std::strtoull(fields[2].c_str(), nullptr, 16);
        summary.probes = floatsOf(fields[3]);
        summary.levels = floatsOf(fields[4]);
        stored[fields[0]] = summary;
    }
    return stored;
}

// Empty when `rendered` sounds as `stored` within kTolerance, else what differs first.
inline std::string difference(const Summary& stored, const Summary& rendered)
{
    if (stored.fingerprint == rendered.fingerprint && stored.frames == rendered.frames)
        return {};
    if (stored.frames != rendered.frames || stored.probes.size() != rendered.probes.size() ||
        stored.levels.size() != rendered.levels.size())
        return "rendered " + std::to_string(rendered.frames) + " frames, stored " + std::to_string(stored.frames);
    for (std::size_t i = 0; i < stored.probes.size(); ++i)
        if (!(std::fabs(stored.probes[i] - rendered.probes[i]) <= kTolerance))
            return std::string(i % 2 == 0 ? "left" : "right") + " sample " + std::to_string(i / 2 * kProbeSpacing) +
                   " is " + hexFloat(rendered.probes[i]) + ", stored " + hexFloat(stored.probes[i]);
    for (std::size_t i = 0; i < stored.levels.size(); ++i)
        if (!(std::fabs(stored.levels[i] - rendered.levels[i]) <= kTolerance))
            return std::string(i % 2 == 0 ? "left" : "right") + " RMS of segment " + std::to_string(i / 2) + " is " +
                   hexFloat(rendered.levels[i]) + ", stored " + hexFloat(stored.levels[i]);
    return {};
}

inline bool updating()
{
    const char* update = std::getenv(kUpdateVariable);
    return update != nullptr && std::string(update) == "1";
}

// Checks every rendered kind against `file`, or rewrites the file (with `header`, each line
// given a "# ") when updating. A rendered kind the file lacks fails, and so does a stored kind
// that no longer renders.
inline void expectAsStored(const std::filesystem::path& file, const std::map<std::string, Summary>& rendered,
                           const std::string& header)
{
    if (updating()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::istringstream lines(header);
        std::string line;
        while (std::getline(lines, line))
            out << "#" << (line.empty() ? "" : " ") << line << "\n";
        for (const auto& [kind, summary] : rendered)
            out << lineOf(kind, summary) << "\n";
        ASSERT_TRUE(out.good()) << "could not write " << file;
        GTEST_SKIP() << "wrote " << rendered.size() << " stored renders to " << file;
    }
    std::string error;
    const std::map<std::string, Summary> stored = readFile(file, error);
    ASSERT_TRUE(error.empty()) << error << "; set " << kUpdateVariable << "=1 to write it";
    for (const auto& [kind, summary] : rendered) {
        const auto found = stored.find(kind);
        if (found == stored.end()) {
            ADD_FAILURE() << kind << " has no stored render in " << file << ": set " << kUpdateVariable
                          << "=1 and run this test to store one";
            continue;
        }
        const std::string differs = difference(found->second, summary);
        EXPECT_TRUE(differs.empty()) << kind << " sounds other than its stored render: " << differs;
    }
    for (const auto& [kind, summary] : stored)
        EXPECT_NE(rendered.count(kind), 0u) << kind << " is stored in " << file << " but no longer rendered";
}

} // namespace StoredRenders
} // namespace Felu::Test
