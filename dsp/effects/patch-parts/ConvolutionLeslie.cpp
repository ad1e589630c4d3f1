/*
 * Convolves the mono sum of its input with a set of impulse responses that it steps through in a
 * cycle, and adds the result to both outputs. The constructor loads the responses from content,
 * which stays held until destruction because the audio loop reads straight from its sample data.
 * The speed parameter sets how far the position moves per sample, and the position selects the
 * response. Without usable responses nothing is added to the output.
 */
#include "dsp/effects/patch-parts/ConvolutionLeslie.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMap.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace ConvolutionLeslieHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<ConvolutionLeslie::kNumParameters>({
        param("Speed").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace ConvolutionLeslieHelpers

bool ConvolutionLeslie::responseLayout(std::int64_t frames, std::int64_t loopLength, int* count, int* length)
{
    // The sample holds its responses back to back, each one loop long; without a loop the whole
    // sample is one response. 1000 frames with a loop of 300 give 3 responses, and the last 100
    // frames go unused.
    const std::int64_t l = loopLength > 0 ? loopLength : frames;
    if (l < 1 || l > kMaxResponseLength || frames < l)
        return false;
    *length = static_cast<int>(l);
    *count = static_cast<int>(std::min<std::int64_t>(frames / l, INT32_MAX));
    return true;
}

ConvolutionLeslie::ConvolutionLeslie(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // Loading comes first because the speed conversion in setParameter depends on responseCount.
    loadImpulses();
    declareParameters(ConvolutionLeslieHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

ConvolutionLeslie::~ConvolutionLeslie()
{
    try {
        if (item != nullptr)
            item->release();
    } catch (...) {
        // A failed release must not leave the destructor.
    }
}

void ConvolutionLeslie::loadImpulses()
{
    Z5Patch* patch = Z5Patch::fromParent(parent);
    content* cache = patch != nullptr ? patch->getContent() : nullptr;
    if (cache == nullptr)
        return;
    item = cache->load(kImpulseFile, true, false);
    if (item == nullptr) {
        Z5Log(LogLevel::kError, "ConvolutionLeslie: content \"%s\" did not load; the part stays silent",
              kImpulseFile);
        return;
    }
    auto* map = dynamic_cast<SampleMap*>(item);
    SampleZone* zone = map != nullptr ? map->getZone(kZoneNote, kZoneVelocity) : nullptr;
    const Sample* sample = zone != nullptr ? zone->sample : nullptr;
    int count = 0;
    int length = 0;
    if (sample == nullptr || sample->bits != Sample::kFloatBits || sample->numChannels != 1 ||
        sample->floatData() == nullptr || !responseLayout(sample->numFrames, sample->loopLength, &count, &length)) {
        Z5Log(LogLevel::kError,
              "ConvolutionLeslie: content \"%s\" holds no usable impulse responses (mono float, a loop of 1 to %d "
              "frames); the part stays silent",
              kImpulseFile, kMaxResponseLength);
        return;
    }
    // This points into the sample owned by item, so item must not be released while process can
    // still run.
    impulses = sample->floatData();
    responseCount = count;
    responseLength = length;
}

void ConvolutionLeslie::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    // The square gives finer control at slow speeds: 0.5 yields a quarter of the full increment.
    if (index == kSpeed)
        increment = static_cast<float>(responseCount + 1) * kRevolutionScale * value * value / getRateOrDefault();
}

bool ConvolutionLeslie::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Reapplying the stored speed recomputes the increment for the current sample rate.
    applyStoredValues(numVisible);
    std::fill(std::begin(history), std::end(history), 0.0f);
    writeIndex = 0;
    position = 0.0f;
    prepared = true;
    return true;
}

void ConvolutionLeslie::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                std::int64_t offset)
{
    if (!prepared || numFrames <= 0)
        return;
    const auto count = static_cast<float>(responseCount);
    if (silenceTailSkips(flags, numFrames)) {
        // The cycle keeps turning through silence. A block may pass the end, hence fmod: position
        // 10 plus 512 * 0.01 is 15.12, which wraps to 3.12 with 12 responses. A count of zero
        // would make fmod return NaN.
        if (responseCount > 0)
            position = std::fmod(position + static_cast<float>(numFrames) * increment, count);
        return;
    }
    if (impulses == nullptr)
        return;
    const int length = responseLength;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float x = kInputScale * (in[0][i] + in[1][i]) + randomUnipolar() * kDenormalNoise;
        history[writeIndex] = x;
        // The second copy lets the convolution read length samples in one run without wrapping,
        // newest first because writeIndex counts down. With length 4 and writeIndex 1, it reads
        // indices 1 to 4, where 4 is the copy of 0.
        history[writeIndex + length] = x;
        const float* newest = history + writeIndex;
        if (--writeIndex < 0)
            writeIndex = length - 1;
        position += increment;
        if (position >= count)
            position -= count;
        // The fraction is dropped, so position 2.9 uses response 2; the upper limit keeps the read
        // inside the loaded responses.
        const int response = std::min(static_cast<int>(position), responseCount - 1);
        const float* h = impulses + static_cast<std::int64_t>(response) * length;
        // Four partial sums, so that the taps vectorise.
        float sums[4] = {};
        int k = 0;
        for (; k + 4 <= length; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                sums[lane] += h[k + lane] * newest[k + lane];
        float y = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        // Takes the taps left over when length is not a multiple of 4, such as the last 2 of 10.
        for (; k < length; ++k)
            y += h[k] * newest[k];
        out[0][i] += y;
        out[1][i] += y;
    }
}

} // namespace Ysk::Z5M
