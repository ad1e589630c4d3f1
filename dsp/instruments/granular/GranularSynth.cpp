/*
 * Runs the granular instrument between the host and its voices: it turns stored parameter values
 * into voice, slot and pitch state, feeds MIDI controllers in, renders the voices block by block
 * and loads the sample they play. Work that allocates or waits is only flagged when a parameter
 * changes; idle() later resolves the chosen list entry to a name, loads the sample, rebuilds the
 * grain window and frees replaced copies, in that order. Sample and window are published through
 * atomic pointers, and rendering runs inside reader scopes, so the replacing side swaps the
 * pointer first, waits for readers, and only then lets go of the old object.
 */
#include "dsp/instruments/granular/GranularSynth.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5Patch.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M::Granular {

namespace {

constexpr float kGranularSemitonesPerOctave = 12.0f;
constexpr float kGranularOnThreshold = 0.5f;
// These rows carry two descriptors, a free-running one and a note-length one.
// isParameterInfoDynamic() names the same three rows, so the two lists have to change together.
constexpr int kGranularSwitchedRows[] = {kGrainInterval, lfoRow(0, kLfoSpeed), lfoRow(1, kLfoSpeed)};
// The two variant numbers are the order in which the constructor adds the variants to each
// switched row.
constexpr int kGranularPlainVariant = 0;
constexpr int kGranularDivisionVariant = 1;

// The comparison is strict, so exactly 0.5 counts as off, and so does NaN.
bool granularOn(float v) { return v > kGranularOnThreshold; }

// Blanks and line breaks trimmed; empty when the name could leave the content folder.
std::string granularSafeName(const char* text, std::size_t length)
{
    // The range [begin, end) shrinks from both sides; text made of blanks alone ends as an empty
    // range and gives an empty name.
    std::size_t begin = 0;
    std::size_t end = length;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    std::string name(text + begin, end - begin);
    // Two dots are refused anywhere in the name, so "a..b.wav" is rejected as well as a climb to
    // the parent folder.
    if (name.find("..") != std::string::npos)
        return {};
    // Separators, drive colons and control characters reject the whole name instead of being
    // dropped from it. The cast to unsigned keeps UTF-8 bytes from 0x80 up from looking negative
    // and being taken for control characters.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    return name;
}

} // namespace

