/*
 * Turns an oscillator module's normalised parameters and settings into what its voices play with:
 * pitch ratios, a portamento glide, a fade-in ramp and pan gains. The module half converts
 * parameter values to and from text and steps, and saves, loads and patches programs and settings.
 * On the voice half, note events plan the glide and refresh the ratios, parameter changes
 * recompute what depends on them, and update() moves the glide one step. Voices share the module's
 * last note as the glide's origin, and a mono layer also carries the glide offset from voice to
 * voice. start() clears the glide, so it has to run before noteOn() plans one.
 */
#include "engine/model/kinds/VorOsc.h"

#include "engine/content/VorProject.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/VorNoteNames.h"
#include "framework/state/JsonHelpers.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/QuarterWave.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kPlainRangeMin = 0.0f;
constexpr float kBipolarRangeMin = -100.0f;

// Truncates toward zero into the unsigned range (NaN and negatives give 0).
std::uint32_t truncatedCount(double value)
{
    // The negated test also catches NaN, for which every comparison is false.
    if (!(value > 0.0))
        return 0;
    // Converting a floating value outside the target type's range is undefined behaviour, so the
    // limit is tested before the cast.
    return value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
        ? std::numeric_limits<std::uint32_t>::max()
        : static_cast<std::uint32_t>(value);
}

// A whole number as a 64-bit integer, saturated at the type's ends (NaN gives 0).
std::int64_t saturatedInteger(double value)
{
    // 2^63 is exact as a double, while the largest 64-bit integer is not and would round up to it.
    // Hence >= at the top, and a strict < at the bottom, where -2^63 itself still fits.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= kTwoToThe63)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoToThe63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The width of a range from the settings; any 64-bit bounds, so computed without overflow.
double spanOf(std::int64_t min, std::int64_t max) { return static_cast<double>(max) - static_cast<double>(min); }

// ±range from a symmetric range key, when present.
void readRange(const picojson::value& state, const char* rangeKey, std::int64_t& min, std::int64_t& max)
{
    std::int64_t range = 0;
    // Without the key both bounds keep what the caller already had in them.
    if (!Vudarar::readIntegerIfPresent(range, state, rangeKey))
        return;
    max = range;
    // A key of 24 gives -24 to 24. The smallest 64-bit integer has no positive counterpart, so
    // negating it would overflow; it is replaced by the largest one.
    min = range == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -range;
}

} // namespace

// ---- Module

VorOsc::VorOsc(IVorInstrument* instrument, const std::string& uid)
    : VorPlugin(instrument, uid), oscSettings(std::make_unique<OscSettings>())
{
    // The base reaches the settings through this plain pointer; ownership stays with oscSettings.
    settings = oscSettings.get();
    resizeParameters(kNumOscParameters);
}

// oscSettings is destroyed before the base destructor runs, so the base's pointer is cleared
// first. The comparison leaves it alone when it has been pointed at another settings object.
VorOsc::~VorOsc()
{
    if (settings == oscSettings.get())
        settings = nullptr;
}

void VorOsc::start()
{
    VorPlugin::start();
    // With no last note, setUpGlide() takes an interval of zero, so the first note after a start
    // has no earlier pitch to slide from.
    setLastNote(kNoNote);
}

const VorParameterTable& VorOsc::getBaseParameterTable()
{
    // The rows and the table are static, so the returned reference stays valid and the joining is
    // done at compile time.
    static constexpr auto kRows = joinFirstRows<kFadeinParameter>(kBaseRows, kOscRows);
    static constexpr VorParameterTable kTable(kBypassParameter, kRows.rows);
    return kTable;
}

// Relies on the order of the parameter indices: a parameter inserted between pan and pitch shift
// would become bipolar too.
bool VorOsc::isParameterBipolar(int index) { return index >= kPanParameter && index <= kPitchShiftParameter; }

std::pair<float, float> VorOsc::levelRange(int index) { return { kBipolarRangeMin, oscSettings->gainBoostFactor }; }

