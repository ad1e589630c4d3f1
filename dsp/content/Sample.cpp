/*
 * Keeps one sample's audio and metadata in memory and changes the audio's format, rate and length.
 * convertToFloat() comes first for integer data, because resample(), truncate() and the stereo mix
 * act on 32-bit floats and leave other data as it is. The steps that need another block fill a new
 * zeroed one from the old and pass it to replaceData(), which frees the old. The frame count,
 * rate, channel count and bit depth change after the loops that still read the old values.
 */
#include "dsp/content/Sample.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/blocks/spectral/PitchAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ysk::Z5M {
namespace SampleHelpers {

constexpr int kDescriptionCapacity = 160;
constexpr float kHalfGain = 0.5f;

// Counts floats, not bytes. The closing parentheses zero the block, so whatever a caller leaves
// unwritten plays as silence.
std::uint8_t* newFloatBlock(std::int64_t values)
{
    return new std::uint8_t[static_cast<std::size_t>(values) * sizeof(float)]();
}

} // namespace SampleHelpers

// Each record deletes its successor, so deleting the head frees the whole list; a record to be
// deleted alone must have a null next.
Sample::Metadata::~Metadata() { delete next; }

const void* Sample::Metadata::getData(std::uint32_t* idOut, std::uint32_t* sizeOut)
{
    if (idOut != nullptr)
        *idOut = id;
    if (sizeOut != nullptr)
        *sizeOut = 0;
    return nullptr;
}

Sample::Sample(const char* name, void* sampleData, std::uint32_t sampleSize, content* sampleOwner)
    : SampleMap(name, sampleData, sampleSize, sampleOwner)
{
    isSample = 1;
    // The zone points back at the object that contains it, so the pointer holds only while the
    // sample stays at this address.
    zone.sample = this;
}

Sample::~Sample()
{
    delete[] transients;
    delete[] libraryChunk;
    delete metadata;
}

SampleZone* Sample::getZone(int, int) { return &zone; }

Sample::Metadata* Sample::findMetadata(std::uint32_t id) const
{
    for (Metadata* record = metadata; record != nullptr; record = record->next)
        if (record->id == id)
            return record;
    return nullptr;
}

void Sample::setMetadata(std::uint32_t id, int recordSize, const void* recordData, bool swap)
{
    if (id == PitchAnalysis::kId) {
        // The first pitch track wins; a second one is dropped before any analysis object is built.
        if (findMetadata(id) != nullptr)
            return;
        // Linked only once accepted, so that a rejected record never takes the list with it.
        auto* analysis = new PitchAnalysis(recordData, recordSize, swap, nullptr, numFrames);
        if (!analysis->isValid()) {
            delete analysis;
            return;
        }
        analysis->next = metadata;
        metadata = analysis;
        return;
    }
    if (id != kTempoId || recordData == nullptr || recordSize < static_cast<int>(sizeof(float)) || tempo != 0.0f)
        return;
    // The record may lie at an address unsuited to a float, so its bytes are copied, put in order
    // and only then read as one.
    std::uint8_t bytes[sizeof(float)];
    std::memcpy(bytes, recordData, sizeof bytes);
    if (swap)
        std::reverse(bytes, bytes + sizeof bytes);
    std::memcpy(&tempo, bytes, sizeof tempo);
}

void Sample::describe(char** text) const
{
    if (text == nullptr)
        return;
    char description[SampleHelpers::kDescriptionCapacity];
    // The length counts the cut frames too, while the text shows the kept ones: 882000 kept and
    // 1764000 cut at 44100 Hz give "60.0 sec (882000 frames)".
    const double seconds = sampleRate > 0.0f
        ? (static_cast<double>(numFrames) + static_cast<double>(framesCut)) / static_cast<double>(sampleRate)
        : 0.0;
    int length = std::snprintf(description, sizeof description, "%d bit, %d channel, %d Hz, %.1f sec (%d frames)",
        static_cast<int>(fileBits), static_cast<int>(numChannels), static_cast<int>(std::lround(sampleRate)), seconds,
        static_cast<int>(numFrames));
    // snprintf answers the length it wanted to write, so this check keeps the remaining size from
    // wrapping below zero.
    if (tempo > 0.0f && length >= 0 && length < SampleHelpers::kDescriptionCapacity)
        length += std::snprintf(description + length, sizeof description - static_cast<std::size_t>(length), ", %.1f bpm",
            static_cast<double>(tempo));
    const std::size_t used = std::strlen(description) + 1;
    char* copy = new char[used];
    std::memcpy(copy, description, used);
    // The old text must be null or come from array new, and it goes only after the new copy is
    // complete.
    delete[] *text;
    *text = copy;
}

// Negative counts are taken as 0, and the product is formed in 64 bits so that long multichannel
// samples do not overflow it.
std::int64_t Sample::valueCount() const
{
    return static_cast<std::int64_t>(std::max(0, numFrames)) * std::max(0, numChannels);
}

// Takes ownership of newData. The old block is gone after the first line, so callers finish
// reading it beforehand.
void Sample::replaceData(std::uint8_t* newData, std::int64_t newSize)
{
    freeContentData(data);
    data = newData;
    size = static_cast<std::uint32_t>(newSize);
}

