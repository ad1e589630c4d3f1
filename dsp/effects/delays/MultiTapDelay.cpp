#include "dsp/effects/delays/MultiTapDelay.h"

#include "dsp/base/ValueText.h"
#include "dsp/blocks/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Ysk::Z5M {

namespace {

constexpr float kMinDelayValue = 0.01f;
constexpr float kLoopGain = 0.99f;
constexpr float kWetScale = 0.6675f;
constexpr float kPanBump = 0.82843f; // lifts a centred tap to 0.707 per side
constexpr float kHighCutOffAbove = 0.99f;
constexpr float kAntiDenormal = ModulationFrame::kDenormalOffset;
constexpr float kFadeDoneAbove = 0.99f;
constexpr float kSyncedMaximum = 16.0f;

constexpr float kDivisionBeats[] = { 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f,
                                     2.0f,  8.0f / 3.0f, 3.0f,   4.0f, 5.0f,        6.0f,  7.0f, 8.0f };

constexpr MultiTapDelay::TapPreset kPresets[MultiTapDelay::kNumPresets] = {
    { { 1, 0.25f, 1, 0.5f, 1, 0.375f, 1, 0.5f, 1, 0.625f, 1, 0, 1, 0.75f, 1, 1, 1, 1, 1, 0.5f } },
    { { 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.5f, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.667f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.333f, 1, 0, 1, 0.667f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.75f, 1, 0.3f, 1, 0.875f, 1, 0.7f, 1, 1, 1, 1 } },
    { { 1, 0.313f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.666f, 1, 0.3f, 1, 0.813f, 0.7f, 0.7f, 1, 1, 1, 1 } },
    { { 1, 0.25f, 1, 0, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 1, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 1, 0.375f, 0.7f, 0.7f, 1, 0.5f, 0.7f, 0.3f, 1, 1, 1, 0.5f } },
    { { 1, 0.125f, 0.7f, 1, 1, 0.25f, 0.7f, 1, 1, 0.375f, 1, 0.5f, 1, 0.75f, 0.7f, 1, 1, 1, 0.7f, 0 } },
    { { 1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0.7f, 1, 0.625f, 0.7f, 0.5f, 1, 0.875f, 1, 0.3f, 1, 1, 1, 1 } },
    { { 1, 0.438f, 0.7f, 0.5f, 1, 0.6f, 1, 0.7f, 1, 0.775f, 1, 0, 1, 0.888f, 0.7f, 1, 1, 1, 1, 0.2f } },
    { { 1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 1, 1, 0.5f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 1, 1, 0.75f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.313f, 1, 1, 1, 0.813f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
};

const vqParameterTypeString* typeFrom()
{
    static const vqParameterTypeString type("Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
    return &type;
}

const vqParameterTypeString* typeTo()
{
    static const vqParameterTypeString type("Input|Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
    return &type;
}

const vqParameterTypeString* typePresets()
{
    static const vqParameterTypeString type("Init|One Tap|Ping Pong|Shuffle|L-C-R|Four Taps|Four-And Pan|Four Swing "
                                            "Pan|Four Autopan|Five Fade|Checkin' It Out|House Pattern|Gallop "
                                            "Cloud|Three Fast|Three Slow|Three Early|Three Swung",
                                            -1);
    return &type;
}

const vqParameterTypeExp* typeLowCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 1000.0f);
    return &type;
}

const vqParameterTypePan* typePan()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

#define MULTITAP_TAP_ROWS(n, index, delay, pan)                                                                    \
    { "Tap" #n, "Tap " #n, Z5Effect::typeOnOff(), nullptr, index, 0, 1.0f, 0 },                                    \
        { "Tap" #n "Delay", "Tap " #n " Delay", Z5Effect::typePercent(), nullptr, index + 1, 0, delay, 0 },         \
        { "Tap" #n "Level", "Tap " #n " Level", Z5Effect::typeLevel(), nullptr, index + 2, 0, 1.0f, 0 },            \
        { "Tap" #n "Pan", "Tap " #n " Pan", typePan(), nullptr, index + 3, 0, pan, 0 }

const vqParameterInfo* multiTapTable()
{
    static const vqParameterInfo table[MultiTapDelay::kNumParameters] = {
        { "Sync", "Sync", Z5Effect::typeOnOff(), nullptr, 0, 0, 1.0f, 0 },
        { "Delay", "Delay", MultiTapDelay::typeDivisions(), nullptr, 1, 0, 0.5f, 0 },
        { "Feedback", "Feedback", Z5Effect::typePercent(), nullptr, 2, 0, 0.5f, 0 },
        { "From", "From", typeFrom(), nullptr, 3, 0, 1.0f, 0 },
        { "To", "To", typeTo(), nullptr, 4, 0, 0.0f, 0 },
        { "LowCut", "Low Cut", typeLowCut(), nullptr, 5, 0, 0.0f, 0 },
        { "HighCut", "High Cut", Z5Effect::typeHighFreq(), nullptr, 6, 0, 1.0f, 0 },
        { "Mix", "Mix", Z5Effect::typePercent(), nullptr, 7, 0, 0.25f, 0 },
        MULTITAP_TAP_ROWS(1, 8, 0.25f, 0.5f),
        MULTITAP_TAP_ROWS(2, 12, 0.375f, 0.5f),
        MULTITAP_TAP_ROWS(3, 16, 0.625f, 0.0f),
        MULTITAP_TAP_ROWS(4, 20, 0.75f, 1.0f),
        MULTITAP_TAP_ROWS(5, 24, 1.0f, 0.5f),
        { "Preset", "Preset", typePresets(), nullptr, 28, 0, 0.0f, 0 },
    };
    return table;
}

#undef MULTITAP_TAP_ROWS

constexpr int kSyncedVariant = 0;
constexpr int kFreeVariant = 1;

} // namespace

MultiTapDelay::vqParameterTypeDelay::vqParameterTypeDelay(float maximum, bool synced, bool squared)
    : vqParameterTypeFloat(nullptr, nullptr, 0.0f, maximum), synced(synced), squared(squared)
{
}

float MultiTapDelay::vqParameterTypeDelay::toPlain(float v) const
{
    return synced || !squared ? v * max : v * v * max;
}

void MultiTapDelay::vqParameterTypeDelay::formatValue(char* out, std::size_t capacity, float v) const
{
    const float t = toPlain(v);
    if (synced)
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
    else if (t < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(t * 1000.0f));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
}

void MultiTapDelay::vqParameterTypeDelay::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, synced ? "/16th" : (toPlain(v) < kSecondsFrom ? " ms" : " s"));
}

float MultiTapDelay::vqParameterTypeDelay::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text || !std::isfinite(number))
        return current;
    if (number < 0.0)
        number = 0.0;
    if (number > max)
        number *= 0.001;
    const float share = static_cast<float>(std::min(number, static_cast<double>(max))) / max;
    return squared && !synced ? std::sqrt(share) : share;
}

const MultiTapDelay::vqParameterTypeDelay* MultiTapDelay::typeFreeDelay()
{
    static const vqParameterTypeDelay type(kMaxSeconds, false, true);
    return &type;
}

const MultiTapDelay::vqParameterTypeDelay* MultiTapDelay::typeSyncedDelay()
{
    static const vqParameterTypeDelay type(kSyncedMaximum, true, true);
    return &type;
}

const vqParameterTypeString* MultiTapDelay::typeDivisions()
{
    static const vqParameterTypeString type(
        "1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|1/1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);
    return &type;
}

float MultiTapDelay::divisionBeats(int step)
{
    return kDivisionBeats[std::clamp(step, 0, static_cast<int>(std::size(kDivisionBeats)) - 1)];
}

const MultiTapDelay::TapPreset& MultiTapDelay::preset(int step)
{
    return kPresets[std::clamp(step, 0, kNumPresets - 1)];
}

MultiTapDelay::MultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool percentTapDelays)
    : Z5Effect(parent, info), percentTapDelays(percentTapDelays)
{
    const vqParameterInfo* table = multiTapTable();
    vqParameterInfo delay = table[kDelay];
    descriptors.addVariant(kDelay, delay);
    delay.type = typeFreeDelay();
    descriptors.addVariant(kDelay, delay);
    if (!percentTapDelays) {
        for (int tap = 0; tap < kNumTaps; ++tap) {
            vqParameterInfo tapDelay = table[tapIndex(tap, kTapDelay)];
            tapDelay.type = typeSyncedDelay();
            descriptors.addVariant(tapIndex(tap, kTapDelay), tapDelay);
            tapDelay.type = typeFreeDelay();
            descriptors.addVariant(tapIndex(tap, kTapDelay), tapDelay);
        }
    }
    declareParameters(table, kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

bool MultiTapDelay::isParameterInfoDynamic(int index)
{
    return index == kDelay
        || (index >= kFirstTap && index < kPreset && (index - kFirstTap) % kTapFields == kTapDelay);
}

void* MultiTapDelay::getData(std::uint32_t id, std::int64_t* size)
{
    void* answer = nullptr;
    std::int64_t bytes = 0;
    if (id == kPresetDataId) {
        answer = const_cast<TapPreset*>(&preset(typePresets()->toStep(values[kPreset])));
        bytes = static_cast<std::int64_t>(sizeof(TapPreset));
    } else if ((id == kLoopDataId && fromTarget > toTarget) || (id == kFitsDataId && fits)) {
        answer = &dataAnswer;
        bytes = static_cast<std::int64_t>(sizeof(dataAnswer));
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

void MultiTapDelay::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    values[index] = value;
    const float v = value;
    const float rate = getRateOrDefault();
    settled = false;
    if (index == kSync) {
        sync = typeOnOff()->toStep(v) != 0;
        setParameter(kDelay, values[kDelay]);
        const int variant = sync ? kSyncedVariant : kFreeVariant;
        const bool changed = descriptors.selected(kDelay) != variant;
        descriptors.select(kDelay, variant);
        for (int tap = 0; tap < kNumTaps; ++tap)
            descriptors.select(tapIndex(tap, kTapDelay), variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kDelay, nullptr, 0, 0.0f);
    } else if (index == kDelay) {
        updateMasterTime();
    } else if (index == kFeedback) {
        feedbackTarget = kLoopGain * v;
    } else if (index == kFrom) {
        const int k = typeFrom()->toStep(values[kFrom]);
        fromTarget = static_cast<std::int64_t>(masterTime * values[tapIndex(k, kTapDelay)] + 1.0f);
    } else if (index == kTo) {
        const int k = typeTo()->toStep(values[kTo]);
        toTarget = k == 0 ? 0 : static_cast<std::int64_t>(masterTime * values[tapIndex(k - 1, kTapDelay)]);
    } else if (index == kLowCut) {
        lowCutCoef = onePoleCoefficient(typeLowCut()->toPlain(v) / rate);
    } else if (index == kHighCut) {
        highCutCoef = v > kHighCutOffAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
    } else if (index == kMix) {
        dryTarget = 1.0f - v * v;
        wetFactor = kWetScale * (2.0f * v - v * v);
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTap(tap);
    } else if (index >= kFirstTap && index < kPreset) {
        if ((index - kFirstTap) % kTapFields == kTapDelay) {
            setParameter(kFrom, values[kFrom]);
            setParameter(kTo, values[kTo]);
        }
        applyTap((index - kFirstTap) / kTapFields);
    }
    Z5Effect::setParameter(index, value);
}

void MultiTapDelay::applyTap(int index)
{
    Tap& tap = taps[index];
    const float level = values[tapIndex(index, kTapLevel)];
    const float gain = values[tapIndex(index, kTapOn)] >= 0.5f ? wetFactor * level * level : 0.0f;
    const float p = values[tapIndex(index, kTapPan)];
    const float f = kPanBump * (p - p * p);
    tap.targetLeft = (1.0f - p + f) * gain;
    tap.targetRight = (p + f) * gain;
    tap.pendingDelay = std::floor(values[tapIndex(index, kTapDelay)] * masterTime);
}

void MultiTapDelay::updateMasterTime()
{
    const float v = std::max(kMinDelayValue, values[kDelay]);
    const double rate = getRateOrDefault();
    const double limit = kMaxSeconds * rate;
    fits = true;
    if (!sync) {
        masterTime = static_cast<float>(kMaxSeconds * v * v * rate);
    } else {
        const float samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
        const double wanted = static_cast<double>(samplesPerBeat) * divisionBeats(typeDivisions()->toStep(v));
        const double fitted = SyncedPeriod::fit(wanted, 1.0, limit);
        fits = fitted == wanted;
        masterTime = static_cast<float>(fitted);
    }
    for (int tap = 0; tap < kNumTaps; ++tap)
        setParameter(tapIndex(tap, kTapDelay), values[tapIndex(tap, kTapDelay)]);
}

void MultiTapDelay::tempoChanged(std::uint32_t, double)
{
    if (sync)
        setParameter(kDelay, values[kDelay]);
}

bool MultiTapDelay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    step = rampStep;
    if (info != nullptr && sampleRate > 0.0f) {
        const std::int64_t length = static_cast<std::int64_t>(kMaxSeconds * sampleRate) + std::max(info->blockSize, 1);
        if (loopLine == nullptr || length != lineSize) {
            loopLine.reset(new float[static_cast<std::size_t>(length)]);
            cleanLine.reset(new float[static_cast<std::size_t>(length)]);
            lineSize = length;
        }
        lineLength = lineSize;
        std::fill(loopLine.get(), loopLine.get() + lineSize, 0.0f);
        std::fill(cleanLine.get(), cleanLine.get() + lineSize, 0.0f);
        writePosition = 0;
        tailLength = lineLength;
        preparedBlock = info->blockSize;
    }
    inputLow = inputHigh = loopLow = loopHigh = 0.0f;
    for (int i = 0; i < kNumVisible; ++i)
        setParameter(i, values[i]);
    settle();
    writeGain = 0.0f;
    settled = false;
    return true;
}

void MultiTapDelay::settle()
{
    crossfadePosition = 0.0f;
    fromOld = fromNew = fromTarget;
    toOld = toNew = toTarget;
    feedback = feedbackTarget;
    dry = dryTarget;
    writeGain = 1.0f;
    for (Tap& tap : taps) {
        if (tap.pendingDelay >= 0.0f) {
            tap.delay = tap.nextDelay = tap.pendingDelay;
            tap.pendingDelay = -1.0f;
        }
        tap.fadePosition = 0.0f;
        tap.fadeStep = step;
        tap.gainLeft = tap.nextLeft = tap.targetLeft;
        tap.gainRight = tap.nextRight = tap.targetRight;
    }
}

void MultiTapDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (loopLine == nullptr || numFrames <= 0)
        return;
    const bool silentInput = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    if (!silentInput || tailCounter > 0) {
        tailCounter = silentInput ? tailCounter - numFrames : tailLength;
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        settled = false;
    } else {
        // Silent: what changed meanwhile applies at once, without crossfades.
        *flags |= ProcessFlags::kOutputSilent;
        if (!settled) {
            settle();
            settled = true;
        }
        return;
    }
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    if (ModulationFrame::stillRinging(flags, out, numFrames, offset))
        tailCounter = tailLength;
}

void MultiTapDelay::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    const float feedbackInc = ModulationFrame::rampStep(feedback, feedbackTarget, step);
    const float dryInc = ModulationFrame::rampStep(dry, dryTarget, step);
    const float writeInc = ModulationFrame::rampStep(writeGain, 1.0f, step);

    const bool changing = fromOld != fromTarget || toOld != toTarget || crossfadePosition != 0.0f;
    float s = 0.0f;
    if (changing) {
        if (crossfadePosition == 0.0f) {
            fromNew = fromTarget;
            toNew = toTarget;
        }
        s = ModulationFrame::crossfadeStep(crossfadePosition, step, n);
    }
    const auto clampDelay = [this](std::int64_t d) { return std::clamp<std::int64_t>(d, 0, lineLength - 1); };
    std::int64_t w = writePosition;
    const std::int64_t startWrite = w;
    std::int64_t fromOldRead = wrap(w + clampDelay(fromOld));
    std::int64_t toOldPoint = wrap(w + clampDelay(toOld));
    std::int64_t fromNewRead = wrap(w + clampDelay(fromNew));
    std::int64_t toNewPoint = wrap(w + clampDelay(toNew));
    const auto down = [this](std::int64_t& p) { p = p == 0 ? lineLength - 1 : p - 1; };
    float* loop = loopLine.get();
    float* clean = cleanLine.get();
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    float position = crossfadePosition;
    for (std::int64_t i = 0; i < n; ++i) {
        if (changing)
            position += s;
        dry += dryInc;
        const float xL = inLeft[i];
        const float xR = inRight[i];
        outLeft[i] = dry * xL;
        outRight[i] = dry * xR;
        const float x = xL + xR + kAntiDenormal;
        inputHigh += (x - inputHigh) * highCutCoef;
        const float y = inputHigh - inputLow;
        inputLow += lowCutCoef * y;
        writeGain += writeInc;
        loop[w] = clean[w] = y * writeGain;
        float r = loop[fromOldRead];
        if (changing)
            r += (loop[fromNewRead] - r) * position;
        r += kAntiDenormal;
        loopHigh += (r - loopHigh) * highCutCoef;
        loopLow += (loopHigh - loopLow) * lowCutCoef;
        const float f = (loopHigh - loopLow) * feedback;
        if (changing) {
            loop[toOldPoint] += (1.0f - position) * f;
            loop[toNewPoint] += position * f;
        } else {
            loop[toOldPoint] += f;
        }
        feedback += feedbackInc;
        down(w);
        down(fromOldRead);
        down(toOldPoint);
        down(fromNewRead);
        down(toNewPoint);
    }
    writePosition = w;
    if (changing) {
        crossfadePosition = position;
        if (position > kFadeDoneAbove) {
            fromOld = fromNew;
            toOld = toNew;
            crossfadePosition = 0.0f;
        }
    }
    for (Tap& tap : taps)
        processTap(tap, out, n, offset, startWrite);
}

void MultiTapDelay::processTap(Tap& tap, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite)
{
    const bool fading = tap.fadePosition != 0.0f;
    if (!fading && tap.pendingDelay < 0.0f && tap.gainLeft + tap.gainRight == 0.0f)
        return;
    if (!fading && tap.pendingDelay >= 0.0f) {
        tap.nextDelay = tap.pendingDelay;
        tap.pendingDelay = -1.0f;
        tap.nextLeft = tap.targetLeft;
        tap.nextRight = tap.targetRight;
        tap.fadePosition = tap.fadeStep;
    }
    // Taps before the To point read the clean line, so only the taps after it repeat.
    const float* line = static_cast<float>(toOld) < tap.delay ? loopLine.get() : cleanLine.get();
    const auto at = [this](float delay) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(delay), 0, lineLength - 1);
    };
    std::int64_t read = wrap(startWrite + at(tap.delay));
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    const auto down = [this](std::int64_t& p) { p = p == 0 ? lineLength - 1 : p - 1; };
    if (tap.fadePosition == 0.0f) {
        for (std::int64_t i = 0; i < n; ++i) {
            const float s = line[read];
            outLeft[i] += tap.gainLeft * s;
            outRight[i] += tap.gainRight * s;
            down(read);
        }
        return;
    }
    std::int64_t nextRead = wrap(startWrite + at(tap.nextDelay));
    float position = tap.fadePosition;
    const float fadeStep = ModulationFrame::crossfadeStep(position, tap.fadeStep, n);
    for (std::int64_t i = 0; i < n; ++i) {
        const float old = line[read];
        const float s = old + (line[nextRead] - old) * position;
        const float left = tap.gainLeft + (tap.nextLeft - tap.gainLeft) * position;
        const float right = tap.gainRight + (tap.nextRight - tap.gainRight) * position;
        outLeft[i] += left * s;
        outRight[i] += right * s;
        position += fadeStep;
        down(read);
        down(nextRead);
    }
    tap.fadePosition = position;
    if (position > kFadeDoneAbove) {
        tap.delay = tap.nextDelay;
        tap.gainLeft = tap.nextLeft;
        tap.gainRight = tap.nextRight;
        tap.fadePosition = 0.0f;
    }
}

} // namespace Ysk::Z5M
