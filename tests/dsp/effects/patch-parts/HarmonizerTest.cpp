/*
 * Drives the Harmonizer, which tracks the period of its input and plays held notes by
 * resynthesising that input at another pitch. The rig inserts it into a patch, because its voices
 * come from the patch's pool, but calls the part directly with a synthetic pulse train. A typical
 * test first runs audio until the period is found, then sends a note and measures the pitch or
 * spectrum of what follows. Others check the bend, the test tone, the release of voices and the
 * absence of allocations, and the last one goes through the patch itself.
 */
#include "dsp/effects/patch-parts/Harmonizer.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// A harmonizer in a patch (for its voice pool), driven directly block by block.
struct HarmonizerRig {
    HarmonizerRig() : host(kRate, kBlock)
    {
        h = dynamic_cast<Harmonizer*>(host.insert("Harmonizer"));
        host.info.blockSize = kBlock;
        h->prepare(&host.info);
    }
    // A band-limited pulse train: the first 24 harmonics of f, at equal level or, with a formant,
    // shaped by a resonance around formantHz.
    float pulse(double f, std::int64_t n) const
    {
        double s = 0.0;
        for (int k = 1; k <= 24; ++k) {
            const double weight = formantHz > 0.0 ? std::exp(-std::pow((f * k - formantHz) / 300.0, 2.0)) : (k <= 12 ? 1.0 : 0.0);
            s += weight * std::cos(6.283185307179586 * f * k * static_cast<double>(n) / kRate);
        }
        return static_cast<float>(0.05 * s);
    }
    double formantHz = 0.0;
    // Returns the left output in whole blocks, so the result can be longer than asked: 24000
    // frames become 188 blocks, or 24064 samples.
    std::vector<float> run(std::int64_t frames, double inputHz, std::uint64_t inFlags = 0, std::uint64_t* lastFlags = nullptr)
    {
        std::vector<float> outL;
        play(frames, inputHz, inFlags, lastFlags, &outL);
        return outL;
    }
    // Blocks without recording when record is null (allocation-free).
    void play(std::int64_t frames, double inputHz, std::uint64_t inFlags = 0, std::uint64_t* lastFlags = nullptr,
              std::vector<float>* record = nullptr)
    {
        for (std::int64_t at = 0; at < frames; at += kBlock) {
            for (int i = 0; i < kBlock; ++i) {
                // A frequency of 0 stands for silence.
                l[i] = r[i] = inputHz > 0.0 ? pulse(inputHz, clock + i) : 0.0f;
            }
            // The clock carries on over calls, so the pulse train continues in phase when a test
            // splits its audio into several runs.
            clock += kBlock;
            float* ins[2] = { l.data(), r.data() };
            float* outs[2] = { ol.data(), orr.data() };
            // Reset for each block, because process may change the flags; `lastFlags` ends up with
            // those of the last block.
            std::uint64_t flags = inFlags;
            h->process(ins, outs, kBlock, &flags, 0);
            if (lastFlags != nullptr)
                *lastFlags = flags;
            if (record != nullptr)
                record->insert(record->end(), ol.begin(), ol.end());
        }
    }
    bool send(const Z5MidiEvent& e) { return h->handleMidi(reinterpret_cast<const std::uint8_t*>(&e)); }

    PartPatch host;
    Harmonizer* h = nullptr;
    std::int64_t clock = 0;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
    std::vector<float> ol = std::vector<float>(kBlock), orr = std::vector<float>(kBlock);
};

// Fundamental by autocorrelation over lags for 60 .. 1200 Hz.
double fundamental(const std::vector<float>& x, std::size_t from, std::size_t size)
{
    const int minLag = static_cast<int>(kRate / 1200.0f);
    const int maxLag = static_cast<int>(kRate / 60.0f);
    double best = -1.0;
    int bestLag = minLag;
    std::vector<double> c(static_cast<std::size_t>(maxLag + 2));
    // One lag beyond the maximum is computed too, so that the longest candidate has a right-hand
    // neighbour.
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
        double s = 0.0;
        for (std::size_t i = from; i < from + size; ++i)
            s += static_cast<double>(x[i]) * x[i + static_cast<std::size_t>(lag)];
        c[static_cast<std::size_t>(lag)] = s;
    }
    double peak = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        peak = std::max(peak, c[static_cast<std::size_t>(lag)]);
    // The first lag that comes within 90 % of the strongest: the period, not a multiple.
    for (int lag = minLag + 1; lag < maxLag; ++lag) {
        const double v = c[static_cast<std::size_t>(lag)];
        if (v >= 0.9 * peak && v >= c[static_cast<std::size_t>(lag - 1)] && v >= c[static_cast<std::size_t>(lag + 1)]) {
            best = v;
            bestLag = lag;
            const double a = c[static_cast<std::size_t>(lag - 1)], b = c[static_cast<std::size_t>(lag + 1)];
            // Fits a parabola through the peak and its neighbours to find the lag between whole
            // samples. With a = 0.8, v = 1 and b = 0.9 the shift is 0.17 towards the larger
            // neighbour.
            const double shift = 0.5 * (a - b) / (a - 2.0 * v + b);
            return kRate / (lag + shift);
        }
    }
    (void)best;
    return kRate / bestLag;
}

} // namespace

