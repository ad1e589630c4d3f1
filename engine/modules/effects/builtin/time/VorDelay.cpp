/*
 * Implements a stereo echo as a module that owns parameters and settings and voices that do the
 * audio work. Parameter and settings changes are turned into cached per-voice values: smoothed
 * read distances, a balance matrix, filter tuning and a flag that asks for new feedback gains.
 * Each rendered span takes those values, holds the delay storage through a reader, and runs one of
 * eight compiled loops, or a plain recording loop in capture mode. Anything that lengthens the
 * lines allocates, so it is kept to construction, settings and rate changes and a main-timer
 * callback, while tempo changes during playback only move the read distances.
 */
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace VorDelayHelpers {
// The order matches the index filterTypeOf returns: 0 for low-pass, 1 for high-pass.
const char* const kFilterNames[] = { "LowPass", "HiPass" };
// Indexed by the result of processModeOf, so the order has to follow kNormalMode, kCaptureOnlyMode
// and kFrozenMode.
const char* const kModeNames[] = { "Normal", "Capture Only", "Frozen" };
constexpr float kMiddle = 0.5f;
// A quarter of the way through a range of -100 to 100 is -50, so feedback starts out negative:
// updateFeedbackGains turns 0.25 into -0.5 times the limit, which is -0.49 at the default limit of
// 0.98.
constexpr float kFeedbackDefault = 0.25f;
constexpr float kEnabled = 1.0f;
} // namespace VorDelayHelpers

int filterTypeOf(float value) { return value <= VorDelay::kSwitchThreshold ? 0 : 1; }

// These are the parameters whose neutral point is the middle of the knob; they are the same ones
// getParameterTable gives the range -kBipolarRange to kBipolarRange, and the two lists have to
// agree.
bool isBipolarIndex(int index)
{
    switch (index) {
    case VorDelay::kFeedbackLeft:
    case VorDelay::kFeedbackRight:
    case VorDelay::kFeedbackLeftToRight:
    case VorDelay::kFeedbackRightToLeft:
    case VorDelay::kInputBalance:
        return true;
    default:
        return false;
    }
}

// A one-sample buffer pair for the feedback module's voice.
struct Frame {
    float left;
    float right;
};

} // namespace

// Values below 0.25 are normal, 0.25 up to but excluding 0.75 capture only, and 0.75 and above
// frozen. For example 0.5 scales to 1.5 and gives capture only, while 0.75 scales to exactly 2 and
// gives frozen.
int VorDelay::processModeOf(float value)
{
    const float scaled = value * kModeScale + kModeRounding;
    // Written as a negated comparison so that NaN also ends up in normal mode.
    if (!(scaled >= 1.0f))
        return kNormalMode;
    return scaled >= 2.0f ? kFrozenMode : kCaptureOnlyMode;
}

VorDelay::VorDelay(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), delaySettings(std::make_unique<DelaySettings>())
{
    // The base's pointer is a plain alias: delaySettings stays the owner, and both have to refer
    // to the same object.
    settings = delaySettings.get();
    resizeParameters(kNumParameters);
}

// Members of this class are destroyed before the base destructor runs, so the alias is cleared
// first; otherwise the base would be left with a pointer to freed settings.
VorDelay::~VorDelay() { settings = nullptr; }

