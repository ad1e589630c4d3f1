/*
 * Wraps a synth patch driver so that tests insert instruments with add() and then reach them,
 * their rows and their voices by part number, starting at 0.
 */
#pragma once
// A patch holding AnaloguePoly instruments for their tests. Header-only.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/analoguepoly/AnaloguePoly.h"
#include "tests/support/SynthPartRig.h"

namespace Felu::Test {

using Poly = Ysk::Z5M::AnaloguePoly;

struct PolyPatch {
    explicit PolyPatch(float rate = 44100.0f, int block = 512,
                       std::uint64_t blockBytes = SynthPatchDriver::kVoiceBlockBytes)
        : driver(SynthStream::Settings{rate, block}, {}, blockBytes)
    {
        // Runs before any add(), so random numbers drawn by the instruments repeat from one run to
        // the next.
        Ysk::Z5M::RandomTesting::seedThisThread(17);
    }
    Poly* add() { return dynamic_cast<Poly*>(driver.insert("AnaloguePoly")); }
    Poly* poly(int i = 0) { return dynamic_cast<Poly*>(driver.part(i)); }
    void set(int index, float v, int part = 0) { driver.setParameter(part, index, v); }
    int voices(int part = 0)
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v = poly(part)->getVoices(); v != nullptr; v = v->nextOfOwner)
            ++n;
        return n;
    }

    SynthPatchDriver driver;
};

} // namespace Felu::Test
