#pragma once
// Pool of voices for one module. Created and deleted on the UI thread with its
// module; start, steal, release and render run on the audio thread and never allocate.

#include "framework/voices/IVoice.h"
#include "framework/threading/LockFreePtrPool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vudarar {

class VoiceOwner;

class IVoiceManager {
public:
    static constexpr int kNumMidiChannels = 16;
    // allNotesOff with this channel reaches every channel.
    static constexpr std::uint8_t kAllChannels = 255;
    static constexpr int kAllNotesOffVelocity = 127;
    // The channel given to voices by an allNotesOff that reaches every channel.
    static constexpr int kAnyChannel = -1;

    IVoiceManager(int numOutputChannels, std::size_t poolSize);
    // Detaches and pools every active voice, then deletes every pooled voice.
    virtual ~IVoiceManager();

    IVoiceManager(const IVoiceManager&) = delete;
    IVoiceManager& operator=(const IVoiceManager&) = delete;

    // Clears the output frames, then renders the active voices into them.
    virtual void processReplacing(float** inputs, float** outputs, int start, int length);
    // Adds every active voice into the outputs; answers whether voices remain.
    virtual bool processVoices(float** inputs, float** outputs, int start, int length);
    // Called when the pool is empty; the base never creates voices.
    virtual IVoice* createVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* listener)
    {
        return nullptr;
    }
    virtual std::uint32_t getNumActiveVoices() const;
    // Half the pool (1 for a pool of 1); the other half is room for fading voices.
    virtual std::int32_t getMaxVoices() const;
    // Called with the started, not yet listed voice when the maximum is reached.
    virtual void stealVoice(IVoice* newVoice) {}
    virtual void refreshVoices();
    virtual void setVoicesParameter(int index, float value);
    // Null when the pool is empty; velocity 0 (or 128 … 255) starts a released voice.
    virtual IVoice* startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* listener);
    virtual void noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel);
    virtual void allNotesOff(std::uint8_t channel);
    virtual void pitchBend(std::uint8_t channel, float value);
    virtual void setSustain(std::uint8_t channel, bool on);
    // Deferred (the form other threads use): stop requests only; else every
    // active voice goes back to the pool at once.
    virtual void stopAllVoicesVirtual(bool deferred);
    virtual void resetVoices();
    virtual void resetVoicesAux();
    virtual void releaseSustainedNotes(std::uint8_t channel);
    // Detaches the voice and pools it; the active list is left alone.
    virtual void releaseVoice(IVoice* voice);

    void stopAllVoices(bool immediately) { stopAllVoicesVirtual(!immediately); }
    void removeFinishedVoices();
    void addActiveVoice(IVoice* voice, bool checkSteal);
    // Takes a listed voice off the active list and back to the pool.
    void removeVoice(IVoice* voice);
    IVoice* getActiveVoice(std::size_t index) const;
    IVoice* getLastActiveVoice() const;
    // Null past the pool.
    IVoice* getPooledVoice(std::size_t index) const;

    // The next order stamp (the first is 1); shared by starts and releases.
    std::uint32_t takeOrderStamp() { return ++orderStampCounter; }
    int getNumOutputChannels() const { return numOutputChannels; }
    std::size_t getPoolSize() const { return poolSize; }
    std::size_t getNumIdleVoices() const { return pool.getFreeCount(); }
    std::uint64_t getFadingVoiceCount() const { return fadingVoiceCount; }
    bool isSustainOn(std::uint8_t channel) const;

protected:
    // Construction: stores a voice in pool slot `index`; the pool owns it.
    void adoptVoice(std::size_t index, IVoice* voice) { pool.setEntry(index, voice); }
    void markPoolIdle() { pool.markAllIdle(); }
    // For a manager that renders its voices its own way: the pieces processVoices is made of.
    void removeActiveVoiceAt(std::size_t index) { removeActiveAt(index); }
    void setFadingVoiceCount(std::uint64_t count) { fadingVoiceCount = count; }
    // Copies the voices' channels into the output channels they lack, as processVoices does.
    void spreadVoiceChannels(int voiceChannels, float** outputs, int start, int length);

private:
    void removeActiveAt(std::size_t index);

    int numOutputChannels;
    std::uint32_t orderStampCounter = 0;
    std::uint64_t fadingVoiceCount = 0;
    std::size_t poolSize;
    // Written by the audio thread; a deferred stop from another thread reads them.
    std::unique_ptr<std::atomic<IVoice*>[]> activeVoices;
    std::atomic<std::size_t> activeCount { 0 };
    LockFreePtrPool<IVoice, DummyMutex> pool;
    std::array<bool, kNumMidiChannels> sustain {};
};

// A manager whose pool holds `poolSize` voices of class T, all built up front
// with the owner (and any further constructor arguments).
template <typename T>
class VoiceManager : public IVoiceManager {
public:
    template <typename... Args>
    VoiceManager(VoiceOwner* owner, int numOutputChannels, std::size_t poolSize, const Args&... args)
        : IVoiceManager(numOutputChannels, poolSize)
    {
        for (std::size_t i = 0; i < poolSize; ++i)
            adoptVoice(i, new T(owner, args...));
        markPoolIdle();
    }
};

} // namespace Vudarar
