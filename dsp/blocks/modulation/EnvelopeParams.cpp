/*
 * Converts normalised settings into the forms the voices calculate with. Each setParameter call
 * moves the change counter, which a running EnvelopeState compares with its snapshot to pick up
 * new values. The time override is a single-use minimum: the first time conversion after it is set
 * consumes it, whichever voice asks.
 */
#include "dsp/blocks/modulation/EnvelopeParams.h"

#include "dsp/blocks/modulation/Z5EnvelopeTime.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kDefaultSensitivityValue = 0.5f;
constexpr float kEnvelopeParamsHalf = 0.5f;
constexpr float kDefaultDecayTime = 0.5f;
constexpr float kDefaultReleaseTime = 0.1f;
constexpr float kDefaultForcedReleaseTime = 0.05f;
constexpr float kDefaultAttackCurve = 0.5f;

// 1 − 2v: a velocity or key amount centred on v = 0.5.
float centred(float v)
{
    return 1.0f - 2.0f * v;
}

} // namespace

// Each row is time, velocity amount, curve, level. The default sensitivity is −11.0524 × 0.25 =
// −2.763, whose gain is about 0.063, or −24 dB.
EnvelopeParams::EnvelopeParams()
    : segments{
          { 0.0f, 0.0f, kDefaultAttackCurve, 1.0f },    // attack
          { 0.0f, 0.0f, 0.0f, 1.0f },                   // hold
          { kDefaultDecayTime, 0.0f, 0.0f, 0.0f },      // decay
          { 0.0f, 0.0f, 0.0f, kFlatLevel },             // sustain slope
          { kDefaultReleaseTime, 0.0f, 0.0f, 0.0f },    // release
          { kDefaultForcedReleaseTime, 0.0f, 0.0f, 0.0f }, // forced release
      },
      sensitivity(kSensitivityScale * kDefaultSensitivityValue * kDefaultSensitivityValue),
      sensitivityGain(std::exp(kSensitivityScale * kDefaultSensitivityValue * kDefaultSensitivityValue))
{
}

void EnvelopeParams::setParameter(int index, float v)
{
    switch (index) {
    case kStartLevel: startLevel = v * v; break;
    // Indices 1 to 11 run in groups of four per segment: time, velocity amount, curve, level.
    // Index 9 gives (9 − 1) / 4 = 2, the decay; its level is the sustain level instead.
    case 1: case 5: case 9: segments[(index - 1) / 4].time = v; break;
    case 2: case 6: case 10: segments[(index - 2) / 4].timeVelocity = centred(v); break;
    case 3: case 7: case 11: segments[(index - 3) / 4].curve = v; break;
    case 4: case 8: segments[(index - 4) / 4].level = v * v; break;
    // Not squared here, because EnvelopeState adds the velocity amount first and squares the sum.
    case kSustainLevel: sustainLevel = v; break;
    case kSustainVelocity: sustainVelocity = centred(v); break;
    case kReleaseTime: segments[kRelease].time = v; break;
    case kReleaseVelocity: segments[kRelease].timeVelocity = centred(v); break;
    case kReleaseCurve: segments[kRelease].curve = v; break;
    case kKeyToReleaseTime: keyToReleaseTime = centred(v); break;
    case kKeyToTime: keyToTime = centred(v); break;
    case kVelocitySensitivity:
        sensitivity = kSensitivityScale * v * v;
        sensitivityGain = std::exp(sensitivity);
        break;
    // The scale stays below 6 so that v = 1 truncates to 5, the last curve; 0.5 gives 2.95 and so
    // kNormal.
    case kVelocityCurve: velocityCurve = static_cast<std::int32_t>(v * kCurveScale); break;
    case kSync: sync = v >= kEnvelopeParamsHalf ? 1 : 0; break;
    case kForcedReleaseTime: segments[kForcedRelease].time = v * kEnvelopeParamsHalf; break;
    case kSlopeShape:
        // Around the middle the slope is flat, marked by a negative level that EnvelopeState tests
        // for.
        if (v > kFlatSlopeLow && v < kFlatSlopeHigh) {
            segments[kSlope] = { 0.0f, 0.0f, 0.0f, kFlatLevel };
        } else {
            // The distance from the middle sets the speed and the side sets the direction: 0.25
            // and 0.75 both give time 0.5, falling to 0 or rising to 1. Velocity amount and curve
            // are copied from the decay as it is now, so a separate slope curve has to be set
            // after this.
            segments[kSlope].time = 2.0f * std::min(v, 1.0f - v);
            segments[kSlope].timeVelocity = segments[kDecay].timeVelocity;
            segments[kSlope].curve = segments[kDecay].curve;
            segments[kSlope].level = v > kEnvelopeParamsHalf ? 1.0f : 0.0f;
        }
        break;
    case kSlopeCurve: segments[kSlope].curve = v; break;
    // Converted at the sample rate of this moment; after setSampleRate the delay must be set
    // again.
    case kDelay: delaySamples = Z5EnvelopeTime::typeDelayTime()->toPlain(v) * sampleRate; break;
    default: break; // 22, 23 and 25 only count as a change
    }
    ++changeCounter;
}

float EnvelopeParams::applyTimeOverride(float t)
{
    // With an override of 0.8, a time of 0.3 becomes 0.8 once; the next call gets its own time
    // back.
    t = std::min(1.0f, std::max(timeOverride, t));
    timeOverride = 0.0f;
    return t;
}

float EnvelopeParams::getTimeInSamples(float v)
{
    return sampleRate * Z5EnvelopeTime::typeSegmentTime()->toPlain(applyTimeOverride(v));
}

} // namespace Ysk::Z5M
