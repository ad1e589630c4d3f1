#include "engine/content/VirtualFileSystem.h"

#include "engine/content/ContentConfig.h"
#include "framework/platform/StdioFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

struct VirtualFileSystem::State {
    std::string root;
    mutable std::mutex mutex; // guards index and headerValid
    std::map<std::string, Entry> index;
    bool headerValid = false;

    bool find(const std::string& name, Entry& entry) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = index.find(name);
        if (found == index.end())
            return false;
        entry = found->second;
        return true;
    }
};

namespace {

using ContentIo::StdioFile;

void putWord(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void putHalf(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>(value >> 8));
}

bool readExact(std::FILE* file, void* buffer, std::size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

bool readWord(std::FILE* file, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!readExact(file, bytes, sizeof(bytes)))
        return false;
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

bool readHalf(std::FILE* file, std::uint16_t& value)
{
    std::uint8_t bytes[2];
    if (!readExact(file, bytes, sizeof(bytes)))
        return false;
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

std::string containerHeader()
{
    std::string header(ContentConfig::kContainerMagic, sizeof(ContentConfig::kContainerMagic));
    putWord(header, ContentConfig::kContainerFormatWord);
    putWord(header, ContentConfig::kContainerSecondWord);
    header.append(ContentConfig::kContainerReservedBytes, '\0');
    return header;
}

// Reads the records of an open container into `index`. False when the header is
// not a container header. Only ever moves forward through the file.
bool readIndex(std::FILE* file, std::map<std::string, VirtualFileSystem::Entry>& index)
{
    const long long fileSize = ContentIo::fileSize(file);
    char header[ContentConfig::kContainerHeaderSize];
    if (fileSize < 0 || !readExact(file, header, sizeof(header))
        || std::memcmp(header, ContentConfig::kContainerMagic, sizeof(ContentConfig::kContainerMagic)) != 0)
        return false;

    const auto total = static_cast<std::uint64_t>(fileSize);
    std::uint32_t key;
    while (readWord(file, key)) {
        // Pass over anything that is not a record, 12 bytes at a time.
        std::uint32_t reserved;
        std::uint32_t check;
        bool isRecord = false;
        while (readWord(file, reserved) && readWord(file, check)) {
            if ((key ^ check) == ContentConfig::kContainerCheck) {
                isRecord = true;
                break;
            }
            if (!readWord(file, key))
                break;
        }
        if (!isRecord)
            return true;

        std::uint16_t nameLength;
        if (!readHalf(file, nameLength))
            return true;
        std::string name(nameLength, '\0');
        if (!readExact(file, name.data(), name.size()))
            return true;
        VirtualFileSystem::scrambleName(name, key);
        std::uint8_t flags;
        std::uint32_t size;
        if (!readExact(file, &flags, 1) || !readWord(file, size))
            return true;
        const off_t start = ::ftello(file);
        if (start < 0 || static_cast<std::uint64_t>(start) + size > total)
            return true; // data past the end of the file: nothing further can be trusted
        if (!name.empty() && FileSystem::isContainedPath(name))
            index[name] = { flags, static_cast<std::uint64_t>(start), size };
        if (::fseeko(file, start + static_cast<off_t>(size), SEEK_SET) != 0)
            return true;
    }
    return true;
}

std::uint32_t multiplyWithCarry(std::uint32_t state, std::uint32_t multiplier)
{
    return (state & 0xFFFFu) * multiplier + (state >> 16);
}

// Undoes an entry's transform on the bytes just read.
void restoreBlock(std::uint8_t* data, std::size_t size, std::uint8_t flags,
                  const VirtualFileSystem::Permutation& inverse)
{
    if ((flags & ContentConfig::kFlagXor) != 0)
        VirtualFileSystem::xorBlock(data, size);
    else if ((flags & ContentConfig::kFlagPermute) != 0)
        VirtualFileSystem::substituteBlock(data, size, inverse);
}

class VirtualHandle : public FileSystem::Handle {
public:
    explicit VirtualHandle(std::shared_ptr<const VirtualFileSystem::State> owner) : owner(std::move(owner)) {}

    bool open(const std::string& name, int mode) override
    {
        close();
        // Entries are only read: a write mode would rewrite the whole container.
        if ((mode & (FileSystem::OpenWrite | FileSystem::OpenReadUpdate)) != 0)
            return false;
        if (!FileSystem::isContainedPath(name) || !owner->find(name, entry))
            return false;
        file = ContentIo::openRegularFile(owner->root, "rb");
        if (file == nullptr || ::fseeko(file.get(), static_cast<off_t>(entry.start), SEEK_SET) != 0) {
            file.reset();
            return false;
        }
        position = 0;
        if ((entry.flags & ContentConfig::kFlagXor) == 0 && (entry.flags & ContentConfig::kFlagPermute) != 0)
            inverse = VirtualFileSystem::invertPermutation(VirtualFileSystem::makePermutation(name, entry.size));
        return true;
    }

    void close() override
    {
        file.reset();
        entry = {};
        position = 0;
    }

    bool seek(std::int64_t offset, int whence) override
    {
        if (file == nullptr)
            return false;
        const auto size = static_cast<std::int64_t>(entry.size);
        std::int64_t target;
        switch (whence) {
        case FileSystem::kSeekStart: target = offset; break;
        case FileSystem::kSeekCurrent: target = static_cast<std::int64_t>(position) + offset; break;
        case FileSystem::kSeekEnd: target = size - offset; break;
        default: return false;
        }
        bool ok = true;
        if (target < 0) {
            target = 0;
            ok = false;
        }
        position = static_cast<std::uint64_t>(std::min(target, size));
        return ::fseeko(file.get(), static_cast<off_t>(entry.start + position), SEEK_SET) == 0 && ok;
    }

    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        if (file == nullptr || elementSize == 0 || position >= entry.size)
            return 0;
        const std::size_t wanted = std::min<std::size_t>(count, (entry.size - position) / elementSize);
        const std::size_t got = std::fread(buffer, 1, wanted * elementSize, file.get());
        restoreBlock(static_cast<std::uint8_t*>(buffer), got, entry.flags, inverse);
        position += got;
        return got / elementSize;
    }

    std::size_t write(const void*, std::size_t, std::size_t) override { return 0; }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool eof() override { return file == nullptr || position >= entry.size; }

private:
    std::shared_ptr<const VirtualFileSystem::State> owner;
    StdioFile file;
    VirtualFileSystem::Entry entry;
    std::uint64_t position = 0;
    VirtualFileSystem::Permutation inverse {};
};

std::uint32_t currentKey()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

VirtualFileSystem::VirtualFileSystem(const std::string& path) : state(std::make_shared<State>())
{
    state->root = path;
    if (StdioFile file = ContentIo::openRegularFile(path, "rb"))
        state->headerValid = readIndex(file.get(), state->index);
}

VirtualFileSystem::~VirtualFileSystem() = default;

std::unique_ptr<FileSystem::Handle> VirtualFileSystem::createHandle() const
{
    return std::make_unique<VirtualHandle>(state);
}

bool VirtualFileSystem::remove(const std::string&) { return false; }

bool VirtualFileSystem::rename(const std::string&, const std::string&) { return false; }

bool VirtualFileSystem::addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target)
{
    (void)target;
    if (path.empty() || path.size() > ContentConfig::kMaxContainerNameLength || refusesPath(path))
        return false;
    source.seek(0, kSeekEnd);
    const std::int64_t sourceSize = source.tell();
    if (sourceSize < 0 || static_cast<std::uint64_t>(sourceSize) > ContentConfig::kMaxContainerEntrySize)
        return false;
    const auto size = static_cast<std::uint32_t>(sourceSize);
    if (!source.seek(0, kSeekStart) && size > 0)
        return false;

    std::lock_guard<std::mutex> lock(state->mutex);
    // Records go only into a container with a proper header, never onto another kind of file.
    if (!state->headerValid)
        return false;
    StdioFile file = ContentIo::openRegularFile(state->root, "r+b");
    if (file == nullptr || ::fseeko(file.get(), 0, SEEK_END) != 0)
        return false;
    const off_t oldLength = ::ftello(file.get());
    if (oldLength < 0)
        return false;

    const std::uint32_t key = currentKey();
    std::string name = path;
    scrambleName(name, key);
    std::string head;
    putWord(head, key);
    putWord(head, 0);
    putWord(head, key ^ ContentConfig::kContainerCheck);
    putHalf(head, static_cast<std::uint16_t>(name.size()));
    head += name;
    head.push_back(static_cast<char>(flags));
    putWord(head, size);

    Permutation permutation {};
    const bool permuted = (flags & ContentConfig::kFlagXor) == 0 && (flags & ContentConfig::kFlagPermute) != 0;
    if (permuted)
        permutation = makePermutation(path, size);

    bool ok = std::fwrite(head.data(), 1, head.size(), file.get()) == head.size();
    std::vector<std::uint8_t> block(ContentConfig::kContainerCopyBlockSize);
    std::uint64_t remaining = size;
    while (ok && remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block.size()));
        if (source.read(block.data(), 1, want) != want) {
            ok = false; // the source ran dry before its stated size
            break;
        }
        if ((flags & ContentConfig::kFlagXor) != 0)
            xorBlock(block.data(), want);
        else if (permuted)
            substituteBlock(block.data(), want, permutation);
        ok = std::fwrite(block.data(), 1, want, file.get()) == want;
        remaining -= want;
    }
    ok = ok && std::fflush(file.get()) == 0;
    if (!ok) {
        std::fflush(file.get());
        if (::ftruncate(::fileno(file.get()), oldLength) != 0)
            state->headerValid = false; // the file can no longer be trusted for appending
        return false;
    }
    if (std::fclose(file.release()) != 0) {
        if (::truncate(state->root.c_str(), oldLength) != 0)
            state->headerValid = false;
        return false;
    }
    state->index[path] = { flags, static_cast<std::uint64_t>(oldLength) + head.size(), size };
    return true;
}

