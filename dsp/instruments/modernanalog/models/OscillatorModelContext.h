#pragma once
// The oscillator models of the modern analogue oscillator (wave types 9..19): one state per
// model side by side and a slot table that selects a model's init, control update and render.
// Plain data inside the oscillator; the owner's audio thread drives it. Poly-Saw and Poly-Square
// share one state.

#include "dsp/instruments/modernanalog/models/AdditiveModel.h"
#include "dsp/instruments/modernanalog/models/ElectricModel.h"
#include "dsp/instruments/modernanalog/models/FeedbackModel.h"
#include "dsp/instruments/modernanalog/models/FmModel.h"
#include "dsp/instruments/modernanalog/models/FormantModel.h"
#include "dsp/instruments/modernanalog/models/OrganModel.h"
#include "dsp/instruments/modernanalog/models/PhysicalStringModel.h"
#include "dsp/instruments/modernanalog/models/PolyModel.h"
#include "dsp/instruments/modernanalog/models/TunedNoiseModel.h"
#include "dsp/instruments/modernanalog/models/WaveshaperModel.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

struct OscillatorModelContext {
    enum Model : std::int32_t {
        kWaveshaper = 0,
        kThreeOpFm,
        kFormant,
        kPolySaw,
        kPolySquare,
        kPhysical,
        kElectric,
        kFeedback,
        kAdditive,
        kOrgan,
        kTunedNoise,
        kModelCount
    };
    static constexpr int kControls = 6;

    // A model's operations; a stereo model writes left and right.
    struct Slot {
        void (*init)(OscillatorModelContext& context, float rate, float startPhase);
        void (*update)(OscillatorModelContext& context, bool immediate, const float* controls, float startFreq);
        float (*render)(OscillatorModelContext& context, float frequency, float& left, float& right);
    };

    WaveshaperModel waveshaper;
    FmModel fm;
    FormantModel formant;
    PolyModel poly;
    PhysicalStringModel physical;
    ElectricModel electric;
    FeedbackModel feedback;
    AdditiveModel additive;
    OrganModel organ;
    TunedNoiseModel tunedNoise;
    std::int32_t selected = kWaveshaper;
    float rate = 48000.0f;

    // Initialises model `index` (outside 0..10: the first) at `sampleRate` and selects it.
    void initModel(int index, float sampleRate, float startPhase);
    void updateModel(bool immediate, float c0, float c1, float c2, float c3, float c4, float c5, float startFreq);
    // A frequency that is not finite renders as 0 Hz, so no model state takes it in.
    float renderModel(float frequency, float& left, float& right)
    {
        return slot().render(*this, std::isfinite(frequency) ? frequency : 0.0f, left, right);
    }

    // Whether model `index` has its own left and right.
    static bool isStereo(int index);
    static const Slot& slotFor(int index);

private:
    const Slot& slot() const { return slotFor(selected); }
};

static_assert(std::is_trivially_copyable_v<OscillatorModelContext>, "voices copy their oscillators freely");

} // namespace Ysk::Z5M
