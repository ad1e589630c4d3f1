/*
 * Adds a scaled copy of a stereo signal to an effect bus while the signal itself goes on
 * unchanged. The module keeps its target as an atomic pointer: restoring a state looks the bus up
 * by uid and swaps the pointer with processing suspended, and a removal event clears it. The
 * settings turn a dB scale into a linear maximum gain, which the voice multiplies by "Amount" and
 * hands to its smoother. A render span loads the pointer once and mixes into the bus input as far
 * as its frames reach.
 */
#include "engine/modules/effects/routing/BusSendEffect.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/modules/effects/EffectGain.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace BusSendEffectHelpers {
constexpr float kPercent = 100.0f;
float load(const std::atomic<float>& field) { return field.load(std::memory_order_relaxed); }
} // namespace BusSendEffectHelpers
// Bounds a legacy number so that casting it to long long and adding one can't overflow.
constexpr double kLargestBusNumber = 1e9;

// Whole percent, truncated.
std::string busSendPercentText(float value) { return fmt::format("{} %", static_cast<int>(value * BusSendEffectHelpers::kPercent)); }

// The bus name of a state: "bus", or "Bus" + (n + 1) for a whole legacy "busNumber" n.
std::string busNameOf(const picojson::value& value)
{
    // The legacy key wins when both are present. A number that is negative, fractional, not finite
    // or too large gives an empty name, without falling back to "bus". A "busNumber" of 2 gives
    // "Bus3".
    if (const picojson::value* number = Vudarar::jsonMember(value, BusSendEffect::kLegacyBusNumberKey)) {
        double n = 0.0;
        if (!Vudarar::jsonReadNumber(*number, n) || !std::isfinite(n) || std::trunc(n) != n || n < 0.0 ||
            n > kLargestBusNumber)
            return std::string();
        return BusSendEffect::kLegacyBusPrefix + std::to_string(static_cast<long long>(n) + 1);
    }
    const picojson::value* bus = Vudarar::jsonMember(value, BusSendEffect::kBusKey);
    return bus != nullptr && bus->is<std::string>() ? bus->get<std::string>() : std::string();
}

} // namespace

BusSendEffect::BusSendEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), sendSettings(std::make_unique<BusSendSettings>())
{
    settings = sendSettings.get();
    resizeParameters(kNumParameters);
}

// `sendSettings` is destroyed before the base destructor runs, so the base's plain pointer to it
// is cleared first.
BusSendEffect::~BusSendEffect() { settings = nullptr; }

const VorParameterTable& BusSendEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = { row("Amount").shownAs(&busSendPercentText) };
    static_assert(std::size(kRows) == kNumParameters - kAmount, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kAmount, kRows);
    return kTable;
}

std::unique_ptr<Vudarar::IVoiceManager> BusSendEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* BusSendEffect::getPluginInfo() { return builtInRecord<BusSendEffect>(); }

void BusSendEffect::start()
{
    // A repeated start() finds the subscription active and adds no second one. If `events` is
    // null, nothing is subscribed and a later start() tries again.
    VorEffect::start();
    // Kept past stop(): a bus removed while the send is stopped must not stay its target.
    if (events != nullptr && !removalSubscription.isActive())
        removalSubscription = events->pluginRemoved.addCallback([this](const std::string& uid) { onPluginRemoved(uid); });
}

void BusSendEffect::getState(picojson::value& object)
{
    VorEffect::getState(object);
    // get<picojson::object>() below needs an object, so any other type left by the base is
    // replaced.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object {});
    EffectsBus* bus = getTarget();
    object.get<picojson::object>()[kBusKey] = picojson::value(bus != nullptr ? bus->getUid() : std::string());
}

bool BusSendEffect::setState(const picojson::value& value)
{
    // The result reports the base restore alone: a bus that isn't found leaves the send without a
    // target but doesn't make the restore fail.
    const bool restored = VorEffect::setState(value);
    EffectsBus* found = nullptr;
    const std::string name = busNameOf(value);
    UidRegistry* registry = getUidRegistry();
    if (registry == nullptr && ownerInstrument != nullptr)
        registry = ownerInstrument->getUidRegistry();
    if (!name.empty() && registry != nullptr) {
        // The uid may belong to another kind of module. The dynamic_cast then gives null, and
        // setTarget() drops the previous target as it does for an unknown name.
        if (const auto entry = registry->find(name))
            found = dynamic_cast<EffectsBus*>(*entry);
    }
    setTarget(found);
    return restored;
}

float BusSendEffect::getMaximumGain() const { return BusSendEffectHelpers::load(sendSettings->maximumGain); }

float BusSendEffect::getDezipperTime() const { return BusSendEffectHelpers::load(sendSettings->dezipper); }

