/*
 * Runs a stereo reverb one sample at a time: the summed input passes two cut filters and a
 * pre-delay, then early delays, a mixing matrix and a diffuser bank, and ends in a feedback loop
 * of delay lines. The loop closes through network.outputs, which each tick reads before
 * overwriting. Delay times are kept in milliseconds, so a rate change can place them anew. Changes
 * to the network's times, decay or rate must be followed by updateDecayFilters, which fits the
 * loss per pass and the input gain to them.
 */
#include "dsp/filters/NomadReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

namespace {
constexpr double kMsPerSecond = 1000.0;
constexpr float kTenthOfDb = 0.1f;
} // namespace

// ---- Delay line

NomadReverbEngine::DelayLine::DelayLine(float maximumMs, float lineRate) : maximum(maximumMs)
{
    setRate(lineRate);
}

// Drops the stored audio but keeps the delay time in milliseconds, from which placeRead finds the
// new offset.
void NomadReverbEngine::DelayLine::setRate(float lineRate)
{
    rate = lineRate;
    // Formed in double, so that the line always holds one sample more than its longest delay.
    size = static_cast<std::int32_t>(std::floor(static_cast<double>(maximum) * rate / kMsPerSecond)) + 1;
    buffer.assign(static_cast<std::size_t>(size), 0.0f);
    write = 0;
    placeRead();
}

std::int32_t NomadReverbEngine::DelayLine::delayOf(float ms) const
{
    const double samples = std::floor(static_cast<double>(ms) * rate / kMsPerSecond);
    if (!(samples > 0.0))
        return 0;
    // The limit is applied in double, before the cast, because converting an out-of-range double
    // to an integer is undefined.
    return static_cast<std::int32_t>(std::min(samples, static_cast<double>(size - 1)));
}

// Adding size keeps the sum from going negative, as delayOf returns at most size - 1. With size
// 100, write 5 and a delay of 10, read becomes 95.
void NomadReverbEngine::DelayLine::placeRead() { read = (write + size - delayOf(time)) % size; }

void NomadReverbEngine::DelayLine::setTime(float ms)
{
    time = ms;
    placeRead();
}

void NomadReverbEngine::DelayLine::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    write = 0;
    placeRead();
}

// ---- Engine

NomadReverbEngine::NomadReverbEngine(float sampleRate) : rate(sampleRate)
{
    for (int i = 0; i < kNumLines; ++i) {
        early.lines[i] = DelayLine(kEarlyMaximumMs, rate);
        early.lines[i].setTime(kEarlyBaseMs + kEarlyBaseMs * kSpread[i]);
        diffuser.lines[i] = DelayLine(kDiffuserMaximumMs, rate);
        network.lines[i] = DelayLine(kNetworkMaximumMs, rate);
        network.decayFilters[i].setRate(rate);
    }
    preDelay = DelayLine(kPreDelayMaximumMs, rate);
    setDiffuserSpan(kInitialDiffuserSpanMs);
    // Also designs the decay filters, so it has to follow the loop that gives them their rate.
    setNetworkSpan(kInitialNetworkSpanMs);
    lowCut.type = BiquadFilter<float, float>::HighPass;
    highCut.type = BiquadFilter<float, float>::LowPass;
    lowCut.setSampleRate(rate);
    highCut.setSampleRate(rate);
    designCut(lowCut, kInitialLowCut);
    designCut(highCut, kInitialHighCut);
}

void NomadReverbEngine::setSampleRate(float sampleRate)
{
    rate = sampleRate;
    for (int i = 0; i < kNumLines; ++i) {
        early.lines[i].setRate(rate);
        diffuser.lines[i].setRate(rate);
        network.lines[i].setRate(rate);
        network.decayFilters[i].setRate(rate);
        network.decayFilters[i].clear();
    }
    preDelay.setRate(rate);
    // C3BandEQ::setRate leaves the coefficients as they were, so they are recomputed here for the
    // new rate.
    updateDecayFilters();
    lowCut.clear();
    highCut.clear();
    designCut(lowCut, lowCut.frequency);
    designCut(highCut, highCut.frequency);
    network.outputs.fill(0.0f);
}

void NomadReverbEngine::clear()
{
    for (int i = 0; i < kNumLines; ++i) {
        early.lines[i].clear();
        diffuser.lines[i].clear();
        network.lines[i].clear();
        network.decayFilters[i].clear();
    }
    preDelay.clear();
    lowCut.clear();
    highCut.clear();
    network.outputs.fill(0.0f);
}

void NomadReverbEngine::setDiffuserSpan(float spanMs)
{
    for (int i = 0; i < kNumLines; ++i)
        diffuser.lines[i].setTime(std::clamp(spanMs * kSpread[i], 0.0f, spanMs));
}

void NomadReverbEngine::setNetworkSpan(float spanMs)
{
    for (int i = 0; i < kNumLines; ++i) {
        // A spread of 0 gives the shortest time and 1 the full span. spanMs must not be below
        // kNetworkShortestMs, since std::clamp needs ordered bounds.
        network.times[i] =
            std::clamp(kNetworkShortestMs + (spanMs - kNetworkShortestMs) * kSpread[i], kNetworkShortestMs, spanMs);
        network.lines[i].setTime(network.times[i]);
    }
    updateDecayFilters();
}

