#pragma once
// The noise samples of the drum instrument: the kick's noise, three band sets of twelve band
// noises and seven percussion samples, loaded from one folder through the patch's content cache
// on a non-audio thread. Each reader's span is the smaller of its fixed length and the file's
// frames; a file that is not 16-bit, mono or stereo, counts as missing (a mono file plays the
// same on both sides), and the first missing file leaves the set incomplete (its sections stay
// silent).

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class Sample;
class content;
class Z5ContentQueue;

struct DrumNoiseSet {
    static constexpr int kBandSets = 3;
    static constexpr int kBands = 12;
    static constexpr int kPercussion = 7;
    // The band sets' fixed spans (frames) and the K9 noise's.
    static constexpr std::int32_t kBandSetFrames[kBandSets] = {88200, 45061, 56623};
    static constexpr std::int32_t kK9NoiseFrames = 88200;

    struct Data {
        const std::int16_t* samples = nullptr;
        std::int32_t frames = 0;
        std::uint8_t stereo = 0;
    };

    Sample* items[1 + kBandSets * kBands + kPercussion] = {};
    Data kick;
    Data bands[kBandSets][kBands];
    Data percussion[kPercussion];
    // Frames each band set's readers use (its fixed span held to its shortest file).
    std::int32_t bandFrames[kBandSets] = {};
    bool complete = false;
    // The last audio block (its start count) that played from the set or held it for new hits.
    std::atomic<std::uint32_t> lastUsedBlock{0};

    // Loads the 44 files from `folder` (ending in '/') in order; the first failure stops.
    void load(content* cache, const char* folder);
    // Hands every held item to the queue (the caller releases them there) and empties the set.
    void release(Z5ContentQueue& queue);
};

} // namespace Ysk::Z5M