TEST(Harmonizer, ThruZeroAndNoVoicesIsSilenceWithTheOwnersFlags)
{
    // The two starting values show that the part neither sets nor clears these flags when it has
    // nothing to add.
    for (std::uint64_t owner : { std::uint64_t { 0 }, ProcessFlags::kOutputSilent | ProcessFlags::kInputSilent }) {
        HarmonizerRig rig;
        std::uint64_t flags = 0;
        const std::vector<float> out = rig.run(4096, 220.0, owner, &flags);
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_EQ(peak, 0.0f);
        EXPECT_EQ(flags, owner);
    }
}

TEST(Harmonizer, AHeldNoteResynthesisesTheInputAtItsPitch)
{
    struct Case { int note; float bend; double expected; };
    // Key 60 plays the input at its own pitch and other keys shift it by their distance: 72
    // doubles 220 Hz to 440, and 67 gives about 329.6. A full bend down over two semitones takes
    // key 60 to about 196 Hz.
    const Case cases[] = { { 72, 0.0f, 440.0 }, { 60, 0.0f, 220.0 }, { 67, 0.0f, 220.0 * std::pow(2.0, 7.0 / 12.0) },
                           { 60, -1.0f, 220.0 * std::pow(2.0, -2.0 / 12.0) } };
    for (const Case& c : cases) {
        HarmonizerRig rig;
        // Half a second of input lets the period settle at about 218 samples before the note
        // starts.
        rig.run(24000, 220.0);
        EXPECT_NEAR(rig.h->getPeriod(), kRate / 220.0f, kRate / 220.0f * 0.01f);
        if (c.bend != 0.0f)
            rig.send(SynthMidi::pitchBend(c.bend, 2, 2));
        ASSERT_TRUE(rig.send(SynthMidi::noteOn(c.note, 127)));
        EXPECT_EQ(rig.h->getVoiceCount(), 1);
        const std::vector<float> out = rig.run(24000, 220.0);
        // The measurement begins a quarter of a second in, past the start of the note.
        EXPECT_NEAR(fundamental(out, 12000, 8192), c.expected, c.expected * 0.01) << c.note << " bend " << c.bend;
    }
}

TEST(Harmonizer, KeyFormantDecidesWhetherTheFormantFollowsTheKey)
{
    // Input formant at 1540 Hz; note 72 doubles the pitch. Following the key moves it to 3080 Hz.
    struct Case { float keyFormant; bool followsKey; };
    for (const Case& c : { Case { 0.0f, false }, Case { 1.0f, true } }) {
        HarmonizerRig rig;
        // 1540 Hz is the 7th harmonic of 220 and 3080 Hz the 7th of 440, so a formant that follows
        // the key lands on a harmonic of the output.
        rig.formantHz = 1540.0;
        rig.h->setParameter(Harmonizer::kKeyFormant, c.keyFormant);
        rig.play(24000, 220.0);
        rig.send(SynthMidi::noteOn(72, 127));
        const std::vector<float> out = rig.run(32768, 220.0);
        const std::vector<double> spectrum = welchSpectrum(std::vector<float>(out.begin() + 8192, out.end()), 4096);
        // At 440 Hz this band holds the harmonics 1320 and 1760, and the next one holds 3080. The
        // gap of 6 dB asks for about twice the amplitude.
        const double atInput = bandLevelDb(spectrum, kRate, 1300.0, 1800.0);
        const double atDouble = bandLevelDb(spectrum, kRate, 2800.0, 3300.0);
        if (c.followsKey)
            EXPECT_GT(atDouble, atInput + 6.0);
        else
            EXPECT_GT(atInput, atDouble + 6.0);
    }
}

