#pragma once
// Fixtures for the DSP library's content cache: a path handler rooted in a test folder
// (drive-letter names are rewritten into the folder, every open is recorded and every
// file still open is counted), a recording listener and a capture of the library log.
// Test threads only. Header-only, so only suites that link the DSP library depend on it.

#include "dsp/base/files/Z5File.h"
#include "dsp/base/files/Z5PathHandler.h"
#include "dsp/content/Content.h"
#include "dsp/host/Z5Log.h"

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

// While it lives, caches made get a handler that serves names below `root`: relative
// names are joined to it, names like "C:/dir/a.wav" become root + "/dir/a.wav", and
// "%Session" resolves to the session folder when one is set.
class ScopedZ5PathHandler {
public:
    explicit ScopedZ5PathHandler(std::string rootFolder)
        : previousFactory(Ysk::Z5M::Z5PathHandler::getFactory())
        , previous(active())
    {
        root = std::move(rootFolder);
        active() = this;
        Ysk::Z5M::Z5PathHandler::setFactory(&make);
    }
    ~ScopedZ5PathHandler()
    {
        Ysk::Z5M::Z5PathHandler::setFactory(previousFactory);
        active() = previous;
    }
    ScopedZ5PathHandler(const ScopedZ5PathHandler&) = delete;
    ScopedZ5PathHandler& operator=(const ScopedZ5PathHandler&) = delete;

    void setSessionFolder(std::optional<std::string> folder) { session = std::move(folder); }

    // Names handed to normalisePath (as given) and to openFile (as asked), in order.
    std::vector<std::string> normalised;
    std::vector<std::string> opened;
    // Files opened through the handler and not yet closed.
    int openFiles = 0;

    std::string root;

private:
    class CountedFile : public Ysk::Z5M::Z5File {
    public:
        CountedFile(Ysk::Z5M::Z5File* file, int& counter) : inner(file), open(counter) { ++open; }
        ~CountedFile() override
        {
            delete inner;
            --open;
        }
        std::int64_t getSize() override { return inner->getSize(); }
        std::int64_t getPosition() override { return inner->getPosition(); }
        bool seek(std::int64_t position) override { return inner->seek(position); }
        std::int64_t read(void* buffer, std::int64_t count) override { return inner->read(buffer, count); }
        bool write(const void* buffer, std::int64_t count) override { return inner->write(buffer, count); }

    private:
        Ysk::Z5M::Z5File* inner;
        int& open;
    };

    class Handler : public Ysk::Z5M::Z5PathHandler {
    public:
        explicit Handler(ScopedZ5PathHandler& owner) : scope(owner) {}
        int normalisePath(char* path, int capacity) override
        {
            scope.normalised.emplace_back(path);
            if (!(std::strlen(path) >= 3 && path[1] == ':' && path[2] == '/'))
                return 0;
            const std::string rewritten = scope.root + (path + 2);
            if (rewritten.size() + 1 > static_cast<std::size_t>(capacity))
                return 0;
            std::memcpy(path, rewritten.c_str(), rewritten.size() + 1);
            return 1;
        }
        Ysk::Z5M::Z5File* openFile(const char* name) override
        {
            scope.opened.emplace_back(name);
            const std::string path = name[0] == '/' ? std::string(name) : scope.root + "/" + name;
            Ysk::Z5M::Z5File* file = Ysk::Z5M::Z5File::open(path.c_str(), false);
            return file == nullptr ? nullptr : new CountedFile(file, scope.openFiles);
        }
        const char* resolveName(const char* name) override
        {
            if (std::strcmp(name, "%Session") != 0 || !scope.session)
                return nullptr;
            return scope.session->c_str();
        }

    private:
        ScopedZ5PathHandler& scope;
    };

    static ScopedZ5PathHandler*& active()
    {
        static ScopedZ5PathHandler* scope = nullptr;
        return scope;
    }
    static Ysk::Z5M::Z5PathHandler* make() { return new Handler(*active()); }

    Ysk::Z5M::Z5PathHandler::Factory previousFactory;
    ScopedZ5PathHandler* previous;
    std::optional<std::string> session;
};

// Every notification of a cache, in order.
class RecordingContentListener : public Ysk::Z5M::ContentListener {
public:
    struct Notice {
        int kind;
        std::string name; // "(null)" for a null name
        bool operator==(const Notice& other) const { return kind == other.kind && name == other.name; }
    };

    void notify(int kind, const char* name) override { notices.push_back({ kind, name != nullptr ? name : "(null)" }); }

    std::vector<Notice> notices;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingContentListener::Notice& notice)
{
    return out << "(" << notice.kind << ", " << notice.name << ")";
}

// Captures the library log with `levels` enabled for its scope; restores both after.
class ScopedZ5LogCapture {
public:
    explicit ScopedZ5LogCapture(int levels) : savedMask(Ysk::Z5M::Z5GetLogMask())
    {
        lines().clear();
        Ysk::Z5M::Z5SetLogMask(savedMask | levels);
        Ysk::Z5M::Z5SetLogOutput(&record);
    }
    ~ScopedZ5LogCapture()
    {
        Ysk::Z5M::Z5SetLogOutput(nullptr);
        Ysk::Z5M::Z5SetLogMask(savedMask);
    }
    ScopedZ5LogCapture(const ScopedZ5LogCapture&) = delete;
    ScopedZ5LogCapture& operator=(const ScopedZ5LogCapture&) = delete;

    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
    bool contains(const std::string& line) const
    {
        for (const auto& captured : lines()) {
            if (captured == line)
                return true;
        }
        return false;
    }

private:
    static void record(const char* text) { lines().emplace_back(text); }
    int savedMask;
};

} // namespace Felu::Test
