/*
 * Copies the input to the output and follows its harmony on the side. The audio thread sums both
 * channels, low-passes and decimates them, and feeds each kept sample to two frames half a frame
 * apart. A full frame that is loud enough is transformed, folded into twelve pitch classes and
 * published as a line of text, which idle picks up and logs. Analysis waits until prepare has run.
 */
#include "dsp/effects/patch-parts/ChordDisplay.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/host/Z5Log.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

namespace Ysk::Z5M {

namespace ChordDisplayHelpers {

constexpr double kInputOffset = 1e-8;
constexpr float kDigitScale = 9.0f;
constexpr const char* kRootNames[Chromagram::kClasses] = { "C", "C#", "D", "D#", "E", "F",
                                                           "F#", "G", "G#", "A", "A#", "B" };

} // namespace ChordDisplayHelpers

ChordDisplay::ChordDisplay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(nullptr, 0, 0);
}

bool ChordDisplay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    prepareComplexFFT(kFrameSize);
    const float rate = getRateOrDefault();
    // At 44100 Hz this gives int(5.51 + 0.5) = 6 and a decimated rate of 7350 Hz; the minimum of 1
    // prevents a division by zero at very low rates.
    decimation = std::max(1, static_cast<int>(rate / kAnalysisRate + 0.5f));
    countdown = decimation;
    decimatedRate = rate / static_cast<float>(decimation);
    filter.clear();
    filter.setFrequency(kLowpass / static_cast<float>(decimation));
    for (int i = 0; i < kFrameSize; ++i)
        window[i] = 0.5f - 0.5f * std::cos(DspMath::kTwoPi * static_cast<float>(i) / kFrameSize);
    for (Frame& frame : frames) {
        std::fill(std::begin(frame.data), std::end(frame.data), 0.0f);
        frame.peak = 0.0f;
    }
    std::fill(std::begin(spectrum), std::end(spectrum), 0.0f);
    // The head start of 1024 samples makes the frames finish alternately, one about every 139 ms
    // at 7350 Hz.
    frames[0].position = kFrameSize / 2;
    frames[1].position = 0;
    prepared = true;
    return true;
}

void ChordDisplay::analyse(Frame& frame)
{
    using namespace ChordDisplayHelpers;
    float* data = spectrum;
    complexFFT(frame.data, data, kFrameSize, false);
    // Magnitudes replace the transform in place: bin n goes to index n after 2n and 2n + 1 are
    // read, so no value still needed is overwritten.
    for (int bin = 0; bin <= kHighestBin; ++bin) {
        const float re = data[2 * bin];
        const float im = data[2 * bin + 1];
        data[bin] = std::sqrt(re * re + im * im);
    }
    const int lowest = static_cast<int>(kLowestHz * kFrameSize / decimatedRate + 0.5f);
    chroma.addSpectrumProduct(data, lowest, kHighestBin, decimatedRate / kFrameSize);
    bool minor = false;
    const int root = chroma.detectChord(&minor);
    chroma.normalize();

    Line& line = lines.spare();
    int at = 0;
    for (int pitchClass = 0; pitchClass < Chromagram::kClasses; ++pitchClass) {
        const float value = chroma.getValue(pitchClass);
        // A value of 0.36 becomes 9 * 0.6 = 5.4 and prints as 5; the clamp keeps each class to one
        // character.
        const long digit = value > 0.0f ? std::lrint(kDigitScale * std::sqrt(value)) : 0;
        line.text[at++] = static_cast<char>('0' + std::clamp<long>(digit, 0, 9));
    }
    line.text[at++] = ' ';
    // The double modulo also maps a negative root into the table, so -1 gives 11, "B".
    const char* name = kRootNames[((root % Chromagram::kClasses) + Chromagram::kClasses) % Chromagram::kClasses];
    for (const char* p = name; *p != '\0'; ++p)
        line.text[at++] = *p;
    if (minor)
        line.text[at++] = 'm';
    line.text[at] = '\0';
    // Counting starts at 1, so the first line already differs from the initial loggedSerial of 0.
    line.serial = ++lineSerial;
    lines.publish();
    ++frameCounter;
}

void ChordDisplay::feed(Frame& frame, float v)
{
    // The peak is taken before windowing, so a loud sample at the frame's faded edge still counts
    // as signal.
    frame.peak = std::max(frame.peak, std::fabs(v));
    frame.data[2 * frame.position] = v * window[frame.position];
    frame.data[2 * frame.position + 1] = 0.0f;
    if (++frame.position < kFrameSize)
        return;
    if (frame.peak > kSilentPeak)
        analyse(frame);
    frame.position = 0;
    frame.peak = 0.0f;
}

void ChordDisplay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace ChordDisplayHelpers;
    if (in == nullptr || out == nullptr || numFrames <= 0)
        return;
    if (prepared && silenceTailSkips(flags, numFrames))
        return;
    // An analyser: the input passes whether prepared or not; only the analysis waits for prepare.
    ModulationFrame::passThrough(in, out, numFrames, offset);
    if (!prepared)
        return;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const double low = filter.processLowBand(static_cast<double>(in[0][i]) + in[1][i] + kInputOffset);
        if (--countdown > 0)
            continue;
        countdown = decimation;
        const auto v = static_cast<float>(low);
        feed(frames[0], v);
        feed(frames[1], v);
    }
}

void ChordDisplay::idle()
{
    Z5Effect::idle();
    if (!lines.adopt())
        return;
    const Line& line = lines.current();
    if (line.serial == loggedSerial)
        return;
    loggedSerial = line.serial;
    Z5Log(LogLevel::kError, "%s", line.text);
}

} // namespace Ysk::Z5M
