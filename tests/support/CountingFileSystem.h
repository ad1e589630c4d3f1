#pragma once
// A folder file system that counts what its handles do: opens, read calls and
// bytes read, so a test can prove a path did or did not touch a file; calls made on
// a thread in the audio role are counted apart. Counters are atomic; any test
// thread. Header-only: suites that include it link vor_content.

#include "engine/content/PhysicalFileSystem.h"
#include "tests/support/AudioThreadRole.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Felu::Test {

struct FileAccessCounts {
    std::atomic<std::size_t> opens { 0 };
    std::atomic<std::size_t> reads { 0 };
    std::atomic<std::uint64_t> bytesRead { 0 };
    std::atomic<bool> atEnd { false }; // the last read of any handle reached its file's end
    std::atomic<std::size_t> audioThreadCalls { 0 }; // opens, seeks, reads and closes in the audio role

    std::size_t total() const { return opens.load() + reads.load(); }
    void reset()
    {
        opens = 0;
        reads = 0;
        bytesRead = 0;
        atEnd = false;
        audioThreadCalls = 0;
    }
};

class CountingFileSystem : public PhysicalFileSystem {
public:
    explicit CountingFileSystem(const std::filesystem::path& root) : PhysicalFileSystem(root) {}

    std::unique_ptr<Handle> createHandle() const override
    {
        auto inner = PhysicalFileSystem::createHandle();
        if (!inner)
            return nullptr;
        return std::make_unique<CountingHandle>(std::move(inner), counts);
    }

    std::shared_ptr<FileAccessCounts> counts = std::make_shared<FileAccessCounts>();

private:
    class CountingHandle : public Handle {
    public:
        CountingHandle(std::unique_ptr<Handle> inner, std::shared_ptr<FileAccessCounts> counts)
            : inner(std::move(inner)), counts(std::move(counts))
        {
        }
        bool open(const std::string& path, int mode) override
        {
            noteAudioThread();
            ++counts->opens;
            return inner->open(path, mode);
        }
        void close() override
        {
            noteAudioThread();
            inner->close();
        }
        bool seek(std::int64_t offset, int whence) override
        {
            noteAudioThread();
            return inner->seek(offset, whence);
        }
        std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
        {
            noteAudioThread();
            ++counts->reads;
            const std::size_t got = inner->read(buffer, elementSize, count);
            counts->bytesRead += got * elementSize;
            counts->atEnd = inner->eof();
            return got;
        }
        std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override
        {
            return inner->write(buffer, elementSize, count);
        }
        std::int64_t tell() override { return inner->tell(); }
        bool eof() override { return inner->eof(); }

    private:
        void noteAudioThread()
        {
            if (AudioThreadRole::active())
                ++counts->audioThreadCalls;
        }

        std::unique_ptr<Handle> inner;
        std::shared_ptr<FileAccessCounts> counts;
    };
};

} // namespace Felu::Test
