// The data blocks the patch exchanges with its owner and parts by id, and its idle work.
// setData with state texts and idle run on the owner's non-audio threads; the counters read
// through getData are written by the audio thread.

#include "dsp/host/Z5Patch.h"

#include "dsp/base/files/ByteOrder.h"
#include "dsp/content/Content.h"
#include "dsp/host/Z5Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr std::uint32_t kSoundDataId = fourCharCode("Z5sd");
constexpr std::uint32_t kSoundResetId = fourCharCode("Z5sr");
constexpr std::uint32_t kStateId = fourCharCode("chnk");
constexpr std::uint32_t kStateAlternativeId = fourCharCode("chna");
constexpr std::uint32_t kParametersOnlyId = fourCharCode("para");
constexpr std::uint32_t kListId = fourCharCode("Z5ls");
constexpr std::uint32_t kModulationListId = fourCharCode("Z5ms");
constexpr std::int64_t kTableHeaderBytes = 8;
constexpr std::int64_t kTableBytesPerPart = Z5Patch::kSampleOffsetValues * 4;

// The function-local static is built on first use, so the switch is ready even if another file's
// static initialiser asks for it. One switch serves the whole process, not one patch.
std::atomic<bool>& sampleOffsetsSwitch()
{
    static std::atomic<bool> enabled{false};
    return enabled;
}

// A part's list record: two pointer-sized fields, then the link to the next record.
struct ListRecord {
    // getData casts the parts' answers straight to this record, so the order and size of the
    // fields must match what the parts build.
    void* first;
    void* second;
    ListRecord* next;
};

} // namespace

// Peaks below kSilentPeak return 0 before the logarithm is taken. Above that the scale is
// logarithmic with full scale at 1: a peak of 1.0 has log 0 and gives 1.0, and smaller peaks fall
// by kLevelSlope for each unit of natural log.
float Z5Patch::levelOfPeak(float peak)
{
    return peak < kSilentPeak ? 0.0f : 1.0f + kLevelSlope * std::log(peak);
}

void Z5Patch::setSampleOffsetsEnabled(bool on)
{
    sampleOffsetsSwitch().store(on);
}

bool Z5Patch::areSampleOffsetsEnabled()
{
    return sampleOffsetsSwitch().load();
}

bool Z5Patch::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kSoundDataId || id == kSoundResetId) {
        // Offers the block to every part, even after one has accepted it, and reports true if at
        // least one did.
        bool any = false;
        Z5PartEntry* array = editedArray();
        for (int i = 0; array != nullptr && i < partCount; ++i)
            if (array[i].slot->module != nullptr && array[i].slot->module->setData(id, data, size))
                any = true;
        return any;
    }
    if (id == kStateId || id == kStateAlternativeId)
        return readState(static_cast<const char*>(data), static_cast<int>(size), false, false);
    if (id == kParametersOnlyId)
        return readState(static_cast<const char*>(data), static_cast<int>(size), true, true);
    if (id == kLfo1Data || id == kLfo2Data) {
        ModulatorParams& lfo = id == kLfo1Data ? lfo1 : lfo2;
        lfo.setData(static_cast<const std::uint8_t*>(data), data != nullptr ? size : 0);
        return true;
    }
    if (id >= kFirstTextParameter && id <= kLastTextParameter) {
        // The text ids are consecutive, so the distance from the first one is the index. Null data
        // or a size of zero or less empties the text, which getData then answers with null.
        std::vector<std::uint8_t>& text = textValues[id - kFirstTextParameter];
        if (data == nullptr || size <= 0)
            text.clear();
        else
            text.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return true;
    }
    if (id == kSampleOffsetTableId) {
        // The size test comes before the two header words are copied out, as a shorter block would
        // be read past its end.
        if (!sampleOffsets || data == nullptr || size < kTableHeaderBytes)
            return false;
        // Only a whole version-1 table with the size its part count needs replaces the old one.
        std::vector<std::uint8_t> table(static_cast<const std::uint8_t*>(data),
                                        static_cast<const std::uint8_t*>(data) + size);
        std::uint32_t version = 0;
        std::memcpy(&version, table.data(), sizeof(version));
        // An unexpected version word is taken as a sign of the other byte order: version 1 read
        // the wrong way round is 0x01000000, and swapping gives 1. The whole table is swapped as
        // 32-bit words, hence the multiple-of-4 test, and the version is read again below because
        // the swap is only a guess until it matches.
        if (version != kSampleOffsetVersion && size % 4 == 0)
            swapBytes32(reinterpret_cast<std::uint32_t*>(table.data()), static_cast<std::int64_t>(size / 4));
        std::uint32_t parts = 0;
        std::memcpy(&version, table.data(), sizeof(version));
        std::memcpy(&parts, table.data() + 4, sizeof(parts));
        if (version != kSampleOffsetVersion ||
            size != kTableHeaderBytes + kTableBytesPerPart * static_cast<std::int64_t>(parts))
            return false;
        // Releases the old buffer, so a pointer that getData gave out for the previous table is no
        // longer valid.
        sampleOffsetTable = std::move(table);
        return true;
    }
    return false;
}

