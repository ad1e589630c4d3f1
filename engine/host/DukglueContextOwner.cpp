/*
 * Gives one engine a JavaScript context and runs texts, folders and timers in it. registerGlobals
 * binds the script functions into a new heap and keeps that heap only when all bindings succeed.
 * evalScript is the common way in for single texts, folders and timers that have code, and it
 * turns errors into alerts. A timer runs when its scheduled call comes due and lives until it is
 * aborted, gets an empty result or its owner is destroyed. The alert title and the sleeper are
 * process-wide and share one mutex.
 */
#include "engine/host/DukglueContextOwner.h"

#include "engine/content/FileSystem.h"
#include "engine/host/ScriptApiInstallers.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

using namespace Vudarar;

namespace {

constexpr const char* kScriptExtension = ".js";

std::mutex& globalsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& alertTitleStorage()
{
    static std::string title = DukglueContextOwner::kDefaultAlertTitle;
    return title;
}

DukglueContextOwner::Sleeper& sleeperStorage()
{
    static DukglueContextOwner::Sleeper sleeper;
    return sleeper;
}

// ---- Script globals ----

void scriptAlert(const std::string& message)
{
    displayAlert(DukglueContextOwner::getAlertTitle(), message);
}

int scriptAlertEx(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                  int level)
{
    return displayAlertWithButtons(title, message, level, buttons);
}

// Does nothing, but being bound lets scripts call debug without a reference error.
void scriptDebug(const std::string&) {}

void scriptSleep(int milliseconds)
{
    // 0 and negative values do not reach the sleeper, so a recorder sees durations of 1 ms and up.
    if (milliseconds < 1)
        return;
    DukglueContextOwner::Sleeper sleeper;
    {
        // Copied so that the sleep runs without the lock; otherwise getAlertTitle and setSleeper
        // would block for as long as it lasts.
        std::lock_guard<std::mutex> lock(globalsMutex());
        sleeper = sleeperStorage();
    }
    const std::chrono::milliseconds duration(milliseconds);
    if (sleeper)
        sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

// The extension of the last path component: from its last "."; a name that only
// starts with a dot has none.
std::string extensionOf(const std::string& path)
{
    // Cutting at the last separator keeps dots in folder names out: "v1.2/readme" has no
    // extension, "lib/a.min.js" has ".js".
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return name.substr(dot);
}

} // namespace

// ---- JsTimer ----

DukglueContextOwner::JsTimer::JsTimer(DukglueContextOwner& timerOwner, std::string text, std::uint32_t interval)
    : ms(interval)
    , code(std::move(text))
    , owner(&timerOwner)
{
}

DukglueContextOwner::JsTimer::~JsTimer()
{
    Script::invalidate(owner->currentContext(), this);
}

void DukglueContextOwner::JsTimer::setMs(int interval)
{
    ms = static_cast<std::uint32_t>(std::max(interval, 0));
    if (call)
        owner->timers.setInterval(call, ms);
}

void DukglueContextOwner::JsTimer::abort()
{
    // Cancelling and detaching come first because destroyTimer frees this object; nothing may
    // touch a member after it.
    call.cancel();
    Script::invalidate(owner->currentContext(), this);
    if (running) {
        aborted = true; // run() ends the timer once its evaluation has returned
        return;
    }
    owner->destroyTimer(this);
}

bool DukglueContextOwner::JsTimer::run()
{
    running = true;
    // A copy, because the evaluated text may assign a new value to this timer's code.
    const std::string text = code;
    std::string result;
    std::exception_ptr failure;
    try {
        duk_context* ctx = owner->getContext();
        if (!ctx)
            result.clear();
        else if (!text.empty())
            result = owner->evalScript(text);
        else
            result = Script::callMethod<std::string>(ctx, this, kTickMethod);
    } catch (...) {
        // evalScript already turns script errors into an alert and "", so a timer with code ends
        // at its first error. An exception from "tick" arrives here instead and leaves the timer
        // alive. It is held back so that the running flag is cleared first.
        failure = std::current_exception();
    }
    running = false;

    // An abort wins over a failure: the exception is dropped together with the timer.
    if (aborted || (!failure && result.empty())) {
        owner->destroyTimer(this); // `this` is gone from here on
        return false;
    }
    if (failure)
        std::rethrow_exception(failure); // silent; the timer service retries at the next due time
    return true;
}

// ---- DukglueContextOwner ----

DukglueContextOwner::DukglueContextOwner() : timers(kTimerPeriodMs) {}

DukglueContextOwner::~DukglueContextOwner()
{
    DukglueContextOwner::destroyContext();
    jsTimers.clear(); // before `timers`, whose calls they hold
}

duk_context* DukglueContextOwner::getContext()
{
    return currentContext();
}

// Not virtual, so a timer's destructor can use it while the owner itself is being destroyed.
duk_context* DukglueContextOwner::currentContext() const
{
    return heap ? heap->context() : nullptr;
}

void DukglueContextOwner::registerGlobals()
{
    if (heap)
        destroyContext();
    auto created = Script::Heap::create(heapCapBytes);
    if (!created)
        return;
    duk_context* ctx = created->context();
    // The bindings go into the local heap. If one throws, returning frees it, and the owner stays
    // without a context rather than with half of the functions.
    try {
        Script::registerFunction(ctx, "alert", &scriptAlert);
        Script::registerFunction(ctx, "alertEx", &scriptAlertEx);
        Script::registerFunction(ctx, "debug", &scriptDebug);
        Script::registerFunction(ctx, "sleep", &scriptSleep);
        Script::registerMethod<JsTimer>(ctx, "abort", &JsTimer::abort);
        Script::registerProperty<JsTimer>(ctx, "code", &JsTimer::getCode, &JsTimer::setCode);
        Script::registerProperty<JsTimer>(ctx, "ms", &JsTimer::getMs, &JsTimer::setMs);
        Script::registerMethod<DukglueContextOwner>(ctx, "createTimer", &DukglueContextOwner::createTimer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Script context not created: %s\n", error.what());
        return;
    }
    heap = std::move(created);
}

void DukglueContextOwner::destroyContext()
{
    // Called while the context still exists, so it has to come before the heap is handed to
    // retire.
    if (heap)
        ScriptApiInstallers::contextDestroyed(heap->context());
    Script::Heap::retire(std::move(heap));
}

void DukglueContextOwner::collectGarbage()
{
    duk_context* ctx = getContext();
    if (!ctx)
        return;
    // The first pass runs finalizers, which may free more objects; the second frees those.
    Script::Heap::EntryScope scope(heap.get());
    for (int pass = 0; pass < kGarbageCollectionPasses; ++pass)
        duk_gc(ctx, 0);
}

std::string DukglueContextOwner::evalScript(const std::string& text)
{
    duk_context* ctx = getContext();
    if (!ctx)
        return std::string();
    // Kept outside the handlers so that the alert is shown after the exception has been released.
    std::string errorText;
    try {
        return Script::evaluate(ctx, text);
    } catch (const DukErrorException& error) {
        errorText = error.text();
    } catch (const std::exception& error) {
        errorText = error.what();
    }
    displayAlert(kScriptErrorTitle, errorText);
    return std::string();
}

void DukglueContextOwner::runAllScriptsInFolder(FileSystem& fileSystem, const std::string& folder, int depth)
{
    // Listed first, run after: a script never runs inside the file system's enumeration.
    std::vector<std::string> entries;
    fileSystem.enumerate(
        [&entries](const std::string& entry) {
            if (extensionOf(entry) == kScriptExtension)
                entries.push_back(entry);
        },
        folder, depth);
    // Entries are simply appended to the folder: "scripts/" and "init.js" give "scripts/init.js".
    // This is why the folder must end in "/".
    for (const auto& entry : entries)
        evalScript(fileSystem.readFile(folder + entry, true));
}

void DukglueContextOwner::runAllScriptsInFolder(FileSystem& fileSystem, const std::string& folder, bool, int depth)
{
    runAllScriptsInFolder(fileSystem, folder, depth);
}

DukglueContextOwner::JsTimer* DukglueContextOwner::createTimer(const std::string& code, int ms)
{
    std::unique_ptr<JsTimer> timer(new JsTimer(*this, code, static_cast<std::uint32_t>(std::max(ms, 0))));
    JsTimer* raw = timer.get();
    jsTimers.push_back(std::move(timer));
    // The call captures only the bare pointer, so it must not outlive the timer. When run answers
    // false, the timer is already destroyed.
    raw->call = timers.scheduleCall([raw](void*&) { return raw->run(); }, raw->ms);
    return raw;
}

void DukglueContextOwner::destroyTimer(JsTimer* timer)
{
    const auto it = std::find_if(jsTimers.begin(), jsTimers.end(),
                                 [timer](const std::unique_ptr<JsTimer>& candidate) { return candidate.get() == timer; });
    if (it == jsTimers.end())
        return;
    // Taken out before the erase, so the timer's destructor, which calls into the script layer,
    // runs on return, when the list is consistent again.
    std::unique_ptr<JsTimer> doomed = std::move(*it);
    jsTimers.erase(it);
}

std::string DukglueContextOwner::getAlertTitle()
{
    std::lock_guard<std::mutex> lock(globalsMutex());
    return alertTitleStorage();
}

void DukglueContextOwner::setAlertTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(globalsMutex());
    alertTitleStorage() = title;
}

void DukglueContextOwner::setSleeper(Sleeper sleeper)
{
    std::lock_guard<std::mutex> lock(globalsMutex());
    sleeperStorage() = std::move(sleeper);
}
