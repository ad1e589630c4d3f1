/*
 * Runs each stereo frame through a chain of biquads designed from one row of a constant table,
 * then blends the result with the dry input. Parameter changes touch no filter: they set a depth
 * target, a wobble range or a requested profile, which process() picks up later. Depth glides in
 * small control steps, each redesigning the bank through updateFilterBank(), while a new profile
 * found at the start of a block is loaded once a crossfade has become fully dry. The same function
 * sets the active flags, high-pass mixes and output gain that filterFrame() and process() read, so
 * they belong to one design. prepare() has to come first, as it derives the step periods from the
 * sample rate and builds the first bank.
 */
#include "dsp/effects/distortion/ProfiledEQ.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/distortion/ProfiledFilterLimits.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Limits = ProfiledFilterLimits;

// Scales the Vary parameter: at full Vary the random value is multiplied by 0.6 before it bends
// the depth.
constexpr float kProfiledEqVaryShare = 0.6f;
// A one-pole glide only creeps up on its goal, so a distance below this is closed at once. Without
// it the bank would go on being redesigned for inaudible changes.
constexpr float kProfiledEqDepthSnap = 0.0001f;
// Shared by the high-passes and low-passes; the bands take their Q from the table.
constexpr float kProfiledEqQ = 1.0f;
// The filters after the two high-passes, in the order the signal runs through them.
constexpr int kProfiledEqSeriesAfterHighpasses[] = { ProfiledEQ::kBand1, ProfiledEQ::kBand2,    ProfiledEQ::kBand3,
                                                     ProfiledEQ::kBand4, ProfiledEQ::kLowpass1, ProfiledEQ::kLowpass2 };

