/*
 * Each voice writes its input into a ring one frame at a time while its heads move two, and mixes
 * the faded sum of the heads with the dry signal. Delay Size sets how much of the ring is in use;
 * all positions wrap at that length, so changing it puts the write index and heads back to their
 * starting places. Ring memory is requested through the effect's memory object, on construction
 * and on a rate change. While the effect sleeps, it moves the positions of its voices on without
 * rendering.
 */
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace GranularShifterEffectHelpers {
constexpr const char* kOnText = "ON";
constexpr const char* kOffText = "OFF";
} // namespace GranularShifterEffectHelpers
// Delay displays: below this in seconds one decimal of milliseconds, below one second whole ones.
constexpr float kFineMillisecondsBelow = 0.02f;
constexpr float kMillisecondsPerSecond = 1000.0f;
// Each head adds two frames, so both modes reach the same sum at full gain: 2 heads · 2 · 0.5 and
// 4 heads · 2 · 0.25 are both 2.
constexpr float kTwoHeadsScale = 0.5f;
constexpr float kFourHeadsScale = 0.25f;

} // namespace

GranularShifterEffect::GranularShifterEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), voiceMemory("GranularShifter")
{
    resizeParameters(kNumParameters);
}

GranularShifterEffect::~GranularShifterEffect() = default;

const VorParameterTable& GranularShifterEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Fade Range").byDefault(kDefaultFadeRange),
        row("Delay Size").byDefault(kDefaultDelaySize).shownAs(&GranularShifterEffect::delaySizeText),
        row("4 Taps").byDefault(kDefaultFourTaps).shownAs(&GranularShifterEffect::fourTapsText),
    };
    static_assert(std::size(kRows) == kNumParameters - kFadeRange, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kFadeRange, kRows);
    return kTable;
}

// The value 0 is 0.01 s and shows as "10.0 ms"; 0.5 is 0.505 s and shows as "505 ms".
std::string GranularShifterEffect::delaySizeText(float value)
{
    const float seconds = delaySecondsOf(value);
    if (seconds < kFineMillisecondsBelow)
        return fmt::format("{:.1f} ms", seconds * kMillisecondsPerSecond);
    if (seconds < 1.0f)
        return fmt::format("{:.0f} ms", seconds * kMillisecondsPerSecond);
    return fmt::format("{:.2f} s", seconds);
}

std::string GranularShifterEffect::fourTapsText(float value)
{
    return value > kSwitchThreshold ? GranularShifterEffectHelpers::kOnText : GranularShifterEffectHelpers::kOffText;
}

std::unique_ptr<Vudarar::IVoiceManager> GranularShifterEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

// Takes the whole ring and not the length in use, so the hold covers any Delay Size. With no
// active voice it is 0.
std::int64_t GranularShifterEffect::getSilenceHoldFrames()
{
    std::int64_t longest = 0;
    forEachActiveVoice([&longest](VorVoice* voice) {
        longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(static_cast<Voice*>(voice)->getRingFrames()));
    });
    return longest;
}

void GranularShifterEffect::advanceAsleep(int start, int length)
{
    (void)start;
    forEachActiveVoice([length](VorVoice* voice) { static_cast<Voice*>(voice)->advanceSilent(length); });
}

const VorPluginInfo* GranularShifterEffect::getPluginInfo() { return builtInRecord<GranularShifterEffect>(); }

// ---- Voice

GranularShifterEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    // `length` is still 1 here; the real delay arrives with setParameter().
    sizeRing(shifter().getSampleRate());
    position();
}

void GranularShifterEffect::Voice::sizeRing(float rate)
{
    const std::size_t frames = EffectVoiceMemory::framesOf(static_cast<double>(rate));
    // An unchanged size keeps the ring and its positions as they are.
    if (frames == ringFrames && !ringLeft.empty())
        return;
    EffectVoiceMemory& memory = shifter().getVoiceMemory();
    // Both channels or neither: if the second is refused, the first is given up too, and
    // ringFrames = 0 tells render() to pass the input through.
    if (memory.resize(ringLeft, frames) && memory.resize(ringRight, frames)) {
        ringFrames = frames;
    } else {
        // Swapping with an empty vector gives the memory back, which clear() on the vector would
        // not.
        std::vector<float>().swap(ringLeft);
        std::vector<float>().swap(ringRight);
        ringFrames = 0;
    }
    // Keeps 1 ≤ length, and length below the ring size when there is a ring of two frames or more:
    // a length of 30000 in a ring cut to 22050 becomes 22049. The wrapping and `length - 1` rely
    // on it never being 0.
    length = std::max<std::uint32_t>(1, std::min<std::uint32_t>(length, ringFrames > 1 ? ringFrames - 1 : 1));
    position();
}

