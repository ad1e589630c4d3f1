/*
 * Renders the layer's audio span by span and takes in its MIDI. process cuts a span at the events
 * its MIDI players have scheduled, plays each through processMidiEvent and renders the stretches
 * between them with renderSpan, which sends the voices through the pre-fader effects, the level
 * and pan stage and the post-fader effects. What renderSpan returns decides whether the layer
 * stays active or, when it is kept playing, may fall asleep. The active flag, the declick tail and
 * levelStageIdle carry that state from one span to the next.
 */
#include "engine/content/VorProject.h"
#include "framework/threading/ReaderCount.h"
#include "engine/instrument/VorLayer.h"
#include "framework/midi/MidiEventHelpers.h"
#include "framework/voices/QuarterWave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr std::uint8_t kNoteOffStatus = 0x80;
constexpr std::uint8_t kControlChangeStatus = 0xB0;
// Splits a status byte: 0x93 is a note-on (0x90) on channel index 3.
constexpr std::uint8_t kStatusMask = 0xF0;
constexpr std::uint8_t kChannelMask = 0x0F;
constexpr std::int64_t kHighestNote = 127;
constexpr std::int64_t kHighestChannel = 15;
constexpr std::uint8_t kAutoTriggerVelocity = 127;

// Runs the effects of one rack over the span in place; a bypassed effect only when it
// processes while bypassed.
void runEffects(const EffectsStack& rack, float** outputs, int start, int length)
{
    rack.forEachPlugin([outputs, start, length](VorEffect* effect) {
        if (!effect->isBypassed())
            effect->renderSubBlockReplacing(outputs, outputs, start, length);
        else if (effect->isProcessedWhileBypassed())
            effect->forwardToVoices(outputs, start, length);
    });
}

void clearSpan(float** outputs, int start, int length)
{
    for (int channel = 0; channel < VorLayer::kOutputChannels; ++channel)
        std::fill_n(outputs[channel] + start, length, 0.0f);
}

} // namespace

// ---- One span

bool VorLayer::process(float** inputs, float** outputs, int start, int length)
{
    const LayerSettings& s = *layerSettings;

    // Auto-trigger: only a note and a channel a note-on can carry.
    const std::int64_t autoNote = s.autoTriggerNoteNum.load(std::memory_order_relaxed);
    const std::int64_t autoChannel = s.autoTriggerNoteNumChannel.load(std::memory_order_relaxed);
    // The channel is OR-ed into the status byte, so one out of range could change the message: 32
    // would turn 0x90 into 0xB0, a control change.
    if (autoNote >= 0 && autoNote <= kHighestNote && autoChannel >= 0 && autoChannel <= kHighestChannel) {
        bool idle = false;
        {
            Vudarar::VoiceManagerLease lease(this);
            // Without a voice manager the layer does not count as idle and nothing is triggered.
            // The lease ends with this block, before the note-on is sent.
            idle = lease && lease->getNumActiveVoices() == 0;
        }
        if (idle) {
            const unsigned char noteOn[3] = { static_cast<unsigned char>(kNoteOnStatus | autoChannel),
                                              static_cast<unsigned char>(autoNote), kAutoTriggerVelocity };
            processMidiEvent(noteOn, !s.autoTriggerNoteNumSkipMidiPlayers.load(std::memory_order_relaxed));
        }
    }

    bool pending = false;
    midiPlayers.forEachPlugin([outputs, start, length, &pending](VorMidiPlayer* player) {
        if (player->isBypassed())
            return;
        player->renderSubBlock(outputs, outputs, start, length);
        // The schedules have to be ready before the event loop below asks for the next event. A
        // player that still has events keeps the layer active even if this span is silent.
        player->prepareSchedule();
        pending = pending || player->hasEvents();
    });
    // "alwaysPlaying" keeps the instrument rendering the layer; it never makes the layer sound.
    bool keep = pending;

    int position = start;
    int remaining = length;
    // Counted from the start of the span, as the events' deltaFrames are, whereas position counts
    // from the start of the buffer.
    int lastEvent = 0;
    for (int played = 0;; ++played) {
        VstMidiEvent event {};
        int from = -1;
        // The limit keeps players that go on scheduling from holding the audio thread in this
        // loop. Once it is reached, the rest of the span is rendered in one piece.
        const bool due = played < kMaxScheduledEventsPerSpan
            && VorMidiPlayers::getNextScheduledEvent(midiPlayers, event, from, length);
        if (!due) {
            if (remaining > 0)
                keep = renderSpan(inputs, outputs, position, remaining) || keep;
            break;
        }
        // An event due earlier than the one played last plays here, with nothing rendered.
        const int delta = std::min(static_cast<int>(event.deltaFrames), length);
        // With start 128, length 64 and events at 16, 16 and 40, this renders 16 frames at 128,
        // plays two events, renders 24 frames at 144, plays the third, and leaves 24 frames at
        // 168.
        if (delta > lastEvent) {
            const int stretch = delta - lastEvent;
            // renderSpan stands left of the || so that it runs even when keep is already true;
            // swapped, the stretch would be left unrendered.
            keep = renderSpan(inputs, outputs, position, stretch) || keep;
            position += stretch;
            remaining -= stretch;
            lastEvent = delta;
        }
        // Passed with false, so that an event coming from the players is not fed to them again.
        processMidiEvent(reinterpret_cast<const unsigned char*>(event.midiData), false);
    }

    VorMidiPlayers::advanceSchedules(midiPlayers, length);
    vuMeter->process(outputs, start, length);

    // Replaces the true that processMidiEvent may have set during the span: from here on, only
    // sound or pending events count.
    active.store(keep, std::memory_order_relaxed);
    sleepWakeRequested.store(false, std::memory_order_relaxed);
    // Only a layer that is kept playing falls asleep; any other simply reports false and rests.
    asleep = !keep && s.alwaysPlaying && mayFallAsleep();
    if (keep)
        return true;
    // renderSpan may have used the level stage in this very span and then found its tail silent,
    // so the flag is set here as well. The next sound then jumps to its gain instead of gliding.
    levelStageIdle = true;
    if (!s.alwaysPlaying)
        vuMeter->reset(true);
    return false;
}

