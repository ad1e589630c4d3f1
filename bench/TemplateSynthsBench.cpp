// Cost of the template instruments and the SH101's pieces, per 512-frame block at 48 kHz.
// Run: build/bench/template_synths_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/StepSequencer.h"
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"
#include "dsp/instruments/fmbass/FMBass.h"
#include "dsp/instruments/granular/GranularSynth.h"
#include "dsp/instruments/j106/J106.h"
#include "dsp/instruments/obsynth/OBSynth.h"
#include "dsp/instruments/sh101/Sh101.h"
#include "dsp/instruments/sh101/Sh101Lfo.h"
#include "dsp/instruments/sh101/Sh101OutputStage.h"
#include "dsp/instruments/sh101/Sh101VoiceCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the template instruments, in microseconds per 512-frame stereo block at 48 kHz: the
// event merge with 127 entries pending in each of the five queues, the demo synth with 64
// sounding voices, the arpeggiator on its own, the J106 with 32 voices through its chorus, and the
// granular synth with 32 voices at its default cloud, one voice at 127 grains and one
// Oscillator-mode voice with 17 initial grains.
// The FM bass with 6 notes in a 2-voice unison (12 voices) and one note in a 6-voice unison,
// sustained at full amplitude. The SH101 with one held voice (its filter four times a sample)
// through the lo-fi stage, and with its 128-step sequence playing a step every 750 samples.
namespace template_synths {

namespace {

using namespace Ysk::Z5M;

constexpr int kTemplateBenchBlock = 512;
constexpr float kTemplateBenchRate = 48000.0f;
constexpr int kTemplateBenchPending = 127;

// Grants every voice request.
class TemplateBenchObserver : public vqObserver {
public:
    void notify(vqDSP*, int event, std::int64_t, const void* data, int, float) override
    {
        if (event == ObserverEvent::kVoiceRequest && data != nullptr) {
            const std::uint32_t grant = 1;
            std::memcpy(const_cast<void*>(data), &grant, sizeof(grant));
        }
    }
};

// Cleared stereo buffers of one bench block, handed to a template instrument as its owner drives
// it: serviceVoices, then process.
struct TemplateBenchStereo {
    TemplateBenchStereo() : left(kTemplateBenchBlock), right(kTemplateBenchBlock), channels{left.data(), right.data()}
    {
    }
    TemplateBenchStereo(const TemplateBenchStereo&) = delete;
    TemplateBenchStereo& operator=(const TemplateBenchStereo&) = delete;
    void block(Z5DaxSynthBase& synth)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        synth.serviceVoices(kTemplateBenchBlock);
        synth.process(channels, channels, kTemplateBenchBlock, &flags, 0);
    }

    std::vector<float> left;
    std::vector<float> right;
    float* channels[2];
};

// A note-on of velocity 100 as the patch sends it.
void templateBenchNoteOn(vqDSP& synth, int key)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOn;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = 100;
    synth.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
}

void reportMicroseconds(benchmark::State& state, double seconds, std::int64_t blocks)
{
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kTemplateBenchBlock);
}

// The benchmark's loop: `block` timed once per iteration, `kept` held from the optimiser, the
// mean reported in microseconds per block.
template <typename Block, typename Kept>
void timeTemplateBlocks(benchmark::State& state, Block&& block, const Kept& kept)
{
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(kept);
    }
    reportMicroseconds(state, seconds, blocks);
}

// The demo with its voice limit opened to the whole pool.
class TemplateBenchDemo : public Z5DaxSynthDemo {
public:
    using Z5DaxSynthDemo::Z5DaxSynthDemo;
    void openPolyphony() { polyphony = kVoices; }
};

