/*
 * Hosts one parallel effect chain per frequency band and makes the set behave as a single effect.
 * The chains are held twice: bandRack lists them for start, stop and forwarding, and bandGroups
 * finds them by band index. Calls to the module are passed on to the chains as well as to the
 * VorEffect base, in an order that matters where voices are created or destroyed. On the audio
 * side BandVoice cuts a block into pieces that fit the scratch buffer and runs each band's child
 * voice on its own channel pair.
 */
#include "engine/modules/effects/routing/BandGroupsEffect.h"

#include "engine/host/PluginEvents.h"
#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <vector>

namespace Vor {

// Keeps the pointer to the band list without copying it, so the list must outlive the effect and
// hold at least numBands entries. A count outside 0 to kMaxBands is clamped. The scratch size
// reads numBands, which therefore has to stay declared before scratch.
BandGroupsEffect::BandGroupsEffect(IVorInstrument* instrument, const std::string& uid, const Band* bandList,
                                   int count)
    : VorEffect(instrument, uid)
    , bands(bandList)
    , numBands(std::clamp(count, 0, kMaxBands))
    , bandRack(instrument, this)
    , scratch(kChannelsPerBand * numBands, 0)
{
    for (int b = 0; b < numBands; ++b) {
        auto* group = new ParallelEffectChain(instrument, uid + bands[b].uidSuffix);
        group->setParentModule(this);
        group->setInstanceName(bands[b].name);
        bandGroups[b] = group;
        // Only ParallelEffectChain objects enter the rack here; the cast in forEachBand relies on
        // that.
        bandRack.addPlugin(static_cast<VorEffect*>(group), false);
    }
}

BandGroupsEffect::~BandGroupsEffect()
{
    // The voices hold the groups' voices: they go first.
    replaceVoiceManager(nullptr);
    destroyBands();
}

// Empties the rack's list and the index array before destroying anything, so neither still points
// to a destroyed chain. A second call, as when the destructor follows unregisterFromOwner, finds
// an empty list.
void BandGroupsEffect::destroyBands()
{
    std::vector<VorEffect*> owned;
    bandRack.updatePluginList([&owned](EffectsStack::List* list) {
        owned = *list;
        list->clear();
    });
    std::fill(std::begin(bandGroups), std::end(bandGroups), nullptr);
    for (VorEffect* group : owned)
        group->destroy();
}

template <typename Function>
void BandGroupsEffect::forEachBand(Function&& function)
{
    bandRack.forEachPlugin([&function](VorEffect* group) { function(static_cast<ParallelEffectChain*>(group)); });
}

// Processing is suspended while voices and chains go away, and the voices go first because they
// hold the chains' voices. The base unregisters once the suspension has ended.
void BandGroupsEffect::unregisterFromOwner()
{
    {
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        replaceVoiceManager(nullptr);
        destroyBands();
    }
    VorEffect::unregisterFromOwner();
}

void BandGroupsEffect::start()
{
    // The scratch size set here is the longest piece render can handle at once.
    scratch.setBlockSize(std::max(static_cast<int>(getControlPeriod()), kMinScratchFrames));
    bandRack.startPlugins();
    VorEffect::start();
}

// Reverse of start: the module stops before its chains.
void BandGroupsEffect::stop()
{
    VorEffect::stop();
    bandRack.stopPlugins();
}

void BandGroupsEffect::setBlockSize(std::int32_t size)
{
    VorEffect::setBlockSize(size);
    forEachBand([size](ParallelEffectChain* group) { group->setBlockSize(size); });
}

// The chains change first, so whatever the base does on a rate change meets chains already at the
// new rate.
void BandGroupsEffect::setSampleRate(float rate)
{
    forEachBand([rate](ParallelEffectChain* group) { group->setSampleRate(rate); });
    VorEffect::setSampleRate(rate);
}

// The longest hold wins: own ring-out 4800 with chains at 12000 and 9600 gives 12000. One chain
// with a negative hold keeps the whole module awake.
std::int64_t BandGroupsEffect::getSilenceHoldFrames()
{
    // The band split's own filters ring out within the ring-out hold.
    std::int64_t hold = EffectSilenceSleep::ringOutFrames(static_cast<double>(getSampleRate()));
    for (int b = 0; b < numBands; ++b) {
        if (bandGroups[b] == nullptr)
            continue;
        const std::int64_t group = bandGroups[b]->getSilenceHoldFrames();
        if (group < 0)
            return EffectSilenceSleep::kNeverSleeps;
        hold = std::max(hold, group);
    }
    return hold;
}

// Bypassed chains are not advanced, whereas fallAsleep reaches them too.
void BandGroupsEffect::advanceAsleep(int start, int length)
{
    for (int b = 0; b < numBands; ++b)
        if (bandGroups[b] != nullptr && !bandGroups[b]->isBypassed())
            bandGroups[b]->advanceAsleep(start, length);
}

void BandGroupsEffect::fallAsleep()
{
    VorEffect::fallAsleep();
    for (int b = 0; b < numBands; ++b)
        if (bandGroups[b] != nullptr)
            bandGroups[b]->fallAsleep();
}

void BandGroupsEffect::processControlRate()
{
    forEachBand([](ParallelEffectChain* group) { group->processControlRate(); });
    VorEffect::processControlRate();
}

void BandGroupsEffect::assignProcessingLevel(int level)
{
    forEachBand([level](ParallelEffectChain* group) { group->assignProcessingLevel(level); });
    VorEffect::assignProcessingLevel(level);
}

void BandGroupsEffect::restartVoices(bool notifyHook, bool startGlobal)
{
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    // Both restarts pass false for the global voice, so that it is started once, at the end, when
    // all the chains have restarted.
    VorEffect::restartVoices(notifyHook, false);
    forEachBand([notifyHook](ParallelEffectChain* group) { group->restartVoices(notifyHook, false); });
    if (startGlobal)
        startGlobalVoice();
}

void BandGroupsEffect::startGlobalVoice()
{
    // The groups' shared voices exist before this module's voice takes them as children.
    forEachBand([](ParallelEffectChain* group) {
        // A chain at the per-voice level has no shared voice to start.
        if (group->getProcessingLevel() != kPerVoiceLevel)
            group->startGlobalVoice();
    });
    VorEffect::startGlobalVoice();
}

void BandGroupsEffect::stopAllVoices(bool immediately)
{
    VorEffect::stopAllVoices(immediately);
    forEachBand([immediately](ParallelEffectChain* group) { group->stopAllVoices(immediately); });
}

void BandGroupsEffect::setOwnerLayer(IVorLayer* layer)
{
    VorEffect::setOwnerLayer(layer);
    forEachBand([layer](ParallelEffectChain* group) { group->setOwnerLayer(layer); });
}

void BandGroupsEffect::setOwnerInstrument(IVorInstrument* instrument)
{
    forEachBand([instrument](ParallelEffectChain* group) { group->setOwnerInstrument(instrument); });
    VorEffect::setOwnerInstrument(instrument);
}

void BandGroupsEffect::setSealed(bool seal)
{
    VorEffect::setSealed(seal);
    forEachBand([seal](ParallelEffectChain* group) { group->setSealed(seal); });
}

void BandGroupsEffect::releaseUids()
{
    VorEffect::releaseUids();
    forEachBand([](ParallelEffectChain* group) { group->releaseUids(); });
}

void BandGroupsEffect::reclaimUids()
{
    VorEffect::reclaimUids();
    forEachBand([](ParallelEffectChain* group) { group->reclaimUids(); });
}

void BandGroupsEffect::refreshParameterValues(bool keepVoices)
{
    forEachBand([keepVoices](ParallelEffectChain* group) { group->refreshParameterValues(keepVoices); });
    VorEffect::refreshParameterValues(keepVoices);
}

void BandGroupsEffect::processMidiEvent(const unsigned char* bytes)
{
    forEachBand([bytes](ParallelEffectChain* group) { group->processMidiEvent(bytes); });
    VorEffect::processMidiEvent(bytes);
}

// ---- Program state

void BandGroupsEffect::getProgramState(picojson::value& object, bool forState)
{
    VorEffect::getProgramState(object, forState);
    // The member access below requires an object, so any other type is replaced by an empty one.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    auto& members = object.get<picojson::object>();
    for (int b = 0; b < numBands; ++b) {
        if (bandGroups[b] == nullptr)
            continue;
        picojson::value state(picojson::object {});
        bandGroups[b]->getState(state);
        members[bands[b].stateKey] = std::move(state);
    }
}

// A value that is not an object is refused before anything changes. Otherwise loading goes on
// after a failure, and the result is true only if every chain and the base succeeded.
bool BandGroupsEffect::setProgramStateFromJson(const picojson::value& stored, bool fromState)
{
    if (!stored.is<picojson::object>())
        return false;
    // Copied because updateUids edits the value and the caller's is const.
    picojson::value value = stored;
    if (!fromState)
        updateUids(value, std::string());

    bool loaded = true;
    {
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        // Fired before the chains load, so the uids announced are the ones they had until now.
        if (events != nullptr) {
            for (int b = 0; b < numBands; ++b) {
                if (bandGroups[b] != nullptr)
                    events->pluginRemoved.fire(bandGroups[b]->getUid());
            }
        }
        static const picojson::value kNull;
        for (int b = 0; b < numBands; ++b) {
            ParallelEffectChain* group = bandGroups[b];
            if (group == nullptr)
                continue;
            const picojson::value* member = Vudarar::jsonMember(value, bands[b].stateKey);
            // setState stands left of the && so that it still runs after an earlier band has
            // failed. A band without a stored member is given a null value.
            loaded = group->setState(member != nullptr ? *member : kNull) && loaded;
            // Parent, name, owner and level are set again after the load, so they match this
            // module whatever the stored state brought. A layer takes precedence over the
            // instrument as owner.
            group->setParentModule(this);
            group->setInstanceName(bands[b].name);
            if (ownerLayer != nullptr)
                group->setOwnerLayer(ownerLayer);
            else if (ownerInstrument != nullptr)
                group->setOwnerInstrument(ownerInstrument);
            group->assignProcessingLevel(getProcessingLevel());
        }
        loaded = VorEffect::setProgramStateFromJson(value, fromState) && loaded;
    }
    // Runs after the scope above has lifted its suspension.
    restartFromRoot();
    if (!fromState)
        refreshParameterValues(true);
    return loaded;
}

// ---- Voice

BandGroupsEffect::BandVoice::BandVoice(Vudarar::VoiceOwner* owner) : Base(owner)
{
    reserveChildLists(0, static_cast<std::size_t>(getOwnerEffect()->getNumBands()), 0);
}

// Matches by module rather than by list position, so the order of the child voices does not
// matter. Null when the band has no voice.
MacroVoiceBase::ChildVoice* BandGroupsEffect::BandVoice::bandVoice(int band) const
{
    const VorPlugin* group = getOwnerEffect()->getBand(band);
    for (ChildVoice* child : lists[kEffectList]) {
        if (child->getModule() == group)
            return child;
    }
    return nullptr;
}

float BandGroupsEffect::BandVoice::dryWet() const { return getModulationValue(kDryWetParameter); }

// An active chain renders in place on the band's scratch pair, which is indexed from 0, while the
// bypass inputs are read from bypassStart. With a missing voice or a bypassed chain, nothing is
// rendered into the pair.
void BandGroupsEffect::BandVoice::runBand(int band, float** bypassInputs, int bypassStart, int length)
{
    ChildVoice* child = bandVoice(band);
    if (child == nullptr)
        return;
    float** pair = getOwnerEffect()->getBandPair(band);
    VorPlugin* group = child->getModule();
    if (!group->isBypassed())
        child->render(pair, pair, 0, length);
    else if (group->isProcessedWhileBypassed())
        child->processWhileBypassed(bypassInputs, bypassStart, length);
}

// Splits the span so that no piece exceeds the scratch: 300 frames with a capacity of 128 run as
// 128, 128 and 44. With no scratch yet it returns true and leaves the outputs untouched.
bool BandGroupsEffect::BandVoice::render(float** inputs, float** outputs, int start, int length)
{
    const int capacity = getOwnerEffect()->getScratchFrames();
    if (capacity <= 0)
        return true;
    for (int done = 0; done < length;) {
        const int piece = std::min(length - done, capacity);
        renderPiece(inputs, outputs, start + done, piece);
        done += piece;
    }
    return true;
}

} // namespace Vor
