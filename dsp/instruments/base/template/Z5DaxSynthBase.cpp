/*
 * Turns queued MIDI events and parameter writes into voice actions at the right sample of a block.
 * handleMidi files each event under its time, process cuts the block at those times, renders the
 * active voices up to each cut and then dispatches the event, and the consumers apply the
 * polyphony, legato and sustain rules. A voice that ends is only marked finished while rendering;
 * releaseFinishedVoices, reached from serviceVoices or stealVoice, returns its tags to the
 * observer and its slot to the pool. Parameter writes are stored at once but normally applied at
 * the next block start, and a batch opened through setData suspends the audio calls until it is
 * applied.
 */
#include "dsp/instruments/base/template/Z5DaxSynthBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr int kDaxTakeLegato = 0;
constexpr int kDaxTakeRetrigger = 1;
constexpr std::uint32_t kDaxVoiceGranted = 1;
// Event codes step by 0x10 from here, so (code − 0x10) >> 4 gives kinds 0 to 5: a code of 0x30
// gives kind 2, the pitch bend case in handleMidi.
constexpr std::uint8_t kDaxKindLow = 0x10;
constexpr int kDaxLastKind = 5;
constexpr std::uint8_t kDaxStatusMask = 0xF0;
// Bytes from here up start a raw three-byte MIDI message; below it, a whole patch event.
constexpr std::uint8_t kDaxFirstRawStatus = 0x80;
constexpr float kDaxDefaultRate = 44100.0f;

// Calls f(voice) for every active voice; the index moves on only when the call left the active
// count unchanged, so a voice swapped into the place of one that left is not skipped.
template <typename F>
void forEachActiveVoice(VoicePool* pool, F&& f)
{
    if (pool == nullptr)
        return;
    for (std::size_t i = 0; i < pool->getActiveCount();) {
        // The count has to be read before the call. With three active voices, releasing index 0
        // moves the third voice into slot 0 and leaves two, so index 0 is visited again.
        const std::size_t before = pool->getActiveCount();
        f(pool->getVoice(i));
        if (pool->getActiveCount() == before)
            ++i;
    }
}

} // namespace

Z5DaxSynthBase::Z5DaxSynthBase(vqDSP_Parent* parent, vqStreamInfo* info, std::int32_t voiceTag)
    : Z5DAXVoiceManagedInterface(parent, info), voiceTag(voiceTag)
{
    // The spare room lets a derived instrument append queues of its own, as Z5DaxHandledSynth
    // does, without a reallocation. List order matters too: process takes the earlier queue when
    // two report the same time.
    queueList.reserve(kQueueCount * 2);
    for (EventQueue& q : queues)
        queueList.push_back(&q);
    queues[kNoteQueue].setConsumer([this](const Z5MidiEvent& e) { consumeNote(e); });
    queues[kControllerQueue].setConsumer([this](const Z5MidiEvent& e) { consumeController(e); });
    queues[kKeyPressureQueue].setConsumer([this](const Z5MidiEvent& e) { keyPressure(e); });
    queues[kChannelPressureQueue].setConsumer([this](const Z5MidiEvent& e) { channelPressure(e); });
    queues[kPitchBendQueue].setConsumer([this](const Z5MidiEvent& e) { pitchBend(e); });
    if (info != nullptr)
        copyStreamScalars();
}

Z5DaxSynthBase::~Z5DaxSynthBase() = default;

// Sets up one pending flag per row. The reserve here lets the resize at the start of a batch reuse
// the storage as long as the row count stays within total.
void Z5DaxSynthBase::declareSynthParameters(const vqParameterInfo* table, std::int64_t visible, std::int64_t total)
{
    declareParameters(table, visible, total);
    pendingCount = total;
    pending.reset(new std::atomic<bool>[static_cast<std::size_t>(std::max<std::int64_t>(total, 1))]);
    for (std::int64_t i = 0; i < total; ++i)
        pending[i].store(false);
    parameterBuffer.reserve(static_cast<std::size_t>(total));
}

