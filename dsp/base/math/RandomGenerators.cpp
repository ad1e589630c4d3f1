#include "dsp/base/math/RandomGenerators.h"

#include "framework/voices/InstanceRandom.h"
#include "framework/voices/RandomStream.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>

namespace Ysk::Z5M {
namespace {

using Vudarar::Dsp::Float4;
typedef std::uint32_t UInt4 __attribute__((vector_size(16)));

constexpr std::uint32_t kMultiplier = 48271;
constexpr std::uint32_t kStateMask = Vudarar::InstanceRandom::kLibraryStateMask;
// Exactly 2^-23 and 2^-22, so the largest state stays below 1.0.
constexpr float kUnipolarScale = 0x1p-23f;
constexpr float kBipolarScale = 0x1p-22f;
constexpr Float4 kOnes { 1.0f, 1.0f, 1.0f, 1.0f };
constexpr const char* kRandomDevice = "/dev/urandom";

constexpr std::uint32_t kMultiplier2 = kMultiplier * kMultiplier;
constexpr std::uint32_t kMultiplier3 = kMultiplier2 * kMultiplier;
constexpr std::uint32_t kMultiplier4 = kMultiplier3 * kMultiplier;
constexpr UInt4 kFirstPowers { kMultiplier, kMultiplier2, kMultiplier3, kMultiplier4 };
constexpr std::uint32_t kMultiplier8 = kMultiplier4 * kMultiplier4;
constexpr UInt4 kFifthToEighthPowers { kMultiplier4 * kMultiplier, kMultiplier4 * kMultiplier2, kMultiplier4 * kMultiplier3,
    kMultiplier8 };
constexpr UInt4 kEighthPower { kMultiplier8, kMultiplier8, kMultiplier8, kMultiplier8 };
constexpr UInt4 kMask4 { kStateMask, kStateMask, kStateMask, kStateMask };

// Each thread's generator: plain words, so the thread-local needs neither a
// constructor nor an exit destructor, and initial-exec keeps glibc from allocating
// the block on a thread's first access inside a dlopen'ed plug-in.
struct ThreadGenerator {
    std::uint32_t state;
    bool seeded;
};
thread_local ThreadGenerator threadGenerator __attribute__((tls_model("initial-exec"))) = { 0, false };

// The device's value for the whole process (the top bit marks it read) and a count
// that gives every thread its own seed from it.
std::atomic<std::uint64_t> processSeed { 0 };
std::atomic<std::uint64_t> threadCounter { 0 };
constexpr std::uint64_t kSeedReadMark = 1ull << 63;
constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

std::uint64_t readProcessSeed()
{
    std::uint64_t seed = processSeed.load(std::memory_order_acquire);
    if (seed != 0)
        return seed;
    std::random_device device(kRandomDevice);
    const std::uint64_t read = (static_cast<std::uint64_t>(device()) << 32 | device()) | kSeedReadMark;
    std::uint64_t expected = 0;
    return processSeed.compare_exchange_strong(expected, read, std::memory_order_acq_rel) ? read : expected;
}

void seed(ThreadGenerator& generator, std::uint32_t value)
{
    // Odd, so that multiplying by the odd multiplier never reaches 0.
    generator.state = (value & kStateMask) | 1u;
    generator.seeded = true;
}

std::uint32_t& threadState()
{
    ThreadGenerator& own = threadGenerator;
    if (__builtin_expect(!own.seeded, 0)) {
        const std::uint64_t index = threadCounter.fetch_add(1, std::memory_order_relaxed);
        seed(own, static_cast<std::uint32_t>(Vudarar::RandomStream::splitMix(readProcessSeed() + index * kGoldenGamma)));
    }
    return own.state;
}

// The state the calling thread draws from: that of the engine instance whose scope is open
// on it, else the thread's own.
std::uint32_t& generator()
{
    if (Vudarar::InstanceRandom* instance = Vudarar::InstanceRandom::current())
        return instance->libraryState;
    return threadState();
}

std::uint32_t step(std::uint32_t& state)
{
    state = (state * kMultiplier) & kStateMask;
    return state;
}

float unipolarOf(std::uint32_t state) { return static_cast<float>(state) * kUnipolarScale; }
float bipolarOf(std::uint32_t state) { return static_cast<float>(state) * kBipolarScale - 1.0f; }

// The next four states at once; the last lane becomes the state.
UInt4 nextFour(std::uint32_t& state)
{
    const UInt4 states = (UInt4 { state, state, state, state } * kFirstPowers) & kMask4;
    state = states[3];
    return states;
}

// States stay below 2^23, so the signed conversion (one instruction) is exact.
Float4 toFloat(UInt4 states) { return __builtin_convertvector((Vudarar::Dsp::Int4)states, Float4); }

template <typename Scale>
void fill(float* out, long count, Scale&& scale)
{
    if (out == nullptr || count <= 0)
        return;
    std::uint32_t& state = generator();
    long i = 0;
    // Two independent four-lane chains, eight values per step, so their multiplies overlap.
    if (count >= 8) {
        const UInt4 start { state, state, state, state };
        UInt4 first = (start * kFirstPowers) & kMask4;
        UInt4 second = (start * kFifthToEighthPowers) & kMask4;
        for (;;) {
            const Float4 low = scale(toFloat(first));
            const Float4 high = scale(toFloat(second));
            std::memcpy(out + i, &low, sizeof low);
            std::memcpy(out + i + 4, &high, sizeof high);
            i += 8;
            if (i + 8 > count)
                break;
            first = (first * kEighthPower) & kMask4;
            second = (second * kEighthPower) & kMask4;
        }
        state = second[3];
    }
    if (i + 4 <= count) {
        const Float4 values = scale(toFloat(nextFour(state)));
        std::memcpy(out + i, &values, sizeof values);
        i += 4;
    }
    for (; i < count; ++i)
        out[i] = scale(Float4 { static_cast<float>(step(state)), 0.0f, 0.0f, 0.0f })[0];
}

Float4 unipolarLanes(Float4 states) { return states * kUnipolarScale; }
Float4 bipolarLanes(Float4 states) { return states * kBipolarScale - kOnes; }

} // namespace

void warmUpRandom() { readProcessSeed(); }

float randomUnipolar() { return unipolarOf(step(generator())); }

float randomBipolar() { return bipolarOf(step(generator())); }

Float4 randomUnipolar4() { return unipolarLanes(toFloat(nextFour(generator()))); }

Float4 randomBipolar4() { return bipolarLanes(toFloat(nextFour(generator()))); }

void fillRandomUnipolar(float* out, long count)
{
    fill(out, count, [](Float4 states) { return unipolarLanes(states); });
}

void fillRandomBipolar(float* out, long count)
{
    fill(out, count, [](Float4 states) { return bipolarLanes(states); });
}

float randomHalfGaussian(float sigma)
{
    float u = 0.0f, v = 0.0f, s = 0.0f;
    do {
        u = 2.0f * randomUnipolar() - 1.0f;
        v = 2.0f * randomUnipolar() - 1.0f;
        s = u * u + v * v;
    } while (s >= 1.0f || s == 0.0f);
    const float g = std::fabs(u * std::sqrt(-2.0f * std::log(s) / s) * sigma);
    return g > 1.0f ? randomUnipolar() : g;
}

namespace RandomTesting {

void seedThisThread(std::uint32_t value) { seed(threadGenerator, value); }

void setThisThreadState(std::uint32_t state)
{
    threadGenerator.state = state;
    threadGenerator.seeded = true;
}

std::uint32_t thisThreadState() { return threadState(); }

} // namespace RandomTesting

void clearPhasor(QuadratureOscillator* record)
{
    if (record != nullptr)
        *record = QuadratureOscillator {};
}

} // namespace Ysk::Z5M
