/*
 * Connects parameters, MIDI and transport to the voices of a polyphonic synth. applyParameter
 * hands a changed value to the section that owns its row; the section derives engine numbers and
 * either keeps them as members or pushes them into the active voices. Numbers that depend on
 * several parameters are worked out again from the stored values, so it does not matter which one
 * changed. prepare sets the rate and buffers first and then applies the whole table, because many
 * derived numbers contain the rate. The sequence lives in both the sequencer and the parameters,
 * so recording, shifting and clearing write their results back to the parameters.
 */
#include "dsp/instruments/obsynth/OBSynth.h"

#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/instruments/obsynth/OBSynthTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr int kOBKeyMask = 0x7F;
constexpr float kOBBendRangeScale = 24.0f;
// Holds until applyOversampling works the coefficient out from the rate and the factor.
constexpr float kOBInitialDcCoefficient = 0.52925f;
// Must match the table below, because rateFromParameters clamps the chosen step to this count
// before indexing. Entry 0 gives a step of eight beats, entry 10 one step per beat and entry 17
// eight steps per beat.
constexpr int kOBDivisionCount = 18;
// Steps per beat of each division of the tempo list.
constexpr double kOBStepsPerBeat[kOBDivisionCount] = {
    1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2, 2.0 / 3,
    3.0 / 4, 1.0,     4.0 / 3, 3.0 / 2, 2.0,     8.0 / 3, 3.0,     4.0,     8.0};
// Below the 32-bit limit of about 2.147e9, so that the cast in updateStepLength cannot overflow.
constexpr double kOBMaxStepSamples = 1.0e9;
// The buttons that idle returns to 0 after a press. applySequencer ignores that falling value, so
// a press acts once.
constexpr int kOBMomentary[] = {OBSynth::kStepSequencerTie, OBSynth::kStepSequencerRest, OBSynth::kStepSequencerClear,
                                OBSynth::kStepSequencerShiftLeft, OBSynth::kStepSequencerShiftRight};

// A calibration knob's spread: full at the bottom of its travel, the floor at the top.
constexpr float kOBCalibrationSpan = 0.99f;
constexpr float kOBCalibrationFloor = 0.01f;
constexpr float kOBPitchCalibrationDivisor = 192.0f;   // pitch spread = calibration / this
constexpr float kOBSpreadCalibrationScale = 0.33f;     // pan spread
constexpr float kOBPhaseCalibrationShare = 0.19f;      // phase spread, as a share of the pan spread
constexpr float kOBPulseWidthCalibrationScale = 0.0125f;
constexpr float kOBDriftCalibrationScale = 0.03f;      // cutoff, glide, envelope and LFO spreads
constexpr float kOBStabilitySpan = 0.019f;             // pitch instability over the knob's travel
constexpr float kOBStabilityFloor = 0.001f;
constexpr float kOBGlideTimeSpan = 0.99f;              // glide, squared knob
constexpr float kOBGlideTimeFloor = 0.01f;
constexpr float kOBSecondsPerMs = 0.001f;
constexpr float kOBOutputVolumeScale = 48.0f;          // squared knob to output gain
constexpr float kOBBipolarToUnipolar = 0.5f;           // (x + 1) * 0.5 maps -1..1 onto 0..1
constexpr float kOBUnisonDetuneSpan = 0.999f;          // squared knob
constexpr float kOBUnisonDetuneFloor = 0.001f;
constexpr float kOBSemitonesPerOctave = 12.0f;
constexpr float kOBSemitonesPerCent = 0.01f;
constexpr float kOBLfoStepLevels = 48.0f;              // list steps per unit of step level
constexpr float kOBLfoStepCentre = 0.5f;               // the level of the list's middle step
constexpr float kOBEnvTimeModulationScale = 5.0f;      // envelope time modulation at full depth
constexpr float kOBArpGateSpan = 0.98f;                // gate length, of a step
constexpr float kOBArpGateFloor = 0.01f;
constexpr float kOBSwingScale = 0.5f;                  // of a step at full swing
constexpr float kOBPlaybackStepsSpan = 30.0f;          // the playback length list, 2 .. 32 steps
constexpr int kOBMaxVelocity = 127;
constexpr int kOBMaxLaneTranspose = 24;                // semitones either way

inline float obCal(float v) { return (1.0f - v * v) * kOBCalibrationSpan + kOBCalibrationFloor; }
inline float obBi(float v) { return 2.0f * v - 1.0f; }

// How a routing's amount becomes its depth.
enum OBRouteKind { kOBPlain, kOBCentred, kOBBipolar, kOBDoubleBipolar };

// One modulation path: a switch row and an amount row of the parameter table that together set one
// cell of the depth matrix, addressed by source and destination.
struct OBRoute {
    int switchIndex;
    int amountIndex;
    int source;
    int destination;
    OBRouteKind kind;
};