// The answer is a borrowed pointer that the caller must not free. It leads into the patch, into a
// part's records or, for kRequestId, to the caller's own size variable. Size may be null for the
// other ids.
void* Z5Patch::getData(std::uint32_t id, std::int64_t* size)
{
    std::int64_t bytes = 0;
    void* answer = nullptr;
    switch (id) {
    case kPatchDataId:
        answer = this;
        bytes = sizeof(void*);
        break;
    case kListId:
    // Puts each part's chain in front of those already joined, by hanging the joined list on its
    // last record. If part 0 gives a1, a2 and part 1 gives b1, the result is b1, a1, a2. The join
    // writes into the parts' own records, so a part must end its chain with null again on each
    // call.
    case kModulationListId: {
        ListRecord* joined = nullptr;
        Z5PartEntry* array = editedArray();
        for (int i = 0; array != nullptr && i < partCount; ++i) {
            vqDSP* module = array[i].slot->module;
            if (module == nullptr)
                continue;
            std::int64_t partSize = 0;
            auto* chain = static_cast<ListRecord*>(module->getData(id, &partSize));
            if (chain == nullptr)
                continue;
            ListRecord* last = chain;
            while (last->next != nullptr)
                last = last->next;
            last->next = joined;
            joined = chain;
        }
        answer = joined;
        bytes = joined != nullptr ? static_cast<std::int64_t>(sizeof(void*)) : 0;
        break;
    }
    case kStateId: {
        int length = 0;
        answer = const_cast<char*>(writeState(&length));
        bytes = answer != nullptr ? length : 0;
        break;
    }
    case kSampleOffsetTableId:
        if (sampleOffsets && !sampleOffsetTable.empty()) {
            answer = sampleOffsetTable.data();
            bytes = static_cast<std::int64_t>(sampleOffsetTable.size());
        }
        break;
    case kMonoLevelId: {
        // The loudest of the three peaks stands for the whole patch. The peaks are cleared after
        // the read, so the mono and stereo level ids draw on the same peaks and a read of one
        // affects the next read of the other.
        const float peak = std::max({meterValue(kLeftPeak), meterValue(kRightPeak), meterValue(kCentrePeak)});
        storeMeter(0, levelOfPeak(peak));
        clearPeaks();
        answer = &meters[0];
        bytes = sizeof(float);
        break;
    }
    case kMidiEventCountId:
        answer = &midiEventCount;
        bytes = sizeof(midiEventCount);
        break;
    case kHeldNotesId:
        answer = &heldNotes;
        bytes = sizeof(heldNotes);
        break;
    case kVoiceCountsId:
        voiceCounts[0] = voiceCount;
        voiceCounts[1] = voiceLimit;
        answer = voiceCounts;
        bytes = sizeof(voiceCounts);
        break;
    case kLastControllerId:
        // The count rises with each controller handled, so a reader can tell a repeated value from
        // no new event.
        controllerReport = {lastController, lastControllerValue, controllerCount};
        answer = &controllerReport;
        bytes = 12;
        break;
    case kSoloActiveId:
        soloByte = soloActive ? 1 : 0;
        answer = &soloByte;
        bytes = 1;
        break;
    case kStereoLevelsId: {
        const float pan = readValue(kPan);
        const float centre = meterValue(kCentrePeak);
        // Pan weights the side peaks but not the centre. With pan 0.25, side peaks of 0.8 and a
        // centre of 0.5, the left takes max(0.5, 0.6) = 0.6 and the right max(0.5, 0.2) = 0.5.
        storeMeter(0, levelOfPeak(std::max(centre, (1.0f - pan) * meterValue(kLeftPeak))));
        storeMeter(1, levelOfPeak(std::max(centre, pan * meterValue(kRightPeak))));
        clearPeaks();
        answer = &meters[0];
        bytes = 2 * sizeof(float);
        break;
    }
    case kRequestId:
        if (controls.requestFlag != 0) {
            controls.requestFlag = 0;
            // Only a non-null answer matters here, so the caller's size pointer serves as one. The
            // caller must pass a size, as the flag is already cleared by now.
            answer = size;
            bytes = sizeof(void*);
        }
        break;
    case kLfo1Data:
    case kLfo2Data: {
        std::size_t shapeBytes = 0;
        const std::uint8_t* shape = (id == kLfo1Data ? lfo1 : lfo2).getData(&shapeBytes);
        answer = const_cast<std::uint8_t*>(shape);
        bytes = static_cast<std::int64_t>(shapeBytes);
        break;
    }
    default:
        if (id >= kFirstTextParameter && id <= kLastTextParameter && !textValues[id - kFirstTextParameter].empty()) {
            answer = textValues[id - kFirstTextParameter].data();
            bytes = static_cast<std::int64_t>(textValues[id - kFirstTextParameter].size());
        }
        break;
    }
    if (size != nullptr)
        *size = answer != nullptr ? bytes : 0;
    return answer;
}