void Sample::convertToFloat()
{
    // The sign of a 24-bit depth carries the byte order: positive is big-endian, which is what the
    // bits > 0 argument below passes on.
    const bool packed24 = bits == kInt24Bits || bits == -kInt24Bits;
    if (bits != kInt16Bits && !packed24)
        return;
    const std::int64_t values = valueCount();
    // 100 stereo frames make 200 values in a block of 202 floats. The spare frame stays silent and
    // numFrames does not count it, though size does.
    const std::int64_t withSpareFrame = values + std::max(0, numChannels);
    std::uint8_t* converted = SampleHelpers::newFloatBlock(withSpareFrame);
    auto* floats = reinterpret_cast<float*>(converted);
    if (data != nullptr && values > 0) {
        if (bits == kInt16Bits)
            int16ToFloat(floats, static_cast<const std::int16_t*>(data), static_cast<int>(values), 1);
        else
            int24ToFloat(floats, static_cast<const std::uint8_t*>(data), static_cast<int>(values), bits > 0, 1);
    }
    replaceData(converted, withSpareFrame * static_cast<std::int64_t>(sizeof(float)));
    bits = kFloatBits;
}

bool Sample::mixToMono()
{
    using namespace SampleHelpers;
    if (numChannels == 1)
        return true;
    if (numChannels != 2 || bits != kFloatBits)
        return false;
    auto* samples = static_cast<float*>(data);
    // Works in place going forward: frame 1 writes value 1 from values 2 and 3, so nothing is
    // overwritten before it is read. The block keeps its stereo size.
    for (std::int32_t frame = 0; samples != nullptr && frame < numFrames; ++frame)
        samples[frame] = (samples[2 * frame] + samples[2 * frame + 1]) * kHalfGain;
    numChannels = 1;
    return true;
}

void Sample::resample(float newRate)
{
    // The negated comparisons also turn away NaN rates, which a plain <= 0 would let through.
    if (bits != kFloatBits || !(newRate > 0.0f) || newRate == sampleRate || !(sampleRate > 0.0f) || numChannels <= 0)
        return;
    // Rounds down after adding one frame: 100 frames from 44100 to 22050 Hz become 51, the last of
    // which reads position 100, past the input, and is silent.
    const auto newFrames = static_cast<std::int32_t>(static_cast<float>(numFrames) * newRate / sampleRate + 1.0f);
    const std::int64_t channels = numChannels;
    std::uint8_t* block = SampleHelpers::newFloatBlock(static_cast<std::int64_t>(newFrames) * channels);
    auto* out = reinterpret_cast<float*>(block);
    const auto* in = static_cast<const float*>(data);
    // Frames past the input's last one read as silence.
    const auto inputValue = [&](std::int64_t frame, std::int64_t channel) {
        return in != nullptr && frame < numFrames ? in[frame * channels + channel] : 0.0f;
    };
    const double stepFrames = static_cast<double>(sampleRate) / static_cast<double>(newRate);
    double position = 0.0;
    for (std::int32_t i = 0; i < newFrames; ++i, position += stepFrames) {
        const auto frame = static_cast<std::int64_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(frame));
        for (std::int64_t channel = 0; channel < channels; ++channel) {
            float value = inputValue(frame, channel) * (1.0f - fraction);
            // The last input frame has no right neighbour, so positions after it fade towards
            // silence.
            if (frame + 1 < numFrames)
                value += inputValue(frame + 1, channel) * fraction;
            out[i * channels + channel] = value;
        }
    }
    replaceData(block, static_cast<std::int64_t>(newFrames) * channels * static_cast<std::int64_t>(sizeof(float)));
    numFrames = newFrames;
    sampleRate = newRate;
}

void Sample::truncate(float maxSeconds, float fadeSeconds)
{
    if (bits != kFloatBits || numChannels <= 0 || !(sampleRate > 0.0f) || !(maxSeconds >= 0.0f))
        return;
    if (static_cast<double>(numFrames) <= static_cast<double>(sampleRate) * maxSeconds)
        return;
    // The fade cannot be longer than what is kept. With 1 s kept, 0.25 s of fade and 1000 Hz, 1001
    // frames remain and the fade starts at 750: frame 750 has gain 0.996, frame 999 has 0, and the
    // maximum below holds frame 1000 at 0.
    const auto fadeFrames = static_cast<std::int64_t>(std::max(0.0f, std::min(fadeSeconds, maxSeconds)) * sampleRate);
    const auto newFrames = static_cast<std::int32_t>(1.0f + sampleRate * maxSeconds);
    const auto fadeStart = static_cast<std::int64_t>(sampleRate * maxSeconds - static_cast<float>(fadeFrames));
    const std::int64_t channels = numChannels;
    const std::int64_t inputValues = valueCount();
    std::uint8_t* block = SampleHelpers::newFloatBlock(static_cast<std::int64_t>(newFrames) * channels);
    auto* out = reinterpret_cast<float*>(block);
    const auto* in = static_cast<const float*>(data);
    for (std::int64_t frame = 0; frame < newFrames; ++frame) {
        // Computed from the frame, not accumulated, so the fade ends exactly at 0.
        float gain = 1.0f;
        if (fadeFrames > 0 && frame >= fadeStart)
            gain = std::max(0.0f, 1.0f - static_cast<float>(frame - fadeStart + 1) / static_cast<float>(fadeFrames));
        for (std::int64_t channel = 0; channel < channels; ++channel) {
            const std::int64_t at = frame * channels + channel;
            // The bound covers float rounding in newFrames, which could ask for a frame the input
            // does not have.
            out[at] = in != nullptr && at < inputValues ? in[at] * gain : 0.0f;
        }
    }
    replaceData(block, static_cast<std::int64_t>(newFrames) * channels * static_cast<std::int64_t>(sizeof(float)));
    numFrames = newFrames;
}

} // namespace Ysk::Z5M
