/*
 * Corrects the pitch of a voice towards the notes of a key and scale. process pushes each stereo
 * sample into the rings, lets the voice resynthesise one mono sample from them and filters it with
 * the shelf. Once per period the voice calls back into targetFrequency, which picks the note,
 * glides the shift and returns the frequency to play. The same call leaves the note and shift that
 * getData reports. prepare must size the rings before it attaches them to the voice.
 */
#include "dsp/effects/vocal/AutoTune.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/vocal/VocalScales.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace AutoTuneHelpers {

// Built once, on first use, and kept for the life of the program. The rows must stay in the order
// of AutoTune::Parameter, whose values index them.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<AutoTune::kNumParameters>({
        param("RetuneTime").named("Retune Time").type(AutoTune::typeRetuneTime()).byDefault(0.5f),
        param("Detection").type(AutoTune::typeDetection()).byDefault(0.33f),
        param("Range").named("Voice Range").type(VocalScales::typeVoiceRange()).byDefault(0.5f),
        param("Key").type(VocalScales::typeKey()),
        param("Scale").type(VocalScales::typeScale()).byDefault(0.08f),
        param("Reference").type(VocalScales::typeReference()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace AutoTuneHelpers

const vqParameterTypeExp* AutoTune::typeRetuneTime()
{
    static const vqParameterTypeExp type("ms", "%.0f", 1.0f, 1000.0f);
    return &type;
}

const vqParameterTypeString* AutoTune::typeDetection()
{
    static const vqParameterTypeString type("Unworried|Default|Selective|Picky|Blind", -1);
    return &type;
}

AutoTune::AutoTune(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(AutoTuneHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void AutoTune::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kRetuneTime:
        retuneTime = typeRetuneTime()->toPlain(v);
        sustainTime = VocalScales::sustainTime(retuneTime);
        break;
    case kDetection: voice.setDetection(typeDetection()->toStep(v)); break;
    case kRange:
        // rangeStep, key and scale are clamped because they later index tables; the detection step
        // needs no clamp, as setDetection ignores a step out of range.
        rangeStep = std::clamp(VocalScales::typeVoiceRange()->toStep(v), 0, AutoTuneVoice::kRanges - 1);
        rangeDirty = true;
        break;
    case kKey: key = std::clamp(VocalScales::typeKey()->toStep(v), 0, VocalScales::kPitchClasses - 1); break;
    case kScale: scale = std::clamp(VocalScales::typeScale()->toStep(v), 0, VocalScales::kScales - 1); break;
    case kReference: reference = VocalScales::typeReference()->toPlain(v); break;
    default: break;
    }
}

bool AutoTune::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // With stream info, or while not yet prepared, everything that depends on the rate is sized
    // again and the stored parameters are applied; otherwise the existing buffers are just
    // cleared.
    if (info != nullptr || !prepared) {
        voice.prepare(true, rate, 0.0f);
        rings.prepare(rate, kRingSeconds);
        applyStoredValues(kNumParameters);
    } else {
        voice.prepare(false, rate, 0.0f);
        rings.reset();
    }
    tailLength = static_cast<std::int64_t>(kRingSeconds * rate);
    voice.attach(0, this, rings.full(), rings.decimated(), rings.fullCapacity(), rings.decimatedCapacity());
    highShelf.clear();
    highShelf.setHighShelf(true, kShelfHz, kShelfA, kShelfQ, 1.0f, rate);
    highShelf.resetState();
    appliedShift = 0.0f;
    noteTime = 0.0f;
    currentShift = 0.0f;
    // If a ring has no memory, the effect stays unprepared and process takes its unprepared path,
    // although prepare still returns true.
    prepared = rings.full() != nullptr && rings.decimated() != nullptr;
    return true;
}

