#pragma once
// The conformance rig of the DSP library's effect modules: one row per module kind, and the
// checks every kind must pass (rates, block sizes, parameter sweeps, texts, the silence
// protocol, allocation-free calls, tempo, the patch gate, idle beside process), with the frame
// checks of runFrame (construction with or without a record, pass-through before prepare,
// spans at an offset, the tail's length, glides after the tail, long blocks, unknown data ids)
// and the transport and random seams modules that follow the song or draw noise need. A run
// answers the problems it found, so a suite can also prove that a broken module fails it.
// Header-only; the test thread drives the module (a second thread only for the idle check).
// Link felu_dsp_z5m.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FELU_CONFORMANCE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FELU_CONFORMANCE_ASAN 1
#endif
#endif
#ifndef FELU_CONFORMANCE_ASAN
#define FELU_CONFORMANCE_ASAN 0
#endif

namespace Felu::Test {

// One module kind.
struct Z5EffectConformanceRow {
    const char* name;
    Ysk::Z5M::Z5ModuleCreator create; // (parent, stream record)
    int channels = 2;                 // inputs and outputs
    const char* patchTypeName = nullptr; // the patch host's type name; null when it cannot create the kind
    bool worksInIdle = false;         // idle does work that process reads
    std::vector<std::uint32_t> dataIds = {}; // getData ids to query (meters, curves)
    bool rearmsTail = false;          // keeps its tail while its own output rings
    // (index, value) set before the silence check: a short decay for a module whose tail at its
    // defaults runs for tens of seconds, which the sanitizer passes would replay many times.
    std::vector<std::pair<int, float>> silenceSettings = {};
    // Adds onto what its outputs hold (a source, a tap that leaves them alone): before prepare it
    // leaves them as they are, which in place is the input.
    bool addsToOutputs = false;
    // Keeps no silence tail (a tone, a click, a loop plays on as long as it is switched on): the
    // tail's length and the glide after it are not checked, only that it reports silence at its
    // defaults.
    bool keepsNoTail = false;
    // Leaves the process flags as it finds them (a gain that follows the song): it never reports
    // silence, and silent blocks come back with their flags unchanged.
    bool leavesFlags = false;
    // Visible parameters that a prepare sets itself (a transport switch it stops): the saved-state
    // check leaves their values out.
    std::vector<int> stateSkips = {};
};

namespace Conformance {

constexpr float kRates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
constexpr int kPreparedBlock = 512;
constexpr int kBlockSizes[] = { 1, 32, 128, kPreparedBlock };
constexpr int kLongBlockFactor = 4;
constexpr double kWarmUpSeconds = 0.5;
constexpr int kSweepBlock = 128;
constexpr int kRandomValues = 8;
constexpr int kMaxSweptSteps = 256;
constexpr int kTextCapacity = 128;
constexpr float kNoiseLevel = 0.5f;
constexpr float kPiecesTolerance = 1e-6f;
constexpr double kSilenceSecondsLimit = 60.0;
constexpr double kLeftFlagsSeconds = 2.0; // silent blocks given to a module that leaves the flags
constexpr float kUntouched = 12345.0f;
constexpr int kIdleRounds = 2000;
constexpr float kNormalisedTolerance = 1e-3f;
// Guard floats after each buffer, checked for writes past the block. Under AddressSanitizer the
// buffers are exact so that any access past them is reported.
constexpr int kGuard = FELU_CONFORMANCE_ASAN ? 0 : 16;
constexpr float kGuardValue = -7777.0f;
constexpr int kMaxProblems = 24;

// The patch host holds what setSlotParameter receives to 0..1, keeps the previous value for a
// NaN and drops indices past the module's count; false sends only values in range.
constexpr bool kPatchGateClamps = true;

// Problems found by a run, one per check and module setting at most.
struct Report {
    std::vector<std::string> problems;
    std::set<std::string> keys;

    void add(const std::string& key, const std::string& text)
    {
        if (problems.size() >= static_cast<std::size_t>(kMaxProblems) || !keys.insert(key).second)
            return;
        problems.push_back(text);
    }
    bool contains(const char* word) const
    {
        for (const std::string& p : problems)
            if (p.find(word) != std::string::npos)
                return true;
        return false;
    }
    std::string joined() const
    {
        std::string text;
        for (const std::string& p : problems)
            text += p + "\n";
        return text;
    }
};

struct ModuleDeleter {
    void operator()(Ysk::Z5M::vqDSP* module) const { delete module; }
};
using ModulePtr = std::unique_ptr<Ysk::Z5M::vqDSP, ModuleDeleter>;

// Channel buffers of one size, each followed by guard floats.
class Buffers {
public:
    Buffers(int channels, int frames) : frames(frames)
    {
        for (int c = 0; c < channels; ++c) {
            storage.emplace_back(new float[static_cast<std::size_t>(frames + kGuard)]);
            std::fill(storage.back().get(), storage.back().get() + frames + kGuard, kGuardValue);
            pointers.push_back(storage.back().get());
        }
    }
    float** data() { return pointers.data(); }
    float* channel(int c) { return pointers[static_cast<std::size_t>(c)]; }
    int size() const { return frames; }
    int channels() const { return static_cast<int>(pointers.size()); }
    void fill(float value)
    {
        for (float* p : pointers)
            std::fill(p, p + frames, value);
    }
    void fillNoise(std::uint32_t& seed)
    {
        for (float* p : pointers)
            for (int i = 0; i < frames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                p[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * kNoiseLevel;
            }
    }
    bool guardsIntact() const
    {
        for (const float* p : pointers)
            for (int i = frames; i < frames + kGuard; ++i)
                if (!(p[i] == kGuardValue))
                    return false;
        return true;
    }
    bool finite() const
    {
        for (const float* p : pointers)
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(p[i]))
                    return false;
        return true;
    }

private:
    int frames;
    std::vector<std::unique_ptr<float[]>> storage;
    std::vector<float*> pointers;
};

inline std::string at(const Z5EffectConformanceRow& row, float rate)
{
    return std::string(row.name) + " at " + std::to_string(static_cast<int>(rate)) + " Hz";
}

inline void setUpRecord(Ysk::Z5M::vqStreamInfo& info, const Z5EffectConformanceRow& row, float rate)
{
    info.setSampleRate(rate);
    info.blockSize = kPreparedBlock;
    info.numInputs = row.channels;
    info.numOutputs = row.channels;
}

// Constructed with a null record and prepared with info, as the effect adapter does.
inline ModulePtr makePrepared(const Z5EffectConformanceRow& row, Ysk::Z5M::vqStreamInfo& info)
{
    ModulePtr module(row.create(nullptr, nullptr));
    if (module != nullptr)
        module->prepare(&info);
    return module;
}

inline int channelsOf(const Z5EffectConformanceRow& row) { return std::max(row.channels, 1); }

// One prepared module at 48 kHz with an input and an output buffer of `frames`.
struct Session {
    Session(const Z5EffectConformanceRow& row, int frames, std::uint32_t seed)
        : in(channelsOf(row), frames), out(channelsOf(row), frames), seed(seed)
    {
        setUpRecord(info, row, kRates[1]);
        module = makePrepared(row, info);
        in.fillNoise(this->seed);
    }
    bool ready() const { return module != nullptr; }