TEST(Harmonizer, TheBendUsesTheRangeOfItsDirection)
{
    HarmonizerRig rig;
    // The ranges differ on purpose: down by 2 semitones gives a factor of 0.891, while using the
    // upward range of 7 would give 0.667.
    Z5MidiEvent down = SynthMidi::pitchBend(-1.0f, 7, 2);
    rig.send(down);
    EXPECT_NEAR(rig.h->getBend(), std::pow(2.0, -2.0 / 12.0), 1e-5);
    Z5MidiEvent nan = SynthMidi::pitchBend(std::nanf(""), 7, 2);
    rig.send(nan);
    // A NaN bend leaves the previous one in force instead of resetting it.
    EXPECT_NEAR(rig.h->getBend(), std::pow(2.0, -2.0 / 12.0), 1e-5);
}

TEST(Harmonizer, TheTestToneReplacesTheInputAlsoInTheDryPath)
{
    HarmonizerRig rig;
    rig.h->setParameter(Harmonizer::kThru, 1.0f);
    rig.h->setParameter(Harmonizer::kTest, 0.5f);
    std::uint64_t flags = 0;
    // The input is silent and flagged as such, so whatever is heard must be the test tone.
    const std::vector<float> out = rig.run(16384, 0.0, ProcessFlags::kInputSilent, &flags);
    // A transform of 8192 points at 48000 Hz has bins 5.9 Hz apart, so the tolerance is about one
    // bin.
    EXPECT_NEAR(peakFrequency(out, kRate, 8192), 1000.0, 6.0);
    float peak = 0.0f;
    for (std::size_t i = 8192; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.25f, 0.002f);
    // The tone is audible, so the output must not be marked silent even though the input was.
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
}

TEST(Harmonizer, ThePeriodFollowsAChangeOfInputPitch)
{
    HarmonizerRig rig;
    // Before any input the period stands at 48000 / 1800, about 26.7 samples.
    EXPECT_NEAR(rig.h->getPeriod(), kRate / 1800.0f, 1e-3f);
    // The steps include a fall by a whole octave, from a period of 160 samples to 320, where a
    // tracker could easily stay on the old value.
    for (double hz : { 300.0, 150.0, 250.0 }) {
        rig.play(24000, hz);
        EXPECT_NEAR(rig.h->getPeriod(), kRate / hz, kRate / hz * 0.01) << hz;
    }
}

// A note that stops leaves its period in place through the silence after it; the next note is
// tracked again.
TEST(Harmonizer, ThePeriodHoldsThroughSilence)
{
    for (const double hz : { 110.0, 220.0, 440.0 }) {
        HarmonizerRig rig;
        rig.run(kRate / 2, hz);
        const float period = static_cast<float>(kRate / hz);
        ASSERT_NEAR(rig.h->getPeriod(), period, period * 0.01f) << hz;
        // Checked after each of 375 blocks, so a brief slip during the second of silence is caught
        // as well.
        for (int block = 0; block < static_cast<int>(kRate) / kBlock; ++block) {
            rig.run(kBlock, 0.0);
            ASSERT_NEAR(rig.h->getPeriod(), period, period * 0.01f) << hz << " Hz, block " << block << " of silence";
        }
        const double next = hz * 1.5;
        rig.run(kRate / 2, next);
        EXPECT_NEAR(rig.h->getPeriod(), kRate / next, kRate / next * 0.01) << hz << ": the next note";
    }
}

TEST(Harmonizer, KeysUpAndControllersReleaseTheirVoicesInAPatch)
{
    HarmonizerRig rig;
    rig.run(4800, 220.0);
    struct Case { Z5MidiEvent off; };
    // Three ways to end a note: its key going up, controller 123 (all notes off) and controller
    // 120 (all sound off).
    const Case cases[] = { { SynthMidi::noteOff(64) }, { SynthMidi::controller(123, 0) }, { SynthMidi::controller(120, 0) } };
    for (const Case& c : cases) {
        rig.send(SynthMidi::noteOn(64, 100));
        rig.run(2400, 220.0);
        ASSERT_EQ(rig.h->getVoiceCount(), 1);
        rig.send(c.off);
        // The count drops only when the voice is given back, so half a second is allowed for the
        // release.
        rig.run(24000, 220.0);
        EXPECT_EQ(rig.h->getVoiceCount(), 0);
    }
    // A second start on a sounding key releases the older voice.
    rig.send(SynthMidi::noteOn(64, 100));
    rig.run(1200, 220.0);
    rig.send(SynthMidi::noteOn(64, 100));
    rig.run(24000, 220.0);
    // The count would be 2 if the first voice were still held.
    EXPECT_EQ(rig.h->getVoiceCount(), 1);
}

