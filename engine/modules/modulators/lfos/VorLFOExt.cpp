/*
 * Turns a cyclic shape into a modulation signal at control rate, with fade-in, one-shot and
 * retrigger rules, and draws the same shape as a preview. Parameter values and stored settings
 * meet in the voice: speed changes become a phase increment, a retrigger sets phase, fade and
 * countdown, and each control tick advances them for the output getters to scale. Voices read the
 * settings while the UI thread writes them, so scalars are atomics and the shape list is swapped
 * as a whole behind a reader count. The preview runs its own LFO on the module's parameters and
 * needs refresh, then rewind, then its samples in order.
 */
#include "engine/modules/modulators/lfos/VorLFOExt.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/modulators/lfos/LfoRate.h"
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/threading/ReaderCount.h"
#include "framework/voices/SharedRandom.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {
namespace VorLFOExtHelpers {
// The high nibble of a MIDI status byte is the message type and the low nibble the channel: 0x93
// is a note-on for channel index 3.
constexpr std::uint8_t kStatusMask = 0xf0;
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr float kRounding = 0.5f;
const char* const kLegatoNames[] = { "OFF", "Note On", "Note On/Restore" };
} // namespace VorLFOExtHelpers
// Start phase for shape ids outside the start-phase table. A cycle covers 2 in phase units, the
// same span kOneShotSpan counts down.
constexpr float kPhaseStart = -1.0f;
// Preview samples span -1 … 1.
constexpr float kPreviewScale = 2.0f;

// These keys are the stored format: after a rename, setState no longer finds a saved value and
// leaves the default in place.
constexpr const char* kMinFreqKey = "minFreq";
constexpr const char* kMaxFreqKey = "maxFreq";
constexpr const char* kStartPhasesKey = "startPhases";
constexpr const char* kShapesKey = "shapes";
constexpr const char* kRandomCyclesKey = "randomCycles";
constexpr const char* kMaxFadeinTimeKey = "maxFadeinTime";
constexpr const char* kRestartFadeinKey = "restartFadeinOnRetrigger";
// Holds an integer OneShotOffMode, not a flag.
constexpr const char* kOneShotOffKey = "retriggerWhenDisablingOneShot";

// The comparison is strict, so exactly 0.5 counts as off, and so does NaN.
bool isSwitchedOn(float value) { return value > VorLFOExt::kSwitchThreshold; }

bool isRandomShape(std::uint32_t id) { return id == VorLFOExt::Lfo::kRandomHold || id == VorLFOExt::Lfo::kRandomGlide; }

// A finite JSON number (integer or not) into `field`; anything else keeps it.
bool readFinite(const picojson::value& member, float& field)
{
    double number = 0.0;
    // Finiteness is tested after narrowing to float, so a number such as 1e300, finite as a double
    // but beyond float range, is refused too.
    if (!Vudarar::jsonReadNumber(member, number) || !std::isfinite(static_cast<float>(number)))
        return false;
    field = static_cast<float>(number);
    return true;
}

} // namespace

