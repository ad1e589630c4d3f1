#pragma once
// A set of samples spread over key and velocity ranges, held as shared content.
// Read by the library's sample-based instruments; read-only once shared.

#include "dsp/content/Z5ContentItem.h"

#include <cstdint>

namespace Ysk::Z5M {

class Sample;

// One zone of a map: which sample plays over which keys and velocities.
struct SampleZone {
    static constexpr std::int8_t kLowest = 0;
    static constexpr std::int8_t kHighest = 127;
    static constexpr std::int32_t kDefaultRootKey = 60;

    Sample* sample = nullptr;
    std::int32_t rootKey = kDefaultRootKey;
    float tune = 0.0f;
    float gain = 1.0f;
    float pan = 0.0f;
    std::int8_t lowKey = kLowest;
    std::int8_t highKey = kHighest;
    std::int8_t lowVelocity = kLowest;
    std::int8_t highVelocity = kHighest;
    SampleZone* next = nullptr;
};

class SampleMap : public Z5ContentItem {
public:
    using Z5ContentItem::Z5ContentItem;

    // The zone that plays `key` at `velocity`, or null.
    virtual SampleZone* getZone(int key, int velocity) = 0;
};

} // namespace Ysk::Z5M
