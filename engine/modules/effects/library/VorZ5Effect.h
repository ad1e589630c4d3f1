#pragma once
// Turns one library effect into an engine effect: owns the module and the stream record it
// reads, lists the module's parameters after the five effect parameters, and runs the module
// from a single global voice. Built and configured on the UI thread; its voice, control tick
// and transport clear run on the audio thread without locks or allocation.

#include "dsp/base/FixedOutputChannels.h"
#include "dsp/base/parameters/NormalizedValue.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/vqDSP.h"
#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/base/vqStreamInfo.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/library/VorZ5ParameterText.h"
#include "engine/modules/effects/library/VorZ5Settings.h"
#include "engine/modules/effects/library/VorZ5TransportFollower.h"
#include "framework/platform/DebugAssert.h"
#include "framework/plugin/StructureLock.h"
#include "framework/plugin/VstPlugin.h"
#include "framework/threading/MainTimer.h"
#include "framework/voices/RandomStream.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

// What the adapter needs to know of a wrapped module class, given by a specialisation per
// module: `kTag`, "@Z5" followed by the class name (the kind's registration record), and
// `kTakesExtraFlag`, whether the constructor takes a further flag (passed as true).
template <typename Module>
struct VorZ5ModuleTraits;

// The channels the adapter hands its module (its stream record says as much).
inline constexpr int kVorZ5Channels = 2;

// Whether a module class writes no channel past the adapter's two: it honours its stream record,
// or the channels it always writes are no more than two.
template <typename Module>
constexpr bool vorZ5ModuleFitsItsChannels()
{
    return Ysk::Z5M::fixedOutputChannelsOf<Module>() <= kVorZ5Channels;
}

template <typename Module>
class VorZ5Effect : private Ysk::Z5M::vqDSP_Parent, public VorEffect {
public:
    using Traits = VorZ5ModuleTraits<Module>;
    class Voice;

    static constexpr int kNumChannels = kVorZ5Channels;
    static_assert(vorZ5ModuleFitsItsChannels<Module>(),
                  "the adapter hands its module two channels: a kind that writes more cannot be wrapped");
    // Module parameter i is engine parameter i + kFirstModuleParameter.
    static constexpr int kFirstModuleParameter = VorEffect::kNumEffectParameters;
    static constexpr const char* kIdleCallName = "Z5 idle";

    // The creator of the kind: a plain new (an over-aligned module gets the aligned form).
    static VorEffect* create(IVorInstrument* instrument, const std::string& uid)
    {
        return new VorZ5Effect(instrument, uid);
    }

    // UI thread: the module is built without a record, then prepared once on the filled one.
    VorZ5Effect(IVorInstrument* instrument, const std::string& uid)
        : Ysk::Z5M::vqDSP_Parent(), VorEffect(instrument, uid), module(makeModule(this)),
          ownedSettings(std::make_unique<VorZ5Settings>())
    {
        settings = ownedSettings.get();
        streamInfo.setSampleRate(getSampleRate());
        streamInfo.blockSize = static_cast<std::int32_t>(getControlPeriod());
        streamInfo.numInputs = kNumChannels;
        streamInfo.numOutputs = kNumChannels;
        streamInfo.setTempo(static_cast<double>(getTempo()));
        module.prepare(&streamInfo);
    }

    // Settings first, then the module, the record and the bases.
    ~VorZ5Effect() override
    {
        idleCall.cancel();
        settings = nullptr;
        ownedSettings.reset();
    }

    const VorPluginInfo* getPluginInfo() override
    {
        static const VorPluginInfo* const record = Vor::findBuiltInPluginInfo(Traits::kTag);
        FELU_DEBUG_ASSERT(record != nullptr, "every wrapped kind's tag has a built-in record");
        return record;
    }
    int getNumInputs() override { return kNumChannels; }
    int getNumOutputs() override { return kNumChannels; }

