/*
 * Runs the life of a voice's children. A start fills the three lists from the owner's module
 * stacks, connects modulation links between the voices found there, applies the modulations and
 * only then triggers the sound. Note-offs and releases later walk the same lists, and removeChild
 * takes out voices that ended by themselves. The lists hold plain pointers: a child goes back to
 * its module's manager when released, unless it is a shared voice, which is only detached.
 */
#include "engine/model/voices/MacroVoice.h"

#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>

namespace {

template <typename Function>
class FunctionVisitor final : public ChildModules::Visitor {
public:
    explicit FunctionVisitor(Function& function) : function(function) {}
    void visit(VorPlugin* module) override { function(module); }

private:
    // Refers to the parameter of visitModules, so the visitor must not outlive that call.
    Function& function;
};

template <typename Function>
void visitModules(ChildModules* modules, Function&& function)
{
    if (modules == nullptr)
        return;
    FunctionVisitor<Function> visitor(function);
    modules->forEachModule(visitor);
}

// getOwnerUid returns a reference, so the answer without an owner needs a string that outlives the
// call.
const std::string kNoOwnerUid;

} // namespace

const std::string& MacroVoiceBase::getOwnerUid()
{
    VorPlugin* owner = getOwnerPlugin();
    return owner != nullptr ? owner->getUid() : kNoOwnerUid;
}

Vudarar::ModulationSource* MacroVoiceBase::asModulationSource(ChildVoice* modulatorVoice)
{
    // The cast gives null for a voice that is no modulation source, and linkModulationsOf then
    // skips it.
    return dynamic_cast<Vudarar::ModulationSource*>(modulatorVoice);
}

void MacroVoiceBase::reserveChildLists(std::size_t oscillators, std::size_t effects, std::size_t modulators)
{
    lists[kOscillatorList].reserve(oscillators);
    lists[kEffectList].reserve(effects);
    lists[kModulatorList].reserve(modulators);
}

bool MacroVoiceBase::appendChild(int list, ChildVoice* child)
{
    ChildList& children = lists[static_cast<std::size_t>(list)];
    // A push_back into a full list would allocate on the audio thread. With room for 4, a fifth
    // child is refused and counted, and the caller still has to release it.
    if (children.size() >= children.capacity()) {
        ++droppedChildren;
        return false;
    }
    children.push_back(child);
    return true;
}

bool MacroVoiceBase::skipsModule(VorPlugin* module)
{
    // A bypassed module still gets a voice when the owner's policy asks for it or when the module
    // has a feedback owner.
    return module->isBypassed() && !startsVoicesOfBypassedModules() && module->getFeedbackOwner() == nullptr;
}

MacroVoiceBase::ChildVoice* MacroVoiceBase::startChildOf(VorPlugin* module, bool sharedFallback, std::uint8_t channel,
                                                         std::uint8_t note, std::uint8_t velocity,
                                                         Vudarar::IVoice* parent)
{
    // Held until the function returns, so it covers both the start and the lookup of a shared
    // voice below.
    Vudarar::VoiceManagerLease lease(module);
    if (!lease)
        return nullptr;
    Vudarar::IVoice* started = module->startVoice(note, velocity, channel, parent);
    if (started != nullptr || !sharedFallback)
        return static_cast<ChildVoice*>(started);
    // A per-voice module that started nothing has no voice to share; for other levels the voice
    // already running serves as the child.
    if (module->getProcessingLevel() == VorPlugin::kPerVoiceLevel)
        return nullptr;
    Vudarar::IVoice* shared = lease->getLastActiveVoice();
    if (shared == nullptr)
        return nullptr;
    // The latest parent takes over as listener of the shared voice, replacing an earlier one.
    // releaseChild relies on this when it compares listeners.
    shared->setListener(parent);
    if (parent != nullptr)
        parent->onChildVoiceStarted(shared);
    return static_cast<ChildVoice*>(shared);
}

void MacroVoiceBase::startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                      Vudarar::IVoice* parent)
{
    // Modulators, oscillators, then effects; only oscillators never fall back to a shared voice.
    const struct {
        int list;
        ChildModules* modules;
        bool sharedFallback;
    } stacks[] = {
        { kModulatorList, getModulatorsStack(), true },
        { kOscillatorList, getOscsStack(), false },
        { kEffectList, getEffectsStack(), true },
    };
    for (const auto& stack : stacks) {
        // Clearing keeps the reserved capacity, which appendChild uses as its limit.
        lists[static_cast<std::size_t>(stack.list)].clear();
        visitModules(stack.modules, [&](VorPlugin* module) {
            if (skipsModule(module))
                return;
            if (ChildVoice* child = startChildOf(module, stack.sharedFallback, channel, note, velocity, parent))
                if (!appendChild(stack.list, child))
                    releaseChild(child);
        });
    }

    // Linking waits until all three lists are filled, because a modulator may target an oscillator
    // or effect that starts after it.
    linkChildModulations();
    for (int list : { kModulatorList, kOscillatorList, kEffectList }) {
        ChildList& children = lists[static_cast<std::size_t>(list)];
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->applyModulations();
    }
    // Now that their modulations are in place, the children start their sound.
    for (int list : { kModulatorList, kOscillatorList, kEffectList }) {
        ChildList& children = lists[static_cast<std::size_t>(list)];
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->trigger();
    }
}

