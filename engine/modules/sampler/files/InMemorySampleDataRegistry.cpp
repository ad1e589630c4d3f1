/*
 * Looks up the decoded sample for a metadata record and creates it when no live one is listed. A
 * request by path first turns the file into metadata, then joins the common route in getOrCreate:
 * findLive, construct, publish. Because the table holds weak references, each lookup has to lock
 * its entry and treat an expired one as missing. publish and forget take publishMutex around their
 * lookup and change, since a sample's destructor can run on one thread while another thread lists
 * a replacement for the same metadata.
 */
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "framework/threading/Executionner.h"

#include <utility>

namespace Vor {

namespace {
namespace InMemorySampleDataRegistryHelpers {
bool endsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace InMemorySampleDataRegistryHelpers

} // namespace

InMemorySampleDataRegistry& InMemorySampleDataRegistry::instance()
{
    return *Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance();
}

InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::findLive(const SampleMetaData* metaData) const
{
    const auto entry = find(metaData);
    return entry ? entry->lock() : nullptr;
}

// Two threads can both miss in getOrCreate and each build a sample. The lookup is repeated here
// under the lock, so the second one gets the first one's sample back and its own is never listed.
InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::publish(const Ptr& data)
{
    Ptr listed;
    {
        std::lock_guard<SamplerMutex> guard(publishMutex);
        listed = findLive(data->getMetaData());
        if (listed == nullptr) {
            // An expired entry belongs to a sample being destroyed: it counts as absent.
            remove(data->getMetaData());
            add(data->getMetaData(), std::weak_ptr<InMemorySampleData>(data));
            listed = data;
        }
    }
    return listed;
}

void InMemorySampleDataRegistry::forget(const SampleMetaData* metaData, const InMemorySampleData& data)
{
    std::lock_guard<SamplerMutex> guard(publishMutex);
    // By the time the destructor calls this, the entry may already have been replaced by a newer
    // sample of the same metadata. The identity test leaves that newer entry in place.
    const auto entry = find(metaData);
    if (entry && data.isSelf(*entry))
        remove(metaData);
}

InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::getOrCreate(const SampleMetaData* metaData,
                                                                        std::shared_ptr<FileSystem> fileSystem,
                                                                        bool planar, std::uint64_t owner)
{
    if (metaData == nullptr)
        return nullptr;
    Ptr result = findLive(metaData);
    if (result == nullptr) {
        // Owner 0 has the constructor decode in this thread, so the file system is needed only as
        // a raw pointer there; it is moved into the loader job afterwards.
        const bool deferred = owner != 0;
        Ptr created = InMemorySampleData::wrap(new InMemorySampleData(metaData, fileSystem.get(), planar, deferred));
        result = publish(created);
        // When another thread listed one first, `created` is dropped here, outside every lock.
    }
    if (owner != 0 && !result->isReady())
        SampleLoaderThread::instance().postLoad(result, std::move(fileSystem), planar, owner);
    return result;
}

InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::getForPath(const VorExpansion* expansion,
                                                                       const std::string& path)
{
    using namespace InMemorySampleDataRegistryHelpers;
    // The match is exact, so a mixed-case name such as "kick.Wav" fits neither pair and yields
    // null.
    if (endsWith(path, ".wav") || endsWith(path, ".WAV"))
        return getForWavPath(expansion, path);
    if (endsWith(path, ".flac") || endsWith(path, ".FLAC"))
        return getForFlacPath(expansion, path);
    return nullptr;
}

InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::getForWavPath(const VorExpansion* expansion,
                                                                          const std::string& path)
{
    // Metadata that could not be made arrives as null, and getOrCreate turns it into an empty
    // result.
    return getOrCreate(SampleMetaData::getMetadataFromWavFile(expansion, path, false), nullptr, false, 0);
}

InMemorySampleDataRegistry::Ptr InMemorySampleDataRegistry::getForFlacPath(const VorExpansion* expansion,
                                                                           const std::string& path)
{
    return getOrCreate(SampleMetaData::getMetadataFromFlacFile(expansion, path), nullptr, false, 0);
}

} // namespace Vor