TEST(Harmonizer, WithoutAPatchOrWithoutPolyphonyNotesAreIgnored)
{
    vqStreamInfo info;
    info.setSampleRate(kRate);
    Harmonizer lone(nullptr, &info);
    lone.prepare(&info);
    const Z5MidiEvent on = SynthMidi::noteOn(60, 100);
    // The event counts as handled even though there is no voice pool to play it.
    EXPECT_TRUE(lone.handleMidi(reinterpret_cast<const std::uint8_t*>(&on)));
    EXPECT_EQ(lone.getVoiceCount(), 0);
    HarmonizerRig rig;
    rig.host.voices.setPolyphony(0);
    rig.send(on);
    EXPECT_EQ(rig.h->getVoiceCount(), 0);
    // Processing must also cope with a note that got no voice.
    rig.run(1024, 220.0);
}

TEST(Harmonizer, TheAudioPathAllocatesNothing)
{
    HarmonizerRig rig;
    // Uses play without a record, since collecting the output in a vector would allocate. The
    // events are likewise built before counting starts.
    rig.play(2048, 220.0);
    const Z5MidiEvent ons[] = { SynthMidi::noteOn(55, 100), SynthMidi::noteOn(57, 100), SynthMidi::noteOn(59, 100),
                                SynthMidi::noteOn(60, 100), SynthMidi::noteOn(62, 100), SynthMidi::noteOn(64, 100),
                                SynthMidi::noteOn(65, 100), SynthMidi::noteOn(67, 100) };
    const Z5MidiEvent bend = SynthMidi::pitchBend(0.5f);
    const Z5MidiEvent allOff = SynthMidi::controller(123, 0);
    CountingAllocator::Scope scope;
    for (const Z5MidiEvent& e : ons)
        rig.send(e);
    rig.play(8192, 220.0);
    rig.send(bend);
    rig.h->setParameter(Harmonizer::kFormant, 0.7f);
    rig.send(allOff);
    rig.play(2048, 220.0);
    // Preparing again with unchanged info must also get by without allocating.
    rig.h->prepare(&rig.host.info);
    rig.play(1024, 220.0);
    EXPECT_EQ(scope.allocations(), 0u);
}

// Sends plain three-byte MIDI messages through the patch, where the other tests hand event structs
// straight to the part. This covers the way a key takes from the patch to the part and back to a
// free voice.
TEST(Harmonizer, InAPatchAKeyDownThenUpReleasesItsVoice)
{
    PartPatch host(kRate, kBlock);
    auto* h = dynamic_cast<Harmonizer*>(host.insert("Harmonizer"));
    ASSERT_NE(h, nullptr);
    host.patch.prepare(&host.info);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(kBlock));
    std::vector<std::vector<float>> hostOut(8, std::vector<float>(kBlock));
    float* channels[8];
    float* hostChannels[8];
    for (int c = 0; c < 8; ++c) {
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
        hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
    }
    auto blocks = [&](int n) {
        for (int b = 0; b < n; ++b) {
            std::uint64_t flags = 0;
            // Each block has a fixed order: the streams open it, the patch processes, then the
            // outputs are folded.
            host.streams.beginBlock(nullptr, hostChannels, kBlock, 0);
            host.patch.process(nullptr, channels, kBlock, &flags, 0);
            host.streams.foldOutputs(kBlock, 0);
        }
    };
    blocks(4);
    // Status 0x90 is a note on and 0x80 a note off, here for key 64.
    const std::uint8_t down[3] = { 0x90, 64, 100 };
    const std::uint8_t up[3] = { 0x80, 64, 0 };
    host.patch.handleMidi(down);
    blocks(4);
    EXPECT_EQ(h->getVoiceCount(), 1);
    host.patch.handleMidi(up);
    // 200 blocks are 25600 samples, a little over half a second, for the release to finish.
    blocks(200);
    EXPECT_EQ(h->getVoiceCount(), 0);
}
