#pragma once
// Base of the effect modules: the "Dry/Wet" mix, in-place processing of the voices and
// the bypass fade of containers, with the voice bases effects build on. Set up on the
// UI thread; rendered, and bypassed from its parameter, on the audio thread.

#include "engine/model/voices/BypassFadeRamp.h"
#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/voices/EffectSilenceSleep.h"
#include "engine/model/voices/LatencyRings.h"
#include "engine/model/VorPlugin.h"

#include <cstddef>
#include <cstdint>
#include <string>

class VorEffect : public VorPlugin {
public:
    template <typename V>
    class VoiceWithDryWetDezipper;
    class EffectVoiceWithLatency;

    static constexpr int kDryWetParameter = 3;
    static constexpr int kUnusedParameter = 4;
    static constexpr int kNumEffectParameters = 5;
    static constexpr const char* kDryWetName = "Dry/Wet";
    static constexpr const char* kUnusedName = "unused";
    static constexpr float kDefaultDryWet = 1.0f;
    static constexpr float kDefaultUnused = 0.0f;
    // The bypass fade of containers lasts this long at the construction-time sample rate.
    static constexpr float kBypassFadeSeconds = 0.2f;

    // UI thread: the module base, then the bypass fade sized from the host's sample rate.
    VorEffect(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumEffectParameters; }
    // The module base's rows, then Dry/Wet and the unused one.
    const VorParameterTable& getBaseParameterTable() override;
    // Bypass also reaches setBypassed when a fade-out runs towards the present state.
    void filterParameterValue(int index, float& value) override;

    // Effect voices process in place: the span goes straight to the voices, unclear. An
    // in-place effect whose input and output stayed under the silence floor for
    // getSilenceHoldFrames() has its voices cleared and skips its spans until it is woken.
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override;
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override;
    // A note wakes a sleeping effect before it is handled.
    void noteOn(int channel, int note, int velocity) override;
    // The voices reset: the effect wakes and runs from its prepared state, as a new one does,
    // until its hold under the floor has passed again.
    void suspend() override;
    // Frames of input and output under the silence floor after which nothing is left of the
    // effect's tail (its longest delay or impulse, its latency); kNeverSleeps: it never sleeps.
    // Audio thread.
    virtual std::int64_t getSilenceHoldFrames() { return EffectSilenceSleep::kNeverSleeps; }
    // A span skipped asleep: what runs free of the input (an LFO, a trigger grid) moves on by
    // it, so waking later sounds as if the effect had run through. Audio thread.
    virtual void advanceAsleep(int start, int length)
    {
        (void)start;
        (void)length;
    }
    const EffectSilenceSleep& getSilenceSleep() const { return silenceSleep; }
    // Falling asleep: the voices are cleared to the prepared state; a container clears the
    // effects it runs as well. Audio thread.
    virtual void fallAsleep();
    // Any thread: the next span renders, in a sleeping layer or container too.
    void requestWake();

    // Plain effects switch at once; containers fade the wet part (see BypassFadeRamp)
    // and store the bypass only once the fade-out has reached silence. A container
    // without a sounding voice, or restoring a state, switches at once.
    void setBypassed(bool bypassed) override;
    // Announces effectVoicesRestarted with this effect.
    void voicesRestarted() override;
    // Any level, without asking canSetProcessingLevel or telling the instrument.
    void setProcessingLevel(int level) override;

    // Whether bypass fades (containers); false for plain effects.
    virtual bool usesBypassFade() { return false; }
    // Smoothing time of the voices' dry/wet mix in milliseconds (0: none).
    virtual float getDryWetDezipperTime() { return 0.0f; }
    // Audio thread, before the layers of each span: an effect bus empties the first
    // `frames` samples of its summing input. Other effects ignore it.
    virtual void clearInput(int frames) {}
    // Audio thread, around the instrument's own effect rack: senders there write at block
    // positions from `start`; everywhere else (0) their positions are span-relative already.
    virtual void setSendOrigin(int start) {}
    // UI thread: the delay in samples, at the module's rate, that this effect puts on the signal
    // it passes with its current parameter values. Changes nothing; 0 for effects that add none.
    virtual std::int32_t getLatencySamples() { return 0; }