    Ysk::Z5M::vqStreamInfo info;
    ModulePtr module;
    Buffers in;
    Buffers out;
    std::uint32_t seed;
};

// One block; checks the guards. Answers the flags the module left.
inline std::uint64_t processChecked(Report& report, const std::string& where, Ysk::Z5M::vqDSP& module,
                                    Buffers& in, Buffers& out, std::uint64_t flags = 0)
{
    module.process(in.data(), out.data(), out.size(), &flags, 0);
    if (!in.guardsIntact() || !out.guardsIntact())
        report.add(where + "guard", where + ": wrote past the block of " + std::to_string(out.size()));
    return flags;
}

inline void checkBlocks(Report& report, const Z5EffectConformanceRow& row, float rate)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, rate);
    ModulePtr module = makePrepared(row, info);
    if (module == nullptr) {
        report.add(row.name, std::string(row.name) + ": the creator answered no module");
        return;
    }
    std::uint32_t seed = 1;
    for (const int size : kBlockSizes) {
        Buffers in(channelsOf(row), size);
        Buffers out(channelsOf(row), size);
        in.fillNoise(seed);
        processChecked(report, at(row, rate) + ", block " + std::to_string(size), *module, in, out);
        if (!out.finite())
            report.add(at(row, rate) + "finite" + std::to_string(size),
                       at(row, rate) + ": output not finite in a block of " + std::to_string(size));
    }

    // One long block against the same samples in prepared-size pieces, once the glides a
    // prepare may start (wet paths fading in) have run out on the same warm-up input.
    constexpr std::uint32_t kPreparedRandomSeed = 89;
    Ysk::Z5M::RandomTesting::seedThisThread(kPreparedRandomSeed);
    ModulePtr whole = makePrepared(row, info);
    Ysk::Z5M::RandomTesting::seedThisThread(kPreparedRandomSeed);
    ModulePtr pieces = makePrepared(row, info);
    {
        Buffers warmIn(channelsOf(row), kPreparedBlock);
        Buffers warmOut(channelsOf(row), kPreparedBlock);
        const auto warmBlocks = static_cast<int>(kWarmUpSeconds * rate / kPreparedBlock);
        // Both draw the same random values (a module that makes noise draws from the thread's
        // generator), so that only the cut into pieces can tell them apart.
        for (int block = 0; block < warmBlocks; ++block) {
            warmIn.fillNoise(seed);
            Ysk::Z5M::RandomTesting::seedThisThread(static_cast<std::uint32_t>(block) + 101);
            processChecked(report, at(row, rate) + ", warm-up", *whole, warmIn, warmOut);
            Ysk::Z5M::RandomTesting::seedThisThread(static_cast<std::uint32_t>(block) + 101);
            processChecked(report, at(row, rate) + ", warm-up", *pieces, warmIn, warmOut);
        }
    }
    constexpr std::uint32_t kLongBlockRandomSeed = 97;
    const int longSize = kPreparedBlock * kLongBlockFactor;
    Buffers in(channelsOf(row), longSize);
    Buffers out(channelsOf(row), longSize);
    in.fillNoise(seed);
    Ysk::Z5M::RandomTesting::seedThisThread(kLongBlockRandomSeed);
    processChecked(report, at(row, rate) + ", long block", *whole, in, out);
    Ysk::Z5M::RandomTesting::seedThisThread(kLongBlockRandomSeed);
    Buffers pieceIn(channelsOf(row), kPreparedBlock);
    Buffers pieceOut(channelsOf(row), kPreparedBlock);
    float worst = 0.0f;
    for (int k = 0; k < kLongBlockFactor; ++k) {
        for (int c = 0; c < in.channels(); ++c)
            std::memcpy(pieceIn.channel(c), in.channel(c) + k * kPreparedBlock, sizeof(float) * kPreparedBlock);
        processChecked(report, at(row, rate) + ", pieces", *pieces, pieceIn, pieceOut);
        for (int c = 0; c < out.channels(); ++c)
            for (int i = 0; i < kPreparedBlock; ++i) {
                const float a = out.channel(c)[k * kPreparedBlock + i];
                const float b = pieceOut.channel(c)[i];
                const float d = std::fabs(a - b);
                if (!(d <= worst))
                    worst = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
            }
    }
    if (!(worst <= kPiecesTolerance))
        report.add(at(row, rate) + "pieces", at(row, rate) + ": a block of " + std::to_string(longSize) +
                                                 " differs from its pieces by " + std::to_string(worst));
}

// The cuts a host may give a stream, against calls of the prepared block: single frames, odd and
// short spans, longer ones, and kRandomCalls (sizes from 1 to kLongestCall drawn per call).
constexpr int kRandomCalls = 0;
constexpr int kLongestCall = 4096;
constexpr int kCallSizes[] = { 1, 7, 64, 100, 480, kLongestCall, kRandomCalls };
constexpr double kCallSizeSeconds = 1.0;
constexpr std::uint32_t kCallSizeRandomSeed = 61;
// Renders that differ by no more than this (-90 dBFS) are the same.
constexpr float kCallSizeTolerance = 3.1623e-5f;

// Noise through a module freshly prepared on the record for kPreparedBlock, in calls of `size`
// frames (kRandomCalls: drawn per call), at 48 kHz; the module's random draws seeded alike.
inline std::vector<std::vector<float>> renderInCallsOf(const Z5EffectConformanceRow& row, int size)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[1]);
    Ysk::Z5M::RandomTesting::seedThisThread(kCallSizeRandomSeed);
    ModulePtr module = makePrepared(row, info);
    const auto frames = static_cast<int>(kCallSizeSeconds * kRates[1]);
    std::vector<std::vector<float>> input(static_cast<std::size_t>(channelsOf(row)), std::vector<float>(frames));
    std::vector<std::vector<float>> output = input;
    std::uint32_t seed = 3;
    for (auto& channel : input)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * kNoiseLevel;
        }
    if (module == nullptr)
        return output;
    std::vector<float*> in, out;
    for (std::size_t c = 0; c < input.size(); ++c) {
        in.push_back(input[c].data());
        out.push_back(output[c].data());
    }
    std::uint32_t sizes = 17;
    for (int at = 0; at < frames;) {
        int n = size;
        if (size == kRandomCalls) {
            sizes = sizes * 1664525u + 1013904223u;
            n = 1 + static_cast<int>((sizes >> 8) % static_cast<std::uint32_t>(kLongestCall));
        }
        n = std::min(n, frames - at);
        std::uint64_t flags = 0;
        module->process(in.data(), out.data(), n, &flags, at);
        at += n;
    }
    return output;
}