VorLFOExt::VorLFOExt(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), lfoSettings(std::make_unique<VorLfoSettingsX>())
{
    // The base gets a plain pointer to the object lfoSettings owns.
    settings = lfoSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base destructor runs, so the base's pointer is cleared here and
// can't dangle there.
VorLFOExt::~VorLFOExt() { settings = nullptr; }

const VorPluginInfo* VorLFOExt::getPluginInfo() { return builtInRecord<VorLFOExt>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorLFOExt::createVoiceManager() { return makeVoiceManager<Voice>(); }

float VorLFOExt::cyclesPerTick(float speed, float multiplier)
{
    return lfoCyclesPerTick(*this, lfoSettings->getMinFreq(), lfoSettings->getMaxFreq(), speed, multiplier);
}

float VorLFOExt::fadeInSeconds(float value) const { return value * value * lfoSettings->getMaxFadeinTime(); }

const VorParameterTable& VorLFOExt::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kSwitch = row("").onOff().steps(kSwitchSteps);
    static constexpr VorParameterRow kRows[] = {
        row("Shape").shownBy(&Table::member<VorLFOExt, &VorLFOExt::shapeText>),
        row("Min"),
        row("Max").byDefault(1.0f),
        row("Speed").byDefault(kDefaultSpeed).shownBy(&Table::member<VorLFOExt, &VorLFOExt::speedText>),
        row("Speed x")
            .byDefault(kDefaultSpeedMultiplier)
            .steps(kMultiplierSteps)
            .shownAs(&VorTempoSync::getRateMultiplierDisplay),
        kSwitch.named("Random Phase"),
        kSwitch.named("Retrigger"),
        row("Shape Control").byDefault(kDefaultShapeControl),
        kSwitch.named("OneShot"),
        row("FadeIn").shownBy(&Table::member<VorLFOExt, &VorLFOExt::fadeInText>),
        row("TrueLegato Retrig").steps(kSwitchSteps).choices(VorLFOExtHelpers::kLegatoNames, &VorADSR::legatoModeOf),
        kSwitch.named("NoteOn Retrig"),
    };
    // Rows are matched to parameters by position, starting at kShape, so their order must follow
    // the index constants. The assertion checks the count (19 - 7 = 12), not the order.
    static_assert(std::size(kRows) == kNumParameters - kShape, "a row per parameter after the base's");
    static constexpr Table kTable(kShape, kRows);
    return kTable;
}

int VorLFOExt::getParameterNumSteps(int index)
{
    switch (index) {
    case kShape: return lfoSettings->getNumShapes();
    case kSpeed: {
        // A free rate has no divisions to step through, so it reports 0, as does a synced module
        // without a division table.
        if (!isTempoSync())
            return 0;
        const TempoSyncDivisionsManager* table = VorTempoSync::getTimeDivManager(*this);
        return table != nullptr ? static_cast<int>(table->size()) : 0;
    }
    default: return VorModulator::getParameterNumSteps(index);
    }
}

std::string VorLFOExt::shapeText(int, float value) { return Lfo::shapeName(lfoSettings->shapeFor(value)); }

std::string VorLFOExt::speedText(int, float value)
{
    return lfoRateDisplay(*this, lfoSettings->getMinFreq(), lfoSettings->getMaxFreq(), value, kSpeedMultiplier);
}

std::string VorLFOExt::fadeInText(int, float value) { return Vudarar::formatTime(fadeInSeconds(value)); }

bool VorLFOExt::isParameterBipolar(int index)
{
    if (index == kShapeControl)
        return true;
    // The base decides just for its own parameters, below kShape; apart from "Shape Control", this
    // class's parameters are unipolar.
    return index < kShape && VorModulator::isParameterBipolar(index);
}

void VorLFOExt::setParameter(int index, float value)
{
    VorModulator::setParameter(index, value);
    // The version moves after the base has taken the value, so a preview rebuilt for it reads the
    // new parameter.
    if (index == kShape || index == kMin || index == kMax || index == kShapeControl)
        bumpWaveformVersion();
}

void VorLFOExt::noteOn(int channel, int note, int velocity)
{
    // Per-voice instances restart through Voice::trigger instead, so a note must not restart them
    // here as well.
    if (getProcessingLevel() == kPerVoiceLevel || !isSwitchedOn(getParameter(kNoteOnRetrigger)))
        return;
    const bool restartFade = lfoSettings->restartsFadeinOnRetrigger();
    forEachActiveVoice([restartFade](VorVoice* voice) { static_cast<Voice*>(voice)->retrigger(restartFade); });
}

void VorLFOExt::processMidiEvent(const unsigned char* bytes)
{
    // A note-on with velocity 0 means note-off in MIDI and is skipped. The velocity byte is read
    // after the status has matched, so shorter messages of other types are not read past their
    // end.
    if ((bytes[0] & VorLFOExtHelpers::kStatusMask) == VorLFOExtHelpers::kNoteOnStatus && bytes[2] != 0)
        noteOn(bytes[0] & ~VorLFOExtHelpers::kStatusMask, bytes[1], bytes[2]);
}

std::string VorLFOExt::getName(int index) { return index >= 0 ? Lfo::shapeName(static_cast<std::uint32_t>(index)) : ""; }

std::unique_ptr<Vudarar::SampleProvider> VorLFOExt::getWaveformProvider(int index, std::size_t numSamples, float cycles)
{
    // The index is not used: whichever waveform is asked for, the preview shows the shape the
    // module has selected.
    return std::make_unique<Preview>(*this, numSamples, cycles);
}

// ---- Settings

VorLFOExt::VorLfoSettingsX::VorLfoSettingsX() { resetToDefaults(); }

// Publishing null waits for the last readers and frees the final list.
VorLFOExt::VorLfoSettingsX::~VorLfoSettingsX() { publish(nullptr); }

void VorLFOExt::VorLfoSettingsX::publish(const ShapeList* next)
{
    // The order matters: swap first, then wait for the reader count, then delete. A reader counts
    // itself before loading the pointer, so with sequentially consistent order it is either seen
    // by the wait or gets the new list. The wait blocks the caller, so this belongs on the UI
    // thread.
    const ShapeList* previous = shapeList.exchange(next, std::memory_order_seq_cst);
    waitForReaders(readers);
    delete previous;
}

void VorLFOExt::VorLfoSettingsX::setShapes(const std::string& text)
{
    auto next = std::make_unique<ShapeList>();
    picojson::value parsed;
    const std::string error = picojson::parse(parsed, text);
    picojson::array rewritten;
    if (error.empty() && parsed.is<picojson::array>()) {
        for (const picojson::value& entry : parsed.get<picojson::array>()) {
            // Entries that are not integers are dropped: "[0, 2.5, 6]" becomes [0, 6]. Text that
            // doesn't parse, or isn't an array, gives an empty list, for which shapeFor falls back
            // to kRampDown.
            if (!entry.is<std::int64_t>())
                continue;
            next->push_back(entry.get<std::int64_t>());
            rewritten.emplace_back(entry.get<std::int64_t>());
        }
    }
    // The text is rebuilt from the accepted entries, so getState saves exactly the list the voices
    // use.
    shapes = picojson::value(rewritten).serialize();
    // Ownership passes to the atomic pointer; a later publish deletes the list.
    publish(next.release());
}

std::vector<std::int64_t> VorLFOExt::VorLfoSettingsX::getShapeList() const
{
    // The scope must open before the pointer is loaded and stay open while the list is copied, or
    // publish could free it in between.
    ReaderScope scope(readers);
    const ShapeList* list = shapeList.load(std::memory_order_seq_cst);
    return list != nullptr ? *list : ShapeList();
}

int VorLFOExt::VorLfoSettingsX::getNumShapes() const
{
    ReaderScope scope(readers);
    const ShapeList* list = shapeList.load(std::memory_order_seq_cst);
    return list != nullptr ? static_cast<int>(list->size()) : 0;
}

std::uint32_t VorLFOExt::VorLfoSettingsX::shapeFor(float value) const
{
    ReaderScope scope(readers);
    const ShapeList* list = shapeList.load(std::memory_order_seq_cst);
    if (list == nullptr || list->empty())
        return Lfo::kRampDown;
    const float last = static_cast<float>(list->size() - 1);
    // Adding a half before truncation rounds to the nearest entry. With seven shapes `last` is 6:
    // 0.25 gives 1.5 + 0.5 = 2, entry 2, and 1.0 gives 6.5, held to 6. NaN is caught first because
    // clamp would pass it on to the index cast.
    const float position = std::isnan(value) ? 0.0f : std::clamp(last * value + VorLFOExtHelpers::kRounding, 0.0f, last);
    return static_cast<std::uint32_t>((*list)[static_cast<std::size_t>(position)]);
}

float VorLFOExt::VorLfoSettingsX::getStartPhase(std::uint32_t id) const
{
    return id < Lfo::kNumShapes ? startPhases[id].load(std::memory_order_relaxed) : kPhaseStart;
}

const Vudarar::SettingsTable<VorLFOExt::VorLfoSettingsX>& VorLFOExt::VorLfoSettingsX::table()
{
    using S = VorLfoSettingsX;
    using Table = Vudarar::SettingsTable<S>;
    using namespace Vudarar;
    // A scalar setting with a row here is reset, written and read by the table; start phases and
    // shapes need their own code in restoreDefaults, getState and setState.
    static const Table rows = {
        Table::number(kMinFreqKey, &S::minFreq, kDefaultMinFreq, NumberRule::Finite),
        Table::number(kMaxFreqKey, &S::maxFreq, kDefaultMaxFreq, NumberRule::Finite),
        Table::number(kMaxFadeinTimeKey, &S::maxFadeinTime, kDefaultMaxFadeinTime, NumberRule::Finite),
        Table::integer(kRandomCyclesKey, &S::randomCycles, kDefaultRandomCycles, IntegerRule::Exact),
        Table::flag(kRestartFadeinKey, &S::restartFadeinOnRetrigger, true),
        Table::integer(kOneShotOffKey, &S::retriggerWhenDisablingOneShot, kClearOneShot, IntegerRule::Exact),
    };
    return rows;
}

void VorLFOExt::VorLfoSettingsX::restoreDefaults()
{
    // The shape list is left out because both callers go on to set it themselves, which saves
    // publishing it twice.
    table().reset(*this);
    for (std::size_t i = 0; i < startPhases.size(); ++i)
        startPhases[i].store(kDefaultStartPhases[i], std::memory_order_relaxed);
}

void VorLFOExt::VorLfoSettingsX::resetToDefaults()
{
    restoreDefaults();
    setShapes(kDefaultShapes);
}

void VorLFOExt::VorLfoSettingsX::getState(picojson::value& value)
{
    // The table writes first, since the members below are added to the object it leaves in
    // `value`.
    table().write(*this, value);
    auto& members = value.get<picojson::object>();
    picojson::array phases;
    for (const auto& phase : startPhases)
        phases.emplace_back(static_cast<double>(phase.load(std::memory_order_relaxed)));
    members[kStartPhasesKey] = picojson::value(phases);
    members[kShapesKey] = picojson::value(shapes);
}

bool VorLFOExt::VorLfoSettingsX::setState(const picojson::value& value)
{
    // Starting from defaults keeps a key absent from the new state from retaining its previous
    // value.
    restoreDefaults();
    table().read(*this, value);
    // The table rows accept any finite number, so the lower bound is applied after reading.
    holdNonNegative(minFreq);
    holdNonNegative(maxFreq);
    holdNonNegative(maxFadeinTime);

    if (Vudarar::jsonHasArray(value, kStartPhasesKey)) {
        // A short array fills the last slots; a long one gives its first seven entries.
        const picojson::array& entries = value.get(kStartPhasesKey).get<picojson::array>();
        const std::size_t count = std::min(entries.size(), startPhases.size());
        // Short arrays are aligned to the end: with 3 entries for 7 slots, `first` is 4 and slots
        // 4, 5 and 6 are filled, while 0 to 3 keep their defaults.
        const std::size_t first = startPhases.size() - count;
        for (std::size_t i = 0; i < count; ++i) {
            // Preloading the slot's default means an entry that is not a finite number leaves that
            // default.
            float phase = kDefaultStartPhases[first + i];
            readFinite(entries[i], phase);
            startPhases[first + i].store(phase, std::memory_order_relaxed);
        }
    }
    const picojson::value* member = Vudarar::jsonMember(value, kShapesKey);
    // A missing or non-string member selects the default list; a string that fails to parse gives
    // an empty one instead.
    setShapes(member != nullptr && member->is<std::string>() ? member->get<std::string>() : kDefaultShapes);
    return true;
}

// ---- Voice

void VorLFOExt::Voice::updateIncrement()
{
    // Both values are read back rather than passed in, because the increment depends on the pair
    // and a change of either one, of tempo or of sync has to recompute it.
    lfo.setCyclesPerTick(lfoModule()->cyclesPerTick(getModulationValue(kSpeed), getModulationValue(kSpeedMultiplier)));
}

void VorLFOExt::Voice::setParameter(int index, float newValue)
{
    switch (index) {
    case kShape:
        lfo.setShape(lfoModule()->getLfoSettings().shapeFor(newValue));
        return;
    case kSpeed:
    case kSpeedMultiplier:
        updateIncrement();
        return;
    case kRetrigger:
        // There is no edge detection here: each call with a value above the threshold restarts the
        // cycle.
        if (isSwitchedOn(newValue))
            retrigger(lfoModule()->getLfoSettings().restartsFadeinOnRetrigger());
        return;
    case kShapeControl:
        lfo.setWarp(newValue);
        return;
    case kOneShot:
        if (!isSwitchedOn(newValue))
            oneShotSwitchedOff();
        return;
    case kNoteOnRetrigger:
        // The restart works out oneShotActive anew from both switches, since a one-shot needs
        // "NoteOn Retrig" as well as "OneShot".
        if (!isSwitchedOn(newValue) && oneShotActive)
            retrigger(lfoModule()->getLfoSettings().restartsFadeinOnRetrigger());
        return;
    default:
        ModulatorVoice::setParameter(index, newValue);
        return;
    }
}

void VorLFOExt::Voice::oneShotSwitchedOff()
{
    const bool restartFade = lfoModule()->getLfoSettings().restartsFadeinOnRetrigger();
    switch (lfoModule()->getLfoSettings().getOneShotOffMode()) {
    case kClearAndRetrigger:
        oneShotActive = false;
        retrigger(restartFade);
        return;
    case kClearAndRetriggerUnlessHeld:
        oneShotActive = false;
        // While "Retrigger" is on, the cycle runs on from its present phase.
        if (!isSwitchedOn(getModulationValue(kRetrigger)))
            retrigger(restartFade);
        return;
    case kRetriggerAfterFinished:
        // A countdown below 0 marks a finished, held cycle, which now restarts. One still running
        // stays a one-shot and is left to play on.
        if (oneShotActive && oneShotRemaining < 0.0f) {
            oneShotActive = false;
            retrigger(restartFade);
        }
        return;
    // Covers kClearOneShot and any stored number outside the enum: the LFO carries on freely from
    // where it is.
    default:
        oneShotActive = false;
        return;
    }
}

void VorLFOExt::Voice::retrigger(bool restartFade)
{
    VorLFOExt& owner = *lfoModule();
    const VorLfoSettingsX& s = owner.getLfoSettings();
    if (restartFade) {
        // Despite its name this becomes a tick count only once multiplied by the sample rate. For
        // a 2.5 s fade, a 64-sample control period and 48000 Hz, 2.5 / 64 × 48000 = 1875 ticks, so
        // the fade rises by 1/1875 per tick. A zero time goes straight to full level, avoiding a
        // division by zero.
        const float ticks = owner.fadeInSeconds(getModulationValue(kFadeIn)) * owner.getControlPeriodInverse();
        if (ticks == 0.0f) {
            fadeLevel = 1.0f;
        } else {
            fadeLevel = 0.0f;
            fadeIncrement = 1.0f / (ticks * owner.getSampleRate());
        }
    }
    lfo.phase = owner.getParameter(kRandomPhase) != 0.0f ? Vudarar::sharedRandomState.next() : s.getStartPhase(lfo.shape);
    // Evaluated at once so that an output read before the next control tick already shows the new
    // start. The phase must be set first.
    value = lfo.valueAt(lfo.phase);
    oneShotActive = isSwitchedOn(getModulationValue(kOneShot)) && isSwitchedOn(getModulationValue(kNoteOnRetrigger));
    oneShotRemaining = kOneShotSpan;
}

void VorLFOExt::Voice::start()
{
    ModulatorVoice::start();
    retrigger(true);
}

void VorLFOExt::Voice::trigger()
{
    if (module->getProcessingLevel() != kPerVoiceLevel)
        return;
    // retrigger reads "FadeIn", "OneShot" and "NoteOn Retrig" as modulated, so the modulations
    // have to be applied before it.
    if (getListener() == nullptr)
        applyModulations();
    retrigger(true);
}

void VorLFOExt::Voice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
{
    ModulatorVoice::setNoteAndVelocity(newNote, newVelocity, restoring);
    const int mode = VorADSR::legatoModeOf(getModulationValue(kLegatoRetrigger));
    // Falling back to a still-held note (`restoring`) restarts the cycle in the restore mode
    // alone; a new note restarts it in both legato modes.
    if (mode == VorADSR::kLegatoNoteOnRestore || (mode == VorADSR::kLegatoNoteOn && !restoring))
        retrigger(true);
}

void VorLFOExt::Voice::processControlRate()
{
    if (oneShotActive) {
        if (oneShotRemaining > 0.0f)
            oneShotRemaining -= lfo.increment;
        // With an increment of 0.3 the countdown goes from 2.0 to 0.2 in six ticks and to -0.1 on
        // the seventh. That tick returns early, so the value stays at the sixth tick's and the
        // fade stops too.
        if (oneShotRemaining < 0.0f)
            return;
    }
    if (fadeLevel != 1.0f)
        fadeLevel = std::min(1.0f, fadeLevel + fadeIncrement);
    value = lfo.tick();
}

float VorLFOExt::Voice::getOutputValue(int output)
{
    if (output != 0)
        return 0.0f;
    const float min = getModulationValue(kMin);
    // "Max" may lie below "Min", which inverts the shape: 0.8 to 0.2 with a value of 0.25 gives
    // 0.65.
    return min + (getModulationValue(kMax) - min) * value;
}

float VorLFOExt::Voice::getOutputAmount()
{
    // The fade scales the modulation depth rather than the LFO value. A bypassed unipolar
    // modulator is the exception and gets a constant depth.
    if (module->isBypassed())
        return getModulator()->getBipolarMode() != 0 ? kBypassedBipolarDepth * fadeLevel : kBypassedDepth;
    return getModulationValue(kModAmountParameter) * fadeLevel;
}

// ---- Preview

VorLFOExt::Preview::Preview(VorLFOExt& module, std::size_t numSamples, float cycles)
    : module(module), numSamples(numSamples), step(numSamples > 0 ? cycles / static_cast<float>(numSamples) : 0.0f)
{
    const std::uint32_t version = module.getWaveformVersion();
    if (version != 0)
        setDataVersion(static_cast<std::int32_t>(version));
}

void VorLFOExt::Preview::refresh()
{
    const VorLfoSettingsX& s = module.getLfoSettings();
    lfo.setShape(s.shapeFor(module.getParameter(kShape)));
    const float count = static_cast<float>(std::max<std::size_t>(numSamples, 1));
    // Replaces the step derived from the constructor's `cycles`. Random shapes show several
    // cycles, the others one: over 320 samples that is 16 / 320 = 0.05 by default against 1 / 320.
    // The shape must be set before this test.
    step = (isRandomShape(lfo.shape) ? static_cast<float>(s.getRandomCycles()) : 1.0f) / count;
    lfo.setWarp(module.getParameter(kShapeControl));
    lfo.setCyclesPerTick(step);
    SampleProvider::refresh();
}

void VorLFOExt::Preview::rewind()
{
    // The fixed seed makes each redraw repeat the same random sequence.
    randomState = kRandomSeed;
    // Random hold draws both of its values afresh; other shapes, glide included, carry the current
    // value over as the previous one and draw once.
    if (lfo.shape == Lfo::kRandomHold) {
        lfo.randomPrevious = Lfo::nextUnipolar(randomState);
        lfo.randomCurrent = Lfo::nextUnipolar(randomState);
    } else {
        lfo.randomPrevious = lfo.randomCurrent;
        lfo.randomCurrent = Lfo::nextUnipolar(randomState);
    }
}

float VorLFOExt::Preview::getSample(std::size_t) const
{
    // Random values come from the preview's own state, so drawing leaves the shared generator used
    // by retrigger untouched.
    const float result = lfo.tick([this] { return Lfo::nextUnipolar(randomState); });
    const float min = module.getParameter(kMin);
    const float max = module.getParameter(kMax);
    // Maps 0 … 1 to -1 … 1: with the full range, 0.75 becomes 0.5.
    return kPreviewScale * (min + (max - min) * result) - 1.0f;
}

} // namespace Vor
