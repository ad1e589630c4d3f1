/*
 * Plays one sample the way a hand moves a record: for each output sample a motion gesture gives
 * the distance the read position travels, and a fader gesture gives the loudness. A note takes
 * both gestures and the current sample, and process runs them until the gain has died away. The
 * owner's thread publishes gestures through atomic slots and samples through a pending pointer.
 * What the audio thread may still be reading is not freed: replaced gestures wait in a retired
 * list, and a replaced sample waits until it no longer plays and the cache's release queue takes
 * it.
 */
#include "dsp/instruments/scratcher/Scratcher.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/instruments/scratcher/ScratchBuiltInGestures.h"
#include "dsp/instruments/scratcher/ScratchGesture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace ScratcherHelpers {

constexpr std::uint8_t kKindMask = 0xF0;
constexpr std::uint8_t kRawNoteOff = 0x80;
constexpr std::uint8_t kRawNoteOn = 0x90;
constexpr std::uint8_t kRawController = 0xB0;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
constexpr float kLn2 = 0.69314718f;
constexpr float kShortScale = 1.0f / 32768.0f;
// "Pos_000" is seven characters, and the eighth place holds the NUL.
constexpr int kIdCapacity = 8;
// "Speed" shows the factor it plays at: 2^(±1.5), 100 % in the middle.
constexpr float kSpeedLowest = 35.355339f;
constexpr float kSpeedHighest = 282.84271f;

// Ids "Pos_000" … "Name127", built once.
struct Ids {
    char text[Scratcher::kGestures][Scratcher::kIdsPerGesture][kIdCapacity];
    Ids()
    {
        static const char* const formats[Scratcher::kIdsPerGesture] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};
        for (int g = 0; g < Scratcher::kGestures; ++g)
            for (int r = 0; r < Scratcher::kIdsPerGesture; ++r)
                ValueText::writeFormatted(text[g][r], kIdCapacity, formats[r], g);
    }
};

// The whole table, built once and read-only afterwards: every instance and thread shares it.
const vqParameterInfo* parameterInfoTable()
{
    static const vqParameterTypeExp speed("%", "%.0f", kSpeedLowest, kSpeedHighest);
    static const vqParameterTypeFloat pitch("semi", "%+.2f", -24.0f, 24.0f);
    // Must be built before the table, whose rows are made from these texts; being static, the
    // texts last as long as the rows.
    static const Ids ids;
    static const struct Table {
        vqParameterInfo rows[Scratcher::kNumParameters];
        Table()
        {
            const vqParameterType* percent = Z5Effect::typePercent();
            rows[0] = param("Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f).at(0);
            rows[1] = param("Start").type(percent).at(1);
            rows[2] = param("Speed").type(&speed).byDefault(0.5f).at(2);
            rows[3] = param("Pitch").type(&pitch).byDefault(0.5f).at(3);
            rows[4] = param("VelPitch").named("Velocity To Pitch").type(percent).byDefault(0.5f).at(4);
            rows[5] = textParam("Content").hint(ParameterHint::kText).at(5);
            for (int i = Scratcher::kFirstGestureId; i < Scratcher::kNumParameters; ++i) {
                const int g = (i - Scratcher::kFirstGestureId) / Scratcher::kIdsPerGesture;
                const int r = (i - Scratcher::kFirstGestureId) % Scratcher::kIdsPerGesture;
                rows[i] = textParam(ids.text[g][r]).hint(ParameterHint::kText).at(static_cast<std::uint32_t>(i));
            }
        }
    } table;
    return table.rows;
}

// Takes the block the slot holds into `held` and answers it, or null when the slot is empty or
// the owner kept replacing it. The owner frees a replaced block only when `held` is not it.
const float* take(const std::atomic<const float*>& slot, std::atomic<const float*>& held)
{
    // The block is announced in held first and the slot read again afterwards. If the slot still
    // shows the block, an owner replacing it later will find it in held and keep it. If not, the
    // owner may have looked at held too early, so the block must not be read and the next one is
    // tried. This needs the sequentially consistent order that load and store have by default; a
    // weaker one could let both sides miss each other. The bound on attempts keeps the audio
    // thread from spinning.
    for (int attempt = 0; attempt < Scratcher::kTakeAttempts; ++attempt) {
        const float* block = slot.load();
        if (block == nullptr)
            return nullptr;
        held.store(block);
        if (slot.load() == block)
            return block;
    }
    return nullptr;
}

} // namespace ScratcherHelpers

