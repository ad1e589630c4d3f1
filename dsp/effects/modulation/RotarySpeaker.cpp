/*
 * Imitates a rotating horn and drum fed from a mono sum. renderFrames overdrives the sum, splits
 * it at the crossover, writes the horn band into a delay line and reads it back through two moving
 * heads, while the drum band gets changing gains alone. controlStep turns both rotors and derives
 * head delays and gains from their positions. process cuts the stream into grid periods, and
 * startPeriod sets the slower ramps at the start of each one. setParameter leaves targets that
 * these steps approach, and prepare has to come first.
 */
#include "dsp/effects/modulation/RotarySpeaker.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

// The seventeenth entry repeats the first, so interpolation from the last position needs no
// special case.
constexpr float kHornCurve[RotarySpeaker::kHornPositions + 1] = { 0.31f, 0.28f, 0.32f, 0.13f, 0.05f, 0.24f,
                                                                  0.5f,  0.77f, 0.97f, 0.67f, 0.33f, 0.28f,
                                                                  0.21f, 0.28f, 0.16f, 0.38f, 0.31f };
// The second horn signal reads the curve 5 of 16 positions further on, so the two sides peak at
// different times.
constexpr int kSecondHornShift = 5;
constexpr float kHornRevolution = 1669.12f; // horn positions per control step × rate at Fast (v + 0.5)
constexpr float kDrumRevolution = 92.32f;
constexpr float kSlowHornRevolution = 217.6f;
constexpr float kSlowDrumRevolution = 22.72f;
constexpr float kHornAcceleration = 22000.0f; // / rate²
constexpr float kDrumAcceleration = 300.0f;
constexpr float kXoverSlope = 1.386f;
constexpr float kXoverBase = 8.7f;
constexpr float kCrossoverShare = 0.33f;
constexpr float kDriveScale = 8.0f;
constexpr float kDriveLimit = 2.0f;
// One twelfth: with it the curve d − d³/12 has slope zero at d = 2, exactly where kDriveLimit
// clamps, so the limit adds no corner. Its largest output is 2 − 8/12 = 1.333. The two constants
// must change together.
constexpr float kResidueCube = 0.083333f;
constexpr float kResidueBase = 3160.0f;
constexpr float kResidueSlope = 5000.0f;
constexpr float kWidthBase = 0.5f;
constexpr float kWidthSlope = 0.65f;
constexpr float kChorusDepthSeconds = 0.00136f;
constexpr float kHeadOffsetSeconds = 0.0004f;
constexpr float kSecondHeadOffset = 1.25f;
constexpr float kDampingBase = 0.6f;
constexpr float kDampingSlope = 0.35f;
constexpr float kPreFilterHz = 20000.0f;
constexpr float kPreSmoothHz = 1200.0f;
constexpr float kHornGainSlope = 1.5f;
constexpr float kHornGainBase = 0.2f;
constexpr float kBalanceShare = 0.333f;
constexpr float kBalanceGlide = 0.01f;
constexpr float kDrumGainBase = 0.05f;
constexpr float kDrumGainSwing = 0.7f;
constexpr float kDrumGainGlide = 0.002f;
constexpr float kRotarySpeakerTiny = 1e-8f;
// This gain and the next belong to kLowRateTable and kHighRateTable; prepare picks table and gain
// as a pair.
constexpr float kLowRateGain = 0.3556f;
constexpr float kHighRateGain = 0.4028f;

