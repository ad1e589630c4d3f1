/*
 * Runs a two-decay envelope whose stage times can be stretched by a time scale and fitted to a
 * tempo-synced length. Each stage time goes from its parameter through timeOf to milliseconds,
 * then through Voice::ticksOf, which multiplies in ticksPerSecond (including the time scale) and
 * syncFactor. A change to either factor must therefore be followed by updateAllStages, or the
 * stages keep their old lengths. Global voices are gated by the Retrigger parameter or the note
 * rules in processMidiEvent, per-voice ones by trigger and noteOff. The legato and global
 * triggering modes are those of VorADSR.
 */
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/ui/EnvelopeSampleProvider.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {
namespace VorExtendedEnvelopeHelpers {
constexpr std::uint8_t kStatusMask = 0xf0;
constexpr std::uint8_t kNoteOffStatus = 0x80;
constexpr std::uint8_t kNoteOnStatus = 0x90;
const char* const kLegatoNames[] = { "OFF", "Note On", "Note On/Restore" };
} // namespace VorExtendedEnvelopeHelpers
// The highest index into kModeNames, to be raised with any added mode.
constexpr int kLastMode = 2;

const char* const kModeNames[] = { "ADSR", "Loop", "One-Shot" };

// The preview of the module's current values (without time scale and sync). UI thread.
class ExtendedPreview : public Vudarar::EnvelopeSampleProvider {
public:
    using Module = VorExtendedEnvelope;

    ExtendedPreview(Module& module, std::size_t numPoints)
        : EnvelopeSampleProvider(numPoints, static_cast<std::int32_t>(module.getWaveformVersion())), module(module)
    {
        // Left to this constructor because the virtual getters it needs read the module reference,
        // which is not set while the base is being built.
        computeSegmentEnds();
    }

protected:
    SegmentTimes getSegmentTimes() const override
    {
        SegmentTimes times;
        times.delay = secondsOf(Module::kDelay, 0.0f);
        times.attack = secondsOf(Module::kAttack, Module::kPreviewZeroSeconds);
        times.second = secondsOf(Module::kDecay1, Module::kPreviewZeroSeconds);
        times.third = secondsOf(Module::kDecay2, Module::kPreviewZeroSeconds);
        times.sustain = -1.0f;
        times.release = secondsOf(Module::kRelease, Module::kPreviewZeroSeconds);
        return times;
    }
    float getSustainLevel() const override { return module.getParameter(Module::kSustain); }
    float getPeakLevel() const override { return module.getParameter(Module::kDecay1Level); }
    float getSegmentShape(int segment, float t) const override
    {
        int curve;
        switch (segment) {
        case kAttackSegment: curve = Module::kAttackCurve; break;
        case kSecondSegment: curve = Module::kDecay1Curve; break;
        case kThirdSegment: curve = Module::kDecay2Curve; break;
        case kReleaseSegment: curve = Module::kReleaseCurve; break;
        default: return t;
        }
        const float c = module.getParameter(curve);
        // At 0 the formula below would be 0/0, so the straight line is returned directly.
        if (c == 0.0f)
            return t;
        // Dividing by the value at t = 1 keeps the ends fixed at 0 and 1 for any curve amount, so
        // neighbouring segments still meet.
        return (std::exp(-Module::kPreviewBend * c * t) - 1.0f) / (std::exp(-Module::kPreviewBend * c) - 1.0f);
    }

private:
    float secondsOf(int index, float atZero) const
    {
        const float value = module.getParameter(index);
        if (value == 0.0f)
            return atZero;
        return module.timeOf(index, value) * Module::kMillisecond;
    }

    Module& module;
};

} // namespace

VorExtendedEnvelope::VorExtendedEnvelope(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), extendedSettings(std::make_unique<ExtendedSettings>())
{
    settings = extendedSettings.get();
    resizeParameters(kNumParameters);
    // Comes last, once the settings and parameters exist.
    ensureOwnDivisions();
}

// The owned settings go before the base destructor runs, so the base must not keep the pointer.
VorExtendedEnvelope::~VorExtendedEnvelope() { settings = nullptr; }