// The first two numbers are raw parameter indices and must follow the parameter table. A source
// and destination pair may appear only once, since two rows on one cell would overwrite each
// other. applyParameter looks here before it asks the sections, so an index listed here never
// reaches them.
constexpr OBRoute kOBRoutes[] = {
    // Envelope 3.
    {61, 74, OBSynth::kFromEnv3, OBSynth::kToGlobalLfo, kOBPlain},
    {62, 75, OBSynth::kFromEnv3, OBSynth::kToOsc1Pitch, kOBCentred},
    {63, 76, OBSynth::kFromEnv3, OBSynth::kToOsc2Pitch, kOBCentred},
    {64, 77, OBSynth::kFromEnv3, OBSynth::kToCutoff, kOBBipolar},
    {65, 78, OBSynth::kFromEnv3, OBSynth::kToResonance, kOBBipolar},
    {66, 79, OBSynth::kFromEnv3, OBSynth::kToOsc1PW, kOBBipolar},
    {67, 80, OBSynth::kFromEnv3, OBSynth::kToOsc2PW, kOBBipolar},
    {68, 81, OBSynth::kFromEnv3, OBSynth::kToOsc1Shape, kOBBipolar},
    {69, 82, OBSynth::kFromEnv3, OBSynth::kToOsc2Shape, kOBBipolar},
    {70, 83, OBSynth::kFromEnv3, OBSynth::kToOsc1Level, kOBDoubleBipolar},
    {71, 84, OBSynth::kFromEnv3, OBSynth::kToOsc2Level, kOBDoubleBipolar},
    {72, 85, OBSynth::kFromEnv3, OBSynth::kToSubLevel, kOBDoubleBipolar},
    {73, 86, OBSynth::kFromEnv3, OBSynth::kToNoiseLevel, kOBDoubleBipolar},
    {584, 585, OBSynth::kFromEnv3, OBSynth::kToFilterMode, kOBPlain},
    // Global LFO.
    {119, 133, OBSynth::kFromGlobalLfo, OBSynth::kToOsc1Pitch, kOBCentred},
    {120, 134, OBSynth::kFromGlobalLfo, OBSynth::kToOsc2Pitch, kOBCentred},
    {121, 135, OBSynth::kFromGlobalLfo, OBSynth::kToOsc1PW, kOBBipolar},
    {122, 136, OBSynth::kFromGlobalLfo, OBSynth::kToOsc2PW, kOBBipolar},
    {123, 137, OBSynth::kFromGlobalLfo, OBSynth::kToOsc1Shape, kOBBipolar},
    {124, 138, OBSynth::kFromGlobalLfo, OBSynth::kToOsc2Shape, kOBBipolar},
    {125, 139, OBSynth::kFromGlobalLfo, OBSynth::kToOsc1Level, kOBDoubleBipolar},
    {126, 140, OBSynth::kFromGlobalLfo, OBSynth::kToOsc2Level, kOBDoubleBipolar},
    {127, 141, OBSynth::kFromGlobalLfo, OBSynth::kToSubLevel, kOBDoubleBipolar},
    {128, 142, OBSynth::kFromGlobalLfo, OBSynth::kToNoiseLevel, kOBDoubleBipolar},
    {129, 143, OBSynth::kFromGlobalLfo, OBSynth::kToCutoff, kOBBipolar},
    {130, 144, OBSynth::kFromGlobalLfo, OBSynth::kToFilterMode, kOBBipolar},
    {131, 145, OBSynth::kFromGlobalLfo, OBSynth::kToBandPass, kOBBipolar},
    {132, 146, OBSynth::kFromGlobalLfo, OBSynth::kToVoicePan, kOBBipolar},
    // Voice LFO.
    {200, 215, OBSynth::kFromVoiceLfo, OBSynth::kToOsc1Pitch, kOBCentred},
    {201, 216, OBSynth::kFromVoiceLfo, OBSynth::kToOsc2Pitch, kOBCentred},
    {202, 217, OBSynth::kFromVoiceLfo, OBSynth::kToOsc1PW, kOBBipolar},
    {203, 218, OBSynth::kFromVoiceLfo, OBSynth::kToOsc2PW, kOBBipolar},
    {204, 219, OBSynth::kFromVoiceLfo, OBSynth::kToOsc1Shape, kOBBipolar},
    {205, 220, OBSynth::kFromVoiceLfo, OBSynth::kToOsc2Shape, kOBBipolar},
    {206, 221, OBSynth::kFromVoiceLfo, OBSynth::kToOsc1Level, kOBDoubleBipolar},
    {207, 222, OBSynth::kFromVoiceLfo, OBSynth::kToOsc2Level, kOBDoubleBipolar},
    {208, 223, OBSynth::kFromVoiceLfo, OBSynth::kToSubLevel, kOBDoubleBipolar},
    {209, 224, OBSynth::kFromVoiceLfo, OBSynth::kToNoiseLevel, kOBDoubleBipolar},
    {210, 225, OBSynth::kFromVoiceLfo, OBSynth::kToCutoff, kOBBipolar},
    {211, 226, OBSynth::kFromVoiceLfo, OBSynth::kToResonance, kOBBipolar},
    {212, 227, OBSynth::kFromVoiceLfo, OBSynth::kToFilterMode, kOBBipolar},
    {213, 228, OBSynth::kFromVoiceLfo, OBSynth::kToBandPass, kOBBipolar},
    {214, 229, OBSynth::kFromVoiceLfo, OBSynth::kToVoicePan, kOBBipolar},
    // Cross-modulation, scaled by the global amount.
    {95, 104, OBSynth::kFromCross, OBSynth::kToOsc1Level, kOBPlain},
    {96, 105, OBSynth::kFromCross, OBSynth::kToOsc1Phase, kOBCentred},
    {97, 106, OBSynth::kFromCross, OBSynth::kToOsc1Pitch, kOBBipolar},
    {98, 107, OBSynth::kFromCross, OBSynth::kToOsc1Shape, kOBPlain},
    {99, 108, OBSynth::kFromCross, OBSynth::kToOsc1PW, kOBPlain},
    {100, 109, OBSynth::kFromCross, OBSynth::kToOsc2Phase, kOBCentred},
    {101, 110, OBSynth::kFromCross, OBSynth::kToCutoff, kOBPlain},
    {102, 111, OBSynth::kFromCross, OBSynth::kToFilterMode, kOBPlain},
    {103, 112, OBSynth::kFromCross, OBSynth::kToBandPass, kOBPlain},
};

// The order in which a new global cross-modulation amount re-applies its nine amounts.
constexpr int kOBCrossReapply[9] = {104, 105, 109, 106, 107, 108, 110, 111, 112};

// Finds the routing from either its switch or its amount, so a change to one recomputes the depth
// from both. A null result means that the index is not part of a routing.
const OBRoute* obRouteOf(int index)
{
    for (const OBRoute& r : kOBRoutes)
        if (r.switchIndex == index || r.amountIndex == index)
            return &r;
    return nullptr;
}

} // namespace

OBSynth::OBSynth(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DaxArpeggiatedSynth(parent, info, kVoiceTag, kArpeggiatorHold, kModWheelParameter), sequencer(this)
{
    // The table has to be filled before declareSynthParameters receives it further down.
    buildParameterTable();
    sequencer.useGlobalGate = 0;
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[static_cast<std::size_t>(i)];
        v.owner = this;
        // Calibration columns are handed out in turn and repeat once there are more voices than
        // columns.
        v.calibrationIndex = i % kCalibrationColumns;
        installVoice(i, &v);
    }
    globalLfo.held = 0.5f;
    dcCoefficient = Vudarar::Dsp::splat(kOBInitialDcCoefficient);
    declareSynthParameters(table, kParameterCount, kParameterCount);
    // Without usable stream information the rate and block size keep the values from their
    // declarations; prepare sets both again.
    if (info != nullptr && info->sampleRate > 0.0f)
        rate = info->sampleRate;
    pitchTimeStep = 1.0f / rate;
    patch = Z5Patch::fromParent(parent);
    if (info != nullptr && info->blockSize > 0)
        blockFrames = static_cast<std::size_t>(info->blockSize);
    workCapacity = static_cast<std::size_t>(kMaxOversampling) * blockFrames;
    for (std::vector<float>& b : work)
        b.assign(workCapacity, 0.0f);
}

OBSynth::~OBSynth() = default;

// Calls f for the voices that are active now. Idle voices are not visited, so a value pushed this
// way does not reach them. The cast relies on the constructor having installed nothing but Voice
// objects in the pool.
template <typename F>
void OBSynth::forVoices(F&& f)
{
    VoicePool& pool = getVoicePool();
    for (std::size_t i = 0; i < pool.getActiveCount(); ++i)
        f(static_cast<Voice*>(pool.getVoice(i)));
}

// A descriptor switched in by a sync or time mode takes precedence over the table's own, because
// the same value then selects from a different list. A row without a type or without steps answers
// 0. The index must be inside the table, as it is not checked here.
int OBSynth::stepOf(int index, float value) const
{
    const vqParameterInfo* info = switched.find(index);
    const vqParameterType* type = info != nullptr ? info->type : table[index].type;
    return type != nullptr && type->getNumSteps() > 0 ? type->toStep(value) : 0;
}

// Converts the stored value with the descriptor now in force, as stepOf does. The row must have a
// type, since it is used without a test.
float OBSynth::plainOf(int index) const
{
    const vqParameterInfo* info = switched.find(index);
    const vqParameterType* type = info != nullptr ? info->type : table[index].type;
    return type->toPlain(p(index));
}

// ---- Lifecycle ----

