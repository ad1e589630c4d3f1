/*
 * Plays a drawn curve as a modulator and holds the tools that record, deform and store it. The
 * module owns the steps; each voice takes a pointer to them in start() and at a control tick
 * advances a position, reads the curve there and publishes both as atomics for getOutputValue.
 * Parameter changes mark the rate dirty or alter stopped, slave and loopMode, which the next tick
 * acts on. A seek from setPlayhead reaches that tick through a pending flag. Edits write the live
 * steps, so playing voices pick them up directly.
 */
#include "engine/modules/modulators/curves/VorFreedrawCurve.h"

#include "dsp/base/math/DspMath.h"
#include "engine/content/VorProject.h"
#include "engine/model/VorTempoSync.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/SharedRandom.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace Vor {
namespace {

constexpr const char* kStepsKey = "steps";
// Indexed by the result of loopModeOf, so the order must follow the loop mode numbers.
constexpr const char* kLoopNames[VorFreedrawCurve::kNumLoopModes] = { "OFF", "Playthrough", "Forward", "PingPong" };
constexpr float kLoopScale = 3.0f;
namespace VorFreedrawCurveHelpers {
constexpr float kRounding = 0.5f;
} // namespace VorFreedrawCurveHelpers
constexpr float kMillisecondsPerSecond = 1000.0f;
// "Time" shows tenths of a millisecond below this, whole milliseconds below a second.
constexpr float kFineTimeLimit = 0.02f;
constexpr float kSecondsLimit = 1.0f;
// surpriseMe draws its cycle count, pass count and each pass from the top bits of a state.
constexpr unsigned kCycleShift = 29;
constexpr unsigned kPassCountShift = 28;
constexpr unsigned kPassShift = 30;
constexpr float kFractalizeAmount = 0.25f;
constexpr float kSineOffset = 1.0f;
constexpr float kSineScale = 0.5f;
constexpr float kLastStep = CurveSteps::kLastIndex;

// The loop mode of a "Loop" value; values outside 0 … 1 give a mode that does nothing.
std::int32_t loopModeOf(float value)
{
    // Rounds to the nearest of four evenly spaced settings: 0.5 gives 1.5 + 0.5 = 2, "Forward".
    const float scaled = kLoopScale * value + VorFreedrawCurveHelpers::kRounding;
    // Written as a negation so that NaN also ends here and not in the cast.
    if (!(scaled >= 0.0f))
        return -1;
    // Capped before the cast, so a huge value becomes kNumLoopModes, which loopText rejects as out
    // of range.
    return static_cast<std::int32_t>(std::min(scaled, static_cast<float>(VorFreedrawCurve::kNumLoopModes)));
}

// The curve's preview: `cycles` passes over `numPoints` points, rotated by "Phase", read
// from the live steps at every query. UI thread.
class FreedrawPreview : public Vudarar::SampleProvider {
public:
    // The member step is the number of curve steps per preview point: one cycle over 256 points
    // gives 2. Only a reference to the module is kept, so the provider must not outlive it.
    FreedrawPreview(VorFreedrawCurve& module, std::size_t numPoints, float cycles)
        : module(module),
          numPoints(numPoints),
          step(numPoints != 0 ? cycles * static_cast<float>(CurveSteps::kCount) / static_cast<float>(numPoints)
                              : 0.0f)
    {
        peakMode = kPeakEither;
        if (module.getWaveformVersion() != 0)
            dataVersion = static_cast<std::int32_t>(module.getWaveformVersion());
    }