// Two modules of `row` prepared alike at 48 kHz and 120 BPM on a moving song position, their
// random draws seeded alike: one processes `silentFrames` of silence, the other moves on by
// advanceSilent, both in the same uneven calls (the spans a sleeping owner skips are the ones
// it would have processed); then both process the same noise
// for kAdvanceCompareSeconds. Answers the largest difference of what they gave for the noise
// (silence skipped by a sleeping owner changes nothing when it is 0). settings: (index, value)
// set before prepare.
constexpr double kAdvanceCompareSeconds = 1.0;
constexpr int kAdvanceCalls[] = { 1, 37, 256, 1000, 4096 };
inline float advanceSilentDifference(const Z5EffectConformanceRow& row, std::int64_t silentFrames,
                                     const std::vector<std::pair<int, float>>& settings = {})
{
    constexpr double kTempo = 120.0;
    const int channels = channelsOf(row);
    const auto frames = static_cast<std::int64_t>(kAdvanceCompareSeconds * kRates[1]);
    std::vector<std::vector<float>> noise(static_cast<std::size_t>(channels),
                                          std::vector<float>(static_cast<std::size_t>(frames)));
    std::uint32_t seed = 5;
    for (auto& channel : noise)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * kNoiseLevel;
        }
    std::vector<std::vector<float>> rendered[2];
    for (int advanced = 0; advanced < 2; ++advanced) {
        Ysk::Z5M::vqStreamInfo info;
        setUpRecord(info, row, kRates[1]);
        info.setTempo(kTempo);
        info.updateBeatRate();
        info.beatsPerBar = 4.0;
        info.playing = 1;
        Ysk::Z5M::RandomTesting::seedThisThread(kCallSizeRandomSeed);
        ModulePtr module(row.create(nullptr, nullptr));
        if (module == nullptr)
            return std::numeric_limits<float>::infinity();
        for (const auto& [index, value] : settings)
            module->setParameter(index, value);
        module->prepare(&info);
        auto* effect = dynamic_cast<Ysk::Z5M::Z5Effect*>(module.get());
        if (effect == nullptr)
            return std::numeric_limits<float>::infinity();
        const auto moveOn = [&info](std::int64_t n) {
            info.songPosition += static_cast<double>(n) * info.beatsPerSample;
            info.barStart = std::floor(info.songPosition / info.beatsPerBar) * info.beatsPerBar;
        };
        const int longest = *std::max_element(std::begin(kAdvanceCalls), std::end(kAdvanceCalls));
        std::vector<std::vector<float>> buffer(static_cast<std::size_t>(channels),
                                               std::vector<float>(static_cast<std::size_t>(longest)));
        std::vector<float*> pointers;
        for (auto& channel : buffer)
            pointers.push_back(channel.data());
        std::size_t call = 0;
        for (std::int64_t done = 0; done < silentFrames;) {
            const std::int64_t n = std::min<std::int64_t>(kAdvanceCalls[call++ % std::size(kAdvanceCalls)],
                                                          silentFrames - done);
            if (advanced != 0) {
                effect->advanceSilent(n);
            } else {
                for (auto& channel : buffer)
                    std::fill(channel.begin(), channel.end(), 0.0f);
                std::uint64_t flags = 0;
                module->process(pointers.data(), pointers.data(), n, &flags, 0);
            }
            moveOn(n);
            done += n;
        }
        rendered[advanced] = noise;
        for (std::int64_t at = 0; at < frames; at += kPreparedBlock) {
            const std::int64_t n = std::min<std::int64_t>(kPreparedBlock, frames - at);
            std::vector<float*> channelsAt;
            for (auto& channel : rendered[advanced])
                channelsAt.push_back(channel.data());
            std::uint64_t flags = 0;
            module->process(channelsAt.data(), channelsAt.data(), n, &flags, at);
            moveOn(n);
        }
    }
    float largest = 0.0f;
    for (std::size_t c = 0; c < rendered[0].size(); ++c)
        for (std::size_t i = 0; i < rendered[0][c].size(); ++i)
            largest = std::max(largest, std::fabs(rendered[0][c][i] - rendered[1][c][i]));
    return largest;
}

// The largest difference between the renders in calls of the prepared block and in each of
// kCallSizes, with the size it shows at ("random" for kRandomCalls).
struct CallSizeDifference {
    float worst = 0.0f;
    std::string size;
};
inline CallSizeDifference worstCallSizeDifference(const Z5EffectConformanceRow& row)
{
    const auto reference = renderInCallsOf(row, kPreparedBlock);
    CallSizeDifference result;
    for (const int size : kCallSizes) {
        const auto render = renderInCallsOf(row, size);
        for (std::size_t c = 0; c < render.size(); ++c)
            for (std::size_t i = 0; i < render[c].size(); ++i) {
                const float d = std::fabs(render[c][i] - reference[c][i]);
                if (!(d <= result.worst)) {
                    result.worst = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
                    result.size = size == kRandomCalls ? "random" : std::to_string(size);
                }
            }
    }
    return result;
}

// The values a sweep sets for one parameter: both ends, every step of a stepped type, random ones.
inline std::vector<float> sweepValues(const Ysk::Z5M::vqParameterInfo* info, std::uint32_t& seed)
{
    std::vector<float> values = { 0.0f, 1.0f };
    const Ysk::Z5M::vqParameterType* type = info != nullptr ? info->type : nullptr;
    if (type != nullptr && type->getNumSteps() > 0 && type->getNumSteps() <= kMaxSweptSteps)
        for (int s = 0; s <= type->getNumSteps(); ++s)
            values.push_back(type->fromStep(type->getStepOffset() + s));
    for (int i = 0; i < kRandomValues; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(static_cast<float>(seed >> 8) / 16777216.0f);
    }
    if (info != nullptr)
        values.push_back(info->defaultValue);
    return values;
}

inline void checkSweeps(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, kSweepBlock, 7);
    if (!session.ready())
        return;
    Ysk::Z5M::vqDSP& module = *session.module;
    std::uint32_t valueSeed = 11;
    const auto total = static_cast<int>(module.getNumParameters(1));
    for (int index = 0; index < total; ++index) {
        const Ysk::Z5M::vqParameterInfo* descriptor = module.getParameterInfo(index);
        for (const float v : sweepValues(descriptor, valueSeed)) {
            module.setParameter(index, v);
            session.in.fillNoise(session.seed);
            const std::string where = std::string(row.name) + " parameter " + std::to_string(index) + " at " +
                                      std::to_string(v);
            processChecked(report, where, module, session.in, session.out);
            if (!session.out.finite())
                report.add(std::string(row.name) + "sweep" + std::to_string(index), where + ": output not finite");
        }
    }
}

// The first number of a text and the count of its decimals; false when it holds none.
inline bool firstNumber(const char* text, double& value, int& decimals)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+' || *p == '.') && p[1] >= '0' && p[1] <= '9')) {
            char* end = nullptr;
            value = std::strtod(p, &end);
            const char* dot = std::find(p, static_cast<const char*>(end), '.');
            decimals = dot < end ? static_cast<int>(end - dot - 1) : 0;
            return end != p;
        }
    }
    return false;
}

inline void checkTexts(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, 1, 3);
    if (!session.ready())
        return;
    Ysk::Z5M::vqDSP* module = session.module.get();
    const auto total = static_cast<int>(module->getNumParameters(1));
    std::uint32_t seed = 3;
    for (int index = 0; index < total; ++index) {
        const Ysk::Z5M::vqParameterInfo* descriptor = module->getParameterInfo(index);
        if (descriptor == nullptr || descriptor->type == nullptr)
            continue;
        const Ysk::Z5M::vqParameterType& type = *descriptor->type;
        for (const float v : sweepValues(descriptor, seed)) {
            char text[kTextCapacity];
            char again[kTextCapacity];
            type.formatValueWithUnit(text, sizeof text, v);
            if (text[0] == '\0') {
                report.add(std::string(row.name) + "text" + std::to_string(index),
                           std::string(row.name) + " parameter " + std::to_string(index) + " shows no text");
                continue;
            }
            const float parsed = type.parseValue(text, v < 0.5f ? 1.0f : 0.0f);
            type.formatValueWithUnit(again, sizeof again, parsed);
            if (std::strcmp(text, again) == 0 || std::fabs(parsed - v) <= kNormalisedTolerance)
                continue;
            double a = 0.0;
            double b = 0.0;
            int decimals = 0;
            int decimalsAgain = 0;
            bool close = false;
            if (firstNumber(text, a, decimals) && firstNumber(again, b, decimalsAgain)) {
                const double step = std::pow(10.0, -decimals);
                close = std::fabs(a - b) <= step * 1.0001;
            }
            if (!close)
                report.add(std::string(row.name) + "text" + std::to_string(index),
                           std::string(row.name) + " parameter " + std::to_string(index) + ": \"" + text +
                               "\" parses back to \"" + again + "\"");
        }
    }
}

