#pragma once
// Convolution reverb over up to two impulses from the content's "impulses/" folder, prepared at
// the processing rate (see ConvolverImpulse) and convolved by the voices (ConvolverEffectVoice.h).
// Built, restored and fed new impulses on the UI thread; a parameter set from another thread
// only records its reaction, which the UI thread runs at its next timer tick.

#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/convolver/ConvolverImpulse.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/ThrottledAction.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class VorExpansion;

namespace Vor {

class ConvolverEffect : public VorEffect, public Vudarar::ISampleDataProviderInterface {
public:
    class ConvolverEffectSettings;
    class ImpulseChanger;
    class VoiceWithChangeableImpulse;
    template <typename Engine>
    class Voice;
    using ImpulseSettings = ConvolverImpulse;
    using Impulse = std::shared_ptr<const ConvolverImpulse>;

    static constexpr const char* kTag = "@Convolver";
    static constexpr int kFormat = 5;
    static constexpr int kGain = 6;
    static constexpr int kCurve1 = 10;
    static constexpr int kCurve2 = 11;
    static constexpr int kReloadImpulse = 12;
    static constexpr int kStretch = 13;
    static constexpr int kHoldTime = 14;
    static constexpr int kAttackTime = 15;
    static constexpr int kDecayTime = 16;
    static constexpr int kSustainTime = 17;
    static constexpr int kSustain = 18;
    static constexpr int kReleaseTime = 19;
    static constexpr int kVoicesReset = 20;
    static constexpr int kImpulse1 = 21;
    static constexpr int kImpulse2 = 22;
    static constexpr int kNumParameters = 23;
    static constexpr int kNumSlots = 2;
    static constexpr int kNumWaveforms = 5;
    static constexpr unsigned kImpulseChangeDelayMs = 100;
    static constexpr const char* kImpulseFolder = "impulses/";
    static constexpr const char* kImpulseExtension = ".mvcs";
    static constexpr const char* kNoImpulseText = "---";
    static constexpr const char* kImpulse1Key = "impulse1";
    static constexpr const char* kImpulse2Key = "impulse2";
    static constexpr const char* kEnvelopeName = "Envelope";
    static constexpr const char* kProcessedSuffix = " (+env)";
    static constexpr const char* kMissingImpulseTitle = "Impulse not found";
    static constexpr const char* kMissingImpulsePrefix = "The convolver \"";
    static constexpr const char* kMissingImpulseMiddle = "\" could not open its impulse ";
    static constexpr const char* kMissingImpulseSuffix = ". The slot stays silent and keeps the name, so a save writes it back.";

    // "Gain": 2^(2v − 1).
    static float outputGain(float value);

    // UI thread.
    ConvolverEffect(IVorInstrument* instrument, const std::string& uid);
    ~ConvolverEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override { return index == kStretch; }
    // Any thread: the base setter, then the reaction (at once on the UI thread, else at its next tick).
    void setParameter(int index, float value) override;
    void beginEdit(int index) override;
    void endEdit(int index) override;
    void start() override;
    void setSampleRate(float rate) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    bool shouldClearOnTransportStart() override;
    bool shouldClearOnTransportStop() override;

    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    void getProgramState(picojson::value& object, bool forState) override;
    // After a stored program was applied: voices refresh, both changers load at once, displays redraw.
    // A slot that holds a stored impulse other than its parameter's choice in the system list
    // (a file outside the list, or one that is missing) keeps it.
    void refreshVoicesAfterLoad() override;

    // Displays (UI thread).
    int getNumWaveforms() override { return kNumWaveforms; }
    std::string getName(int index) override;
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;

