#pragma once
// The process-wide table from sample metadata to its decoded sample. It holds weak
// references only, so an entry never keeps a sample alive. UI and loader threads;
// never the audio thread.

#include "engine/modules/sampler/SamplerMutex.h"
#include "framework/events/Registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class FileSystem;
class VorExpansion;

namespace Vor {

class InMemorySampleData;
class SampleMetaData;

class InMemorySampleDataRegistry
    : public Vudarar::Registry<std::weak_ptr<InMemorySampleData>, const SampleMetaData*,
                               std::map<const SampleMetaData*, std::weak_ptr<InMemorySampleData>>, SamplerMutex> {
public:
    using Ptr = std::shared_ptr<InMemorySampleData>;

    // The singleton, created on first use.
    static InMemorySampleDataRegistry& instance();

    // The live sample of `metaData`, else a new one: owner 0 decodes it now in this
    // thread; any other owner gets it not ready and queues a loader job (which holds
    // `fileSystem`). A not-ready entry is queued again for a background owner and
    // handed back undecoded to owner 0.
    Ptr getOrCreate(const SampleMetaData* metaData, std::shared_ptr<FileSystem> fileSystem, bool planar,
                    std::uint64_t owner);
    // A WAV (".wav", ".WAV") or FLAC (".flac", ".FLAC") file by path, decoded now and
    // interleaved; empty for any other extension or a file that gives no metadata.
    Ptr getForPath(const VorExpansion* expansion, const std::string& path);
    Ptr getForWavPath(const VorExpansion* expansion, const std::string& path);
    Ptr getForFlacPath(const VorExpansion* expansion, const std::string& path);

    // Lists `data` under its metadata unless a live entry is there; answers the listed sample.
    Ptr publish(const Ptr& data);
    // The live sample listed for `metaData`, or empty.
    Ptr findLive(const SampleMetaData* metaData) const;
    // Erases the entry of `metaData` only when it belongs to `data` (its destructor calls this).
    void forget(const SampleMetaData* metaData, const InMemorySampleData& data);

private:
    // Makes lookup-then-replace and lookup-then-erase one step each; taken before the base's mutex.
    mutable SamplerMutex publishMutex;
};

} // namespace Vor
