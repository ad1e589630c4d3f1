/*
 * Loads samples, sample maps, tuning tables and plain files by name and shares them through a
 * linked list of counted items. load normalises the name and looks for a listed item before
 * loadFile opens anything; new items enter through list, which tells the listener. Dropping the
 * last reference doesn't delete a listed item: idle has to be called regularly, and its sweeps
 * count the item down until unload removes it. writeState and readState store the names of samples
 * in use with their metadata, as records padded to 32-bit words.
 */
#include "dsp/content/Content.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/ByteBuffer.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/base/files/Z5PathHandler.h"
#include "dsp/content/ProToolsRegion.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleFile.h"
#include "dsp/content/SampleMapHalion.h"
#include "dsp/content/SampleMapSFZ.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/content/Z5TuningTable.h"
#include "dsp/host/Z5Log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Ysk::Z5M {
namespace {

constexpr char kSeparator = '/';
constexpr unsigned char kFirstDriveLetter = 'A';
constexpr unsigned char kLastDriveLetter = 127;
constexpr std::uint32_t kWordBytes = sizeof(std::uint32_t);

bool isAbsoluteName(const char* name)
{
    // Unsigned, so that bytes above 127 don't compare as negative.
    const auto first = static_cast<unsigned char>(name[0]);
    if (first == '/' || first == '\\')
        return true;
    // The range also takes in lower-case letters and the punctuation around them. name[1] can be
    // read because the first character isn't the terminator.
    return first >= kFirstDriveLetter && first <= kLastDriveLetter && name[1] == ':';
}

bool hasExtension(const char* name, const char* extension)
{
    const std::size_t length = std::strlen(name);
    if (length < static_cast<std::size_t>(content::kExtensionLength))
        return false;
    const char* tail = name + length - content::kExtensionLength;
    for (int i = 0; i < content::kExtensionLength; ++i) {
        // Only the name is lowered, so extension has to be given in lower case: "Kit.SFZ" matches
        // ".sfz".
        if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i])
            return false;
    }
    return true;
}

// Rounds up, so 5 bytes need 2 words. The 64-bit sum keeps sizes near the 32-bit limit from
// wrapping to 0.
std::uint64_t wordsFor(std::uint32_t bytes) { return (static_cast<std::uint64_t>(bytes) + kWordBytes - 1) / kWordBytes; }

void appendPadded(ByteBuffer& out, const void* bytes, std::uint32_t size)
{
    out.append(bytes, static_cast<int>(size));
    static constexpr std::uint8_t kZeros[kWordBytes] = {};
    // 5 bytes get 3 zeros, and 8 get none, so the next record starts on a word.
    const auto padding = static_cast<std::uint32_t>(wordsFor(size) * kWordBytes - size);
    if (padding != 0)
        out.append(kZeros, static_cast<int>(padding));
}

} // namespace

content::content(bool allowFloat)
    : pathHandler(Z5PathHandler::create())
    , allowFloatSamples(allowFloat)
{
    Z5Log(kLifetimeLogLevel, "content %p", static_cast<void*>(this));
}

content::~content()
{
    Z5Log(kLifetimeLogLevel, "~content %p", static_cast<void*>(this));
    // Queued releases are dealt with first, while the items are still there. unload then takes the
    // head each time, and the listener hears of each item before kDestroyed.
    releaseQueue.releaseAll();
    while (items != nullptr)
        unload(items, nullptr);
    notify(kDestroyed, nullptr);
    delete pathHandler;
}

void content::notify(int kind, const char* name)
{
    if (listener != nullptr)
        listener->notify(kind, name);
}

Z5ContentItem* content::find(const char* name) const
{
    for (Z5ContentItem* item = items; item != nullptr; item = item->nextItem) {
        // Compares exactly, so callers need the name in the form load gives it. An item counted
        // down to kUnloadCount is passed over, as it is due for removal.
        if (item->name != nullptr && std::strcmp(item->name, name) == 0
            && item->refCount.load(std::memory_order_acquire) > kUnloadCount)
            return item;
    }
    return nullptr;
}

