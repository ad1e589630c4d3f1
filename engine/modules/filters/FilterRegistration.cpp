// Adds the filter kinds of this library to the built-in creators when the program starts,
// so that the module factory creates them by tag. Static initialisation only.

#include "engine/model/PluginFactories.h"
#include "engine/model/PluginFactory.h"
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorRuvazeFilter.h"

namespace {

template <typename T>
void addRuvazeFilter()
{
    Vor::PluginFactory::addBuiltInCreator(T::kTag, &Vudarar::GlobalFactory<VorEffect>::template createKind<T>);
}

struct FilterRegistration {
    FilterRegistration()
    {
        using Vudarar::GlobalFactory;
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
        addRuvazeFilter<Vor::Filter::VorRuvazeVa1Filter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeKorg35Filter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeDizizFilter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeSVFFilter>();
        addRuvazeFilter<Vor::Filter::VorRuvazeDiodeFilter>();
    }
};

const FilterRegistration registration;

} // namespace