const VorParameterTable& VorDelay::getParameterTable()
{
    using namespace VorDelayHelpers;
    using Table = VorParameterTable;
    // Shared by both delay times. Range, text and normalisation go through member functions
    // because they depend on the settings and on tempo sync, which a constant row cannot hold.
    static constexpr VorParameterRow kTime = row("")
                                                 .byDefault(kMiddle)
                                                 .shownBy(&Table::member<VorDelay, &VorDelay::delayTimeText>)
                                                 .rangedBy(&Table::memberRange<VorDelay, &VorDelay::delayTimeRange>)
                                                 .normalizedBy(&Table::memberNormalize<VorDelay, &VorDelay::normalizedDelayTime>);
    static constexpr VorParameterRow kFeedback = row("").byDefault(kFeedbackDefault).range(-kBipolarRange, kBipolarRange);
    // Position decides the parameter: the first row is kLeftDelay (5) and each next row is one
    // higher, so "Left Enabled", eight rows further down, is 13. Reordering rows without changing
    // the constants in the header would attach names and defaults to the wrong parameters.
    static constexpr VorParameterRow kRows[] = {
        kTime.named("Left delay"),
        kTime.named("Right delay"),
        kFeedback.named("Feedback (L)"),
        row("Damping").byDefault(kMiddle),
        row("Filter Type").choices(kFilterNames, &filterTypeOf),
        row("Cross-mix"),
        row("Post-Fb filter").onOff(),
        row("Process Mode").choices(kModeNames, &VorDelay::processModeOf),
        row("Left Enabled").byDefault(kEnabled).onOff(),
        row("Right Enabled").byDefault(kEnabled).onOff(),
        kFeedback.named("Feedback (R)"),
        kFeedback.named("Feedback(L>R)"),
        kFeedback.named("Feedback (R>L)"),
        row("Input Balance").byDefault(kMiddle).range(-kBipolarRange, kBipolarRange).shownAs(&Vudarar::formatPan),
    };
    // Catches a missing or surplus row, but not two rows that have swapped places.
    static_assert(std::size(kRows) == kNumOwnParameters, "a row per parameter after the base's");
    static constexpr Table kTable(kLeftDelay, kRows);
    return kTable;
}

std::pair<float, float> VorDelay::delayTimeRange(int)
{
    return { delaySettings->minDelayTime.load(std::memory_order_relaxed),
             delaySettings->maxDelayTime.load(std::memory_order_relaxed) };
}

bool VorDelay::isParameterBipolar(int index) { return isBipolarIndex(index) || VorEffect::isParameterBipolar(index); }

// Inverse of getUnsyncedTime, taking milliseconds: with the default 1 to 500 ms, 250.5 becomes
// 249.5 / 499 = 0.5. The result is not clamped, so a time outside the range gives a value outside
// 0 to 1.
float VorDelay::normalizedDelayTime(int, float value)
{
    const float minimum = delaySettings->minDelayTime.load(std::memory_order_relaxed);
    const float span = delaySettings->maxDelayTime.load(std::memory_order_relaxed) - minimum;
    // Equal minimum and maximum times are an allowed setting, and every knob position then means
    // the same time; 0 is returned instead of dividing by zero.
    return span == 0.0f ? 0.0f : (value - minimum) / span;
}

// Linear between the two times: the default value 0.5 gives 1 + 0.5 × 499 = 250.5 ms, returned as
// 0.2505 seconds.
float VorDelay::getUnsyncedTime(float value) const
{
    const float minimum = delaySettings->minDelayTime.load(std::memory_order_relaxed);
    const float maximum = delaySettings->maxDelayTime.load(std::memory_order_relaxed);
    return (minimum + value * (maximum - minimum)) * kMillisecondsToSeconds;
}

std::string VorDelay::delayTimeText(int, float value)
{
    if (isTempoSync()) {
        const VorProject* owner = getProject();
        // A delay without a project counts as not flipped. When flipped, the division is looked up
        // from the other end, so a value of 0.25 shows the text for 0.75.
        const bool flip = owner != nullptr && owner->flipTempoSyncDelays;
        return VorTempoSync::getTempoSyncedDisplay(*this, flip ? 1.0f - value : value);
    }
    return Vudarar::formatTime(getUnsyncedTime(value));
}

void VorDelay::start()
{
    VorEffect::start();
    // Without a host timer nothing is scheduled, and the lines then grow only on construction,
    // settings changes and sample rate changes.
    if (Vudarar::MainTimer* timer = getHostMainTimer())
        linesCall = timer->scheduleCall(this, &VorDelay::growLinesForTempo, 0);
}

