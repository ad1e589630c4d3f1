/*
 * Limits peaks with one gain shared by both channels, so the stereo balance is kept. Static
 * conversions turn normalized values into milliseconds, dB and a linear threshold, and both the
 * parameter texts and the voice use them, so what is shown matches what is applied. The voice
 * hands the times to its detector as coefficients, and render then steps the detector for each
 * sample before it reads the level that sets the gain.
 */
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace RuvazeLimiterEffectHelpers {
constexpr float kMsToSeconds = 0.001f;
} // namespace RuvazeLimiterEffectHelpers
constexpr float kShortTimeSeconds = 0.02f;
constexpr float kSecondsToMs = 1000.0f;

} // namespace

float RuvazeLimiterEffect::thresholdOf(float value)
{
    // The default 0.9375 is -1.5 dB, about 0.841 linear; a value of 1 is 0 dB, exactly 1.
    return std::exp(thresholdDbOf(value) * EffectGain::kNeperPerDb);
}

std::string RuvazeLimiterEffect::formatTime(float seconds)
{
    // The unit is chosen before rounding, so 0.9996 s still prints as "1000 ms". 0.0055 s prints
    // as "5.5 ms" and 1.5 s as "1.50 s".
    if (seconds < kShortTimeSeconds)
        return fmt::format("{:.1f} ms", seconds * kSecondsToMs);
    if (seconds < 1.0f)
        return fmt::format("{:.0f} ms", seconds * kSecondsToMs);
    return fmt::format("{:.2f} s", seconds);
}

RuvazeLimiterEffect::RuvazeLimiterEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& RuvazeLimiterEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Attack").byDefault(kDefaultAttack).shownAs(&RuvazeLimiterEffect::attackText),
        row("Release").byDefault(kDefaultRelease).shownAs(&RuvazeLimiterEffect::releaseText),
        row("Threshold").byDefault(kDefaultThreshold).shownAs(&RuvazeLimiterEffect::thresholdText),
    };
    static_assert(std::size(kRows) == kNumParameters - kAttack, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kAttack, kRows);
    return kTable;
}

std::string RuvazeLimiterEffect::attackText(float value)
{
    return formatTime(attackMsOf(value) * RuvazeLimiterEffectHelpers::kMsToSeconds);
}

std::string RuvazeLimiterEffect::releaseText(float value)
{
    return formatTime(releaseMsOf(value) * RuvazeLimiterEffectHelpers::kMsToSeconds);
}

std::string RuvazeLimiterEffect::thresholdText(float value) { return fmt::format("{:.1f} dB", thresholdDbOf(value)); }

std::unique_ptr<Vudarar::IVoiceManager> RuvazeLimiterEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* RuvazeLimiterEffect::getPluginInfo() { return builtInRecord<RuvazeLimiterEffect>(); }

// ---- Voice

void RuvazeLimiterEffect::Voice::setParameter(int index, float value)
{
    // The detector's coefficients work per sample, so a time in ms needs the sample period too;
    // the threshold does not depend on the rate.
    const float period = 1.0f / getModule()->getSampleRate();
    if (index == kAttack)
        detector.ka = Ruvaze::peakDetectorCoefficient(period, attackMsOf(value));
    else if (index == kRelease)
        detector.kr = Ruvaze::peakDetectorCoefficient(period, releaseMsOf(value));
    else if (index == kThreshold)
        threshold = thresholdOf(value);
}

void RuvazeLimiterEffect::Voice::clear() { detector.reset(getModule()->getSampleRate()); }

bool RuvazeLimiterEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Read once per call, so the mix is constant within a span and changes in a step between
    // spans.
    const float w = getModulationValue(kDryWetParameter);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        // The channels are averaged before the absolute value is taken, so 0.8 and -0.8 count as
        // 0, while 0.8 and 0.8 count as 0.8.
        detector.process(std::fabs((left + right) * 0.5f));
        const float level = detector.level();
        // The division is reached only when the level is at or above the threshold, which is
        // positive, so it cannot divide by zero. Threshold 0.5 and level 1 give a gain of 0.5.
        const float gain = threshold - level > 0.0f ? 1.0f : threshold / level;
        // Both inputs were copied to locals before either write, so the outputs may share the
        // input buffers.
        outLeft[i] = (left * gain - left) * w + left;
        outRight[i] = (right * gain - right) * w + right;
    }
    return true;
}

} // namespace Vor
