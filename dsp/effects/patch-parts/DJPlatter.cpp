#include "dsp/effects/patch-parts/DJPlatter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace DJPlatterHelpers {

constexpr float kBeatLengths[6] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
constexpr float kSpinTimes[3] = { 0.7f, 0.3f, 0.1f };
constexpr float kCurveSpread = 3.0f;
constexpr float kPercent = 0.01f;

const vqParameterInfo* djPlatterParameterTable()
{
    static const auto table = parameterTable<DJPlatter::kNumParameters>({
        param("On").type(Z5Effect::typeOnOff()),
        param("Mode").type(DJPlatter::typeMode()),
        param("Beats").type(DJPlatter::typeBeats()).byDefault(0.5f),
        param("Spinup").type(DJPlatter::typeSpinup()),
        param("Curve").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("StartSpeed").type(DJPlatter::typeStartSpeed()).byDefault(0.1428f),
        param("HP").type(DJPlatter::typeHighpass()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace DJPlatterHelpers

const vqParameterTypeString* DJPlatter::typeMode()
{
    static const vqParameterTypeString type("Backspin|Stop", -1);
    return &type;
}

const vqParameterTypeString* DJPlatter::typeBeats()
{
    static const vqParameterTypeString type("Beats 1/4|Beats 1/2|Beats 1|Beats 2|Beats 4|Beats 8", -1);
    return &type;
}

const vqParameterTypeString* DJPlatter::typeBeatsStop()
{
    static const vqParameterTypeString type("Beats 1/4|Beats 1/2|Beats 1|Beats 2|Beats 4|Beats 8", -1);
    return &type;
}

const vqParameterTypeString* DJPlatter::typeSpinup()
{
    static const vqParameterTypeString type("Slow|Mid|Fast", -1);
    return &type;
}

const vqParameterTypeFloat* DJPlatter::typeStartSpeed()
{
    static const vqParameterTypeFloat type("%", "%.0f", 100.0f, 800.0f);
    return &type;
}

const vqParameterTypeString* DJPlatter::typeNoStartSpeed()
{
    static const vqParameterTypeString type("--", -1);
    return &type;
}

const vqParameterTypeFloat* DJPlatter::typeHighpass()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 20.0f, 80.0f);
    return &type;
}

std::int16_t DJPlatter::toRing(float x)
{
    const float scaled = x * kRingScale;
    if (!(scaled == scaled))
        return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -kRingLimit, kRingLimit));
}

DJPlatter::DJPlatter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace DJPlatterHelpers;
    SwitchedDescriptor::addVariants(descriptors, djPlatterParameterTable()[kStartSpeed], typeNoStartSpeed());
    SwitchedDescriptor::addVariants(descriptors, djPlatterParameterTable()[kBeats], typeBeatsStop());
    timing.reset(getRateOrDefault());
    declareParameters(djPlatterParameterTable(), kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void DJPlatter::updateStopIncrement()
{
    const double beats = DJPlatterHelpers::kBeatLengths[std::clamp(beatStep, 0, 5)];
    stopIncrement = static_cast<float>(1.0 / (timing.samplesPerBeat * beats));
}

void DJPlatter::setParameter(int index, float value)
{
    using namespace DJPlatterHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kOn: {
        const bool next = v > 0.5f;
        if (next && !on) {
            if (engaged == 0.0f && slope == 0.0f)
                startRequest = true;
            slope = slopeMagnitude;
        } else if (!next && on) {
            slope = -slopeMagnitude;
        }
        on = next;
        break;
    }
    case kMode:
        mode = typeMode()->toStep(v) != 0 ? kStop : kBackspin;
        setParameter(kBeats, values[kBeats]);
        setParameter(kStartSpeed, values[kStartSpeed]);
        setParameter(kSpinup, values[kSpinup]);
        setParameter(kCurve, mode == kBackspin ? kBackspinCurve : kStopCurve);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kStartSpeed, mode == kStop);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kBeats, mode == kStop);
        break;
    case kBeats:
        beatStep = typeBeats()->toStep(v);
        updateStopIncrement();
        break;
    case kSpinup:
        spinTime = kSpinTimes[std::clamp(typeSpinup()->toStep(v), 0, 2)];
        spinDecrement = (startSpeed + 1.0f) / (spinTime * rate);
        break;
    case kCurve: {
        const float x = 2.0f * std::fabs(v - 0.5f);
        const float spread = kCurveSpread * x * x + 1.0f;
        curveExponent = v <= 0.5f ? 1.0f / spread : spread;
        break;
    }
    case kStartSpeed:
        startSpeed = typeStartSpeed()->toPlain(v) * DJPlatterHelpers::kPercent;
        setParameter(kSpinup, values[kSpinup]);
        break;
    case kHighpass:
        cutoff = typeHighpass()->toPlain(v);
        break;
    default:
        break;
    }
}

void DJPlatter::tempoChanged(std::uint32_t changes, double positionJump)
{
    timing.read(streamInfo);
    updateStopIncrement();
}

