#pragma once
// One interface over every place content is read from: a folder, a zip archive
// or a packed container. A file system may be used from several threads; each
// handle by one thread at a time. Never used on the audio thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileSystem {
public:
    // Open mode bits, turned into a stdio mode text by modeString.
    enum OpenFlag : int {
        OpenRaw = 1,
        OpenWriteUpdate = 2,
        OpenReadUpdate = 4,
        OpenWrite = 8,
        OpenRead = 16,
    };
    // The mode values in use.
    static constexpr int kModeRead = OpenRead | OpenWriteUpdate | OpenRaw;      // 19, "rb"
    static constexpr int kModeCopySource = OpenWriteUpdate | OpenRaw;           // 3, "rb"
    static constexpr int kModeCreate = OpenWrite | OpenRaw;                     // 9, "wb"
    static constexpr int kModeUpdate = OpenReadUpdate | OpenRaw;                // 5, "r+b"
    static constexpr int kModeAddFile = OpenWrite | OpenWriteUpdate | OpenRaw;  // 11, "w+b"

    // Seek origins, as in stdio.
    static constexpr int kSeekStart = 0;
    static constexpr int kSeekCurrent = 1;
    static constexpr int kSeekEnd = 2;

    // A confined file system refuses absolute paths, ".." components and NUL
    // bytes; only engine code makes a trusted folder file system.
    enum class Access { Confined, Trusted };

    // A cursor over one open file. It keeps what it reads alive on its own, so it
    // stays valid after its file system is destroyed.
    class Handle {
    public:
        virtual ~Handle() = default;
        // Closes what was open, then opens `path`; true when open.
        virtual bool open(const std::string& path, int mode) = 0;
        virtual void close() = 0;
        virtual bool seek(std::int64_t offset, int whence) = 0;
        // Whole elements read or written; an element size of 0 moves nothing.
        virtual std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) = 0;
        virtual std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) = 0;
        virtual std::int64_t tell() = 0;
        // True at or past the end, and when nothing is open.
        virtual bool eof() = 0;

        bool rewind() { return seek(0, kSeekStart); }
        std::size_t writeString(const std::string& text) { return write(text.data(), 1, text.size()); }
    };

    using EnumerateCallback = std::function<void(const std::string&)>;
    using CopyFilter = std::function<bool(const std::string&, unsigned char&)>;
    using FileFilter = std::function<bool(const std::string&)>;

    // Reader limits; defaults from ContentConfig. Tests lower them.
    struct Limits {
        std::size_t wholeFileRead;
        std::size_t inflatedSize;
        std::size_t zipEntrySize;
    };
    static Limits limits();
    static void setLimits(const Limits& limits);
    static Limits defaultLimits();

    explicit FileSystem(Access access = Access::Confined) : access(access) {}
    virtual ~FileSystem() = 0;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // ---- Virtual interface.
    // A new closed handle, or null where none can be given.
    virtual std::unique_ptr<Handle> createHandle() const = 0;
    virtual bool remove(const std::string& path) = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // Stores the whole content of `source` under `path`. `flags` chooses how a
    // container stores the entry; `target`, when given, is used to write.
    virtual bool addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target);
    // Each file under `folder` (relative to it, never a folder); depth < 0: every
    // level, 0: only files directly in `folder`, n: down to n levels below.
    virtual void enumerate(EnumerateCallback callback, const std::string& folder, int depth) const = 0;
    virtual bool fileExists(const std::string& path) const = 0;
    virtual bool isHidden(const std::string& path) const = 0;
    virtual bool createDirectories(const std::string& path) = 0;
    // The whole file, inflated when it is zlib data; empty when unreadable.
    virtual std::string readFile(const std::string& path) const;
    // Creates or replaces the file with `data`.
    virtual void writeFile(const std::string& path, const std::string& data);
    virtual std::string getRootPath() const = 0;

    // ---- Operations shared by every implementation.
    // Folder, zip (".zip" exactly) or container for any other regular file; null
    // for anything missing or of another kind. The result is confined.
    static std::unique_ptr<FileSystem> open(const std::filesystem::path& path, bool mustExist = true);

    std::unique_ptr<Handle> openHandle(const std::string& path, int mode) const;
    std::string readFile(const std::string& path, bool inflate) const;
    std::string readFile(const std::string& folder, const std::string& name, bool inflate) const;
    std::string readFile(const char* path, bool inflate) const;
    // Whole file, never inflated; false (and empty) when unreadable.
    bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) const;
    bool readFile(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& bytes) const;
    static std::string readAll(Handle& handle, bool inflate);
    // "\" becomes "/", repeated "/" collapse; nothing else changes.
    static void normalizePath(std::string& path);
    static std::string modeString(int mode);

    // True when every byte was written. With `create` the file is replaced whole;
    // without it, it must exist and is overwritten from its start.
    bool saveFile(const std::string& path, const std::string& data, bool create);
    bool copyFile(const FileSystem& source, const std::string& sourcePath, const std::string& targetPath, int flags);
    // Copies every file of `source` the filter keeps; false when any file was not copied.
    bool copyAllFilesFrom(const FileSystem& source, const CopyFilter& filter);
    int countFiles(const FileFilter& filter, const std::string& folder, int depth) const;
    // Paths whose extension is exactly "." + extension, sorted byte-wise.
    std::vector<std::string> collectFilesOfType(const std::string& extension, const std::string& folder,
                                                int depth) const;
    // Every file ("*") or those of one extension, in listing order, with "/" separators.
    std::vector<std::string> scriptEnumerate(const std::string& pattern) const;

    // ---- Path confinement.
    bool isConfined() const { return access == Access::Confined; }
    // True when `path` stays inside a root: relative, no ".." component, no NUL.
    static bool isContainedPath(const std::string& path);
    // True when this file system refuses `path`.
    bool refusesPath(const std::string& path) const { return isConfined() && !isContainedPath(path); }

protected:
    // Replaces the whole file with `data`; true when every byte was written.
    // The generic form writes through a handle opened with kModeCreate.
    virtual bool replaceFile(const std::string& path, const std::string& data);

private:
    const Access access;
};
