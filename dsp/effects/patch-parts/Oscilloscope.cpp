/*
 * Records the sum of both input channels in a ring and turns a stretch of it into minimum and
 * maximum pairs on request. process writes the ring and notes where the signal last rose through
 * zero; draw walks back from that point, filling columns from the right, then scales the picture.
 * Both use the ring that prepare sizes, and before prepare a request yields zeros.
 */
#include "dsp/effects/patch-parts/Oscilloscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

// A column's minimum and maximum start the wrong way round, so the first sample within ±10
// replaces both.
constexpr float kRestartMin = 10.0f;
constexpr float kRestartMax = -10.0f;

std::int16_t toColumnValue(float x)
{
    // NaN is the value that differs from itself; it is drawn as zero, because converting it to an
    // integer is undefined.
    if (!(x == x))
        return 0;
    return static_cast<std::int16_t>(std::clamp(std::trunc(x), -32768.0f, 32767.0f));
}

} // namespace

Oscilloscope::Oscilloscope(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(nullptr, 0, 0);
}

bool Oscilloscope::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    writeIndex = 0;
    ring.resize(std::max(1, static_cast<std::int32_t>(kRingSeconds * getRateOrDefault())), 0);
    previous = 0.0f;
    trigger = 0.0f;
    prepared = true;
    return true;
}

bool Oscilloscope::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kRequestId || size != kRequestBytes || data == nullptr)
        return false;
    Request request {};
    std::memcpy(&request, data, sizeof request);
    // The column table holds kMaxColumns: a wider picture is drawn that wide.
    const int columns = std::min<std::int32_t>(request.columns, kMaxColumns);
    if (columns > 0 && request.minMax != nullptr)
        draw(columns, request.minMax);
    return true;
}

void Oscilloscope::draw(int columns, std::int16_t* minMax)
{
    const std::int32_t length = ring.length;
    if (!prepared || length <= 0) {
        std::fill(minMax, minMax + 2 * columns, static_cast<std::int16_t>(0));
        return;
    }
    const float* data = ring.data.get();
    // Columns per sample, at most 1 so that a column gets at least one sample: 441 columns at 44.1
    // kHz give 441 / 882 = 0.5, two samples each.
    const float step = std::min(1.0f, static_cast<float>(columns) / (kMinimumSeconds * getRateOrDefault()));
    auto index = static_cast<std::int32_t>(std::clamp(std::isfinite(trigger) ? trigger : 0.0f, 0.0f, static_cast<float>(length)));
    // A crossing fraction that rounds up to 1 at the last slot puts the trigger at length, one
    // past the ring.
    if (index >= length)
        index -= length;
    float accumulator = 0.0f;
    float low = kRestartMin;
    float high = kRestartMax;
    int column = columns - 1;
    while (column >= 0) {
        if (accumulator >= 1.0f) {
            columnMin[column] = low;
            columnMax[column] = high;
            accumulator -= 1.0f;
            --column;
            low = kRestartMin;
            high = kRestartMax;
            if (column < 0)
                break;
        }
        const float s = data[index];
        low = std::min(low, s);
        high = std::max(high, s);
        accumulator += step;
        if (--index < 0)
            index += length;
    }
    float peak = 0.0f;
    for (int c = 0; c < columns; ++c)
        peak = std::max({ peak, columnMax[c], -columnMin[c] });
    // Both branches meet at a peak of 1, where 34398 / 1.05 = 32760; the floor limits the gain for
    // quiet input and avoids a division by zero.
    const float scale = peak > 1.0f ? kFullScale / peak : kQuietScale / (peak + kQuietFloor);
    for (int c = 0; c < columns; ++c) {
        minMax[2 * c] = toColumnValue(columnMin[c] * scale);
        minMax[2 * c + 1] = toColumnValue(columnMax[c] * scale);
    }
}

void Oscilloscope::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (!prepared || in == nullptr || numFrames <= 0)
        return;
    float* data = ring.data.get();
    const std::int32_t length = ring.length;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float s = in[0][i] + in[1][i];
        // Interpolates the crossing between two samples: previous = −1 and s = 3 give 0.25 past
        // the write index.
        if (s > 0.0f && s * previous <= 0.0f)
            trigger = previous / (previous - s) + static_cast<float>(writeIndex);
        data[writeIndex] = previous + s;
        if (++writeIndex >= length)
            writeIndex = 0;
        previous = s;
    }
    // The outputs hold what they held: silence when the input was silent.
    if (flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0)
        *flags |= ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