// Row order must match the indices that setParameter handles. The last rows, beyond kNumVisible,
// still carry values the sound depends on.
const vqParameterInfo* rotarySpeakerParameterTable()
{
    static const auto table = parameterTable<RotarySpeaker::kNumParameters>({
        param("Speed").type(RotarySpeaker::typeSpeed()).byDefault(1.0f),
        param("Slow").named("Slow Speed").type(RotarySpeaker::typeSlowSpeed()).byDefault(0.5f),
        param("Fast").named("Fast Speed").type(RotarySpeaker::typeFastSpeed()).byDefault(0.5f),
        param("Xover").named("Crossover").type(RotarySpeaker::typeXover()).byDefault(0.5f),
        param("Balance").named("Lo/Hi Balance").type(RotarySpeaker::typeLoHiBal()).byDefault(0.5f),
        param("Drive").named("Overdrive").type(Z5Effect::typePercent()).byDefault(0.2f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Model").type(RotarySpeaker::typeModel()),
        param("Chorus").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("FlaDepth").named("Fla Mix").type(Z5Effect::typePercent()).byDefault(0.45f),
        param("ChoDepth").named("Cho Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// x for x ≤ 0.5, else 1 − x.
inline float triangle(float x)
{
    return x <= 0.5f ? x : 1.0f - x;
}

// x wrapped into [0, span).
inline float wrapInto(float x, float span)
{
    // floor also handles negative positions: −1 in a span of 16 gives 15.
    if (x >= span || x < 0.0f)
        x -= span * std::floor(x / span);
    // A tiny negative x can round up to span itself after the addition, which would break the
    // half-open range.
    return x >= span ? 0.0f : x;
}

} // namespace

const float RotarySpeaker::kHighRateTable[kLatticeOrder] = {
    -0.470516f, 0.273727f, 0.270388f, 0.210434f, 0.149565f,  0.047009f, 0.272814f,  0.213043f, 0.108029f, 0.314345f,
    0.127739f,  0.153639f, -0.043008f, 0.209059f, 0.216511f, 0.004638f, -0.030756f, 0.149969f, 0.039422f, 0.152509f,
};
const float RotarySpeaker::kLowRateTable[kLatticeOrder] = {
    -0.486413f, 0.418845f, 0.190945f, 0.295647f, 0.014368f, 0.232066f, 0.268487f, 0.156058f,  0.275748f, 0.212702f,
    0.108999f,  0.026464f, 0.236691f, 0.23234f,  -0.0814f,  0.179234f, 0.069965f, 0.258535f, -0.078043f, 0.236505f,
};

// Shows the value as low and high shares, so 0.3 reads "70:30".
void RotarySpeaker::vqParameterTypeLoHiBal::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, "%.0f:%.0f", static_cast<double>(100.0f - 100.0f * v),
                              static_cast<double>(100.0f * v));
}

float RotarySpeaker::vqParameterTypeLoHiBal::parseValue(const char* text, float current) const
{
    // Takes the number after the colon as the high share: "70:30" gives 0.3, and "0:150" is held
    // at 1. Null text, text without a colon or an unreadable number goes to the base type's
    // parser.
    const char* colon = text != nullptr ? std::strchr(text, ':') : nullptr;
    float high = 0.0f;
    if (colon == nullptr || ValueText::readFloat(colon + 1, high) == 0)
        return vqParameterTypeFloat::parseValue(text, current);
    return std::clamp(high / 100.0f, 0.0f, 1.0f);
}

const vqParameterTypeString* RotarySpeaker::typeSpeed()
{
    static const vqParameterTypeString type("Slow|Stop|Fast", -1);
    return &type;
}

const vqParameterTypeFloat* RotarySpeaker::typeSlowSpeed()
{
    static const vqParameterTypeFloat type("Hz", "%.1f", 0.5f, 1.5f);
    return &type;
}

const vqParameterTypeFloat* RotarySpeaker::typeFastSpeed()
{
    static const vqParameterTypeFloat type("Hz", "%.1f", 3.0f, 9.0f);
    return &type;
}

const vqParameterTypeExp* RotarySpeaker::typeXover()
{
    static const vqParameterTypeExp type("Hz", nullptr, 400.0f, 1600.0f);
    return &type;
}

const RotarySpeaker::vqParameterTypeLoHiBal* RotarySpeaker::typeLoHiBal()
{
    static const vqParameterTypeLoHiBal type;
    return &type;
}

const vqParameterTypeString* RotarySpeaker::typeModel()
{
    static const vqParameterTypeString type("A|B", -1);
    return &type;
}

const float* RotarySpeaker::hornTable()
{
    return kHornCurve;
}

float RotarySpeaker::hornCurve(float position, int shift)
{
    // The position wraps before the look-up: exactly 16 (or any rounding onto it) reads entry 0,
    // never one past the table's end.
    const float wrapped = wrapInto(position, static_cast<float>(kHornPositions));
    const int whole = static_cast<int>(wrapped);
    const float fraction = wrapped - static_cast<float>(whole);
    // The shift is applied after wrapping, so i stays within 0..15 and i + 1 within the table.
    // Position 14.25 with shift 5 gives i = 3 and 0.13 + (0.05 − 0.13) × 0.25 = 0.11.
    const int i = (whole + shift) % kHornPositions;
    return kHornCurve[i] + (kHornCurve[i + 1] - kHornCurve[i]) * fraction;
}

RotarySpeaker::RotarySpeaker(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(rotarySpeakerParameterTable(), kNumVisible, kNumParameters);
}

// Sets the rotor targets in distance per control step: horn positions out of kHornPositions, and
// drum turns. Fast and Slow add 0.5 to a value from 0 to 1 and so cannot give zero, which lets
// startPeriod treat a horn target of exactly 0 as Stop.
void RotarySpeaker::applySpeed()
{
    const float rate = getRateOrDefault();
    switch (typeSpeed()->toStep(values[kSpeed])) {
    case kSpeedFast:
        hornTarget = kHornRevolution * (values[kFast] + 0.5f) / rate;
        drumTarget = kDrumRevolution * (values[kFast] + 0.5f) / rate;
        break;
    case kSpeedStop:
        hornTarget = 0.0f;
        drumTarget = 0.0f;
        break;
    default:
        hornTarget = kSlowHornRevolution * (values[kSlow] + 0.5f) / rate;
        drumTarget = kSlowDrumRevolution * (values[kSlow] + 0.5f) / rate;
        break;
    }
}

void RotarySpeaker::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kSpeed:
    case kSlow:
    case kFast:
        applySpeed();
        break;
    case kXover:
        // exp(1.386) is 4, the same ratio as 400 to 1600 Hz. At 44.1 kHz the coefficient runs from
        // about 0.136 to 0.544.
        cx = std::exp(kXoverSlope * v + kXoverBase) / rate;
        break;
    case kBalance:
        balanceTarget = v + kRotarySpeakerTiny;
        break;
    case kDrive:
        driveTarget = kDriveScale * v;
        residueCoefficient = (kResidueSlope * v * v + kResidueBase) / rate;
        // Rises from 0 to 0.5, so at zero drive the shaped residue contributes nothing and the sum
        // passes unchanged.
        driveMixTarget = v - 0.5f * v * v;
        break;
    case kWidth:
        // 0.5 at zero width gives both sides the same mean. The factor turns negative near 0.77,
        // and at full width −0.15 makes the side difference 1.3 times as large.
        widthFactor = kWidthBase - kWidthSlope * v;
        break;
    case kMix:
        mixTarget = v;
        break;
    case kModel:
        modelB = v >= 0.5f;
        break;
    case kChorus:
        chorusDepth = kChorusDepthSeconds * rate * v;
        break;
    case kFlaDepth:
        // Sets the resonance of model A's horn filter as well. The mix amounts of kFlaDepth and
        // kChoDepth are read from values[] in controlStep, so kChoDepth needs no case here.
        damping = kDampingBase - kDampingSlope * v;
        break;
    default:
        break;
    }
}