void Z5Patch::idle()
{
    Z5PartEntry* retired = retiredParts.load(std::memory_order_acquire);
    // The exchange takes the array only if it is still the one just loaded. If another was retired
    // in between, it stays for the next idle pass.
    if (retired != nullptr && retiredParts.compare_exchange_strong(retired, nullptr, std::memory_order_acq_rel))
        destroyArray(retired);
    Z5PartEntry* array = editedArray();
    bool fadedOut = true;
    // The flag is lowered before the parts are visited, so a fade that ends during the loop raises
    // it again for the next pass.
    if (partFadedOut.compare_exchange_strong(fadedOut, false, std::memory_order_acq_rel)) {
        for (int i = 0; array != nullptr && i < partCount; ++i)
            array[i].slot->resetIfFadedOut();
    }
    for (int i = 0; array != nullptr && i < partCount; ++i)
        if (array[i].slot->module != nullptr)
            array[i].slot->module->idle();
    // Finishes what handleController left behind. The field holds the controller number plus one,
    // so controller 0 arrives as 1 and 0 means nothing changed.
    if (changedSource != 0) {
        const int controller = changedSource - 1;
        changedSource = 0;
        Z5Assignment* head = getSourceAssignments(SourceKind::kController, controller);
        Z5PartSlot* slot = head != nullptr ? head->getDestinationSlot() : nullptr;
        if (slot != nullptr && slot->module != nullptr) {
            const int index = head->getDestinationIndex();
            // The mute and solo indexes stand for switches of the slot, not parameters of its
            // module, so the source keeps its present name. Otherwise it takes the name of the
            // parameter that the first assignment in its list drives.
            if (index != Z5Assignment::kMuteIndex && index != Z5Assignment::kSoloIndex)
                if (const vqParameterInfo* info = slot->module->getParameterInfo(index))
                    if (info->name != nullptr)
                        sourceNames[sourceNameIndex(SourceKind::kController, controller)] = info->name;
        }
        if (observer != nullptr) {
            observer->notify(this, kAssignmentEventBase, controller, nullptr, 0, 0.0f);
            observer->notify(this, kLearnCompletedEvent, controller, nullptr, 0, 0.0f);
        }
        // A destination inside a part has an observer of its own to tell. The patch's own slot is
        // left out, since the patch's observer was told just above.
        if (slot != nullptr && slot != &ownSlot && slot->module != nullptr)
            if (vqObserver* partObserver = slot->module->getObserver())
                partObserver->notify(slot->module, kAssignmentEventBase, controller, nullptr, 0, 0.0f);
    }
    if (cache != nullptr)
        cache->idle();
    vqDSP::idle();
}

} // namespace Ysk::Z5M
