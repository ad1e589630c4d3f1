// What JUCE's VST3 client asks for: the product's processor. Host thread.

#include "plugin/product/EnginePlugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return Felu::Plugin::createProductProcessor();
}