bool RotarySpeaker::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    float workingRate = rate;
    std::int64_t rows = kBaseLatticeRows;
    // Each halving doubles the lattice rows, so rows × workingRate stays at kBaseLatticeRows ×
    // rate and one table serves several octaves of sample rate.
    while (workingRate > kWorkingRateAbove) {
        workingRate *= 0.5f;
        rows *= 2;
    }
    const bool highTable = workingRate > kLatticeTableAbove;
    latticeTable = highTable ? kHighRateTable : kLowRateTable;
    latticeGain = highTable ? kHighRateGain : kLowRateGain;
    lattice.configure(latticeTable, kLatticeOrder, &latticeGain, rows);
    lattice.clear();

    controlCountdown = 1;
    writePosition = 0;
    heads[0] = heads[1] = Head{};
    hornGain[0] = hornGain[1] = hornGainStep[0] = hornGainStep[1] = 0.0f;
    drumGain[0] = drumGain[1] = drumGainTarget[0] = drumGainTarget[1] = 0.0f;
    band = low = h1 = h2 = preA = preB = preC = residue = 0.0f;
    hornPosition = hornSpeed = drumPosition = drumSpeed = 0.0f;
    fla = cho = 0.0f;
    hornAcceleration = kHornAcceleration / (rate * rate);
    drumAcceleration = kDrumAcceleration / (rate * rate);
    // Base head delay, one frame more than 0.4 ms: about 18.6 frames at 44.1 kHz. The second head
    // starts from 1.25 times that.
    headOffset = 1.0f + kHeadOffsetSeconds * rate;
    preK1 = kPreFilterHz / rate;
    preK2 = kPreSmoothHz / rate;
    lineSpan = static_cast<std::int32_t>(kLineSeconds * rate);
    // The ring is 0..lineSpan − 1; the slot at lineSpan holds a copy of slot 0 for interpolation.
    line.resize(lineSpan + 2, 0);
    // Counts every parameter, not just the visible ones, so the hidden ones take effect too. The
    // copies from target to current value below rely on this having run.
    applyStoredValues(kNumParameters);
    startUp = kStartUpBlocks;
    grid.reset(streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize);
    mixStep = driveStep = driveMixStep = 0.0f;
    mix = mixTarget;
    drive = driveTarget;
    driveMix = driveMixTarget;
    balance = balanceTarget;
    prepared = true;
    return true;
}