float Z5DaxSynthBase::getParameter(int index)
{
    if (index < 0 || index >= numTotal)
        return 0.0f;
    return readValue(index);
}

// Returns true only when the value went live. While a batch is open the value lands in
// parameterBuffer, the observer hears nothing, and the false result keeps setParameter from
// marking the row pending.
bool Z5DaxSynthBase::storeAndReport(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return false;
    if (buffering.load(std::memory_order_acquire)) {
        if (static_cast<std::size_t>(index) < parameterBuffer.size())
            parameterBuffer[static_cast<std::size_t>(index)] = value;
        return false;
    }
    storeValue(index, value);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kParameterChanged, index, nullptr, 0, value);
    return true;
}

// Applies the row at once for callers already on the audio thread, instead of at the next block.
// Outside a batch the pending flag that setParameter raised stays set, so applyParameter runs
// again for the row at the next block start and must tolerate the repeat.
void Z5DaxSynthBase::setOwnParameter(int index, float value)
{
    setParameter(index, value);
    if (!isBatchOpen())
        applyParameter(index, value);
}

void Z5DaxSynthBase::setParameter(int index, float value)
{
    if (!storeAndReport(index, value))
        return;
    switchDescriptors(index, value);
    if (index < pendingCount) {
        // The row flag goes up before the summary flag. The reader clears them in the same sense,
        // summary first, so a write that arrives during its scan leaves anyPending set and is
        // picked up one block later at the latest.
        pending[index].store(true, std::memory_order_release);
        anyPending.store(true, std::memory_order_release);
    }
}

// Writes the stored values directly, past the batch buffer and without a kParameterChanged report
// per row; the pending flags make the next block apply them.
void Z5DaxSynthBase::resetToDefaults()
{
    for (std::int64_t i = 0; i < numTotal; ++i) {
        const vqParameterInfo* info = getParameterInfo(static_cast<int>(i));
        if (info == nullptr)
            continue;
        float v = info->defaultValue;
        storeValue(static_cast<int>(i), v);
        switchDescriptors(static_cast<int>(i), v);
        if (i < pendingCount)
            pending[i].store(true, std::memory_order_release);
    }
    anyPending.store(true, std::memory_order_release);
}

void Z5DaxSynthBase::applyPendingParameters()
{
    if (!anyPending.exchange(false, std::memory_order_acq_rel))
        return;
    // The flag is cleared before the value is read, so a write landing in between raises it again
    // and the newer value is applied on a later pass. Several writes to one row within a block
    // collapse into one applyParameter call.
    for (std::int64_t i = 0; i < pendingCount; ++i)
        if (pending[i].exchange(false, std::memory_order_acq_rel))
            applyParameter(static_cast<int>(i), readValue(static_cast<int>(i)));
}

bool Z5DaxSynthBase::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kBatchBeginId) {
        // The buffer starts as a copy of the current values, so rows the batch never touches are
        // written back unchanged when it is applied. It must be full before buffering is raised,
        // since from then on storeAndReport writes into it.
        parameterBuffer.resize(static_cast<std::size_t>(getNumParameters(1)));
        for (std::size_t i = 0; i < parameterBuffer.size(); ++i)
            parameterBuffer[i] = readValue(static_cast<int>(i));
        buffering.store(true, std::memory_order_release);
        batchBegun();
    } else if (id == kBatchApplyId) {
        if (!buffering.load(std::memory_order_acquire))
            return false; // no batch is open
        batchApplying(parameterBuffer);
        const std::size_t n = std::min(parameterBuffer.size(), static_cast<std::size_t>(numTotal));
        for (std::size_t i = 0; i < n; ++i)
            storeValue(static_cast<int>(i), parameterBuffer[i]);
        // Buffering ends before prepare and batchApplied run, so a setParameter made from them
        // goes to live storage and not into a buffer that has already been copied out.
        buffering.store(false, std::memory_order_release);
        prepare(streamInfo);
        batchApplied();
    } else {
        return vqDSP::setData(id, data, size);
    }
    suspended.store(id == kBatchBeginId);
    // Busy-waits until processDepth is back to zero. A caller that itself kept the depth above
    // zero would never return from here.
    while (processDepth.load() != 0) {
    }
    return true;
}

