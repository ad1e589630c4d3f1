/*
 * Mixes a stereo input with delayed, slightly detuned copies of its mono half-sum. Parameter
 * changes mostly set targets and flags, which the voices and gains then approach, so a change does
 * not jump. The process call cuts each block at the borders of fixed control ticks: the start of a
 * tick draws new pitch and delay aims and gain ramps, the frames inside it measure the pitch
 * period, write the line and then read every active voice, and its end completes a fall in voice
 * count. Preparing sizes the line and the rate-dependent constants, so it has to come before any
 * sound.
 */
#include "dsp/effects/vocal/VocalDoubler.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

constexpr float kDoublerDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;

// The rows stand in the order of the Parameter enum, because setParameter tells them apart by
// index alone. The table is built on the first call and lives on, so the returned pointer stays
// valid.
const vqParameterInfo* vocalDoublerTable()
{
    static const auto table = parameterTable<VocalDoubler::kNumParameters>({
        param("VoiceNum").named("Voices").type(VocalDoubler::typeVoices()).byDefault(0.5f),
        param("Pitch").named("Pitch Vari").type(VocalDoubler::typePitch()).byDefault(0.15f),
        param("PitchSpeed").named("Pitch Vari Speed").type(Z5Effect::typePercent()).byDefault(0.75f),
        param("Delay").named("Timing Vari").type(VocalDoubler::typeDelay()).byDefault(0.28f),
        param("Spread").named("Stereo Spread").type(Z5Effect::typePercent()).byDefault(0.7f),
        param("LeadVol").named("Lead Vol").type(VocalDoubler::typeVolume()).byDefault(0.7071f),
        param("DoubVol").named("Doubler Vol").type(VocalDoubler::typeVolume()).byDefault(0.7071f),
    });
    return table.data();
}

// Smooth step from the old read point (e = 1) to the new one (e = 0).
float doublerSmoothStep(float e)
{
    // With e = 0.75 this gives 1.5 * 0.5625 = 0.84. The slope is zero at both ends, so a crossfade
    // starts and stops without a kink.
    return (3.0f - 2.0f * e) * e * e;
}

} // namespace

const vqParameterTypeString* VocalDoubler::typeVoices()
{
    static const vqParameterTypeString type("1|2|4|6|8", -1);
    return &type;
}

float VocalDoubler::vqParameterTypePitchVari::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    const char* number = text;
    // Skipping to the first digit or point drops any sign, so "+/- 20%" and "-20" both hand on
    // text that starts at "20".
    while (*number != '\0' && !std::isdigit(static_cast<unsigned char>(*number)) && *number != '.')
        ++number;
    return vqParameterTypeFloat::parseValue(number, current);
}

const VocalDoubler::vqParameterTypePitchVari* VocalDoubler::typePitch()
{
    static const vqParameterTypePitchVari type;
    return &type;
}

const vqParameterTypeSquared* VocalDoubler::typeDelay()
{
    static const vqParameterTypeSquared type(nullptr, "%.0f ms", 0.0f, 800.0f);
    return &type;
}

const vqParameterTypedB* VocalDoubler::typeVolume()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 6.0f, "-Inf");
    return &type;
}

VocalDoubler::VocalDoubler(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The order is up, down, down, up, repeated, so each pair 2j, 2j + 1 holds one voice of either
    // direction. Since computePans leans even voices right and odd ones left, the raised voice
    // also changes side from pair to pair.
    for (int i = 0; i < kPoolVoices; ++i)
        voices[i] = std::make_unique<DoublerVoice>(i % 4 == 0 || i % 4 == 3);
    declareParameters(vocalDoublerTable(), kNumParameters, kNumParameters);
}

