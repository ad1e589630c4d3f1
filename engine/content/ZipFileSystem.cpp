/*
 * Reads entries out of a zip archive or builds a new one, the mode being fixed at construction.
 * For reading, createHandle gives a handle whose open() finds the entry and unpacks it whole into
 * memory, so later seeks and reads use the handle's own bytes and need no lock. For writing,
 * addFile queues copies of the content in the zip library, and nothing reaches the disk until
 * finish() or the destructor closes the archive. The file system and its handles share one
 * Archive, and its non-recursive mutex must be held around zip library calls.
 */
#include "engine/content/ZipFileSystem.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

struct ZipFileSystem::Archive {
    std::mutex mutex; // the zip library's archive state is not thread-safe
    zip_t* zip = nullptr;
    // Set once by the constructor and kept even after finish(), which is why it can be tested
    // without the mutex and why a finished archive does not become readable through the same
    // object.
    bool writing = false;
    std::string root;

    ~Archive() { close(); }

    // Once zip is null a further call does nothing and returns true, so the destructors can follow
    // finish() without closing twice.
    bool close()
    {
        if (zip == nullptr)
            return true;
        bool ok = true;
        if (writing && zip_close(zip) != 0) {
            ok = false;
            // A failed zip_close leaves the archive allocated, so it still has to be discarded or
            // it would leak.
            zip_discard(zip);
        } else if (!writing) {
            zip_discard(zip); // nothing was changed
        }
        zip = nullptr;
        return ok;
    }

    // Index of a file entry: the exact name, else one that differs only in letter case; -1 when none.
    // Call with the mutex held.
    zip_int64_t locateFile(const std::string& path) const
    {
        if (zip == nullptr || writing || path.empty())
            return -1;
        // An exact match first, so names that differ only in case stay apart.
        zip_int64_t index = zip_name_locate(zip, path.c_str(), 0);
        if (index < 0)
            index = zip_name_locate(zip, path.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return -1;
        // A path such as "kits/" can match a folder entry, which has no content to open, so names
        // ending in a slash count as not found.
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(index), 0);
        if (name == nullptr || name[0] == '\0' || name[std::strlen(name) - 1] == '/')
            return -1;
        return index;
    }
};

namespace {

bool isFolderEntry(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length == 0 || name[length - 1] == '/';
}

int countNames(const std::string& relative)
{
    return 1 + static_cast<int>(std::count(relative.begin(), relative.end(), '/'));
}

// Holds a shared reference to the archive, so it can still open entries after the ZipFileSystem
// itself is gone. The handle's own position and data have no lock.
class ZipHandle : public FileSystem::Handle {
public:
    explicit ZipHandle(std::shared_ptr<ZipFileSystem::Archive> archive) : archive(std::move(archive)) {}

