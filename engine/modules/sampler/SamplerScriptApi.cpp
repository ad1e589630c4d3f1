/*
 * Binds the sampler engine and its regions to Duktape scripts through small free functions
 * registered as properties and methods. For a context, registerScriptClass has to run first: it
 * places a RegionStore in the context's heap, then registers the region class and the engine
 * class. Calls that take an index look the region up again each time in the current multisample.
 * getRegion and addRegion instead return a ScriptRegion, whose push puts the shared pointer in the
 * store before the script gets the raw one. The list of live stores is shared by all contexts and
 * has no lock.
 */
#include "engine/modules/sampler/SamplerScriptApi.h"

#include "engine/content/VorProject.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerEngine.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Sampler::ScriptApi {
namespace {

namespace Script = Vudarar::Script;

// The regions handed to one context; owned by the context's heap, so it ends with it.
struct RegionStore final : Script::FunctionRecord {
    explicit RegionStore(duk_context* context);
    ~RegionStore() override;
    RegionStore(const RegionStore&) = delete;
    RegionStore& operator=(const RegionStore&) = delete;

    // Only compared with the context being looked up; nothing here calls through it.
    duk_context* ctx;
    // Holds a region once however often it is handed out, and only grows until the store is
    // destroyed.
    std::vector<std::shared_ptr<Vor::Region>> regions;
};

// Every live store (UI thread only).
std::vector<RegionStore*>& liveStores()
{
    // Built on first use, so it exists before the first store lists itself.
    static std::vector<RegionStore*> stores;
    return stores;
}

// The store is listed by its address, so a copied or moved store would be missing from the list;
// the deleted copy operations rule that out.
RegionStore::RegionStore(duk_context* context) : ctx(context) { liveStores().push_back(this); }

RegionStore::~RegionStore()
{
    auto& stores = liveStores();
    // A destroyed store must leave the list, or storeOf could return a dangling pointer, even for
    // a new context that happens to get the same address.
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
}

RegionStore* storeOf(duk_context* ctx)
{
    for (RegionStore* store : liveStores())
        if (store->ctx == ctx)
            return store;
    return nullptr;
}

} // namespace
} // namespace Sampler::ScriptApi

// A region handed to a script: kept in the context's store, pushed as a native region.
struct ScriptRegion {
    // May be null, which the script receives as null.
    std::shared_ptr<Vor::Region> region;
};

namespace Vudarar::Script::detail {
// Tells the binding layer how to turn a ScriptRegion result into a script value. It has to stand
// before the registrations of getRegion and addRegion, whose templates use it.
template <>
struct Value<ScriptRegion> {
    static constexpr bool kNative = false;
    // Raises a duktape error on failure: call only inside a protected call.
    static void push(duk_context* ctx, const ScriptRegion& value)
    {
        Sampler::ScriptApi::RegionStore* store = Sampler::ScriptApi::storeOf(ctx);
        // Without a store nothing would keep the region alive behind the raw pointer, so the
        // script gets null instead.
        if (value.region == nullptr || store == nullptr) {
            duk_push_null(ctx);
            return;
        }
        // The store takes its share before the pointer is pushed, so no script object is made for
        // a region that the store does not hold.
        if (std::find(store->regions.begin(), store->regions.end(), value.region) == store->regions.end())
            store->regions.push_back(value.region);
        Value<Vor::Region*>::push(ctx, value.region.get());
    }
};
} // namespace Vudarar::Script::detail