void VirtualFileSystem::enumerate(EnumerateCallback callback, const std::string& folder, int depth) const
{
    if (refusesPath(folder))
        return;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();

    std::vector<std::string> found;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto& item : state->index) {
            const std::string& name = item.first;
            if (name.size() <= prefix.size())
                continue;
            if (!prefix.empty() && (name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '/'))
                continue;
            std::string relative = prefix.empty() ? name : name.substr(prefix.size() + 1);
            if (relative.empty())
                continue;
            const int names = 1 + static_cast<int>(std::count(relative.begin(), relative.end(), '/'));
            if (depth < 0 || names - 1 <= depth)
                found.push_back(std::move(relative));
        }
    }
    for (const auto& relative : found)
        callback(relative);
}

bool VirtualFileSystem::fileExists(const std::string& path) const
{
    Entry entry;
    return !refusesPath(path) && state->find(path, entry);
}

bool VirtualFileSystem::isHidden(const std::string&) const { return false; }

bool VirtualFileSystem::createDirectories(const std::string& path) { return !refusesPath(path); }

std::string VirtualFileSystem::getRootPath() const { return state->root; }

bool VirtualFileSystem::findEntry(const std::string& name, Entry& entry) const { return state->find(name, entry); }

bool VirtualFileSystem::createEmpty()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    StdioFile file = ContentIo::openRegularFile(state->root, "w+b");
    if (file == nullptr)
        return false;
    const std::string header = containerHeader();
    const bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size()
        && std::fclose(file.release()) == 0;
    state->index.clear();
    state->headerValid = ok;
    return ok;
}

