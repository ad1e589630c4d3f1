/*
 * Runs a stereo delay over one interleaved ring, with left samples in even slots and right samples
 * in odd ones. Parameter and tempo changes only set targets and raise changeCount; run then
 * crossfades from the current delays and gains to those targets, while filter coefficients and the
 * mode act at once. process cuts the block into pieces, and each piece picks the steady or the
 * crossfading form of run. Filtering sits inside the feedback loop, so each repeat is filtered
 * again. prepare must come first, as process does nothing without a ring.
 */
#include "dsp/effects/delays/Delay.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Ysk::Z5M {

namespace DelayHelpers {

constexpr float kMinMs = 1.0f;
constexpr float kMaxMs = Delay::kMaxSeconds * 1000.0f;
// Keeps the loop gain below 1 at full feedback, so repeats still die away.
constexpr float kFeedbackScale = 0.95f;
constexpr float kRatioFeedbackFrom = 0.05f;
// Ratios from 0.495 up to 0.505 count as exactly centred. The scale stretches the rest to meet
// that zone without a jump: 0.495 * 1.010101 is 0.5.
constexpr float kRatioLow = 0.495f;
constexpr float kRatioHigh = 0.505f;
constexpr float kRatioScale = 1.010101f;
constexpr float kHighCutOffAbove = 0.99f;
constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
// The fade counts as finished just short of 1, so the end doesn't depend on a sum of float steps
// reaching 1 exactly.
constexpr float kCrossfadeDoneAbove = 0.99f;
// Lengths in quarter-note beats, entry for entry in the order of typeSyncList: "16D" is third in
// both, at 0.375. Change the two together.
constexpr float kSyncBeats[Delay::kSyncEntries] = { 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f,
                                                    1.0f,  4.0f / 3.0f, 1.5f, 2.0f, 8.0f / 3.0f, 3.0f,
                                                    4.0f,  5.0f,        6.0f, 7.0f, 8.0f };

const vqParameterInfo* parameterInfoTable()
{
    // The row order gives the parameter indices, so it must follow Delay's enum. The table is
    // static because callers keep pointers into it.
    static const auto table = parameterTable<Delay::kNumParameters>({
        param("Mode").type(Delay::typeModes()).flags(2),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Time").named("Delay").type(Delay::typeSyncList()).byDefault(0.3532f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Ratio").named("L/R Ratio").type(Z5Effect::typeDelayRatio()).help("Balance of left and right delay times").byDefault(0.5f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace DelayHelpers

Delay::vqParameterTypeDelayTime::vqParameterTypeDelayTime()
    : vqParameterTypeSquared("ms", "%.0f", DelayHelpers::kMinMs, DelayHelpers::kMaxMs) {}

void Delay::vqParameterTypeDelayTime::formatValue(char* out, std::size_t capacity, float v) const
{
    // getUnit tests the same limit on the same plain value; if the two differed, a number in
    // seconds could appear with "ms" behind it.
    const float ms = toPlain(v);
    if (ms < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(ms));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(ms * 0.001f));
}

void Delay::vqParameterTypeDelayTime::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, toPlain(v) < kSecondsFrom ? "ms" : "s");
}

float Delay::vqParameterTypeDelayTime::parseValue(const char* text, float current) const
{
    // No text, or text that doesn't start with a number, leaves the value as it was.
    if (text == nullptr)
        return current;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text)
        return current;
    while (*end == ' ')
        ++end;
    // A number without a unit is taken as milliseconds, so "250" and "250 ms" agree, while "1.5 s"
    // becomes 1500.
    const bool seconds = (end[0] == 's' || end[0] == 'S') && std::strncmp(end, "ms", 2) != 0;
    const float ms = std::clamp(static_cast<float>(seconds ? number * 1000.0 : number), min, max);
    // Inverts the squared curve of the type: a quarter of the way from min to max gives 0.5. The
    // clamp above keeps the root's argument from going negative.
    return std::sqrt((ms - min) / (max - min));
}

const Delay::vqParameterTypeDelayTime* Delay::typeTime()
{
    static const vqParameterTypeDelayTime type;
    return &type;
}

