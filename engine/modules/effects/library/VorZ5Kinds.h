#pragma once
// The library effects the engine wraps, in registration order: the one list that names them.
// From it come the classes' declarations, the adapter's traits per class, the tags in order and
// the registration of a kind's creator. Static initialisation and compile time only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// X(Class, TakesExtraFlag), one row per kind in registration order: Class is the module class in
// Ysk::Z5M and, after "@Z5", the kind's tag; TakesExtraFlag says whether the class's constructor
// takes a further flag (passed as true).
#define VOR_Z5_KINDS(X) \
    X(AmpSimulator, false) \
    X(AnimatedReverb, false) \
    X(AutoTune, false) \
    X(Chorus, false) \
    X(Compressor, false) \
    X(DattorroReverb, false) \
    X(DattorroReverbSimplified, false) \
    X(Decimator, false) \
    X(DeEsser, false) \
    X(Delay, false) \
    X(DiffuserDelay, false) \
    X(DiffusorDelayMKII, false) \
    X(DigitalDistortion, false) \
    X(DimensionChorus, false) \
    X(DiodeClip, false) \
    X(Distortion, false) \
    X(DJDelay, false) \
    X(DoubleVibrato, false) \
    X(Dyn3Compressor, false) \
    X(DynamicDelay, false) \
    X(EconomyReverb, false) \
    X(Enhancer, false) \
    X(Ensemble, false) \
    X(Expander, false) \
    X(FilterTapDelay, false) \
    X(FinalDelay, false) \
    X(Flanger, false) \
    X(TrindleMKII, false) \
    X(FrequencyShifter, false) \
    X(FuzzWah, false) \
    X(Gate, false) \
    X(GrainCloud, false) \
    X(GraphicEQ, false) \
    X(HalfSpeed, false) \
    X(HarmonicEQ, false) \
    X(Jexo, false) \
    X(JunoChorus, false) \
    X(KillEQ, false) \
    X(Maximizer, false) \
    X(ModReverb, false) \
    X(MultiChorus, false) \
    X(MultiTapDelay, true) \
    X(NoiseGate, false) \
    X(NonLinearReverb, false) \
    X(ParametricEQ, false) \
    X(Phaser, false) \
    X(PitchShift, false) \
    X(PitchShifter, false) \
    X(ProfiledDistortion, false) \
    X(ProfiledEQ, false) \
    X(Pumper, false) \
    X(RotarySpeaker, false) \
    X(SafetyLimiter, false) \
    X(Spectral, false) \
    X(SpringReverb, false) \
    X(StereoPanTrim, false) \
    X(StereoReverb, false) \
    X(StereoReverbSimplified, false) \
    X(StereoWidth, false) \
    X(Stutter, false) \
    X(TalkBox, false) \
    X(TapeDelay, true) \
    X(ThreeBandEQ, false) \
    X(Transient, false) \
    X(TubeDrive, false) \
    X(PlimsyDelay, false) \
    X(VintageChorus, false) \
    X(VintageFilter, false) \
    X(VintageFlanger, true) \
    X(VintagePhaser, false) \
    X(VintageTremolo, false) \
    X(Vinyl, false) \
    X(VinylNoise, false) \
    X(VocalDoubler, false) \
    X(VocalHarmonizer, false) \
    X(Vocoder, false) \
    X(VolumeMods, false)

namespace Ysk::Z5M {
#define VOR_Z5_DECLARE_KIND(Class, TakesExtraFlag) class Class;
VOR_Z5_KINDS(VOR_Z5_DECLARE_KIND)
#undef VOR_Z5_DECLARE_KIND
} // namespace Ysk::Z5M

// The tag is built from the same argument as the class, so the two cannot drift apart.
#define VOR_Z5_KIND_TRAITS(Class, TakesExtraFlag)                     \
    template <>                                                       \
    struct VorZ5ModuleTraits<Ysk::Z5M::Class> {                       \
        static constexpr const char* kTag = "@Z5" #Class;             \
        static constexpr bool kTakesExtraFlag = TakesExtraFlag;       \
    };
VOR_Z5_KINDS(VOR_Z5_KIND_TRAITS)
#undef VOR_Z5_KIND_TRAITS

namespace Vor {

#define VOR_Z5_COUNT_KIND(Class, TakesExtraFlag) +1
inline constexpr std::size_t kNumZ5Kinds = 0 VOR_Z5_KINDS(VOR_Z5_COUNT_KIND);
#undef VOR_Z5_COUNT_KIND

#define VOR_Z5_KIND_TAG(Class, TakesExtraFlag) "@Z5" #Class,
// The tags of the wrapped kinds, in registration order.
inline constexpr std::array<const char*, kNumZ5Kinds> kZ5Tags { VOR_Z5_KINDS(VOR_Z5_KIND_TAG) };
#undef VOR_Z5_KIND_TAG

// The row of `tag` in kZ5Tags, or kNumZ5Kinds when no kind has it.
constexpr std::size_t z5KindIndex(std::string_view tag)
{
    for (std::size_t i = 0; i < kNumZ5Kinds; ++i)
        if (std::string_view(kZ5Tags[i]) == tag)
            return i;
    return kNumZ5Kinds;
}

// The creator of a row whose module the library does not offer yet: it gives no module, so
// creation by its tag fails as for a tag nobody registered.
inline VorPlugin* unavailableZ5Effect(IVorInstrument*, const std::string&) { return nullptr; }

// Which rows have their kind's own creator (filled at static initialisation by the registrar).
inline std::array<bool, kNumZ5Kinds>& z5KindsWithCreator()
{
    static std::array<bool, kNumZ5Kinds> registered {};
    return registered;
}

// The kind's own creator joins the built-in creators; one line per landed module in the registrar.
template <typename Module>
void registerZ5Kind()
{
    constexpr std::size_t row = z5KindIndex(VorZ5ModuleTraits<Module>::kTag);
    static_assert(row < kNumZ5Kinds, "a wrapped kind's tag is a row of the kind list");
    PluginFactory::addBuiltInCreator(VorZ5ModuleTraits<Module>::kTag,
                                     &Vudarar::GlobalFactory<VorEffect>::createKind<VorZ5Effect<Module>>);
    z5KindsWithCreator()[row] = true;
}

// Every row left without its kind's creator gets the unavailable one, so all rows are registered.
inline void registerUnavailableZ5Kinds()
{
    for (std::size_t i = 0; i < kNumZ5Kinds; ++i)
        if (!z5KindsWithCreator()[i])
            PluginFactory::addBuiltInCreator(kZ5Tags[i], &unavailableZ5Effect);
}

} // namespace Vor
