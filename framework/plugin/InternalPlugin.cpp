#include "framework/plugin/InternalPlugin.h"

#include "framework/events/HostQueues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/JsonParser.h"
#include "framework/events/LocalEvents.h"
#include "framework/events/UidGenerator.h"
#include "framework/plugin/VstPlugin.h"
#include "framework/voices/RandomStream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <locale.h>

namespace Vudarar {
namespace {

std::atomic<std::uint64_t> instanceCounter { 0 };

std::string uidOrGenerated(const std::string& uid) { return uid.empty() ? generateUid() : uid; }

int countTrailingZeros(std::uint64_t word) { return __builtin_ctzll(word); }

// The "C" numeric locale, made once for the process and never freed: typed values read
// with a decimal point whatever locale the host process has set.
locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The leading number of `text` as "%f" reads it in the C locale; nothing when there is none.
bool readLeadingFloat(const std::string& text, float& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const float value = strtof_l(start, &end, cNumericLocale());
    if (end == start)
        return false;
    out = value;
    return true;
}

// value × 100 truncated toward zero; out-of-range values stop at the int limits, NaN gives 0.
long long truncatedPercent(float value)
{
    const double percent = static_cast<double>(value) * 100.0;
    if (!(percent == percent))
        return 0;
    return static_cast<long long>(std::clamp(percent, -9.0e18, 9.0e18));
}

// Parameter values are written by the UI thread (or a script) and read by the
// audio thread; single relaxed accesses keep each value whole.
float loadValue(const float& slot)
{
    float value;
    __atomic_load(&slot, &value, __ATOMIC_RELAXED);
    return value;
}

void storeValue(float& slot, float value) { __atomic_store(&slot, &value, __ATOMIC_RELAXED); }

} // namespace

InternalPlugin::InternalPlugin(LocalEvents* owner, UidRegistry* registry, const std::string& uid)
    : ObjectWithUID<InternalPlugin>(registry, uidOrGenerated(uid)),
      ThrottledRefresh(getHostMainTimer(owner), kRefreshIntervalMs), owner(owner),
      instanceNumber(instanceCounter.fetch_add(1, std::memory_order_relaxed) + 1), programName(kDefaultProgramName)
{
    registerUid(this);
    for (int word = 0; word < kNumMaskWords; ++word) {
        dirtyForApply[word].store(0, std::memory_order_relaxed);
        dirtyForRefresh[word].store(0, std::memory_order_relaxed);
    }
    instanceName = this->uid;
}

InternalPlugin::~InternalPlugin()
{
    refreshCall.cancel();
    unregisterUid(this);
}

void InternalPlugin::uidChanged() { uidIdentity.store(RandomStream::identityOf(uid), std::memory_order_relaxed); }

void InternalPlugin::destroy()
{
    if (InternalPluginContainer* container = getContainer()) {
        if (view != nullptr) {
            view->removeFromParent(true);
            view = nullptr;
        }
        container->removePlugin(this);
        return;
    }
    closeView();
    if (isStarted())
        stop();
    unregisterFromOwner();
    delete this;
}

bool InternalPlugin::resetInBlock(ResetStep between, void* context)
{
    suspend();
    between(context);
    resume();
    return true;
}

void InternalPlugin::start()
{
    if (isStarted())
        stop();
    controlPeriod = getControlPeriod();
    controlCountdown = static_cast<std::int32_t>(controlPeriod);
    const int count = getNumParameters();
    if (static_cast<int>(parameters.size()) != count)
        resizeParameters(count);
}

float InternalPlugin::getControlPeriodInverse()
{
    const std::uint32_t period = getControlPeriod();
    return period == 0 ? 1.0f : 1.0f / static_cast<float>(period);
}

void InternalPlugin::setProgramName(const std::string& name)
{
    programName = name;
    if (owner != nullptr)
        owner->programNameChanged.fire(uid, programName);
}

void InternalPlugin::processReplacing(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples)
{
    runBlockLoop<true>(events, inputs, outputs, numSamples);
}

void InternalPlugin::process(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples)
{
    runBlockLoop<false>(events, inputs, outputs, numSamples);
}

template <bool Replacing>
void InternalPlugin::runBlockLoop(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples)
{
    events.reset();
    VstMidiEvent* event = events.next();
    if (numSamples < 1)
        return;
    int position = 0;
    while (position < numSamples) {
        while (event != nullptr && event->deltaFrames <= position) {
            processMidiEvent(reinterpret_cast<const unsigned char*>(event->midiData));
            event = events.next();
        }
        const int end = event == nullptr ? numSamples : std::min(static_cast<int>(event->deltaFrames), numSamples);
        int length = end - position;
        if (controlPeriod == 0) {
            if (Replacing)
                renderSubBlockReplacing(inputs, outputs, position, length);
            else
                renderSubBlock(inputs, outputs, position, length);
        } else {
            while (length > 0) {
                const int chunk = std::min(length, static_cast<int>(controlCountdown));
                if (Replacing)
                    renderSubBlockReplacing(inputs, outputs, position, chunk);
                else
                    renderSubBlock(inputs, outputs, position, chunk);
                controlCountdown -= chunk;
                if (controlCountdown <= 0) {
                    controlCountdown = static_cast<std::int32_t>(controlPeriod);
                    processControlRate();
                }
                position += chunk;
                length -= chunk;
            }
        }
        position = end;
    }
}

template void InternalPlugin::runBlockLoop<true>(IMidiEventsSource&, float**, float**, int);
template void InternalPlugin::runBlockLoop<false>(IMidiEventsSource&, float**, float**, int);

void InternalPlugin::resizeParameters(int count)
{
    if (count <= static_cast<int>(parameters.size()))
        return;
    const int first = static_cast<int>(parameters.size());
    parameters.resize(static_cast<std::size_t>(count));
    for (int i = first; i < count; ++i)
        parameters[static_cast<std::size_t>(i)] = getParameterDefault(i);
}

float InternalPlugin::getParameterDefault(int index) { return isParameterBipolar(index) ? 0.5f : 0.0f; }

float InternalPlugin::getParameter(int index)
{
    if (index < 0 || index >= static_cast<int>(parameters.size()))
        return 0.0f;
    return loadValue(parameters[static_cast<std::size_t>(index)]);
}

void InternalPlugin::setParameter(int index, float value)
{
    if (index < 0 || index >= static_cast<int>(parameters.size()))
        return;
    filterParameterValue(index, value);
    storeValue(parameters[static_cast<std::size_t>(index)], value);
    if (index < kMaxTrackedParameters) {
        const std::uint64_t bit = std::uint64_t { 1 } << (index % kMaskWordBits);
        const int word = index / kMaskWordBits;
        dirtyForApply[word].fetch_or(bit, std::memory_order_release);
        dirtyForRefresh[word].fetch_or(bit, std::memory_order_release);
    }
    if (view != nullptr)
        scheduleRefresh();
}

float InternalPlugin::getNormalizedValueFromText(int index, const std::string& text)
{
    float parsed = 0.0f;
    if (!readLeadingFloat(text, parsed))
        return 0.0f;
    return normalizeParameterValue(index, parsed);
}

float InternalPlugin::normalizeParameterValue(int index, float value)
{
    const auto range = getParameterRange(index);
    const float span = range.second - range.first;
    if (span == 0.0f)
        return 0.0f;
    return (value - range.first) / span;
}

void InternalPlugin::flushDirtyParameters()
{
    // A plain look first: most ticks find no dirty bit, and the exchange is a locked operation.
    std::uint64_t words[kNumMaskWords];
    for (int word = 0; word < kNumMaskWords; ++word)
        words[word] = dirtyForApply[word].load(std::memory_order_relaxed) == 0
            ? 0
            : dirtyForApply[word].exchange(0, std::memory_order_acq_rel);
    for (int word = 0; word < kNumMaskWords; ++word) {
        std::uint64_t bits = words[word];
        while (bits != 0) {
            const int index = word * kMaskWordBits + countTrailingZeros(bits);
            bits &= bits - 1;
            if (index < static_cast<int>(parameters.size()))
                applyParameter(index, loadValue(parameters[static_cast<std::size_t>(index)]));
        }
    }
}

std::string InternalPlugin::getParameterDisplay(int index, float value)
{
    const float shown = isParameterBipolar(index) ? 2.0f * value - 1.0f : value;
    return fmt::format("{} %", truncatedPercent(shown));
}

void InternalPlugin::closeView()
{
    if (view == nullptr)
        return;
    IPluginView* closing = view;
    view = nullptr;
    closing->removeFromParent(true);
}

void InternalPlugin::attachView(IPluginViewContainer* container)
{
    if (view == nullptr) {
        view = createView();
        if (view == nullptr)
            return;
    }
    if (view->isAttached())
        view->removeFromParent(false);
    if (container != nullptr)
        container->addView(view);
}

void InternalPlugin::getProgramState(picojson::value& object, bool fullState)
{
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    picojson::object& members = object.get<picojson::object>();
    members["pluginName"] = picojson::value(getPluginName(fullState));
    members["path"] = picojson::value(getPath());
    members["instanceName"] = picojson::value(instanceName);
    members["programName"] = picojson::value(programName);
    if (!fullState)
        members["self"] = picojson::value(uid);
    if (wantsParametersInProgramState()) {
        picojson::array values;
        const int count = getNumParameters();
        values.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            values.emplace_back(static_cast<double>(getParameter(i)));
        members["parameters"] = picojson::value(std::move(values));
    }
}

void InternalPlugin::getState(picojson::value& object)
{
    getProgramState(object, true);
    picojson::object& members = object.get<picojson::object>();
    members["uid"] = picojson::value(uid);
    if (wantsParametersInState()) {
        picojson::array values;
        const int count = getNumParameters();
        for (int i = 0; i < count; ++i)
            values.emplace_back(static_cast<double>(getParameter(i)));
        members["parameters"] = picojson::value(std::move(values));
    }
}

bool InternalPlugin::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    const picojson::object& members = value.get<picojson::object>();
    const auto stored = members.find("uid");
    if (stored == members.end() || !stored->second.is<std::string>())
        return false;
    const std::string& storedUid = stored->second.get<std::string>();
    if (storedUid != uid)
        changeUid(storedUid, this);
    return setProgramStateFromJson(value, true);
}