    // Audio thread, container voices: a fade-out that has ended at silence stores the bypass.
    void completeBypassFade();
    BypassFadeRamp& getBypassFade() { return bypassFade; }
    const BypassFadeRamp& getBypassFade() const { return bypassFade; }

protected:
    // Whether a bypass change must be stored at once (a state is being restored).
    bool isRestoringState() const;
    // Whether a voice is rendering now (and so advancing the bypass fade).
    bool hasSoundingVoice() const;

private:
    void renderAwake(float** inputs, float** outputs, int start, int length);

    BypassFadeRamp bypassFade;
    EffectSilenceSleep silenceSleep;
};

// A module voice with a smoothed dry/wet mix: parameter 3 sets the target, the render
// code takes one mix value per sample and settles the mix after each span. Audio thread.
template <typename V>
class VorEffect::VoiceWithDryWetDezipper : public V {
public:
    explicit VoiceWithDryWetDezipper(Vudarar::VoiceOwner* owner) : V(owner) { updateDezipperCoefficient(); }

    void setParameter(int index, float value) override
    {
        V::setParameter(index, value);
        if (index == kDryWetParameter)
            dezipper.setTarget(value);
    }

    // The base start (which copies the values and clears); the mix never glides at start.
    void start() override
    {
        V::start();
        dezipper.jumpToTarget();
    }

    // The state reset: the mix jumps to the voice's own "Dry/Wet" value.
    void clear() override
    {
        V::clear();
        resetMix();
    }

    void setSampleRate(float rate) override
    {
        V::setSampleRate(rate);
        updateDezipperCoefficient();
    }

    void settingsChanged() override
    {
        V::settingsChanged();
        updateDezipperCoefficient();
    }

    void resetMix() { dezipper.reset(this->getModulationValue(kDryWetParameter)); }
    // From the module's dezipper time and sample rate.
    void updateDezipperCoefficient()
    {
        auto* effect = static_cast<VorEffect*>(this->getModule());
        dezipper.coefficient =
            DryWetDezipper::coefficientFor(effect->getDryWetDezipperTime(), effect->getSampleRate());
    }

    DryWetDezipper& getDezipper() { return dezipper; }

protected:
    DryWetDezipper dezipper;
};

// A voice that processes fixed blocks through four rings (see LatencyRings): its wet
// signal lags the input by one ring size. Kinds give processBlock. Rings are sized on
// the UI thread (ensureBlockSize); rendering runs on the audio thread without allocating.
class VorEffect::EffectVoiceWithLatency : public VorPlugin::VorVoice {
public:
    explicit EffectVoiceWithLatency(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return LatencyRings::kNumChannels; }
    // Walks the span in pieces that stay inside the rings; processes each full block. Always alive.
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Zeroes the rings and rewinds them.
    void clear() override;

    // One full block from rings 0/1 (input) into rings 2/3 (output).
    virtual void processBlock(float** inputRings, float** outputRings, std::size_t size) = 0;
    // Stores one piece of input into rings 0/1 and writes its mix with the wet rings.
    virtual void mixDryWet(float** inputs, float** outputs, int start, int length);

    // UI thread (never while the voice renders): rings of 2^floor(log2 n) samples; only
    // a different size reallocates.
    void ensureBlockSize(std::int64_t n) { rings.ensureSize(n); }
    // With compensation the dry signal is delayed by the same ring size as the wet one.
    void setLatencyCompensation(bool on) { compensateLatency = on; }
    bool isLatencyCompensated() const { return compensateLatency; }
    const LatencyRings& getRings() const { return rings; }

protected:
    LatencyRings rings;
    bool compensateLatency = false;
};
