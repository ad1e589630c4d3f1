#pragma once
// The voice manager of a layer: a fixed pool of layer voices with a polyphony limit, the
// layer's steal order, mono mode with last-note priority, true legato over a held-note stack
// and parked voices of held keys. Built on the UI thread; every voice operation runs on the
// audio thread. Other threads only post requests, which the audio thread applies first.

#include "engine/instrument/LayerVoice.h"
#include "framework/voices/VoiceManager.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vudarar {

template <typename V>
class VoiceManagerWithMonoMode : public IVoiceManager {
public:
    // Keys remembered in true legato; the oldest is forgotten when a new key finds it full.
    static constexpr std::size_t kHeldNoteCapacity = 128;
    static constexpr std::int64_t kMinPolyphony = 1;

    struct HeldNote {
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
    };

    // UI thread: `poolSize` voices of `layer`, none active; polyphony = the pool size.
    VoiceManagerWithMonoMode(VorLayer* layer, int numOutputChannels, std::size_t poolSize);
    ~VoiceManagerWithMonoMode() override;

    // ---- Requests from any thread, applied by the audio thread before its next voice operation.
    // `fadeAllWhenMono`: a polyphony of 1 also fades every sounding voice.
    void requestPolyphony(std::int64_t count, bool fadeAllWhenMono);
    void requestModes(bool monoBehavior, bool trueLegato);
    // Audio thread: applies what was requested since the last call.
    void applyPendingRequests();

    // ---- Audio thread (or before the manager is published).
    // Clamped to 1 … pool size; leaving mono drops the parked voices or the held-note stack.
    void setPolyphony(std::int64_t count);
    void setModes(bool monoBehavior, bool trueLegato);
    // Every active voice not fading out starts its steal fade.
    void fadeOutActiveVoices();

    std::int32_t getMaxVoices() const override;
    void stealVoice(IVoice* newVoice) override;
    IVoice* startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* listener) override;
    void noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel) override;
    void allNotesOff(std::uint8_t channel) override;
    // `fadeOut` false: every voice back to the pool now. True (the form other threads use):
    // the audio thread fades the voices at its next voice operation. Both reset the mono bookkeeping.
    void stopAllVoicesVirtual(bool fadeOut) override;
    void resetVoices() override;
    void releaseSustainedNotes(std::uint8_t channel) override;
    void releaseVoice(IVoice* voice) override;
    bool processVoices(float** inputs, float** outputs, int start, int length) override;

    // ---- Observers (audio thread; tests).
    std::int64_t getPolyphony() const { return polyphony.load(std::memory_order_relaxed); }
    bool isMonoBehavior() const { return monoBehavior; }
    bool isTrueLegato() const { return trueLegato; }
    V* getCurrentVoice() const { return currentVoice; }
    std::size_t getNumRestorableVoices() const { return restorable.size(); }
    V* getRestorableVoice(std::size_t index) const { return index < restorable.size() ? restorable[index] : nullptr; }
    std::size_t getNumHeldNotes() const { return heldCount; }
    HeldNote getHeldNote(std::size_t index) const { return index < heldCount ? held[index] : HeldNote {}; }
    LayerVoiceBuffers& getBuffers() { return buffers; }
    // Whether runs of voices whose modules allow it render as groups (on from the start); off,
    // every voice renders on its own, the path a group must match. Audio thread, or before
    // the manager is published.
    void setGroupedRendering(bool on) { groupedRendering = on; }
    bool isGroupedRendering() const { return groupedRendering; }
    // UI thread, processing suspended: every voice's child lists hold at least that many entries.
    void reserveChildLists(std::size_t oscillators, std::size_t effects, std::size_t modulators);

private:
    static constexpr std::uint32_t kModesPending = 1;
    static constexpr std::uint32_t kMonoBehaviorBit = 2;
    static constexpr std::uint32_t kTrueLegatoBit = 4;
    static constexpr std::int64_t kNoRequest = -1;

    void pool(V* voice);
    void forget(const V* voice);
    // Drops the parked voices (legato off) or the held-note stack (legato on).
    void resetMonoBookkeeping();
    void dropRestorableVoices();
    void pushHeldNote(std::uint8_t note, std::uint8_t velocity);
    void removeHeldNote(std::uint8_t note);

    LayerVoiceBuffers buffers;
    std::atomic<std::int64_t> polyphony;
    bool monoBehavior = true;
    bool trueLegato = false;
    V* currentVoice = nullptr;
    std::vector<V*> restorable;
    std::array<HeldNote, kHeldNoteCapacity> held {};
    std::size_t heldCount = 0;
    // While set, releaseVoice pools every voice (no parking).
    bool releasingAll = false;
    bool groupedRendering = true;

    std::atomic<std::int64_t> requestedPolyphony { kNoRequest };
    std::atomic<bool> requestedMonoFade { false };
    std::atomic<std::uint32_t> requestedModes { 0 };
    std::atomic<bool> requestedFadeAll { false };
};

} // namespace Vudarar

using LayerVoiceManager = Vudarar::VoiceManagerWithMonoMode<LayerVoice>;
