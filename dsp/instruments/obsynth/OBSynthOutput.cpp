// The OB synth's global LFO, its output stage (oversampled voice sums, the half-band decimator,
// the DC blocker and the unison gain) and the small computations its voices ask of it.
#include "dsp/base/math/Denormals.h"
#include "dsp/instruments/obsynth/OBSynth.h"

#include "dsp/instruments/obsynth/OBSynthTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;

// The taps of an eleven-point symmetric low-pass whose other taps are zero. They add up to exactly
// one, 0.5 + 2 * (52 / 173 - 11 / 173 + 9 / 692), so a constant input keeps its level; changing
// one tap alone alters the gain.
constexpr float kOBHalfBandCentre = 0.5f;
constexpr float kOBHalfBandTap1 = 52.0f / 173.0f;
constexpr float kOBHalfBandTap3 = -11.0f / 173.0f;
constexpr float kOBHalfBandTap5 = 9.0f / 692.0f;
constexpr float kOBDenormalGuard = Ysk::Z5M::Denormals::kAntiDenormalFlush;
constexpr float kOBDcTime = 5.0f;
constexpr double kOBTwoTo32 = 4294967296.0;
enum OBWork { kOBLfoBuffer = 0, kOBLeftSum, kOBRightSum };

// The pan-spread patterns, one row per mode before "Random".
struct OBPanPatterns {
    int lengths[3];
    float positions[3][4];
};

// The zeros at the end of the first two rows are padding that the lengths 2 and 3 exclude. In the
// third row the last zero is a real centre position.
constexpr OBPanPatterns kOBPanPatterns = {
    {2, 3, 4}, {{-1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 1.0f, 0.0f}}};

} // namespace

Float4 OBSynth::HalfBand::process(Float4 even, Float4 odd)
{
    // The state holds partial sums, not past inputs. It is updated from s[4] down to s[0] because
    // a sum is built from the lower one as the previous call left it. The centre tap is the one
    // that reads `odd`, and the result lies five input samples behind the current `even`.
    const Float4 out = s[4] + kOBHalfBandTap5 * even;
    s[4] = s[3] + kOBHalfBandTap3 * even;
    s[3] = s[2] + kOBHalfBandTap1 * even;
    s[2] = kOBHalfBandCentre * odd + kOBHalfBandTap1 * even + s[1];
    s[1] = kOBHalfBandTap3 * even + s[0];
    s[0] = kOBHalfBandTap5 * even;
    return out;
}

float OBSynth::dcBlockerCoefficient(float sampleRate, int factor)
{
    // At 44100 Hz and factor 1, t is about 0.000113 and the result about 0.000328. renderBlock
    // subtracts it from one to get the decay per frame.
    const float t = kOBDcTime / sampleRate / static_cast<float>(factor);
    return ((1.448f * t - 3.482f) * t + 2.897f) * t;
}

float OBSynth::nextGlobalLfoSample() { return globalLfo.next(); }

float OBSynth::glideSeconds(int fromNote, int toNote, bool fixedTime) const
{
    // With glideTime 0.5 an octave takes 0.5 * 0.0605 * 12 = 0.36 s and a repeated note no time. A
    // fixed time gives 1.3 s for both.
    const float distance = fixedTime ? kFixedGlideDistance : static_cast<float>(std::abs(toNote - fromNote));
    return glideTime * kGlideSecondsPerSemitone * distance;
}

std::int32_t OBSynth::voiceLfoDelaySamples() const
{
    return static_cast<std::int32_t>(plainOf(kVoiceLfoDelay) * rate * static_cast<float>(oversampling));
}

std::int32_t OBSynth::voiceLfoRampSamples() const
{
    return static_cast<std::int32_t>(OBSynthTypes::kAtk.toPlain(p(kVoiceLfoRamp)) * rate *
                                     static_cast<float>(oversampling));
}

float OBSynth::voiceLfoBaseIncrement() const
{
    const double hz = rateFromParameters(kVoiceLfoSpeed, kModWheelVoiceLfoSpeed, kVoiceLfoSync);
    // In cycles per oversampled sample: 4.41 Hz at 44100 Hz and x2 gives 0.00005. A rate that is
    // zero, negative or not finite stops the LFO instead of spoiling its phase.
    return std::isfinite(hz) && hz > 0.0 ? static_cast<float>(hz / rate) * inverseOversampling : 0.0f;
}

float OBSynth::voiceLfoDepth() const
{
    // An amount of 0.5 is neutral. Depth 0.5 with amount 1 and wheel 0.6 gives 1.1, which the
    // clamp brings back to 1.
    return std::clamp(p(kVoiceLfoDepth) + (2.0f * p(kModWheelVoiceLfo) - 1.0f) * scaledWheel, 0.0f, 1.0f);
}