// Every change works from the voices' current states, so that a change during a fade neither
// loses copies nor leaves silent ones: a pending decrease is cancelled, every voice below the
// new count that is fading out turns back and every silent one restarts, every voice at or above
// it fades out, and the count drops once those fades have ended.
void VocalDoubler::setVoiceCount(int count, int choice)
{
    // Must run before the loops: the levels and fades of the voices carry the whole state of an
    // interrupted change, so the old target is no longer needed.
    pendingCount = -1;
    fading = false;
    for (int i = 0; i < count; ++i) {
        DoublerVoice& voice = *voices[i];
        // A voice at or above activeCount has not been sampled lately, so its read points are
        // stale and it has to start afresh. The flag is acted on in blockUpdate, at the next tick.
        if (i >= activeCount || (voice.level <= 0.0f && voice.fadeIncrement <= 0.0f))
            voice.restart = true;
        else if (voice.fadeIncrement < 0.0f)
            voice.fadeIncrement = inverseCrossfade;
    }
    if (count < activeCount) {
        for (int i = count; i < activeCount; ++i) {
            DoublerVoice& voice = *voices[i];
            voice.restart = false;
            // An already silent voice gets no fade, because endTick takes an increment of zero as
            // finished.
            voice.fadeIncrement = voice.level > 0.0f ? -inverseCrossfade : 0.0f;
        }
        // activeCount stays at the old value for now, so that the departing voices are still
        // sampled. From 8 to 4, voices 4 to 7 go on sounding until endTick lowers the count.
        pendingCount = count;
        fading = true;
    } else {
        activeCount = count;
    }
    voiceChoice = choice;
    computePans(count);
}

// Sets pan targets only; sampleVoice and processFrames smooth towards them. It reads voiceChoice,
// spread and pairGain, so these must be up to date before the call.
void VocalDoubler::computePans(int count)
{
    // With a single copy there is no pair to balance, so the lead leans left and the copy right.
    // At full spread the lead is silent on the right and the copy silent on the left.
    if (count <= 1) {
        leadPanLeft = 1.0f;
        leadPanRight = 1.0f - spread;
        voices[0]->panLeft = (1.0f - spread) * pairGain / 2.0f;
        voices[0]->panRight = pairGain / 2.0f;
        return;
    }
    leadPanLeft = leadPanRight = 1.0f;
    // The division by two cancels the gain of read, whose weights sum to 2.
    const float base = pairGain / 2.0f * kPairBase[std::clamp(voiceChoice, 0, kVoiceChoices - 1)];
    const float cube = spread * spread * spread;
    int m = 0;
    const int pairs = count / 2;
    for (int j = 0; j < pairs; ++j) {
        const float x = static_cast<float>(m) / 16.0f;
        // w is the level on a voice's weaker side. The first pair has x = 0 and is the widest.
        // With 8 voices m runs 0, 3, 6, 9, so at spread 0.5 the last pair gets 1 - 16 * 0.4375 *
        // 0.125 = 0.125 while the first is held at 0.
        const float w = std::max(0.0f, 1.0f - 16.0f * (1.0f - x) * cube);
        voices[2 * j]->panLeft = w * base;
        voices[2 * j]->panRight = base;
        voices[2 * j + 1]->panLeft = base;
        voices[2 * j + 1]->panRight = w * base;
        m += 15 / pairs;
    }
}

void VocalDoubler::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kVoiceNum: {
        const int choice = std::clamp(typeVoices()->toStep(value), 0, kVoiceChoices - 1);
        const int count = kVoiceCounts[choice];
        // During a fade the count to compare with is the pending one. The test on fading sends
        // every choice made in that time through setVoiceCount, which continues from the current
        // levels.
        const bool unchanged = count == (pendingCount >= 0 ? pendingCount : activeCount) && choice == voiceChoice &&
                               !fading;
        if (!unchanged)
            setVoiceCount(count, choice);
        break;
    }
    case kPitch: {
        const float cents = typePitch()->toPlain(value);
        // The offset is the playback ratio minus one, which is how far the read point gains on the
        // input per sample. 100 cents give about +0.0595 up and -0.0561 down.
        upOffset = std::exp2(cents / 1200.0f) - 1.0f;
        downOffset = std::exp2(-cents / 1200.0f) - 1.0f;
        for (auto& voice : voices) {
            voice->upOffset = upOffset;
            voice->downOffset = downOffset;
        }
        break;
    }
    case kPitchSpeed:
        // speedA runs from 0.1 to 1 and speedB from 1 to 0 as the value rises. Slow settings thus
        // take small steps towards targets from a wider range, fast ones full steps within the
        // plain range.
        speedA = 1.0f - 0.9f * (1.0f - value);
        speedB = 1.0f - value;
        break;
    case kDelay:
        timingRange = typeDelay()->toPlain(value) * 0.001f;
        for (auto& voice : voices)
            voice->timingRange = timingRange;
        break;
    case kSpread:
        // The curve opens quickly: a value of 0.7 gives a spread of 0.91 and a pairGain of 1.455.
        spread = 1.0f - (1.0f - value) * (1.0f - value);
        pairGain = 1.0f + spread / 2.0f;
        computePans(pendingCount >= 0 ? pendingCount : activeCount);
        break;
    case kLeadVol:
        leadTarget = kGainScale * value * value;
        break;
    case kDoubVol:
        doublerTarget = kGainScale * value * value;
        break;
    default:
        break;
    }
}

