#include "dsp/effects/dynamics/Maximizer.h"

#include "dsp/base/vqParameterRow.h"
#include "dsp/blocks/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kReleaseRateBase = 4.5f;
constexpr float kLowMonoOffBelow = 0.01f;
constexpr float kLowMonoOffHz = 1.0f;
constexpr float kLowMonoLowestHz = 10.0f;
constexpr float kLowMonoRangeRatio = 100.0f;

const vqParameterInfo* maximizerParameterTable()
{
    static const auto table = parameterTable<Maximizer::kNumParameters>({
        param("Threshold").type(Maximizer::typeLegacyThreshold()).byDefault(0.5f),
        param("Ceiling").type(Maximizer::typeLegacyCeiling()).byDefault(0.75f),
        param("LookAhead").type(Maximizer::typeLookAhead()),
        param("Release").type(Maximizer::typeRelease()).byDefault(0.5f),
        param("Knee").type(Maximizer::typeKnee()).flags(2),
        param("LowMono").named("LF Mono").type(Maximizer::typeLowMono()),
    });
    return table.data();
}

} // namespace

const vqParameterTypeFloat* Maximizer::typeLegacyThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -40.0f, 0.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeLegacyCeiling()
{
    static const vqParameterTypeFloat type("dB FS", "%.1f", -20.0f, 0.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 36.0f);
    return &type;
}

const vqParameterTypeFloat* Maximizer::typeCeiling()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -24.0f, 0.0f);
    return &type;
}

const vqParameterTypeSquared* Maximizer::typeLookAhead()
{
    static const vqParameterTypeSquared type("ms", "%.1f", 0.0f, 1000.0f * kLongestLookAhead);
    return &type;
}

const vqParameterTypeExp* Maximizer::typeRelease()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

const vqParameterTypeString* Maximizer::typeKnee()
{
    static const vqParameterTypeString type("Hard|Soft", -1);
    return &type;
}

const vqParameterTypeExp* Maximizer::typeLowMono()
{
    static const vqParameterTypeExp type("Hz", nullptr, kLowMonoLowestHz, kLowMonoLowestHz * kLowMonoRangeRatio);
    return &type;
}

Maximizer::Maximizer(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    SwitchedDescriptor::addVariants(descriptors, maximizerParameterTable()[kThreshold], typeThreshold());
    SwitchedDescriptor::addVariants(descriptors, maximizerParameterTable()[kCeiling], typeCeiling());
    declareParameters(maximizerParameterTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void Maximizer::updateGains()
{
    const float t = values[kThreshold];
    const float c = values[kCeiling];
    if (legacyRanges) {
        ceiling.target = kLegacyCeilingTop * std::exp(-kLn10 * (1.0f - c));
        thresholdGain.target = std::exp(kLn100 * (1.0f - t));
    } else {
        thresholdGain.target = std::pow(10.0f, 0.05f * typeThreshold()->toPlain(t));
        ceiling.target = std::pow(10.0f, 0.05f * (typeCeiling()->toPlain(c) - kCeilingMarginDb));
    }
}

void Maximizer::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kThreshold:
    case kCeiling: updateGains(); break;
    case kLookAhead: {
        lookAheadOff = v < kLookAheadOffBelow;
        chunkLength = chunkLengthAt(rate, v);
        latency = kStages * chunkLength;
        break;
    }
    case kRelease: releaseCoef = 1.0f - std::exp(-std::exp(kReleaseRateBase - kReleaseRateBase * v) / rate); break;
    case kKnee: knee = typeKnee()->toStep(v) != 0 ? 1.0f : 0.0f; break;
    case kLowMono: {
        const float f = v < kLowMonoOffBelow ? kLowMonoOffHz : typeLowMono()->toPlain(v);
        lowMonoCoef = onePoleCoefficient(f / rate);
        break;
    }
    default: break;
    }
}

std::int32_t Maximizer::chunkLengthAt(float rate, float lookAhead)
{
    const auto s = static_cast<std::int32_t>(rate * kLongestLookAhead * lookAhead * lookAhead);
    return std::max<std::int32_t>(s / kStages, 1);
}

