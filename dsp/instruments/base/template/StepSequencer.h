#pragma once
// The note step sequencer of the template instruments: Steps steps of Tracks parallel lanes,
// played from its own clock (a step length with swing and a gate per step), optionally locked to
// the host's transport and song position, into a MidiProcessorHandler at sample offsets of the
// block. It makes no sound itself. The owner runs process once per block before it renders and
// edits the sequence through its parameters (the fields are public, like the arpeggiator's).
// Audio thread only; nothing here allocates after construction (the deferred note-off list is
// reserved for one entry per lane and never grows past that).

#include "dsp/base/vqStreamInfo.h"
#include "dsp/instruments/base/template/MidiProcessorHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Ysk::Z5M::Midi {

// The 130 names of the step note codes, "C0" .. "G10", "Tie", "None", joined by '|'; built once.
const char* stepSequencerNoteNameList();

template <int Steps, int Tracks>
class StepSequencer {
    static_assert(Steps > 0 && Tracks > 0, "a sequencer needs at least one step and one lane");

public:
    static constexpr int kSteps = Steps;
    static constexpr int kTracks = Tracks;
    static constexpr std::int32_t kHighestNote = 127;
    static constexpr std::int32_t kTie = 128;
    static constexpr std::int32_t kNone = 129;
    static constexpr std::int32_t kUnset = 130; // a step never written; plays as a rest
    static constexpr std::int32_t kNoNote = -1;
    static constexpr std::uint8_t kDefaultVelocity = 64;
    static constexpr std::uint8_t kMarkerVelocity = 127; // of a recorded tie or rest
    static constexpr std::int32_t kDefaultStepLength = 2000;
    static constexpr float kDefaultGate = 0.5f;
    static constexpr float kLegatoGate = 1.0f;
    static constexpr float kMaxSwing = 0.5f;
    // The gate parameter's values for a legato step and for the longest plain step.
    static constexpr float kLegatoGateValue = 1.0f;
    static constexpr float kPlainGateValue = 0.99999f;
    static constexpr float kGateScale = 0.98f;
    static constexpr float kGateFloor = 0.01f;
    static constexpr std::int32_t kReleaseOffset = 1; // where a release request sends its note-offs
    static constexpr double kRecordWindowSeconds = 0.05;
    static constexpr std::int32_t kRecordWindowWithoutInfo = 2205;
    static constexpr std::int32_t kMinStepSamples = 1;
    static constexpr double kMaxStepSamples = std::numeric_limits<std::int32_t>::max() / 4;

    struct Step {
        std::int32_t note = kUnset;
        std::uint8_t velocity = kDefaultVelocity;
        std::uint8_t enabled = 1;
    };
    struct Lane {
        std::int32_t transpose = 0;
        std::int32_t soundingNote = kNoNote;
        Step steps[Steps];
    };
    // Where a recorded note, tie or rest went.
    struct RecordedStep {
        std::int32_t lane;
        std::int32_t step;
    };

    // Holds note-offs back until the sequencer has sent the next step's note-ons at the same
    // offset, so that a legato note starts before the old one ends.
    class NoteOffDeferredMidiHandler : public MidiProcessorHandler {
    public:
        explicit NoteOffDeferredMidiHandler(MidiProcessorHandler* innerHandler) : inner(innerHandler)
        {
            pending.reserve(Tracks);
        }
        void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float value) override
        {
            inner->noteOn(note, velocity, offset, value);
        }
        // The time is dropped: the sequencer chooses it when it flushes. Should the list ever
        // be full, the note-off goes through at once rather than growing the list.
        void noteOff(std::int32_t note, std::int32_t offset) override
        {
            if (pending.size() < pending.capacity())
                pending.push_back(static_cast<std::uint32_t>(note));
            else
                inner->noteOff(note, offset);
        }
        vqStreamInfo* getStreamInfo() override { return inner->getStreamInfo(); }

