/*
 * Lowers the sample rate of stereo audio by capturing an input sample once per period and holding
 * it until the next capture. A voice keeps a countdown in frames; each time it falls below 0 a
 * sample is captured and one period is added. The period comes from a base frequency, a
 * transposition ratio, a source factor and, if enabled, the channel's pitch bend. Setters only
 * store values and raise flags, and updateClock turns them into a period before a block is
 * rendered. While the effect sleeps, advanceSilent moves the same countdown without audio, so
 * captures keep their place in time.
 */
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/VorNoteNames.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace Vor {

namespace {

// Entry i is 2 to the power of the number in kSrcTexts[i], so "-3" stands for 0.125; the two
// arrays must keep the same order and length.
constexpr float kSrcFactors[] = { 1.0f, 0.5f, 0.25f, 0.125f };
constexpr const char* kSrcTexts[] = { "0", "-1", "-2", "-3" };
namespace SampleAndHoldEffectHelpers {
// Added before a cast to int, which cuts off the fraction, to round to the nearest step.
constexpr float kRounding = 0.5f;
} // namespace SampleAndHoldEffectHelpers
constexpr float kPitchBendCentre = 0.5f;
// Below this many steps a countdown's last place is no coarser than one step (2^24).
constexpr float kExactCountdownSpan = 16777216.0f;

// These four keys name the fields in stored states; with a key renamed, states written earlier no
// longer match it.
constexpr const char* kOversampleKey = "oversample";
constexpr const char* kFollowNotesPitchKey = "followNotesPitch";
constexpr const char* kFollowPitchBendKey = "followPitchBend";
constexpr const char* kUseGlobalTuningScaleKey = "useGlobalTuningScale";

} // namespace

int SampleAndHoldEffect::srcIndexOf(float value)
{
    const float scaled = kSrcSteps * value + SampleAndHoldEffectHelpers::kRounding;
    // Written as a negation so that NaN, as well as negative and small values, gives index 0.
    if (!(scaled >= 1.0f))
        return 0;
    // The result indexes kSrcFactors, so kSrcSteps must not exceed 3, its last index.
    return std::min(static_cast<int>(scaled), static_cast<int>(kSrcSteps));
}

float SampleAndHoldEffect::srcFactorOf(float value) { return kSrcFactors[srcIndexOf(value)]; }

int SampleAndHoldEffect::coarseOf(float value)
{
    // The upper bound keeps the half added for rounding, so value 1 still truncates to
    // kSemitoneSpan; the lower one turns values below the range into the lowest semitone.
    const float scaled = std::clamp(kSemitoneSpan * value + SampleAndHoldEffectHelpers::kRounding, 0.0f, kSemitoneSpan + SampleAndHoldEffectHelpers::kRounding);
    return static_cast<int>(scaled) - kSemitoneOffset;
}

SampleAndHoldEffect::SampleAndHoldEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), holdSettings(std::make_unique<SampleAndHoldSettings>())
{
    settings = holdSettings.get();
    resizeParameters(kNumParameters);
}

// holdSettings is destroyed before the base class destructor runs, so the base's pointer to it
// must not outlive this line.
SampleAndHoldEffect::~SampleAndHoldEffect() { settings = nullptr; }

const VorParameterTable& SampleAndHoldEffect::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Src").choices(kSrcTexts, &SampleAndHoldEffect::srcIndexOf),
        row("Base").byDefault(0.5f).shownBy(&Table::member<SampleAndHoldEffect, &SampleAndHoldEffect::baseText>),
        row("Coarse").byDefault(0.5f).shownAs(&SampleAndHoldEffect::coarseText),
        row("Fine").byDefault(0.5f).shownAs(&SampleAndHoldEffect::fineText),
        row("Shift").byDefault(0.5f).shownAs(&SampleAndHoldEffect::shiftText),
    };
    static_assert(std::size(kRows) == kNumParameters - kSrc, "a row per parameter after the base's");
    static constexpr Table kTable(kSrc, kRows);
    return kTable;
}

std::string SampleAndHoldEffect::baseText(int, float value)
{
    // The text names the nearest note, though the voice takes kHighestNote * value unrounded and
    // may sit between two notes. The upper clamp is needed because value 1 plus the rounding would
    // lie half a note above the highest.
    const float note = std::clamp(kHighestNote * value + SampleAndHoldEffectHelpers::kRounding, 0.0f, kHighestNote);
    return VorNoteNames::getNoteName(getProject(), static_cast<std::uint8_t>(note));
}

std::string SampleAndHoldEffect::coarseText(float value) { return fmt::format("{}", coarseOf(value)); }

std::string SampleAndHoldEffect::fineText(float value)
{
    return fmt::format("{}", static_cast<int>(std::lround(kCentsPerUnit * value)) - kCentsOffset);
}