inline void checkSilence(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, kPreparedBlock, 5);
    if (!session.ready())
        return;
    const std::string where = std::string(row.name) + " silence";
    if (row.leavesFlags) {
        session.in.fill(0.0f);
        const auto blocks = static_cast<int>(kLeftFlagsSeconds * session.info.sampleRate / kPreparedBlock);
        for (int block = 0; block < blocks; ++block)
            if (processChecked(report, where, *session.module, session.in, session.out,
                               Ysk::Z5M::ProcessFlags::kInputSilent) != Ysk::Z5M::ProcessFlags::kInputSilent) {
                report.add(where + "flags", std::string(row.name) + ": changed the flags of a silent block");
                return;
            }
        return;
    }
    for (const auto& [index, value] : row.silenceSettings)
        session.module->setParameter(index, value);
    Buffers& out = session.out;
    processChecked(report, where, *session.module, session.in, out);
    session.in.fill(0.0f);
    const auto limit = static_cast<int>(kSilenceSecondsLimit * session.info.sampleRate / kPreparedBlock);
    bool reported = false;
    for (int block = 0; block < limit && !reported; ++block) {
        const std::uint64_t flags = processChecked(report, where, *session.module, session.in, out,
                                                   Ysk::Z5M::ProcessFlags::kInputSilent);
        reported = (flags & Ysk::Z5M::ProcessFlags::kOutputSilent) != 0;
    }
    if (!reported) {
        report.add(where, std::string(row.name) + ": never set the output-silent flag");
        return;
    }
    out.fill(kUntouched);
    const std::uint64_t flags =
        processChecked(report, where, *session.module, session.in, out, Ysk::Z5M::ProcessFlags::kInputSilent);
    if ((flags & Ysk::Z5M::ProcessFlags::kOutputSilent) == 0)
        report.add(where + "kept", std::string(row.name) + ": dropped the output-silent flag while the input stayed silent");
    for (int c = 0; c < out.channels(); ++c)
        for (int i = 0; i < out.size(); ++i)
            if (out.channel(c)[i] != kUntouched) {
                report.add(where + "untouched", std::string(row.name) + ": wrote its outputs after reporting silence");
                return;
            }
}

inline void checkAllocations(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, kPreparedBlock, 9);
    if (!session.ready())
        return;
    Ysk::Z5M::vqDSP& module = *session.module;
    const auto total = static_cast<int>(module.getNumParameters(1));
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int block = 0; block < 4; ++block) {
            std::uint64_t flags = 0;
            module.process(session.in.data(), session.out.data(), kPreparedBlock, &flags, 0);
            for (int index = 0; index < total; ++index) {
                const float v = module.getParameter(index);
                module.setParameter(index, block % 2 == 0 ? v : v * 0.5f);
                module.setParameter(index, v);
            }
            for (const std::uint32_t id : row.dataIds) {
                std::int64_t size = 0;
                module.getData(id, &size);
            }
            module.tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
            module.prepare(&session.info);
        }
        allocations = scope.allocations();
    }
    if (allocations != 0)
        report.add(std::string(row.name) + "alloc",
                   std::string(row.name) + ": allocated " + std::to_string(allocations) +
                       " times in process, parameter, data, tempo or unchanged-prepare calls");
}

inline void checkTempo(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, kPreparedBlock, 13);
    if (!session.ready())
        return;
    const double tempi[] = { 1.0, 1000.0, 0.0, std::numeric_limits<double>::quiet_NaN() };
    for (const double bpm : tempi) {
        session.info.setTempo(bpm);
        session.module->tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
        session.in.fillNoise(session.seed);
        processChecked(report, std::string(row.name) + " tempo", *session.module, session.in, session.out);
        if (!session.out.finite())
            report.add(std::string(row.name) + "tempo" + std::to_string(bpm),
                       std::string(row.name) + ": output not finite after a tempo of " + std::to_string(bpm));
    }
}

// The name the rig registers the row's creator under with the patch host's factory.
inline const char* patchRegistrationName(const Z5EffectConformanceRow& row)
{
    static std::set<std::string> names;
    const std::string& name = *names.insert(std::string("Conformance.") + row.patchTypeName).first;
    Ysk::Z5M::Z5ModuleFactory::shared().registerType(name.c_str(), row.create, Ysk::Z5M::ModuleKind::kEffect);
    return name.c_str();
}

inline void checkPatch(Report& report, const Z5EffectConformanceRow& row)
{
    if (row.patchTypeName == nullptr)
        return;
    constexpr int kPatchChannels = 8;
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[1]);
    Ysk::Z5M::Z5VoiceManager voices(256, 16);
    Ysk::Z5M::Z5StreamManager streams;
    streams.prepare(kPreparedBlock, 2);
    Ysk::Z5M::Z5Patch patch(nullptr, &info, nullptr, &voices, &streams);
    const std::string text = std::string("<Z5Part Type=\"") + patchRegistrationName(row) + "\"/>";
    if (!patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true) || patch.getPartModule(0) == nullptr) {
        report.add(std::string(row.name) + "patch", std::string(row.name) + ": the patch host did not create it");
        return;
    }
    patch.prepare(&info);
    Buffers out(kPatchChannels, kPreparedBlock);
    auto render = [&](const char* what) {
        out.fill(0.0f);
        std::uint64_t flags = 0;
        patch.process(nullptr, out.data(), kPreparedBlock, &flags, 0);
        if (!out.guardsIntact() || !out.finite())
            report.add(std::string(row.name) + "patch" + what,
                       std::string(row.name) + ": patch output not finite or past the block " + what);
    };
    render("first");
    Ysk::Z5M::vqDSP* module = patch.getPartModule(0);
    const auto total = static_cast<int>(module->getNumParameters(1));
    const auto visible = static_cast<int>(module->getNumParameters(0));
    const float hostile[] = { -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN() };
    for (int index = 0; index < visible; ++index) {
        for (const float v : { 0.0f, 1.0f, 0.5f })
            patch.setPartParameter(0, index, v);
        if (kPatchGateClamps) {
            for (const float v : hostile) {
                const float before = module->getParameter(index);
                patch.setPartParameter(0, index, v);
                const float after = module->getParameter(index);
                const bool held = std::isnan(v) ? after == before : after >= 0.0f && after <= 1.0f;
                if (!held)
                    report.add(std::string(row.name) + "gate" + std::to_string(index),
                               std::string(row.name) + ": the patch gate let " + std::to_string(v) +
                                   " through to parameter " + std::to_string(index));
            }
        }
        render("after a parameter");
    }
    if (kPatchGateClamps) {
        patch.setPartParameter(0, total, 0.5f);
        patch.setPartParameter(0, total + 1000, 0.5f);
        render("after an index past the count");
    }
    patch.idle();
}

// ---- Seams for modules that follow the song or draw random numbers

// The song position as the effect adapter's transport follower writes it before each span:
// moved by beats per sample × frames, with the bar start of the bar it lies in.
struct SongPosition {
    // Sets the tempo (and the beat rates of the record's sample rate), the bar length and the
    // position in beats; the bar start follows the position.
    static void start(Ysk::Z5M::vqStreamInfo& info, double bpm, double position = 0.0, double beatsPerBar = 4.0)
    {
        info.setTempo(bpm);
        info.updateBeatRate();
        info.beatsPerBar = beatsPerBar;
        info.playing = 1;
        info.songPosition = position;
        info.barStart = barOf(info, position);
    }
    // After a span of `frames`.
    static void advance(Ysk::Z5M::vqStreamInfo& info, std::int64_t frames)
    {
        info.songPosition += static_cast<double>(frames) * info.beatsPerSample;
        info.barStart = barOf(info, info.songPosition);
    }
    static double barOf(const Ysk::Z5M::vqStreamInfo& info, double position)
    {
        return info.beatsPerBar > 0.0 ? std::floor(position / info.beatsPerBar) * info.beatsPerBar : 0.0;
    }
};

// Seeds the calling thread's generator, so that modules drawing random numbers repeat.
inline void seedModuleRandom(std::uint32_t seed) { Ysk::Z5M::RandomTesting::seedThisThread(seed); }

// One span of `frames` from `offset` with the flags word `flags`; answers the flags the module left.
inline std::uint64_t processSpan(Ysk::Z5M::vqDSP& module, Buffers& in, Buffers& out, std::int64_t offset,
                                 std::int64_t frames, std::uint64_t flags = 0)
{
    module.process(in.data(), out.data(), frames, &flags, offset);
    return flags;
}

// ---- Frame checks