// Refreshes snapshot field by field from the host's stream info; a new field that voices or
// processors read through snapshot has to be added here as well.
void Z5DaxSynthBase::copyStreamScalars()
{
    if (streamInfo == nullptr)
        return;
    const vqStreamInfo& s = *streamInfo;
    snapshot.sampleRate = s.sampleRate;
    snapshot.invSampleRate = s.invSampleRate;
    snapshot.blockSize = s.blockSize;
    snapshot.numInputs = s.numInputs;
    snapshot.numOutputs = s.numOutputs;
    snapshot.songPosition = s.songPosition;
    snapshot.barStart = s.barStart;
    snapshot.beatsPerBar = s.beatsPerBar;
    snapshot.tempo = s.tempo;
    snapshot.beatsPerSample = s.beatsPerSample;
    snapshot.samplesPerBeat = s.samplesPerBeat;
    snapshot.playing = s.playing;
    snapshot.secondFlag = s.secondFlag;
}

bool Z5DaxSynthBase::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    // Voices are marked before releaseAll, because afterwards the active count is zero and the
    // loop would find none. Their tags are zeroed without individual reports, as the single
    // kVoicesReset below covers them.
    forEachActiveVoice(activeManager, [](Z5DaxSynthVoiceBase* v) {
        v->finished = true;
        v->tagUnits = 0;
    });
    if (activeManager != nullptr)
        activeManager->releaseAll();
    for (QueueInterface* q : queueList)
        q->clear();
    heldNotes.clear();
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    // The counters may restart only because the queues and heldNotes were emptied above: noteOff
    // compares event ids, and an id left from before the restart would look later than new ones.
    voiceOrderCounter = 0;
    eventCounter = 0;
    const float rate = info != nullptr ? info->sampleRate : kDaxDefaultRate;
    // A per-sample factor derived from the rate, so the declick tail lasts equally long in seconds
    // at any sample rate.
    declickFactor = std::exp(-kDeclickRate / rate);
    copyStreamScalars();
    return true;
}

void Z5DaxSynthBase::tempoChanged(std::uint32_t changes, double positionJump)
{
    if ((changes & TransportChange::kTempo) != 0)
        onTempoChange();
    // Only the playing flag is refreshed at once; the other transport fields follow at the start
    // of the next block.
    if (streamInfo != nullptr)
        snapshot.playing = streamInfo->playing;
}

// ---- Intake ----

void Z5DaxSynthBase::notifyVoice(int event)
{
    if (observer == nullptr)
        return;
    const std::int32_t tag = voiceTag;
    observer->notify(this, event, 0, &tag, sizeof(tag), 0.0f);
}

bool Z5DaxSynthBase::readNoteMessage(const std::uint8_t* message, NoteMessage& note)
{
    if (message == nullptr)
        return false;
    const std::uint8_t kind = message[0] & kDaxStatusMask;
    const bool raw = kind == kRawNoteOn || kind == kRawNoteOff;
    const bool patchCode = kind == MidiEventCode::kNoteOn || kind == MidiEventCode::kNoteOff;
    if (!raw && !patchCode)
        return false;
    note.key = message[1];
    // Raw velocities are masked and patch velocities are clamped, so a raw byte of 0x80 becomes 0
    // while an oversized patch value becomes kTopVelocity. A note-on left with velocity 0 is then
    // reported as a note-off.
    note.velocity = raw ? message[2] & kRawDataMask : std::min<int>(message[2], kTopVelocity);
    note.frame = 0;
    if (patchCode) {
        Z5MidiEvent e;
        // Copies a whole record, so a message with a patch code must span sizeof(Z5MidiEvent)
        // bytes, unlike a raw one of three.
        std::memcpy(&e, message, sizeof(e));
        note.frame = e.frame;
    }
    note.on = (kind == kRawNoteOn || kind == MidiEventCode::kNoteOn) && note.velocity != 0;
    return true;
}

