#pragma once
// In-memory files for the DSP library: while a MemoryZ5Files store lives, the
// library's file opener serves its named byte strings instead of the disk. Files
// opened for writing can be told to refuse writes past a number of bytes. The
// newest store serves until it ends, then the one before it again; test threads only. Header-only, so only suites that link the DSP
// library depend on it.

#include "dsp/base/files/Z5File.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

class MemoryZ5File : public Ysk::Z5M::Z5File {
public:
    static constexpr std::int64_t kNoWriteLimit = -1;

    // One read call: where it started and how many bytes were asked for.
    struct Read {
        std::int64_t position;
        std::int64_t size;
    };

    // A read-only file over a copy of `fileBytes`.
    explicit MemoryZ5File(const std::string& fileBytes)
        : MemoryZ5File(std::make_shared<std::string>(fileBytes), false, kNoWriteLimit)
    {
    }

    MemoryZ5File(std::shared_ptr<std::string> fileBytes, bool forWrite, std::int64_t writeLimitBytes)
        : bytes(std::move(fileBytes))
        , size(forWrite ? 0 : static_cast<std::int64_t>(bytes->size()))
        , writeLimit(writeLimitBytes)
    {
    }

    std::int64_t getSize() override { return size; }
    std::int64_t getPosition() override { return position; }
    bool seek(std::int64_t newPosition) override
    {
        if (newPosition < 0)
            return false;
        position = newPosition;
        return true;
    }
    std::int64_t read(void* buffer, std::int64_t count) override
    {
        readLog.push_back({ position, count });
        const std::int64_t wanted = std::max<std::int64_t>(0, std::min(size - position, count));
        if (buffer == nullptr || wanted == 0)
            return 0;
        std::memcpy(buffer, bytes->data() + position, static_cast<std::size_t>(wanted));
        position += wanted;
        return wanted;
    }
    bool write(const void* buffer, std::int64_t count) override
    {
        if (count <= 0)
            return count == 0;
        std::int64_t allowed = count;
        if (writeLimit != kNoWriteLimit)
            allowed = std::max<std::int64_t>(0, std::min(count, writeLimit - position));
        if (allowed > 0) {
            if (bytes->size() < static_cast<std::size_t>(position + allowed))
                bytes->resize(static_cast<std::size_t>(position + allowed));
            std::memcpy(bytes->data() + position, buffer, static_cast<std::size_t>(allowed));
        }
        position += count;
        return allowed == count;
    }

    // Every read call so far, in order.
    const std::vector<Read>& reads() const { return readLog; }

private:
    std::shared_ptr<std::string> bytes;
    std::vector<Read> readLog;
    std::int64_t size = 0;
    std::int64_t position = 0;
    std::int64_t writeLimit = kNoWriteLimit;
};

class MemoryZ5Files {
public:
    MemoryZ5Files()
        : previous(Ysk::Z5M::Z5File::getOpener())
        , previousStore(active())
    {
        active() = this;
        Ysk::Z5M::Z5File::setOpener(&MemoryZ5Files::open);
    }
    ~MemoryZ5Files()
    {
        Ysk::Z5M::Z5File::setOpener(previous);
        active() = previousStore;
    }
    MemoryZ5Files(const MemoryZ5Files&) = delete;
    MemoryZ5Files& operator=(const MemoryZ5Files&) = delete;

    void put(const std::string& name, std::string bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        files[name] = std::make_shared<std::string>(std::move(bytes));
    }
    std::optional<std::string> get(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = files.find(name);
        return found == files.end() ? std::nullopt : std::optional<std::string>(*found->second);
    }
    bool contains(const std::string& name) const { return get(name).has_value(); }

    // Files opened for writing from now on keep only their first `bytes` bytes;
    // a write that reaches past them answers false.
    void refuseWritesAfter(std::int64_t bytes) { writeLimit = bytes; }
    // Every path the opener was asked for, in order.
    std::vector<std::string> openedPaths() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }

private:
    static MemoryZ5Files*& active()
    {
        static MemoryZ5Files* store = nullptr;
        return store;
    }

    static Ysk::Z5M::Z5File* open(const char* path, bool forWrite)
    {
        MemoryZ5Files* store = active();
        if (store == nullptr || path == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(store->mutex);
        store->opened.emplace_back(path);
        auto found = store->files.find(path);
        if (forWrite) {
            auto bytes = std::make_shared<std::string>();
            store->files[path] = bytes;
            return new MemoryZ5File(bytes, true, store->writeLimit);
        }
        if (found == store->files.end())
            return nullptr;
        return new MemoryZ5File(found->second, false, MemoryZ5File::kNoWriteLimit);
    }

    Ysk::Z5M::Z5File::Opener previous;
    MemoryZ5Files* previousStore;
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<std::string>> files;
    std::vector<std::string> opened;
    std::int64_t writeLimit = MemoryZ5File::kNoWriteLimit;
};

} // namespace Felu::Test
