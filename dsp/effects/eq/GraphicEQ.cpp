/*
 * Feeds differences of recent input samples to ten parallel two-pole resonators and adds their
 * weighted outputs to a low one-pole branch. prepare designs both channels' banks for the sample
 * rate, then derives the weights from the stored values. Later changes move only the targets, and
 * for band 0 the low branch's input factor, while run eases the weights towards them. The design
 * must precede the targets, because each target is a normaliser from designBank times a gain.
 */
#include "dsp/effects/eq/GraphicEQ.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace {

namespace Types = EqValueTypes;

} // namespace

namespace GraphicEQHelpers {

constexpr float kBaseAngleHz = 156.25f;    // band 0's angle is 156.25 / rate, each octave doubles it
constexpr int kOctaveBands = 8;
constexpr float kNormaliserBend = 0.33f;
constexpr float kOutputNormaliser = 0.318f;
constexpr float kLowBranchRate = 0.2f;
constexpr float kWeightGlideRate = 4.0f;
constexpr float kHalvingRate = 65000.0f;
constexpr float kHighClassRate = 46000.0f;
constexpr float kBandLaw = 3.7f;
constexpr float kOutputLaw = 4.605f;
constexpr float kLowInputFactor = -4.0f;
constexpr float kInputOffset = 1e-11f;
constexpr float kLowFlush = 1e-8f;        // compared with the square of the low branch
constexpr float kNeighbourRise = 1.4f;
constexpr float kNeighbourFall = 0.6f;

// Corrections of the two top bands per rate class: T0 .. T4.
constexpr float kCorrections[6][5] = {
    {0.86f, 1.27f, 0.78f, 0.91f, 1.8f}, {0.86f, 1.27f, 0.78f, 0.91f, 1.8f},
    {0.98f, 0.96f, 0.90f, 0.93f, 2.5f}, {0.98f, 0.96f, 0.90f, 0.93f, 2.5f},
    {1.0f, 1.0f, 1.0f, 0.93f, 2.5f},    {1.0f, 1.0f, 1.0f, 0.91f, 2.5f},
};

const vqParameterInfo* graphicTable()
{
    static const auto table = parameterTable<GraphicEQ::kNumParameters>({
        param("Band31").named("31 Hz").type(Types::gain12()).byDefault(0.5f),
        param("Band63").named("63 Hz").type(Types::gain12()).byDefault(0.5f),
        param("Band125").named("125 Hz").type(Types::gain12()).byDefault(0.5f),
        param("Band250").named("250 Hz").type(Types::gain12()).byDefault(0.5f),
        param("Band500").named("500 Hz").type(Types::gain12()).byDefault(0.5f),
        param("Band1k").named("1 kHz").type(Types::gain12()).byDefault(0.5f),
        param("Band2k").named("2 kHz").type(Types::gain12()).byDefault(0.5f),
        param("Band4k").named("4 kHz").type(Types::gain12()).byDefault(0.5f),
        param("Band8k").named("8 kHz").type(Types::gain12()).byDefault(0.5f),
        param("Band16k").named("16 kHz").type(Types::gain12()).byDefault(0.5f),
        param("Output").type(Types::gain20()).byDefault(0.5f),
    });
    return table.data();
}

// Places a pole pair of radius r so that the all-pole part of the response peaks at angle w. The 1
// + r * r term corrects for the peak otherwise lying away from the pole angle. Stability needs r
// below 1.
void setResonator(GraphicEQ::Bank& bank, int b, float r, float w)
{
    bank.c1[b] = 4.0f * r * r * std::cos(w) / (1.0f + r * r);
    bank.c2[b] = -r * r;
}

} // namespace GraphicEQHelpers

GraphicEQ::GraphicEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(GraphicEQHelpers::graphicTable(), kNumParameters, kNumParameters);
}

// The result, 0 to 5, picks a row of kCorrections. 44100 gives 0, 48000 gives 1, 96000 halves to
// 48000 and gives 3, and 192000 is quartered to 48000 and gives 5.
int GraphicEQ::rateClass(float rate)
{
    using namespace GraphicEQHelpers;
    float reduced = rate;
    int rateClass = 0;
    if (rate > kHalvingRate) {
        reduced = rate / 2.0f;
        rateClass = 2;
        if (rate / 2.0f > kHalvingRate) {
            reduced = rate / 4.0f;
            rateClass = 4;
        }
    }
    return rateClass + (reduced > kHighClassRate ? 1 : 0);
}

void GraphicEQ::designBank(Bank& bank, float rate)
{
    using namespace GraphicEQHelpers;
    // Clears the filter history as well as the coefficients, so nothing rings on from the previous
    // rate.
    bank = Bank{};
    const float u = kBaseAngleHz / rate;
    for (int b = 0; b < kOctaveBands; ++b) {
        const float w = u * static_cast<float>(1 << b);
        // The radius shrinks as the angle grows, keeping bandwidth roughly proportional to
        // frequency. At 48000 Hz band 7 has w of about 0.417 and r of about 0.792.
        setResonator(bank, b, 1.0f - w / 2.0f, w);
        bank.normalisers[b] = (1.0f - kNormaliserBend * w) * w;
    }
    const float* t = kCorrections[rateClass(rate)];
    // The two top bands take tabulated corrections to angle and radius instead of plain octave
    // doubling. At 48000 Hz, h is about 0.358 and w8 about 1.058, where doubling alone would give
    // 0.833.
    const float h = 128.0f * u * t[0];
    const float w8 = 256.0f * u * t[1];
    setResonator(bank, 8, 1.0f - h, w8);
    bank.normalisers[8] = (1.0f - kNormaliserBend * w8) * w8;
    const float h9 = 2.0f * h * t[2];
    const float w9 = 2.0f * w8 * t[3];
    setResonator(bank, 9, 1.0f - h9, w9);
    bank.normalisers[9] = (1.0f - kNormaliserBend * w9) * w9 * t[4];
    bank.normalisers[kOutput] = kOutputNormaliser;
    bank.lowCoefficient = kLowBranchRate * u;
    // Scaling by the rate keeps glide time steady in seconds. At 48000 Hz a visit covers about
    // 1.3% of the remaining distance, and each weight is visited every 11 frames, a time constant
    // near 18 ms.
    bank.glide = kWeightGlideRate * u;
}

