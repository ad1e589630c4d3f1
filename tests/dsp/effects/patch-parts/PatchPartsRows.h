/*
 * Holds the table of parts that the conformance suites loop over, and two ways to drive a part.
 * PartRig calls a module's process directly and moves the song position itself. PartPatch builds a
 * whole patch with its voices and streams and creates parts from their type names, but leaves the
 * position and the calls around process to its user. In both, the stream record is a member whose
 * address goes to the modules, so the rig or patch must outlive them.
 */
#pragma once
// The conformance rows of the parts only the patch host makes, and the small rig their suites
// share: a patch built as the patch host's own tests build one, stereo blocks through a module,
// and a record written as the transport writes it. Test thread.

#include "dsp/effects/patch-parts/AudioInput.h"
#include "dsp/effects/patch-parts/AudioRecorder.h"
#include "dsp/effects/patch-parts/BeatCutter.h"
#include "dsp/effects/patch-parts/ChordDisplay.h"
#include "dsp/effects/patch-parts/ConvolutionLeslie.h"
#include "dsp/effects/patch-parts/DJPlatter.h"
#include "dsp/effects/patch-parts/Harmonizer.h"
#include "dsp/effects/patch-parts/Metronome.h"
#include "dsp/effects/patch-parts/Oscilloscope.h"
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "dsp/effects/patch-parts/TuningReference.h"
#include "dsp/effects/patch-parts/VocalCords.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/Z5EffectConformance.h"
#include "tests/support/SignalLevels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

// The table is built on the first call and shared by the test files that include this header.
// Suites select rows by the start of the name: those beginning with "SynthMulti" skip the general
// frame check and get a list of their own, which expects exactly two of them.
inline const std::vector<Z5EffectConformanceRow>& patchPartRows()
{
    using namespace Ysk::Z5M;
    using Row = Z5EffectConformanceRow;
    // The fields are given by position, so a flag left out or added in the middle shifts the
    // meaning of those after it; fields left off the end keep the row type's defaults.
    static const std::vector<Row> rows = {
        Row { "TuningReference", createZ5Module<TuningReference>, 2, "TuningReference", false, {}, false, {}, true, true },
        Row { "ConvolutionLeslie", createZ5Module<ConvolutionLeslie>, 2, "ConvolutionLeslie", false, {}, false, {}, true, false },
        Row { "BeatCutter", createZ5Module<BeatCutter>, 2, "BeatCutter", true, { BeatCutter::kPatternId, BeatCutter::kDisplayedStepId } },
        Row { "DJPlatter", createZ5Module<DJPlatter>, 2, "DJPlatter" },
        Row { "Metronome", createZ5Module<Metronome>, 2, "Metronome", false, {}, false, {}, true, true },
        Row { "ChordDisplay", createZ5Module<ChordDisplay>, 2, "ChordDisplay", true },
        Row { "Oscilloscope", createZ5Module<Oscilloscope>, 2, "Oscilloscope", false, {}, false, {}, true, true },
        Row { "AudioInput", createZ5Module<AudioInput>, 2, "AudioInput", false, { AudioInput::kMeterId }, false, {}, true, true },
        Row { "AudioRecorder", createZ5Module<AudioRecorder>, 2, "AudioRecorder", false,
              { AudioRecorder::kOverviewCounterId, AudioRecorder::kOverviewId, AudioRecorder::kProgressId }, false, {}, false, true },
        Row { "Harmonizer", createZ5Module<Harmonizer>, 2, "Harmonizer", false, {}, false, {}, false, true, true },
        Row { "VocalCords", createZ5Module<VocalCords>, 2, "VocalCords", false, {}, false, {}, true, true, true },
        // The synth multi-effects: their echoes and reverb keep the tail; a short decay for the silence check.
        Row { "SynthMulti", createZ5Module<SynthMulti>, 2, "SynthMulti", true,
              { fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr"), fourCharCode("envF"),
                fourCharCode("trig") },
              true, { { SynthMulti::kFeedback, 0.0f }, { SynthMulti::kReverbTime, 0.0f } } },
        Row { "SynthMultiV2", createZ5Module<SynthMultiV2>, 2, "SynthMultiV2", true,
              { fourCharCode("omtl"), fourCharCode("omtr"), fourCharCode("trig"), SynthMulti::kTriggerNumberId }, true,
              { { SynthMulti::kFeedback, 0.0f }, { SynthMulti::kReverbTime, 0.0f } } },
        // No audio of its own: alone it leaves its outputs and flags as they are.
        Row { "StepSequencerV2", createZ5Module<StepSequencerV2>, 2, "StepSequencerV2", true, { StepSequencerV2::kDisplayStepId }, false, {}, true, true, true, { StepSequencerV2::kPlay, StepSequencerV2::kRecord } },
    };
    return rows;
}

// Stereo signal of one module run.
using PartSignal = StereoSignal;

