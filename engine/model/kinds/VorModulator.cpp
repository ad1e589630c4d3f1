/*
 * Owns a modulator's list of links to other modules' parameters and keeps it in step with voices,
 * module names, removals and saved state. Requests to add or remove a link go out as instrument
 * events, while appendLink and removeLinkAt do the actual work on the list and the voices'
 * connections. Changes to the list's length run under a processing suspension, because blocks read
 * the list by index. Loading is in two steps: setState stores the saved links, and a later
 * refreshParameterValues(true) makes them. The voice part runs the control-rate step unless frozen
 * and supplies the depth that links apply.
 */
#include "engine/model/kinds/VorModulator.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/ScopedFlag.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/ModulationArithmetic.h"

#include <algorithm>
#include <set>

namespace {

// Shared by the displayed text and the voice's test so that they agree. Both compare with >, so
// exactly 0.5 is not frozen.
constexpr float kFreezeThreshold = 0.5f;

// The low 32 bits of a JSON number's integer value; false for anything else.
bool lowBitsOf(const picojson::value& value, std::uint32_t& bits)
{
    if (value.is<std::int64_t>()) {
        // Going through the unsigned type makes negative numbers wrap in a defined way: -1 gives
        // 0xFFFFFFFF.
        bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.get<std::int64_t>()));
        return true;
    }
    if (value.is<double>()) {
        const double number = value.get<double>();
        // Converting a double outside the 64-bit range is undefined, so the limits stay just
        // inside it. The negated test also turns away NaN, for which both comparisons are false. A
        // fraction is cut off: 2.9 gives 2.
        if (!(number > -9.2e18 && number < 9.2e18))
            return false;
        bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(number)));
        return true;
    }
    return false;
}

// A separate list with the same links and settings, through the JSON form.
void copyLinks(const Vudarar::ModulationLinksModel& from, Vudarar::ModulationLinksModel& to)
{
    picojson::value json;
    const_cast<Vudarar::ModulationLinksModel&>(from).getState(json);
    to.setState(json);
}

} // namespace

VorModulator::VorModulator(IVorInstrument* instrument, const std::string& uid) : VorPlugin(instrument, uid)
{
    resizeParameters(kNumModulatorParameters);
}

VorModulator::~VorModulator() = default;

// ---- Parameters

const VorParameterTable& VorModulator::getBaseParameterTable()
{
    static constexpr VorParameterTable kTable(kBypassParameter, kModulatorRows.rows);
    return kTable;
}

std::string VorModulator::freezeText(float value) { return value > kFreezeThreshold ? "ON" : "OFF"; }

bool VorModulator::isParameterBipolar(int index) { return index == kModAmountParameter && getBipolarMode() != 0; }

// ---- Lifecycle

void VorModulator::start()
{
    VorPlugin::start();
    // The first suitable modulator to start becomes the layer's main envelope; later ones leave it
    // in place.
    if (canBeLayerEnvelope() && ownerLayer != nullptr && ownerLayer->getMainEnvelope() == nullptr)
        ownerLayer->setMainEnvelope(this);
    if (events == nullptr)
        return;
    subscribe(events->pluginRenamed,
              [this](const std::string& oldUid, const std::string& newUid) { renameLinkTarget(oldUid, newUid); });
    subscribe(events->pluginRemoved, [this](const std::string& uid) { onPluginRemoved(uid); });
    subscribe(events->effectVoicesRestarted, [this](VorEffect* effect) { onEffectVoicesRestarted(effect); });
    subscribe(events->modulatorVoicesRestarted, [this](VorModulator* modulator) { onModulatorVoicesRestarted(modulator); });
    subscribe(events->linksOfTargetRequested,
              [this](const std::string& targetUid, int parameter,
                     std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>>* answer) {
                  // Each modulator answers the same request by appending to one shared vector, so
                  // nothing here may clear it.
                  if (answer != nullptr)
                      appendLinksOfTarget(targetUid, parameter, *answer);
              });
}