bool OBSynth::prepare(vqStreamInfo* info)
{
    Z5DaxSynthBase::prepare(info);
    rate = info != nullptr && info->sampleRate > 0.0f ? info->sampleRate : kDefaultRate;
    blockFrames = info != nullptr && info->blockSize > 0 ? static_cast<std::size_t>(info->blockSize)
                                                         : static_cast<std::size_t>(kDefaultBlock);
    // Room for the largest factor, so that switching it while rendering allocates nothing.
    workCapacity = static_cast<std::size_t>(kMaxOversampling) * blockFrames;
    for (std::vector<float>& b : work)
        b.assign(workCapacity, 0.0f);
    // The length of one rendered sample without bend, which is cleared on the next line. It has to
    // be right before the parameters are applied, because applyOversampling rescales the value it
    // finds.
    pitchTimeStep = 1.0f / rate / static_cast<float>(oversampling);
    bend = 0.0f;
    arp.reset();
    sequencer.prepare(info);
    // Outside the 0..127 range that prepareKey leaves, so it equals no played key.
    lastNote = 255;
    lastGlideFrequency = 0.0f;
    lastGlidePitch = 0.0f;
    setModWheel(0.0f);
    // Applying the stored record and playback switches must not count as the end of a take, which
    // would overwrite the playback length. The flag stays down until the whole table has been
    // applied.
    lengthCaptureArmed = false;
    for (int i = 0; i < kParameterCount; ++i)
        applyParameter(i, p(i));
    lengthCaptureArmed = true;
    return true;
}

void OBSynth::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // The work buffers hold blockFrames frames at the largest factor, so a longer request is cut
    // up. With a block of 512, a call for 1000 frames becomes 512 at offset 0 and 488 at offset
    // 512.
    const auto piece = static_cast<std::int64_t>(blockFrames);
    for (std::int64_t done = 0; done < numFrames; done += piece)
        Z5DaxSynthBase::process(in, out, std::min(piece, numFrames - done), flags, offset + done);
    // The loop does not run for an empty call, but the base class still gets it once.
    if (numFrames <= 0)
        Z5DaxSynthBase::process(in, out, numFrames, flags, offset);
}

void OBSynth::idle()
{
    Z5DaxSynthBase::idle();
    // Momentary controls fall back; the change reaches the engine on the audio thread.
    for (int index : kOBMomentary)
        if (readValue(index) > 0.5f)
            setParameter(index, 0.0f);
}

void OBSynth::reportCurrentStep()
{
    // The sequencer counts steps from 0 while the parameter's list counts from 1, hence the + 1 in
    // the comparison below. The first step is stored as 0 and the last as 1. Nothing is reported
    // while the step stays the same, which matters because serviceWithoutArp calls this on each
    // pass.
    const float v = static_cast<float>(sequencer.currentStep) / static_cast<float>(Sequencer::kSteps - 1);
    if (stepOf(kStepSequencerCurrentStep, p(kStepSequencerCurrentStep)) != sequencer.currentStep + 1)
        storeAndReport(kStepSequencerCurrentStep, v);
}

void OBSynth::batchApplying(std::vector<float>& batch)
{
    // The lock is read from the current state, not from the incoming batch, so a preset cannot
    // unlock the sequence it is about to replace.
    if (p(kStepSequencerLocked) <= 0.5f)
        return;
    // Puts the present values of the sequence rows over the incoming ones, so the batch applies
    // everything else and leaves the sequence alone. The loop ends at the batch's size, so a
    // shorter batch is accepted.
    for (int i = kStepSequencerCurrentStep; i < static_cast<int>(batch.size()); ++i) {
        const bool sequence = i < kVelocityOsc1Pitch || (i >= kStepEnableFirst && i < kStepSequencerTie);
        if (sequence)
            batch[static_cast<std::size_t>(i)] = p(i);
    }
}

void OBSynth::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5DaxSynthBase::tempoChanged(changes, positionJump);
    // A plain tempo change leaves the sequencer where it is; it is relocated when the song
    // position moved and it follows the host. The stream record is needed for the new position.
    if ((changes & TransportChange::kPositionMoved) == 0 || sequencer.syncToHost == 0 || streamInfo == nullptr)
        return;
    sequencer.relocate(streamInfo->songPosition, streamInfo->samplesPerBeat);
    reportCurrentStep();
}

// ---- MIDI ----

void OBSynth::prepareKey(NoteMessage& note)
{
    // Wraps the key into 0..127, so 128 becomes 0; a negative frame is moved to the start of the
    // block.
    note.key &= kOBKeyMask;
    note.frame = std::max(note.frame, 0);
}

bool OBSynth::keyPressed(const NoteMessage& note)
{
    // The first key after silence restarts the global LFO at -1, the bottom of its phase range,
    // and lets a finished one-shot run again. Keys that arrive while voices are active leave the
    // shared LFO running.
    if (getActiveVoiceCount() == 0) {
        globalLfo.phase = -1.0f;
        globalLfo.oneShotFinished = 0;
    }
    if (sequencer.on != 0 && sequencer.record != 0)
        recordStepNote(note.key, note.velocity, note.frame);
    return false;
}

void OBSynth::noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float stepValue)
{
    Z5DaxHandledSynth::noteOn(note, velocity, offset, stepValue);
    if (sequencer.on != 0)
        reportCurrentStep();
}

void OBSynth::serviceWithoutArp(std::int32_t numFrames)
{
    // A sequencer that was switched off is still served while it has sounding notes, so that these
    // can come to their end.
    if (sequencer.on != 0 || sequencer.hasSoundingNotes()) {
        sequencer.process(numFrames);
        reportCurrentStep();
    }
}

void OBSynth::resetControllers()
{
    bend = 0.0f;
    // With the bend at 0 the pitch factor is 1, so the step is again just the length of a rendered
    // sample.
    pitchTimeStep = 1.0f / (rate * static_cast<float>(oversampling));
    setSustain(false);
}

void OBSynth::keyPressure(const Z5MidiEvent& message)
{
    const float v = static_cast<float>(message.data2 & 0x7F) / 127.0f;
    forVoices([&](Voice* voice) {
        // There is no early exit, because several active voices may play the same key.
        if (voice->key == message.data1)
            voice->pressure = v;
    });
}

void OBSynth::channelPressure(const Z5MidiEvent& message)
{
    const float v = static_cast<float>(message.data1 & 0x7F) / 127.0f;
    forVoices([&](Voice* voice) { voice->pressure = v; });
}

void OBSynth::pitchBend(const Z5MidiEvent& message)
{
    float b = message.word.value;
    // A NaN would pass through the clamp below and spoil the pitch of every voice, so it counts as
    // no bend.
    if (!std::isfinite(b))
        b = 0.0f;
    b = std::clamp(b, -1.0f, 1.0f);
    // The message carries the upward range in data1 and the downward range in data2, both in
    // semitones. A bend of -0.5 with a downward range of 2 gives -1 semitone, and the time step is
    // multiplied by about 0.944.
    const float range = static_cast<float>(b > 0.0f ? message.data1 : message.data2);
    const float offset = std::isfinite(message.fineTranspose) ? message.fineTranspose : 0.0f;
    bend = range * b + offset;
    pitchTimeStep = std::exp2(bend / 12.0f) / rate / static_cast<float>(oversampling);
}

void OBSynth::onTempoChange()
{
    // Free-running rates do not depend on the tempo, so these are recomputed when their sync
    // switch is on. An envelope is marked when both its mode and its division are other than 0.
    if (p(kGlobalLfoSync) >= 0.5f)
        updateGlobalLfoIncrement();
    if (p(kArpeggiatorSync) >= 0.5f)
        updateStepLength();
    for (int e = 0; e < kEnvelopes; ++e)
        if (envelope[e].mode != 0 && envelope[e].division != 0)
            markEnvelope(e);
}

// ---- Derived quantities ----

