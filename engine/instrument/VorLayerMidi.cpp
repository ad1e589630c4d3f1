/*
 * Turns the layer's incoming MIDI into layer voices, pitch-bend glides and calls on its modules. A
 * note starts a voice through a lease on the voice manager, while controllers, bends and
 * aftertouch are passed to the modules that listen. A bend also sets up its channel's glide, which
 * either lands at once or is left with steps to run.
 */
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorLayer.h"

namespace {

constexpr float kBendCentre = 0.5f;

// The MIDI-listening modules of the layer, in the order they hear a message.
template <typename Function>
void forEachListener(VorLayer& layer, Function&& function)
{
    const auto visit = [&function](VorPlugin* module) {
        if (module->receivesMidiEvents())
            function(module);
    };
    // Effects come from the rack of all effects, so one is reached whatever its processing level;
    // modulators come from their two level racks.
    layer.getVoiceModulators().forEachPlugin(visit);
    layer.getLayerModulators().forEachPlugin(visit);
    layer.getAllEffects().forEachPlugin(visit);
}

struct BendSettings {
    std::int32_t up = VorInstrument::kDefaultBendRange;
    std::int32_t down = VorInstrument::kDefaultBendRange;
    std::int32_t steps = VorInstrument::kDefaultBendSteps;
    float inverse = 1.0f / static_cast<float>(VorInstrument::kDefaultBendSteps);
};

BendSettings bendSettingsOf(IVorInstrument* owner)
{
    // The defaults stand when the owner is null or not a VorInstrument.
    BendSettings settings;
    if (auto* instrument = dynamic_cast<VorInstrument*>(owner)) {
        settings.up = instrument->getBendUp();
        settings.down = instrument->getBendDown();
        settings.steps = instrument->getBendSteps();
        settings.inverse = instrument->getBendStepsInverse();
    }
    return settings;
}

} // namespace

void VorLayer::noteOn(int channel, int note, int velocity)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return;
    // Runs before the new voice starts, so that voice cannot match its own note. The match ignores
    // the channel, and voices already fading keep their present rate.
    if (layerSettings->stealRepeatedVoices) {
        const std::uint32_t count = lease->getNumActiveVoices();
        for (std::uint32_t i = 0; i < count; ++i) {
            auto* voice = static_cast<LayerVoice*>(lease->getActiveVoice(i));
            if (voice != nullptr && !voice->isFadingOut() && voice->getNote() == note)
                voice->setFadeRate(voice->getDefaultFadeStep());
        }
    }
    lease->startVoice(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                      static_cast<std::uint8_t>(channel), nullptr);
}

void VorLayer::controlChange(int channel, int controller, int value)
{
    Vudarar::MidiEventsProcessor::controlChange(channel, controller, value);
    forEachListener(*this, [=](VorPlugin* module) { module->controlChange(channel, controller, value); });
}

void VorLayer::allNotesOff(int channel)
{
    // Code reached from the base call can query this flag, so it must be raised before and lowered
    // only after.
    allNotesOffInProgress = true;
    VorPlugin::allNotesOff(channel);
    allNotesOffInProgress = false;
}

void VorLayer::pitchBend(int channel, float value)
{
    if (channel >= 0 && channel < kMidiChannels) {
        const BendSettings settings = bendSettingsOf(getOwnerInstrument());
        // With an up range of 2, a value of 0.75 gives 2 × 0.5 = 1 semitone; with a down range of
        // 12, 0.25 gives -6. The centre gives 0 on either side.
        const float range = static_cast<float>(value > kBendCentre ? settings.up : settings.down);
        const float target = range * (2.0f * value - 1.0f);
        BendGlide& glide = bendGlides[static_cast<std::size_t>(channel)];
        // A negative count becomes 0 instead of wrapping to a huge unsigned length.
        glide.length = static_cast<std::uint32_t>(settings.steps > 0 ? settings.steps : 0);
        glide.inverseLength = settings.inverse;
        glide.remaining = glide.length;
        glide.target = target;
        if (glide.length != 0) {
            // Starting from the current position lets a new bend take over mid-glide without a
            // jump: from 1 to 2 semitones with an inverse of 1/64, each step is 0.015625.
            glide.step = (target - glide.current) * glide.inverseLength;
        } else {
            // With no steps remaining, the voices must get the target here.
            glide.current = target;
            glide.step = 0.0f;
            applyPitchBend(channel, target);
        }
    }
    // Listeners get the raw value, even for a channel outside the glide records.
    forEachListener(*this, [=](VorPlugin* module) { module->pitchBend(channel, value); });
}

void VorLayer::polyAftertouch(int channel, int note, int pressure)
{
    forEachListener(*this, [=](VorPlugin* module) { module->polyAftertouch(channel, note, pressure); });
}

void VorLayer::channelAftertouch(int channel, int pressure)
{
    forEachListener(*this, [=](VorPlugin* module) { module->channelAftertouch(channel, pressure); });
}

void VorLayer::applyPitchBend(int channel, float semitones)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return;
    const std::uint32_t count = lease->getNumActiveVoices();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* voice = static_cast<LayerVoice*>(lease->getActiveVoice(i));
        if (voice != nullptr && voice->getChannel() == channel)
            voice->pitchBendSemitones(semitones);
    }
}