        void flush(std::int32_t offset)
        {
            for (std::uint32_t note : pending)
                inner->noteOff(static_cast<std::int32_t>(note), offset);
            pending.clear();
        }
        const std::vector<std::uint32_t>& getPending() const { return pending; }

    private:
        MidiProcessorHandler* inner;
        std::vector<std::uint32_t> pending;
    };

    explicit StepSequencer(MidiProcessorHandler* noteHandler) : handler(noteHandler), deferred(noteHandler)
    {
        std::fill(std::begin(stepGates), std::end(stepGates), kDefaultGate);
    }
    StepSequencer(const StepSequencer&) = delete;
    StepSequencer& operator=(const StepSequencer&) = delete;
    virtual ~StepSequencer() = default;

    // Resets the run-time fields; the record window follows the sample rate (a fixed one when
    // the owner has no stream information). Arms the capture of the recorded length.
    void prepare(const vqStreamInfo* info)
    {
        lastEventTime = 0;
        for (Lane& lane : lanes)
            lane.soundingNote = kNoNote;
        gateOpen = 0;
        tiePending = 0;
        releaseRequest = 0;
        soundingCount = 0;
        elapsed = stepLength;
        recordTimer = -1;
        recordWindow = info != nullptr ? static_cast<std::int32_t>(kRecordWindowSeconds * info->sampleRate)
                                       : kRecordWindowWithoutInfo;
        lengthCaptureArmed = true;
    }

    // The per-block entry, before the owner renders n samples.
    void process(std::int32_t n)
    {
        if (on == 0) {
            releaseRequest = 1;
        } else if (record != 0) {
            if (recordTimer >= 0) {
                recordTimer += n;
                if (recordTimer > recordWindow) {
                    recordTimer = -1;
                    advanceStep();
                }
            }
            if (soundingCount != 0)
                releaseRequest = 1;
        } else {
            runClock(n);
        }
        if (releaseRequest != 0)
            releaseAll(std::max<std::int32_t>(0, std::min(kReleaseOffset, n - 1)));
    }

    void runClock(std::int32_t n)
    {
        vqStreamInfo* info = handler->getStreamInfo();
        if (syncToHost != 0 && (info == nullptr || info->playing == 0)) {
            deferred.flush(lastEventTime);
            if (gateOpen != 0 || tiePending != 0) {
                gateOpen = 0;
                stepOff(lastEventTime, true);
                deferred.flush(lastEventTime);
            }
            lastEventTime = 0;
            resyncPending = 1;
            return;
        }
        if (resyncPending != 0)
            resync(info);
        if (startDelay > n) {
            startDelay -= n;
            return;
        }
        startDelay = 0;
        std::int32_t t = 0;
        std::int32_t remaining = n;
        while (remaining > 0) {
            const double duration = stepDuration();
            const double span = gateOpen != 0 ? duration * currentGate() : duration;
            std::int32_t target = static_cast<std::int32_t>(span) - elapsed;
            if (remaining <= target) {
                elapsed += remaining;
                break;
            }
            target = std::max<std::int32_t>(target, 0);
            t += target;
            remaining -= target;
            elapsed += target;
            if (gateOpen == 0) {
                stepOn(t);
                deferred.flush(t);
                gateOpen = 1;
                elapsed = 0;
            } else {
                gateOpen = 0;
                stepOff(t, false);
                advanceStep();
            }
        }
    }

    void stepOn(std::int32_t t)
    {
        const int step = playingStep();
        for (Lane& lane : lanes) {
            const Step& s = lane.steps[step];
            if (s.enabled == 0 || s.note > kTie)
                continue;
            if (s.note == kTie) {
                lastEventTime = t;
                continue;
            }
            const std::int32_t played = s.note + lane.transpose + globalTranspose;
            if (played >= 0 && played <= kHighestNote) {
                if (lane.soundingNote == kNoNote)
                    ++soundingCount;
                lane.soundingNote = played;
                handler->noteOn(played, s.velocity, t);
                lastEventTime = t;
            } else if (played == kTie) {
                lastEventTime = t;
            }
        }
    }

    void stepOff(std::int32_t t, bool force)
    {
        tiePending = 0;
        const int step = playingStep();
        const int next = followingStep(step);
        const bool legato = useGlobalGate == 0 && stepGates[step] == kLegatoGate;
        const bool deferring = legato || deferAllNoteOffs != 0;
        for (Lane& lane : lanes) {
            if (lane.soundingNote < 0 || lane.soundingNote > kHighestNote)
                continue;
            const Step& following = lane.steps[next];
            if (!deferring) {
                if (!force && following.enabled != 0 && following.note == kTie) {
                    tiePending = 1;
                    continue;
                }
                handler->noteOff(lane.soundingNote, t);
                lastEventTime = t;
                releaseLane(lane);
                continue;
            }
            if (!force) {
                const std::int32_t code = following.enabled != 0 ? following.note : kNone;
                const bool soundsOn =
                    code == kTie ||
                    (code < kTie && code + lane.transpose + globalTranspose == lane.soundingNote);
                if (soundsOn) {
                    tiePending = 1;
                    continue;
                }
            }
            deferred.noteOff(lane.soundingNote, t);
            releaseLane(lane);
        }
    }

    // Writes a keyboard note into the current step: notes struck within the record window of
    // the first go to the following lanes of the same step.
    RecordedStep recordNote(std::int32_t note, std::uint8_t velocity, std::int32_t offset)
    {
        const RecordedStep at = takeRecordLane(offset);
        Step& s = lanes[at.lane].steps[at.step];
        s.note = note;
        s.velocity = velocity;
        s.enabled = 1;
        return at;
    }
    // Writes the note into the current step of lane 0 and moves on at once (no chord window).
    RecordedStep recordNoteAndAdvance(std::int32_t note, std::uint8_t velocity)
    {
        const RecordedStep at{0, playingStep()};
        Step& s = lanes[0].steps[at.step];
        s.note = note;
        s.velocity = velocity;
        s.enabled = 1;
        currentStep = at.step + 1 >= Steps ? 0 : at.step + 1;
        oddStep ^= 1;
        return at;
    }
    // The tie and rest controls while recording: a marker into the current step, lane chosen as
    // for a note.
    RecordedStep recordTie(std::int32_t offset) { return recordNote(kTie, kMarkerVelocity, offset); }
    RecordedStep recordRest(std::int32_t offset) { return recordNote(kNone, kMarkerVelocity, offset); }

    // Switches the sequencer on or off; it picks its position up afresh when it plays next.
    void setOn(bool value)
    {
        on = value ? 1 : 0;
        resyncPending = record == 0 ? 1 : 0;
        startDelay = 0;
        elapsed = stepLength;
    }
    // The playback and record controls changed.
    void updateMode(bool playback, bool recording)
    {
        const bool wasRecording = record != 0;
        on = playback || recording ? 1 : 0;
        startDelay = 0;
        elapsed = stepLength;
        record = recording ? 1 : 0;
        if (recording) {
            if (!wasRecording)
                resyncPending = 1;
        } else {
            currentStep = 0;
            oddStep = 0;
            resyncPending = on;
        }
    }
    void setSyncToHost(bool value)
    {
        syncToHost = value ? 1 : 0;
        if (!value)
            startDelay = 0;
    }
    // A new current step; the parity follows it, kept inverted when it was inverted.
    void setCurrentStep(std::int32_t step)
    {
        currentStep = step;
        const std::uint8_t parity = static_cast<std::uint8_t>(step & 1);
        oddStep = oddStep == 0 ? parity : static_cast<std::uint8_t>(parity ^ 1);
    }
    // The host jumped to position beats at samplesPerBeat: the step there, without a resync.
    void relocate(double position, double samplesPerBeat)
    {
        const double samples = std::floor(position * samplesPerBeat);
        double step = std::floor(samples / static_cast<double>(safeStepLength()));
        const double beatFraction = (position - std::floor(position)) * samplesPerBeat;
        if (!(beatFraction < 1.0))
            step += 1.0;
        setCurrentStep(wrapIndex(step, playbackCount()));
    }
    // Every note "None", every step gate at gate, back to the first step and the playback
    // length at minSteps; sounding notes are released at the next block.
    void clear(float gate, std::int32_t minSteps)
    {
        for (Lane& lane : lanes)
            for (Step& s : lane.steps)
                s.note = kNone;
        std::fill(std::begin(stepGates), std::end(stepGates), gate);
        currentStep = 0;
        oddStep = 0;
        playbackSteps = minSteps;
        releaseRequest = 1;
        lengthCaptureArmed = true;
    }
    // Rotates the played steps by one (note, velocity and gate; the enables stay put).
    void shiftLeft() { rotate(true); }
    void shiftRight() { rotate(false); }
    // The recorded length, once per clear or prepare: true and the length when armed.
    bool takeCapturedLength(std::int32_t* length)
    {
        if (!lengthCaptureArmed)
            return false;
        lengthCaptureArmed = false;
        *length = currentStep;
        return true;
    }
    // The step gate a normalised gate parameter gives: exactly 1 is legato.
    static float gateFromValue(float v) { return v == kLegatoGateValue ? kLegatoGate : kGateScale * v + kGateFloor; }
    bool hasSoundingNotes() const { return soundingCount != 0; }
    const NoteOffDeferredMidiHandler& getDeferredHandler() const { return deferred; }

    Lane lanes[Tracks];
    std::uint8_t on = 0;
    std::uint8_t syncToHost = 1;
    std::uint8_t record = 0;
    std::uint8_t resyncPending = 0;
    MidiProcessorHandler* handler;
    std::int32_t stepLength = kDefaultStepLength;
    std::int32_t currentStep = 0;
    std::int32_t globalTranspose = 0;
    std::int32_t recordLane = 0;
    std::int32_t playbackSteps = Steps;
    std::uint8_t deferAllNoteOffs = 0;
    std::uint8_t useGlobalGate = 1;
    float globalGate = kDefaultGate;
    float swing = 0.0f;
    std::uint8_t oddStep = 0;
    float stepGates[Steps];
    std::int32_t startDelay = 0;
    std::int32_t lastEventTime = 0;
    std::uint8_t gateOpen = 0;
    std::uint8_t tiePending = 0;
    std::uint8_t releaseRequest = 0;
    std::int32_t soundingCount = 0;
    std::int32_t elapsed = kDefaultStepLength;
    std::int32_t recordTimer = -1;
    std::int32_t recordWindow = kRecordWindowWithoutInfo;
    NoteOffDeferredMidiHandler deferred;
    bool lengthCaptureArmed = false;