    std::size_t getNumSamples() const override { return numPoints; }
    float getSample(std::size_t index) const override
    {
        // Phase 0.5 shifts the reading by 255.5 steps; interpolate wraps whatever runs past the
        // end.
        const float phase = module.getParameter(VorFreedrawCurve::kPhase);
        return module.getSteps().interpolate(phase * kLastStep + static_cast<float>(index) * step);
    }
    std::int32_t getNumChannels() const override { return 0; }
    void refresh() override {}

private:
    VorFreedrawCurve& module;
    std::size_t numPoints;
    float step;
};

// Interpolation over a plain copy of the steps, as CurveSteps reads them.
float interpolateCopy(const std::array<float, CurveSteps::kCount>& s, float position)
{
    if (!(position >= 0.0f) || !std::isfinite(position))
        position = 0.0f;
    // Position 511.5 lies halfway between step 511 and step 0, as the mask closes the circle.
    const double wrapped = std::fmod(static_cast<double>(position), static_cast<double>(CurveSteps::kCount));
    const auto i = static_cast<std::size_t>(wrapped);
    const float f = static_cast<float>(wrapped - static_cast<double>(i));
    const float a = s[i & CurveSteps::kMask];
    const float b = s[(i + 1) & CurveSteps::kMask];
    return a + (b - a) * f;
}

} // namespace

VorFreedrawCurve::VorFreedrawCurve(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid),
      freedrawSettings(std::make_unique<VorFreedrawSettings>()),
      lastRecordTime(Vudarar::SteadyClock::currentTime())
{
    // The base gets a plain pointer; ownership stays with freedrawSettings.
    settings = freedrawSettings.get();
    resizeParameters(kNumParameters);
}

// The base must not keep a pointer to settings that are freed as soon as this body ends.
VorFreedrawCurve::~VorFreedrawCurve() { settings = nullptr; }

const VorPluginInfo* VorFreedrawCurve::getPluginInfo() { return builtInRecord<VorFreedrawCurve>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorFreedrawCurve::createVoiceManager() { return makeVoiceManager<FreeDrawVoice>(); }

float VorFreedrawCurve::timeFor(float value) const
{
    if (isTempoSync())
        return VorTempoSync::getTempoSyncedTime(*this, value);
    const VorFreedrawSettings& s = *freedrawSettings;
    // Squaring the value gives short times more of the range: with limits of 0 and 10 seconds, 0.5
    // gives 2.5 seconds.
    return s.getMinTime() + (s.getMaxTime() - s.getMinTime()) * value * value;
}

float VorFreedrawCurve::applyJumpMode(std::int64_t mode, float current) const
{
    // getParameter is not const, hence the cast; nothing is changed through it.
    const float phase = const_cast<VorFreedrawCurve*>(this)->getParameter(kPhase);
    // Mode 0 and unknown modes keep the current value; the others replace it with a fixed level or
    // one read from the curve. Start, release and bypass each have their own mode and share this
    // mapping.
    switch (mode) {
    case 0: return current;
    case 1: return 0.0f;
    case 2: return 1.0f;
    case 3: return steps.get(0);
    case 4: return steps.get(static_cast<std::ptrdiff_t>(CurveSteps::kMask));
    case 5: return steps.interpolate(phase);
    case 6: return steps.interpolate(phase + 1.0f);
    default: return current;
    }
}

// Folds a position into 0 … kLength with both ends allowed. One and a half lengths give half a
// length, and minus a quarter gives three quarters.
double VorFreedrawCurve::wrapPosition(double position)
{
    if (!std::isfinite(position))
        return 0.0;
    if (position > kLength) {
        const double rest = std::fmod(position, kLength);
        // A whole number of lengths above the first stays at the end instead of jumping to the
        // start.
        return rest == 0.0 ? kLength : rest;
    }
    if (position < 0.0) {
        const double rest = std::fmod(position, kLength);
        return rest < 0.0 ? rest + kLength : rest;
    }
    return position;
}

void VorFreedrawCurve::randomize() { steps.randomize(Vudarar::sharedRandomState); }

void VorFreedrawCurve::composeWithItself()
{
    // The copy is needed because each result may depend on any step, including ones already
    // replaced.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        scratch[i] = steps.get(static_cast<std::ptrdiff_t>(i));
    // Uses each level as a position in the curve: a step at 0.5 takes the value at position 255.5,
    // midway between steps 255 and 256.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        steps.set(static_cast<std::ptrdiff_t>(i), interpolateCopy(scratch, scratch[i] * kLastStep));
}

void VorFreedrawCurve::surpriseMe()
{
    auto draw = [] { return static_cast<std::uint32_t>(Vudarar::sharedRandomState.nextState()); };
    // The top three bits give 0 to 7, so the sine starts with 1 to 8 whole cycles.
    const std::uint32_t cycles = (draw() >> kCycleShift) + 1;
    const auto w = static_cast<float>(static_cast<double>(cycles) * Ysk::Z5M::DspMath::kTwoPiDouble);
    // Dividing by the last index makes the final step complete the last cycle; offset and scale
    // bring the sine from -1 … 1 to 0 … 1.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        steps.set(static_cast<std::ptrdiff_t>(i),
                  (std::sin(static_cast<float>(i) / kLastStep * w) + kSineOffset) * kSineScale);
    // Four bits give 1 to 16 passes, and two bits pick one of four operations for each.
    const std::uint32_t passes = (draw() >> kPassCountShift) + 1;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        switch (draw() >> kPassShift) {
        case 0: smooth(); break;
        case 1: fractalize(kFractalizeAmount); break;
        case 2: fractalize(-kFractalizeAmount); break;
        default: composeWithItself(); break;
        }
    }
    // Smoothing and composing can shrink the range, so the result is stretched once more whatever
    // pass came last.
    normalize();
}

