/*
 * Maps the FileSystem interface onto a folder of the disk through stdio and std::filesystem. The
 * root and the access mode are fixed at construction in one immutable State, which the file system
 * shares with the handles it creates. An operation on a path first checks it against the access
 * mode, then joins it to the root and calls the system. Failures come back as false or null, since
 * the std::filesystem calls take an error code. Listing is a recursive walk that reports files
 * through a callback.
 */
#include "engine/content/PhysicalFileSystem.h"

#include "framework/platform/StdioFile.h"
#include "framework/state/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Handles hold this through a shared_ptr, so one can still be opened after its file system object
// is gone. They therefore need their own path check here.
struct PhysicalFileSystem::State {
    std::string root;
    Access access;

    bool refuses(const std::string& path) const
    {
        return access == Access::Confined && !FileSystem::isContainedPath(path);
    }

    // Purely textual: root "/a" with "b/c" gives "/a/b/c", and root "/" with "b" gives "/b"
    // without a doubled slash. Nothing is checked, so callers must test refuses first.
    std::string join(const std::string& path) const
    {
        if (!path.empty() && path.front() == '/')
            return path; // reachable only when trusted
        if (!root.empty() && root.back() == '/')
            return root + path;
        return root + "/" + path;
    }
};

namespace {

constexpr mode_t kReadPermissionBits = 0444;
// The stream buffer a reading handle owns, made at open so that its reads never allocate.
constexpr std::size_t kStreamBufferBytes = 8192;
constexpr const char* kCurrentFolder = ".";

using FolderId = std::pair<dev_t, ino_t>;

class PhysicalFileHandle : public FileSystem::Handle {
public:
    explicit PhysicalFileHandle(std::shared_ptr<const PhysicalFileSystem::State> owner) : owner(std::move(owner)) {}

    bool open(const std::string& path, int mode) override
    {
        // Closing first means a failed open leaves the handle closed, and no stream is still using
        // streamBuffer when it is handed out again below.
        close();
        if (owner->refuses(path))
            return false;
        file = ContentIo::openRegularFile(owner->join(path), FileSystem::modeString(mode));
        if (file == nullptr)
            return false;
        // A reading stream gets its buffer now: the C library would make one at the first read
        // (the sample streamer's reads never allocate). Writers keep the library's own.
        if (mode == FileSystem::kModeRead) {
            // Made once per handle and kept across reopenings.
            if (streamBuffer == nullptr)
                streamBuffer = std::make_unique<char[]>(kStreamBufferBytes);
            // setvbuf has to come before any other operation on the stream.
            std::setvbuf(file.get(), streamBuffer.get(), _IOFBF, kStreamBufferBytes);
        }
        return true;
    }

    void close() override { file.reset(); }

    bool seek(std::int64_t offset, int whence) override
    {
        if (file == nullptr)
            return false;
        return ::fseeko(file.get(), static_cast<off_t>(offset), whence) == 0;
    }

    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        if (file == nullptr || elementSize == 0)
            return 0;
        // Counts whole elements, not bytes: with 10 bytes left, elementSize 4 and count 3 give 2.
        return std::fread(buffer, elementSize, count, file.get());
    }

    std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override
    {
        if (file == nullptr || elementSize == 0)
            return 0;
        return std::fwrite(buffer, elementSize, count, file.get());
    }

    std::int64_t tell() override
    {
        if (file == nullptr)
            return 0;
        // Gives -1 when the stream cannot report its position, but 0 for a closed handle.
        return static_cast<std::int64_t>(::ftello(file.get()));
    }

    // Turns true only after a read has tried to pass the end, not when the last byte has just been
    // read. A closed handle counts as ended.
    bool eof() override { return file == nullptr || std::feof(file.get()) != 0; }

private:
    std::shared_ptr<const PhysicalFileSystem::State> owner;
    // Outlives every stream that uses it: the file is closed first.
    std::unique_ptr<char[]> streamBuffer;
    ContentIo::StdioFile file;
};

// True when no class of user has a read bit, so 0200 is unreadable while 0040 is not, whoever runs
// the process. lstat examines a link itself rather than its target, and a path that cannot be
// examined counts as readable.
bool unreadable(const std::string& fullPath)
{
    struct stat info {};
    if (::lstat(fullPath.c_str(), &info) != 0)
        return false;
    return (info.st_mode & kReadPermissionBits) == 0;
}

bool hiddenName(const std::string& name) { return name.empty() || name.front() == '.'; }

// Identifies a folder by device and inode, as inode numbers repeat across devices. stat follows
// links, so a link to a folder gets that folder's own id.
bool folderId(const std::string& path, FolderId& id)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    id = { info.st_dev, info.st_ino };
    return true;
}

struct Walk {
    const PhysicalFileSystem::State& state;
    const FileSystem::EnumerateCallback& callback;
    const std::string& folder;
    int depth;
    // Folders on the way down from the listed folder; a link back to one of them is not entered again.
    std::vector<FolderId> ancestors;

