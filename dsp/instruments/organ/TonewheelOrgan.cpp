/*
 * Plays an organ by summing looped wavetables, one for each pitch class with its partials
 * interleaved, into a ring that is then resampled to the output rate. Notes and drawbars meet in
 * updateWheelGains, whose integer gains renderWheels reads, while pitch bend changes only the
 * speed at which renderPiece reads the ring. Content is loaded and checked in setData, passed
 * through the atomic pending slot and taken by process at the start of a block. Nothing sounds
 * until prepare has made the ring and a wheel table has been taken.
 */
#include "dsp/instruments/organ/TonewheelOrgan.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr std::uint8_t kOrganRawNoteOff = 0x80;
constexpr std::uint8_t kOrganRawNoteOn = 0x90;
constexpr std::uint8_t kOrganRawController = 0xB0;
constexpr int kOrganAllSoundOff = 120;
constexpr int kOrganAllNotesOff = 123;
constexpr float kOrganSemitone = 0.057762265f; // ln 2 / 12
constexpr float kOrganBendSemitones = 2.0f;
// Each level about 3 dB above the last.
constexpr int kOrganDrawbarTable[TonewheelOrgan::kDrawbarSteps + 1] = {0, 100, 140, 200, 280, 400, 560, 790, 1120};
// The pitch of each drawbar from the key, in semitones: 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
constexpr int kOrganDrawbarSemitones[TonewheelOrgan::kDrawbars] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};

const vqParameterInfo* organTable()
{
    // Static because the table rows keep its address; both are built on the first call and last as
    // long as the program.
    static const vqParameterTypeInt drawbar("%d", nullptr, 0, TonewheelOrgan::kDrawbarSteps, 1);
    static const auto table = parameterTable<TonewheelOrgan::kNumParameters>({
        param("Drawbar1").named("16'").type(&drawbar),
        param("Drawbar2").named("5 1/3'").type(&drawbar),
        param("Drawbar3").named("8'").type(&drawbar).byDefault(1.0f),
        param("Drawbar4").named("4'").type(&drawbar),
        param("Drawbar5").named("2 2/3'").type(&drawbar),
        param("Drawbar6").named("2'").type(&drawbar),
        param("Drawbar7").named("1 3/5'").type(&drawbar),
        param("Drawbar8").named("1 1/3'").type(&drawbar),
        param("Drawbar9").named("1'").type(&drawbar),
        param("Leakage").type(Z5Effect::typePercent()),
        param("KeyClick").named("Key Click").type(Z5Effect::typeOnOff()),
        textParam("Content").hint(ParameterHint::kText),
    });
    return table.data();
}

// Copies the bytes instead of casting the pointer, so the data needs no particular alignment; the
// word is read in the machine's byte order.
std::uint32_t organWord(const void* data, int word)
{
    std::uint32_t w = 0;
    std::memcpy(&w, static_cast<const std::uint8_t*>(data) + 4 * word, sizeof w);
    return w;
}

} // namespace

bool TonewheelOrgan::readWheelTable(const void* data, std::uint32_t size, WheelTable& out)
{
    if (data == nullptr || size < 4u * kHeaderWords)
        return false;
    const std::uint64_t values = size / 2;
    WheelTable t;
    const std::uint32_t rateBits = organWord(data, kLogRateWord);
    std::memcpy(&t.logRate, &rateBits, sizeof t.logRate);
    // Bounds the exponent, so the rate made from it by exp is finite and at most kMaxRatio before
    // the sample rate is applied.
    if (!std::isfinite(t.logRate) || std::fabs(t.logRate) > std::log(kMaxRatio))
        return false;
    for (int k = 0; k < kPitchClasses; ++k) {
        t.offsets[k] = organWord(data, kOffsetWord + k);
        t.lengths[k] = organWord(data, kLengthWord + k);
        // renderWheels reads kPartials values at a time and wraps only when it reaches the length,
        // so a length that is not a whole number of frames would let it read past the end. The sum
        // is made in 64 bits because offset plus length could wrap in 32 and pass the test.
        if (t.lengths[k] == 0 || t.lengths[k] % kPartials != 0 ||
            static_cast<std::uint64_t>(t.offsets[k]) + t.lengths[k] > values)
            return false;
    }
    // Offsets count 16-bit values from the data start; items own whole, aligned allocations.
    t.values = static_cast<const std::int16_t*>(data);
    out = t;
    return true;
}