constexpr int kFrameBlock = 128;
constexpr int kFrameBlocks = 64;
constexpr int kSpanOffset = 64;
constexpr int kSpanFrames = 32;
constexpr int kLongSpan = 8192;
constexpr double kSettleSeconds = 1.0;
constexpr double kGlideLimitSeconds = 10.0;
constexpr float kRingingLevel = 0.5f;
constexpr std::uint32_t kUnknownDataId = Ysk::Z5M::fourCharCode("?no?");

inline void copyInto(Buffers& to, Buffers& from)
{
    for (int c = 0; c < to.channels(); ++c)
        std::memcpy(to.channel(c), from.channel(c), sizeof(float) * static_cast<std::size_t>(to.size()));
}

inline bool sameSamples(Buffers& a, Buffers& b)
{
    for (int c = 0; c < a.channels(); ++c)
        if (std::memcmp(a.channel(c), b.channel(c), sizeof(float) * static_cast<std::size_t>(a.size())) != 0)
            return false;
    return true;
}

// Constructed with a null record then prepared against constructed with the record then
// prepared: the same output, bit for bit, also across a parameter change.
inline void checkConstructionRecord(Report& report, const Z5EffectConformanceRow& row)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[0]);
    seedModuleRandom(1);
    ModulePtr late(row.create(nullptr, nullptr));
    if (late == nullptr)
        return;
    late->prepare(&info);
    seedModuleRandom(1);
    ModulePtr early(row.create(nullptr, &info));
    early->prepare(&info);
    Buffers in(channelsOf(row), kFrameBlock);
    Buffers outLate(channelsOf(row), kFrameBlock);
    Buffers outEarly(channelsOf(row), kFrameBlock);
    std::uint32_t seed = 21;
    for (int block = 0; block < kFrameBlocks; ++block) {
        // A module without parameters (a display tap) has nothing to change.
        if (block == kFrameBlocks / 2 && late->getNumParameters(1) > 0)
            for (auto* module : { late.get(), early.get() })
                module->setParameter(0, module->getParameter(0) < 0.5f ? 0.75f : 0.25f);
        in.fillNoise(seed);
        seedModuleRandom(static_cast<std::uint32_t>(block) + 3);
        processSpan(*late, in, outLate, 0, kFrameBlock);
        seedModuleRandom(static_cast<std::uint32_t>(block) + 3);
        processSpan(*early, in, outEarly, 0, kFrameBlock);
        if (!sameSamples(outLate, outEarly)) {
            report.add(std::string(row.name) + "record", std::string(row.name) +
                       ": constructed with the record it sounds unlike constructed without it, from block " +
                       std::to_string(block));
            return;
        }
    }
}

// process before any prepare copies the input, in place or not, whether or not the constructor
// had a record.
inline void checkPassThroughBeforePrepare(Report& report, const Z5EffectConformanceRow& row)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[0]);
    for (const bool withRecord : { false, true }) {
        ModulePtr module(row.create(nullptr, withRecord ? &info : nullptr));
        if (module == nullptr)
            return;
        Buffers in(channelsOf(row), kFrameBlock);
        Buffers out(channelsOf(row), kFrameBlock);
        std::uint32_t seed = 23;
        in.fillNoise(seed);
        processSpan(*module, in, out, 0, kFrameBlock);
        Buffers inPlace(channelsOf(row), kFrameBlock);
        copyInto(inPlace, in);
        processSpan(*module, inPlace, inPlace, 0, kFrameBlock);
        Buffers untouched(channelsOf(row), kFrameBlock);
        const bool outOk = sameSamples(in, out) || (row.addsToOutputs && sameSamples(untouched, out));
        if (!outOk || !sameSamples(in, inPlace))
            report.add(std::string(row.name) + "unprepared",
                       std::string(row.name) + ": did not pass its input through before its first prepare" +
                           (withRecord ? " (constructed with a record)" : ""));
    }
}

// A span at an offset writes only its own frames.
inline void checkOffsetSpan(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, kFrameBlock, 25);
    if (!session.ready())
        return;
    session.out.fill(kUntouched);
    processSpan(*session.module, session.in, session.out, kSpanOffset, kSpanFrames);
    for (int c = 0; c < session.out.channels(); ++c)
        for (int i = 0; i < kFrameBlock; ++i) {
            const float v = session.out.channel(c)[i];
            const bool inside = i >= kSpanOffset && i < kSpanOffset + kSpanFrames;
            if (inside ? !std::isfinite(v) : v != kUntouched) {
                report.add(std::string(row.name) + "offset",
                           std::string(row.name) + ": a span of " + std::to_string(kSpanFrames) + " at " +
                               std::to_string(kSpanOffset) + (inside ? " left frame " : " wrote frame ") +
                               std::to_string(i) + (inside ? " not finite" : ""));
                return;
            }
        }
}

// Settled on noise, then input-silent blocks: the module works for its whole tail (exactly the
// tail, in whole blocks, unless it keeps the tail while it rings), then reports silence.
// A module that keeps its tail while ringing never reports silence over a loud input marked silent.
inline void checkTailLength(Report& report, const Z5EffectConformanceRow& row)
{
    if (row.keepsNoTail || row.leavesFlags)
        return;
    Session session(row, kFrameBlock, 27);
    if (!session.ready())
        return;
    Ysk::Z5M::vqDSP& module = *session.module;
    const auto settle = static_cast<int>(kSettleSeconds * session.info.sampleRate / kFrameBlock);
    for (int block = 0; block < settle; ++block) {
        session.in.fillNoise(session.seed);
        processSpan(module, session.in, session.out, 0, kFrameBlock);
    }
    auto* effect = dynamic_cast<Ysk::Z5M::Z5Effect*>(&module);
    const std::int64_t tail = effect != nullptr ? effect->getTailLength()
                                                : static_cast<std::int64_t>(0.2f * session.info.sampleRate);
    session.in.fill(0.0f);
    std::int64_t worked = 0;
    const auto limit = static_cast<int>(kSilenceSecondsLimit * session.info.sampleRate / kFrameBlock);
    for (int block = 0; block < limit; ++block) {
        const std::uint64_t flags = processSpan(module, session.in, session.out, 0, kFrameBlock,
                                                Ysk::Z5M::ProcessFlags::kInputSilent);
        if ((flags & Ysk::Z5M::ProcessFlags::kOutputSilent) != 0)
            break;
        worked += kFrameBlock;
    }
    const std::int64_t wholeTail = (tail + kFrameBlock - 1) / kFrameBlock * kFrameBlock;
    if (worked < tail || (!row.rearmsTail && worked != wholeTail))
        report.add(std::string(row.name) + "tail", std::string(row.name) + ": worked " + std::to_string(worked) +
                                                      " silent frames for a tail of " + std::to_string(tail));
    if (!row.rearmsTail)
        return;
    ModulePtr ringing = makePrepared(row, session.info);
    session.in.fill(kRingingLevel);
    processSpan(*ringing, session.in, session.out, 0, kFrameBlock);
    const auto seconds = static_cast<int>(session.info.sampleRate / kFrameBlock);
    for (int block = 0; block < seconds; ++block) {
        const std::uint64_t flags = processSpan(*ringing, session.in, session.out, 0, kFrameBlock,
                                                Ysk::Z5M::ProcessFlags::kInputSilent);
        if ((flags & Ysk::Z5M::ProcessFlags::kOutputSilent) != 0) {
            report.add(std::string(row.name) + "rearm",
                       std::string(row.name) + ": reported silence while its output rang");
            return;
        }
    }
}