// Puts a voice at full level with no fade, unlike restartVoice, which fades in from silence. Both
// copy the shared pitch and timing values, so those must be set first.
void VocalDoubler::resetVoice(DoublerVoice& voice) const
{
    voice.level = 1.0f;
    voice.fadeIncrement = 0.0f;
    voice.restart = false;
    voice.delay = voice.second = 0.0f;
    voice.crossfadeIncrement = 0.0f;
    voice.crossfadePosition = 1.0f;
    voice.smoothLeft = voice.smoothRight = 1.0f;
    const float rate = getRateOrDefault();
    // Both counters start a full period in, so the first blockUpdate passes the limit and draws a
    // new aim and delay at once.
    voice.timingCounter = static_cast<std::int64_t>(kTimingSeconds * rate);
    voice.pitchCounter = static_cast<std::int64_t>(kPitchSeconds * rate);
    voice.upOffset = upOffset;
    voice.downOffset = downOffset;
    voice.timingRange = timingRange;
    voice.aim = voice.up ? upOffset : downOffset;
    voice.offset = 0.0f;
    voice.targetDelay = timingRange * rate;
}

bool VocalDoubler::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // These values depend on the rate alone. At 48 kHz the crossfade is 2784 samples, the shortest
    // period 96 and the glide 1919. lastRate starts at -1, so the first call always computes them.
    if (rate != lastRate) {
        lineLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(rate));
        line.resize(lineLength + 1, 2);
        crossfade = std::max(1.0f, kCrossfadeSeconds * rate);
        inverseCrossfade = 1.0f / crossfade;
        trackerCoefficient = kTrackerHz / rate;
        minPeriod = kMinPeriodSeconds * rate;
        startPeriod = kStartPeriodAtReference * rate / kReferenceRate;
        glide = std::max(1.0f, kGlideSeconds * rate - 1.0f);
    }
    lastRate = rate;
    // Everything that sounds starts over at any rate, the voices' count and the pitch tracker
    // included: a prepared doubler plays as a new one.
    activeCount = 1;
    // With one active voice and nothing pending, no stored count can be a decrease, so none leaves
    // a fade behind.
    pendingCount = -1;
    fading = false;
    voiceChoice = 0;
    applyStoredValues(numVisible);
    band = low = crossing = 0.0f;
    period = startPeriod;
    sinceCrossing = startPeriod;
    // The gains start on their targets, which the stored values have just set, so playback does
    // not begin with a ramp.
    lead = leadTarget;
    doubler = doublerTarget;
    leadStep = doublerStep = 0.0f;
    smoothLeadLeft = smoothLeadRight = 1.0f;
    line.clear();
    writeIndex = 0;
    tickPosition = 0;
    for (auto& voice : voices)
        resetVoice(*voice);
    computePans(activeCount);
    prepared = true;
    return true;
}

void VocalDoubler::restartVoice(DoublerVoice& voice) const
{
    const float rate = getRateOrDefault();
    voice.delay = voice.second = 0.0f;
    voice.crossfadeIncrement = 0.0f;
    voice.crossfadePosition = 1.0f;
    voice.upOffset = upOffset;
    voice.downOffset = downOffset;
    voice.timingRange = timingRange;
    voice.aim = voice.up ? upOffset : downOffset;
    voice.targetDelay = timingRange * rate;
    voice.timingCounter = static_cast<std::int64_t>(kTimingSeconds * rate);
    voice.pitchCounter = static_cast<std::int64_t>(kPitchSeconds * rate);
    voice.level = 0.0f;
    voice.fadeIncrement = inverseCrossfade;
    voice.restart = false;
}