// The table is filled first, because the switched variants are copied from it and sampleRow points
// into it.
GranularSynth::GranularSynth(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DaxSynth<64, 0>(parent, info, kVoiceTag)
{
    buildParameterTable(table);
    const GranularTypes& t = GranularTypes::get();
    for (const int row : kGranularSwitchedRows) {
        // Variant 0 is the row as built and variant 1 the same row with the division list as its
        // type; switchDescriptor() selects them by these numbers.
        vqParameterInfo variant = table[row];
        switched.addVariant(row, variant);
        variant.type = &t.division;
        switched.addVariant(row, variant);
    }
    useInstanceDescriptors(switched);
    // Until a sample list is loaded, the file row is the table's own entry; loadSampleList() later
    // points this at a row of its own.
    sampleRow.store(&table[kSampleFile]);
    for (int i = 0; i < kVoices; ++i) {
        voices[static_cast<std::size_t>(i)].setOwner(this);
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    repeatedNoteMode = kSteal;
    envelopeBuffer.assign(static_cast<std::size_t>(renderBlockSize), 0.0f);
    stereoBuffer.assign(static_cast<std::size_t>(2 * renderBlockSize), 0.0f);
    // A zeroed table goes in at once, so the pointer is valid before the first rebuildWindow().
    windowTable.store(new float[GrainEngine::kWindowSize]());
    declareSynthParameters(table, kParameterCount, kParameterCount);
    owningPatch = Z5Patch::fromParent(parent);
}

GranularSynth::~GranularSynth()
{
    // Only the current copy is held by a raw pointer. Replaced copies sit in retired, whose
    // unique_ptrs free them.
    delete currentSample.exchange(nullptr);
    delete[] windowTable.exchange(nullptr);
}

void GranularSynth::buildParameterTable(vqParameterInfo* rows) { buildGranularTable(nameStore, rows); }

float GranularSynth::sampleRate() const
{
    // Callers divide by this rate, so a stream that has not reported one yet gets the fallback
    // instead of zero.
    const float rate = getStreamSnapshot().sampleRate;
    return rate > 0.0f ? rate : kFallbackRate;
}

// ---- Descriptors ----

bool GranularSynth::isParameterInfoDynamic(int index)
{
    return index == kGrainInterval || index == lfoRow(0, kLfoSpeed) || index == lfoRow(1, kLfoSpeed);
}

const vqParameterInfo* GranularSynth::getParameterInfo(int index)
{
    // The file row is read through the atomic pointer because its value list can be replaced while
    // the instrument runs.
    if (index == kSampleFile)
        return sampleRow.load(std::memory_order_acquire);
    return vqDSP::getParameterInfo(index);
}

void GranularSynth::switchDescriptor(int row, bool synced)
{
    const int variant = synced ? kGranularDivisionVariant : kGranularPlainVariant;
    // An unchanged selection returns early, so the observer hears only of real changes. This also
    // makes it harmless that both switchDescriptors() and applyParameter() can ask for the same
    // switch.
    if (switched.selected(row) == variant)
        return;
    switched.select(row, variant);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kDescriptorChanged, row, nullptr, 0, 0.0f);
}

// ---- Prepare and parameters ----

bool GranularSynth::prepare(vqStreamInfo* info)
{
    bendRatio = 1.0f;
    bendSemitones = 0.0f;
    bendValue = 0.0f;
    // Bend goes back to its centre here, while the mod wheel is taken from its stored row.
    modWheel = readValue(kModWheel);
    // A missing info or a block size of zero or less falls back to the default. The stereo buffer
    // needs two floats for each frame of this size.
    renderBlockSize = info != nullptr && info->blockSize > 0 ? info->blockSize : kDefaultBlock;
    envelopeBuffer.assign(static_cast<std::size_t>(renderBlockSize), 0.0f);
    stereoBuffer.assign(static_cast<std::size_t>(2 * renderBlockSize), 0.0f);
    Z5DaxSynth<64, 0>::prepare(info);
    // Outside a batch each row is applied again, so values derived from the sample rate or tempo,
    // such as the LFO increments, match the new stream.
    if (!isBatchOpen())
        for (int i = 0; i < kParameterCount; ++i)
            applyParameter(i, readValue(i));
    return true;
}

// Gives cycles per control interval, not Hz: the frequency is divided by the sample rate and
// multiplied by the interval's length in samples.
float GranularSynth::lfoRate(int k) const
{
    const GranularTypes& t = GranularTypes::get();
    float v = readValue(lfoRow(k, kLfoSpeed));
    // NaN is replaced before the clamp, since std::clamp would let it through into the table
    // lookup and the step choice.
    v = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
    const float rate = sampleRate();
    const vqStreamInfo& s = getStreamSnapshot();
    float hz = t.lfoRate.toPlain(v);
    // Beats per sample times cycles per beat times samples per second gives Hz. At 120 beats per
    // minute and 48000 Hz, with one cycle per beat, that is 2 / 48000 * 1 * 48000 = 2 Hz. Without
    // a tempo the free rate stays in force even when sync is on.
    if (granularOn(readValue(lfoSwitchRow(k, kLfoSync))) && s.beatsPerSample > 0.0)
        hz = static_cast<float>(s.beatsPerSample) * cyclesPerBeat(t.division.toStep(v)) * rate;
    return hz / rate * static_cast<float>(GranularVoice::kControlInterval);
}

void GranularSynth::updateLfoIncrements(int k)
{
    // The cap at half a cycle per interval keeps the increment at 1.0 or below: 0.1 cycles become
    // 0.2, while 0.5 and 3 both become 1.0.
    const float increment = std::min(lfoRate(k), 0.5f) * 2.0f;
    forEachGranularVoice([k, increment](Voice* v) {
        v->getLfo(k).increment = increment;
    });
}

void GranularSynth::applyPolyphony(int step)
{
    // Steps 0 (Legato) and 1 (Retrigger) both end at one voice, steps 2 to 7 stand for their own
    // number, and the last step takes the large limit.
    std::uint64_t limit = step == kPolyStep ? kPolyLimit : static_cast<std::uint64_t>(std::max(step, 0));
    if (limit == 0)
        limit = 1;
    polyphony = limit;
    const std::size_t active = getActiveVoiceCount();
    // Voices above the new limit are released at once, quietest first: with 6 active and a limit
    // of 4 the loop runs twice. The comparison comes before the subtraction because the values are
    // unsigned and would wrap.
    for (std::size_t n = active > limit ? active - limit : 0; n > 0; --n) {
        Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
        if (v == nullptr)
            break;
        v->released = true;
        v->fastRelease();
    }
    // Both single-voice modes go back to a held note; only step 0 also plays legato.
    returnToHeldNote = limit == 1;
    legato = step == 0;
}

void GranularSynth::switchDescriptors(int index, float value)
{
    // Changes descriptors only and leaves the rates alone; applyParameter() does both for the LFO
    // sync rows.
    if (index == kGrainSync) {
        switchDescriptor(kGrainInterval, granularOn(value));
        return;
    }
    for (int k = 0; k < kLfos; ++k)
        if (index == lfoSwitchRow(k, kLfoSync))
            switchDescriptor(lfoRow(k, kLfoSpeed), granularOn(value));
}

// Turns one row's value into engine state. Several branches ignore the argument and read the
// stored rows again through readValue(), so the new value must already be stored when this is
// called.
void GranularSynth::applyParameter(int index, float value)
{
    const GranularTypes& t = GranularTypes::get();
    for (int k = 0; k < kLfos; ++k) {
        if (index == lfoRow(k, kLfoShape)) {
            const int shape = t.lfoShape.toStep(value);
            forEachGranularVoice([k, shape](Voice* v) { v->getLfo(k).setShape(shape); });
            return;
        }
        // The speed depends on the sync row as well, so both rows lead to the same recalculation
        // from stored values.
        if (index == lfoRow(k, kLfoSpeed)) {
            updateLfoIncrements(k);
            return;
        }
        if (index == lfoRow(k, kLfoStepCount)) {
            const auto count = static_cast<float>(t.stepCount.toStep(value));
            forEachGranularVoice([k, count](Voice* v) { v->getLfo(k).stepCount = count; });
            return;
        }
        if (index == lfoSwitchRow(k, kLfoSync)) {
            switchDescriptor(lfoRow(k, kLfoSpeed), granularOn(value));
            updateLfoIncrements(k);
            return;
        }
        if (index == lfoSwitchRow(k, kLfoOneShot)) {
            const bool on = granularOn(value);
            forEachGranularVoice([k, on](Voice* v) {
                GranularLfo& lfo = v->getLfo(k);
                lfo.oneShot = on;
                // Leaving one-shot mode clears the finished mark, so it does not outlast the mode;
                // switching one-shot on leaves the mark as it is.
                if (!on)
                    lfo.finished = false;
            });
            return;
        }
    }
    // Slot rows lie in blocks of seven. Row 150 is 13 past the first: 13 / 7 = 1 picks the second
    // slot and 13 % 7 = 6 its polarity.
    if (index >= kSlotFirst && index < kSlotFirst + kSlots * kSlotStride) {
        ModulationSlot& slot = slots[static_cast<std::size_t>((index - kSlotFirst) / kSlotStride)];
        switch ((index - kSlotFirst) % kSlotStride) {
        case kSlotScale: slot.scale = static_cast<std::uint32_t>(t.scale.toStep(value)); break;
        case kSlotSource: slot.source = static_cast<std::uint32_t>(t.sources.toStep(value)); break;
        case kSlotTarget: slot.target = static_cast<std::uint64_t>(targetList().toStep(value)); break;
        case kSlotEnabled: slot.enabled = granularOn(value); break;
        case kSlotMin: slot.min = value; break;
        case kSlotMax: slot.max = value; break;
        // Polarity is the only offset left, since the remainder cannot exceed 6.
        default: slot.polarity = static_cast<std::uint32_t>(t.polarity.toStep(value)); break;
        }
        return;
    }
    switch (index) {
    // The squared curve gives short times more of the control's travel: a value of 0.5 adds only a
    // quarter of the range to the minimum.
    case kGlideTime: glideTime = value * value * kGlideRange + kGlideMinimum; break;
    // Rounds to the nearest of three modes: 0 gives 0, 0.5 gives 1 and 1 gives 2.
    case kGlideMode: glideMode = static_cast<std::int32_t>(2.0f * value + 0.5f); break;
    case kPolyphony: applyPolyphony(t.polyphony.toStep(value)); break;
    case kSampleFile: listPending.store(true); break; // the idle thread names the file
    case kSampleBaseNote: sampleBaseNote = t.notes.toStep(value); break;
    case kSampleTranspose: sampleTranspose = t.semis36.toStep(value); break;
    // Maps 0..1 to -1..+1 semitone, with 0.5 meaning no detune.
    case kSampleFineTune: sampleFineTune = 2.0f * value - 1.0f; break;
    // The gain comes from the peak of the loaded sample; replaceSample() sets it again when
    // another sample arrives.
    case kSampleNormalize: sampleGain = granularOn(value) ? normalisationGain.load() : 1.0f; break;
    case kModWheel: modWheel = value; break;
    case kBendUpRange:
    case kBendDownRange:
        // The bend ranges are kept by the patch, so they are passed on as a fraction of the step
        // count rather than stored here.
        if (owningPatch != nullptr)
            owningPatch->setParameter(index == kBendUpRange ? Z5Patch::kBendRangeUp : Z5Patch::kBendRangeDown,
                                      static_cast<float>(t.bendRange.toStep(value)) / kBendRangeSteps);
        break;
    // Only marks the window as out of date, because rebuilding allocates and waits for readers;
    // idle() does that work.
    case kGrainShapeAttack:
    case kGrainShapeDecay:
    case kGrainShapeCurve: windowDirty.store(true); break;
    case kVaTranspose:
    case kVaFineTune:
        // Either row recalculates the ratio from both. Seven semitones with a fine tune of 0.5
        // give 2^(7/12), about 1.498.
        vaPitchRatio = std::exp2((static_cast<float>(t.semis36.toStep(readValue(kVaTranspose))) +
                                  2.0f * readValue(kVaFineTune) - 1.0f) /
                                 kGranularSemitonesPerOctave);
        break;
    case kGrainSync: switchDescriptor(kGrainInterval, granularOn(value)); break;
    default: break; // the voices read the value when they need it
    }
}

// ---- Controllers ----

void GranularSynth::controller(const Z5MidiEvent& message)
{
    if (message.data1 != kModWheelController)
        return;
    const float v = static_cast<float>(message.data2) * kMidiScale;
    setOwnParameter(kModWheel, v); // into the open batch, if there is one
}

void GranularSynth::resetControllers()
{
    bendRatio = 1.0f;
    bendSemitones = 0.0f;
    bendValue = 0.0f;
    modWheel = 0.0f;
    setSustain(false);
}

void GranularSynth::keyPressure(const Z5MidiEvent& message)
{
    const float pressure = static_cast<float>(message.data2) * kMidiScale;
    forEachGranularVoice([&](Voice* v) {
        // Only voices sounding this note take the pressure; channelPressure() writes the same
        // source in each voice.
        if (v->getNote() == message.data1)
            v->sources[ModulationTargetHandler::kAftertouch] = pressure;
    });
}

void GranularSynth::channelPressure(const Z5MidiEvent& message)
{
    const float pressure = static_cast<float>(message.data1) * kMidiScale;
    forEachGranularVoice([pressure](Voice* v) {
        v->sources[ModulationTargetHandler::kAftertouch] = pressure;
    });
}

void GranularSynth::pitchBend(const Z5MidiEvent& message)
{
    float b = message.word.value;
    // A bend that is not finite counts as centred, so NaN cannot reach the pitch ratio and stay
    // there until the next message.
    if (!std::isfinite(b))
        b = 0.0f;
    b = std::clamp(b, -1.0f, 1.0f);
    float extra = message.fineTranspose;
    if (!std::isfinite(extra))
        extra = 0.0f;
    // The message brings its own ranges in semitones, data1 upwards and data2 downwards. A bend of
    // -1 with data2 = 12 and no extra transpose gives -12 semitones and a ratio of 0.5.
    const float range = static_cast<float>(b > 0.0f ? message.data1 : message.data2);
    bendSemitones = range * b + extra;
    bendRatio = std::exp2(bendSemitones / kGranularSemitonesPerOctave);
    bendValue = b;
}

// ---- Rendering ----

void GranularSynth::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Note starts take the sample inside process, so the idle thread's wait covers them too.
    const ReaderScope sampleScope(sampleReaders);
    const ReaderScope windowScope(windowReaders);
    Z5DaxSynth<64, 0>::process(in, out, numFrames, flags, offset);
}

