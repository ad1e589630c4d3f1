#pragma once
// A sample map read from a program file holding "HaPa" program data: each "HaSm" record
// becomes a zone whose sample is looked for below the map's folder by four path rules.
// Built by the content cache on its loading thread; read-only once shared. The rule that
// last found a sample is shared by every load in the process.

#include "dsp/content/SampleMap.h"
#include "dsp/content/SampleZoneList.h"

#include <cstdint>
#include <string>

namespace Ysk::Z5M {

class SampleMapHalion : public SampleMap {
public:
    static constexpr std::int64_t kProgramMarkOffset = 60; // "HaPa"
    static constexpr std::int64_t kHeaderLengthOffset = 64;
    static constexpr std::int64_t kFirstChunkOffset = 68; // plus the header's length
    static constexpr std::int64_t kChunkHeaderBytes = 8;
    // Chunks are read while they start this many bytes or more before the end of the file.
    static constexpr std::int64_t kTrailingBytes = 1000;
    static constexpr std::int64_t kPathOffset = 8;
    // The range bytes of newer records lie relative to this many bytes before the chunk's end.
    static constexpr std::int64_t kRangeBaseFromEnd = 1312;
    static constexpr std::uint32_t kNewLayoutVersion = 0x100F;
    static constexpr int kRootKeyTranspose = 5;
    static constexpr int kNumPathRules = 4;

    // Takes `data` (size bytes, freed here); samples load through `loader`.
    SampleMapHalion(const char* name, std::uint8_t* data, std::int64_t size, content* loader);

    SampleZone* getZone(int key, int velocity) override { return zones.getZone(key, velocity); }
    bool hasZones() const { return zones.hasZones(); }
    const SampleZoneList& getZones() const { return zones; }

    // The rule tried first for the next sample, process-wide.
    static int getFirstPathRule();
    static void setFirstPathRule(int rule);

private:
    void read(const std::uint8_t* bytes, std::int64_t size);
    void readZone(const std::uint8_t* bytes, std::int64_t data, std::int64_t length);
    Sample* findSample(const std::string& storedPath);

    SampleZoneList zones;
    content* loader = nullptr;
    std::string folder;
};

} // namespace Ysk::Z5M
