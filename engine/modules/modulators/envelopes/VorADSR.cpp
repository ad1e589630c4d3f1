/*
 * Turns normalized parameters into segment lengths, levels and curves for a segment generator, one
 * per voice, and ticks it at control rate. A time value passes through timeOf to milliseconds,
 * then through ticksOf to control ticks, and lands in the generator by way of Voice::setParameter.
 * Per-voice envelopes are gated by trigger and noteOff, while a global one is gated by the
 * Retrigger parameter or by the note rules in processMidiEvent. The preview reads the same
 * parameters and timeOf, and shares variableShaper with the generator, so curve and sound follow
 * one set of formulas.
 */
#include "engine/modules/modulators/envelopes/VorADSR.h"

#include "engine/model/IVorLayer.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/midi/MidiEventsProcessor.h"
#include "framework/state/SettingsTable.h"
#include "framework/ui/EnvelopeSampleProvider.h"
#include "framework/voices/VoiceManager.h"

#include <cmath>
#include <iterator>

namespace Vor {
namespace {
namespace VorADSRHelpers {
constexpr std::uint8_t kStatusMask = 0xf0;
constexpr std::uint8_t kNoteOffStatus = 0x80;
constexpr std::uint8_t kNoteOnStatus = 0x90;
// The order has to match the LegatoMode values 0, 1 and 2.
const char* const kLegatoNames[] = { "OFF", "Note On", "Note On/Restore" };
} // namespace VorADSRHelpers
constexpr float kRetriggerOff = 0.0f;
constexpr float kRetriggerOn = 1.0f;

// 1 − (1 − u)³.
float easeOut(float u)
{
    const float rest = 1.0f - u;
    return 1.0f - rest * rest * rest;
}

// The preview of the module's current values. UI thread.
class AdsrPreview : public Vudarar::EnvelopeSampleProvider {
public:
    AdsrPreview(VorADSR& module, std::size_t numPoints)
        : EnvelopeSampleProvider(numPoints, static_cast<std::int32_t>(module.getWaveformVersion())), module(module)
    {
        // This runs here and not in the base constructor, because the overrides below and the
        // module reference can be used only once the base part is built.
        computeSegmentEnds();
    }

protected:
    SegmentTimes getSegmentTimes() const override
    {
        SegmentTimes times;
        times.delay = secondsOf(VorADSR::kDelay, 0.0f);
        times.attack = secondsOf(VorADSR::kAttack, VorADSR::kPreviewZeroSeconds);
        times.second = secondsOf(VorADSR::kHold, VorADSR::kPreviewZeroSeconds);
        times.third = secondsOf(VorADSR::kDecay, VorADSR::kPreviewZeroSeconds);
        times.sustain = -1.0f;
        times.release = secondsOf(VorADSR::kRelease, VorADSR::kPreviewZeroSeconds);
        return times;
    }
    float getSustainLevel() const override { return module.getParameter(VorADSR::kSustain); }
    float getSegmentShape(int segment, float t) const override
    {
        // Curve2 shapes every segment but the attack, as in Voice::setParameter, where it sets
        // both decay and release.
        const int curve = segment == kAttackSegment ? VorADSR::kCurve1 : VorADSR::kCurve2;
        return VorADSR::variableShaper(t, module.getParameter(curve));
    }

private:
    float secondsOf(int index, float atZero) const
    {
        const float value = module.getParameter(index);
        // Exactly 0 bypasses timeOf, whose result at 0 is the range's minimum: an attack at 0
        // previews as 0.0002 s, not as the default minimum of 0.25 ms.
        if (value == 0.0f)
            return atZero;
        return module.timeOf(index, value) * VorADSR::kMillisecond;
    }