// Called by the voice from within process, once per detected period. An unvoiced call forgets the
// note and the last correction but only halves the glide, so a voice that returns quickly resumes
// from part of its old shift. The negated comparison also catches a NaN frequency.
float AutoTune::targetFrequency(int, bool voiced, float f, float periodMs)
{
    if (!voiced || !(f > 0.0f)) {
        noteIndex = -1;
        appliedShift = 0.0f;
        lastCorrection = kNoCorrection;
        noteTime = 0.0f;
        currentShift *= 0.5f;
        return f;
    }
    // n is the pitch in semitones, 120 at the reference, and d its distance from the nearest
    // semitone m. With a 440 Hz reference, 450 Hz gives n ≈ 120.39, m = 120 and d ≈ 0.39. If the
    // scale offsets involved are 0, the candidates are A ≈ −0.39 and B ≈ 0.61, and A wins.
    const float n = 12.0f * std::log2(f / reference) + kReferenceOffset;
    float d = n - std::trunc(n);
    const bool up = d > 0.5f;
    if (up)
        d -= 1.0f;
    const int m = static_cast<int>(n) + (up ? 1 : 0);
    const int* row = VocalScales::kScaleOffsets[scale];
    const int c = VocalScales::pitchClass(VocalScales::pitchClass(m) - key);
    const auto a = static_cast<float>(row[c]);
    const float b = d >= 0.0f ? static_cast<float>(row[(c + 1) % 12] + 1) : static_cast<float>(row[(c + 11) % 12] - 1);
    const float A = a - d;
    const float B = b - d;
    float comparedA = A, comparedB = B;
    // Hysteresis favours the direction of the last correction by shortening candidates on that
    // side, for the comparison only. After a positive correction, A = −0.45 and B = 0.55 compare
    // as 0.45 against 0.35, so B wins and the full 0.55 is used.
    if (lastCorrection != kNoCorrection && lastCorrection > 0.0f) {
        for (float* x : { &comparedA, &comparedB })
            if (*x > 0.0f)
                *x = std::max(0.0f, *x - kHysteresis);
    } else if (lastCorrection != kNoCorrection && lastCorrection < 0.0f) {
        for (float* x : { &comparedA, &comparedB })
            if (*x < 0.0f)
                *x = std::min(0.0f, *x + kHysteresis);
    }
    const float correction = std::fabs(comparedB) < std::fabs(comparedA) ? B : A;
    // Rounded to the nearest note and taken modulo 12: a target just below A rounds up to 12.
    noteIndex = VocalScales::pitchClass(
        static_cast<int>(std::fmod(n + correction, static_cast<float>(VocalScales::kPitchClasses)) + 0.5f));
    lastCorrection = correction;
    currentShift = VocalScales::glide(currentShift, correction, noteTime, retuneTime, sustainTime, periodMs);
    noteTime += periodMs;
    appliedShift = currentShift;
    return f * std::pow(VocalScales::kSemitoneRatio, currentShift);
}

// The answer points into this object and is overwritten by the next request for the same id. An
// unknown id returns null with size 0; the text size leaves out the terminator.
void* AutoTune::getData(std::uint32_t id, std::int64_t* size)
{
    std::int64_t bytes = 0;
    void* answer = nullptr;
    if (id == kNoteId) {
        ValueText::copy(noteText, sizeof noteText,
                        noteIndex >= 0 && noteIndex < VocalScales::kPitchClasses ? VocalScales::kNoteNames[noteIndex] : "-");
        answer = noteText;
        bytes = static_cast<std::int64_t>(std::strlen(noteText));
    } else if (id == kTuneId) {
        tuneValue = std::clamp(appliedShift, -1.0f, 1.0f);
        answer = &tuneValue;
        bytes = sizeof tuneValue;
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

void AutoTune::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // The range is applied here rather than in setParameter because it is converted with the
    // voice's sample rate, which prepare may change.
    if (rangeDirty) {
        rangeDirty = false;
        const auto& row = AutoTuneVoice::kVoiceRanges[rangeStep];
        voice.setDetectionRange(row.low, row.high);
    }
    if (numFrames <= 0 || silenceTailSkips(flags, numFrames))
        return;
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        // The push comes first so that the voice gets the write positions that include this
        // sample. Both inputs are read before either output is written, so processing in place
        // works.
        rings.push(inLeft[i], inRight[i]);
        const float y = highShelf.processSample(voice.processSample(rings.fullWrite(), rings.decimatedWrite()));
        // The shelf's state decays towards denormals once the voice falls silent.
        VocalScales::flushState(highShelf.z1L, kStateFlush);
        VocalScales::flushState(highShelf.z2L, kStateFlush);
        outLeft[i] = y;
        outRight[i] = y;
    }
}

} // namespace Ysk::Z5M