std::pair<float, float> VorOsc::pitchRange(int index)
{
    return { static_cast<float>(oscSettings->transposeMin), static_cast<float>(oscSettings->transposeMax) };
}

std::pair<float, float> VorOsc::pitchShiftRange(int index)
{
    return { static_cast<float>(oscSettings->pitchMin), static_cast<float>(oscSettings->pitchMax) };
}

std::pair<float, float> VorOsc::portamentoRange(int index)
{
    return { kPlainRangeMin, std::trunc(oscSettings->maxPortaTime) };
}

// "Level" takes decibels.
float VorOsc::normalizedLevel(int index, float value)
{
    // The inverse of levelText(): decibels become linear gain, then a share of the boosted
    // maximum. With a boost factor of 2, 0 dB is stored as 0.5.
    const float gain = std::pow(10.0f, value / kDecibelsPerLog) / oscSettings->gainBoostFactor;
    // An overflow to infinity becomes full level, and NaN becomes silence.
    return std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : (gain > 0.0f ? 1.0f : 0.0f);
}

// Rounds to the nearest of `steps` equal divisions: 0.3 with 4 steps gives trunc(1.7) / 4 = 0.25.
// An empty or reversed range returns the value untouched, which also avoids a division by zero.
float VorOsc::snapToSteps(float value, double steps)
{
    if (!(steps > 0.0))
        return value;
    const float n = static_cast<float>(steps);
    return std::trunc(value * n + 0.5f) / n;
}

void VorOsc::filterParameterValue(int index, float& value)
{
    VorPlugin::filterParameterValue(index, value);
    const OscSettings& s = *oscSettings;
    switch (index) {
    case kPitchParameter:
        value = snapToSteps(value, spanOf(s.transposeMin, s.transposeMax));
        break;
    case kKeytrackLowParameter:
    case kKeytrackHighParameter:
        // Rounds down to a whole note, whereas the pitch cases round to the nearest step.
        if (s.quantizeKeyTrack)
            value = std::trunc(value * kKeytrackNotes) / kKeytrackNotes;
        break;
    case kPitchShiftParameter:
        if (s.quantizePitch)
            value = snapToSteps(value, spanOf(s.pitchMin, s.pitchMax));
        break;
    default:
        break;
    }
}

std::int64_t VorOsc::pitchSemitones(float value, std::int64_t transposeMin, std::int64_t transposeMax)
{
    const double steps = std::trunc(spanOf(transposeMin, transposeMax) * static_cast<double>(value) + 0.5);
    return saturatedInteger(static_cast<double>(transposeMin) + (std::isfinite(steps) ? steps : 0.0));
}

// The same cubic curve as fadeInSamples(), so the text matches what is heard; half way is an
// eighth of kFadeinSeconds. Change both together.
std::string VorOsc::fadeinText(float value) { return Vudarar::formatTime(value * value * value * kFadeinSeconds); }

std::string VorOsc::levelText(int index, float value)
{
    // Zero has no logarithm, so silence gets its own text; NaN ends up here as well.
    if (!(value > 0.0f))
        return kSilentLevelText;
    const float gain = value * oscSettings->gainBoostFactor;
    // Very small gains are shown at the floor instead of running towards minus infinity.
    const float db = gain < std::pow(10.0f, kLevelFloorDb / kDecibelsPerLog) ? kLevelFloorDb
                                                                              : kDecibelsPerLog * std::log10(gain);
    return fmt::format("{:.1f} dB", db);
}

std::string VorOsc::panText(float value)
{
    const int p = static_cast<int>(std::nearbyint(value * kHundred));
    if (p == 0)
        return "L";
    if (p == static_cast<int>(kHundred))
        return "R";
    if (p == kPanCentre)
        return "C";
    // The left share comes first, then the right; together they make kHundred.
    return fmt::format("{:02d}:{:02d}", static_cast<int>(kHundred) - p, p);
}

std::string VorOsc::pitchText(int index, float value)
{
    return fmt::format("{}", pitchSemitones(value, oscSettings->transposeMin, oscSettings->transposeMax));
}