namespace Sampler::ScriptApi {
namespace {

// The region at `index` of the current list, or null for an index past it.
std::shared_ptr<Vor::Region> regionOf(Engine* sampler, std::int32_t index)
{
    Vor::MultiSample* current = sampler->getMultiSample();
    if (current == nullptr || index < 0)
        return nullptr;
    const auto& regions = current->getRegions();
    const auto position = static_cast<std::size_t>(index);
    // Returning a shared pointer keeps the region alive for the caller even if the list changes.
    // With three regions, index 2 gives the last one and index 3 gives null.
    return position < regions.size() ? regions[position] : nullptr;
}

std::string getMultisample(Engine* sampler)
{
    Vor::MultiSample* current = sampler->getMultiSample();
    // Scripts see the file name without folder or extension: "Maps/Piano.xml" reads as "Piano".
    // Without a multisample the result is an empty string.
    return current != nullptr ? std::filesystem::path(current->getPath()).stem().string() : std::string();
}

void setMultisample(Engine* sampler, std::string name)
{
    VorProject* project = sampler->getProject();
    // A name that belongs to no expansion, or a sampler without a project, leaves the current
    // multisample as it is and raises no error.
    VorExpansion* expansion = project != nullptr ? project->getExpansionFromPath(name) : nullptr;
    if (expansion != nullptr)
        sampler->loadMultisample(expansion, name);
}

std::int32_t getNumRegions(Engine* sampler)
{
    Vor::MultiSample* current = sampler->getMultiSample();
    return current != nullptr ? static_cast<std::int32_t>(current->getRegions().size()) : 0;
}

bool getBaseKeyMode(Engine* sampler) { return sampler->isPlayAtBaseKey(); }
void setBaseKeyMode(Engine* sampler, bool on) { sampler->setPlayAtBaseKey(on); }

// The play range of the region at `index`; empty for no region or no sample.
std::pair<std::int32_t, std::int32_t> playRangeOf(Engine* sampler, std::int32_t index)
{
    const auto region = regionOf(sampler, index);
    // Stays at 0, 0 for a bad index, so both range getters answer 0 where getRegion would throw.
    std::pair<std::int32_t, std::int32_t> range { 0, 0 };
    if (region != nullptr && region->getMetaData() != nullptr)
        region->getPlayRange(region->getMetaData(), range.first, range.second);
    return range;
}

std::int32_t getSampleStart(Engine* sampler, std::int32_t index) { return playRangeOf(sampler, index).first; }
std::int32_t getSampleEnd(Engine* sampler, std::int32_t index) { return playRangeOf(sampler, index).second; }

// Moves one end of a region's play range: a slice index for sliced samples, else a frame;
// a region whose loaded data went stale loads again (a streaming one gets a new head).
void setRangeEnd(Engine* sampler, std::int32_t index, std::int32_t frame, bool start)
{
    const auto region = regionOf(sampler, index);
    // Without metadata it is unknown whether the value means a slice or a frame, so the call does
    // nothing.
    const Vor::SampleMetaData* record = region != nullptr ? region->getMetaData() : nullptr;
    if (record == nullptr)
        return;
    if (record->useSlicedLoops) {
        std::int64_t position = frame;
        // The result is a slice index, not a frame. The two ends pass opposite flags, and the
        // chosen end alone is overwritten.
        const int slice = record->snapToSlicePoint(position, !start);
        (start ? region->sliceStart : region->sliceEnd) = slice;
        region->modified = true;
    } else if (start) {
        region->setSampleStart(frame);
    } else {
        region->setSampleEnd(frame);
    }
    // Tested after the move, so a reload made necessary by the new position happens within the
    // same call.
    if (region->needsLoad)
        region->loadSample(sampler->getProject(), sampler->getLoaderOwner(), !sampler->isStreaming());
}

void setSampleStart(Engine* sampler, std::int32_t index, std::int32_t frame) { setRangeEnd(sampler, index, frame, true); }
void setSampleEnd(Engine* sampler, std::int32_t index, std::int32_t frame) { setRangeEnd(sampler, index, frame, false); }

ScriptRegion getRegion(Engine* sampler, std::int32_t index)
{
    auto region = regionOf(sampler, index);
    // Negative indices and a sampler without a multisample end here too, since regionOf answers
    // null for them as well.
    if (region == nullptr)
        throw std::out_of_range("Region index " + std::to_string(index) + " out of range");
    return { std::move(region) };
}

ScriptRegion addRegion(Engine* sampler)
{
    Vor::MultiSample* current = sampler->getMultiSample();
    if (current == nullptr)
        return {};
    current->addRegion(Vor::Region(), sampler->getLoaderOwner(), !sampler->isStreaming());
    // Read after the add, because the last entry is taken to be the new region.
    const auto& regions = current->getRegions();
    return { regions.empty() ? nullptr : regions.back() };
}

void audition(Engine* sampler, std::int32_t index)
{
    // A negative index must not reach the cast, which would turn -1 into the largest possible
    // position.
    if (index >= 0)
        sampler->auditionRegion(static_cast<std::size_t>(index));
}

std::string getSample(Vor::Region* region) { return region->getSamplePath(); }
bool getReverse(Vor::Region* region) { return region->isReversed(); }
void setReverse(Vor::Region* region, bool reversed)
{
    region->setReverse(reversed);
    region->modified = true;
}

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    // Registering the same context again keeps its first store and the regions in it. The heap
    // owns the store, and the constructor has already listed it for storeOf.
    if (storeOf(ctx) == nullptr)
        Script::detail::requireHeap(ctx).keep(std::make_unique<RegionStore>(ctx));
    Script::registerClass<Vor::Region>(ctx);
    Script::registerProperty<Vor::Region>(ctx, "sample", &getSample);
    Script::registerProperty<Vor::Region>(ctx, "reverse", &getReverse, &setReverse);

    Script::setBaseClass<Engine, VorOsc>(ctx);
    Script::registerProperty<Engine>(ctx, "multisample", &getMultisample, &setMultisample);
    Script::registerProperty<Engine>(ctx, "numRegions", &getNumRegions);
    Script::registerProperty<Engine>(ctx, "baseKeyMode", &getBaseKeyMode, &setBaseKeyMode);
    Script::registerMethod<Engine>(ctx, "getSampleStart", &getSampleStart);
    Script::registerMethod<Engine>(ctx, "getSampleEnd", &getSampleEnd);
    Script::registerMethod<Engine>(ctx, "setSampleStart", &setSampleStart);
    Script::registerMethod<Engine>(ctx, "setSampleEnd", &setSampleEnd);
    Script::registerMethod<Engine>(ctx, "getRegion", &getRegion);
    Script::registerMethod<Engine>(ctx, "addRegion", &addRegion);
    Script::registerMethod<Engine>(ctx, "audition", &audition);
}

bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    // The cast also gives null for a null module, so that case returns false with nothing pushed
    // on the stack.
    auto* sampler = dynamic_cast<Engine*>(module);
    if (sampler == nullptr)
        return false;
    Script::push(ctx, sampler);
    return true;
}

std::size_t keptRegionCount(duk_context* ctx)
{
    RegionStore* store = storeOf(ctx);
    return store != nullptr ? store->regions.size() : 0;
}

} // namespace Sampler::ScriptApi