float VorModulator::getLoadEstimate() { return VorPlugin::getLoadEstimate() * getControlPeriodInverse(); }

VorPlugin* VorModulator::duplicate()
{
    VorPlugin* copy = VorPlugin::duplicate();
    if (auto* modulator = dynamic_cast<VorModulator*>(copy)) {
        // Links still waiting in the copy would replace the ones made on the next line at its next
        // refreshParameterValues(true).
        modulator->pendingLinks.reset();
        modulator->recreateLinks(linkModels);
    }
    return copy;
}

void VorModulator::restartVoices(bool notifyHook, bool startGlobal)
{
    // The links the voices carry are dropped and made again while no block renders.
    ScopedProcessingSuspension suspension(ownerInstrument);
    // setState has already removed the links and stores the saved ones for later, so there is
    // nothing to carry across a restart that happens inside it.
    if (insideSetState) {
        VorPlugin::restartVoices(notifyHook, startGlobal);
        return;
    }
    Vudarar::ModulationLinksModel kept;
    copyLinks(linkModels, kept);
    // Per-voice links can only reach per-voice modules of the same layer, and neither the layer's
    // own module nor a bypass parameter. The set holds uids, so one unfit link takes all links to
    // that target with it. A target that cannot be found is not judged here and stays in the list.
    if (getProcessingLevel() == kPerVoiceLevel) {
        VorPlugin* ownLayer = ownerLayer != nullptr ? ownerLayer->getLayerPlugin() : nullptr;
        std::set<std::string> dropped;
        for (int i = 0; i < kept.getNumLinks(); ++i) {
            const std::string uid = kept.getLinkTarget(i);
            VorPlugin* target = findModule(uid);
            if (target == nullptr)
                continue;
            if (target == ownLayer || kept.getLinkTargetParameter(i) == kBypassParameter ||
                (ownerLayer != nullptr && target->getOwnerLayer() != ownerLayer) ||
                target->getProcessingLevel() != kPerVoiceLevel)
                dropped.insert(uid);
        }
        for (const std::string& uid : dropped)
            kept.removeLinksToTarget(uid);
    }
    // Links are removed while the old voices still stand and made again after the restart. Passing
    // true keeps entries whose target is not found at the moment, which would otherwise be lost by
    // a mere restart.
    removeAllLinks();
    VorPlugin::restartVoices(notifyHook, startGlobal);
    recreateLinks(kept, true);
}

void VorModulator::voicesRestarted()
{
    // Modulators with a link to this one react in onVoicesRestartedAt, where they rebuild or drop
    // it.
    if (events != nullptr)
        events->modulatorVoicesRestarted.fire(this);
}

void VorModulator::refreshParameterValues(bool keepVoices)
{
    VorPlugin::refreshParameterValues(keepVoices);
    if (!keepVoices || pendingLinks == nullptr)
        return;
    // Moved out before use, so a refresh triggered while the links are being made finds nothing
    // pending and does not make them twice.
    const std::unique_ptr<picojson::value> pending = std::move(pendingLinks);
    recreateFromJson(*pending);
}

void VorModulator::setProcessingLevel(int level)
{
    // The level has to be stored first, because restartVoices reads it to decide which links may
    // stay.
    assignProcessingLevel(level);
    restartVoices(true, true);
}

void VorModulator::onEffectVoicesRestarted(VorPlugin* effect) { onVoicesRestartedAt(effect); }

void VorModulator::onModulatorVoicesRestarted(VorModulator* modulator) { onVoicesRestartedAt(modulator); }

