#pragma once
// The step-preset files of the ModernAnalogV2 step modulators: their place under the content
// folder ("<folder>/LFO/<bank>/<name>.lfo", with bank and preset names that cannot leave it),
// reading their "Param %d: %f" lines in the C locale and writing them. Owner's thread only
// (files are never touched on the audio thread).

#include <cstdint>
#include <string>

namespace Ysk::Z5M {

struct ModernAnalogV2StepPresets {
    // Offsets 0..35 from the modulator's NumSteps parameter: the loop and every step.
    static constexpr int kValues = 36;
    // Files above this size are refused (logged once) and count as missing.
    static constexpr std::int64_t kMaxFileBytes = 1 << 20;

    struct Values {
        float value[kValues] = {};
        std::uint8_t present[kValues] = {};
        int count = 0;
    };

    // A bank or preset name that stays one plain folder or file name: not empty, no '/' or '\',
    // no "..", no leading '.', no control characters.
    static bool isPlainName(const char* name);
    // The preset file's path; false (out untouched) for a refused name, an empty folder or a
    // path that would leave "<folder>/LFO/".
    static bool presetPath(const char* folder, const char* bank, const char* name, std::string& out);
    // The accepted lines of a file: "Param <index>: <value>" with index 0..35 and value above −1.
    // False when the file does not open, cannot be read or is larger than kMaxFileBytes; that,
    // and lines that do not read, are logged in one line naming the file.
    static bool read(const char* path, Values& out);
    // Parses one file's text (the same rules), for the reader and its tests; answers the lines
    // that held text but did not read.
    static int parse(const char* text, std::int64_t size, Values& out);
    // Writes the 36 values as "Param %d: %f" lines; false when the file cannot be written.
    static bool write(const char* path, const float* values);
};

} // namespace Ysk::Z5M