void VorExtendedEnvelope::ensureOwnDivisions()
{
    // The added division is the off marker, which gives Sync a position without tempo sync. The
    // callback fills the table only where one has to be created.
    VorTempoSync::getOrCreateOwnTimeDivManager(*this, true, [](TempoSyncDivisionsManager* table) {
        table->addDivision(TempoSyncDivisionsManager::kOffMarker);
    });
}

bool VorExtendedEnvelope::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool result = VorModulator::setProgramStateFromJson(value, fromState);
    // Repeated after the base has loaded, so that the module has its own division table whatever
    // the state contained.
    ensureOwnDivisions();
    return result;
}

const VorPluginInfo* VorExtendedEnvelope::getPluginInfo() { return builtInRecord<VorExtendedEnvelope>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorExtendedEnvelope::createVoiceManager() { return makeVoiceManager<Voice>(); }

// The two levels have indices inside the range of times, so they are excluded by name. The result
// has to agree with the cases in timeOf.
bool VorExtendedEnvelope::isTimeParameter(int index) { return index >= kDelay && index <= kRelease && index != kDecay1Level && index != kSustain; }

float VorExtendedEnvelope::timeOf(int index, float value) const
{
    const ExtendedSettings& s = *extendedSettings;
    float min = 0.0f;
    float max = 0.0f;
    switch (index) {
    case kDelay: max = s.maxDelayTime; break;
    case kAttack: min = s.minAttackTime; max = s.maxAttackTime; break;
    case kDecay1: min = s.minDecay1Time; max = s.maxDecay1Time; break;
    case kDecay2: min = s.minDecay2Time; max = s.maxDecay2Time; break;
    case kRelease: min = s.minReleaseTime; max = s.maxReleaseTime; break;
    default: return -1.0f;
    }
    // Cubic, for finer control of short times: with the default range, an attack of 0.5 is 0.25 +
    // 14999.75 × 0.125, about 1875 ms. The delay has no minimum setting and starts from 0.
    return min + (max - min) * value * value * value;
}

// Two octaves either way around the middle: 0 gives 1/4, 0.5 gives 1 and 1 gives 4. The factor
// multiplies the ticks per second, so a larger one makes the stages longer.
float VorExtendedEnvelope::timescaleFactor(float value) { return std::exp2(2.0f * (2.0f * value - 1.0f)); }

int VorExtendedEnvelope::modeOf(float value)
{
    const float scaled = kModeScale * value + kModeRounding;
    // Written as a negation so that NaN falls to the first mode before it can reach the integer
    // cast.
    if (!(scaled >= 1.0f))
        return 0;
    return std::min(static_cast<int>(scaled), kLastMode);
}

const VorParameterTable& VorExtendedEnvelope::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kTime =
        row("")
            .shownBy(&Table::member<VorExtendedEnvelope, &VorExtendedEnvelope::timeText>)
            .rangedBy(&Table::memberRange<VorExtendedEnvelope, &VorExtendedEnvelope::timeRange>)
            .normalizedBy(&Table::memberNormalize<VorExtendedEnvelope, &VorExtendedEnvelope::normalizedTime>);
    // Positions count from kDelay, so the rows must keep the order of the index constants; the
    // assertion guards the number of rows, not their order.
    static constexpr VorParameterRow kRows[] = {
        kTime.named("Delay").byDefault(0.1f),
        kTime.named("Attack").byDefault(0.5f),
        kTime.named("Decay1").byDefault(0.5f),
        kTime.named("Decay2").byDefault(0.5f),
        row("Decay1 Level").byDefault(0.75f),
        row("Sustain").byDefault(0.5f),
        kTime.named("Release").byDefault(0.1f),
        row("Attack Curve").byDefault(0.5f),
        row("Decay1 curve").byDefault(0.5f),
        row("Decay2 curve").byDefault(0.5f),
        row("Release curve").byDefault(0.5f),
        row("Timescale").byDefault(0.5f).shownAs(&VorExtendedEnvelope::timescaleText),
        row("Retrigger").onOff(),
        row("Mode").choices(kModeNames, &VorExtendedEnvelope::modeOf),
        row("Sync").shownBy(&Table::member<VorExtendedEnvelope, &VorExtendedEnvelope::syncText>),
        row("TrueLegato Retrigger").choices(VorExtendedEnvelopeHelpers::kLegatoNames, &VorADSR::legatoModeOf),
    };
    static_assert(std::size(kRows) == kNumParameters - kDelay, "a row per parameter after the base's");
    static constexpr Table kTable(kDelay, kRows);
    return kTable;
}