    VorADSR& module;
};

} // namespace

// Blends a straight line with a doubled ease-out by the curve amount; both ends stay at 0 and 1.
// At progress 0.5 the doubled ease gives 0.875, then about 0.998, so curve 0 returns 0.5, curve
// 0.5 about 0.749 and curve 1 about 0.998.
float VorADSR::variableShaper(float progress, float curve)
{
    return (1.0f - curve) * progress + curve * easeOut(easeOut(progress));
}

VorADSR::VorADSR(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), adsrSettings(std::make_unique<AdsrSettings>())
{
    // The base works through this plain pointer, while adsrSettings keeps the ownership.
    settings = adsrSettings.get();
    resizeParameters(kNumParameters);
}

// adsrSettings is destroyed before the base destructor runs, so the base's pointer is cleared
// first and never dangles there.
VorADSR::~VorADSR() { settings = nullptr; }

const VorPluginInfo* VorADSR::getPluginInfo() { return builtInRecord<VorADSR>(); }

// The static_casts to Voice in processMidiEvent depend on the voices being built as this type.
std::unique_ptr<Vudarar::IVoiceManager> VorADSR::createVoiceManager() { return makeVoiceManager<Voice>(); }

// Must list the same indices as the cases in timeOf, which answers −1 for the rest.
bool VorADSR::isTimeParameter(int index)
{
    return index == kAttack || index == kHold || index == kDecay || index == kRelease || index == kDelay;
}

float VorADSR::timeOf(int index, float value) const
{
    const AdsrSettings& s = *adsrSettings;
    float min = 0.0f;
    float max = 0.0f;
    switch (index) {
    case kAttack: min = s.minAttackTime; max = s.maxAttackTime; break;
    case kHold: min = s.minHoldTime; max = s.maxHoldTime; break;
    case kDecay: min = s.minDecayTime; max = s.maxDecayTime; break;
    case kRelease: min = s.minReleaseTime; max = s.maxReleaseTime; break;
    case kDelay: min = 0.0f; max = s.maxDelayTime; break;
    default: return -1.0f;
    }
    // The cube gives short times most of the knob's travel. With the default ranges, an attack of
    // 0.1 is 0.25 + 14999.75 × 0.001, about 15.25 ms, and a decay of 0.5 is 1 + 24999 × 0.125,
    // about 3126 ms.
    return min + (max - min) * value * value * value;
}

std::int32_t VorADSR::ticksOf(float milliseconds)
{
    // Worked in double so that long times keep their precision. At 48000 Hz with a control period
    // of 32 samples there are 1500 ticks per second, so 10 ms is 15 ticks.
    const double ticks = static_cast<double>(getSampleRate()) * static_cast<double>(getControlPeriodInverse())
        * static_cast<double>(milliseconds) * static_cast<double>(kMillisecond);
    return Generator::ticksOf(ticks);
}

int VorADSR::legatoModeOf(float value)
{
    const float scaled = kLegatoModeScale * value + kLegatoModeRounding;
    // With scale 2 and rounding 0.5, values below 0.25 are off, 0.25 up to 0.75 is Note On, and
    // 0.75 upwards is Note On/Restore. The negated test also sends NaN to off.
    if (!(scaled >= 1.0f))
        return kLegatoOff;
    return scaled >= 2.0f ? kLegatoNoteOnRestore : kLegatoNoteOn;
}

const VorParameterTable& VorADSR::getParameterTable()
{
    using Table = VorParameterTable;
    // A nameless template for the time rows; named() fills in a copy, so they share one text,
    // range and normalizing rule.
    static constexpr VorParameterRow kTime = row("")
                                                 .shownBy(&Table::member<VorADSR, &VorADSR::timeText>)
                                                 .rangedBy(&Table::memberRange<VorADSR, &VorADSR::timeRange>)
                                                 .normalizedBy(&Table::memberNormalize<VorADSR, &VorADSR::normalizedTime>);
    // Rows are matched by position, the first being kAttack, so their order must follow the index
    // constants. The assertion below checks the count only and would not notice two swapped rows.
    static constexpr VorParameterRow kRows[] = {
        kTime.named("Attack").byDefault(0.1f),
        kTime.named("Hold").byDefault(0.5f),
        kTime.named("Decay").byDefault(0.5f),
        row("Sustain").byDefault(0.5f),
        kTime.named("Release").byDefault(0.25f),
        row("Curve1").byDefault(0.5f),
        row("Curve2").byDefault(0.5f),
        row("Retrigger").onOff(),
        kTime.named("Delay"),
        row("OneShot").onOff(),
        row("Looped").onOff(),
        row("TrueLegato Retrigger").choices(VorADSRHelpers::kLegatoNames, &VorADSR::legatoModeOf),
    };
    static_assert(std::size(kRows) == kNumParameters - kAttack, "a row per parameter after the base's");
    static constexpr Table kTable(kAttack, kRows);
    return kTable;
}

void VorADSR::setParameter(int index, float value)
{
    VorModulator::setParameter(index, value);
    // Delay needs its own test because its index lies past Retrigger, which the preview does not
    // draw.
    if ((index >= kAttack && index <= kCurve2) || index == kDelay)
        bumpWaveformVersion();
}

std::pair<float, float> VorADSR::timeRange(int index) { return { timeOf(index, 0.0f), timeOf(index, 1.0f) }; }

// The inverse of timeOf: with the default attack range, 15.25 ms gives a ratio of 0.001 and so a
// value of 0.1. An empty range returns 0 instead of dividing by zero, and a time under the minimum
// returns 0 instead of a negative root.
float VorADSR::normalizedTime(int index, float value)
{
    const auto [min, max] = timeRange(index);
    if (!(max > min))
        return 0.0f;
    const float r = (value - min) / (max - min);
    return r < 0.0f ? 0.0f : std::cbrt(r);
}

std::string VorADSR::timeText(int index, float value)
{
    // Without this, a parameter at 0 would show its range's minimum, such as 0.25 ms for the
    // attack.
    if (value == 0.0f && adsrSettings->forceZeroDisplay)
        return Vudarar::formatTime(0.0f);
    return Vudarar::formatTime(timeOf(index, value) * kMillisecond);
}

std::string VorADSR::getDefaultOutputName(int output)
{
    switch (output) {
    case kEnvOutput: return "Env";
    case kStageOutput: return "Stage";
    case kInvertedOutput: return "Inverted";
    default: return std::string();
    }
}

std::string VorADSR::getName(int index) { return getPluginInfo()->displayName; }

std::unique_ptr<Vudarar::SampleProvider> VorADSR::getWaveformProvider(int index, std::size_t numSamples, float cycles)
{
    return std::make_unique<AdsrPreview>(*this, numSamples);
}

// The layer's own count comes first, so keys held for other layers do not affect its phrase rules;
// the instrument's count serves a module outside a layer.
std::int64_t VorADSR::heldKeys() const
{
    if (ownerLayer != nullptr)
        return ownerLayer->getHeldNoteCount();
    return ownerInstrument != nullptr ? static_cast<std::int64_t>(ownerInstrument->getHeldNotes()) : 0;
}

// Per-voice envelopes take the base's handling and skip the triggering rules. For a global one,
// the note-off of any key releases, even while other keys stay down, unless the legacy switch
// makes the envelope ignore note-offs.
void VorADSR::processMidiEvent(const unsigned char* bytes)
{
    if (getProcessingLevel() == kPerVoiceLevel) {
        VorModulator::processMidiEvent(bytes);
        return;
    }
    const std::int64_t mode = adsrSettings->globalTriggeringMode;
    if (mode == kNeverTriggered)
        return;
    const std::uint8_t status = bytes[0] & VorADSRHelpers::kStatusMask;
    if (status == VorADSRHelpers::kNoteOffStatus) {
        if (!adsrSettings->legacyGlobalTriggeringMode)
            forEachActiveVoice([](VorVoice* voice) { static_cast<Voice*>(voice)->applyRetrigger(kRetriggerOff); });
        return;
    }
    // In MIDI a note-on with velocity 0 stands for a note-off, so it must not start the envelope.
    if (status != VorADSRHelpers::kNoteOnStatus || bytes[2] == 0)
        return;
    const std::int64_t held = heldKeys();
    // These tests expect the count to include the arriving note: the first key of a phrase sees 1
    // and an overlapping one sees 2 or more.
    const bool retrigger = (mode == kFirstKeyOfPhrase && held == 1) || (mode == kKeysWhileHeld && held >= 2)
        || mode == kEveryNote;
    if (!retrigger)
        return;
    forEachActiveVoice([](VorVoice* voice) {
        auto* envelopeVoice = static_cast<Voice*>(voice);
        // applyRetrigger ignores an on value while the gate is open, so the off value has to come
        // first for a held envelope to restart.
        envelopeVoice->applyRetrigger(kRetriggerOff);
        envelopeVoice->applyRetrigger(kRetriggerOn);
    });
}

// ---- Settings

namespace {

using AdsrTable = Vudarar::SettingsTable<VorADSR::AdsrSettings>;

const AdsrTable& adsrTable()
{
    using S = VorADSR::AdsrSettings;
    // The strings are the stored keys: after a renaming, states saved under the old key would load
    // the default. The times are in milliseconds.
    static const AdsrTable table = {
        AdsrTable::time("maxDelayTime", &S::maxDelayTime, S::kDefaultMaxDelay),
        AdsrTable::time("minAttackTime", &S::minAttackTime, S::kDefaultMinAttack),
        AdsrTable::time("maxAttackTime", &S::maxAttackTime, S::kDefaultMaxAttack),
        AdsrTable::time("minHoldTime", &S::minHoldTime, S::kDefaultMinHold),
        AdsrTable::time("maxHoldTime", &S::maxHoldTime, S::kDefaultMaxHold),
        AdsrTable::time("minDecayTime", &S::minDecayTime, S::kDefaultMinDecay),
        AdsrTable::time("maxDecayTime", &S::maxDecayTime, S::kDefaultMaxDecay),
        AdsrTable::time("minReleaseTime", &S::minReleaseTime, S::kDefaultMinRelease),
        AdsrTable::time("maxReleaseTime", &S::maxReleaseTime, S::kDefaultMaxRelease),
        AdsrTable::flag("realtimeTimeChanges", &S::realtimeTimeChanges, true),
        AdsrTable::flag("forceZeroDisplay", &S::forceZeroDisplay, true),
        AdsrTable::integer("globalTriggeringMode", &S::globalTriggeringMode, VorADSR::kNeverTriggered,
                           Vudarar::IntegerRule::Exact),
        AdsrTable::flag("legacyGlobalTriggeringMode", &S::legacyGlobalTriggeringMode, false),
    };
    return table;
}

} // namespace

// The fields have no initializers and the constructor relies on this call, so a field without a
// row in the table would start with an indeterminate value.
void VorADSR::AdsrSettings::resetToDefaults() { adsrTable().reset(*this); }

void VorADSR::AdsrSettings::getState(picojson::value& value) { adsrTable().write(*this, value); }

bool VorADSR::AdsrSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    adsrTable().read(*this, value);
    // Ordering waits until both ends are read, because a state may hold just one. A minAttackTime
    // of 20000 alone meets the default maximum of 15000, which is then held to 20000; timeOf gives
    // 20000 for every value and normalizedTime returns 0.
    Vudarar::SettingsReader::orderRange(minAttackTime, maxAttackTime);
    Vudarar::SettingsReader::orderRange(minHoldTime, maxHoldTime);
    Vudarar::SettingsReader::orderRange(minDecayTime, maxDecayTime);
    Vudarar::SettingsReader::orderRange(minReleaseTime, maxReleaseTime);
    return true;
}