float VorFreedrawCurve::getPlayhead() { return getModulatorOutput(kPlayheadOutput); }

void VorFreedrawCurve::setPlayhead(float value)
{
    // The lease is held until the function returns, so it covers the use of the voice pointer.
    // Without an active voice the request is dropped; otherwise only the first one moves.
    Vudarar::VoiceManagerLease lease(this);
    if (!lease || lease->getNumActiveVoices() == 0)
        return;
    if (auto* voice = dynamic_cast<FreeDrawVoice*>(lease->getActiveVoice(0)))
        voice->requestSeek(value);
}

const VorParameterTable& VorFreedrawCurve::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Time").byDefault(0.5f).shownBy(&Table::member<VorFreedrawCurve, &VorFreedrawCurve::timeText>),
        row("Retrigger"),
        row("Record"),
        row("Input"),
        row("Loop").shownBy(&Table::member<VorFreedrawCurve, &VorFreedrawCurve::loopText>),
        row("Phase"),
        row("Speed x").byDefault(0.5f).shownAs(&VorTempoSync::getRateMultiplierDisplay),
        row("Unused").byDefault(0.5f),
        row("Slave Mode"),
    };
    // Rows are matched to parameters by position, so a row added or removed must go with a change
    // of kNumParameters.
    static_assert(std::size(kRows) == kNumParameters - kTime, "a row per parameter after the base's");
    static constexpr Table kTable(kTime, kRows);
    return kTable;
}

std::string VorFreedrawCurve::timeText(int, float value)
{
    if (getParameter(kTempoSyncParameter) > kSwitchThreshold) {
        // A missing project counts as not flipped; when flipped, a value of 0.2 is shown as 0.8
        // would be.
        const bool flip = getProject() != nullptr && getProject()->flipTempoSyncDelays;
        return VorTempoSync::getTempoSyncedDisplay(*this, flip ? 1.0f - value : value);
    }
    // 0.0123 seconds shows as "12.3 ms", 0.25 as "250 ms" and 1.5 as "1.50 s".
    const float seconds = timeFor(value);
    if (seconds < kFineTimeLimit)
        return fmt::format("{:.1f} ms", seconds * kMillisecondsPerSecond);
    if (seconds < kSecondsLimit)
        return fmt::format("{:.0f} ms", seconds * kMillisecondsPerSecond);
    return fmt::format("{:.2f} s", seconds);
}

std::string VorFreedrawCurve::loopText(int index, float value)
{
    const std::int32_t mode = loopModeOf(value);
    if (mode >= 0 && mode < kNumLoopModes)
        return kLoopNames[mode];
    return plainParameterDisplay(index, value);
}