// ---- Sleep

bool VorLayer::runsFreeOfNotes()
{
    // Players and layer-wide modulators may run free of the notes.
    bool freeRunning = false;
    // One module that is not bypassed and does not rest without notes is enough to keep the layer
    // running.
    const auto runs = [&freeRunning](VorPlugin* module) {
        freeRunning = freeRunning || (!module->isBypassed() && !module->restsWithoutNotes());
    };
    midiPlayers.forEachPlugin(runs);
    layerModulators.forEachPlugin(runs);
    return freeRunning;
}

bool VorLayer::restsWhileIdle()
{
    // The test for layers that are not kept playing; mayFallAsleep is its counterpart for those
    // that are. A declick tail still fading out forbids both.
    if (active.load(std::memory_order_relaxed) || layerSettings->alwaysPlaying || declickTail.level != 0.0f)
        return false;
    if (tickRequested.load(std::memory_order_acquire) || hasParametersChanged())
        return false;
    return layerSettings->autoTriggerNoteNum.load(std::memory_order_relaxed) < 0 && !runsFreeOfNotes();
}

bool VorLayer::mayFallAsleep()
{
    const std::int64_t autoNote = layerSettings->autoTriggerNoteNum.load(std::memory_order_relaxed);
    if (autoNote >= 0 || declickTail.level != 0.0f || runsFreeOfNotes())
        return false;
    bool allAsleep = true;
    const auto sleeps = [&allAsleep](VorEffect* effect) {
        // A bypassed effect counts as silent unless it is processed while bypassed. Empty racks
        // leave allAsleep true.
        const bool silentBypass = effect->isBypassed() && !effect->isProcessedWhileBypassed();
        allAsleep = allAsleep && (silentBypass || effect->getSilenceSleep().isAsleep());
    };
    preFaderEffects.forEachPlugin(sleeps);
    postFaderEffects.forEachPlugin(sleeps);
    return allAsleep;
}

bool VorLayer::isSleeping()
{
    // A MIDI event wakes the layer by setting active, other callers by the wake request; asleep
    // itself changes only at the end of process.
    return asleep && !active.load(std::memory_order_relaxed) && !sleepWakeRequested.load(std::memory_order_acquire);
}

void VorLayer::advanceWhileAsleep(int length)
{
    // As renderSpan would have run them over a span without events: from the layer's frame 0.
    const auto advance = [length](VorEffect* effect) {
        if (!effect->isBypassed())
            effect->advanceAsleep(0, length);
    };
    preFaderEffects.forEachPlugin(advance);
    postFaderEffects.forEachPlugin(advance);
}