// Runs once per control tick. The random draws happen far less often, each when its own counter
// passes its period.
void VocalDoubler::blockUpdate(DoublerVoice& voice, std::int64_t frames) const
{
    const float rate = getRateOrDefault();
    if (voice.restart)
        restartVoice(voice);
    const auto pitchPeriod = static_cast<std::int64_t>(kPitchSeconds * rate);
    voice.pitchCounter += frames;
    if (voice.pitchCounter > pitchPeriod) {
        // Subtracting the period instead of clearing the counter keeps the remainder, so the
        // average interval stays exact when the period is no multiple of the tick.
        voice.pitchCounter -= pitchPeriod;
        const float d = voice.up ? voice.upOffset : voice.downOffset;
        if (d != 0.0f)
            onePoleStep(voice.aim, speedA, d * randomUnipolar() * (speedB + 1.0f));
        else
            voice.aim = 0.0f;
    }
    // A voice still at zero offset takes its first aim at once; later aims are approached
    // gradually, by 64 / 1919 of the distance per tick at 48 kHz. The limit of 1 prevents
    // overshoot when a tick is longer than the glide.
    if (voice.offset != 0.0f || voice.aim == 0.0f)
        voice.offset += (voice.aim - voice.offset) * std::min(1.0f, static_cast<float>(frames) / glide);
    else
        voice.offset = voice.aim;
    const auto timingPeriod = static_cast<std::int64_t>(kTimingSeconds * rate);
    voice.timingCounter += frames;
    if (voice.timingCounter > timingPeriod) {
        voice.timingCounter -= timingPeriod;
        // The delay lies between about 1% and 100% of the range.
        voice.targetDelay = voice.timingRange > 0.0f ? voice.timingRange * (0.99f * randomUnipolar() + 0.01f) * rate : 0.0f;
    }
}

// The line at delay d (0 the newest sample) read for a pitch offset p; the line holds the mono
// half-sum and the read weights sum to 2. Delays are held inside the line.
float VocalDoubler::read(float d, float p) const
{
    const auto last = static_cast<float>(lineLength - 1);
    // Written so that a NaN fails the comparison and reads at 0 as well.
    d = d >= 0.0f ? std::min(d, last) : 0.0f;
    const auto whole = static_cast<std::int32_t>(d);
    std::int32_t i = whole + writeIndex;
    if (i > lineLength)
        i -= lineLength + 1;
    const float f = d - static_cast<float>(whole);
    // The result is the sum of two linear reads, at d and at d + k, which softens the
    // interpolation. The first branch serves the case where both fall between the same two
    // samples; the two formulas agree at k + f = 1.
    const float k = std::clamp(0.5f + p / 2.0f, 0.0f, 1.0f);
    const float* x = line.data.get();
    if (k + f <= 1.0f)
        return 2.0f * (x[i] + (x[i + 1] - x[i]) * (f + k / 2.0f));
    return x[i] * (1.0f - f) + x[i + 1] * (2.0f - k) + x[i + 2] * (k + f - 1.0f);
}

void VocalDoubler::takeSecond(DoublerVoice& voice, float p)
{
    // The second point has not yet moved for this sample, whereas delay has, so its step of p is
    // applied here.
    voice.delay = voice.second - p;
    voice.crossfadeIncrement = 0.0f;
    voice.crossfadePosition = 1.0f;
}

float VocalDoubler::upGuard() const
{
    return std::max(std::max(period, sinceCrossing), kUpGuardSeconds * getRateOrDefault());
}

// Starts a crossfade to an older point, whole periods further back, so that the waveforms line up.
// The added p makes up for the step sampleVoice takes off second in the same sample.
void VocalDoubler::forwardSplice(DoublerVoice& voice, float p) const
{
    const float step = std::max(period, 1.0f);
    float second = voice.delay + step + p;
    for (int n = 0; n < kSpliceSteps && second < voice.targetDelay; ++n)
        second += step;
    float length = crossfade;
    // A raised voice uses up its delay while it fades, so the fade is shortened to end before the
    // read point reaches the newest sample. With p = 0.02 and a delay of 40, length becomes 1800.
    // The loop then asks for a second point at least 72 back, of which the fade consumes 36.
    if (p > 0.0f && voice.delay < p * crossfade) {
        length = std::max(1.0f, 0.9f * voice.delay / p);
        for (int n = 0; n < kGuardSteps && second < 2.0f * length * p; ++n)
            second += step;
    }
    voice.second = std::min(second, static_cast<float>(lineLength - 1));
    voice.crossfadeIncrement = voice.crossfadePosition = 1.0f / length;
}

