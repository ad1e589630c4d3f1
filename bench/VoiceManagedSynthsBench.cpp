// Cost of the voice-managed instruments, in microseconds per 512-frame stereo block at 48 kHz:
// the vintage bassline holding one note.

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/voice-managed-synths/bassline/VintageBassline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr int kManagedBenchBlock = 512;
constexpr float kManagedBenchRate = 48000.0f;

class ManagedBenchObserver : public vqObserver {
public:
    void notify(vqDSP*, int event, std::int64_t, const void* data, int, float) override
    {
        if (event == ObserverEvent::kVoiceRequest && data != nullptr) {
            const std::uint32_t grant = 1;
            std::memcpy(const_cast<void*>(data), &grant, sizeof(grant));
        }
    }
};

template <typename Instrument>
struct ManagedBenchSetup {
    ManagedBenchSetup() : instrument(nullptr, &info), left(kManagedBenchBlock), right(kManagedBenchBlock)
    {
        info.setSampleRate(kManagedBenchRate);
        info.blockSize = kManagedBenchBlock;
        instrument.setObserver(new ManagedBenchObserver);
        instrument.prepare(&info);
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void noteOn(int key)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(key);
        e.data2 = 100;
        e.gain = 1.0f;
        instrument.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void block()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        instrument.process(channels, channels, kManagedBenchBlock, &flags, 0);
    }

    vqStreamInfo info;
    Instrument instrument;
    std::vector<float> left;
    std::vector<float> right;
    float* channels[2] = {};
};

void BM_VintageBasslineHoldingOneNote(benchmark::State& state)
{
    ManagedBenchSetup<VintageBassline> setup;
    setup.instrument.setParameter(VintageBassline::kEQGain, 0.5f);
    setup.instrument.setParameter(VintageBassline::kDrive, 0.5f);
    setup.instrument.setParameter(VintageBassline::kAmpDecay, 1.0f);
    setup.noteOn(45);
    setup.block();
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.left.data());
    }
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kManagedBenchBlock);
}
BENCHMARK(BM_VintageBasslineHoldingOneNote);

} // namespace
