#include "dsp/base/vqStreamInfo.h"

namespace Ysk::Z5M {

bool vqStreamInfo::setTempo(double bpm)
{
    if (bpm == tempo)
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
    beatsPerSample = sampleRate != 0.0f ? tempo / (kSecondsPerMinute * sampleRate) : 0.0;
    samplesPerBeat = beatsPerSample != 0.0 ? 1.0 / beatsPerSample : 0.0;
}

} // namespace Ysk::Z5M