std::string SampleAndHoldEffect::shiftText(float value) { return fmt::format("{:.6f}", shiftOf(value)); }

bool SampleAndHoldEffect::isParameterBipolar(int index)
{
    return index == kCoarse || index == kFine || index == kShift || VorEffect::isParameterBipolar(index);
}

std::unique_ptr<Vudarar::IVoiceManager> SampleAndHoldEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

// A voice may go on holding a loud sample after its input falls silent, so the hold time follows
// the voice with the longest tail; with no active voice it is 0.
std::int64_t SampleAndHoldEffect::getSilenceHoldFrames()
{
    std::int64_t longest = 0;
    forEachActiveVoice([&longest](VorVoice* voice) {
        longest = std::max(longest, static_cast<Voice*>(voice)->getTailFrames());
    });
    return longest;
}

void SampleAndHoldEffect::advanceAsleep(int start, int length)
{
    (void)start;
    // Moves every active voice's countdown as rendering would have done, so waking does not shift
    // the rhythm of the captures.
    forEachActiveVoice([length](VorVoice* voice) { static_cast<Voice*>(voice)->advanceSilent(length); });
}

const VorPluginInfo* SampleAndHoldEffect::getPluginInfo() { return builtInRecord<SampleAndHoldEffect>(); }

void SampleAndHoldEffect::pitchBend(int channel, float value)
{
    const int at = clampChannel(channel);
    IVorInstrument* instrument = getOwnerInstrument();
    const bool up = value > kPitchBendCentre;
    std::int32_t range = IVorInstrument::kNeutralBendRange;
    if (instrument != nullptr)
        range = up ? instrument->getBendUp() : instrument->getBendDown();
    // Converts 0 … 1 to semitones, with separate ranges for up and down: 0.75 with an upward range
    // of 2 gives 0.5 * 2 = 1 semitone, and 0.5 gives none.
    bend[at] = (2.0f * value - 1.0f) * static_cast<float>(range);
    // 0 marks the ratio as not computed; a power of two is positive at any ordinary bend, so the
    // mark does not clash with a real ratio.
    bendRatio[at] = 0.0f;
    VorEffect::pitchBend(channel, value);
}

void SampleAndHoldEffect::processControlRate()
{
    // With an owner layer its bend, already in semitones, replaces whatever pitchBend stored. The
    // cached ratio is dropped only on a change, so a steady bend does not cost a new exp2 each
    // time.
    if (IVorLayer* layer = getOwnerLayer()) {
        for (int channel = 0; channel < kChannels; ++channel) {
            const float semitones = layer->getPitchBend(channel);
            if (semitones != bend[channel]) {
                bend[channel] = semitones;
                bendRatio[channel] = 0.0f;
            }
        }
    }
    VorEffect::processControlRate();
}

float SampleAndHoldEffect::getPitchBendRatio(int channel)
{
    const int at = clampChannel(channel);
    // Computed at the first request after a change and then kept; a bend of one octave upwards
    // gives 2, which halves the period.
    if (bendRatio[at] == 0.0f)
        bendRatio[at] = std::exp2(bend[at] / kSemitonesPerOctave);
    return bendRatio[at];
}

// Relaxed order is enough for these four flags: each is read by itself and announces no other
// data.
bool SampleAndHoldEffect::isOversampled() const { return holdSettings->oversample.load(std::memory_order_relaxed); }

bool SampleAndHoldEffect::followsNotesPitch() const
{
    return holdSettings->followNotesPitch.load(std::memory_order_relaxed);
}

bool SampleAndHoldEffect::followsPitchBend() const
{
    return holdSettings->followPitchBend.load(std::memory_order_relaxed);
}

bool SampleAndHoldEffect::usesGlobalTuningScale() const
{
    return holdSettings->useGlobalTuningScale.load(std::memory_order_relaxed);
}

// ---- Settings

namespace {

using SampleAndHoldTable = Vudarar::SettingsTable<SampleAndHoldEffect::SampleAndHoldSettings>;

const SampleAndHoldTable& sampleAndHoldTable()
{
    using S = SampleAndHoldEffect::SampleAndHoldSettings;
    using namespace Vudarar;
    static const SampleAndHoldTable table = {
        SampleAndHoldTable::flag(kOversampleKey, &S::oversample, false),
        SampleAndHoldTable::flag(kFollowNotesPitchKey, &S::followNotesPitch, false),
        SampleAndHoldTable::flag(kFollowPitchBendKey, &S::followPitchBend, false),
        SampleAndHoldTable::flag(kUseGlobalTuningScaleKey, &S::useGlobalTuningScale, false),
    };
    return table;
}

} // namespace

void SampleAndHoldEffect::SampleAndHoldSettings::getState(picojson::value& value) { sampleAndHoldTable().write(*this, value); }