float OBSynth::uniformRandom()
{
    // Both states wrap at 32 bits. The step is reversible, so it cannot lead from other states to
    // the pair of zeros, which would repeat for ever.
    noise0 ^= noise1;
    noise1 = noise0 + noise1;
    return static_cast<float>(static_cast<double>(noise1) / kOBTwoTo32);
}

float OBSynth::nextPanSpreadPosition()
{
    const int mode = std::clamp(stepOf(kPanSpreadMode, p(kPanSpreadMode)), 0, static_cast<int>(kPanRandom));
    if (mode == kPanRandom)
        return 2.0f * uniformRandom() - 1.0f;
    const OBPanPatterns& patterns = kOBPanPatterns;
    const auto length = static_cast<std::uint64_t>(patterns.lengths[mode]);
    if (panCounter < length) {
        const float position = patterns.positions[mode][panCounter];
        panCounter = panCounter + 1 >= length ? 0 : panCounter + 1;
        return position;
    }
    // Reached after a change to a shorter pattern: L-C-R-C can leave the counter at 3, outside the
    // two positions of L-R. The pattern restarts at its first position and the counter moves on to
    // the second.
    panCounter = length == 1 ? 0 : 1;
    return patterns.positions[mode][0];
}

bool OBSynth::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    bool any = false;
    const auto chunk = static_cast<std::int64_t>(workCapacity / static_cast<std::size_t>(oversampling));
    // Without room for a single frame the loop below would advance by 0 and not end.
    if (chunk <= 0)
        return false;
    for (std::int64_t done = 0; done < numFrames;) {
        const std::int64_t n = std::min(chunk, numFrames - done);
        renderBlock(out, n, offset + done, any);
        done += n;
    }
    return any;
}

void OBSynth::renderBlock(float** out, std::int64_t n, std::int64_t offset, bool& any)
{
    const int factor = oversampling;
    const std::int64_t total = n * factor;
    float* lfo = work[kOBLfoBuffer].data();
    // Filled before the voices run, so they can share one curve. The LFO also advances when no
    // voice is active.
    for (std::int64_t i = 0; i < total; ++i)
        lfo[i] = nextGlobalLfoSample();
    VoicePool* pool = getActiveManager();
    float* left = factor == 1 ? out[0] + offset : work[kOBLeftSum].data();
    float* right = factor == 1 ? out[1] + offset : work[kOBRightSum].data();
    if (factor != 1) {
        std::fill(left, left + total, 0.0f);
        std::fill(right, right + total, 0.0f);
    }
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i) {
        Z5DaxSynthVoiceBase* v = pool->getVoice(i);
        if (v->finished)
            continue;
        any = true;
        if (!v->render(left, right, total))
            v->finished = true;
    }
    const Float4 keep = splat(1.0f) - dcCoefficient;
    const auto dcBlock = [&](Float4 x) {
        // A first-order high-pass. With a constant input, x and dcPrevious cancel and the state
        // decays by `keep` in each frame.
        Float4 y = (dcState + x - dcPrevious) * keep;
        y = (y + kOBDenormalGuard) - kOBDenormalGuard;
        dcPrevious = x;
        dcState = y;
        return y * unisonGain;
    };
    if (factor == 1) {
        for (std::int64_t i = 0; i < n; ++i) {
            const Float4 y = dcBlock(Float4{left[i], right[i], 0.0f, 0.0f});
            left[i] = y[0];
            right[i] = y[1];
        }
        return;
    }
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < n; ++i) {
        const float* l = left + i * factor;
        const float* r = right + i * factor;
        Float4 y;
        if (factor == 2) {
            y = decimator[0].process(Float4{l[0], r[0], 0.0f, 0.0f}, Float4{l[1], r[1], 0.0f, 0.0f});
        } else {
            // The first decimator runs twice in time order, because both calls continue the same
            // state. The second takes the two results as its even and odd samples.
            const Float4 a = decimator[0].process(Float4{l[0], r[0], 0.0f, 0.0f}, Float4{l[1], r[1], 0.0f, 0.0f});
            const Float4 b = decimator[0].process(Float4{l[2], r[2], 0.0f, 0.0f}, Float4{l[3], r[3], 0.0f, 0.0f});
            y = decimator[1].process(a, b);
        }
        y = dcBlock(y);
        outLeft[i] += y[0];
        outRight[i] += y[1];
    }
}

} // namespace Ysk::Z5M