double OBSynth::rateFromParameters(int speed, int wheel, int sync) const
{
    // Gives a rate in Hz for an LFO or the step clock; a wheel index of -1 means that the mod
    // wheel has no part in it. The wheel shifts the normalised speed before it is converted, so in
    // sync mode it moves through the list of divisions.
    float x = p(speed);
    if (wheel >= 0)
        x += obBi(p(wheel)) * scaledWheel;
    x = std::clamp(x, 0.0f, 1.0f);
    if (p(sync) >= 0.5f) {
        const int division = std::clamp(OBSynthTypes::kDiv.toStep(x), 0, kOBDivisionCount - 1);
        // Beats per sample times steps per beat times samples per second. At 120 beats a minute,
        // two beats a second, the division with 4 steps per beat gives 8 Hz.
        return snapshot.beatsPerSample * kOBStepsPerBeat[division] * static_cast<double>(rate);
    }
    return OBSynthTypes::kRate.toPlain(x);
}

void OBSynth::updateGlobalLfoIncrement()
{
    const double hz = rateFromParameters(kGlobalLfoSpeed, kModWheelGlobalLfoSpeed, kGlobalLfoSync);
    // The step is per rendered sample, hence the inverse factor. An unusable rate stops the LFO
    // instead of putting a NaN into its phase.
    const double step = std::isfinite(hz) && hz > 0.0 ? hz / rate * inverseOversampling : 0.0;
    // The phase runs from -1 to 1, a span of 2, so a cycle fraction is doubled. At 4.8 Hz, 48 kHz
    // and factor 2 the step is 0.00005 and the increment 0.0001. The limit of half a cycle keeps
    // the increment at 1 or less.
    globalLfo.increment = 2.0f * static_cast<float>(std::min(step, 0.5));
}

void OBSynth::updateVoiceLfoIncrements()
{
    const double hz = rateFromParameters(kVoiceLfoSpeed, kModWheelVoiceLfoSpeed, kVoiceLfoSync);
    // The voices are given Hz, not an increment; 0 stands for a rate that cannot be used.
    const float safe = std::isfinite(hz) && hz > 0.0 ? static_cast<float>(hz) : 0.0f;
    forVoices([&](Voice* v) { v->setLfoIncrement(safe); });
}

void OBSynth::updateStepLength()
{
    const double hz = rateFromParameters(kArpeggiatorSpeed, -1, kArpeggiatorSync);
    // A stream record without a beat rate (or any unusable rate) keeps the last length.
    if (std::isfinite(hz) && hz > 0.0) {
        // The length is in samples at the stream's rate, not in rendered samples: 8 Hz at 48 kHz
        // gives 6000. The lower limit of 1 keeps a step from having no length.
        const double samples = static_cast<double>(rate) / hz;
        if (std::isfinite(samples))
            stepSamples = static_cast<std::int32_t>(std::clamp(samples, 1.0, kOBMaxStepSamples));
    }
    // The arpeggiator and the sequencer run on the same clock, so both must take the new length.
    arp.samplesPerStep = stepSamples;
    sequencer.stepLength = stepSamples;
}

void OBSynth::setModWheel(float w)
{
    // The raw position is kept so that a change of the minimum or maximum can be applied without a
    // new wheel movement.
    rawWheel = w;
    const float low = p(kModWheelMin);
    const float high = p(kModWheelMax);
    // Maps the wheel onto the range between the two limits: 0.2 and 0.8 with the wheel at 0.5 give
    // 0.5. A minimum above the maximum simply turns the direction round.
    scaledWheel = low + (high - low) * w;
    globalLfo.depth = std::clamp(p(kGlobalLfoDepth) + obBi(p(kModWheelGlobalLfo)) * scaledWheel, 0.0f, 1.0f);
    // The scaled wheel also enters the LFO speeds, so the increments follow the depths here.
    updateGlobalLfoIncrement();
    const float vd = voiceLfoDepth();
    forVoices([&](Voice* v) { v->lfo.depth = vd; });
    updateVoiceLfoIncrements();
}

void OBSynth::markEnvelope(int e)
{
    forVoices([&](Voice* v) { v->envelopeDirty[e] = true; });
}

void OBSynth::killUnisonVoices()
{
    // Works on the manager that is active now, whichever it is. Voices already released are passed
    // over and keep their fade; the rest are marked released and finished before they are killed.
    VoicePool* pool = getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i) {
        Z5DaxSynthVoiceBase* v = pool->getVoice(i);
        if (v->released)
            continue;
        v->released = true;
        v->finished = true;
        v->kill();
    }
}

void OBSynth::applyVoiceBudget()
{
    const int s = stepOf(kPolyphony, p(kPolyphony));
    // Step 0 is the legato setting and counts as one voice, and kPolyStep stands for the full
    // polyphony; other steps are the voice count itself.
    const int n = s == kPolyStep ? kPolyPolyphony : std::max(s, 1);
    // A note takes unisonCount voices, so the budget counts notes: 8 voices with a unison of 3
    // allow 2. The result is held at 1, since 2 voices with a unison of 4 would otherwise allow
    // none.
    voiceBudget = std::max<std::int64_t>(1, n / std::max(unisonCount, 1));
    polyphony = static_cast<std::uint64_t>(voiceBudget);
    legato = s == 0;
    returnToHeldNote = voiceBudget == 1;
    const std::size_t active = getActiveVoiceCount();
    // Lowering the limit while notes sound lets the surplus go by a fast release, quietest first.
    // The search may find no candidate, and then the loop ends early.
    for (std::size_t surplus = active > polyphony ? active - polyphony : 0; surplus > 0; --surplus) {
        Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
        if (v == nullptr)
            break;
        v->released = true;
        v->fastRelease();
    }
}

void OBSynth::applyRouting(int index)
{
    const OBRoute* r = obRouteOf(index);
    if (r == nullptr)
        return;
    const float a = p(r->amountIndex);
    // A routing whose switch is off must write 0, or its last depth would stay in the matrix.
    float d = 0.0f;
    if (p(r->switchIndex) >= 0.5f) {
        // An amount of 0.75 becomes 0.75 when plain, 0.25 when centred, 0.5 when bipolar and 1
        // when double bipolar.
        switch (r->kind) {
        case kOBPlain:
            d = a;
            break;
        case kOBCentred:
            d = a - 0.5f;
            break;
        case kOBBipolar:
            d = obBi(a);
            break;
        default:
            d = 2.0f * obBi(a);
            break;
        }
        if (r->source == kFromCross)
            d *= p(kXModGlobalAmount);
    }
    depth[r->source][r->destination] = d;
}

void OBSynth::applyOversampling(int s)
{
    // Takes the old factor out before the new one goes in, so a bend held at this moment survives
    // the change. The multiplication must come before oversampling is overwritten.
    pitchTimeStep *= static_cast<float>(oversampling);
    // Steps 0, 1 and 2 give the factors 1, 2 and 4.
    oversampling = 1 << std::clamp(s, 0, 2);
    inverseOversampling = 1.0f / static_cast<float>(oversampling);
    pitchTimeStep *= inverseOversampling;
    updateGlobalLfoIncrement();
    // The work buffers already hold the largest factor; only the filter states start afresh.
    for (HalfBand& h : decimator)
        h = HalfBand{};
    dcState = Float4{};
    dcPrevious = Float4{};
    dcCoefficient = Vudarar::Dsp::splat(dcBlockerCoefficient(rate, oversampling));
    // Sounding voices count their envelope stages and LFO steps in rendered samples: they take
    // the new rate up at their next control refresh instead of running at the old one.
    for (int e = 0; e < kEnvelopes; ++e)
        markEnvelope(e);
    updateVoiceLfoIncrements();
}

// ---- Step sequencer ----