std::pair<float, float> VorExtendedEnvelope::timeRange(int index) { return { timeOf(index, 0.0f), timeOf(index, 1.0f) }; }

// Undoes timeOf: for the default Decay1 range, 3125.875 ms gives a ratio of 0.125 and so 0.5. A
// range whose maximum equals its minimum has no inverse and returns 0, as do times under the
// minimum.
float VorExtendedEnvelope::normalizedTime(int index, float value)
{
    const auto [min, max] = timeRange(index);
    if (!(max > min))
        return 0.0f;
    const float r = (value - min) / (max - min);
    return r < 0.0f ? 0.0f : std::cbrt(r);
}

std::string VorExtendedEnvelope::timeText(int index, float value)
{
    // Shows a plain zero where timeOf would give the minimum, such as 1 ms for a release.
    if (value == 0.0f && extendedSettings->forceZeroDisplay)
        return Vudarar::formatTime(0.0f);
    return Vudarar::formatTime(timeOf(index, value) * kMillisecond);
}

std::string VorExtendedEnvelope::timescaleText(float value)
{
    // NaN and values outside 0 … 1 (from a host or script) show as the nearest end, never overflow the cast.
    const float pinned = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return fmt::format("{} %", static_cast<int>(timescaleFactor(pinned) * kPercent));
}

std::string VorExtendedEnvelope::syncText(int, float value)
{
    // With flipped delays the control runs backwards, so 0.25 is displayed as the division at
    // 0.75. Without a project the value is taken as it is.
    const bool flip = project != nullptr && project->getTempoSyncView().flipDelays;
    return VorTempoSync::getTempoSyncedDisplay(*this, flip ? 1.0f - value : value);
}

void VorExtendedEnvelope::setParameter(int index, float value)
{
    VorModulator::setParameter(index, value);
    // Covers the times, levels and curves, which have neighbouring indices. Time scale and sync
    // come later and are left out, as the preview is drawn without them.
    if (index >= kDelay && index <= kReleaseCurve)
        bumpWaveformVersion();
}

std::string VorExtendedEnvelope::getDefaultOutputName(int output)
{
    switch (output) {
    case kEnvOutput: return "Env";
    case kStageOutput: return "Stage";
    case kInvertedOutput: return "Inverted";
    default: return std::string();
    }
}

std::string VorExtendedEnvelope::getName(int index) { return getPluginInfo()->displayName; }

std::unique_ptr<Vudarar::SampleProvider> VorExtendedEnvelope::getWaveformProvider(int index, std::size_t numSamples,
                                                                                  float cycles)
{
    return std::make_unique<ExtendedPreview>(*this, numSamples);
}

// A module in a layer counts that layer's keys; otherwise the instrument's count is used, or 0
// when there is no owner.
std::int64_t VorExtendedEnvelope::heldKeys() const
{
    if (ownerLayer != nullptr)
        return ownerLayer->getHeldNoteCount();
    return ownerInstrument != nullptr ? static_cast<std::int64_t>(ownerInstrument->getHeldNotes()) : 0;
}

void VorExtendedEnvelope::processMidiEvent(const unsigned char* bytes)
{
    if (getProcessingLevel() == kPerVoiceLevel) {
        VorModulator::processMidiEvent(bytes);
        return;
    }
    const std::int64_t mode = extendedSettings->globalTriggeringMode;
    if (mode == VorADSR::kNeverTriggered)
        return;
    const std::uint8_t status = bytes[0] & VorExtendedEnvelopeHelpers::kStatusMask;
    if (status == VorExtendedEnvelopeHelpers::kNoteOffStatus) {
        // Any key's note-off releases the global envelope, whether or not other keys are still
        // held.
        forEachActiveVoice([](VorVoice* voice) { static_cast<Voice*>(voice)->applyRetrigger(0.0f); });
        return;
    }
    // Velocity 0 marks a note-off in MIDI, so such a note-on does not trigger.
    if (status != VorExtendedEnvelopeHelpers::kNoteOnStatus || bytes[2] == 0)
        return;
    const std::int64_t held = heldKeys();
    // The arriving note is expected to be in the count already: 1 means it opens a phrase, 2 or
    // more that it overlaps held keys.
    const bool retrigger = (mode == VorADSR::kFirstKeyOfPhrase && held == 1)
        || (mode == VorADSR::kKeysWhileHeld && held >= 2) || mode == VorADSR::kEveryNote;
    if (!retrigger)
        return;
    forEachActiveVoice([](VorVoice* voice) {
        auto* envelopeVoice = static_cast<Voice*>(voice);
        // The release step first copies the current output into the envelope's level, which can be
        // out of date during sustain, and the trigger then follows.
        envelopeVoice->applyRetrigger(0.0f);
        envelopeVoice->applyRetrigger(1.0f);
    });
}