bool Z5DaxSynthBase::handleMidi(const std::uint8_t* message)
{
    // What a batch's prepare would clear anyway is not taken while the batch is open.
    const AudioCallScope call(*this);
    if (message == nullptr || !call.engineFree())
        return false;
    Z5MidiEvent event;
    // A raw message is three bytes whatever its status, so only bytes 0 to 2 are read; the
    // patch's own events are whole records.
    if (message[0] >= kDaxFirstRawStatus) {
        const std::uint8_t status = message[0] & kDaxStatusMask;
        if (status != kRawNoteOn && status != kRawNoteOff && status != kRawController)
            return false;
        event.data1 = message[1];
        // Data bytes have seven bits: a velocity byte of 0x80 is velocity 0, a note-off.
        event.data2 = message[2] & kRawDataMask;
        if (status == kRawController) {
            event.code = MidiEventCode::kController;
        } else if (status == kRawNoteOn && event.data2 != 0) {
            event.code = MidiEventCode::kNoteOn;
            event.gain = 1.0f;
        } else {
            event.code = MidiEventCode::kNoteOff;
            event.data2 = 0;
        }
    } else {
        std::memcpy(&event, message, sizeof(event));
    }
    const int kind = static_cast<std::uint8_t>(event.code - kDaxKindLow) >> 4;
    if (event.code < kDaxKindLow || kind > kDaxLastKind)
        return false;
    // The incoming frame is the event's sample time, and is saved here because notes reuse the
    // field below for a running id that orders note-ons against note-offs.
    const auto time = static_cast<std::uint32_t>(event.frame);
    switch (kind) {
    case 0:
        if (event.data2 > 0) {
            event.frame = eventCounter++;
            // The key is registered before a voice is requested, and a refusal does not undo it.
            // Without an observer nobody can grant a voice, so the note goes no further.
            if (!heldNotes.noteOn(event) || observer == nullptr)
                return false;
            // Starting at 0 means that an observer which leaves the answer untouched counts as a
            // refusal.
            std::uint32_t answer = 0;
            observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag, &answer, sizeof(answer), 0.0f);
            if (answer != kDaxVoiceGranted)
                return false;
            // The grant is reported only for a note the queue kept.
            if (queues[kNoteQueue].push(time, event))
                notifyVoice(ObserverEvent::kVoiceAllocated);
            return true;
        }
        [[fallthrough]];
    case 1: {
        // Built afresh so that a velocity-0 note-on arriving by the fallthrough also carries the
        // note-off code. Its id is higher than that of every note-on accepted before it, which
        // noteOff relies on.
        Z5MidiEvent off;
        off.code = MidiEventCode::kNoteOff;
        off.data1 = event.data1;
        off.data2 = event.data2;
        off.zero = event.zero;
        off.frame = eventCounter++;
        queues[kNoteQueue].push(time, off);
        return true;
    }
    case 2:
        queues[kPitchBendQueue].push(time, event);
        return true;
    case 3: {
        // Drops a controller message equal to the one offered just before it. Controller 1 at 64
        // sent twice is queued once, but with controller 7 in between both are queued.
        const EventQueue::Entry& last = queues[kControllerQueue].getStaging();
        if (last.record.data1 == event.data1 && last.record.data2 == event.data2)
            return true;
        queues[kControllerQueue].push(time, event);
        return true;
    }
    case 4:
        queues[kChannelPressureQueue].push(time, event);
        return true;
    default:
        queues[kKeyPressureQueue].push(time, event);
        return true;
    }
}

