/*
 * Renders the instrument's audio block by block and runs its control tick. A block first handles a
 * preset change and its declick tail, then goes through the base class, whose sub-blocks are cut
 * into spans that fit the layer scratch. Within a span, scheduled MIDI events split the layer
 * rendering into stretches, and the output stage then applies dry/wet, level, pan and fade to the
 * whole span. The control tick leaves flags saying whether a layer was fully ticked, which the
 * output stage and the silence check read. Reader scopes cover the solo layer, the bus list and
 * the block itself, so other threads can wait before changing what is in use.
 */
#include "engine/instrument/VorInstrument.h"

#include "dsp/base/math/SilenceFloor.h"
#include "engine/content/VorProject.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "framework/threading/ReaderCount.h"
#include "framework/plugin/VstPlugin.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps NaN and infinity out of the declick state: multiplied by the decay they would never fade
// away.
float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Each channel is decided on its own, so an input with only the left channel connected gives a
// silent right one.
void copyOrSilence(float** inputs, float** outputs, int start, int length)
{
    for (int c = 0; c < 2; ++c) {
        float* out = outputs[c] + start;
        if (inputs != nullptr && inputs[c] != nullptr)
            std::copy(inputs[c] + start, inputs[c] + start + length, out);
        else
            std::fill(out, out + length, 0.0f);
    }
}

} // namespace

// ---- Block entry.

void VorInstrument::processReplacing(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs,
                                     int numSamples)
{
    process(events, inputs, outputs, numSamples);
}

void VorInstrument::process(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs, int numSamples)
{
    startDeclickOnPresetChange();
    // The tail is added even in blocks that are skipped below, since the fade out of the old sound
    // belongs in that silence.
    applyDeclick(outputs, 0, numSamples);
    // The silence ends on a block boundary. With 1000 samples left and blocks of 512, the first
    // block leaves 488 and returns; the second is not longer than its block, so the rest is
    // dropped and the block renders in full.
    if (silentSamplesLeft > numSamples) {
        silentSamplesLeft -= numSamples;
        return;
    }
    silentSamplesLeft = 0;

    // The block counts as a reader of the processing state until it returns.
    ReaderScope inProcess(blocksInProcess);
    // The check comes after the block has been counted as a reader: a suspension raised just after
    // it still finds the block registered and can wait for it.
    if (suspendCount.load(std::memory_order_seq_cst) != 0)
        return;
    // A state or preset loaded since the last block reaches the modules before the block's
    // first events: a note at the block's start plays with the loaded settings. A block of no
    // samples is a host flushing parameters: they reach the instrument and its layers, but no
    // time passes and no event plays, so nothing ticks and the full tick waits for the first
    // block that renders (no modulator has moved when it comes).
    if (numSamples <= 0)
        applyFlushedParameters();
    else if (spanLimit > 0 && forceFullTick.load(std::memory_order_acquire))
        processControlRate();
    Vudarar::InternalPlugin::process(events, inputs, outputs, numSamples);
    if (numSamples > 0) {
        // Remembers where each channel ended, the level from which the declick tail starts if a
        // preset change cuts the sound before the next block.
        for (int c = 0; c < 2; ++c)
            lastOutput[c] = finiteOrZero(outputs[c][numSamples - 1]);
    }
}

void VorInstrument::applyFlushedParameters()
{
    flushDirtyParameters();
    layers->forEachPlugin([](VorLayerBase* layer) { layer->flushDirtyParameters(); });
}

// Compares the change counter with the last value handled, so several changes between two blocks
// cause one cut. This applies only when the project saves presets as parameters.
void VorInstrument::startDeclickOnPresetChange()
{
    if (project == nullptr || !project->savePresetsAsParameters)
        return;
    const std::uint64_t changes = presetChangeCount.load(std::memory_order_acquire);
    if (changes == handledPresetChangeCount)
        return;
    handledPresetChangeCount = changes;
    // Milliseconds become samples, with the fraction dropped: 20 ms at 48000 Hz gives 960 samples.
    silentSamplesLeft = static_cast<std::int64_t>(static_cast<float>(project->silentDelayMsAfterPresetChanges) *
                                                  (getSampleRate() * kSecondsPerMillisecond));
    for (int c = 0; c < 2; ++c) {
        // A tail that is still decaying is kept and the last output level added to it. Clearing
        // that level afterwards stops a second change during the silence from adding it again.
        declickTail[c] = finiteOrZero(declickTail[c]) + lastOutput[c];
        lastOutput[c] = 0.0f;
    }
    layers->forEachPlugin([](VorLayerBase* layer) { layer->killAllVoices(); });
}

