/*
 * Runs the engine side of a monophonic-to-six-note FM bass: it publishes the parameter table,
 * turns normalized 0..1 values into the coefficients its voices share, and keeps the tempo,
 * controllers and free-running LFO they draw on. A change enters applyParameter, which writes one
 * or more fields of values; some rows then reapply others that depend on them. Many results depend
 * on rates, so prepare fills rates first and afterwards applies the whole table again. At render
 * time the shared LFO is advanced before the base class renders the voices.
 */
#include "dsp/instruments/fmbass/FMBass.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/instruments/fmbass/FMBassParameterTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace FMBassHelpers {

// decay(v): a time constant of e^(−kDecaySpan (1 − w|w|)) / r samples.
constexpr float kDecaySpan = 5.7564626f;
// Equals 0.16, so attackCoefficient asks onePole for a frequency of 0.16 / seconds: a 10 ms attack
// gives 16 Hz, which the inverse sample rate then makes a fraction of the rate.
constexpr float kAttackScale = 1.0f / 6.25f;
// Practically e^(2 kDecaySpan), the rate decayCoefficient reaches at v = 0, so a fast release runs
// as quickly as the shortest decay setting: a time constant of about 0.44 ms.
constexpr float kFastReleaseRate = 99999.97f;
// Only the AM shape decay uses this threshold; above it the coefficient becomes exactly 0 instead
// of the very slow decay the formula would give.
constexpr float kNoDecayAbove = 0.995f;
constexpr float kFilterEnvScale = 3.80045f;
constexpr float kModDepthScale = 2.5f;
constexpr float kInitTimeScale = 5000.0f;
constexpr float kInitTimeFloor = 0.1f;
constexpr float kSlopeRateScale = 30000.0f;
constexpr float kSlopeRateFloor = 100.0f;
constexpr float kReleaseRateScale = 10000.0f;
constexpr float kReleaseRateFloor = 20.0f;
// The glide has covered 1 − e^−3.5, about 97 %, of its distance when the set time is over.
constexpr float kGlideSpan = 3.5f;
constexpr float kStartTempo = 120.0f;
// This polarity and the decay below are fixed settings for the random modulator; no parameter row
// drives them, so prepare writes them itself.
constexpr float kRandomPolarityUp = 0.5f;
constexpr float kRandomDecayOff = 1.0f;
// Indexed by the unison step (2, 4 or 6 voices); each gain is 0.6 times the one before. A new step
// needs an entry here and a wider clamp in applyParameter.
constexpr float kUnisonGains[3] = { 1.0f, 0.6f, 0.36f };

// The table rows keep the addresses of these type objects, so they need static lifetime. Several
// of them also convert values in applyParameter, so a changed range alters the sound as well as
// the display.
const vqParameterTypePercent kPercent;
const vqParameterTypeBiPercent kBiPercent;
const vqParameterTypeOnOff kOnOff;
const vqParameterTypeFloat kKickLevelType("%", "%.0f", 0.0f, 200.0f);
const vqParameterTypeSquared kInitTimeType("ms", "%.0f", 0.1f, 2000.0f);
const vqParameterTypeInt kBendRangeType("%d", nullptr, 0, 24, 1);
const vqParameterTypeInt kTransposeType("%+d", nullptr, -24, 48, 12);
const vqParameterTypedB kVolumeType("dB", "%+.1f", -100.0f, 6.0f, nullptr);
const vqParameterTypeExp kHarmonicType("Hz", nullptr, 10.0f, 16000.0f);
const vqParameterTypeExp kKickFreqType("Hz", nullptr, 20.0f, 20000.0f);
const vqParameterTypeExp kCutoffType("Hz", nullptr, 20.0f, 40000.0f);
const vqParameterTypeExp kSlowAttackType("s", nullptr, 0.001f, 1.0f);
const vqParameterTypeExp kFastAttackType("s", nullptr, 0.0001f, 0.2f);
const vqParameterTypeExp kKickLengthType("s", nullptr, 0.0005f, 0.05f);
const vqParameterTypeExp kSlopeType("Hz", nullptr, 10.0f, 2000.0f);
const vqParameterTypeWarpedExp kDecayType("s", nullptr, 0.001f, 100.0f);
const vqParameterTypeShapeDec kShapeDecType("s", nullptr, 0.001f, 4.0f);
// The position of a name in these lists is the step number that toStep gives and that values
// stores, so reordering the names changes what the voices receive.
const vqParameterTypeString kAmWaveType("Saw|Sine|Tri", -1);
const vqParameterTypeString kNoiseType("Pink|White|Blue|Violet", -1);
const vqParameterTypeString kFilterType("LP24|LP18|LP12|LP6|HP24|HP12|BP24|BP12", -1);
const vqParameterTypeString kDestinationType("Harm 1|Harm 2", -1);
// From the third entry on, the step number equals the note count: step 2 is "2" and step 6 is "6".
// Steps 0 and 1 both mean one note and differ only in legato. applyPolyphony relies on this order.
const vqParameterTypeString kPolyphonyType("Legato|Retrigger|2|3|4|5|6", -1);
const vqParameterTypeString kUnisonVoicesType("2|4|6", -1);
const vqParameterTypeString kGlideModeType("Off|Legato|On", -1);

