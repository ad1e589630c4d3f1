#pragma once
// The content file system over a zip archive, either read or written for its
// whole life. One mutex per archive guards the zip library; never the audio thread.

#include "engine/content/FileSystem.h"

#include <memory>
#include <string>

class ZipFileSystem : public FileSystem {
public:
    // Reading opens the archive read-only; an archive that cannot be opened reads
    // as empty. Writing makes a new archive at `path`, completed on destruction.
    ZipFileSystem(const std::string& path, bool writing);
    ~ZipFileSystem() override;

    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    // Writing only: stores the source's whole content (inflated when it is zlib data).
    bool addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target) override;
    void enumerate(EnumerateCallback callback, const std::string& folder, int depth) const override;
    // An exact name first, else one that differs only in letter case.
    bool fileExists(const std::string& path) const override;
    bool isHidden(const std::string& path) const override;
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    // Writes the archive now (writing only); false when the zip library fails.
    // Afterwards nothing more can be added.
    bool finish();

    struct Archive; // the zip library's archive and its mutex, shared with the handles

private:
    std::shared_ptr<Archive> archive;
};