void VorInstrument::applyDeclickTail(float** outputs, int start, int length) { applyDeclick(outputs, start, length); }

// Adds a geometrically decaying offset to both channels, so a cut sound glides to zero instead of
// stepping there. The decayed values are stored at the end, so the next call continues where this
// one stopped.
void VorInstrument::applyDeclick(float** outputs, int start, int length)
{
    float left = finiteOrZero(declickTail[0]);
    float right = finiteOrZero(declickTail[1]);
    if (left == 0.0f && right == 0.0f) {
        // Writing zeros back also clears a non-finite value that was only masked in the local
        // copies.
        declickTail[0] = declickTail[1] = 0.0f;
        return;
    }
    float* outL = outputs[0] + start;
    float* outR = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        outL[i] += left;
        outR[i] += right;
        left *= kDeclickDecay;
        right *= kDeclickDecay;
    }
    // Below the threshold the tail snaps to exact zero, which lets the early return above take
    // over; the decay alone would go on through ever smaller numbers.
    declickTail[0] = left * left < kDeclickSilence ? 0.0f : left;
    declickTail[1] = right * right < kDeclickSilence ? 0.0f : right;
}

// ---- Spans.

void VorInstrument::renderSubBlock(float** inputs, float** outputs, int start, int length)
{
    // Before start there is no scratch to render layers into.
    if (spanLimit <= 0)
        return;
    while (length > 0) {
        // No piece is longer than the scratch allows: with a limit of 512, a run of 1200 is
        // rendered as 512, 512 and 176.
        const int piece = std::min(length, spanLimit);
        renderSpan(inputs, outputs, start, piece);
        start += piece;
        length -= piece;
    }
}

void VorInstrument::renderSpan(float** inputs, float** outputs, int start, int length)
{
    // Catches a full tick requested since the block began; one already done at block entry has
    // cleared the flag.
    if (forceFullTick.load(std::memory_order_acquire))
        processControlRate();

    // Players run over the whole span before the loop below, which takes their scheduled events
    // and needs them to be there.
    midiPlayers.forEachPlugin([outputs, start, length](VorMidiPlayer* player) {
        if (!player->isBypassed())
            player->renderSubBlock(outputs, outputs, start, length);
    });

    // Here offset is a position in the block, while done and left are counted from the span's
    // start. In a span of 256 with events at 64, 64 and 200, the stretches are 64, 0, 136 and
    // finally 56 samples.
    int offset = start;
    int done = 0;
    int left = length;
    for (int handled = 0; left > 0; ++handled) {
        VstMidiEvent event {};
        int player = -1;
        // The event limit bounds the work in one span; once it is reached, the remainder is
        // rendered in one piece.
        const bool due = handled < kMaxScheduledEventsPerSpan &&
            VorMidiPlayers::getNextScheduledEvent(midiPlayers, event, player, length);
        if (!due) {
            renderLayers(inputs, outputs, offset, left);
            break;
        }
        // An event that lies before the current position is played at that position, so a stretch
        // is never negative and rendered samples are not rendered again.
        const int position = std::clamp(static_cast<int>(event.deltaFrames), done, length);
        const int stretch = position - done;
        if (stretch > 0)
            renderLayers(inputs, outputs, offset, stretch);
        offset += stretch;
        left -= stretch;
        done = position;
        dispatchMidiEvent(reinterpret_cast<const unsigned char*>(event.midiData));
    }

    VorMidiPlayers::advanceSchedules(midiPlayers, length);
    // The output stage runs once over the full span rather than per stretch, because its ramps and
    // its silence test work on the finished sum.
    renderOutputStage(inputs, outputs, start, length);
    // Streamed samples asked for data during this span: let the worker read it.
    Vor::SampleStreamerThread::wakeLiveIfPending();
}

