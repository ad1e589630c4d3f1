#pragma once
// A sample map read from SFZ text: group and region records become zones whose samples
// are loaded through the content cache from the map's folder. Built by the cache on its
// loading thread; read-only once shared.

#include "dsp/content/SampleMap.h"
#include "dsp/content/SampleZoneList.h"

#include <cstdint>
#include <string>

namespace Ysk::Z5M {

class SampleMapSFZ : public SampleMap {
public:
    static constexpr int kDefaultHighValue = 127;
    static constexpr int kDefaultKeyCenter = 60;
    static constexpr float kDefaultKeyTrack = 100.0f;
    static constexpr float kCentsPerSemitone = 100.0f;
    static constexpr float kDecibelsPerDecade = 20.0f;

    // Takes `data` (size bytes of SFZ text, freed here); samples load through `loader`.
    SampleMapSFZ(const char* name, std::uint8_t* data, std::int64_t size, content* loader);

    SampleZone* getZone(int key, int velocity) override { return zones.getZone(key, velocity); }
    bool hasZones() const { return zones.hasZones(); }
    const SampleZoneList& getZones() const { return zones; }

    // "c4" is 60, "Bb2" 46, "a-1" 9; plain integers as written. Reads from *at up to end.
    static int readKey(const char** at, const char* end);
    static float readFloat(const char** at, const char* end);

private:
    struct Record {
        int lowKey = 0;
        int highKey = kDefaultHighValue;
        int lowVelocity = 0;
        int highVelocity = kDefaultHighValue;
        int keyCenter = kDefaultKeyCenter;
        int transpose = 0;
        float keyTrack = kDefaultKeyTrack;
        float tune = 0.0f;
        float volume = 0.0f;
        std::string sample;
        bool hasSample = false;
    };

    void read(const char* text, const char* end);
    // Reads the value of opcode `opcode` (its name with '=') from `at`; answers where scanning goes on.
    const char* readValue(Record& record, const std::string& opcode, const char* at, const char* end);
    void buildZone(const Record& record);

    SampleZoneList zones;
    content* loader = nullptr;
    std::string folder;
};

} // namespace Ysk::Z5M
