/*
 * Plays noise whose new values are drawn at the rate of the played pitch, then filtered and added
 * to the stereo output. A note-on gives the voice its own random stream and stops the clock,
 * updateFrequency sets the clock's step, and render advances it twice per output sample. Type,
 * smoothing and cutoff reach the voice through setParameter. The cutoff range lives in settings
 * that the module owns, and both the voice and the displayed text read it there.
 */
#include "engine/modules/oscillators/NoiseOsc.h"

#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor::Osc {
namespace {

constexpr const char* kTypeNames[NoiseOsc::kNumTypeNames] = { "White", "Pink", "Brown" };
namespace NoiseOscHelpers {
constexpr double kTruncationLimit = 1.0e6;
constexpr float kMilli = 0.001f;

int truncated(double value)
{
    // Only NaN differs from itself. It has to be caught here because the clamp would let it
    // through, and converting NaN or a value too large for int is undefined.
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -kTruncationLimit, kTruncationLimit)));
}
} // namespace NoiseOscHelpers
constexpr float kHalf = 0.5f;

} // namespace

// ---- Module

NoiseOsc::NoiseOsc(IVorInstrument* instrument, const std::string& uid)
    : VorOsc(instrument, uid), noiseSettings(std::make_unique<NoiseOscSettings>())
{
    // The base's settings get a plain pointer while noiseSettings keeps ownership, so the
    // destructor clears it before the object goes away.
    oscSettings->extraSettings = noiseSettings.get();
    resizeParameters(kNumParameters);
}

NoiseOsc::~NoiseOsc()
{
    oscSettings->extraSettings = nullptr;
}

// The last type needs the full value: 0.49 gives 0, 0.5 gives 1, and only 1.0 gives 2.
std::int32_t NoiseOsc::noiseTypeOf(float value) { return NoiseOscHelpers::truncated(kTypeSteps * static_cast<double>(value)); }

float NoiseOsc::cutoffFrequency(float value, float minCutoff, float maxCutoff)
{
    // Squaring gives the low end more of the control's travel: with the default range, 0.5 yields
    // 21000 * 0.25 + 1000 = 6250 Hz, not the midpoint of 11500.
    return (maxCutoff - minCutoff) * value * value + minCutoff;
}

std::string NoiseOsc::formatCutoff(float hertz)
{
    if (hertz >= kKilohertz)
        return fmt::format("{:.2f} kHz", hertz * NoiseOscHelpers::kMilli);
    // Adding a half before truncating rounds to the nearest hertz, so 440.6 shows as "441 Hz".
    return fmt::format("{} Hz", NoiseOscHelpers::truncated(static_cast<double>(hertz) + 0.5));
}

const VorParameterTable& NoiseOsc::getParameterTable()
{
    static constexpr VorParameterRow kOwnRows[] = {
        row("Type").byDefault(kDefaultType).choices(kTypeNames, &NoiseOsc::noiseTypeOf),
        row("Smooth").byDefault(kDefaultSmooth).onOff(),
        row("Cutoff").byDefault(kDefaultCutoff).shownBy(&VorParameterTable::member<NoiseOsc, &NoiseOsc::cutoffText>),
    };
    static_assert(std::size(kOwnRows) == kNumParameters - kTypeParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kNumOscParameters, kOwnRows);
    return kTable;
}

std::string NoiseOsc::cutoffText(int index, float value)
{
    return formatCutoff(cutoffFrequency(value, noiseSettings->minCutoff, noiseSettings->maxCutoff));
}

std::unique_ptr<Vudarar::IVoiceManager> NoiseOsc::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* NoiseOsc::getPluginInfo() { return builtInRecord<NoiseOsc>(); }

std::uint64_t NoiseOsc::takeNoteIdentity(int note)
{
    const Vudarar::InstanceRandom* instance = Vudarar::InstanceRandom::current();
    // Counts from an earlier generation must not carry over, or a repeated phrase would draw
    // different noise. With no current instance the counts simply run on.
    if (instance != nullptr && instance->generation != countedGeneration) {
        keyNoteOns.fill(0);
        countedGeneration = instance->generation;
    }
    const auto key = static_cast<std::size_t>(std::clamp(note, 0, kNumKeys - 1));
    // The count is taken before it is raised, so a key's first note mixes in 0 and its second 1.
    // Each call uses up one count, so it must be made once per note.
    const std::uint32_t count = keyNoteOns[key]++;
    const std::uint64_t ofKey = Vudarar::RandomStream::mix(getUidIdentity(), key);
    return Vudarar::RandomStream::mix(ofKey, count);
}

// ---- Settings