// ---- One event-free sub-span

bool VorLayer::renderSpan(float** inputs, float** outputs, int start, int length)
{
    layerModulators.forEachPlugin([outputs, start, length](VorModulator* modulator) {
        if (!modulator->isBypassed())
            modulator->renderSubBlock(outputs, outputs, start, length);
    });

    // Cleared after the MIDI players and modulators, which were handed the same buffers, so
    // nothing they wrote there reaches the sound.
    clearSpan(outputs, start, length);
    bool voicesActive = false;
    {
        Vudarar::VoiceManagerLease lease(this);
        if (lease)
            voicesActive = lease->processVoices(inputs, outputs, start, length);
    }
    const bool voicesSilent = !voicesActive;
    bool silent = voicesSilent;

    // The tail's samples, its last ones included, go through the level and pan stage.
    DeclickTail& tail = declickTail;
    if (isFastVoiceStealing() && tail.level != 0.0f && length > 0) {
        float* left = outputs[0] + start;
        float* right = outputs[1] + start;
        for (int i = 0; i < length; ++i) {
            // The cube makes the end of the fade gentle: from level 1 with a step of −0.25 the
            // weights are 1, 0.42, 0.125 and 0.016.
            const float weight = tail.level * tail.level * tail.level;
            left[i] += tail.left * weight;
            right[i] += tail.right * weight;
            tail.level += tail.step;
            if (tail.level <= 0.0f) {
                // The step can carry the level below zero, which the tests for a level other than
                // zero would take for a tail still sounding. The whole tail is therefore reset.
                tail = DeclickTail {};
                break;
            }
        }
        silent = false;
    }

    // Run even when voices and tail are silent, so that echoes and reverbs keep moving.
    runEffects(preFaderEffects, outputs, start, length);
    // A layer kept playing hears its pre-fader effects ring on after the voices: their tail
    // goes through the level and pan stage like the notes did.
    if (silent && !layerSettings->alwaysPlaying) {
        levelStageIdle = true;
    } else {
        // The first sound after silence starts at the level and pan set meanwhile.
        if (levelStageIdle)
            jumpLevelRamp();
        levelStageIdle = false;
        applyOutputGain(outputs, start, length);
    }
    runEffects(postFaderEffects, outputs, start, length);

    if (silent)
        return false;
    // Reached with silent voices only when the declick tail sounded in this span. Eight samples,
    // alternating between the sides, stand for the whole, so the minimum length has to cover index
    // 7.
    if (voicesSilent && length >= kTailCheckMinFrames) {
        const float* left = outputs[0] + start;
        const float* right = outputs[1] + start;
        const float energy = left[0] * left[0] + left[2] * left[2] + left[4] * left[4] + left[6] * left[6]
            + right[1] * right[1] + right[3] * right[3] + right[5] * right[5] + right[7] * right[7];
        if (energy < kTailSilenceEnergy)
            return false;
    }
    return true;
}

// ---- Level and pan

void VorLayer::applyOutputGain(float** outputs, int start, int length)
{
    // Refreshed once per sub-span, so a level or pan change takes effect between events and the
    // ramp smooths it.
    updateLevelRamp();
    for (std::size_t side = 0; side < levelRamp.size(); ++side) {
        LevelRamp& ramp = levelRamp[side];
        float* samples = outputs[side] + start;
        if (ramp.settled) {
            const float gain = ramp.target;
            for (int i = 0; i < length; ++i)
                samples[i] *= gain;
            continue;
        }
        const float target = ramp.target;
        const float coefficient = ramp.coefficient;
        float current = ramp.current;
        for (int i = 0; i < length; ++i) {
            // Each sample keeps the fraction coefficient of the distance to the target: from 0
            // towards 1 with 0.5 the gain runs 0.5, 0.75, 0.875.
            current = (current - target) * coefficient + target;
            samples[i] *= current;
        }
        ramp.current = current;
    }
}

float VorLayer::getModulatedLevel() const
{
    ReaderScope reading(partReaders);
    const VorLayerModulationProcessor* target = getModulationProcessor();
    // Without a processor the level is 0, which silences the layer, while computeOutputGains falls
    // back to the default pan.
    return target != nullptr ? target->getModulationValue(kLevelParameter) : 0.0f;
}

