/*
 * Plays the input back at a reduced speed from a ring of past audio that each voice keeps. Each
 * incoming frame is written to the ring, engaged or not. While disengaged, the voice outputs the
 * input and ends the span with the read position on the write position; once engaged, the read
 * position moves by the speed and drifts behind. The length setting is applied when rings are
 * sized, at voice construction or a sample rate change, whereas the minimum speed is read on every
 * engaged render.
 */
#include "engine/modules/effects/SlowdownEffect.h"

#include "engine/model/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectSettingsReader.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>

namespace Vor {

namespace {

constexpr const char* kSpeedName = "Speed";
constexpr const char* kEngagedName = "Engaged";
constexpr const char* kMaxLengthKey = "maxLengthSeconds";
// The stored key keeps its historical spelling.
constexpr const char* kMinPlaybackSpeedKey = "minPlaybackpeed";
constexpr const char* kOnText = "ON";
constexpr const char* kOffText = "OFF";

} // namespace

SlowdownEffect::SlowdownEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid),
      slowdownSettings(std::make_unique<VorSlowdownSettings>()),
      voiceMemory("Slowdown")
{
    settings = slowdownSettings.get();
    resizeParameters(kNumParameters);
}

// The settings object is freed with this class's members, before the base destructor runs, so the
// base's pointer to it is cleared first.
SlowdownEffect::~SlowdownEffect() { settings = nullptr; }

std::string SlowdownEffect::getParameterName(int index)
{
    if (index == kSpeed)
        return kSpeedName;
    if (index == kEngaged)
        return kEngagedName;
    return VorEffect::getParameterName(index);
}

float SlowdownEffect::getParameterDefault(int index)
{
    if (index == kSpeed)
        return kDefaultSpeed;
    if (index == kEngaged)
        return kDefaultEngaged;
    return VorEffect::getParameterDefault(index);
}

std::string SlowdownEffect::getParameterDisplay(int index, float value)
{
    if (index == kSpeed)
        return fmt::format("x{:.2f}", speedOf(value));
    // Uses the same strict comparison and threshold as render, so a value exactly at the threshold
    // reads as off and plays as off.
    if (index == kEngaged)
        return value > kSwitchThreshold ? kOnText : kOffText;
    return VorEffect::getParameterDisplay(index, value);
}

std::unique_ptr<Vudarar::IVoiceManager> SlowdownEffect::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

const VorPluginInfo* SlowdownEffect::getPluginInfo()
{
    static const VorPluginInfo* const record = findBuiltInPluginInfo(kTag);
    return record;
}

float SlowdownEffect::getMaxLengthSeconds() const
{
    return slowdownSettings->maxLengthSeconds.load(std::memory_order_relaxed);
}

float SlowdownEffect::getMinPlaybackSpeed() const
{
    return slowdownSettings->minPlaybackSpeed.load(std::memory_order_relaxed);
}

// Maps 0 to the minimum speed and 1 to normal speed, linearly between. With a minimum of 0.2, a
// value of 0.5 gives 0.5 * 0.8 + 0.2 = 0.6.
float SlowdownEffect::speedOf(float value) const
{
    const double minimum = getMinPlaybackSpeed();
    return static_cast<float>(static_cast<double>(value) * (1.0 - minimum) + minimum);
}

// At 48000 Hz and 2 seconds, 96000 frames go to framesOf. The added frame keeps a sized ring from
// having length 0, which render takes to mean that there is no ring.
std::size_t SlowdownEffect::ringLengthFor(float rate) const
{
    return EffectVoiceMemory::framesOf(static_cast<double>(rate * getMaxLengthSeconds())) + 1;
}

// ---- Settings

void SlowdownEffect::VorSlowdownSettings::getState(picojson::value& value)
{
    picojson::object object;
    object[kMaxLengthKey] = picojson::value(static_cast<double>(maxLengthSeconds.load()));
    object[kMinPlaybackSpeedKey] = picojson::value(static_cast<double>(minPlaybackSpeed.load()));
    value = picojson::value(object);
}