// ---- Voice

VorADSR::Voice::Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner)
{
    // Each level is the one its segment ends on: silence through the delay, up to 1 in the attack,
    // flat in the hold, down to 0 in the release. The decay and sustain levels come from the
    // Sustain parameter.
    generator.levels[kDelaySegment] = 0.0f;
    generator.levels[kAttackSegment] = 1.0f;
    generator.levels[kHoldSegment] = 1.0f;
    generator.levels[kReleaseSegment] = 0.0f;
}

bool VorADSR::Voice::isGlobal() const { return module->getProcessingLevel() != kPerVoiceLevel; }

bool VorADSR::Voice::isFinished() const
{
    // A global voice does not end with its generator, since it must stay available for the next
    // retrigger.
    return fadeFinished || (!isGlobal() && generator.isFinished());
}

// Resets the running state only; lengths, levels and curves stay as the parameters last set them.
void VorADSR::Voice::clear()
{
    generator.active = 0;
    generator.finished = 0;
    generator.gate = 0;
    generator.currentSegment = 0;
    generator.remainingSteps = 0;
    generator.lastOutput = generator.idleValue;
    output = 0.0f;
}

void VorADSR::Voice::start()
{
    clear();
    // An earlier run may have left kNoSustain here, and applySegmentModes can only take the
    // sustain away, so it is restored before each start.
    generator.sustainSegment = kSustainSegment;
    generator.lengths[kSustainSegment] = 1;
    // Opened for the base start, so that times, levels and curves set during it are accepted even
    // when realtime changes are off. The setting takes over on the last line, after which such a
    // voice keeps its values.
    applyTimeChanges = true;
    ModulatorVoice::start();
    applySegmentModes();
    output = generator.leadingLevel();
    applyTimeChanges = envelope()->getAdsrSettings().realtimeTimeChanges;
}