void VorModulator::onVoicesRestartedAt(VorPlugin* module)
{
    if (module == nullptr || !linkModels.hasLinkToTarget(module->getUid()))
        return;
    // Only a per-voice modulator whose target is no longer per-voice loses its links to that
    // target. In the other cases the links are still possible, and the whole list is made again to
    // connect to the restarted voices.
    if (getProcessingLevel() != kPerVoiceLevel || module->getProcessingLevel() == kPerVoiceLevel) {
        Vudarar::ModulationLinksModel kept;
        copyLinks(linkModels, kept);
        recreateLinks(kept);
        return;
    }
    {
        ScopedProcessingSuspension suspension(ownerInstrument);
        // The braces end the suspension before listeners hear about the new count.
        linkModels.removeLinksToTarget(module->getUid());
    }
    postLinkCountChanged();
}

void VorModulator::renameLinkTarget(const std::string& oldUid, const std::string& newUid)
{
    for (int i = 0; i < linkModels.getNumLinks(); ++i) {
        // findModule resolves targets by uid, so a link left with the old name would be skipped
        // the next time the links are recreated.
        if (linkModels.getLinkTarget(i) == oldUid)
            linkModels.setLinkTarget(i, newUid);
    }
}

void VorModulator::onPluginRemoved(const std::string& uid)
{
    int removed = 0;
    {
        ScopedProcessingSuspension suspension(ownerInstrument);
        removed = linkModels.removeLinksToTarget(uid);
    }
    if (removed > 0)
        postLinkCountChanged();
}

// ---- State

void VorModulator::getState(picojson::value& object)
{
    VorPlugin::getState(object);
    // The base may have left something other than an object, and taking an object from another
    // kind of picojson value is an error.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object {});
    auto& members = object.get<picojson::object>();
    picojson::value links;
    linkModels.getState(links);
    if (!links.is<picojson::array>())
        links = picojson::value(picojson::array {});
    members[kLinksKey] = links;
    members[kOValueKey] = picojson::value(static_cast<std::int64_t>(oValue));
    members[kBipolarModeKey] = picojson::value(static_cast<std::int64_t>(getBipolarMode()));
    // Left out when there are no names. setState clears the names before reading, so a missing key
    // restores the empty list.
    if (!customOutputNames.empty()) {
        picojson::array names;
        for (const std::string& name : customOutputNames)
            names.emplace_back(name);
        members[kCustomOutputsKey] = picojson::value(names);
    }
}

bool VorModulator::setState(const picojson::value& value)
{
    // While this flag is set, restartVoices takes its short path and leaves the links alone. The
    // old links, names and pending array go before the base reads the state, so they are gone even
    // when the base rejects it and false is returned.
    ScopedFlag inside(insideSetState);
    removeAllLinks();
    customOutputNames.clear();
    pendingLinks.reset();

    if (!VorPlugin::setState(value))
        return false;

    if (const picojson::value* links = Vudarar::jsonMember(value, kLinksKey)) {
        if (links->is<picojson::array>() && !links->get<picojson::array>().empty()) {
            if (ownerInstrument != nullptr)
                ownerInstrument->addModulationLinkRequests(links->get<picojson::array>().size());
            // A link can only be made once its target can be found by uid, so the array waits here
            // until refreshParameterValues(true).
            pendingLinks = std::make_unique<picojson::value>(*links);
        }
    }
    if (const picojson::value* o = Vudarar::jsonMember(value, kOValueKey)) {
        std::uint32_t bits = 0;
        // A missing or non-numeric entry keeps the current value, unlike the bipolar mode below,
        // which falls back to 0.
        if (lowBitsOf(*o, bits))
            oValue = static_cast<std::int32_t>(bits);
    }
    std::uint32_t mode = 0;
    if (const picojson::value* bp = Vudarar::jsonMember(value, kBipolarModeKey)) {
        // Both forms are accepted: true reads as 1, and a number gives its low 32 bits. lowBitsOf
        // leaves `mode` untouched on other types, so those end as 0.
        if (bp->is<bool>())
            mode = bp->get<bool>() ? 1u : 0u;
        else
            lowBitsOf(*bp, mode);
    }
    setBipolarMode(mode);
    if (const picojson::value* names = Vudarar::jsonMember(value, kCustomOutputsKey)) {
        if (names->is<picojson::array>()) {
            for (const picojson::value& name : names->get<picojson::array>()) {
                if (name.is<std::string>())
                    customOutputNames.push_back(name.get<std::string>());
            }
        }
    }
    return true;
}

