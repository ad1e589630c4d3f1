#pragma once
// Test modules and a test layer for instrument tests: each kind base (effect, modulator,
// MIDI player, utility) with a chosen registration record, a configurable layer, and one
// process-wide call log they all write to without allocating. Header-only; link vor_instrument.

#include "engine/model/kinds/VorEffect.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorLayerBase.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/VorUtility.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Felu::Test {

// What the test modules and layers record.
enum class InstrumentCall {
    Tick,
    // Logged only by the test layer, whose idle tick does nothing else.
    IdleTick,
    Render,
    RenderReplacing,
    // Logged from forwardToVoices, with the span length as its value.
    ForwardBypassed,
    Midi,
    // Logged only by the test effect, with the frame count as its value.
    ClearInput,
    Start,
    Stop,
    Suspend,
    Resume,
    PlaybackStarted,
    PlaybackStopped,
    SampleRate,
    BlockSize,
    StopAllVoices,
    // Logged only by the test layer; the modules here log StopAllVoices instead.
    KillVoices,
    Destroyed,
};

// A fixed-size log of calls; appending never allocates or locks.
class InstrumentCallLog {
public:
    // 16384 entries. Calls past that are dropped, so a long run must clear the log in between or
    // its later calls can't be found.
    static constexpr std::size_t kCapacity = 1 << 14;
    // Counts the closing zero, so a logged name holds at most 23 characters.
    static constexpr int kNameCapacity = 24;

    struct Entry {
        char name[kNameCapacity] = {};
        InstrumentCall call = InstrumentCall::Tick;
        // Its meaning depends on the call: a span length for renders and forwards, frames for
        // ClearInput, the rate or size for SampleRate and BlockSize, and 0 for the rest.
        int value = 0;
        // The first four bytes of the event, for Midi entries.
        unsigned char bytes[4] = { 0, 0, 0, 0 };
    };

    // The function-local static is built on first use, and C++ makes that first use thread-safe.
    // Being an inline member, it yields the same log in each source file that includes this
    // header.
    static InstrumentCallLog& get()
    {
        static InstrumentCallLog log;
        return log;
    }

    void add(const char* name, InstrumentCall call, int value = 0, const unsigned char* bytes = nullptr)
    {
        // The atomic increment gives each caller its own slot, so two threads never write the same
        // entry. The count goes up before the entry is filled, which is why readers should wait
        // until the writers are done.
        const std::size_t slot = count.fetch_add(1, std::memory_order_acq_rel);
        // The counter keeps rising when the log is full; only the write is skipped, and size()
        // caps the result.
        if (slot >= kCapacity)
            return;
        Entry& entry = entries[slot];
        int i = 0;
        // Stops one short of the capacity so that the closing zero on the next line still fits.
        for (; i < kNameCapacity - 1 && name[i] != 0; ++i)
            entry.name[i] = name[i];
        entry.name[i] = 0;
        entry.call = call;
        entry.value = value;
        // Copies four bytes whatever the message length, so a caller must pass at least four
        // readable bytes or null.
        if (bytes != nullptr)
            std::memcpy(entry.bytes, bytes, 4);
    }

    // Resets only the counter; old entries stay in memory, out of reach of size(), until new calls
    // overwrite them. Call it while no module is logging.
    void clear() { count.store(0, std::memory_order_release); }
    // The cap matters because add() can push the counter beyond the array: 16390 calls give a size
    // of 16384.
    std::size_t size() const { return std::min(count.load(std::memory_order_acquire), kCapacity); }

    // Returns copies in log order. The vector allocates, unlike add(), so call this from the test
    // and not from a render callback.
    std::vector<Entry> entriesOf(InstrumentCall call) const
    {
        std::vector<Entry> found;
        for (std::size_t i = 0; i < size(); ++i)
            if (entries[i].call == call)
                found.push_back(entries[i]);
        return found;
    }
    // The names that made `call`, in order.
    std::vector<std::string> namesOf(InstrumentCall call) const
    {
        std::vector<std::string> names;
        for (const Entry& entry : entriesOf(call))
            names.emplace_back(entry.name);
        return names;
    }
    // The names of the entries whose call is one of `calls`, in order.
    std::vector<std::string> sequence(const std::vector<InstrumentCall>& calls) const
    {
        // Walks the log outside and the wanted calls inside, so the result follows log order, not
        // the order of `calls`. With Tick by A, Render by B and Tick by A logged, asking for
        // Render and Tick gives A, B, A. A call listed twice in `calls` would yield its names
        // twice.
        std::vector<std::string> found;
        for (std::size_t i = 0; i < size(); ++i)
            for (InstrumentCall call : calls)
                if (entries[i].call == call)
                    found.emplace_back(entries[i].name);
        return found;
    }
    // Compares with the stored name, which was cut to 23 characters; a longer uid must be cut the
    // same way before it can match.
    int countOf(const std::string& name, InstrumentCall call) const
    {
        int found = 0;
        for (std::size_t i = 0; i < size(); ++i)
            if (entries[i].call == call && name == entries[i].name)
                ++found;
        return found;
    }

private:
    std::array<Entry, kCapacity> entries;
    std::atomic<std::size_t> count { 0 };
};