std::string VorOsc::tuneText(float value)
{
    const int cents = static_cast<int>(std::nearbyint(value * kHundred)) - kTuneCentreCents;
    // Zero is handled apart because the signed format would print "+0".
    return cents == 0 ? std::string("0") : fmt::format("{:+}", cents);
}

std::string VorOsc::pitchShiftText(int index, float value)
{
    const OscSettings& s = *oscSettings;
    const double shift = static_cast<double>(s.pitchMin) + spanOf(s.pitchMin, s.pitchMax) * static_cast<double>(value);
    // Only the text is rounded. Unless quantizePitch is set, the voice plays the fractional shift,
    // see updatePitchShift().
    return fmt::format("{}", saturatedInteger(std::round(shift)));
}

std::string VorOsc::portamentoText(int index, float value)
{
    if (value == 0.0f)
        return kPortamentoOffText;
    // This is the time before any fixed-rate scaling, since the interval is not known here. Just
    // above zero it already starts at the kPortamentoFloor share of the maximum.
    const float timeMs = std::trunc((kPortamentoFloor + kPortamentoSpan * value) * oscSettings->maxPortaTime);
    return fmt::format("{} ms", static_cast<long long>(timeMs));
}

std::string VorOsc::keytrackText(int index, float value)
{
    // Clamped before the cast, as a value outside the byte's range could not be converted
    // reliably.
    const float note = std::clamp(std::trunc(value * kKeytrackNotes + 0.5f), 0.0f, kKeytrackNotes);
    return VorNoteNames::getNoteName(project, static_cast<std::uint8_t>(note));
}

void VorOsc::getProgramState(picojson::value& object, bool forState)
{
    VorPlugin::getProgramState(object, forState);
    if (!object.is<picojson::object>())
        return;
    auto& members = object.get<picojson::object>();
    // Both members are read back on load: the first by setProgramStateFromJson(), the count by
    // needsParameterPatch() and patchParameterValues().
    members[kKeyTrackValidKey] = picojson::value(true);
    members[kOwnParameterCountKey] = picojson::value(static_cast<std::int64_t>(kNumOwnParameters));
}

bool VorOsc::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    if (!VorPlugin::setProgramStateFromJson(value, fromState))
        return false;
    // A state without the marker gets the full range, 0 to 1, with which getKeytrackValue()
    // returns the note number unchanged.
    if (Vudarar::jsonMember(value, kKeyTrackValidKey) == nullptr) {
        setParameter(kKeytrackLowParameter, 0.0f);
        setParameter(kKeytrackHighParameter, 1.0f);
    }
    return true;
}

bool VorOsc::needsParameterPatch(const picojson::value& state)
{
    // Starts at the current count, so a state that records none is left to the base's decision.
    std::int64_t count = kNumOwnParameters;
    if (Vudarar::jsonHasInt64(state, kOwnParameterCountKey)
        && Vudarar::readIntegerIfPresent(count, state, kOwnParameterCountKey) && count != kNumOwnParameters)
        return true;
    return VorPlugin::needsParameterPatch(state);
}

// Fills in the own parameters that a state with a smaller recorded count lacks. Values stored
// after them have to move up, or they would load into the wrong parameters.
void VorOsc::patchParameterValues(picojson::value& values, const picojson::value& state)
{
    VorPlugin::patchParameterValues(values, state);
    std::int64_t count = kNumOwnParameters;
    if (!Vudarar::jsonHasInt64(state, kOwnParameterCountKey)
        || !Vudarar::readIntegerIfPresent(count, state, kOwnParameterCountKey))
        return;
    if (count == kNumOwnParameters || !values.is<picojson::array>())
        return;
    auto& list = values.get<picojson::array>();
    const std::int64_t at = kFirstOwnParameter + count;
    // Only a count that fits both the own parameters and the list describes an older layout.
    if (count < 0 || count > kNumOwnParameters || static_cast<std::size_t>(at) > list.size())
        return;
    // With a recorded count two below the current one, two placeholders go in right behind the
    // stored own values, and everything after them shifts by two.
    list.insert(list.begin() + at, static_cast<std::size_t>(kNumOwnParameters - count),
                picojson::value(std::string(Vudarar::InternalPlugin::kDefaultValuePlaceholder)));
}