Scratcher::Scratcher(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(ScratcherHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
    if (Z5Patch* host = Z5Patch::fromParent(parent))
        cache = host->getContent();
    const ScratchBuiltInGestures::Entry* builtIns = ScratchBuiltInGestures::entries();
    for (int k = 0; k < ScratchBuiltInGestures::kCount; ++k) {
        const ScratchBuiltInGestures::Entry& e = builtIns[k];
        // A gesture owns three ids in a row: motion, fader and name.
        const std::uint32_t id = static_cast<std::uint32_t>(kFirstGestureId + kIdsPerGesture * e.gesture);
        setData(id, e.motion, static_cast<std::int64_t>(std::strlen(e.motion)));
        setData(id + 1, e.fader, static_cast<std::int64_t>(std::strlen(e.fader)));
        setData(id + 2, e.name, static_cast<std::int64_t>(std::strlen(e.name)));
    }
    // Comes last to derive the gains, ratios and steps from the declared defaults, so a note has
    // them even before prepare.
    applySampleRate();
}

// The audio thread must have stopped calling by now, as held blocks are freed too. A held gesture
// is either still in its slot or in the retired list, and the playing sample is either currentItem
// or retiring, so neither needs a release of its own.
Scratcher::~Scratcher()
{
    for (int g = 0; g < kGestures; ++g) {
        ScratchGesture::release(motions[g].exchange(nullptr));
        ScratchGesture::release(faders[g].exchange(nullptr));
    }
    for (const float* block : retired)
        ScratchGesture::release(block);
    for (Z5ContentItem* item : {currentItem, retiring, pending.exchange(nullptr)})
        if (item != nullptr)
            item->release();
}

const vqParameterInfo* Scratcher::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float Scratcher::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

void Scratcher::setParameter(int index, float value)
{
    using namespace ScratcherHelpers;
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    switch (index) {
    // Squared, so half the control's travel gives a quarter of the full gain.
    case kLevel: levelGain = kLevelScale * value * value; break;
    case kStart: start = value; break;
    case kSpeed:
    case kPitch: {
        // Speed and Pitch share this step because pitchRatio depends on both; they are read from
        // values, so the base class call has to come first. A speed of s runs the gesture s times
        // as fast, which alone would raise the pitch by s as well. Dividing the ratio by s cancels
        // that: at s = 2 the time step doubles and each stretch of motion covers half the frames.
        const float s = std::exp2((values[kSpeed] - 0.5f) * kSpeedOctaves);
        pitchRatio = std::exp2((values[kPitch] - 0.5f) * kPitchOctaves) / s;
        speedStep = s * inverseSampleRate;
        break;
    }
    // A natural-log slope per velocity step, so startNote needs a single exp. A velocity equal to
    // kVelocityCentre leaves the pitch alone.
    case kVelocityPitch: velocityPitchSlope = value * kVelocityPitchOctaves * ScratcherHelpers::kLn2 / kVelocityCentre; break;
    default: break;
    }
}

// ---- Owner's thread ----

bool Scratcher::viewOf(const Z5ContentItem* item, SampleView& view)
{
    // The cast also answers null for a null item, so no separate test is needed.
    const Sample* sample = dynamic_cast<const Sample*>(item);
    if (sample == nullptr || sample->data == nullptr)
        return false;
    if (sample->bits != Sample::kInt16Bits && sample->bits != Sample::kFloatBits)
        return false;
    // Two frames are the least that readFrame can interpolate between.
    if (sample->numChannels < 1 || sample->numFrames < 2)
        return false;
    if (!std::isfinite(sample->sampleRate) || sample->sampleRate <= 0.0f)
        return false;
    const std::uint64_t bytesPerValue = sample->bits == Sample::kFloatBits ? sizeof(float) : sizeof(std::int16_t);
    // Only the frames the data holds are read.
    const std::uint64_t held = sample->size / (bytesPerValue * static_cast<std::uint64_t>(sample->numChannels));
    // The smaller of the declared and the stored length wins: 1000 bytes of 16-bit stereo hold 250
    // frames, even if the item declares 300.
    const std::int32_t frames = static_cast<std::int32_t>(std::min<std::uint64_t>(held, static_cast<std::uint64_t>(sample->numFrames)));
    if (frames < 2)
        return false;
    view.data = sample->data;
    view.frames = frames;
    view.stride = sample->numChannels;
    // Only exactly two channels play as stereo; with any other number the first channel goes to
    // both sides, while stride still steps over the rest.
    view.stereo = sample->numChannels == 2;
    view.floats = sample->bits == Sample::kFloatBits;
    view.rate = sample->sampleRate;
    return true;
}

bool Scratcher::setContent(const void* data, std::int64_t size)
{
    if (data == nullptr || size <= 0 || cache == nullptr)
        return false;
    const char* chars = static_cast<const char*>(data);
    const std::string name(chars, strnlen(chars, static_cast<std::size_t>(size)));
    if (name.empty())
        return false;
    Z5ContentItem* item = cache->load(name.c_str(), true, false);
    SampleView view;
    if (item != nullptr && !viewOf(item, view)) {
        item->release();
        item = nullptr;
    }
    // A name that gives no readable sample changes nothing.
    if (item == nullptr)
        return false;
    // Stored only once the sample has proved readable, so getData goes on answering the last name
    // that worked.
    contentName = name;
    // The audio thread takes it at its next block or note; one it never took goes back from here.
    if (Z5ContentItem* superseded = pending.exchange(item, std::memory_order_acq_rel))
        superseded->release();
    return true;
}

void Scratcher::retire(const float* block)
{
    if (block != nullptr)
        retired.push_back(block);
    freeRetired();
}

// Frees the retired gestures that the audio thread does not hold. A block still held stays in the
// list and is tried again at the next setData, getData or idle that comes through here.
void Scratcher::freeRetired()
{
    const float* heldMotion = motionHeld.load();
    const float* heldFader = faderHeld.load();
    // remove_if asks about each block exactly once, so releasing inside the test frees no block
    // twice; the erase below then drops the leftover pointers.
    auto kept = std::remove_if(retired.begin(), retired.end(), [&](const float* block) {
        if (block == heldMotion || block == heldFader)
            return false;
        ScratchGesture::release(block);
        return true;
    });
    retired.erase(kept, retired.end());
}

bool Scratcher::installGesture(int gesture, int which, float* block)
{
    std::atomic<const float*>& slot = which == 0 ? motions[gesture] : faders[gesture];
    // The exchange has to come before retire looks at the held pointers. In the other order a note
    // could take the old block after the look, and it would be freed while being read.
    retire(slot.exchange(block));
    return true;
}

bool Scratcher::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kContent)
        return setContent(data, size);
    if (id == kInstallGestureId) {
        // Refused (the caller keeps the block) unless the record and its block are usable.
        if (data == nullptr || size != static_cast<std::int64_t>(sizeof(InstallRecord)))
            return false;
        InstallRecord record;
        std::memcpy(&record, data, sizeof record);
        if (record.gesture < 0 || record.gesture >= kGestures || record.which < 0 || record.which > 1 ||
            !ScratchGesture::check(record.block))
            return false;
        return installGesture(record.gesture, record.which, record.block);
    }
    // Refusing lower ids first keeps the unsigned subtraction below from wrapping round.
    if (id < static_cast<std::uint32_t>(kFirstGestureId) || id >= static_cast<std::uint32_t>(kNumParameters))
        return false;
    // An offset of 7 from the first gesture id gives 7 / 3 = 2 and 7 % 3 = 1, the fader text of
    // gesture 2.
    const int g = static_cast<int>(id - kFirstGestureId) / kIdsPerGesture;
    const int r = static_cast<int>(id - kFirstGestureId) % kIdsPerGesture;
    if (r == 2) {
        const char* chars = static_cast<const char*>(data);
        // Null or empty data clears the name, whereas an unreadable motion or fader text leaves
        // the installed gesture as it was.
        names[g] = data != nullptr && size > 0 ? std::string(chars, strnlen(chars, static_cast<std::size_t>(size)))
                                               : std::string();
        return true;
    }
    float* block = ScratchGesture::parse(static_cast<const char*>(data), size);
    if (block == nullptr)
        return false;
    return installGesture(g, r, block);
}

