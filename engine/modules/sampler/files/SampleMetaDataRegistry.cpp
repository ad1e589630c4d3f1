#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"

#include "engine/modules/sampler/files/SampleMetaData.h"
#include "framework/threading/Executionner.h"

#include <set>

namespace Vor {

SampleMetaDataRegistry::SampleMetaDataRegistry() = default;

SampleMetaDataRegistry::~SampleMetaDataRegistry()
{
    clear();
}

SampleMetaDataRegistry& SampleMetaDataRegistry::instance()
{
    return *Vudarar::Executionner<SampleMetaDataRegistry>::getInstance();
}

void SampleMetaDataRegistry::clearAll()
{
    instance().clear();
}

SampleMetaData* SampleMetaDataRegistry::find(const std::string& key) const
{
    const auto found = Registry::find(key);
    return found ? *found : nullptr;
}

bool SampleMetaDataRegistry::add(const std::string& key, SampleMetaData* record)
{
    if (record == nullptr)
        return false;
    std::lock_guard<SamplerMutex> guard(asideMutex);
    if (Registry::add(key, record)) {
        releaseAside(record);
        return true;
    }
    bool listed = false;
    forEach([&](const std::string&, SampleMetaData* value) { listed = listed || value == record; });
    if (!listed) {
        releaseAside(record);
        keepAside(key, record);
    }
    return false;
}

bool SampleMetaDataRegistry::removeRecord(SampleMetaData* record)
{
    std::lock_guard<SamplerMutex> guard(asideMutex);
    std::string key;
    if (!removeValue(record, &key))
        return false;
    bool stillListed = false;
    forEach([&](const std::string&, SampleMetaData* value) { stillListed = stillListed || value == record; });
    if (!stillListed)
        keepAside(key, record);
    return true;
}

void SampleMetaDataRegistry::keepUnlisted(const std::string& key, SampleMetaData* record)
{
    if (record == nullptr)
        return;
    std::lock_guard<SamplerMutex> guard(asideMutex);
    releaseAside(record);
    keepAside(key, record);
}

SampleMetaData* SampleMetaDataRegistry::findUnlisted(const std::string& key) const
{
    std::lock_guard<SamplerMutex> guard(asideMutex);
    const auto found = aside.find(key);
    return found != aside.end() ? found->second.get() : nullptr;
}

void SampleMetaDataRegistry::clear()
{
    std::map<std::string, SampleMetaData*> listed;
    std::multimap<std::string, std::unique_ptr<SampleMetaData>> unlisted;
    {
        std::lock_guard<SamplerMutex> guard(asideMutex);
        listed = takeEntries();
        unlisted.swap(aside);
    }
    // Deleted outside the locks, each record once even when listed under two keys.
    std::set<SampleMetaData*> doomed;
    for (const auto& entry : listed)
        if (entry.second != nullptr)
            doomed.insert(entry.second);
    for (auto* record : doomed)
        delete record;
    unlisted.clear();
}

void SampleMetaDataRegistry::keepAside(const std::string& key, SampleMetaData* record)
{
    aside.emplace(key, std::unique_ptr<SampleMetaData>(record));
}

void SampleMetaDataRegistry::releaseAside(SampleMetaData* record)
{
    for (auto entry = aside.begin(); entry != aside.end(); ++entry) {
        if (entry->second.get() == record) {
            static_cast<void>(entry->second.release());
            aside.erase(entry);
            return;
        }
    }
}

} // namespace Vor