// After the tail ran out, a change of each visible parameter: the module finishes whatever glide
// it starts, then reports silence again and leaves its outputs alone.
inline void checkGlideAfterTail(Report& report, const Z5EffectConformanceRow& row)
{
    if (row.keepsNoTail || row.leavesFlags)
        return;
    Session session(row, kFrameBlock, 29);
    if (!session.ready())
        return;
    Ysk::Z5M::vqDSP& module = *session.module;
    processSpan(module, session.in, session.out, 0, kFrameBlock);
    session.in.fill(0.0f);
    const auto limit = static_cast<int>(kGlideLimitSeconds * session.info.sampleRate / kFrameBlock);
    const auto untilSilent = [&](const std::string& what) {
        for (int block = 0; block < limit; ++block) {
            const std::uint64_t flags = processSpan(module, session.in, session.out, 0, kFrameBlock,
                                                    Ysk::Z5M::ProcessFlags::kInputSilent);
            if (!session.out.finite()) {
                report.add(std::string(row.name) + "glidefinite", std::string(row.name) + ": not finite " + what);
                return false;
            }
            if ((flags & Ysk::Z5M::ProcessFlags::kOutputSilent) != 0)
                return true;
        }
        report.add(std::string(row.name) + "glide", std::string(row.name) + ": never fell silent " + what);
        return false;
    };
    if (!untilSilent("after its input"))
        return;
    const auto visible = static_cast<int>(module.getNumParameters(0));
    for (int index = 0; index < visible; ++index) {
        const float v = module.getParameter(index);
        module.setParameter(index, v < 0.5f ? 1.0f : 0.0f);
        if (!untilSilent("after a change of parameter " + std::to_string(index)))
            return;
        session.out.fill(kUntouched);
        processSpan(module, session.in, session.out, 0, kFrameBlock, Ysk::Z5M::ProcessFlags::kInputSilent);
        for (int c = 0; c < session.out.channels(); ++c)
            if (session.out.channel(c)[0] != kUntouched) {
                report.add(std::string(row.name) + "glideuntouched",
                           std::string(row.name) + ": wrote its outputs after a glide had ended in silence");
                return;
            }
    }
}

// One block far longer than the record's block size.
inline void checkLongSpan(Report& report, const Z5EffectConformanceRow& row)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[0]);
    info.blockSize = kFrameBlock;
    ModulePtr module = makePrepared(row, info);
    if (module == nullptr)
        return;
    Buffers in(channelsOf(row), kLongSpan);
    Buffers out(channelsOf(row), kLongSpan);
    std::uint32_t seed = 31;
    in.fillNoise(seed);
    processChecked(report, std::string(row.name) + " long span", *module, in, out);
    if (!out.finite())
        report.add(std::string(row.name) + "longspan",
                   std::string(row.name) + ": a block of " + std::to_string(kLongSpan) + " is not finite");
}

inline void checkUnknownData(Report& report, const Z5EffectConformanceRow& row)
{
    Session session(row, 1, 33);
    if (!session.ready())
        return;
    std::int64_t size = -1;
    const void* answer = session.module->getData(kUnknownDataId, &size);
    const char byte = 0;
    if (answer != nullptr || size != 0 || session.module->setData(kUnknownDataId, &byte, 1))
        report.add(std::string(row.name) + "data", std::string(row.name) + ": answered an unknown data id");
}

// ---- Saved state

constexpr std::uint32_t kStateSeed = 43;
constexpr double kStateWarmUpSeconds = 0.25;
constexpr double kStateWindowSeconds = 0.25;
constexpr double kStateLevelToleranceDb = 1.0;
constexpr double kStateSilentRms = 1e-5;

// The values a state holds: every visible parameter as the module answers it (the hidden ones
// are set by owners or derived from the visible ones).
inline std::vector<float> savedValues(Ysk::Z5M::vqDSP& module)
{
    std::vector<float> values(static_cast<std::size_t>(module.getNumParameters(0)));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = module.getParameter(static_cast<int>(i));
    return values;
}

// The RMS level of one instance's output over the window after the warm-up, on the same input
// and random draws as every other instance. A first silent block comes before, as a host's
// blocks come before its audio: what changed meanwhile takes effect there without glides.
inline double restoredLevel(Ysk::Z5M::vqDSP& module, const Z5EffectConformanceRow& row, float rate)
{
    Buffers in(channelsOf(row), kPreparedBlock);
    Buffers out(channelsOf(row), kPreparedBlock);
    in.fill(0.0f);
    processSpan(module, in, out, 0, kPreparedBlock, Ysk::Z5M::ProcessFlags::kInputSilent);
    std::uint32_t seed = kStateSeed;
    const auto warmUp = static_cast<int>(kStateWarmUpSeconds * rate / kPreparedBlock);
    const auto window = static_cast<int>(kStateWindowSeconds * rate / kPreparedBlock);
    double sum = 0.0;
    for (int block = 0; block < warmUp + window; ++block) {
        in.fillNoise(seed);
        seedModuleRandom(static_cast<std::uint32_t>(block) + kStateSeed);
        processSpan(module, in, out, 0, kPreparedBlock);
        if (block < warmUp)
            continue;
        for (int c = 0; c < out.channels(); ++c)
            for (int i = 0; i < kPreparedBlock; ++i)
                sum += static_cast<double>(out.channel(c)[i]) * out.channel(c)[i];
    }
    return std::sqrt(sum / (static_cast<double>(window) * kPreparedBlock * out.channels()));
}

// Random values on the visible parameters, set twice around a block (a setting that waits for
// the next block is made again after it) and saved; then restored in index order into a prepared
// instance and into an unprepared one prepared afterwards. Both hold what was saved (but for the
// row's stateSkips) and sound alike.
inline void checkStateRestore(Report& report, const Z5EffectConformanceRow& row)
{
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kRates[1]);
    ModulePtr source = makePrepared(row, info);
    if (source == nullptr)
        return;
    const auto total = static_cast<int>(source->getNumParameters(0));
    std::vector<float> random(static_cast<std::size_t>(total));
    std::uint32_t seed = kStateSeed;
    for (float& v : random) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f;
    }
    Buffers in(channelsOf(row), kPreparedBlock);
    Buffers out(channelsOf(row), kPreparedBlock);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < total; ++i)
            source->setParameter(i, random[static_cast<std::size_t>(i)]);
        in.fillNoise(seed);
        processSpan(*source, in, out, 0, kPreparedBlock);
    }
    const std::vector<float> saved = savedValues(*source);

    seedModuleRandom(kStateSeed);
    ModulePtr prepared = makePrepared(row, info);
    seedModuleRandom(kStateSeed);
    ModulePtr unprepared(row.create(nullptr, nullptr));
    for (int i = 0; i < total; ++i) {
        prepared->setParameter(i, saved[static_cast<std::size_t>(i)]);
        unprepared->setParameter(i, saved[static_cast<std::size_t>(i)]);
    }
    unprepared->prepare(&info);
    const std::pair<const char*, Ysk::Z5M::vqDSP*> restored[] = { { "a prepared", prepared.get() },
                                                                   { "an unprepared", unprepared.get() } };
    for (const auto& [kind, module] : restored) {
        const std::vector<float> held = savedValues(*module);
        for (int i = 0; i < total; ++i) {
            if (std::find(row.stateSkips.begin(), row.stateSkips.end(), i) != row.stateSkips.end())
                continue;
            const float want = saved[static_cast<std::size_t>(i)];
            const float got = held[static_cast<std::size_t>(i)];
            if (!(std::fabs(got - want) <= kNormalisedTolerance)) {
                report.add(std::string(row.name) + "state" + kind,
                           std::string(row.name) + ": parameter " + std::to_string(i) + " saved as " +
                               std::to_string(want) + " restores as " + std::to_string(got) + " into " + kind +
                               " instance");
                break;
            }
        }
    }
    const double a = restoredLevel(*prepared, row, info.sampleRate);
    const double b = restoredLevel(*unprepared, row, info.sampleRate);
    const bool bothSilent = a < kStateSilentRms && b < kStateSilentRms;
    const double apart = bothSilent ? 0.0 : std::fabs(20.0 * std::log10((a + kStateSilentRms) / (b + kStateSilentRms)));
    if (!(apart <= kStateLevelToleranceDb))
        report.add(std::string(row.name) + "statesound",
                   std::string(row.name) + ": a restored state sounds " + std::to_string(apart) +
                       " dB apart restored into a prepared and into an unprepared instance");
}