// A record at `rate` and a module driven through it in blocks, the song moving as the transport moves it.
struct PartRig {
    explicit PartRig(float rate = 44100.0f, int block = 128)
        : block(block)
    {
        // With these defaults a beat is 22050 frames. A test that needs another bar length calls
        // start again on `info` before it prepares the module.
        info.setSampleRate(rate);
        info.blockSize = block;
        Conformance::SongPosition::start(info, 120.0, 0.0, 4.0);
    }

    // Runs `input` through `module` in blocks; output starts as `base` (silence when empty).
    PartSignal run(Ysk::Z5M::vqDSP& module, const PartSignal& input, std::uint64_t flags = 0, bool follow = true)
    {
        // The left side sets the length, and the right must be at least as long because it is read
        // at the same offsets. An empty input returns an empty signal without calling process.
        PartSignal out;
        out.left.assign(input.left.size(), 0.0f);
        out.right.assign(input.right.size(), 0.0f);
        std::vector<float> inL(static_cast<std::size_t>(block));
        std::vector<float> inR(static_cast<std::size_t>(block));
        std::vector<float> outL(static_cast<std::size_t>(block));
        std::vector<float> outR(static_cast<std::size_t>(block));
        for (std::size_t at = 0; at < input.left.size(); at += static_cast<std::size_t>(block)) {
            // The last block may be short: 300 frames in blocks of 128 run as 128, 128 and 44.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), input.left.size() - at);
            std::copy_n(input.left.begin() + static_cast<std::ptrdiff_t>(at), n, inL.begin());
            std::copy_n(input.right.begin() + static_cast<std::ptrdiff_t>(at), n, inR.begin());
            // Cleared for each block, so a module that adds to its outputs shows just its own
            // contribution, and one that leaves them alone shows silence.
            std::fill(outL.begin(), outL.end(), 0.0f);
            std::fill(outR.begin(), outR.end(), 0.0f);
            float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            // process gets a pointer to the flags and may change them, so each block starts from a
            // fresh copy of the caller's value.
            std::uint64_t f = flags;
            module.process(ins, outs, static_cast<std::int64_t>(n), &f, 0);
            std::copy_n(outL.begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy_n(outR.begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(at));
            // Without `follow` the record is left as the caller wrote it, which the test with
            // broken tempo fields relies on. The advance is by n, so a short last block moves the
            // song by its true length.
            if (follow)
                Conformance::SongPosition::advance(info, static_cast<std::int64_t>(n));
        }
        return out;
    }
    static PartSignal silence(std::size_t frames) { return { std::vector<float>(frames), std::vector<float>(frames) }; }
    PartSignal sine(double hz, float amplitude, std::size_t frames) const
    {
        // The phase starts at 0 on each call, so a short signal run repeatedly jumps at its seams
        // unless it holds whole cycles. The rate comes from the record, which keeps the pitch
        // right at other sample rates.
        PartSignal s = silence(frames);
        for (std::size_t i = 0; i < frames; ++i)
            s.left[i] = s.right[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / info.sampleRate));
        return s;
    }

    Ysk::Z5M::vqStreamInfo info;
    int block;
};

// A patch as the patch host's tests build one, holding parts by type name.
struct PartPatch {
    static constexpr std::uint64_t kVoiceBlockBytes = 1024;

    explicit PartPatch(float rate = 44100.0f, int block = 128, int channels = 2, Ysk::Z5M::vqDSP_Parent* owner = nullptr,
                       Ysk::Z5M::content* cache = nullptr, std::uint64_t voiceBlockBytes = kVoiceBlockBytes)
        : block(block)
        , voices(voiceBlockBytes, 16)
        , patch(owner, &info, cache, &voices, &streams)
    {
        // The patch was given the record's address before these values were written, so they are
        // in place for insert and prepare but not during its construction.
        info.setSampleRate(rate);
        info.blockSize = block;
        streams.prepare(block, channels);
    }
    Ysk::Z5M::vqDSP* insert(const char* type)
    {
        // For "Metronome" this gives <Z5Part Type="Metronome"/>. The name isn't escaped, so it
        // must not contain quotes or other XML markup.
        const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
        // The current count is the index after the last part, so parts are appended: the first
        // gets 0, the next 1.
        const int index = patch.getNumParts();
        // A refused part gives null, and a dynamic_cast of null is null too, so one ASSERT_NE in a
        // test catches both a failed insert and a wrong type.
        if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return patch.getPartModule(index);
    }

    // Members are constructed in the order declared here, whatever the initializer list says. The
    // patch takes the addresses of the record, voices and streams, so it stays last: built after
    // them and destroyed before them.
    int block;
    Ysk::Z5M::vqStreamInfo info;
    Ysk::Z5M::Z5VoiceManager voices;
    Ysk::Z5M::Z5StreamManager streams;
    Ysk::Z5M::Z5Patch patch;
};

} // namespace Felu::Test