// ---- Settings

namespace {

using ExtendedTable = Vudarar::SettingsTable<VorExtendedEnvelope::ExtendedSettings>;

const ExtendedTable& extendedTable()
{
    using S = VorExtendedEnvelope::ExtendedSettings;
    // Times are in milliseconds. The strings are what saved states hold, so changing one makes
    // older states fall back to that row's default.
    static const ExtendedTable table = {
        ExtendedTable::time("maxDelayTime", &S::maxDelayTime, 5000.0f),
        ExtendedTable::time("minAttackTime", &S::minAttackTime, 0.25f),
        ExtendedTable::time("maxAttackTime", &S::maxAttackTime, 15000.0f),
        ExtendedTable::time("minDecay1Time", &S::minDecay1Time, 1.0f),
        ExtendedTable::time("maxDecay1Time", &S::maxDecay1Time, 25000.0f),
        ExtendedTable::time("minDecay2Time", &S::minDecay2Time, 1.0f),
        ExtendedTable::time("maxDecay2Time", &S::maxDecay2Time, 25000.0f),
        ExtendedTable::time("minReleaseTime", &S::minReleaseTime, 1.0f),
        ExtendedTable::time("maxReleaseTime", &S::maxReleaseTime, 25000.0f),
        ExtendedTable::flag("realtimeTimeChanges", &S::realtimeTimeChanges, true),
        ExtendedTable::flag("forceZeroDisplay", &S::forceZeroDisplay, true),
        ExtendedTable::integer("globalTriggeringMode", &S::globalTriggeringMode, 0, Vudarar::IntegerRule::Exact),
    };
    return table;
}

} // namespace

void VorExtendedEnvelope::ExtendedSettings::resetToDefaults() { extendedTable().reset(*this); }

void VorExtendedEnvelope::ExtendedSettings::getState(picojson::value& value) { extendedTable().write(*this, value); }

bool VorExtendedEnvelope::ExtendedSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    extendedTable().read(*this, value);
    // Done after the whole table is read, since a stored minimum may exceed a maximum that came
    // from the defaults. The delay has no minimum to compare with.
    Vudarar::SettingsReader::orderRange(minAttackTime, maxAttackTime);
    Vudarar::SettingsReader::orderRange(minDecay1Time, maxDecay1Time);
    Vudarar::SettingsReader::orderRange(minDecay2Time, maxDecay2Time);
    Vudarar::SettingsReader::orderRange(minReleaseTime, maxReleaseTime);
    return true;
}

// ---- Voice

VorExtendedEnvelope::Voice::Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

bool VorExtendedEnvelope::Voice::isGlobal() const { return module->getProcessingLevel() != kPerVoiceLevel; }

bool VorExtendedEnvelope::Voice::isFinished() const
{
    if (fadeFinished)
        return true;
    // Silence alone is not enough, because the level can also be 0 in other stages, so the gate
    // must be off and the release must have reached a target of 0. The triggered flag keeps a
    // voice that has not begun from counting as finished. Global voices never end this way.
    return !isGlobal() && triggered && !envelope.gate && envelope.stage == Envelope::kRelease && envelope.level == 0.0f
        && envelope.target == 0.0f;
}

void VorExtendedEnvelope::Voice::clear()
{
    // Only the running fields are copied from a fresh envelope. Assigning the whole object would
    // also wipe the stage lengths, curves, levels and mode that the parameters have set.
    const Envelope idle;
    envelope.level = idle.level;
    envelope.target = idle.target;
    envelope.increment = idle.increment;
    envelope.curve = idle.curve;
    envelope.remaining = idle.remaining;
    envelope.stage = idle.stage;
    envelope.gate = false;
    output = 0.0f;
    triggered = false;
}