bool GranularSynth::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    const ReaderScope sampleScope(sampleReaders);
    const ReaderScope windowScope(windowReaders);
    bool any = false;
    // Hosts may ask for more frames than the prepared block, so each voice renders in pieces: 600
    // frames with a block of 256 go as 256, 256 and 88. The floor of 1 keeps the loop moving.
    const std::int64_t piece = std::max<std::int64_t>(1, renderBlockSize);
    forEachGranularVoice([&](Voice* v) {
        if (v->finished)
            return;
        // Set before rendering, so a voice that ends during this call still counts as output for
        // it.
        any = true;
        for (std::int64_t done = 0; done < numFrames; done += piece) {
            const std::int64_t n = std::min(piece, numFrames - done);
            // A false result ends the voice: its remaining pieces are skipped here, and later
            // calls pass it over through the finished mark.
            if (!v->render(out[0] + offset + done, out[1] + offset + done, n)) {
                v->finished = true;
                break;
            }
        }
    });
    return any;
}

void GranularSynth::postProcess(float** out, std::int64_t numFrames, std::uint64_t*, std::int64_t offset)
{
    const float gain = readValue(kOutputVolume) * kVolumeScale;
    for (int c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < numFrames; ++i)
            out[c][offset + i] *= gain;
}

GranularSampleBuffer* GranularSynth::acquireSample()
{
    // Loading the pointer and retaining it are two steps, so the caller must be inside a
    // sampleReaders scope, as process() is. Otherwise the copy could be replaced and freed between
    // them. A non-null result must be given back with drop(); null means no sample is loaded.
    GranularSampleBuffer* s = currentSample.load(std::memory_order_acquire);
    if (s != nullptr)
        s->retain();
    return s;
}

