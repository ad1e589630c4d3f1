/*
 * Runs an instrument's shared effects over one summing buffer. In a span, clearInput comes first,
 * senders add their samples through getInput, and the voice then processes the buffer in place,
 * adds it to the outputs and marks it empty. Children, routing and state handling come from
 * ParallelEffectChain; what differs here is the fixed level, the forced serial mode and a more
 * lenient state reading. The base start has to run before the input buffer is sized.
 */
#include "engine/modules/effects/routing/EffectsBus.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>

EffectsBus::EffectsBus(IVorInstrument* instrument, const std::string& uid) : ParallelEffectChain(instrument, uid) {}

const VorPluginInfo* EffectsBus::getPluginInfo() { return builtInRecord<EffectsBus>(); }

void EffectsBus::start()
{
    // Sizes the scratch buffers, whose frame count is read next, so it has to come first.
    ParallelEffectChain::start();
    const int frames = getScratchFrames();
    input.setBlockSize(frames);
    for (int c = 0; c < kBusChannels; ++c) {
        // A channel already filled to the full length keeps its samples; a shorter one is zeroed
        // whole, so no stale part can be rendered.
        if (input.getLength(c) < static_cast<std::uint32_t>(frames)) {
            std::fill_n(input.getChannel(c), frames, 0.0f);
            input.setLength(c, static_cast<std::uint32_t>(frames));
        }
    }
}

void EffectsBus::assignProcessingLevel(int level)
{
    // The base hands the level on to the effects, so mapping it here moves the children off the
    // per-voice level too.
    ParallelEffectChain::assignProcessingLevel(level == kPerVoiceLevel ? kGlobalLevel : level);
}

void EffectsBus::clearInput(int frames)
{
    // A negative count becomes 0 and an oversized one the buffer's size, so the fill cannot run
    // past the end.
    const int cleared = std::clamp(frames, 0, input.getBlockSize());
    sendOrigin = 0;
    for (int c = 0; c < kBusChannels; ++c) {
        std::fill_n(input.getChannel(c), cleared, 0.0f);
        input.setLength(c, static_cast<std::uint32_t>(cleared));
    }
}

std::unique_ptr<Vudarar::IVoiceManager> EffectsBus::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<BusVoice>>(this, getNumOutputs(), kBusVoices);
}

bool EffectsBus::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    if (!value.is<picojson::object>())
        return ParallelEffectChain::setProgramStateFromJson(value, fromState);
    const picojson::object& members = value.get<picojson::object>();
    if (members.count(kEffectsKey) != 0 && members.count(kModulatorsKey) != 0)
        return ParallelEffectChain::setProgramStateFromJson(value, fromState);
    picojson::value completed = value;
    picojson::object& completedMembers = completed.get<picojson::object>();
    // emplace leaves a key that is there untouched, so a list that was stored survives and the
    // absent one becomes an empty array.
    completedMembers.emplace(kEffectsKey, picojson::value(picojson::array()));
    completedMembers.emplace(kModulatorsKey, picojson::value(picojson::array()));
    return ParallelEffectChain::setProgramStateFromJson(completed, fromState);
}

bool EffectsBus::setStateFromLegacyList(const picojson::value& fxs, const std::string& name)
{
    picojson::object state;
    state[kUidKey] = picojson::value(name);
    state[kEffectsKey] = fxs;
    state[kModulatorsKey] = picojson::value(picojson::array());
    state[kInstanceNameKey] = picojson::value(name);
    return setState(picojson::value(std::move(state)));
}

// ---- Voice

void EffectsBus::BusVoice::setParameter(int index, float value)
{
    ParallelEffectChain::Voice::setParameter(index, value);
    // Runs after the base has derived a routing from the value, and replaces it.
    if (index == kModeParameter)
        routingMode = ParallelChainRouting::kSerial;
}

bool EffectsBus::BusVoice::render(float**, float** outputs, int start, int length)
{
    EffectsBus* bus = getBus();
    InputBuffer& input = bus->getInput();
    const int frames = std::min(length, input.getBlockSize());
    if (frames <= 0)
        return true;
    float** buffer = input.getChannels();
    // The buffer is both input and output, and starts at frame 0 whatever `start` is; the offset
    // applies to the outputs alone.
    ParallelEffectChain::Voice::render(buffer, buffer, 0, frames);
    for (int c = 0; c < kBusChannels; ++c) {
        // Resets the filled length without zeroing the samples; clearInput does that before the
        // next sends.
        input.setLength(c, 0);
        const float* from = buffer[c];
        float* into = outputs[c] + start;
        for (int n = 0; n < frames; ++n)
            into[n] += from[n];
    }
    return true;
}