void VorDelay::stop()
{
    // Cancelled before the base stops, the reverse of the order in start, so the callback is
    // withdrawn while the base is still running.
    linesCall.cancel();
    VorEffect::stop();
}

float VorDelay::getLongestSyncedTime() const
{
    const TempoSyncDivisionsManager* table = VorTempoSync::getTimeDivManager(*this);
    if (table == nullptr)
        return 0.0f;
    float beats = 0.0f;
    for (const TempoSyncDivision& division : table->entries()) {
        // An infinite entry would win the maximum and push the lines to the 60-second cap in
        // growLines whatever the tempo, so it is passed over.
        if (std::isfinite(division.reciprocal))
            beats = std::max(beats, division.reciprocal);
    }
    // Beats × 60 / BPM: a longest division of 4 beats at 120 BPM gives 2 seconds.
    return beats * TempoSyncDivisionsManager::kSecondsPerMinute * getInverseTempo();
}

// Covers tempo changes, for which the voices only move their targets because allocating is not
// allowed there. Calling it repeatedly is cheap: StereoDelayLines::grow returns before allocating
// when the lines are already long enough.
bool VorDelay::growLinesForTempo(void*&)
{
    if (isTempoSync()) {
        const float rate = getSampleRate();
        forEachVoice([rate](VorVoice* voice) { static_cast<Voice*>(voice)->growLines(rate); });
    }
    return true;
}

std::unique_ptr<Vudarar::IVoiceManager> VorDelay::createVoiceManager() { return makeVoiceManager<Voice>(); }

// One active voice that captures or is frozen keeps the whole effect awake. Otherwise the full
// line length is used rather than the current delay time, because a sample can stay in a line that
// long. With no active voice the result is 0.
std::int64_t VorDelay::getSilenceHoldFrames()
{
    std::int64_t longest = 0;
    bool keepsLines = false;
    forEachActiveVoice([&](VorVoice* voice) {
        auto* delay = static_cast<Voice*>(voice);
        longest = std::max<std::int64_t>(longest, delay->getLines().length());
        keepsLines = keepsLines || delay->getProcessMode() != kNormalMode;
    });
    return keepsLines ? EffectSilenceSleep::kNeverSleeps : longest;
}

bool VorDelay::shouldClearOnTransportStart()
{
    return delaySettings->clearOnTransportStart.load(std::memory_order_relaxed);
}

bool VorDelay::shouldClearOnTransportStop()
{
    return delaySettings->clearOnTransportStop.load(std::memory_order_relaxed);
}

const VorPluginInfo* VorDelay::getPluginInfo() { return builtInRecord<VorDelay>(); }

float VorDelay::getDryWetDezipperTime()
{
    return delaySettings->dryWetDezipperTime.load(std::memory_order_relaxed);
}

// ---- Settings

namespace {

using DelayTable = Vudarar::SettingsTable<VorDelay::DelaySettings>;

// The strings are the keys of the saved state, so renaming one makes existing states fall back to
// the default for it. clippingGain has no row because it is recomputed from clippingValueDb.
const DelayTable& delayTable()
{
    using S = VorDelay::DelaySettings;
    using namespace Vudarar;
    static const DelayTable table = {
        DelayTable::flag("clearOnTransportStop", &S::clearOnTransportStop, false),
        DelayTable::flag("clearOnTransportStart", &S::clearOnTransportStart, false),
        DelayTable::number("minDelayTime", &S::minDelayTime, S::kDefaultMinDelayTime, NumberRule::Finite),
        DelayTable::number("maxDelayTime", &S::maxDelayTime, S::kDefaultMaxDelayTime, NumberRule::Finite),
        DelayTable::number("dryWetDezipperTime", &S::dryWetDezipperTime, S::kDefaultDryWetDezipperTime, NumberRule::Finite),
        DelayTable::number("delayDezipperTime", &S::delayDezipperTime, S::kDefaultDelayDezipperTime, NumberRule::Finite),
        DelayTable::number("crossMixDezipperTime", &S::crossMixDezipperTime, S::kDefaultCrossMixDezipperTime, NumberRule::Finite),
        DelayTable::integer("feedbackMode", &S::feedbackMode, VorDelay::kLinkedFeedback, IntegerRule::WholeSmall),
        DelayTable::number("feedbackLimit", &S::feedbackLimit, S::kDefaultFeedbackLimit, NumberRule::Finite),
        DelayTable::number("clippingValueDB", &S::clippingValueDb, S::kDefaultClippingValueDb, NumberRule::Finite),
        DelayTable::flag("hasFilter", &S::hasFilter, true),
    };
    return table;
}

} // namespace

