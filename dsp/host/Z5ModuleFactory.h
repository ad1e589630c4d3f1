#pragma once
// Process-wide registry of the patch host's module types by name. The built-in table is
// registered once by the first create (safe on several threads at once); afterwards reads
// walk the list without a lock. Module libraries fill built-in creators from static registrars.

#include "dsp/base/vqDSP.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Ysk::Z5M {

class Z5PartSlot;

using Z5ModuleCreator = vqDSP* (*)(vqDSP_Parent* parent, vqStreamInfo* info);

// The creator of a module class built with (parent, stream record).
template <typename Module>
vqDSP* createZ5Module(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new Module(parent, info);
}

namespace ModuleKind {
constexpr std::uint32_t kMidiPart = 1;
constexpr std::uint32_t kInstrument = 2;
constexpr std::uint32_t kInstrumentEffect = 3;
constexpr std::uint32_t kEffect = 4; // effects and grouping parts; they receive no MIDI
} // namespace ModuleKind

class Z5ModuleFactory {
public:
    static constexpr int kBuiltInCount = 128;

    Z5ModuleFactory() = default;
    ~Z5ModuleFactory();
    Z5ModuleFactory(const Z5ModuleFactory&) = delete;
    Z5ModuleFactory& operator=(const Z5ModuleFactory&) = delete;

    // The registry the patch host uses, created on first use.
    static Z5ModuleFactory& shared();

    // Appends a record unless one with an equal name exists. The name must outlive the registry.
    void registerType(const char* name, Z5ModuleCreator creator, std::uint32_t kind);
    // Registers the built-ins on the first call, then fills the slot from the first record of
    // that name that has a creator; leaves the slot untouched when none does.
    void create(Z5PartSlot* slot, const char* typeName, vqDSP_Parent* parent, vqStreamInfo* info);
    // −1 for null or unregistered names.
    int getKind(const char* typeName) const;
    int getTypeCount() const;

    // Gives a built-in its creator; called by a module library's static registrar, before the
    // first create. False (nothing changes) when the name is not built in.
    static bool setBuiltInCreator(const char* name, Z5ModuleCreator creator);
    static const char* builtInName(int index);
    static std::uint32_t builtInKind(int index);
    static Z5ModuleCreator builtInCreator(int index);

private:
    struct Record {
        const char* name;
        Z5ModuleCreator creator;
        std::uint32_t kind;
        std::atomic<Record*> next { nullptr };
    };

    const Record* findRecord(const char* name) const;
    void registerBuiltIns();

    std::atomic<Record*> head { nullptr };
    Record* tail = nullptr;      // guarded by writerLock
    std::mutex writerLock;       // serialises registrations only
    std::once_flag builtInsOnce;
};

} // namespace Ysk::Z5M
