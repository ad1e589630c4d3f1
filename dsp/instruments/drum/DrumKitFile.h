#pragma once
// A drum kit as read from its two text files: the parameter file (".adss", lines
// "Param <n>: <value>" for the hidden rows) and the macro file (".adsm": an optional first line
// "ParamOffset\t<n>", macro lines "Macro\t<m>\tParam\t<p>\t<min>\t<max>\t<curve>\tDef\t<d>\t<name>"
// and "Pitch\t<q>"). Read whole on a non-audio thread into a plain record that the instrument
// installs on its audio thread. Numbers are read in the C locale; lines are split on TAB into
// bounded fields, over-long lines are ignored, and indices outside the hidden rows are refused.
// Values, macro ends and defaults are normalised like every value a part receives (held to 0..1).

#include "dsp/instruments/drum/DrumSynthParameters.h"

#include <cstdint>
#include <string>

namespace Ysk::Z5M {

struct DrumMacro {
    static constexpr int kMaxTargets = 7;
    static constexpr int kNameCapacity = 32;
    enum Curve : std::int32_t { kLinear = 0, kFirstHalf = 1, kSecondHalf = 2, kEaseOut = 3 };

    char name[kNameCapacity] = {};
    std::int32_t count = 0;
    std::int32_t target[kMaxTargets] = {};
    float min[kMaxTargets] = {};
    float max[kMaxTargets] = {};
    std::int32_t curve[kMaxTargets] = {};

    // f(v) of a curve 0..3; false for any other curve (its target goes to 0).
    static bool shape(std::int32_t curve, float v, float& f);
};

struct DrumKit {
    // Files above this size are refused (logged once) and count as missing.
    static constexpr std::int64_t kMaxFileBytes = 1 << 20;
    // Lines longer than this are ignored.
    static constexpr int kMaxLineBytes = 1024;

    bool parameterFileRead = false;
    float value[DrumRow::kCount] = {};
    std::uint8_t hasValue[DrumRow::kCount] = {};

    bool macroFileRead = false;
    DrumMacro macros[DrumRow::kMacroCount];
    std::uint8_t macroSeen[DrumRow::kMacroCount] = {};
    // The file default of each seen macro (its last accepted line's).
    float macroDefault[DrumRow::kMacroCount] = {};
    std::int32_t pitchIndex = 0;

    // Lines of the last parse that held text but did not read (bad numbers, rows outside the
    // table, an eighth target of a macro).
    int droppedLines = 0;

    void clear();
    // Reads "<folder>/<instrument>/<model>.adss" and ".adsm"; a missing (or refused) file leaves
    // its part of the record empty. A file that does not open, and a file with lines that do not
    // read, are each logged in one line naming the file.
    void read(const std::string& folder, const char* instrument, const char* model);
    // The two formats from text (for reading and for tests); each answers the lines it dropped.
    int parseParameters(const char* text, std::int64_t size);
    int parseMacros(const char* text, std::int64_t size);

    // True for the rows a kit may set or a macro may drive: the hidden section rows.
    static bool isSectionRow(int index) { return index >= DrumRow::kFirstHidden && index < DrumRow::kCount; }
    // A macro may also drive the output and velocity rows 1..7, never the kit, the instrument
    // or a macro knob (a macro aimed at a knob would drive itself).
    static bool isMacroTarget(int index)
    {
        return isSectionRow(index) || (index >= DrumRow::kVolume && index < DrumRow::kMacro1);
    }
};

// Reads a whole file of at most DrumKit::kMaxFileBytes through the library's file layer; empty
// (false) when it is missing or refused.
bool readDrumKitFile(const std::string& path, std::string& text);

} // namespace Ysk::Z5M
