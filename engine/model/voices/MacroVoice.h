#pragma once
// Voices made of the voices of child modules: the three child lists (oscillators,
// effects, modulators), their start, note-off, release and modulation links, and the
// forwarding of voice events to them. Lists are sized on the UI thread; everything
// else runs on the audio thread and never allocates.

#include "engine/model/registry/InternalPluginRack.h"
#include "engine/model/VorPlugin.h"
#include "framework/voices/IVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vudarar {
class ModulationLinksModel;
class ModulationSource;
} // namespace Vudarar

// One rack of child modules as a macro voice walks it, whatever the modules' kind.
// The holder of the rack builds a ChildModulesOf<T> over it.
class ChildModules {
public:
    class Visitor {
    public:
        virtual void visit(VorPlugin* module) = 0;

    protected:
        ~Visitor() = default;
    };

    virtual ~ChildModules() = default;
    // Every module in rack order, under the rack's reader count. Any thread.
    virtual void forEachModule(Visitor& visitor) const = 0;
    // UI thread: the number of modules (to size child lists).
    virtual std::size_t countModules() const = 0;
};

template <typename T>
class ChildModulesOf : public ChildModules {
public:
    explicit ChildModulesOf(const Vudarar::InternalPluginRack<T>& rack) : rack(rack) {}

    void forEachModule(Visitor& visitor) const override
    {
        rack.forEachPlugin([&visitor](T* module) { visitor.visit(module); });
    }
    std::size_t countModules() const override { return rack.getNumPlugins(); }

private:
    const Vudarar::InternalPluginRack<T>& rack;
};

class MacroVoiceBase {
public:
    using ChildVoice = VorPlugin::VorVoice;
    using ChildList = std::vector<ChildVoice*>;

    enum ListIndex : int { kOscillatorList = 0, kEffectList = 1, kModulatorList = 2 };
    static constexpr int kNumLists = 3;

    MacroVoiceBase() = default;
    virtual ~MacroVoiceBase() = default;
    MacroVoiceBase(const MacroVoiceBase&) = delete;
    MacroVoiceBase& operator=(const MacroVoiceBase&) = delete;

    // ---- What the owner answers (defaults: nothing).
    virtual VorPlugin* getOwnerPlugin() { return nullptr; }
    virtual ChildModules* getEffectsStack() { return nullptr; }
    virtual ChildModules* getOscsStack() { return nullptr; }
    virtual ChildModules* getModulatorsStack() { return nullptr; }
    // The owner's uid (empty without an owner).
    virtual const std::string& getOwnerUid();
    virtual void startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                  Vudarar::IVoice* parent);
    virtual void noteOffChildren(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
    virtual void releaseChildVoices();
    virtual void unlinkChildModulations();
    virtual void linkChildModulations();
    virtual bool isAllNotesOffInProgress() { return false; }
    virtual Vudarar::IVoice* asVoice() { return nullptr; }
    // This voice when it is a voice of the module with `instanceNumber`, else null.
    virtual ChildVoice* selfIfOwnedBy(std::uint64_t instanceNumber) { return nullptr; }

    // ---- Policies of the owner.
    // Whether a bypassed module still gives a child voice (a container's effects do).
    virtual bool startsVoicesOfBypassedModules() { return false; }
    // Modules whose shared (most recently started) voice also feeds links after the
    // child modulators: the owner layer's modulators, then the instrument's.
    virtual ChildModules* getLayerModulatorsStack() { return nullptr; }
    virtual ChildModules* getInstrumentModulatorsStack() { return nullptr; }
    // The saved links of a modulator module (null: it has none).
    virtual const Vudarar::ModulationLinksModel* getModulationLinksOf(VorPlugin* modulator) { return nullptr; }
    // The outgoing side of a modulator voice (null: it is no modulation source).
    virtual Vudarar::ModulationSource* asModulationSource(ChildVoice* modulatorVoice);

    // ---- Child lists.
    // UI thread: room for that many children per list, so audio-side starts never grow them.
    void reserveChildLists(std::size_t oscillators, std::size_t effects, std::size_t modulators);
    const ChildList& getChildren(int list) const { return lists[static_cast<std::size_t>(list)]; }
    std::size_t getChildCapacity(int list) const { return lists[static_cast<std::size_t>(list)].capacity(); }
    // Children that did not fit in their reserved list since construction.
    std::uint64_t getDroppedChildren() const { return droppedChildren; }

    // The child voice answering for the module with `instanceNumber` (modulators,
    // oscillators, then effects; each child answers for the voices it wraps too).
    ChildVoice* findChildVoice(std::uint64_t instanceNumber);
    // Connects the saved links of the modulator voice's module from that voice to their targets.
    void linkModulationsOf(ChildVoice* modulatorVoice);
    // The same for the shared voice of a modulator module, when it has an active one.
    void linkModulationsOfModule(VorPlugin* modulator);
    void applyChildModulations();
    // Removes every occurrence of `child` from every list, keeping the order of the rest.
    void removeChild(const Vudarar::IVoice* child);

    // Calls `function` on every child: oscillators, effects, modulators.
    template <typename Function>
    void forEachChild(Function&& function)
    {
        for (ChildList& list : lists)
            for (std::size_t i = 0; i < list.size(); ++i)
                function(list[i]);
    }

protected:
    // Appends when the reserved room allows; answers whether it did.
    bool appendChild(int list, ChildVoice* child);
    // A voice of `module` for the child list, following the start rules; null when none.
    ChildVoice* startChildOf(VorPlugin* module, bool sharedFallback, std::uint8_t channel, std::uint8_t note,
                             std::uint8_t velocity, Vudarar::IVoice* parent);
    bool skipsModule(VorPlugin* module);
    // Releases a child to its module's manager; a shared voice of a global module is
    // only detached from this parent.
    void releaseChild(ChildVoice* child);

    std::array<ChildList, kNumLists> lists;
    std::uint64_t droppedChildren = 0;
};