const vqParameterTypeString* Delay::typeSyncList()
{
    static const vqParameterTypeString type("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);
    return &type;
}

const vqParameterTypeString* Delay::typeModes()
{
    static const vqParameterTypeString type("Mono|Stereo|Cross", -1);
    return &type;
}

float Delay::syncBeats(int entry)
{
    // Clamping keeps an out-of-range step inside the table.
    return DelayHelpers::kSyncBeats[std::clamp(entry, 0, kSyncEntries - 1)];
}

Delay::Delay(vqDSP_Parent* parent, vqStreamInfo* info)
    : Delay(parent, info, DelayHelpers::parameterInfoTable(), kNumParameters, kMix, nullptr)
{
}

// Derived delays come through here with a longer table and their own Mix index. The envelope may
// be null; otherwise it must stay valid while the delay prepares or processes, as only the pointer
// is kept.
Delay::Delay(vqDSP_Parent* parent, vqStreamInfo* info, const vqParameterInfo* table, int count, int mix,
             EnvelopeSteering* envelope)
    : Z5Effect(parent, info), numParameters(count), mixIndex(mix), steering(envelope)
{
    vqParameterInfo time = table[kTime];
    // The order of the two calls matters: the list type goes in first for kSyncVariant and the
    // free time second for kFreeVariant, which setParameter selects by number.
    descriptors.addVariant(kTime, time);
    time.type = typeTime();
    descriptors.addVariant(kTime, time);
    declareParameters(table, count, count);
    useInstanceDescriptors(descriptors);
}

void Delay::setParameter(int index, float value)
{
    using namespace DelayHelpers;
    // This goes first because applyFeedback and updateTargets read the stored values instead of
    // taking v.
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    // The table's own indices between kMix and its Mix belong to the derived delay.
    const int role = index == mixIndex ? static_cast<int>(kMix) : (index >= kMix ? -1 : index);
    switch (role) {
    case kMode:
        mode = typeModes()->toStep(v);
        applyFeedback();
        break;
    case kSync:
        sync = v >= 0.5f;
        descriptors.select(kTime, sync ? kSyncVariant : kFreeVariant);
        updateTargets();
        // Sent after the variant is selected, so a listener that asks again at once gets the new
        // descriptor.
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        break;
    case kTime:
        updateTargets();
        break;
    case kFeedback:
        applyFeedback();
        break;
    case kRatio:
        applyFeedback();
        updateTargets();
        break;
    case kWidth:
        // Full width gives 0, which leaves the sides alone; zero width gives 0.5, which makes run
        // output the mean of both sides. Halfway gives 0.375.
        widthGain = 0.5f - 0.5f * v * v;
        break;
    case kLowCut:
        lowCutCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        break;
    case kHighCut:
        // Near the top of the knob the coefficient is fixed at 1 instead of being worked out from
        // a frequency, which leaves the high cut open.
        highCutCoefficient = v > kHighCutOffAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
        break;
    case kMix:
        // Both curves stay high in the middle: at 0.5 dry and wet are each 0.75, and at the ends
        // one is 1 and the other 0.
        dry = 1.0f - v * v;
        wet = 2.0f * v - v * v;
        break;
    default:
        break;
    }
    // Counted for every index, including those of a derived delay, so any parameter change makes
    // run start a crossfade.
    ++changeCount;
}

void Delay::applyFeedback()
{
    using namespace DelayHelpers;
    const float v = values[kFeedback];
    const float x = kFeedbackScale * v;
    crossAmount = 0.0f;
    if (mode == kStereo && v > kRatioFeedbackFrom) {
        const float ratio = values[kRatio];
        // The shorter side repeats more often, so it needs a higher gain per repeat to fade over
        // the same time. With feedback 0.5, x is 0.475; at ratio 1 the right delay is half as long
        // and gets the square root, about 0.689.
        const float other = std::exp(std::log(x) * (1.0f - std::fabs(ratio - 0.5f)));
        feedbackL = ratio >= 0.5f ? x : other;
        feedbackR = ratio >= 0.5f ? other : x;
        return;
    }
    feedbackL = feedbackR = x;
    if (mode == kCross)
        crossAmount = 1.0f;
}

void Delay::updateTargets()
{
    using namespace DelayHelpers;
    double t = 0.0;
    const double rate = getRateOrDefault();
    if (sync) {
        const double samplesPerBeat = streamInfo != nullptr ? streamInfo->samplesPerBeat : 0.0;
        // At 120 BPM and 48 kHz a beat is 24000 frames, so "8D" asks for 18000. Without stream
        // info the result is 0, and the later limits raise it to at least one frame.
        t = samplesPerBeat * syncBeats(typeSyncList()->toStep(values[kTime]));
        t = SyncedPeriod::fit(t, 2.0, static_cast<double>(capacity > 0 ? capacity : 2.0 * kMaxSeconds * rate));
    } else {
        t = static_cast<double>(typeTime()->toPlain(values[kTime])) * 0.001 * rate;
    }
    const float r = values[kRatio];
    const float k = r < kRatioLow ? kRatioScale * r : (r >= kRatioHigh ? 1.0f - kRatioScale * (1.0f - r) : 0.5f);
    // The ratio only ever shortens one side: k = 0 gives left 0.5 t and right t, k = 1 the
    // reverse, and k = 0.5 gives both t.
    const double left = k > 0.5f ? t : (k + 0.5) * t;
    const double right = k < 0.5f ? t : (1.5 - k) * t;
    // At least one frame, at most the ring: every read stays a sample already written.
    const double maxFrames = capacity > 0 ? capacity / 2 : kMaxSeconds * rate;
    const auto frames = [maxFrames](double f) {
        return static_cast<std::int32_t>(std::clamp(std::floor(f), 1.0, maxFrames));
    };
    // Delays are counted in ring slots, two per frame. The right one is a slot less, so that
    // subtracting it from the even writeIndex lands on an odd, right-hand slot: 18000 frames give
    // 36000 and 35999.
    targetDelayL = 2 * frames(left);
    targetDelayR = 2 * frames(right) - 1;
}

void Delay::tempoChanged(std::uint32_t, double)
{
    // A free time doesn't depend on tempo, so no crossfade is started for it.
    if (!sync)
        return;
    updateTargets();
    ++changeCount;
}

bool Delay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    writeIndex = 0;
    // Two slots per frame keep the capacity even, which the left and right slots rely on when
    // positions wrap.
    const std::int32_t wanted = 2 * static_cast<std::int32_t>(kMaxSeconds * getRateOrDefault());
    if (wanted != capacity || ring == nullptr) {
        ring.reset(new float[static_cast<std::size_t>(wanted)]);
        capacity = wanted;
    }
    std::fill(ring.get(), ring.get() + capacity, 0.0f);
    tailLength = capacity;
    preparedBlock = streamInfo != nullptr ? streamInfo->blockSize : 0;
    lowStateL = lowStateR = highStateL = highStateR = 0.0f;
    if (steering != nullptr)
        steering->clear();
    // Must follow the ring allocation, because updateTargets limits the delays by capacity, and
    // the filter coefficients depend on the new rate.
    applyStoredValues(numParameters);
    // Current values jump to their targets, so playback starts on the stored settings instead of
    // fading over from old ones.
    nextDelayL = currentDelayL = targetDelayL;
    nextDelayR = currentDelayR = targetDelayR;
    wetNow = wet;
    dryNow = dry;
    feedbackLNow = feedbackL;
    feedbackRNow = feedbackR;
    widthGainNow = widthGain;
    crossfadePosition = 0.0f;
    // Starting from zero fades in whatever is written to the ring after a prepare.
    inputGain = 0.0f;
    // Applying the stored values raised changeCount; clearing both counts keeps the first block
    // from starting a needless crossfade.
    appliedCount = changeCount = 0;
    return true;
}

