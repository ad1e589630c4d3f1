#pragma once
// The conformance rig of the DSP library's instruments, beside the effect conformance rig: each
// instrument played with MIDI in a real patch through pool blocks full of NaN, pool blocks too
// small for its voices, hostile values on every parameter, hostile MIDI, an allocation-free
// audio path and long blocks. A run answers the problems it found. Test thread only.
// Link felu_dsp_z5m and felu_dsp_z5m_part_creators whole.

#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Voice.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Felu::Test {

namespace InstrumentConformance {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kSweepFrames = 32; // frames played after each value of a parameter swept alone
constexpr int kLongBlock = 30000;
constexpr std::size_t kLongFrames = 2 * kLongBlock;
constexpr std::size_t kNoteFrames = 8192;
constexpr std::size_t kReleaseFrames = 4096;
constexpr int kChordNotes = 8;
constexpr int kChordLowKey = 24; // 24 to 108: the keyboard's ends and every octave between
constexpr int kChordStep = 12;
constexpr int kRetriggerEvery = 16; // parameters swept alone before the chord is struck again
constexpr int kVelocity = 100;
constexpr int kAllocationRounds = 4;
// A voice on a poisoned block sounds at least this share of the same chord on a clean pool.
constexpr float kPoisonedLevelShare = 0.25f;
// An instrument that peaks below this on a clean pool sounds only with content loaded.
constexpr float kSoundsLevel = 1e-3f;
// Pool blocks that hold the largest voice of the library.
constexpr std::uint64_t kVoiceBlockBytes = 128 * 1024;
// Pool blocks with room for the header and a few bytes: no instrument's voice fits.
constexpr std::uint64_t kTooSmallBlockBytes = sizeof(Ysk::Z5M::Z5Voice) + 16;

inline const float kHostileValues[] = { 0.0f, 1.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f };
// What a parameter swept alone is given: the values outside its range (its ends are given to
// every parameter at once).
inline const float kOutOfRangeValues[] = { -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN() };

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kController = 0xB0;
constexpr std::uint8_t kChannelPressure = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kModWheel = 1;
constexpr std::uint8_t kSustain = 64;
constexpr std::uint8_t kResetControllers = 121;
constexpr std::uint8_t kAllNotesOff = 123;

// Checks whose output may hold subnormal samples in a decaying tail (owners run blocks under
// the denormal guard, which flushes them); NaN and infinity are never allowed.
struct Allowances {
    bool subnormalsUnderHostileValues = false;
    bool subnormalsInLongBlocks = false;
};

inline bool finiteOutput(const SynthPatchDriver& d, bool allowSubnormals = false)
{
    const auto finite = [](const std::vector<float>& c) {
        return std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); });
    };
    if (allowSubnormals)
        return finite(d.out.left) && finite(d.out.right);
    return allFiniteAndNormal(d.out.left) && allFiniteAndNormal(d.out.right);
}

// The times the patch's guard found the part's output not finite, cleared it and reset the part:
// a patch never passes NaN on, so this is where an instrument's own fault shows.
inline std::uint64_t guardResets(SynthPatchDriver& d)
{
    return d.part(0) != nullptr ? d.part(0)->getNonFiniteResets() : 0;
}

// Where the output first holds a non-finite or subnormal sample, for the report.
inline std::string firstBadSample(const SynthPatchDriver& d)
{
    const std::vector<float>* channels[] = { &d.out.left, &d.out.right };
    for (const std::vector<float>* c : channels)
        for (std::size_t i = 0; i < c->size(); ++i) {
            const float v = (*c)[i];
            if (!std::isfinite(v) || (v != 0.0f && std::fpclassify(v) != FP_NORMAL))
                return " (" + std::to_string(v) + " at frame " + std::to_string(i) + " of " +
                       std::to_string(c->size()) + ")";
        }
    return {};
}

inline float outputPeak(const SynthPatchDriver& d)
{
    return std::max(peakAbs(d.out.left), peakAbs(d.out.right));
}

inline void chord(SynthPatchDriver& d, std::uint8_t status, int velocity, int shift = 0)
{
    for (int k = 0; k < kChordNotes; ++k)
        d.midi(status, static_cast<std::uint8_t>(kChordLowKey + shift + k * kChordStep),
               static_cast<std::uint8_t>(velocity));
}

// The chord held, then released, on a driver already holding the instrument and prepared.
inline void playChord(SynthPatchDriver& d)
{
    chord(d, kNoteOn, kVelocity);
    d.render(kNoteFrames);
    chord(d, kNoteOff, 0);
    d.render(kReleaseFrames);
}

