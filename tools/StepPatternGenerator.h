#pragma once
// The factory content's step-sequencer patterns "A" to "H": one text file each,
// "Step Sequencer/<name>.stsq", with one "Param <n>: <value>" line for every pattern value (n is
// the sequencer's parameter index minus 23, the value normalised), so that loading one replaces
// the whole pattern. Deterministic, so the committed files can be regenerated and compared.

#include "tools/GeneratedSample.h"

#include <cstdio>
#include <string>
#include <vector>

namespace FeluTools {

// One step: its notes as intervals from the played key (noteA always; kNoNote for an empty
// chord slot), whether it plays, its velocity (0..1), a tie into the next step and its gate
// offset (-1..1, added to the sequencer's Gate).
struct PatternStep {
    static constexpr int kNoNote = -25;
    bool on = true;
    int notes[4] = { 0, kNoNote, kNoNote, kNoNote };
    float velocity = 0.5f;
    bool join = false;
    float gate = 0.0f;
    float ctrl1 = 0.5f;
    float ctrl2 = 0.5f;
};

struct StepPattern {
    enum Polyphony { kMono = 0, kPolySequence = 1 };
    const char* name;
    Polyphony polyphony;
    std::vector<PatternStep> steps; // 1 to 16
};

namespace PatternDetail {
constexpr int kNoteRange = 24;
constexpr int kSteps = 16;
constexpr int kPolyphonyNames = 3;
constexpr int kChordNames = 50; // "--", then -24 .. 24
constexpr float kAccent = 0.95f;
constexpr float kNormal = 0.6f;
constexpr float kSoft = 0.35f;

inline PatternStep note(int interval, float velocity = kNormal, float gate = 0.0f, bool join = false)
{
    PatternStep s;
    s.notes[0] = interval;
    s.velocity = velocity;
    s.gate = gate;
    s.join = join;
    return s;
}
inline PatternStep rest()
{
    PatternStep s;
    s.on = false;
    return s;
}
inline PatternStep chord(int a, int b, int c, int d = PatternStep::kNoNote, float velocity = kNormal,
                         float gate = 0.0f)
{
    PatternStep s = note(a, velocity, gate);
    s.notes[1] = b;
    s.notes[2] = c;
    s.notes[3] = d;
    return s;
}
} // namespace PatternDetail

// The eight factory patterns.
inline std::vector<StepPattern> factoryStepPatterns()
{
    using namespace PatternDetail;
    std::vector<StepPattern> patterns;
    // A: a driving octave bass, accents on the beats.
    patterns.push_back({ "A", StepPattern::kMono,
                         { note(0, kAccent), note(0, kSoft, -0.5f), note(12, kNormal), note(0, kSoft, -0.5f),
                           note(0, kAccent), note(12, kNormal), note(0, kSoft, -0.5f), note(12, kNormal),
                           note(0, kAccent), note(0, kSoft, -0.5f), note(12, kNormal), note(0, kSoft, -0.5f),
                           note(0, kAccent), note(12, kNormal), note(10, kNormal), note(12, kNormal) } });
    // B: a minor arpeggio rising over two octaves and falling back.
    patterns.push_back({ "B", StepPattern::kMono,
                         { note(0, kAccent), note(3), note(7), note(12), note(15, kAccent), note(19), note(24),
                           note(19), note(15, kAccent), note(12), note(7), note(3), note(0, kAccent), note(3),
                           note(7), note(3) } });
    // C: an eight-step major-seventh arpeggio up and down.
    patterns.push_back({ "C", StepPattern::kMono,
                         { note(0, kAccent), note(4), note(7), note(11), note(12, kAccent), note(11), note(7),
                           note(4) } });
    // D: an off-beat bass that leaves the downbeats empty.
    patterns.push_back({ "D", StepPattern::kMono,
                         { rest(), note(0, kNormal, -0.3f), note(0, kAccent, -0.3f), rest(), rest(),
                           note(0, kNormal, -0.3f), note(12, kAccent, -0.3f), rest(), rest(), note(0, kNormal, -0.3f),
                           note(0, kAccent, -0.3f), rest(), rest(), note(7, kNormal, -0.3f),
                           note(10, kAccent, -0.3f), rest() } });
    // E: an acid line with slides (tied steps) and accents.
    patterns.push_back({ "E", StepPattern::kMono,
                         { note(0, kAccent), note(0, kSoft), note(12, kNormal, 0.0f, true), note(0, kNormal),
                           note(3, kAccent), rest(), note(-2, kNormal, 0.0f, true), note(0, kNormal),
                           note(7, kAccent), note(0, kSoft), note(12, kNormal, 0.0f, true), note(10, kNormal),
                           rest(), note(3, kAccent, 0.0f, true), note(5, kNormal), note(0, kSoft) } });
    // F: a twelve-step line in threes (a lilt against the 4/4 bar).
    patterns.push_back({ "F", StepPattern::kMono,
                         { note(0, kAccent), note(7), note(12), note(3, kAccent), note(7), note(12),
                           note(5, kAccent), note(8), note(12), note(7, kAccent), note(10), note(14) } });
    // G: minor chord stabs on a three-three-two rhythm.
    patterns.push_back({ "G", StepPattern::kPolySequence,
                         { chord(0, 3, 7, 12, kAccent, -0.4f), rest(), rest(), chord(0, 3, 7, 12, kNormal, -0.4f),
                           rest(), rest(), chord(-2, 2, 5, 10, kAccent, -0.4f), rest() } });
    // H: long tied notes climbing a fifth, with both controller lanes sweeping.
    {
        std::vector<PatternStep> steps = { note(0, kNormal, 0.0f, true), note(0, kNormal, 0.0f, true),
                                           note(0, kNormal, 0.0f, true), note(0, kNormal),
                                           note(5, kNormal, 0.0f, true), note(5, kNormal, 0.0f, true),
                                           note(5, kNormal, 0.0f, true), note(5, kNormal),
                                           note(7, kNormal, 0.0f, true), note(7, kNormal, 0.0f, true),
                                           note(7, kNormal, 0.0f, true), note(7, kNormal),
                                           note(3, kNormal, 0.0f, true), note(3, kNormal, 0.0f, true),
                                           note(3, kNormal, 0.0f, true), note(3, kNormal) };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i].ctrl1 = static_cast<float>(i) / 15.0f;
            steps[i].ctrl2 = 1.0f - static_cast<float>(i) / 15.0f;
        }
        patterns.push_back({ "H", StepPattern::kMono, steps });
    }
    return patterns;
}

