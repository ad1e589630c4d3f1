/*
 * Turns stereo input into a swept, echoing stereo blend. Knob values pass through adjustable
 * ranges held in atomics, and setParameter() turns the results into LFO rates and filter cutoffs
 * inside each voice. render() then sums the input to mono, splits it into two bands, feeds the
 * echo and tap lines and mixes their output with the dry signal. The lines have to be sized for
 * the sample rate beforehand; a voice that got no memory for them copies input to output. During
 * sleep only the LFOs move on, so the sweep resumes as if it had kept turning.
 */
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {

// Names under which the range ends are saved. After a rename, states saved with the old name load
// the default for that value.
constexpr const char* kMinLowSpeedKey = "minLowSpeedRpm";
constexpr const char* kMaxLowSpeedKey = "maxLowSpeedRpm";
constexpr const char* kMinUpSpeedKey = "minUpSpeedRpm";
constexpr const char* kMaxUpSpeedKey = "maxUpSpeedRpm";
constexpr const char* kMinSplitKey = "minSplitFrequency";
constexpr const char* kMaxSplitKey = "maxSplitFrequency";
constexpr const char* kMinHornKey = "minHornFrequency";
constexpr const char* kMaxHornKey = "maxHornFrequency";

// ---- Voice laws.
constexpr float kInputScale = 0.1f;
constexpr float kLowBandScale = 0.375f;
// With its LFO value going from 0 to 1, the first horn gain falls from 2.0 to 1.4 and the second
// rises from 1.0 to 1.6.
constexpr float kHornADepth = 0.6f;
constexpr float kHornABase = 2.0f;
constexpr float kHornBBase = 1.0f;
// Both low gains span 2.0 to 3.9: the first falls as its LFO value rises from 0 to 1, the second
// climbs.
constexpr float kLowBase = 2.0f;
constexpr float kLowDepth = 1.9f;
constexpr float kEchoCross = 0.5f;
constexpr float kDirectScale = 0.3f;
constexpr float kEchoScale = 1.5f;
constexpr float kWetCross = 0.75f;
// Tap delays in milliseconds: base and sweep per LFO.
constexpr float kHornTapBase = 4.0f;
constexpr float kHornTapSweep = 0.6f;
// The low taps sweep by the bare LFO value in milliseconds, hence no sweep constant: from 0 to 1
// the first goes from 21 to 20 ms, the second from 25 to 26 ms.
constexpr float kLowTapABase = 21.0f;
constexpr float kLowTapBBase = 25.0f;
// Echo lines: 40 ms and 35 ms, sized as float products, truncated.
constexpr float kFirstEchoMilliseconds = 40.0f;
constexpr float kSecondEchoMilliseconds = 35.0f;
constexpr float kSecondsPerMillisecond = 0.001f;
// The LFOs work in pairs (0 with 1, 2 with 3). Each pair shares one rate, so the 0.5 offset set
// here persists while they run.
constexpr float kInitialLfoPositions[] = { 0.0f, 0.5f, 0.0f, 0.5f };

// Linear map from a knob value to a range: 0.5 between 40 and 342 gives 191. Nothing is clamped,
// so a value outside 0 to 1 lands outside the range. The low end is loaded once, so both uses in
// the formula agree.
float across(const std::atomic<float>& low, const std::atomic<float>& high, float value)
{
    const float from = low.load(std::memory_order_relaxed);
    return from + value * (high.load(std::memory_order_relaxed) - from);
}

std::string frequencyText(float frequency)
{
    if (frequency >= VorRotarySpeaker::kKiloHertzFrom)
        return fmt::format("{:.2f} kHz", frequency * 0.001f);
    // Adding 0.5 before the truncating cast rounds to the nearest whole number: 249.6 shows as
    // "250 Hz".
    return fmt::format("{} Hz", static_cast<int>(frequency + 0.5f));
}

// At least one frame, because render() reads and writes the current echo slot without checking for
// an empty line.
std::size_t echoLength(std::size_t samples) { return std::max<std::size_t>(samples, 1); }

} // namespace