// The hand-written part of a parameter description; the constructor copies it into a
// vqParameterInfo and adds the index. The pointers are not owned.
struct Row {
    const char* id;
    const char* name;
    const vqParameterType* type;
    float defaultValue;
};

#define FMBASS_ROW(id, name, type, value) { id, name, type, value }

// Returns the rows in parameter-index order. The constructor pairs rows[i] with index i, so a row
// that is moved or inserted must move in the index enumeration too, or names, types and defaults
// end up on the wrong parameters.
const Row* fmBassRows()
{
    // Built at the first call and kept from then on, since the descriptors point at its strings
    // and types. The array is sized by kReserv1: a surplus row fails to compile, but a forgotten
    // one leaves null pointers at the end.
    static const Row rows[FMBass::kReserv1] = {
        FMBASS_ROW("Harm1", "Freq 1", &kHarmonicType, 0.4f),
        FMBASS_ROW("Harm2", "Freq 2", &kHarmonicType, 0.15f),
        FMBASS_ROW("HarmSlope", "Freq Slope", &kPercent, 0.45f),
        FMBASS_ROW("HarmKeytrack", "Freq Keytrack", &kPercent, 0.0f),
        FMBASS_ROW("HarmWave", "AM Shape", &kAmWaveType, 1.0f),
        FMBASS_ROW("HarmShape", "AM Soft/Hard", &kPercent, 0.0f),
        FMBASS_ROW("HarmShapeEnvDec", "AM S/H Env Dec", &kShapeDecType, 0.5f),
        FMBASS_ROW("HarmShapeEnvDep", "AM S/H Env Dep", &kPercent, 0.3f),
        FMBASS_ROW("HarmDist", "Distortion", &kPercent, 0.0f),
        FMBASS_ROW("DistAtt", "Dist Attack", &kSlowAttackType, 0.0f),
        FMBASS_ROW("DistDec", "Dist Decay", &kDecayType, 0.5f),
        FMBASS_ROW("DistSus", "Dist Sustain", &kPercent, 0.0f),
        FMBASS_ROW("HSpikeDist", "Dist Kick-In", &kOnOff, 0.0f),
        FMBASS_ROW("NoiseLev", "Noise Lev", &kPercent, 0.0f),
        FMBASS_ROW("NoiseAtt", "Noise Att", &kSlowAttackType, 0.0f),
        FMBASS_ROW("NoiseDec", "Noise Dec", &kDecayType, 0.5f),
        FMBASS_ROW("NoiseCol", "Noise Colour", &kNoiseType, 0.0f),
        FMBASS_ROW("NoiseStereo", "Noise Stereo", &kOnOff, 1.0f),
        FMBASS_ROW("SubLevel", "Sub Vol", &kPercent, 0.0f),
        FMBASS_ROW("FundVol", "Fund Vol", &kPercent, 0.5f),
        FMBASS_ROW("OctVol", "Octave Vol", &kPercent, 0.0f),
        FMBASS_ROW("SpikeOn", "Kick-In On", &kOnOff, 1.0f),
        FMBASS_ROW("HSpikeLen", "Kick-In Length", &kKickLengthType, 0.5f),
        FMBASS_ROW("HSpikeFreq", "Kick-In Freq", &kKickFreqType, 0.5f),
        FMBASS_ROW("HSpikeLev", "Kick-In Level", &kKickLevelType, 0.5f),
        FMBASS_ROW("HSpikeKeyT", "Kick-In KeyT", &kPercent, 0.0f),
        FMBASS_ROW("FMode", "Filter Mode", &kFilterType, 0.0f),
        FMBASS_ROW("FCutoff", "Filter Cutoff", &kCutoffType, 1.0f),
        FMBASS_ROW("FReso", "Filter Reso", &kPercent, 0.0f),
        FMBASS_ROW("FEnv", "Filter Env", &kBiPercent, 0.5f),
        FMBASS_ROW("FKeyT", "Filter KeyT", &kPercent, 0.0f),
        FMBASS_ROW("HarmEnvOn", "FM Env On", &kOnOff, 1.0f),
        FMBASS_ROW("HAtt", "FM Env Att", &kSlowAttackType, 0.0f),
        FMBASS_ROW("HDec", "FM Env Dec", &kDecayType, 0.4f),
        FMBASS_ROW("HSus", "FM Env Sus", &kPercent, 0.0f),
        FMBASS_ROW("HRel", "FM Env Rel", &kDecayType, 0.1f),
        FMBASS_ROW("HEnvDepth", "FM Env Depth", &kBiPercent, 0.5f),
        FMBASS_ROW("HModDest", "Env FM Mod Dest", &kDestinationType, 0.0f),
        FMBASS_ROW("AAtt", "Amp Att", &kFastAttackType, 0.0f),
        FMBASS_ROW("ADec", "Amp Dec", &kDecayType, 0.6f),
        FMBASS_ROW("ASus", "Amp Sus", &kPercent, 1.0f),
        FMBASS_ROW("ARel", "Amp Rel", &kDecayType, 0.1f),
        FMBASS_ROW("FAtt", "Filter Att", &kFastAttackType, 0.0f),
        FMBASS_ROW("FDec", "Filter Dec", &kDecayType, 0.4f),
        FMBASS_ROW("FSus", "Filter Sus", &kPercent, 0.0f),
        FMBASS_ROW("FRel", "FIlter Rel", &kDecayType, 0.1f),
        FMBASS_ROW("PitchEnvInitLev", "Pitch Env Init-Lev", &kBiPercent, 0.5f),
        FMBASS_ROW("PitchEnvInitTime", "Pitch Env Init-Time", &kInitTimeType, 0.0f),
        FMBASS_ROW("PitchEnvSlope", "Pitch Env Slope", &kBiPercent, 0.5f),
        FMBASS_ROW("PitchEnvSlopeRel", "Pitch Env Slope Rel", &kBiPercent, 0.5f),
        FMBASS_ROW("LFOVibDep", "LFO Vib Depth", &kPercent, 0.25f),
        FMBASS_ROW("LFOHarmDep", "LFO FM Depth", &kPercent, 0.0f),
        FMBASS_ROW("LFOFiltDep", "LFO Filt Depth", &kPercent, 0.0f),
        FMBASS_ROW("LFOSync", "LFO Sync", &kOnOff, 0.0f),
        FMBASS_ROW("LFORate", "LFO Rate", LfoModulator::rateType(), 0.5f),
        FMBASS_ROW("LFOShape", "LFO Shape", LfoModulator::shapeType(), 0.0f),
        FMBASS_ROW("LFOTriggerMode", "LFO Trigger Mode", LfoModulator::modeType(), 0.0f),
        FMBASS_ROW("LFOFade", "LFO Fade", LfoModulator::fadeType(), 0.5f),
        FMBASS_ROW("HLFOModDest", "LFO FM Mod Dest", &kDestinationType, 0.0f),
        FMBASS_ROW("LFOMW", "LFO MW", &kOnOff, 1.0f),
        FMBASS_ROW("Velo2Amp", "Velo to Amp", &kPercent, 1.0f),
        FMBASS_ROW("Velo2Harm", "Velo to FM", &kPercent, 0.0f),
        FMBASS_ROW("Velo2Filter", "Velo to Filter", &kPercent, 0.0f),
        FMBASS_ROW("Velo2Spike", "Kick-In Velocity", &kPercent, 0.0f),
        FMBASS_ROW("HVeloModDest", "FM Velo Mod Dest", &kDestinationType, 1.0f),
        FMBASS_ROW("RandMode", "Rand Mode", RandomModulator::modeType(), 0.0f),
        FMBASS_ROW("RandRate", "Rand Rate", RandomModulator::timeType(), 0.5f),
        FMBASS_ROW("RandFade", "Rand Fade", RandomModulator::fadeType(), 0.5f),
        FMBASS_ROW("RandSmooth", "Rand Smooth", &kPercent, 0.0f),
        FMBASS_ROW("RandDrift", "Rand Drift", &kPercent, 0.0f),
        FMBASS_ROW("RandFiltDepth", "Rand Filt Depth", &kPercent, 0.0f),
        FMBASS_ROW("RandHarmDep", "Rand FM Depth", &kPercent, 0.0f),
        FMBASS_ROW("HRandModDest", "Rand FM Mod Dest", &kDestinationType, 0.0f),
        FMBASS_ROW("GlideTime", "Glide Time", Z5EnvelopeTime::typeSegmentTime(), 0.3f),
        FMBASS_ROW("GlideMode", "Glide Mode", &kGlideModeType, 0.5f),
        FMBASS_ROW("BendRangeDown", "PW Range Down", &kBendRangeType, 0.5f),
        FMBASS_ROW("BendRangeUp", "PW Range Up", &kBendRangeType, 0.5f),
        FMBASS_ROW("Transpose", "Transpose", &kTransposeType, 0.5f),
        FMBASS_ROW("Polyphony", "Polyphony", &kPolyphonyType, 1.0f),
        FMBASS_ROW("Unison", "Unison", &kOnOff, 0.0f),
        FMBASS_ROW("UnisonVoices", "Unison Voices", &kUnisonVoicesType, 0.0f),
        FMBASS_ROW("UnisonDetune", "Unison Detune", &kPercent, 0.25f),
        FMBASS_ROW("UnisonSpread", "Unison Spread", &kPercent, 1.0f),
        FMBASS_ROW("MasterVol", "Master Vol", &kVolumeType, 0.7071f),
    };
    return rows;
}