// ---- Block processing ----

void Z5DaxSynthBase::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    lastNoteOnPosition = -1;
    const AudioCallScope call(*this);
    if (!call.engineFree()) {
        // While suspended, the last output sample is faded towards zero and written over the
        // buffer, so the sound does not stop with a step. Queued times are not advanced on this
        // path.
        for (std::int64_t i = 0; i < numFrames; ++i) {
            lastLeft *= kSuspendedFade;
            lastRight *= kSuspendedFade;
            out[0][offset + i] = lastLeft;
            out[1][offset + i] = lastRight;
        }
        if (lastLeft * lastLeft + lastRight * lastRight >= kAudibleEnergy && flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        return;
    }
    applyPendingParameters();
    copyStreamScalars();
    blockPosition = 0;
    std::int32_t pos = 0;
    std::int64_t remaining = numFrames;
    std::int64_t renderOffset = offset;
    while (remaining > 0) {
        QueueInterface* chosen = nullptr;
        std::int32_t chosenTime = QueueInterface::kNoEvent;
        // Picks the earliest head among the queues. Events at 64 and 200 in a 256-frame block give
        // pieces of 64, 136 and 56 frames, with an event dispatched after each of the first two.
        for (QueueInterface* q : queueList) {
            const std::int32_t t = q->nextEventTime();
            if (t < QueueInterface::kNoEvent && (chosen == nullptr || t < chosenTime)) {
                chosen = q;
                chosenTime = t;
            }
        }
        std::int64_t len = remaining;
        if (chosen != nullptr) {
            len = static_cast<std::int64_t>(chosenTime) - pos;
            if (len > remaining) {
                // The event lies beyond this block: render the rest and leave it queued for
                // advanceTime to move closer. An event exactly at the block's end does not come
                // here and is dispatched after the last sample.
                chosen = nullptr;
                len = remaining;
            } else if (len < 0) {
                // A queue hands out its entries in push order, so a head may be earlier than the
                // current position: 64 queued behind 200 gives −136. It is dispatched at once, and
                // pos stays where it is so that time never runs backwards.
                len = 0;
            } else {
                pos = chosenTime;
            }
        }
        const bool rendered = len > 0 && renderVoices(in, out, len, renderOffset);
        // A zero-length piece also clears the silent flag, since an event is about to be
        // dispatched even though nothing was rendered.
        if ((len <= 0 || rendered) && flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        // Adds the decaying remainder of voices cut off by stealVoice, so that the cut does not
        // leave a step in the output.
        if (declickActive) {
            float* left = out[0] + renderOffset;
            float* right = out[1] + renderOffset;
            for (std::int64_t i = 0; i < len; ++i) {
                left[i] += declickLeft;
                right[i] += declickRight;
                declickLeft *= declickFactor;
                declickRight *= declickFactor;
            }
            if (std::fabs(declickLeft) < kDeclickFloor)
                declickLeft = 0.0f;
            if (std::fabs(declickRight) < kDeclickFloor)
                declickRight = 0.0f;
            // Adding and subtracting 1 loses whatever is too small to register beside 1 in a
            // float, so a tiny remainder becomes exactly 0 and the test below can end the tail.
            declickLeft = (declickLeft + 1.0f) - 1.0f;
            declickRight = (declickRight + 1.0f) - 1.0f;
            declickActive = declickLeft != 0.0f || declickRight != 0.0f;
        }
        // Dispatch follows the rendering, so the samples before the event still sound with the old
        // state.
        if (chosen != nullptr)
            chosen->dispatchNext();
        blockPosition += len;
        if (noteOnSeen) {
            noteOnSeen = false;
            // blockPosition already includes this piece, which makes it the sample at which the
            // note-on took effect.
            lastNoteOnPosition = blockPosition;
            samplesSinceNoteOn = 0;
        }
        renderOffset += len;
        remaining -= len;
    }
    postProcess(out, numFrames, flags, offset);
    if (numFrames > 0) {
        // Taken after postProcess, so a fade during a later suspension starts from what was
        // actually output.
        lastLeft = out[0][offset + numFrames - 1];
        lastRight = out[1][offset + numFrames - 1];
    }
    for (QueueInterface* q : queueList)
        q->advanceTime(static_cast<std::uint32_t>(numFrames));
    // With 256 frames and the last note-on at 64 this gives 192; without a note-on the block
    // length is added to the previous count.
    samplesSinceNoteOn = numFrames + (lastNoteOnPosition < 0 ? samplesSinceNoteOn : -lastNoteOnPosition);
    lastNoteOnPosition = -1;
    blockPosition = 0;
}

bool Z5DaxSynthBase::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    bool any = false;
    forEachActiveVoice(activeManager, [&](Z5DaxSynthVoiceBase* v) {
        // Finished voices keep their slot until releaseFinishedVoices runs, so they have to be
        // skipped here. A voice that ends within this piece still counts as sound for it.
        if (v->finished)
            return;
        any = true;
        if (!v->render(out[0] + offset, out[1] + offset, numFrames))
            v->finished = true;
    });
    return any;
}

