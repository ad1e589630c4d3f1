/*
 * Builds the modules, settings and voices of three effects that measure a stereo input, publish
 * the result at modulation output 0 and pass the sound through. A settings object holds the chosen
 * source and, for two of the kinds, the limits that turn a parameter value into milliseconds or
 * decibels. The voices read the source afresh on each render, while the limits go into the
 * detectors when a parameter is set. State is saved, loaded and reset in two steps, first the
 * shared source key and then the kind's own keys through virtual hooks.
 */
#include "engine/modules/effects/builtin/levels/AnalysisEffects.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace AnalysisEffectsHelpers {
constexpr float kMsToSeconds = 0.001f;
// Relaxed order makes each read atomic but sets no order between fields, so a caller can't assume
// that two loads see the same settings update.
float load(const std::atomic<float>& field) { return field.load(std::memory_order_relaxed); }
// There is no clamp: a value outside 0..1 extrapolates, and low above high gives a falling law.
float lerp(float low, float high, float value) { return low + value * (high - low); }
} // namespace AnalysisEffectsHelpers
// Used both when the output is registered and when the follower is cleared, so the two states
// agree.
constexpr float kInitialOutput = 0.0f;

} // namespace

// ---- Source settings

namespace {

using AnalysisSourceTable = Vudarar::SettingsTable<AnalysisSourceSettings>;

// The table binds keys to member pointers rather than to an object, so one instance built on first
// use serves every settings object.
const AnalysisSourceTable& analysisSourceTable()
{
    using S = AnalysisSourceSettings;
    using namespace Vudarar;
    static const AnalysisSourceTable table = {
        AnalysisSourceTable::integer(S::kSourceKey, &S::source, S::kDefaultSource, IntegerRule::Whole),
    };
    return table;
}

} // namespace

// The hook writes into the same value after the shared key, so a kind's own keys must differ from
// the source key.
void AnalysisSourceSettings::getState(picojson::value& value)
{
    analysisSourceTable().write(*this, value);
    writeOwn(value);
}

bool AnalysisSourceSettings::setState(const picojson::value& value)
{
    // Resetting first keeps the previous state from showing through wherever the reads below leave
    // a field alone.
    resetToDefaults();
    analysisSourceTable().read(*this, value);
    readOwn(value);
    return true;
}

// The kinds with limits call this from their own constructors, when virtual dispatch already
// reaches their resetOwn. That call gives their atomics, declared without initialisers, their
// first values; a call from this base's constructor would not reach them.
void AnalysisSourceSettings::resetToDefaults()
{
    analysisSourceTable().reset(*this);
    resetOwn();
}

// ---- Shared module

AnalysisEffect::AnalysisEffect(IVorInstrument* instrument, const std::string& uid, const char* outputName,
                               int parameterCount, std::unique_ptr<AnalysisSourceSettings> kindSettings)
    : VorEffect(instrument, uid), sourceSettings(std::move(kindSettings)), numParameters(parameterCount)
{
    // This output takes index 0, the index the voices pass to setZmodValue.
    addZmodOutput(outputName, kInitialOutput);
    // A borrowed pointer: sourceSettings keeps the ownership.
    settings = sourceSettings.get();
    // The count includes the base's parameters, which come before the kind's own.
    resizeParameters(parameterCount);
}

// The owned settings are destroyed after this body and before the base destructor runs, so the
// borrowed pointer is cleared here to keep the base from seeing a dangling one.
AnalysisEffect::~AnalysisEffect() { settings = nullptr; }

// ---- Envelope follower

EnvelopeFollowerEffect::EnvelopeFollowerEffect(IVorInstrument* instrument, const std::string& uid)
    : AnalysisEffect(instrument, uid, kOutputName, kNumParameters, std::make_unique<EnvelopeFollowerSettings>())
{
}

// The cast holds because the constructor always hands an EnvelopeFollowerSettings to the base.
const EnvelopeFollowerEffect::EnvelopeFollowerSettings& EnvelopeFollowerEffect::followerSettings() const
{
    return static_cast<const EnvelopeFollowerSettings&>(getSourceSettings());
}