    bool open(const std::string& path, int mode) override
    {
        (void)mode; // entries are only read
        // Dropping the old content first means a failed open leaves an empty handle at its end,
        // never the previous entry.
        close();
        if (!FileSystem::isContainedPath(path))
            return false;
        std::lock_guard<std::mutex> lock(archive->mutex);
        const zip_int64_t index = archive->locateFile(path);
        if (index < 0)
            return false;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size must be known and within the limit before the buffer is allocated, since it
        // decides how much memory is taken.
        if (zip_stat_index(archive->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0
            || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > FileSystem::limits().zipEntrySize)
            return false;
        zip_file_t* file = zip_fopen_index(archive->zip, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr)
            return false;
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        std::size_t filled = 0;
        // zip_fread may deliver less than asked, so it is repeated until the buffer is full. An
        // early end or an error leaves filled short, and the open then fails.
        while (filled < bytes.size()) {
            const zip_int64_t got = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        zip_fclose(file);
        if (filled != bytes.size())
            return false;
        data = std::move(bytes);
        position = 0;
        return true;
    }

    void close() override
    {
        data.clear();
        data.shrink_to_fit();
        position = 0;
    }

    // An end-relative offset counts backwards, unlike fseek: with 100 bytes, an offset of 10 from
    // the end gives position 90. A target at or past the end is clamped to the size but returns
    // false, a negative one goes to 0 and returns false, and an unknown whence leaves the position
    // alone.
    bool seek(std::int64_t offset, int whence) override
    {
        const auto size = static_cast<std::int64_t>(data.size());
        std::int64_t target;
        switch (whence) {
        case FileSystem::kSeekStart: target = offset; break;
        case FileSystem::kSeekCurrent: target = static_cast<std::int64_t>(position) + offset; break;
        case FileSystem::kSeekEnd: target = size - offset; break;
        default: return false;
        }
        if (target < 0) {
            position = 0;
            return false;
        }
        position = static_cast<std::uint64_t>(std::min(target, size));
        return target < size;
    }

    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        if (elementSize == 0 || position >= data.size())
            return 0;
        // Only whole elements are copied: with 10 bytes left and 4-byte elements, a count of 5
        // yields 2 and leaves 2 bytes over. The next read then returns 0 while eof() is still
        // false, so loops should stop on a zero count.
        const std::size_t n = std::min<std::size_t>(count, (data.size() - position) / elementSize);
        std::memcpy(buffer, data.data() + position, n * elementSize);
        position += n * elementSize;
        return n;
    }

    std::size_t write(const void*, std::size_t, std::size_t) override { return 0; }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool eof() override { return position >= data.size(); }

private:
    std::shared_ptr<ZipFileSystem::Archive> archive;
    std::string data;
    std::uint64_t position = 0;
};

} // namespace

ZipFileSystem::ZipFileSystem(const std::string& path, bool writing) : archive(std::make_shared<Archive>())
{
    archive->root = path;
    archive->writing = writing;
    int error = 0;
    // A failed open leaves zip null, which the other methods check before they use the archive.
    archive->zip = zip_open(path.c_str(), writing ? (ZIP_CREATE | ZIP_TRUNCATE) : ZIP_RDONLY, &error);
}

// The result of closing is lost here, so a caller that must know whether the archive was written
// calls finish() first.
ZipFileSystem::~ZipFileSystem()
{
    // A written archive is completed now; one being read stays open while handles hold it.
    std::lock_guard<std::mutex> lock(archive->mutex);
    if (archive->writing)
        archive->close();
}

bool ZipFileSystem::finish()
{
    std::lock_guard<std::mutex> lock(archive->mutex);
    if (!archive->writing)
        return false;
    return archive->close();
}

std::unique_ptr<FileSystem::Handle> ZipFileSystem::createHandle() const
{
    if (archive->writing)
        return nullptr;
    return std::make_unique<ZipHandle>(archive);
}

bool ZipFileSystem::remove(const std::string&) { return false; }

bool ZipFileSystem::rename(const std::string&, const std::string&) { return false; }

bool ZipFileSystem::addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target)
{
    (void)flags;
    (void)target;
    if (!archive->writing || path.empty() || refusesPath(path))
        return false;
    const std::string bytes = readAll(source, true);
    if (bytes.empty())
        return false;
    // Parent folders are made before the lock below is taken, because createDirectories locks the
    // same mutex and would deadlock.
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty())
        createDirectories(parent);

    std::lock_guard<std::mutex> lock(archive->mutex);
    if (archive->zip == nullptr)
        return false;
    // The zip library reads the buffer only when the archive is written, so it gets its own copy.
    void* copy = std::malloc(bytes.size());
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    // The final 1 hands the buffer to the zip source, which frees it. Only when no source was
    // created must the copy be freed here.
    zip_source_t* zipSource = zip_source_buffer(archive->zip, copy, bytes.size(), 1);
    if (zipSource == nullptr) {
        std::free(copy);
        return false;
    }
    if (zip_file_add(archive->zip, path.c_str(), zipSource, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // The archive takes over the source only on success; after a failure, freeing the source
        // releases the copied bytes too.
        zip_source_free(zipSource);
        return false;
    }
    return true;
}

// Reports files only, named relative to the folder. A negative depth means no limit, and 0 means
// files directly in the folder.
void ZipFileSystem::enumerate(EnumerateCallback callback, const std::string& folder, int depth) const
{
    if (refusesPath(folder))
        return;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();

    std::vector<std::string> found;
    {
        std::lock_guard<std::mutex> lock(archive->mutex);
        if (archive->zip == nullptr || archive->writing)
            return;
        const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), 0);
            if (name == nullptr || isFolderEntry(name))
                continue;
            const std::string entry(name);
            if (!isContainedPath(entry))
                continue; // a name that would leave the root can never be opened
            std::string relative = entry;
            if (!prefix.empty()) {
                // The slash test keeps the folder "kits" from matching "kitsch/a.wav", and the
                // size test keeps that index in range. This comparison is case-sensitive, unlike
                // the file lookup.
                if (entry.size() <= prefix.size() + 1 || entry.compare(0, prefix.size(), prefix) != 0
                    || entry[prefix.size()] != '/')
                    continue;
                relative = entry.substr(prefix.size() + 1);
            }
            // For example, "a/b.wav" has two names, so it needs a depth of at least 1.
            if (depth < 0 || countNames(relative) - 1 <= depth)
                found.push_back(std::move(relative));
        }
    }
    // Called without the lock, so the callback may open handles on this archive.
    for (const auto& relative : found)
        callback(relative);
}

bool ZipFileSystem::fileExists(const std::string& path) const
{
    if (refusesPath(path))
        return false;
    std::lock_guard<std::mutex> lock(archive->mutex);
    return archive->locateFile(path) >= 0;
}

bool ZipFileSystem::isHidden(const std::string&) const { return false; }

bool ZipFileSystem::createDirectories(const std::string& path)
{
    if (refusesPath(path))
        return false;
    std::lock_guard<std::mutex> lock(archive->mutex);
    if (archive->zip == nullptr || !archive->writing)
        return true; // nothing to make in an archive being read
    std::string accumulated;
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        if (end > begin) {
            // Each level gets its own entry with a trailing slash: "a/b" adds "a/" and then
            // "a/b/". Empty names from doubled slashes are skipped, and levels already present are
            // not added again.
            accumulated += path.substr(begin, end - begin) + "/";
            if (zip_name_locate(archive->zip, accumulated.c_str(), 0) < 0)
                zip_dir_add(archive->zip, accumulated.c_str(), ZIP_FL_ENC_UTF_8);
        }
        begin = end + 1;
    }
    return true;
}

std::string ZipFileSystem::getRootPath() const { return archive->root; }