// Frequencies (Hz), gains (dB) and Qs of each profile; a frequency of 0 leaves that filter out.
constexpr ProfiledEQ::Profile kProfiledEqProfiles[ProfiledEQ::kNumProfiles] = {
    // "Neutral"
    { 0.0f, 0.0f, 20000.0f, 20000.0f, 0.0f,
      { {}, {}, {}, {} } },
    // "Amp Bass 1"
    { 20.0f, 20.0f, 16300.0f, 16300.0f, -10.4f,
      { { 383.0f, -2.2f, 1.94f }, { 141.0f, 16.6f, 1.0f }, { 2400.0f, 9.2f, 0.7f }, { 4830.0f, -4.5f, 8.1f } } },
    // "Amp Bass 2"
    { 49.0f, 49.0f, 4650.0f, 4650.0f, 1.0f,
      { { 315.0f, -2.7f, 0.94f }, { 331.0f, 6.3f, 4.5f }, { 1000.0f, -7.0f, 7.1f }, { 1900.0f, -5.9f, 7.6f } } },
    // "Amp Guitar 1"
    { 80.0f, 80.0f, 4500.0f, 20000.0f, 4.4f,
      { {}, { 368.0f, -3.1f, 2.9f }, { 460.0f, -8.1f, 0.6f }, { 4000.0f, 3.1f, 3.5f } } },
    // "Amp Guitar 2"
    { 87.0f, 87.0f, 5860.0f, 5860.0f, 1.2f,
      { { 169.0f, -3.8f, 0.4f }, { 609.0f, 1.3f, 2.6f }, { 1200.0f, -5.9f, 8.5f }, { 3500.0f, 1.6f, 1.6f } } },
    // "Dance Mix"
    { 90.0f, 200.0f, 14000.0f, 14000.0f, -2.0f,
      { {}, {}, { 8500.0f, 6.0f, 1.0f }, { 8500.0f, 7.0f, 0.9f } } },
    // "Earbuds New"
    { 153.0f, 0.0f, 7380.0f, 20000.0f, 0.0f,
      { {}, { 1600.0f, 6.5f, 9.5f }, { 2550.0f, -10.8f, 10.0f }, { 8500.0f, -8.6f, 8.6f } } },
    // "Earbuds Old"
    { 1000.0f, 1000.0f, 1550.0f, 1550.0f, 2.2f,
      { {}, {}, { 1550.0f, 6.3f, 4.2f }, { 2800.0f, 16.0f, 4.3f } } },
    // "Boom Box 1"
    { 160.0f, 160.0f, 7380.0f, 20000.0f, 9.6f,
      { { 431.0f, 0.9f, 3.14f }, { 955.0f, -6.8f, 3.7f }, { 8900.0f, 3.6f, 2.0f }, { 1200.0f, -7.6f, 0.4f } } },
    // "Boom Box 2"
    { 140.0f, 140.0f, 10600.0f, 10600.0f, -4.4f,
      { { 391.0f, 12.6f, 3.14f }, { 955.0f, 9.2f, 3.7f }, { 2100.0f, -7.7f, 1.2f }, { 5000.0f, 12.0f, 6.8f } } },
    // "Gramophone 1"
    { 370.0f, 370.0f, 4100.0f, 4100.0f, 6.8f,
      { { 415.0f, 6.7f, 6.91f }, { 860.0f, -11.0f, 1.2f }, { 5200.0f, -12.1f, 7.4f }, { 6500.0f, 7.6f, 7.7f } } },
    // "Gramophone 2"
    { 200.0f, 200.0f, 2800.0f, 2800.0f, 2.5f,
      { {}, { 2000.0f, 6.0f, 2.0f }, {}, {} } },
    // "Headphones 1"
    { 144.0f, 0.0f, 9770.0f, 20000.0f, 11.2f,
      { { 507.0f, -18.0f, 2.49f }, { 5600.0f, -10.3f, 0.4f }, { 7140.0f, 5.6f, 6.5f }, { 9600.0f, -8.1f, 4.9f } } },
    // "Headphones 2"
    { 380.0f, 0.0f, 7760.0f, 20000.0f, 14.0f,
      { { 507.0f, -7.7f, 0.55f }, { 5600.0f, -12.4f, 0.4f }, { 7140.0f, 7.4f, 10.0f }, { 11500.0f, 9.0f, 10.0f } } },
    // "Into The Pale"
    { 77.0f, 0.0f, 3420.0f, 20000.0f, -0.2f,
      { { 317.0f, 7.4f, 0.94f }, { 400.0f, -11.3f, 5.3f }, { 734.0f, 9.9f, 8.5f }, { 1500.0f, -9.0f, 4.3f } } },
    // "Low & Soft"
    { 100.0f, 200.0f, 800.0f, 800.0f, 0.0f,
      { {}, {}, {}, {} } },
    // "Megaphone 1"
    { 248.0f, 0.0f, 3700.0f, 20000.0f, -4.2f,
      { {}, { 430.0f, 7.9f, 3.2f }, { 1320.0f, 11.3f, 8.0f }, { 3000.0f, 14.2f, 7.6f } } },
    // "Megaphone 2"
    { 490.0f, 490.0f, 2860.0f, 20000.0f, 4.4f,
      { {}, { 595.0f, -3.6f, 0.9f }, { 4940.0f, -12.4f, 5.5f }, { 7900.0f, -18.0f, 8.5f } } },
    // "Phone Handset"
    { 1500.0f, 0.0f, 2270.0f, 2270.0f, 8.4f,
      { {}, { 800.0f, 5.0f, 7.9f }, {}, {} } },
    // "Phone Mobile"
    { 700.0f, 0.0f, 2720.0f, 2720.0f, 3.6f,
      { { 811.0f, 2.8f, 1.82f }, { 770.0f, -4.0f, 5.3f }, { 1950.0f, -1.6f, 10.0f }, { 4630.0f, -11.0f, 8.8f } } },
    // "Radio Transistor 1"
    { 600.0f, 600.0f, 2580.0f, 20000.0f, 7.6f,
      { { 535.0f, -15.8f, 6.17f }, { 1500.0f, -7.0f, 2.1f }, { 2260.0f, 2.9f, 6.5f }, {} } },
    // "Radio Transistor 2"
    { 980.0f, 980.0f, 6170.0f, 6170.0f, 7.0f,
      { {}, {}, { 2260.0f, -4.9f, 1.1f }, { 6000.0f, -6.3f, 1.2f } } },
    // "Radio Tube 1"
    { 80.0f, 80.0f, 3010.0f, 20000.0f, 9.2f,
      { { 124.0f, -9.4f, 0.4f }, { 610.0f, -9.9f, 4.1f }, { 1460.0f, 10.1f, 6.5f }, { 1800.0f, -13.7f, 2.3f } } },
    // "Radio Tube 2"
    { 50.0f, 50.0f, 7010.0f, 20000.0f, -1.6f,
      { { 205.0f, -8.5f, 3.14f }, { 200.0f, 7.4f, 1.5f }, { 600.0f, 8.1f, 6.8f }, { 2200.0f, 3.1f, 2.9f } } },
    // "Speaker Old 1"
    { 90.0f, 90.0f, 3890.0f, 20000.0f, -3.2f,
      { { 193.0f, -2.7f, 3.14f }, { 300.0f, 15.5f, 7.7f }, { 682.0f, 9.0f, 4.3f }, { 3800.0f, -16.6f, 6.7f } } },
    // "Speaker Old 2"
    { 100.0f, 100.0f, 6010.0f, 20000.0f, -2.8f,
      { { 249.0f, 12.2f, 3.14f }, {}, { 1200.0f, 9.2f, 10.0f }, { 1800.0f, -5.0f, 5.7f } } },
    // "Speaker Old 3"
    { 100.0f, 100.0f, 5860.0f, 20000.0f, -3.0f,
      { { 153.0f, 4.1f, 1.0f }, { 240.0f, -18.0f, 7.7f }, { 700.0f, 7.9f, 5.6f }, { 1650.0f, 7.2f, 3.1f } } },
    // "Studio Large"
    { 65.0f, 65.0f, 16700.0f, 20000.0f, 0.0f,
      { { 139.0f, -9.2f, 3.93f }, { 560.0f, -7.6f, 9.2f }, { 4000.0f, 4.0f, 10.0f }, { 6900.0f, 4.7f, 5.6f } } },
    // "Studio Medium"
    { 90.0f, 90.0f, 15100.0f, 20000.0f, 0.2f,
      { { 341.0f, 1.3f, 3.9f }, { 490.0f, -6.5f, 8.1f }, { 3340.0f, 7.7f, 9.4f }, { 4900.0f, 4.5f, 7.9f } } },
    // "Studio Old"
    { 50.0f, 0.0f, 7570.0f, 20000.0f, -0.4f,
      { { 362.0f, 3.6f, 7.9f }, { 610.0f, 7.6f, 7.9f }, { 890.0f, -6.1f, 9.5f }, {} } },
    // "Studio Small"
    { 140.0f, 140.0f, 13300.0f, 13300.0f, 7.4f,
      { { 431.0f, -10.6f, 7.1f }, { 625.0f, -13.0f, 7.9f }, { 2500.0f, -6.3f, 0.5f }, { 2800.0f, -5.2f, 4.7f } } },
    // "Studio Tiny"
    { 480.0f, 0.0f, 14700.0f, 20000.0f, 9.0f,
      { { 535.0f, -6.5f, 2.59f }, { 880.0f, 6.5f, 7.9f }, { 940.0f, -8.6f, 0.4f }, { 8840.0f, 4.0f, 7.7f } } },
};