    // ---- Lifecycle and timing.
    // Kinds with host events get their idle work from the main timer at every tick.
    void start() override
    {
        VorEffect::start();
        if (!getPluginInfo()->hasFlag(VorPluginFlags::kHostEvents))
            return;
        if (Vudarar::MainTimer* timer = getHostMainTimer())
            idleCall = timer->scheduleCall(
                [this](void*&) {
                    idle();
                    return true;
                },
                0, kIdleCallName);
    }
    void stop() override
    {
        idleCall.cancel();
        VorEffect::stop();
    }
    // The editor tick does nothing: idle work runs from the main timer.
    void onHostEvent() override {}
    // UI thread: the module's idle work, beside the blocks (what the kinds with host events do
    // there is safe beside their process, and beside the prepare at the unchanged record that a
    // voice's clear or a host's reset runs inside a block: it touches only atomics and the
    // observers) but never beside a host's prepare or a rebuild: a tick that finds the
    // instrument's structure held leaves the work to the next tick. It takes no lock a block takes.
    void idle()
    {
        const Vudarar::StructureLock structure(getOwnerInstrument(), std::try_to_lock);
        if (structure.ownsLock())
            module.idle();
    }

    // UI thread, under the processing mutex: the new rate, then one prepare; the voices are not told.
    void setSampleRate(float rate) override
    {
        const float copy = rate;
        streamInfo.setSampleRate(copy);
        const Vudarar::RandomStream::Scope randomScope = openRandom();
        module.prepare(&streamInfo);
    }

    // Audio thread: tempo and transport changes reach the record and the module, then the base tick.
    void processControlRate() override
    {
        forwardTimingChanges();
        VorEffect::processControlRate();
    }

    // UI thread: the module's delay for the engine's values of its parameters at the record's
    // rate; the module hears nothing of the query.
    std::int32_t getLatencySamples() override
    {
        const std::int32_t delay = module.latencyFor(streamInfo.sampleRate, [this](int index) {
            const int engineIndex = index + kFirstModuleParameter;
            float normalized = 0.0f;
            if (engineIndex < getNumParameters() && Ysk::Z5M::toNormalizedValue(getParameter(engineIndex), normalized))
                return normalized;
            return getParameterDefault(engineIndex);
        });
        return std::max<std::int32_t>(delay, 0);
    }

    bool shouldClearOnTransportStart() override { return ownedSettings->clearsOnTransportStart(); }
    bool shouldClearOnTransportStop() override { return ownedSettings->clearsOnTransportStop(); }