float VorOsc::portamentoTimeMs(float value, float maxPortaTime, bool fixedRate, float semitones)
{
    if (value == 0.0f)
        return 0.0f;
    // The floor keeps the shortest glide above zero; only a value of exactly zero turns portamento
    // off.
    float time = (kPortamentoFloor + kPortamentoSpan * value) * maxPortaTime;
    // At a fixed rate the time is that of one octave: 120 ms becomes 70 ms for 7 semitones, up or
    // down.
    if (fixedRate)
        time = time * std::fabs(semitones) / kSemitonesPerOctave;
    return time;
}

// Counts control periods, not samples. 100 ms at 48000 Hz with 64-sample periods gives 4800 / 64 =
// 75. Times below one whole millisecond truncate to zero, which means no glide.
std::uint32_t VorOsc::portamentoPeriods(float timeMs, float sampleRate, float controlPeriodInverse)
{
    const double whole = std::trunc(static_cast<double>(timeMs));
    return truncatedCount(whole * static_cast<double>(sampleRate) * static_cast<double>(controlPeriodInverse)
                          / static_cast<double>(kMillisecondsPerSecond));
}

std::uint32_t VorOsc::fadeInSamples(float value, float sampleRate)
{
    return truncatedCount(static_cast<double>(sampleRate * value * value * value * kFadeinSeconds));
}

// ---- Settings

float VorOsc::OscSettings::gainBoostFactorFor(float gainBoostDb)
{
    // Decibels to linear gain; 0 dB gives a factor of 1.
    return static_cast<float>(std::exp(static_cast<double>(gainBoostDb) * kDecibelToNeper));
}

namespace {

using OscTable = Vudarar::SettingsTable<VorOsc::OscSettings>;

// One table serves writing, resetting and reading, so a new setting needs a single row here. It is
// built on the first call.
const OscTable& oscTable()
{
    using S = VorOsc::OscSettings;
    using Vudarar::IntegerRule;
    using Vudarar::NumberRule;
    static const OscTable table = {
        OscTable::integer(S::kTransposeMinKey, &S::transposeMin, S::kDefaultTransposeMin, IntegerRule::Truncated),
        OscTable::integer(S::kTransposeMaxKey, &S::transposeMax, S::kDefaultTransposeMax, IntegerRule::Truncated),
        OscTable::integer(S::kPitchMinKey, &S::pitchMin, S::kDefaultPitchMin, IntegerRule::Truncated),
        OscTable::integer(S::kPitchMaxKey, &S::pitchMax, S::kDefaultPitchMax, IntegerRule::Truncated),
        OscTable::number(S::kMaxPortaTimeKey, &S::maxPortaTime, S::kDefaultMaxPortaTime, NumberRule::FloatRange),
        OscTable::flag(S::kFixedRatePortamentoKey, &S::fixedRatePortamento, false),
        OscTable::number(S::kGainBoostKey, &S::gainBoost, 0.0f, NumberRule::FloatRange),
        OscTable::flag(S::kSkipRenderingKey, &S::skipRenderingIfZeroLevel, false),
        OscTable::flag(S::kQuantizeKeyTrackKey, &S::quantizeKeyTrack, true),
        OscTable::flag(S::kQuantizePitchKey, &S::quantizePitch, false),
    };
    return table;
}

} // namespace

// Writes the own settings, then merges the extra ones into the same flat object. The extra ones
// come last, so they win where a key occurs in both.
void VorOsc::OscSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    oscTable().write(*this, value);
    if (extraSettings == nullptr)
        return;
    picojson::value extra;
    extraSettings->getState(extra);
    if (extra.is<picojson::object>())
        for (auto& member : extra.get<picojson::object>())
            value.get<picojson::object>()[member.first] = std::move(member.second);
}

