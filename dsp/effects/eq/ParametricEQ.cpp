/*
 * Runs the input through an output gain and a chain of filter bands, or in three-band mode runs
 * three of those bands in place on the output. setParameter stores a value, rebuilds the affected
 * section and passes the value on to a display twin, a second ParametricEQ whose curve is drawn
 * for the display. Requests from other threads arrive through atomics: the mode switch waits for
 * the next block or prepare, the twin is reached through a published pointer, and a meter read
 * turns peak collection on.
 */
#include "dsp/effects/eq/ParametricEQ.h"

#include "dsp/effects/eq/CurveCount.h"
#include "dsp/effects/eq/EqValueTypes.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace {

using ParametricEQSections = ParametricSections;

constexpr int kThreeBandSections[] = {ParametricEQSections::kLowBand, ParametricEQSections::kLowMidBand, ParametricEQSections::kHighBand};

// Gives 0 for an empty block. A NaN sample is passed over, because std::max keeps its first
// argument when the comparison fails.
float blockPeak(const float* samples, std::int64_t numFrames)
{
    float peak = 0.0f;
    for (std::int64_t i = 0; i < numFrames; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

} // namespace

ParametricEQ::ParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info) : ParametricEQBase(parent, info, false)
{
    const vqParameterInfo* table = ParametricEQSections::table(false);
    // A copy of the row in which only the type changes, so name and default stay. The variants are
    // selected by number, so narrow must be added before wide.
    vqParameterInfo wide = table[ParametricEQSections::kLowMidFreq];
    wide.type = EqValueTypes::frequency40To16000();
    descriptors.addVariant(ParametricEQSections::kLowMidFreq, table[ParametricEQSections::kLowMidFreq]); // kLowMidNarrow
    descriptors.addVariant(ParametricEQSections::kLowMidFreq, wide);                   // kLowMidWide
}

ParametricEQ::~ParametricEQ() = default;

bool ParametricEQ::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kCurvePointsId)
        return ParametricEQBase::setData(id, data, size);
    // Data and size are ignored: the id alone is the request, and no call switches the mode back.
    if (id == kThreeBandModeId) {
        // Any thread: the next block (or prepare) switches the mode on the audio thread.
        threeBandRequested.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void ParametricEQ::takeThreeBandRequest(bool reapply)
{
    // The exchange comes first, so a repeated request is used up even when the mode is already on.
    if (!threeBandRequested.exchange(false, std::memory_order_acq_rel) || isThreeBand())
        return;
    switchToThreeBand(reapply);
}

void ParametricEQ::switchToThreeBand(bool reapply)
{
    threeBand.store(true, std::memory_order_relaxed);
    // Must precede the re-apply, which looks up the selected type. The same normalised value means
    // another frequency in the wider range, hence the second set.
    descriptors.select(ParametricEQSections::kLowMidFreq, kLowMidWide);
    // The twin first: the re-apply below reaches it too.
    if (twin != nullptr)
        twin->switchToThreeBand(false);
    if (reapply)
        setParameter(ParametricEQSections::kLowMidFreq, getParameter(ParametricEQSections::kLowMidFreq));
}

void* ParametricEQ::getData(std::uint32_t id, std::int64_t* size)
{
    switch (id) {
    case kDisplayCurveId:
        // Uses this module's point count but the twin's bands; without a twin the answer is empty.
        if (ParametricEQ* shown = displayTwin())
            return shown->answerCurve(curvePoints, size);
        return CurveCount::answer(nullptr, 0, size);
    case kMeterLeftId:
    case kMeterRightId: {
        const int channel = id == kMeterLeftId ? 0 : 1;
        // Kept in a member because its address is handed out and must outlive this call.
        meterReadings[channel] = readMeter(channel);
        return CurveCount::answer(&meterReadings[channel], sizeof(float), size);
    }
    default:
        return ParametricEQBase::getData(id, size);
    }
}

float ParametricEQ::readMeter(int channel)
{
    // process scans for peaks only after the first read has set this, so no time is spent on
    // meters that nobody shows.
    meterOn.store(true, std::memory_order_relaxed);
    const float scaled = peaks[channel].takeAndHalve() * kMeterScale;
    return static_cast<float>(MeterScale::levelValue(static_cast<double>(scaled) * kMeterReference));
}

bool ParametricEQ::prepare(vqStreamInfo* info)
{
    // Taken before the base prepare, which applies the stored values and so already reads the
    // low-mid frequency in the wide range. That is why no re-apply is asked for.
    takeThreeBandRequest(false);
    ParametricEQBase::prepare(info);
    for (PeakHold& peak : peaks)
        peak.reset();
    if (twin != nullptr)
        twin->prepare(info);
    else if (info != nullptr && Z5Patch::fromParent(parent) != nullptr)
        createDisplayTwin(info);
    return true;
}

void ParametricEQ::createDisplayTwin(vqStreamInfo* info)
{
    auto made = std::make_unique<ParametricEQ>(nullptr, info);
    for (int i = 0; i < ParametricEQSections::kNumParameters; ++i)
        made->setParameter(i, getParameter(i));
    if (isThreeBand())
        made->switchToThreeBand(false);
    made->prepare(info);
    twin = std::move(made);
    // Stored last, with release order, so a thread that loads the pointer sees a filled and
    // prepared twin. The twin is not replaced afterwards, so the pointer holds as long as this
    // module.
    twinView.store(twin.get(), std::memory_order_release);
}

void ParametricEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= ParametricEQSections::kNumParameters)
        return;
    // Stored first, since both calls below read the value array. selectShape must then precede
    // apply, which converts gain and Q through the selected descriptors.
    storeValue(index, value);
    const bool shapeChanged = ParametricEQSections::selectShape(descriptors, index, values.get());
    sections.apply(index, values.get(), descriptors, descriptors.find(ParametricEQSections::kLowMidFreq)->type);
    if (shapeChanged) {
        const int gainIndex = index == ParametricEQSections::kLowType ? ParametricEQSections::kLowGain : ParametricEQSections::kHighGain;
        const int qIndex = index == ParametricEQSections::kLowType ? ParametricEQSections::kLowQ : ParametricEQSections::kHighQ;
        // Gain and Q keep their normalised values, but these now stand for other plain values, so
        // both are handed to the base again.
        vqDSP::setParameter(gainIndex, values[gainIndex]);
        vqDSP::setParameter(qIndex, values[qIndex]);
    }
    if (twin != nullptr)
        twin->setParameter(index, value);
    vqDSP::setParameter(index, value);
}

