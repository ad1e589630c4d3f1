#pragma once
// Pitch correction for a solo voice: the sung pitch is found once per period, the nearest note of
// the key and scale is chosen with a little hysteresis, the correction glides towards it at the
// retune time (slower once a note has lasted 200 ms) and one voice resynthesises the input at the
// corrected pitch. Mono output on both channels through a fixed 8 kHz shelf; the note name and
// the correction are offered for displays. The owner's audio thread; getData reads what process
// wrote.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/effects/vocal/AutoTuneVoice.h"
#include "dsp/effects/vocal/PitchAnalysisRings.h"

#include <cstdint>

namespace Ysk::Z5M {

class AutoTune : public Z5Effect, public AutoTuneVoiceUser {
public:
    enum Parameter { kRetuneTime = 0, kDetection, kRange, kKey, kScale, kReference };
    static constexpr int kNumParameters = 6;
    static constexpr float kRingSeconds = 0.1f;
    static constexpr std::uint32_t kNoteId = fourCharCode("note");
    static constexpr std::uint32_t kTuneId = fourCharCode("tune");
    static constexpr float kNoCorrection = -100.0f;
    static constexpr float kHysteresis = 0.2f;
    static constexpr float kReferenceOffset = 120.0f; // semitones, so that the index stays positive
    static constexpr float kShelfHz = 8000.0f;
    static constexpr float kShelfA = 1.224f;
    static constexpr float kShelfQ = 0.7f;
    static constexpr float kStateFlush = 1e-20f;

    static const vqParameterTypeExp* typeRetuneTime();
    static const vqParameterTypeString* typeDetection();

    AutoTune(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override {}
    void setParameter(int index, float value) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    float targetFrequency(int voiceIndex, bool voiced, float frequency, float periodMs) override;

    float getRetuneTime() const { return retuneTime; }
    float getSustainTime() const { return sustainTime; }
    float getLastCorrection() const { return lastCorrection; }
    float getCurrentShift() const { return currentShift; }
    int getNoteIndex() const { return noteIndex; }
    const AutoTuneVoice& getVoice() const { return voice; }

private:
    AutoTuneVoice voice;
    PitchAnalysisRings rings;
    Biquad highShelf;
    std::int32_t rangeStep = 2;
    bool rangeDirty = true;
    std::int32_t noteIndex = -1;
    char noteText[4] = {};
    float tuneValue = 0.0f;
    float appliedShift = 0.0f;
    float lastCorrection = kNoCorrection;
    float noteTime = 0.0f;
    float currentShift = 0.0f;
    float reference = 440.0f;
    std::int32_t key = 0;
    std::int32_t scale = 1;
    float retuneTime = 31.6f;
    float sustainTime = 80.0f;
};

} // namespace Ysk::Z5M