void VorFreedrawCurve::setParameter(int index, float value)
{
    // The base stores the value first, so the later reads of parameters, here and in record, see
    // the new one.
    VorModulator::setParameter(index, value);
    // Turning recording on only arms it; the first input after that starts at step 0. Any value
    // other than kRecordOn disarms.
    if (index == kRecord)
        recordArmed.store(value == kRecordOn, std::memory_order_relaxed);
    else if (index == kInput && getParameter(kRecord) == kRecordOn)
        record(value);
}

void VorFreedrawCurve::record(float value)
{
    const Vudarar::SteadyClock::TimePoint now = Vudarar::SteadyClock::currentTime();
    // The exchange uses up the arming, so just one input writes the starting point. No time has
    // passed yet, so there is no line to fill.
    if (recordArmed.exchange(false, std::memory_order_relaxed)) {
        steps.set(0, value);
        recordIndex = 0;
        recordValue = value;
        lastRecordTime = now;
        return;
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - lastRecordTime).count();
    const double cycleMs = static_cast<double>(kMillisecondsPerSecond) * timeFor(getParameter(kTime));
    // The curve has 511 intervals: a cycle of 1022 ms with a divisor of 1 gives 2 ms per step, and
    // an input 11 ms later moves on by 5 steps.
    const double stepMs = static_cast<double>(VorTempoSync::getRateDivisor(getParameter(kSpeed))) * cycleMs
        / static_cast<double>(CurveSteps::kMask);
    // A step time of zero or less counts as the largest jump instead of a division by zero.
    double advance = stepMs > 0.0 ? elapsedMs / stepMs : kMaxRecordSteps;
    // NaN and negative values become 0, and the next line caps the top, so the unsigned cast gets
    // a number it can hold.
    if (!(advance >= 0.0))
        advance = 0.0;
    const auto n = static_cast<std::uint64_t>(std::min(std::trunc(advance), kMaxRecordSteps));
    std::uint64_t target = recordIndex + n;
    // Reaching the end switches recording off through the parameter, and the value still lands on
    // the last step. The nested call takes the kRecord branch and does not record again.
    if (target >= CurveSteps::kCount) {
        setParameter(kRecord, 0.0f);
        target = CurveSteps::kMask;
    }
    if (target == recordIndex) {
        steps.set(static_cast<std::ptrdiff_t>(target), value);
    } else {
        const std::uint64_t count = target - recordIndex;
        // From step 10 at 0.2 to step 14 at 0.6, steps 10 to 13 get 0.2, 0.3, 0.4 and 0.5, and the
        // line after the loop writes 0.6 exactly.
        const float inc = (value - recordValue) / static_cast<float>(count);
        for (std::uint64_t k = 0; k < count; ++k)
            steps.set(static_cast<std::ptrdiff_t>(recordIndex + k), recordValue + static_cast<float>(k) * inc);
        steps.set(static_cast<std::ptrdiff_t>(target), value);
    }
    recordIndex = target;
    recordValue = value;
    // A preview made after this carries the new version as its dataVersion.
    bumpWaveformVersion();
    lastRecordTime = now;
}

void VorFreedrawCurve::getProgramState(picojson::value& object, bool forState)
{
    // The base fills the object first; if it left something other than an object, there is no
    // place for the steps and they are not written.
    VorModulator::getProgramState(object, forState);
    if (!object.is<picojson::object>())
        return;
    picojson::array values;
    values.reserve(CurveSteps::kCount);
    // A float fits a double exactly, so the conversion itself loses nothing.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        values.emplace_back(static_cast<double>(steps.get(static_cast<std::ptrdiff_t>(i))));
    object.get<picojson::object>()[kStepsKey] = picojson::value(std::move(values));
}