// Changes the speed by a fixed amount, giving a steady spin-up and slow-down. There is no dead
// zone, so at the target the speed swings around it by up to one step and may be slightly negative
// near zero; wrapInto copes with that.
void RotarySpeaker::moveToward(float& speed, float target, float step)
{
    if (speed < target)
        speed += step;
    else
        speed -= step;
}

void RotarySpeaker::aimHead(Head& head, float target) const
{
    std::int32_t distance = head.position - writePosition;
    if (distance < 0)
        distance += lineSpan;
    const float delay = static_cast<float>(distance) + head.fraction;
    // The writer moves −1 per frame, so a velocity of −1 holds the delay and the remainder closes
    // the gap in one control period. The limit at 0 keeps the head from turning back; a delay can
    // then grow by at most one frame per frame.
    head.velocity = std::min(0.0f, (target - delay) / static_cast<float>(kControlPeriod) - 1.0f);
}

float RotarySpeaker::readHead(Head& head) const
{
    const float* s = line.data.get();
    const float a = s[head.position] + (s[head.position + 1] - s[head.position]) * head.fraction;
    // The head moves after the sample is taken. Negative fractions borrow whole positions, and
    // below 0 the head re-enters at lineSpan − 1.
    head.fraction += head.velocity;
    while (head.fraction < 0.0f) {
        head.fraction += 1.0f;
        head.position = head.position == 0 ? lineSpan - 1 : head.position - 1;
    }
    return a;
}

