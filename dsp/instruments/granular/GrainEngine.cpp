/*
 * Renders the overlapping grains of one voice and decides when the next one begins. start binds
 * the voice and sample, which every spawn reads, and spawns the first grains. Each render call
 * then enters run, which cuts the block where countdown reaches zero, spawns there and has
 * renderGrain mix the live grains into each span. Classic grains fade out over a set number of
 * samples and leave the array, while oscillator grains respawn themselves when their window wraps
 * and need no countdown.
 */
#include "dsp/instruments/granular/GrainEngine.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/granular/GranularSynth.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::Granular {

namespace {

constexpr float kGrainMsPerSecond = 1000.0f;
constexpr float kGrainSemitonesPerOctave = 12.0f;
constexpr float kGrainTransposeRange = 48.0f;

float grainClamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

} // namespace

void GrainEngine::clear()
{
    sample = nullptr;
    grainCount = 0;
    countdown = kNever;
}

void GrainEngine::classicSpacing(std::int32_t& length, std::int32_t& interval) const
{
    const GranularTypes& t = GranularTypes::get();
    const GranularSynth& s = voice->synth();
    const float sr = s.sampleRate();
    length = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(t.length.toPlain(voice->modulated(kGrainLength)) / kGrainMsPerSecond * sr));
    // One control value serves both modes: it maps to milliseconds when free and to a beat
    // division when synced. At 24000 samples per beat and 4 cycles per beat the interval is 6000
    // samples.
    const float i = voice->modulated(kGrainInterval);
    interval = static_cast<std::int32_t>(sr * t.interval.toPlain(i) / kGrainMsPerSecond);
    const double perBeat = s.samplesPerBeat();
    // A synced interval needs a tempo; before one is known the plain interval stands.
    if (s.value(kGrainSync) > 0.5f && perBeat > 0.0 && std::isfinite(perBeat))
        interval = static_cast<std::int32_t>(perBeat / cyclesPerBeat(t.division.toStep(i)));
    // run takes a countdown of 0 as a grain that is due, so an interval that truncates to 0 is
    // raised to one sample.
    interval = std::max<std::int32_t>(1, interval);
}

float GrainEngine::grainRate() const
{
    const GranularSynth& s = voice->synth();
    const float transpose = (voice->modulated(kGrainTranspose) - 0.5f) * kGrainTransposeRange;
    const float tuneRaw = voice->rawModulated(kGrainTune);
    const float tune = tuneRaw < 0.0f ? -1.0f : 2.0f * std::min(1.0f, tuneRaw) - 1.0f;
    const float r = randomUnipolar();
    const float reverse = voice->modulated(kReverseProbability);
    const float semitones = tune + transpose + static_cast<float>(s.sampleTranspose) +
                            static_cast<float>(voice->getNote() - sample->rootKey) -
                            static_cast<float>(s.sampleBaseNote) + sample->fineTune + s.sampleFineTune;
    // Twelve semitones double the speed, and the ratio of the rates corrects for a sample recorded
    // at another rate: +12 with a 44100 Hz sample at 48000 Hz gives 2 × 0.91875 = 1.8375 frames
    // per output sample.
    float rate = std::exp2(semitones / kGrainSemitonesPerOctave) * sample->sampleRate / s.sampleRate();
    if (r < reverse)
        rate = -rate;
    rate *= voice->getGlideFactor();
    // Must come before the clamp, since std::clamp passes a NaN through.
    if (!std::isfinite(rate))
        rate = 1.0f;
    return std::clamp(rate, -kMaxRate, kMaxRate);
}

