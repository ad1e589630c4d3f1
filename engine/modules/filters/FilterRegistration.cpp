// Adds the filter kinds of this library to the built-in creators when the program starts,
// so that the module factory creates them by tag. Static initialisation only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/TwoPolesLowpassEffect.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorRuvazeFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "engine/modules/filters/XPanderFilterEffect.h"

namespace {

// Tag and creator come from the same T, so a kind cannot end up under another kind's tag.
template <typename T>
void addRuvazeFilter()
{
    Vor::PluginFactory::addBuiltInCreator(T::kTag, &Vudarar::GlobalFactory<VorEffect>::template createKind<T>);
}

// The constructor does all the work: it hands the factory a tag and a function pointer for each
// kind. No filter is built at this point, because only the address of createKind is passed.
struct FilterRegistration {
    FilterRegistration()
    {
        using Vudarar::GlobalFactory;
        // The 12 and 24 kinds are separate types with a tag each, so each needs its own entry.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorButterFilter::ButterFilter12::kTag,
            &GlobalFactory<VorEffect>::createKind<Vor::VorButterFilter::ButterFilter12>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorButterFilter::ButterFilter24::kTag,
            &GlobalFactory<VorEffect>::createKind<Vor::VorButterFilter::ButterFilter24>);
        Vor::PluginFactory::addBuiltInCreator(Vor::OneZeroLowpassEffect::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::OneZeroLowpassEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::Filter::VorOtaFilter::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::Filter::VorOtaFilter>);
        // Nothing enumerates the Ruvaze types, so a new one needs its own line here.
        addRuvazeFilter<Vor::Filter::VorRuvazeVa1Filter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeKorg35Filter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeDizizFilter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeSVFFilter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeDiodeFilter>();
        Vor::PluginFactory::addBuiltInCreator(Vor::Filter::VorSh101Filter::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::Filter::VorSh101Filter>);
        Vor::PluginFactory::addBuiltInCreator(Vor::TwoPolesLowpassEffect::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::TwoPolesLowpassEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::TwoZeroesHighpassEffect::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::TwoZeroesHighpassEffect>);
        Vor::PluginFactory::addBuiltInCreator(Vor::XPanderFilterEffect::kTag,
                                              &GlobalFactory<VorEffect>::createKind<Vor::XPanderFilterEffect>);
    }
};

// Constructing this object is what registers the kinds. The order of initialisation between
// translation units is not fixed, so addBuiltInCreator has to work before other globals are ready.
// The name is local to this unit and nothing refers to it, so a static library holding it must be
// linked whole for the registration to be kept.
const FilterRegistration registration;

} // namespace