Z5ContentItem* content::load(const char* name, bool addToCache, bool preview)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const std::size_t length = std::strlen(name);
    // Leaves room beyond the name, because normalisePath works inside this buffer.
    const std::size_t capacity = std::max<std::size_t>(kNameCapacity, length + 1);
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::memcpy(buffer.get(), name, length + 1);
    // Both spellings of a path then lead to the same listed item.
    std::replace(buffer.get(), buffer.get() + length, '\\', kSeparator);

    // A region description is not a path, so it branches off before path handling and the lookup.
    if (static_cast<unsigned char>(buffer[0]) == ProToolsRegion::kDescriptionMark)
        return renderProToolsRegions(buffer.get(), addToCache);

    Z5Log(LogLevel::kContent, "  content::load %s", buffer.get());
    if (isAbsoluteName(buffer.get()) && pathHandler != nullptr)
        pathHandler->normalisePath(buffer.get(), static_cast<int>(capacity));

    if (Z5ContentItem* found = find(buffer.get())) {
        std::int32_t count = found->refCount.load(std::memory_order_acquire);
        // Takes a reference: 2 becomes 3, but a count that sweeps have taken to 0 or below starts
        // again at 1. A failed exchange reloads count, and the new value is worked out afresh.
        while (!found->refCount.compare_exchange_weak(count, count <= 0 ? 1 : count + 1, std::memory_order_acq_rel)) {
        }
        Z5Log(LogLevel::kContent, "    content already loaded - will be shared");
        // An item listed by a preview has not been announced yet; the first normal load does it.
        if (found->pending && !preview) {
            found->pending = false;
            notify(kLoaded, found->name);
        }
        return found;
    }
    return loadFile(buffer.get(), addToCache, preview);
}

Z5ContentItem* content::loadFile(const char* name, bool addToCache, bool preview)
{
    std::unique_ptr<Z5File> file(pathHandler != nullptr ? pathHandler->openFile(name) : nullptr);
    if (file == nullptr) {
        Z5Log(LogLevel::kContent, "Could not open file");
        if (!preview)
            notify(kOpenFailed, name);
        return nullptr;
    }
    const std::int64_t fileSize = file->getSize();

    // The sample reader takes the length as an int, so larger files skip it.
    if (fileSize <= INT32_MAX) {
        auto* sample = new Sample(name, nullptr, 0, nullptr);
        SampleFile reader;
        // Tried whatever the extension says. A preview passes a time limit, a normal load passes
        // 0.
        const bool valid = reader.load(sample, file.get(), kWholeFileLimitMB, static_cast<int>(fileSize),
                                       allowFloatSamples, preview ? kPreviewSeconds : 0.0f);
        const bool hasError = reader.errorText()[0] != '\0';
        if (hasError)
            Z5Log(LogLevel::kContent, "%s", reader.errorText());
        if (valid) {
            file.reset();
            // A sample cut short is not listed, or a later normal load would be given the
            // shortened one.
            if (addToCache && sample->framesCut == 0)
                list(sample, preview);
            return sample;
        }
        delete sample;
        // An error text means the file was taken for audio but could not be read, so loading ends
        // here. Without one it may be a map, a table or plain data, and the code goes on.
        if (hasError) {
            file.reset();
            notify(kReadFailed, name);
            return nullptr;
        }
    }

    if (fileSize > kMaxPlainFileBytes) {
        Z5Log(LogLevel::kContent, "File is too big");
        return nullptr;
    }
    std::int64_t size = fileSize;
    // An empty file yields null here and is given up below.
    std::uint8_t* bytes = size > 0 ? Z5File::readBlock(file.get(), &size, 0) : nullptr;
    file.reset();
    if (bytes == nullptr) {
        Z5Log(LogLevel::kContent, "Could not read file");
        return nullptr;
    }
    Z5ContentItem* item = makeFromBytes(name, bytes, size);
    if (item != nullptr && addToCache)
        list(item, preview);
    return item;
}