void VorOsc::OscSettings::resetOwnFields()
{
    oscTable().reset(*this);
    // The factor is derived and has no row in the table, so it must be recomputed whenever
    // gainBoost changes.
    gainBoostFactor = gainBoostFactorFor(gainBoost);
}

// Anything but an object is refused before a field is touched. Otherwise own fields go back to
// defaults first, so that nothing of the previous settings lingers under missing keys.
bool VorOsc::OscSettings::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    // Has to precede the quantizeKeyTrack assignment, because the table's default for that flag is
    // true and would overwrite it.
    resetOwnFields();
    // Settings stored without "quantizeKeyTrack" come from before it and did not quantise.
    quantizeKeyTrack = false;
    oscTable().read(*this, value);
    // A symmetric range key wins over the two bounds it stands for.
    readRange(value, kTransposeRangeKey, transposeMin, transposeMax);
    readRange(value, kPitchRangeKey, pitchMin, pitchMax);
    gainBoostFactor = gainBoostFactorFor(gainBoost);
    if (extraSettings != nullptr)
        extraSettings->setState(value);
    return true;
}

void VorOsc::OscSettings::resetToDefaults()
{
    resetOwnFields();
    if (extraSettings != nullptr)
        extraSettings->resetToDefaults();
}

// ---- Voice

VorOsc::OscVoice::OscVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

// True implies that layer() is not null; setUpGlide() and rememberGlideOffset() rely on this and
// use the layer without another check.
bool VorOsc::OscVoice::isMonoLayer() const
{
    IVorLayer* owner = layer();
    return owner != nullptr && owner->getPolyphony() == 1;
}

void VorOsc::OscVoice::start()
{
    // Length and remaining both at zero look like an unstarted glide to replanGlide(), which is
    // why the `starting` flag is needed on top.
    glideLength = 0;
    glideTarget = 0.0f;
    glideStep = 0.0f;
    glideOffset = 0.0f;
    glideRemaining = 0;
    // The note-on plans the glide; the start's parameter pass must not replan it.
    starting = true;
    VorPlugin::VorVoice::start();
    starting = false;
}

void VorOsc::OscVoice::update()
{
    // The base goes first, so the glide steps after any parameter changes that pass brings,
    // including a replanned portamento.
    VorPlugin::VorVoice::update();
    stepGlide();
}

// The passed value is not used: the helpers read the current values through valueOf(), as they
// combine several of them.
void VorOsc::OscVoice::setParameter(int index, float value)
{
    switch (index) {
    case kPitchParameter:
    case kTuneParameter:
        updatePitchOffset();
        break;
    case kPitchShiftParameter:
        updatePitchShift();
        break;
    case kPortamentoParameter:
        replanGlide();
        break;
    default:
        break;
    }
}

void VorOsc::OscVoice::noteOn(int channel, int note, int velocity)
{
    // Not forced, so a layer with legato portamento starts a lone note directly at its pitch.
    setUpGlide(static_cast<std::uint8_t>(note), false);
    updatePitchOffset();
    updatePitchShift();
    startFadeIn();
    VorPlugin::VorVoice::noteOn(channel, note, velocity);
}

void VorOsc::OscVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity)
{
    setNoteAndVelocity(newNote, newVelocity, false);
}

void VorOsc::OscVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool legato)
{
    IVorLayer* owner = layer();
    // A plain note change forces the glide. With the third argument set, it is forced only when
    // the layer applies portamento to restored voices.
    const bool force = legato ? owner != nullptr && owner->isPortamentoRestoredVoices() : true;
    setUpGlide(newNote, force);
    updatePitchOffset();
    updatePitchShift();
    VorPlugin::VorVoice::setNoteAndVelocity(newNote, newVelocity);
}

void VorOsc::OscVoice::resetFadeout()
{
    VorPlugin::VorVoice::resetFadeout();
    IVorLayer* owner = layer();
    // The voice returns to its own note, gliding from the module's last note, which another voice
    // may have set meanwhile.
    if (owner != nullptr && owner->isPortamentoRestoredVoices())
        setUpGlide(getNote(), true);
}

