// Cost of the SH101's pieces per 512-frame block at 48 kHz: the step sequencer playing four
// lanes, one voice's sound core (oscillators, four-pass filter, envelope) with its LFO and noise,
// and the output stage with the lo-fi effect on.

#include "dsp/instruments/base/template/StepSequencer.h"
#include "dsp/instruments/sh101/Sh101Lfo.h"
#include "dsp/instruments/sh101/Sh101OutputStage.h"
#include "dsp/instruments/sh101/Sh101VoiceCore.h"

#include <benchmark/benchmark.h>

#include <vector>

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
