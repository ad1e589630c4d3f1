#pragma once
// Program files holding "HaPa" data for the library's sample-map tests: a zone record
// ("HaSm") with its fields at the places of its version, and the file around the records.
// Test threads only.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Felu::Test {

struct ProgramZone {
    std::uint32_t version = 0x1000;
    std::string path = "sample.wav";
    double gain = 0.5;
    std::int8_t rootKey = 64;
    std::uint32_t switchWord = 0;
    std::int32_t octave = 6;
    std::int32_t note = 2;
    float fine = 0.25f;
    std::uint8_t lowKey = 36;
    std::uint8_t highKey = 48;
    std::uint8_t lowVelocity = 10;
    std::uint8_t highVelocity = 100;
};

inline std::string programBe32(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFFu);
    return out;
}

inline void programPut(std::string& body, std::size_t at, const std::string& bytes) { body.replace(at, bytes.size(), bytes); }

inline std::string programChunk(const std::string& id, const std::string& body, long long declaredLength = -1)
{
    const auto length = static_cast<std::uint32_t>(declaredLength >= 0 ? declaredLength : static_cast<long long>(body.size()));
    return id + programBe32(length) + body;
}

// The body of a zone record, cut to `keepBytes` when that is not negative.
inline std::string programZoneBody(const ProgramZone& zone, long long keepBytes = -1)
{
    std::string body = programBe32(zone.version) + std::string(4, '\0') + zone.path + '\0' + "second" + '\0';
    const std::size_t base = body.size();
    const bool newer = zone.version >= 0x100F;
    const std::size_t length = base + (newer ? 1400 : 776); // the older layout ends with its last field
    body.resize(length, '\0');
    struct Places {
        std::size_t gain, rootKey, switchWord, octave, note, fine;
    };
    const Places places = newer ? Places { 0, 39, 52, 40, 44, 48 } : Places { 584, 715, 764, 700, 772, 616 };
    std::uint64_t gainBits = 0;
    std::memcpy(&gainBits, &zone.gain, sizeof gainBits);
    programPut(body, base + places.gain, programBe32(static_cast<std::uint32_t>(gainBits >> 32)) + programBe32(static_cast<std::uint32_t>(gainBits)));
    body[base + places.rootKey] = static_cast<char>(zone.rootKey);
    programPut(body, base + places.switchWord, programBe32(zone.switchWord));
    programPut(body, base + places.octave, programBe32(static_cast<std::uint32_t>(zone.octave)));
    programPut(body, base + places.note, programBe32(static_cast<std::uint32_t>(zone.note)));
    std::uint32_t fineBits = 0;
    std::memcpy(&fineBits, &zone.fine, sizeof fineBits);
    programPut(body, base + places.fine, programBe32(fineBits));
    const std::size_t rangeBase = newer ? length - 1312 + 1157 : base + 687;
    const std::uint8_t ranges[4] = { zone.lowKey, zone.highKey, zone.lowVelocity, zone.highVelocity };
    for (std::size_t i = 0; i < 4; ++i)
        body[rangeBase + 4 * i] = static_cast<char>(ranges[i]);
    if (keepBytes >= 0)
        body.resize(static_cast<std::size_t>(keepBytes));
    return body;
}

inline std::string programZoneChunk(const ProgramZone& zone) { return programChunk("HaSm", programZoneBody(zone)); }

// 60 bytes, "HaPa", a 4-byte header, the chunks, then 1000 bytes of filler the walk stops before.
inline std::string programFile(const std::vector<std::string>& chunks)
{
    std::string file(60, '\0');
    file += "HaPa" + programBe32(4) + std::string(4, '\0');
    for (const auto& chunk : chunks)
        file += chunk;
    file += programChunk("fill", std::string(1000, '\0'));
    return file;
}

} // namespace Felu::Test
