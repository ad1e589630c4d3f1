#pragma once
// Holder of a module's current voice manager and the count of its users.
// The UI thread replaces the manager; the audio thread reads it through a lease.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vudarar {

class IVoiceManager;

class VoiceOwner {
public:
    VoiceOwner() = default;
    // Deletes the current manager once no lease holds it.
    virtual ~VoiceOwner();

    VoiceOwner(const VoiceOwner&) = delete;
    VoiceOwner& operator=(const VoiceOwner&) = delete;

    // UI thread: publishes `next` (may be null), waits until no lease is held,
    // then deletes the previous manager.
    void replaceVoiceManager(std::unique_ptr<IVoiceManager> next);
    // UI thread: publishes `next` and answers the previous manager without
    // waiting; the caller waits with waitForVoiceManagerUsers before deleting it.
    IVoiceManager* exchangeVoiceManager(IVoiceManager* next);
    // Spins (with a pause instruction) until the user count reads 0.
    void waitForVoiceManagerUsers() const;

    std::uint64_t getVoiceManagerUserCount() const { return voiceManagerUsers.load(std::memory_order_acquire); }
    // Unleased read, for the thread that publishes managers.
    IVoiceManager* peekVoiceManager() const { return voiceManager.load(std::memory_order_acquire); }

private:
    friend class VoiceManagerLease;

    std::atomic<IVoiceManager*> voiceManager { nullptr };
    mutable std::atomic<std::uint64_t> voiceManagerUsers { 0 };
};

// Scoped use of an owner's manager: raises the owner's user count, then reads
// the manager pointer; lowers the count when it goes out of scope. Any thread.
class VoiceManagerLease {
public:
    explicit VoiceManagerLease(const VoiceOwner* owner);
    ~VoiceManagerLease();

    VoiceManagerLease(const VoiceManagerLease&) = delete;
    VoiceManagerLease& operator=(const VoiceManagerLease&) = delete;

    IVoiceManager* get() const { return manager; }
    IVoiceManager* operator->() const { return manager; }
    explicit operator bool() const { return manager != nullptr; }

private:
    const VoiceOwner* owner;
    IVoiceManager* manager = nullptr;
};

} // namespace Vudarar