TonewheelOrgan::TonewheelOrgan(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(organTable(), kNumVisible, kNumParameters);
    if (Z5Patch* host = Z5Patch::fromParent(parent))
        cache = host->getContent();
    // Sends the stored values through setParameter so that the drawbar levels, leakage and key
    // click derived from them agree from the start.
    for (int i = 0; i < kNumVisible; ++i)
        setParameter(i, values[i]);
}

TonewheelOrgan::~TonewheelOrgan()
{
    // Each slot holds its own reference from a load in setData, so each is given back once; items
    // already accepted by queueRelease are in none of them.
    for (Z5ContentItem* item : {current, retiring, pending.exchange(nullptr)})
        if (item != nullptr)
            item->release();
}

const vqParameterInfo* TonewheelOrgan::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float TonewheelOrgan::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

void TonewheelOrgan::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    if (index < kDrawbars) {
        // The clamp keeps the step inside the nine entries of the level table, whatever the type
        // returns.
        const int step = std::clamp(descriptors[index].type->toStep(value), 0, kDrawbarSteps);
        drawbarLevels[index] = kOrganDrawbarTable[step];
        updateWheelGains();
    } else if (index == kLeakageIndex) {
        // Squaring gives finer control at the low end: a value of 0.5 yields a quarter of
        // kMaxLeakage, rounded by kLeakageRounding.
        leakage = std::clamp(static_cast<int>(static_cast<float>(kMaxLeakage) * value * value + kLeakageRounding), 0,
                             kMaxLeakage);
    } else if (index == kKeyClickIndex) {
        keyClickLevel = kKeyClickScale * value * value;
    }
}

// Rebuilds all gains from the held keys instead of adding or subtracting one key, because a sum
// cut off at kMaxKeyGain no longer tells what a released key had contributed. It has to run after
// every change of keys or drawbar levels.
void TonewheelOrgan::updateWheelGains()
{
    for (auto& pitchClass : wheelGains)
        std::fill(std::begin(pitchClass), std::end(pitchClass), 0);
    for (int i = 0; i < heldKeys.getCount(); ++i) {
        const int key = heldKeys.getNote(i);
        for (int d = 0; d < kDrawbars; ++d) {
            if (drawbarLevels[d] == 0)
                continue;
            // Key 60 on the 5 1/3' drawbar gives wheel 67, pitch class 7. Key 60 on 4' and key 72
            // on 8' both give wheel 72, so their levels add up there.
            const int wheel = key + kOrganDrawbarSemitones[d];
            // Low keys on the 16' drawbar can fall below 0, as key 5 does at -7; they are dropped,
            // since the remainder would be a negative index.
            if (wheel < 0)
                continue;
            // Wheels above or below the set fold back into its top or bottom octave.
            const int partial = std::clamp(wheel / kPitchClasses - kLowestWheelOctave, 0, kPartials - 1);
            int& gain = wheelGains[wheel % kPitchClasses][partial];
            gain = std::min(gain + drawbarLevels[d], kMaxKeyGain);
        }
    }
}

void TonewheelOrgan::clearKeys()
{
    heldKeys.clear();
    updateWheelGains();
}

bool TonewheelOrgan::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kContentIndex)
        return false;
    std::string name;
    if (data != nullptr && size > 0) {
        const char* text = static_cast<const char*>(data);
        // The text need not end in a zero byte, so the search for one stops at the given size.
        name.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    }
    if (cache == nullptr || name.empty())
        return false;
    Z5ContentItem* item = cache->load(name.c_str(), true, false);
    if (item == nullptr)
        return false;
    WheelTable checked;
    // Checked here, before the item is handed over, so a bad table is refused by the caller's
    // thread and the content now playing stays.
    if (!readWheelTable(item->data, item->size, checked)) {
        item->release();
        return false;
    }
    contentName = name;
    // The audio thread takes it at its next block; one it never took goes back from here.
    if (Z5ContentItem* superseded = pending.exchange(item, std::memory_order_acq_rel))
        superseded->release();
    return true;
}

