// The note, envelope, modulator, matrix, groove and small blocks run their audio-thread calls
// without touching the heap (the delay line after prepare, the value types after first use).

#include "dsp/blocks/delay/CrossfadeDelay.h"
#include "dsp/blocks/modulation/EnvelopeState.h"
#include "dsp/blocks/modulation/GrooveOffset.h"
#include "dsp/blocks/notes/HeldNotes.h"
#include "dsp/blocks/notes/KeyRange.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/blocks/modulation/ModulatorState.h"
#include "dsp/filters/sections/MultiStageFilter.h"
#include "dsp/blocks/SamplePlayback.h"
#include "dsp/filters/sections/VintageFilterStage.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

// Everything that may allocate is set up first, then a counting scope opens and 200 rounds of
// note, parameter, tick and reset calls run under it. Round numbers choose the notes, parameters
// and flags, so the calls meet changing states rather than one fixed path.
TEST(ModulationBlocksAllocation, TicksAndProcessCallsNeverAllocate)
{
    constexpr int kRounds = 200;
    constexpr int kTicksPerRound = 64;
    constexpr float kRate = 44100.0f;

    vqStreamInfo info;
    info.setSampleRate(kRate);
    EnvelopeParams envelopeParams;
    ModulatorParams modulatorParams;
    // The control rate is one tick per 32 samples, 1378.125 Hz here; the matrix below gets the
    // same rate.
    modulatorParams.setRates(&info, kRate / 32.0f);
    modulatorParams.setParameter(ModulatorParams::kOn, 1.0f);
    ModMatrix matrix;
    matrix.setControlRate(kRate / 32.0f);
    matrix.getParameterType(0); // builds the shared value types before arming
    ModulatorParams::typeRetrigger();
    CrossfadeDelay delay;
    delay.prepare(kRate, 0.1f);
    auto sample = Felu::Test::makeZ5Sample(64, 2, kRate, 16);
    std::size_t shapeSize = 0;
    const std::uint8_t* shape = modulatorParams.getData(&shapeSize);
    // A separate copy, so that setData in the loop never reads from the object it is writing to.
    const std::vector<std::uint8_t> savedShape(shape, shape + shapeSize);

    // Counting starts here, so the constructors of the objects declared below are covered too.
    Felu::Test::CountingAllocator::Scope scope;
    HeldNotes_withSustain held;
    CurrentOrLastTriad chords;
    EnvelopeState envelope;
    ModulatorState modulator;
    ModRoute routes[ModMatrix::kRows];
    float sources[ModMatrix::kRows] = {};
    float destinations[ModMatrix::kRows] = {};
    GrooveOffset groove;
    KeyRange range;
    SamplePlayback cursor;
    cursor.setOwnsContent(true);
    VintageFilterStage halfBand;
    MultiStageFilter bank;
    float sink = 0.0f;
    for (int round = 0; round < kRounds; ++round) {
        // Notes run from 36 to 83 and then start over.
        const int note = 36 + round % 48;
        held.noteOn(note);
        chords.noteOn(note);
        held.noteOffWithPedal(note, round % 3 == 0);
        // The pedal comes up every fifth round and is down in the others, so notes released in
        // between can pile up before a lift.
        held.sustainPedal(round % 5 == 0 ? 0 : 127);
        // This is the note struck seven rounds earlier, except in the first seven rounds of each
        // run of 48, where it lies below 36 and was never struck.
        chords.noteOff(note - 7);
        envelopeParams.setParameter(round % EnvelopeParams::kParameterCount, 0.3f);
        envelope.start(&envelopeParams, 0.8f, 0.1f);
        modulatorParams.setParameter(round % ModulatorParams::kParameterCount, 0.6f);
        // 64 ticks of 32 samples make 2048 samples, the stretch that the tick loop below stands
        // for.
        modulatorParams.advance(kTicksPerRound * 32, round * 0.25);
        modulator.start(&modulatorParams, round == 0);
        const int row = round % ModMatrix::kRows;
        // A row parameter's index is the row times the fields per row plus the field. The via
        // value cycles from kSwitch up to kViaCount - 1.
        matrix.setRowParameter(row * ModMatrix::kFieldsPerRow + ModMatrix::kViaField,
                               ModMatrix::kSwitch + round % (ModMatrix::kViaCount - ModMatrix::kSwitch), 0.0f);
        matrix.setRowParameter(row * ModMatrix::kFieldsPerRow + ModMatrix::kDestinationField, ModMatrix::kAmp, 0.0f);
        // Routes are prepared again after the row changes. Each gets its own source, the next
        // row's source with the last row wrapping to 0, and its own destination; the arrays
        // outlive the loop, so the pointers stay valid.
        for (int r = 0; r < ModMatrix::kRows; ++r)
            matrix.prepareRoute(routes[r], r, 0.5f, &sources[r], &sources[(r + 1) % ModMatrix::kRows], &destinations[r]);
        for (int t = 0; t < kTicksPerRound; ++t) {
            sink += envelope.tick();
            const float lfo = modulator.tick();
            for (int r = 0; r < ModMatrix::kRows; ++r) {
                sources[r] = lfo;
                // Set back before each run, so that results do not build up from tick to tick.
                destinations[r] = 1.0f;
                routes[r].run();
                sink += destinations[r];
            }
            // The second argument changes on each tick, from 0 to 63, so the delay does not settle
            // on one value.
            sink += delay.process(lfo, static_cast<float>(t));
            sink += halfBand.process(lfo);
        }
        envelope.refresh();
        modulator.refresh();
        modulator.hold();
        modulator.release();
        envelope.release(round % 2 == 0);
        // The length alternates between 3 and 4 beats, so the offset is looked up after a change
        // in each round.
        groove.setLengthInBeats(3.0 + round % 2);
        sink += static_cast<float>(groove.getOffsetAt(round * 0.3));
        sink += range.gainFor(note);
        cursor.start(sample.get(), 1.0f, 1.0f);
        cursor.setLooping(round % 2 == 0);
        cursor.wrap();
        cursor.stop();
        bank.reset();
        // Loads the saved shape again each round, which puts the loading path under the count as
        // well.
        modulatorParams.setData(savedShape.data(), static_cast<std::int64_t>(savedShape.size()));
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // The blocks' outputs were added into sink, and a NaN or infinity in the sum cannot turn
    // finite again, so one check at the end covers all rounds.
    EXPECT_TRUE(std::isfinite(sink));
}