std::uint32_t VorOsc::OscVoice::glidePeriodsFor(float semitones)
{
    const OscSettings& s = getOsc()->getOscSettings();
    const float time = portamentoTimeMs(valueOf(kPortamentoParameter), s.maxPortaTime, s.fixedRatePortamento, semitones);
    return portamentoPeriods(time, module->getSampleRate(), module->getControlPeriodInverse());
}

void VorOsc::OscVoice::setUpGlide(std::uint8_t newNote, bool force)
{
    VorOsc* osc = getOsc();
    IVorLayer* owner = layer();
    // With legato portamento a glide needs a second held note. The last note is still recorded, so
    // the next overlapping note glides from here.
    if (owner != nullptr && owner->getHeldNoteCount() <= 1 && !force && owner->isPortamentoLegato()) {
        glideLength = 0;
        glideRemaining = 0;
        glideStep = 0.0f;
        glideTarget = 0.0f;
        glideOffset = 0.0f;
        osc->setLastNote(newNote);
        return;
    }
    // Read before setLastNote() below replaces it; the interval would otherwise be zero.
    const std::uint8_t previous = osc->getLastNote();
    const float interval =
        previous != kNoNote && previous != newNote ? static_cast<float>(previous) - static_cast<float>(newNote) : 0.0f;
    const std::uint32_t periods = glidePeriodsFor(interval);
    glideLength = periods;
    // What is left of a running glide is added, so the pitch continues from where it sounds.
    // Gliding to 64 with -1 left, a new note 62 gives 2 - 1 = 1, still 63. A mono layer supplies
    // the offset because a newly started voice has cleared its own.
    const float from = interval + (isMonoLayer() ? owner->getGlideOffset() : glideOffset);
    glideOffset = from;
    glideRemaining = periods;
    glideTarget = 0.0f;
    if (periods == 0) {
        glideStep = 0.0f;
        glideOffset = 0.0f;
    } else {
        // From 60 to 64 the offset starts at -4; over 4 periods the step is +1, and stepGlide()
        // yields -3, -2, -1, 0.
        glideStep = -from / static_cast<float>(periods);
    }
    pitchDirty = true;
    osc->setLastNote(newNote);
}

void VorOsc::OscVoice::rememberGlideOffset()
{
    Vudarar::IVoice* parent = getListener();
    // A voice that is fading out must not overwrite the offset its successor on the mono layer
    // continues from.
    if (parent != nullptr && !parent->isFadingOut() && isMonoLayer())
        layer()->setGlideOffset(glideOffset);
}

void VorOsc::OscVoice::stepGlide()
{
    if (glideRemaining == 0)
        return;
    --glideRemaining;
    // Computed back from the target instead of accumulated, so rounding errors do not build up and
    // the last step lands exactly on the target.
    glideOffset = glideTarget - static_cast<float>(glideRemaining) * glideStep;
    pitchDirty = true;
    rememberGlideOffset();
}

void VorOsc::OscVoice::replanGlide()
{
    // Only a glide that has not yet stepped is replanned. One under way or finished has a length
    // that differs from what remains, and keeps its course.
    if (starting || glideLength != glideRemaining)
        return;
    const std::uint32_t periods = glidePeriodsFor(glideOffset);
    glideLength = periods;
    if (periods > 0) {
        glideRemaining = periods;
        glideStep = -glideOffset / static_cast<float>(periods);
    } else {
        glideOffset = 0.0f;
        glideStep = 0.0f;
        glideRemaining = 0;
    }
    glideTarget = 0.0f;
    pitchDirty = true;
    rememberGlideOffset();
}