namespace {

// The inverse of the note list, which has 130 entries: the 128 keys and two codes above them. Key
// 60 is stored as about 0.465, and the value 1 that Clear writes is code 129.
float obNoteValue(std::int32_t code) { return static_cast<float>(std::clamp(code, 0, 129)) / 129.0f; }
// Velocity starts at 1, so 1 is stored as 0, 64 as 0.5 and 127 as 1.
float obVelocityValue(std::int32_t v) { return static_cast<float>(std::clamp(v, 1, 127) - 1) / 126.0f; }
// The legato gate is a marker with its own parameter value and is compared exactly, so a step must
// hold the constant itself. Other gates have the floor and the scale taken out again.
float obGateValue(float gate)
{
    if (gate == OBSynth::Sequencer::kLegatoGate)
        return OBSynth::Sequencer::kLegatoGateValue;
    return std::clamp((gate - OBSynth::Sequencer::kGateFloor) / OBSynth::Sequencer::kGateScale, 0.0f, 1.0f);
}

} // namespace

void OBSynth::reportRecordedStep(const Sequencer::RecordedStep& at, bool withGateAndVelocity)
{
    // Notes, velocities and enables have one row per lane and step, and the stride of 32 must
    // equal Sequencer::kSteps, which the other step methods use for the same rows. Gates are
    // shared by the lanes and are indexed by the step alone.
    const int slot = 32 * at.lane + at.step;
    const Sequencer::Step& s = sequencer.lanes[at.lane].steps[at.step];
    // A recorded note writes the full step. Tie and rest pass false and change nothing but the
    // note row.
    if (withGateAndVelocity) {
        storeAndReport(kStepGateFirst + at.step,
                       p(kStepSequencerLegato) > 0.5f ? Sequencer::kLegatoGateValue : Sequencer::kPlainGateValue);
        storeAndReport(kStepVelocityFirst + slot, obVelocityValue(s.velocity));
        storeAndReport(kStepEnableFirst + slot, 1.0f);
    }
    storeAndReport(kStepNoteFirst + slot, obNoteValue(s.note));
    reportCurrentStep();
}

void OBSynth::recordStepNote(int note, int velocity, int offset)
{
    // The sequencer stores the note first and says where it went; the report then copies that step
    // into the parameters. The clamp keeps velocity 0 out of the sequence.
    const Sequencer::RecordedStep at =
        sequencer.recordNote(note, static_cast<std::uint8_t>(std::clamp(velocity, 1, 127)), offset);
    reportRecordedStep(at, true);
}

void OBSynth::applySequencer(int index, float value, int s)
{
    const bool on = value > 0.5f;
    switch (index) {
    case kStepSequencerOn:
        // The sequencer and the arpeggiator exclude each other. Switching one on clears the other,
        // while switching off touches nothing else, so the two cannot keep calling each other.
        if (value >= 0.5f && p(kArpeggiatorOn) >= 0.5f)
            setOwnParameter(kArpeggiatorOn, 0.0f);
        sequencer.setOn(value >= 0.5f);
        return;
    case kStepSequencerPlayback:
    case kStepSequencerRecord: {
        const int other = index == kStepSequencerPlayback ? kStepSequencerRecord : kStepSequencerPlayback;
        if (on && p(other) > 0.5f)
            setOwnParameter(other, 0.0f);
        // Read before updateMode below can change it, since the end of a take is recognised by
        // comparing the old state with the new one.
        const bool wasRecording = sequencer.record != 0;
        const bool recording = p(kStepSequencerRecord) > 0.5f;
        std::int32_t length = 0;
        // When a take ends, its length becomes the playback length. The list runs from 2 to 32
        // steps, so a take of 16 is stored as 14 / 30, about 0.467.
        if (wasRecording && !recording && lengthCaptureArmed && sequencer.takeCapturedLength(&length))
            setOwnParameter(kStepSequencerPlaybackSteps,
                            static_cast<float>(std::clamp(length, 2, Sequencer::kSteps) - 2) / kOBPlaybackStepsSpan);
        sequencer.updateMode(p(kStepSequencerPlayback) > 0.5f, recording);
        if (!recording)
            reportCurrentStep();
        return;
    }
    case kStepSequencerShiftLeft:
    case kStepSequencerShiftRight: {
        // The return to 0 that idle sends arrives here too and must not shift a second time.
        if (!on)
            return;
        if (index == kStepSequencerShiftLeft)
            sequencer.shiftLeft();
        else
            sequencer.shiftRight();
        // The rotated steps have to go back to the parameters, or the next time these are applied
        // the shift would be undone.
        storeShiftedSteps();
        return;
    }
    case kStepSequencerCurrentStep:
        sequencer.setCurrentStep(std::clamp(s, 1, Sequencer::kSteps) - 1);
        return;
    case kStepSequencerPlaybackSteps:
        sequencer.playbackSteps = std::clamp(s, 2, Sequencer::kSteps);
        return;
    case kStepSequencerTie:
    case kStepSequencerRest: {
        if (!on)
            return;
        // Outside recording this points at the current step of the record lane, and the report
        // just repeats its note. While recording, the tie or rest is entered and the sequencer
        // names the step it wrote.
        Sequencer::RecordedStep at{sequencer.recordLane, std::clamp(sequencer.currentStep, 0, Sequencer::kSteps - 1)};
        if (sequencer.record != 0)
            at = index == kStepSequencerTie ? sequencer.recordTie(0) : sequencer.recordRest(0);
        reportRecordedStep(at, false);
        return;
    }
    case kStepSequencerLegato:
        // Goes through the parameter of the current step's gate, so the stored sequence and the
        // gate in use stay the same.
        setOwnParameter(kStepGateFirst + std::clamp(sequencer.currentStep, 0, Sequencer::kSteps - 1),
                        on ? Sequencer::kLegatoGateValue : Sequencer::kPlainGateValue);
        return;
    case kStepSequencerClear:
        if (!on)
            return;
        sequencer.clear(Sequencer::gateFromValue(Sequencer::kPlainGateValue), 2);
        // Writes the top note code to each step of each lane. After the gates, the last two stores
        // select the first step and the shortest playback length, which is 2.
        for (int i = kStepNoteFirst; i < kStepVelocityFirst; ++i)
            storeAndReport(i, 1.0f);
        for (int i = kStepGateFirst; i < kLaneTransposeFirst; ++i)
            storeAndReport(i, Sequencer::kPlainGateValue);
        storeAndReport(kStepSequencerCurrentStep, 0.0f);
        storeAndReport(kStepSequencerPlaybackSteps, 0.0f);
        return;
    default:
        applySequencerStep(index, value, s);
        return;
    }
}

void OBSynth::applySequencerStep(int index, float value, int s)
{
    // The rows that hold the sequence: per lane, a note, a velocity and an enable per step; the
    // shared gates; a transpose per lane.
    constexpr int kSteps = Sequencer::kSteps;
    // Within a block the rows run through the steps of one lane before the next lane begins. With
    // 32 steps, offset 37 is lane 1, step 5. The tests rely on the blocks following each other in
    // the parameter table, each ending where the next begins.
    if (index >= kStepNoteFirst && index < kStepVelocityFirst) {
        const int at = index - kStepNoteFirst;
        sequencer.lanes[at / kSteps].steps[at % kSteps].note = std::clamp(s, 0, Sequencer::kNone);
    } else if (index >= kStepVelocityFirst && index < kStepGateFirst) {
        const int at = index - kStepVelocityFirst;
        sequencer.lanes[at / kSteps].steps[at % kSteps].velocity =
            static_cast<std::uint8_t>(std::clamp(s, 1, kOBMaxVelocity));
    } else if (index >= kStepGateFirst && index < kLaneTransposeFirst) {
        sequencer.stepGates[index - kStepGateFirst] = Sequencer::gateFromValue(value);
    } else if (index >= kLaneTransposeFirst && index < kVelocityOsc1Pitch) {
        sequencer.lanes[index - kLaneTransposeFirst].transpose =
            std::clamp(s, -kOBMaxLaneTranspose, kOBMaxLaneTranspose);
    } else if (index >= kStepEnableFirst && index < kStepSequencerTie) {
        const int at = index - kStepEnableFirst;
        sequencer.lanes[at / kSteps].steps[at % kSteps].enabled = value > 0.5f ? 1 : 0;
    }
}