// ---- Consumers ----

void Z5DaxSynthBase::consumeNote(const Z5MidiEvent& record)
{
    if (record.code == MidiEventCode::kNoteOn && record.data2 != 0)
        noteOn(record);
    else
        noteOff(record);
}

void Z5DaxSynthBase::consumeController(const Z5MidiEvent& record)
{
    switch (record.data1) {
    case kSustainController:
        setSustain(record.data2 > kSustainThreshold);
        break;
    case kAllSoundOff:
        killAllVoices();
        allSoundOff();
        break;
    case kAllNotesOff:
        killAllVoices();
        allNotesOff();
        break;
    case kResetControllers:
        resetControllers();
        break;
    default:
        controller(record);
        break;
    }
}

// Voices already released are left to finish their own ending. The killed ones stay in the pool,
// marked finished, until their tags are given back.
void Z5DaxSynthBase::killAllVoices()
{
    heldNotes.clear();
    forEachActiveVoice(activeManager, [](Z5DaxSynthVoiceBase* v) {
        if (v->released)
            return;
        v->released = true;
        v->finished = true;
        v->kill();
    });
}

// ---- Voice rules ----

Z5DaxSynthVoiceBase* Z5DaxSynthBase::findQuietestVoice(bool keyUpOnly) const
{
    if (activeManager == nullptr)
        return nullptr;
    Z5DaxSynthVoiceBase* best = nullptr;
    float bestLevel = 0.0f;
    for (std::size_t i = 0; i < activeManager->getActiveCount(); ++i) {
        Z5DaxSynthVoiceBase* v = activeManager->getVoice(i);
        if (!v->isPlaying() || (keyUpOnly && v->held))
            continue;
        const float level = v->getLevel();
        // On equal levels the lower order wins, so the older voice is chosen: of two voices at 0.2
        // with orders 7 and 3, the one with 3.
        if (best == nullptr || level < bestLevel || (level == bestLevel && v->order <= best->order)) {
            best = v;
            bestLevel = level;
        }
    }
    return best;
}

void Z5DaxSynthBase::takeOver(Z5DaxSynthVoiceBase* voice, const Z5MidiEvent& note, int operation)
{
    // The order is set before the call because a unison voice copies it to its inner voices inside
    // legato and retrigger. The released flag is not cleared here, so callers pass only voices
    // that are not released.
    voice->order = voiceOrderCounter++;
    // The new note brought a grant of its own, so the voice now carries two. With a tag of 5 it
    // holds 10 units, and releaseFinishedVoices later hands back the extra 5.
    voice->tagUnits += voiceTag;
    if (operation == kDaxTakeLegato)
        voice->legato(note);
    else
        voice->retrigger(note);
    voice->held = true;
    voice->finished = false;
    // Stored last, so that legato and retrigger can still find the previous note in the voice.
    voice->note = note;
}

