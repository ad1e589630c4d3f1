// Cost of the voice-managed instruments, in microseconds per 512-frame stereo block at 48 kHz:
// the vintage bassline holding one note, the electric piano with 16 voices and noise on, FM6
// with 8, 32 and 64 voices with its filters off and on, and AnaloguePoly with ten doubled voices
// (voices in a patch's pool); and the sample cursor's frame reader in nanoseconds per frame.

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/blocks/SamplePlayback.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/voice-managed-synths/analoguepoly/AnaloguePoly.h"
#include "dsp/voice-managed-synths/bassline/VintageBassline.h"
#include "dsp/voice-managed-synths/epiano/ElectricPianoModel.h"
#include "dsp/voice-managed-synths/fm6/FM6.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Arguments: voices, 1 for both filters on ("LP4" and "BP2" with drive), 1 for all five effect
// slots holding the simplified stereo reverb.
void BM_Fm6Voices(benchmark::State& state)
{
    namespace Row = FM6::Fm6Row;
    ManagedBenchPatch host;
    ManagedBenchSetup<FM6::FM6> setup(&host.patch);
    FM6::FM6& fm6 = setup.instrument;
    fm6.setParameter(Row::kPolyphony, 1.0f);
    for (int k = 1; k < FM6::kFm6Operators; ++k)
        fm6.setParameter(Row::kOperatorEnabled + k, 1.0f);
    fm6.setParameter(Row::kOperator + Row::kOpFm + 1, 0.7f);
    fm6.setParameter(Row::kOperator + Row::kOperatorRows + Row::kOpFm + 2, 0.7f);
    if (state.range(1) != 0) {
        fm6.setParameter(Row::kFilter1Type, 1.0f / 23.0f);
        fm6.setParameter(Row::kFilter2Type, 5.0f / 23.0f);
        fm6.setParameter(Row::kFilter1Drive, 0.5f);
    }
    if (state.range(2) != 0) {
        constexpr float kReverbKind = 25.0f / 27.0f;
        for (int slot = 0; slot < FM6::kFm6EffectSlots; ++slot)
            fm6.setParameter(Row::kEffectKind + slot, kReverbKind);
    }
    setup.block();
    const int wanted = static_cast<int>(state.range(0));
    for (int k = 0; k < wanted; ++k)
        setup.noteOn(24 + k);
    setup.block();
    int voices = fm6.getVoiceCount();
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
BENCHMARK(BM_Fm6Voices)
    ->Args({8, 0, 0})
    ->Args({32, 0, 0})
    ->Args({64, 0, 0})
    ->Args({8, 1, 0})
    ->Args({32, 1, 0})
    ->Args({64, 1, 0})
    ->Args({8, 0, 1})
    ->Args({64, 0, 1});

// Arguments: channels and bits (16 or 32); a looped sample read at a step of 1.3.
void BM_SamplePlaybackReadFrame(benchmark::State& state)
{
    constexpr int kBenchFrames = 48000;
    const int channels = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const std::size_t bytes = static_cast<std::size_t>(kBenchFrames * channels * bits / 8);
    auto* data = new std::uint8_t[bytes]();
    auto* sample = new Sample("bench", data, static_cast<std::uint32_t>(bytes), nullptr);
    sample->numFrames = kBenchFrames;
    sample->numChannels = channels;
    sample->bits = static_cast<std::int8_t>(bits);
    sample->sampleRate = kManagedBenchRate;
    sample->loopEnd = kBenchFrames;
    sample->loopLength = kBenchFrames / 2;
    SamplePlayback cursor;
    cursor.setOutputRate(kManagedBenchRate);
    cursor.start(sample, 0.0f, 1.3f);
    cursor.setLoop(true);
    float left = 0.0f;
    float right = 0.0f;
    constexpr int kBenchReads = 1024;
    for (auto _ : state) {
        for (int i = 0; i < kBenchReads; ++i)
            cursor.readFrame(&left, &right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * kBenchReads);
    sample->release();
}
BENCHMARK(BM_SamplePlaybackReadFrame)->Args({1, 16})->Args({2, 32});

void BM_AnaloguePolyTenDoubledVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<AnaloguePoly> setup(&host.patch);
    setup.instrument.setData(AnaloguePoly::kVoiceListId, nullptr, 0);
    setup.instrument.setParameter(AnaloguePoly::kPolyphony, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kDoubling, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kOsc1Quad, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kLpfReso, 0.5f);
    setup.instrument.setParameter(AnaloguePoly::kMixDrive, 0.6f);
    setup.block();
    for (int k = 0; k < AnaloguePoly::kMaxVoices; ++k)
        setup.noteOn(40 + 3 * k);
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
BENCHMARK(BM_AnaloguePolyTenDoubledVoices);

} // namespace