std::int32_t Maximizer::latencyFor(float sampleRate, const ParameterValues& valueOf) const
{
    const float rate = sampleRate > 0.0f ? sampleRate : vqStreamInfo::kDefaultSampleRate;
    return kStages * chunkLengthAt(rate, valueOf(kLookAhead));
}

void Maximizer::applyLookAheadDefault()
{
    setParameter(kLookAhead, kDefaultLookAhead);
    lookAheadDefaultApplied = true;
}

bool Maximizer::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kLookAheadDefaultId) {
        if (lookAheadDefaultApplied)
            return false;
        applyLookAheadDefault();
        return true;
    }
    if (id == kLimiterRangesId) {
        if (!legacyRanges)
            return false;
        legacyRanges = false;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kThreshold, true);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kCeiling, true);
        setParameter(kThreshold, typeThreshold()->fromPlain(0.0f));
        setParameter(kCeiling, 1.0f);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

void* Maximizer::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kLatencyId) {
        if (!lookAheadDefaultApplied)
            applyLookAheadDefault();
        latencyAnswer = static_cast<std::uint32_t>(latency);
        if (size != nullptr)
            *size = sizeof latencyAnswer;
        return &latencyAnswer;
    }
    float* answer = id == MeterId::kInputRms    ? inputRms.read()
                    : id == MeterId::kOutputRms ? outputRms.read()
                                                : meters.read(id);
    if (answer == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof(float);
    return answer;
}

bool Maximizer::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    if (streamInfo != nullptr)
        preparedBlock = std::max<std::int64_t>(streamInfo->blockSize, 1);
    if (preparedBlock > 0) {
        ringLength = static_cast<std::int64_t>(kRingSeconds * rate) + preparedBlock;
        ringLeft.assign(static_cast<std::size_t>(ringLength), 0.0f);
        ringRight.assign(static_cast<std::size_t>(ringLength), 0.0f);
    }
    writePosition = 0;
    rmsLength = static_cast<std::int64_t>(kRmsSeconds * rate);
    inputRms.reset(static_cast<std::int32_t>(rmsLength));
    outputRms.reset(static_cast<std::int32_t>(rmsLength));
    rmsIndex = 0;
    tailLength = rmsLength;
    chunkCounter = 0;
    gain = gainTarget = 1.0f;
    gainStep = 0.0f;
    chunkPeak = previousMid = crossfade = 0.0f;
    envelopeCoef = 1.0f - std::exp(-kEnvelopeRate / rate);
    side1 = side2 = 0.0f;
    std::fill(std::begin(reductionStages), std::end(reductionStages), 0.0f);
    for (int i = 0; i < kNumParameters; ++i)
        setParameter(i, values[i]);
    thresholdGain.snap();
    ceiling.snap();
    releaseInUse = releaseCoef;
    readA = readB = latency;
    meters.reset();
    return true;
}

void Maximizer::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (ringLength <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    if (silenceTailSkips(flags, numFrames)) {
        releaseInUse = releaseCoef;
        thresholdGain.snap();
        ceiling.snap();
        gainTarget = 1.0f;
        gainStep = 0.0f;
        rmsIndex = 0;
        inputRms.sumOfSquares = outputRms.sumOfSquares = 0.0;
        inputRms.maximum.reset();
        outputRms.maximum.reset();
        meters.reset();
        return;
    }
    // The ring holds one prepared block beyond the longest delay: longer calls run in pieces.
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
}

void Maximizer::writeDelayed(float** out, std::int64_t at, float g, std::int64_t framePosition,
                             std::int64_t rmsPosition)
{
    const float outL = (ringLeft[readA] + (ringLeft[readB] - ringLeft[readA]) * crossfade) * g;
    const float outR = (ringRight[readA] + (ringRight[readB] - ringRight[readA]) * crossfade) * g;
    out[0][at] = outL;
    out[1][at] = outR;
    meters.offerOutput(outL, outR);
    if (rmsLength > 0)
        outputRms.push((outL + outR) * 0.5f, rmsPosition, 1.0 / static_cast<double>(rmsLength));
    readA = wrap(readA - 1);
    readB = wrap(readB - 1);
    crossfade += kCrossfadeStep;
    if (crossfade >= 1.0f) {
        // The next frame's delay becomes the current latency, measured from where it was written.
        readA = readB;
        readB = (wrap(framePosition - 1) + latency) % ringLength;
        crossfade -= 1.0f;
    }
}

