#pragma once
// An instrument for the patch host's reset tests: it counts every call that reaches it while
// its reset (a prepare without a stream record, made long by a fixed amount of work, never by
// the clock) runs, the blocks it plays, and keeps the part entry it was handed last. Any thread
// may call it and read its counts. Header-only; link felu_dsp_z5m.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5PartSlot.h"

#include <atomic>
#include <cstdint>

namespace Felu::Test {

class Z5ResetWatchModule : public Ysk::Z5M::vqDSP {
public:
    static constexpr const char* kType = "TestPatchResetWatch";
    // The reset's busy work: long enough for the audio thread to call meanwhile.
    static constexpr int kResetWorkSteps = 50'000;

    Z5ResetWatchModule(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info) : vqDSP(parentModule, info) {}

    // Registers the module with the shared factory under kType (once per process).
    static void registerType()
    {
        static const bool registered = [] {
            Ysk::Z5M::Z5ModuleFactory::shared().registerType(
                kType,
                [](Ysk::Z5M::vqDSP_Parent* p, Ysk::Z5M::vqStreamInfo* i) -> Ysk::Z5M::vqDSP* {
                    return new Z5ResetWatchModule(p, i);
                },
                Ysk::Z5M::ModuleKind::kInstrument);
            return true;
        }();
        (void)registered;
    }

    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        if (info == nullptr) {
            resetting.store(true);
            std::uint32_t work = 1;
            for (int i = 0; i < kResetWorkSteps; ++i)
                work = work * 1664525u + 1013904223u;
            workResult.store(work, std::memory_order_relaxed);
            resets.fetch_add(1);
            resetting.store(false);
        }
        return vqDSP::prepare(info);
    }
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override
    {
        if (id != Ysk::Z5M::Z5PartEntry::kDataId || size != Ysk::Z5M::Z5Patch::kPartEntryBytes)
            return vqDSP::setData(id, data, size);
        used();
        entry.store(static_cast<const Ysk::Z5M::Z5PartEntry*>(data));
        entries.fetch_add(1);
        return true;
    }
    void process(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override
    {
        used();
        processed.fetch_add(1);
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < frames; ++i)
                out[c][offset + i] += 0.25f;
        *flags &= ~Ysk::Z5M::ProcessFlags::kOutputSilent;
    }
    bool handleMidi(const std::uint8_t*) override
    {
        used();
        return true;
    }
    void tempoChanged(std::uint32_t, double) override { used(); }

    std::atomic<bool> resetting{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> resets{0};
    std::atomic<int> processed{0};
    std::atomic<int> entries{0};
    std::atomic<const Ysk::Z5M::Z5PartEntry*> entry{nullptr};
    std::atomic<std::uint32_t> workResult{0};

private:
    void used()
    {
        if (resetting.load())
            overlaps.fetch_add(1);
    }
};

} // namespace Felu::Test