    // ---- Impulse selection (UI thread unless said otherwise).
    const std::vector<std::string>& getSystemImpulses() const { return systemImpulses; }
    std::string systemImpulseName(float value) const;
    // The rows' texts: the stretch as a percentage, an envelope time against its maximum, the impulse's name.
    std::string stretchText(int index, float value);
    std::string envelopeTimeText(int index, float value);
    std::string impulseText(int index, float value);
    float systemImpulseValue(const std::string& name) const;
    // Any non-audio thread: prepares `path` (none when empty) and installs it in slot `index`.
    void setImpulsePath(int index, const std::string& path);
    // Any non-audio thread: prepares the occupied slots again from their own paths.
    void reloadImpulses();
    // A shared snapshot of slot `index` (null when empty); any non-audio thread.
    Impulse getImpulse(int index) const;
    ConvolverEffectSettings& getConvolverSettings() const { return *convolverSettings; }
    // Whether the threaded engines wait for a late tail job (exact output) or drop that period's
    // tail (no wait on the audio thread). The render mode's one setting point: offline renders
    // wait, real-time ones do not. Any thread; the voices apply it at their next block.
    void setWaitWhenLate(bool wait) { waitWhenLate.store(wait, std::memory_order_relaxed); }
    bool getWaitWhenLate() const { return waitWhenLate.load(std::memory_order_relaxed); }
    // The values and settings a preparation uses now.
    ImpulseShaping currentShaping() const;
    // Tests: read impulses from this source instead of the content.
    void setImpulseSource(std::shared_ptr<ImpulseSampleSource> source);
    // Preparations run so far.
    std::uint64_t getPreparationCount() const { return preparations.load(std::memory_order_relaxed); }
    bool isShapingDirty() const { return shapingDirty.load(std::memory_order_relaxed); }
    // Audio thread: the longest installed impulse and both FFT block sizes twice over (the
    // latency rings and a late tail job), so that nothing of the tail is left after it.
    std::int64_t getSilenceHoldFrames() override;

private:
    // Whether slot `index` holds a stored impulse that its parameter's system choice would replace.
    bool holdsStoredChoice(int index);
    // One alert naming the restored impulses whose files did not open; each name is alerted
    // once per module, so restoring the same state again stays quiet.
    void alertMissingImpulses();
    enum Reaction : unsigned { kClearSlot1 = 1u, kReload = 2u, kChange0 = 4u, kChange1 = 8u };

    const VorExpansion* getMainExpansion() const;
    std::unique_ptr<Vudarar::SampleProvider> createFileProvider(int slot);
    void reloadSystemImpulses();
    void createImpulseChangers();
    void react(unsigned reactions);
    void runReactions(unsigned reactions);
    bool pollReactions(void*&);
    // Under slotMutex.
    Impulse prepareImpulse(const std::string& path);
    void installImpulse(int index, Impulse impulse);
    void notifyVoices(const Impulse& impulse, int index);
    // Hands slot `index` to every pooled voice: the first prepares the engines, the others
    // share its prepared impulse.
    static void changeImpulseOfPool(Vudarar::IVoiceManager& manager, const Impulse& impulse, int index);
    static bool isShapingParameter(int index);
    static bool isAcceptedPath(const std::string& path);