inline int parameterCount(SynthPatchDriver& d)
{
    return static_cast<int>(d.part(0)->getNumParameters(0));
}

// Peak of the chord on a clean pool; startsVoices tells whether the instrument reported a voice.
inline float cleanPeak(const char* typeName, bool& startsVoices, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr) {
        report.add("insert", std::string(typeName) + ": the patch refused the part");
        return 0.0f;
    }
    d.prepare();
    playChord(d);
    if (!finiteOutput(d))
        report.add("clean", std::string(typeName) + ": the chord on a clean pool is not finite" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("clean-guard", std::string(typeName) + ": the chord on a clean pool: the patch's guard cleared non-finite output " +
                                      std::to_string(guardResets(d)) + " times");
    startsVoices = d.log.started() > 0;
    return outputPeak(d);
}

// Blocks another instrument left full of NaN past the header: a voice builds its whole state.
inline void checkPoisonedPool(const char* typeName, float clean, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    d.poisonVoiceBlocks(sizeof(Ysk::Z5M::Z5Voice));
    playChord(d);
    if (!finiteOutput(d))
        report.add("poison", std::string(typeName) + ": a voice on a block full of NaN gives non-finite output" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("poison-guard", std::string(typeName) + ": a voice on a block full of NaN: the patch's guard cleared non-finite output " +
                                   std::to_string(guardResets(d)) + " times");
    else if (clean > kSoundsLevel && outputPeak(d) < kPoisonedLevelShare * clean)
        report.add("poison-level", std::string(typeName) + ": a voice on a block full of NaN peaks at " +
                                       std::to_string(outputPeak(d)) + " against " + std::to_string(clean));
}

// A pool whose blocks hold no voice: the part is refused or plays without reaching past them.
inline void checkTooSmallBlocks(const char* typeName, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kTooSmallBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    playChord(d);
    if (!finiteOutput(d))
        report.add("small", std::string(typeName) + ": pool blocks too small give non-finite output" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("small-guard", std::string(typeName) + ": pool blocks too small: the patch's guard cleared non-finite output " +
                                   std::to_string(guardResets(d)) + " times");
}

// Each parameter alone through the values outside its range and back to its value; then every parameter
// at each hostile value in turn through the patch's entry, and then mixed. An instrument that
// starts voices on a clean pool still starts them.
inline void checkHostileValues(const char* typeName, bool startsVoices, bool allowSubnormals,
                               Conformance::Report& report)
{
    constexpr int kValues = static_cast<int>(std::size(kHostileValues));
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    const int count = parameterCount(d);
    chord(d, kNoteOn, kVelocity);
    for (int index = 0; index < count; ++index) {
        const float kept = d.part(0)->getParameter(index);
        for (float value : kOutOfRangeValues) {
            d.setParameter(0, index, value);
            d.block(kSweepFrames);
        }
        d.setParameter(0, index, kept);
        if (index % kRetriggerEvery == kRetriggerEvery - 1) {
            chord(d, kNoteOff, 0);
            chord(d, kNoteOn, kVelocity);
        }
    }
    chord(d, kNoteOff, 0);
    for (int round = 0; round < 2 * kValues; ++round) {
        for (int index = 0; index < count; ++index) {
            const int pick = round < kValues ? round : (round + index) % kValues;
            d.setParameter(0, index, kHostileValues[pick]);
        }
        chord(d, kNoteOn, 127, round % kChordStep);
        d.midi(kController, kModWheel, 127);
        d.render(kReleaseFrames);
        chord(d, kNoteOff, 0, round % kChordStep);
        d.render(kBlock);
    }
    if (!finiteOutput(d, allowSubnormals))
        report.add("values", std::string(typeName) + ": hostile parameter values give non-finite output" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("values-guard", std::string(typeName) + ": hostile parameter values: the patch's guard cleared non-finite output " +
                                   std::to_string(guardResets(d)) + " times");
    if (startsVoices && d.log.started() == 0)
        report.add("values-starts", std::string(typeName) + ": no voice started under hostile parameter values");
}

// Every status byte with data bytes at their ends, out-of-range keys, extreme bends, the
// sustain pedal and the channel-mode messages.
inline void checkHostileMidi(const char* typeName, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    const std::uint8_t dataBytes[] = { 0x00, 0x7F, 0x80, 0xFF };
    for (int status = 0x80; status <= 0xFF; ++status) {
        for (std::uint8_t a : dataBytes)
            d.midi(static_cast<std::uint8_t>(status), a, static_cast<std::uint8_t>(0x7F - (a & 0x7F)));
        if ((status & 0x0F) == 0x0F)
            d.render(kBlock);
    }
    d.midi(kController, kSustain, 127);
    chord(d, kNoteOn, 127);
    d.midi(kPitchBend, 0x7F, 0x7F);
    d.render(kReleaseFrames);
    d.midi(kPitchBend, 0x00, 0x00);
    d.midi(kChannelPressure, 0x7F, 0);
    d.render(kReleaseFrames);
    d.midi(kController, kResetControllers, 0);
    d.midi(kController, kAllNotesOff, 0);
    d.render(kReleaseFrames);
    if (!finiteOutput(d))
        report.add("midi", std::string(typeName) + ": hostile MIDI gives non-finite output" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("midi-guard", std::string(typeName) + ": hostile MIDI: the patch's guard cleared non-finite output " +
                                   std::to_string(guardResets(d)) + " times");
}

// Notes, controllers, bends, pressure and parameter changes through the patch, and the blocks
// they play in, allocate nothing once the part is prepared and idle has run.
inline void checkAllocationFree(const char* typeName, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    const int count = parameterCount(d);
    d.render(4 * kBlock);
    d.patch.idle();
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < kAllocationRounds; ++round) {
            for (int index = round; index < count; index += kAllocationRounds)
                d.setParameter(0, index, d.part(0)->getParameter(index));
            chord(d, kNoteOn, kVelocity, round);
            d.midi(kController, kModWheel, static_cast<std::uint8_t>(round * 30), 3);
            d.midi(kController, kSustain, round % 2 == 0 ? 127 : 0, 5);
            d.midi(kPitchBend, 0, static_cast<std::uint8_t>(64 + round * 10));
            d.midi(kChannelPressure, 70, 0);
            d.render(2 * kBlock);
            chord(d, kNoteOff, 0, round);
            d.render(2 * kBlock);
        }
        allocations = scope.allocations();
    }
    if (allocations != 0)
        report.add("allocation", std::string(typeName) + ": the audio path allocated " +
                                     std::to_string(allocations) + " times");
}

// A prepared block of thirty thousand frames, played whole.
inline void checkLongBlocks(const char* typeName, bool allowSubnormals, Conformance::Report& report)
{
    SynthPatchDriver d(SynthStream::Settings{ kRate, kLongBlock }, {}, kVoiceBlockBytes);
    if (d.insert(typeName) == nullptr)
        return;
    d.prepare();
    chord(d, kNoteOn, 127);
    d.render(kLongFrames);
    chord(d, kNoteOff, 0);
    d.render(kLongBlock);
    if (!finiteOutput(d, allowSubnormals))
        report.add("long", std::string(typeName) + ": a long block gives non-finite output" + firstBadSample(d));
    if (guardResets(d) != 0)
        report.add("long-guard", std::string(typeName) + ": a long block: the patch's guard cleared non-finite output " +
                                   std::to_string(guardResets(d)) + " times");
}

inline Conformance::Report run(const char* typeName, const Allowances& allowances = {})
{
    Conformance::Report report;
    bool startsVoices = false;
    const float clean = cleanPeak(typeName, startsVoices, report);
    if (!report.problems.empty())
        return report;
    checkPoisonedPool(typeName, clean, report);
    checkTooSmallBlocks(typeName, report);
    checkHostileValues(typeName, startsVoices, allowances.subnormalsUnderHostileValues, report);
    checkHostileMidi(typeName, report);
    checkAllocationFree(typeName, report);
    checkLongBlocks(typeName, allowances.subnormalsInLongBlocks, report);
    return report;
}

} // namespace InstrumentConformance

// The patch host's type names of every built-in instrument kind with a module.
inline std::vector<const char*> builtInInstrumentTypeNames()
{
    std::vector<const char*> names;
    for (int i = 0; i < Ysk::Z5M::Z5ModuleFactory::kBuiltInCount; ++i)
        if (Ysk::Z5M::Z5ModuleFactory::builtInCreator(i) != nullptr &&
            Ysk::Z5M::Z5ModuleFactory::builtInKind(i) == Ysk::Z5M::ModuleKind::kInstrument)
            names.push_back(Ysk::Z5M::Z5ModuleFactory::builtInName(i));
    return names;
}

} // namespace Felu::Test
