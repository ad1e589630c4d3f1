#pragma once
// Voices: the per-note processing state of a module, plus the fade-out every
// module voice carries. Started, released and rendered on the audio thread.

#include "framework/midi/MidiEventsProcessor.h"

#include <atomic>
#include <cstdint>

namespace Vudarar {

class VoiceOwner;
class IVoiceManager;

// Anything that produces audio frames.
class IGenerator {
public:
    virtual ~IGenerator() = default;
};

class IVoice : public IGenerator, public MidiEventsProcessor {
public:
    // Note number of a module's permanent voice at a global processing level.
    static constexpr std::uint8_t kGlobalVoiceNote = 255;

    explicit IVoice(VoiceOwner* owner);
    // Tells the listener, when one is set, that this voice is gone.
    ~IVoice() override;

    IVoice(const IVoice&) = delete;
    IVoice& operator=(const IVoice&) = delete;

    virtual int getNumChannels() const = 0;
    virtual void update() {}
    // Adds frames start … start + length - 1 into `outputs`; false when the voice has ended.
    virtual bool render(float** inputs, float** outputs, int start, int length) = 0;
    virtual void setParameter(int index, float value) {}
    virtual void refresh() {}
    // Takes a start stamp from the owner's current manager and clears the stop request.
    virtual void start();
    virtual void reset() {}
    virtual void resetAux() {}
    // Leaves the owner's current manager: back to its pool, off its active list.
    virtual void releaseToManager();
    virtual bool isFinished() const { return false; }
    // Whether a fade-out is running (counted by the manager's render pass).
    virtual bool isFadingOut() const { return false; }

    // The MIDI note operations of a voice (also reached by processMidiEvent).
    void noteOn(int channel, int note, int velocity) override;
    // Clears the gate and takes a release stamp; module voices start their release here.
    void noteOff(int channel, int note, int velocity) override;

    virtual void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity);
    // Key up under the sustain pedal: the note-off is deferred with `releaseVelocity` (0 kept as 1).
    virtual void noteOffWhileSustained(std::uint8_t releaseVelocity);
    virtual void detachListener();
    virtual void onChildVoiceDeleted(IVoice* child) {}
    virtual void onChildVoiceStopped(IVoice* child) {}
    virtual void onChildVoiceStarted(IVoice* child) {}

    std::uint8_t getNote() const { return note; }
    std::uint8_t getVelocity() const { return velocity; }
    std::uint8_t getChannel() const { return channel; }
    bool isGateOn() const { return gate; }
    std::uint8_t getPendingReleaseVelocity() const { return pendingReleaseVelocity; }
    std::uint32_t getReleaseStamp() const { return releaseStamp; }
    std::uint32_t getStartStamp() const { return startStamp; }
    IVoice* getListener() const { return listener; }
    void setListener(IVoice* parent) { listener = parent; }
    VoiceOwner* getOwner() const { return owner; }

    // Any thread: the manager's next render pass drops the voice unrendered.
    void requestStop() { stopRequest.store(true, std::memory_order_relaxed); }
    bool isStopRequested() const { return stopRequest.load(std::memory_order_relaxed); }

protected:
    friend class IVoiceManager;

    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint8_t channel = 0;
    bool gate = false;
    std::atomic<bool> stopRequest { false };
    std::uint8_t pendingReleaseVelocity = 0;
    std::uint32_t releaseStamp = 0;
    std::uint32_t startStamp = 0;
    IVoice* listener = nullptr;
    VoiceOwner* owner;
};

// A voice with a squared linear fade, used for stealing and fading in.
class IVoiceWithFadeout : public IVoice {
public:
    // The step that voice-stealing policies fade with: 128 steps from 1 to 0.
    static constexpr float kDefaultFadeStep = 1.0f / 128.0f;

    explicit IVoiceWithFadeout(VoiceOwner* owner) : IVoice(owner) {}

    // Resets the fade (gain 1, no step, not finished), then the voice start.
    void start() override;
    bool isFinished() const override { return fadeFinished; }

    // Starts a fade-out of `rate` per step; a rate of 0 ends the voice at once.
    virtual void setFadeRate(float rate);
    // Fades in from silence by `rate` per step up to exactly 1.
    virtual void startFadeIn(float rate);
    virtual void resetFadeout();

    // Advances the fade by one step; answers the gain to apply (square of the position).
    float nextFadeGain();

    bool isFadingOut() const override { return fadeStep > 0.0f; }
    bool isFadingIn() const { return fadeStep < 0.0f; }
    float getFadeGain() const { return fadeGain; }
    float getFadeStep() const { return fadeStep; }
    float getDefaultFadeStep() const { return defaultFadeStep; }

protected:
    bool fadeFinished = false;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float defaultFadeStep = kDefaultFadeStep;
};

} // namespace Vudarar