// The name a test module logs under: its uid when it was built (uids change on the UI thread only).
struct LogName {
    void set(const std::string& name)
    {
        // Cuts to 23 characters, the same limit as add(), so the log stores this text unchanged.
        // Two uids that differ only after that point log under one name.
        const std::size_t length = std::min<std::size_t>(name.size(), InstrumentCallLog::kNameCapacity - 1);
        std::memcpy(text, name.data(), length);
        text[length] = 0;
    }
    char text[InstrumentCallLog::kNameCapacity] = {};
};

// The uid the next test layer built without one takes (UI thread).
inline std::string& nextTestLayerUid()
{
    // Holds a name for one use: createInstrumentTestLayer takes it and empties it.
    static std::string uid;
    return uid;
}

// Registration records of the test kinds (never real tags).
inline const VorPluginInfo kInstrumentTestEffectInfo { "@ITestFx", "ITest Effect", "Tests", 0x1e, 0, 0.1f };
// Differs from the plain effect's flags by the bit 0x40: 0x1e + 0x40 = 0x5e.
inline const VorPluginInfo kInstrumentTestMidiEffectInfo { "@ITestMidiFx", "ITest Midi Effect", "Tests", 0x5e, 0, 0.1f };
// The plain effect's 0x1e with the bit 0x400 added, as the key says.
inline const VorPluginInfo kInstrumentTestBypassedFxInfo { "@ITestFx400", "ITest Bypass Effect", "Tests", 0x41e, 0, 0.1f };
inline const VorPluginInfo kInstrumentTestBusInfo { "@ITestBus", "ITest Bus", "Tests", 0xd4, 0, 0.1f };
inline const VorPluginInfo kInstrumentTestModulatorInfo { "@ITestMod", "ITest Modulator", "Tests", 0x56, 0, 0.1f };
inline const VorPluginInfo kInstrumentTestPlayerInfo { "@ITestPlayer", "ITest Player", "Tests", 0x16, 0, 0.1f };
inline const VorPluginInfo kInstrumentTestUtilityInfo { "@ITestUtil", "ITest Utility", "Tests", 0x56, 0, 0.1f };
// The player's 0x16 with the transport flag 0x1000 added. This one record is registered in four
// factories, so its key finds a different class depending on the factory asked.
inline const VorPluginInfo kInstrumentTestTransportInfo { "@ITestTransport", "ITest Transport", "Tests", 0x1016, 0, 0.1f };
inline const VorPluginInfo kInstrumentTestLayerInfo { "@ITestLayer", "ITest Layer", "Tests", 0x1e, 0, 0.0f };

// A voice that renders nothing and stays until it is stopped.
class SilentTestVoice : public VorPlugin::VorVoice {
public:
    explicit SilentTestVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}
    int getNumChannels() const override { return 2; }
    // The buffers are left untouched; the result keeps the voice running until something finishes
    // it.
    bool render(float**, float**, int, int) override { return !isFinished(); }
};

// The voice of a test MIDI player: asks its player what to do with each event.
class TestPlayerVoice;

// Records the framework calls of a module of kind base `Base` under its uid.
template <typename Base, typename Voice = SilentTestVoice>
class InstrumentTestModule : public Base {
public:
    InstrumentTestModule(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record)
        : Base(instrument, uid), record(record)
    {
        // Runs in the constructor, so getNumParameters resolves to this class or its base; an
        // override in a class derived from this one would not be reached here.
        this->resizeParameters(this->getNumParameters());
        logName.set(this->getUid());
    }
    // The body runs before the members go, so the name is still valid. Virtual calls made later by
    // the base destructor no longer reach this class and leave no entry.
    ~InstrumentTestModule() override { log(InstrumentCall::Destroyed); }

