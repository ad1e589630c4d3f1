/*
 * Keeps the two beat rates in step with tempo and sample rate: either setter stores its input and
 * then reruns updateBeatRate.
 */
#include "dsp/base/vqStreamInfo.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

bool vqStreamInfo::isUsableTempo(double bpm) const
{
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return false;
    // So small that a beat would last longer than any number of samples can say.
    const double rate = std::max(1.0, static_cast<double>(sampleRate));
    return std::isfinite(kSecondsPerMinute * rate / bpm);
}

bool vqStreamInfo::setTempo(double bpm)
{
    if (bpm == tempo || !isUsableTempo(bpm))
        return false;
    tempo = bpm;
    updateBeatRate();
    return true;
}

void vqStreamInfo::setSampleRate(const float& rate)
{
    sampleRate = rate;
    invSampleRate = rate != 0.0f ? 1.0f / rate : 0.0f;
    updateBeatRate();
}

void vqStreamInfo::updateBeatRate()
{
    // 120 bpm at 48000 Hz gives 120 / 2880000 beats per sample, so 24000 samples per beat.
    beatsPerSample = sampleRate != 0.0f ? tempo / (kSecondsPerMinute * sampleRate) : 0.0;
    samplesPerBeat = beatsPerSample != 0.0 ? 1.0 / beatsPerSample : 0.0;
    // setSampleRate does not recheck the tempo, so a rate change can still overflow the
    // reciprocal.
    if (!std::isfinite(samplesPerBeat))
        samplesPerBeat = 0.0;
}

} // namespace Ysk::Z5M