// Runs once per kControlPeriod frames and before that frame's sample is written. One curve value
// drives both the gain and the delay of a horn signal, so loudness and pitch movement stay tied to
// the same rotor position.
void RotarySpeaker::controlStep()
{
    moveToward(hornSpeed, hornTarget, hornAcceleration);
    hornPosition = wrapInto(hornPosition + hornSpeed, static_cast<float>(kHornPositions));
    const float h = hornCurve(hornPosition, 0);
    const float hb = hornCurve(hornPosition, kSecondHornShift);
    const float bb = balance * kBalanceShare;
    // Linear slope from the gain reached so far to the new one; renderFrames adds it once per
    // frame.
    hornGainStep[0] = ((kHornGainSlope * h + kHornGainBase) * bb - hornGain[0]) / static_cast<float>(kControlPeriod);
    hornGainStep[1] = ((kHornGainSlope * hb + kHornGainBase) * bb - hornGain[1]) / static_cast<float>(kControlPeriod);
    aimHead(heads[0], headOffset + chorusDepth * h);
    aimHead(heads[1], kSecondHeadOffset * headOffset + chorusDepth * hb);
    moveToward(drumSpeed, drumTarget, drumAcceleration);
    drumPosition = wrapInto(drumPosition + drumSpeed, 1.0f);
    balance += (balanceTarget - balance) * kBalanceGlide;
    const float swing = kDrumGainSwing * (1.0f - balance);
    drumGainTarget[1] = kDrumGainBase + swing * triangle(drumPosition);
    // The left side sees the drum a quarter turn ahead of the right. triangle peaks at 0.5, so a
    // drum gain target lies between 0.05 and 0.05 + 0.35 × (1 − balance).
    drumGainTarget[0] = kDrumGainBase + swing * triangle(wrapInto(drumPosition + 0.25f, 1.0f));
    // Taking these from the gliding balance here makes them follow it without glides of their own.
    fla = values[kFlaDepth] * balance * kBalanceShare;
    cho = values[kChoDepth] * balance * kBalanceShare;
}

void RotarySpeaker::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    const float rate = getRateOrDefault();
    const float blockFraction = std::min(kMaxParkFraction, static_cast<float>(numFrames) / rate);
    if (silenceTailSkips(flags, numFrames)) {
        // Counting the skipped frames keeps later ticks where they would have fallen without the
        // silence.
        grid.pass(numFrames);
        // Silent: the horn keeps turning at a settling speed so that sound resumes in motion.
        hornSpeed += (hornTarget - hornSpeed) * blockFraction;
        // The speed is per control step, so the block length is divided by kControlPeriod.
        hornPosition = wrapInto(hornPosition + hornSpeed * static_cast<float>(numFrames) / kControlPeriod,
                                static_cast<float>(kHornPositions));
        mix = mixTarget;
        drive = driveTarget;
        driveMix = driveMixTarget;
        balance = balanceTarget;
        return;
    }
    // The glides, the start-up and the parking step at the grid's ticks, however the host cuts
    // the stream.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool) {
        if (startsPeriod)
            startPeriod();
        renderFrames(in, out, n, at);
    });
}

void RotarySpeaker::startPeriod()
{
    const float blockFraction = std::min(kMaxParkFraction, static_cast<float>(grid.period()) / getRateOrDefault());
    const float ramp = Frame::blockRamp(rampStep, grid.period());
    mixStep = Frame::rampStep(mix, mixTarget, ramp);
    driveStep = Frame::rampStep(drive, driveTarget, ramp);
    driveMixStep = Frame::rampStep(driveMix, driveMixTarget, ramp);
    // During the first periods after prepare the rotors take their target speeds directly instead
    // of spinning up, and a stopped speaker begins at its parking positions.
    if (startUp > 0) {
        --startUp;
        hornSpeed = hornTarget;
        drumSpeed = drumTarget;
        if (hornTarget == 0.0f) {
            hornPosition = kHornParkPosition;
            drumPosition = kDrumParkPosition;
        }
    }
    if (hornTarget == 0.0f) {
        const float target = hornPosition > kHornParkPassAbove ? kHornParkPassTarget : kHornParkPosition;
        // Eases a stopped horn towards rest by a share of the remaining way, at most
        // kMaxParkFraction per period; the horn's position decides which of two targets applies.
        hornPosition += (target - hornPosition) * blockFraction;
        onePoleStep(drumPosition, blockFraction, kDrumParkPosition);
    }
}

