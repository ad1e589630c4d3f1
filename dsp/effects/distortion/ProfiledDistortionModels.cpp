// The nine models of the profiled distortion: rows of the 53 hidden settings, their loading and
// the text dump that reproduces a row.
#include "dsp/effects/distortion/ProfiledDistortion.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <ios>
#include <ostream>
#include <type_traits>

namespace Ysk::Z5M {

namespace {

// The settings of a tube stage that every stage has, all normalised 0 .. 1.
struct ProfiledDistStageCore {
    float on;        // switch: on above one half
    float drive;     // share of the master drive
    float soft;      // knee: its half width is the square; below 0.01 the stage clips hard
    float bias;      // 0 .. 1 is -1 .. 1 of offset before the law
    float volComp;   // volume compensation, none at 1
    float lowpass;   // output lowpass, 20 Hz .. 20 kHz on an exponential scale; off at 1
    float outVolume; // output level, the square of the value as a gain (-Inf .. 0 dB)
};

// The first two stages also keep their compensation threshold and one unused value.
struct ProfiledDistStageRow {
    ProfiledDistStageCore core;
    float compThreshold; // -24 .. 0 dB
    float unused;        // kept for the row's layout, read by nothing
};

// One shelf around the third stage.
struct ProfiledDistShelfRow {
    float freq; // exponential: low shelves 100 Hz .. 2 kHz, high shelves 500 Hz .. 10 kHz
    float gain; // -24 .. +24 dB, flat at one half
    float q;    // 0 .. 1
};

// A model's row: the hidden parameters 8 .. 60 in index order, normalised 0 .. 1.
struct ProfiledDistModelRow {
    ProfiledDistStageRow tube1;
    ProfiledDistStageRow tube2;
    ProfiledDistStageCore tube3;
    ProfiledDistShelfRow preLowShelf, preHighShelf, postLowShelf, postHighShelf;
    float tube3CompThreshold; // -24 .. 0 dB
    float tube3Mode;          // the third stage's law, a step of its list (BiTube .. Diodes)
    float tube3SineStereo;    // switch: the right channel takes its own drive gain
    float lowShelfLink;       // the drive below which the low shelves scale down with it; 0: never
    float diffHighpass;       // the Differentiate law's highpass, 10 .. 200 Hz linear
    float placeholders[ProfiledDistortion::kOutGain - ProfiledDistortion::kFirstPlaceholder]; // always 0
    float outGain;            // twice the square of the value as a gain (-Inf .. +6 dB)
    float dcFreq;             // DC blocker, 5 .. 100 Hz exponential
    float outLowpassQ;        // the stages' output lowpass Q, 0 .. 1
    float addLowpassFreq;     // added lowpass, 10 .. 300 Hz linear
    float addLowpassGain;     // twice the square of the value as a gain
    float integratorLeak;     // the Integrate law's leak, 1 .. 100 Hz linear
};

// The row's fields sit at their parameters' places.
constexpr std::size_t profiledDistOffsetOf(int parameter)
{
    return static_cast<std::size_t>(parameter - ProfiledDistortion::kFirstModelParameter) * sizeof(float);
}
static_assert(sizeof(ProfiledDistModelRow) == ProfiledDistortion::kModelRowLength * sizeof(float));
static_assert(std::is_standard_layout_v<ProfiledDistModelRow> && std::is_trivially_copyable_v<ProfiledDistModelRow>);
static_assert(offsetof(ProfiledDistModelRow, tube2) == profiledDistOffsetOf(ProfiledDistortion::kTube2On));
static_assert(offsetof(ProfiledDistModelRow, tube3) == profiledDistOffsetOf(ProfiledDistortion::kTube3On));
static_assert(offsetof(ProfiledDistModelRow, preLowShelf) == profiledDistOffsetOf(ProfiledDistortion::kPreLowShelfFreq));
static_assert(offsetof(ProfiledDistModelRow, postHighShelf) == profiledDistOffsetOf(ProfiledDistortion::kPostHighShelfFreq));
static_assert(offsetof(ProfiledDistModelRow, tube3CompThreshold) ==
              profiledDistOffsetOf(ProfiledDistortion::kTube3CompThreshold));
static_assert(offsetof(ProfiledDistModelRow, diffHighpass) == profiledDistOffsetOf(ProfiledDistortion::kDiffHighpass));
static_assert(offsetof(ProfiledDistModelRow, placeholders) == profiledDistOffsetOf(ProfiledDistortion::kFirstPlaceholder));
static_assert(offsetof(ProfiledDistModelRow, outGain) == profiledDistOffsetOf(ProfiledDistortion::kOutGain));
static_assert(offsetof(ProfiledDistModelRow, integratorLeak) == profiledDistOffsetOf(ProfiledDistortion::kIntegratorLeak));

// Per model: tube 1, tube 2, tube 3; the shelves (pre low, pre high, post low, post high); the
// third stage's threshold, law, stereo sine, the low shelf link and the highpass; the
// placeholders; the output gain, DC blocker, lowpass Q, added lowpass and the leak.
constexpr ProfiledDistModelRow kProfiledDistModels[ProfiledDistortion::kNumModels] = {
    // "Amp Classic"
    { { { 1.0f, 0.1f, 0.245f, 0.7485f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 1.0f, 0.05f, 0.225001f, 0.25f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.4f, 0.245f, 0.5f, 0.764999f, 0.94f, 0.885f },
      { 0.1355f, 0.312f, 0.3035f }, { 0.468f, 0.374f, 0.502001f }, { 0.135001f, 0.687004f, 0.2955f }, { 0.470499f, 0.625496f, 0.505f },
      0.5f, 0.0f, 0.0f, 0.205f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.245f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Amp Heavy"
    { { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 1.0f, 0.02f, 0.5f, 0.7f, 0.941f, 1.0f },
      { 0.525f, 0.246f, 0.5f }, { 0.695002f, 0.312501f, 0.598498f }, { 0.232f, 0.7075f, 0.404499f }, { 0.6445f, 0.668001f, 0.602f },
      0.250001f, 0.0f, 0.0f, 0.2f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.0f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Tubes"
    { { { 1.0f, 0.115f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 1.0f, 0.71f, 0.5f, 0.0f, 0.865f, 0.612001f },
      { 0.4905f, 0.5f, 0.3035f }, { 0.5245f, 0.542f, 0.501499f }, { 0.311f, 0.5f, 0.2955f }, { 0.564998f, 0.459f, 0.505f },
      1.0f, 0.714286f, 0.0f, 0.19f, 1.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.69f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Transformer"
    { { { 0.0f, 0.74f, 0.245f, 0.7485f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 0.6f, 0.5f, 0.0f, 0.420001f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.97f, 0.5f, 0.5f, 0.0f, 0.885f, 0.796499f },
      { 0.4195f, 0.437f, 0.195f }, { 0.4f, 0.625499f, 0.502001f }, { 0.4215f, 0.584f, 0.195001f }, { 0.37f, 0.3545f, 0.505f },
      0.5f, 0.428571f, 0.0f, 0.2f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.245f, 0.7f, 0.0345f, 0.499999f, 0.1f },
    // "Vinyl"
    { { { 0.0f, 0.1f, 0.245f, 0.7485f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.700498f, 0.600001f, 0.0f, 0.0f, 1.0f, 1.0f },
      { 0.0f, 0.3745f, 0.3035f }, { 0.355f, 0.436499f, 0.502001f }, { 0.0f, 0.623999f, 0.2955f }, { 0.3555f, 0.562499f, 0.505f },
      0.5f, 0.285714f, 0.0f, 0.205f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.245f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Speaker"
    { { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.795f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f },
      { 0.0f, 0.5f, 0.37f }, { 0.0f, 0.5f, 0.5f }, { 0.2315f, 0.5f, 0.355f }, { 0.2325f, 0.583333f, 0.327f },
      0.0f, 0.571429f, 1.0f, 0.204001f, 1.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.0f, 0.7f, 0.0f, 0.0f, 0.0404999f },
    // "Diodes"
    { { { 0.0f, 0.1f, 0.245f, 0.7485f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 1.0f, 0.63f, 0.0f, 0.0f, 0.92605f, 0.7065f },
      { 0.367f, 0.0f, 0.8f }, { 0.555f, 0.5f, 0.502001f }, { 0.768622f, 0.5f, 0.2955f }, { 0.3555f, 0.5f, 0.505f },
      0.5f, 1.0f, 0.0f, 0.205f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.245f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Synth"
    { { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.3f, 0.0f, 0.5f, 0.1975f, 1.0f, 0.5005f },
      { 0.525f, 0.5f, 0.5f }, { 0.695002f, 0.5f, 0.5f }, { 0.232001f, 0.583499f, 0.2495f }, { 0.6445f, 0.5f, 0.602f },
      0.500001f, 0.2f, 1.0f, 0.2f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.0f, 0.7f, 0.0f, 0.0f, 0.1f },
    // "Digital"
    { { { 0.0f, 0.74f, 0.245f, 0.7485f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f },
      { { 0.0f, 0.0f, 0.6f, 0.5f, 0.0f, 0.420001f, 1.0f }, 1.0f, 0.0f },
      { 1.0f, 0.405f, 0.0f, 0.5f, 0.3f, 0.958354f, 0.817002f },
      { 0.232f, 0.457499f, 0.195f }, { 0.462756f, 0.541497f, 0.502001f }, { 0.2315f, 0.5425f, 0.195001f }, { 0.462756f, 0.4585f, 0.505f },
      0.5f, 0.857143f, 1.0f, 0.2f, 0.0f,
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0.708f, 0.245f, 0.7f, 0.0345f, 0.5015f, 0.0f },
};

using ProfiledDistRows = std::array<std::array<float, ProfiledDistortion::kModelRowLength>, ProfiledDistortion::kNumModels>;

// The rows as the parameters' values, in index order.
const ProfiledDistRows kProfiledDistModelRows = [] {
    ProfiledDistRows rows {};
    for (int m = 0; m < ProfiledDistortion::kNumModels; ++m)
        std::memcpy(rows[static_cast<std::size_t>(m)].data(), &kProfiledDistModels[m], sizeof(ProfiledDistModelRow));
    return rows;
}();

constexpr int kProfiledDistDumpPrecision = 6;

} // namespace

const float* ProfiledDistortion::modelRow(int model)
{
    const int row = model < 0 ? 0 : (model >= kNumModels ? kNumModels - 1 : model);
    return kProfiledDistModelRows[static_cast<std::size_t>(row)].data();
}

void ProfiledDistortion::applyModel()
{
    const float* row = modelRow(currentModel);
    for (int k = 0; k < kModelRowLength; ++k)
        setParameter(kFirstModelParameter + k, row[k]);
    lowShelvesDirty = true;
    controlCountdown = 1;
    modelAllowsOversampling = currentModel != kTransformer && currentModel != kVinyl && currentModel != kSynth;
}

void ProfiledDistortion::writeModelDump(std::ostream& out)
{
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out.unsetf(std::ios_base::floatfield);
    out.precision(kProfiledDistDumpPrecision);
    for (int k = 1; k <= kModelRowLength; ++k) {
        const float v = values[kFirstModelParameter + k - 1];
        out << v << (v == 0.0f || v == 1.0f ? ".f, " : "f, ");
        if (k % kDumpValuesPerLine == 0)
            out << '\n';
    }
    out.flags(flags);
    out.precision(precision);
}

} // namespace Ysk::Z5M