#undef FMBASS_ROW

// Serves as both id and name for the indices from kReserv1 up, so there may be at most ten of
// those.
constexpr const char* kReservedIds[10] = { "Reserv1", "Reserv2", "Reserv3", "Reserv4", "Reserv5",
                                                 "Reserv6", "Reserv7", "Reserv8", "Reserv9", "Reserv10" };

} // namespace FMBassHelpers

float FMBass::onePole(float x) { return Z5Effect::onePoleCoefficient(x); }

float FMBass::decayCoefficient(float v) const
{
    const float w = 2.0f * v - 1.0f;
    return 1.0f - std::exp(-std::exp(FMBassHelpers::kDecaySpan * (1.0f - w * std::fabs(w))) * rates.r);
}

float FMBass::attackCoefficient(float seconds) const
{
    // Written as a negated comparison so that NaN takes this branch along with zero and negative
    // times; a coefficient of 1 makes the attack immediate and avoids the division by zero below.
    if (!(seconds > 0.0f))
        return 1.0f;
    // Very short times could ask for more than a full step, so the coefficient stops at 1. For 10
    // ms at 44100 Hz the argument is 100 × 0.16 / 44100 ≈ 0.00036.
    return std::min(1.0f, onePole((1.0f / seconds) * FMBassHelpers::kAttackScale * rates.inverseRate));
}