struct TemplateBenchSetup {
    TemplateBenchSetup() : synth(nullptr, &info)
    {
        info.setSampleRate(kTemplateBenchRate);
        info.blockSize = kTemplateBenchBlock;
        synth.setObserver(new TemplateBenchObserver);
        synth.prepare(&info);
        synth.openPolyphony();
    }
    void send(std::uint8_t code, int data1, int data2, int frame, float value = 0.0f)
    {
        Z5MidiEvent e;
        e.code = code;
        e.data1 = static_cast<std::uint8_t>(data1);
        e.data2 = static_cast<std::uint8_t>(data2);
        e.frame = frame;
        e.word.value = value;
        synth.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void block() { stereo.block(synth); }

    vqStreamInfo info;
    TemplateBenchDemo synth;
    TemplateBenchStereo stereo;
};

void BM_TemplateMergeOfFullQueues(benchmark::State& state)
{
    TemplateBenchSetup setup;
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        // Every queue holds 127 entries spread over the block: note-offs of unheld keys,
        // changing controllers, bends and both pressures.
        for (int i = 0; i < kTemplateBenchPending; ++i) {
            const int frame = i * 4;
            setup.send(MidiEventCode::kNoteOff, i % 128, 0, frame);
            setup.send(MidiEventCode::kController, 1, i % 128, frame);
            setup.send(MidiEventCode::kPolyPressure, i % 128, 64, frame);
            setup.send(MidiEventCode::kChannelPressure, i % 128, 0, frame);
            setup.send(MidiEventCode::kPitchBend, 2, 2, frame, static_cast<float>(i) / 127.0f);
        }
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.stereo.left.data());
    }
    reportMicroseconds(state, seconds, blocks);
}
BENCHMARK(BM_TemplateMergeOfFullQueues);

void BM_TemplateDemoSixtyFourVoices(benchmark::State& state)
{
    TemplateBenchSetup setup;
    for (int k = 0; k < Z5DaxSynthDemo::kVoices; ++k)
        setup.send(MidiEventCode::kNoteOn, 30 + k, 100, 0);
    setup.block();
    timeTemplateBlocks(state, [&] { setup.block(); }, setup.stereo.left.data());
    state.counters["voices"] = static_cast<double>(setup.synth.getActiveVoiceCount());
}
BENCHMARK(BM_TemplateDemoSixtyFourVoices);

// Counts what the arpeggiator hands over.
class TemplateBenchArpSink : public Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t note, std::int32_t, std::int32_t, float) override { sum += note; }
    void noteOff(std::int32_t note, std::int32_t) override { sum -= note; }
    vqStreamInfo* getStreamInfo() override { return nullptr; }
    std::int64_t sum = 0;
};

// Sixteen held keys over three octaves, Up & Down, a step every 64 samples: eight notes and
// their ends in every block.
void BM_TemplateArpeggiatorPerBlock(benchmark::State& state)
{
    constexpr int kKeys = 16;
    constexpr std::int32_t kStep = 64;
    TemplateBenchArpSink sink;
    Midi::Arp arp;
    arp.output = &sink;
    arp.enabled = true;
    arp.mode = Midi::Arp::kUpDown;
    arp.octaves = 3;
    arp.samplesPerStep = kStep;
    for (int k = 0; k < kKeys; ++k)
        arp.noteOn(40 + 2 * k, 100, 0);
    timeTemplateBlocks(state, [&] { arp.process(kTemplateBenchBlock); }, sink.sum);
}
BENCHMARK(BM_TemplateArpeggiatorPerBlock);

