/*
 * Adds a decaying square-wave click to a stereo target, timed from the song position read at each
 * block. process finds the next half-beat boundary, renders what still rings up to it, starts a
 * new click there and renders the rest, so a block starts at most one click. The click's value,
 * countdown and half period carry over from block to block. setParameter turns the controls into
 * the level, decay and half periods used here, and prepare reapplies the stored values before
 * process makes a sound.
 */
#include "dsp/effects/patch-parts/Metronome.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace MetronomeHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Metronome::kNumParameters>({
        param("On").type(Z5Effect::typeOnOff()),
        param("Level").type(Z5Effect::typeLevel()).byDefault(0.5f),
        param("Decay").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Pitch").type(Metronome::typePitch()).byDefault(0.5f),
        param("Accent").named("Accent Level").type(Z5Effect::typePercent()).byDefault(0.2f),
        param("AccentPitch").named("Accent Pitch").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("OutputBus").named("Output Bus").type(Metronome::typeOutputBus()),
    });
    return table.data();
}

// x mod m in 0 .. m − 1 for whole numbers x held as doubles.
double wholeModulo(double x, double m)
{
    // fmod keeps the sign of x, so −1 mod 8 comes out as −1 and is lifted to 7; boundaries before
    // the bar start need this.
    const double r = std::fmod(x, m);
    return r < 0.0 ? r + m : r;
}

} // namespace MetronomeHelpers

const vqParameterTypeExp* Metronome::typePitch()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 250.0f, 4000.0f);
    return &type;
}

const vqParameterTypeOff123* Metronome::typeOutputBus()
{
    static const vqParameterTypeOff123 type("Patch", 0, kBuses, 1);
    return &type;
}

Metronome::Metronome(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    timing.reset(getRateOrDefault());
    declareParameters(MetronomeHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    if (Z5Patch* patch = Z5Patch::fromParent(parent)) {
        streams = patch->getStreamManager();
        patchOwner = patch->getParent();
    }
}

void Metronome::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kOn:
        on = v >= 0.5f;
        // The level is squared, so 0.5 gives 0.25. This case reads the stored level, so On and
        // Level may arrive in either order.
        level = on ? values[kLevel] * values[kLevel] : 0.0f;
        break;
    case kLevel:
        level = on ? v * v : 0.0f;
        break;
    case kDecay:
        // Factor per sample: at v = 0.5 the rate is e^4.75, about 115.6 per second, which at 44.1
        // kHz gives about 0.9974.
        decay = std::exp(-std::exp(kDecayOffset - kDecaySlope * v) / rate);
        break;
    case kPitch:
        clickHalfPeriod = rate / typePitch()->toPlain(v);
        // The accent's half period derives from the click's, so a pitch change recomputes both:
        // with 44.1 samples and an accent pitch of 0.5, e^−0.693 halves it to 22.05.
        accentHalfPeriod = std::exp(-kAccentOctaves * values[kAccentPitch]) * clickHalfPeriod;
        break;
    case kAccent:
        accent = kAccentScale * v;
        break;
    case kAccentPitch:
        accentHalfPeriod = std::exp(-kAccentOctaves * v) * clickHalfPeriod;
        break;
    case kOutputBus:
        outputBus = std::clamp(typeOutputBus()->toStep(v), 0, kBuses);
        break;
    default:
        break;
    }
}

bool Metronome::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    timing.reset(getRateOrDefault());
    // Decay and half periods depend on the sample rate, so they are worked out again here;
    // halfPeriod below takes the fresh value.
    applyStoredValues(numVisible);
    reportedPlay = 0;
    clickValue = 0.0f;
    countdown = 0.0f;
    halfPeriod = clickHalfPeriod;
    prepared = true;
    return true;
}

void Metronome::render(float** target, std::int64_t from, std::int64_t frames)
{
    // Stops once the click has faded to the silence level, which leaves the rest of the span
    // untouched.
    for (std::int64_t i = from; i < from + frames && std::fabs(clickValue) > kSilentLevel; ++i) {
        countdown -= 1.0f;
        if (countdown < 0.0f) {
            clickValue = -clickValue;
            // Adding to the remainder keeps the fraction, so flips average 44.1 samples apart
            // rather than a rounded 44 or 45.
            countdown += halfPeriod;
        }
        clickValue *= decay;
        target[0][i] += clickValue;
        target[1][i] += clickValue;
    }
}

void Metronome::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace MetronomeHelpers;
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    bool wroteOwn = false;
    if (prepared && numFrames > 0) {
        if (reportedPlay != static_cast<std::uint8_t>(on) && parent != nullptr) {
            reportedPlay = static_cast<std::uint8_t>(on);
            if (patchOwner != nullptr)
                patchOwner->setData(kPlayId, &reportedPlay, 1);
        }
        if (level <= kSilentLevel) {
            // A level of zero, or a switched-off metronome, cuts a ringing click at once.
            clickValue = 0.0f;
        } else {
            float** target = out;
            if (outputBus != 0 && streams != nullptr) {
                // Bus 0 is the patch's own output, so stream outputs count from 1 here. A set
                // without two channels gives no target, and nothing is rendered for the block.
                Z5ChannelSet* set = streams->getOutput(outputBus - 1, 2);
                target = set != nullptr && set->channel[0] != nullptr && set->channel[1] != nullptr ? set->channel
                                                                                                    : nullptr;
            }
            if (target != nullptr) {
                timing.read(streamInfo);
                const bool hadClick = std::fabs(clickValue) > kSilentLevel;
                const double halfBeatsPerBar = std::max(1.0, std::floor(2.0 * timing.beatsPerBar + 0.5));
                // Half beats since the bar start, taken one sample early: a beat exactly at the
                // block start gives s of about 1 and one on the last sample gives s = numFrames,
                // so neither is missed nor clicked twice.
                const double d = 2.0 * (timing.position - timing.barStart - timing.beatsPerSample);
                const double whole = std::trunc(d);
                const double f = d - whole;
                const double b = f >= 0.0 ? whole + 1.0 : whole;
                const double distance = (1.0 - (f < 0.0 ? f + 1.0 : f)) * 0.5 * timing.samplesPerBeat;
                const auto s = static_cast<std::int64_t>(distance);
                // An even b is a whole beat. A bar with an odd number of half beats, such as 3.5
                // beats = 7, clicks on each half beat instead.
                const bool clicks = wholeModulo(b, 2.0) == 0.0 || wholeModulo(halfBeatsPerBar, 2.0) == 1.0;
                bool started = false;
                if (!clicks || s > numFrames) {
                    render(target, offset, numFrames);
                } else {
                    if (s > 0)
                        render(target, offset, s);
                    if (wholeModulo(b, halfBeatsPerBar) == 0.0) {
                        halfPeriod = accentHalfPeriod;
                        clickValue = level * (1.0f + accent);
                    } else {
                        halfPeriod = clickHalfPeriod;
                        clickValue = level * (1.0f - accent);
                    }
                    countdown = halfPeriod;
                    ++clickCount;
                    started = true;
                    render(target, offset + s, numFrames - s);
                }
                // A click sent to a stream output leaves this part's own outputs as they were, so
                // it does not clear their silent flag.
                wroteOwn = outputBus == 0 && (hadClick || started);
            }
        }
    }
    if (flags != nullptr) {
        if (wroteOwn || !inputSilent)
            *flags &= ~ProcessFlags::kOutputSilent;
        else
            *flags |= ProcessFlags::kOutputSilent;
    }
}

} // namespace Ysk::Z5M