void VorADSR::Voice::applySegmentModes()
{
    const bool oneShot = getModulationValue(kOneShot) > kSwitchThreshold;
    const bool looped = getModulationValue(kLooped) > kSwitchThreshold;
    // Either switch removes the holding point, so the envelope runs on past the sustain without
    // waiting for a release.
    if (oneShot || looped)
        generator.sustainSegment = Generator::kNoSustain;
}

void VorADSR::Voice::settingsChanged() { applyTimeChanges = envelope()->getAdsrSettings().realtimeTimeChanges; }

void VorADSR::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kDelay:
    case kAttack:
    case kHold:
    case kDecay:
    case kRelease: {
        if (!applyTimeChanges)
            return;
        const int segment = index == kDelay ? kDelaySegment
            : index == kAttack              ? kAttackSegment
            : index == kHold                ? kHoldSegment
            : index == kDecay               ? kDecaySegment
                                            : kReleaseSegment;
        // Value to milliseconds to control ticks; the module does both conversions because it owns
        // the ranges and the rate.
        generator.setLength(segment, envelope()->ticksOf(envelope()->timeOf(index, value)));
        return;
    }
    case kSustain:
        if (!applyTimeChanges)
            return;
        // Sustain is both where the decay ends and where the sustain stays. A decay already
        // running needs its span renewed: from a hold level of 1 to a new sustain of 0.4 the delta
        // is −0.6. A running sustain is flat, so its delta is 0.
        generator.levels[kDecaySegment] = value;
        if (generator.active && generator.currentSegment == kDecaySegment)
            generator.delta = value - generator.levels[kHoldSegment];
        generator.levels[kSustainSegment] = value;
        if (generator.active && generator.currentSegment == kSustainSegment)
            generator.delta = 0.0f;
        return;
    case kCurve1:
        if (applyTimeChanges)
            generator.curves[kAttackSegment] = value;
        return;
    case kCurve2:
        if (applyTimeChanges) {
            generator.curves[kDecaySegment] = value;
            generator.curves[kReleaseSegment] = value;
        }
        return;
    case kRetrigger:
        applyRetrigger(value);
        return;
    case kLooped:
        // The loop's end is one past the last segment, so it takes in the release as well.
        generator.loopEndSegment = value > kSwitchThreshold ? kNumSegments : Generator::kNoLoop;
        generator.direction = 1;
        generator.pingPong = 0;
        // A global voice lives on while the switch moves, so its holding point is rebuilt here; a
        // per-voice envelope keeps what start chose.
        if (isGlobal()) {
            generator.sustainSegment = kSustainSegment;
            generator.lengths[kSustainSegment] = 1;
            applySegmentModes();
        }
        return;
    default:
        return;
    }
}