// The rows are constant, but their texts and ranges come from member functions called on the
// module, so they follow its current settings. Row order must match the indices: the table starts
// at kAttack (5), so the rows stand for 5, 6 and 7.
const VorParameterTable& EnvelopeFollowerEffect::getParameterTable()
{
    using Table = VorParameterTable;
    using E = EnvelopeFollowerEffect;
    static constexpr VorParameterRow kSet = row("").rangedBy(&Table::memberRange<E, &E::settingsRange>);
    static constexpr VorParameterRow kTime = kSet.shownBy(&Table::member<E, &E::timeText>);
    static constexpr VorParameterRow kRows[] = {
        kTime.named("Attack"),
        kTime.named("Release"),
        kSet.named("Pre-Gain").shownBy(&Table::member<E, &E::preGainText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kAttack, "a row per parameter after the base's");
    static constexpr Table kTable(kAttack, kRows);
    return kTable;
}

// Serves both time rows and tells them apart by index. With the default limits, a release value of
// 0.5 gives 10 + 0.5 * 290 = 155 ms, passed on as 0.155 s.
std::string EnvelopeFollowerEffect::timeText(int index, float value)
{
    const float ms = index == kAttack ? attackMs(value) : releaseMs(value);
    return RuvazeLimiterEffect::formatTime(ms * AnalysisEffectsHelpers::kMsToSeconds);
}

std::string EnvelopeFollowerEffect::preGainText(int, float value) { return fmt::format("{:.2f} dB", preGainDb(value)); }

// These bounds must agree with attackMs, releaseMs and preGainDb at values 0 and 1, or the
// displayed range and the applied value drift apart.
std::pair<float, float> EnvelopeFollowerEffect::settingsRange(int index)
{
    const EnvelopeFollowerSettings& s = followerSettings();
    switch (index) {
    case kAttack:
        return { AnalysisEffectsHelpers::load(s.minAttack), AnalysisEffectsHelpers::load(s.maxAttack) };
    case kRelease:
        return { AnalysisEffectsHelpers::load(s.minRelease), AnalysisEffectsHelpers::load(s.maxRelease) };
    // Pre-gain has no stored minimum; it starts at 0 dB because preGainDb only scales by maxGain.
    default:
        return { 0.0f, AnalysisEffectsHelpers::load(s.maxGain) };
    }
}

std::unique_ptr<Vudarar::IVoiceManager> EnvelopeFollowerEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* EnvelopeFollowerEffect::getPluginInfo() { return builtInRecord<EnvelopeFollowerEffect>(); }

float EnvelopeFollowerEffect::attackMs(float value) const
{
    return AnalysisEffectsHelpers::lerp(AnalysisEffectsHelpers::load(followerSettings().minAttack), AnalysisEffectsHelpers::load(followerSettings().maxAttack), value);
}

float EnvelopeFollowerEffect::releaseMs(float value) const
{
    return AnalysisEffectsHelpers::lerp(AnalysisEffectsHelpers::load(followerSettings().minRelease), AnalysisEffectsHelpers::load(followerSettings().maxRelease), value);
}

float EnvelopeFollowerEffect::preGainDb(float value) const { return value * AnalysisEffectsHelpers::load(followerSettings().maxGain); }

namespace {

using FollowerTable = Vudarar::SettingsTable<EnvelopeFollowerEffect::EnvelopeFollowerSettings>;

// Each entry ties a key to its field and default, so a new limit needs an entry here to be saved,
// loaded and reset.
const FollowerTable& followerTable()
{
    using S = EnvelopeFollowerEffect::EnvelopeFollowerSettings;
    constexpr auto kFinite = Vudarar::NumberRule::Finite;
    static const FollowerTable table = {
        FollowerTable::number("minAttack", &S::minAttack, S::kDefaultMinAttack, kFinite),
        FollowerTable::number("maxAttack", &S::maxAttack, S::kDefaultMaxAttack, kFinite),
        FollowerTable::number("minRelease", &S::minRelease, S::kDefaultMinRelease, kFinite),
        FollowerTable::number("maxRelease", &S::maxRelease, S::kDefaultMaxRelease, kFinite),
        FollowerTable::number("maxGain", &S::maxGain, S::kDefaultMaxGain, kFinite),
    };
    return table;
}

} // namespace

void EnvelopeFollowerEffect::EnvelopeFollowerSettings::writeOwn(picojson::value& value) { followerTable().write(*this, value); }

void EnvelopeFollowerEffect::EnvelopeFollowerSettings::readOwn(const picojson::value& value) { followerTable().read(*this, value); }

void EnvelopeFollowerEffect::EnvelopeFollowerSettings::resetOwn() { followerTable().reset(*this); }

// Times are converted with the limits and sample rate of this moment. A later change to either
// reaches the follower only when the parameter is set again.
void EnvelopeFollowerEffect::Voice::setParameter(int index, float value)
{
    auto* effect = static_cast<EnvelopeFollowerEffect*>(module);
    const float rate = effect->getSampleRate();
    switch (index) {
    case kAttack:
        follower.setAttack(effect->attackMs(value), rate);
        break;
    case kRelease:
        follower.setRelease(effect->releaseMs(value), rate);
        break;
    case kPreGain:
        // Decibels become a linear factor through the exponential; 0 dB gives exactly 1.
        follower.setGain(std::exp(effect->preGainDb(value) * EffectGain::kNeperPerDb));
        break;
    // Indices below kAttack belong to the base and don't touch the follower.
    default:
        break;
    }
}

bool EnvelopeFollowerEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    auto* effect = static_cast<EnvelopeFollowerEffect*>(module);
    // The source is fetched once per span, so a new selection applies from the next render and
    // never in the middle of one.
    follower.process(inputs[0] + start, inputs[1] + start, length, effect->getSource());
    // One value stands for the whole span: the follower's output after processing it.
    effect->setZmodValue(0, follower.output());
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    return true;
}

void EnvelopeFollowerEffect::Voice::clear()
{
    follower.reset();
    // Without this the modulation output would keep the last envelope until the next render.
    static_cast<EnvelopeFollowerEffect*>(module)->setZmodValue(0, kInitialOutput);
}