// Takes over bytes: they go to the new item or map, or are freed when nothing can be made of them.
Z5ContentItem* content::makeFromBytes(const char* name, std::uint8_t* bytes, std::int64_t size)
{
    const bool sfz = hasExtension(name, ".sfz");
    if (sfz || hasExtension(name, ".fxp")) {
        // A map's samples are loaded while it is read; a map naming a map (itself, say) gets none.
        if (readingMap) {
            freeContentData(bytes);
            return nullptr;
        }
        readingMap = true;
        SampleMap* map = nullptr;
        bool hasZones = false;
        if (sfz) {
            auto* sfzMap = new SampleMapSFZ(name, bytes, size, this);
            hasZones = sfzMap->hasZones();
            map = sfzMap;
        } else {
            auto* programMap = new SampleMapHalion(name, bytes, size, this);
            hasZones = programMap->hasZones();
            map = programMap;
        }
        // Cleared before both returns; left set, it would turn away every later map.
        readingMap = false;
        if (hasZones)
            return map;
        delete map;
        return nullptr;
    }
    if (hasExtension(name, ".scl") || hasExtension(name, ".tun")) {
        char* text = reinterpret_cast<char*>(bytes);
        // The reader's result replaces bytes, and size is passed by address to follow it. A null
        // table ends in the check below.
        char* table = hasExtension(name, ".scl") ? Z5TuningTable::readScl(text, &size) : Z5TuningTable::readTun(text, &size);
        bytes = reinterpret_cast<std::uint8_t*>(table);
    }
    if (bytes == nullptr || size <= 0) {
        freeContentData(bytes);
        return nullptr;
    }
    return new Z5ContentItem(name, bytes, static_cast<std::uint32_t>(size), nullptr);
}

// Puts the item at the head, so find meets the newest first. A preview only marks it pending, and
// load announces it later.
void content::list(Z5ContentItem* item, bool preview)
{
    item->owner = this;
    // unload subtracts the same field, so an item's size has to stay unchanged while it is listed.
    totalBytes += item->size;
    item->nextItem = items;
    items = item;
    if (preview)
        item->pending = true;
    else
        notify(kLoaded, item->name);
}

Z5ContentItem* content::adopt(Z5ContentItem* item, bool addToCache, bool preview)
{
    if (item == nullptr)
        return nullptr;
    if (addToCache)
        list(item, preview);
    else
        item->owner = nullptr;
    return item;
}

// previous must be the item directly before this one, or null for the head; otherwise the list
// would be relinked wrongly.
void content::unload(Z5ContentItem* item, Z5ContentItem* previous)
{
    Z5Log(LogLevel::kContent, "  unload shared content: %s", item->name != nullptr ? item->name : "");
    // Comes before the delete because the name belongs to the item.
    notify(kUnloaded, item->name);
    if (previous != nullptr)
        previous->nextItem = item->nextItem;
    else
        items = item->nextItem;
    totalBytes -= item->size;
    item->nextItem = nullptr;
    item->owner = nullptr;
    delete item;
}

