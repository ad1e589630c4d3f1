#pragma once
// The JavaScript context of one engine: its heap, the script globals, script
// timers and the runners that evaluate a text or a folder. UI thread only.
//
// Limitation: Debian's duktape is built without an execution-timeout hook
// (DUK_USE_EXEC_TIMEOUT_CHECK and the interrupt counter are off), so a script
// stuck in an endless loop cannot be stopped and blocks the UI thread. Memory,
// in contrast, is bounded: the heap's allocator refuses to grow beyond its cap,
// the script gets an "alloc failed" error and the context stays usable.

#include "framework/threading/MainTimer.h"
#include "framework/script/ScriptHeap.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileSystem;

class DukglueContextOwner {
public:
    static constexpr unsigned kTimerPeriodMs = 100;
    static constexpr std::size_t kDefaultHeapCapBytes = std::size_t { 128 } << 20;
    static constexpr const char* kDefaultAlertTitle = "Mervic";
    static constexpr const char* kScriptErrorTitle = "Script Error";
    static constexpr const char* kTickMethod = "tick";
    static constexpr int kGarbageCollectionPasses = 2;

    // A script timer: evaluates `code` (or calls the script method "tick" of its
    // own script object when the code is empty) each time its interval elapses.
    // An empty result ends it. Owned by its owner; scripts hold its script object.
    class JsTimer {
    public:
        virtual ~JsTimer();
        JsTimer(const JsTimer&) = delete;
        JsTimer& operator=(const JsTimer&) = delete;

        std::string getCode() const { return code; }
        void setCode(const std::string& text) { code = text; }
        int getMs() const { return static_cast<int>(ms); }
        // Negative intervals count as 0 (every check of the timer service).
        void setMs(int interval);
        // Cancels the call and detaches the script object; during the timer's own
        // run the timer only ends when that run returns.
        void abort();

    private:
        friend class DukglueContextOwner;
        JsTimer(DukglueContextOwner& owner, std::string code, std::uint32_t ms);
        bool run();

        Vudarar::MainTimer::CallID call;
        std::uint32_t ms;
        std::string code;
        DukglueContextOwner* owner;
        bool running = false;
        bool aborted = false;
    };

    DukglueContextOwner();
    virtual ~DukglueContextOwner();
    DukglueContextOwner(const DukglueContextOwner&) = delete;
    DukglueContextOwner& operator=(const DukglueContextOwner&) = delete;

    // Null before registerGlobals, after destroyContext and when creation failed.
    virtual duk_context* getContext();
    // Builds a fresh context (an existing one is destroyed first) and binds the
    // globals "alert", "alertEx", "debug", "sleep", the JsTimer class and
    // "createTimer" on this class's prototype. On failure the owner has no context.
    virtual void registerGlobals();
    // Detaches every native object from its script object and destroys the heap;
    // while a script still runs further up the stack, the heap dies when the
    // outermost call returns, and new evaluations answer "" meanwhile.
    virtual void destroyContext();

    // Two full garbage collections of the current context (none without one); UI thread.
    void collectGarbage();

    // Evaluates `text` in the global scope; answers the completion value as text.
    // An error shows the "Script Error" alert and answers "". No context: "".
    std::string evalScript(const std::string& text);

    // Runs every ".js" file (exact, case-sensitive extension) that `fileSystem`
    // lists under `folder` down to `depth` (0: the folder only, -1: every level),
    // in listing order; each failing file raises its own alert. `folder` ends in "/".
    void runAllScriptsInFolder(FileSystem& fileSystem, const std::string& folder, int depth);
    // The same; the flag is accepted for the editor's callers and ignored.
    void runAllScriptsInFolder(FileSystem& fileSystem, const std::string& folder, bool unusedFlag, int depth);

    // Schedules a new timer at once; the owner keeps it until it ends.
    JsTimer* createTimer(const std::string& code, int ms);

    Vudarar::MainTimer& getTimers() { return timers; }
    std::size_t getNumTimers() const { return jsTimers.size(); }

    // The heap cap of contexts built from now on.
    void setHeapCapBytes(std::size_t bytes) { heapCapBytes = bytes; }
    // The current heap, for diagnostics and tests; null without a context.
    Vudarar::Script::Heap* getHeap() const { return heap.get(); }

    // Title of the alerts raised by the script function "alert"; process-wide.
    static std::string getAlertTitle();
    static void setAlertTitle(const std::string& title);

    // How "sleep" blocks the UI thread; tests install a recorder. Empty restores the default.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    static void setSleeper(Sleeper sleeper);

private:
    void destroyTimer(JsTimer* timer);
    duk_context* currentContext() const;

    std::unique_ptr<Vudarar::Script::Heap> heap;
    Vudarar::MainTimer timers;
    std::vector<std::unique_ptr<JsTimer>> jsTimers;
    std::size_t heapCapBytes = kDefaultHeapCapBytes;
};
