// Cost of the voice-managed instruments, in microseconds per 512-frame stereo block at 48 kHz:
// the vintage bassline holding one note, and the electric piano with 16 voices and noise on (its
// voices in a patch's pool).

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/voice-managed-synths/bassline/VintageBassline.h"
#include "dsp/voice-managed-synths/epiano/ElectricPianoModel.h"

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

// A patch that lends its voice pool to the instrument made inside it.
struct ManagedBenchPatch {
    ManagedBenchPatch() : voices(4096, 64), patch(nullptr, &info, nullptr, &voices, &streams)
    {
        info.setSampleRate(kManagedBenchRate);
        info.blockSize = kManagedBenchBlock;
        streams.prepare(kManagedBenchBlock, 2);
    }
    vqStreamInfo info;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
};

template <typename Instrument>
struct ManagedBenchSetup {
    explicit ManagedBenchSetup(vqDSP_Parent* parent = nullptr) : instrument(parent, &info), left(kManagedBenchBlock), right(kManagedBenchBlock)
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

void BM_ElectricPianoSixteenNoisyVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<ElectricPianoModel> setup(&host.patch);
    setup.instrument.setParameter(ElectricPianoModel::kPolyphony, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kNoiseMix, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kNoiseDecay, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kDecay, 1.0f);
    setup.block();
    for (int k = 0; k < 16; ++k)
        setup.noteOn(40 + 2 * k);
    setup.block();
    int voices = 0;
    for (Z5Voice* v = setup.instrument.getVoices(); v != nullptr; v = v->nextOfOwner)
        ++voices;
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.left.data());
    }
    state.counters["voices"] = voices;
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kManagedBenchBlock);
}
BENCHMARK(BM_ElectricPianoSixteenNoisyVoices);

} // namespace