// ---- Links

VorPlugin* VorModulator::findModule(const std::string& uid) const
{
    if (ownerInstrument == nullptr)
        return nullptr;
    IVorInstrument::UidRegistry* registry = ownerInstrument->getUidRegistry();
    if (registry == nullptr)
        return nullptr;
    const auto found = registry->find(uid);
    if (!found || *found == nullptr)
        return nullptr;
    return dynamic_cast<VorPlugin*>(*found);
}

VorModulator::ModulatorVoice* VorModulator::pooledModulatorVoice() const
{
    Vudarar::VoiceManagerLease lease(this);
    return lease ? dynamic_cast<ModulatorVoice*>(lease->getPooledVoice(0)) : nullptr;
}

int VorModulator::lastLinkableParameter(VorPlugin* target)
{
    // A target without parameters gives -1, and the range checks in appendLink and createLink then
    // refuse every index.
    const int count = std::min(target->getNumParameters(), Vudarar::ModulationTarget::kMaxModulatedParameters);
    return count - 1;
}

bool VorModulator::addModulationLink(VorPlugin* target, int parameterIndex, int outputIndex)
{
    return appendLink(target, parameterIndex, outputIndex, Completion::Default, nullptr);
}

bool VorModulator::addModulationLinkFromModel(const Vudarar::ModulationLinkModel* saved)
{
    if (saved == nullptr)
        return false;
    // A target that is not found comes back as null, which appendLink rejects before it touches
    // the list.
    VorPlugin* target = findModule(saved->getTargetUid());
    return appendLink(target, static_cast<int>(saved->getTargetParameter()), static_cast<int>(saved->getSourceOutput()),
                      Completion::FromModel, saved);
}

bool VorModulator::appendLink(VorPlugin* target, int parameter, int output, Completion completion,
                              const Vudarar::ModulationLinkModel* saved)
{
    if (target == nullptr || parameter < 0 || parameter > lastLinkableParameter(target))
        return false;
    {
        // One suspension covers both the new entry and its connection, so no block sees a
        // half-filled link.
        ScopedProcessingSuspension suspension(ownerInstrument);
        const int index = linkModels.addLink();
        linkModels.setLinkTarget(index, target->getUid());
        linkModels.setLinkTargetInstance(index, target->getInstanceNumber());
        linkModels.setLinkTargetParameter(index, parameter);
        linkModels.setLinkSource(index, output);
        // requestLinkRemoval refuses a link without this flag.
        linkModels.setLinkXFlag(index, true);
        // A new link takes its polarity from the kind of parameter it drives; a link from a model
        // takes over the saved settings instead.
        if (completion == Completion::Default) {
            linkModels.setLinkPolarity(index, target->isParameterBipolar(parameter) ? Vudarar::kPolarityBipolar
                                                                                   : Vudarar::kPolarityScaled);
        } else if (saved != nullptr) {
            linkModels.getLinkModel(index)->copySettingsFrom(*saved);
        }
        // Connected last, when the entry already has its target, source and settings.
        connectModuleWideLink(target, parameter, index);
    }
    postLinkCountChanged();
    return true;
}

void VorModulator::connectModuleWideLink(VorPlugin* target, int parameter, int index)
{
    ModulatorVoice* source = pooledModulatorVoice();
    if (source == nullptr || source->getLinkPool() == nullptr)
        return;
    // A target may offer a part of its own for the parameter. Otherwise the link needs exactly one
    // voice to attach to: with a pool of 16 there is no single receiver, so nothing is connected
    // here and the link exists in the list only.
    Vudarar::ModulationTarget* targetPart = target->getVoiceTarget(parameter);
    if (targetPart == nullptr) {
        Vudarar::VoiceManagerLease lease(target);
        if (!lease || lease->getPoolSize() != 1)
            return;
        targetPart = dynamic_cast<VorPlugin::VorVoice*>(lease->getActiveVoice(0));
    }
    if (targetPart == nullptr)
        return;
    Vudarar::ModulationLink* link = source->getLinkPool()->acquire();
    // A link that fails to connect goes straight back to the pool, or the pool would slowly run
    // out.
    if (link != nullptr && !link->connect(source, targetPart, linkModels, static_cast<std::size_t>(index)))
        source->getLinkPool()->release(link);
}