// The order matters: the table has to be filled before variants are derived from its rows and
// before it is declared, and the declaration comes before the first values are read back.
FMBass::FMBass(vqDSP_Parent* parent, vqStreamInfo* info) : Z5DaxSynth<12, 6>(parent, info, kVoiceTag)
{
    using namespace FMBassHelpers;
    // The voices are members of this object; the base class is given pointers to them, and each
    // voice needs its engine pointer to reach the shared values.
    for (int i = 0; i < kVoices; ++i) {
        voices[static_cast<std::size_t>(i)].engine = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    // Key and channel pressure are switched off because nothing in this engine's controller
    // handling uses them.
    queues[kKeyPressureQueue].setEnabled(false);
    queues[kChannelPressureQueue].setEnabled(false);

    const FMBassHelpers::Row* rows = fmBassRows();
    for (int i = 0; i < kParameterCount; ++i) {
        vqParameterInfo& row = table[static_cast<std::size_t>(i)];
        if (i < kReserv1)
            row = { rows[i].id, rows[i].name, rows[i].type, nullptr, static_cast<std::uint32_t>(i), 0,
                    rows[i].defaultValue, 0 };
        else
            row = { kReservedIds[i - kReserv1], kReservedIds[i - kReserv1], &FMBassHelpers::kPercent, nullptr,
                    static_cast<std::uint32_t>(i), 0, 0.0f, 0 };
    }
    // The two rate rows can be shown either as free rates or as tempo divisions; the variants are
    // made from the finished rows, so they must follow the loop above.
    SwitchedDescriptor::addVariants(switched, table[kLFORate], LfoModulator::divisionType());
    SwitchedDescriptor::addVariants(switched, table[kRandRate], RandomModulator::divisionType());
    useInstanceDescriptors(switched);
    declareSynthParameters(table.data(), kParameterCount, kParameterCount);
    // Must be set before the values are applied: the bend range rows go to the patch, and
    // forwardBendRange drops them while this is null.
    patch = Z5Patch::fromParent(parent);
    for (int i = 0; i < kParameterCount; ++i)
        applyParameter(i, readValue(i));
    resetControllers();
}

// A rate row that is currently switched answers with its variant, so the lookup in switched has to
// come before the plain table. An index outside the table gives null.
const vqParameterInfo* FMBass::getParameterInfo(int index)
{
    if (const vqParameterInfo* own = switched.find(index))
        return own;
    return index >= 0 && index < kParameterCount ? &table[static_cast<std::size_t>(index)] : nullptr;
}

// Recomputes what depends on the sample rate, then restarts the shared LFO and applies the table
// again. The rates must be complete before that last step, because the decay, attack, glide and
// kick-in length rows read them.
bool FMBass::prepare(vqStreamInfo* info)
{
    using namespace FMBassHelpers;
    // The template's preparation frees the voices, clears the queues and held notes and tells the
    // observer; the FM bass then sets its own rate values.
    Z5DaxSynth<12, 6>::prepare(info);
    const vqStreamInfo& s = getStreamSnapshot();
    // A missing or invalid rate falls back to the reference, which keeps the divisions below away
    // from zero.
    rates.sampleRate = s.sampleRate > 0.0f ? s.sampleRate : kReferenceRate;
    rates.inverseRate = 1.0f / rates.sampleRate;
    rates.r = 1.0f / (44.1f * rates.sampleRate);
    rates.logBase = std::log(kReferenceHz / rates.sampleRate);
    // The control period grows with the sample rate so that ticks stay about equally spaced in
    // time; it is cut to whole samples and never drops below 1.
    rates.controlPeriod = std::max(1, static_cast<int>(rates.sampleRate * kControlPeriodAt44k / kReferenceRate));
    // Taken from the rounded period, not the ideal one, so that the LFO's idea of time matches the
    // ticks it really gets.
    rates.tickRate = rates.sampleRate / static_cast<float>(rates.controlPeriod);
    const int block = info != nullptr && info->blockSize > 0 ? info->blockSize : vqStreamInfo::kDefaultBlockSize;
    rates.smoothingStep = kControlPeriodAt44k * rates.inverseRate;
    // Limits the step so that a whole block adds up to at most 1. With a block of 512 samples the
    // step may not exceed 1/512.
    if (rates.smoothingStep * static_cast<float>(block) > 1.0f)
        rates.smoothingStep = 1.0f / static_cast<float>(block);
    // The same value decayCoefficient gives at v = 1; the line below is its counterpart for v = 0.
    rates.slowestRelease = 1.0f - std::exp(-rates.r);
    rates.fastRelease = 1.0f - std::exp(-kFastReleaseRate * rates.r);
    onTempoChange();
    bendOffset = 0.0f;
    // Needs tickRate from above. The start tempo is only a placeholder, as each later tick passes
    // the current tempo.
    globalLfo.start(&lfoSettings, false, true, rates.tickRate, kStartTempo, 0.0);
    // A countdown of 1 makes the first rendered sample tick the LFO at once.
    globalLfoCountdown = 1;
    randomSettings.setParameter(RandomModulator::kPolarity, kRandomPolarityUp);
    randomSettings.setParameter(RandomModulator::kDecay, kRandomDecayOff);
    lastPosition = s.songPosition;
    // The coefficients from the constructor or an earlier rate are now out of date, so each row is
    // converted again.
    for (int i = 0; i < kParameterCount; ++i)
        applyParameter(i, readValue(i));
    resetControllers();
    return true;
}

// Prefers the live stream info and falls back to the snapshot when there is none. Only tempo
// values change here, so no parameter needs to be applied again.
void FMBass::onTempoChange()
{
    const vqStreamInfo& s = streamInfo != nullptr ? *streamInfo : getStreamSnapshot();
    rates.tempo = static_cast<float>(s.tempo);
    rates.beatsPerSample = static_cast<float>(s.beatsPerSample);
}

// Handles the modulation wheel (controller 1) and expression (controller 11) and ignores other
// numbers. Expression is squared for a softer low end: a value of 64 gives 0.504² ≈ 0.25.
void FMBass::controller(const Z5MidiEvent& message)
{
    const float v = static_cast<float>(message.data2) / 127.0f;
    if (message.data1 == 1)
        modWheel = v;
    else if (message.data1 == 11)
        expression = v * v;
}

// Expression rests at 1, the value controller 11 gives at 127, while wheel and bend rest at 0.
void FMBass::resetControllers()
{
    modWheel = 0.0f;
    bendOffset = 0.0f;
    expression = 1.0f;
}

// Expects the bend as a signed float with the ranges in the same message, upward in data1 and
// downward in data2. A bend of −0.5 with data2 = 12 gives an offset of −6.
void FMBass::pitchBend(const Z5MidiEvent& message)
{
    const float b = message.word.value;
    // A NaN or infinite bend is dropped and the previous offset stays, so it can't spread into the
    // pitch.
    if (!std::isfinite(b))
        return;
    bendOffset = b * static_cast<float>(b > 0.0f ? message.data1 : message.data2);
}

bool FMBass::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    // The free-running reference that new voices copy ticks at the voices' control rate.
    const float position = static_cast<float>(getStreamSnapshot().songPosition);
    // The countdown carries over between calls, which keeps the tick spacing independent of block
    // size. By the time the voices render, the LFO already stands at the end of these frames.
    for (std::int64_t i = 0; i < numFrames; ++i) {
        if (--globalLfoCountdown <= 0) {
            globalLfoCountdown = rates.controlPeriod;
            // The song position is moved on to the sample of this tick, so a synced LFO doesn't
            // see the same position several times within a block.
            globalLfo.tick(position + static_cast<float>(i) * rates.beatsPerSample, rates.tempo);
        }
    }
    return Z5DaxSynthBase::renderVoices(in, out, numFrames, offset);
}