// Thirty-two held keys in "Poly", saw and pulse with sub, Chorus I with its noise.
void BM_TemplateJ106ThirtyTwoVoicesChorusOn(benchmark::State& state)
{
    vqStreamInfo info;
    info.setSampleRate(kTemplateBenchRate);
    info.blockSize = kTemplateBenchBlock;
    J106 synth(nullptr, &info);
    synth.setObserver(new TemplateBenchObserver);
    synth.prepare(&info);
    for (const auto& [row, value] : {std::pair{J106::kPolyphony, 1.0f}, std::pair{J106::kOsc1Pulse, 1.0f},
                                     std::pair{J106::kSubOn, 1.0f}, std::pair{J106::kSubLevel, 0.5f},
                                     std::pair{J106::kChorusMode1, 1.0f}, std::pair{J106::kChorusNoiseOnOff, 1.0f},
                                     std::pair{J106::kVcfCutoff, 0.6f}, std::pair{J106::kVcfReso, 0.5f}})
        synth.setParameter(row, value);
    TemplateBenchStereo stereo;
    stereo.block(synth);
    for (int k = 0; k < J106::kPolyPolyphony; ++k)
        templateBenchNoteOn(synth, 36 + k);
    stereo.block(synth);
    timeTemplateBlocks(state, [&] { stereo.block(synth); }, stereo.left.data());
    state.counters["voices"] = static_cast<double>(synth.getActiveVoiceCount());
}
BENCHMARK(BM_TemplateJ106ThirtyTwoVoicesChorusOn);

// A granular synth with a 2 s sine handed over and its window built, as the idle thread does.
struct GranularBenchSetup {
    GranularBenchSetup() : synth(nullptr, &info)
    {
        info.setSampleRate(kTemplateBenchRate);
        info.setTempo(120.0);
        info.blockSize = kTemplateBenchBlock;
        synth.setObserver(new TemplateBenchObserver);
        synth.prepare(&info);
        auto sine = std::make_unique<Granular::GranularSampleBuffer>();
        const int frames = 2 * static_cast<int>(kTemplateBenchRate);
        sine->channels = 1;
        sine->frames = frames;
        sine->sampleRate = kTemplateBenchRate;
        sine->data.reset(new float[static_cast<std::size_t>(frames + 1)]());
        for (int i = 0; i < frames; ++i)
            sine->data[static_cast<std::size_t>(i)] = 0.5f * std::sin(6.2831853f * 440.0f * i / kTemplateBenchRate);
        sine->peak = 0.5f;
        synth.replaceSample(std::move(sine));
        synth.rebuildWindow();
    }
    void set(int row, float value)
    {
        synth.setParameter(row, value);
        block();
    }
    void note(int key) { templateBenchNoteOn(synth, key); }
    void block() { stereo.block(synth); }
    void run(benchmark::State& state)
    {
        timeTemplateBlocks(state, [&] { block(); }, stereo.left.data());
        int grains = 0;
        for (std::size_t i = 0; i < synth.getVoicePool().getActiveCount(); ++i)
            grains += static_cast<Granular::GranularVoice*>(synth.getVoicePool().getVoice(i))->getGrainEngine().getGrainCount();
        state.counters["voices"] = static_cast<double>(synth.getActiveVoiceCount());
        state.counters["grains"] = grains;
    }

    vqStreamInfo info;
    Granular::GranularSynth synth;
    TemplateBenchStereo stereo;
};

void BM_GranularThirtyTwoVoicesDefaultCloud(benchmark::State& state)
{
    GranularBenchSetup setup;
    setup.set(Granular::kPolyphony, 1.0f); // "Poly": 32 voices
    setup.set(Granular::kSteadyState, 1.0f);
    for (int k = 0; k < 32; ++k)
        setup.note(36 + k);
    setup.block();
    setup.run(state);
}
BENCHMARK(BM_GranularThirtyTwoVoicesDefaultCloud);

void BM_GranularOneVoiceFullCloud(benchmark::State& state)
{
    GranularBenchSetup setup;
    setup.set(Granular::kGrainInterval, 0.0f);
    setup.set(Granular::kGrainLength, 1.0f);
    setup.note(60);
    for (int b = 0; b < 80; ++b) // 127 grains after about 30,000 samples
        setup.block();
    setup.run(state);
}
BENCHMARK(BM_GranularOneVoiceFullCloud);

void BM_GranularOscillatorSeventeenGrains(benchmark::State& state)
{
    GranularBenchSetup setup;
    setup.set(Granular::kSamplePlaybackMode, 1.0f);
    setup.set(Granular::kSteadyState, 1.0f);
    setup.set(Granular::kGrainInterval, 0.0f);
    setup.note(60);
    setup.block();
    setup.run(state);
}
BENCHMARK(BM_GranularOscillatorSeventeenGrains);