void Z5DaxSynthBase::noteOn(const Z5MidiEvent& note)
{
    noteOnSeen = true;
    voiceStolen = false;
    bool needVoice = true;
    bool takenOver = false;
    if (activeManager == nullptr)
        return;
    // The count includes voices that are fading or finished but not yet returned to the pool, so
    // the limit can be reached with fewer keys down.
    if (activeManager->getActiveCount() >= polyphony) {
        if (polyphony == 1) {
            forEachActiveVoice(activeManager, [&](Z5DaxSynthVoiceBase* v) {
                if (v->released)
                    return;
                // With one voice allowed, a held voice glides on in legato mode, the same key in
                // kRetrigger mode restarts its voice, and anything else is faded out to make way
                // for a new voice.
                if (needVoice && legato && v->held) {
                    takeOver(v, note, kDaxTakeLegato);
                    needVoice = false;
                    takenOver = true;
                } else if (v->note.data1 != note.data1 || repeatedNoteMode != kRetrigger) {
                    v->released = true;
                    v->fastRelease();
                    voiceStolen = true;
                } else {
                    takeOver(v, note, kDaxTakeRetrigger);
                    needVoice = false;
                    takenOver = true;
                }
            });
            if (takenOver)
                return;
        } else {
            // Voices whose key is up are preferred, and a held one is taken only if there is none.
            // The faded voice keeps its slot, so the new note needs another free one from
            // allocateVoice.
            Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
            if (v == nullptr)
                v = findQuietestVoice(false);
            if (v != nullptr) {
                if (!v->released) {
                    v->released = true;
                    v->fastRelease();
                }
                voiceStolen = true;
            }
        }
    }
    // For a repeated key, kRetrigger reuses the first unreleased voice on it and fades any others,
    // while kSteal fades them all and starts a new one. In other modes repeats sound side by side.
    if (repeatedNoteMode == kRetrigger || repeatedNoteMode == kSteal) {
        forEachActiveVoice(activeManager, [&](Z5DaxSynthVoiceBase* v) {
            if (v->released || v->note.data1 != note.data1)
                return;
            if (repeatedNoteMode == kRetrigger && needVoice) {
                takeOver(v, note, kDaxTakeRetrigger);
                needVoice = false;
                takenOver = true;
            } else {
                v->released = true;
                v->fastRelease();
            }
        });
        if (takenOver)
            return;
    }
    Z5DaxSynthVoiceBase* v = activeManager->allocateVoice();
    if (v == nullptr) {
        // The note was granted when it was queued: give its tag back.
        notifyVoice(ObserverEvent::kSynthEvent);
        return;
    }
    // The fields are filled before startNote because a unison voice passes its sustained flag and
    // order on to its inner voices there.
    v->tagUnits = voiceTag;
    v->note = note;
    v->finished = false;
    v->held = true;
    v->released = false;
    v->sustained = isSustainOn();
    v->order = voiceOrderCounter++;
    v->startNote(note);
}

void Z5DaxSynthBase::noteOff(const Z5MidiEvent& note)
{
    const Z5MidiEvent* answer = heldNotes.noteOff(note.data1);
    // A note-on still waiting in the queue (a later id) is not yet sounding.
    const bool hasSounding = answer != nullptr && answer->frame <= note.frame;
    // Copied by value, so the loop below does not depend on the entry inside heldNotes.
    const Z5MidiEvent sounding = hasSounding ? *answer : Z5MidiEvent{};
    // Returning to an older key changes the voice's note instead of releasing it. If C has id 0, E
    // id 1 and E's release id 2, an answer of C passes the id test and the voice moves back to C.
    if (polyphony == 1 && returnToHeldNote && hasSounding) {
        forEachActiveVoice(activeManager, [&](Z5DaxSynthVoiceBase* v) {
            if (!v->held || v->released || v->note.data1 == sounding.data1)
                return;
            v->changeNote(sounding);
            v->held = true;
            v->finished = false;
            v->note = sounding;
        });
        return;
    }
    forEachActiveVoice(activeManager, [&](Z5DaxSynthVoiceBase* v) {
        if (v->note.data1 != note.data1 || !v->held)
            return;
        // Under the pedal only the held flag falls; the release is left to the voice's setSustain
        // when the pedal comes up.
        v->held = false;
        if (!v->released && !v->sustained)
            v->release(note);
    });
}