void VocalDoubler::backwardSpliceDown(DoublerVoice& voice, float p) const
{
    const float step = std::max(period, 1.0f);
    float second = voice.delay + p - step;
    for (int n = 0; n < kSpliceSteps && second >= voice.targetDelay; ++n)
        second -= step;
    // A jump past the newest sample would have nothing to read, so the new point lands the
    // shortest period behind it.
    if (second <= 0.0f)
        second = minPeriod;
    voice.second = second;
    voice.crossfadeIncrement = voice.crossfadePosition = inverseCrossfade;
}

void VocalDoubler::backwardSpliceUp(DoublerVoice& voice, float p, float guard) const
{
    // In a stretch without crossings the last period goes stale, so the growing time since the
    // last crossing takes over as the step.
    const float step = std::max(std::max(period, sinceCrossing), 1.0f);
    float second = voice.delay - step + p;
    for (int n = 0; n < kSpliceSteps && second > voice.targetDelay + guard; ++n)
        second -= step;
    voice.second = std::max(second, 0.0f);
    voice.crossfadeIncrement = voice.crossfadePosition = inverseCrossfade;
}

// Order matters: the read point moves and a finished crossfade hands over before a new splice is
// considered, and the splice is set up before the line is read.
void VocalDoubler::sampleVoice(DoublerVoice& voice, float& sumL, float& sumR) const
{
    const float p = voice.offset;
    voice.delay -= p;
    voice.crossfadePosition += voice.crossfadeIncrement;
    const bool ended = voice.crossfadeIncrement != 0.0f && voice.crossfadePosition >= 1.0f;
    const auto running = [&] { return voice.crossfadeIncrement != 0.0f && voice.crossfadePosition < 1.0f; };
    if (!voice.up) {
        if (ended || voice.delay > static_cast<float>(lineLength - 1))
            takeSecond(voice, p);
        // A lowered voice drifts ever further back, so it starts a new splice whenever none is
        // running, towards whichever side the target delay lies on.
        if (!running()) {
            if (voice.delay >= voice.targetDelay)
                backwardSpliceDown(voice, p);
            else
                forwardSplice(voice, p);
        }
    } else {
        if (voice.delay < 0.0f || ended)
            takeSecond(voice, p);
        const float guard = upGuard();
        // True when too little delay is left for a full crossfade at this pitch, with a margin. At
        // p = 0.02 and 2784 samples the limit is about 84 samples.
        const bool near = p > 0.0f && voice.delay < (p + 0.01f) * crossfade;
        if (!running() && (near || voice.delay < voice.targetDelay))
            forwardSplice(voice, p);
        // The guard leaves a band above the target in which a raised voice drifts down
        // undisturbed; without it forward and backward splices would alternate. A forward splice
        // just begun also blocks this one.
        if (!running() && voice.delay > voice.targetDelay + guard)
            backwardSpliceUp(voice, p, guard);
    }
    float value = read(voice.delay, p);
    if (running()) {
        voice.second -= p;
        const float w = doublerSmoothStep(1.0f - voice.crossfadePosition);
        value = value * w + read(voice.second, p) * (1.0f - w);
    }
    // Clearing the increment at either end is what tells endTick and setVoiceCount that the fade
    // is over.
    if (voice.fadeIncrement != 0.0f) {
        voice.level += voice.fadeIncrement;
        if (voice.level >= 1.0f) {
            voice.level = 1.0f;
            voice.fadeIncrement = 0.0f;
        } else if (voice.level <= 0.0f) {
            voice.level = 0.0f;
            voice.fadeIncrement = 0.0f;
        }
    }
    voice.smoothLeft += (voice.panLeft - voice.smoothLeft) * kPanSmoothing;
    voice.smoothRight += (voice.panRight - voice.smoothRight) * kPanSmoothing;
    sumL += voice.level * voice.smoothLeft * value;
    sumR += voice.level * voice.smoothRight * value;
}

