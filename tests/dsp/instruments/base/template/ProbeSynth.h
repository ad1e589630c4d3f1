/*
 * Gives tests a synth whose behaviour can be predicted to the sample and read back as text.
 * ProbeSynth installs its voices in the base template and overrides the hooks so that they write
 * to one ProbeTrace; notes and renders then go on to the base. The voices write to that same trace
 * through a raw pointer, so events, renders and voice operations appear in the order they
 * happened. That pointer has to be set before a voice is used.
 */
#pragma once
// A template instrument for the core's tests: voices that add a constant while they sound and
// stop a set number of samples after their release, and a trace of every call the template makes
// (renders with their lengths, dispatched events, voice operations). Header-only.

#include "dsp/instruments/base/template/Z5DaxSynth.h"

#include <array>
#include <string>
#include <vector>

namespace Felu::Test {

// The space is reserved up front and a line that would exceed it is dropped, so add never makes
// the vector reallocate. Once it is full, later lines go missing without notice. Clearing lines
// keeps the capacity, so a test can start the log afresh.
struct ProbeTrace {
    ProbeTrace() { lines.reserve(4096); }
    void add(std::string line)
    {
        if (lines.size() < lines.capacity())
            lines.push_back(std::move(line));
    }
    std::vector<std::string> lines;
};

class ProbeVoice : public Ysk::Z5M::Z5DaxSynthVoiceBase {
public:
    static constexpr std::int64_t kReleaseFrames = 4000;
    static constexpr std::int64_t kFastReleaseFrames = 8;

    void startNote(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        trace("start", m);
        remaining = -1;
        level = amplitude;
    }
    // Revives a released voice by cancelling its countdown but leaves level alone: a changed
    // amplitude is heard after startNote, not after a retrigger.
    void retrigger(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        trace("retrigger", m);
        remaining = -1;
    }
    // Legato and note changes leave remaining as it is, so a voice already counting down still
    // ends on time.
    void legato(const Ysk::Z5M::Z5MidiEvent& m) override { trace("legato", m); }
    void changeNote(const Ysk::Z5M::Z5MidiEvent& m) override { trace("change", m); }
    void release(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        trace("release", m);
        // A second release must not restart the countdown: with 100 samples left it stays at 100
        // instead of going back to 4000.
        if (remaining < 0)
            remaining = kReleaseFrames;
    }
    void fastRelease() override
    {
        trace("fast", note);
        // Shortens the tail and never lengthens it: by default a held voice gets 8 samples, one
        // with 4000 left drops to 8, and one with 3 left keeps 3.
        remaining = std::min<std::int64_t>(remaining < 0 ? fastReleaseFrames : remaining, fastReleaseFrames);
    }
    void kill() override { trace("kill", note); }
    void setSustain(bool on) override
    {
        log->add(name + " sustain " + std::to_string(on ? 1 : 0));
        Z5DaxSynthVoiceBase::setSustain(on);
    }
    // Adds level to the buffers instead of overwriting them, and returns false once the countdown
    // has reached 0, even on the block's last sample. With 8 left, a render of 4 returns true; a
    // following render of 16 writes 4 samples and returns false.
    bool render(float* left, float* right, std::int64_t n) override
    {
        log->add(name + " render " + std::to_string(n));
        for (std::int64_t i = 0; i < n; ++i) {
            if (remaining == 0)
                return false;
            left[i] += level;
            right[i] += level;
            if (remaining > 0)
                --remaining;
        }
        lastLeft = level;
        lastRight = level;
        return remaining != 0;
    }
    float getLevel() const override { return level; }