void VorADSR::Voice::applyRetrigger(float value)
{
    // The gate turns a continuous value into on and off steps: 0.8 followed by 0.9 triggers once,
    // and repeated low values release once.
    if (value > kSwitchThreshold) {
        if (!generator.isGateOn())
            retrigger();
    } else if (generator.isGateOn()) {
        generator.release();
    }
}

void VorADSR::Voice::retrigger()
{
    // Setting the output here makes the jump readable at once, before the next control tick.
    output = generator.leadingLevel();
    generator.lastOutput = output;
    generator.trigger();
}

void VorADSR::Voice::trigger()
{
    // Without a listener the voice applies its modulations itself, and before the trigger, so that
    // the generator starts with current lengths and levels.
    if (getListener() == nullptr)
        applyModulations();
    if (!isGlobal())
        generator.trigger();
}

void VorADSR::Voice::noteOff(int channel, int note, int velocity)
{
    ModulatorVoice::noteOff(channel, note, velocity);
    // One-shot is read when the key goes up; such an envelope ignores the release and plays to its
    // end, while a looped one is released.
    if (!isGlobal() && getModulationValue(kOneShot) <= kSwitchThreshold)
        generator.release();
}

void VorADSR::Voice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
{
    Vudarar::IVoice::setNoteAndVelocity(newNote, newVelocity);
    const int mode = legatoModeOf(getModulationValue(kLegatoRetrigger));
    // Note On retriggers for a newly played note only, while Note On/Restore also does so when an
    // earlier note is being restored.
    if (mode == kLegatoNoteOnRestore || (mode == kLegatoNoteOn && !restoring))
        retrigger();
}

void VorADSR::Voice::processControlRate() { output = generator.tick(); }

float VorADSR::Voice::getOutputValue(int output_)
{
    switch (output_) {
    case kEnvOutput: return output;
    // The segment index scaled to 0 … 1: attack gives 0.2, sustain 0.8 and release 1.
    case kStageOutput: return static_cast<float>(generator.currentSegment) * kStageScale;
    case kInvertedOutput: return 1.0f - output;
    default: return 0.0f;
    }
}

} // namespace Vor
