/*
 * Plays the input back slowed down, in loops tied to the bar. The input runs into a long ring per
 * channel, and head A reads it with a delay that grows every frame, so it falls steadily behind.
 * At a loop boundary head A jumps back to the present while its old position fades out as head B.
 * process splits a block to fit the scratch buffers; processPiece finds the next boundary from the
 * transport, renders and filters the loop, and blends it with the input through the mix and the
 * on/off gate. prepare must come first, as it allocates the buffers and sets the timing.
 */
#include "dsp/effects/pitch/HalfSpeed.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace HalfSpeedHelpers {

// Lengths in beats, in the same order as the names in typeLoopLength; 1 Bar counts as 4 beats. A
// new length needs an entry in both lists and a larger kLoopCount.
constexpr float kLoopBeats[] = { 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f,
                                          1.5f,  2.0f,        3.0f,   4.0f, 6.0f,        8.0f,  16.0f };
constexpr int kLoopCount = 15;
// Frames of delay added per output frame, so playback runs at 1 − rate: 0.5 gives half speed and
// 0.75 gives quarter speed. Values below 1 keep the heads moving forward through the audio.
constexpr float kLagRates[] = { 0.25f, 0.5f, 0.75f };
constexpr int kModeCount = 3;
constexpr int kFadeCount = 9;
constexpr int kFirstBeatFade = 2; // fade steps from here last 2^(j − 2) × 0.25 beats
constexpr float kQuarterBeat = 0.25f;
constexpr float kMinFilterHz = 20.0f;
constexpr float kMaxFilterHz = 20000.0f;
constexpr int kLineGuard = 2;
constexpr const char* kOffText = "Off";

