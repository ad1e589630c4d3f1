/*
 * Implements a two-oscillator module with frequency modulation, noise and two filters, along with
 * its settings, its pictures and the control side of its voices. A voice takes quality and
 * oversampling from the settings in start, and noteOn picks the matching render kernel. Parameter
 * changes only move smoother targets, set flags or edit filter parameters; prepareSpan applies the
 * flagged pitch and the filter parameters at a span's start. The samples are made by
 * VoiceGroup::renderAhead into a buffer in the voice, which render drains and mixes with the pan
 * gains. Pictures run the same kind of generator from the module's own values.
 */
#include "engine/modules/oscillators/PerinthOsc.h"

#include "dsp/base/math/DspMath.h"
#include "engine/modules/oscillators/PerinthVoiceGroup.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <iterator>

namespace Vor::Osc {
namespace {

constexpr const char* kColourNames[PerinthOsc::kNumColourNames] = { "White", "Pink", "Red" };
// Bounds a value before it is cast to int, where a result out of range would be undefined.
constexpr double kRoundingLimit = 1.0e6;
namespace PerinthOscHelpers {
constexpr float kMilli = 0.001f;
} // namespace PerinthOscHelpers


// Tests two runs of neighbouring indexes, so it depends on parameter order: inserting a parameter
// inside a run makes it trigger redraws too.
bool redrawsPicture(int index)
{
    return (index >= PerinthOsc::kSquareLevel1 && index <= PerinthOsc::kSineLevel1) ||
        (index >= PerinthOsc::kSquareLevel2 && index <= PerinthOsc::kNegSaw2);
}

// A switch above the threshold gives +1 and anything else, NaN included, gives -1. The sign
// multiplies the saw level.
float sawSignOf(float value) { return value > PerinthOsc::kSwitchThreshold ? 1.0f : -1.0f; }

} // namespace

// ---- Module

PerinthOsc::PerinthOsc(IVorInstrument* instrument, const std::string& uid)
    : VorOsc(instrument, uid), perinthSettings(std::make_unique<PerinthSettings>())
{
    // The base settings hold a plain pointer to an object owned by this class.
    oscSettings->extraSettings = perinthSettings.get();
    resizeParameters(kNumParameters);
}

PerinthOsc::~PerinthOsc()
{
    // Cleared before the object is freed, because the base part is destroyed later and its
    // settings would otherwise still point at freed memory.
    oscSettings->extraSettings = nullptr;
    perinthSettings.reset();
}

// Rounds to the nearest integer with ties going to the even neighbour, unlike std::round, which
// moves ties away from zero. NaN gives 0.
int PerinthOsc::nearestEven(double x)
{
    if (!(x == x))
        return 0;
    const double held = std::clamp(x, -kRoundingLimit, kRoundingLimit);
    double rounded = std::round(held);
    // Only exact halves come here. Halving, rounding and doubling lands on an even number: 2.5
    // becomes 1.25, 1, 2, and 3.5 becomes 1.75, 2, 4.
    if (std::fabs(held - std::trunc(held)) == 0.5)
        rounded = 2.0 * std::round(held * 0.5);
    return static_cast<int>(rounded);
}

std::int32_t PerinthOsc::noiseColourOf(float value) { return nearestEven(kColourSteps * static_cast<double>(value)); }

// Adapts a feedback amount t given for kReferenceRate to another sample rate with a cubic in t. At
// the reference rate x is 1, so a = 1, b = 0, c = 0 and t comes back unchanged. At twice that rate
// a = 0.5, b = 0.25 and c is about 0.167, so t = 0.5 becomes about 0.333. The rate must be above
// zero, as x is a divisor.
double PerinthOsc::feedbackFor(double t, double sampleRate)
{
    const double x = sampleRate / kReferenceRate;
    const double a = 1.0 / x;
    const double b = (x - 1.0) / (x * x);
    const double c = 8.0 / (x + 1.0) - 4.0 / x - 2.0 * b;
    return ((c * t + b) * t + a) * t;
}

// Decay factor per sample of an exponential approach: 10 ms at 48000 Hz is 480 samples, giving
// exp(-2π / 480), about 0.987. Longer times move it towards 1.
float PerinthOsc::smoothingCoefficient(float timeMs, float sampleRate)
{
    // The negated comparisons also catch NaN. The 0 returned is the limit the formula approaches
    // as the time shrinks, and the division by zero is avoided.
    if (!(timeMs > 0.0f) || !(sampleRate > 0.0f))
        return 0.0f;
    return static_cast<float>(std::exp(-Ysk::Z5M::DspMath::kTwoPiDouble / (static_cast<double>(timeMs) * PerinthOscHelpers::kMilli * sampleRate)));
}

// Each value counts by its distance from kCentre, so three centred values add up to 0 semitones.
// Nothing is rounded here, whereas the display texts round to whole numbers.
float PerinthOsc::transpositionSemitones(float semitones, float cents, float fine)
{
    return (semitones - kCentre) * kSemitoneSpan + (cents - kCentre) * kCentsSpan + (fine - kCentre) * kFineSpan;
}

// The value is scaled to a note number first, so equal steps of the control are equal musical
// intervals. The default scale is used, which keeps the filters independent of the voice's tuning.
double PerinthOsc::cutoffHertz(float value)
{
    return static_cast<double>(Vudarar::TuningScale::getDefault().getNoteFrequency(kCutoffNotes * value));
}

double PerinthOsc::filterCutoff(float value, float sampleRate)
{
    const double hertz = cutoffHertz(value);
    const double highest = kMaxCutoffRatio * static_cast<double>(sampleRate);
    // Written as a negated comparison so that a NaN frequency also ends up at the minimum.
    if (!(hertz >= kMinCutoffHz))
        return kMinCutoffHz;
    // The inner max keeps the ceiling from dropping below the minimum when the sample rate is very
    // low or zero.
    return std::min(hertz, std::max(highest, kMinCutoffHz));
}

// Maps 0 to kMinResonance and 1 to kMinResonance + kResonanceSpan. Values outside that range are
// held to its ends, and NaN counts as 0.
double PerinthOsc::resonanceOf(float value)
{
    const double v = value == value ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.0;
    return kMinResonance + kResonanceSpan * v;
}

std::string PerinthOsc::semitonesText(float value)
{
    return fmt::format("{}", nearestEven(kSemitoneDisplaySpan * static_cast<double>(value)) - kSemitoneDisplayCentre);
}

std::string PerinthOsc::centsText(float value)
{
    return fmt::format("{}", nearestEven(kCentsDisplaySpan * static_cast<double>(value)) - kCentsDisplayCentre);
}

const VorParameterTable& PerinthOsc::getParameterTable()
{
    static constexpr VorParameterRow kSemitones = row("").byDefault(kCentre).shownAs(&PerinthOsc::semitonesText);
    static constexpr VorParameterRow kCents = row("").byDefault(kCentre).shownAs(&PerinthOsc::centsText);
    static constexpr VorParameterRow kSwitch = row("").onOff();
    static constexpr VorParameterRow kFull = row("").byDefault(1.0f);
    // Rows belong to parameters by position, so a new parameter needs its row at the same place as
    // its index. By default oscillator 1 has its square at full level and oscillator 2 its saw.
    // Fine uses the Cents row and therefore the same display text.
    static constexpr VorParameterRow kOwnRows[] = {
        kSemitones.named("Semitones1"),
        kCents.named("Cents1"),
        kCents.named("Fine1"),
        kSwitch.named("Fixed1"),
        kFull.named("SQR Level1"),
        row("SAW Level1"),
        row("TRI Level1"),
        row("SIN Level1"),
        kSemitones.named("Semitones2"),
        kCents.named("Cents2"),
        kCents.named("Fine2"),
        kSwitch.named("Fixed2"),
        row("SQR Level2"),
        kFull.named("SAW Level2"),
        row("TRI Level2"),
        row("SIN Level2"),
        row("PW1"),
        row("PW2"),
        kSwitch.named("NegSaw1"),
        kSwitch.named("NegSaw2"),
        row("OSC2->OSC1 FM"),
        row("OSC2->OSC1 PWM"),
        kSwitch.named("Linear FM").byDefault(1.0f),
        kFull.named("OSC1 Out"),
        row("OSC2 Out"),
        row("RingMod Out"),
        row("Cutoff1").byDefault(kDefaultCutoff),
        row("Res1"),
        row("Cutoff2").byDefault(kDefaultCutoff),
        row("Res2"),
        kFull.named("Lowpass1Out"),
        row("Hipass1Out"),
        row("Bandpass1Out"),
        row("BandpassInvert"),
        kFull.named("Lowpass2Out"),
        row("PreFilterSine1"),
        row("PreFilterSine2"),
        row("PreFilterRingMod"),
        kFull.named("Filter2 PreMix In"),
        row("Filter2 BandPass In"),
        row("Filter2 Notch In"),
        row("PreFilterNoise"),
        row("Noise Color").choices(kColourNames, &PerinthOsc::noiseColourOf),
    };
    // Checks the number of rows only; a swapped pair would compile and give two parameters each
    // other's names and defaults.
    static_assert(std::size(kOwnRows) == kNumParameters - kSemitones1, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kNumOscParameters, kOwnRows);
    return kTable;
}

bool PerinthOsc::isParameterBipolar(int index)
{
    if (index < kNumOscParameters)
        return VorOsc::isParameterBipolar(index);
    // The pitch controls of each oscillator, which rest at the centre, form two separate runs of
    // indexes.
    return (index >= kSemitones1 && index <= kFine1) || (index >= kSemitones2 && index <= kFine2);
}

void PerinthOsc::setParameter(int index, float value)
{
    VorOsc::setParameter(index, value);
    // The base has already been called, so a picture redrawn for the new version finds the new
    // value.
    if (redrawsPicture(index))
        bumpWaveformVersion();
}

void PerinthOsc::renderSubBlockReplacing(float** inputs, float** outputs, int start, int length)
{
    renderSubBlock(inputs, outputs, start, length);
}

std::unique_ptr<Vudarar::IVoiceManager> PerinthOsc::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* PerinthOsc::getPluginInfo() { return builtInRecord<PerinthOsc>(); }

std::unique_ptr<Vudarar::SampleProvider> PerinthOsc::getWaveformProvider(int index, std::size_t numSamples,
                                                                          float cycles)
{
    return std::make_unique<WaveformProvider>(*this, index, numSamples, cycles);
}

// Runs both oscillators with fresh state and writes the one chosen by index: 0 is the first, any
// other number the second. Levels and saw signs come from the module's parameters, so modulation
// of single voices doesn't show.
void PerinthOsc::drawWaveform(int index, float cycles, std::vector<float>& out)
{
    const std::size_t n = out.size();
    if (n == 0)
        return;
    const float count = static_cast<float>(n);
    // The saw and square parts advance twice as far per sample as the sine: 2 cycles over 256
    // samples give 0.015625 and 0.0078125. Both are capped at kMaxIncrement, so a very dense
    // picture shows fewer cycles.
    const float partIncrement = std::min(2.0f * cycles / count, kMaxIncrement);
    const float sineIncrement = std::min(cycles / count, kMaxIncrement);
    const float k = static_cast<float>(feedbackFor(kPictureFeedback, getSampleRate()));
    const PartLevels levels1 { getParameter(kSquareLevel1),
                               sawSignOf(getParameter(kNegSaw1)) * getParameter(kSawLevel1),
                               kTriangleLevelGain * getParameter(kTriangleLevel1), getParameter(kSineLevel1) };
    const PartLevels levels2 { getParameter(kSquareLevel2),
                               sawSignOf(getParameter(kNegSaw2)) * getParameter(kSawLevel2),
                               kTriangleLevelGain * getParameter(kTriangleLevel2), getParameter(kSineLevel2) };
    OscillatorState osc1;
    OscillatorState osc2;
    for (OscillatorState* osc : { &osc1, &osc2 }) {
        osc->sawIncrement = osc->squareIncrement = partIncrement;
        osc->sineIncrement = sineIncrement;
    }
    float triangle1 = 0.0f;
    float triangle2 = 0.0f;
    float sine = 0.0f;
    const bool highQuality = perinthSettings->highQuality;
    // Makes 2n samples and keeps the last n. The triangle states start at 0 and carry over from
    // step to step, so the first half serves as a run-in and the start-up doesn't show in the
    // picture.
    for (std::size_t i = 0; i < 2 * n; ++i) {
        float y1;
        float y2;
        // Quality is a template argument of the generator, hence the two otherwise equal branches.
        if (highQuality) {
            y1 = PerinthGenerator::step<true>(osc1, triangle1, 0.0f, 0.0f, k, levels1, sine);
            y2 = PerinthGenerator::step<true>(osc2, triangle2, 0.0f, 0.0f, k, levels2, sine);
        } else {
            y1 = PerinthGenerator::step<false>(osc1, triangle1, 0.0f, 0.0f, k, levels1, sine);
            y2 = PerinthGenerator::step<false>(osc2, triangle2, 0.0f, 0.0f, k, levels2, sine);
        }
        if (i >= n)
            out[i - n] = index == 0 ? y1 : y2;
    }
}

// ---- Settings

std::int64_t PerinthOsc::PerinthSettings::clampOversampleAmount(double amount)
{
    // NaN would survive the clamp and make the integer cast undefined, so it takes the default.
    // Other input is held to the limits and loses its fraction; start uses the result as a shift
    // count, which must not be negative.
    if (!(amount == amount))
        return kDefaultOversampleAmount;
    return static_cast<std::int64_t>(std::trunc(std::clamp(amount, 0.0, static_cast<double>(kMaxOversampleAmount))));
}

namespace {

using PerinthTable = Vudarar::SettingsTable<PerinthOsc::PerinthSettings>;

// "oversampleAmount" is held to 0 ... kMaxOversampleAmount when read, so it is read in setState.
const PerinthTable& perinthTable()
{
    using S = PerinthOsc::PerinthSettings;
    using Vudarar::NumberRule;
    // Built on first use and then shared by reading, writing and resetting, so a setting added
    // here is covered by all three. The oversampling amount is outside the table and needs its own
    // line in each of them.
    static const PerinthTable table = {
        PerinthTable::flag(S::kHighQualityKey, &S::highQuality, S::kDefaultHighQuality),
        PerinthTable::number(S::kFrequencySmoothingKey, &S::frequencySmoothingTimeMs, S::kDefaultFrequencySmoothingMs,
                             NumberRule::FloatRange),
        PerinthTable::number(S::kLevelSmoothingKey, &S::levelSmoothingTimeMs, S::kDefaultLevelSmoothingMs,
                             NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void PerinthOsc::PerinthSettings::getState(picojson::value& value)
{
    // The value has to be an object before the amount can be added as a member below.
    value = picojson::value(picojson::object {});
    perinthTable().write(*this, value);
    value.get<picojson::object>()[kOversampleAmountKey] = picojson::value(oversampleAmount);
}

bool PerinthOsc::PerinthSettings::setState(const picojson::value& value)
{
    // Starting from the defaults means a key that is absent doesn't keep its value from the
    // previous state.
    resetToDefaults();
    perinthTable().read(*this, value);
    // Any number, held to the amounts there are.
    const picojson::value* amount = Vudarar::jsonMember(value, kOversampleAmountKey);
    double number = 0.0;
    // A missing or non-numeric amount leaves the default from the reset in place. Neither case
    // counts as a failure, since the method returns true regardless.
    if (amount != nullptr && Vudarar::jsonReadNumber(*amount, number))
        oversampleAmount = clampOversampleAmount(number);
    return true;
}

void PerinthOsc::PerinthSettings::resetToDefaults()
{
    perinthTable().reset(*this);
    oversampleAmount = kDefaultOversampleAmount;
}

// ---- Voice

PerinthOsc::Voice::Voice(Vudarar::VoiceOwner* owner)
    : VorOsc::OscVoice(owner), kernel(kernelFor(false, 1))
{
    // A cutoff the filters can take even when the module holds no value for it yet.
    const float rate = module->getSampleRate();
    filter1Parameters.cutoff = filterCutoff(kDefaultCutoff, rate);
    filter2Parameters.cutoff = filterCutoff(kDefaultCutoff, rate);
    filter1Parameters.saturate = true;
    filter2Parameters.passbandCompensation = kLadderCompensation;
    filter2Parameters.matchedOutputs = true;
    feedback = static_cast<float>(feedbackFor(kVoiceFeedback, rate));
    filter1.reset(rate);
    filter2.reset(rate);
}

// Quality and oversampling are template arguments of the kernels, so the choice is made here once
// instead of inside the sample loop. Any factor other than 2 or 4 selects the kernel without
// oversampling.
PerinthOsc::Voice::Kernel PerinthOsc::Voice::kernelFor(bool highQuality, int oversampling)
{
    switch (oversampling) {
    case 2:
        return highQuality ? &VoiceGroup::render<true, 2> : &VoiceGroup::render<false, 2>;
    case 4:
        return highQuality ? &VoiceGroup::render<true, 4> : &VoiceGroup::render<false, 4>;
    default:
        return highQuality ? &VoiceGroup::render<true, 1> : &VoiceGroup::render<false, 1>;
    }
}

float PerinthOsc::Voice::valueOr(int index, float missing) const
{
    return index < getNumModulationValues() ? valueOf(index) : missing;
}

// Copies the settings the note will use, so a later change to them doesn't alter its quality or
// oversampling halfway through. Decimators and output history are cleared so that nothing of the
// previous note carries over.
void PerinthOsc::Voice::start()
{
    const PerinthSettings& s = static_cast<PerinthOsc*>(module)->getPerinthSettings();
    highQuality = s.highQuality;
    // The setting is an exponent: amounts 0, 1 and 2 give 1, 2 and 4 steps per output sample.
    oversampling = 1 << PerinthSettings::clampOversampleAmount(static_cast<double>(s.oversampleAmount));
    oversamplingReciprocal = 1.0f / static_cast<float>(oversampling);
    baseFrequency1 = baseFrequency2 = 0.0f;
    decimator1Second.reset();
    decimator1First.reset();
    decimator2Second.reset();
    decimator2First.reset();
    std::fill(std::begin(output1), std::end(output1), 0.0f);
    std::fill(std::begin(output2), std::end(output2), 0.0f);
    // Equal ends mean an empty buffer, so the first render asks for new samples instead of playing
    // leftovers.
    renderedStart = renderedEnd = 0;
    VorOsc::OscVoice::start();
}

// The base's noteOn comes first, so the smoothers are settled after any targets it has set. The
// kernel is chosen from the values that start stored, so start has to run before this point.
void PerinthOsc::Voice::noteOn(int channel, int note, int velocity)
{
    VorOsc::OscVoice::noteOn(channel, note, velocity);
    oscillator1.restart();
    oscillator2.restart();
    triangle1 = triangle2 = 0.0f;
    kernel = kernelFor(highQuality, oversampling);
    const PerinthSettings& s = static_cast<PerinthOsc*>(module)->getPerinthSettings();
    const float rate = module->getSampleRate();
    const float levelCoefficient = smoothingCoefficient(s.levelSmoothingTimeMs, rate);
    const float frequencyCoefficient = smoothingCoefficient(s.frequencySmoothingTimeMs, rate);
    for (int i = 0; i < kNumSmoothers; ++i) {
        // Depends on the smoother order: the frequency smoothers come before kSquare1 and the
        // level smoothers from there on.
        smoothers[i].coefficient = i < kSquare1 ? frequencyCoefficient : levelCoefficient;
        smoothers[i].settle();
    }
}

void PerinthOsc::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kSemitones1:
    case kCents1:
    case kFine1:
        // Only flagged, because the transposition depends on three values. Several changes before
        // the next span then cost one recalculation in prepareSpan.
        pitchChanged1 = true;
        break;
    case kSemitones2:
    case kCents2:
    case kFine2:
        pitchChanged2 = true;
        break;
    case kSquareLevel1:
        smoothers[kSquare1].retarget(value);
        break;
    case kSawLevel1:
        smoothers[kSaw1].retarget(value);
        break;
    case kTriangleLevel1:
        smoothers[kTriangle1].retarget(value);
        break;
    case kSineLevel1:
        smoothers[kSine1].retarget(value);
        break;
    case kSquareLevel2:
        smoothers[kSquare2].retarget(value);
        break;
    case kSawLevel2:
        smoothers[kSaw2].retarget(value);
        break;
    case kTriangleLevel2:
        smoothers[kTriangle2].retarget(value);
        break;
    case kSineLevel2:
        smoothers[kSine2].retarget(value);
        break;
    case kNegSaw1:
        sawSign1 = sawSignOf(value);
        break;
    case kNegSaw2:
        sawSign2 = sawSignOf(value);
        break;
    case kLinearFm:
        linearFm = value > kSwitchThreshold;
        break;
    case kCutoff1:
        // Edits the voice's copy; the filter receives it in prepareSpan, so cutoff and resonance
        // changes take hold together at a span boundary.
        filter1Parameters.cutoff = filterCutoff(value, module->getSampleRate());
        break;
    case kCutoff2:
        filter2Parameters.cutoff = filterCutoff(value, module->getSampleRate());
        break;
    case kRes1:
        filter1Parameters.resonance = resonanceOf(value);
        break;
    case kRes2:
        filter2Parameters.resonance = resonanceOf(value);
        break;
    case kNoiseColour:
        noiseColour = noiseColourOf(value);
        break;
    // Base parameters are passed on. Own parameters without a case change nothing in this method.
    default:
        if (index < kNumOscParameters)
            VorOsc::OscVoice::setParameter(index, value);
        break;
    }
}

// Feedback and filter state depend on the rate, so they are rebuilt from the rate passed in before
// the base is told of it.
void PerinthOsc::Voice::setSampleRate(float rate)
{
    feedback = static_cast<float>(feedbackFor(kVoiceFeedback, rate));
    filter1.reset(rate);
    filter2.reset(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

// Works out cycles per oversampled step: 440 Hz at 48000 Hz with a factor of 2 gives about
// 0.00458. The untransposed frequency is kept so that updateTransposition can apply a new ratio
// without a new note.
void PerinthOsc::Voice::updateFrequency(float keytrackedNote)
{
    const float note = keytrackedNote + glideOffset + getPitchBend();
    const float f = getTuningScale().getNoteFrequency(note) * frequencyRatio * module->getSamplePeriod() *
        oversamplingReciprocal;
    baseFrequency1 = baseFrequency2 = f;
    smoothers[kFrequency1].retarget(ratio1 * baseFrequency1);
    smoothers[kFrequency2].retarget(ratio2 * baseFrequency2);
}

// Expects semitones, cents and fine at three consecutive indexes starting at `first`. A value the
// voice doesn't hold counts as centred and adds no transposition.
void PerinthOsc::Voice::updateTransposition(int first, float& ratio, float baseFrequency, Smoother& smoother)
{
    const float s =
        transpositionSemitones(valueOr(first, kCentre), valueOr(first + 1, kCentre), valueOr(first + 2, kCentre));
    ratio = Vudarar::TuningScale::getDefault().getIntervalRatio(s);
    smoother.retarget(ratio * baseFrequency);
}

// Drains the voice's buffer and refills it when empty, so the caller's block length need not match
// the span length. With 32 samples left and 100 wanted, the first pass takes 32 and the next
// starts with 68 to go.
bool PerinthOsc::Voice::render(float**, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    getPanGains(gainLeft, gainRight);
    float* left = outputs[0] + start;
    float* right = outputs[1] + start;
    while (length > 0) {
        // The refill must provide at least one sample, or the loop would make no progress.
        if (renderedStart == renderedEnd)
            VoiceGroup::renderAhead(*this, std::min(length, kSpan));
        const int count = std::min(length, renderedEnd - renderedStart);
        const float* y = rendered + renderedStart;
        for (int i = 0; i < count; ++i) {
            // Adds to the output rather than overwriting it, so voices mix in the same buffers.
            // The gains are read once and hold for the whole call.
            left[i] += gainLeft * y[i];
            right[i] += gainRight * y[i];
        }
        renderedStart += count;
        left += count;
        right += count;
        length -= count;
    }
    return true;
}

// Recalculates pitch only for an oscillator whose flag is set, then clears the flag so that an
// unchanged span skips the work. The filters get their parameters on each call.
void PerinthOsc::Voice::prepareSpan()
{
    if (pitchChanged1) {
        updateTransposition(kSemitones1, ratio1, baseFrequency1, smoothers[kFrequency1]);
        pitchChanged1 = false;
    }
    if (pitchChanged2) {
        updateTransposition(kSemitones2, ratio2, baseFrequency2, smoothers[kFrequency2]);
        pitchChanged2 = false;
    }
    filter1.setFilterParams(filter1Parameters);
    filter2.setFilterParams(filter2Parameters);
}

// An exponential approach closes in on its target in ever smaller steps, so smoothers that are
// near enough are settled once the span is done.
void PerinthOsc::Voice::finishSpan()
{
    for (Smoother& smoother : smoothers)
        smoother.settleIfClose();
}

// ---- Waveform provider

PerinthOsc::WaveformProvider::WaveformProvider(PerinthOsc& module, int index, std::size_t numSamples, float cycles)
    : module(module), index(index), cycles(cycles), samples(numSamples, 0.0f)
{
    const std::uint32_t version = module.getWaveformVersion();
    // With version 0 the picture stays at zeros, and dataVersion is left as the base set it, until
    // refresh draws it.
    if (version != 0) {
        dataVersion = static_cast<std::int32_t>(version);
        module.drawWaveform(index, cycles, samples);
    }
}

void PerinthOsc::WaveformProvider::refresh()
{
    // Filled before the base's refresh, so its listeners don't read the previous picture.
    module.drawWaveform(index, cycles, samples);
    Vudarar::SampleProvider::refresh();
}

} // namespace Vor::Osc