// A module voice V (a VorPlugin::VorVoice) whose voice events also reach its child voices.
template <typename V>
class MacroVoice : public V, public MacroVoiceBase {
public:
    using V::V;

    int getNumChannels() const override { return 2; }

    Vudarar::IVoice* asVoice() override { return this; }
    VorPlugin* getOwnerPlugin() override { return this->getModule(); }
    MacroVoiceBase::ChildVoice* selfIfOwnedBy(std::uint64_t instanceNumber) override
    {
        return this->getModule()->getInstanceNumber() == instanceNumber ? this : nullptr;
    }

    void noteOn(int channel, int note, int velocity) override
    {
        V::noteOn(channel, note, velocity);
        startChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                         static_cast<std::uint8_t>(velocity), this);
    }

    void noteOff(int channel, int note, int velocity) override
    {
        V::noteOff(channel, note, velocity);
        noteOffChildren(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                        static_cast<std::uint8_t>(velocity));
    }

    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity) override
    {
        V::setNoteAndVelocity(newNote, newVelocity);
        forEachChild([=](ChildVoice* child) { child->setNoteAndVelocity(newNote, newVelocity); });
    }

    void noteOffWhileSustained(std::uint8_t releaseVelocity) override
    {
        V::noteOffWhileSustained(releaseVelocity);
        forEachChild([=](ChildVoice* child) { child->noteOffWhileSustained(releaseVelocity); });
    }

    void detachListener() override
    {
        V::detachListener();
        releaseChildVoices();
    }

    void onChildVoiceDeleted(Vudarar::IVoice* child) override
    {
        V::onChildVoiceDeleted(child);
        removeChild(child);
    }

    void onChildVoiceStopped(Vudarar::IVoice* child) override
    {
        V::onChildVoiceStopped(child);
        removeChild(child);
    }

    void resetFadeout() override
    {
        forEachChild([](ChildVoice* child) { child->resetFadeout(); });
        V::resetFadeout();
    }

    void reset() override
    {
        forEachChild([](ChildVoice* child) { child->reset(); });
        V::reset();
    }

    // Children first, the modulator list first.
    void applyGlobalModulations() override
    {
        for (int list = kNumLists - 1; list >= 0; --list) {
            ChildList& children = lists[static_cast<std::size_t>(list)];
            for (std::size_t i = 0; i < children.size(); ++i)
                children[i]->applyGlobalModulations();
        }
        V::applyGlobalModulations();
    }

    // The own voice, then modulators, effects and oscillators.
    void trigger() override
    {
        V::trigger();
        for (int list : { kModulatorList, kEffectList, kOscillatorList }) {
            ChildList& children = lists[static_cast<std::size_t>(list)];
            for (std::size_t i = 0; i < children.size(); ++i)
                children[i]->trigger();
        }
    }

    // The own voice, then oscillators, effects and modulators.
    void refreshDerivedValues() override
    {
        V::refreshDerivedValues();
        forEachChild([](ChildVoice* child) { child->refreshDerivedValues(); });
    }

    void onPitchBendChanged(float semitones) override
    {
        V::onPitchBendChanged(semitones);
        ChildList& oscillators = lists[kOscillatorList];
        for (std::size_t i = 0; i < oscillators.size(); ++i)
            oscillators[i]->onPitchBendChanged(semitones);
    }

    void pitchBend(int channel, float value) override
    {
        V::pitchBend(channel, value);
        ChildList& oscillators = lists[kOscillatorList];
        for (std::size_t i = 0; i < oscillators.size(); ++i)
            oscillators[i]->pitchBend(channel, value);
    }

    void processWhileBypassed(float** inputs, int start, int length) override
    {
        ChildList& effects = lists[kEffectList];
        for (std::size_t i = 0; i < effects.size(); ++i) {
            if (effects[i]->getModule()->isProcessedWhileBypassed())
                effects[i]->processWhileBypassed(inputs, start, length);
        }
    }

    VorPlugin::VorVoice* findVoiceOf(std::uint64_t instanceNumber) override
    {
        if (VorPlugin::VorVoice* own = V::findVoiceOf(instanceNumber))
            return own;
        return findChildVoice(instanceNumber);
    }

    void applyModulations() override
    {
        V::applyModulations();
        applyChildModulations();
    }

    void removeAllLinks() override
    {
        V::removeAllLinks();
        unlinkChildModulations();
    }
};