// The order of the rows is the parameter index used by values[] and setParameter, so it has to
// match the enum.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<HalfSpeed::kNumParameters>({
        param("On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("LoopLength").type(HalfSpeed::typeLoopLength()).byDefault(0.77f),
        param("Mode").type(HalfSpeed::typeMode()).byDefault(0.5f),
        param("FadeInTime").named("Fade In").type(HalfSpeed::typeFade()),
        param("FadeOutTime").named("Fade Out").type(HalfSpeed::typeFade()),
        param("Smooth").named("Loop Fade").type(HalfSpeed::typeSmooth()).byDefault(0.3f),
        param("HPF").type(HalfSpeed::typeHighPass()),
        param("LPF").type(HalfSpeed::typeLowPass()).byDefault(1.0f),
        param("Band").type(Z5Effect::typeOnOff()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

// The loop position x(i) wrapped into 0..LB, for positions before the bar too.
double wrap(double x, double length)
{
    // floor rounds downwards, so positions before the bar wrap correctly too: −1 with a length of
    // 4 gives 3.
    return x - std::floor(x / length) * length;
}

} // namespace HalfSpeedHelpers

HalfSpeed::FilterTypeWithOff::FilterTypeWithOff(float offEnd)
    : vqParameterTypeExp("Hz", nullptr, HalfSpeedHelpers::kMinFilterHz, HalfSpeedHelpers::kMaxFilterHz), offEnd(offEnd)
{
}

void HalfSpeed::FilterTypeWithOff::formatValue(char* out, std::size_t capacity, float v) const
{
    if (isOff(v))
        ValueText::copy(out, capacity, HalfSpeedHelpers::kOffText);
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

void HalfSpeed::FilterTypeWithOff::getUnit(char* out, std::size_t capacity, float v) const
{
    // An empty unit keeps "Hz" from following the word Off.
    if (isOff(v))
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

void HalfSpeed::FilterTypeWithOff::formatValueWithUnit(char* out, std::size_t capacity, float v) const
{
    if (isOff(v))
        ValueText::copy(out, capacity, HalfSpeedHelpers::kOffText);
    else
        vqParameterTypeExp::formatValueWithUnit(out, capacity, v);
}

// Leading spaces and letter case are ignored, and the letters "of" are enough to select the off
// end. The second character is read only when the first is an o, so an empty string is not read
// past its end. Other text, and null, goes to the frequency parser.
float HalfSpeed::FilterTypeWithOff::parseValue(const char* text, float current) const
{
    if (text != nullptr) {
        while (*text == ' ')
            ++text;
        if (std::tolower(static_cast<unsigned char>(text[0])) == 'o'
            && std::tolower(static_cast<unsigned char>(text[1])) == 'f')
            return offEnd;
    }
    return vqParameterTypeExp::parseValue(text, current);
}

const vqParameterTypeString* HalfSpeed::typeLoopLength()
{
    static const vqParameterTypeString type(
        "1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|3/4|1 Bar|1.5 Bars|2 Bars|4 Bars", -1);
    return &type;
}

const vqParameterTypeString* HalfSpeed::typeMode()
{
    static const vqParameterTypeString type("*1.5|*2|*4", -1);
    return &type;
}

const vqParameterTypeString* HalfSpeed::typeFade()
{
    static const vqParameterTypeString type("Hard|Soft|1/16|1/8|1/4|1/2|1 Bar|2 Bars|4 Bars", -1);
    return &type;
}

const vqParameterTypeExp* HalfSpeed::typeSmooth()
{
    static const vqParameterTypeExp type("ms", nullptr, 1.0f, 200.0f);
    return &type;
}

const HalfSpeed::vqParameterTypeFilterHP_withOff* HalfSpeed::typeHighPass()
{
    static const vqParameterTypeFilterHP_withOff type;
    return &type;
}

const HalfSpeed::vqParameterTypeFilterLP_withOff* HalfSpeed::typeLowPass()
{
    static const vqParameterTypeFilterLP_withOff type;
    return &type;
}

HalfSpeed::HalfSpeed(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(HalfSpeedHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// The first two steps are fixed times and the rest are lengths in beats, so samplesPerBeat has to
// be current before the call. Step 6, 1 Bar, gives 0.25 × 2^4 = 4 beats, or 96000 frames at 24000
// frames per beat.
float HalfSpeed::fadeFrames(float v) const
{
    using namespace HalfSpeedHelpers;
    const int step = std::clamp(typeFade()->toStep(v), 0, kFadeCount - 1);
    const float rate = getRateOrDefault();
    if (step == 0)
        return kHardFadeSeconds * rate;
    if (step == 1)
        return kSoftFadeSeconds * rate;
    return std::ldexp(kQuarterBeat, step - kFirstBeatFade) * samplesPerBeat;
}

// The step of a crossfade lasting half a loop, which is the longest one that processPiece uses. A
// one-beat loop at 24000 frames per beat gives 1 / 12000; a length of zero gives a fade of one
// frame.
void HalfSpeed::updateHalfLoopIncrement()
{
    const float frames = loopBeats * 0.5f * samplesPerBeat;
    halfLoopIncrement = frames > 0.0f ? 1.0f / frames : 1.0f;
}

// A slow tempo is doubled until it reaches the minimum, which limits how many frames a loop can
// span. Two doublings make the beat a quarter as long and set the multiplier to 4, which
// loopPositionAt applies to keep the position in the same shortened beats. The two fields are
// therefore only written together.
void HalfSpeed::applyTempo(double tempo)
{
    // The negated comparison also rejects NaN, so an unusable tempo leaves the earlier timing in
    // place.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return;
    double effective = tempo;
    std::int64_t multiplier = 1;
    while (effective < kMinimumTempo && multiplier < kMaxTempoMultiplier) {
        effective *= 2.0;
        multiplier *= 2;
    }
    // For example, 48000 × 60 / 120 gives 24000 frames per beat.
    const double frames = static_cast<double>(getRateOrDefault()) * vqStreamInfo::kSecondsPerMinute / effective;
    const auto spb = static_cast<float>(frames);
    // A tempo too small for the doubling's bound keeps the last usable timing.
    if (!(spb > 0.0f) || !std::isfinite(spb) || effective < kMinimumTempo)
        return;
    tempoMultiplier = multiplier;
    samplesPerBeat = spb;
}

void HalfSpeed::setParameter(int index, float value)
{
    using namespace HalfSpeedHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kOn: {
        const bool next = v > 0.5f;
        // A change of state starts a fade from wherever the gate stands, so reversing in mid-fade
        // does not jump. Repeating the state during a fade only refreshes its speed, and repeating
        // it at rest sets the gate straight to its end value.
        if (next != on) {
            gateIncrement = next ? fadeInIncrement : fadeOutIncrement;
        } else if (gateIncrement != 0.0f) {
            gateIncrement = next ? fadeInIncrement : fadeOutIncrement;
        } else {
            gate = next ? 1.0f : 0.0f;
        }
        on = next;
        break;
    }
    case kLoopLength:
        loopBeats = kLoopBeats[std::clamp(typeLoopLength()->toStep(v), 0, kLoopCount - 1)];
        updateHalfLoopIncrement();
        break;
    case kMode: lagRate = kLagRates[std::clamp(typeMode()->toStep(v), 0, kModeCount - 1)]; break;
    case kFadeInTime: fadeInIncrement = 1.0f / std::max(1.0f, fadeFrames(v)); break;
    case kFadeOutTime: fadeOutIncrement = -1.0f / std::max(1.0f, fadeFrames(v)); break;
    case kSmooth: loopFadeIncrement = 1.0f / std::max(1.0f, typeSmooth()->toPlain(v) * 0.001f * rate); break;
    case kHPF: {
        // The cutoff is passed as a fraction of the Nyquist frequency: 1200 Hz at 48000 gives
        // 0.05.
        const float f = 2.0f * typeHighPass()->toPlain(v) / rate;
        loopHighPass.setup(EQBand::kHighpass, true, f, kFilterDamping, 0.0f);
        lowBandFilter.setup(EQBand::kLowpass, true, f, kFilterDamping, 0.0f);
        // The lows taken out of the loop are replaced by the lows of the unslowed input, unless
        // Band is on or the filter is at its off end.
        lowBandTarget = v > 0.0f && !(values[kBand] > 0.5f) ? 1.0f : 0.0f;
        break;
    }
    case kLPF: {
        const float f = 2.0f * typeLowPass()->toPlain(v) / rate;
        loopLowPass.setup(EQBand::kLowpass, true, f, kFilterDamping, 0.0f);
        highBandFilter.setup(EQBand::kHighpass, true, f, kFilterDamping, 0.0f);
        // The same exchange at the top: highs above the cutoff come from the live input while the
        // loop keeps what lies below.
        highBandTarget = v < 1.0f && !(values[kBand] > 0.5f) ? 1.0f : 0.0f;
        break;
    }
    case kBand:
        // Both targets depend on Band as well as on their own filter, so they are worked out again
        // here from the stored filter settings.
        lowBandTarget = values[kHPF] > 0.0f && v < 0.5f ? 1.0f : 0.0f;
        highBandTarget = values[kLPF] < 1.0f && v < 0.5f ? 1.0f : 0.0f;
        break;
    case kMix:
        // The wet gain ends at 0.5 because readLine returns the sum of two reads, so a full mix
        // plays the loop at unity. At 0.5 the gains are 0.75 dry and 0.375 wet.
        dryTarget = 1.0f - v * v;
        wetTarget = v - 0.5f * v * v;
        break;
    default: break;
    }
}

// Skips the ramps, for moments when no sound is running that a jump could disturb.
void HalfSpeed::snapGains()
{
    wet = wetTarget;
    dry = dryTarget;
    highBandGain = highBandTarget;
    lowBandGain = lowBandTarget;
}

bool HalfSpeed::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    const auto length = static_cast<std::int32_t>(kLineSeconds * static_cast<double>(rate));
    // The long line is cleared only when its size changes: clearing about 15 s per channel on
    // every prepare would cost the audio thread that runs a transport's clear.
    if (length != lineLength || line[0].data == nullptr) {
        // The ring has length + 1 positions, 0 to lineLength, and the two guard positions after it
        // repeat its start so that readLine can interpolate across the seam.
        for (DelayBuffer& channel : line)
            channel.resize(length + 1, HalfSpeedHelpers::kLineGuard);
        lineLength = length;
    }
    for (DelayBuffer* scratch : { loopOut, highBand, lowBand })
        for (int c = 0; c < 2; ++c)
            scratch[c].resize(kScratchFrames, 0);
    tailLength = lineLength;
    writePosition = 0;
    // A fallback for when applyTempo rejects the tempo below. It has to be in place before the
    // stored values are applied, because the fade lengths use it.
    samplesPerBeat = streamInfo != nullptr && streamInfo->samplesPerBeat > 0.0
                         ? static_cast<float>(streamInfo->samplesPerBeat)
                         : rate * static_cast<float>(vqStreamInfo::kSecondsPerMinute / vqStreamInfo::kDefaultTempo);
    tempoMultiplier = 1;
    if (streamInfo != nullptr)
        applyTempo(streamInfo->tempo);
    gate = 1.0f;
    gateIncrement = 0.0f;
    crossfade = 1.0f;
    crossfadeIncrement = 0.0f;
    restartPending = false;
    resync = false;
    countdown = static_cast<std::int64_t>(rate);
    // Smoothing is off while the stored cutoffs are applied, so playback does not begin with a
    // filter sweep, and comes back on for later changes.
    for (EQBand* band : { &loopHighPass, &loopLowPass, &highBandFilter, &lowBandFilter }) {
        band->prepare(rate);
        band->setSmooth(false);
    }
    applyStoredValues(kNumParameters);
    for (EQBand* band : { &loopHighPass, &loopLowPass, &highBandFilter, &lowBandFilter })
        band->setSmooth(true);
    snapGains();
    delayA = delayB = 0.0f;
    nearBoundary = false;
    // Comes after the stored values and the tempo, since it needs both loopBeats and
    // samplesPerBeat.
    updateHalfLoopIncrement();
    prepared = line[0].data != nullptr && loopOut[0].data != nullptr;
    return true;
}

void HalfSpeed::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5Effect::tempoChanged(changes, positionJump);
    if (streamInfo != nullptr)
        applyTempo(streamInfo->tempo);
    // The crossfade limit follows the new beat length, and a start or a jump of the transport asks
    // the next piece to check whether it should restart the loop at once.
    updateHalfLoopIncrement();
    if ((changes & (TransportChange::kStarted | TransportChange::kPositionMoved)) != 0)
        resync = true;
}

// Beats from the start of the bar to frame i of the current block, in the shortened beats of
// applyTempo.
double HalfSpeed::loopPositionAt(std::int64_t i) const
{
    if (streamInfo == nullptr)
        return 0.0;
    return (streamInfo->songPosition - streamInfo->barStart + streamInfo->beatsPerSample * static_cast<double>(i))
        * static_cast<double>(tempoMultiplier);
}

// Gives the frames left until the next loop boundary, rounded to the nearest. Just after a restart
// the transport may still place that boundary slightly ahead, and nearBoundary then adds a whole
// loop so the same boundary does not fire twice. With a 4-beat loop at 24000 frames per beat, 24
// frames left becomes 96024. The flag clears once the distance is a large enough share of the
// loop.
std::int64_t HalfSpeed::countdownAt(std::int64_t i)
{
    const double loop = loopBeats;
    const double spb = samplesPerBeat;
    double d = (loop - HalfSpeedHelpers::wrap(loopPositionAt(i), loop)) * spb;
    if (d >= kNearBoundaryShare * loop * spb)
        nearBoundary = false;
    else if (nearBoundary)
        d += loop * spb;
    return static_cast<std::int64_t>(d + 0.5);
}

// Returns the sum of two interpolated reads, at delay and at delay + lagRate, so its gain is 2.
// The delay must be below lineLength, which makes one wrap enough and keeps j + 2 inside the
// guard.
float HalfSpeed::readLine(const float* x, float delay) const
{
    const auto whole = static_cast<std::int32_t>(delay);
    std::int32_t j = writePosition + whole;
    if (j > lineLength)
        j -= lineLength + 1;
    const float f = delay - static_cast<float>(whole);
    const float a = lagRate;
    // When both reads fall between the same two samples, their sum is twice the value at their
    // midpoint: 0.25 and 0.75 give 2 × the value at 0.5.
    if (f + a <= 1.0f)
        return 2.0f * (x[j] + (x[j + 1] - x[j]) * (f + 0.5f * a));
    // Otherwise the second read lies one sample further on. With f = 0.75 and a = 0.5 the weights
    // are 0.25, 1.5 and 0.25, which still add up to 2.
    return (1.0f - f) * x[j] + (2.0f - a) * x[j + 1] + (a + f - 1.0f) * x[j + 2];
}

void HalfSpeed::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        snapGains();
        return;
    }
    // Pieces are limited by the scratch buffers. The buffer pointers include offset, but the
    // position handed on for the loop timing counts from the start of the processed range.
    for (std::int64_t done = 0; done < numFrames; done += kScratchFrames) {
        const std::int64_t n = std::min<std::int64_t>(kScratchFrames, numFrames - done);
        const std::int64_t at = offset + done;
        processPiece(in[0] + at, in[1] + at, out[0] + at, out[1] + at, n, done);
    }
}

