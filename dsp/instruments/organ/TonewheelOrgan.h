#pragma once
// A tonewheel organ of the patch host: twelve recorded wheel waveforms (one per pitch class,
// eight partials an octave apart, interleaved as 16-bit frames) from a content table, rendered
// at the table's own rate into a ring and resampled to the output rate, mixed with per-partial
// integer gains that the held keys and the nine drawbars set, plus a leakage level on every
// partial. setData, getData and prepare on the owner's thread; process and handleMidi on the
// audio thread, without allocation. A loaded table reaches the audio thread through an atomic
// hand-over and leaves it through the content cache's release queue.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/notes/HeldNotes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Ysk::Z5M {

class Z5ContentItem;
class content;

class TonewheelOrgan : public vqDSP {
public:
    static constexpr int kDrawbars = 9;
    static constexpr int kLeakageIndex = 9;
    static constexpr int kKeyClickIndex = 10;
    static constexpr int kContentIndex = 11;
    static constexpr int kNumVisible = 11;
    static constexpr int kNumParameters = 12;
    static constexpr int kPitchClasses = 12;
    static constexpr int kPartials = 8;
    // Partial j of pitch class k sounds the note 12 × (j + this) + k.
    static constexpr int kLowestWheelOctave = 2;
    static constexpr int kDrawbarSteps = 8;
    static constexpr int kMaxLeakage = 50;
    static constexpr float kLeakageRounding = 0.95f;
    static constexpr float kKeyClickScale = 4.0f / 2147483648.0f;
    static constexpr double kWheelScale = 1e-9;
    static constexpr float kTableReferenceRate = 44100.0f;
    static constexpr float kFullDownBendRate = 0.01f;
    // The ring holds this many table samples (plus a guard); blocks render in pieces that fit.
    static constexpr int kRingFrames = 2048;
    static constexpr int kRingGuard = 8;
    // The resampling ratio is held to this (a table far faster than the output is refused).
    static constexpr float kMaxRatio = 16.0f;
    // Table words: the log rate, then the twelve offsets and twelve lengths in 16-bit values.
    static constexpr int kLogRateWord = 1;
    static constexpr int kOffsetWord = 4;
    static constexpr int kLengthWord = 16;
    static constexpr int kHeaderWords = 28;
    static constexpr int kMaxKeyGain = 1 << 20;

    // The twelve waveforms of a checked table.
    struct WheelTable {
        const std::int16_t* values = nullptr;
        std::uint32_t offsets[kPitchClasses] = {};
        std::uint32_t lengths[kPitchClasses] = {};
        float logRate = 0.0f;
    };
    // True when the bytes hold a usable table: every waveform inside the data, its length a
    // positive multiple of 8 values, and a finite rate the resampler can follow.
    static bool readWheelTable(const void* data, std::uint32_t size, WheelTable& table);

    TonewheelOrgan(vqDSP_Parent* parent, vqStreamInfo* info);
    ~TonewheelOrgan() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;

    int getDrawbarLevel(int d) const { return drawbarLevels[d]; }
    int getLeakage() const { return leakage; }
    int getWheelGain(int pitchClass, int partial) const { return wheelGains[pitchClass][partial]; }
    float getBendFactor() const { return bendFactor; }
    float getTableRate() const { return tableRate; }
    bool hasTable() const { return table.values != nullptr; }
    const HeldNotes& getHeldKeys() const { return heldKeys; }
    int getRingSize() const { return ringSize; }
    float getKeyClickLevel() const { return keyClickLevel; }

private:
    void updateWheelGains();
    void clearKeys();
    void takePendingContent();
    // Adds m table samples into the ring from the write position; true when any wheel sounded.
    bool renderWheels(int from, int m);
    void renderPiece(float* left, float* right, std::int64_t n, float ratio, bool& sounded);

    HeldNotes heldKeys;
    int drawbarLevels[kDrawbars] = {};
    int wheelGains[kPitchClasses][kPartials] = {};
    std::uint32_t wheelPositions[kPitchClasses] = {};
    int leakage = 0;
    float keyClickLevel = 0.0f;
    std::unique_ptr<float[]> ring;
    int ringSize = 0;
    int writePosition = 0;
    int readPosition = 0;
    float fraction = 0.0f;
    float previous = 0.0f;
    WheelTable table;
    float tableRate = 1.0f;
    float bendFactor = 1.0f;
    float sampleRate = 44100.0f;

    // Content: the owner's name and cache; the audio thread's item in use; the hand-over.
    content* cache = nullptr;
    std::string contentName;
    Z5ContentItem* current = nullptr;
    // An item the release queue refused, handed on at a later block.
    Z5ContentItem* retiring = nullptr;
    std::atomic<Z5ContentItem*> pending{nullptr};
};

} // namespace Ysk::Z5M
