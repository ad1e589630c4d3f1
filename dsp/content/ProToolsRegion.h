#pragma once
// A sample mixed from a text description of audio regions (a rate and a name, then one
// line per region file: destination, source start and source end in frames, a tab and the
// file's path). Built by the content cache on its loading thread; read-only once shared.

#include "dsp/content/Sample.h"

#include <cstdint>
#include <string>

namespace Ysk::Z5M {

class ProToolsRegion : public Sample {
public:
    static constexpr unsigned char kDescriptionMark = 0x01;
    static constexpr int kLowestRate = 40000;
    static constexpr std::int64_t kLongestSeconds = 1000;
    static constexpr int kWholeFileLimitMB = 5;
    static constexpr int kRawShortBits = 16;
    static constexpr int kRawLongBits = 24;
    // A headerless file shorter than this many bytes per source frame holds 16-bit values.
    static constexpr std::int64_t kRawWideBytesPerFrame = 3;

    // Reads and mixes the description; an unusable one leaves the region without frames.
    explicit ProToolsRegion(const char* description);

    // The name on the description's first line, or empty.
    const std::string& getRegionName() const { return regionName; }

    // Adds frames [sourceStart, sourceEnd) of the file at `path` into out[i × stride]: 16-bit,
    // 24-bit or float data of an audio file, or headerless 16- or 24-bit data. Nothing for a file
    // that does not open, no frames, no bytes at sourceStart, or an audio file of another layout
    // (logged).
    static void renderRegionFile(const char* path, std::int32_t sourceStart, std::int32_t sourceEnd, float* out, int stride);

private:
    std::string regionName;
};

} // namespace Ysk::Z5M