// Renders one stretch in dependency order: buses are emptied, modulators run, layers are summed
// into the output, and then the instrument's effects work on that sum in place.
void VorInstrument::renderLayers(float** inputs, float** outputs, int start, int length)
{
    currentOutputs = outputs;
    stretchOffset = start;
    if (copyInputsToOutputsBeforeProcessing)
        copyOrSilence(inputs, outputs, start, length);

    {
        ReaderScope reader(effectBusesReaders);
        if (const EffectBusList* buses = effectBuses.load(std::memory_order_seq_cst)) {
            // Buses are emptied before the layers run, because what is sent to them during this
            // stretch must not be added to the previous one.
            for (VorEffect* bus : *buses)
                bus->clearInput(length);
        }
    }

    modulators.forEachPlugin([outputs, start, length](VorModulator* modulator) {
        if (!modulator->isBypassed())
            modulator->renderSubBlock(outputs, outputs, start, length);
    });

    const bool rendered = renderLayerSet(inputs, outputs, start, length);
    // An effect plugin whose layers all stayed out passes its input through; an instrument leaves
    // the output as it is.
    if (!rendered && inputs != nullptr && !isSynth)
        copyOrSilence(inputs, outputs, start, length);

    // Sends in the instrument's own rack write at block positions; the buses take them from `start`.
    setBusSendOrigins(start);
    effects.forEachPlugin([outputs, start, length](VorEffect* effect) {
        if (!effect->isBypassed())
            effect->renderSubBlockReplacing(outputs, outputs, start, length);
        else if (effect->isProcessedWhileBypassed())
            effect->forwardToVoices(outputs, start, length);
    });
    // Back to zero for the next stretch, because layers render from frame 0 of their scratch and
    // not at block positions.
    setBusSendOrigins(0);
}

void VorInstrument::setBusSendOrigins(int start)
{
    ReaderScope reader(effectBusesReaders);
    if (const EffectBusList* buses = effectBuses.load(std::memory_order_seq_cst)) {
        for (VorEffect* bus : *buses)
            bus->setSendOrigin(start);
    }
}