std::int32_t GrainEngine::spawnGrain(Grain& g) const
{
    const GranularSynth& s = voice->synth();
    g.windowPhase = 0.0f;
    g.oscillatorMode = s.value(kSamplePlaybackMode) > 0.5f;
    const float start = voice->modulated(kPositionStart);
    const float end = voice->modulated(kPositionEnd);
    const float centre = start + (end - start) * voice->getGrainPosition();

    const float slope = voice->modulated(kGrainSpreadSlope);
    const float skewRaw = voice->rawModulated(kGrainSpreadSkew);
    // Skew 0.5 gives k = 1, which makes gk the identity; 1 bends starts towards later positions
    // and 0 towards earlier ones.
    const float k = skewRaw < 0.0f ? 2.0f : 2.0f * (1.0f - std::min(1.0f, skewRaw));
    auto f = [slope](float t) { return (2.0f - t) * t + (t - 1.0f) * t * (2.0f * slope); };
    auto gk = [k](float t) { return (2.0f - t) * t + (t - 1.0f) * k * t; };
    const float r = randomUnipolar();
    // Both halves of the random range are shaped alike and mirrored about 0.5. With r = 0.25,
    // slope 0 gives 0.46875, close to the centre, slope 0.5 leaves 0.25, and slope 1 gives
    // 0.03125, near the edge.
    const float u = r < 0.5f ? 0.5f * f(f(2.0f * r)) : 1.0f - 0.5f * f(f(2.0f - 2.0f * r));
    const float w = gk(gk(u));
    const float p = grainClamp01(voice->modulated(kGrainSpread) * (2.0f * w - 1.0f) + centre);
    const std::int32_t lastStart = sample->frames - 2;
    g.startPosition = std::trunc(static_cast<float>(lastStart) * p);
    g.readPosition = g.startPosition;
    g.rate = grainRate();

    const float q = 0.5f + 0.5f * randomBipolar() * voice->modulated(kGrainStereoSpread);
    const float level = voice->modulated(kGrainLevel) * s.sampleGain.load(std::memory_order_relaxed);
    // A q of 0.5 gives both sides 0.75, and a q of 1 gives right 1 and left 0.
    g.rightGain = (2.0f * q - q * q) * level;
    g.leftGain = (1.0f - q * q) * level;

    if (!g.oscillatorMode) {
        std::int32_t length = 1;
        std::int32_t interval = 1;
        classicSpacing(length, interval);
        g.samplesLeft = length;
        g.windowIncrement = kWindowLength / static_cast<float>(length);
        return interval;
    }
    const float speed = std::max(std::fabs(g.rate), 1e-6f);
    // The window advances by the frames read, so one window covers 1024 source frames whatever the
    // rate.
    g.windowIncrement = speed;
    g.samplesLeft = static_cast<std::int32_t>(std::min(kWindowLength / speed, 1e9f)) + kOscillatorTail;
    const float highest = static_cast<float>(std::max(0, lastStart - kOscillatorReach));
    if (g.readPosition > highest) {
        g.readPosition = highest;
        g.startPosition = highest;
    }
    return kNever;
}

void GrainEngine::start(GranularVoice* owner, const GranularSampleBuffer* source, bool steadyState)
{
    voice = owner;
    sample = source;
    pitchFactor = 1.0f;
    grainCount = 0;
    countdown = kNever;
    if (sample == nullptr || sample->frames < 2)
        return; // a sample under two frames has nothing to interpolate
    grainCount = 1;
    countdown = spawnGrain(grains[0]);
    if (!steadyState)
        return;
    std::int32_t spacing = countdown;
    std::int32_t length = grains[0].samplesLeft;
    if (grains[0].oscillatorMode)
        classicSpacing(length, spacing); // an oscillator cloud is staggered as its classic twin would be
    if (spacing <= 0)
        return;
    // Counts the grains that would still sound from before the note: length 4800 over spacing 1000
    // gives 4, placed at 1/5, 2/5, 3/5 and 4/5 of the window.
    int n = length / spacing;
    if (n < 1)
        return;
    n = std::min(n, kMaxPrefill);
    for (int j = 1; j <= n; ++j) {
        countdown = spawnGrain(grains[j]);
        grains[j].windowPhase = kWindowLength * static_cast<float>(j) / static_cast<float>(n + 1);
    }
    grainCount = n + 1;
}