void VorDelay::DelaySettings::getState(picojson::value& value) { delayTable().write(*this, value); }

// Loading replaces the whole state instead of merging into it, which is why everything is reset
// before the table is read.
bool VorDelay::DelaySettings::setState(const picojson::value& value)
{
    resetToDefaults();
    delayTable().read(*this, value);
    const auto limit = [](std::atomic<float>& field, float low, float high) {
        field.store(std::clamp(field.load(std::memory_order_relaxed), low, high), std::memory_order_relaxed);
    };
    // The two times are clamped separately and not ordered, so the minimum may exceed the maximum;
    // the knob then runs from the longer time to the shorter one.
    limit(minDelayTime, 0.0f, kLongestDelayTime);
    limit(maxDelayTime, 0.0f, kLongestDelayTime);
    limit(feedbackLimit, 0.0f, 1.0f);
    limit(clippingValueDb, kMinClippingValueDb, kMaxClippingValueDb);
    // An integer mode wins; without one the older flag chooses between linked and cross-mixed.
    const Vudarar::SettingsReader reader(value);
    // Only a place for readInteger to write to: the table has already stored a readable mode, and
    // what counts here is whether the read succeeded. With neither key readable, the default
    // linked mode stays.
    std::int64_t mode = 0;
    bool linked = false;
    if (!reader.readInteger("feedbackMode", mode, Vudarar::IntegerRule::WholeSmall) && reader.readFlag("linkFeedback", linked))
        feedbackMode.store(linked ? kLinkedFeedback : kCrossMixFeedback, std::memory_order_relaxed);
    // The reset computed the gain from the default level, so it has to be computed again once the
    // loaded level has been read and clamped.
    updateClippingGain();
    return true;
}

void VorDelay::DelaySettings::resetToDefaults()
{
    delayTable().reset(*this);
    updateClippingGain();
}

// Has to follow each change of clippingValueDb, since the voices read only the gain. The default
// 6.0206 dB gives e^0.6931, a bound of about 2; the lowest level, -60 dB, gives 0.001.
void VorDelay::DelaySettings::updateClippingGain()
{
    clippingGain.store(std::exp(clippingValueDb.load(std::memory_order_relaxed) * kDbToGainExponent),
                       std::memory_order_relaxed);
}

// ---- Voice

// What one span's loop needs, gathered once at its start.
struct VorDelay::Voice::Span {
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    int length;
    // Refers to storage held by the Reader in render, so a Span must not outlive that reader.
    StereoDelayLines::Storage& lines;
    // Null when there is no feedback module or it is bypassed; the loop then feeds the line
    // samples straight on.
    VorPlugin::VorVoice* feedback;
    float clip;
};

// The lines start out one sample long, so they are sized here for the current rate before the
// voice renders.
VorDelay::Voice::Voice(Vudarar::VoiceOwner* owner) : Base(owner)
{
    updateDelayCoefficient();
    growLines(delay().getSampleRate());
}