void* TonewheelOrgan::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kContentIndex && !contentName.empty()) {
        // The size counts the closing zero, so a name of 5 characters reports 6. The pointer is
        // into contentName and holds only until the next successful setData.
        if (size != nullptr)
            *size = static_cast<std::int64_t>(contentName.size()) + 1;
        return contentName.data();
    }
    if (size != nullptr)
        *size = 0;
    return nullptr;
}

bool TonewheelOrgan::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    sampleRate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    const int size = kRingFrames + kRingGuard;
    if (ring == nullptr || ringSize != size) {
        ring = std::make_unique<float[]>(static_cast<std::size_t>(size));
        ringSize = size;
    }
    // The ring has to start at zero because renderWheels adds to what its slots hold.
    std::fill(ring.get(), ring.get() + ringSize, 0.0f);
    writePosition = readPosition = 0;
    fraction = previous = 0.0f;
    std::fill(std::begin(wheelPositions), std::end(wheelPositions), 0u);
    // Cleared before the parameters are set again, since setting a drawbar rebuilds the wheel
    // gains and so drops those of the old keys.
    heldKeys.clear();
    for (int i = 0; i < kNumVisible; ++i)
        setParameter(i, values[i]);
    // Table frames per output sample before bend: with logRate 0 and a sample rate twice
    // kTableReferenceRate this is 0.5.
    tableRate = std::exp(table.logRate) * kTableReferenceRate / sampleRate;
    return true;
}

void TonewheelOrgan::takePendingContent()
{
    // Offers again an item that the release queue turned down in an earlier block.
    if (retiring != nullptr && cache != nullptr && cache->queueRelease(retiring))
        retiring = nullptr;
    // There is one slot for a refused item, so while it is taken the new content waits in pending.
    // The plain load spares the blocks with nothing waiting an atomic exchange.
    if (pending.load(std::memory_order_relaxed) == nullptr || retiring != nullptr)
        return;
    Z5ContentItem* item = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (item == nullptr)
        return;
    WheelTable checked;
    // The result is not tested because setData read the same item successfully before putting it
    // in pending.
    readWheelTable(item->data, item->size, checked);
    table = checked;
    tableRate = std::exp(table.logRate) * kTableReferenceRate / sampleRate;
    // The new loops may be shorter, and an old position could lie beyond their end.
    std::fill(std::begin(wheelPositions), std::end(wheelPositions), 0u);
    Z5ContentItem* old = current;
    current = item;
    // The old item goes to a queue instead of being released on the audio thread; if it is not
    // accepted, it is kept for the next block.
    if (old != nullptr && (cache == nullptr || !cache->queueRelease(old)))
        retiring = old;
}

bool TonewheelOrgan::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    switch (message[0]) {
    case MidiEventCode::kNoteOn:
    case kOrganRawNoteOn:
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it; other velocities
        // have no effect on the level.
        if (message[2] > 0)
            heldKeys.noteOn(message[1]);
        else
            heldKeys.noteOff(message[1]);
        updateWheelGains();
        return true;
    // The patch's own note-off as well as the status byte.
    case MidiEventCode::kNoteOff:
    case kOrganRawNoteOff:
        heldKeys.noteOff(message[1]);
        updateWheelGains();
        return true;
    // This code carries a whole Z5MidiEvent, so the message must be that long, not just three
    // bytes.
    case MidiEventCode::kPitchBend: {
        Z5MidiEvent e;
        std::memcpy(&e, message, sizeof e);
        const float b = std::isfinite(e.word.value) ? std::clamp(e.word.value, -1.0f, 1.0f) : 0.0f;
        const float offset = std::isfinite(e.fineTranspose) ? e.fineTranspose : 0.0f;
        bendFactor = std::exp((kOrganBendSemitones * b + offset) * kOrganSemitone);
        // Downward bend slows the wheels further, in a straight line from factor 1 at b = 0 to
        // kFullDownBendRate at b = -1, on top of the two semitones. The two halves meet at b = 0
        // without a jump.
        if (b < 0.0f)
            bendFactor *= kFullDownBendRate + (1.0f - kFullDownBendRate) * (b + 1.0f);
        return true;
    }
    case MidiEventCode::kController:
    case kOrganRawController:
        // Other controllers are reported as handled too, though they change nothing.
        if (message[1] == kOrganAllSoundOff || message[1] == kOrganAllNotesOff)
            clearKeys();
        return true;
    default: return false;
    }
}

