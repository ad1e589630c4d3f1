#pragma once
// The Ruvaze filter modules (VA1, Korg35, Diziz, SVF, diode): one module frame and one
// voice frame over a stereo-pair kernel, without smoothing. Modules are set up on the UI
// thread (computeImpulseResponse runs there on a fresh kernel); voices run on the audio thread.

#include "engine/modules/filters/RuvazeKernels.h"
#include "engine/modules/filters/VorFilter.h"
#include "engine/model/voices/VoiceGroup.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vor::Filter {

// What a member adds to the frame: its tag, kernel, parameter layout and mode names.
// Indexes of parameters a member lacks are −1.
struct Va1Traits {
    using Kernel = Va1Core;
    template <typename V, typename C>
    using KernelOf = Va1CoreOf<V, C>;
    static constexpr const char* kTag = "@VLLFVA1";
    static constexpr int kRezParameter = -1;
    static constexpr int kBassCompParameter = -1;
    static constexpr int kSemParameter = -1;
    static constexpr int kModeParameter = 6;
    static constexpr const char* kModeNames[] = { "LPF1", "HPF1", "APF1", "ANM_LPF1" };
};

struct Korg35Traits {
    using Kernel = Korg35Core;
    template <typename V, typename C>
    using KernelOf = Korg35CoreOf<V, C>;
    static constexpr const char* kTag = "@RIVUKorg35";
    static constexpr int kRezParameter = 6;
    static constexpr int kBassCompParameter = -1;
    static constexpr int kSemParameter = -1;
    static constexpr int kModeParameter = 7;
    static constexpr const char* kModeNames[] = { "LPF2", "HPF2", "ANM_LPF2" };
};

struct DizizTraits {
    using Kernel = DizizLadderCore;
    template <typename V, typename C>
    using KernelOf = DizizLadderCoreOf<V, C>;
    static constexpr const char* kTag = "@RIVUDiziz";
    static constexpr int kRezParameter = 6;
    static constexpr int kBassCompParameter = 7;
    static constexpr int kSemParameter = -1;
    static constexpr int kModeParameter = 8;
    static constexpr const char* kModeNames[] = { "LPF1",     "LPF2",     "LPF3",     "LPF4",
                                                  "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4" };
};

struct SvfTraits {
    using Kernel = StateVariableCore;
    template <typename V, typename C>
    using KernelOf = StateVariableCoreOf<V, C>;
    static constexpr const char* kTag = "@VLLFSVF";
    static constexpr int kRezParameter = 6;
    static constexpr int kBassCompParameter = -1;
    static constexpr int kSemParameter = 7;
    static constexpr int kModeParameter = 8;
    static constexpr const char* kModeNames[] = { "LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2" };
};

struct DiodeTraits {
    using Kernel = DiodeLadderCore;
    template <typename V, typename C>
    using KernelOf = DiodeLadderCoreOf<V, C>;
    static constexpr const char* kTag = "@RIVUDiode";
    static constexpr int kRezParameter = 6;
    static constexpr int kBassCompParameter = 7;
    static constexpr int kSemParameter = -1;
    static constexpr int kModeParameter = 8;
    static constexpr const char* kModeNames[] = { "LPF1",     "LPF2",     "LPF3",     "LPF4",
                                                  "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4" };
};

template <typename Traits>
class VorRuvazeFilter : public VorFilter {
public:
    class Voice;
    using Kernel = typename Traits::Kernel;

    static constexpr const char* kTag = Traits::kTag;
    static constexpr int kCutoffParameter = kNumEffectParameters;
    static constexpr int kRezParameter = Traits::kRezParameter;
    static constexpr int kBassCompParameter = Traits::kBassCompParameter;
    static constexpr int kSemParameter = Traits::kSemParameter;
    static constexpr int kModeParameter = Traits::kModeParameter;
    static constexpr int kNumParameters = kModeParameter + 1;
    static constexpr int kNumModes = Kernel::kNumModes;
    static constexpr float kDefaultCutoff = 0.5f;
    // r = kResonanceSpan v + kMinResonance.
    static constexpr float kResonanceSpan = 9.0f;
    static constexpr float kMinResonance = 1.0f;