bool ParametricEQ::isParameterInfoDynamic(int index)
{
    switch (index) {
    case ParametricEQSections::kLowGain:
    case ParametricEQSections::kLowQ:
    case ParametricEQSections::kHighGain:
    case ParametricEQSections::kHighQ:
        return true;
    // Its range changes only with the three-band switch; gain and Q above follow the band's shape.
    case ParametricEQSections::kLowMidFreq:
        return isThreeBand();
    default:
        return false;
    }
}

void ParametricEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                           std::int64_t offset)
{
    // Before the mode test, so a waiting request already shapes this block.
    takeThreeBandRequest(true);
    if (isThreeBand()) {
        processThreeBand(out, numFrames, flags, offset);
        return;
    }
    if (silenceTailSkips(flags, numFrames, sections.hasPendingWork())) {
        for (PeakHold& peak : peaks)
            peak.reset();
        return;
    }
    // A negative frame count is treated as an empty block.
    const int n = static_cast<int>(std::max<std::int64_t>(numFrames, 0));
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    // The gain stage reads the input and writes the output; the bands then work in place on the
    // output.
    sections.gain.processStereo(in[0] + offset, in[1] + offset, left, right, n);
    EQBand* chain[ParametricEQSections::kSections];
    for (int s = 0; s < ParametricEQSections::kSections; ++s)
        chain[s] = &sections.bands[s];
    EQBand::processStereoChain(chain, ParametricEQSections::kSections, left, right, n);
    if (meterOn.load(std::memory_order_relaxed) && n >= 1) {
        peaks[0].offer(blockPeak(left, n));
        peaks[1].offer(blockPeak(right, n));
    }
}

void ParametricEQ::processThreeBand(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Asks only about the three bands that run here; changes waiting in the gain stage or other
    // bands do not count.
    if (silenceTailSkips(flags, numFrames, sections.hasPendingWork(kThreeBandSections, 3))) {
        for (PeakHold& peak : peaks)
            peak.reset();
        return;
    }
    const int n = static_cast<int>(std::max<std::int64_t>(numFrames, 0));
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    EQBand* chain[std::size(kThreeBandSections)];
    for (std::size_t i = 0; i < std::size(kThreeBandSections); ++i)
        chain[i] = &sections.bands[kThreeBandSections[i]];
    EQBand::processStereoChain(chain, static_cast<int>(std::size(kThreeBandSections)), left, right, n);
}

} // namespace Ysk::Z5M