void VorModulator::postLinkCountChanged()
{
    Vudarar::HostRunnableQueue* queue = getHostRunnableQueue();
    // With a host queue the listeners are called from there; without one they run inside this
    // call, so callers should have finished their changes and ended their suspension.
    if (queue != nullptr)
        queue->postEvent(linkModels.listChangedEvent, linkModels.getNumLinks());
    else
        linkModels.listChangedEvent.fire(linkModels.getNumLinks());
}

void VorModulator::recreateLinks(const Vudarar::ModulationLinksModel& saved) { recreateLinks(saved, false); }

void VorModulator::recreateLinks(const Vudarar::ModulationLinksModel& saved, bool keepMissing)
{
    if (events == nullptr)
        return;
    // removeAllLinks would empty `saved` before it was read if it were this modulator's own list,
    // so the work is done from a copy.
    if (&saved == &linkModels) {
        Vudarar::ModulationLinksModel copy;
        copyLinks(linkModels, copy);
        recreateLinks(copy, keepMissing);
        return;
    }
    removeAllLinks();
    // Requests are answered only while links can be removed too.
    const bool answered = linkModels.getNumLinks() == 0;
    for (int i = 0; i < saved.getNumLinks(); ++i) {
        VorPlugin* target = findModule(saved.getLinkTarget(i));
        if (target == nullptr) {
            const auto& model = saved.modelAt(static_cast<std::size_t>(i));
            // The entry is written straight into the list with no voice connection, since there is
            // no module to connect to. Without `keepMissing` it is dropped.
            if (keepMissing && answered && model != nullptr) {
                ScopedProcessingSuspension suspension(ownerInstrument);
                const int index = linkModels.addLink();
                linkModels.setLinkTarget(index, model->getTargetUid());
                linkModels.setLinkTargetInstance(index, model->getTargetInstance());
                linkModels.setLinkTargetParameter(index, model->getTargetParameter());
                linkModels.setLinkSource(index, model->getSourceOutput());
                linkModels.getLinkModel(index)->copySettingsFrom(*model);
            }
            continue;
        }
        // The count before and after the event tells whether a handler added the link. New links
        // are appended, so a change from 3 to 4 means index 3 is the new one, and the saved
        // settings then replace its defaults.
        const int before = linkModels.getNumLinks();
        events->addModulationLinkRequested.fire(this, target, static_cast<int>(saved.getLinkTargetParameter(i)),
                                                static_cast<int>(saved.getLinkSource(i)));
        const int after = linkModels.getNumLinks();
        if (after != before) {
            if (const auto& model = saved.modelAt(static_cast<std::size_t>(i)))
                linkModels.getLinkModel(after - 1)->copySettingsFrom(*model);
        } else {
            // Nobody is shown this; kept for a debugger.
            const std::string diagnostic = std::string(kRecreateFailedMessage) + getUid() + " and " + target->getUid();
            (void)diagnostic;
        }
    }
}

void VorModulator::recreateFromJson(const picojson::value& links)
{
    Vudarar::ModulationLinksModel saved;
    saved.setState(links);
    recreateLinks(saved);
}

void VorModulator::removeAllLinks()
{
    if (events == nullptr)
        return;
    while (linkModels.getNumLinks() > 0) {
        // Removing from the end leaves the indexes of the remaining links unchanged. If a request
        // has no effect, the count stays the same and the loop stops instead of running forever.
        const int before = linkModels.getNumLinks();
        events->removeModulationLinkRequested.fire(this, static_cast<unsigned long>(before - 1));
        if (linkModels.getNumLinks() == before)
            break;
    }
}