// The names must stay in the order of kProfiledEqProfiles and equal in number, because the step
// chosen in applyParameter() is used directly as the row index. The object is a function-local
// static, so the returned pointer stays valid.
const vqParameterTypeString* profiledEqProfileType()
{
    static const vqParameterTypeString type(
        "Neutral|Amp Bass 1|Amp Bass 2|Amp Guitar 1|Amp Guitar 2|Dance Mix|Earbuds New|Earbuds Old|Boom Box 1|"
        "Boom Box 2|Gramophone 1|Gramophone 2|Headphones 1|Headphones 2|Into The Pale|Low & Soft|Megaphone 1|"
        "Megaphone 2|Phone Handset|Phone Mobile|Radio Transistor 1|Radio Transistor 2|Radio Tube 1|Radio Tube 2|"
        "Speaker Old 1|Speaker Old 2|Speaker Old 3|Studio Large|Studio Medium|Studio Old|Studio Small|Studio Tiny",
        -1);
    return &type;
}

// Rows follow the Parameter enum, whose values index both this table and the stored values. The
// depth offset comes last because it lies outside the visible count given to declareParameters();
// its default of 1 leaves the depth unscaled.
const vqParameterInfo* profiledEqTable()
{
    static const auto table = parameterTable<ProfiledEQ::kNumParameters>({
        param("EQDepth").named("Timbre Depth").type(Z5Effect::typePercent()),
        param("EQVary").named("Timbre Vary").type(Z5Effect::typePercent()),
        param("EQProfile").named("Timbre Profile").type(profiledEqProfileType()),
        param("EQDepthOffset").named("Timbre Depth Offset").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace

ProfiledEQ::ProfiledEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(profiledEqTable(), kNumVisible, kNumParameters);
}

// An index out of range is clamped to the first or last row, so the returned reference is always
// to a real row.
const ProfiledEQ::Profile& ProfiledEQ::profile(int index)
{
    return kProfiledEqProfiles[index < 0 ? 0 : (index >= kNumProfiles ? kNumProfiles - 1 : index)];
}

void ProfiledEQ::setParameter(int index, float value)
{
    // Indices outside the declared range are dropped before either the base class or
    // applyParameter() sees them.
    if (index < 0 || index >= numTotal)
        return;
    Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

// Turns a parameter value into the working state without storing it, so prepare() can replay the
// stored values through it.
void ProfiledEQ::applyParameter(int index, float v)
{
    switch (index) {
    case kDepth:
        // The wobbled depth is set along with the target, so the glide heads for the new depth at
        // the next control step instead of waiting up to 0.3 s for the next wobble draw.
        depthTarget = depthWobbled = v * depthOffset;
        break;
    case kVary:
        varyDepth = kProfiledEqVaryShare * v;
        break;
    case kProfile: {
        const int last = kNumProfiles - 1;
        // Rounds to the nearest of 32 steps: 0.5 gives floor(31 * 0.5 + 0.5) = 16. Zero, negative
        // and NaN values all select row 0, and the next line caps values above 1 at row 31.
        const int step = v > 0.0f ? static_cast<int>(std::floor(static_cast<float>(last) * v + 0.5f)) : 0;
        requestedProfile = step < last ? step : last;
        break;
    }
    case kDepthOffset:
        depthOffset = v;
        // The depth target is a product of both parameters, so the stored depth is applied again
        // with the new offset. This also makes the ascending replay in prepare() end with the
        // right target, although depth is applied there before its offset.
        applyParameter(kDepth, values[kDepth]);
        break;
    default:
        break;
    }
}

float ProfiledEQ::depthShare() const
{
    const float r = 1.0f - depth;
    return 1.0f - r * r;
}

// Moves the corner from 10 Hz towards its table value. Below 40 Hz the filter is held at 40 Hz and
// faded in by its mix instead: a table value of 80 Hz at depth 0.2 gives a share of 0.36, so f =
// 10 + 70 * 0.36 = 35.2 Hz and a mix of 25.2 / 30 = 0.84. At f = 40 Hz the mix reaches 1, so the
// two ranges join without a jump.
ProfiledEQ::HighpassDesign ProfiledEQ::depthHighpassFrequency(float tableHz) const
{
    const float f = kBottomHz + (tableHz - kBottomHz) * depthShare();
    if (f < kFullHighpassHz)
        return { kFullHighpassHz, (f - kBottomHz) / (kFullHighpassHz - kBottomHz) };
    return { f, 1.0f };
}

// Slides down from 20 kHz, so a table value of 4500 Hz at depth 0.5 gives 20000 - 15500 * 0.75 =
// 8375 Hz.
float ProfiledEQ::depthLowpassFrequency(float tableHz) const
{
    return kTopHz - (kTopHz - tableHz) * depthShare();
}

// Scales in decibels, so depth 0 means 0 dB and leaves the level unchanged for boosts and cuts
// alike.
float ProfiledEQ::depthGain(float db) const
{
    return DspMath::decibelsToGain(db * depthShare());
}

bool ProfiledEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    // At 48 kHz this is 35 frames between depth steps. Very low rates would truncate to 0, hence
    // the floor of one frame.
    controlPeriod = static_cast<int>(kControlSeconds * sr);
    if (controlPeriod < 1)
        controlPeriod = 1;
    wobblePeriod = static_cast<int>(kWobbleSeconds * sr);
    if (wobblePeriod < 1)
        wobblePeriod = 1;
    // Both countdowns expire on the first processed frame, so a wobble draw does not have to wait
    // a whole period.
    controlCountdown = wobbleCountdown = 1;
    // The depth moves once per control period, not once per frame, so the argument is scaled by
    // the seconds in one period to keep the glide time independent of the sample rate.
    depthCoef = onePoleCoefficient(static_cast<float>(controlPeriod) / sr * 0.5f);
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);
    // Depth starts at its goal, so the bank built next is already the final one and nothing glides
    // in after a prepare.
    depthWobbled = depth = depthTarget;
    updateFilterBank(true);
    prepared = true;
    return true;
}

// Designs every filter of the requested profile at the present depth. With reset set the bank is
// started afresh, as for a new profile; without it the running filters are only moved to a new
// depth.
void ProfiledEQ::updateFilterBank(bool reset)
{
    const int p = requestedProfile;
    const Profile& row = profile(p);
    const float sr = getRateOrDefault();
    // The first high-pass is switched by the profile index and not by its frequency, so every row
    // except the first must carry a usable highpass1Hz.
    active[kHighpass1] = p != 0;
    active[kHighpass2] = row.highpass2Hz > 0.0f;
    // The low-passes run in every profile. A row that wants one open must therefore say 20000 Hz;
    // a 0 would close it as the depth rises.
    active[kLowpass1] = active[kLowpass2] = true;
    for (int b = 0; b < kNumBands; ++b)
        active[kBand1 + b] = row.bands[b].hz > 0.0f;
    for (int filter = 0; filter < kNumFilters; ++filter) {
        Biquad& left = filters[filter][0];
        Biquad& right = filters[filter][1];
        if (!active[filter]) {
            if (reset) {
                left.setSmoothingTime(0.0f);
                right.setSmoothingTime(0.0f);
            }
            continue;
        }
        switch (filter) {
        case kHighpass1:
        case kHighpass2: {
            const HighpassDesign design = depthHighpassFrequency(filter == kHighpass1 ? row.highpass1Hz : row.highpass2Hz);
            left.setHighpass(reset, Limits::frequency(design.hz, sr), kProfiledEqQ, 1.0f, sr);
            (filter == kHighpass1 ? highpass1Mix : highpass2Mix) = design.mix;
            break;
        }
        case kLowpass1:
        case kLowpass2: {
            const float hz = depthLowpassFrequency(filter == kLowpass1 ? row.lowpass1Hz : row.lowpass2Hz);
            left.setLowpass(reset, Limits::frequency(hz, sr), kProfiledEqQ, 1.0f, sr);
            break;
        }
        default: {
            const Band& band = row.bands[filter - kBand1];
            // The designs take the square root of the linear gain, the usual amplitude term of
            // peaking and shelving biquads: 12 dB is a gain of about 3.98 and gives a = 2.0.
            const float a = std::sqrt(depthGain(band.gainDb));
            const float hz = Limits::frequency(band.hz, sr);
            if (p == kShelfProfile && filter == kBand4)
                left.setHighShelf(reset, hz, a, Limits::quality(band.q), 1.0f, sr);
            else
                left.setPeaking(reset, hz, a, Limits::quality(band.q), 1.0f, sr);
            break;
        }
        }
        // One design serves both channels, which keeps their responses identical.
        right.copyCoefficients(left, reset);
    }
    // Any fade in progress ends here, so a caller that wants it to continue must set the crossfade
    // again after the call.
    crossfade = crossfadeStep = 0.0f;
    activeProfile = p;
    outputGain = depthGain(row.outputDb);
}

// Filters one sample of channel c, using that channel's own filter states. The high-passes are
// blended with their own input by the mix from depthHighpassFrequency(), and the remaining filters
// run fully in series.
float ProfiledEQ::filterFrame(int c, float x)
{
    if (active[kHighpass1])
        x = (1.0f - highpass1Mix) * x + highpass1Mix * filters[kHighpass1][c].processSample(x);
    if (active[kHighpass2])
        x = (1.0f - highpass2Mix) * x + highpass2Mix * filters[kHighpass2][c].processSample(x);
    for (int filter : kProfiledEqSeriesAfterHighpasses)
        if (active[filter])
            x = filters[filter][c].processSample(x);
    return x;
}

void ProfiledEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // A profile or a depth chosen during silence is built now, at the depth it will sound with.
        if (activeProfile != requestedProfile || depth != depthWobbled || depth != depthTarget) {
            depth = depthWobbled = depthTarget;
            updateFilterBank(true);
        }
        depthWobbled = depth = depthTarget;
        // A fade still under way is dropped, so sound returning after silence starts fully wet.
        crossfade = crossfadeStep = 0.0f;
        return;
    }
    // A fade starts only at the top of a block and when none is running. A profile chosen while
    // the signal still fades towards dry needs no new fade, since the bank is built from the
    // latest request. Each direction takes about 1000 frames, or 21 ms at 48 kHz.
    if (crossfade == 0.0f && activeProfile != requestedProfile)
        crossfade = crossfadeStep = kCrossfadeStep;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            // Depth holds still during a crossfade, because updateFilterBank() would zero the fade
            // and cut it short.
            if (depth != depthWobbled && crossfade == 0.0f) {
                onePoleStep(depth, depthCoef, depthWobbled);
                if (std::fabs(depthWobbled - depth) < kProfiledEqDepthSnap)
                    depth = depthWobbled;
                updateFilterBank(false);
            }
        }
        if (--wobbleCountdown <= 0) {
            wobbleCountdown = wobblePeriod;
            // With a target of 0.8, a Vary range of 0.6 and a random value of 0.5 this gives 1.3 *
            // 0.8 = 1.04, which is then capped at 1, since depthShare() turns back down past that
            // point.
            const float wobbled = (randomBipolar() * varyDepth + 1.0f) * depthTarget;
            depthWobbled = wobbled < 1.0f ? wobbled : 1.0f;
        }
        crossfade += crossfadeStep;
        float a = crossfade;
        if (crossfade >= 1.0f) {
            // The switching frame is fully dry; the new bank starts from cleared states.
            updateFilterBank(true);
            // The rebuild has just zeroed the crossfade, so it is restored to 1 here and then runs
            // back down to the wet signal.
            a = crossfade = 1.0f;
            crossfadeStep = -kCrossfadeStep;
        } else if (crossfade <= 0.0f) {
            a = crossfade = crossfadeStep = 0.0f;
        }
        for (int c = 0; c < 2; ++c) {
            // Read before the output is written, so both may share a buffer. The profile's output
            // gain applies to the filtered part only.
            const float dry = in[c][i];
            const float y = filterFrame(c, dry);
            out[c][i] = a * dry + (1.0f - a) * outputGain * y;
        }
    }
}

} // namespace Ysk::Z5M