void HalfSpeed::processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             std::int64_t n, std::int64_t base)
{
    const float ramp = Frame::blockRamp(rampStep, n);
    const float wetStep = Frame::rampStep(wet, wetTarget, ramp);
    const float dryStep = Frame::rampStep(dry, dryTarget, ramp);
    const float highStep = Frame::rampStep(highBandGain, highBandTarget, ramp);
    const float lowStep = Frame::rampStep(lowBandGain, lowBandTarget, ramp);

    // A count of 0 restarts the loop on the first frame of the piece, if no crossfade is running.
    // That happens for a restart still waiting, or after a transport jump that landed close to the
    // bar start.
    std::int64_t c0 = 0;
    if (!restartPending && !(resync && loopPositionAt(base) < kResyncBelowBeats))
        c0 = countdownAt(base);
    // The fresh count wins if its boundary falls in this piece or the old count reaches past it.
    // Otherwise the old count stays, so a boundary already due here is not lost when the new
    // estimate moves it later.
    if (c0 < n || countdown > n)
        countdown = c0;
    resync = false;

    float* lines[2] = { line[0].data.get(), line[1].data.get() };
    float* loops[2] = { loopOut[0].data.get(), loopOut[1].data.get() };
    float* highs[2] = { highBand[0].data.get(), highBand[1].data.get() };
    float* lows[2] = { lowBand[0].data.get(), lowBand[1].data.get() };
    const float end = static_cast<float>(lineLength);
    for (std::int64_t i = 0; i < n; ++i) {
        const float input[2] = { inLeft[i], inRight[i] };
        for (int c = 0; c < 2; ++c) {
            highs[c][i] = input[c];
            lows[c][i] = input[c];
        }
        // The line is written downwards, so adding a delay to the write position reaches older
        // audio. The guard copies are made as the position wraps, once the first two slots hold
        // their final values.
        if (writePosition >= 1) {
            --writePosition;
        } else {
            writePosition = lineLength;
            for (int c = 0; c < 2; ++c) {
                lines[c][lineLength + 1] = lines[c][0];
                lines[c][lineLength + 2] = lines[c][1];
            }
        }
        for (int c = 0; c < 2; ++c)
            lines[c][writePosition] = input[c];

        // The current input is already in the line, so a delay of 0 reads this very frame. A head
        // that has run off the end of the line gives silence and asks for a restart.
        if (delayA < end) {
            if (crossfadeIncrement != 0.0f) {
                crossfade += crossfadeIncrement;
                if (crossfade >= 1.0f) {
                    crossfade = 1.0f;
                    crossfadeIncrement = 0.0f;
                }
                // The outgoing head may reach the end of the line during its fade, and then counts
                // as silence.
                const bool other = delayB < end;
                for (int c = 0; c < 2; ++c) {
                    const float b = other ? readLine(lines[c], delayB) : 0.0f;
                    loops[c][i] = crossfade * readLine(lines[c], delayA) + (1.0f - crossfade) * b;
                }
            } else {
                for (int c = 0; c < 2; ++c)
                    loops[c][i] = readLine(lines[c], delayA);
            }
        } else {
            loops[0][i] = loops[1][i] = 0.0f;
            countdown = 0;
        }
        delayA += lagRate;
        delayB += lagRate;

        // Testing for 1 or less puts the new head's first read on the boundary frame itself,
        // because the switch happens after this frame has been rendered.
        if (countdown-- <= 1) {
            // Only two heads exist, so a restart cannot begin during a crossfade. The count keeps
            // sinking below 1, so later frames try again, and restartPending carries the request
            // into the next piece.
            if (crossfadeIncrement != 0.0f) {
                restartPending = true;
            } else {
                crossfade = 0.0f;
                // The larger step gives the shorter fade: the Loop Fade time, but no more than
                // half a loop.
                crossfadeIncrement = std::max(halfLoopIncrement, loopFadeIncrement);
                // The old position has to be handed to head B before head A returns to the
                // present.
                delayB = delayA;
                delayA = 0.0f;
                nearBoundary = true;
                restartPending = false;
                countdown = countdownAt(base + i);
            }
        }
    }

    const int frames = static_cast<int>(n);
    // The filters run on the finished piece, also while the gate is closed, so their states are up
    // to date when the effect is switched on again.
    loopHighPass.processStereo(loops[0], loops[1], frames);
    loopLowPass.processStereo(loops[0], loops[1], frames);
    highBandFilter.processStereo(highs[0], highs[1], frames);
    lowBandFilter.processStereo(lows[0], lows[1], frames);

    for (std::int64_t i = 0; i < n; ++i) {
        // Reaching either end stops the fade, and setParameter takes a zero increment to mean that
        // the gate is at rest.
        gate += gateIncrement;
        if (gate >= 1.0f) {
            gate = 1.0f;
            gateIncrement = 0.0f;
        } else if (gate <= 0.0f) {
            gate = 0.0f;
            gateIncrement = 0.0f;
        }
        // Both input samples are copied before either output is written, so the outputs may share
        // the input buffers.
        const float x[2] = { inLeft[i], inRight[i] };
        float* outs[2] = { outLeft, outRight };
        for (int c = 0; c < 2; ++c) {
            const float wetSignal = loops[c][i] + highs[c][i] * highBandGain + lows[c][i] * lowBandGain;
            // The gate fades between the untouched input and the whole mixed signal, so a closed
            // gate passes the input exactly, whatever the Mix setting.
            outs[c][i] = x[c] * (1.0f - gate) + (wetSignal * wet + x[c] * dry) * gate;
        }
        wet += wetStep;
        dry += dryStep;
        highBandGain += highStep;
        lowBandGain += lowStep;
    }
}

} // namespace Ysk::Z5M