// The answer points into this object and is not the caller's to free. Motion and fader texts share
// one buffer, so asking for the next one overwrites the last.
void* Scratcher::getData(std::uint32_t id, std::int64_t* size)
{
    freeRetired();
    std::int64_t answered = 0;
    void* answer = nullptr;
    if (id == kContent && !contentName.empty()) {
        answered = static_cast<std::int64_t>(contentName.size()) + 1;
        answer = contentName.data();
    } else if (id == kGestureTableId) {
        for (int g = 0; g < kGestures; ++g) {
            // The blocks stay the instrument's own; a pointer from this table may be freed once
            // its gesture is replaced.
            tableCopy[g][0] = motions[g].load();
            tableCopy[g][1] = faders[g].load();
        }
        answered = static_cast<std::int64_t>(sizeof tableCopy);
        answer = tableCopy;
    } else if (id >= static_cast<std::uint32_t>(kFirstGestureId) && id < static_cast<std::uint32_t>(kNumParameters)) {
        const int g = static_cast<int>(id - kFirstGestureId) / kIdsPerGesture;
        const int r = static_cast<int>(id - kFirstGestureId) % kIdsPerGesture;
        const std::string* source = &names[g];
        if (r < 2) {
            ScratchGesture::write((r == 0 ? motions[g] : faders[g]).load(), text);
            source = &text;
        }
        if (!source->empty()) {
            // Names are counted with their closing NUL, as the content name is above; motion and
            // fader texts are counted without it.
            answered = static_cast<std::int64_t>(source->size()) + (r == 2 ? 1 : 0);
            answer = const_cast<char*>(source->c_str());
        }
    }
    if (size != nullptr)
        *size = answered;
    return answer;
}