void VorModulator::removeLinkAt(std::size_t index)
{
    if (index >= static_cast<std::size_t>(linkModels.getNumLinks()))
        return;
    // Voices know a link by its stamp, not by its place in the list, which shifts as links are
    // removed.
    const std::uint64_t stamp = linkModels.getLinkStamp(static_cast<int>(index));
    {
        ScopedProcessingSuspension suspension(ownerInstrument);
        // The voices let go of the link before its entry leaves the list, because a connected link
        // still refers to its model. The inner loop repeats until the voice has no link with this
        // stamp.
        forEachVoice([stamp](VorVoice* voice) {
            auto* source = dynamic_cast<ModulatorVoice*>(voice);
            if (source == nullptr)
                return;
            while (Vudarar::ModulationLink* link = source->findLinkByStamp(stamp))
                link->disconnect();
        });
    }
    // Sent while the entry is still in the list, so the index remains valid for listeners that
    // look it up.
    if (events != nullptr)
        events->modulationLinkRemoved.fire(this, static_cast<unsigned long>(index));
    {
        // Blocks read the list by index (voices connecting links, automation of link settings).
        ScopedProcessingSuspension suspension(ownerInstrument);
        linkModels.removeLink(static_cast<int>(index));
    }
    postLinkCountChanged();
}

int VorModulator::createLink(int output, const std::string& targetUid, int parameter)
{
    // An unknown target gives -1. Every other outcome returns the current number of links,
    // including a refused parameter, so a caller has to compare it with the earlier count to learn
    // whether a link was added.
    VorPlugin* target = findModule(targetUid);
    if (target == nullptr)
        return -1;
    if (events == nullptr || !events->addModulationLinkRequested.isEnabled())
        return linkModels.getNumLinks();
    if (parameter < 0 || parameter > lastLinkableParameter(target))
        return linkModels.getNumLinks();
    events->addModulationLinkRequested.fire(this, target, parameter, output);
    return linkModels.getNumLinks();
}

bool VorModulator::requestLinkRemoval(int index)
{
    if (index < 0 || index >= linkModels.getNumLinks() || !linkModels.getLinkXFlag(index) || events == nullptr)
        return false;
    // True means only that the request was sent; the removal itself is up to whoever handles the
    // event.
    events->removeModulationLinkRequested.fire(this, static_cast<unsigned long>(index));
    return true;
}

void VorModulator::setLinkRange(int index, float min, float max)
{
    linkModels.setLinkMin(index, min);
    linkModels.setLinkMax(index, max);
    // A negative index raises no event, as the cast would turn -1 into a huge position.
    if (events != nullptr && index >= 0)
        events->modulationLinkRangeChanged.fire(this, static_cast<unsigned long>(index));
}

void VorModulator::setLinkMode(int link, int polarity)
{
    linkModels.setLinkPolarity(link, static_cast<std::uint32_t>(polarity));
}

void VorModulator::setLinkShaper(int link, int shaper) { linkModels.setLinkShaper(link, static_cast<std::uint32_t>(shaper)); }

std::string VorModulator::getPolarityName(int polarity) const { return Vudarar::getModulationPolarityName(polarity); }

std::string VorModulator::getShaperName(int shaper) const { return Vudarar::getModulationShaperName(shaper); }