// The frame checks on one row; an empty answer means the module keeps the frame's rules.
inline Report runFrame(const Z5EffectConformanceRow& row)
{
    Report report;
    checkConstructionRecord(report, row);
    checkPassThroughBeforePrepare(report, row);
    checkOffsetSpan(report, row);
    checkTailLength(report, row);
    checkGlideAfterTail(report, row);
    checkLongSpan(report, row);
    checkUnknownData(report, row);
    return report;
}

// Runs every check on one row; an empty answer means the module conforms.
inline Report run(const Z5EffectConformanceRow& row)
{
    Report report;
    for (const float rate : kRates)
        checkBlocks(report, row, rate);
    checkSweeps(report, row);
    checkTexts(report, row);
    checkStateRestore(report, row);
    checkSilence(report, row);
    checkAllocations(report, row);
    checkTempo(report, row);
    checkPatch(report, row);
    return report;
}

// idle on one thread while another processes, for a row whose idle does work; for ThreadSanitizer.
inline void runIdleBesideProcess(const Z5EffectConformanceRow& row)
{
    if (!row.worksInIdle)
        return;
    Session session(row, kSweepBlock, 17);
    ASSERT_TRUE(session.ready()) << row.name;
    Ysk::Z5M::vqDSP& module = *session.module;
    std::atomic<bool> done{ false };
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            module.idle();
    });
    bool finite = true;
    for (int round = 0; round < kIdleRounds; ++round) {
        session.in.fillNoise(session.seed);
        std::uint64_t flags = 0;
        module.process(session.in.data(), session.out.data(), kSweepBlock, &flags, 0);
        finite = finite && session.out.finite();
    }
    done.store(true, std::memory_order_release);
    editing.join();
    EXPECT_TRUE(finite) << row.name;
}

// ---- Non-finite samples through the owners' guard (vqDSP::processFinite)

// A 1 kHz tone at −12 dBFS in 256-frame blocks at 48 kHz, in place in eight channels as the patch
// host runs its parts, at the defaults and at random settings. One NaN sample in the input is
// silence to the module: the output is that of a twin given 0 there, bit for bit. A state an
// unguarded block poisoned is cleared the first time it reaches the output, for good, without
// allocating, and the module then plays: a third of a second on it is audible when a module
// prepared afresh at the clear is (or, never cleared, when its twin is).
constexpr int kNonFiniteChannels = 8;
constexpr int kNonFiniteBlock = 256;
constexpr float kNonFiniteRate = 48000.0f;
constexpr double kNonFiniteToneHz = 1000.0;
constexpr float kNonFiniteToneLevel = 0.25118864f; // −12 dBFS
constexpr int kNonFiniteRandomSettings = 8;
constexpr int kNonFiniteWarmUpBlocks = 8;
constexpr int kNonFiniteLaterBlocks = 10;
// Guarded blocks given to a poisoned state to reach the output (through a delay, say).
constexpr int kNonFiniteSearchBlocks = 64;
// Blocks after a clear within which the module plays again (its glides and fades after a prepare
// run their course): about a third of a second.
constexpr int kNonFiniteSettleBlocks = 64;
constexpr int kNonFiniteFrame = 100;
// Below this RMS (−60 dBFS, 48 dB under the tone) a block counts as silent: a setting that all but
// mutes a module (DJReverb armed for a drop leaks −64 dBFS of dry signal when prepared one way,
// −106 the other) is not one that plays. A module that plays on is at most 40 dB quieter than the
// one it is compared with.
constexpr double kNonFiniteSilentRms = 1e-3;
constexpr double kNonFiniteQuieterAtMost = 0.01;
constexpr std::uint32_t kNonFiniteSeed = 41;

struct NonFiniteTone {
    Buffers buffers { kNonFiniteChannels, kNonFiniteBlock };
    double phase = 0.0;

    // The next block of the tone in the input channels (the others silent).
    void next(int inputs)
    {
        const double step = 2.0 * 3.14159265358979323846 * kNonFiniteToneHz / kNonFiniteRate;
        for (int i = 0; i < kNonFiniteBlock; ++i) {
            const auto v = static_cast<float>(kNonFiniteToneLevel * std::sin(phase));
            phase += step;
            for (int c = 0; c < kNonFiniteChannels; ++c)
                buffers.channel(c)[i] = c < inputs ? v : 0.0f;
        }
    }
    double rms()
    {
        double sum = 0.0;
        for (int c = 0; c < kNonFiniteChannels; ++c)
            for (int i = 0; i < kNonFiniteBlock; ++i)
                sum += static_cast<double>(buffers.channel(c)[i]) * buffers.channel(c)[i];
        return std::sqrt(sum / (kNonFiniteChannels * kNonFiniteBlock));
    }
};

// One module of a pair, fed in step with its twin.
struct NonFiniteRun {
    Ysk::Z5M::vqStreamInfo info;
    ModulePtr module;
    NonFiniteTone tone;
    std::uint64_t layout = 0;
    int inputs = 2;

    NonFiniteRun(const Z5EffectConformanceRow& row, const std::vector<float>& setting) : inputs(channelsOf(row))
    {
        info.setSampleRate(kNonFiniteRate);
        info.blockSize = kNonFiniteBlock;
        info.numInputs = row.channels;
        info.numOutputs = row.channels;
        module = makePrepared(row, info);
        if (module == nullptr)
            return;
        for (std::size_t index = 0; index < setting.size(); ++index)
            module->setParameter(static_cast<int>(index), setting[index]);
        layout = Ysk::Z5M::Z5Patch::layoutBitsFor(inputs);
    }
    // One block of the tone, through the guard or (guarded false) as an unguarded owner runs it.
    void block(int index, bool guarded, bool withNaN, float replacement = 0.0f)
    {
        tone.next(inputs);
        if (withNaN)
            tone.buffers.channel(0)[kNonFiniteFrame] = replacement;
        std::uint64_t flags = layout;
        seedModuleRandom(kNonFiniteSeed + static_cast<std::uint32_t>(index));
        float** io = tone.buffers.data();
        if (guarded)
            module->processFinite(io, io, kNonFiniteBlock, &flags, 0, inputs, Ysk::Z5M::vqDSP::kOutputsOfLayout);
        else
            module->process(io, io, kNonFiniteBlock, &flags, 0);
    }
};

// The settings the check runs at: none (the defaults) then random values for every parameter.
inline std::vector<std::vector<float>> nonFiniteSettings(const Z5EffectConformanceRow& row)
{
    std::vector<std::vector<float>> settings(1);
    Ysk::Z5M::vqStreamInfo info;
    setUpRecord(info, row, kNonFiniteRate);
    ModulePtr probe = makePrepared(row, info);
    if (probe == nullptr)
        return settings;
    const auto total = static_cast<int>(probe->getNumParameters(1));
    std::uint32_t seed = kNonFiniteSeed;
    for (int s = 0; s < kNonFiniteRandomSettings; ++s) {
        std::vector<float>& values = settings.emplace_back();
        for (int index = 0; index < total; ++index) {
            seed = seed * 1664525u + 1013904223u;
            values.push_back(static_cast<float>(seed >> 8) / 16777216.0f);
        }
    }
    return settings;
}

// Whether two modules fed the same tone sound alike up to block `last` (one of their own that
// draws on something beyond the thread's generator may not).
inline bool reproducible(const Z5EffectConformanceRow& row, const std::vector<float>& setting, int last)
{
    NonFiniteRun a(row, setting);
    NonFiniteRun b(row, setting);
    for (int block = 0; block <= last; ++block) {
        a.block(block, true, false);
        b.block(block, true, false);
        if (!sameSamples(a.tone.buffers, b.tone.buffers))
            return false;
    }
    return true;
}