    ProbeTrace* log = nullptr;
    std::string name;
    float amplitude = 0.25f;
    float level = 0.0f;
    std::int64_t remaining = -1; // samples left after a release; −1 while held
    std::int64_t fastReleaseFrames = kFastReleaseFrames;

private:
    // Builds lines such as "v0 start 60 sustained unison 2". Unison index 0 is left out, so that
    // voice logs the same line as one without unison.
    void trace(const char* what, const Ysk::Z5M::Z5MidiEvent& m)
    {
        log->add(name + " " + what + " " + std::to_string(m.data1) + (sustained ? " sustained" : "") +
                 (m.zero != 0 ? " unison " + std::to_string(m.zero) : ""));
    }
};

template <int N, int U>
class ProbeSynth : public Ysk::Z5M::Z5DaxSynth<N, U> {
public:
    static constexpr std::int32_t kTag = 7;
    static constexpr int kParameters = 2;

    // The voices point at this object's trace and the base is given pointers to the voices, so the
    // synth has to stay where it was built.
    explicit ProbeSynth(Ysk::Z5M::vqStreamInfo* info = nullptr) : Ysk::Z5M::Z5DaxSynth<N, U>(nullptr, info, kTag)
    {
        for (int i = 0; i < N; ++i) {
            voices[static_cast<std::size_t>(i)].log = &trace;
            voices[static_cast<std::size_t>(i)].name = "v" + std::to_string(i);
            this->installVoice(i, &voices[static_cast<std::size_t>(i)]);
        }
        this->declareSynthParameters(table, kParameters, kParameters);
    }

    void applyParameter(int index, float value) override
    {
        trace.add("apply " + std::to_string(index) + " " + std::to_string(value));
    }
    void controller(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        trace.add("cc " + std::to_string(m.data1) + "=" + std::to_string(m.data2) + " at " + std::to_string(rendered));
    }
    void pitchBend(const Ysk::Z5M::Z5MidiEvent& m) override { trace.add("bend at " + std::to_string(rendered)); }
    void noteOn(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        // The position is the number of samples requested before the event was dispatched: after
        // renders of 20 and 30 the line reads "on 60 at 50".
        trace.add("on " + std::to_string(m.data1) + " at " + std::to_string(rendered));
        Ysk::Z5M::Z5DaxSynth<N, U>::noteOn(m);
    }
    void noteOff(const Ysk::Z5M::Z5MidiEvent& m) override
    {
        trace.add("off " + std::to_string(m.data1) + " at " + std::to_string(rendered));
        Ysk::Z5M::Z5DaxSynth<N, U>::noteOff(m);
    }
    bool renderVoices(float** in, float** out, std::int64_t n, std::int64_t offset) override
    {
        // Logged before the base call, so this line comes ahead of whatever the voices log during
        // the same render.
        trace.add("render " + std::to_string(n));
        rendered += n;
        return Ysk::Z5M::Z5DaxSynth<N, U>::renderVoices(in, out, n, offset);
    }

    // Test access to the rules' settings.
    void setPolyphony(std::uint64_t n) { this->polyphony = n; }
    void setLegato(bool on) { this->legato = on; }
    void setRepeatedNoteMode(int mode) { this->repeatedNoteMode = mode; }
    void setPriorityMode(int mode) { this->heldNotes.setMode(mode); }
    std::pair<float, float> declickOffsets() const { return {this->declickLeft, this->declickRight}; }

    ProbeVoice& voice(int i) { return voices[static_cast<std::size_t>(i)]; }
    // Lines of the trace that start with prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // The prefix is matched as plain text: "v1" also finds the lines of v10, while "v1 " with
        // its space does not.
        for (const std::string& l : trace.lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                found.push_back(l);
        return found;
    }

    ProbeTrace trace;
    std::int64_t rendered = 0; // samples rendered since construction

private:
    std::array<ProbeVoice, N> voices;
    Ysk::Z5M::vqParameterInfo table[kParameters] = {
        {"ProbeA", "Probe A", nullptr, nullptr, 0, 0, 0.25f, 0},
        {"ProbeB", "Probe B", nullptr, nullptr, 1, 0, 0.5f, 0},
    };
};

} // namespace Felu::Test
