// Adds the built-in effect kinds to the built-in creators when the program starts, so that
// the module factory creates them by tag. Static initialisation only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/effects/builtin/levels/AnalysisEffects.h"
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"
#include "engine/modules/effects/routing/BusSendEffect.h"
#include "engine/modules/effects/convolver/ConvolverEffect.h"
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainScriptApi.h"
#include "engine/modules/effects/builtin/time/VorDelay.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"
// Time, pitch and modulation effects.
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"
// Routing containers.
#include "engine/modules/effects/routing/CrossoverEffects.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/routing/ParallelEffectChainScriptApi.h"

namespace {

// Exists for the side effects of its constructor; it has no data. Each call pairs the tag of a
// kind with the function that creates it, so a kind without a call here is not added by this code.
struct EffectRegistration {
    // Runs during dynamic initialisation, before the program can rely on the order of statics in
    // other source files. Whatever the calls below store into must therefore be usable at that
    // moment, for instance by being built on first use.
    EffectRegistration()
    {
        // Taking the address of createKind instantiates it for the named kind, which is why the
        // full header of each effect is included above. The tag and the template argument must
        // name the same class: a mismatch would still compile, yet the tag would then produce a
        // different effect.
        Vor::PluginFactory::addBuiltInCreator(Vor::GainEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::GainEffect>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::NonLinearLimiterEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::NonLinearLimiterEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::RectifierEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::RectifierEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::BitCrushEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::BitCrushEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::DecimatorEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::DecimatorEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::DiodeClipperEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::DiodeClipperEffect>);
        // The drive and the limiter that follow have similar names but separate tags and classes;
        // keep each tag beside its own class when editing.
        Vor::PluginFactory::addBuiltInCreator(Vor::RuvazeDriveEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::RuvazeDriveEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::RuvazeLimiterEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::RuvazeLimiterEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorDelay::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::VorDelay>);
        Vor::PluginFactory::addBuiltInCreator(Vor::NomadReverbEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::NomadReverbEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::ThreeBandsEqEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::ThreeBandsEqEffect>);
        // Only the function's address is passed, so no effect is constructed during start-up;
        // construction waits until a creator is called.
        Vor::PluginFactory::addBuiltInCreator(Vor::ConvolverEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::ConvolverEffect>);
        // Time, pitch and modulation effects.
        Vor::PluginFactory::addBuiltInCreator(Vor::SlowdownEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::SlowdownEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::GranularShifterEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::GranularShifterEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorRotarySpeaker::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::VorRotarySpeaker>);
        Vor::PluginFactory::addBuiltInCreator(Vor::SampleAndHoldEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::SampleAndHoldEffect>);

        // Cross-module links.
        Vor::PluginFactory::addBuiltInCreator(Vor::BusSendEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::BusSendEffect>);
        // Registered like any other kind: what the effect links to plays no part here, because no
        // instance exists yet.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::SidechainCompressorEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::SidechainCompressorEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::SidechainGainEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::SidechainGainEffect>);
        // This kind also brings a script class. The braces hold two function pointers in a fixed
        // order, first the one that registers the class, then the one that pushes an object.
        // Adding the creator alone would leave this pair unregistered.
        VorPluginScriptApi::addKindScriptClass(
            { &Vor::SidechainGainScriptApi::registerScriptClass, &Vor::SidechainGainScriptApi::pushScriptObject });
        // Analysis effects.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::EnvelopeFollowerEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::EnvelopeFollowerEffect>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::RmsEstimationEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::RmsEstimationEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::ZeroCrossingExtractorEffect::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::ZeroCrossingExtractorEffect>);

        // Routing containers: the FX group and the bus, with the group's script class.
        Vor::PluginFactory::addBuiltInCreator(ParallelEffectChain::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<ParallelEffectChain>);
        // EffectsBus and ParallelEffectChain are named without the Vor prefix because they are
        // found from the global namespace, unlike the other effect kinds here.
        Vor::PluginFactory::addBuiltInCreator(EffectsBus::kTag,
                                              &Vudarar::GlobalFactory<VorEffect>::createKind<EffectsBus>);
        // The script functions belong to ParallelEffectChainScriptApi, a class apart from the
        // effect itself, so this call and the creator for ParallelEffectChain have to be kept in
        // step by hand.
        VorPluginScriptApi::addKindScriptClass(
            { &Vor::ParallelEffectChainScriptApi::registerScriptClass, &Vor::ParallelEffectChainScriptApi::pushScriptObject });
        // The groups' owners: mid/side and the crossovers.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::MidSideProcessorEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::MidSideProcessorEffect>);
        // The two, three and four band crossovers are separate kinds, each with a tag of its own,
        // so the number of bands is settled by the tag chosen and not by an argument to the
        // creator.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::Crossover2BandsEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::Crossover2BandsEffect>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::Crossover3BandsEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::Crossover3BandsEffect>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::Crossover4BandsEffect::kTag, &Vudarar::GlobalFactory<VorEffect>::createKind<Vor::Crossover4BandsEffect>);
    }
};

// Defining this object is what runs the registrations. Nothing refers to it, but the language does
// not let a static object be dropped when its initialisation has side effects. That holds only if
// this object file is linked in: a linker may skip an unreferenced member of a static library. The
// unnamed namespace keeps the name private to this source file.
const EffectRegistration registration;

} // namespace