// The FM bass with its note limit opened, as the demo's: the rules hold a 2-voice unison to 3 notes.
class TemplateBenchFMBass : public FMBass {
public:
    using FMBass::FMBass;
    void openPolyphony(int notes) { polyphony = static_cast<std::uint64_t>(notes); }
};

// The FM bass with `notes` held keys, each in a unison of step `unisonStep` ("2|4|6") and noise on.
void runFMBass(benchmark::State& state, int notes, int unisonStep)
{
    vqStreamInfo info;
    info.setSampleRate(kTemplateBenchRate);
    info.blockSize = kTemplateBenchBlock;
    TemplateBenchFMBass synth(nullptr, &info);
    synth.setObserver(new TemplateBenchObserver);
    synth.prepare(&info);
    synth.setParameter(FMBass::kUnisonVoices, static_cast<float>(unisonStep) / 2.0f);
    synth.setParameter(FMBass::kUnison, 1.0f);
    synth.setParameter(FMBass::kNoiseLev, 0.3f);
    TemplateBenchStereo stereo;
    stereo.block(synth);
    synth.openPolyphony(notes);
    for (int k = 0; k < notes; ++k)
        templateBenchNoteOn(synth, 36 + 5 * k);
    stereo.block(synth);
    timeTemplateBlocks(state, [&] { stereo.block(synth); }, stereo.left.data());
    state.counters["voices"] = static_cast<double>(synth.getVoicePool().getActiveCount());
}

void BM_FMBassSixNotesInTwoVoiceUnison(benchmark::State& state) { runFMBass(state, 6, 0); }
BENCHMARK(BM_FMBassSixNotesInTwoVoiceUnison);

void BM_FMBassOneNoteInSixVoiceUnison(benchmark::State& state) { runFMBass(state, 1, 2); }
BENCHMARK(BM_FMBassOneNoteInSixVoiceUnison);

// The SH101 prepared at the bench rate with the granting observer; `rows` set before the
// first block. One block is serviceVoices then process, as its owner drives it.
void runSh101(benchmark::State& state, const std::vector<std::pair<int, float>>& rows, bool holdKey)
{
    using SH101::Sh101;
    vqStreamInfo info;
    info.setSampleRate(kTemplateBenchRate);
    info.blockSize = kTemplateBenchBlock;
    info.playing = 1;
    auto synth = std::make_unique<Sh101>(nullptr, &info);
    synth->setObserver(new TemplateBenchObserver);
    synth->prepare(&info);
    for (const auto& [row, value] : rows)
        synth->setParameter(row, value);
    TemplateBenchStereo stereo;
    stereo.block(*synth);
    if (holdKey)
        templateBenchNoteOn(*synth, 45);
    stereo.block(*synth);
    timeTemplateBlocks(state, [&] { stereo.block(*synth); }, stereo.left.data());
    state.counters["voices"] = static_cast<double>(synth->getActiveVoiceCount());
}

void BM_TemplateSh101OneVoiceLofiOn(benchmark::State& state)
{
    using SH101::Sh101;
    runSh101(state,
             {{Sh101::kOscPulse, 0.7f}, {Sh101::kSubLevel, 0.6f}, {Sh101::kNoiseLevel, 0.3f}, {Sh101::kVcfCutoff, 0.6f},
              {Sh101::kVcfReso, 0.5f}, {Sh101::kLfoPitchModulationAmount, 0.2f}, {Sh101::kLofiOnOff, 1.0f},
              {Sh101::kDecimatorAmount, 0.3f}, {Sh101::kBitCrushAmount, 0.5f}},
             true);
}
BENCHMARK(BM_TemplateSh101OneVoiceLofiOn);