    const VorPluginInfo* getPluginInfo() override { return record; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        // The 2 matches getNumOutputs and the channel count of both voice types used here; change
        // them together.
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, 2, this->getVoicePoolSize());
    }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }

    // Like the overrides below, this logs before calling the base, so the entry comes ahead of
    // anything the base call sets off in other modules.
    void start() override
    {
        log(InstrumentCall::Start);
        Base::start();
    }
    void stop() override
    {
        log(InstrumentCall::Stop);
        Base::stop();
    }
    void suspend() override
    {
        log(InstrumentCall::Suspend);
        // The Suspend entry is already in the log when the hook runs, and the base is not yet
        // suspended.
        if (onSuspend)
            onSuspend();
        Base::suspend();
    }
    void resume() override
    {
        log(InstrumentCall::Resume);
        Base::resume();
    }
    void playbackStarted() override
    {
        log(InstrumentCall::PlaybackStarted);
        Base::playbackStarted();
    }
    void playbackStopped() override
    {
        log(InstrumentCall::PlaybackStopped);
        Base::playbackStopped();
    }
    void setSampleRate(float rate) override
    {
        // The cast drops any fraction, so 44100.0 is logged as 44100; the base still gets the full
        // float.
        log(InstrumentCall::SampleRate, static_cast<int>(rate));
        Base::setSampleRate(rate);
    }
    void setBlockSize(std::int32_t size) override
    {
        log(InstrumentCall::BlockSize, size);
        Base::setBlockSize(size);
    }
    void stopAllVoices(bool immediately) override
    {
        log(InstrumentCall::StopAllVoices);
        Base::stopAllVoices(immediately);
    }
    void processControlRate() override
    {
        log(InstrumentCall::Tick);
        // The hook runs on the ticking thread, after the entry and before the base, so what it
        // changes is in place for the base's tick.
        if (onTick)
            onTick();
        Base::processControlRate();
    }
    // Adds `addLevel` into the span (a modulator or player that writes nothing keeps 0).
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override
    {
        log(InstrumentCall::Render, length);
        // A level of exactly 0 ends the loop at once and leaves the outputs as they were.
        // Otherwise the level is added on top: with start 16, length 8 and level 0.5, samples 16
        // to 23 of both channels rise by 0.5.
        for (int c = 0; c < 2 && addLevel != 0.0f; ++c)
            for (int i = start; i < start + length; ++i)
                outputs[c][i] += addLevel;
    }
    // Multiplies the span by `gain` in place.
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override
    {
        // Each sample is read before the same index is written, so inputs and outputs may be the
        // same buffers. With the default gain of 1 the signal passes unchanged.
        log(InstrumentCall::RenderReplacing, length);
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                outputs[c][i] = inputs[c][i] * gain;
    }
    void forwardToVoices(float** inputs, int start, int length) override
    {
        log(InstrumentCall::ForwardBypassed, length);
        Base::forwardToVoices(inputs, start, length);
    }
    void processMidiEvent(const unsigned char* bytes) override
    {
        log(InstrumentCall::Midi, 0, bytes);
        Base::processMidiEvent(bytes);
    }

    // Uses the fixed name buffer rather than the uid string, so it can be called from render code
    // without allocating.
    void log(InstrumentCall call, int value = 0, const unsigned char* bytes = nullptr)
    {
        InstrumentCallLog::get().add(logName.text, call, value, bytes);
    }

    LogName logName;
    // Not owned; it must outlive the module, as the namespace-scope records above do.
    const VorPluginInfo* record;
    // This level and the gain are plain floats, so set them while no other thread is rendering the
    // module.
    float addLevel = 0.0f;
    float gain = 1.0f;
    // Runs inside every control tick of the module (set before processing starts).
    std::function<void()> onTick;
    // Runs inside every suspend of the module, before the base's (set before processing starts).
    std::function<void()> onSuspend;
};

class InstrumentTestEffect : public InstrumentTestModule<VorEffect> {
public:
    using InstrumentTestModule<VorEffect>::InstrumentTestModule;
    // Only logs: the base is not called, so the input buffers keep their content.
    void clearInput(int frames) override { log(InstrumentCall::ClearInput, frames); }
    // Answers `latency`, after running `onLatencyQuery` (set before the queries start).
    std::int32_t getLatencySamples() override
    {
        // Runs before the load, so a latency the hook stores is the one this same query returns.
        if (onLatencyQuery)
            onLatencyQuery();
        return latency.load(std::memory_order_relaxed);
    }