bool SampleAndHoldEffect::SampleAndHoldSettings::setState(const picojson::value& value)
{
    // A flag the read does not set falls back to false instead of keeping its previous value.
    resetToDefaults();
    sampleAndHoldTable().read(*this, value);
    return true;
}

void SampleAndHoldEffect::SampleAndHoldSettings::resetToDefaults() { sampleAndHoldTable().reset(*this); }

// ---- Voice

const Vudarar::TuningScale& SampleAndHoldEffect::Voice::scale() const
{
    // Affects the notes looked up from now on; a baseFrequency already stored is not converted.
    return hold().usesGlobalTuningScale() ? getTuningScale() : Vudarar::TuningScale::getDefault();
}

void SampleAndHoldEffect::Voice::setParameter(int index, float value)
{
    // Nothing is recomputed here: several changes before a block cost one updateRatio and one
    // updatePeriod in updateClock.
    switch (index) {
    case kSrc:
        srcFactor = srcFactorOf(value);
        rateChanged = true;
        break;
    case kBase:
        // While the voice follows notes, baseFrequency belongs to followNote and a move of "Base"
        // must not overwrite it.
        if (!hold().followsNotesPitch()) {
            baseFrequency = scale().getNoteFrequency(kHighestNote * value);
            rateChanged = true;
        }
        break;
    case kCoarse:
        coarse = static_cast<float>(coarseOf(value));
        ratioChanged = true;
        break;
    case kFine:
        fine = fineOf(value);
        ratioChanged = true;
        break;
    case kShift:
        shift = shiftOf(value);
        ratioChanged = true;
        break;
    default:
        break;
    }
}

void SampleAndHoldEffect::Voice::followNote(int playedNote)
{
    // The permanent voice of a global level plays no note of its own.
    if (!hold().followsNotesPitch() || playedNote > static_cast<int>(kHighestNote))
        return;
    baseFrequency = scale().getNoteFrequency(static_cast<float>(playedNote));
    rateChanged = true;
}

// The base handles the note first; followNote then only stores the frequency, which reaches the
// period at the next updateClock or recomputeAtStart.
void SampleAndHoldEffect::Voice::noteOn(int channel, int playedNote, int playedVelocity)
{
    VorPlugin::VorVoice::noteOn(channel, playedNote, playedVelocity);
    followNote(playedNote);
}

void SampleAndHoldEffect::Voice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity)
{
    VorPlugin::VorVoice::setNoteAndVelocity(newNote, newVelocity);
    followNote(newNote);
}

// The countdown is not reset, so the wet signal stays at 0 until it next falls below 0.
void SampleAndHoldEffect::Voice::clear()
{
    stageA.reset();
    stageB.reset();
    heldVector = Vudarar::Dsp::Float4 {};
    heldLeft = heldRight = 0.0f;
}

void SampleAndHoldEffect::Voice::updateRatio()
{
    ratio = std::exp2((coarse + fine + shift) / kSemitonesPerOctave);
    // The period divides by the ratio, so a new ratio has to bring a new period with it.
    rateChanged = true;
    ratioChanged = false;
}

void SampleAndHoldEffect::Voice::updatePeriod(float bendRatio)
{
    // The period is in input frames and need not be whole: 48000 Hz with a base of 440 Hz and all
    // factors at 1 gives 109.09, and a srcFactor of 0.5 doubles it to 218.18.
    const float next = hold().getSampleRate() / (bendRatio * baseFrequency * ratio * srcFactor);
    // A zero or invalid frequency gives infinity or NaN; the last usable period then stays in
    // force, as one such value would spoil the countdown for good.
    if (std::isfinite(next) && next > 0.0f)
        period = next;
}

void SampleAndHoldEffect::Voice::recomputeAtStart()
{
    if (ratioChanged)
        updateRatio();
    // Unlike updateClock this does not look at rateChanged, so a starting voice gets a period from
    // its current values in any case.
    updatePeriod(hold().followsPitchBend() ? hold().getPitchBendRatio(getChannel()) : 1.0f);
    rateChanged = false;
    heldLeft = heldRight = 0.0f;
    heldVector = Vudarar::Dsp::Float4 {};
}

void SampleAndHoldEffect::Voice::refreshDerivedValues()
{
    // Resets the two stages as well, which trigger leaves as they are.
    clear();
    recomputeAtStart();
}

void SampleAndHoldEffect::Voice::trigger() { recomputeAtStart(); }

void SampleAndHoldEffect::Voice::updateClock()
{
    // Comes first because updateRatio raises rateChanged, which is tested below.
    if (ratioChanged)
        updateRatio();
    // A bend change does not raise rateChanged, so the period is computed at each call while the
    // bend is followed.
    if (hold().followsPitchBend())
        updatePeriod(hold().getPitchBendRatio(getChannel()));
    else if (rateChanged)
        updatePeriod(1.0f);
    rateChanged = false;
}

