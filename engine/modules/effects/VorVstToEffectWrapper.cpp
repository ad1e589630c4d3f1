/*
 * Presents a wrapped plug-in as an effect: parameter indices below kNumEffectParameters go to the
 * effect base, higher ones to the plug-in with that offset taken off. The plug-in is owned through
 * an atomic pointer and may be absent, which the methods check for. Replacing it suspends
 * processing, stops a running effect, swaps the pointer and starts again. A render hands over the
 * queued MIDI events first, then lets the plug-in write the outputs itself or mixes its result
 * from scratch. Saved state adds the plug-in's description and chunk to the effect's own members.
 */
#include "engine/modules/effects/VorVstToEffectWrapper.h"

#include "engine/model/ScopedFlag.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Parameter values are read by the audio thread as relaxed atomics.
void storeParameterValue(float& slot, float value) { __atomic_store(&slot, &value, __ATOMIC_RELAXED); }

} // namespace

// ---- Module

VorVstToEffectWrapper::VorVstToEffectWrapper(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), wrapperSettings(std::make_unique<EffectWrapperSettings>())
{
    settings = wrapperSettings.get();
}

VorVstToEffectWrapper::~VorVstToEffectWrapper()
{
    // The order matters: the plug-in is stopped while it still exists, then the voices that reach
    // it through this wrapper go, and only then is it deleted.
    if (isStarted())
        stop();
    replaceVoiceManager(nullptr);
    delete wrappedPlugin.exchange(nullptr, std::memory_order_acq_rel);
    settings = nullptr;
}

int VorVstToEffectWrapper::getNumParameters()
{
    WrappedPlugin* plugin = getWrappedPlugin();
    // A negative count from the plug-in is taken as 0, so the effect's own parameters remain
    // reachable.
    return kNumEffectParameters + (plugin != nullptr ? std::max(plugin->getNumParameters(), 0) : 0);
}

std::string VorVstToEffectWrapper::getParameterName(int index)
{
    if (index < kNumEffectParameters)
        return VorEffect::getParameterName(index);
    WrappedPlugin* plugin = getWrappedPlugin();
    return plugin != nullptr ? plugin->getParameterName(index - kNumEffectParameters) : kUnknownParameterName;
}

float VorVstToEffectWrapper::getParameterDefault(int index)
{
    if (index < kNumEffectParameters)
        return VorEffect::getParameterDefault(index);
    WrappedPlugin* plugin = getWrappedPlugin();
    return plugin != nullptr ? plugin->getParameterDefault(index - kNumEffectParameters) : 0.0f;
}

std::string VorVstToEffectWrapper::getParameterDisplay(int index, float value)
{
    if (index < kNumEffectParameters)
        return VorEffect::getParameterDisplay(index, value);
    WrappedPlugin* plugin = getWrappedPlugin();
    return plugin != nullptr ? plugin->getParameterDisplay(index - kNumEffectParameters) : std::string();
}

void VorVstToEffectWrapper::start()
{
    const int count = getNumParameters();
    const int stored = static_cast<int>(getParameterCount());
    // Only slots that did not exist yet are filled from the plug-in; values already stored stay.
    // With three plug-in slots stored and five wanted, plug-in parameters 3 and 4 are copied. The
    // lower bound of the loop keeps the plug-in index from going negative.
    if (stored < count) {
        resizeParameters(count);
        if (WrappedPlugin* plugin = getWrappedPlugin()) {
            for (int i = std::max(stored, kNumEffectParameters); i < count; ++i)
                storeParameterValue(parameters[static_cast<std::size_t>(i)], plugin->getParameter(i - kNumEffectParameters));
        }
    }
    scratch.setBlockSize(std::max(static_cast<int>(getControlPeriod()), kMinScratchFrames));
    VorEffect::start();
    // The plug-in starts after the effect, and stop takes it down before the effect.
    if (WrappedPlugin* plugin = getWrappedPlugin())
        plugin->start();
}

void VorVstToEffectWrapper::stop()
{
    if (WrappedPlugin* plugin = getWrappedPlugin())
        plugin->stop();
    VorEffect::stop();
}

std::unique_ptr<Vudarar::IVoiceManager> VorVstToEffectWrapper::createVoiceManager() { return makeVoiceManager<Voice>(); }

void VorVstToEffectWrapper::processMidiEvent(const unsigned char* bytes)
{
    // Reads three bytes whatever the message, so the pointer must refer to at least three.
    if (bytes != nullptr)
        midiEvents.addEvent(bytes[0], bytes[1], bytes[2], 0, 0);
}

std::int64_t VorVstToEffectWrapper::getDryWetMode() const
{
    return wrapperSettings->dryWetMode.load(std::memory_order_relaxed);
}