    std::atomic<std::int32_t> latency { 0 };
    std::function<void()> onLatencyQuery;
};

using InstrumentTestModulator = InstrumentTestModule<VorModulator>;
using InstrumentTestUtility = InstrumentTestModule<VorUtility>;

// A MIDI player whose voice can consume note-ons, transpose notes, or queue an event.
class InstrumentTestPlayer : public InstrumentTestModule<VorMidiPlayer, TestPlayerVoice> {
public:
    using InstrumentTestModule<VorMidiPlayer, TestPlayerVoice>::InstrumentTestModule;

    // Atomic, like the two below, so a test can change or read them while the voice handles events
    // on another thread.
    std::atomic<bool> consumeNoteOns { false };
    std::atomic<int> transpose { 0 };
    // Counts each event offered to the voice, including the note-ons it consumes.
    std::atomic<int> seen { 0 };
};

// Defined after the player because processEvent needs the player's full type, while the player's
// template argument needs only the forward declaration.
class TestPlayerVoice : public VorMidiPlayer::PlayerVoice {
public:
    explicit TestPlayerVoice(Vudarar::VoiceOwner* owner) : VorMidiPlayer::PlayerVoice(owner) {}
    int getNumChannels() const override { return 2; }
    // Unlike SilentTestVoice it does not look at isFinished, so rendering never ends it.
    bool render(float**, float**, int, int) override { return true; }
    bool processEvent(VstMidiEvent& event) override
    {
        // This cast is unchecked and holds because InstrumentTestPlayer is the module type that
        // creates this voice; don't use the voice with another player.
        auto* player = static_cast<InstrumentTestPlayer*>(getModule());
        player->seen.fetch_add(1, std::memory_order_relaxed);
        // Masks off the channel, so a note-on on any channel matches: 0x93 becomes 0x90.
        const unsigned char kind = static_cast<unsigned char>(event.midiData[0]) & 0xF0;
        // Returning false consumes the event. Note-offs still pass, and a note-on with velocity 0
        // counts as a note-on here.
        if (kind == 0x90 && player->consumeNoteOns.load(std::memory_order_relaxed))
            return false;
        // Note-offs shift along with note-ons so that the pair still matches: with transpose 12,
        // note 60 starts and stops as 72. Keep transpose unchanged while notes are held, and the
        // sum within 0 to 127, since the result is not clamped.
        if (kind == 0x90 || kind == 0x80)
            event.midiData[1] = static_cast<char>(event.midiData[1] + player->transpose.load(std::memory_order_relaxed));
        return true;
    }
};

// A layer whose state each test sets: off, active, kept alive, not mixed, its zone and the
// level it renders (or its inputs, when `passInputs`). Its Solo parameter tells the instrument.
class InstrumentTestLayer : public VorLayerBase {
public:
    // Must stay greater than kSoloParameter, which isSoloed reads and setParameter writes.
    static constexpr int kNumTestParameters = 6;

    InstrumentTestLayer(IVorInstrument* instrument, const std::string& uid) : VorLayerBase(instrument, uid)
    {
        // Gives the parameters their storage before anything asks isSoloed.
        resizeParameters(kNumTestParameters);
        logName.set(getUid());
    }
    ~InstrumentTestLayer() override { log(InstrumentCall::Destroyed); }