void BusSendEffect::setTarget(EffectsBus* bus)
{
    if (getTarget() == bus)
        return;
    // Held until the store is done, so no span that loaded the old pointer is still mixing into
    // that bus when this returns.
    ScopedProcessingSuspension suspension(ownerInstrument);
    target.store(bus, std::memory_order_release);
}

void BusSendEffect::onPluginRemoved(const std::string& uid)
{
    // Removal runs while no block renders.
    EffectsBus* bus = getTarget();
    // The target is dereferenced for its uid, so the event has to arrive before the bus is
    // destroyed.
    if (bus != nullptr && bus->getUid() == uid)
        target.store(nullptr, std::memory_order_release);
}

// ---- Settings

namespace {

using BusSendTable = Vudarar::SettingsTable<BusSendEffect::BusSendSettings>;

const BusSendTable& busSendTable()
{
    using S = BusSendEffect::BusSendSettings;
    using namespace Vudarar;
    static const BusSendTable table = {
        BusSendTable::number("gainScale", &S::gainScale, S::kDefaultGainScale, NumberRule::Finite),
        BusSendTable::number("dezipper", &S::dezipper, S::kDefaultDezipper, NumberRule::Finite),
    };
    return table;
}

} // namespace

void BusSendEffect::BusSendSettings::getState(picojson::value& value) { busSendTable().write(*this, value); }

bool BusSendEffect::BusSendSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    busSendTable().read(*this, value);
    // Voices read maximumGain, not gainScale, so it is recomputed once the table has read the new
    // scale. The default of 6 dB gives a gain of about 2.
    maximumGain.store(std::exp(BusSendEffectHelpers::load(gainScale) * EffectGain::kNeperPerDb), std::memory_order_relaxed);
    return true;
}

void BusSendEffect::BusSendSettings::resetToDefaults()
{
    busSendTable().reset(*this);
    // maximumGain has no row in the table, so the table's reset doesn't cover it.
    maximumGain.store(std::exp(kDefaultGainScale * EffectGain::kNeperPerDb), std::memory_order_relaxed);
}

// ---- Voice

BusSendEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) { updateCoefficient(); }

void BusSendEffect::Voice::setParameter(int index, float value)
{
    // The target is a linear gain: at the default scale an "Amount" of 0.5 aims at about 1.0, and
    // render() moves the smoother there.
    if (index == kAmount)
        gain.setTarget(value * static_cast<BusSendEffect*>(module)->getMaximumGain());
}

bool BusSendEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    EffectsBus* bus = static_cast<BusSendEffect*>(module)->getTarget();
    // A smoother resting at zero would add nothing, so mixing is skipped. One still fading towards
    // zero isn't settled and goes on being mixed.
    const bool silentSend = gain.settled && gain.targetMix == 0.0f;
    if (bus != nullptr && !silentSend && length > 0) {
        const int frames = bus->getInputFrames();
        const int origin = bus->getSendOrigin();
        // Maps `start` to an index in the bus input, which begins at the send origin. With origin
        // 256, start 320, length 100 and 128 frames, position is 64 and count is 64, so the last
        // 36 samples aren't sent.
        const int position = origin > 0 && start >= origin ? start - origin : start;
        const int count = position >= 0 ? std::clamp(frames - position, 0, length) : 0;
        float* busLeft = bus->getInput().getChannel(0);
        float* busRight = bus->getInput().getChannel(1);
        const float* left = inputs[0] + start;
        const float* right = inputs[1] + start;
        if (count > 0) {
            busLeft += position;
            busRight += position;
            if (gain.settled) {
                const float k = gain.targetMix;
                for (int i = 0; i < count; ++i) {
                    // Added, not assigned, so what the bus input already holds is kept.
                    busLeft[i] += left[i] * k;
                    busRight[i] += right[i] * k;
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    const float k = gain.next();
                    busLeft[i] += left[i] * k;
                    busRight[i] += right[i] * k;
                }
            }
        }
        // Samples past the bus input still move the smoother.
        for (int i = count; i < length && !gain.settled; ++i)
            gain.next();
    }
    if (!gain.settled)
        gain.endSpan();
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    return true;
}

void BusSendEffect::Voice::settingsChanged()
{
    // The coefficient, then the gain for the current "Amount", take effect at once: the jump
    // leaves no ramp from the old scale.
    updateCoefficient();
    gain.setTarget(getParameter(kAmount) * static_cast<BusSendEffect*>(module)->getMaximumGain());
    gain.jumpToTarget();
}

void BusSendEffect::Voice::setSampleRate(float rate)
{
    // The coefficient is computed from the module's sample rate, not from `rate`.
    updateCoefficient();
    VorPlugin::VorVoice::setSampleRate(rate);
}

void BusSendEffect::Voice::updateCoefficient()
{
    auto* send = static_cast<BusSendEffect*>(module);
    gain.coefficient = DryWetDezipper::coefficientFor(send->getDezipperTime(), send->getSampleRate());
}

} // namespace Vor