bool InternalPlugin::setProgramStateFromJson(const picojson::value& value, bool fullState)
{
    if (!value.is<picojson::object>())
        return false;
    scheduleRefresh();
    const picojson::object& members = value.get<picojson::object>();
    const auto name = members.find("programName");
    if (name != members.end() && name->second.is<std::string>())
        setProgramName(name->second.get<std::string>());
    else
        setProgramName(kDefaultProgramName);
    const auto stored = members.find("parameters");
    if (stored != members.end())
        setParametersFromJson(stored->second, value);
    const auto instance = members.find("instanceName");
    if (instance != members.end() && instance->second.is<std::string>())
        instanceName = instance->second.get<std::string>();
    else
        instanceName = uid;
    return true;
}

void InternalPlugin::setParametersFromJson(const picojson::value& array, const picojson::value& state)
{
    if (!array.is<picojson::array>())
        return;
    const picojson::array& entries = array.get<picojson::array>();
    const int limit = std::max(getNumParameters(), kMaxTrackedParameters);
    const int wanted = static_cast<int>(std::min<std::size_t>(entries.size(), static_cast<std::size_t>(limit)));
    if (wanted > static_cast<int>(parameters.size()))
        resizeParameters(wanted);
    const int count = std::min(wanted, static_cast<int>(parameters.size()));
    for (int i = 0; i < count; ++i) {
        const picojson::value& entry = entries[static_cast<std::size_t>(i)];
        double number = 0.0;
        if (jsonReadNumber(entry, number))
            setParameter(i, static_cast<float>(number));
        else if (entry.is<std::string>() && entry.get<std::string>() == kDefaultValuePlaceholder)
            setParameter(i, getParameterDefault(i));
    }
}