    const VorPluginInfo* getPluginInfo() override { return &kInstrumentTestLayerInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<SilentTestVoice>>(this, 2, getVoicePoolSize());
    }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumTestParameters; }
    std::string getParameterName(int index) override
    {
        return index == kSoloParameter ? "Solo" : VorPlugin::getParameterName(index);
    }

    // The solo setter: a change of state goes to the instrument before it is stored.
    void setParameter(int index, float value) override
    {
        if (index == kSoloParameter) {
            // A value equal to the threshold counts as off, the same test isSoloed makes.
            const bool on = value > kSoloThreshold;
            // isSoloed still reads the old value here. Storing the new one first would make both
            // sides equal, and the instrument would not hear of the change. Values on the same
            // side of the threshold send nothing, and a layer without an instrument just stores.
            if (on != isSoloed() && getOwnerInstrument() != nullptr)
                getOwnerInstrument()->setLayerSoloed(this, on);
        }
        VorPlugin::setParameter(index, value);
    }

    // ---- Layer services.
    void setParametersChanged() override { parametersChanged.store(true, std::memory_order_relaxed); }
    const std::string& getClonedFrom() override { return clonedFrom; }
    std::int32_t getPolyphony() override { return 8; }
    // Makes no copy; callers get null.
    VorPlugin* duplicateModule(VorPlugin*) override { return nullptr; }
    bool process(float** inputs, float** outputs, int start, int length) override
    {
        log(InstrumentCall::Render, length);
        for (int c = 0; c < 2; ++c) {
            for (int i = start; i < start + length; ++i) {
                // Null inputs are read as silence when passInputs is on.
                const float in = passInputs && inputs != nullptr ? inputs[c][i] : 0.0f;
                // Overwrites the outputs, where a test module's renderSubBlock adds to them.
                outputs[c][i] = passInputs ? in : level;
            }
        }
        // Each render replaces the active state. With activeAfterRender left at false, an active
        // layer renders one span, returns false and is inactive from then on; set it to true to
        // keep the layer sounding.
        active.store(activeAfterRender.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return active.load(std::memory_order_relaxed);
    }
    void processControlRate() override
    {
        log(InstrumentCall::Tick);
        // Cleared before the base's tick, so a change marked during that tick stays set for the
        // next one.
        parametersChanged.store(false, std::memory_order_relaxed);
        VorPlugin::processControlRate();
    }
    // Leaves parametersChanged alone, so a change made while the layer idles is still marked at
    // its next full tick.
    void processIdleControlRate() override { log(InstrumentCall::IdleTick); }
    bool hasParametersChanged() override { return parametersChanged.load(std::memory_order_relaxed); }
    void removeAllModules(bool) override {}
    // Logs the request without touching a voice.
    void killAllVoices() override { log(InstrumentCall::KillVoices); }
    void fadeOutAllVoices() override {}
    void setMainEnvelope(VorModulator*) override {}
    bool isOff() override { return off.load(std::memory_order_relaxed); }
    void setOff(bool on) override { off.store(on, std::memory_order_relaxed); }
    // Solo has no flag of its own; the parameter is the single source of its state.
    bool isSoloed() override { return getParameter(kSoloParameter) > kSoloThreshold; }
    bool isActive() override { return active.load(std::memory_order_relaxed); }
    bool isKeptAlive() override { return keptAlive.load(std::memory_order_relaxed); }
    bool isDoNotMix() override { return doNotMix.load(std::memory_order_relaxed); }
    std::int32_t getExclusiveZone() override { return zone; }

    // Ends here: the event is logged and not passed to the base, so it starts no voices.
    void processMidiEvent(const unsigned char* bytes) override { log(InstrumentCall::Midi, 0, bytes); }
    void stopAllVoices(bool immediately) override
    {
        log(InstrumentCall::StopAllVoices);
        VorPlugin::stopAllVoices(immediately);
    }
    // Logged only, as is the stop below; the base is not told.
    void playbackStarted() override { log(InstrumentCall::PlaybackStarted); }
    void playbackStopped() override { log(InstrumentCall::PlaybackStopped); }
    void start() override
    {
        log(InstrumentCall::Start);
        VorPlugin::start();
    }
    void setSampleRate(float rate) override
    {
        log(InstrumentCall::SampleRate, static_cast<int>(rate));
        VorPlugin::setSampleRate(rate);
    }
    void setBlockSize(std::int32_t size) override
    {
        log(InstrumentCall::BlockSize, size);
        VorPlugin::setBlockSize(size);
    }

    void log(InstrumentCall call, int value = 0, const unsigned char* bytes = nullptr)
    {
        InstrumentCallLog::get().add(logName.text, call, value, bytes);
    }
    // Marks the layer transport-aware as a kind with flag 0x1000 would be.
    void setTransportAware(bool on) { transportAware = on; }

    LogName logName;
    std::string clonedFrom;
    // These flags are atomic so a test can flip them while another thread renders. Relaxed access
    // gives no order between them, so don't rely on two changes being seen in sequence.
    std::atomic<bool> off { false };
    std::atomic<bool> active { false };
    std::atomic<bool> activeAfterRender { false };
    std::atomic<bool> keptAlive { false };
    std::atomic<bool> doNotMix { false };
    std::atomic<bool> parametersChanged { false };
    // The zone, level and passInputs fields are not atomic; set them before rendering starts.
    std::int32_t zone = 0;
    float level = 1.0f;
    bool passInputs = false;
};

