#pragma once
// A short tone as raw sample files of an expansion, for the sampler's module-level suites.

#include "tests/support/ContentFixtures.h"
#include "tests/support/SampleFixtures.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

// A mono 16-bit 220 Hz tone at 48 kHz (amplitude 0.5, root key 57, one loop over frames
// 100 … 2099) as "samples/Tone.mvcs" and ".mvcr" of an expansion "MAIN".
inline std::vector<ContentFile> toneSampleFiles(int frames)
{
    std::string data;
    for (int f = 0; f < frames; ++f) {
        const double value = 0.5 * std::sin(2.0 * 3.14159265358979323846 * 220.0 * f / 48000.0);
        appendLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))), 2);
    }
    return { { "samples/Tone.mvcs", R"({"P":"Tone.mvcr","c":1,"d":16,"f":1,"r":48000,"k":57,"e":)"
                                        + std::to_string(frames) + R"(,"l":[{"s":100,"l":2000}]})" },
             { "samples/Tone.mvcr", data },
             { "contentDescription.json", R"({"expansionID":"MAIN","name":"MAIN","masterKey":0})" } };
}

} // namespace Felu::Test