namespace {

using NoiseTable = Vudarar::SettingsTable<NoiseOsc::NoiseOscSettings>;

const NoiseTable& noiseTable()
{
    using S = NoiseOsc::NoiseOscSettings;
    static const NoiseTable table = {
        NoiseTable::number(S::kMaxCutoffKey, &S::maxCutoff, S::kDefaultMaxCutoff, Vudarar::NumberRule::FloatRange),
        NoiseTable::number(S::kMinCutoffKey, &S::minCutoff, S::kDefaultMinCutoff, Vudarar::NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void NoiseOsc::NoiseOscSettings::getState(picojson::value& value)
{
    // Starting from an empty object discards whatever the caller's value held before.
    value = picojson::value(picojson::object {});
    noiseTable().write(*this, value);
}

bool NoiseOsc::NoiseOscSettings::setState(const picojson::value& value)
{
    // Without this reset, a key missing from the state would keep its previous value instead of
    // its default.
    resetToDefaults();
    noiseTable().read(*this, value);
    return true;
}

void NoiseOsc::NoiseOscSettings::resetToDefaults() { noiseTable().reset(*this); }

// ---- Voice

NoiseOsc::Voice::Voice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner) {}

void NoiseOsc::Voice::start()
{
    filter.reset();
    VorOsc::OscVoice::start();
}

void NoiseOsc::Voice::noteOn(int channel, int note, int velocity)
{
    VorOsc::OscVoice::noteOn(channel, note, velocity);
    random.setIdentity(static_cast<NoiseOsc*>(module)->takeNoteIdentity(note));
    noise.reset();
    current = 0.0f;
    previous = 0.0f;
    noisePhase = 0.0f;
    // Cleared after the base's note-on, so a step set during that call is lost and the clock
    // stands still until updateFrequency runs. Until the phase first reaches 1, the held value
    // stays 0.
    noiseIncrement = 0.0f;
}

void NoiseOsc::Voice::applyCutoff(float value)
{
    const NoiseOscSettings& s = static_cast<NoiseOsc*>(module)->getNoiseSettings();
    // The half is there because the filter runs twice per sample, so its cutoff is a fraction of
    // the doubled rate: 22000 Hz at 44100 Hz gives about 0.249.
    const float cycles = cutoffFrequency(value, s.minCutoff, s.maxCutoff) * kHalf * module->getSamplePeriod();
    filter.setNormalizedCutoff(cycles);
}

void NoiseOsc::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kTypeParameter:
        noiseType = noiseTypeOf(value);
        break;
    case kSmoothParameter:
        smooth = value > kSmoothThreshold;
        break;
    case kCutoffParameter:
        applyCutoff(value);
        break;
    default:
        VorOsc::OscVoice::setParameter(index, value);
        break;
    }
}

void NoiseOsc::Voice::updateFrequency(float keytrackedNote)
{
    const float note = keytrackedNote + glideOffset + getPitchBend();
    // Halved because the phase advances twice per output sample: 440 Hz at 44100 Hz steps by about
    // 0.005, and the phase wraps 440 times a second.
    const float frequency = getTuningScale().getNoteFrequency(note) * frequencyRatio * kHalf;
    // The cap is reached when the frequency equals the sample rate and allows at most one new
    // value per output sample. It also keeps the phase below 2, so a single subtraction is enough
    // to wrap it.
    noiseIncrement = std::min(kMaxNoiseIncrement, frequency / module->getSampleRate());
}

template <bool Smooth>
void NoiseOsc::Voice::renderSpan(float gainLeft, float gainRight, float* left, float* right, int length)
{
    // Both steps feed the filter, but only the second result is kept, which brings the doubled
    // rate back to one value per sample.
    float y = 0.0f;
    for (int j = 0; j < length; ++j) {
        for (int step = 0; step < kStepsPerSample; ++step) {
            noisePhase += noiseIncrement;
            if (noisePhase >= 1.0f) {
                // Subtracting keeps the fraction past the wrap; setting the phase to zero would
                // make the clock run flat.
                noisePhase -= 1.0f;
                previous = current;
                current = Vudarar::Dsp::NoiseSource::next(noise, noiseType);
            }
            // Smoothing glides towards the newest value over one clock period, so it arrives just
            // as the next is drawn: from 0 to 0.8 at phase 0.25 gives 0.2.
            const float x = Smooth ? previous + (current - previous) * noisePhase : current;
            y = filter.process(x);
        }
        // Adds to the buffers, so what they already hold is kept.
        left[j] += gainLeft * y;
        right[j] += gainRight * y;
    }
}

bool NoiseOsc::Voice::render(float**, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    getPanGains(gainLeft, gainRight);
    // Has to stay alive across both renderSpan calls, so that the noise drawn there comes from
    // this note's stream.
    const Vudarar::RandomStream::Scope randomScope(random);
    // The choice is made once per block, which leaves no smoothing test inside the sample loop.
    if (smooth)
        renderSpan<true>(gainLeft, gainRight, outputs[0] + start, outputs[1] + start, length);
    else
        renderSpan<false>(gainLeft, gainRight, outputs[0] + start, outputs[1] + start, length);
    // Tiny leftovers in the filter's state can slow the processor badly as a tail decays, so they
    // are cleared once per block.
    filter.flushDenormals();
    return true;
}

} // namespace Vor::Osc
