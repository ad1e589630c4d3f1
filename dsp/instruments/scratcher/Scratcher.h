#pragma once
// A turntable scratch of the patch host: a note picks one of 128 gestures, and one playback moves
// a read position back and forth through a loaded sample along the gesture's platter motion, in
// tempo time, while the gesture's crossfader curve gates the sound; the speed of the motion sets
// the cutoff of a two-pole low-pass, so slow movements sound dull. Gestures are text data blocks,
// three built in. setData, getData and idle on the owner's thread (they allocate); process and
// handleMidi on the audio thread, without allocation. A new sample or gesture reaches the audio
// thread through atomic hand-overs; a replaced sample goes to the content cache's release queue
// once the playback no longer reads it, a replaced gesture is freed by the owner's thread once
// the audio thread no longer holds it.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/vqDSP.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Ysk::Z5M {

class Sample;
class Z5ContentItem;
class content;

class Scratcher : public vqDSP {
public:
    enum Parameter { kLevel = 0, kStart, kSpeed, kPitch, kVelocityPitch, kContent };
    static constexpr int kNumVisible = 5;
    static constexpr int kGestures = 128;
    // Per gesture g: its motion text at kFirstGestureId + 3g, fader text + 1, name + 2.
    static constexpr int kFirstGestureId = 6;
    static constexpr int kIdsPerGesture = 3;
    static constexpr int kNumParameters = kFirstGestureId + kIdsPerGesture * kGestures; // 390
    // getData: the gesture table, kGestures × (motion, fader) block pointers.
    static constexpr std::uint32_t kGestureTableId = 391;
    // setData: an InstallRecord; the instrument owns the block from then on.
    static constexpr std::uint32_t kInstallGestureId = 392;

    static constexpr float kLevelScale = 4.0f;            // gain = 4 × "Level"²
    static constexpr float kSpeedOctaves = 3.0f;          // "Speed" factor 2^(3(v − ½))
    static constexpr float kPitchOctaves = 4.0f;          // "Pitch" factor 2^(4(v − ½)), ±24 semitones
    static constexpr float kVelocityCentre = 64.0f;
    static constexpr float kVelocityPitchOctaves = 2.0f;  // "Velocity To Pitch" at 100 %: ln 4 / 64 a step
    static constexpr float kBendSemitones = 12.0f;
    static constexpr float kMaxSemitones = 96.0f;          // a note's transposition is held to ±this
    static constexpr float kNoteGainScale = 0.5f;
    static constexpr float kSmoothingHz = 100.0f;          // gain and DC-blocker coefficients: 100 / rate
    static constexpr float kSilentGain = 0.000001f;
    static constexpr float kFilterOffset = Ysk::Z5M::Denormals::kAntiDenormalOffset; // keeps the low-pass out of denormals
    // Note-on tries to take a gesture the owner keeps replacing this often, then gives up.
    static constexpr int kTakeAttempts = 8;

    // The kInstallGestureId record: which gesture (0..127), which of its blocks (0 motion,
    // 1 fader), and a block from ScratchGesture::allocate.
    struct InstallRecord {
        std::int32_t gesture;
        std::int32_t which;
        float* block;
    };

    Scratcher(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Scratcher() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void idle() override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;

    // Audio-thread state, for tests.
    double getPosition() const { return position; }
    float getTime() const { return time; }
    float getRate() const { return rate; }
    float getPitchRatio() const { return pitchRatio; }
    float getSpeedStep() const { return speedStep; }
    float getBendFactor() const { return bendFactor; }
    float getNoteGain() const { return noteGain; }
    float getCurrentGain() const { return currentGain; }
    float getFilterCoefficient() const { return filterCoefficient; }
    double getBeatsPerSecond() const { return beatsPerSecond; }
    bool hasContent() const { return currentItem != nullptr; }
    bool isPlaying() const { return playingItem != nullptr; }
    // Owner's thread: replaced gesture blocks not yet freed.
    std::size_t retiredGestureCount() const { return retired.size(); }

private:
    // A sample the playback can read: 16-bit or float values, frames inside the data.
    struct SampleView {
        const void* data = nullptr;
        std::int32_t frames = 0;
        std::int32_t stride = 1;  // values per frame; channel 0 (and 1 for stereo) is read
        bool stereo = false;
        bool floats = false;
        float rate = 0.0f;
    };
    static bool viewOf(const Z5ContentItem* item, SampleView& view);

    bool setContent(const void* data, std::int64_t size);
    bool installGesture(int gesture, int which, float* block);
    void retire(const float* block);
    void freeRetired();
    // The replaced sample to the content cache's release queue once the playback no longer reads it.
    void queueRetiring();
    void takePendingContent();
    void startNote(int note, int velocity, float semitones, float gain);
    void stopNote(int note);
    // The next frame's motion delta and fader level at `time`.
    void lookUp(float& delta, float& fader);
    void readFrame(double at, float& left, float& right) const;
    void readTempo();
    void applySampleRate();

    // Parameter terms.
    float inverseSampleRate = 1.0f / 44100.0f;
    float sampleRate = 44100.0f;
    float levelGain = 1.0f;
    float start = 0.0f;
    float speedStep = 0.0f;
    float pitchRatio = 1.0f;
    float velocityPitchSlope = 0.0f;

    // Playback, audio thread.
    float time = 0.0f;   // beats since the gesture started
    float rate = 0.0f;   // frames a second at the platter's normal speed
    float bendFactor = 1.0f;
    float noteGain = 0.0f;
    float currentGain = 0.0f;
    float gainCoefficient = 0.0f;
    double beatsPerSecond = 2.0;
    double secondsPerBeat = 0.5;
    double position = 0.0; // sample frames
    float lowPass[2][2] = {};
    float filterCoefficient = 0.0f;
    float dcCoefficient = 0.0f;
    float dcState[2] = {};
    float lastMotion = 0.0f;
    int playingNote = -1;
    const float* motion = nullptr;
    const float* fader = nullptr;
    int motionRow = 0;
    int faderRow = 0;

    // Gestures: published blocks, the blocks the audio thread holds, and the owner's retired list.
    std::atomic<const float*> motions[kGestures] = {};
    std::atomic<const float*> faders[kGestures] = {};
    std::atomic<const float*> motionHeld{nullptr};
    std::atomic<const float*> faderHeld{nullptr};
    std::vector<const float*> retired;
    std::string names[kGestures];
    std::string text;
    const float* tableCopy[kGestures][2] = {};

    // Content: the owner's name and cache; the audio thread's sample for the next note, the one
    // the playback reads and one replaced that it may still read; the hand-over.
    content* cache = nullptr;
    std::string contentName;
    Z5ContentItem* currentItem = nullptr;
    SampleView currentView;
    Z5ContentItem* playingItem = nullptr;
    SampleView playingView;
    Z5ContentItem* retiring = nullptr;
    std::atomic<Z5ContentItem*> pending{nullptr};
};

} // namespace Ysk::Z5M