// Sizes the lines from the maximum time, not the current one, so that turning the time knob needs
// no allocation. The default 500 ms at 48 kHz gives 24000 samples. With sync on, a longest
// division of 1 second asks for 48002 instead. Asking for less than the current length changes
// nothing.
void VorDelay::Voice::growLines(float rate)
{
    double samples = static_cast<double>(delay().getDelaySettings().maxDelayTime.load(std::memory_order_relaxed))
        * static_cast<double>(kMillisecondsToSeconds) * static_cast<double>(rate);
    if (delay().isTempoSync()) {
        const double longest = static_cast<double>(DelaySettings::kLongestDelayTime)
            * static_cast<double>(kMillisecondsToSeconds);
        const double synced = std::min(static_cast<double>(delay().getLongestSyncedTime()), longest);
        samples = std::max(samples, synced * static_cast<double>(rate) + DelaySettings::kSyncedHeadroomSamples);
    }
    // Converting a NaN, an infinity or another value outside the integer's range is undefined, so
    // such results, and lengths under one sample, leave the lines as they are.
    if (std::isfinite(samples) && samples >= 1.0)
        lines.grow(static_cast<std::int64_t>(samples));
}

void VorDelay::Voice::updateDelayCoefficient()
{
    const float coefficient = DryWetDezipper::coefficientFor(
        delay().getDelaySettings().delayDezipperTime.load(std::memory_order_relaxed), delay().getSampleRate());
    leftDelay.coefficient = coefficient;
    rightDelay.coefficient = coefficient;
}

// The target is the d in the "d + 1 samples behind" that readLine uses, so the largest one allowed
// is the length minus 1. With 24000-sample lines, a 500 ms delay at 48 kHz is capped from 24000 to
// 23999 and is read exactly 24000 samples back.
void VorDelay::Voice::updateDelayTarget(bool left)
{
    const float longest = static_cast<float>(lines.length() - 1);
    // A disabled side is not muted: its target stays 0, so it reads the sample written just before
    // and still passes through the feedback and the mix.
    float samples = 0.0f;
    if (valueOf(left ? kLeftEnabled : kRightEnabled) > kSwitchThreshold) {
        const float value = valueOf(left ? kLeftDelay : kRightDelay);
        const float seconds =
            delay().isTempoSync() ? VorTempoSync::getTempoSyncedTime(delay(), value) : delay().getUnsyncedTime(value);
        samples = seconds * delay().getSampleRate();
    }
    float target = samples;
    // The negated test sends NaN to 0 along with negative times.
    if (!(target >= 0.0f))
        target = 0.0f;
    else if (target > longest)
        target = longest;
    (left ? leftDelay : rightDelay).setTarget(target);
}

void VorDelay::Voice::updateDelayTargets()
{
    updateDelayTarget(true);
    updateDelayTarget(false);
}

// The two types run in opposite directions: raising the value lifts the low-pass cutoff and lowers
// the high-pass one. At 0.5 they sit at notes 107.95 and 82.55. The result depends on highPass and
// on the sample rate, so it has to be recomputed when either changes.
void VorDelay::Voice::updateFilterFrequency()
{
    const float value = valueOf(kDamping);
    const float share = highPass ? kHighPassNoteBase + kHighPassNoteSpan * (1.0f - value)
                                 : kLowPassNoteBase + kLowPassNoteSpan * value;
    const float hertz = Vudarar::TuningScale::getDefault().getNoteFrequency(kHighestNote * share);
    // The filter takes its cutoff as a fraction of the sample rate, not in hertz.
    filter.setFrequency(hertz / delay().getSampleRate());
}

// Mind the field order ll, rl, lr, rr, which differs from that of Gains. At 0 both inputs go to
// the left at half level and the right gets nothing; at 0.25 the left gets 0.75 L + 0.25 R and the
// right 0.5 R; at 0.5 each side passes unchanged; 1 mirrors 0. The two halves meet at 0.5, so
// moving through the centre makes no jump.
void VorDelay::Voice::updateBalance(float value)
{
    if (value < kSwitchThreshold)
        balance = Balance { value + 0.5f, 0.5f - value, 0.0f, 2.0f * value };
    else
        balance = Balance { 2.0f - 2.0f * value, 0.0f, value - 0.5f, 1.5f - value };
}

