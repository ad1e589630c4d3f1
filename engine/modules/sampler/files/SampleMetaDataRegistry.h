#pragma once
// The process-wide table from path to sample metadata record. It owns every record
// it hands out: listed ones in its map, the others (failed loads, lost races) in a
// side list that lookups do not search. UI and loader threads; never the audio thread.

#include "engine/modules/sampler/SamplerMutex.h"
#include "framework/events/Registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Vor {

class SampleMetaData;

class SampleMetaDataRegistry
    : public Vudarar::Registry<SampleMetaData*, std::string, std::map<std::string, SampleMetaData*>, SamplerMutex> {
public:
    SampleMetaDataRegistry();
    ~SampleMetaDataRegistry() override;

    // The singleton, created on first use.
    static SampleMetaDataRegistry& instance();
    // Gets or creates the singleton and clears it.
    static void clearAll();

    // The record listed under `key`, or null. Keys are compared unchanged.
    SampleMetaData* find(const std::string& key) const;
    // Hands `record` over for good: listed under `key` when the key is free (true),
    // else kept in the side list under `key` while the first record stays listed.
    bool add(const std::string& key, SampleMetaData* record);
    // Unlists the first entry, in key order, holding `record`; the record stays
    // owned, in the side list. False when it was not listed.
    bool removeRecord(SampleMetaData* record);
    // Takes `record` over without listing it (a record whose load failed).
    void keepUnlisted(const std::string& key, SampleMetaData* record);
    // A record kept aside under `key`, for a new load to reuse; null when none.
    SampleMetaData* findUnlisted(const std::string& key) const;
    // Deletes every record, listed or aside. Lookups meanwhile find nothing.
    void clear();

private:
    void keepAside(const std::string& key, SampleMetaData* record);
    void releaseAside(SampleMetaData* record);

    // Guards the side list; taken before the map's own mutex, never after it.
    mutable SamplerMutex asideMutex;
    std::multimap<std::string, std::unique_ptr<SampleMetaData>> aside;
};

} // namespace Vor