std::int64_t VorExtendedEnvelope::Voice::ticksOf(float milliseconds) const
{
    // 100 ms at 1500 ticks per second with a sync factor of 0.5 comes to 75 ticks.
    const double ticks = static_cast<double>(milliseconds) * static_cast<double>(kMillisecond)
        * static_cast<double>(ticksPerSecond) * static_cast<double>(syncFactor);
    // The negated test turns NaN, zero and negative products into 0, and the cap is compared in
    // double, so the cast below cannot overflow.
    if (!(ticks > 0.0))
        return 0;
    return ticks >= static_cast<double>(kMaxStageTicks) ? kMaxStageTicks : static_cast<std::int64_t>(ticks);
}

void VorExtendedEnvelope::Voice::updateStage(int index)
{
    // Reads the stored modulation value instead of taking one as an argument, so that
    // updateAllStages can refresh a stage whose parameter has not moved. The value must therefore
    // be in place before the call.
    const float value = getModulationValue(index);
    const std::int64_t length = ticksOf(module_()->timeOf(index, value));
    switch (index) {
    case kDelay:
        envelope.delaySamples = length;
        break;
    case kAttack:
        envelope.attackSamples = length;
        // The curve coefficient depends on the length as well as the shape, so each new length
        // needs a new coefficient, here and in the cases below.
        envelope.attackCurve = Envelope::curveForShape(getModulationValue(kAttackCurve), length);
        break;
    case kDecay1:
        envelope.decaySamples = length;
        envelope.decayCurve = Envelope::curveForShape(getModulationValue(kDecay1Curve), length);
        break;
    case kDecay2:
        envelope.decay2Samples = length;
        envelope.decay2Curve = Envelope::curveForShape(getModulationValue(kDecay2Curve), length);
        break;
    case kRelease:
        envelope.releaseSamples = length;
        envelope.releaseCurve = Envelope::curveForShape(getModulationValue(kReleaseCurve), length);
        break;
    default:
        break;
    }
}

void VorExtendedEnvelope::Voice::updateAllStages()
{
    for (int index : { kDelay, kAttack, kDecay1, kDecay2, kRelease })
        updateStage(index);
}

void VorExtendedEnvelope::Voice::updateSyncFactor()
{
    // Reset first, so that turning sync off, which yields no positive duration, brings back the
    // unsynced times.
    syncFactor = 1.0f;
    const float duration = VorTempoSync::getTempoSyncedTime(*module, getModulationValue(kSync));
    if (!(duration > 0.0f))
        return;
    float sum = 0.0f;
    // The sum leaves out the sustain, which has no length of its own, and the time scale, which
    // still stretches the synced result.
    for (int index : { kDelay, kAttack, kDecay1, kDecay2, kRelease })
        sum += module_()->timeOf(index, getModulationValue(index)) * kMillisecond;
    // Stages adding up to 4 s with a synced duration of 2 s give 0.5, which halves each one and
    // keeps their proportions. A sum of 0 has nothing to stretch and would divide by zero.
    if (sum > 0.0f && std::isfinite(sum))
        syncFactor = duration / sum;
}

void VorExtendedEnvelope::Voice::start()
{
    clear();
    // Set before the base start, because any stage length worked out during it goes through
    // ticksOf and would otherwise use the rate of the voice's previous run.
    ticksPerSecond = timescaleFactor(module->getParameter(kTimescale)) * module->getControlPeriodInverse()
        * module->getSampleRate();
    // Drops the factor of an earlier note; a Sync value applied later computes it again.
    syncFactor = 1.0f;
    ModulatorVoice::start();
    realtimeCopy = module_()->getExtendedSettings().realtimeTimeChanges;
}

void VorExtendedEnvelope::Voice::settingsChanged() { realtimeCopy = module_()->getExtendedSettings().realtimeTimeChanges; }