void VorModulator::appendLinksOfTarget(const std::string& targetUid, int parameter,
                                       std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>>& answer)
{
    for (int i = 0; i < linkModels.getNumLinks(); ++i) {
        if (linkModels.getLinkTarget(i) != targetUid)
            continue;
        if (parameter != kAnyParameter && linkModels.getLinkTargetParameter(i) != parameter)
            continue;
        // The answer holds detached copies with this modulator filled in as source, so editing
        // them does not change the list.
        auto copy = std::make_shared<Vudarar::ModulationLinkModel>();
        copy->setSourceUid(getUid());
        copy->setTargetUid(targetUid);
        copy->setTargetParameter(linkModels.getLinkTargetParameter(i));
        copy->setSourceOutput(linkModels.getLinkSource(i));
        copy->setPolarity(linkModels.getLinkPolarity(i));
        copy->setEnabled(linkModels.isLinkEnabled(i));
        copy->setAmount(linkModels.getLinkAmount(i));
        copy->setMin(linkModels.getLinkMin(i));
        copy->setMax(linkModels.getLinkMax(i));
        copy->setApplyOnce(linkModels.getLinkApplyOnce(i));
        answer.push_back(std::move(copy));
    }
}

float VorModulator::getModulatorOutput(int output)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease) {
        // The first active voice stands for the whole modulator; with none playing, the idle value
        // is shown.
        if (auto* voice = dynamic_cast<ModulatorVoice*>(lease->getActiveVoice(0)))
            return voice->getOutputValue(output);
    }
    return getIdleOutputValue(output);
}

std::string VorModulator::getTargetParameterDisplay(int output, float value)
{
    for (int i = 0; i < linkModels.getNumLinks(); ++i) {
        // The first enabled link of this output with a known target and a connection in the active
        // voice decides the text. Other links are not added in.
        if (linkModels.getLinkSource(i) != output || !linkModels.isLinkEnabled(i))
            continue;
        VorPlugin* target = findModule(linkModels.getLinkTarget(i));
        if (target == nullptr)
            continue;
        Vudarar::VoiceManagerLease lease(this);
        auto* voice = lease ? dynamic_cast<ModulatorVoice*>(lease->getActiveVoice(0)) : nullptr;
        Vudarar::ModulationLink* link = voice != nullptr ? voice->findLinkByStamp(linkModels.getLinkStamp(i)) : nullptr;
        if (link == nullptr || link->getModel() == nullptr)
            continue;
        const int parameter = static_cast<int>(linkModels.getLinkTargetParameter(i));
        // Multiplying by 1 and adding 0 leaves the parameter unchanged, and the link's
        // contribution is gathered on top. A parameter at 0.5 with mul 1 and add 0.7 gives 1.2,
        // which is clamped to 1 before it is formatted.
        float mul = 1.0f;
        float add = 0.0f;
        Vudarar::accumulateModulation(Vudarar::ModulationLinkSettings::of(*link->getModel()), value,
                                      voice->getOutputAmount(), voice->getOutputAmountMode(), mul, add);
        const float modulated = std::clamp(target->getParameter(parameter) * mul + add, 0.0f, 1.0f);
        return target->getParameterDisplay(parameter, modulated);
    }
    return std::string();
}

std::string VorModulator::getCustomOutputName(int output) const
{
    if (output < 0 || static_cast<std::size_t>(output) >= customOutputNames.size())
        return std::string();
    return customOutputNames[static_cast<std::size_t>(output)];
}

void VorModulator::setCustomOutputName(int output, const std::string& name)
{
    if (output < 0)
        return;
    // Gaps are filled with empty names: naming output 3 in an empty list makes four entries.
    // getOutputName treats an empty name as unset and uses the default.
    if (customOutputNames.size() <= static_cast<std::size_t>(output))
        customOutputNames.resize(static_cast<std::size_t>(output) + 1);
    customOutputNames[static_cast<std::size_t>(output)] = name;
}

std::string VorModulator::getOutputName(int output)
{
    if (hasCustomOutputNames()) {
        const std::string custom = getCustomOutputName(output);
        if (!custom.empty())
            return custom;
    }
    return getDefaultOutputName(output);
}