// ---- RMS estimation

RmsEstimationEffect::RmsEstimationEffect(IVorInstrument* instrument, const std::string& uid)
    : AnalysisEffect(instrument, uid, kOutputName, kNumParameters, std::make_unique<RmsEstimationSettings>())
{
}

// The constructor passes an RmsEstimationSettings to the base, which makes this cast valid.
const RmsEstimationEffect::RmsEstimationSettings& RmsEstimationEffect::rmsSettings() const
{
    return static_cast<const RmsEstimationSettings&>(getSourceSettings());
}

// A single row at index 5. Unlike the follower's rows it has no range callback, only a text that
// reads the limits.
const VorParameterTable& RmsEstimationEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Window").shownBy(&VorParameterTable::member<RmsEstimationEffect, &RmsEstimationEffect::windowText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kWindow, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kWindow, kRows);
    return kTable;
}

std::string RmsEstimationEffect::windowText(int, float value)
{
    return RuvazeLimiterEffect::formatTime(windowMs(value) * AnalysisEffectsHelpers::kMsToSeconds);
}

std::unique_ptr<Vudarar::IVoiceManager> RmsEstimationEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* RmsEstimationEffect::getPluginInfo() { return builtInRecord<RmsEstimationEffect>(); }

// With the default limits of 1 and 10 ms, a value of 0.5 gives 1 + 0.5 * 9 = 5.5 ms.
float RmsEstimationEffect::windowMs(float value) const
{
    return AnalysisEffectsHelpers::lerp(AnalysisEffectsHelpers::load(rmsSettings().minWindow), AnalysisEffectsHelpers::load(rmsSettings().maxWindow), value);
}

namespace {

using RmsTable = Vudarar::SettingsTable<RmsEstimationEffect::RmsEstimationSettings>;

const RmsTable& rmsTable()
{
    using S = RmsEstimationEffect::RmsEstimationSettings;
    constexpr auto kFinite = Vudarar::NumberRule::Finite;
    static const RmsTable table = {
        RmsTable::number("minWindow", &S::minWindow, S::kDefaultMinWindow, kFinite),
        RmsTable::number("maxWindow", &S::maxWindow, S::kDefaultMaxWindow, kFinite),
    };
    return table;
}

} // namespace

void RmsEstimationEffect::RmsEstimationSettings::writeOwn(picojson::value& value) { rmsTable().write(*this, value); }

void RmsEstimationEffect::RmsEstimationSettings::readOwn(const picojson::value& value) { rmsTable().read(*this, value); }

void RmsEstimationEffect::RmsEstimationSettings::resetOwn() { rmsTable().reset(*this); }

void RmsEstimationEffect::Voice::setParameter(int index, float value)
{
    if (index != kWindow)
        return;
    auto* effect = static_cast<RmsEstimationEffect*>(module);
    // The window is fixed from the current limits and sample rate, and stays so until the
    // parameter is set again.
    estimator.setWindow(effect->windowMs(value), effect->getSampleRate());
}

bool RmsEstimationEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    auto* effect = static_cast<RmsEstimationEffect*>(module);
    // The estimator returns the level for the span directly, and that one number is published.
    effect->setZmodValue(0, estimator.process(inputs[0] + start, inputs[1] + start, length, effect->getSource()));
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    return true;
}

// ---- Zero-crossing extractor

ZeroCrossingExtractorEffect::ZeroCrossingExtractorEffect(IVorInstrument* instrument, const std::string& uid)
    : AnalysisEffect(instrument, uid, kOutputName, kNumParameters, std::make_unique<AnalysisSourceSettings>())
{
}

std::unique_ptr<Vudarar::IVoiceManager> ZeroCrossingExtractorEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* ZeroCrossingExtractorEffect::getPluginInfo() { return builtInRecord<ZeroCrossingExtractorEffect>(); }

// Looks only at the first frame of the span, so sign changes inside it go unseen and the update
// rate follows the span length.
bool ZeroCrossingExtractorEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // An empty span has no first frame to read, so the last published value stands.
    if (length > 0) {
        auto* effect = static_cast<ZeroCrossingExtractorEffect*>(module);
        const float left = inputs[0][start];
        const float right = inputs[1][start];
        // Stays 0 for a source outside the three known values, which then publishes 0.
        float first = 0.0f;
        switch (effect->getSource()) {
        case Vudarar::Dsp::AnalysisSource::kLeft:
            first = left;
            break;
        case Vudarar::Dsp::AnalysisSource::kRight:
            first = right;
            break;
        case Vudarar::Dsp::AnalysisSource::kBoth:
            // The sign of the sum decides: 0.5 and -0.75 give -0.25 and publish 0, and equal but
            // opposite channels cancel to 0 as well.
            first = left + right;
            break;
        default:
            break;
        }
        // The comparison is strict, so digital silence publishes 0.
        effect->setZmodValue(0, first > 0.0f ? 1.0f : 0.0f);
    }
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    return true;
}

} // namespace Vor
