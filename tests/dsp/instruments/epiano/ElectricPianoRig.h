/*
 * Wraps a patch driver at 48 kHz, into which add() inserts a piano by its part name. The lookups
 * walk a piano's voice list by nextOfOwner to count voices or find the one playing a key. They
 * need a piano at the given part index, so add() must have succeeded before.
 */
#pragma once
// A patch holding electric pianos for their tests, with the helpers the piano's cases share.
// Header-only.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/instruments/epiano/ElectricPianoModel.h"
#include "tests/support/SynthPartRig.h"

#include <cstring>
#include <limits>
#include <string>

namespace Felu::Test {

using Piano = Ysk::Z5M::ElectricPianoModel;

struct PianoPatch {
    explicit PianoPatch(int block = 512, std::uint64_t blockBytes = SynthPatchDriver::kVoiceBlockBytes)
        : driver(SynthStream::Settings{48000.0f, block}, {}, blockBytes)
    {
        // Fixes the noise for the constructing thread, so a case gives the same output in each
        // run.
        Ysk::Z5M::RandomTesting::seedThisThread(11);
    }
    Piano* add()
    {
        // Null if the insert failed or made another type.
        return dynamic_cast<Piano*>(driver.insert("ElectricPianoModel"));
    }
    Piano* piano(int i = 0) { return dynamic_cast<Piano*>(driver.part(i)); }
    void set(int index, float v, int part = 0) { driver.setParameter(part, index, v); }
    int voices(int part = 0)
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v = piano(part)->getVoices(); v != nullptr; v = v->nextOfOwner)
            ++n;
        return n;
    }
    // The first match in list order, or null once no voice plays the key.
    Piano::Note* noteOf(int key, int part = 0)
    {
        for (Ysk::Z5M::Z5Voice* v = piano(part)->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (Piano::NoteState::of(v)->key == key)
                return Piano::NoteState::of(v);
        return nullptr;
    }
    Ysk::Z5M::Z5Voice* voiceOf(int key, int part = 0)
    {
        for (Ysk::Z5M::Z5Voice* v = piano(part)->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (Piano::NoteState::of(v)->key == key)
                return v;
        return nullptr;
    }

    SynthPatchDriver driver;
};

} // namespace Felu::Test