    std::unique_ptr<ConvolverEffectSettings> convolverSettings;
    // Serialises preparation and slot replacement; never taken by the audio thread.
    mutable std::mutex slotMutex;
    // Guards the two snapshot pointers for readers on other threads.
    mutable std::mutex snapshotMutex;
    Impulse impulses[kNumSlots];
    // Whether each slot holds an impulse, for setters on any thread (no lock).
    std::atomic<bool> occupied[kNumSlots] = { false, false };
    std::atomic<std::int64_t> impulseFrames[kNumSlots] = { 0, 0 };
    std::atomic<bool> shapingDirty { false };
    // Set while createVoiceManager builds a pool: new voices wait for the pool-wide hand-over.
    bool buildingPool = false;
    std::atomic<bool> waitWhenLate { true };
    std::unique_ptr<ImpulseChanger> changers[kNumSlots];
    std::vector<std::string> systemImpulses;
    // Impulse paths already named in a missing-impulse alert (UI thread).
    std::set<std::string> alertedMissingImpulses;
    std::shared_ptr<ImpulseSampleSource> impulseSource;
    std::atomic<unsigned> pendingReactions { 0 };
    std::atomic<std::uint64_t> preparations { 0 };
    Vudarar::MainTimer::CallID reactionCall;
};

// The module's stored settings under "pluginSettings"; relaxed atomics written on the UI thread.
class ConvolverEffect::ConvolverEffectSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultShortFftSize = 128;
    static constexpr std::int64_t kDefaultLongFftSize = 8192;
    static constexpr std::int64_t kMaxShortFftSize = 16384;
    static constexpr std::int64_t kMaxLongFftSize = 262144;
    static constexpr std::int64_t kDefaultMaxStretch = ConvolverImpulse::kDefaultMaxStretch;
    static constexpr std::int64_t kDefaultNormalizeMode = 1;
    static constexpr float kDefaultMaxTime = 10.0f;

    ConvolverEffectSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> useEnvelope;
    std::atomic<bool> forceMonoProcessing;
    std::atomic<bool> autofitEnvelope;
    std::atomic<bool> displayDbWaveform;
    std::atomic<std::int64_t> shortFFtSize;
    std::atomic<std::int64_t> longFFtSize;
    std::atomic<bool> useTwoStagesConvolver;
    std::atomic<bool> useBackgroundThread;
    std::atomic<bool> useDirectConvolver;
    std::atomic<bool> pitchPreservingStretch;
    std::atomic<bool> alsoDelayDrySignal;
    std::atomic<std::int64_t> maxStretch;
    std::atomic<bool> linearStretch;
    std::atomic<bool> preserveStereo;
    std::atomic<float> trimValueDB;
    std::atomic<float> holdMaxTime;
    std::atomic<float> attackMaxTime;
    std::atomic<float> decayMaxTime;
    std::atomic<float> sustainMaxTime;
    std::atomic<float> releaseMaxTime;
    std::atomic<std::int64_t> normalizeMode;
    std::atomic<bool> rmsNormalization;
    std::atomic<bool> clearOnTransportStop;
    std::atomic<bool> clearOnTransportStart;
};

// The debounced loader of one slot: each trigger restarts the delay on the main timer, so a
// burst of changes loads only the last choice. UI thread only.
class ConvolverEffect::ImpulseChanger : public Vudarar::ThrottledAction {
public:
    ImpulseChanger(Vudarar::MainTimer* timer, ConvolverEffect* owner, int index);

    // Loads the impulse the slot's parameter chooses now.
    void run() override;

private:
    ConvolverEffect* owner;
    int index;
};

// What the module asks of each of its voices, whatever the engine.
class ConvolverEffect::VoiceWithChangeableImpulse {
public:
    virtual ~VoiceWithChangeableImpulse() = default;
    // Thread that changes the impulse: builds the new engine pair, publishes it and frees the
    // old one once the audio thread has left it.
    virtual void changeImpulse(int slot, const Impulse& impulse) = 0;
    // As changeImpulse, but when `prepared` is a voice of the same engine whose slot was built
    // from the same impulse and block sizes, the new engines hold its prepared impulse jointly
    // instead of preparing their own (same output, one copy of the impulse).
    virtual void changeImpulseLike(int slot, const Impulse& impulse, VoiceWithChangeableImpulse& prepared) = 0;
    // The prepared impulse storage of the slot's left engine (null when empty), for tests.
    virtual const void* getImpulseData(int slot) = 0;
    // The engine type, for tests and diagnostics.
    virtual const char* getEngineName() const = 0;
    // Whether a far-tail job of the slot's engines is in flight on their workers (only the
    // threaded engines have one), for tests and diagnostics. Any thread.
    virtual bool isTailJobInFlight(int slot) = 0;
};

} // namespace Vor