void Maximizer::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    thresholdGain.begin(rampStep);
    ceiling.begin(rampStep);
    const double inverseRms = rmsLength > 0 ? 1.0 / static_cast<double>(rmsLength) : 0.0;
    const std::int64_t firstPosition = writePosition;
    std::int64_t rmsPosition = rmsIndex;
    for (std::int64_t i = 0; i < n; ++i) {
        thresholdGain.advance();
        const float t = thresholdGain.current;
        const float l = in[0][offset + i];
        const float r = in[1][offset + i];
        const float a = l * t;
        const float b = r * t;
        const float sum = a + b;
        const float side = a - b;
        if (legacyRanges) {
            if (rmsLength > 0)
                inputRms.push((l + r) * 0.5f, rmsPosition, inverseRms);
            meters.offerInput(l, r);
        } else {
            if (rmsLength > 0)
                inputRms.push(sum * 0.5f, rmsPosition, inverseRms);
            meters.offerInput(a, b);
        }
        if (rmsLength > 0 && ++rmsPosition >= rmsLength)
            rmsPosition = 0;
        side1 += lowMonoCoef * (side + kSideOffset - side1);
        const float h = side - side1 - side2;
        side2 += lowMonoCoef * h;
        const float scale = legacyRanges ? 1.0f : 0.5f;
        ringLeft[writePosition] = (sum + h) * scale;
        ringRight[writePosition] = (sum - h) * scale;
        writePosition = wrap(writePosition - 1);
    }

    rmsPosition = rmsIndex;
    const auto nextRms = [&] {
        const std::int64_t p = rmsPosition;
        if (rmsLength > 0 && ++rmsPosition >= rmsLength)
            rmsPosition = 0;
        return p;
    };
    if (lookAheadOff) {
        // The in-block envelope, newest frame first, kept in the first output channel.
        float* envelope = out[0] + offset;
        float e = 0.0f;
        for (std::int64_t i = n - 1; i >= 0; --i) {
            const std::int64_t p = wrap(firstPosition - i);
            e = std::max({ std::fabs(ringLeft[p]), std::fabs(ringRight[p]), e + (kSideOffset - e) * envelopeCoef });
            envelope[i] = e;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const float p = envelope[i] + knee;
            const float g = p > 1.0f ? 1.0f / p : 1.0f;
            if (gain > g) {
                gain = g;
                releaseInUse = releaseCoef;
            } else {
                gain += (g - gain) * releaseInUse;
            }
            meters.reduction.offerLower(gain);
            ceiling.advance();
            writeDelayed(out, offset + i, gain * ceiling.current, wrap(firstPosition - i), nextRms());
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t position = wrap(firstPosition - i);
            const float x = ringLeft[position];
            const float y = ringRight[position];
            const float s = x + y;
            if (previousMid * s < 0.0f)
                releaseInUse = releaseCoef;
            previousMid = s;
            chunkPeak = std::max({ chunkPeak, std::fabs(x), std::fabs(y) });
            if (++chunkCounter >= chunkLength) {
                const float p = chunkPeak + knee;
                chunkPeak = 0.0f;
                const float reduction = p > 1.0f ? 1.0f / p - 1.0f : 0.0f;
                for (int k = 0; k < kStages - 1; ++k)
                    reductionStages[k] = std::min(kLookAheadWindow[k] * reduction, reductionStages[k + 1]);
                reductionStages[kStages - 1] = reduction;
                gainStep = (reductionStages[0] + 1.0f - gainTarget) / static_cast<float>(chunkLength);
                meters.reduction.offerLower(gain);
                chunkCounter = 0;
            }
            gainTarget += gainStep;
            if (gain > gainTarget) {
                gain = gainTarget;
                releaseInUse = 0.0f; // the release waits for the next zero crossing
            } else {
                gain += (gainTarget - gain) * releaseInUse;
            }
            ceiling.advance();
            writeDelayed(out, offset + i, gain * ceiling.current, position, nextRms());
        }
    }
    rmsIndex = rmsPosition;
}

} // namespace Ysk::Z5M
