#pragma once
// One note of a layer: a voice of every oscillator, voice effect and voice modulator of the
// layer plus one layer-wide oscillator voice, wired together and mixed with the note's fade-in,
// envelope-following level and fade. Built with the layer's voice manager on the UI thread;
// started, rendered and released on the audio thread without allocating.

#include "engine/instrument/VorLayer.h"
#include "engine/model/voices/MacroVoice.h"
#include "engine/model/voices/VoiceGroup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The scratch a layer's voices mix their children in: a mix pair for each voice of a group
// and a pair for oscillator voices that run through a feedback voice. Owned by the voice
// manager; audio thread.
class LayerVoiceBuffers {
public:
    // The longest span rendered in one piece; longer spans are rendered in pieces.
    static constexpr int kCapacity = 256;
    static constexpr int kChannels = 2;
    static constexpr int kNumMixPairs = VoiceGroup::kMaxVoices;

    LayerVoiceBuffers();

    // The mix pair of group slot `slot` (0 … kNumMixPairs − 1).
    float** mix(int slot = 0) { return mixPointers[static_cast<std::size_t>(slot)].data(); }
    float** feedback() { return feedbackPointers.data(); }
    // Zeroes the first `count` samples of both channels of a pair.
    static void clear(float** pair, int count);

private:
    std::unique_ptr<float[]> storage;
    std::array<std::array<float*, kChannels>, kNumMixPairs> mixPointers {};
    std::array<float*, kChannels> feedbackPointers {};
};

class LayerVoice : public MacroVoice<VorPlugin::VorVoice> {
public:
    static constexpr float kMillisecondsPerSecond = 1000.0f;
    // When the main envelope has finished, the level falls from where it is to silence along a
    // cubic curve this long, whatever the envelope's last step and however blocks split it.
    static constexpr float kNoteEndDeclickMs = 5.0f;

    // `owner` is the layer; `buffers` belong to the voice manager that pools this voice.
    LayerVoice(Vudarar::VoiceOwner* owner, LayerVoiceBuffers* buffers);
    ~LayerVoice() override;

    // ---- Voice operations (audio thread).
    void start() override;
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override;
    // Re-pitches the voice and every child; `restored` tells oscillators it is a return to a held key.
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restored);
    using MacroVoice<VorPlugin::VorVoice>::setNoteAndVelocity;
    // A rate of 0 (or a level of exactly 0) ends the voice at once; with "fastVoiceStealing"
    // the voice is cut and its last samples decay in the layer's declick tail.
    void setFadeRate(float rate) override;
    // Gain 1 and not finished for the voice and its children, then the restore fade-in.
    void resetFade();
    // Adds the voice into `outputs` from `offset`; true when it rendered, its last samples
    // included: false from the call after it ended, or without an oscillator voice.
    bool process(float** outputs, int offset, int count);
    // Whether process would render: not finished, with buffers and an oscillator voice.
    bool willRender() const;
    // Whether every child voice's module renders its voices apart and no oscillator runs
    // through a feedback voice, so the voice may render in a group.
    bool rendersApart() const;
    // Whether `other` holds voices of the same modules in the same order in every child list.
    bool sharesStagesWith(const LayerVoice& other) const;
    // Adds `count` voices (each willRender, rendersApart and sharing the first one's stages;
    // at most VoiceGroup::kMaxVoices) into `outputs` from `offset`, stage by stage: each
    // oscillator and effect of the voices through its module's group render where it has
    // one. Every voice renders and adds as its own process would, bit for bit, in order.
    static void renderGroup(LayerVoice* const* voices, int count, float** outputs, int offset, int length);
    bool render(float** inputs, float** outputs, int start, int length) override;
    // The layer's steal fade rate at the current sample rate.
    void updateStealFadeRate();
    void setSampleRate(float rate) override;
    // The channel's pitch bend in semitones reaches every oscillator child.
    void pitchBendSemitones(float semitones) { onPitchBendChanged(semitones); }

    // ---- Layer-wide offsets the oscillator voices read (semitones).
    float getGlobalPitchOffset() const;
    float getGlobalTransposeOffset() const;
    float getGlobalFineTune() const;
    IVorLayer::OscillatorOffsets getOscillatorOffsets() const;
    // Every oscillator child recomputes its pitch offset (Pitch, Tune) or its pitch shift.
    void refreshOscillatorPitch();
    void layerWideValueChanged(int index);

    // ---- Macro-voice answers.
    ChildModules* getEffectsStack() override { return &voiceEffects; }
    ChildModules* getOscsStack() override { return &oscs; }
    ChildModules* getModulatorsStack() override { return &voiceModulators; }
    ChildModules* getLayerModulatorsStack() override { return &layerModulators; }
    ChildModules* getInstrumentModulatorsStack() override { return instrumentModulators.get(); }
    const Vudarar::ModulationLinksModel* getModulationLinksOf(VorPlugin* modulator) override;
    bool isAllNotesOffInProgress() override;
    MacroVoiceBase::ChildVoice* selfIfOwnedBy(std::uint64_t) override { return nullptr; }
    void startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                          Vudarar::IVoice* parent) override;
    void noteOffChildren(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) override;
    void releaseChildVoices() override;
    void unlinkChildModulations() override;
    void linkChildModulations() override;
    void onChildVoiceDeleted(Vudarar::IVoice* child) override;
    void onChildVoiceStopped(Vudarar::IVoice* child) override;
    VorPlugin::VorVoice* findVoiceOf(std::uint64_t instanceNumber) override;

    // ---- What tests and the layer read.
    VorLayer* getLayer() const { return layer; }
    LayerVoice* getLayerVoice() { return this; }
    VorPlugin::VorVoice* getGlobalOscVoice() const { return globalOscVoice; }
    VorPlugin::VorVoice* getMainEnvelopeVoice() const { return mainEnvelopeVoice; }
    float getLevel() const { return level; }
    float getLastLeft() const { return lastLeft; }
    float getLastRight() const { return lastRight; }
    float getFadeInGain() const { return fadeInGain; }
    float getVoiceCost() const { return voiceCost; }