inline VorLayerBase* createInstrumentTestLayer(VorInstrument* instrument, const std::string& uid)
{
    // A given uid wins over the prepared one. The name is copied, so the clear below can't empty
    // it.
    std::string chosen = uid.empty() ? nextTestLayerUid() : uid;
    // Cleared even when a uid was given, so a prepared name can't leak into a later layer. With
    // "L1" prepared, the first unnamed layer takes "L1" and the next one gets an empty uid.
    nextTestLayerUid().clear();
    // Nothing here keeps the pointer, so the caller must take ownership.
    return new InstrumentTestLayer(instrument, chosen);
}

// ---- Factory creators and registration of the test kinds.
template <typename T, const VorPluginInfo* Record>
VorPlugin* createInstrumentTestKind(IVorInstrument* instrument, const std::string& uid)
{
    // The record is a template argument, not a capture, so each pair of class and record becomes a
    // plain function whose address can be registered.
    return new T(instrument, uid, Record);
}

// Registers every test kind in its family's factory and the test layer as the layer creator.
inline void registerInstrumentTestKinds()
{
    auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
    // In each registration the key, the template argument and the last argument must name the same
    // record; otherwise a module found under one key would report another's info.
    effects.registerCreator(kInstrumentTestEffectInfo.key,
                            &createInstrumentTestKind<InstrumentTestEffect, &kInstrumentTestEffectInfo>,
                            &kInstrumentTestEffectInfo);
    effects.registerCreator(kInstrumentTestMidiEffectInfo.key,
                            &createInstrumentTestKind<InstrumentTestEffect, &kInstrumentTestMidiEffectInfo>,
                            &kInstrumentTestMidiEffectInfo);
    effects.registerCreator(kInstrumentTestBypassedFxInfo.key,
                            &createInstrumentTestKind<InstrumentTestEffect, &kInstrumentTestBypassedFxInfo>,
                            &kInstrumentTestBypassedFxInfo);
    effects.registerCreator(kInstrumentTestBusInfo.key,
                            &createInstrumentTestKind<InstrumentTestEffect, &kInstrumentTestBusInfo>,
                            &kInstrumentTestBusInfo);
    // First of four registrations of the transport record, one per factory, so each family has a
    // kind with the 0x1000 flag.
    effects.registerCreator(kInstrumentTestTransportInfo.key,
                            &createInstrumentTestKind<InstrumentTestEffect, &kInstrumentTestTransportInfo>,
                            &kInstrumentTestTransportInfo);
    auto& modulators = Vudarar::GlobalFactory<VorModulator>::getInstance();
    modulators.registerCreator(kInstrumentTestModulatorInfo.key,
                               &createInstrumentTestKind<InstrumentTestModulator, &kInstrumentTestModulatorInfo>,
                               &kInstrumentTestModulatorInfo);
    modulators.registerCreator(kInstrumentTestTransportInfo.key,
                               &createInstrumentTestKind<InstrumentTestModulator, &kInstrumentTestTransportInfo>,
                               &kInstrumentTestTransportInfo);
    auto& players = Vudarar::GlobalFactory<VorMidiPlayer>::getInstance();
    players.registerCreator(kInstrumentTestPlayerInfo.key,
                            &createInstrumentTestKind<InstrumentTestPlayer, &kInstrumentTestPlayerInfo>,
                            &kInstrumentTestPlayerInfo);
    players.registerCreator(kInstrumentTestTransportInfo.key,
                            &createInstrumentTestKind<InstrumentTestPlayer, &kInstrumentTestTransportInfo>,
                            &kInstrumentTestTransportInfo);
    auto& utilities = Vudarar::GlobalFactory<VorUtility>::getInstance();
    utilities.registerCreator(kInstrumentTestUtilityInfo.key,
                              &createInstrumentTestKind<InstrumentTestUtility, &kInstrumentTestUtilityInfo>,
                              &kInstrumentTestUtilityInfo);
    utilities.registerCreator(kInstrumentTestTransportInfo.key,
                              &createInstrumentTestKind<InstrumentTestUtility, &kInstrumentTestTransportInfo>,
                              &kInstrumentTestTransportInfo);
    // Set on the class, not on one instrument, so install it before building instruments that
    // should get test layers.
    VorInstrument::installLayerCreator(&createInstrumentTestLayer);
}

} // namespace Felu::Test
