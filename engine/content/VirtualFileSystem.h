#pragma once
// The content file system over the program's packed container: named entries
// appended to one file, names and data scrambled per entry. The index is read
// once at construction; each handle opens its own stdio file. Not the audio thread.

#include "engine/content/FileSystem.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class VirtualFileSystem : public FileSystem {
public:
    struct Entry {
        std::uint8_t flags = 0;
        std::uint64_t start = 0; // offset of the data in the container file
        std::uint32_t size = 0;
    };
    using Permutation = std::array<std::uint8_t, 256>;

    // Reads the index; a missing, unreadable or foreign file gives an empty file system.
    explicit VirtualFileSystem(const std::string& path);
    ~VirtualFileSystem() override;

    std::unique_ptr<Handle> createHandle() const override;
    bool remove(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to) override;
    // Appends a record (flags: bit 0 XOR, else bit 1 permutation). On any failure
    // the container is cut back to its old length and the index is unchanged.
    bool addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target) override;
    void enumerate(EnumerateCallback callback, const std::string& folder, int depth) const override;
    // Exact, case-sensitive lookup.
    bool fileExists(const std::string& path) const override;
    bool isHidden(const std::string& path) const override;
    bool createDirectories(const std::string& path) override;
    std::string getRootPath() const override;

    bool findEntry(const std::string& name, Entry& entry) const;
    // Writes a new container holding only the header; the index becomes empty.
    bool createEmpty();

    // The transforms of names and data, shared by reader and writer.
    static void scrambleName(std::string& name, std::uint32_t key);
    static void xorBlock(std::uint8_t* data, std::size_t size);
    static void substituteBlock(std::uint8_t* data, std::size_t size, const Permutation& table);
    static Permutation invertPermutation(const Permutation& table);
    // Derived from the entry's name and size only. An empty name gives a fixed shuffle.
    static Permutation makePermutation(const std::string& name, std::uint32_t size);

    struct State; // root path, index and its mutex, shared with the handles

private:
    std::shared_ptr<State> state;
};