void VocalDoubler::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // No frames are rendered, so the gains go straight to their targets. The steps are cleared
        // because playback may resume inside a tick, where a leftover step would carry the gains
        // past them. The position still advances, which keeps the ticks aligned with the stream.
        lead = leadTarget;
        doubler = doublerTarget;
        leadStep = doublerStep = 0.0f;
        tickPosition = (tickPosition + numFrames) % kControlFrames;
        return;
    }
    // The voices update at every kControlFrames frames of the stream since prepare, however
    // the blocks cut it, so that a long block sounds exactly like the same frames in pieces.
    for (std::int64_t done = 0; done < numFrames;) {
        if (tickPosition == 0)
            startTick();
        const std::int64_t frames = std::min(kControlFrames - tickPosition, numFrames - done);
        processFrames(in, out, frames, offset + done);
        done += frames;
        tickPosition += frames;
        if (tickPosition == kControlFrames) {
            tickPosition = 0;
            endTick();
        }
    }
}

void VocalDoubler::startTick()
{
    const float ramp = Frame::blockRamp(rampStep, kControlFrames);
    leadStep = Frame::rampStep(lead, leadTarget, ramp);
    doublerStep = Frame::rampStep(doubler, doublerTarget, ramp);
    // The full tick length is passed even if the block ends sooner, since the rest of the tick
    // follows in later calls.
    for (int v = 0; v < activeCount; ++v)
        blockUpdate(*voices[v], kControlFrames);
}

void VocalDoubler::endTick()
{
    if (!fading)
        return;
    bool done = true;
    // Only voices about to be dropped are checked; those fading in do not hold the count back.
    for (int v = pendingCount; v < activeCount; ++v)
        done = done && voices[v]->fadeIncrement == 0.0f;
    if (done) {
        activeCount = pendingCount;
        pendingCount = -1;
        fading = false;
    }
}

void VocalDoubler::processFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    float* x = line.data.get();
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float m = (inL + inR) * 0.5f;
        // A two-stage filter removes the low end, and a one-pole step then smooths the result for
        // the crossing test. The tiny offset keeps the filter states out of the denormal range in
        // silence.
        const float h = (m + kDoublerDenormal) - band - low;
        band += trackerCoefficient * h;
        low += trackerCoefficient * band;
        const float next = crossing + (h - crossing) * trackerCoefficient;
        // Counts upward crossings only, and none closer than the shortest period, so overtones do
        // not pass for the pitch.
        if (crossing < 0.0f && next * crossing < 0.0f && sinceCrossing > minPeriod) {
            // Places the crossing between two samples: from -0.3 to 0.1 the fraction is 0.75. The
            // count restarts at -0.75 and reaches 0.25 after the increment below, the true
            // distance to this sample.
            const float fraction = crossing / (crossing - next);
            period = sinceCrossing + fraction;
            sinceCrossing = -fraction;
        }
        crossing = next;
        sinceCrossing += 1.0f;
        // Writing downwards puts delay d at writeIndex + d. At the wrap the first two samples are
        // copied past the end, so read can take x[i + 1] and x[i + 2] without wrapping, even after
        // the originals are overwritten.
        if (--writeIndex < 0) {
            writeIndex = lineLength;
            x[lineLength + 1] = x[0];
            x[lineLength + 2] = x[1];
        }
        x[writeIndex] = m;
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int v = 0; v < activeCount; ++v)
            sampleVoice(*voices[v], sumL, sumR);
        smoothLeadLeft += (leadPanLeft - smoothLeadLeft) * kPanSmoothing;
        smoothLeadRight += (leadPanRight - smoothLeadRight) * kPanSmoothing;
        // Both inputs were read before this point, so the output may share the input's buffers.
        out[0][i] = sumL * doubler + inL * smoothLeadLeft * lead;
        out[1][i] = sumR * doubler + inR * smoothLeadRight * lead;
        lead += leadStep;
        doubler += doublerStep;
    }
}

} // namespace Ysk::Z5M
