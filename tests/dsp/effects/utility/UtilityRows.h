#pragma once
// The conformance rows of the stereo and surround utilities, and the small rig their suites
// share: channel buffers of exactly the record's counts, blocks run through a module, and a
// patch holding parts by type name. Test thread.

#include "dsp/effects/utility/ChannelRouter.h"
#include "dsp/effects/utility/Gain.h"
#include "dsp/effects/utility/StereoPanTrim.h"
#include "dsp/effects/utility/StereoSurroundPan.h"
#include "dsp/effects/utility/StereoWidth.h"
#include "dsp/effects/utility/SurroundDownmix.h"
#include "dsp/effects/utility/SurroundPan.h"
#include "dsp/effects/utility/SurroundTester.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/Z5EffectConformance.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// The utilities that keep the common silence tail, as the whole rig checks them.
inline const std::vector<Z5EffectConformanceRow>& utilityRows()
{
    using namespace Ysk::Z5M;
    using Row = Z5EffectConformanceRow;
    static const std::vector<Row> rows = {
        Row { "StereoWidth", createZ5Module<StereoWidth>, 2, "StereoWidth" },
        Row { "StereoPanTrim", createZ5Module<StereoPanTrim>, 2, "StereoPanTrim" },
        Row { "Gain", createZ5Module<Gain>, 2, "Gain", false,
              { Gain::kPeakLeftId, Gain::kPeakRightId, Gain::kRmsId } },
        Row { "ChannelRouter", createZ5Module<ChannelRouter>, 2, "ChannelRouter", false, {}, false, {}, false, true },
        Row { "SurroundPan", createZ5Module<SurroundPan>, 2, "SurroundPan" },
        Row { "StereoSurroundPan", createZ5Module<StereoSurroundPan>, 2, "StereoSurroundPan" },
        Row { "SurroundDownmix", createZ5Module<SurroundDownmix>, 2, "SurroundDownmix" },
    };
    return rows;
}

// The tester adds a tone for ever and marks every block as carrying all channels: it is checked
// by the frame rules, allocations, tempo and the patch gate, not by the silence protocol.
inline const Z5EffectConformanceRow& testerRow()
{
    using namespace Ysk::Z5M;
    static const Z5EffectConformanceRow row { "SurroundTester", createZ5Module<SurroundTester>, 2, "SurroundTester",
                                              false, {}, false, {}, true, true };
    return row;
}

// Channel buffers of exactly `channels` × `frames` floats, and a pointer array of exactly
// `channels` entries, so that AddressSanitizer reports any access past either.
struct ExactChannels {
    ExactChannels(int channels, int frames) : frames(frames)
    {
        pointers.reset(new float*[static_cast<std::size_t>(channels)]);
        for (int c = 0; c < channels; ++c) {
            storage.emplace_back(new float[static_cast<std::size_t>(frames)]());
            pointers[static_cast<std::size_t>(c)] = storage.back().get();
        }
    }
    float** data() { return pointers.get(); }
    float* operator[](int c) { return storage[static_cast<std::size_t>(c)].get(); }
    int channels() const { return static_cast<int>(storage.size()); }
    void fill(float v)
    {
        for (auto& s : storage)
            std::fill(s.get(), s.get() + frames, v);
    }

    int frames;
    std::vector<std::unique_ptr<float[]>> storage;
    std::unique_ptr<float*[]> pointers;
};

// A record at `rate` with `channels` inputs and outputs and the song at 120 BPM in 4/4.
inline void setUpUtilityRecord(Ysk::Z5M::vqStreamInfo& info, float rate, int channels, int block = 128)
{
    info.setSampleRate(rate);
    info.blockSize = block;
    info.numInputs = channels;
    info.numOutputs = channels;
    Conformance::SongPosition::start(info, 120.0, 0.0, 4.0);
}

// A module constructed with a null record and prepared with `info`, as the adapter makes one.
template <typename Module>
std::unique_ptr<Module> preparedUtility(Ysk::Z5M::vqStreamInfo& info)
{
    auto module = std::make_unique<Module>(nullptr, nullptr);
    module->prepare(&info);
    return module;
}

// Runs `in` through `module` into `out` in blocks of `block` frames (the whole length of the
// buffers), moving the song as the transport would; answers the flags of the last block.
inline std::uint64_t runUtility(Ysk::Z5M::vqDSP& module, ExactChannels& in, ExactChannels& out, int block,
                                Ysk::Z5M::vqStreamInfo* info = nullptr, std::uint64_t flags = 0)
{
    std::uint64_t last = flags;
    for (int at = 0; at < in.frames; at += block) {
        const int n = std::min(block, in.frames - at);
        last = flags;
        module.process(in.data(), out.data(), n, &last, at);
        if (info != nullptr)
            Conformance::SongPosition::advance(*info, n);
    }
    return last;
}

// A patch as the patch host's tests build one, holding parts by type name.
struct UtilityPatch {
    explicit UtilityPatch(float rate = 44100.0f, int block = 128, int channels = 2)
        : block(block)
        , patch(nullptr, &info, nullptr, &voices, &streams)
    {
        info.setSampleRate(rate);
        info.blockSize = block;
        streams.prepare(block, channels);
    }
    Ysk::Z5M::vqDSP* insert(const char* type)
    {
        const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
        const int index = patch.getNumParts();
        if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return patch.getPartModule(index);
    }

    int block;
    Ysk::Z5M::vqStreamInfo info;
    Ysk::Z5M::Z5VoiceManager voices { 256, 16 };
    Ysk::Z5M::Z5StreamManager streams;
    Ysk::Z5M::Z5Patch patch;
};

} // namespace Felu::Test
