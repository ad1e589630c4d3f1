/*
 * Keeps a list of parts that one thread edits while the audio thread uses it, with the assignments
 * that drive their parameters and the voices sounding in the patch. An edit copies the latest part
 * array, changes the copy and leaves it pending; the audio thread takes it, makes it current and
 * retires the old one for the other side to free. Owned flags decide which array frees a slot.
 * Assignments are listed by source, and relative ones are also chained on their destination, where
 * they are summed with its base value.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/base/parameters/NormalizedValue.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/host/XmlNode.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Voice.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceUser.h"

#include "framework/platform/DebugAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ysk::Z5M {

namespace Z5PatchHelpers {

constexpr const char* kEditingRule = "parts and assignments are edited on the patch's editing thread";
constexpr const char* kPublishRule = "a part array is published only after takeEditingBase took back the pending one";
constexpr const char* kPartElement = "Z5Part";
constexpr const char* kTypeAttribute = "Type";
constexpr const char* kNameAttribute = "Name";
// A summed mute or solo value that reaches this counts as on: 0.5 is on, 0.49 is off.
constexpr float kOnThreshold = 0.5f;
constexpr std::uint32_t kPseudoParameterFlags = 2;

// This type and the two records below are function-local statics, built on first use and kept
// until the program ends, so their addresses can be handed out and held.
const vqParameterTypeOnOff& onOffType()
{
    static const vqParameterTypeOnOff type;
    return type;
}

const vqParameterInfo& muteInfo()
{
    static const vqParameterInfo info{"Mute/Bypass", "Mute/Bypass", &onOffType(), nullptr,
                                      static_cast<std::uint32_t>(Z5Assignment::kMuteIndex), 0, 0.0f,
                                      kPseudoParameterFlags};
    return info;
}

const vqParameterInfo& soloInfo()
{
    static const vqParameterInfo info{"Solo", "Solo", &onOffType(), nullptr,
                                      static_cast<std::uint32_t>(Z5Assignment::kSoloIndex), 0, 0.0f,
                                      kPseudoParameterFlags};
    return info;
}

// Allocates with new[] to match the delete[] in the slot's destructor and in setPartName. The text
// must not be null, and the extra byte copies its terminator.
char* duplicateText(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace Z5PatchHelpers

// The thread that runs this constructor is recorded as the editing thread, so a patch has to be
// built on the thread that will edit it.
Z5Patch::Z5Patch(vqDSP_Parent* parentModule, vqStreamInfo* info, content* contentCache,
                 Z5VoiceManager* voices, Z5StreamManager* streams)
    : vqDSP(parentModule, info)
    , cache(contentCache)
    , voiceManager(voices)
    , streamManager(streams)
    , editingThread(std::this_thread::get_id())
{
    Z5Log(kLifetimeLogLevel, "patch %p", static_cast<void*>(this));
    declareOwnParameters();
    sampleOffsets = areSampleOffsetsEnabled();
    std::fill(std::begin(groupLimits), std::end(groupLimits), kDefaultGroupLimit);
    std::fill(std::begin(lastMpeNote), std::end(lastMpeNote), -1);
}

Z5Patch::~Z5Patch()
{
    Z5Log(kLifetimeLogLevel, "~patch %p", static_cast<void*>(this));
    // A slot's destructor releases whatever module it holds, and this slot stands for the patch
    // itself, which is already being destroyed.
    ownSlot.module = nullptr;
    // With the count at zero, part lookups made while modules are being released find nothing
    // instead of reaching into freed arrays.
    partCount = 0;
    destroyArray(currentParts.exchange(nullptr));
    destroyArray(pendingParts.exchange(nullptr));
    destroyArray(retiredParts.exchange(nullptr));
    for (Z5Assignment*& head : sourceLists) {
        delete head;
        head = nullptr;
    }
    delete pendingLearn;
    delete[] stateText;
}

// The pointer comes back untyped, so the cast holds only if the parent answers this data id with a
// Z5Patch.
Z5Patch* Z5Patch::fromParent(vqDSP_Parent* parent)
{
    if (parent == nullptr)
        return nullptr;
    std::int64_t size = 0;
    return static_cast<Z5Patch*>(parent->getData(kPatchDataId, &size));
}

void Z5Patch::checkEditingThread() const
{
    FELU_DEBUG_ASSERT(isEditingThread(), Z5PatchHelpers::kEditingRule);
}

// ---- Part arrays ----

Z5PartEntry* Z5Patch::editedArray() const
{
    return latestParts;
}

// Starts an edit by freeing a retired array and trying to take the pending one back. On success
// the caller must destroy the array in takenBack once its slots have moved on. Otherwise takenBack
// is null and the audio thread may be using the returned array, so the callers change only its
// owned flags.
Z5PartEntry* Z5Patch::takeEditingBase(Z5PartEntry** takenBack)
{
    Z5PartEntry* retired = retiredParts.load(std::memory_order_acquire);
    if (retired != nullptr && retiredParts.compare_exchange_strong(retired, nullptr, std::memory_order_acq_rel))
        destroyArray(retired);
    Z5PartEntry* pending = pendingParts.load(std::memory_order_acquire);
    *takenBack = nullptr;
    // Both threads claim the pending array by swapping it for null, so only one can win. If
    // nothing was pending or the audio thread won, the latest array is the one it last took.
    if (pending != nullptr && pendingParts.compare_exchange_strong(pending, nullptr, std::memory_order_acq_rel))
        *takenBack = pending;
    else
        audioHeldParts = latestParts;
    return latestParts;
}

void Z5Patch::destroyArray(Z5PartEntry* array)
{
    delete[] array;
}

// The array must end with an entry whose slot is null, because the audio thread walks to that
// entry and knows no count. It also becomes the base of the next edit.
void Z5Patch::publishParts(Z5PartEntry* array)
{
    // The caller took back whatever was pending (takeEditingBase), so nothing is pending here.
    FELU_DEBUG_ASSERT(pendingParts.load(std::memory_order_acquire) == nullptr, Z5PatchHelpers::kPublishRule);
    Z5PartEntry* retired = retiredParts.load(std::memory_order_acquire);
    if (retired != nullptr && retiredParts.compare_exchange_strong(retired, nullptr, std::memory_order_acq_rel))
        destroyArray(retired);
    pendingParts.exchange(array, std::memory_order_acq_rel);
    latestParts = array;
}

void Z5Patch::keepSlotForHeldArray(Z5PartEntry& dropped)
{
    // The array taken back was never seen by the audio thread, but the one it holds may still
    // hold the dropped part: then that array's entry owns it and frees it once retired. That is
    // the array the audio thread last took, which may not be current yet (an install can be
    // between taking it and making it current); it stays held until a newer one is taken, and
    // nothing is pending now.
    for (Z5PartEntry* entry = audioHeldParts; entry != nullptr && entry->slot != nullptr; ++entry) {
        // Say the audio thread holds array A with part P, and B, which also lists P, was taken
        // back. Removing P marks it owned in A and not in B, so destroying B leaves P alive until
        // A is freed.
        if (entry->slot == dropped.slot) {
            entry->owned = true;
            dropped.owned = false;
            return;
        }
    }
}

void Z5Patch::installPendingParts()
{
    // One retired array at a time: a newer one waits until idle or the next edit frees it.
    Z5PartEntry* taken = nullptr;
    if (retiredParts.load(std::memory_order_acquire) == nullptr) {
        taken = pendingParts.load(std::memory_order_acquire);
        if (taken != nullptr && !pendingParts.compare_exchange_strong(taken, nullptr, std::memory_order_acq_rel))
            taken = nullptr;
    }
    if (taken != nullptr) {
        if (installSeam != nullptr)
            installSeam(installSeamContext);
        Z5PartEntry* old = currentParts.exchange(taken, std::memory_order_acq_rel);
        if (old != nullptr)
            retiredParts.exchange(old, std::memory_order_acq_rel);
        // A debt left from the previous array can be dropped, because every part is handed its
        // entry in the new one below.
        entriesOwed = false;
        for (Z5PartEntry* entry = taken; entry->slot != nullptr; ++entry)
            if (!handEntryToPart(*entry))
                entriesOwed = true;
        return;
    }
    if (!entriesOwed)
        return;
    // Cleared first and set again only if a part is still being reset, so once all entries are
    // delivered later calls return without walking the array.
    entriesOwed = false;
    for (Z5PartEntry* entry = currentParts.load(std::memory_order_acquire); entry != nullptr && entry->slot != nullptr;
         ++entry)
        if (entry->slot->entryOwed && !handEntryToPart(*entry))
            entriesOwed = true;
}

// Returns false only while idle is resetting the part. A slot without a module counts as done;
// otherwise it would keep entriesOwed set for good.
bool Z5Patch::handEntryToPart(Z5PartEntry& entry)
{
    Z5PartSlot* slot = entry.slot;
    if (slot->module == nullptr)
        return true;
    // Under the same hold as every other call into the part: a part that idle is resetting
    // gets its entry at a later call, before anything else reaches it.
    const Z5PartSlot::AudioCall call(*slot);
    slot->entryOwed = call.partIsBeingReset();
    if (slot->entryOwed)
        return false;
    slot->module->setData(Z5PartEntry::kDataId, &entry, kPartEntryBytes);
    return true;
}

Z5PartEntry* Z5Patch::newestSharedParts() const
{
    Z5PartEntry* pending = pendingParts.load(std::memory_order_acquire);
    return pending != nullptr ? pending : currentParts.load(std::memory_order_acquire);
}

// Makes the descendant counts nest properly in one pass, so that no part's range reaches past the
// range around it. With four parts and counts 2, 5, 0, 0, the second is cut to 1, because the
// first part's range ends at index 2.
void Z5Patch::normaliseTree(Z5PartEntry* entries, int count, bool extendMidiParts)
{
    if (entries == nullptr || count <= 0)
        return;
    struct Range {
        int start;
        int length;
        int end() const { return start + length; }
    };
    // Nesting is bounded by the entries themselves.
    std::vector<Range> ranges;
    ranges.reserve(static_cast<std::size_t>(count) + 1);
    // Starting at -1 puts the end of the outermost range on the last index. It is never popped, so
    // there is always a range to measure against.
    ranges.push_back({-1, count});
    for (int position = 0; position < count; ++position) {
        while (ranges.size() > 1 && ranges.back().end() < position)
            ranges.pop_back();
        Z5PartEntry& entry = entries[position];
        const int room = ranges.back().end() - position;
        // On request a MIDI part takes all the room left in its enclosing range, whatever count it
        // had: at index 1 of four top-level parts it gets 2.
        if (extendMidiParts && entry.slot != nullptr && entry.slot->kind == ModuleKind::kMidiPart)
            entry.descendants = room;
        else
            entry.descendants = std::clamp(entry.descendants, 0, room);
        if (entry.descendants > 0)
            ranges.push_back({position, entry.descendants});
    }
}

// ---- Part list ----

Z5PartSlot* Z5Patch::getPartSlot(int i)
{
    Z5PartEntry* array = editedArray();
    if (array == nullptr || i < 0 || i >= partCount)
        return nullptr;
    return array[i].slot;
}

const char* Z5Patch::getPartTypeName(int i)
{
    Z5PartSlot* slot = getPartSlot(i);
    return slot != nullptr ? slot->typeName : nullptr;
}

const char* Z5Patch::getPartName(int i)
{
    Z5PartSlot* slot = getPartSlot(i);
    return slot != nullptr ? slot->name : nullptr;
}

void Z5Patch::setPartName(int i, const char* name)
{
    checkEditingThread();
    Z5PartSlot* slot = getPartSlot(i);
    if (slot == nullptr || name == nullptr)
        return;
    char* old = slot->name;
    slot->name = Z5PatchHelpers::duplicateText(name);
    // The observer hears of the new name while the old text still exists, and only then is the old
    // text freed.
    if (observer != nullptr)
        observer->notify(this, kPartRenamedEvent, i, nullptr, 0, 0.0f);
    delete[] old;
}

int Z5Patch::getPartDescendants(int i)
{
    Z5PartEntry* array = editedArray();
    if (array == nullptr || i < 0 || i >= partCount)
        return 0;
    return array[i].descendants;
}

void Z5Patch::setPartDescendants(int i, int n)
{
    checkEditingThread();
    Z5PartEntry* array = editedArray();
    // The last descendant must be a listed part: with four parts, part 1 accepts at most 2.
    if (array == nullptr || i < 0 || n < 0 || i + n >= partCount)
        return;
    array[i].descendants = n;
}

vqDSP* Z5Patch::getPartModule(int i)
{
    Z5PartSlot* slot = getPartSlot(i);
    return slot != nullptr ? slot->module : nullptr;
}

int Z5Patch::findPart(vqDSP* module)
{
    Z5PartEntry* array = editedArray();
    if (array == nullptr || module == nullptr)
        return -1;
    for (int i = 0; i < partCount; ++i)
        if (array[i].slot->module == module)
            return i;
    return -1;
}

vqDSP* Z5Patch::findPartByName(const char* name)
{
    Z5PartEntry* array = editedArray();
    if (array == nullptr || name == nullptr)
        return nullptr;
    for (int i = 0; i < partCount; ++i)
        if (array[i].slot->name != nullptr && std::strcmp(array[i].slot->name, name) == 0)
            return array[i].slot->module;
    return nullptr;
}

float Z5Patch::getPartParameter(int i, int index)
{
    Z5PartSlot* slot = getPartSlot(i);
    if (slot == nullptr || slot->module == nullptr)
        return 0.0f;
    // A visible parameter at this index comes first; mute and solo answer only past the visible
    // count. Their stored base value is returned, without what assignments add.
    if (index >= slot->parameterCount && index == Z5Assignment::kSoloIndex)
        return slot->parameterEntries[slot->parameterCount + 1].value;
    if (index >= slot->parameterCount && index == Z5Assignment::kMuteIndex)
        return slot->parameterEntries[slot->parameterCount].value;
    return slot->module->getParameter(index);
}

void Z5Patch::setPartParameter(int i, int index, float value)
{
    if (Z5PartSlot* slot = getPartSlot(i))
        setSlotParameter(slot, index, value);
}

// Stores the base value in the entry and passes on the sum of it and its relative assignments.
// With a base of 0.25 and an assignment adding 0.5, the module gets 0.75 while the entry keeps
// 0.25, so the base survives when the assignment goes.
void Z5Patch::setSlotParameter(Z5PartSlot* slot, int index, float value)
{
    if (slot == nullptr || slot->module == nullptr || slot->parameterEntries == nullptr)
        return;
    const int count = slot->parameterCount;
    if (slot == &ownSlot) {
        if (index >= 0 && index < kParameterCount)
            setParameter(index, value);
        return;
    }
    // Part values are normalised: held to 0..1, and a NaN leaves the previous value.
    float normalized = 0.0f;
    if (!toNormalizedValue(value, normalized))
        return;
    int entryIndex = -1;
    if (index >= 0 && index < count)
        entryIndex = index;
    else if (index == Z5Assignment::kMuteIndex)
        entryIndex = count;
    else if (index == Z5Assignment::kSoloIndex)
        entryIndex = count + 1;
    // Entries cover only getNumParameters(0), the visible ones. An index from there up to
    // getNumParameters(1) goes straight to the module and takes no share from relative
    // assignments.
    if (entryIndex < 0) {
        // A hidden parameter has no entry; an index beyond the module's list names nothing.
        if (index >= count && index < slot->module->getNumParameters(1))
            slot->module->setParameter(index, normalized);
        return;
    }
    Z5ParameterEntry& entry = slot->parameterEntries[entryIndex];
    entry.value = normalized;
    float sum = normalized;
    for (Z5Assignment* a = entry.firstAssignment; a != nullptr; a = a->getNextToDestination())
        sum += a->bipolarOutput();
    if (entryIndex < count) {
        // The base lies within 0..1 but the sum need not: 0.75 plus 0.5 reaches the module as 1.
        float held = 0.0f;
        if (toNormalizedValue(sum, held))
            slot->module->setParameter(index, held);
        return;
    }
    if (entryIndex == count) {
        slot->mute = sum >= Z5PatchHelpers::kOnThreshold;
        slot->module->reset(slot->mute);
    } else {
        slot->solo = sum >= Z5PatchHelpers::kOnThreshold;
    }
    // Mute and solo are not the module's own parameters, so its observer is told from here. It
    // receives the sum as it stands, not held to 0..1.
    if (vqObserver* moduleObserver = slot->module->getObserver())
        moduleObserver->notify(slot->module, ObserverEvent::kParameterChanged, index, nullptr, 0, sum);
}

const vqParameterInfo* Z5Patch::getPartParameterInfo(int i, int index)
{
    using namespace Z5PatchHelpers;
    Z5PartSlot* slot = getPartSlot(i);
    if (slot == nullptr || slot->module == nullptr)
        return nullptr;
    if (index >= slot->parameterCount && index == Z5Assignment::kMuteIndex)
        return &muteInfo();
    if (index >= slot->parameterCount && index == Z5Assignment::kSoloIndex)
        return &soloInfo();
    return slot->module->getParameterInfo(index);
}

// A child that is a listed part goes through its entry, which keeps base value and assignments in
// step; another module is set directly.
void Z5Patch::setChildParameter(vqDSP* child, int index, float value)
{
    if (child == nullptr)
        return;
    const int part = findPart(child);
    if (part >= 0)
        setSlotParameter(getPartSlot(part), index, value);
    else
        child->setParameter(index, value);
}

// Builds a part that is not yet in any array. On success the caller owns the slot and the
// document, and name points into the document, so it must be used before the document is deleted.
// On failure all three are null and nothing is left to free.
Z5PartSlot* Z5Patch::createPartSlot(const char* text, int size, const char** name, XmlNode** document)
{
    using namespace Z5PatchHelpers;
    *name = nullptr;
    *document = nullptr;
    if (text == nullptr)
        return nullptr;
    XmlNode* root = parseXml(text, size);
    if (root == nullptr || !root->nameIs(kPartElement)) {
        delete root;
        return nullptr;
    }
    const char* type = nullptr;
    // The scan ends at the first child that is not an attribute, and the first Type and the first
    // Name win.
    for (XmlNode* child = root->getFirstChild(); child != nullptr && child->isAttributeNode();
         child = child->getNext()) {
        if (type == nullptr && child->nameIs(kTypeAttribute))
            type = child->getValue();
        else if (*name == nullptr && child->nameIs(kNameAttribute))
            *name = child->getValue();
        if (type != nullptr && *name != nullptr)
            break;
    }
    if (type == nullptr) {
        delete root;
        *name = nullptr;
        return nullptr;
    }
    auto* slot = new Z5PartSlot();
    Z5ModuleFactory::shared().create(slot, type, this, streamInfo);
    if (slot->module == nullptr) {
        delete slot;
        delete root;
        *name = nullptr;
        return nullptr;
    }
    slot->buildParameters();
    slot->module->setData(kControlsDataId, &controls, sizeof(Z5PatchControls));
    *document = root;
    return slot;
}

// The part is read and prepared before the base is taken, so the audio thread can meet it only
// when complete. An index equal to partCount appends; a bad index or unusable text leaves the list
// as it was.
bool Z5Patch::insertPart(int index, const char* text, int size, bool keepAssignmentsActive)
{
    checkEditingThread();
    if (index < 0 || index > partCount)
        return false;
    const char* name = nullptr;
    XmlNode* document = nullptr;
    Z5PartSlot* slot = createPartSlot(text, size, &name, &document);
    if (slot == nullptr)
        return false;
    readPartElements(document, slot, keepAssignmentsActive, true);
    slot->module->prepare(streamInfo);

    Z5PartEntry* pendingBase = nullptr;
    Z5PartEntry* base = takeEditingBase(&pendingBase);

    // One extra place is for the new part, the other for the null slot that ends the array.
    auto* array = new Z5PartEntry[static_cast<std::size_t>(partCount) + 2];
    for (int i = 0; i < index; ++i) {
        array[i] = base[i];
        // A part at 0 with 2 descendants grows to 3 for an insertion at 2, but an insertion at 3
        // falls just after its range and stays outside.
        if (i + base[i].descendants >= index)
            ++array[i].descendants;
    }
    array[index].slot = slot;
    array[index].descendants = 0;
    for (int i = index; i < partCount; ++i)
        array[i + 1] = base[i];
    normaliseTree(array, partCount + 1);
    // Entry assignment does not copy the owned flag, so the new array owns its slots from
    // construction. The base has to give them up or they would be freed twice.
    for (int i = 0; base != nullptr && i < partCount; ++i)
        base[i].owned = false;
    ++partCount;
    publishParts(array);
    // This has to follow publishing, because setPartName finds the slot by its index in the latest
    // array.
    if (name != nullptr)
        setPartName(index, name);
    delete document;
    if (pendingBase != nullptr)
        destroyArray(pendingBase);
    if (sampleOffsets)
        buildSampleOffsetTable();
    return true;
}

bool Z5Patch::replacePart(int index, const char* text, int size, bool keepAssignmentsActive)
{
    checkEditingThread();
    if (index < 0 || index >= partCount)
        return false;
    const char* name = nullptr;
    XmlNode* document = nullptr;
    Z5PartSlot* slot = createPartSlot(text, size, &name, &document);
    if (slot == nullptr)
        return false;
    // Only a certain replacement takes the old part's assignments away.
    removePartAssignments(index);
    readPartElements(document, slot, keepAssignmentsActive, true);
    slot->module->prepare(streamInfo);

    Z5PartEntry* pendingBase = nullptr;
    Z5PartEntry* base = takeEditingBase(&pendingBase);

    auto* array = new Z5PartEntry[static_cast<std::size_t>(partCount) + 1];
    for (int i = 0; i < partCount; ++i)
        array[i] = base[i];
    // Only the slot changes. The descendant count copied from the old part stays, so the parts
    // grouped below it now belong to the new one.
    array[index].slot = slot;
    // The base keeps the dropped slot alone, so the old part is freed with that array while the
    // others live on in the new one.
    for (int i = 0; i < partCount; ++i)
        base[i].owned = i == index;
    if (pendingBase != nullptr)
        keepSlotForHeldArray(base[index]);
    publishParts(array);
    if (name != nullptr)
        setPartName(index, name);
    delete document;
    if (pendingBase != nullptr)
        destroyArray(pendingBase);
    return true;
}

// Takes out one part and not its descendants, which move up one place and stay in the range around
// it.
bool Z5Patch::removePart(int index)
{
    checkEditingThread();
    if (index < 0 || index >= partCount)
        return false;
    removePartAssignments(index);
    Z5PartEntry* pendingBase = nullptr;
    Z5PartEntry* base = takeEditingBase(&pendingBase);

    auto* array = new Z5PartEntry[static_cast<std::size_t>(partCount)];
    for (int i = 0; i < index; ++i) {
        array[i] = base[i];
        // A part at 0 with 3 descendants drops to 2 when part 3 goes, and is unchanged when part 4
        // goes.
        if (i + base[i].descendants >= index)
            --array[i].descendants;
    }
    for (int i = index + 1; i < partCount; ++i)
        array[i - 1] = base[i];
    normaliseTree(array, partCount - 1);
    for (int i = 0; i < partCount; ++i)
        base[i].owned = i == index;
    if (pendingBase != nullptr)
        keepSlotForHeldArray(base[index]);
    --partCount;
    publishParts(array);
    if (pendingBase != nullptr)
        destroyArray(pendingBase);
    return true;
}

// ---- Assignments ----

int Z5Patch::sourceListIndex(int kind, int source) const
{
    if (kind < 0 || kind >= SourceKind::kCount || source < 0 || source >= kSourceCounts[kind])
        return -1;
    // The lists of all kinds lie in one row. If kinds 0 and 1 had 4 and 8 sources, source 3 of
    // kind 2 would be list 15.
    int first = 0;
    for (int k = 0; k < kind; ++k)
        first += kSourceCounts[k];
    return first + source;
}

Z5Assignment* Z5Patch::getSourceAssignments(int kind, int source)
{
    const int list = sourceListIndex(kind, source);
    return list >= 0 ? sourceLists[list] : nullptr;
}

// Null means that no relative assignment can be chained there, as for a hidden parameter, or for
// mute and solo on the patch's own slot.
Z5Assignment** Z5Patch::destinationChain(Z5PartSlot* slot, int index) const
{
    if (slot == nullptr || slot->parameterEntries == nullptr)
        return nullptr;
    if (index >= 0 && index < slot->parameterCount)
        return &slot->parameterEntries[index].firstAssignment;
    if (slot == &ownSlot)
        return nullptr;
    if (index == Z5Assignment::kMuteIndex)
        return &slot->parameterEntries[slot->parameterCount].firstAssignment;
    if (index == Z5Assignment::kSoloIndex)
        return &slot->parameterEntries[slot->parameterCount + 1].firstAssignment;
    return nullptr;
}

void Z5Patch::linkToDestination(Z5Assignment* assignment)
{
    Z5Assignment** chain = destinationChain(assignment->getDestinationSlot(), assignment->getDestinationIndex());
    if (chain == nullptr)
        return;
    assignment->setNextToDestination(*chain);
    *chain = assignment;
}

// Walks the links and not the nodes, so the head needs no case of its own. An assignment that is
// not in the chain is left alone.
void Z5Patch::unlinkFromDestination(Z5Assignment* assignment)
{
    Z5Assignment** chain = destinationChain(assignment->getDestinationSlot(), assignment->getDestinationIndex());
    if (chain == nullptr)
        return;
    for (Z5Assignment** link = chain; *link != nullptr; link = &(*link)->nextToDestinationRef()) {
        if (*link == assignment) {
            *link = assignment->getNextToDestination();
            assignment->setNextToDestination(nullptr);
            return;
        }
    }
}

// Sends the stored base value through setSlotParameter again, so that a change in the
// destination's chain is heard at once.
void Z5Patch::reapplyDestination(Z5PartSlot* slot, int index)
{
    if (slot == &ownSlot) {
        if (index >= 0 && index < ownSlot.parameterCount)
            setSlotParameter(&ownSlot, index, ownSlot.parameterEntries[index].value);
        return;
    }
    Z5Assignment** chain = destinationChain(slot, index);
    if (chain == nullptr)
        return;
    // The chain pointer is the address of the entry's firstAssignment, so stepping back by that
    // member's offset gives the entry.
    const auto* entry = reinterpret_cast<Z5ParameterEntry*>(reinterpret_cast<char*>(chain) -
                                                            offsetof(Z5ParameterEntry, firstAssignment));
    setSlotParameter(slot, index, entry->value);
}

void Z5Patch::notifyAssignment(int kind, Z5PartSlot* slot, int index, bool added)
{
    const std::uint8_t data = added ? 1 : 0;
    const int event = kAssignmentEventBase + kind;
    if (slot != nullptr && slot != &ownSlot && slot->module != nullptr)
        if (vqObserver* partObserver = slot->module->getObserver())
            partObserver->notify(slot->module, event, index, &data, 1, 0.0f);
    if (observer != nullptr)
        observer->notify(this, event, index, &data, 1, 0.0f);
}

// Part -1 aims at the patch's own parameters. The new assignment is checked before the replaced
// one is removed, so a refusal leaves the old one working.
void Z5Patch::addAssignment(int kind, int source, int part, int index, int mode, Z5Assignment* replaced, float min,
                            float max)
{
    checkEditingThread();
    const int list = sourceListIndex(kind, source);
    if (list < 0 || part < -1 || part >= partCount)
        return;
    Z5PartSlot* slot = part < 0 ? &ownSlot : getPartSlot(part);
    if (slot == nullptr || slot->module == nullptr)
        return;
    const bool pseudo = index == Z5Assignment::kMuteIndex || index == Z5Assignment::kSoloIndex;
    auto* assignment = new Z5Assignment();
    assignment->setDestinationSlot(slot);
    assignment->setDestinationIndex(index);
    assignment->setMode(static_cast<std::uint32_t>(mode));
    assignment->setMin(min);
    assignment->setMax(max);
    if (!admitAssignment(assignment)) {
        delete assignment;
        return;
    }

    // A replacement takes over the old range and active state, overriding the min and max passed
    // in, but not the old mode.
    if (replaced != nullptr) {
        assignment->setMin(replaced->getMin());
        assignment->setMax(replaced->getMax());
        assignment->setActive(replaced->isActive());
        removeAssignment(kind, source, replaced);
    } else {
        int steps = 0;
        if (kind == SourceKind::kDrumPad || pseudo) {
            steps = 1;
        } else if (const vqParameterInfo* info = slot->module->getParameterInfo(index)) {
            steps = info->type != nullptr ? info->type->getNumSteps() : 0;
        }
        // Unless the destination has exactly one step, both ends of the range become the present
        // value, so 0.7 gives min 0.7 and max 0.7. A destination without a type counts as zero
        // steps and lands here too.
        if (kind == SourceKind::kKeyswitch && steps != 1) {
            const float current = slot->module->getParameter(index);
            assignment->setMin(current);
            assignment->setMax(current);
            assignment->setMode(AssignmentMode::kTrigger);
        } else if (kind == SourceKind::kKeyswitch) {
            assignment->setMin(0.0f);
            assignment->setMax(1.0f);
            assignment->setMode(AssignmentMode::kCurrent);
        }
    }
    const int named = sourceNameIndex(kind, source);
    // This has to run before the assignment is listed, since an empty list is what marks a first
    // assignment, and only that one names an unnamed source.
    if ((kind == SourceKind::kController || kind == SourceKind::kSmartKnob) && sourceLists[list] == nullptr &&
        named >= 0 && sourceNames[named].empty()) {
        const char* taken = nullptr;
        if (pseudo)
            taken = slot->name;
        else if (const vqParameterInfo* info = slot->module->getParameterInfo(index))
            taken = info->name;
        if (taken != nullptr)
            sourceNames[named] = taken;
    }
    if (sourceLists[list] == nullptr)
        sourceLists[list] = assignment;
    else
        sourceLists[list]->append(assignment);
    // The mode is read back from the assignment because admission or the keyswitch rules above may
    // have changed it.
    if (assignment->getMode() == AssignmentMode::kRelative) {
        linkToDestination(assignment);
        reapplyDestination(slot, index);
    }
    notifyAssignment(kind, slot, index, true);
}

bool Z5Patch::admitAssignment(Z5Assignment* assignment)
{
    Z5PartSlot* slot = assignment->getDestinationSlot();
    const int index = assignment->getDestinationIndex();
    if (slot == nullptr || slot->module == nullptr)
        return false;
    const bool pseudo = index == Z5Assignment::kMuteIndex || index == Z5Assignment::kSoloIndex;
    // Mute and solo exist for parts and not for the patch itself. Other indices may reach hidden
    // parameters, which getNumParameters(1) includes.
    if (pseudo ? slot == &ownSlot : (index < 0 || index >= slot->module->getNumParameters(1)))
        return false;
    if (assignment->getMode() == AssignmentMode::kRelative && destinationChain(slot, index) == nullptr) {
        Z5Log(0, "Relative assignment to internal parameter %d made direct", index);
        assignment->setMode(AssignmentMode::kDirect);
    }
    return true;
}

void Z5Patch::removeAssignment(int kind, int source, Z5Assignment* assignment)
{
    checkEditingThread();
    dropAssignment(kind, source, assignment);
}

void Z5Patch::dropAssignment(int kind, int source, Z5Assignment* assignment)
{
    const int list = sourceListIndex(kind, source);
    if (list < 0 || assignment == nullptr)
        return;
    Z5Assignment* previous = nullptr;
    Z5Assignment* cursor = sourceLists[list];
    while (cursor != nullptr && cursor != assignment) {
        previous = cursor;
        cursor = cursor->getNextFromSource();
    }
    if (cursor == nullptr)
        return;
    if (previous == nullptr)
        sourceLists[list] = assignment->getNextFromSource();
    else
        previous->setNextFromSource(assignment->getNextFromSource());
    assignment->setNextFromSource(nullptr);
    // Copied out now because the notification is sent after the assignment has been deleted.
    Z5PartSlot* slot = assignment->getDestinationSlot();
    const int index = assignment->getDestinationIndex();
    // Unlinking comes first, so that the value applied again no longer contains this assignment's
    // share.
    if (assignment->getMode() == AssignmentMode::kRelative) {
        unlinkFromDestination(assignment);
        reapplyDestination(slot, index);
    }
    delete assignment;
    // Clearing the name with the last assignment lets addAssignment name a controller or smart
    // knob afresh. Keyswitches keep theirs.
    const int named = sourceNameIndex(kind, source);
    if (sourceLists[list] == nullptr && named >= 0 && kind != SourceKind::kKeyswitch)
        sourceNames[named].clear();
    if (sourceLists[list] == nullptr && kind == SourceKind::kKeyswitch)
        clearUnusedKeyswitch();
    notifyAssignment(kind, slot, index, false);
}

// Sets the current keyswitch back to zero once it has neither a name nor an assignment; either one
// keeps it chosen.
void Z5Patch::clearUnusedKeyswitch()
{
    const int current = stepOf(kCurrentKeyswitch);
    if (current < 0 || current >= kSourceCounts[SourceKind::kKeyswitch])
        return;
    const int named = sourceNameIndex(SourceKind::kKeyswitch, current);
    if (sourceNames[named].empty() && sourceLists[sourceListIndex(SourceKind::kKeyswitch, current)] == nullptr)
        setParameter(kCurrentKeyswitch, 0.0f);
}

// Must run before the part's slot goes, because assignments point to it. No value is applied
// again, as both callers are dropping the part.
void Z5Patch::removePartAssignments(int index)
{
    checkEditingThread();
    Z5PartSlot* slot = getPartSlot(index);
    if (slot == nullptr)
        return;
    forgetDisplayedModule(slot->module);
    for (Z5Assignment*& head : sourceLists) {
        Z5Assignment** link = &head;
        while (*link != nullptr) {
            Z5Assignment* assignment = *link;
            if (assignment->getDestinationSlot() != nullptr &&
                assignment->getDestinationSlot()->module == slot->module) {
                *link = assignment->getNextFromSource();
                assignment->setNextFromSource(nullptr);
                assignment->setNextToDestination(nullptr);
                delete assignment;
            } else {
                link = &assignment->nextFromSourceRef();
            }
        }
    }
    // The loop above freed assignments without walking these chains, so every head, mute and solo
    // included, has to be cleared or it would dangle.
    for (int i = 0; i < slot->parameterCount + Z5PartSlot::kPseudoParameters; ++i)
        slot->parameterEntries[i].firstAssignment = nullptr;
}

// ---- Voices ----

void Z5Patch::setGroupLimit(int group, int limit)
{
    // Groups count from 1, so group 1 uses place 0; other numbers outside the range are ignored.
    if (group >= 1 && group <= kExclusiveGroups)
        groupLimits[group - 1] = limit;
}

int Z5Patch::getGroupLimit(int group) const
{
    return group >= 1 && group <= kExclusiveGroups ? groupLimits[group - 1] : 0;
}

int Z5Patch::registerVoice(Z5Voice* voice, int group)
{
    if (voice == nullptr)
        return static_cast<int>(priority);
    if (group >= 1 && group <= kExclusiveGroups) {
        // One place is left for the new voice. The chain runs newest first, so a limit of 3 keeps
        // the two latest and a limit of 1 keeps none. Voices at or above kNewVoiceLevel are
        // neither counted nor removed.
        const int survivors = groupLimits[group - 1] - 1;
        int kept = 0;
        for (Z5Voice* other = voiceChain; other != nullptr;) {
            // Read before the removal, which may clear this voice's link.
            Z5Voice* following = other->nextOfPatch;
            if (other->group == group && other->level < Z5Voice::kNewVoiceLevel) {
                if (kept < survivors)
                    ++kept;
                else if (other->owner != nullptr)
                    other->owner->removeVoice(other, nullptr);
                else
                    unregisterVoice(other);
            }
            other = following;
        }
    }
    voice->group = group;
    // Tested before the new voice is counted. At a limit of 8 with 8 voices, the count rises to 9
    // and returns to 8 when the quietest is unregistered. Zero means no limit.
    const bool full = voiceLimit != 0 && voiceCount >= voiceLimit;
    ++voiceCount;
    if (full) {
        if (Z5Voice* quietest = Z5VoiceManager::findQuietestVoice(voiceChain, true)) {
            if (quietest->owner != nullptr)
                quietest->owner->removeVoice(quietest, nullptr);
            else
                unregisterVoice(quietest);
        }
    }
    // The voice joins only now, so it could not be chosen above as the quietest.
    voice->nextOfPatch = voiceChain;
    voiceChain = voice;
    return static_cast<int>(priority);
}

// The count falls only if the voice is found in the chain, so a second call for it changes
// nothing.
void Z5Patch::unregisterVoice(Z5Voice* voice)
{
    if (voice == nullptr)
        return;
    for (Z5Voice** link = &voiceChain; *link != nullptr; link = &(*link)->nextOfPatch) {
        if (*link == voice) {
            *link = voice->nextOfPatch;
            voice->nextOfPatch = nullptr;
            --voiceCount;
            return;
        }
    }
}

// ---- Audio thread ----

void Z5Patch::tempoChanged(std::uint32_t changes, double positionJump)
{
    // Done first, so that the tempo reaches the parts of the array just installed and an owed
    // entry arrives before it.
    installPendingParts();
    Z5PartEntry* array = currentParts.load(std::memory_order_acquire);
    // A part that idle is resetting misses the call; its reset reads the stream record afresh.
    for (Z5PartEntry* entry = array; entry != nullptr && entry->slot != nullptr; ++entry) {
        if (entry->slot->module == nullptr)
            continue;
        const Z5PartSlot::AudioCall call(*entry->slot);
        if (!call.partIsBeingReset())
            entry->slot->module->tempoChanged(changes, positionJump);
    }
    lfo1.tempoChanged(static_cast<int>(changes));
    lfo2.tempoChanged(static_cast<int>(changes));
}

}  // namespace Ysk::Z5M