void MacroVoiceBase::noteOffChildren(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    // Effects are left out: they get no note-off from here.
    for (int list : { kOscillatorList, kModulatorList }) {
        ChildList& children = lists[static_cast<std::size_t>(list)];
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->noteOff(channel, note, velocity);
    }
}

void MacroVoiceBase::releaseChild(ChildVoice* child)
{
    Vudarar::IVoice* self = asVoice();
    const bool shared = child->getModule()->getProcessingLevel() != VorPlugin::kPerVoiceLevel;
    if (shared) {
        // Another note may have taken the shared voice since. If voice A started it and voice B
        // then became its listener, A's release must leave B's listener in place.
        if (child->getListener() == self)
            child->setListener(nullptr);
        return;
    }
    child->setListener(nullptr);
    child->releaseToManager();
}

void MacroVoiceBase::releaseChildVoices()
{
    // Links are removed while the lists are still full, since the walk finds the children through
    // them.
    unlinkChildModulations();
    for (int list : { kOscillatorList, kEffectList, kModulatorList }) {
        ChildList& children = lists[static_cast<std::size_t>(list)];
        // Released one at a time from the back: a release may call back into removeChild.
        while (!children.empty()) {
            ChildVoice* child = children.back();
            // Taken off the list before the release, so a callback into removeChild no longer
            // finds this child and the loop moves on by exactly one.
            children.pop_back();
            releaseChild(child);
        }
    }
}

void MacroVoiceBase::unlinkChildModulations()
{
    forEachChild([](ChildVoice* child) { child->removeAllLinks(); });
}

void MacroVoiceBase::linkChildModulations()
{
    // The voice's own modulators connect first, then the shared voices of the layer's and the
    // instrument's modulators. An owner without those stacks answers null, which visitModules
    // ignores.
    ChildList& modulators = lists[kModulatorList];
    for (std::size_t i = 0; i < modulators.size(); ++i)
        linkModulationsOf(modulators[i]);
    visitModules(getLayerModulatorsStack(), [this](VorPlugin* module) { linkModulationsOfModule(module); });
    visitModules(getInstrumentModulatorsStack(), [this](VorPlugin* module) { linkModulationsOfModule(module); });
}

MacroVoiceBase::ChildVoice* MacroVoiceBase::findChildVoice(std::uint64_t instanceNumber)
{
    for (int list : { kModulatorList, kOscillatorList, kEffectList }) {
        ChildList& children = lists[static_cast<std::size_t>(list)];
        for (std::size_t i = 0; i < children.size(); ++i) {
            // The first match wins, so a modulator's answer comes before that of an oscillator or
            // effect.
            if (ChildVoice* found = children[i]->findVoiceOf(instanceNumber))
                return found;
        }
    }
    return nullptr;
}

void MacroVoiceBase::linkModulationsOf(ChildVoice* modulatorVoice)
{
    if (modulatorVoice == nullptr)
        return;
    const Vudarar::ModulationLinksModel* links = getModulationLinksOf(modulatorVoice->getModule());
    Vudarar::ModulationSource* source = asModulationSource(modulatorVoice);
    if (links == nullptr || source == nullptr)
        return;
    const int count = links->getNumLinks();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t targetInstance = links->getLinkTargetInstance(i);
        ChildVoice* target = findChildVoice(targetInstance);
        // No child answers for the target, so the link may point at the module this voice itself
        // belongs to.
        if (target == nullptr)
            target = selfIfOwnedBy(targetInstance);
        // A target without a voice here, such as a skipped bypassed module, loses only this link;
        // the remaining ones are still connected.
        if (target == nullptr)
            continue;
        const auto parameter = static_cast<int>(links->getLinkTargetParameter(i));
        Vudarar::ModulationTarget* modulationTarget = target->getModule()->getVoiceTarget(parameter);
        // Without a dedicated target for this parameter, the link goes to the voice itself.
        if (modulationTarget == nullptr)
            modulationTarget = target;
        source->connectLink(modulationTarget, *links, static_cast<std::size_t>(i));
    }
}

void MacroVoiceBase::linkModulationsOfModule(VorPlugin* modulator)
{
    if (modulator == nullptr)
        return;
    Vudarar::VoiceManagerLease lease(modulator);
    if (!lease)
        return;
    // With no active voice this passes null, which linkModulationsOf accepts and ignores.
    linkModulationsOf(static_cast<ChildVoice*>(lease->getLastActiveVoice()));
}

void MacroVoiceBase::applyChildModulations()
{
    forEachChild([](ChildVoice* child) { child->applyModulations(); });
}

void MacroVoiceBase::removeChild(const Vudarar::IVoice* child)
{
    // Only the pointers go; nothing is released here. Erasing keeps each list's capacity, so the
    // reserved room stays available for later starts.
    for (ChildList& children : lists)
        children.erase(std::remove(children.begin(), children.end(), child), children.end());
}