bool VorModulator::canLinkTo(VorPlugin* target, int level, bool allowPerVoice)
{
    if (target == nullptr)
        return false;
    VorPlugin* ownLayer = ownerLayer != nullptr ? ownerLayer->getLayerPlugin() : nullptr;
    // `level` is the level being asked about, which need not be the modulator's present one. The
    // module of its own layer can be driven only from the global level.
    if (ownLayer != nullptr && target == ownLayer)
        return level == kGlobalLevel;
    // Tested before the layer check, so two global modules may be linked across layers.
    if (level == kGlobalLevel && target->getProcessingLevel() == kGlobalLevel)
        return true;
    if (ownerLayer != nullptr && target->getOwnerLayer() != ownerLayer)
        return false;
    if (!allowPerVoice && level == kPerVoiceLevel)
        return false;
    // A global modulator reaches targets of either kind within its layer, while a per-voice one
    // needs a target at the same level.
    return target->getProcessingLevel() == level || level == kGlobalLevel;
}

// ---- Voice

namespace {
Vudarar::ModulationLinkPool* linkPoolOf(Vudarar::VoiceOwner* owner)
{
    // The cast relies on the owner of a modulator voice being a VorPlugin. Without an instrument
    // the pool is null, and connectModuleWideLink then makes no connection.
    IVorInstrument* instrument = static_cast<VorPlugin*>(owner)->getOwnerInstrument();
    return instrument != nullptr ? instrument->getModulationLinkPool() : nullptr;
}
} // namespace

VorModulator::ModulatorVoice::ModulatorVoice(Vudarar::VoiceOwner* owner)
    : VorPlugin::VorVoice(owner), Vudarar::ModulationSource(linkPoolOf(owner))
{
}

VorModulator::ModulatorVoice::~ModulatorVoice() = default;

bool VorModulator::ModulatorVoice::isFrozen() const
{
    // The count is checked first because a voice may hold too few values to have a freeze entry;
    // such a voice is never frozen.
    return getNumModulationValues() > kFreezeParameter && getModulationValue(kFreezeParameter) > kFreezeThreshold;
}

void VorModulator::ModulatorVoice::update()
{
    // The base update runs even when frozen, so the freeze value can still change and release the
    // voice; only the control-rate step is skipped.
    VorPlugin::VorVoice::update();
    if (!isFrozen())
        processControlRate();
}

void VorModulator::ModulatorVoice::start()
{
    // A voice started under bypass begins inactive. setBypassed applies the same rule to a voice
    // that already exists.
    setActive(!module->isBypassed());
    VorPlugin::VorVoice::start();
}

void VorModulator::ModulatorVoice::resetAux()
{
    // The voice and the module may hold different numbers of values, so the smaller count bounds
    // both arrays.
    const int count = std::min(getNumModulationValues(), static_cast<int>(module->getParameterCount()));
    for (int i = 0; i < count; ++i) {
        const float value = module->getParameter(i);
        // This marker means the module has no value to hand down, and the voice keeps its own.
        if (value == kUnsetVoiceValue)
            continue;
        // Stored before the setter runs, so an override that reads the voice's values already
        // finds the new one.
        storeValue(i, value);
        setParameter(i, value);
    }
}

void VorModulator::ModulatorVoice::detachListener()
{
    // Outgoing links are cut while the voice is still attached; the base detaches it afterwards.
    removeAllOutgoingLinks();
    VorPlugin::VorVoice::detachListener();
}

void VorModulator::ModulatorVoice::setBypassed(bool bypassed)
{
    VorPlugin::VorVoice::setBypassed(bypassed);
    setActive(!bypassed);
}

float VorModulator::ModulatorVoice::getOutputAmount()
{
    // Under bypass the depth is a constant chosen by the mode, and the mod amount is ignored.
    if (module->isBypassed())
        return getModulator()->getBipolarMode() != 0 ? kBypassedBipolarDepth : kBypassedDepth;
    // An index equal to the count is already past the end, so a voice without an amount entry
    // contributes a depth of 0.
    if (getNumModulationValues() <= kModAmountParameter)
        return 0.0f;
    return getModulationValue(kModAmountParameter);
}

int VorModulator::ModulatorVoice::getOutputAmountMode() { return static_cast<int>(getModulator()->getBipolarMode()); }