void content::sweep()
{
    bool metUnreferenced = false;
    Z5ContentItem* previous = nullptr;
    Z5ContentItem* item = items;
    while (item != nullptr) {
        // Fetched now, since unload may delete the item.
        Z5ContentItem* following = item->nextItem;
        std::int32_t count = item->refCount.load(std::memory_order_acquire);
        if (count <= 0) {
            metUnreferenced = true;
            // Only this thread revives an item, so nobody raises a count of 0 or less meanwhile.
            count = item->refCount.fetch_sub(1, std::memory_order_acq_rel);
            // fetch_sub returns the count before the subtraction, so an item goes in the sweep
            // that finds it already at kUnloadCount. Until then each sweep lowers it by one, and
            // load can still bring it back.
            if (count <= kUnloadCount) {
                unload(item, previous);
                // previous stays as it is, because its successor is now the following item.
                item = following;
                continue;
            }
        }
        previous = item;
        item = following;
    }
    // The counter is caught up only when no unreferenced item was met. Until then idle keeps
    // sweeping, which is what counts the items down.
    if (!metUnreferenced)
        sweptCounter = releaseCounter.load(std::memory_order_relaxed);
}

void content::idle()
{
    // Done before the counter is compared, so that the sweep works on the state after the queued
    // releases.
    releaseQueue.releaseAll();
    if (releaseCounter.load(std::memory_order_relaxed) != sweptCounter)
        sweep();
    // Tests the value before the increment, so a report is due on every call number
    // kIdleCallsPerReport + 1, and is written only if the total changed.
    if (idleTicks++ >= kIdleCallsPerReport) {
        idleTicks = 0;
        if (totalBytes != reportedBytes) {
            Z5Log(LogLevel::kContent, "  content = %lld bytes (was: %lld)", static_cast<long long>(totalBytes),
                  static_cast<long long>(reportedBytes));
            reportedBytes = totalBytes;
        }
    }
}

// names holds the old name and the new one. Each matching item is reported as unloaded under the
// old name and loaded under the new, so setName has to stand between the two notifications.
// Without a listener nothing is renamed.
bool content::rename(const char* const names[2])
{
    if (listener == nullptr || names == nullptr || names[0] == nullptr || names[1] == nullptr)
        return false;
    bool renamed = false;
    for (Z5ContentItem* item = items; item != nullptr; item = item->nextItem) {
        if (item->name == nullptr || std::strcmp(item->name, names[0]) != 0
            || item->refCount.load(std::memory_order_acquire) <= kUnloadCount)
            continue;
        notify(kUnloaded, item->name);
        item->setName(names[1]);
        notify(kLoaded, item->name);
        renamed = true;
    }
    return renamed;
}

void content::writeState(ByteBuffer& out) const
{
    for (Z5ContentItem* item = items; item != nullptr; item = item->nextItem) {
        // Only named samples that somebody still references are stored.
        if (item->isSample == 0 || item->name == nullptr || item->refCount.load(std::memory_order_acquire) < 1)
            continue;
        const auto nameBytes = static_cast<std::uint32_t>(std::strlen(item->name) + 1);
        out.appendU32(kSampleRecordId);
        // The size of a name record includes its padding: "a.wav" has 6 bytes with the terminator
        // and is written as 8.
        out.appendU32(static_cast<std::uint32_t>(wordsFor(nameBytes) * kWordBytes));
        appendPadded(out, item->name, nameBytes);
        auto* sample = static_cast<Sample*>(item);
        for (Sample::Metadata* entry = sample->metadata; entry != nullptr; entry = entry->next) {
            std::uint32_t id = 0;
            std::uint32_t size = 0;
            const void* bytes = entry->getData(&id, &size);
            // Metadata without data, such as an invalid PitchAnalysis, is left out.
            if (bytes == nullptr)
                continue;
            out.appendU32(id);
            // The unpadded size, which the metadata needs back exactly; readState rounds it up to
            // find the next record.
            out.appendU32(size);
            appendPadded(out, bytes, size);
        }
    }
    out.appendU32(kEndRecordId);
}