// Called only from render, which keeps the plain, non-atomic gains on the audio thread; others
// request it through gainsDirty.
void VorDelay::Voice::updateFeedbackGains()
{
    const DelaySettings& settings = delay().getDelaySettings();
    const float limit = settings.feedbackLimit.load(std::memory_order_relaxed);
    const std::int64_t mode = settings.feedbackMode.load(std::memory_order_relaxed);
    // Maps 0 to 1 onto -limit to +limit, with 0.5 meaning no feedback.
    const auto signedGain = [this, limit](int index) { return (2.0f * valueOf(index) - 1.0f) * limit; };
    const float left = signedGain(kFeedbackLeft);
    // Linked mode ignores the right feedback parameter but still uses the cross-mix below.
    const float right = mode == kLinkedFeedback ? left : signedGain(kFeedbackRight);
    if (mode == kMatrixFeedback) {
        gains = Gains { left, right, signedGain(kFeedbackLeftToRight), signedGain(kFeedbackRightToLeft) };
    } else {
        // Any stored mode other than the matrix one comes here. Cross-mix splits a side's gain
        // between itself and the other side: a left gain of 0.5 with a cross-mix of 0.25 gives ll
        // = 0.375 and lr = 0.125.
        const float cross = valueOf(kCrossMix);
        gains = Gains { left * (1.0f - cross), right * (1.0f - cross), left * cross, right * cross };
    }
}

void VorDelay::Voice::setParameter(int index, float value)
{
    // The time and damping helpers read their parameters back through valueOf instead of taking
    // `value`, so the base has to handle the change first.
    Base::setParameter(index, value);
    switch (index) {
    case kLeftDelay:
    case kLeftEnabled:
        updateDelayTarget(true);
        break;
    case kRightDelay:
    case kRightEnabled:
        updateDelayTarget(false);
        break;
    case kFeedbackLeft:
    case kCrossMix:
    case kFeedbackRight:
    case kFeedbackLeftToRight:
    case kFeedbackRightToLeft:
        // Only marked here, so several gain changes between two spans cost a single recalculation
        // in render.
        gainsDirty.store(true, std::memory_order_relaxed);
        break;
    case kDamping:
        updateFilterFrequency();
        break;
    case kFilterType:
        // Set before updateFilterFrequency, because the same damping value maps to a different
        // note for each type.
        highPass = value > kSwitchThreshold;
        filter.setMix(highPass ? DampingFilter::kHighPassMix : DampingFilter::kLowPassMix);
        updateFilterFrequency();
        break;
    case kProcessMode:
        processMode = processModeOf(value);
        break;
    case kInputBalance:
        updateBalance(value);
        break;
    // The post-feedback switch needs no case: render reads it at the start of each span.
    default:
        break;
    }
}

void VorDelay::Voice::settingsChanged()
{
    // Growth comes before the targets, which are capped at the line length; in the other order a
    // longer maximum time would stay cut to the old length.
    growLines(delay().getSampleRate());
    updateDelayTargets();
    Base::settingsChanged();
    resetMix();
    updateDelayCoefficient();
    // The jumps follow the new targets and coefficient, so a settings change takes effect at once
    // instead of gliding.
    leftDelay.jumpToTarget();
    rightDelay.jumpToTarget();
    // The gains depend on the feedback limit and mode, but this runs on the UI thread, so the
    // recalculation is left to the next span.
    gainsDirty.store(true, std::memory_order_relaxed);
}

void VorDelay::Voice::setSampleRate(float rate)
{
    // Comes before the base re-applies the parameters, so the targets recomputed there are capped
    // at the longer lines.
    growLines(rate);
    updateDelayCoefficient();
    Base::setSampleRate(rate);
}

// Only the targets move here, capped at the lines as they stand; growth allocates and is left to
// growLinesForTempo.
void VorDelay::Voice::setTempo(float) { updateDelayTargets(); }