// ---- Content (owner's non-audio thread) ----

bool GranularSynth::setSampleName(const std::string& name)
{
    // An empty or unchanged name leaves the sample as it is and requests no load.
    if (name.empty() || name == sampleName)
        return false;
    sampleName = name;
    samplePending.store(true);
    return true;
}

bool GranularSynth::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kSampleNameId && id != kContentFolderId)
        return Z5DaxSynth<64, 0>::setData(id, data, size);
    const auto* text = static_cast<const char*>(data);
    // Null, empty or blank-terminated input is accepted as handled but changes nothing, so a
    // stored name or folder cannot be cleared this way.
    if (text == nullptr || size <= 0 || text[0] == 0)
        return true;
    // The data need not end in a zero byte, so the length is bounded by size.
    const std::size_t length = strnlen(text, static_cast<std::size_t>(size));
    if (id == kSampleNameId) {
        const std::string name = granularSafeName(text, length);
        if (!name.empty())
            listPending.store(false); // the later choice wins over a list entry still to be named
        setSampleName(name);
        return true;
    }
    contentFolder.assign(text, length);
    loadSampleList();
    return true;
}

void* GranularSynth::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kSampleNameId)
        return vqDSP::getData(id, size);
    // A list choice may still be waiting for idle(); resolving it first keeps the returned name in
    // step with the file row.
    if (listPending.load())
        idle(); // resolves a chosen list entry into the name
    // The size leaves out the closing zero. The pointer leads into sampleName and holds only until
    // that string changes.
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sampleName.size());
    return sampleName.data();
}