// Prepares a linear ramp from 0 to 1. With no samples to ramp over it starts at full gain, which
// also avoids dividing by zero.
void VorOsc::OscVoice::startFadeIn()
{
    const std::uint32_t samples = fadeInSamples(valueOf(kFadeinParameter), module->getSampleRate());
    fadeIn.target = 1.0f;
    fadeIn.samples = samples;
    if (samples == 0) {
        fadeIn.current = 1.0f;
        fadeIn.step = 0.0f;
    } else {
        fadeIn.current = 0.0f;
        fadeIn.step = 1.0f / static_cast<float>(samples);
    }
}

// Adds up whole-semitone pitch, the instrument's transposition and master tune, the voice's fine
// tune and the layer's offsets, then turns the sum into a ratio. The glide offset is not part of
// it, so a glide step needs no recomputation here.
void VorOsc::OscVoice::updatePitchOffset()
{
    const OscSettings& s = getOsc()->getOscSettings();
    float semitones = static_cast<float>(pitchSemitones(valueOf(kPitchParameter), s.transposeMin, s.transposeMax));
    if (IVorInstrument* instrument = module->getOwnerInstrument())
        semitones += instrument->getTransposeSemitones() + instrument->getMasterFineTune();
    float tune = valueOf(kTuneParameter) - kTuneCentre;
    Vudarar::IVoice* parent = getListener();
    IVorLayer* owner = layer();
    // The layer's offsets belong to one particular voice, so they need the parent voice as well as
    // the layer.
    if (parent != nullptr && owner != nullptr) {
        const IVorLayer::OscillatorOffsets offsets = owner->getOscillatorOffsets(parent);
        semitones += offsets.transpose;
        tune += offsets.tune;
    }
    noteRatio = Vudarar::TuningScale::getDefault().getIntervalRatio(semitones + tune);
    updateFrequencyRatio();
    pitchDirty = true;
}

void VorOsc::OscVoice::updatePitchShift()
{
    const OscSettings& s = getOsc()->getOscSettings();
    // Not rounded here; whole steps come only from filterParameterValue() when quantizePitch is
    // set.
    float shift = static_cast<float>(s.pitchMin)
        + static_cast<float>(spanOf(s.pitchMin, s.pitchMax)) * valueOf(kPitchShiftParameter);
    Vudarar::IVoice* parent = getListener();
    IVorLayer* owner = layer();
    if (parent != nullptr && owner != nullptr)
        shift += owner->getOscillatorOffsets(parent).pitch;
    pitchShiftRatio = Vudarar::TuningScale::getDefault().getIntervalRatio(shift);
    updateFrequencyRatio();
    pitchDirty = true;
}

void VorOsc::OscVoice::getPanGains(float& left, float& right)
{
    const VorProject* project = module->getProject();
    const float compensation =
        project != nullptr ? project->panCenterGainCompensation : VorProject::kDefaultGain;
    Vudarar::computePanGains(valueOf(kPanParameter), compensation, left, right);
    // Level is a share of the boosted maximum, as in levelText(), so a level of 1 plays at the
    // full boost factor.
    const float gain = getOsc()->getOscSettings().gainBoostFactor * valueOf(kLevelParameter);
    left *= gain;
    right *= gain;
}

float VorOsc::OscVoice::getPitchBend()
{
    IVorLayer* owner = layer();
    return owner != nullptr ? owner->getPitchBend(getChannel()) : 0.0f;
}

float VorOsc::OscVoice::getKeytrackValue(std::uint8_t note)
{
    const float low = valueOf(kKeytrackLowParameter);
    const float high = valueOf(kKeytrackHighParameter);
    // A straight line over the notes: 0 and 1 give the note itself, 1 and 0 give kKeytrackNotes
    // minus the note, and equal ends give a constant.
    return kKeytrackNotes * low + static_cast<float>(note) * (high - low);
}

bool VorOsc::OscVoice::shouldSkipRendering()
{
    if (module->isBypassed())
        return true;
    // The count is checked first because the level may only be read once the voice holds that many
    // values. Without a level, or at zero, the setting decides whether rendering is skipped.
    if (getNumModulationValues() > kLevelParameter && valueOf(kLevelParameter) != 0.0f)
        return false;
    return getOsc()->getOscSettings().skipRenderingIfZeroLevel;
}