void Scratcher::idle()
{
    freeRetired();
    vqDSP::idle();
}

bool Scratcher::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    applySampleRate();
    // With both gains at 0 the next process call drops the playing sample, so a note does not
    // carry on across prepare.
    currentGain = 0.0f;
    dcState[0] = dcState[1] = 0.0f;
    // The platter turns at its normal speed until a bend says otherwise.
    bendFactor = 1.0f;
    noteGain = 0.0f;
    for (auto& side : lowPass)
        side[0] = side[1] = 0.0f;
    return true;
}

void Scratcher::applySampleRate()
{
    sampleRate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    inverseSampleRate = 1.0f / sampleRate;
    gainCoefficient = dcCoefficient = kSmoothingHz * inverseSampleRate;
    readTempo();
    // speedStep contains the sample rate, so the visible parameters are applied again from their
    // stored values.
    for (int i = 0; i < kNumVisible; ++i)
        setParameter(i, values[i]);
}

// ---- Audio thread ----

void Scratcher::readTempo()
{
    // A tempo the record cannot hold (0, negative, not finite) keeps the last usable one.
    if (streamInfo == nullptr || !std::isfinite(streamInfo->tempo) || !(streamInfo->tempo > 0.0))
        return;
    // At 120 beats a minute this gives 2 beats a second and 0.5 seconds a beat.
    beatsPerSecond = streamInfo->tempo / vqStreamInfo::kSecondsPerMinute;
    secondsPerBeat = vqStreamInfo::kSecondsPerMinute / streamInfo->tempo;
}

void Scratcher::tempoChanged(std::uint32_t, double)
{
    // The stream info is read instead of the arguments, so the tempo passes the same check as in
    // applySampleRate.
    readTempo();
}

void Scratcher::queueRetiring()
{
    // The slot empties only when the item no longer plays and the queue has accepted it; otherwise
    // it stays for the next block or note. Nothing is freed on the audio thread.
    if (retiring != nullptr && retiring != playingItem && cache != nullptr && cache->queueRelease(retiring))
        retiring = nullptr;
}

void Scratcher::takePendingContent()
{
    queueRetiring();
    // There is room for one outgoing item only. While it is occupied the new sample stays pending,
    // as taking it would overwrite a pointer that still has to be released.
    if (retiring != nullptr || pending.load(std::memory_order_relaxed) == nullptr)
        return;
    Z5ContentItem* item = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (item == nullptr)
        return;
    SampleView view;
    // The result needs no test, since setContent puts an item in pending only after viewOf has
    // accepted it.
    viewOf(item, view);
    retiring = currentItem;
    currentItem = item;
    currentView = view;
    // Tried again at once, so a replaced sample that is not playing need not wait for another
    // block.
    queueRetiring();
}