VorRotarySpeaker::VorRotarySpeaker(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid),
      rotarySettings(std::make_unique<RotarySpeakerSettings>()),
      voiceMemory("RotarySpeaker")
{
    settings = rotarySettings.get();
    resizeParameters(kNumParameters);
}

// The base's pointer refers to an object owned by this class, which is destroyed before the base
// destructor runs; clearing it keeps the base from seeing a dangling pointer.
VorRotarySpeaker::~VorRotarySpeaker() { settings = nullptr; }

const VorParameterTable& VorRotarySpeaker::getParameterTable()
{
    using Table = VorParameterTable;
    // Row order has to follow the parameter constants, since the first row stands for kBottomSpeed
    // and the rest count up from there. The assertion below checks the number of rows (11 - 5 =
    // 6), not their order.
    static constexpr VorParameterRow kRows[] = {
        row("Bottom Speed").shownBy(&Table::member<VorRotarySpeaker, &VorRotarySpeaker::bottomSpeedText>),
        row("Top Speed").shownBy(&Table::member<VorRotarySpeaker, &VorRotarySpeaker::topSpeedText>),
        row("Split Frequency").byDefault(1.0f).shownBy(&Table::member<VorRotarySpeaker, &VorRotarySpeaker::splitText>),
        row("Split Rez").byDefault(0.25f),
        row("Horn Frequency").byDefault(1.0f).shownBy(&Table::member<VorRotarySpeaker, &VorRotarySpeaker::hornText>),
        row("Horn Rez").byDefault(0.15f),
    };
    static_assert(std::size(kRows) == kNumParameters - kBottomSpeed, "a row per parameter after the base's");
    static constexpr Table kTable(kBottomSpeed, kRows);
    return kTable;
}

std::string VorRotarySpeaker::bottomSpeedText(int, float value) { return fmt::format("{:.1f} RPM", bottomRpmOf(value)); }

std::string VorRotarySpeaker::topSpeedText(int, float value) { return fmt::format("{:.1f} RPM", topRpmOf(value)); }

std::string VorRotarySpeaker::splitText(int, float value) { return frequencyText(splitFrequencyOf(value)); }

// The echo lines are shorter than the tap lines and nothing is fed back into any line, so the
// longest tap line covers all delayed sound. With no active voices, or only voices without lines,
// the result is 0.
std::int64_t VorRotarySpeaker::getSilenceHoldFrames()
{
    std::int64_t longest = 0;
    forEachActiveVoice([&longest](VorVoice* voice) {
        longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(static_cast<Voice*>(voice)->getTapLineLength()));
    });
    return longest;
}

void VorRotarySpeaker::advanceAsleep(int start, int length)
{
    (void)start;
    // The cast relies on createVoiceManager() building its voices as Voice.
    forEachActiveVoice([length](VorVoice* voice) { static_cast<Voice*>(voice)->advanceSilent(length); });
}

std::string VorRotarySpeaker::hornText(int, float value) { return frequencyText(hornFrequencyOf(value)); }

std::unique_ptr<Vudarar::IVoiceManager> VorRotarySpeaker::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* VorRotarySpeaker::getPluginInfo() { return builtInRecord<VorRotarySpeaker>(); }

float VorRotarySpeaker::bottomRpmOf(float value) const
{
    return across(rotarySettings->minLowSpeedRpm, rotarySettings->maxLowSpeedRpm, value);
}

float VorRotarySpeaker::topRpmOf(float value) const
{
    return across(rotarySettings->minUpSpeedRpm, rotarySettings->maxUpSpeedRpm, value);
}

float VorRotarySpeaker::splitFrequencyOf(float value) const
{
    return across(rotarySettings->minSplitFrequency, rotarySettings->maxSplitFrequency, value);
}

float VorRotarySpeaker::hornFrequencyOf(float value) const
{
    return across(rotarySettings->minHornFrequency, rotarySettings->maxHornFrequency, value);
}

// ---- Settings

