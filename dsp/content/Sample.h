#pragma once
// The library's in-memory audio file: a sample map of one zone (itself over the
// whole keyboard) with its frames, format, loop, tuning, tempo, transients and
// metadata records. Filled once by the reader and converted by its loader before
// it is shared; read-only afterwards.

#include "dsp/content/SampleMap.h"

#include <cstdint>

namespace Ysk::Z5M {

class Sample : public SampleMap {
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr std::int32_t kDefaultRootKey = 60;
    static constexpr std::uint32_t kTempoId = 0x42337461; // 'B3ta'
    static constexpr std::int8_t kInt16Bits = 16;
    static constexpr std::int8_t kInt24Bits = 24;
    static constexpr std::int8_t kFloatBits = 32;

    // A record attached to a sample, found by its four-character id; each record
    // owns the next one of the list.
    class Metadata {
    public:
        explicit Metadata(std::uint32_t recordId) : id(recordId) {}
        virtual ~Metadata();
        Metadata(const Metadata&) = delete;
        Metadata& operator=(const Metadata&) = delete;

        // The bytes to store for this record, its id and size; none here.
        virtual const void* getData(std::uint32_t* idOut, std::uint32_t* sizeOut);

        std::uint32_t id = 0;
        Metadata* next = nullptr;
    };

    struct Transient {
        std::int32_t frame = 0;
        float beat = 0.0f; // position in quarter-note beats
    };

    Sample(const char* name, void* data, std::uint32_t size, content* owner);
    ~Sample() override;

    // Its own zone, whatever the key and velocity.
    SampleZone* getZone(int key, int velocity) override;

    Metadata* findMetadata(std::uint32_t id) const;
    // Applies a stored record: 'B3ta' gives a tempo to a sample without one; 'PitA' attaches a
    // pitch track at the head of the list unless one is there or the track does not fit the
    // sample; other ids are ignored.
    void setMetadata(std::uint32_t id, int size, const void* recordData, bool swap);
    // Replaces *text (array new) by "16 bit, 2 channel, 44100 Hz, 60.0 sec (882000 frames)",
    // with ", 120.0 bpm" when the tempo is known.
    void describe(char** text) const;

    // 16-bit and packed 24-bit data become floats with room for one more frame.
    void convertToFloat();
    // Stereo floats become (L + R) × 0.5; true for mono, false for other data.
    bool mixToMono();
    // Linear interpolation to `newRate` (float data only).
    void resample(float newRate);
    // Cuts float data longer than maxSeconds, fading out over its last fadeSeconds.
    void truncate(float maxSeconds, float fadeSeconds);

    const float* floatData() const { return static_cast<const float*>(data); }

    float sampleRate = kDefaultSampleRate;
    std::int32_t numChannels = 0;
    std::int32_t numFrames = 0;
    // 16: host-order 16-bit integers; 32: floats; while read also 8, 24 (packed,
    // big-endian) or 64; negative for little-endian data in a big-endian container.
    std::int8_t bits = 0;
    std::int8_t fileBits = 0;
    std::int32_t framesCut = 0;
    std::int32_t loopEnd = 0;
    std::int32_t loopLength = 0;
    float loopFraction = 0.0f;
    std::int32_t rootKey = kDefaultRootKey;
    float fineTune = 0.0f;
    float tempo = 0.0f;
    std::int32_t numTransients = 0;
    Transient* transients = nullptr; // numTransients + 1 entries, array new
    std::int32_t hasMinf = 0;
    std::uint8_t* libraryChunk = nullptr;
    Metadata* metadata = nullptr;
    SampleZone zone;

private:
    void replaceData(std::uint8_t* newData, std::int64_t newSize);
    std::int64_t valueCount() const;
};

} // namespace Ysk::Z5M