// Returns whether a layer took part, which decides if the input is passed through. An exclusive
// solo layer is rendered alone; otherwise the layers are visited in turn, and those silenced by
// bypass or by another layer's solo are skipped only when dontRenderBypassedLayers is set.
bool VorInstrument::renderLayerSet(float** inputs, float** outputs, int start, int length)
{
    // Layers render their span from frame 0 of the scratch buffers; their inputs start there too.
    float* spanInputs[2] = { nullptr, nullptr };
    float** layerInputs = nullptr;
    if (inputs != nullptr) {
        for (int c = 0; c < 2; ++c)
            spanInputs[c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;
        layerInputs = spanInputs;
    }

    // Held for the whole render, so a removal that clears soloLayer waits until this thread has
    // finished with the layer.
    ReaderScope soloReader(soloLayerReaders);
    if (VorLayerBase* solo = soloLayer.load(std::memory_order_seq_cst)) {
        if (solo->isOff() || (solo->isBypassed() && dontRenderBypassedLayers))
            return false;
        return renderOneLayer(solo, layerInputs, outputs, start, length);
    }

    bool rendered = false;
    const bool someSoloed = soloCount.load(std::memory_order_relaxed) != 0;
    layers->forEachPlugin([&](VorLayerBase* layer) {
        if (layer->isOff())
            return;
        if (dontRenderBypassedLayers && (layer->isBypassed() || (someSoloed && !layer->isSoloed())))
            return;
        if (renderOneLayer(layer, layerInputs, outputs, start, length))
            rendered = true;
    });
    return rendered;
}

bool VorInstrument::renderOneLayer(VorLayerBase* layer, float** inputs, float** outputs, int start, int length)
{
    if (layer->isSleeping()) {
        // Its output is exact zero; its sleeping effects move on as if they had run.
        layer->advanceWhileAsleep(length);
        return true;
    }
    // Asked twice, because processing can end the layer's last voice. A layer that is no longer
    // wanted afterwards is not mixed, yet it still counts as rendered.
    const auto wanted = [this, layer] { return layer->isActive() || layer->isKeptAlive() || !dontRenderIdleLayers; };
    if (!wanted())
        return false;
    float** scratch = layerScratch.getChannels();
    layer->process(inputs, scratch, 0, length);
    if (wanted() && !layer->isDoNotMix()) {
        layerScratch.markHoldingSignal();
        for (int c = 0; c < 2; ++c) {
            float* out = outputs[c] + start;
            const float* in = scratch[c];
            for (int i = 0; i < length; ++i)
                out[i] += in[i];
        }
    }
    return true;
}

// ---- Output stage.

namespace {

// The test is for exact zeros, since the output stage returns early on it and leaves the samples
// unscaled.
bool isSilentSpan(const float* samples, int length) { return Ysk::Z5M::isExactSilence(samples, length); }

} // namespace

void VorInstrument::renderOutputStage(float** inputs, float** outputs, int start, int length)
{
    float* outL = outputs[0] + start;
    float* outR = outputs[1] + start;

    if (!isSynth) {
        const float* dryL = inputs != nullptr && inputs[0] != nullptr ? inputs[0] + start : nullptr;
        const float* dryR = inputs != nullptr && inputs[1] != nullptr ? inputs[1] + start : nullptr;
        for (int i = 0; i < length; ++i) {
            const float w = wetGain.settled ? wetGain.target : wetGain.advance();
            const float dl = dryL != nullptr ? dryL[i] : 0.0f;
            const float dr = dryR != nullptr ? dryR[i] : 0.0f;
            // As a mix level, the wet gain scales only the processed signal; otherwise it
            // crossfades. With dry 0.8, processed 0.4 and a gain of 0.25, the first gives 0.9 and
            // the second 0.7.
            if (dryWetIsMixLevel) {
                outL[i] = outL[i] * w + dl;
                outR[i] = outR[i] * w + dr;
            } else {
                outL[i] = dl + (outL[i] - dl) * w;
                outR[i] = dr + (outR[i] - dr) * w;
            }
        }
    }

    leftGain.setTarget(levelGain * panLeftGain);
    rightGain.setTarget(levelGain * panRightGain);
    // After silence, or over a silent span, the gains jump to their targets: nothing sounded
    // that a jump could click, and the next sound starts at the level it was set to.
    const bool silentSpan = isSilentSpan(outL, length) && isSilentSpan(outR, length);
    if (silentSpan || previousSpanSilent) {
        leftGain.jump();
        rightGain.jump();
    }
    previousSpanSilent = silentSpan;
    // Read after a possible jump, so a ramp that has just been cut short takes the constant path.
    const bool leftConstant = leftGain.settled;
    const bool rightConstant = rightGain.settled;
    // Only an instrument that is no longer primary fades, and only while no layer was fully ticked
    // or one was merely kept alive.
    const bool fading = !primary.load(std::memory_order_acquire) &&
        (noLayerTicked.load(std::memory_order_relaxed) || keepAliveLayerTicked.load(std::memory_order_relaxed));
    // Exact zeros stay zeros at any gain: nothing to scale.
    if (silentSpan && !fading)
        return;

    if (leftConstant && rightConstant && !fading) {
        const float gL = leftGain.target;
        const float gR = rightGain.target;
        for (int i = 0; i < length; ++i)
            outL[i] *= gL;
        for (int i = 0; i < length; ++i)
            outR[i] *= gR;
        return;
    }
    for (int i = 0; i < length; ++i) {
        const float gL = leftConstant ? leftGain.target : leftGain.advance();
        const float gR = rightConstant ? rightGain.target : rightGain.advance();
        if (fading) {
            // One fade step per frame, shared by both channels, so they stay matched and the fade
            // does not run at double speed.
            const float f = primaryFade.next();
            outL[i] *= gL * f;
            outR[i] *= gR * f;
        } else {
            outL[i] *= gL;
            outR[i] *= gR;
        }
    }
}

// A primary instrument is silent when the last tick found no layer to tick in full; another one is
// silent once its fade has run out.
bool VorInstrument::isSilent()
{
    if (primary.load(std::memory_order_acquire))
        return noLayerTicked.load(std::memory_order_relaxed);
    return primaryFade.remaining == 0;
}

// ---- Control tick.

void VorInstrument::processControlRate()
{
    if (!isSynth)
        wetGain.settle();
    leftGain.settle();
    rightGain.settle();

    flushDirtyParameters();

    if (!modulators.isRebuilding())
        modulators.forEachPlugin([](VorModulator* module) { module->processControlRate(); });
    if (!midiPlayers.isRebuilding())
        midiPlayers.forEachPlugin([](VorMidiPlayer* module) { module->processControlRate(); });
    if (!utilities.isRebuilding())
        utilities.forEachPlugin([](VorUtility* module) { module->processControlRate(); });

    tickLayers();

    if (!effects.isRebuilding())
        effects.forEachPlugin([](VorEffect* module) { module->processControlRate(); });

    reportToHost();
    if (project != nullptr)
        project->getParametersDefinition().collectTriggers();
    // Cleared only at the end, because tickLayers reads the flag to override its skipping.
    forceFullTick.store(false, std::memory_order_release);
}

// Gives each layer that is not off either a full tick or the cheaper idle one, and publishes the
// result for isSilent and the output stage. A forced tick overrides the skipping, so a loaded
// state also reaches resting layers.
void VorInstrument::tickLayers()
{
    const bool force = forceFullTick.load(std::memory_order_acquire);
    ReaderScope soloReader(soloLayerReaders);
    // With an exclusive solo layer, the other layers get no tick at all, not even the idle one.
    if (VorLayerBase* solo = soloLayer.load(std::memory_order_seq_cst)) {
        const bool skipped = solo->isOff() || (dontProcessModsOnBypassedLayers && solo->isBypassed()) ||
            (dontProcessModsOnIdleLayers && !solo->isActive() && !solo->isKeptAlive()) || solo->isSleeping() ||
            solo->restsWhileIdle();
        if (skipped && !force) {
            solo->processIdleControlRate();
            noLayerTicked.store(true, std::memory_order_relaxed);
            keepAliveLayerTicked.store(false, std::memory_order_relaxed);
        } else {
            solo->processControlRate();
            noLayerTicked.store(false, std::memory_order_relaxed);
            keepAliveLayerTicked.store(solo->isKeptAlive(), std::memory_order_relaxed);
        }
        return;
    }

    bool anyFullTick = false;
    bool keptAlive = false;
    const bool someSoloed = soloCount.load(std::memory_order_relaxed) != 0;
    layers->forEachPlugin([&](VorLayerBase* layer) {
        if (layer->isOff())
            return;
        bool skip = false;
        // Changed parameters earn a bypassed or idle layer a full tick, but the solo test below
        // still overrides that.
        if (!layer->hasParametersChanged()) {
            skip = (dontProcessModsOnBypassedLayers && layer->isBypassed()) ||
                (dontProcessModsOnIdleLayers && !layer->isActive() && !layer->isKeptAlive()) || layer->isSleeping() ||
                layer->restsWhileIdle();
        }
        if (someSoloed && !layer->isSoloed())
            skip = true;
        if (skip && !force) {
            layer->processIdleControlRate();
            return;
        }
        layer->processControlRate();
        anyFullTick = true;
        if (layer->isKeptAlive())
            keptAlive = true;
    });
    // An instrument with no layers, or with all of them off, also ends up here as having ticked
    // none.
    noLayerTicked.store(!anyFullTick, std::memory_order_relaxed);
    keepAliveLayerTicked.store(keptAlive, std::memory_order_relaxed);
}

// Passes the project's pending parameter relations on to the host. The relations are walked even
// without a host, but then nothing is sent.
void VorInstrument::reportToHost()
{
    Vudarar::VstPlugin* host = getHost();
    if (host != nullptr)
        host->clearTempoChanged();
    if (project == nullptr)
        return;
    bool displayUpdate = false;
    project->getParametersDefinition().walkPendingRelations([host, &displayUpdate](int index, std::uint32_t mode) {
        if (host == nullptr)
            return;
        if ((mode & VorParametersDefinition::kRelationNotifyFirst) != 0)
            host->notifyParameterChanged(index);
        switch (mode & VorParametersDefinition::kRelationActionMask) {
        case VorParametersDefinition::kRelationAutomate:
            host->notifyHostAutomate(index, host->getParameter(index), false);
            break;
        case VorParametersDefinition::kRelationAutomateAndRefresh:
            host->notifyHostAutomate(index, host->getParameter(index), false);
            displayUpdate = true;
            break;
        case VorParametersDefinition::kRelationEditGesture:
            // The host's own edit calls only: the engine's edit hooks would run script here.
            host->AudioEffectX::beginEdit(index);
            host->AudioEffectX::endEdit(index);
            break;
        case VorParametersDefinition::kRelationRefreshDisplay:
            displayUpdate = true;
            break;
        default:
            break;
        }
    });
    // Refreshes are gathered during the walk, so many changed parameters cost the host one display
    // update.
    if (displayUpdate && host != nullptr)
        host->updateDisplay();
}

// ---- Transport.

void VorInstrument::playbackStarted()
{
    const auto started = [](VorPlugin* module) {
        if (module->isTransportAware())
            module->playbackStarted();
    };
    layers->forEachPlugin(started);
    effects.forEachPlugin(started);
    modulators.forEachPlugin(started);
    midiPlayers.forEachPlugin(started);
    utilities.forEachPlugin(started);
}

void VorInstrument::playbackStopped()
{
    const auto stopped = [](VorPlugin* module) {
        if (module->isTransportAware())
            module->playbackStopped();
    };
    layers->forEachPlugin(stopped);
    effects.forEachPlugin(stopped);
    modulators.forEachPlugin(stopped);
    midiPlayers.forEachPlugin(stopped);
    utilities.forEachPlugin(stopped);
}

// Layers run in parallel, so the longest counts, while the instrument's effects follow one another
// and add up. Layers of 64 and 256 samples with 100 in the rack give 356.
std::int32_t VorInstrument::getLatencySamples()
{
    std::int32_t longestLayer = 0;
    layers->forEachPlugin([&longestLayer](VorLayerBase* layer) {
        if (!layer->isBypassed())
            longestLayer = std::max(longestLayer, layer->getLatencySamples());
    });
    return longestLayer + effects.getSeriesLatency();
}
