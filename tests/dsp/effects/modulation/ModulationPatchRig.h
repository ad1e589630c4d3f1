#pragma once
// A patch host with one stream record and its managers, into which a test inserts one library
// part by its type name. Test thread.

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <string>

namespace Felu::Test {

struct ModulationPatchRig {
    ModulationPatchRig()
    {
        info.setSampleRate(44100.0f);
        info.blockSize = 128;
        streams.prepare(128, 2);
    }
    // Inserts a part of `type` at position 0; true when the patch made its module.
    bool insert(const char* type)
    {
        const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
        return patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true) && patch.getPartModule(0) != nullptr;
    }

    Ysk::Z5M::vqStreamInfo info;
    Ysk::Z5M::Z5VoiceManager voices { 256, 16 };
    Ysk::Z5M::Z5StreamManager streams;
    Ysk::Z5M::Z5Patch patch { nullptr, &info, nullptr, &voices, &streams };
};

} // namespace Felu::Test