void VorVstToEffectWrapper::getProgramState(picojson::value& object, bool forState)
{
    VorEffect::getProgramState(object, forState);
    WrappedPlugin* plugin = getWrappedPlugin();
    // Without a plug-in, or if the base did not leave an object, the state stays as the base wrote
    // it.
    if (plugin == nullptr || !object.is<picojson::object>())
        return;
    auto& members = object.get<picojson::object>();
    members[kChunkKey] = plugin->getChunk();
    members[kWrappedPluginKey] = plugin->getDescription();
}

bool VorVstToEffectWrapper::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // Held until the method returns, so it also covers the exchange and the chunk.
    ScopedFlag loading(loadingState);
    const bool result = VorEffect::setProgramStateFromJson(value, fromState);
    if (const picojson::value* description = Vudarar::jsonMember(value, kWrappedPluginKey)) {
        WrappedPlugin* present = getWrappedPlugin();
        // A plug-in whose description already matches is kept, which spares the stop and restart
        // of an exchange.
        if (present == nullptr || !jsonEquals(present->getDescription(), *description))
            exchangeWrapped(createWrappedPlugin(*description));
    }
    // Applied after the description, so that the chunk reaches the plug-in the description
    // selected. If there is none, the chunk is ignored.
    if (const picojson::value* chunk = Vudarar::jsonMember(value, kChunkKey)) {
        if (WrappedPlugin* plugin = getWrappedPlugin())
            plugin->setChunk(*chunk);
    }
    return result;
}

void VorVstToEffectWrapper::exchangeWrapped(std::unique_ptr<WrappedPlugin> plugin)
{
    // The restart publishes a voice manager before its global voice has started: no
    // block may render in between.
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    // Noted before stop changes the answer, so exchanging the plug-in of a stopped effect does not
    // start it. A null argument leaves the effect without a plug-in.
    const bool running = isStarted();
    if (running)
        stop();
    // Stopped: no voice holds the old plug-in any more (stop waited for the renderers).
    delete wrappedPlugin.exchange(plugin.release(), std::memory_order_acq_rel);
    if (running) {
        start();
        restartVoices(false, true);
    }
}

void VorVstToEffectWrapper::setWrappedPlugin(std::unique_ptr<WrappedPlugin> plugin, bool syncParameters)
{
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    const bool running = isStarted();
    if (running)
        stop();
    delete wrappedPlugin.exchange(plugin.release(), std::memory_order_acq_rel);
    // Done before start, which then finds the slots present and has nothing to fill in. Without
    // the sync, existing slots keep their values and start fills only those that are new.
    if (syncParameters && getWrappedPlugin() != nullptr)
        syncParametersFromWrapped();
    if (running) {
        start();
        restartVoices(false, true);
    }
}

// Unlike start, this sets the parameter count to exactly what the plug-in reports and overwrites
// every plug-in slot.
void VorVstToEffectWrapper::syncParametersFromWrapped()
{
    WrappedPlugin* plugin = getWrappedPlugin();
    if (plugin == nullptr)
        return;
    const int count = std::max(plugin->getNumParameters(), 0);
    resizeParameters(kNumEffectParameters + count);
    for (int j = 0; j < count; ++j)
        storeParameterValue(parameters[static_cast<std::size_t>(kNumEffectParameters + j)], plugin->getParameter(j));
}

// Deep comparison by value, used to decide whether a saved description names the plug-in already
// loaded.
bool VorVstToEffectWrapper::jsonEquals(const picojson::value& a, const picojson::value& b)
{
    double leftNumber = 0.0;
    double rightNumber = 0.0;
    const bool leftIsNumber = Vudarar::jsonReadNumber(a, leftNumber);
    const bool rightIsNumber = Vudarar::jsonReadNumber(b, rightNumber);
    // Numbers are compared as doubles before the other types, so an integer 1 equals 1.0. A number
    // against a non-number is unequal.
    if (leftIsNumber || rightIsNumber)
        return leftIsNumber && rightIsNumber && leftNumber == rightNumber;
    if (a.is<picojson::null>())
        return b.is<picojson::null>();
    if (a.is<bool>())
        return b.is<bool>() && a.get<bool>() == b.get<bool>();
    if (a.is<std::string>())
        return b.is<std::string>() && a.get<std::string>() == b.get<std::string>();
    if (a.is<picojson::array>()) {
        if (!b.is<picojson::array>())
            return false;
        const auto& left = a.get<picojson::array>();
        const auto& right = b.get<picojson::array>();
        if (left.size() != right.size())
            return false;
        // Order counts for arrays: [1, 2] and [2, 1] differ.
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!jsonEquals(left[i], right[i]))
                return false;
        return true;
    }
    if (a.is<picojson::object>()) {
        if (!b.is<picojson::object>())
            return false;
        const auto& left = a.get<picojson::object>();
        const auto& right = b.get<picojson::object>();
        if (left.size() != right.size())
            return false;
        // With equal sizes and unique keys, finding each left member on the right is enough; no
        // second pass is needed.
        for (const auto& member : left) {
            const auto other = right.find(member.first);
            if (other == right.end() || !jsonEquals(member.second, other->second))
                return false;
        }
        return true;
    }
    return false;
}