    // UI thread: the filter base; no settings of its own.
    VorRuvazeFilter(IVorInstrument* instrument, const std::string& uid);

    // ---- Value arithmetic (pure; any thread).
    // Hz of cutoff value v: note 127 v on the default scale.
    static float cutoffFrequency(float value);
    static float resonanceOf(float value) { return kResonanceSpan * value + kMinResonance; }
    // Signed: a value outside 0 … 1 gives an index outside the list.
    static int modeOf(float value);

    // Cutoff's text; the position in the mode names of value v, held to the list.
    static std::string cutoffText(float value);
    static int modeChoice(float value);

    int getNumParameters() override { return kNumParameters; }
    // The filter's own parameters are continuous, defaulting to 0 but the cutoff; the mode is
    // quantised by voice and display.
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override { return false; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Fresh kernel at the module's rate and own values; 1.0 then zeros into both lanes,
    // lane 0 written out. Zeros for a mode outside the list.
    void computeImpulseResponse(float* samples) override;
    bool changesResponse(int index) override { return index >= kCutoffParameter && index < kNumParameters; }
    // Voices share nothing; a group of voices in one mode and switch runs their kernels in
    // the lanes of one vector per channel, bit for bit as each voice's own render.
    bool rendersVoicesApart() override { return true; }
    bool renderVoiceGroup(VoiceGroup& group, int start, int length) override;

private:
    template <int M, bool Sem>
    void renderGroupMode(VoiceGroup& group, int start, int length);
};

// One layer voice's kernel, its mode and switches. Built with the pool on the UI thread;
// everything else on the audio thread.
template <typename Traits>
class alignas(32) VorRuvazeFilter<Traits>::Voice : public VorPlugin::VorVoice {
public:
    static constexpr float kInitialCutoff = 100.0f;
    static constexpr float kInitialResonance = 1.0f;
    // Samples rendered between two checks of the kernel state.
    static constexpr int kCheckSpan = 64;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return kNumChannels; }
    // Leaves the outputs untouched for a mode outside the list.
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    // What render does before its samples: new coefficients when a value changed.
    void refreshCoefficients();
    // The dry/wet mix the render uses (0 without modulation values).
    float dryWetMix() const { return getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f; }
    // Takes the module's rate (a new one forgets the cached coefficients) and zeroes the state.
    void clear() override;

    std::int64_t mode = 0;
    float cutoff = kInitialCutoff;
    float resonance = kInitialResonance;
    bool coefficientsDirty = true;
    bool saturationOn = false;
    Kernel kernel;
    // Coefficient computations so far (read by tests).
    std::uint64_t coefficientUpdates = 0;
    // Spans whose diverged state was cleared so far (read by tests).
    std::uint64_t divergenceResets = 0;

private:
    template <int M, bool Sem>
    void renderMode(float** inputs, float** outputs, int start, int length, float mix);
};

class VorRuvazeVa1Filter : public VorRuvazeFilter<Va1Traits> {
public:
    using VorRuvazeFilter::VorRuvazeFilter;
};

class VorRuvazeKorg35Filter : public VorRuvazeFilter<Korg35Traits> {
public:
    using VorRuvazeFilter::VorRuvazeFilter;
};

class VorRuvazeDizizFilter : public VorRuvazeFilter<DizizTraits> {
public:
    using VorRuvazeFilter::VorRuvazeFilter;
};

class VorRuvazeSVFFilter : public VorRuvazeFilter<SvfTraits> {
public:
    using VorRuvazeFilter::VorRuvazeFilter;
};

class VorRuvazeDiodeFilter : public VorRuvazeFilter<DiodeTraits> {
public:
    using VorRuvazeFilter::VorRuvazeFilter;
};

extern template class VorRuvazeFilter<Va1Traits>;
extern template class VorRuvazeFilter<Korg35Traits>;
extern template class VorRuvazeFilter<DizizTraits>;
extern template class VorRuvazeFilter<SvfTraits>;
extern template class VorRuvazeFilter<DiodeTraits>;

} // namespace Vor::Filter