namespace {

using RotarySpeakerTable = Vudarar::SettingsTable<VorRotarySpeaker::RotarySpeakerSettings>;

const RotarySpeakerTable& rotarySpeakerTable()
{
    using S = VorRotarySpeaker::RotarySpeakerSettings;
    using namespace Vudarar;
    // Each entry ties a key to its member and default, so saving, loading and resetting share one
    // list. Being a function-local static, it is built on first use, which may be the reset in the
    // settings constructor.
    static const RotarySpeakerTable table = {
        RotarySpeakerTable::number(kMinLowSpeedKey, &S::minLowSpeedRpm, S::kDefaultMinLowSpeedRpm, NumberRule::Finite),
        RotarySpeakerTable::number(kMaxLowSpeedKey, &S::maxLowSpeedRpm, S::kDefaultMaxLowSpeedRpm, NumberRule::Finite),
        RotarySpeakerTable::number(kMinUpSpeedKey, &S::minUpSpeedRpm, S::kDefaultMinUpSpeedRpm, NumberRule::Finite),
        RotarySpeakerTable::number(kMaxUpSpeedKey, &S::maxUpSpeedRpm, S::kDefaultMaxUpSpeedRpm, NumberRule::Finite),
        RotarySpeakerTable::number(kMinSplitKey, &S::minSplitFrequency, S::kDefaultMinSplitFrequency, NumberRule::Finite),
        RotarySpeakerTable::number(kMaxSplitKey, &S::maxSplitFrequency, S::kDefaultMaxSplitFrequency, NumberRule::Finite),
        RotarySpeakerTable::number(kMinHornKey, &S::minHornFrequency, S::kDefaultMinHornFrequency, NumberRule::Finite),
        RotarySpeakerTable::number(kMaxHornKey, &S::maxHornFrequency, S::kDefaultMaxHornFrequency, NumberRule::Finite),
    };
    return table;
}

} // namespace

void VorRotarySpeaker::RotarySpeakerSettings::getState(picojson::value& value) { rotarySpeakerTable().write(*this, value); }

bool VorRotarySpeaker::RotarySpeakerSettings::setState(const picojson::value& value)
{
    // Without this reset, a key absent from the state would keep its previous value. A state
    // holding only a maximum low speed of 300 therefore gives a range of 40 to 300.
    resetToDefaults();
    rotarySpeakerTable().read(*this, value);
    return true;
}

void VorRotarySpeaker::RotarySpeakerSettings::resetToDefaults() { rotarySpeakerTable().reset(*this); }

// ---- Voice

VorRotarySpeaker::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    for (int i = 0; i < kLfos; ++i)
        lfos[i].setPosition(kInitialLfoPositions[i]);
    sizeLines(rotary().getSampleRate());
}

// Counts capacity rather than size, since that is what the vectors hold. At 48 kHz the lines need
// 1920 + 1680 + 4 * 48000 = 195600 floats, or 782400 bytes with four-byte floats.
std::size_t VorRotarySpeaker::Voice::getMemoryBytes() const
{
    std::size_t floats = echo1.capacity() + echo2.capacity();
    for (const auto& line : taps)
        floats += line.capacity();
    return floats * sizeof(float);
}

// All or nothing: either all six lines get their length or none keeps memory.
void VorRotarySpeaker::Voice::sizeLines(float rate)
{
    const std::size_t first =
        echoLength(EffectVoiceMemory::framesOf(static_cast<double>(kFirstEchoMilliseconds * rate * kSecondsPerMillisecond)));
    const std::size_t second =
        echoLength(EffectVoiceMemory::framesOf(static_cast<double>(rate * kSecondEchoMilliseconds * kSecondsPerMillisecond)));
    const std::size_t tapFrames = std::max<std::size_t>(EffectVoiceMemory::framesOf(static_cast<double>(rate)), 1);
    EffectVoiceMemory& memory = rotary().getVoiceMemory();
    bool sized = memory.assignZeros(echo1, first) && memory.assignZeros(echo2, second);
    for (auto& line : taps)
        sized = sized && memory.assignZeros(line, tapFrames);
    if (!sized) {
        // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
        // capacity.
        std::vector<float>().swap(echo1);
        std::vector<float>().swap(echo2);
        for (auto& line : taps)
            std::vector<float>().swap(line);
    }
    // Zero doubles as the mark for "no lines", which render() tests before touching any of them.
    tapLength = sized ? tapFrames : 0;
    // Old positions could lie beyond the end of shorter new lines.
    echo1Position = echo2Position = tapPosition = 0;
}