// Adds m table frames to the ring from slot from onwards, wrapping at its end, and tells whether
// any pitch class had a gain above zero. The caller must leave room for m frames, as unread slots
// would otherwise be added to.
bool TonewheelOrgan::renderWheels(int from, int m)
{
    bool sounded = false;
    for (int k = 0; k < kPitchClasses; ++k) {
        std::int64_t g[kPartials];
        bool any = false;
        for (int j = 0; j < kPartials; ++j) {
            // Leakage is added to every partial, held or not, so with leakage set all wheels sound
            // even without a key.
            g[j] = static_cast<std::int64_t>(wheelGains[k][j]) + leakage;
            any = any || g[j] != 0;
        }
        const std::uint32_t length = table.lengths[k];
        std::uint32_t position = wheelPositions[k];
        if (!any) {
            // A silent class still turns: it moves to the position the sample loop would have
            // reached, so it comes back in step with the others. The product is made in 64 bits so
            // that it cannot wrap.
            wheelPositions[k] = static_cast<std::uint32_t>(
                (static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(kPartials) * m) % length);
            continue;
        }
        sounded = true;
        const std::int16_t* wave = table.values + table.offsets[k];
        int slot = from;
        for (int i = 0; i < m; ++i) {
            const std::int16_t* frame = wave + position;
            std::int64_t sum = 0;
            for (int j = 0; j < kPartials; ++j)
                sum += g[j] * frame[j];
            ring[slot] += static_cast<float>(static_cast<double>(sum) * kWheelScale);
            if (++slot == ringSize)
                slot = 0;
            position += kPartials;
            if (position >= length)
                position = 0;
        }
        wheelPositions[k] = position;
    }
    return sounded;
}

void TonewheelOrgan::renderPiece(float* left, float* right, std::int64_t n, float ratio, bool& sounded)
{
    // Equal positions mean an empty ring, so the writer must never fill it completely.
    int available = writePosition - readPosition;
    if (available < 0)
        available += ringSize;
    // The two extra frames cover the fraction carried over from the last piece and the frame that
    // interpolation looks at but does not consume. With n = 64, ratio 1.5 and 2 frames unread, 96
    // are rendered.
    const int needed = static_cast<int>(std::floor(static_cast<float>(n) * ratio)) - available + 2;
    if (needed >= 1) {
        sounded = renderWheels(writePosition, needed) || sounded;
        writePosition = (writePosition + needed) % ringSize;
    }
    // Each output sample is the sum of two reads half a step apart, which softens the resampling.
    // At ratio 1 from fraction 0 they fall at 0.5 and 1.0, giving half of previous plus one and a
    // half times the next frame.
    const float s = ratio * 0.5f;
    for (std::int64_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int half = 0; half < 2; ++half) {
            fraction += s;
            while (fraction > 1.0f) {
                fraction -= 1.0f;
                previous = ring[readPosition];
                // Emptied once consumed, because renderWheels will add to this slot on the next
                // round.
                ring[readPosition] = 0.0f;
                if (++readPosition == ringSize)
                    readPosition = 0;
            }
            sum += previous + (ring[readPosition] - previous) * fraction;
        }
        // The same signal is added to both channels, on top of what the buffers already hold.
        left[i] += sum;
        right[i] += sum;
    }
}

void TonewheelOrgan::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Comes before the table test so that the first content can sound in the block that takes it.
    takePendingContent();
    if (table.values == nullptr || ring == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr)
        return;
    const float ratio = std::clamp(tableRate * bendFactor, 0.0f, kMaxRatio);
    // Pieces short enough that what they read of the ring fits in it.
    const std::int64_t piece = std::max<std::int64_t>(1, static_cast<std::int64_t>((ringSize - 4) / std::max(ratio, 1.0f)));
    bool sounded = false;
    // A ring of 1028 slots at ratio 2 gives pieces of 512 samples, which need 1024 + 2 frames and
    // so never fill it.
    for (std::int64_t done = 0; done < numFrames;) {
        const std::int64_t n = std::min(piece, numFrames - done);
        renderPiece(out[0] + offset + done, out[1] + offset + done, n, ratio, sounded);
        done += n;
    }
    // The silent flag is cleared only when wheels with a gain were rendered; otherwise it stays as
    // the caller set it.
    if (sounded && flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