void GranularSynth::loadSampleList()
{
    content* cache = owningPatch != nullptr ? owningPatch->getContent() : nullptr;
    if (cache == nullptr || contentFolder.empty())
        return;
    const std::string path = contentFolder + "/" + kListFile;
    Z5ContentItem* item = cache->load(path.c_str(), true, false);
    if (item == nullptr)
        return;
    // The text is copied before the item is released, because the item's data must not be used
    // after that.
    std::string names(static_cast<const char*>(item->data), item->data != nullptr ? item->size : 0);
    item->release();
    // Each name trimmed; a list ending in a line break keeps its last name whole.
    std::string cleaned;
    std::size_t start = 0;
    // The <= lets a trailing separator produce one last empty entry; after the final name, start
    // is size + 1 and the loop ends.
    while (start <= names.size()) {
        std::size_t bar = names.find(vqParameterTypeString::kSeparator, start);
        if (bar == std::string::npos)
            bar = names.size();
        const std::string name = granularSafeName(names.data() + start, bar - start);
        if (start > 0)
            cleaned += vqParameterTypeString::kSeparator;
        // A refused name still leaves an empty entry, so the names after it keep their positions
        // and a stored choice keeps its meaning.
        cleaned += name;
        start = bar + 1;
    }
    auto list = std::make_unique<vqParameterTypeString>(cleaned.c_str(), -1);
    auto row = std::make_unique<vqParameterInfo>(table[kSampleFile]);
    row->type = list.get();
    // The row is complete before it is published, and the release store pairs with the acquire in
    // getParameterInfo(). Lists and rows are added to the vectors and not removed here, so a
    // reader still holding an earlier row keeps a valid pointer.
    sampleRow.store(row.get(), std::memory_order_release);
    sampleLists.push_back(std::move(list));
    sampleRows.push_back(std::move(row));
    listPending.store(true); // the stored choice now names a file
    samplePending.store(true);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kDescriptorChanged, kSampleFile, nullptr, 0, 0.0f);
}