// The normalised pattern values in parameter order from index 23 (Polyphonic) to 200 (the last
// Note Gate): 178 values. Steps past the pattern's length keep the sequencer's defaults.
inline std::vector<float> stepPatternValues(const StepPattern& pattern)
{
    using namespace PatternDetail;
    constexpr int kFirst = 23;
    constexpr int kOn = 25, kNoteA = 41, kNoteB = 57, kVelocity = 105, kJoin = 121, kCtrl1 = 137, kCtrl2 = 153,
                  kNoteMode = 169, kNoteGate = 185, kLast = 200;
    std::vector<float> v(kLast - kFirst + 1, 0.0f);
    auto at = [&v](int index) -> float& { return v[static_cast<std::size_t>(index - kFirst)]; };
    at(kFirst) = static_cast<float>(pattern.polyphony) / (kPolyphonyNames - 1);
    at(kFirst + 1) = static_cast<float>(pattern.steps.size() - 1) / (kSteps - 1);
    for (int s = 0; s < kSteps; ++s) {
        const bool used = s < static_cast<int>(pattern.steps.size());
        const PatternStep step = used ? pattern.steps[static_cast<std::size_t>(s)] : PatternStep();
        at(kOn + s) = step.on ? 1.0f : 0.0f;
        at(kNoteA + s) = static_cast<float>(step.notes[0] + kNoteRange) / (2 * kNoteRange);
        for (int slot = 1; slot < 4; ++slot)
            at(kNoteB + 16 * (slot - 1) + s) =
                step.notes[slot] == PatternStep::kNoNote
                    ? 0.0f
                    : static_cast<float>(step.notes[slot] - PatternStep::kNoNote) / (kChordNames - 1);
        at(kVelocity + s) = step.velocity;
        at(kJoin + s) = step.join ? 1.0f : 0.0f;
        at(kCtrl1 + s) = step.ctrl1;
        at(kCtrl2 + s) = step.ctrl2;
        at(kNoteMode + s) = 0.0f;
        at(kNoteGate + s) = 0.5f + 0.5f * step.gate;
    }
    return v;
}

// The pattern files, "Step Sequencer/A.stsq" to "Step Sequencer/H.stsq".
inline std::vector<GeneratedFile> generateStepPatterns()
{
    std::vector<GeneratedFile> files;
    for (const StepPattern& pattern : factoryStepPatterns()) {
        std::string text;
        const std::vector<float> values = stepPatternValues(pattern);
        char line[64];
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(line, sizeof(line), "Param %d: %f\n", static_cast<int>(i), static_cast<double>(values[i]));
            text += line;
        }
        files.push_back({ std::string("Step Sequencer/") + pattern.name + ".stsq", text });
    }
    return files;
}

} // namespace FeluTools