    // ---- Levels and voices: one global voice, whatever level is stored.
    void assignProcessingLevel(int level) override
    {
        VorEffect::assignProcessingLevel(canSetProcessingLevel(level) ? level : getDefaultProcessingLevel());
    }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), 1);
    }

    // ---- Parameter descriptors, asked of the module afresh at every query.
    int getNumParameters() override
    {
        return kFirstModuleParameter + static_cast<int>(module.getNumParameters(1));
    }
    std::string getParameterName(int index) override
    {
        if (isBaseParameter(index))
            return VorEffect::getParameterName(index);
        const Ysk::Z5M::vqParameterInfo* info = descriptorOf(index);
        return info != nullptr && info->name != nullptr ? std::string(info->name) : std::string(VorZ5Text::kNoName);
    }
    float getParameterDefault(int index) override
    {
        if (isBaseParameter(index))
            return VorEffect::getParameterDefault(index);
        const Ysk::Z5M::vqParameterInfo* info = descriptorOf(index);
        return info != nullptr ? info->defaultValue : 0.0f;
    }
    int getParameterNumSteps(int index) override
    {
        if (isBaseParameter(index))
            return VorEffect::getParameterNumSteps(index);
        const Ysk::Z5M::vqParameterType* type = typeOf(index);
        return type != nullptr ? type->getNumSteps() : 0;
    }
    int getParameterType(int index) override
    {
        if (!isBaseParameter(index)) {
            const Ysk::Z5M::vqParameterType* type = typeOf(index);
            if (type != nullptr && type->getKind() == Ysk::Z5M::ParameterKind::kOnOff)
                return VorZ5Text::kTwoStateType;
        }
        return VorEffect::getParameterType(index);
    }
    bool isParameterBipolar(int index) override
    {
        const Ysk::Z5M::vqParameterType* type = isBaseParameter(index) ? nullptr : typeOf(index);
        return type != nullptr && type->getRangeLow() * type->getRangeHigh() < 0.0f;
    }
    std::pair<float, float> getParameterRange(int index) override
    {
        const Ysk::Z5M::vqParameterType* type = isBaseParameter(index) ? nullptr : typeOf(index);
        if (type == nullptr)
            return VorEffect::getParameterRange(index);
        const float low = type->toPlain(0.0f);
        const float high = type->toPlain(1.0f);
        return { low, high };
    }

    // ---- Text and value conversions through the module's value types.
    std::string getParameterDisplay(int index, float value) override
    {
        const Ysk::Z5M::vqParameterType* type = isBaseParameter(index) ? nullptr : typeOf(index);
        if (type == nullptr)
            return VorEffect::getParameterDisplay(index, value);
        return VorZ5Text::display(*type, value);
    }
    float getNormalizedValueFromText(int index, const std::string& text) override
    {
        const Ysk::Z5M::vqParameterType* type = isBaseParameter(index) ? nullptr : typeOf(index);
        if (type == nullptr)
            return VorZ5Text::readPlain(text, [this, index](float plain) { return normalizeParameterValue(index, plain); });
        return type->parseValue(text.c_str(), getParameter(index));
    }
    float normalizeParameterValue(int index, float plain) override
    {
        const Ysk::Z5M::vqParameterType* type = isBaseParameter(index) ? nullptr : typeOf(index);
        if (type == nullptr)
            return VorEffect::normalizeParameterValue(index, plain);
        return VorZ5Text::normalizePlain(*type, plain, getParameter(index));
    }

    // ---- For tests and the voice.
    Module& getWrappedModule() { return module; }
    const Ysk::Z5M::vqStreamInfo& getStreamInfo() const { return streamInfo; }
    VorZ5Settings& getZ5Settings() { return *ownedSettings; }
    bool isIdleScheduled() const { return idleCall.isScheduled(); }

    // Audio thread, from the voice: the span's position into the record, then the module with
    // its samples kept finite (a sample that is not finite reaches neither it nor the host).
    void processSpan(float** inputs, float** outputs, int start, int length)
    {
        writeSpanPosition(start);
        std::uint64_t flags = 0;
        const Vudarar::RandomStream::Scope randomScope = openRandom();
        module.processFinite(inputs, outputs, static_cast<std::int64_t>(length), &flags, static_cast<std::int64_t>(start),
                             kNumChannels, kNumChannels);
    }
    void prepareModule()
    {
        const Vudarar::RandomStream::Scope randomScope = openRandom();
        module.prepare(&streamInfo);
    }
    // Module parameters only, held to 0..1; a NaN keeps the module's value.
    void setModuleParameter(int index, float value)
    {
        float normalized = 0.0f;
        if (!Ysk::Z5M::toNormalizedValue(value, normalized))
            return;
        const Vudarar::RandomStream::Scope randomScope = openRandom();
        module.setParameter(index, normalized);
    }
    // The span's position into the record, then the module's free-running parts move on by it.
    void advanceAsleep(int start, int length) override
    {
        if constexpr (std::is_base_of_v<Ysk::Z5M::Z5Effect, Module>) {
            writeSpanPosition(start);
            const Vudarar::RandomStream::Scope randomScope = openRandom();
            module.advanceSilent(static_cast<std::int64_t>(length));
        }
    }
    // Asleep after its input and output stayed under the silence floor for the module's tail
    // (its longest delay line, its meters' history) or the ring-out hold, whichever is longer.
    std::int64_t getSilenceHoldFrames() override
    {
        const auto hold = EffectSilenceSleep::ringOutFrames(static_cast<double>(streamInfo.sampleRate));
        if constexpr (std::is_base_of_v<Ysk::Z5M::Z5Effect, Module>)
            return std::max(hold, module.getTailLength());
        return hold;
    }