void BM_TemplateSh101SequencerPlaying128Steps(benchmark::State& state)
{
    using SH101::Sh101;
    // Every step a note of its own: "32" at 120 BPM, a step each 750 samples.
    std::vector<std::pair<int, float>> rows;
    for (int s = 0; s < Sh101::kSequenceSteps; ++s)
        rows.emplace_back(Sh101::kFirstStepNote + s, static_cast<float>(36 + s % 48) / 129.0f);
    rows.insert(rows.end(), {{Sh101::kStepSequencerClockSource, 1.0f},
                             {Sh101::kStepSequencerStepSpeed, 1.0f},
                             {Sh101::kStepSequencerPlayback, 1.0f}});
    runSh101(state, rows, false);
}
BENCHMARK(BM_TemplateSh101SequencerPlaying128Steps);

// ---- OB synth: notes x unison voices at an oversampling factor; no notes is the output stage
// (global LFO, decimator, DC blocker) alone. Mean and 99.9th percentile of the block time. ----

constexpr std::size_t kOBBenchKeptBlocks = 1u << 20;

void runOBSynth(benchmark::State& state, int notes, int unisonStep, int oversamplingStep)
{
    vqStreamInfo info;
    info.setSampleRate(kTemplateBenchRate);
    info.blockSize = kTemplateBenchBlock;
    auto synth = std::make_unique<OBSynth>(nullptr, &info);
    synth->setObserver(new TemplateBenchObserver);
    synth->prepare(&info);
    synth->setParameter(OBSynth::kPolyphony, 1.0f);
    synth->setParameter(OBSynth::kUnisonVoices, static_cast<float>(unisonStep) / 7.0f);
    synth->setParameter(OBSynth::kUnisonDetuneAmount, 0.6f);
    synth->setParameter(OBSynth::kOversampling, static_cast<float>(oversamplingStep) / 2.0f);
    synth->setParameter(OBSynth::kOsc2Mix, 0.7f);
    synth->setParameter(OBSynth::kSubMix, 0.4f);
    synth->setParameter(OBSynth::kFltRez, 0.4f);
    synth->setParameter(OBSynth::kPanSpread, 1.0f);
    TemplateBenchStereo stereo;
    const auto block = [&] { stereo.block(*synth); };
    block();
    for (int k = 0; k < notes; ++k)
        templateBenchNoteOn(*synth, 40 + 3 * k);
    block();
    std::vector<double> micros;
    micros.reserve(kOBBenchKeptBlocks);
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        block();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += t;
        ++blocks;
        if (micros.size() < kOBBenchKeptBlocks)
            micros.push_back(t * 1e6);
        benchmark::DoNotOptimize(stereo.left.data());
    }
    if (!micros.empty()) {
        const auto at = static_cast<std::ptrdiff_t>(0.999 * static_cast<double>(micros.size() - 1));
        std::nth_element(micros.begin(), micros.begin() + at, micros.end());
        state.counters["us_p999"] = micros[static_cast<std::size_t>(at)];
    }
    state.counters["voices"] = static_cast<double>(synth->getVoicePool().getActiveCount());
    reportMicroseconds(state, seconds, blocks);
}

void BM_OBSynthEightNotesUnisonEightAtX4(benchmark::State& state) { runOBSynth(state, 8, 7, 2); }
BENCHMARK(BM_OBSynthEightNotesUnisonEightAtX4);

void BM_OBSynthSixteenNotesUnisonFourAtX1(benchmark::State& state) { runOBSynth(state, 16, 3, 0); }
BENCHMARK(BM_OBSynthSixteenNotesUnisonFourAtX1);

void BM_OBSynthSixteenNotesUnisonFourAtX2(benchmark::State& state) { runOBSynth(state, 16, 3, 1); }
BENCHMARK(BM_OBSynthSixteenNotesUnisonFourAtX2);

void BM_OBSynthOutputStageAloneAtX4(benchmark::State& state) { runOBSynth(state, 0, 0, 2); }
BENCHMARK(BM_OBSynthOutputStageAloneAtX4);

} // namespace

} // namespace template_synths