void VorDelay::Voice::setTempoSync(bool) { updateDelayTargets(); }

void VorDelay::Voice::clear()
{
    Base::clear();
    updateDelayCoefficient();
    leftDelay.jumpToTarget();
    rightDelay.jumpToTarget();
    lines.clear();
    filter.reset();
}

bool VorDelay::Voice::render(float** inputs, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    // Capture mode leaves before the gain check, so a pending gain change stays marked until a
    // span in another mode.
    if (processMode == kCaptureOnlyMode) {
        renderCaptureOnly(inputs, outputs, start, length);
        return true;
    }
    if (gainsDirty.exchange(false, std::memory_order_relaxed))
        updateFeedbackGains();

    const DelaySettings& settings = delay().getDelaySettings();
    VorPlugin::VorVoice* feedback = getFeedbackVoice();
    // A bypassed feedback module is treated as absent, which also saves one call per frame.
    if (feedback != nullptr && feedback->getModule()->isBypassed())
        feedback = nullptr;
    // Has to live until the loop has returned: it keeps the storage from being freed by a growth
    // on the UI thread, and it moves earlier samples into newly grown lines before they are read.
    const StereoDelayLines::Reader reader(lines);
    const Span span { inputs[0] + start,
                      inputs[1] + start,
                      outputs[0] + start,
                      outputs[1] + start,
                      length,
                      *reader,
                      feedback,
                      settings.clippingGain.load(std::memory_order_relaxed) };
    const bool frozen = processMode == kFrozenMode;
    const bool post = valueOf(kPostFeedbackFilter) > kSwitchThreshold;
    const bool filtered = settings.hasFilter.load(std::memory_order_relaxed);
    // The bits follow the order of the template arguments, so frozen with the filter on and the
    // post switch off is 4 + 1 = 5, renderLoop<true, false, true>. Choosing once per span keeps
    // these tests out of the sample loop.
    const int loop = (frozen ? 4 : 0) + (post ? 2 : 0) + (filtered ? 1 : 0);
    switch (loop) {
    case 0: renderLoop<false, false, false>(span); break;
    case 1: renderLoop<false, false, true>(span); break;
    case 2: renderLoop<false, true, false>(span); break;
    case 3: renderLoop<false, true, true>(span); break;
    case 4: renderLoop<true, false, false>(span); break;
    case 5: renderLoop<true, false, true>(span); break;
    case 6: renderLoop<true, true, false>(span); break;
    default: renderLoop<true, true, true>(span); break;
    }
    dezipper.endSpan();
    leftDelay.endSpan();
    rightDelay.endSpan();
    return true;
}

// Passes the input through and records it as it is, without balance, feedback, filter or clip.
// Switching to frozen afterwards loops what was recorded, because both modes share the lines and
// the write position.
void VorDelay::Voice::renderCaptureOnly(float** inputs, float** outputs, int start, int length)
{
    const StereoDelayLines::Reader reader(lines);
    StereoDelayLines::Storage& storage = *reader;
    const std::int32_t size = storage.length();
    std::int32_t write = storage.writePosition;
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    for (int i = 0; i < length; ++i) {
        storage.left[static_cast<std::size_t>(write)] = inLeft[i];
        storage.right[static_cast<std::size_t>(write)] = inRight[i];
        if (++write >= size)
            write = 0;
    }
    storage.writePosition = write;
}