void FMBass::forwardBendRange(int patchIndex, float v)
{
    // The qualified call bypasses any override of setParameter in the patch and runs the vqDSP
    // version directly. The value is passed on still normalized.
    if (patch != nullptr)
        patch->vqDSP::setParameter(patchIndex, v);
}

// Sets how many notes may sound and releases the surplus. It depends on the unison settings, so
// changes to those must run it again.
void FMBass::applyPolyphony(float v)
{
    const int step = FMBassHelpers::kPolyphonyType.toStep(v);
    int n = std::max(1, step);
    // Unison voices share the polyphony: 6 notes with 2 voices each leave 3, and 3 notes with 4
    // voices would leave 0, which is raised to 1.
    if (values.unisonOn)
        n = std::max(1, n / values.unisonVoices);
    polyphony = static_cast<std::uint64_t>(n);
    const std::size_t active = getActiveVoiceCount();
    // The surplus is worked out once, before any voice is released. The comparison guards the
    // unsigned subtraction, which would wrap to a huge count when fewer voices are active than
    // allowed.
    for (std::size_t k = active > polyphony ? active - polyphony : 0; k > 0; --k) {
        Z5DaxSynthVoiceBase* voice = findQuietestVoice(true);
        if (voice == nullptr)
            break;
        voice->released = true;
        voice->fastRelease();
    }
    // Legato follows the chosen step alone, whereas returning to a held note also applies when
    // unison has cut a higher setting down to one note.
    legato = step == 0;
    returnToHeldNote = n == 1;
}