private:
    static Module makeModule(Ysk::Z5M::vqDSP_Parent* parent)
    {
        if constexpr (Traits::kTakesExtraFlag)
            return Module(parent, nullptr, true);
        else
            return Module(parent, nullptr);
    }

    void writeSpanPosition(int start)
    {
        Vudarar::VstPlugin* host = getHost();
        std::int64_t blockFrame = start;
        if (getOwnerLayer() != nullptr && getOwnerInstrument() != nullptr)
            blockFrame += getOwnerInstrument()->getStretchOffset();
        VorZ5TransportFollower::writePosition(streamInfo, host != nullptr ? &host->getTransport() : nullptr,
                                              blockFrame);
    }

    static bool isBaseParameter(int index) { return index >= 0 && index < kFirstModuleParameter; }

    // The module's descriptor of an engine index from 5 up; null for any other index.
    const Ysk::Z5M::vqParameterInfo* descriptorOf(int index)
    {
        if (index < kFirstModuleParameter || index >= getNumParameters())
            return nullptr;
        return module.getParameterInfo(index - kFirstModuleParameter);
    }
    const Ysk::Z5M::vqParameterType* typeOf(int index)
    {
        const Ysk::Z5M::vqParameterInfo* info = descriptorOf(index);
        return info != nullptr ? info->type : nullptr;
    }

    // Only while the voice manager is held with a voice running; otherwise the change waits.
    void forwardTimingChanges()
    {
        Vudarar::VstPlugin* host = getHost();
        if (host != nullptr && host->hasTempoChanged())
            tempoPending = true;
        Vudarar::VoiceManagerLease lease(this);
        if (!lease || lease->getNumActiveVoices() == 0)
            return;
        std::uint32_t mask = 0;
        const double tempo = static_cast<double>(host != nullptr ? host->getTempo() : getTempo());
        // A tempo the record refuses leaves it unchanged, so the module hears nothing of it.
        const bool accepted = streamInfo.setTempo(tempo);
        if (tempoPending || accepted) {
            mask |= Ysk::Z5M::TransportChange::kTempo;
            tempoPending = false;
        }
        double jump = 0.0;
        mask |= transport.collectChanges(streamInfo, host != nullptr ? &host->getTransport() : nullptr, jump);
        if (mask != 0) {
            const Vudarar::RandomStream::Scope randomScope = openRandom();
            module.tempoChanged(mask, jump);
        }
    }

    // The module draws from its own stream, named by the uid, so that its draws depend neither on
    // how the block is cut nor on what other modules draw. The uid's published identity, never
    // the string a rename rewrites.
    Vudarar::RandomStream::Scope openRandom() { return Vudarar::RandomStream::Scope(random, getUidIdentity()); }

    Ysk::Z5M::vqStreamInfo streamInfo;
    Module module;
    std::unique_ptr<VorZ5Settings> ownedSettings;
    VorZ5TransportFollower transport;
    bool tempoPending = false; // audio thread
    Vudarar::RandomStream random; // audio thread
    Vudarar::MainTimer::CallID idleCall;
};

// The adapter's single voice: hands spans, values and clears to the one module. Built
// with its manager on the UI thread; run on the audio thread.
template <typename Module>
class VorZ5Effect<Module>::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return kNumChannels; }
    // Runs the module in place; the voice never finishes by itself.
    bool render(float** inputs, float** outputs, int start, int length) override
    {
        adapter()->processSpan(inputs, outputs, start, length);
        return true;
    }
    // Module parameters only, held to 0..1; a NaN keeps the module's value.
    void setParameter(int index, float value) override
    {
        if (index < kFirstModuleParameter || index >= adapter()->getNumParameters())
            return;
        adapter()->setModuleParameter(index - kFirstModuleParameter, value);
    }
    // A suspend: the module is prepared again, unless a host's reset in a block suspends it,
    // whose resume prepares it at once (resetAux), its draws then those of a fresh prepare.
    void reset() override
    {
        const IVorInstrument* instrument = adapter()->getOwnerInstrument();
        if (instrument == nullptr || !instrument->isSuspendedForReset())
            clear();
    }
    // Prepares the module again on the unchanged record.
    void clear() override { adapter()->prepareModule(); }
    // The instance prepared again: the module once more, now that the instance's random streams
    // have started again, so that what its prepare draws is what a prepare at the start draws.
    void resetAux() override { adapter()->prepareModule(); }

private:
    VorZ5Effect* adapter() const { return static_cast<VorZ5Effect*>(getModule()); }
};