private:
    void renderChunk(float** outputs, int offset, int count);
    // Renders the oscillator children into the mix pair and runs the effect children over it.
    void renderChildren(int count);
    // The oscillator children from list index `first` on, into the mix pair.
    void renderOscillatorsFrom(std::size_t first, int count);
    // The oscillator child at index `i` alone; false when it ended and left the list.
    bool renderOscillatorAt(std::size_t i, int count);
    // Takes the oscillator child at index `i` off the list (the last one takes its place).
    void dropOscillatorAt(std::size_t i);
    void renderModulators(int count);
    // The level, fade-in and fade stage over the mix pair, added into `outputs`.
    void addLevelled(float** outputs, int offset, int count);
    // One piece of a group's span, stage by stage (at most LayerVoiceBuffers::kCapacity).
    static void renderGroupPiece(LayerVoice* const* voices, int count, int length);
    float** mixPair() { return buffers->mix(mixSlot); }
    // The fade-in of "Fadein" v: v³ × 0.1 s.
    void startNoteFadeIn();
    // The level the note's end falls from, and the samples left of its declick curve.
    void startNoteEndDeclick();

    VorLayer* const layer;
    LayerVoiceBuffers* const buffers;
    ChildModulesOf<VorOsc> oscs;
    ChildModulesOf<VorEffect> voiceEffects;
    ChildModulesOf<VorModulator> voiceModulators;
    ChildModulesOf<VorModulator> layerModulators;
    std::unique_ptr<ChildModules> instrumentModulators;

    VorPlugin::VorVoice* globalOscVoice = nullptr;
    VorPlugin::VorVoice* mainEnvelopeVoice = nullptr;
    float fadeInTarget = 1.0f;
    float fadeInStep = 0.0f;
    float fadeInGain = 0.0f;
    std::int32_t fadeInSamplesLeft = 0;
    float level = 0.0f;
    // The main envelope's value the level glides to, the step per sample and the samples left.
    float levelTarget = 0.0f;
    float levelStep = 0.0f;
    std::uint32_t levelRampLeft = 0;
    float declickFrom = 0.0f;
    std::uint32_t declickLength = 0;
    std::uint32_t declickLeft = 0;
    bool declickDone = false;
    // Set by a note-off without a main envelope: that fade-out falls along the fourth power of
    // its position rather than the square a steal fade uses, so that the note's last samples lie
    // below -60 dB of its level (a fade of 3 ms at 44.1 kHz and above) and it ends without a step.
    bool releaseFadeQuartic = false;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float voiceCost = 0.0f;
    // The mix pair this voice renders in: its slot in the group it renders with.
    int mixSlot = 0;
};
