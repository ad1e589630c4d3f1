#pragma once
// Loads one byte string as an audio file every way the library does: memory mode,
// streaming mode and the reader that only records where the data lies. The
// shared entry of the reader's mutation test. Test threads only.

#include "dsp/content/SampleFile.h"
#include "tests/support/MemoryZ5File.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Felu::Test {

inline void loadAllWays(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    constexpr int kLimits[] = { 5, 0 };
    for (int limitMB : kLimits) {
        MemoryZ5File file(bytes);
        Ysk::Z5M::SampleFile reader;
        auto* sample = new Ysk::Z5M::Sample("fuzz", nullptr, 0, nullptr);
        reader.load(sample, &file, limitMB, 0, true, 0.0f);
        sample->release();
    }
    MemoryZ5File file(bytes);
    Ysk::Z5M::SampleFileReadDataLater later;
    auto* sample = new Ysk::Z5M::Sample("fuzz", nullptr, 0, nullptr);
    later.load(sample, &file, 5, 0, true, 0.0f);
    sample->release();
}

} // namespace Felu::Test
