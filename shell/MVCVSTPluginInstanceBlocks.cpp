// Preparing the hosted effect and running its blocks: time info, MIDI into an
// event list, channel pointers, processing and the engine's MIDI back to the host.
#include "shell/MVCVSTPluginInstance.h"
#include "shell/VstSpeakerMapping.h"

#include <algorithm>
#include <cstring>

namespace juce {

namespace {

// The play and record bits as one group: updateTimeInfo compares both at once with the last
// block's, so a change in either counts as a transport change.
constexpr VstInt32 kTransportFlags = kVstTransportPlaying | kVstTransportRecording;
// Neither the tempo nor the position bit is set, so processAudio does not advance ppqPos between
// pieces until a play head has supplied both.
constexpr VstInt32 kInitialTimeFlags = kVstNanosValid | kVstAutomationWriting | kVstAutomationReading;
constexpr double kNanosPerMicrosecond = 1000.0;
constexpr double kMicrosecondsPerMillisecond = 1000.0;

// Maps a base rate and its pull-down to the effect's code: base 30 with pull-down and drop gives
// kVstSmpte2997dfps. Drop is looked at for base 30 only, and an unlisted base rate falls back to
// plain 24 fps.
VstInt32 smpteCode(const AudioPlayHead::FrameRate& rate)
{
    const bool pulled = rate.isPullDown();
    switch (rate.getBaseRate()) {
    case 24: return pulled ? kVstSmpte239fps : kVstSmpte24fps;
    case 25: return pulled ? kVstSmpte249fps : kVstSmpte25fps;
    case 30:
        if (pulled)
            return rate.isDrop() ? kVstSmpte2997dfps : kVstSmpte2997fps;
        return rate.isDrop() ? kVstSmpte30dfps : kVstSmpte30fps;
    case 60: return pulled ? kVstSmpte599fps : kVstSmpte60fps;
    default: return kVstSmpte24fps;
    }
}

void setFlag(VstInt32& flags, VstInt32 flag, bool on) noexcept
{
    flags = on ? (flags | flag) : (flags & ~flag);
}

// The vector grows but never shrinks, so repeated blocks of the same width need no allocation;
// entries past count may be left from an earlier call. The effect gets this copy, so the caller's
// own pointer array stays intact.
template <typename Pointer>
void copyPointers(std::vector<Pointer>& destination, Pointer const* source, int count)
{
    if ((int) destination.size() < count)
        destination.resize((std::size_t) count, nullptr);

    std::copy(source, source + count, destination.begin());
}

} // namespace

// ---------------------------------------------------------------------------
// Prepare, release, reset

void MVCVSTPluginInstance::prepareToPlay(double sampleRate, int blockSize)
{
    activateAnalytics();
    setRateAndBufferSizeDetails(sampleRate, blockSize);

    // The arrangement call describes one input and one output bus, so an instance with more buses
    // on either side skips it. A missing bus is sent as a disabled set. The input pointer travels
    // in the integer argument, and both buffers must live until dispatch returns.
    if (getBusCount(true) <= 1 && getBusCount(false) <= 1) {
        const auto inputSet = getBusCount(true) > 0 ? getChannelLayoutOfBus(true, 0) : AudioChannelSet::disabled();
        const auto outputSet = getBusCount(false) > 0 ? getChannelLayoutOfBus(false, 0) : AudioChannelSet::disabled();
        VstSpeakerArrangementBuffer inputs(inputSet), outputs(outputSet);
        dispatch(effSetSpeakerArrangement, 0, (pointer_sized_int) inputs.get(), outputs.get(), 0.0f);
    }

    // Filled in before initialise, so hostTime already holds a usable tempo, signature and rate
    // when the effect is opened from here.
    hostTime.tempo = kDefaultTempo;
    hostTime.timeSigNumerator = kDefaultTimeSignature;
    hostTime.timeSigDenominator = kDefaultTimeSignature;
    hostTime.sampleRate = sampleRate;
    hostTime.samplePos = 0.0;
    hostTime.flags = kInitialTimeFlags;

    initialise(sampleRate, blockSize);

    // Nothing below can run without an opened effect; processAudio then clears the output channels
    // instead of calling it.
    if (! initialised || vstEffect == nullptr)
        return;

    // Once true this stays true across later prepares, and the effect is not asked again. An
    // effect flagged as a synth gets MIDI even if it does not claim the capability.
    wantsMidiMessages = wantsMidiMessages || canDo("receiveVstMidiEvent") > 0
                        || (vstEffect->flags & effFlagsIsSynth) != 0;

    if (wantsMidiMessages)
        eventsToEngine.ensureSize(kEventsReservedAtPrepare);
    else
        eventsToEngine.freeEvents();

    {
        // swapMidiFromEngine works on this buffer under the same lock. Clearing it keeps MIDI sent
        // before this prepare out of the first new block.
        const ScopedLock sl(midiInLock);
        midiFromEngine.clear();
        midiFromEngine.ensureSize(kEngineMidiReservedBytes);
    }

    // The effect is never told less than 16 samples: a host size of 4 becomes 16, while 512 stays
    // 512. processAudio splits blocks by this same number, so it must match what effSetBlockSize
    // sends.
    engineBlockSize = jmax(kMinimumPrepareBlockSize, blockSize);
    dispatch(effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch(effSetBlockSize, 0, engineBlockSize, nullptr, 0.0f);

    if (supportsDoublePrecisionProcessing())
        dispatch(effSetProcessPrecision, 0, isUsingDoublePrecision() ? kVstProcessPrecision64 : kVstProcessPrecision32,
                 nullptr, 0.0f);

    // One pointer list serves as both inputs and outputs, so its width is the larger of the two
    // counts; at least one channel is kept for an effect that reports none.
    const auto maxChannels = jmax(1, (int) vstEffect->numInputs, (int) vstEffect->numOutputs);
    const auto scratchLength = jmax(1, blockSize);
    scratchFloat.setSize(maxChannels, scratchLength);
    scratchDouble.setSize(maxChannels, scratchLength);
    scratchFloatPointers.assign((std::size_t) maxChannels, nullptr);
    scratchDoublePointers.assign((std::size_t) maxChannels, nullptr);
    outOfPlaceBuffer.setSize(jmax(1, (int) vstEffect->numOutputs), scratchLength);

    // A second prepare without a release in between finds the power on and sends no further mains
    // call.
    if (! isPowerOn) {
        dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
        isPowerOn = true;
    }

    // Without an editor, the first parameter is pushed to the far end and back. Choosing the
    // opposite half makes it a real change whatever the value: 0.3 goes to 1 and back, 0.8 to 0
    // and back. An empty parameter list yields null and skips this.
    if ((vstEffect->flags & effFlagsHasEditor) == 0)
        if (auto* first = getParameters()[0]) {
            const auto value = first->getValue();
            first->setValue(value < 0.5f ? 1.0f : 0.0f);
            first->setValue(value);
        }

    // Processing starts only after mains is on, and the latency is read once the effect knows its
    // rate and block size.
    dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
    takeLatencyFromEffect();
    openHostDisplay();
}

void MVCVSTPluginInstance::releaseResources()
{
    // Closed before the effect is stopped, so display updates raised while it shuts down no longer
    // reach the host.
    closeHostDisplay();
    // Undoes the prepare in reverse order: stop processing, then mains off. Clearing isPowerOn
    // lets the next prepare switch mains on again and turns reset into a no-op until then.
    if (initialised) {
        dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
        dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        isPowerOn = false;
    }

    scratchFloatPointers = {};
    scratchDoublePointers = {};
    scratchFloat.setSize(0, 0);
    scratchDouble.setSize(0, 0);
    outOfPlaceBuffer.setSize(1, 1);
    clearMidiFromEngine();
    eventsToEngine.freeEvents();
}

void MVCVSTPluginInstance::reset()
{
    // With mains off there is nothing to restart; the next prepare switches it on anyway.
    if (! isPowerOn)
        return;

    if (vstTakesResetAtNextBlock) {
        dispatchWithoutLock(effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr, 0.0f);
        return;
    }

    dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    isPowerOn = false;
    dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
    isPowerOn = true;
}

// ---------------------------------------------------------------------------
// Blocks

// An adopted host bypass is the instance's own: the wrapper calls processBlock whatever it holds.
void MVCVSTPluginInstance::processBlock(AudioBuffer<float>& buffer, MidiBuffer& midiMessages)
{
    processAudio(buffer, midiMessages, hostBypass != nullptr && hostBypass->get());
}

void MVCVSTPluginInstance::processBlock(AudioBuffer<double>& buffer, MidiBuffer& midiMessages)
{
    processAudio(buffer, midiMessages, hostBypass != nullptr && hostBypass->get());
}

void MVCVSTPluginInstance::processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midiMessages)
{
    processAudio(buffer, midiMessages, true);
}

void MVCVSTPluginInstance::processBlockBypassed(AudioBuffer<double>& buffer, MidiBuffer& midiMessages)
{
    processAudio(buffer, midiMessages, true);
}

// Works in place: the main input channels stay as they are and become the dry output, and the
// outputs beyond them are cleared. With 2 main inputs and 4 outputs, channels 2 and 3 fall silent;
// with no main input, every output does.
template <typename Sample>
void MVCVSTPluginInstance::processBypassedWithoutEffect(AudioBuffer<Sample>& buffer)
{
    const auto last = jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getMainBusNumInputChannels(); channel < last; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

// Settles the bypass first, then refreshes the time info, feeds the effect in pieces no longer
// than its prepared size, and finally swaps in the MIDI it sent.
template <typename Sample>
void MVCVSTPluginInstance::processAudio(AudioBuffer<Sample>& buffer, MidiBuffer& midiMessages, bool bypassed)
{
    // An effect that bypasses itself is still processed while bypassed. This relies on bypassParam
    // existing whenever vstSupportsBypass is set.
    if (vstSupportsBypass) {
        if (bypassed) {
            // Sent on the first bypassed block, or again if the parameter has been set back to 0
            // meanwhile; further bypassed blocks send nothing.
            if (bypassParam->getValue() == 0.0f || ! lastBlockWasBypassed)
                bypassParam->setValue(1.0f);
        } else if (lastBlockWasBypassed) {
            // Only a change from bypassed to normal blocks sends 0, so a bypass the host set
            // through the parameter while calling processBlock is not overwritten.
            bypassParam->setValue(0.0f);
        }

        lastBlockWasBypassed = bypassed;
    } else if (bypassed) {
        // Returning here also leaves the host's MIDI in midiMessages, since the swap at the end is
        // not reached.
        processBypassedWithoutEffect(buffer);
        return;
    }

    const auto numSamples = buffer.getNumSamples();

    if (! initialised || vstEffect == nullptr) {
        const auto channels = jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
        for (int channel = 0; channel < channels; ++channel)
            buffer.clear(channel, 0, numSamples);
    } else {
        updateTimeInfo();

        // Each piece's position is computed from these block-start values. At 48000 Hz and 120
        // bpm, a piece starting at sample 512 gets samplePos + 512 and ppqPos + 512 / 48000 * 120
        // / 60, about 0.0213 quarter notes.
        const auto basePosition = hostTime.samplePos;
        const auto basePpq = hostTime.ppqPos;
        const bool advancesPpq = (hostTime.flags & (kVstPpqPosValid | kVstTempoValid))
                                 == (kVstPpqPosValid | kVstTempoValid);
        // Before any prepare has set a size, the block goes through whole.
        const auto maxLength = engineBlockSize > 0 ? engineBlockSize : jmax(1, numSamples);

        // A block longer than the effect was prepared for goes in pieces of the prepared size.
        int start = 0;
        // The test sits at the end so that a block of no samples still reaches the effect once,
        // with its MIDI.
        do {
            const auto length = jmin(maxLength, numSamples - start);
            hostTime.samplePos = basePosition + start;
            if (advancesPpq && hostTime.sampleRate > 0.0)
                hostTime.ppqPos = basePpq + start / hostTime.sampleRate * hostTime.tempo / 60.0;

            processSubBlock(buffer, midiMessages, start, length);
            start += length;
        } while (start < numSamples);

        // Back to the block's start: updateTimeInfo keeps old values when the play head gives
        // none, and would otherwise carry on from the last piece.
        hostTime.samplePos = basePosition;
        hostTime.ppqPos = basePpq;
    }

    // Must follow the last piece, because fillEventList reads the host's events from this buffer
    // until then. Afterwards it holds the effect's events instead.
    swapMidiFromEngine(midiMessages);
}

// Each value the host leaves out keeps its previous number while its valid flag is cleared.
// Without a play head or a position, only the clock reading at the end is refreshed.
void MVCVSTPluginInstance::updateTimeInfo()
{
    if (auto* head = getPlayHead()) {
        if (const auto position = head->getPosition()) {
            auto& flags = hostTime.flags;

            if (const auto samples = position->getTimeInSamples())
                hostTime.samplePos = (double) *samples;

            if (const auto signature = position->getTimeSignature()) {
                hostTime.timeSigNumerator = signature->numerator;
                hostTime.timeSigDenominator = signature->denominator;
            }
            setFlag(flags, kVstTimeSigValid, position->getTimeSignature().hasValue());

            if (const auto ppq = position->getPpqPosition())
                hostTime.ppqPos = *ppq;
            setFlag(flags, kVstPpqPosValid, position->getPpqPosition().hasValue());

            if (const auto barStart = position->getPpqPositionOfLastBarStart())
                hostTime.barStartPos = *barStart;
            setFlag(flags, kVstBarsValid, position->getPpqPositionOfLastBarStart().hasValue());

            setFlag(flags, kVstNanosValid, position->getHostTimeNs().hasValue());

            if (const auto bpm = position->getBpm())
                hostTime.tempo = *bpm;
            setFlag(flags, kVstTempoValid, position->getBpm().hasValue());

            const VstInt32 transport = (position->getIsPlaying() ? kVstTransportPlaying : 0)
                                       | (position->getIsRecording() ? kVstTransportRecording : 0);
            // The changed bit lasts for one update: when playing starts it is raised together with
            // the playing bit, and the next block with the same state clears it.
            if (transport == (flags & kTransportFlags))
                flags &= ~kVstTransportChanged;
            else
                flags = (flags & ~(kTransportFlags | kVstTransportChanged)) | transport | kVstTransportChanged;

            double effectiveRate = 0.0;
            if (const auto frameRate = position->getFrameRate()) {
                flags |= kVstSmpteValid;
                hostTime.smpteFrameRate = smpteCode(*frameRate);
                effectiveRate = frameRate->isPullDown() ? frameRate->getBaseRate() / kPullDownDivisor
                                                        : (double) frameRate->getBaseRate();
            } else {
                flags &= ~kVstSmpteValid;
                hostTime.smpteFrameRate = 0;
            }

            const auto seconds = position->getTimeInSeconds().orFallback(0.0);
            // Offset in subframes, rounded by the added half: 2 seconds at 25 fps give 2 * 80 * 25
            // = 4000. Without a frame rate effectiveRate is 0, and so is the offset.
            hostTime.smpteOffset = (VstInt32) (seconds * kSmpteSubframes * effectiveRate + 0.5);

            if (const auto loop = position->getLoopPoints()) {
                hostTime.cycleStartPos = loop->ppqStart;
                hostTime.cycleEndPos = loop->ppqEnd;
            }
            setFlag(flags, kVstCyclePosValid, position->getLoopPoints().hasValue());
            setFlag(flags, kVstTransportCycleActive, position->getIsLooping());
        }
    }

    const auto microseconds = (int64) (Time::getMillisecondCounterHiRes() * kMicrosecondsPerMillisecond);
    // Read from the system's millisecond counter, not the play head. The microseconds are cut to
    // 32 bits, so the value starts again from zero about every 71.6 minutes.
    hostTime.nanoSeconds = (double) (uint32) microseconds * kNanosPerMicrosecond;
}

// Picks the events of one piece and makes their positions relative to it. For a block of 1024 and
// the piece from 512, an event at 600 is sent at 88; one at 1030 is first pulled back to 1023 and
// sent at 511. No event is dropped for lying past the end.
void MVCVSTPluginInstance::fillEventList(const MidiBuffer& midiMessages, int blockLength, int start, int length)
{
    eventsToEngine.clear();
    // Room for one event is requested even if none follows, because processSubBlock hands the list
    // over either way.
    eventsToEngine.ensureSize(1);

    // No event sits before the block's start, even in a block of no samples.
    const auto lastPosition = jmax(0, blockLength - 1);
    const auto end = start + length;

    for (const auto metadata : midiMessages) {
        const auto position = jlimit(0, lastPosition, metadata.samplePosition);
        const bool inThisPart = position >= start && (position < end || (length == 0 && position == start));
        if (inThisPart)
            eventsToEngine.addEvent(metadata.data, metadata.numBytes, position - start);
    }
}

template <typename Sample>
void MVCVSTPluginInstance::processSubBlock(AudioBuffer<Sample>& buffer, const MidiBuffer& midiMessages, int start,
                                           int length)
{
    if (wantsMidiMessages) {
        fillEventList(midiMessages, buffer.getNumSamples(), start, length);
        // Calls the effect directly rather than through dispatch, so the block does not wait for
        // the instance's lock. The events go first, since they belong to the samples processed
        // next.
        vstEffect->dispatcher(vstEffect, effProcessEvents, 0, 0, eventsToEngine.events(), 0.0f);
    }

    const auto maxChannels = jmax((int) vstEffect->numInputs, (int) vstEffect->numOutputs);
    const auto hostChannels = buffer.getNumChannels();
    auto& scratch = scratchFor((Sample*) nullptr);
    auto& pointers = scratchPointersFor((Sample*) nullptr);

    // Channels the host does not supply are taken from scratch: silent as inputs, discarded as
    // outputs. The resize only happens when the prepared size is too small, and the clear is
    // needed for each piece because the previous one wrote its output there.
    if (hostChannels < maxChannels) {
        if (scratch.getNumSamples() < length || scratch.getNumChannels() < maxChannels)
            scratch.setSize(jmax(maxChannels, scratch.getNumChannels()), jmax(length, scratch.getNumSamples()));
        scratch.clear(0, length);
    }

    if ((int) pointers.size() < maxChannels)
        pointers.resize((std::size_t) maxChannels, nullptr);

    // Host channels are offset to the piece's start, while scratch is reused from its first
    // sample. Host channels beyond the effect's width are left untouched.
    for (int channel = 0; channel < maxChannels; ++channel)
        pointers[(std::size_t) channel] = channel < hostChannels ? buffer.getWritePointer(channel, start)
                                                                 : scratch.getWritePointer(channel);

    callProcess(pointers.data(), maxChannels, length);
}

void MVCVSTPluginInstance::callProcess(float** channels, int numChannels, int length)
{
    copyPointers(floatInputPointers, channels, numChannels);

    // A replacing effect works in place, with the same channel pointers as inputs and outputs.
    if ((vstEffect->flags & effFlagsCanReplacing) != 0) {
        copyPointers(floatOutputPointers, channels, numChannels);
        vstEffect->processReplacing(vstEffect, floatInputPointers.data(), floatOutputPointers.data(), length);
        return;
    }

    // The older process call adds to its outputs, so it gets a separate, cleared buffer. The last
    // setSize argument reuses the existing memory when it is large enough.
    const auto numOutputs = jmax(0, (int) vstEffect->numOutputs);
    outOfPlaceBuffer.setSize(numOutputs, length, false, false, true);
    outOfPlaceBuffer.clear();
    copyPointers(floatOutputPointers, outOfPlaceBuffer.getArrayOfWritePointers(), numOutputs);
    vstEffect->process(vstEffect, floatInputPointers.data(), floatOutputPointers.data(), length);

    // Copied back only after the call, since these channels were its inputs. numOutputs cannot
    // exceed numChannels, which is the larger of the effect's two counts.
    for (int channel = numOutputs; --channel >= 0;)
        FloatVectorOperations::copy(channels[channel], outOfPlaceBuffer.getReadPointer(channel), length);
}

void MVCVSTPluginInstance::callProcess(double** channels, int numChannels, int length)
{
    copyPointers(doubleInputPointers, channels, numChannels);
    copyPointers(doubleOutputPointers, channels, numChannels);

    // There is no fallback to single precision: without a double entry point the channels are
    // silenced.
    if (vstEffect->processDoubleReplacing != nullptr)
        vstEffect->processDoubleReplacing(vstEffect, doubleInputPointers.data(), doubleOutputPointers.data(), length);
    else
        for (int channel = 0; channel < numChannels; ++channel)
            FloatVectorOperations::clear(channels[channel], length);
}

// The template body is defined in this source file only, so both sample types are instantiated
// here for use elsewhere.
template void MVCVSTPluginInstance::processAudio(AudioBuffer<float>&, MidiBuffer&, bool);
template void MVCVSTPluginInstance::processAudio(AudioBuffer<double>&, MidiBuffer&, bool);

} // namespace juce