void GranularSynth::idle()
{
    // Each flag is cleared before its work starts, so a change that arrives meanwhile sets it
    // again and is handled by the next call.
    if (listPending.exchange(false)) {
        const vqParameterInfo* row = sampleRow.load(std::memory_order_acquire);
        int count = 0;
        const char* const* names = row->type->getValueNames(&count);
        // An empty first name means there is no list yet, and the current sample name stays.
        if (names != nullptr && count > 0 && names[0] != nullptr && names[0][0] != 0) {
            const int step = std::min(count - 1, row->type->toStep(readValue(kSampleFile)));
            const std::string name = granularSafeName(names[step], std::strlen(names[step]));
            if (!name.empty()) {
                // List entries carry no extension, so it is added here; names that come through
                // setData() are used as they are.
                sampleName = name + kSampleExtension;
                samplePending.store(true);
            }
        }
    }
    if (samplePending.exchange(false))
        loadSample();
    if (windowDirty.exchange(false))
        rebuildWindow();
    // Runs on each call, not only after a load, because a voice may hold a replaced copy long
    // after the swap.
    freeRetired();
    vqDSP::idle();
}

void GranularSynth::loadSample()
{
    std::unique_ptr<GranularSampleBuffer> loaded;
    content* cache = owningPatch != nullptr ? owningPatch->getContent() : nullptr;
    if (cache != nullptr && !contentFolder.empty() && !sampleName.empty()) {
        const std::string path = contentFolder + "/" + sampleName;
        Z5ContentItem* item = cache->load(path.c_str(), true, false);
        auto* s = dynamic_cast<Sample*>(item);
        // The cast gives null for a missing item or one that is not a sample. Only mono or stereo
        // data with at least one frame is taken.
        if (s != nullptr && s->data != nullptr && s->numChannels > 0 && s->numChannels <= 2 && s->numFrames > 0) {
            loaded = std::make_unique<GranularSampleBuffer>();
            const std::int64_t values = static_cast<std::int64_t>(s->numFrames) * s->numChannels;
            // One zeroed frame is added after the last, so a read one frame past the end stays in
            // bounds and gives silence. It is not counted in frames.
            loaded->data.reset(new float[static_cast<std::size_t>(values + s->numChannels)]());
            bool ok = true;
            if (s->bits == Sample::kInt16Bits)
                int16ToFloat(loaded->data.get(), static_cast<const std::int16_t*>(s->data), static_cast<int>(values), 1);
            else if (s->bits == Sample::kInt24Bits || s->bits == -Sample::kInt24Bits)
                int24ToFloat(loaded->data.get(), static_cast<const std::uint8_t*>(s->data), static_cast<int>(values),
                             s->bits > 0, 1);
            else if (s->bits == Sample::kFloatBits)
                std::memcpy(loaded->data.get(), s->data, static_cast<std::size_t>(values) * sizeof(float));
            else
                ok = false;
            // Metadata is filled in only after a known bit format was converted; an unknown format
            // drops the copy.
            if (ok) {
                loaded->channels = s->numChannels;
                loaded->frames = s->numFrames;
                loaded->sampleRate = s->sampleRate > 0.0f ? s->sampleRate : Sample::kDefaultSampleRate;
                loaded->rootKey = s->rootKey;
                loaded->fineTune = std::isfinite(s->fineTune) ? s->fineTune : 0.0f;
                float peak = 0.0f;
                // The largest absolute value over both channels becomes the base of the
                // normalisation gain.
                for (std::int64_t i = 0; i < values; ++i)
                    peak = std::max(peak, std::fabs(loaded->data[static_cast<std::size_t>(i)]));
                loaded->peak = peak;
            } else {
                loaded.reset();
            }
        }
        if (item != nullptr)
            item->release(); // the instrument keeps its own copy
    }
    ++loadCount;
    // Called after a failed load too: null then replaces the earlier sample, so new notes find
    // none.
    replaceSample(std::move(loaded));
}

