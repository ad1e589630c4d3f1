#pragma once
// The library's shared content cache: loads each file once (samples, sample maps, tuning
// tables, raw bytes) and hands out shared items, keeping released ones for a few sweeps.
// One non-audio thread owns it (load, idle, rename, state, destruction); other threads only
// release items, count a release of a listed item's last reference, or queue releases.

#include "dsp/content/Z5ContentQueue.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class ByteBuffer;
class Sample;
class Z5ContentItem;
class Z5PathHandler;

// Told of every load, unload and failure of a cache; called on the cache's thread.
class ContentListener {
public:
    virtual ~ContentListener() = default;
    virtual void notify(int kind, const char* name) = 0;
};

class content {
public:
    // Kinds a listener is told.
    static constexpr int kLoaded = 0;     // loaded, or a preview-loaded item requested for real
    static constexpr int kUnloaded = 1;   // unloaded, or its name is being replaced
    static constexpr int kOpenFailed = 2; // the file did not open
    static constexpr int kReadFailed = 3; // found, but not readable as audio
    static constexpr int kDestroyed = 4;  // the cache is going (name null)

    static constexpr int kNameCapacity = 1024;
    static constexpr int kWholeFileLimitMB = 5;
    static constexpr float kPreviewSeconds = 20.0f;
    static constexpr std::int64_t kMaxPlainFileBytes = 10'000'000;
    // An item whose count fell to this is unloaded by the next sweep and no longer found.
    static constexpr std::int32_t kUnloadCount = -4;
    // Idle calls between two size reports.
    static constexpr std::uint32_t kIdleCallsPerReport = 50;
    static constexpr int kLifetimeLogLevel = 1;
    static constexpr int kExtensionLength = 4;
    static constexpr std::uint32_t kSampleRecordId = 0x73616D70; // 'samp'
    static constexpr std::uint32_t kSwapRecordId = 0x62696745;   // 'bigE'
    static constexpr std::uint32_t kEndRecordId = 0;
    static constexpr int kRecordHeaderWords = 2;
    static constexpr int kRegionPathCapacity = 1024;

    explicit content(bool allowFloatSamples = true);
    // Unloads every listed item whatever its count, then tells the listener (kDestroyed, null).
    ~content();
    content(const content&) = delete;
    content& operator=(const content&) = delete;

    // One reference for the caller, or null.
    Z5ContentItem* load(const char* name, bool addToCache, bool preview);
    // Drains the release queue, sweeps unreferenced items, now and then logs the size.
    void idle();
    // Renames every listed item called names[0] to names[1]; true when one was renamed.
    bool rename(const char* const names[2]);
    // Lists an item made elsewhere as load lists a new one (or leaves it unowned).
    Z5ContentItem* adopt(Z5ContentItem* item, bool addToCache, bool preview);
    // The referenced samples as tagged records, ended by a 0 id.
    void writeState(ByteBuffer& out) const;
    // Reads records from *cursor, never at or past `end`: loads the first sample named and
    // applies the records after it; stops at a second sample record (left at *cursor), the
    // end record, or a record that does not fit. The sample (one reference) or null.
    Sample* readState(const std::uint32_t** cursor, const std::uint32_t* end);
    // Mixes the regions a description names into a WAV file in the session folder and
    // treats it as a loaded sample named by that file; null when anything is missing.
    Z5ContentItem* renderProToolsRegions(const char* description, bool addToCache);

    void setListener(ContentListener* newListener) { listener = newListener; }
    void setAllowFloatSamples(bool allow) { allowFloatSamples = allow; }
    bool getAllowFloatSamples() const { return allowFloatSamples; }
    Z5PathHandler* getPathHandler() const { return pathHandler; }

    // Any thread: hands a reference over for release by idle; false when the queue is full.
    bool queueRelease(Z5ContentItem* item) { return releaseQueue.push(item); }
    // The same queue, for owners that move items over from their own queue.
    Z5ContentQueue& getReleaseQueue() { return releaseQueue; }

    // Called by Z5ContentItem::release when a listed item loses its last reference.
    void countRelease() { releaseCounter.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t getReleaseCount() const { return releaseCounter.load(std::memory_order_relaxed); }

    Z5ContentItem* firstItem() const { return items; }
    std::int64_t getTotalBytes() const { return totalBytes; }

private:
    Z5ContentItem* find(const char* name) const;
    Z5ContentItem* loadFile(const char* name, bool addToCache, bool preview);
    Z5ContentItem* makeFromBytes(const char* name, std::uint8_t* bytes, std::int64_t size);
    void list(Z5ContentItem* item, bool preview);
    void unload(Z5ContentItem* item, Z5ContentItem* previous);
    void sweep();
    void notify(int kind, const char* name);

    Z5PathHandler* pathHandler = nullptr;
    ContentListener* listener = nullptr;
    bool allowFloatSamples = true;
    Z5ContentItem* items = nullptr;
    std::int64_t totalBytes = 0;
    std::int64_t reportedBytes = 0;
    std::atomic<std::uint32_t> releaseCounter { 0 };
    std::uint32_t sweptCounter = 0;
    std::uint32_t idleTicks = 0;
    bool readingMap = false;
    Z5ContentQueue releaseQueue;
};

} // namespace Ysk::Z5M