bool SlowdownEffect::VorSlowdownSettings::setState(const picojson::value& value)
{
    // Resetting first gives a key that is not read its default rather than its earlier value.
    resetToDefaults();
    const EffectSettingsReader reader(value);
    reader.readNumber(kMaxLengthKey, maxLengthSeconds);
    reader.readNumber(kMinPlaybackSpeedKey, minPlaybackSpeed);
    // Clamped after reading, since ring length and speed are computed from these values without
    // further limits.
    maxLengthSeconds.store(std::clamp(maxLengthSeconds.load(), kMinMaxLengthSeconds, kMaxMaxLengthSeconds),
                           std::memory_order_relaxed);
    minPlaybackSpeed.store(std::clamp(minPlaybackSpeed.load(), kLowestMinPlaybackSpeed, kHighestMinPlaybackSpeed),
                           std::memory_order_relaxed);
    return true;
}

void SlowdownEffect::VorSlowdownSettings::resetToDefaults()
{
    maxLengthSeconds.store(kDefaultMaxLengthSeconds, std::memory_order_relaxed);
    minPlaybackSpeed.store(kDefaultMinPlaybackSpeed, std::memory_order_relaxed);
}

// ---- Voice

SlowdownEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    sizeRings(slowdown().getSampleRate());
}

void SlowdownEffect::Voice::sizeRings(float rate)
{
    const std::size_t length = slowdown().ringLengthFor(rate);
    EffectVoiceMemory& memory = slowdown().getVoiceMemory();
    // Both rings are needed: if the second resize fails, the first is given up too. Swapping with
    // an empty vector releases the memory, which clearing alone would not do.
    if (memory.resize(left, length) && memory.resize(right, length)) {
        ringLength = length;
    } else {
        std::vector<float>().swap(left);
        std::vector<float>().swap(right);
        ringLength = 0;
    }
    // Old positions could lie beyond the end of a shorter ring.
    writePosition = 0;
    readPosition = 0.0;
}

void SlowdownEffect::Voice::setSampleRate(float rate)
{
    // The new rate is passed in directly because the rings are sized before the base voice is told
    // about it.
    sizeRings(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

// Silences the rings without changing their size, so nothing is allocated.
void SlowdownEffect::Voice::clear()
{
    writePosition = 0;
    readPosition = 0.0;
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
}

bool SlowdownEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    if (ringLength == 0) {
        std::copy(inLeft, inLeft + length, outLeft);
        std::copy(inRight, inRight + length, outRight);
        return true;
    }
    const float w = getModulationValue(kDryWetParameter);
    const bool engaged = getModulationValue(kEngaged) > kSwitchThreshold;
    const std::uint64_t n = ringLength;
    if (!engaged) {
        for (int i = 0; i < length; ++i) {
            // Both input samples are read before any write, because the outputs may share the
            // input buffers.
            const float l = inLeft[i];
            const float r = inRight[i];
            left[writePosition] = l;
            right[writePosition] = r;
            writePosition = writePosition + 1 == n ? 0 : writePosition + 1;
            outLeft[i] = l;
            outRight[i] = r;
        }
        // The next frame is written where reading will begin, so the first engaged frame plays the
        // current input and engaging causes no jump.
        readPosition = static_cast<double>(writePosition);
        return true;
    }
    const double speed = slowdown().speedOf(getModulationValue(kSpeed));
    const double end = static_cast<double>(n);
    for (int i = 0; i < length; ++i) {
        const float l = inLeft[i];
        const float r = inRight[i];
        left[writePosition] = l;
        right[writePosition] = r;
        // The bound keeps the index inside the ring, and the neighbour of the last frame is frame
        // 0. In a ring of 5, position 4.5 blends frames 4 and 0 equally.
        const auto index = std::min(static_cast<std::uint64_t>(readPosition), n - 1);
        const std::uint64_t next = index + 1 == n ? 0 : index + 1;
        const auto fraction = static_cast<float>(readPosition - static_cast<double>(index));
        const float playLeft = left[index] + (left[next] - left[index]) * fraction;
        const float playRight = right[index] + (right[next] - right[index]) * fraction;
        // At speed 0.5 the reader falls half a frame further behind with each frame written, 50
        // frames after 100.
        readPosition += speed;
        // One subtraction is enough as long as the speed does not exceed the ring length.
        if (readPosition >= end)
            readPosition -= end;
        writePosition = writePosition + 1 == n ? 0 : writePosition + 1;
        // Blends from dry to played: input 0.2, playback 1.0 and w 0.25 give 0.4.
        outLeft[i] = l + (playLeft - l) * w;
        outRight[i] = r + (playRight - r) * w;
    }
    return true;
}

} // namespace Vor