private:
    std::int32_t safeStepLength() const { return std::max(stepLength, kMinStepSamples); }
    int playbackCount() const { return std::clamp<std::int32_t>(playbackSteps, 1, Steps); }
    int wrapCount() const { return record != 0 ? Steps : playbackCount(); }
    // The current step, held inside the lanes whatever an owner wrote.
    int playingStep() const { return currentStep >= 0 && currentStep < Steps ? currentStep : 0; }
    int followingStep(int step) const { return step + 1 >= wrapCount() ? 0 : step + 1; }
    static std::int32_t wrapIndex(double index, int count)
    {
        const double wrapped = index - std::floor(index / count) * count;
        return std::clamp(static_cast<std::int32_t>(wrapped), 0, count - 1);
    }
    // The length of the step being played: while its gate is open the current step's own
    // parity tells, once it has closed the parity has already moved on to the next step. An
    // even step is stretched by the swing, an odd one shortened; never under one sample.
    double stepDuration() const
    {
        const bool playingOdd = gateOpen != 0 ? oddStep != 0 : oddStep == 0;
        const double s = std::clamp(static_cast<double>(swing), 0.0, static_cast<double>(kMaxSwing));
        const double length = static_cast<double>(safeStepLength()) * (playingOdd ? 1.0 - s : 1.0 + s);
        return std::clamp(length, static_cast<double>(kMinStepSamples), kMaxStepSamples);
    }
    double currentGate() const
    {
        const float g = useGlobalGate != 0 ? globalGate : stepGates[playingStep()];
        return std::clamp(static_cast<double>(g), 0.0, 1.0);
    }
    void advanceStep()
    {
        currentStep = followingStep(playingStep());
        oddStep ^= 1;
    }
    void releaseLane(Lane& lane)
    {
        lane.soundingNote = kNoNote;
        if (soundingCount > 0)
            --soundingCount;
    }
    void releaseAll(std::int32_t offset)
    {
        releaseRequest = 0;
        soundingCount = 0;
        // A note-off still held for a legato step that will not come now goes out too.
        deferred.flush(offset);
        for (Lane& lane : lanes) {
            if (lane.soundingNote >= 0 && lane.soundingNote <= kHighestNote)
                handler->noteOff(lane.soundingNote, offset);
            lane.soundingNote = kNoNote;
        }
    }
    void resync(const vqStreamInfo* info)
    {
        resyncPending = 0;
        elapsed = safeStepLength();
        if (syncToHost == 0 || info == nullptr || !(info->samplesPerBeat > 0.0) ||
            !std::isfinite(info->songPosition))
            return;
        const double p = info->songPosition;
        const double beatSamples = info->samplesPerBeat;
        const double fraction = p - std::floor(p);
        startDelay = fraction == 0.0 ? 0
                                     : static_cast<std::int32_t>(beatSamples) -
                                           static_cast<std::int32_t>(fraction * beatSamples);
        startDelay = std::max<std::int32_t>(startDelay, 0);
        const double beat = std::floor(p) + (startDelay != 0 ? 1.0 : 0.0);
        const double quotient = std::floor(beat * beatSamples / static_cast<double>(safeStepLength()));
        currentStep = wrapIndex(quotient, playbackCount());
        oddStep = static_cast<std::uint8_t>(wrapIndex(quotient, 2));
    }
    void rotate(bool left)
    {
        const int count = playbackCount();
        if (count > 1) {
            for (Lane& lane : lanes)
                rotateSteps(lane.steps, count, left);
            rotateGates(count, left);
        }
        releaseRequest = 1;
    }
    static void rotateSteps(Step* steps, int count, bool left)
    {
        if (left) {
            const Step first = steps[0];
            for (int i = 0; i + 1 < count; ++i)
                moveNote(steps[i], steps[i + 1]);
            moveNote(steps[count - 1], first);
        } else {
            const Step last = steps[count - 1];
            for (int i = count - 1; i > 0; --i)
                moveNote(steps[i], steps[i - 1]);
            moveNote(steps[0], last);
        }
    }
    static void moveNote(Step& to, const Step& from)
    {
        to.note = from.note;
        to.velocity = from.velocity;
    }
    void rotateGates(int count, bool left)
    {
        if (left)
            std::rotate(stepGates, stepGates + 1, stepGates + count);
        else
            std::rotate(stepGates, stepGates + count - 1, stepGates + count);
    }
    RecordedStep takeRecordLane(std::int32_t offset)
    {
        if (recordTimer >= 0 && static_cast<std::int64_t>(recordTimer) + offset <= recordWindow) {
            recordLane = recordLane + 1 >= Tracks ? 0 : recordLane + 1;
        } else {
            recordTimer = 0;
            recordLane = 0;
        }
        if (recordLane < 0 || recordLane >= Tracks)
            recordLane = 0;
        return {recordLane, playingStep()};
    }
};

} // namespace Ysk::Z5M::Midi