namespace {

// The line read `delay` + 1 samples behind `write`, linearly interpolated.
inline float readLine(const float* line, std::int32_t size, std::int32_t write, float delay)
{
    // Double precision keeps this subtraction from rounding the fraction further: near 2.9
    // million, a 60-second line at 48 kHz, a float moves in steps of 0.25. Example with size 8,
    // write 2 and delay 3.25: -2.25 wraps to 5.75, so samples 5 and 6 are mixed with a weight of
    // 0.75 on the second.
    double position = static_cast<double>(write) - static_cast<double>(delay) - 1.0;
    if (position < 0.0)
        position += static_cast<double>(size);
    else if (position >= static_cast<double>(size))
        position -= static_cast<double>(size);
    const auto index = static_cast<std::int32_t>(position);
    // The neighbour of the last slot is slot 0, since the line is a ring.
    const std::int32_t next = index + 1 >= size ? 0 : index + 1;
    const auto fraction = static_cast<float>(position - static_cast<double>(index));
    return line[index] + (line[next] - line[index]) * fraction;
}

inline float clipped(float value, float bound) { return std::min(std::max(value, -bound), bound); }

} // namespace

template <bool Frozen, bool PostFeedbackFilter, bool Filtered>
void VorDelay::Voice::renderLoop(const Span& span)
{
    float* left = span.lines.left.data();
    float* right = span.lines.right.data();
    const std::int32_t size = span.lines.length();
    std::int32_t write = span.lines.writePosition;
    const Balance mix = balance;
    const Gains g = gains;
    for (int i = 0; i < span.length; ++i) {
        const float w = dezipper.next();
        // Both inputs are read before either output is written, so the outputs may share the input
        // buffers.
        const float xLeft = span.inLeft[i];
        const float xRight = span.inRight[i];
        const float inLeft = mix.ll * xLeft + mix.rl * xRight;
        const float inRight = mix.lr * xLeft + mix.rr * xRight;
        // Both lines are read before either is written. At the longest delay the read falls on the
        // write slot itself, which still holds the oldest sample at this point.
        const float yLeft = readLine(left, size, write, leftDelay.next());
        const float yRight = readLine(right, size, write, rightDelay.next());
        float fLeft = yLeft;
        float fRight = yRight;
        if (span.feedback != nullptr) {
            Frame frame { yLeft, yRight };
            float* channels[2] = { &frame.left, &frame.right };
            // Rendered in place and one frame at a time, because its result goes into the lines
            // and a short delay reads it back on the very next frame.
            span.feedback->render(channels, channels, 0, 1);
            fLeft = frame.left;
            fRight = frame.right;
        }
        if constexpr (Filtered) {
            const Vudarar::Dsp::Float4 y = filter.process(Vudarar::Dsp::Float4 { fLeft, fRight, 0.0f, 0.0f });
            fLeft = y[0];
            fRight = y[1];
        }
        if constexpr (Frozen) {
            // Writes back what was just read, before the feedback voice and the filter, so those
            // do not build up in the loop. The input is not recorded, and an unchanged
            // whole-sample delay d repeats every d + 1 samples.
            left[write] = yLeft;
            right[write] = yRight;
        } else {
            // The bound applies to what is stored, not to the output. Matrix gains can add up to
            // more than 1 and make the echoes grow, and the clip stops that: 0.5 + 0.98 × 1.9 =
            // 2.362 is stored as 2 with the default bound.
            left[write] = clipped(inLeft + g.ll * fLeft + g.rl * fRight, span.clip);
            right[write] = clipped(inRight + g.rr * fRight + g.lr * fLeft, span.clip);
        }
        if (++write >= size)
            write = 0;
        if constexpr (PostFeedbackFilter) {
            // The wet signal is the raw line sample, so the filter and feedback voice are heard
            // only from the next repeat on. The dry part is the balanced input: w = 0 gives only
            // that, w = 1 only the echo.
            span.outLeft[i] = inLeft + w * (yLeft - inLeft);
            span.outRight[i] = inRight + w * (yRight - inRight);
        } else {
            // Here the wet signal has already passed the feedback voice and the filter, so the
            // first echo is coloured as well.
            span.outLeft[i] = inLeft + w * (fLeft - inLeft);
            span.outRight[i] = inRight + w * (fRight - inRight);
        }
    }
    // Stored so that the next span, in whichever mode, continues from the same place in the lines.
    span.lines.writePosition = write;
}

} // namespace Vor