void Scratcher::startNote(int note, int velocity, float semitones, float gain)
{
    // A sample chosen since the last block plays from this note on.
    takePendingContent();
    if (currentItem == nullptr || note < 0 || note >= kGestures)
        return;
    // A note lacking either gesture is ignored, and whatever sounds carries on.
    if (motions[note].load() == nullptr || faders[note].load() == nullptr)
        return;
    // From here the previous gesture is no longer read.
    motion = ScratcherHelpers::take(motions[note], motionHeld);
    fader = motion != nullptr ? ScratcherHelpers::take(faders[note], faderHeld) : nullptr;
    if (motion == nullptr || fader == nullptr) {
        motion = fader = nullptr;
        noteGain = currentGain = 0.0f;
        playingItem = nullptr;
        return;
    }
    // Motion is measured from 0, not from the first row: a gesture that starts at 0.25 moves the
    // record by 0.25 on its first sample.
    lastMotion = 0.0f;
    motionRow = faderRow = 0;
    time = 0.0f;
    // The note keeps its own item and view, so content arriving later does not change the sample
    // under it.
    playingItem = currentItem;
    playingView = currentView;
    playingNote = note;
    const float offset = std::isfinite(semitones)
        ? std::clamp(semitones, -kMaxSemitones, kMaxSemitones) * Z5Effect::semitoneLog
        : 0.0f;
    // The sample's frames per second, scaled by velocity and transposition; process multiplies in
    // the pitch controls, the bend and the tempo.
    rate = std::exp((static_cast<float>(velocity) - kVelocityCentre) * velocityPitchSlope + offset) * playingView.rate;
    position = static_cast<double>(playingView.frames) * start;
    noteGain = kNoteGainScale * (std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f);
}

void Scratcher::stopNote(int note)
{
    // Only the latest note can be stopped, so releasing an earlier key does not cut off the one
    // that replaced it. The sound then fades through the gain smoothing in process.
    if (note == playingNote)
        noteGain = 0.0f;
}

bool Scratcher::handleMidi(const std::uint8_t* message)
{
    using namespace ScratcherHelpers;
    if (message == nullptr)
        return false;
    // Dropping the low four bits makes a raw message count whatever its MIDI channel.
    const std::uint8_t kind = message[0] & kKindMask;
    switch (kind) {
    case MidiEventCode::kNoteOn:
    case kRawNoteOn: {
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (message[2] == 0) {
            stopNote(message[1]);
            return true;
        }
        float semitones = 0.0f;
        float gain = 1.0f;
        // Only the patch's own event has the full record behind these bytes; a raw message has
        // just three and must not be copied at that size.
        if (kind == MidiEventCode::kNoteOn) {
            Z5MidiEvent e;
            std::memcpy(&e, message, sizeof e);
            semitones = static_cast<float>(e.word.transposition) + e.fineTranspose;
            gain = e.gain;
        }
        startNote(message[1], message[2], semitones, gain);
        return true;
    }
    // The patch's own note-off as well as the status byte.
    case MidiEventCode::kNoteOff:
    case kRawNoteOff: stopNote(message[1]); return true;
    case MidiEventCode::kPitchBend: {
        Z5MidiEvent e;
        std::memcpy(&e, message, sizeof e);
        const float b = std::isfinite(e.word.value) ? std::clamp(e.word.value, -1.0f, 1.0f) : 0.0f;
        const float fine = std::isfinite(e.fineTranspose) ? e.fineTranspose : 0.0f;
        bendFactor = std::exp((b * kBendSemitones + fine) * Z5Effect::semitoneLog);
        return true;
    }
    // The patch's controllers as well as the status byte.
    case MidiEventCode::kController:
    case kRawController:
        if (message[1] == kAllSoundOff || message[1] == kAllNotesOff)
            noteGain = 0.0f;
        return true;
    default: return false;
    }
}

void Scratcher::lookUp(float& delta, float& level)
{
    const int motionRows = ScratchGesture::rowCount(motion);
    const int faderRows = ScratchGesture::rowCount(fader);
    // The default is the last fader row, which valueAt leaves in place once the time has passed
    // it. The motion has no such default: past its end delta stays 0 and the record stands still.
    level = ScratchGesture::row(fader, faderRows - 1).value;
    delta = 0.0f;
    // A gesture of one row stands still at its value.
    float at = 0.0f;
    if (motionRows >= 2 && ScratchGesture::valueAt(motion, motionRows, motionRow, time, at)) {
        delta = at - lastMotion;
        lastMotion = at;
    }
    if (faderRows >= 2)
        ScratchGesture::valueAt(fader, faderRows, faderRow, time, level);
}