// Reads one sample and the metadata records after it. The cursor is left past an end record, or on
// the record that stopped the loop, so the next call can begin at the following sample.
Sample* content::readState(const std::uint32_t** cursor, const std::uint32_t* end)
{
    if (cursor == nullptr || *cursor == nullptr || end == nullptr)
        return nullptr;
    Sample* sample = nullptr;
    bool swap = false;
    bool sampleSeen = false;
    const std::uint32_t* at = *cursor;
    while (at < end) {
        const std::uint32_t id = at[0];
        if (id == kEndRecordId) {
            ++at;
            break;
        }
        if (end - at < kRecordHeaderWords)
            break;
        const std::uint32_t byteCount = at[1];
        const std::uint32_t* body = at + kRecordHeaderWords;
        // Compares word counts instead of forming a pointer first, which for a huge byteCount
        // would lie far outside the data.
        if (wordsFor(byteCount) > static_cast<std::uint64_t>(end - body))
            break;
        if (id == kSampleRecordId) {
            // A second sample record belongs to the next call.
            if (sampleSeen)
                break;
            sampleSeen = true;
            const char* name = reinterpret_cast<const char*>(body);
            // load measures the name up to its terminator, so one must lie inside the record.
            if (byteCount == 0 || std::memchr(name, '\0', byteCount) == nullptr)
                break;
            Z5ContentItem* item = load(name, true, false);
            if (item != nullptr && item->isSample != 0)
                sample = static_cast<Sample*>(item);
            else if (item != nullptr)
                item->release();
        } else if (id == kSwapRecordId) {
            // Flips the byte order for the metadata that follows in this call; a second such
            // record flips it back.
            swap = !swap;
        } else if (sample != nullptr) {
            // If the sample could not be loaded, its metadata is stepped over.
            sample->setMetadata(id, static_cast<int>(byteCount), body, swap);
        }
        at = body + static_cast<std::ptrdiff_t>(wordsFor(byteCount));
    }
    *cursor = at;
    return sample;
}

Z5ContentItem* content::renderProToolsRegions(const char* description, bool addToCache)
{
    // Each early return below has to release the region, as nothing else holds it yet.
    auto* region = new ProToolsRegion(description);
    if (region->numFrames <= 0) {
        region->release();
        return nullptr;
    }
    const char* session = pathHandler != nullptr ? pathHandler->resolveName("%Session") : nullptr;
    if (session == nullptr) {
        Z5Log(LogLevel::kError, "Render PT regions: No session path");
        region->release();
        return nullptr;
    }
    // The name becomes one file name inside the session folder.
    std::string fileName = region->getRegionName();
    // With separators replaced, "a/b" becomes "a_b" and can't name another folder.
    std::replace(fileName.begin(), fileName.end(), '/', '_');
    std::replace(fileName.begin(), fileName.end(), '\\', '_');
    if (fileName == "." || fileName == "..") {
        Z5Log(LogLevel::kError, "Render PT regions: Invalid region name %s", fileName.c_str());
        region->release();
        return nullptr;
    }
    std::string path = session;
    if (path.empty() || path.back() != kSeparator)
        path += kSeparator;
    path += fileName + ".wav";
    // Counts the terminator, which is copied into the fixed buffer too.
    if (path.size() + 1 > static_cast<std::size_t>(kRegionPathCapacity)) {
        Z5Log(LogLevel::kError, "Render PT regions: Path too long for %s", fileName.c_str());
        region->release();
        return nullptr;
    }
    char buffer[kRegionPathCapacity];
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    // The unique name is written back into buffer, so from here on buffer and not path names the
    // file. Nothing is written if no unique name was found.
    if (!makeUniqueFileName(buffer, kRegionPathCapacity) || !writeSampleAsWav(region, buffer, false, !allowFloatSamples)) {
        Z5Log(LogLevel::kError, "Render PT regions: Could not create %s", buffer);
        region->release();
        return nullptr;
    }
    if (pathHandler != nullptr)
        pathHandler->normalisePath(buffer, kRegionPathCapacity);
    // Set before listing, so that the listener gets the path of the new file and a later load of
    // that path finds this item.
    region->setName(buffer);
    if (addToCache)
        list(region, false);
    return region;
}

} // namespace Ysk::Z5M