void Delay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (ring == nullptr)
        return;
    const bool steady = changeCount == appliedCount && crossfadePosition == 0.0f;
    if (silenceTailSkips(flags, numFrames, !steady)) {
        // Sound that returns after skipped silence enters at full gain, so its attack isn't faded.
        inputGain = 1.0f;
        if (steering != nullptr)
            steering->clear();
        return;
    }
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void Delay::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    // Tested again for each piece, because the piece before may have started or finished a
    // crossfade.
    const bool steady = changeCount == appliedCount && crossfadePosition == 0.0f;
    if (steering != nullptr)
        steady ? run<false, true>(in, out, n, offset) : run<true, true>(in, out, n, offset);
    else
        steady ? run<false, false>(in, out, n, offset) : run<true, false>(in, out, n, offset);
}

template <bool Crossfading, bool Steered>
void Delay::run(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace DelayHelpers;
    // The input fade-in and the crossfade move frame by frame, so that they run alike however
    // the stream is cut.
    const auto wrap = [this](std::int32_t position) { return position < 0 ? position + capacity : position; };
    // wrap adds capacity only once, which is enough because no delay exceeds the ring. At the full
    // length the read falls on the write slot, which still holds its oldest sample because reading
    // comes before writing.
    std::int32_t readL = wrap(writeIndex - currentDelayL);
    std::int32_t readR = wrap(writeIndex - currentDelayR);
    std::int32_t nextL = readL, nextR = readR;
    float position = crossfadePosition;
    if (Crossfading) {
        // Position 0 means a new crossfade. Its delays are fixed here, so changes that arrive
        // during the fade leave the read points alone; the counts then differ again and a further
        // fade follows.
        if (position == 0.0f) {
            appliedCount = changeCount;
            nextDelayL = targetDelayL;
            nextDelayR = targetDelayR;
            wetFrom = wetNow;
            dryFrom = dryNow;
            feedbackLFrom = feedbackLNow;
            feedbackRFrom = feedbackRNow;
            widthGainFrom = widthGainNow;
        }
        nextL = wrap(writeIndex - nextDelayL);
        nextR = wrap(writeIndex - nextDelayR);
    }
    // Left delays are even and right ones odd, so they are never equal: the same number of frames
    // on both sides counts as left longer.
    const bool currentRightLonger = currentDelayL <= currentDelayR;
    const bool nextRightLonger = nextDelayL <= nextDelayR;
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    float* buffer = ring.get();
    for (std::int64_t i = 0; i < n; ++i) {
        ModulationFrame::glideFrame(inputGain, 1.0f, rampStep);
        float valueL = buffer[readL];
        float valueR = buffer[readR];
        if (Crossfading) {
            position = ModulationFrame::crossfadeFrame(position, rampStep);
            // Both read points keep moving during the fade and their samples are blended, so a
            // time change gives no pitch slide.
            valueL += (buffer[nextL] - valueL) * position;
            valueR += (buffer[nextR] - valueR) * position;
            wetNow = wetFrom + (wet - wetFrom) * position;
            dryNow = dryFrom + (dry - dryFrom) * position;
            feedbackLNow = feedbackLFrom + (feedbackL - feedbackLFrom) * position;
            // In Mono only the left feedback is used; the right one takes its target at the end.
            if (mode != kMono)
                feedbackRNow = feedbackRFrom + (feedbackR - feedbackRFrom) * position;
            widthGainNow = widthGainFrom + (widthGain - widthGainFrom) * position;
        }
        onePoleStep(highStateL, highCutCoefficient, valueL);
        onePoleStep(lowStateL, lowCutCoefficient, highStateL);
        // Subtracting the low-passed signal leaves what lies above the low cut.
        const float filteredL = highStateL - lowStateL;
        onePoleStep(highStateR, highCutCoefficient, valueR);
        onePoleStep(lowStateR, lowCutCoefficient, highStateR);
        const float filteredR = highStateR - lowStateR;

        const float inL = inLeft[i];
        const float inR = inRight[i];
        float feedbackGain = 1.0f;
        float wetGain = wetNow;
        if (Steered) {
            // The envelope takes in the dry input of this frame before its two gains are read.
            // They scale the repeats and the wet signal, not the dry one.
            steering->follow(inL, inR);
            feedbackGain = steering->feedbackGain();
            wetGain *= steering->mixGain();
        }
        // Width shapes only the output; the feedback below uses the filtered sides before this
        // step.
        const float s = (filteredL - filteredR) * widthGainNow;
        outLeft[i] = (filteredL - s) * wetGain + dryNow * inL;
        outRight[i] = (filteredR + s) * wetGain + dryNow * inR;

        if (mode == kMono) {
            // Mono feeds back the side with the longer delay, so the shorter side acts as an extra
            // tap within each repeat. If a fade changes which side is longer, the two sources are
            // blended.
            float source = currentRightLonger ? filteredR : filteredL;
            if (Crossfading && nextRightLonger != currentRightLonger)
                source += ((nextRightLonger ? filteredR : filteredL) - source) * position;
            // The small offset keeps a decaying loop from sinking into denormal numbers, which are
            // slow to compute on many processors.
            const float w = (source * feedbackLNow * feedbackGain + 0.5f * (inL + inR)) * inputGain + kAntiDenormal;
            buffer[writeIndex] = w;
            buffer[writeIndex + 1] = w;
        } else {
            const float fL = filteredL * feedbackLNow * feedbackGain + kAntiDenormal + inL;
            const float fR = filteredR * feedbackRNow * feedbackGain + kAntiDenormal + inR;
            // With crossAmount 1 the two slots swap, input included: fL - (fL - fR) is fR, and fR
            // + (fL - fR) is fL. At 0 each side stays in its own slot.
            const float c = (fL - fR) * crossAmount;
            buffer[writeIndex] = (fL - c) * inputGain;
            buffer[writeIndex + 1] = (fR + c) * inputGain;
        }
        const auto advance = [this](std::int32_t& p) {
            p += 2;
            // One subtraction is enough, as a step is two slots and the position was inside the
            // ring.
            if (p >= capacity)
                p -= capacity;
        };
        advance(writeIndex);
        advance(readL);
        advance(readR);
        if (Crossfading) {
            advance(nextL);
            advance(nextR);
        }
    }
    if (!Crossfading)
        return;
    // The loop leaves the right feedback alone in Mono, so it's set here, ready for a change to
    // another mode.
    if (mode == kMono)
        feedbackRNow = feedbackR;
    crossfadePosition = position;
    if (position > kCrossfadeDoneAbove) {
        wetNow = wet;
        dryNow = dry;
        feedbackLNow = feedbackL;
        feedbackRNow = feedbackR;
        widthGainNow = widthGain;
        // The next read points become the current ones, so the steady form of run carries on from
        // the same samples. Resetting the position to 0 marks the fade as over.
        currentDelayL = nextDelayL;
        currentDelayR = nextDelayR;
        crossfadePosition = 0.0f;
    }
}

} // namespace Ysk::Z5M
