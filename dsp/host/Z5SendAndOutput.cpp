/*
 * Turns settings into target gains and mixes a patch's channels through them into channel sets
 * handed out by the stream manager. setParameter stores a value and has updateGains or updateSend
 * derive new targets; process then uses advance and settle to carry the current gains towards
 * those targets block by block. Output and sends share one pair of gain arrays, with left, centre
 * and right first and one gain per send after them. Until prepare has supplied a stream manager,
 * process mixes nothing. The decibel conversions and the peak estimate stand apart from this path.
 */
#include "dsp/host/Z5SendAndOutput.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace Z5SendAndOutputHelpers {

constexpr float kDecibelsPerDecade = 20.0f;
// 1/20, the inverse of kDecibelsPerDecade, so that parseValue undoes toPlain.
constexpr float kParseScale = 0.05f;
constexpr float kOnThreshold = 0.5f;
constexpr float kSendLevelMin = -100.0f;
constexpr float kSendLevelMax = 0.0f;

constexpr const char* kOutputNames =
    "None|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|"
    "Out 16|Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|"
    "Out 30|Out 31|Out 32";
// Positions match the results of routingStep, 0 to 32. Entry n is requested from the stream
// manager as output n − 1, so "Out 1" asks for output 0.
constexpr const char* kRoutingNames =
    "Patch|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|"
    "Out 16|Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|"
    "Out 30|Out 31|Out 32";

// Which output gain each library slot takes: L, R, Ls, Rs, C, LFE, Lc, Rc.
constexpr int kSlotGain[SurroundSlot::kCount] = {
    Z5SendAndOutput::kLeftGain,   Z5SendAndOutput::kRightGain,  Z5SendAndOutput::kLeftGain,
    Z5SendAndOutput::kRightGain,  Z5SendAndOutput::kCentreGain, Z5SendAndOutput::kCentreGain,
    Z5SendAndOutput::kLeftGain,   Z5SendAndOutput::kRightGain,
};

// Adds to the destination, so several sources can share one bus. Sample i gets gain + (i − first)
// × step. The gain is a local copy, which lets a caller start each channel from the same value and
// keep them in step. A null channel on either side is skipped.
void mix(float* destination, const float* source, int first, int last, float gain, float step)
{
    if (destination == nullptr || source == nullptr)
        return;
    if (step == 0.0f) {
        for (int i = first; i < last; ++i)
            destination[i] += source[i] * gain;
        return;
    }
    for (int i = first; i < last; ++i) {
        destination[i] += source[i] * gain;
        gain += step;
    }
}

} // namespace Z5SendAndOutputHelpers

// Full scale, v = 1, gives max, and each factor of ten below it takes off 20 dB: with max 0, v =
// 0.5 gives about −6.02. Small values leave early because log10 runs to minus infinity at zero.
float vqParameterTypeLin_dB::toPlain(float v) const
{
    if (static_cast<double>(v) < kSilentBelow)
        return kSilentLevel;
    return Z5SendAndOutputHelpers::kDecibelsPerDecade * std::log10(v) + max;
}

// Values below min become true silence, while min itself still converts: −100 with max 0 gives
// 0.00001. Values above max are held at max and give 1. An entry of −6 gives 10^(−0.3), about
// 0.501.
float vqParameterTypeLin_dB::parseValue(const char* text, float current) const
{
    using namespace Z5SendAndOutputHelpers;
    float x = parseWithDefault(text, current);
    if (x < min)
        return 0.0f;
    x = std::min(x, max);
    return std::pow(10.0f, (x - max) * kParseScale);
}

const vqParameterTypeLin_dB* vqParameterTypeLin_dB::sendLevel()
{
    using namespace Z5SendAndOutputHelpers;
    static const vqParameterTypeLin_dB type("dB", "%+.1f", kSendLevelMin, kSendLevelMax, "-Inf");
    return &type;
}

const vqParameterTypeString* Z5SendAndOutput::typeOutputDisplay()
{
    static const vqParameterTypeString type(Z5SendAndOutputHelpers::kOutputNames, -1);
    return &type;
}

const vqParameterTypeString* Z5SendAndOutput::typeRouting()
{
    static const vqParameterTypeString type(Z5SendAndOutputHelpers::kRoutingNames, -1);
    return &type;
}

