#pragma once
// The arpeggiator: turns the keys that are held into a timed stream of single notes handed to a
// MidiProcessorHandler at sample offsets of the block. The owner passes it every key, writes its
// settings directly and calls process once per block (while enabled) before rendering the block.
// It tracks the held keys even while disabled. Audio thread only; nothing here allocates (the
// held list is reserved once and never grows past that).

#include "dsp/instruments/base/template/MidiProcessorHandler.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M::Midi {

class Arp {
public:
    static constexpr int kMaxHeld = 64;
    static constexpr int kModes = 8;
    static constexpr int kPatterns = 10;
    static constexpr int kMaxPatternLength = 4;
    static constexpr int kHighestNote = 127;
    static constexpr std::int32_t kDefaultSamplesPerStep = 2000;
    static constexpr float kDefaultGate = 0.5f;
    enum Mode : std::int32_t {
        kAsPlayed = 0,
        kUp = 1,
        kDown = 2,
        kUpDown = 3,
        kUpDownRepeat = 4,
        kDownUp = 5,
        kDownUpRepeat = 6,
        kRandom = 7
    };
    static const char* const kModeNames[kModes];

    struct Held {
        std::int32_t note = 0;
        std::uint8_t velocity = 0;
        bool latched = false;
        std::int64_t pressTime = 0;
    };
    struct Position {
        std::int32_t index = 0;
        bool ascending = true;
        std::int32_t octave = 0;
    };
    struct Pattern {
        int length;
        float values[kMaxPatternLength];
    };

    Arp();
    virtual ~Arp() = default;

    void noteOn(std::int32_t note, std::uint8_t velocity, std::int32_t offset);
    void noteOff(std::int32_t note);
    void setHold(bool on);
    // Drops entries pressed more than window samples ago (only latched ones when latchedOnly).
    void pruneLatched(std::int64_t window, bool latchedOnly);
    void process(std::int64_t length);
    void restart();
    // Empties everything without sending (all notes off).
    void reset();
    // Ends the sounding note at once (the owner switched the arpeggiator off).
    void stopSounding(std::int32_t offset);

    // Samples per step for a rate: the synced rate when it is usable, else the free one; at
    // least one sample, whatever the rates hold.
    static std::int32_t stepLength(double sampleRate, double syncedHz, bool synced, double freeHz);
    static const Pattern& getPattern(int index);

    const std::vector<Held>& getHeld() const { return held; }
    bool isSounding() const { return currentNote != -1; }
    bool isHolding() const { return hold; }
    std::int32_t getCurrentNote() const { return currentNote; }
    std::int64_t getClock() const { return clock; }
    const Position& getPosition() const { return position; }
    std::int32_t getLowestIndex() const { return lowestIndex; }
    std::int32_t getHighestIndex() const { return highestIndex; }

    // Written by the owner.
    bool enabled = false;
    bool syncToTransport = false;
    std::int32_t samplesPerStep = kDefaultSamplesPerStep;
    float gate = kDefaultGate;
    float swing = 0.0f;
    std::int32_t octaves = 1;
    MidiProcessorHandler* output = nullptr;
    std::int32_t mode = kUp;
    std::int32_t pattern = 0;
    std::int32_t stride = 1;
    bool strideReset = false;
    std::int64_t repressWindow = 0;

private:
    std::int64_t duration() const;
    void playStep(std::int64_t offset);
    void nextStep();
    void advance();
    bool isCycleEnd(const Position& p) const;
    void recomputeExtremes();
    void endRunIfEmpty();
    void sendNoteOff(std::int64_t offset);
    std::int32_t nextHigher(std::int32_t note) const;
    std::int32_t nextLower(std::int32_t note) const;
    std::int32_t randomIndex() const;
    std::int32_t octaveCount() const { return octaves < 1 ? 1 : octaves; }

    std::vector<Held> held;
    bool hold = false;
    std::int32_t currentNote = -1;
    std::int32_t sentNote = -1; // the number the sounding note went out as
    std::int64_t lastEventOffset = 0;
    std::int32_t lowestIndex = -1;
    std::int32_t highestIndex = -1;
    std::int64_t stepStart = 0;
    std::int32_t stepCounter = 0;
    float stepValue = 1.0f;
    std::int32_t randomCount = 0;
    bool noteOffPending = false;
    std::int64_t blockLength = 0;
    std::int64_t clock = 0;
    Position position;
    Position savedPosition{-1, true, 0};
};

} // namespace Ysk::Z5M::Midi