void RotarySpeaker::renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    float* s = line.data.get();
    // The crossover runs at a third of the coefficient used by the horn filter, so both move with
    // one parameter.
    const float k = kCrossoverShare * cx;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            controlStep();
        }
        // Both inputs are copied before an output is written, so in and out may share buffers.
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float x0 = 2.0f * (inL + inR);
        const float driven = std::clamp(drive * x0, -kDriveLimit, kDriveLimit);
        // Low-passes the difference between the shaped and the plain signal. Adding that back in
        // proportion to driveMix leaves the plain part unfiltered and smooths the distortion
        // alone.
        residue += (driven - kResidueCube * driven * driven * driven - x0 - residue + kRotarySpeakerTiny) * residueCoefficient;
        const float x1 = x0 + driveMix * residue;
        lastSum = x0;
        lastDriven = x1;

        float x2 = x1;
        if (!modelB) {
            // Two-pole low-pass whose output preB settles at −x1, so model A's path is inverted
            // from here on.
            preA -= preK1 * (x1 + preA + preB + kRotarySpeakerTiny);
            preB += preK1 * preA;
            onePoleStep(preC, preK2, preB);
            x2 = preB + preC;
        }
        // Two-pole split in which low feeds the drum and hp feeds the horn filter. band must be
        // updated before low, which uses its new value.
        const float hp = x2 - low - band;
        band += k * hp;
        low += k * band;
        const float drum = low;

        float horn = 0.0f;
        if (!modelB) {
            // Resonant band-pass taken at h1. It inverts its input, which undoes the inversion
            // from the pre-filter for the horn but not for the drum.
            const float e = hp + h2 + damping * h1 + kRotarySpeakerTiny;
            h1 -= cx * e;
            h2 += cx * h1;
            horn = h1;
        } else {
            const float next = h1 + cx * (hp + kRotarySpeakerTiny - h1);
            // Adding two successive low-pass outputs cancels the highest frequency, half the
            // sample rate, before the lattice shapes the result. h1 is the same member that model
            // A uses for its band-pass.
            horn = next + h1;
            h1 = next;
            lattice.processAllPole(&horn, 1, 1);
        }

        s[writePosition] = horn;
        if (writePosition == 0) {
            // Refreshes the interpolation copy as soon as slot 0 changes; otherwise a head at
            // lineSpan − 1 would blend in a sample from the previous lap.
            s[lineSpan] = s[0];
            writePosition = lineSpan - 1;
        } else {
            --writePosition;
        }
        const float a1 = readHead(heads[0]);
        const float a2 = readHead(heads[1]);

        drumGain[0] += (drumGainTarget[0] - drumGain[0]) * kDrumGainGlide;
        drumGain[1] += (drumGainTarget[1] - drumGain[1]) * kDrumGainGlide;
        // Left and right have a head of their own, and fla adds the opposite head to each. cho
        // adds the undelayed horn, which beats against the moving delay.
        const float left = hornGain[0] * (a1 + cho * horn) + drumGain[0] * drum + fla * a2;
        const float right = hornGain[1] * (a2 + cho * horn) + drumGain[1] * drum + fla * a1;
        const float w = (right - left) * widthFactor;
        // Written as input plus a share of the difference, so a mix of 0 returns the input itself.
        out[0][i] = inL + (left + w - inL) * mix;
        out[1][i] = inR + (right - w - inR) * mix;
        mix += mixStep;
        drive += driveStep;
        driveMix += driveMixStep;
        hornGain[0] += hornGainStep[0];
        hornGain[1] += hornGainStep[1];
    }
}

} // namespace Ysk::Z5M