template <int Channels>
bool GrainEngine::renderGrain(Grain& g, const float* window, float* left, float* right, std::int64_t n) const
{
    const float pf = pitchFactor;
    const float* data = sample->data.get();
    const std::int32_t lastRead = sample->frames - 2;
    const std::int64_t m = (g.oscillatorMode || n < g.samplesLeft) ? n : g.samplesLeft;
    for (std::int64_t i = 0; i < m; ++i) {
        const float rp = g.readPosition;
        if (!(rp >= 0.0f) || rp > static_cast<float>(lastRead))
            return false; // ends before reading outside the sample
        const int ri = static_cast<int>(rp);
        const float frac = rp - static_cast<float>(ri);
        const int wi = static_cast<int>(g.windowPhase) & (kWindowSize - 1);
        const float wf = g.windowPhase - std::floor(g.windowPhase);
        const float wv = window[wi] + wf * (window[(wi + 1) & (kWindowSize - 1)] - window[wi]);
        if constexpr (Channels == 1) {
            const float x = data[ri] + frac * (data[ri + 1] - data[ri]);
            left[i] += g.leftGain * wv * x;
            right[i] += g.rightGain * wv * x;
        } else {
            const float* a = data + 2 * ri;
            const float xl = a[0] + frac * (a[2] - a[0]);
            const float xr = a[1] + frac * (a[3] - a[1]);
            left[i] += g.leftGain * wv * xl;
            right[i] += g.rightGain * wv * xr;
        }
        g.readPosition = rp + g.rate * pf;
        // The pitch factor changes only the reading speed of a classic grain, whose duration stays
        // fixed, but it moves an oscillator grain's window along with its reading.
        g.windowPhase += g.oscillatorMode ? g.windowIncrement * pf : g.windowIncrement;
        if (g.windowPhase >= kWindowLength) {
            if (!g.oscillatorMode)
                return false;
            // Keeping the overshoot keeps the period exact between samples. A wrap at 1025.5
            // carries 1.5, so a grain respawned at frame 200 goes on from 201.5, or from 198.5 in
            // reverse.
            const float carried = g.windowPhase - kWindowLength;
            spawnGrain(g);
            if (!g.oscillatorMode)
                return false;
            g.windowPhase = carried;
            g.readPosition = g.rate < 0.0f ? g.startPosition - carried : g.startPosition + carried;
        }
    }
    if (!g.oscillatorMode) {
        g.samplesLeft -= static_cast<std::int32_t>(m);
        if (g.samplesLeft <= 0)
            return false;
    }
    return true;
}

template <int Channels>
void GrainEngine::run(float* left, float* right, std::int64_t numFrames)
{
    if (sample == nullptr)
        return;
    const float* window = voice->synth().window();
    std::int64_t remaining = numFrames;
    while (remaining > 0) {
        if (countdown == 0) {
            if (grainCount < kMaxGrains) {
                countdown = spawnGrain(grains[grainCount]);
                ++grainCount;
            } else {
                countdown = std::max<std::int32_t>(1, grains[0].samplesLeft + kFullWait);
            }
        }
        // Ends the span where the next grain is due, so it starts on its exact sample. For 512
        // frames with countdown 200 and interval 300 the spans are 200, 300 and 12, leaving a
        // countdown of 288.
        const std::int64_t seg = countdown > 0 && countdown < remaining ? countdown : remaining;
        for (int i = 0; i < grainCount;) {
            if (renderGrain<Channels>(grains[i], window, left, right, seg)) {
                ++i;
                continue;
            }
            // The last grain fills the gap and i stays put, so the moved grain still gets its turn
            // in this span.
            grains[i] = grains[grainCount - 1];
            --grainCount;
        }
        remaining -= seg;
        // kNever is negative and has to stay unchanged. A positive countdown can't fall below 0,
        // as seg is at most countdown.
        if (countdown >= 1)
            countdown -= static_cast<std::int32_t>(seg);
        left += seg;
        right += seg;
    }
}

// The header's inline render methods call run from other translation units, which link against
// these two instantiations.
template void GrainEngine::run<1>(float*, float*, std::int64_t);
template void GrainEngine::run<2>(float*, float*, std::int64_t);

} // namespace Ysk::Z5M::Granular