void Z5DaxSynthBase::setSustain(bool on)
{
    sustainOn = on;
    // Voices get the answer of isSustainOn, not the raw pedal state: an override may withhold it,
    // as the arpeggiated instrument does while its arpeggiator runs.
    const bool state = isSustainOn();
    forEachActiveVoice(activeManager, [state](Z5DaxSynthVoiceBase* v) { v->setSustain(state); });
}

void Z5DaxSynthBase::stealVoice(int urgency, bool immediate)
{
    const AudioCallScope call(*this);
    if (!call.engineFree())
        return;
    if (!immediate) {
        Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
        if (v != nullptr && !v->released) {
            v->released = true;
            v->fastRelease();
        }
    } else {
        const std::pair<float, float> last = killQuietestVoice(urgency);
        if (last.first != 0.0f || last.second != 0.0f) {
            // Added to rather than assigned, so a second kill during a running tail keeps what is
            // left of the first.
            declickLeft += last.first;
            declickRight += last.second;
            declickActive = true;
        }
    }
    releaseFinishedVoices();
}

std::pair<float, float> Z5DaxSynthBase::killQuietestVoice(int urgency)
{
    urgency = std::clamp(urgency, 0, kUrgencies - 1);
    Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
    // Held voices are considered only from this urgency on, and only if no voice with its key up
    // was found; one that is merely too loud does not lead to a second search.
    if (v == nullptr && urgency >= kSecondPassUrgency)
        v = findQuietestVoice(false);
    // Refuses a voice whose last output exceeds the threshold for this urgency. The zero pair
    // tells stealVoice that there is nothing to declick.
    if (v == nullptr || v->released || std::fabs(v->lastLeft) + std::fabs(v->lastRight) > kKillThresholds[urgency])
        return {0.0f, 0.0f};
    v->released = true;
    v->finished = true;
    v->kill();
    // Read after kill, so a voice's kill must leave its last output values in place.
    return {v->lastLeft, v->lastRight};
}

void Z5DaxSynthBase::releaseFinishedVoices()
{
    // The tag is the divisor below, so zero must not get past this point.
    if (voiceTag <= 0)
        return;
    forEachActiveVoice(activeManager, [this](Z5DaxSynthVoiceBase* v) {
        // A live voice keeps one tag and a finished one none. With a tag of 3 and 9 units after
        // two takeovers, a live voice reports two ends and keeps 3, while a finished one reports
        // three and leaves the pool.
        const std::int32_t keep = v->finished ? 0 : voiceTag;
        const std::int32_t excess = v->tagUnits - keep;
        if (excess / voiceTag != 0) {
            for (std::int32_t n = excess / voiceTag; n > 0; --n)
                notifyVoice(ObserverEvent::kSynthEvent);
            v->tagUnits = keep;
        }
        if (v->finished && v->tagUnits <= 0)
            activeManager->releaseVoice(v);
    });
}

void Z5DaxSynthBase::serviceVoices(std::int64_t numFrames)
{
    const AudioCallScope call(*this);
    if (!call.engineFree())
        return;
    releaseFinishedVoices();
    // Forgets the last controller message, so repeats are filtered only between two service calls
    // and a value sent again later gets through.
    queues[kControllerQueue].resetStaging(Z5MidiEvent{});
}

} // namespace Ysk::Z5M