// ---- Settings

namespace {

using WrapperSettingsTable = Vudarar::SettingsTable<VorVstToEffectWrapper::EffectWrapperSettings>;

const WrapperSettingsTable& wrapperSettingsTable()
{
    using S = VorVstToEffectWrapper::EffectWrapperSettings;
    // Built on first use and shared by all settings objects, so the defaults, reading and writing
    // follow one definition.
    static const WrapperSettingsTable table = {
        WrapperSettingsTable::integer(S::kDryWetModeKey, &S::dryWetMode, VorVstToEffectWrapper::kReplacing,
                                      Vudarar::IntegerRule::Truncated),
    };
    return table;
}

} // namespace

void VorVstToEffectWrapper::EffectWrapperSettings::getState(picojson::value& value)
{
    // The chained settings' members first; the wrapper's own are written over them.
    picojson::value members(picojson::object {});
    if (chained != nullptr) {
        picojson::value extra;
        chained->getState(extra);
        // Anything but an object is dropped, so the table has an object to write into.
        if (extra.is<picojson::object>())
            members = std::move(extra);
    }
    wrapperSettingsTable().write(*this, members);
    value = std::move(members);
}

bool VorVstToEffectWrapper::EffectWrapperSettings::setState(const picojson::value& value)
{
    // Refused before the reset, so a bad value leaves the settings as they were.
    if (!value.is<picojson::object>())
        return false;
    // Reset before reading, so a missing key means the default. The chained settings then get the
    // same whole value, and their result is not passed on.
    wrapperSettingsTable().reset(*this);
    wrapperSettingsTable().read(*this, value);
    if (chained != nullptr)
        chained->setState(value);
    return true;
}

void VorVstToEffectWrapper::EffectWrapperSettings::resetToDefaults()
{
    wrapperSettingsTable().reset(*this);
    if (chained != nullptr)
        chained->resetToDefaults();
}

// ---- Voice

int VorVstToEffectWrapper::Voice::getNumChannels() const
{
    WrappedPlugin* plugin = getWrapper()->getWrappedPlugin();
    return plugin != nullptr ? plugin->getNumChannels() : 2;
}

void VorVstToEffectWrapper::Voice::setParameter(int index, float value)
{
    // The effect's own parameters are not forwarded; render reads the dry/wet value through
    // getModulationValue.
    if (index < kNumEffectParameters)
        return;
    if (WrappedPlugin* plugin = getWrapper()->getWrappedPlugin())
        plugin->setParameter(index - kNumEffectParameters, value);
}

bool VorVstToEffectWrapper::Voice::render(float** inputs, float** outputs, int start, int length)
{
    VorVstToEffectWrapper* wrapper = getWrapper();
    WrappedPlugin* plugin = wrapper->getWrappedPlugin();
    if (plugin == nullptr)
        return true;
    // Handed over once per call, ahead of the audio and not per piece, so events are not repeated
    // when the span is split.
    plugin->processEvents(wrapper->midiEvents.swapLists());

    float* in[2] = { inputs[0] + start, inputs[1] + start };
    float* out[2] = { outputs[0] + start, outputs[1] + start };
    const std::int64_t mode = wrapper->getDryWetMode();
    // In this mode the plug-in writes straight to the outputs, and neither the dry/wet value nor
    // the scratch is used.
    if (mode == kReplacing) {
        plugin->processReplacing(in, out, length);
        return true;
    }

    const int capacity = wrapper->getScratchFrames();
    float** wet = wrapper->getScratch();
    // Read once, so the mix is constant over the whole call.
    const float mix = getModulationValue(kDryWetParameter);
    // With 64 scratch frames, a length of 100 is processed as 64 and then 36.
    for (int done = 0; done < length && capacity > 0;) {
        const int piece = std::min(length - done, capacity);
        float* pieceIn[2] = { in[0] + done, in[1] + done };
        // Cleared for each piece, so a channel the plug-in leaves unwritten counts as silence and
        // not as the previous piece.
        std::fill_n(wet[0], piece, 0.0f);
        std::fill_n(wet[1], piece, 0.0f);
        plugin->processReplacing(pieceIn, wet, piece);
        for (int c = 0; c < 2; ++c) {
            const float* dry = pieceIn[c];
            float* into = out[c] + done;
            for (int n = 0; n < piece; ++n) {
                // Saved before the write, since the output may be the input buffer.
                const float drySample = dry[n];
                // Additive keeps the dry signal whole: dry 0.5, wet 0.2 and mix 0.5 give 0.6.
                // Otherwise it is a crossfade, and the same numbers give 0.35.
                into[n] = mode == kAdditive ? drySample + wet[c][n] * mix : drySample + (wet[c][n] - drySample) * mix;
            }
        }
        done += piece;
    }
    return true;
}