void VorExtendedEnvelope::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kDelay:
    case kAttack:
    case kDecay1:
    case kDecay2:
    case kRelease:
        updateStage(index);
        return;
    case kDecay1Level:
        envelope.decayLevel = value;
        return;
    case kSustain:
        envelope.sustainLevel = value;
        return;
    case kAttackCurve:
        // Uses the stage's current length; when that changes later, updateStage computes the curve
        // again.
        envelope.attackCurve = Envelope::curveForShape(value, envelope.attackSamples);
        return;
    case kDecay1Curve:
        envelope.decayCurve = Envelope::curveForShape(value, envelope.decaySamples);
        return;
    case kDecay2Curve:
        envelope.decay2Curve = Envelope::curveForShape(value, envelope.decay2Samples);
        return;
    case kReleaseCurve:
        envelope.releaseCurve = Envelope::curveForShape(value, envelope.releaseSamples);
        return;
    case kTimescale:
        // The new rate has to be stored before the stages are refreshed, since ticksOf reads it.
        ticksPerSecond = timescaleFactor(value) * module->getControlPeriodInverse() * module->getSampleRate();
        updateAllStages();
        return;
    case kRetrigger:
        applyRetrigger(value);
        return;
    case kMode:
        envelope.mode = static_cast<std::uint32_t>(modeOf(value));
        return;
    case kSync:
        // The factor comes first, as every length computed on the next line includes it.
        updateSyncFactor();
        updateAllStages();
        return;
    default:
        return;
    }
}

void VorExtendedEnvelope::Voice::setTempo(float bpm)
{
    // The bpm argument is not used: the synced duration is asked for again, and all stages are
    // rescaled to it.
    updateSyncFactor();
    updateAllStages();
}

void VorExtendedEnvelope::Voice::releaseEnvelope()
{
    // During sustain the output follows sustainLevel while the envelope's own level is not
    // advanced. If Sustain moved from 0.5 to 0.8 under a held note, a release from the old level
    // would jump, so it starts from the last output.
    envelope.level = output;
    envelope.release();
}

void VorExtendedEnvelope::Voice::applyRetrigger(float value)
{
    // There is no gate test, unlike in VorADSR: every call above the threshold triggers again, and
    // every other call releases.
    if (value > kSwitchThreshold) {
        envelope.trigger();
        triggered = true;
    } else {
        releaseEnvelope();
    }
}

void VorExtendedEnvelope::Voice::trigger()
{
    // A voice without a listener has to apply its own modulations, and does so before the trigger
    // so that the first stage uses current values.
    if (getListener() == nullptr)
        applyModulations();
    // A global envelope does not start with its voice; it waits for Retrigger or for the MIDI
    // rules.
    if (isGlobal())
        return;
    envelope.trigger();
    triggered = true;
}

void VorExtendedEnvelope::Voice::noteOff(int channel, int note, int velocity)
{
    ModulatorVoice::noteOff(channel, note, velocity);
    // The release is passed on in every mode; the mode itself is kept in the envelope.
    if (!isGlobal())
        releaseEnvelope();
}

void VorExtendedEnvelope::Voice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
{
    Vudarar::IVoice::setNoteAndVelocity(newNote, newVelocity);
    const int mode = VorADSR::legatoModeOf(getModulationValue(kLegatoRetrigger));
    // A restored note triggers again in the Note On/Restore mode only. The output is not reset
    // first, which differs from the jump in VorADSR's retrigger.
    if (mode == VorADSR::kLegatoNoteOnRestore || (mode == VorADSR::kLegatoNoteOn && !restoring)) {
        envelope.trigger();
        triggered = true;
    }
}

void VorExtendedEnvelope::Voice::processControlRate()
{
    // Sustain needs no ticking, because its value is taken straight from the parameter.
    if (envelope.stage != Envelope::kSustain)
        envelope.tick();
    // The stage is tested again because the tick may just have entered sustain. Reading
    // sustainLevel here makes a modulated Sustain audible at the next control tick.
    output = envelope.stage == Envelope::kSustain ? envelope.sustainLevel : envelope.level;
}

float VorExtendedEnvelope::Voice::getOutputValue(int index)
{
    switch (index) {
    case kEnvOutput: return output;
    case kStageOutput: return static_cast<float>(envelope.stage) * kStageScale;
    // Mirrors the envelope, so a cleared voice gives 1 here while its Env output is 0.
    case kInvertedOutput: return 1.0f - output;
    default: return 0.0f;
    }
}

} // namespace Vor
