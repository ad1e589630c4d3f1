/*
 * Runs the layer's control tick and passes layer-wide operations on to its modules. A tick moves
 * the layer-wide module, the level ramps and the bend glides first, then the modules rack by rack,
 * and applies modulation at the end. The walks use the racks per processing level, while access to
 * the layer-wide module and the modulation processor during a tick is bracketed by a reader scope.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "framework/threading/ReaderCount.h"
#include "engine/instrument/VorLayer.h"

#include <cmath>
#include <cstdint>

namespace {

// Added and taken away again, it flushes a denormal gain to zero.
constexpr float kDenormalFlush = 1e-24f;

template <typename Rack>
void tickRack(const Rack& rack)
{
    rack.forEachPlugin([](VorPlugin* module) { module->processControlRate(); });
}

} // namespace

// ---- Control tick

void VorLayer::processControlRate()
{
    // Cleared before the work starts, so that a request raised during the tick is still there for
    // the next one.
    tickRequested.store(false, std::memory_order_relaxed);
    {
        ReaderScope reading(partReaders);
        if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
            layerWide->processControlRate();
    }

    for (LevelRamp& ramp : levelRamp) {
        if (ramp.settled)
            continue;
        // Once the gap is below the threshold the ramp lands exactly on its target and is skipped
        // from then on. With target 1, current 0.9995 and threshold 0.001 it becomes 1. This loop
        // does not otherwise move a ramp towards its target.
        if (std::fabs(ramp.target - ramp.current) < ramp.threshold) {
            ramp.current = ramp.target;
            ramp.settled = true;
        } else {
            // In float precision 1e-40 + 1e-24 rounds to 1e-24, so the subtraction leaves 0, while
            // a gain such as 0.5 comes out unchanged.
            ramp.current = (ramp.current + kDenormalFlush) - kDenormalFlush;
        }
    }

    std::uint32_t movedChannels = 0;
    for (std::size_t channel = 0; channel < bendGlides.size(); ++channel) {
        BendGlide& glide = bendGlides[channel];
        if (glide.remaining == 0)
            continue;
        --glide.remaining;
        // Counted back from the target instead of adding up steps, so rounding does not build up
        // and the last step hits the target exactly. With target 2, step 0.5 and 3 remaining, the
        // ticks give 1, 1.5 and 2.
        glide.current = glide.target - static_cast<float>(glide.remaining) * glide.step;
        movedChannels |= 1u << channel;
    }
    if (movedChannels != 0) {
        // All glides have moved by now, so one walk over the voices serves every channel that
        // changed.
        forEachActiveVoice([this, movedChannels](VorVoice* voice) {
            const std::uint8_t channel = voice->getChannel();
            // The range test must come first: the channel is then used as a shift count and as an
            // index.
            if (channel < kMidiChannels && (movedChannels & (1u << channel)) != 0)
                voice->onPitchBendChanged(bendGlides[channel].current);
        });
    }

    tickRack(layerModulators);
    tickRack(preFaderEffects);
    tickRack(postFaderEffects);
    tickRack(midiPlayers);
    tickRack(voiceModulators);
    tickRack(oscs);
    tickRack(voiceEffects);

    flushDirtyParameters();
    clearParametersChanged();

    // Held to the end of the function, because the processor is used until then.
    ReaderScope reading(partReaders);
    if (VorLayerModulationProcessor* target = getModulationProcessor())
        target->applyModulations();
}

// ---- Layer-wide operations

void VorLayer::stopAllVoices(bool immediately)
{
    const auto stopModule = [immediately](VorPlugin* module) { module->stopAllVoices(immediately); };
    // Voices of per-voice modules are children of layer voices: a module's own stop would end
    // them at once, so a fade leaves them to their layer voice's fade.
    const auto stopChildren = [immediately](VorPlugin* module) {
        if (immediately)
            module->stopAllVoices(true);
    };
    // On a fade the per-voice racks are passed over; on an immediate stop every rack is told.
    voiceModulators.forEachPlugin(stopChildren);
    layerModulators.forEachPlugin(stopModule);
    {
        ReaderScope reading(partReaders);
        if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
            stopChildren(layerWide);
    }
    oscs.forEachPlugin(stopChildren);
    voiceEffects.forEachPlugin(stopChildren);
    preFaderEffects.forEachPlugin(stopModule);
    postFaderEffects.forEachPlugin(stopModule);
    midiPlayers.forEachPlugin(stopModule);
    VorPlugin::stopAllVoices(immediately);
}

void VorLayer::refreshParameterValues(bool keepVoices)
{
    VorPlugin::refreshParameterValues(keepVoices);
    // Each rack per level is walked instead of the combined ones, which hold the same effects and
    // modulators and would refresh them twice.
    const auto refreshModule = [keepVoices](VorPlugin* module) { module->refreshParameterValues(keepVoices); };
    midiPlayers.forEachPlugin(refreshModule);
    oscs.forEachPlugin(refreshModule);
    voiceEffects.forEachPlugin(refreshModule);
    voiceModulators.forEachPlugin(refreshModule);
    preFaderEffects.forEachPlugin(refreshModule);
    postFaderEffects.forEachPlugin(refreshModule);
    layerModulators.forEachPlugin(refreshModule);
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->refreshParameterValues(keepVoices);
}

void VorLayer::broadcastToOscillators(std::uint32_t code)
{
    oscs.forEachPlugin([code](VorOsc* osc) { osc->pluginNotification(code); });
}