bool VorFreedrawCurve::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // Cleared first, so a state with no array, or with fewer than 512 entries, leaves the
    // remaining steps at 0. Entries beyond 512 are ignored.
    steps.clear();
    if (Vudarar::jsonHasArray(value, kStepsKey)) {
        const auto& entries = Vudarar::jsonMember(value, kStepsKey)->get<picojson::array>();
        const std::size_t count = std::min(entries.size(), CurveSteps::kCount);
        for (std::size_t i = 0; i < count; ++i) {
            double number = 0.0;
            const bool isNumber = Vudarar::jsonReadNumber(entries[i], number) && std::isfinite(number);
            // Held to the float range because casting a larger double is undefined: 1e300 becomes
            // the largest float. Entries that are not finite numbers become 0.
            const double held = std::clamp(number, -double(std::numeric_limits<float>::max()),
                                           double(std::numeric_limits<float>::max()));
            steps.set(static_cast<std::ptrdiff_t>(i), isNumber ? static_cast<float>(held) : 0.0f);
        }
    }
    const bool applied = VorModulator::setProgramStateFromJson(value, fromState);
    bumpWaveformVersion();
    // Comes after the base has applied the state, so a Record value restored there cannot leave
    // recording on over the loaded steps.
    setParameter(kRecord, 0.0f);
    return applied;
}

std::string VorFreedrawCurve::getDefaultOutputName(int output)
{
    return output == kValueOutput ? "Freedraw" : "Playhead";
}

// ---- Preview and deformers

std::unique_ptr<Vudarar::SampleProvider> VorFreedrawCurve::getWaveformProvider(int, std::size_t numSamples,
                                                                               float cycles)
{
    return std::make_unique<FreedrawPreview>(*this, numSamples, cycles);
}

std::string VorFreedrawCurve::getName(int) { return getPluginInfo()->displayName; }

std::string VorFreedrawCurve::getDeformerName(int index)
{
    switch (index) {
    case kSyncDeformer: return "Sync";
    case kClipDeformer: return "Clip";
    default: return "Pwm";
    }
}

int VorFreedrawCurve::setCurrentDeformer(int index)
{
    // An index out of range keeps the current kind but still returns the count, so a caller can
    // ask for the count without changing anything.
    if (index >= 0 && index < kNumDeformerKinds)
        deformerType = index;
    return kNumDeformerKinds;
}

bool VorFreedrawCurve::createDeformer()
{
    // Each drag gets a new object, so nothing carries over from the previous one.
    deformer.reset();
    switch (deformerType) {
    case kSyncDeformer: deformer = std::make_unique<Vudarar::ICurveDisplayer::SyncDeformer>(); break;
    case kClipDeformer: deformer = std::make_unique<Vudarar::ICurveDisplayer::ClipDeformer>(); break;
    default: deformer = std::make_unique<Vudarar::ICurveDisplayer::PwmDeformer>(); break;
    }
    return deformerType < kNumDeformerKinds;
}

void VorFreedrawCurve::applyDeformer()
{
    if (deformer == nullptr)
        return;
    // One preview point per step, so point i reads step i and baking a neutral drag keeps the table.
    const std::unique_ptr<Vudarar::SampleProvider> provider = getWaveformProvider(0, CurveSteps::kCount, 1.0f);
    const Vudarar::ICurveDisplayer::Curve f = [&provider](float x) {
        // x = 0.5 gives index 256, and x = 1 gives 512, which the provider's interpolation wraps.
        // Zero, negative and NaN inputs read point 0.
        const float scaled = x * static_cast<float>(CurveSteps::kCount);
        const auto index = scaled > 0.0f ? static_cast<std::size_t>(std::min(scaled, kLastStep + 1.0f)) : 0;
        return provider->getSample(index);
    };
    // Collected in scratch first, because the provider reads the live steps; writing them directly
    // would feed deformed values into later points.
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        scratch[i] = std::clamp(deformer->apply(f, static_cast<float>(i) / static_cast<float>(CurveSteps::kCount)),
                                0.0f, 1.0f);
    for (std::size_t i = 0; i < CurveSteps::kCount; ++i)
        steps.set(static_cast<std::ptrdiff_t>(i), scratch[i]);
    bumpWaveformVersion();
}