void OBSynth::storeShiftedSteps()
{
    // The parameters hold the sequence: they follow the rotated steps.
    const int count = std::clamp(sequencer.playbackSteps, 1, Sequencer::kSteps);
    // Only the steps inside the playback length are written back.
    for (int step = 0; step < count; ++step) {
        for (int lane = 0; lane < Sequencer::kTracks; ++lane) {
            const Sequencer::Step& st = sequencer.lanes[lane].steps[step];
            storeAndReport(kStepNoteFirst + Sequencer::kSteps * lane + step, obNoteValue(st.note));
            storeAndReport(kStepVelocityFirst + Sequencer::kSteps * lane + step, obVelocityValue(st.velocity));
        }
        storeAndReport(kStepGateFirst + step, obGateValue(sequencer.stepGates[step]));
    }
}

// ---- Parameters ----

void OBSynth::switchDescriptors(int index, float value)
{
    // A mode switch changes what a partner value means, for example from Hz to a beat division.
    // The partner's descriptor is exchanged here, and stepOf and plainOf find the new one from
    // then on.
    switch (index) {
    case kGlideTimeMode:
        SwitchedDescriptor::select(switched, this, observer.get(), kGlideTime, value >= 0.5f);
        break;
    case kGlobalLfoSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kGlobalLfoSpeed, value >= 0.5f);
        break;
    case kVoiceLfoSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kVoiceLfoSpeed, value >= 0.5f);
        break;
    case kArpeggiatorSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kArpeggiatorSpeed, value > 0.5f);
        break;
    default:
        break;
    }
}

void OBSynth::applyParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    const int s = stepOf(index, value);
    // Routings come first because their rows lie scattered among those of the sections.
    // applyRouting reads both of its values itself, so the value passed in is not needed.
    if (obRouteOf(index) != nullptr) {
        applyRouting(index);
        return;
    }
    // The sequencer's rows form two separate ranges; the second one includes the clear button at
    // its end.
    if ((index >= kStepSequencerOn && index < kVelocityOsc1Pitch) ||
        (index >= kStepEnableFirst && index <= kStepSequencerClear)) {
        applySequencer(index, value, s);
        return;
    }
    // Each section answers whether the row is one of its own; the sections' rows do not overlap.
    if (applyCalibrationParameter(index, value) || applyVoicingParameter(index, value, s) ||
        applyOscillatorParameter(index, value) || applyEnvelopeParameter(index, value, s) ||
        applyGlobalLfoParameter(index, value, s) || applyVoiceLfoParameter(index, value, s) ||
        applyKeyModulationParameter(index, value) || applyControllerParameter(index, value, s))
        return;
    // Takes what no section claimed and ignores the rows it does not know.
    applyArpeggiatorParameter(index, value, s);
}

// Each spread starts from obCal and is scaled to its own unit. A pitch knob at 0 gives 1 / 192,
// and a cutoff knob at 0.5 gives 0.7525 * 0.03, about 0.023. The voices are not told here; the
// results are left in members.
bool OBSynth::applyCalibrationParameter(int index, float value)
{
    switch (index) {
    case kPitchCalibration:
        pitchCal = obCal(value) / kOBPitchCalibrationDivisor;
        return true;
    case kPanCalibration:
        panCal = obCal(value) * kOBSpreadCalibrationScale;
        return true;
    case kPhaseCalibration:
        phaseCal = obCal(value) * kOBSpreadCalibrationScale * kOBPhaseCalibrationShare;
        return true;
    case kPulseWidthCalibration:
        pwCal = obCal(value) * kOBPulseWidthCalibrationScale;
        return true;
    case kCutoffCalibration:
        cutoffCal = obCal(value) * kOBDriftCalibrationScale;
        return true;
    case kGlideCalibration:
        glideCal = obCal(value) * kOBDriftCalibrationScale;
        return true;
    case kEnvCalibration:
        envCal = obCal(value) * kOBDriftCalibrationScale;
        return true;
    case kLfoCalibration:
        lfoCal = obCal(value) * kOBDriftCalibrationScale;
        return true;
    case kPitchStability:
        // Runs the opposite way to its name's sense of size: the knob at 0 gives the largest
        // instability, 0.02, and at 1 the smallest, 0.001.
        pitchStability = (1.0f - value * value) * kOBStabilitySpan + kOBStabilityFloor;
        return true;
    default:
        return false;
    }
}

bool OBSynth::applyVoicingParameter(int index, float value, int s)
{
    switch (index) {
    case kPolyphony:
        applyVoiceBudget();
        return true;
    case kGlideMode:
        glideMode = std::clamp(s, 0, 3);
        return true;
    case kGlideTime:
        // Squared for finer control of short glides: 0 gives 0.01, 0.5 gives 0.2575 and 1 gives 1.
        glideTime = kOBGlideTimeSpan * value * value + kOBGlideTimeFloor;
        return true;
    case kGlideThreshold:
        // Converted from milliseconds to samples at the stream's rate, so 100 ms at 48 kHz is
        // 4800. prepare applies the parameter again when the rate changes.
        glideThreshold = static_cast<std::int64_t>(OBSynthTypes::kMs500.toPlain(value) * rate * kOBSecondsPerMs);
        return true;
    case kGlideTimeMode:
        switchDescriptors(index, value);
        fixedTimeGlide = value >= 0.5f;
        return true;
    case kOutputVolume:
        // The knob is squared, so the middle gives 12, a quarter of the full 48.
        outputVolume = kOBOutputVolumeScale * value * value;
        return true;
    case kPanSpread:
        forVoices([&](Voice* v) {
            // The voice's place in the spread, scaled by the knob, is mapped onto 0..1 with 0.5 as
            // the centre. A position of -1 at half spread gives 0.25.
            v->panTarget = (v->spreadPosition * value + 1.0f) * kOBBipolarToUnipolar;
            // A voice whose pan movement is over jumps to the new target. One still moving gets a
            // new slope over the samples it has left, so it arrives at the planned time; the test
            // also keeps the division away from 0.
            if (v->panRemaining <= 0) {
                v->panCurrent = v->panTarget;
                v->panIncrement = 0.0f;
            } else {
                v->panIncrement = (v->panTarget - v->panCurrent) / static_cast<float>(v->panRemaining);
            }
        });
        return true;
    case kPanSpreadTime:
        // Counted in rendered samples, which is why the oversampling factor is included.
        panSpreadTime = static_cast<std::int64_t>(OBSynthTypes::kSq5s.toPlain(value) * rate *
                                                  static_cast<float>(oversampling));
        return true;
    case kUnisonVoices:
        unisonCount = std::clamp(s, 1, kMaxUnison);
        if (unison != nullptr)
            unison->setUnisonCount(static_cast<std::uint64_t>(unisonCount));
        // Uses the normalised knob value, not the voice count: the gain falls from 1 at the bottom
        // to 0.5 at the top.
        unisonGain = 1.0f / (value + 1.0f);
        // Must follow the new unisonCount, because the number of notes allowed is the voice count
        // divided by it.
        applyVoiceBudget();
        return true;
    case kUnisonDetuneAmount:
    case kModWheelUnisonDetune: {
        const float amount = p(kUnisonDetuneAmount);
        unisonDetune = kOBUnisonDetuneSpan * amount * amount + kOBUnisonDetuneFloor;
        // With the switch on, the wheel's share is a full 1. Otherwise it is the squared knob part
        // without the floor, so it is 0 when the detune knob is at 0.
        wheelDetune = p(kModWheelUnisonDetune) >= 0.5f ? 1.0f : unisonDetune - kOBUnisonDetuneFloor;
        return true;
    }
    case kNotePriority:
        heldNotes.setMode(std::clamp(s, 0, 3));
        return true;
    case kOversampling:
        applyOversampling(s);
        return true;
    default:
        return false;
    }
}

