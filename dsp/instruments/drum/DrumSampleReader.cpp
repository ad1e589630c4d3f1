/*
 * Sets up the reader's span and moves its position by a step, wrapping a loop or marking a
 * one-shot finished.
 */
#include "dsp/instruments/drum/DrumSampleReader.h"

#include <cmath>

namespace Ysk::Z5M {

void DrumSampleReader::start(const std::int16_t* samples, std::int32_t frameCount, bool isStereo, bool looping,
                             float framesPerSample)
{
    data = samples;
    frames = samples != nullptr && frameCount > 0 ? frameCount : 0;
    stereo = isStereo ? 1 : 0;
    loop = looping ? 1 : 0;
    position = 0.0f;
    rate = std::isfinite(framesPerSample) && framesPerSample > 0.0f ? framesPerSample : 0.0f;
    // A one-shot ends on its last frame so the interpolation never reaches past it.
    end = static_cast<float>(loop ? frames : frames - 1);
    dither = kDither;
    // With 100 frames a loop ends at 100 and a one-shot at 99; a one-shot of a single frame has
    // end 0 and is finished at once.
    finished = frames == 0 || end <= 0.0f ? 1 : 0;
}

void DrumSampleReader::advance(float step)
{
    position += step;
    if (position < end)
        return;
    if (!loop) {
        finished = 1;
        return;
    }
    position -= end;
    // For a step longer than the loop: with end 100, 99.5 + 250 leaves 249.5 here and fmod makes
    // it 49.5.
    if (position >= end)
        position = std::fmod(position, end);
    // Written as a negation so that NaN also goes back to 0.
    if (!(position >= 0.0f && position < end))
        position = 0.0f;
}

} // namespace Ysk::Z5M