int Z5SendAndOutput::routingStep(float v)
{
    // Rounds to the nearest step: 0.5 gives 16.5 and so step 16, while 1.0 gives 32.5 and so step
    // 32.
    const float scaled = v * static_cast<float>(kRoutingSteps) + 0.5f;
    // Written as a negated comparison so that NaN also ends up at 0 and never reaches the cast to
    // int.
    if (!(scaled > 0.0f))
        return 0;
    return std::min(kRoutingSteps, static_cast<int>(scaled));
}

void Z5SendAndOutput::prepare(Z5StreamManager* manager, float step)
{
    streams = manager;
    rampStep = step;
    // The aux state is sampled here, so updateGains works with its value at this moment, not with
    // later changes in the stream manager.
    auxFree = manager == nullptr || !manager->isAuxOutput();
    std::copy(std::begin(target), std::end(target), std::begin(current));
}

void Z5SendAndOutput::setParameter(int index, float value)
{
    const bool on = value >= Z5SendAndOutputHelpers::kOnThreshold;
    switch (index) {
    case kLevel:
        level = value;
        updateGains();
        return;
    case kPan:
        pan = value;
        updateGains();
        return;
    case kOutput:
        // Once lockOutput has run, routing changes are ignored; routingStep cannot yield −1, so
        // the two states never mix.
        if (outputIndex == kLocked)
            return;
        outputIndex = routingStep(value);
        updateGains();
        // A new destination starts at its full gain instead of continuing a ramp that belonged to
        // the old one. The loop includes the centre gain, which lies between left and right.
        for (int gain = kLeftGain; gain <= kRightGain; ++gain)
            current[gain] = target[gain];
        return;
    case kSendsEnabled:
        sendsEnabled = on;
        for (int send = 0; send < kSends; ++send)
            updateSend(send);
        return;
    case kOutputEnabled:
        outputEnabled = on;
        updateGains();
        return;
    case kOutputScale:
        outputScale = value;
        updateGains();
        return;
    case kGlobalGain:
        globalGain = value;
        updateGains();
        return;
    default:
        break;
    }
    if (index < kFirstSend || index >= kFirstSend + kSends * kSettingsPerSend)
        return;
    // Indices 3 to 14 hold three settings per send: index 10 is 7 past the first, so 7 / 3 selects
    // send 2 and 7 % 3 = 1 its pre flag.
    const int send = (index - kFirstSend) / kSettingsPerSend;
    switch ((index - kFirstSend) % kSettingsPerSend) {
    case 0: sendOn[send] = on; break;
    case 1: sendPre[send] = on; break;
    default: sendLevel[send] = value; break;
    }
    updateSend(send);
}

void Z5SendAndOutput::updateSend(int send)
{
    if (send < 0 || send >= kSends)
        return;
    // A pre send ignores the patch level, a post send follows it: with level 0.5 and send level
    // 0.8 the gains are 0.8 and 0.4. Pan affects neither.
    const float gain = sendPre[send] ? sendLevel[send] : sendLevel[send] * level;
    target[kFirstSendGain + send] = sendOn[send] && sendsEnabled ? gain : 0.0f;
}

void Z5SendAndOutput::updateGains()
{
    if (!outputEnabled) {
        target[kLeftGain] = target[kCentreGain] = target[kRightGain] = 0.0f;
        return;
    }
    // Output 1 takes outputScale and globalGain only when auxFree is set; with the aux output on,
    // the stream manager replaces that output by an aux bus, which gets the plain level.
    const bool scaled = outputIndex >= 2 || outputIndex == kLocked || (outputIndex == 1 && auxFree);
    const float g = scaled ? level * outputScale * globalGain : level;
    const float p = pan;
    const float s = kPanGain * g;
    // The curve lifts the middle of the pan range. At p = 0.5, c is about 0.2071 and (0.5 +
    // 0.2071) × 1.4142 gives 1, so left and right both equal g. At p = 0 left is 1.4142 × g and
    // right is 0.
    const float c = kPanCurve * (p - p * p);
    target[kLeftGain] = (1.0f - p + c) * s;
    target[kRightGain] = (p + c) * s;
    target[kCentreGain] = g;
    for (int send = 0; send < kSends; ++send)
        if (!sendPre[send])
            target[kFirstSendGain + send] = sendOn[send] && sendsEnabled ? sendLevel[send] * level : 0.0f;
}