bool InternalPlugin::setProgramState(const std::string& text)
{
    if (text.empty())
        return false;
    picojson::value parsed;
    std::string error;
    if (!JsonParser::parse(text, parsed, error)) {
        jonParseError(error);
        return false;
    }
    return setProgramStateFromJson(parsed, false);
}

bool InternalPlugin::refresh()
{
    std::uint64_t words[kNumMaskWords];
    for (int word = 0; word < kNumMaskWords; ++word)
        words[word] = dirtyForRefresh[word].exchange(0, std::memory_order_acq_rel);
    parametersChanged(words);
    return false;
}

VstPlugin* InternalPlugin::getHost() const
{
    IHostQueues* queues = owner != nullptr ? owner->getHost() : nullptr;
    return queues != nullptr ? queues->getVstPlugin() : nullptr;
}

float InternalPlugin::getSampleRate() const
{
    const VstPlugin* host = getHost();
    return host != nullptr ? host->getSampleRate() * host->getOversamplingFactorFloat() : kDefaultSampleRate;
}

float InternalPlugin::getSamplePeriod() const
{
    const VstPlugin* host = getHost();
    return host != nullptr ? host->getSamplePeriod() * host->getOversamplingFactorInverse() : 1.0f / kDefaultSampleRate;
}

float InternalPlugin::getTempo() const
{
    const VstPlugin* host = getHost();
    return host != nullptr ? host->getTempo() : kDefaultTempo;
}

float InternalPlugin::getInverseTempo() const
{
    const VstPlugin* host = getHost();
    return host != nullptr ? host->getInverseTempo() : 1.0f / kDefaultTempo;
}

bool InternalPlugin::hasTempoChanged() const
{
    const VstPlugin* host = getHost();
    return host != nullptr && host->hasTempoChanged();
}

} // namespace Vudarar
