/*
 * Shares the decoded opening frames of samples, keyed by metadata address and start frame. The
 * table holds only weak references: callers own the heads, and a head's destructor takes its entry
 * out through `forget`. Files are read and surplus heads destroyed outside the lock, so the table
 * stays available meanwhile.
 */
#include "engine/modules/sampler/streaming/SamplePreloader.h"

#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "framework/threading/Executionner.h"

#include <algorithm>
#include <array>

namespace Vor {

SamplePreloader::PreloadedData::PreloadedData(SampleFile& file, const Key& key, ReadThrough readThrough) : key(key)
{
    const SampleMetaData* record = file.getMetaData();
    if (record == nullptr)
        return;
    channels = record->numChannels;
    if (channels == 0)
        return;

    const auto available = static_cast<std::uint32_t>(std::max<std::int32_t>(record->numFrames, 0));
    frames = std::min(available, kHeadFrames);
    // Starts as silence, so a failed seek or a short read leaves zeros rather than undefined
    // samples.
    data.assign(static_cast<std::size_t>(frames) * channels, 0.0f);
    const bool placed = file.seekFrame(static_cast<std::int64_t>(key.startFrame), FileSystem::kSeekStart);
    if (placed && frames != 0)
        file.readFrames(data.data(), frames);

    if (readThrough == ReadThrough::HeadOnly || !placed)
        return;
    // The rest of the stream is read and dropped, one scratch block at a time.
    std::array<float, kReadThroughBlockFloats> scratch {};
    const std::uint32_t blockFrames = std::max<std::uint32_t>(kReadThroughBlockFloats / channels, 1u);
    if (blockFrames * channels > kReadThroughBlockFloats)
        return; // more channels than one scratch block holds: nothing valid to read into
    // The first block that comes back short marks the end of the stream.
    while (file.readFrames(scratch.data(), blockFrames) == blockFrames) {
    }
}

SamplePreloader::PreloadedData::~PreloadedData()
{
    // This locks the table, so the last `Ptr` to a head must not be released by a thread holding
    // `lockTable`.
    SamplePreloader::instance().forget(*this);
}

void SamplePreloader::PreloadedData::Deleter::operator()(PreloadedData* head) const
{
    delete head;
}

SamplePreloader& SamplePreloader::instance()
{
    return *Vudarar::Executionner<SamplePreloader>::getInstance();
}

SamplePreloader::Key SamplePreloader::makeKey(const SampleMetaData* metaData, std::uint64_t startFrame)
{
    return Key { static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(metaData)), startFrame };
}

SamplePreloader::Ptr SamplePreloader::getPreloadedData(SampleFile& file, std::uint64_t startFrame)
{
    const Key key = makeKey(file.getMetaData(), startFrame);
    {
        std::lock_guard<SamplerMutex> lock(mutex);
        const auto found = heads.find(key);
        if (found != heads.end()) {
            // An entry can outlive its head briefly, between the last release and `forget`; the
            // lock then yields null and a new head is made.
            if (Ptr live = found->second.head.lock())
                return live;
        }
    }

    // Built without the lock because it reads the file. Two threads may both get here for one key;
    // the first to list its head wins.
    Ptr made(new PreloadedData(file, key), PreloadedData::Deleter {});
    Ptr listed;
    {
        std::lock_guard<SamplerMutex> lock(mutex);
        Entry& entry = heads[key];
        listed = entry.head.lock();
        if (!listed) {
            entry.head = made;
            entry.owner = made.get();
            return made;
        }
    }
    // Another thread listed a head meanwhile; ours is dropped outside the lock.
    return listed;
}

SamplePreloader::Ptr SamplePreloader::find(const SampleMetaData* metaData, std::uint64_t startFrame)
{
    // Never waits: an empty result can also mean that the table was busy, not that the head is
    // absent.
    std::unique_lock<SamplerMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return {};
    const auto found = heads.find(makeKey(metaData, startFrame));
    if (found == heads.end())
        return {};
    return found->second.head.lock();
}

std::size_t SamplePreloader::size() const
{
    std::lock_guard<SamplerMutex> lock(mutex);
    return heads.size();
}

bool SamplePreloader::contains(const Key& key) const
{
    std::lock_guard<SamplerMutex> lock(mutex);
    return heads.count(key) != 0;
}

std::unique_lock<SamplerMutex> SamplePreloader::lockTable()
{
    return std::unique_lock<SamplerMutex>(mutex);
}

void SamplePreloader::forget(const PreloadedData& head)
{
    std::lock_guard<SamplerMutex> lock(mutex);
    const auto found = heads.find(head.getKey());
    // Between the last release and this call another thread may have listed a new head under the
    // same key; comparing `owner` keeps that entry from being erased.
    if (found != heads.end() && found->second.owner == &head)
        heads.erase(found);
}

} // namespace Vor