void Z5SendAndOutput::lockOutput()
{
    // process turns this into output index −2, which reaches the main port even while the aux
    // output is on. The current gains are not touched, so a changed target is ramped.
    outputIndex = kLocked;
    updateGains();
}

// The step is a fraction of the remaining distance, fixed for one block. From 0 to 1 with rampStep
// 0.01, 64 frames reach 0.64, and the next block moves by 0.0036 per sample. A block must keep
// frames × rampStep at or below 1 to stay short of the target.
float Z5SendAndOutput::advance(int gain) const
{
    return target[gain] == current[gain] ? 0.0f : (target[gain] - current[gain]) * rampStep;
}

void Z5SendAndOutput::settle(int gain, float step, int frames)
{
    if (step == 0.0f) {
        current[gain] = target[gain];
        return;
    }
    const float reached = current[gain] + static_cast<float>(frames) * step;
    // Shrinking steps would approach the target without meeting it, and advance tests for exact
    // equality. Snapping within kSettleDistance ends the ramp and lets process take its steady and
    // silent shortcuts.
    current[gain] = std::fabs(reached - target[gain]) < kSettleDistance ? target[gain] : reached;
}

void Z5SendAndOutput::process(float** in, int frames, int offset, int channels)
{
    using namespace Z5SendAndOutputHelpers;
    // With no channels there is nothing to ramp over, so gains jump to their targets; this works
    // even without a stream manager.
    if (channels == 0) {
        std::copy(std::begin(target), std::end(target), std::begin(current));
        return;
    }
    if (streams == nullptr || in == nullptr || frames <= 0 || channels < 0)
        return;
    const int first = offset;
    const int last = offset + frames;
    const int mixed = std::min(channels, static_cast<int>(SurroundSlot::kCount));
    for (int send = 0; send < kSends; ++send) {
        const int gain = kFirstSendGain + send;
        // A send that is silent and has no ramp left does not request its bus, so the bus's
        // written channel count stays as it was.
        if (target[gain] == 0.0f && current[gain] == 0.0f)
            continue;
        Z5ChannelSet* bus = streams->getSend(send, mixed);
        const float step = advance(gain);
        // A zero step can also come from a rampStep of 0; starting at the target then applies the
        // change at once.
        const float start = step == 0.0f ? target[gain] : current[gain];
        if (bus != nullptr)
            for (int c = 0; c < mixed; ++c)
                mix(bus->channel[c], in[c], first, last, start, step);
        // The ramp advances even when no bus was returned, and only after every channel has used
        // the same starting gain.
        settle(gain, step, frames);
    }
    if (outputIndex == 0 || channels > SurroundSlot::kCount)
        return;
    // Steps are fixed before mixing because several slots share a gain, such as left, left
    // surround and left centre; settling inside the channel loop would give them different ramps.
    float steps[kRightGain + 1] = {};
    bool steady = true;
    for (int gain = kLeftGain; gain <= kRightGain; ++gain) {
        steps[gain] = advance(gain);
        steady = steady && steps[gain] == 0.0f;
    }
    // For pan within 0 to 1, left + right is (1 + 2c) × s, which is zero only when g is zero, so
    // the centre is silent too and the port need not be requested.
    if (steady && target[kLeftGain] + target[kRightGain] == 0.0f)
        return;
    Z5ChannelSet* out = streams->getOutput(outputIndex - 1, channels);
    if (out != nullptr) {
        for (int c = 0; c < channels; ++c) {
            const int gain = kSlotGain[c];
            const float start = steps[gain] == 0.0f ? target[gain] : current[gain];
            mix(out->channel[c], in[c], first, last, start, steps[gain]);
        }
    }
    for (int gain = kLeftGain; gain <= kRightGain; ++gain)
        settle(gain, steps[gain], frames);
}

void Z5SendAndOutput::roughPeak(const float* samples, int n, float* peak)
{
    if (samples == nullptr || peak == nullptr || n < 3)
        return;
    float largest = 0.0f;
    // Doubling the index keeps the cost logarithmic: 64 samples need five reads, at 2, 4, 8, 16
    // and 32. A short spike between them can go unseen, and *peak is never lowered here.
    for (int i = 2; i < n; i *= 2)
        largest = std::max(largest, std::fabs(samples[i]));
    if (largest > *peak)
        *peak = largest;
}

} // namespace Ysk::Z5M