void VorRotarySpeaker::Voice::setSampleRate(float rate)
{
    sizeLines(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

void VorRotarySpeaker::Voice::clear()
{
    for (int i = 0; i < kLfos; ++i)
        lfos[i].setPosition(kInitialLfoPositions[i]);
    // Tells advanceSilent() that the positions just set are not where the sound left off. The
    // write positions stay put: with the lines all zero, it makes no difference where writing
    // resumes.
    lfosResetSinceRender = true;
    splitFilter.clear();
    hornFilter.clear();
    std::fill(echo1.begin(), echo1.end(), 0.0f);
    std::fill(echo2.begin(), echo2.end(), 0.0f);
    for (auto& line : taps)
        std::fill(line.begin(), line.end(), 0.0f);
}

void VorRotarySpeaker::Voice::setParameter(int index, float value)
{
    VorRotarySpeaker& module = rotary();
    // Rates and cutoffs are computed with the period at the time of the call, so a changed range
    // or sample rate takes effect here only when the parameter is set again.
    const float period = module.getSamplePeriod();
    switch (index) {
    case kBottomSpeed: {
        // At the default maximum, 342 RPM becomes about 5.7 Hz. render() applies LFOs 0 and 1 to
        // the horn band.
        const float rate = module.bottomRpmOf(value) * kRpmToHz;
        lfos[0].setRate(rate, period);
        lfos[1].setRate(rate, period);
        break;
    }
    case kTopSpeed: {
        // LFOs 2 and 3 sweep the low band in render().
        const float rate = module.topRpmOf(value) * kRpmToHz;
        lfos[2].setRate(rate, period);
        lfos[3].setRate(rate, period);
        break;
    }
    case kSplitFrequency:
        // The filter takes the cutoff as a fraction of the sample rate: 400 Hz at 48 kHz is about
        // 0.0083.
        splitFilter.setCutoff(module.splitFrequencyOf(value) * period);
        break;
    case kSplitRez:
        splitFilter.setResonance(value);
        break;
    case kHornFrequency:
        hornFilter.setCutoff(module.hornFrequencyOf(value) * period);
        break;
    case kHornRez:
        hornFilter.setResonance(value);
        break;
    default:
        break;
    }
}

// Reads between two stored frames by linear interpolation. It expects the write position to have
// moved past the newest frame already, so a delay of 0 returns that frame. With position 10 and
// delay 3.25, p is 5.75: a quarter of frame 5 plus three quarters of frame 6.
float VorRotarySpeaker::Voice::readTap(int line, double delay) const
{
    const auto length = static_cast<double>(tapLength);
    double p = static_cast<double>(tapPosition) - delay - 1.0;
    if (p < 0.0)
        p += length;
    else if (p >= length)
        p -= length;
    // A delay from an unusable host rate reads the line's first frame.
    if (!(p >= 0.0 && p < length))
        p = 0.0;
    const double floor = std::floor(p);
    auto index = static_cast<std::size_t>(floor);
    if (index >= tapLength)
        index = 0;
    // The neighbour of the last frame is frame 0, as the line is circular.
    const std::size_t next = index + 1 == tapLength ? 0 : index + 1;
    const auto fraction = static_cast<float>(p - floor);
    const std::vector<float>& samples = taps[line];
    return samples[index] + (samples[next] - samples[index]) * fraction;
}

void VorRotarySpeaker::Voice::advanceSilent(int frames)
{
    // Only the first silent span after a clear restores the saved positions; later spans continue
    // from there. If the LFO stood at 0.3 when rendering stopped, it resumes from 0.3, not from
    // its starting position.
    if (lfosResetSinceRender) {
        for (int i = 0; i < kLfos; ++i)
            lfos[i].setPosition(renderedPositions[i]);
        lfosResetSinceRender = false;
    }
    for (auto& lfo : lfos)
        lfo.advanceBy(frames);
}

bool VorRotarySpeaker::Voice::render(float** inputs, float** outputs, int start, int count)
{
    // Once rendering starts after a clear, the reset positions are the valid ones and must not be
    // replaced by the saved ones.
    lfosResetSinceRender = false;
    if (count < 1)
        return true;
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    if (tapLength == 0) {
        std::copy(inLeft, inLeft + count, outLeft);
        std::copy(inRight, inRight + count, outRight);
        return true;
    }
    const float w = getModulationValue(kDryWetParameter);
    // Frames per millisecond: at 48 kHz a 4 ms tap lies 192 frames back.
    const float m = rotary().getSampleRate() * kSecondsPerMillisecond;
    const std::size_t firstLength = echo1.size();
    const std::size_t secondLength = echo2.size();
    for (int i = 0; i < count; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        const float x = (left + right) * kInputScale;
        const float low = splitFilter.step(x);
        // The horn band is what the split filter left out, limited at the top by the second
        // low-pass.
        const float horn = hornFilter.step(x - low);
        const float d = kLowBandScale * low;
        const float t0 = lfos[0].advance();
        const float t1 = lfos[1].advance();
        const float t2 = lfos[2].advance();
        const float t3 = lfos[3].advance();
        const float hornA = (kHornABase - kHornADepth * t0) * horn;
        const float hornB = (kHornBBase + kHornADepth * t1) * horn;
        const float lowA = (kLowBase + kLowDepth * (1.0f - t2)) * d;
        const float lowB = (kLowBase + kLowDepth * t3) * d;

        // The old value must be read before the slot is overwritten; that makes the delay exactly
        // one line length.
        const float e1 = echo1[echo1Position];
        echo1[echo1Position] = hornA + lowA - kEchoCross * hornB;
        echo1Position = echo1Position + 1 == firstLength ? 0 : echo1Position + 1;
        const float e2 = echo2[echo2Position];
        echo2[echo2Position] = hornB + lowB - kEchoCross * hornA;
        echo2Position = echo2Position + 1 == secondLength ? 0 : echo2Position + 1;

        taps[0][tapPosition] = hornA;
        taps[1][tapPosition] = hornB;
        taps[2][tapPosition] = lowA;
        taps[3][tapPosition] = lowB;
        tapPosition = tapPosition + 1 == tapLength ? 0 : tapPosition + 1;

        // These reads follow the write and the position step above, as readTap() counts back from
        // the slot after the newest frame.
        const float tap1 = readTap(0, static_cast<double>((kHornTapBase - kHornTapSweep * t0) * m));
        const float tap2 = readTap(1, static_cast<double>((kHornTapBase + kHornTapSweep * t1) * m));
        const float tap3 = readTap(2, static_cast<double>((kLowTapABase - t2) * m));
        const float tap4 = readTap(3, static_cast<double>((kLowTapBBase + t3) * m));

        const float sumLeft = kDirectScale * hornA + kEchoScale * e1 + tap1 + tap3;
        const float sumRight = kDirectScale * hornB - kEchoScale * e2 + tap2 + tap4;
        // Each side takes 0.75 of its own sum and all of the other: a left sum of 1 with a right
        // sum of 0 gives 0.75 left and 1 right.
        const float wetLeft = kWetCross * sumLeft + sumRight;
        const float wetRight = kWetCross * sumRight + sumLeft;
        outLeft[i] = left + (wetLeft - left) * w;
        outRight[i] = right + (wetRight - right) * w;
    }
    // Saved for advanceSilent(), because a later clear() overwrites the live positions.
    for (int i = 0; i < kLfos; ++i)
        renderedPositions[i] = lfos[i].getPosition();
    return true;
}

} // namespace Vor