void VirtualFileSystem::scrambleName(std::string& name, std::uint32_t key)
{
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char>(static_cast<std::uint8_t>(name[i]) ^ ((key >> (8 * (i % 4))) & 0xFFu));
}

void VirtualFileSystem::xorBlock(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= ContentConfig::kContainerXorByte;
}

void VirtualFileSystem::substituteBlock(std::uint8_t* data, std::size_t size, const Permutation& table)
{
    for (std::size_t i = 0; i < size; ++i)
        data[i] = table[data[i]];
}

VirtualFileSystem::Permutation VirtualFileSystem::invertPermutation(const Permutation& table)
{
    Permutation inverse {};
    for (std::size_t k = 0; k < table.size(); ++k)
        inverse[table[k]] = static_cast<std::uint8_t>(k);
    return inverse;
}

VirtualFileSystem::Permutation VirtualFileSystem::makePermutation(const std::string& name, std::uint32_t size)
{
    Permutation table = ContentConfig::kBasePermutation;
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    std::uint32_t first = size != 0 ? size : nameLength;
    std::uint32_t second = nameLength + ContentConfig::kPermutationSeedOffset;
    for (int step = 0; step < ContentConfig::kPermutationSteps; ++step) {
        const unsigned turns
            = name.empty() ? 0u : static_cast<std::uint8_t>(name[static_cast<std::size_t>(step) % name.size()]);
        for (unsigned t = 0; t < turns; ++t) {
            first = multiplyWithCarry(first, ContentConfig::kPermutationMultiplierFirst);
            second = multiplyWithCarry(second, ContentConfig::kPermutationMultiplierSecond);
        }
        std::swap(table[second & 0xFFu], table[first & 0xFFu]);
    }
    return table;
}