// For a length of 1000 the write index is 999 and the heads are at 0, 250, 500 and 750. Heads 0
// and 2, the pair used with two taps, are half a length apart, so one is far from the write
// position when the other meets it.
void GranularShifterEffect::Voice::position()
{
    writeIndex = length - 1;
    taps[0] = 0;
    taps[1] = length / 4;
    taps[2] = length / 2;
    // Widened before multiplying, so three times a large length cannot overflow 32 bits.
    taps[3] = 3 * static_cast<std::uint64_t>(length) / 4;
}

void GranularShifterEffect::Voice::setDelaySize(float value)
{
    const float frames = delaySecondsOf(value) * shifter().getSampleRate();
    const std::uint64_t longest = ringFrames > 1 ? ringFrames - 1 : 1;
    // The comparison is false for NaN as well, so the conversion to an integer never sees one. At
    // 44100 Hz the default 0.505 s gives 22270 frames.
    const std::uint64_t wanted = frames >= 1.0f ? static_cast<std::uint64_t>(frames) : 1;
    length = static_cast<std::uint32_t>(std::min(wanted, longest));
    position();
}

// 4 Taps needs no case here, since render() reads it for each span.
void GranularShifterEffect::Voice::setParameter(int index, float value)
{
    if (index == kFadeRange)
        fadeRange = fadeRangeOf(value);
    else if (index == kDelaySize)
        setDelaySize(value);
}

void GranularShifterEffect::Voice::setSampleRate(float rate)
{
    sizeRing(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

void GranularShifterEffect::Voice::clear()
{
    // The whole ring is silenced, not just the length in use, so a longer delay set later cannot
    // bring old sound back.
    std::fill(ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill(ringRight.begin(), ringRight.end(), 0.0f);
}

void GranularShifterEffect::Voice::advanceSilent(int frames)
{
    if (ringFrames == 0 || frames <= 0)
        return;
    // A position inside the ring wraps at `length`; one past it (never left by a step) only grows.
    const auto moved = [end = static_cast<std::uint64_t>(length)](std::uint64_t position, std::uint64_t by) {
        return position < end ? (position + by) % end : position + by;
    };
    const auto count = static_cast<std::uint64_t>(frames);
    // One step per frame for the write index and two for each head, matching render(). With length
    // 1000, 64 frames take the write index from 999 to 63 and a head from 750 to 878.
    writeIndex = moved(writeIndex, count);
    for (auto& tap : taps)
        tap = moved(tap, 2 * count);
}

float GranularShifterEffect::Voice::headGain(std::uint64_t tap, std::uint64_t write, std::uint32_t length,
                                             float fadeLength)
{
    std::uint64_t d = tap > write ? tap - write : write - tap;
    // Takes the shorter way round the ring: with length 1000, a head at 990 and the write index at
    // 10 are 980 apart directly but 20 across the wrap. With a fade length of 259 the gain is 20 /
    // 259, about 0.08.
    if (d >= length / 2)
        d = length - d;
    const auto distance = static_cast<float>(d);
    // A fade length of 0 never satisfies the comparison, so there is no division by zero and the
    // gain is 1.
    return distance < fadeLength ? distance / fadeLength : 1.0f;
}

bool GranularShifterEffect::Voice::render(float** inputs, float** outputs, int start, int count)
{
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    if (ringFrames == 0) {
        std::copy(inLeft, inLeft + count, outLeft);
        std::copy(inRight, inRight + count, outRight);
        return true;
    }
    const float m = getModulationValue(kDryWetParameter);
    // The count is checked first, so a voice holding fewer values does not read past them and uses
    // two heads.
    const bool fourHeads = getNumModulationValues() >= kNumParameters && getModulationValue(kFourTaps) > kSwitchThreshold;
    const std::uint64_t end = length;
    const auto fadeLength = std::trunc(static_cast<float>(length) * fadeRange);
    const float scale = fourHeads ? kFourHeadsScale : kTwoHeadsScale;
    // Wraps on equality, so it works just for positions below `end`; this is why every change of
    // length calls position().
    const auto step = [end](std::uint64_t position) { return position + 1 == end ? 0 : position + 1; };
    for (int i = 0; i < count; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        ringLeft[writeIndex] = left;
        ringRight[writeIndex] = right;
        writeIndex = step(writeIndex);
        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        for (int head = 0; head < kHeads; ++head) {
            std::uint64_t tap = taps[head];
            // Two neighbouring frames are summed for each output frame. That weakens the highest
            // frequencies, which would otherwise fold back when the pitch doubles.
            const std::uint64_t first = tap;
            tap = step(tap);
            const std::uint64_t second = tap;
            tap = step(tap);
            taps[head] = tap;
            // Comes after the head has moved, so muted heads keep their spacing and 4 Taps can be
            // switched on at any time.
            if (!fourHeads && (head & 1) != 0)
                continue;
            const float gain = headGain(tap, writeIndex, length, fadeLength);
            wetLeft += gain * (ringLeft[first] + ringLeft[second]);
            wetRight += gain * (ringRight[first] + ringRight[second]);
        }
        outLeft[i] = left + (wetLeft * scale - left) * m;
        outRight[i] = right + (wetRight * scale - right) * m;
    }
    return true;
}

} // namespace Vor