    // `prefix` is the path below the listed folder and is what callbacks receive: listing
    // "presets" reports "bass/a.wav", not "presets/bass/a.wav".
    void run(const std::string& prefix, int level)
    {
        const std::string base = folder.empty() ? std::string(kCurrentFolder) : folder;
        std::string relative = base;
        if (!prefix.empty())
            relative = base.back() == '/' ? base + prefix : base + "/" + prefix;
        const std::string full = state.join(relative);

        std::error_code ec;
        // A missing listed folder is created, but only its last level; if its parent is missing
        // too, the walk ends here.
        if (!fs::exists(full, ec) && !fs::create_directory(full, ec))
            return;
        FolderId id;
        if (!folderId(full, id) || std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
            return;
        // Popped on the way out, so only loops are cut: a folder linked from two siblings is
        // listed under both.
        ancestors.push_back(id);

        fs::directory_iterator it(full, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string entryPath = it->path().string();
            const std::string rel = prefix.empty() ? name : prefix + "/" + name;
            std::error_code statError;
            const auto status = fs::status(it->path(), statError);
            if (statError)
                continue;
            // Status follows links, so a linked file is listed too. The hidden test applies to
            // files only; folders whose names start with a dot are still entered.
            if (status.type() == fs::file_type::regular) {
                if (!hiddenName(name) && !unreadable(entryPath))
                    callback(rel);
            } else if (status.type() == fs::file_type::directory && (depth < 0 || level < depth)) {
                // A depth of 0 lists just the folder itself, 1 adds its direct subfolders, and a
                // negative depth has no limit.
                run(rel, level + 1);
            }
        }
        ancestors.pop_back();
    }
};

} // namespace

PhysicalFileSystem::PhysicalFileSystem(const fs::path& root, Access access) : FileSystem(access)
{
    // Made absolute once, so a later change of the working directory does not move the root. If
    // that fails, the path is kept as given.
    std::error_code ec;
    fs::path absolute = root.has_root_directory() ? root : fs::absolute(root, ec);
    if (ec)
        absolute = root;
    state = std::make_shared<const State>(State { absolute.string(), access });
}

PhysicalFileSystem::~PhysicalFileSystem() = default;

std::string PhysicalFileSystem::join(const std::string& path) const { return state->join(path); }

std::unique_ptr<FileSystem::Handle> PhysicalFileSystem::createHandle() const
{
    if (!rootExists())
        return nullptr;
    return std::make_unique<PhysicalFileHandle>(state);
}

bool PhysicalFileSystem::rootExists() const
{
    std::error_code ec;
    return fs::exists(state->root, ec);
}

bool PhysicalFileSystem::remove(const std::string& path)
{
    if (refusesPath(path))
        return false;
    std::error_code ec;
    // Removing something that does not exist sets no error and so returns true; a folder that is
    // not empty gives false.
    fs::remove(join(path), ec);
    return !ec;
}

bool PhysicalFileSystem::rename(const std::string& from, const std::string& to)
{
    if (refusesPath(from) || refusesPath(to))
        return false;
    std::error_code ec;
    // On POSIX an existing destination file is replaced, and a move to another mounted volume
    // fails.
    fs::rename(join(from), join(to), ec);
    return !ec;
}

bool PhysicalFileSystem::addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target)
{
    if (refusesPath(path))
        return false;
    // For "a/b/c.wav" this creates "a/b" before the base class adds the file; a bare "c.wav" needs
    // no folder. Folders made here remain if adding then fails.
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(join(parent.string()), ec);
        if (ec)
            return false;
    }
    return FileSystem::addFile(source, path, flags, target);
}

void PhysicalFileSystem::enumerate(EnumerateCallback callback, const std::string& folder, int depth) const
{
    if (refusesPath(folder))
        return;
    // Walk keeps references to the callback and the folder, so it must not outlive this call.
    Walk walk { *state, callback, folder, depth, {} };
    walk.run("", 0);
}

bool PhysicalFileSystem::fileExists(const std::string& path) const
{
    if (refusesPath(path))
        return false;
    std::error_code ec;
    return fs::is_regular_file(join(path), ec);
}

bool PhysicalFileSystem::isHidden(const std::string& path) const
{
    if (path.empty())
        return true;
    if (refusesPath(path))
        return false;
    return hiddenName(fs::path(path).filename().string()) || unreadable(join(path));
}

bool PhysicalFileSystem::createDirectories(const std::string& path)
{
    if (refusesPath(path))
        return false;
    std::error_code ec;
    // Folders that already exist are not an error, so repeating the call still returns true.
    fs::create_directories(join(path), ec);
    return !ec;
}

std::string PhysicalFileSystem::getRootPath() const { return state->root; }

bool PhysicalFileSystem::replaceFile(const std::string& path, const std::string& data)
{
    if (refusesPath(path))
        return false;
    return Vudarar::AtomicFile::write(join(path), data);
}