void GraphicEQ::setParameter(int index, float value)
{
    using namespace GraphicEQHelpers;
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    const float* v = values.get();
    // A band's weight depends on the bands beside it, so three consecutive weights are refreshed.
    // Index 5 covers 4 to 6; index 0 covers 0 to 2, and the output covers 8 to 10, so the range
    // never leaves the arrays.
    const int first = index == 0 ? 0 : (index == kOutput ? kBands - 2 : index - 1);
    for (int b = first; b < first + 3; ++b) {
        const float vb = v[b];
        float neighbour = 0.5f;
        if (b < kBands) {
            neighbour = b == 0 ? 0.5f : v[b - 1];
            if (b + 1 < kBands)
                neighbour = std::min(neighbour, v[b + 1]);
        }
        // Only a neighbour below the middle counts, and it pulls this band down. With vb at 0.5
        // and the lower neighbour at 0, m is -0.5, f is 0.7 and g is exp(-1.295), about 0.27. Both
        // branches of f meet at 0.7, so there is no jump. For the output m stays 0, and full
        // setting gives a gain of about 10.
        const float m = neighbour <= 0.5f ? neighbour - 0.5f : 0.0f;
        const float f = vb < 0.5f ? kNeighbourRise * vb : 1.0f - kNeighbourFall * vb;
        const float g = std::exp((b == kOutput ? kOutputLaw : kBandLaw) * (vb - 0.5f + f * m));
        for (Bank& bank : banks) {
            bank.targets[b] = bank.normalisers[b] * g;
            // The low branch follows band 0 downwards but is not raised by a boost. This factor
            // takes effect at once, with lowState smoothing the step.
            if (b == 0)
                bank.lowInput = g > 1.0f ? kLowInputFactor : kLowInputFactor * g;
        }
    }
}

bool GraphicEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    for (Bank& bank : banks)
        designBank(bank, rate);
    applyStoredValues(kNumParameters);
    for (Bank& bank : banks) {
        // Starts on the final weights, so the first block has no fade from the zeros left by
        // designBank.
        std::copy(std::begin(bank.targets), std::end(bank.targets), bank.weights);
        bank.glideIndex = kOutput;
        bank.flushCountdown = kFlushFrames;
    }
    settled = true;
    return true;
}

void GraphicEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (silenceTailSkips(flags, numFrames)) {
        // The first skipped block completes unfinished glides in one step, since run is not there
        // to move them; the flag spares later skipped blocks the copy.
        if (!settled) {
            for (Bank& bank : banks)
                std::copy(std::begin(bank.targets), std::end(bank.targets), bank.weights);
            settled = true;
        }
        return;
    }
    settled = false;
    for (int c = 0; c < 2; ++c)
        run(banks[c], in[c] + offset, out[c] + offset, numFrames);
}

void GraphicEQ::run(Bank& bank, const float* in, float* out, std::int64_t numFrames)
{
    using namespace GraphicEQHelpers;
    int k = bank.glideIndex;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float x = in[i];
        // The tiny offset keeps the resonators from decaying into denormal numbers during silence.
        // Both differences must be taken before the history shifts; the top band uses the
        // one-sample difference, which unlike d does not cancel at half the sample rate.
        const float d = x + kInputOffset - bank.x2;
        const float e = x + kInputOffset - bank.x1;
        bank.x2 = bank.x1;
        bank.x1 = x;
        bank.lowState = bank.lowState + bank.lowCoefficient * (x * bank.lowInput - bank.lowState);
        float sum = bank.lowState;
        for (int b = 0; b < kBands; ++b) {
            const float y = bank.c1[b] * bank.y1[b] + bank.c2[b] * bank.y2[b] + (b == kBands - 1 ? e : d);
            bank.y2[b] = bank.y1[b];
            bank.y1[b] = y;
            sum += bank.weights[b] * y;
        }
        out[i] = sum * bank.weights[kOutput];
        // One weight moves per frame, from the output down to band 0 and round again, which
        // spreads the cost of gliding.
        bank.weights[k] += (bank.targets[k] - bank.weights[k]) * bank.glide;
        k = k == 0 ? kOutput : k - 1;
        if (--bank.flushCountdown <= 0) {
            bank.flushCountdown = kFlushFrames;
            // The low branch gets no offset, so its state is zeroed here once its magnitude is
            // below 0.0001.
            if (bank.lowState * bank.lowState < kLowFlush)
                bank.lowState = 0.0f;
        }
    }
    bank.glideIndex = k;
}

} // namespace Ysk::Z5M