void GranularSynth::replaceSample(std::unique_ptr<GranularSampleBuffer> fresh)
{
    // A silent or missing sample gets a gain of 1, which avoids dividing by zero. A peak of 0.5
    // gives 2.
    normalisationGain = fresh != nullptr && fresh->peak > 0.0f ? 1.0f / fresh->peak : 1.0f;
    GranularSampleBuffer* previous = currentSample.exchange(fresh.release(), std::memory_order_acq_rel);
    // After this wait, a reader that had loaded the old pointer has also retained it, so the
    // holder count of the previous copy can be relied on. Retiring it before the wait could free
    // it under a starting note.
    waitForReaders(sampleReaders);
    sampleGain = granularOn(readValue(kSampleNormalize)) ? normalisationGain.load() : 1.0f;
    if (previous != nullptr)
        retired.emplace_back(previous);
    freeRetired();
}

void GranularSynth::freeRetired()
{
    // Erases only copies that no voice holds; the others stay for a later call.
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const std::unique_ptr<GranularSampleBuffer>& s) { return !s->isHeld(); }),
                  retired.end());
}

void GranularSynth::rebuildWindow()
{
    auto* fresh = new float[GrainEngine::kWindowSize]();
    // Attack and decay each run from 0.001 to 0.5 of the window, so neither division below meets
    // zero and the two slopes never overlap.
    const float a = 0.499f * readValue(kGrainShapeAttack) + 0.001f;
    const float d = 0.499f * readValue(kGrainShapeDecay) + 0.001f;
    // The exponent runs from 1, a straight slope, to 6, a steep S shape.
    const float c = 5.0f * readValue(kGrainShapeCurve) + 1.0f;
    for (int i = 0; i < GrainEngine::kWindowSize; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(GrainEngine::kWindowSize - 1);
        float t = 0.0f;
        if (x < a)
            t = x / a;
        else if (x > 1.0f - d)
            t = (1.0f - x) / d;
        else {
            fresh[i] = 1.0f;
            continue;
        }
        // Two mirrored power curves meet at 0.5 when t = 0.5. With c = 2, t = 0.25 gives 0.125 and
        // t = 0.75 gives 0.875; the window's two ends are 0.
        fresh[i] = t < 0.5f ? 0.5f * std::pow(2.0f * t, c) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * t, c);
    }
    // The finished table is swapped in before the wait, so later readers see the new one and the
    // old one can be deleted once earlier readers have left.
    float* old = windowTable.exchange(fresh, std::memory_order_acq_rel);
    waitForReaders(windowReaders);
    delete[] old;
}

} // namespace Ysk::Z5M::Granular