bool OBSynth::applyOscillatorParameter(int index, float value)
{
    switch (index) {
    case kOsc1Frequency:
    case kOsc2Frequency:
        // Semitones become a frequency ratio: 12 gives 2 and -12 gives 0.5.
        oscRatio[index == kOsc1Frequency ? 0 : 1] = std::exp2(table[index].type->toPlain(value) / kOBSemitonesPerOctave);
        return true;
    case kOsc2Detune:
        // Cents are turned into semitones first; 50 cents give a ratio of about 1.029.
        detuneRatio = std::exp2(table[index].type->toPlain(value) * kOBSemitonesPerCent / kOBSemitonesPerOctave);
        return true;
    case kOsc1Shape:
    case kOsc2Shape:
        shape[index == kOsc1Shape ? 0 : 1] = value;
        return true;
    case kOsc1PW:
    case kOsc2PW:
        pulseWidth[index == kOsc1PW ? 0 : 1] = value;
        return true;
    case kOsc2LFO:
        osc2LowFactor = value >= 0.5f ? kOsc2LowFactor : 1.0f;
        return true;
    case kOsc1Mix:
    case kOsc2Mix:
    case kSubMix:
    case kNoiseMix:
        // The mixer slots are fixed as oscillator 1, oscillator 2, sub and noise.
        mixer[index == kOsc1Mix ? 0 : index == kOsc2Mix ? 1 : index == kSubMix ? 2 : 3] = value;
        return true;
    case kSubPhase:
        subPhase = obBi(value);
        return true;
    // The filter's own knobs; its modulation depths are set with the modulators.
    case kFltCutoff:
    case kFltRez:
    case kFltBandPassXfade:
    case kFltPoleXfade:
        filterBase[index == kFltCutoff ? 0 : index == kFltRez ? 1 : index == kFltBandPassXfade ? 2 : 3] = value;
        return true;
    default:
        return false;
    }
}

bool OBSynth::applyEnvelopeParameter(int index, float value, int s)
{
    // Depends on the order of the parameter indices: rows up to kEnv1Release belong to envelope 0,
    // rows up to kFltEnvAmount to envelope 1 and later ones to envelope 2. A new envelope row has
    // to be placed accordingly.
    const auto envelopeOf = [](int i) { return i <= kEnv1Release ? 0 : (i <= kFltEnvAmount ? 1 : 2); };
    switch (index) {
    case kEnv1Model:
    case kFltEnvModel:
    case kEnv3Model:
        // The model returns here without marking the envelopes; the other cases break out to
        // markEnvelope below.
        envelope[envelopeOf(index)].model = static_cast<std::uint32_t>(std::clamp(s, 0, 1));
        return true;
    case kEnv1Mode:
    case kFltEnvMode:
    case kEnv3Mode:
        envelope[envelopeOf(index)].mode = static_cast<std::uint32_t>(std::clamp(s, 0, 2));
        break;
    case kEnv1TempoSync:
    case kFltEnvTempoSync:
    case kEnv3TempoSync:
        envelope[envelopeOf(index)].division = std::clamp(s, 0, kOBDivisionCount - 1);
        break;
    case kFltDelay:
    case kEnv3Delay:
        envelope[envelopeOf(index)].delay = table[index].type->toPlain(value);
        break;
    case kEnv1Attack:
    case kFltAttack:
    case kEnv3Attack:
        envelope[envelopeOf(index)].attack = table[index].type->toPlain(value);
        break;
    case kEnv1Decay:
    case kFltDecay:
    case kEnv3Decay:
        envelope[envelopeOf(index)].decay = table[index].type->toPlain(value);
        break;
    case kEnv1Release:
    case kFltRelease:
    case kEnv3Release:
        envelope[envelopeOf(index)].release = table[index].type->toPlain(value);
        break;
    case kEnv1Sustain:
    case kFltSustain:
    case kEnv3Sustain:
        envelope[envelopeOf(index)].sustain = value;
        break;
    default:
        return false;
    }
    // The playing voices take the changed stage on their next control tick.
    markEnvelope(envelopeOf(index));
    return true;
}

bool OBSynth::applyGlobalLfoParameter(int index, float value, int s)
{
    switch (index) {
    case kGlobalLfoShape:
        // A repeated value for the present shape does not call setShape again.
        if (static_cast<std::uint32_t>(s) != globalLfo.shape)
            globalLfo.setShape(static_cast<std::uint32_t>(std::clamp(s, 0, 7)));
        return true;
    case kGlobalLfoSpeed:
    case kModWheelGlobalLfoSpeed:
        updateGlobalLfoIncrement();
        return true;
    case kGlobalLfoSync:
        switchDescriptors(index, value);
        updateGlobalLfoIncrement();
        return true;
    case kGlobalLfoDirection:
        globalLfo.setDirection(s);
        return true;
    case kGlobalLfoDepth:
    case kModWheelGlobalLfo:
        // The same formula as in setModWheel; the two have to stay alike, or the depth would jump
        // with the next wheel movement.
        globalLfo.depth = std::clamp(p(kGlobalLfoDepth) + obBi(p(kModWheelGlobalLfo)) * scaledWheel, 0.0f, 1.0f);
        return true;
    case kGlobalLfoSteps:
        globalLfo.stepCount = static_cast<float>(s);
        return true;
    default:
        break;
    }
    // The step LFO's levels: a step of the list (centred) becomes a level around one half.
    if (index >= kGlobalLfoStepFirst && index < kVoiceLfoSteps) {
        // A list step of -24 gives 0, 0 gives 0.5 and 24 gives 1.
        globalLfo.steps[index - kGlobalLfoStepFirst] = static_cast<float>(s) / kOBLfoStepLevels + kOBLfoStepCentre;
        return true;
    }
    return false;
}

bool OBSynth::applyVoiceLfoParameter(int index, float value, int s)
{
    switch (index) {
    case kVoiceLfoShape:
        forVoices([&](Voice* v) {
            // Compared voice by voice, since each has an LFO of its own.
            if (static_cast<std::uint32_t>(s) != v->lfo.shape)
                v->lfo.setShape(static_cast<std::uint32_t>(std::clamp(s, 0, 7)));
        });
        return true;
    case kVoiceLfoSpeed:
    case kModWheelVoiceLfoSpeed:
        updateVoiceLfoIncrements();
        return true;
    case kVoiceLfoSync:
        switchDescriptors(index, value);
        updateVoiceLfoIncrements();
        return true;
    case kVoiceLfoOneShot:
        forVoices([&](Voice* v) {
            v->lfo.oneShot = value >= 0.5f ? 1 : 0;
            // Leaving one-shot mode clears the finished mark, so that an LFO that had stopped is
            // not left marked as finished.
            if (v->lfo.oneShot == 0)
                v->lfo.oneShotFinished = 0;
        });
        return true;
    case kVoiceLfoDirection:
        forVoices([&](Voice* v) { v->lfo.setDirection(s); });
        return true;
    case kVoiceLfoDepth:
    case kModWheelVoiceLfo: {
        const float d = voiceLfoDepth();
        forVoices([&](Voice* v) { v->lfo.depth = d; });
        return true;
    }
    case kVoiceLfoSteps:
        forVoices([&](Voice* v) { v->lfo.stepCount = static_cast<float>(s); });
        return true;
    default:
        break;
    }
    if (index >= kVoiceLfoStepFirst && index < kSyncToDaw) {
        // The same mapping as for the global LFO's steps, worked out once and copied to the active
        // voices.
        const float v = static_cast<float>(s) / kOBLfoStepLevels + kOBLfoStepCentre;
        forVoices([&](Voice* voice) { voice->lfo.steps[index - kVoiceLfoStepFirst] = v; });
        return true;
    }
    return false;
}

