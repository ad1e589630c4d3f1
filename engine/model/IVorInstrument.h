#pragma once
// What a module needs from the instrument that owns it: the engine's hub, the uid
// registry, the project, registration, processing suspension and audio-side services.
// The instrument implements it; every call but the audio-side services is UI-thread only.

#include "framework/voices/ModulationLink.h"
#include "framework/events/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

class ChildModules;
class IVorLayer;
class PluginEvents;
struct SkippedModule;
class VorExpansion;
class VorPlugin;
class VorProject;

namespace Vudarar {
class IBlockSizeBuffers;
class InternalPlugin;
class TuningScale;
} // namespace Vudarar

class IVorInstrument {
public:
    using UidRegistry = Vudarar::Registry<Vudarar::InternalPlugin*, std::string>;

    virtual ~IVorInstrument() = default;

    // The engine's event hub, owner object of every module of the instrument.
    virtual PluginEvents* getEngineEvents() = 0;
    // The registry every module of the instrument is entered in under its uid.
    virtual UidRegistry* getUidRegistry() = 0;
    virtual VorProject* getProject() = 0;

    // A module joins the instrument (each time its owner links are set, so possibly
    // again) or leaves it (by identity: its uid may belong to another module by then).
    virtual void registerPlugin(VorPlugin* module) = 0;
    virtual void unregisterPlugin(VorPlugin* module) = 0;
    // UI thread: a module of the instrument took another uid (after the registry moved it).
    virtual void moduleUidChanged(VorPlugin* module) {}
    // Announces on the UI thread that the arrangement of modules changed.
    virtual void notifyLayoutChanged() = 0;
    // Copies a module that sits directly in the instrument; the copy, or null.
    virtual VorPlugin* duplicateModule(VorPlugin* module) = 0;
    // Raises the count of copies made so far and answers the new count.
    virtual int incrementCopyCounter() = 0;

    // Brackets structural changes: once suspendProcessing returns no block is being
    // rendered, and none is until the matching resumeProcessing. Calls nest.
    virtual void suspendProcessing() = 0;
    virtual void resumeProcessing() = 0;
    // The instrument's module structure, which a host prepare holds too (Vudarar::StructureLock):
    // creating a module outside a suspension holds it, and a timer's idle work tries it. Nothing
    // to hold here. Nests on one thread.
    virtual void lockStructure() {}
    virtual void unlockStructure() {}
    // The same without waiting: false while another thread holds it.
    virtual bool tryLockStructure() { return true; }

    // Audio side: the tuning of the instrument (null: the default scale), its
    // block-size scratch buffers and the output channels of the span being rendered.
    virtual const Vudarar::TuningScale* getTuningScale() = 0;
    virtual Vudarar::IBlockSizeBuffers* getScratchBuffers() = 0;
    virtual float** getCurrentOutputs() = 0;

    // Layer services: a layer's Solo changed state; a layer of an exclusive zone
    // started a note, so the other layers of its zone fade their voices.
    virtual void setLayerSoloed(IVorLayer* layer, bool soloed) = 0;
    virtual void stopOtherLayersOfZone(IVorLayer* layer) = 0;

    // Read by the modules' pitch and bypass code (any thread): the transpose in whole
    // semitones, the fine tuning in semitones, and whether a preset or stored state is
    // being applied. Neutral without an instrument that has them.
    virtual float getTransposeSemitones() const { return 0.0f; }
    virtual float getMasterFineTune() const { return 0.0f; }
    virtual bool isLoadingState() const { return false; }
    // UI thread: stored modules a rack or loader had to leave out. The instrument names them
    // in one alert when the outermost load ends (at once outside a load). Ignored here.
    virtual void reportSkippedModules(const std::vector<SkippedModule>& skipped) {}
    // Any thread: whether the host renders offline (a non-realtime render may wait for data).
    virtual bool isRenderingOffline() const { return false; }
    // Audio thread: keys held on the instrument now (counted before its modules hear a note).
    virtual std::uint32_t getHeldNotes() const { return 0; }
    // Audio thread: true while a host's reset carried out by a block suspends the modules, their
    // resume following within the same call; a module whose resume prepares it afresh may then
    // leave the suspend's clear out. Read by the thread that runs the reset only.
    virtual bool isSuspendedForReset() const { return false; }

    // The pool modulator voices take runtime links from (null: no links can run), and
    // the count of saved links a state load asks the instrument to make room for. UI thread.
    virtual Vudarar::ModulationLinkPool* getModulationLinkPool() { return nullptr; }
    virtual void addModulationLinkRequests(std::uint64_t count) {}

    // Audio thread: the block offset of the stretch the layers and effects render now
    // (layers render it from frame 0 of their own buffers). 0 without an instrument that cuts.
    virtual int getStretchOffset() const { return 0; }

    // UI thread: the expansion the current preset came from (null: none known).
    virtual VorExpansion* getCurrentPresetExpansion() const { return nullptr; }
    // Any thread: the pitch-bend ranges up and down in whole semitones ("pitchBendRangeUp",
    // "pitchBendRangeDown"); two semitones without an instrument that has them.
    static constexpr std::int32_t kNeutralBendRange = 2;
    virtual std::int32_t getBendUp() const { return kNeutralBendRange; }
    virtual std::int32_t getBendDown() const { return kNeutralBendRange; }
    // The instrument's own modulators as a macro voice walks them (null: none). Any thread.
    virtual ChildModules* getInstrumentModulatorModules() { return nullptr; }
};

// Holds the instrument's processing suspended for a scope (nothing without an instrument).
class ScopedProcessingSuspension {
public:
    explicit ScopedProcessingSuspension(IVorInstrument* instrument) : instrument(instrument)
    {
        if (instrument != nullptr)
            instrument->suspendProcessing();
    }
    ~ScopedProcessingSuspension()
    {
        if (instrument != nullptr)
            instrument->resumeProcessing();
    }
    ScopedProcessingSuspension(const ScopedProcessingSuspension&) = delete;
    ScopedProcessingSuspension& operator=(const ScopedProcessingSuspension&) = delete;

private:
    IVorInstrument* instrument;
};