void Scratcher::readFrame(double at, float& left, float& right) const
{
    using namespace ScratcherHelpers;
    left = right = 0.0f;
    const SampleView& v = playingView;
    // Written as negated comparisons so that a NaN position is refused too. Outside the sample
    // there is silence, not wrapping. With 100 frames, 98.5 mixes frames 98 and 99 equally, while
    // 99.0 is already out because it has no successor.
    if (!(at >= 0.0) || !(at < static_cast<double>(v.frames - 1)))
        return;
    const std::int64_t i = static_cast<std::int64_t>(at);
    const float u = static_cast<float>(at - static_cast<double>(i));
    // For interleaved stereo, frame 3 starts at value 6 and its successor at 8; the right channel
    // lies one further on.
    const std::int64_t a = i * v.stride;
    const std::int64_t b = a + v.stride;
    const int other = v.stereo ? 1 : 0;
    float la;
    float lb;
    float ra;
    float rb;
    if (v.floats) {
        const float* d = static_cast<const float*>(v.data);
        la = d[a];
        lb = d[b];
        ra = d[a + other];
        rb = d[b + other];
    } else {
        const std::int16_t* d = static_cast<const std::int16_t*>(v.data);
        la = d[a] * kShortScale;
        lb = d[b] * kShortScale;
        ra = d[a + other] * kShortScale;
        rb = d[b + other] * kShortScale;
    }
    left = la + (lb - la) * u;
    right = ra + (rb - ra) * u;
}

void Scratcher::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    takePendingContent();
    // The sum keeps a held note running while its fader is closed, and a stopped one until its
    // smoothed gain has faded. This stands before the output checks so that the sample is let go
    // even when there is nowhere to write.
    if (noteGain + currentGain < kSilentGain || motion == nullptr || playingItem == nullptr) {
        // Nothing sounds: the sample is no longer read (a replaced one may go).
        noteGain = currentGain = 0.0f;
        playingItem = nullptr;
        return;
    }
    if (out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    // Beats per output sample: at 120 beats a minute, 48000 Hz and normal speed, 2 / 48000 or
    // about 0.00004.
    const float timeStep = static_cast<float>(speedStep * beatsPerSecond);
    // Sample frames per unit of motion. At a rate of 44100, 0.5 seconds a beat and neutral pitch
    // and bend, one unit covers 22050 frames. It is fixed for the block, so a bend is heard from
    // the next process call.
    const double motionScale = static_cast<double>(rate) * pitchRatio * bendFactor * secondsPerBeat;
    // The playback speed against the sample's own: 1 frame of the sample's rate a second.
    const double speedScale = static_cast<double>(sampleRate) / static_cast<double>(playingView.rate);
    const float target = levelGain * noteGain;
    for (std::int64_t n = 0; n < numFrames; ++n) {
        time += timeStep;
        float delta = 0.0f;
        float level = 0.0f;
        lookUp(delta, level);
        const double previous = position;
        position += motionScale * delta;
        // The filter opens with the speed of the record. A 44100 Hz sample at 48000 Hz output
        // moves 0.91875 frames per output sample at normal speed, which gives 1; half that speed
        // gives 0.5. Faster movement is held at 1, and the direction does not matter.
        const float c = static_cast<float>(std::min(1.0, std::fabs(position - previous) * speedScale));
        float x[2];
        readFrame(position, x[0], x[1]);
        float y[2];
        for (int side = 0; side < 2; ++side) {
            float& a = lowPass[side][0];
            float& b = lowPass[side][1];
            // At c = 1 the two steps leave b equal to the input, so normal speed passes unfiltered
            // apart from kFilterOffset. At c = 0 both states freeze.
            a += c * (x[side] + kFilterOffset - a - b);
            b += c * a;
            y[side] = b - dcState[side];
            // A slow average of the output is subtracted, so a record standing still on a non-zero
            // value fades to silence instead of leaving a constant level.
            dcState[side] += y[side] * dcCoefficient;
        }
        filterCoefficient = c;
        // The gain glides towards its target, so fader jumps and note ends do not click.
        currentGain += (target * level - currentGain) * gainCoefficient;
        // Added to what the buffer already holds, not written over it.
        left[n] += currentGain * y[0];
        right[n] += currentGain * y[1];
    }
}

} // namespace Ysk::Z5M