bool OBSynth::applyKeyModulationParameter(int index, float value)
{
    switch (index) {
    case kVelocityLevelFirst:
    case kVelocityLevelFirst + 1:
    case kVelocityLevelFirst + 2:
    case kVelocityLevelFirst + 3:
    case kKeyTrackLevelFirst:
    case kKeyTrackLevelFirst + 1:
    case kKeyTrackLevelFirst + 2:
    case kKeyTrackLevelFirst + 3:
        // These rows have no member here; the active voices work their factors out anew.
        forVoices([](Voice* v) { v->computeLevelFactors(); });
        return true;
    case kVelocityCutoff:
    case kVelocityResonance:
    case kKeyTrackResonance:
        forVoices([](Voice* v) { v->computeFilterFactors(); });
        return true;
    case kKeyTrackCutoff:
        keyTrackCutoff = obBi(value);
        return true;
    case kKeyTrackVoicePan:
        forVoices([](Voice* v) { v->computeKeyPan(); });
        return true;
    default:
        break;
    }
    // Velocity and key tracking of the envelopes' times, three stages of each envelope.
    if (index >= kVelocityEnvTimeFirst && index < kKeyTrackLevelFirst) {
        const int k = index - kVelocityEnvTimeFirst;
        // Three rows belong to each envelope, so offset 4 is envelope 1, stage 1. Multiplying by
        // the absolute value squares the amount but keeps its sign: a knob at 0.25 is -0.5 in
        // bipolar terms and gives -1.25.
        velocityEnvTime[k / 3][k % 3] = kOBEnvTimeModulationScale * obBi(value) * std::fabs(obBi(value));
        return true;
    }
    if (index >= kKeyTrackEnvTimeFirst && index < kKeyTrackVoicePan) {
        const int k = index - kKeyTrackEnvTimeFirst;
        keyEnvTime[k / 3][k % 3] = kOBEnvTimeModulationScale * obBi(value) * std::fabs(obBi(value));
        return true;
    }
    return false;
}

bool OBSynth::applyControllerParameter(int index, float value, int s)
{
    // The wheel, aftertouch, bend and the cross-modulation's global amount.
    constexpr int kFilterTargets[4] = {kToCutoff, kToResonance, kToFilterMode, kToBandPass};
    switch (index) {
    case kModWheelParameter:
        setModWheel(value);
        return true;
    case kModWheelMin:
    case kModWheelMax:
        // Runs the stored wheel position through the new limits.
        setModWheel(rawWheel);
        return true;
    case kModWheelCutoff:
    case kModWheelResonance:
    case kModWheelFilterMode:
    case kModWheelBandPass:
        // The offset picks the destination, so the four wheel rows must stay consecutive and in
        // the order of kFilterTargets. The aftertouch rows follow the same rule.
        depth[kFromWheel][kFilterTargets[index - kModWheelCutoff]] = obBi(value);
        return true;
    case kModWheelOsc1PW:
    case kModWheelOsc2PW:
        depth[kFromWheel][index == kModWheelOsc1PW ? kToOsc1PW : kToOsc2PW] = obBi(value);
        return true;
    case kAftertouchCutoff:
    case kAftertouchResonance:
    case kAftertouchFilterMode:
    case kAftertouchBandPass:
        depth[kFromPressure][kFilterTargets[index - kAftertouchCutoff]] = obBi(value);
        return true;
    case kXModGlobalAmount:
        // The depths from this source already contain the old global amount, so they are built
        // again from their own knobs.
        for (int i : kOBCrossReapply)
            applyRouting(i);
        return true;
    case kPitchBendUpRange:
    case kPitchBendDownRange:
        // The bend range is handed to the patch, if there is one, as a share of 24 semitones: 12
        // becomes 0.5.
        if (patch != nullptr)
            patch->setParameter(index == kPitchBendUpRange ? Z5Patch::kBendRangeUp : Z5Patch::kBendRangeDown,
                                static_cast<float>(s) / kOBBendRangeScale);
        return true;
    case kPitchBendOscMode:
        bendMode = std::clamp(s, 0, 2);
        return true;
    default:
        return false;
    }
}

void OBSynth::applyArpeggiatorParameter(int index, float value, int s)
{
    switch (index) {
    case kSyncToDaw:
        arp.syncToTransport = value >= 0.5f;
        sequencer.setSyncToHost(value >= 0.5f);
        break;
    case kArpeggiatorOn: {
        const bool on = value >= 0.5f;
        if (on && p(kStepSequencerOn) >= 0.5f)
            setOwnParameter(kStepSequencerOn, 0.0f);
        // A repeated on value does not restart a running pattern; only the change from off to on
        // does.
        if (on && !arp.enabled)
            arp.restart();
        arp.enabled = on;
        if (on) {
            // Notes held from normal play are forgotten and their voices ended, so they do not
            // sound on beside the arpeggio.
            heldNotes.clear();
            killUnisonVoices();
        }
        break;
    }
    case kArpeggiatorSync:
        switchDescriptors(index, value);
        updateStepLength();
        break;
    case kArpeggiatorSpeed:
        updateStepLength();
        break;
    case kArpeggiatorRange:
        arp.octaves = std::clamp(s, 1, 3);
        break;
    case kArpeggiatorHold: {
        arp.setHold(value > 0.5f);
        sustainOn = value > 0.5f;
        // Read after sustainOn has been set, so the active voices receive the state that includes
        // the new hold.
        const bool sustain = isSustainOn();
        VoicePool* pool = getActiveManager();
        for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
            pool->getVoice(i)->setSustain(sustain);
        break;
    }
    case kArpeggiatorGate:
        // Between 0.01 and 0.99 of a step, so a note always has some length and ends before its
        // step does.
        arp.gate = kOBArpGateSpan * value + kOBArpGateFloor;
        break;
    case kArpeggiatorPlayMode:
        arp.mode = std::clamp(s, 0, Midi::Arp::kModes - 1);
        break;
    case kArpeggiatorPattern:
        arp.pattern = std::clamp(s, 0, Midi::Arp::kPatterns - 1);
        break;
    case kArpeggiatorStride:
        // List steps 0 to 2 mean strides of 1 to 3, which avoids a stride of 0 that would never
        // advance.
        arp.stride = std::clamp(s, 0, 2) + 1;
        break;
    case kArpeggiatorStrideReset:
        arp.strideReset = value > 0.5f;
        break;
    case kArpeggiatorSwing:
        // At most half a step, and given to both players so that they swing alike.
        arp.swing = kOBSwingScale * value;
        sequencer.swing = kOBSwingScale * value;
        break;
    default:
        break;
    }
}

} // namespace Ysk::Z5M