bool DJPlatter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    timing.reset(rate);
    timing.read(streamInfo);
    const auto length = std::max<std::int32_t>(2, static_cast<std::int32_t>(kRingSeconds * rate));
    if (length != ringLength || ringLeft == nullptr) {
        ringLeft.reset();
        ringRight.reset();
        ringLeft.reset(new std::int16_t[static_cast<std::size_t>(length)]);
        ringRight.reset(new std::int16_t[static_cast<std::size_t>(length)]);
        ringLength = length;
    }
    std::memset(ringLeft.get(), 0, sizeof(std::int16_t) * static_cast<std::size_t>(ringLength));
    std::memset(ringRight.get(), 0, sizeof(std::int16_t) * static_cast<std::size_t>(ringLength));
    writeIndex = 0;
    readPosition = 0.0;
    slopeMagnitude = 1.0f / (kEngageSeconds * rate);
    startRequest = false;
    c100 = onePoleCoefficient(kSmoothingHz / rate);
    speedTarget = smoothedSpeed = 1.0f;
    applyStoredValues(numTotal);
    highpass.setOnePoleHighpass(true, cutoff, rate);
    engaged = on ? 1.0f : 0.0f;
    slope = 0.0f;
    stopProgress = 0.0f;
    baseSpeed = 1.0f;
    spinPhase = false;
    gainTarget = smoothedGain = 1.0f;
    prepared = true;
    return true;
}

bool DJPlatter::quiet() const
{
    if (slope != 0.0f)
        return false;
    if (!on)
        return engaged == 0.0f;
    // Halted: the platter plays nothing and the dry input is fully faded out.
    return engaged >= 1.0f && !spinPhase && stopProgress >= 1.0f && smoothedGain < kSnap;
}

void DJPlatter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames, !quiet())) {
        // The ring keeps recording: the silence is part of what a later stop plays back.
        for (std::int64_t i = 0; i < numFrames; ++i) {
            ringLeft[writeIndex] = ringRight[writeIndex] = 0;
            if (++writeIndex >= ringLength)
                writeIndex = 0;
        }
        return;
    }
    const float rate = getRateOrDefault();
    if (startRequest) {
        startRequest = false;
        readPosition = writeIndex;
        if (mode == kStop) {
            baseSpeed = speedTarget = 1.0f;
            spinPhase = false;
        } else {
            spinSpeed = 1.0f;
            baseSpeed = speedTarget = -startSpeed;
            spinPhase = true;
        }
        stopProgress = 0.0f;
        gainTarget = smoothedGain = 1.0f;
        highpass.setOnePoleHighpass(true, cutoff, rate);
    }
    if (std::fabs(speedTarget - smoothedSpeed) < kSnap)
        smoothedSpeed = speedTarget;
    const double length = ringLength;
    constexpr float kInverseScale = 1.0f / kRingScale;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        engaged += slope;
        if (slope > 0.0f && engaged >= 1.0f) {
            engaged = 1.0f;
            slope = 0.0f;
        } else if (slope < 0.0f && engaged <= 0.0f) {
            engaged = 0.0f;
            slope = 0.0f;
        }
        smoothedSpeed += (speedTarget - smoothedSpeed) * c100;
        const float inLeft = in[0][i];
        const float inRight = in[1][i];
        ringLeft[writeIndex] = toRing(inLeft);
        ringRight[writeIndex] = toRing(inRight);
        if (++writeIndex >= ringLength)
            writeIndex = 0;
        const bool playing = on || engaged > 0.0f;
        if (!playing) {
            out[0][i] = inLeft;
            out[1][i] = inRight;
            continue;
        }
        // Positions wrap in both directions; the index is taken modulo the ring as well, so a
        // position landing exactly on the ring's length reads its first entry.
        auto index = static_cast<std::int32_t>(readPosition);
        const auto fraction = static_cast<float>(readPosition - index);
        index %= ringLength;
        const std::int32_t nextIndex = index + 1 < ringLength ? index + 1 : 0;
        readPosition += smoothedSpeed;
        if (readPosition < 0.0)
            readPosition += length;
        if (readPosition >= length)
            readPosition -= length;
        if (!(readPosition >= 0.0 && readPosition < length))
            readPosition = 0.0;
        const float playedLeft = (ringLeft[index] + (ringLeft[nextIndex] - ringLeft[index]) * fraction) * kInverseScale;
        const float playedRight = (ringRight[index] + (ringRight[nextIndex] - ringRight[index]) * fraction) * kInverseScale;
        float highLeft = 0.0f;
        float highRight = 0.0f;
        highpass.processOnePoleStereo(highLeft, highRight, playedLeft, playedRight);
        smoothedGain += (gainTarget - smoothedGain) * c100;
        const float wet = smoothedGain * engaged;
        out[0][i] = inLeft * (1.0f - engaged) + wet * highLeft;
        out[1][i] = inRight * (1.0f - engaged) + wet * highRight;

        if (spinPhase) {
            speedTarget = spinSpeed;
            spinSpeed -= spinDecrement;
            if (spinSpeed < baseSpeed)
                spinPhase = false;
        } else {
            stopProgress += stopIncrement;
            if (stopProgress >= 1.0f) {
                stopProgress = 1.0f;
                speedTarget = 0.0f;
                gainTarget = 0.0f;
            } else {
                const float factor = 1.0f - std::pow(stopProgress, curveExponent);
                speedTarget = factor * baseSpeed;
                if (factor == 0.0f)
                    gainTarget = 0.0f;
            }
        }
    }
}

} // namespace Ysk::Z5M