// The rate rows' descriptors follow their Sync and mode rows as values are stored, so that a
// state reader parses a stored rate with the type it was written in.
void FMBass::switchDescriptors(int index, float value)
{
    switch (index) {
    case kLFOSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kLFORate, value > 0.5f);
        break;
    case kRandMode: {
        const int mode = RandomModulator::modeType()->toStep(value);
        SwitchedDescriptor::select(switched, this, observer.get(), kRandRate,
                                   mode == RandomModulator::kSync || mode == RandomModulator::kBeatSync);
        break;
    }
    default:
        break;
    }
}

// Converts one normalized value into the form the voices read. It runs for the whole table at
// construction and in prepare, so a case must not depend on being called only after a user change;
// cases that feed another row reapply it after storing their own field.
void FMBass::applyParameter(int index, float v)
{
    using namespace FMBassHelpers;
    Values& e = values;
    const float v2 = v * v;
    switch (index) {
    // This first group is stored as it comes, so any conversion is left to the code that reads it.
    case kHarm1: e.harm1 = v; break;
    case kHarm2: e.harm2 = v; break;
    case kHarmKeytrack: e.harmKeytrack = v; break;
    case kHarmShape: e.amShape = v; break;
    case kHarmShapeEnvDep: e.amShapeDepth = v; break;
    case kHarmDist: e.distortion = v; break;
    case kDistSus: e.distSustain = v; break;
    case kHSpikeLev: e.kickInLevel = v; break;
    case kHSpikeKeyT: e.kickInKeytrack = v; break;
    case kFCutoff: e.cutoff = v; break;
    case kFReso: e.resonance = v; break;
    case kFKeyT: e.filterKeytrack = v; break;
    case kFSus: e.filterSustain = v; break;
    case kVelo2Amp: e.veloAmp = v; break;
    case kVelo2Harm: e.veloFm = v; break;
    case kVelo2Filter: e.veloFilter = v; break;
    case kVelo2Spike: e.veloKick = v; break;
    case kUnisonDetune: e.unisonDetune = v; break;
    case kUnisonSpread: e.unisonSpread = v; break;
    // Squaring gives finer control at low settings: v = 0.5 yields 0.25.
    case kNoiseLev: e.noiseLevel = v2; break;
    case kHSus: e.fmSustain = v2; break;
    case kASus: e.ampSustain = v2; break;
    case kLFOVibDep: e.lfoVibDepth = v2; break;
    case kLFOHarmDep: e.lfoFmDepth = v2; break;
    case kRandHarmDep: e.randFmDepth = v2; break;
    // The three tone volumes reach 2 at full setting; the fundamental's default of 0.5 gives 2 ×
    // 0.25 = 0.5.
    case kSubLevel: e.subVol = 2.0f * v2; break;
    case kFundVol: e.fundVol = 2.0f * v2; break;
    case kOctVol: e.octVol = 2.0f * v2; break;
    case kMasterVol: e.masterVol = 4.0f * v2; break;
    // The fourth power adds reach near the top while the linear term keeps low settings
    // responsive: v = 0.5 gives 2.5 × 0.5625 ≈ 1.41 and v = 1 gives 5.
    case kLFOFiltDep: e.lfoFiltDepth = kModDepthScale * (v2 * v2 + v); break;
    case kRandFiltDep: e.randFiltDepth = kModDepthScale * (v2 * v2 + v); break;
    case kDistDec: e.distDecay = decayCoefficient(v); break;
    case kNoiseDec: e.noiseDecay = decayCoefficient(v); break;
    case kHDec: e.fmDecay = decayCoefficient(v); break;
    case kHRel: e.fmRelease = decayCoefficient(v); break;
    case kADec: e.ampDecay = decayCoefficient(v); break;
    case kARel: e.ampRelease = decayCoefficient(v); break;
    case kFDec: e.filterDecay = decayCoefficient(v); break;
    case kFRel: e.filterRelease = decayCoefficient(v); break;
    // Even the slowest normal decay is not zero, so the top of the range is mapped to a
    // coefficient of 0 to hold the envelope still.
    case kHarmShapeEnvDec: e.amShapeDecay = v > kNoDecayAbove ? 0.0f : decayCoefficient(v); break;
    // The attack rows go through their type first, because attackCoefficient takes seconds and not
    // the normalized value.
    case kDistAtt: e.distAttack = attackCoefficient(kSlowAttackType.toPlain(v)); break;
    case kNoiseAtt: e.noiseAttack = attackCoefficient(kSlowAttackType.toPlain(v)); break;
    case kHAtt: e.fmAttack = attackCoefficient(kSlowAttackType.toPlain(v)); break;
    case kAAtt: e.ampAttack = attackCoefficient(kFastAttackType.toPlain(v)); break;
    case kFAtt: e.filterAttack = attackCoefficient(kFastAttackType.toPlain(v)); break;
    case kHarmSlope: e.harmSlope = std::min(1.0f, onePole(kSlopeType.toPlain(v) * rates.inverseRate)); break;
    // Held in samples and kept at 1 or more; 50 ms at 44100 Hz is 2205 samples.
    case kHSpikeLen: e.kickInLength = std::max(1.0f, rates.sampleRate * kKickLengthType.toPlain(v)); break;
    case kHSpikeFreq: e.kickInFreq = kKickFreqType.toPlain(v); break;
    // Bipolar with zero at the centre: x is the distance from 0.5 scaled to 0..1, and the sign is
    // put back afterwards. v = 0.75 gives x = 0.5 and a depth of 3.80045 × 0.5625 ≈ 2.14; v = 0.25
    // gives the same with a minus sign.
    case kFEnv: {
        const float x = 2.0f * std::fabs(v - 0.5f);
        const float depth = kFilterEnvScale * (x * x * x * x + x);
        e.filterEnv = v < 0.5f ? -depth : depth;
        break;
    }
    // Switching the envelope off works by forcing the depth to 0, while the stored parameter keeps
    // its setting for when it is switched on again.
    case kHEnvDepth: e.fmEnvDepth = e.fmEnvOn ? 2.0f * v - 1.0f : 0.0f; break;
    case kHarmEnvOn:
        e.fmEnvOn = v > 0.5f;
        // The flag must be stored first, since the depth row reads it.
        reapply(kHEnvDepth);
        break;
    case kHSpikeDist: e.distKickIn = v > 0.5f; break;
    case kSpikeOn: e.kickInOn = v > 0.5f; break;
    case kLFOMW: e.lfoModWheel = v > 0.5f; break;
    case kNoiseStereo: e.noiseStereo = v > 0.0f; break;
    case kHarmWave: e.amWave = kAmWaveType.toStep(v); break;
    case kNoiseCol: e.noiseColour = kNoiseType.toStep(v); break;
    case kFMode: e.filterMode = kFilterType.toStep(v); break;
    case kHModDest: e.fmEnvDest = kDestinationType.toStep(v); break;
    case kHLFOModDest: e.lfoFmDest = kDestinationType.toStep(v); break;
    case kHVeloModDest: e.veloFmDest = kDestinationType.toStep(v); break;
    case kHRandModDest: e.randFmDest = kDestinationType.toStep(v); break;
    case kGlideMode: e.glideMode = kGlideModeType.toStep(v); break;
    case kTranspose: e.transpose = static_cast<float>(kTransposeType.toStep(v)); break;
    case kPitchEnvInitLev: e.pitchInitLevel = 2.0f * v - 1.0f; break;
    // The floor keeps the time above zero: v = 0 gives 0.1 and v = 0.5 gives 1250.1.
    case kPitchEnvInitTime: e.pitchInitTime = kInitTimeScale * v2 + kInitTimeFloor; break;
    // d is 1 at the centre and 0 at both ends, so the stored number peaks at 30100 for v = 0.5 and
    // falls to 100 at the extremes; v = 0.25 gives 7600. The direction is kept apart in a flag.
    case kPitchEnvSlope: {
        const float d = 1.0f - 2.0f * std::fabs(v - 0.5f);
        e.pitchSlopeRate = kSlopeRateScale * d * d + kSlopeRateFloor;
        e.pitchSlopeDown = v < 0.5f;
        break;
    }
    // The same shape as the slope above with its own scale: 10020 at the centre, 20 at the ends.
    case kPitchEnvSlopeRel: {
        const float d = 1.0f - 2.0f * std::fabs(v - 0.5f);
        e.pitchReleaseRate = kReleaseRateScale * d * d + kReleaseRateFloor;
        e.pitchReleaseDown = v < 0.5f;
        break;
    }
    case kLFOSync:
    case kLFORate:
    case kLFOShape:
    case kLFOTriggerMode:
    case kLFOFade:
        // Relies on the five LFO rows being consecutive and in the order of LfoModulator's own
        // parameters; a row inserted between them would shift the settings.
        lfoSettings.setParameter(index - kLFOSync, v);
        if (index == kLFOSync)
            SwitchedDescriptor::select(switched, this, observer.get(), kLFORate, lfoSettings.sync != 0);
        break;
    case kRandMode:
        randomSettings.setParameter(RandomModulator::kMode, v);
        SwitchedDescriptor::select(switched, this, observer.get(), kRandRate,
                                   randomSettings.mode == RandomModulator::kSync
                                       || randomSettings.mode == RandomModulator::kBeatSync);
        // The rate is read again once mode and descriptor are settled, so that it is taken under
        // the new mode.
        reapply(kRandRate);
        break;
    case kRandRate: randomSettings.setParameter(RandomModulator::kRate, v); break;
    case kRandFade: randomSettings.setParameter(RandomModulator::kFade, v); break;
    case kRandSmooth: randomSettings.setParameter(RandomModulator::kSmooth, v); break;
    case kRandDrift: randomSettings.setParameter(RandomModulator::kDrift, v); break;
    case kGlideTime: {
        const float t = Z5EnvelopeTime::typeSegmentTime()->toPlain(v);
        // A time of zero gives 1, an immediate jump, and avoids the division. For 0.1 s at 44100
        // Hz the coefficient is about 3.5 / 4410 ≈ 0.0008 per sample.
        e.glide = t > 0.0f ? 1.0f - std::exp(-kGlideSpan / (t * rates.sampleRate)) : 1.0f;
        break;
    }
    case kBendRangeDown: forwardBendRange(kPatchBendDown, v); break;
    case kBendRangeUp: forwardBendRange(kPatchBendUp, v); break;
    case kPolyphony: applyPolyphony(v); break;
    case kUnison:
        e.unisonOn = v > 0.5f;
        if (unison != nullptr)
            unison->setUnisonCount(static_cast<std::uint64_t>(e.unisonOn ? e.unisonVoices : 1));
        // The note limit is divided by the unison count, so it has to be worked out again after
        // the switch changes.
        reapply(kPolyphony);
        break;
    case kUnisonVoices: {
        // The clamp protects the lookup in kUnisonGains; steps 0, 1 and 2 become 2, 4 and 6
        // voices.
        const int step = std::clamp(kUnisonVoicesType.toStep(v), 0, 2);
        e.unisonVoices = 2 * step + 2;
        e.unisonGain = kUnisonGains[step];
        // Starts a chain: the unison row passes on the new count if unison is on, then reapplies
        // polyphony. Both fields above must be stored before it.
        reapply(kUnison);
        break;
    }
    default:
        break; // the reserved rows
    }
}

} // namespace Ysk::Z5M