// ------------------------------------------------------------------------------------------------
// Cost of the SH101's pieces per 512-frame block at 48 kHz: the step sequencer playing four
// lanes, one voice's sound core (oscillators, four-pass filter, envelope) with its LFO and noise,
// and the output stage with the lo-fi effect on.
namespace sh101 {

namespace {

using namespace Ysk::Z5M;

constexpr int kSh101BenchBlock = 512;
constexpr float kSh101BenchRate = 48000.0f;

class Sh101BenchSink : public Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t, std::int32_t, std::int32_t, float) override { ++events; }
    void noteOff(std::int32_t, std::int32_t) override { ++events; }
    vqStreamInfo* getStreamInfo() override { return &info; }
    vqStreamInfo info;
    long events = 0;
};

void BM_Sh101StepSequencerFourLanes(benchmark::State& state)
{
    Sh101BenchSink sink;
    Midi::StepSequencer<32, 4> seq(&sink);
    seq.syncToHost = 0;
    seq.stepLength = 64;
    seq.useGlobalGate = 0;
    seq.prepare(nullptr);
    for (int lane = 0; lane < 4; ++lane)
        for (int s = 0; s < 32; ++s)
            seq.lanes[lane].steps[s].note = 40 + s + lane;
    for (int s = 0; s < 32; ++s)
        seq.stepGates[s] = s % 4 == 0 ? 1.0f : 0.5f;
    seq.setOn(true);
    for (auto _ : state)
        seq.process(kSh101BenchBlock);
    benchmark::DoNotOptimize(sink.events);
}
BENCHMARK(BM_Sh101StepSequencerFourLanes)->Unit(benchmark::kMicrosecond);

void BM_Sh101VoiceWithLfo(benchmark::State& state)
{
    SH101::Sh101VoiceControls c;
    c.sampleRate = kSh101BenchRate;
    c.pitchFactor = 1.0f / kSh101BenchRate;
    c.mix.sawLevel = 0.5f;
    c.mix.pulseLevel = 0.5f;
    c.mix.subLevel = 0.3f;
    c.noiseLevel = 0.1f;
    c.lfoPitchDepth = 0.05f;
    c.lfoWidthDepth = 0.3f;
    c.filterEnvelopeDepth = 0.3f;
    c.cutoffControl = 0.6f;
    c.resonanceControl = 0.5f;
    c.attackSeconds = 0.01f;
    c.decaySeconds = 0.3f;
    c.sustainLevel = 0.7f;
    c.releaseSeconds = 0.3f;
    SH101::Sh101Lfo lfo;
    lfo.prepare(kSh101BenchRate);
    lfo.setRate(5.0f, kSh101BenchRate);
    SH101::Sh101VoiceCore voice;
    voice.start(48, 0, 1, 0.3f, c);
    std::vector<float> left(kSh101BenchBlock), right(kSh101BenchBlock), env(kSh101BenchBlock),
        lfoBuffer(kSh101BenchBlock), noise(kSh101BenchBlock);
    for (auto _ : state) {
        lfo.renderBlock(lfoBuffer.data(), noise.data(), kSh101BenchBlock, 1.0f);
        voice.render(left.data(), right.data(), kSh101BenchBlock, env.data(), lfoBuffer.data(), noise.data(), c);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_Sh101VoiceWithLfo)->Unit(benchmark::kMicrosecond);

void BM_Sh101OutputStageLofi(benchmark::State& state)
{
    SH101::Sh101OutputStage stage;
    stage.prepare(kSh101BenchRate);
    SH101::Sh101OutputStage::Settings s;
    s.lofiOn = 1.0f;
    s.decimatorAmount = 0.3f;
    s.bitCrushAmount = 0.4f;
    s.dryWet = 0.5f;
    std::vector<float> left(kSh101BenchBlock, 0.3f), right(kSh101BenchBlock);
    for (auto _ : state) {
        stage.process(left.data(), right.data(), kSh101BenchBlock, false, s);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_Sh101OutputStageLofi)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace sh101
