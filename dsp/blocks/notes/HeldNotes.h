#pragma once
// The notes a module currently holds: a plain list, a list with a sustain-pedal flag per entry,
// and a list that also names the chord the notes form. Embedded by value in their module and
// driven from its audio thread; nothing here allocates.

#include <cstdint>

namespace Ysk::Z5M {

class HeldNotes {
public:
    static constexpr int kMaxNotes = 128;

    virtual ~HeldNotes() = default;
    // Appends a note not yet held; notes outside 0..127 are ignored.
    virtual void noteOn(int note);
    // Removes the first entry equal to note, keeping the order of the rest.
    virtual void noteOff(int note);
    virtual void clear();

    int getFirstNote() const { return count > 0 ? notes[0] : -1; }
    int getLastNote() const { return count > 0 ? notes[count - 1] : -1; }
    int getHighestNote() const;
    int getLowestNote() const;
    bool isHeld(int note) const { return indexOf(note) >= 0; }
    int getCount() const { return count; }
    int getNote(int position) const { return notes[position]; }
    std::int32_t getChangeCounter() const { return changeCounter; }

    static bool isValidNote(int note) { return note >= 0 && note < kMaxNotes; }

protected:
    int indexOf(int note) const;
    void append(int note);
    void removeAt(int position);

    std::int32_t changeCounter = 0;
    std::int32_t count = 0;
    std::int8_t notes[kMaxNotes] = {};
};

// Adds one sustained flag per entry, moved with its note.
class HeldNotes_withSustain : public HeldNotes {
public:
    // Sustain-pedal controller number and the highest value that counts as released.
    static constexpr int kSustainController = 64;
    static constexpr int kPedalUpMax = 63;

    // A held note gets its flag cleared and nothing else changes.
    void noteOn(int note) override;
    void noteOff(int note) override;
    bool isSustained(int note) const;
    void setSustained(int note, bool flag);
    // The owners' pedal protocol: while the pedal is down a note-off marks the note sustained;
    // when the pedal comes up every marked entry is released.
    void noteOffWithPedal(int note, bool pedalDown);
    void sustainPedal(int controllerValue);

protected:
    std::uint8_t sustained[kMaxNotes] = {};
};

// Names the chord the held notes form and keeps it while fingers are lifted from it.
class CurrentOrLastTriad : public HeldNotes {
public:
    static constexpr int kClasses = 12;
    static constexpr int kNameCapacity = 16;
    static constexpr int kNameCount = 36;
    static constexpr int kMaxClasses = 6;
    static constexpr int kReducedClasses = 3;
    static constexpr float kRecencyDecay = 0.99f;

    void noteOn(int note) override;
    void noteOff(int note) override;
    void clear() override;

    // Returns the name index; copies the name into out (16 bytes) when out is not null.
    int getChordName(char* out) const;
    int getNameIndex() const;
    bool isMinorByRecency(int root) const;
    int getChordType() const { return chordType; }
    int getRoot() const { return root; }
    bool hasLastClass(int pitchClass) const { return lastClasses[pitchClass] != 0; }
    static const char* nameAt(int index);

private:
    void recognise();
    int qualityOf(int type, int chordRoot) const;

    std::int32_t chordType = 0;
    std::int32_t root = 0;
    std::int32_t nameIndex = 0;
    float recency[kClasses] = {};
    std::uint8_t lastClasses[kClasses] = {};
};

} // namespace Ysk::Z5M