void NomadReverbEngine::setDecayTime(float seconds)
{
    network.decaySeconds = seconds;
    updateDecayFilters();
}

void NomadReverbEngine::setHighDecayRatio(float ratio)
{
    network.highRatio = ratio;
    updateDecayFilters();
}

void NomadReverbEngine::setLowCut(float hz) { designCut(lowCut, hz); }

void NomadReverbEngine::setHighCut(float hz) { designCut(highCut, hz); }

void NomadReverbEngine::designCut(BiquadFilter<float, float>& filter, float hz)
{
    const float highest = BiquadFilter<float, float>::kMaxFrequencyRatio * rate;
    // setSampleRate renews the rate of the cut filters only through this function, so it is
    // written on each design.
    filter.sampleRate = rate;
    filter.samplePeriod = 1.0f / rate;
    filter.frequency = std::clamp(hz, 0.0f, highest);
    filter.q = kCutQ;
    filter.gainDb = 0.0f;
    filter.computeCoefficientsFast();
}

void NomadReverbEngine::updateDecayFilters()
{
    float sum = 0.0f;
    for (int i = 0; i < kNumLines; ++i) {
        // The loss grows with the line's length, so long and short lines fade by the same number
        // of dB per second. Dividing it by a band's ratio sets that band's decay: a ratio of 0.5
        // doubles the loss and halves the time.
        const float lossDb = kLossDbPerMsSecond * network.times[i] / network.decaySeconds;
        C3BandEQ<float>& filter = network.decayFilters[i];
        filter.setGains(lossDb / network.lowRatio, lossDb / network.midRatio, lossDb / network.highRatio);
        filter.setCorners(network.lowCrossover, network.highCrossover);
        filter.updateCoefficients(true);
        // The squared middle-band gain of one pass.
        sum += std::pow(10.0f, lossDb * kTenthOfDb);
    }
    // Feeds the network less as the decay gets longer. If the squared gains average 0.8, the
    // result is sqrt(1.25 - 1) = 0.5; as the average nears 1, it nears 0. The sum must not exceed
    // kNumLines, or the root has a negative argument.
    network.inputGain = std::sqrt(static_cast<float>(kNumLines) / sum - 1.0f);
}

// In-place butterflies over partners 1, 2, 4 and so on apart, which needs a power-of-two
// kNumLines. Each pass doubles the sum of squares (3 and 1 become 4 and 2, so 10 becomes 20);
// callers therefore scale by kMixScale beforehand.
void NomadReverbEngine::hadamard(std::array<float, kNumLines>& x)
{
    for (int half = 1; half < kNumLines; half *= 2) {
        for (int i = 0; i < kNumLines; ++i) {
            if ((i & half) != 0)
                continue;
            const float a = x[i];
            const float b = x[i + half];
            x[i] = a + b;
            x[i + half] = a - b;
        }
    }
}

void NomadReverbEngine::tick(float& left, float& right)
{
    float m = left + right;
    m = lowCut.step(0, m);
    m = highCut.step(0, m);
    const float p = preDelay.tick(m);

    std::array<float, kNumLines> e;
    std::array<float, kNumLines> x;
    for (int i = 0; i < kNumLines; ++i) {
        e[i] = early.lines[i].tick(p);
        // Only the copy for the matrix is scaled; e keeps the plain taps for the output sum.
        x[i] = e[i] * kMixScale;
    }
    hadamard(x);
    std::array<float, kNumLines> b;
    for (int k = 0; k < kNumLines; ++k)
        b[k] = diffuser.lines[k].tick(x[kRowOfLine[k]]);

    std::array<float, kNumLines> o;
    std::array<float, kNumLines> u;
    for (int i = 0; i < kNumLines; ++i) {
        // Takes the line outputs stored by the previous tick, so the loop needs no value that is
        // still to be computed.
        o[i] = network.decayFilters[i].step(0, network.outputs[i]);
        u[i] = (network.inputGain * b[i] + o[i]) * kMixScale;
    }
    hadamard(u);
    for (int k = 0; k < kNumLines; ++k)
        network.outputs[k] = network.lines[k].tick(u[kRowOfLine[k]]);

    // Each of these line indices feeds one side only: those with an even number of set bits go
    // left, the odd ones right.
    const float wetLeft = kEarlyLevel * (e[0] + e[3] + e[5] + e[6]) + kLateLevel * (b[0] + b[3] + b[5] + b[6]) +
                          kLateLevel * (o[0] + o[3] + o[5] + o[6]);
    const float wetRight = kEarlyLevel * (e[1] + e[2] + e[4] + e[7]) + kLateLevel * (b[1] + b[2] + b[4] + b[7]) +
                           kLateLevel * (o[1] + o[2] + o[4] + o[7]);
    left = dry * left + wet * wetLeft;
    right = dry * right + wet * wetRight;
}

} // namespace Vudarar::Dsp