void SampleAndHoldEffect::Voice::advanceSilent(int frames)
{
    // Same order as in render: the new period is in place before the countdown moves.
    updateClock();
    const bool oversampled = hold().isOversampled();
    const int steps = oversampled ? kSubSteps : 1;
    const float stepSize = oversampled ? kSubStep : 1.0f;
    // The step is a power of two: while the countdown holds whole steps and its last place is no
    // coarser than a step, each step takes one off exactly, so a run of them is taken at once.
    const float exactBelow = stepSize * kExactCountdownSpan;
    // Widened before the multiplication so that it cannot overflow an int; a negative frame count
    // counts as 0.
    std::int64_t left = static_cast<std::int64_t>(std::max(frames, 0)) * steps;
    while (left > 0) {
        if (countdown >= stepSize && countdown < exactBelow) {
            // At least one step fits here, so the loop always advances. With steps of 1, a
            // countdown of 2.5 and 10 frames left, 2 are taken at once and 0.5 remains; the single
            // step below then gives -0.5 and adds the period.
            const auto whole = std::min(left, static_cast<std::int64_t>(std::floor(countdown / stepSize)));
            countdown -= static_cast<float>(whole) * stepSize;
            left -= whole;
            continue;
        }
        // Must match the countdown arithmetic of the render loops, including the test for below 0
        // and not for 0, or sleeping and rendering drift apart.
        countdown -= stepSize;
        if (countdown < 0.0f) {
            countdown += period;
            if (countdown < 0.0f)
                countdown = 0.0f;
        }
        --left;
    }
}

std::int64_t SampleAndHoldEffect::Voice::getTailFrames() const
{
    // The countdown can exceed the period when the period has just been shortened, and the old
    // sample is held until it runs out.
    const float periodFrames = std::ceil(std::max(period, countdown));
    // The negated test also sends NaN this way, so the cast below sees only numbers under the
    // limit.
    if (!(periodFrames < kLongestTailFrames))
        return EffectSilenceSleep::kNeverSleeps;
    return static_cast<std::int64_t>(periodFrames) + kStageTailFrames;
}

bool SampleAndHoldEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Read once per call, so the mix is constant within the block.
    const float w = getModulationValue(kDryWetParameter);
    updateClock();
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    if (hold().isOversampled())
        renderOversampled(inLeft, inRight, outLeft, outRight, length, w);
    else
        renderPlain(inLeft, inRight, outLeft, outRight, length, w);
    return true;
}

void SampleAndHoldEffect::Voice::renderPlain(const float* inLeft, const float* inRight, float* outLeft,
                                             float* outRight, int length, float w)
{
    for (int i = 0; i < length; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        // Adding the period instead of restarting from it carries the fraction over. With period
        // 2.5 and countdown 0, frame 0 leaves 1.5 and captures, frame 2 leaves 2.0 and captures,
        // and frame 5 is the next: gaps of 2 and 3 frames average 2.5.
        countdown -= 1.0f;
        if (countdown < 0.0f) {
            countdown += period;
            // A period shorter than a sample must not leave a debt of captures behind.
            if (countdown < 0.0f)
                countdown = 0.0f;
            heldLeft = left;
            heldRight = right;
        }
        // Runs after the capture, so a captured frame passes its own input; w = 0 returns the dry
        // sample.
        outLeft[i] = left + (heldLeft - left) * w;
        outRight[i] = right + (heldRight - right) * w;
    }
}

// Runs the clock several times per frame, so that a change of the held value can fall between two
// frames, then reduces the sub-steps to one output. It shares the countdown with renderPlain but
// holds its sample in heldVector.
void SampleAndHoldEffect::Voice::renderOversampled(const float* inLeft, const float* inRight, float* outLeft,
                                                   float* outRight, int length, float w)
{
    using Vudarar::Dsp::Float4;
    for (int i = 0; i < length; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        // Left and right travel in lanes 0 and 1. The sub-steps of a frame all capture this same
        // input; only the moment of the capture is finer.
        const Float4 in { left, right, 0.0f, 0.0f };
        Float4 q[kSubSteps];
        for (Float4& sub : q) {
            countdown -= kSubStep;
            if (countdown < 0.0f) {
                countdown += period;
                if (countdown < 0.0f)
                    countdown = 0.0f;
                heldVector = in;
            }
            sub = heldVector;
        }
        // Four values become two, then one. The stages keep state from call to call, so the pairs
        // must go in by time; the fixed indices tie this to a kSubSteps of 4.
        const Float4 y1 = stageA.process(q[0], q[1]);
        const Float4 y2 = stageA.process(q[2], q[3]);
        const Float4 y = stageB.process(y1, y2);
        outLeft[i] = left + (y[0] - left) * w;
        outRight[i] = right + (y[1] - right) * w;
    }
}

} // namespace Vor
