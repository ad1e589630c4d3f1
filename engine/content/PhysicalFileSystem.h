#pragma once
// The content file system over a folder on disk (unpacked content, the user's
// folder, sample folders). Handles wrap one stdio file each; any thread but audio.

#include "engine/content/FileSystem.h"

#include <filesystem>
#include <memory>
#include <string>

class PhysicalFileSystem : public FileSystem {
public:
    // A relative root is made absolute against the current folder. A trusted file
    // system also reaches absolute paths, which then replace the root.
    explicit PhysicalFileSystem(const std::filesystem::path& root, Access access = Access::Confined);
    ~PhysicalFileSystem() override;

    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target) override;
    void enumerate(EnumerateCallback callback, const std::string& folder, int depth) const override;
    bool fileExists(const std::string& path) const override;
    // Files whose own name starts with "." and files nobody may read (mode bits).
    bool isHidden(const std::string& path) const override;
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    bool rootExists() const;

    struct State; // root and access, shared with the handles

protected:
    // Writes a temporary sibling, syncs it and renames it over the target.
    bool replaceFile(const std::string& path, const std::string& data) override;

private:
    std::string join(const std::string& path) const;

    std::shared_ptr<const State> state;
};
