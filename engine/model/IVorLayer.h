#pragma once
// What modules and the instrument need from a layer beyond its module base: the
// layer implements it next to VorPlugin. Module-side calls come from either
// thread as noted; the instrument's calls follow the instrument's threads.

#include <cstdint>
#include <string>

class ChildModules;
class VorModulator;
class VorPlugin;

namespace Vudarar {
class IVoice;
}

class IVorLayer {
public:
    virtual ~IVorLayer() = default;

    // The layer as a module: its uid, owner instrument, parameters and lifecycle.
    virtual VorPlugin* getLayerPlugin() = 0;

    // ---- Called by the modules of the layer.
    // Any thread: a parameter of the layer or of one of its modules changed.
    virtual void setParametersChanged() = 0;
    // The uid of the layer this one was copied from; empty for an original.
    virtual const std::string& getClonedFrom() = 0;
    // The polyphony setting (1 means mono).
    virtual std::int32_t getPolyphony() = 0;
    // UI thread: copies one of the layer's modules into the same rack; the copy or null.
    virtual VorPlugin* duplicateModule(VorPlugin* module) = 0;

    // ---- Called by the instrument.
    // Audio thread: renders the span into the two outputs; answers whether the layer still sounds.
    virtual bool process(float** inputs, float** outputs, int start, int length) = 0;
    // Audio thread: the control tick without the modulation of the layer's modules.
    virtual void processIdleControlRate() = 0;
    virtual bool hasParametersChanged() = 0;
    // UI thread: removes every module of the layer.
    virtual void removeAllModules(bool notify) = 0;
    // UI thread, with the instrument's processing suspended: takes one module out of the
    // layer's racks (and out of its main-envelope role) without destroying it; false when
    // the layer does not hold it.
    virtual bool removeModule(VorPlugin* module) { return false; }
    // UI thread: after one of the layer's effects (modulators) restarted its voices, the layer
    // recomputes its effect (modulator) arrangement and its load totals.
    virtual void refileEffects() {}
    virtual void refileModulators() {}
    // Drops every active voice at once, without fade.
    virtual void killAllVoices() = 0;
    // Fades out every active voice that is not fading yet.
    virtual void fadeOutAllVoices() = 0;
    virtual void setMainEnvelope(VorModulator* envelope) = 0;
    // The module whose first output the layer's voices follow, or null.
    virtual VorModulator* getMainEnvelope() const { return nullptr; }
    // The layer's off switch (an off layer renders and receives nothing).
    virtual bool isOff() = 0;
    virtual void setOff(bool off) = 0;
    virtual bool isSoloed() = 0;
    // Whether the layer still sounds (set by note-ons, recomputed by process).
    virtual bool isActive() = 0;
    // Settings read by the instrument: keep ticking and rendering while idle; render without mixing.
    virtual bool isKeptAlive() = 0;
    virtual bool isDoNotMix() = 0;
    // A kept-alive layer whose voices, players and effects have all gone silent sleeps: the
    // instrument neither renders nor fully ticks it, and only moves its sleeping effects on
    // over each span. A note, a parameter change of one of its effects or a reset wakes it.
    // Audio thread, except wakeFromSleep (any thread).
    virtual bool isSleeping() { return false; }
    // Audio thread: an idle layer (no notes, not kept alive) none of whose modules runs free of
    // the notes or changed since its last full tick takes only the light tick.
    virtual bool restsWhileIdle() { return false; }
    virtual void advanceWhileAsleep(int length) { (void)length; }
    virtual void wakeFromSleep() {}
    virtual std::int32_t getExclusiveZone() = 0;

    // ---- Read and written by the layer's oscillator voices (audio thread); neutral
    // answers for a layer that has none of these.
    // Semitone offsets an oscillator voice adds, taken from its parent layer voice.
    struct OscillatorOffsets {
        float transpose = 0.0f;
        float tune = 0.0f;
        float pitch = 0.0f;
    };
    // The settings "portamentoIsLegato" and "portamentoRestoredVoices".
    virtual bool isPortamentoLegato() { return false; }
    virtual bool isPortamentoRestoredVoices() { return false; }
    // Keys held on the layer now.
    virtual std::int32_t getHeldNoteCount() { return 0; }
    // The glide offset in semitones that the next glide of a mono layer starts from.
    virtual float getGlideOffset() { return 0.0f; }
    virtual void setGlideOffset(float semitones) {}
    // The smoothed pitch bend of a MIDI channel, in semitones.
    virtual float getPitchBend(int channel) { return 0.0f; }
    virtual OscillatorOffsets getOscillatorOffsets(const Vudarar::IVoice* layerVoice) { return {}; }

    // The layer's own modulators as a macro voice walks them (null: none). Any thread.
    virtual ChildModules* getLayerModulatorModules() { return nullptr; }
};