void VorLayer::computeOutputGains(float& left, float& right)
{
    float pan = kDefaultPan;
    {
        ReaderScope reading(partReaders);
        if (const VorLayerModulationProcessor* target = getModulationProcessor())
            pan = target->getModulationValue(kPanParameter);
    }
    const VorProject* owningProject = getProject();
    const float compensation = owningProject != nullptr ? owningProject->panCenterGainCompensation : VorProject::kDefaultGain;
    Vudarar::computePanGains(pan, compensation, left, right);
}

std::int32_t VorLayer::getLatencySamples()
{
    // The three stacks follow one another in the signal path, so their latencies add up.
    return voiceEffects.getSeriesLatency() + preFaderEffects.getSeriesLatency() + postFaderEffects.getSeriesLatency();
}

EffectsStack& VorLayer::getEffectsStack(std::uint8_t level)
{
    if (level == kPerVoiceLevel)
        return voiceEffects;
    return level == kGlobalLevel ? preFaderEffects : postFaderEffects;
}

// ---- MIDI

void VorLayer::setActive(bool on)
{
    active.store(on, std::memory_order_relaxed);
    if (!on && !layerSettings->alwaysPlaying)
        vuMeter->reset(true);
}

void VorLayer::processMidiEvent(const unsigned char* bytes, bool runMidiPlayers)
{
    VstMidiEvent event {};
    // Three bytes are read whatever the message, so callers must supply three even for shorter
    // ones.
    Vudarar::makeVstMidiEvent(event, bytes[0], bytes[1], bytes[2], 0, 0);
    if (runMidiPlayers) {
        bool playersActive = false;
        // When the players return false the event ends here: it reaches neither voices nor
        // effects, and only the active state is brought up to date.
        if (!VorMidiPlayers::processEvent(midiPlayers, event, 0, &playersActive)) {
            const bool nowActive = active.load(std::memory_order_relaxed) || playersActive;
            active.store(nowActive, std::memory_order_relaxed);
            if (!nowActive && !layerSettings->alwaysPlaying)
                vuMeter->reset(true);
            return;
        }
    }
    // Read from the event and not from bytes, so the message played is the one the players left
    // there.
    const auto* message = reinterpret_cast<const unsigned char*>(event.midiData);

    const std::uint8_t status = message[0] & kStatusMask;
    const std::uint8_t channel = message[0] & kChannelMask;
    const bool noteOn = status == kNoteOnStatus && message[2] != 0;
    // A note-on with velocity 0 is a note-off by MIDI convention.
    const bool noteOff = status == kNoteOffStatus || (status == kNoteOnStatus && message[2] == 0);
    if (status == kControlChangeStatus
        && (message[1] == kAllSoundOffController || message[1] == kAllNotesOffController)) {
        heldNotes.store(0, std::memory_order_relaxed);
    } else if (noteOff) {
        const std::int32_t held = heldNotes.load(std::memory_order_relaxed);
        // Stops at zero, so a stray note-off cannot make the count negative and spoil the
        // first-note test below.
        if (held > 0)
            heldNotes.store(held - 1, std::memory_order_relaxed);
    } else if (noteOn) {
        const std::int32_t held = heldNotes.load(std::memory_order_relaxed);
        // The first note after all keys are up starts at the bend already reached instead of
        // gliding to it. heldNotes counts all channels together, but only the glide of this note's
        // channel jumps.
        if (held == 0) {
            BendGlide& glide = bendGlides[channel];
            glide.current = glide.target;
            glide.remaining = 0;
            glide.step = 0.0f;
        }
        heldNotes.store(held + 1, std::memory_order_relaxed);
    }

    // Any message that gets this far, controllers included, makes the layer active; the next span
    // decides whether it stays so.
    active.store(true, std::memory_order_relaxed);

    const auto hear = [message](VorPlugin* module) {
        if (!module->isBypassed() && module->receivesMidiEvents())
            module->processMidiEvent(message);
    };
    if (layerSettings->passMidiToGlobalEffects) {
        preFaderEffects.forEachPlugin(hear);
        postFaderEffects.forEachPlugin(hear);
    }
    if (layerSettings->passMidiToGlobalModulators)
        layerModulators.forEachPlugin(hear);

    Vudarar::MidiEventsProcessor::processMidiEvent(message);
}