bool VorFreedrawCurve::deformStart(float x, float y)
{
    // Replaces a deformer left from a drag that was not ended.
    createDeformer();
    if (deformer == nullptr)
        return false;
    deforming = true;
    deformer->start(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    return true;
}

bool VorFreedrawCurve::deformMove(float x, float y)
{
    if (deformer == nullptr)
        return false;
    // Only the deformer changes during the drag; the steps keep their values until deformEnd.
    deformer->move(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    return true;
}

bool VorFreedrawCurve::deformEnd()
{
    if (deformer == nullptr)
        return false;
    // Baking needs the deformer, so it has to come before the deletion.
    applyDeformer();
    deforming = false;
    deleteDeformer();
    return true;
}

float VorFreedrawCurve::getDeformedValue(const Vudarar::ICurveDisplayer::Curve& f, float x)
{
    // Applies the current drag to the caller's curve without touching the steps.
    return deformer != nullptr ? deformer->apply(f, x) : 0.0f;
}

// ---- Voice

float VorFreedrawCurve::FreeDrawVoice::curveAt(double at) const
{
    return curve != nullptr ? curve->interpolate(static_cast<float>(at)) : 0.0f;
}

void VorFreedrawCurve::FreeDrawVoice::computeRate()
{
    // A slaved voice takes its position from Phase, so it has no speed of its own.
    if (slave) {
        rate = 0.0f;
        increment = 0.0;
        return;
    }
    const float period = static_cast<float>(module->getControlPeriod());
    const float divisor = VorTempoSync::getRateDivisor(getModulationValue(kSpeed));
    const float seconds = freedraw()->timeFor(getModulationValue(kTime));
    // The length of a pass in samples. At 48000 Hz, 2 seconds and a divisor of 1 it is 96000; a
    // control period of 64 then gives a rate of about 0.00067, or 1500 ticks per pass.
    const float denominator = module->getSampleRate() * seconds * divisor;
    // A length of zero, or NaN, fails the test and gives the top rate.
    rate = denominator > 0.0f ? std::min(period / denominator, kMaxRate) : kMaxRate;
    increment = static_cast<double>(rate) * kLength;
}

void VorFreedrawCurve::FreeDrawVoice::start()
{
    stopped = false;
    slave = false;
    gateOn = false;
    // Until this is set, curveAt and the playhead output return 0.
    curve = &freedraw()->getSteps();
    increment = static_cast<double>(rate) * kLength;
    ModulatorVoice::start();
    computeRate();
    rateDirty = false;
    // There is no earlier value to keep yet, so a start mode that keeps the current one begins at
    // 0.
    value.store(freedraw()->applyJumpMode(freedraw()->getFreedrawSettings().getStartJumpMode(), 0.0f),
                std::memory_order_relaxed);
}

void VorFreedrawCurve::FreeDrawVoice::resetAux()
{
    ModulatorVoice::resetAux();
    // A slaved voice has to stay stopped, because the tick follows Phase only inside its stopped
    // branch.
    stopped = slave;
    // A seek asked for before the reset would otherwise move the position away from 0 at the next
    // tick.
    seekPending.store(false, std::memory_order_relaxed);
    position.store(0.0, std::memory_order_relaxed);
    computeRate();
    rateDirty = false;
    value.store(freedraw()->applyJumpMode(freedraw()->getFreedrawSettings().getStartJumpMode(), 0.0f),
                std::memory_order_relaxed);
}

void VorFreedrawCurve::FreeDrawVoice::restartFromZero(float newValue)
{
    stopped = false;
    value.store(newValue, std::memory_order_relaxed);
    position.store(0.0, std::memory_order_relaxed);
}

void VorFreedrawCurve::FreeDrawVoice::noteOn(int channel, int note, int velocity)
{
    ModulatorVoice::noteOn(channel, note, velocity);
    const VorFreedrawSettings& s = freedraw()->getFreedrawSettings();
    const float current = value.load(std::memory_order_relaxed);
    // With the setting on, a note restarts the curve. With it off, the voice takes the release
    // value and waits, for example for a Retrigger.
    if (s.isTriggeringAtStartup()) {
        restartFromZero(freedraw()->applyJumpMode(s.getStartJumpMode(), current));
    } else {
        value.store(freedraw()->applyJumpMode(s.getReleaseJumpMode(), current), std::memory_order_relaxed);
        stopped = true;
    }
}

void VorFreedrawCurve::FreeDrawVoice::setParameter(int index, float v)
{
    const VorFreedrawSettings& s = freedraw()->getFreedrawSettings();
    const float current = value.load(std::memory_order_relaxed);
    switch (index) {
    case kTime:
    // Only marked here, so several changes between two ticks cost one computeRate.
    case kSpeed: rateDirty = true; break;
    case kRetrigger: {
        // Every value above the threshold restarts; a release needs the gate to have been on,
        // so values sent again unchanged (a sample-rate change) leave a running curve alone.
        const bool on = v > kOnThreshold;
        // In this mode the gate's release is ignored and the curve runs to its end. A new trigger
        // applies the release jump first and feeds its result to the start jump.
        if (loopMode == kPlaythrough) {
            if (on)
                restartFromZero(freedraw()->applyJumpMode(s.getStartJumpMode(),
                                                          freedraw()->applyJumpMode(s.getReleaseJumpMode(), current)));
        } else if (on) {
            restartFromZero(freedraw()->applyJumpMode(s.getStartJumpMode(), current));
        } else if (gateOn) {
            value.store(freedraw()->applyJumpMode(s.getReleaseJumpMode(), current), std::memory_order_relaxed);
            stopped = true;
        }
        // Stored after the tests above, which need the previous gate state.
        gateOn = on;
        break;
    }
    case kLoop: {
        const std::int32_t mode = loopModeOf(v);
        // Choosing a looping mode sets a finished curve going again; sending the mode already in
        // use does not.
        if ((mode == kForward || mode == kPingPong) && mode != loopMode)
            stopped = false;
        loopMode = mode;
        // The rate is negative on the way back in ping-pong, and the other modes expect to run
        // forward.
        if (rate < 0.0f) {
            rate = std::min(-rate, kMaxRate);
            increment = static_cast<double>(rate) * kLength;
        }
        break;
    }
    case kSlave: {
        const bool on = v > kOnThreshold;
        if (on == slave)
            break;
        // Slaving parks the voice so that Phase drives it. On release only the looping modes run
        // on; the others wait for a trigger.
        if (on)
            stopped = true;
        else if (loopMode == kForward || loopMode == kPingPong)
            stopped = false;
        slave = on;
        // computeRate depends on slave, so the rate must be worked out anew both ways.
        rateDirty = true;
        break;
    }
    // Nothing to keep in the voice: the module handles recording, and Phase is read at each tick.
    case kRecord:
    case kInput:
    case kPhase:
    case kUnused: break;
    default: ModulatorVoice::setParameter(index, v); break;
    }
}

void VorFreedrawCurve::FreeDrawVoice::setBypassed(bool bypassed)
{
    if (bypassed) {
        // Here the jump mode works on the position as a fraction of the length, so mode 1 parks
        // the playhead at the start and mode 2 at the end.
        const float mode = freedraw()->applyJumpMode(
            freedraw()->getFreedrawSettings().getBypassJumpMode(),
            static_cast<float>(position.load(std::memory_order_relaxed) * kInvLength));
        position.store(static_cast<double>(mode) * kLength, std::memory_order_relaxed);
    }
    ModulatorVoice::setBypassed(bypassed);
}

void VorFreedrawCurve::FreeDrawVoice::setTempo(float)
{
    // While slaved the rate is 0 at any tempo, and leaving slave mode marks it dirty anyway.
    if (!slave)
        rateDirty = true;
}

void VorFreedrawCurve::FreeDrawVoice::setTempoSync(bool)
{
    if (!slave)
        rateDirty = true;
}

void VorFreedrawCurve::FreeDrawVoice::requestSeek(float request)
{
    seekPosition.store(request, std::memory_order_relaxed);
    // Position and value are published at once, so the outputs show the new place before the next
    // tick runs.
    const double p = wrapPosition(static_cast<double>(request) * kLength);
    position.store(p, std::memory_order_relaxed);
    value.store(curveAt(p), std::memory_order_relaxed);
    // Must come last: the release pairs with the acquire in processControlRate, so a tick that
    // sees the flag also sees seekPosition.
    seekPending.store(true, std::memory_order_release);
}

void VorFreedrawCurve::FreeDrawVoice::processControlRate()
{
    if (rateDirty) {
        rateDirty = false;
        computeRate();
    }
    if (seekPending.load(std::memory_order_acquire)) {
        // Cleared before the request is carried out, so one that sets the flag after this stays
        // pending for the next tick.
        seekPending.store(false, std::memory_order_relaxed);
        // Worked out again from the request, since a tick under way during requestSeek may have
        // overwritten the position. This tick does not advance.
        const double p = wrapPosition(static_cast<double>(seekPosition.load(std::memory_order_relaxed)) * kLength);
        position.store(p, std::memory_order_relaxed);
        value.store(curveAt(p), std::memory_order_relaxed);
        return;
    }
    const float phase = getModulationValue(kPhase);
    if (stopped) {
        // A stopped voice that is not slaved holds its last value and position.
        if (!slave)
            return;
        const double divisor = VorTempoSync::getRateDivisor(getModulationValue(kSpeed));
        double beats = 1.0;
        if (module->isTempoSync()) {
            const float synced = VorTempoSync::getTempoSyncedBeats(*module, getModulationValue(kTime));
            if (synced > 0.0f)
                beats = synced;
        }
        // Phase 0.5 with a divisor of 1 and 2 beats lands at a quarter of the length. Without
        // tempo sync, or with a beat count that is not positive, beats stays 1.
        const double p = wrapPosition(static_cast<double>(phase) * divisor / beats * kLength);
        position.store(p, std::memory_order_relaxed);
        value.store(curveAt(p), std::memory_order_relaxed);
        return;
    }
    const double next = position.load(std::memory_order_relaxed) + increment;
    const auto nextAsFloat = static_cast<float>(next);
    // Both ends are tested because ping-pong runs backwards too.
    const bool ended = nextAsFloat <= 0.0f || nextAsFloat >= static_cast<float>(kLength);
    position.store(next, std::memory_order_relaxed);
    // Phase shifts only where the curve is read; the stored position stays without it, so the end
    // test and the playhead do not depend on Phase.
    value.store(curveAt(wrapPosition(static_cast<double>(phase) * kLength + next)), std::memory_order_relaxed);
    if (!ended)
        return;
    switch (loopMode) {
    case kOff:
    case kPlaythrough:
        stopped = true;
        // Replaces the value just read, so a finished curve rests on its last step while the
        // playhead returns to 0.
        value.store(curve != nullptr ? curve->get(static_cast<std::ptrdiff_t>(CurveSteps::kMask)) : 0.0f,
                    std::memory_order_relaxed);
        position.store(0.0, std::memory_order_relaxed);
        break;
    // Keeps the overshoot: 0.3 past the end continues at 0.3, so the loop's average length stays
    // true.
    case kForward: position.store(next < 0.0 ? next + kLength : next - kLength, std::memory_order_relaxed); break;
    case kPingPong:
        // Flips the direction. The way back sets off one step below the end, and the way forward
        // from 0.
        rate = std::min(-rate, kMaxRate);
        increment = static_cast<double>(rate) * kLength;
        position.store(next < 0.0 ? 0.0 : kLength - 1.0, std::memory_order_relaxed);
        break;
    default: break;
    }
}

float VorFreedrawCurve::FreeDrawVoice::getOutputValue(int output)
{
    if (output == kValueOutput)
        return value.load(std::memory_order_relaxed);
    // The playhead as a fraction of the length, the same unit that requestSeek takes.
    return curve != nullptr ? static_cast<float>(position.load(std::memory_order_relaxed) * kInvLength) : 0.0f;
}

} // namespace Vor