inline void checkNonFiniteInput(Report& report, const Z5EffectConformanceRow& row, const std::vector<float>& setting,
                                const std::string& where)
{
    NonFiniteRun fed(row, setting);
    NonFiniteRun twin(row, setting);
    if (fed.module == nullptr)
        return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A module two instances of which sound apart (a noise of its own) is not compared sample by
    // sample.
    bool alike = true;
    for (int block = 0; block < kNonFiniteWarmUpBlocks + 1 + kNonFiniteLaterBlocks; ++block) {
        const bool withNaN = block == kNonFiniteWarmUpBlocks;
        fed.block(block, true, withNaN, nan);
        twin.block(block, true, withNaN, 0.0f);
        const bool same = sameSamples(fed.tone.buffers, twin.tone.buffers);
        if (block < kNonFiniteWarmUpBlocks)
            alike = alike && same;
        else if (alike && !same && reproducible(row, setting, block)) {
            report.add(where + "input", where + ": a NaN input sample sounds unlike silence there, from block " +
                                            std::to_string(block - kNonFiniteWarmUpBlocks));
            return;
        }
        if (!fed.tone.buffers.finite()) {
            report.add(where + "input", where + ": output not finite after a NaN input sample");
            return;
        }
    }
    if (fed.module->getNonFiniteInputs() != 1 || fed.module->getNonFiniteResets() != 0)
        report.add(where + "inputcount", where + ": silenced " + std::to_string(fed.module->getNonFiniteInputs()) +
                                             " input samples and cleared " +
                                             std::to_string(fed.module->getNonFiniteResets()) + " times for one NaN");
    if (twin.tone.rms() > kNonFiniteSilentRms && !(fed.tone.rms() > kNonFiniteQuieterAtMost * twin.tone.rms()))
        report.add(where + "inputsilent", where + ": silent " + std::to_string(kNonFiniteLaterBlocks) +
                                              " blocks after a NaN input sample, where its twin plays");
}

inline void checkNonFiniteState(Report& report, const Z5EffectConformanceRow& row, const std::vector<float>& setting,
                                const std::string& where)
{
    NonFiniteRun poisoned(row, setting);
    NonFiniteRun twin(row, setting);
    if (poisoned.module == nullptr)
        return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int block = 0; block < kNonFiniteWarmUpBlocks; ++block) {
        poisoned.block(block, true, false);
        twin.block(block, true, false);
    }
    poisoned.block(kNonFiniteWarmUpBlocks, false, true, nan);
    twin.block(kNonFiniteWarmUpBlocks, true, false);
    // Guarded blocks until kNonFiniteSettleBlocks after the first clear, or kNonFiniteSearchBlocks
    // when the poison never reaches the output.
    int clearedAt = -1;
    double phaseAfterClear = 0.0;
    int later = 1;
    std::size_t allocations = 0;
    bool finite = true;
    {
        CountingAllocator::Scope scope;
        for (; later <= (clearedAt < 0 ? kNonFiniteSearchBlocks : clearedAt + kNonFiniteSettleBlocks); ++later) {
            poisoned.block(kNonFiniteWarmUpBlocks + later, true, false);
            finite = finite && poisoned.tone.buffers.finite();
            if (clearedAt < 0 && poisoned.module->getNonFiniteResets() != 0) {
                clearedAt = later;
                phaseAfterClear = poisoned.tone.phase;
            }
        }
        allocations = scope.allocations();
    }
    const std::uint64_t resets = poisoned.module->getNonFiniteResets();
    if (!finite)
        report.add(where + "state", where + ": the guard let a sample that is not finite through");
    if (resets > 1)
        report.add(where + "resets", where + ": cleared " + std::to_string(resets) +
                                         " times: a clear left its state not finite");
    if (allocations != 0)
        report.add(where + "alloc", where + ": allocated " + std::to_string(allocations) + " times while cleared");
    // Cleared, it plays as a module prepared afresh at that moment does; never cleared, as its twin.
    double expected = 0.0;
    if (clearedAt >= 0) {
        NonFiniteRun fresh(row, setting);
        fresh.tone.phase = phaseAfterClear;
        for (int block = clearedAt + 1; block < later; ++block)
            fresh.block(kNonFiniteWarmUpBlocks + block, true, false);
        expected = fresh.tone.rms();
    } else {
        for (int block = 1; block < later; ++block)
            twin.block(kNonFiniteWarmUpBlocks + block, true, false);
        expected = twin.tone.rms();
    }
    const double rms = poisoned.tone.rms();
    if (expected > kNonFiniteSilentRms && !(rms > kNonFiniteQuieterAtMost * expected))
        report.add(where + "silent", where + ": silent " + std::to_string(later - 1) + " blocks after a NaN (" +
                                         (clearedAt >= 0 ? "cleared" : "never cleared") + ", RMS " +
                                         std::to_string(rms) + "), where it would play at RMS " +
                                         std::to_string(expected));
}

// The non-finite checks on one row at every setting; an empty answer means it keeps finite.
inline Report runNonFinite(const Z5EffectConformanceRow& row)
{
    Report report;
    const std::vector<std::vector<float>> settings = nonFiniteSettings(row);
    for (std::size_t s = 0; s < settings.size(); ++s) {
        const std::string where = std::string(row.name) + (s == 0 ? " at its defaults" : " at random setting " + std::to_string(s));
        checkNonFiniteInput(report, row, settings[s], where);
        checkNonFiniteState(report, row, settings[s], where);
    }
    return report;
}

} // namespace Conformance

// The whole rig over one row, as one test failure listing every problem; idle beside
// process as well for a row whose idle does work.
inline void expectZ5EffectConforms(const Z5EffectConformanceRow& row)
{
    const Conformance::Report report = Conformance::run(row);
    EXPECT_TRUE(report.problems.empty()) << report.joined();
    Conformance::runIdleBesideProcess(row);
}

// The rig over every row of a module family's table.
inline void expectZ5EffectsConform(const std::vector<Z5EffectConformanceRow>& rows)
{
    for (const Z5EffectConformanceRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectZ5EffectConforms(row);
    }
}

// Every row of a table renders noise alike in calls of every size of kCallSizes, except the kinds
// `differing` names (with the reason): those must still differ, so that a mended kind leaves it.
inline void expectZ5CallSizesAgree(const std::vector<Z5EffectConformanceRow>& rows,
                                   const std::map<std::string, const char*>& differing)
{
    for (const Z5EffectConformanceRow& row : rows) {
        const Conformance::CallSizeDifference difference = Conformance::worstCallSizeDifference(row);
        const bool agrees = difference.worst <= Conformance::kCallSizeTolerance;
        if (differing.count(row.name) != 0)
            EXPECT_FALSE(agrees) << row.name << " now renders alike in calls of any size: take it off the list";
        else
            EXPECT_TRUE(agrees) << row.name << " differs by " << difference.worst << " in calls of " << difference.size;
    }
}

// The non-finite checks over every row of a table, one failure per row listing its problems.
inline void expectZ5EffectsKeepFinite(const std::vector<Z5EffectConformanceRow>& rows)
{
    for (const Z5EffectConformanceRow& row : rows) {
        const Conformance::Report report = Conformance::runNonFinite(row);
        EXPECT_TRUE(report.problems.empty()) << row.name << ":\n" << report.joined();
    }
}

// The frame checks over every row of a table, one failure per row listing its problems.
inline void expectZ5FramesConform(const std::vector<Z5EffectConformanceRow>& rows)
{
    for (const Z5EffectConformanceRow& row : rows) {
        const Conformance::Report report = Conformance::runFrame(row);
        EXPECT_TRUE(report.problems.empty()) << row.name << ":\n" << report.joined();
    }
}

} // namespace Felu::Test
