/*
 * Creates FFTW plans on demand, stores them by direction and size, and runs them on callers'
 * buffers. Each prepare method first looks without locking, then takes the mutex, plans on
 * temporary arrays and publishes the plans atomically. The find methods only load a slot. Complex
 * execution plans a missing size itself, whereas real execution reports failure, so real sizes
 * must be prepared beforehand.
 */
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Ysk::Z5M {

namespace {

constexpr unsigned kDirections = 2;
// FFTW_UNALIGNED is what lets a plan made on FFTW's own aligned arrays run on caller buffers of
// any alignment.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_UNALIGNED;

// One kind's plans: [direction][log2 of the size].
using PlanSlots = std::array<std::array<std::atomic<fftwf_plan>, FftPlanCache::kMaxLog2 + 1>, kDirections>;

// One mutex covers all three plan sets because FFTW's planner is not thread-safe, while executing
// a finished plan is.
struct PlanTable {
    std::mutex plannerMutex;
    std::atomic<unsigned> made{0};
    PlanSlots plans{};
    PlanSlots realPlans{};
    PlanSlots inPlacePlans{};
};

// Plans live until process exit, so the table is never destroyed.
PlanTable& fftPlanTable()
{
    static PlanTable* const instance = new PlanTable();
    return *instance;
}

// Gives 10 for 1024 and 0 for 1. Callers check isPlannable first, which keeps the shift in range.
unsigned log2Of(unsigned n)
{
    unsigned bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

// The acquire loads pair with the release store in fillSlots, so a thread that sees a plan pointer
// also sees the finished plan behind it.
bool bothPlanned(const PlanSlots& slots, unsigned index)
{
    return slots[0][index].load(std::memory_order_acquire) != nullptr
        && slots[1][index].load(std::memory_order_acquire) != nullptr;
}

// Under the planner mutex: fills the empty slots of size 2^index with makePlan(direction), both
// directions; false when a plan could not be made.
template <typename MakePlan>
bool fillSlots(PlanTable& table, PlanSlots& slots, unsigned index, MakePlan makePlan)
{
    bool ready = true;
    for (unsigned direction = 0; direction < kDirections; ++direction) {
        std::atomic<fftwf_plan>& slot = slots[direction][index];
        // Looks again under the lock, since another thread may have filled the slot after the
        // caller's unlocked test. Relaxed order is enough here because the mutex orders all
        // writers.
        if (slot.load(std::memory_order_relaxed) != nullptr)
            continue;
        fftwf_plan plan = makePlan(direction);
        if (plan == nullptr) {
            // A failed direction leaves its slot null, so a later prepare tries it again; the
            // other direction is still attempted.
            ready = false;
            continue;
        }
        slot.store(plan, std::memory_order_release);
        table.made.fetch_add(1, std::memory_order_relaxed);
    }
    return ready;
}

// Direction 0 is forward and 1 backward, the same order the lookups use with inverse ? 1 : 0.
int signOf(unsigned direction) { return direction == 0 ? FFTW_FORWARD : FFTW_BACKWARD; }

} // namespace

bool FftPlanCache::isPlannable(unsigned n)
{
    // Zero needs its own test because it would pass the bit test. 8 & 7 is 0, so 8 is accepted; 12
    // & 11 is 8, so 12 is refused.
    return n != 0 && (n & (n - 1)) == 0 && n <= (1u << kMaxLog2);
}

bool FftPlanCache::prepare(unsigned n)
{
    if (!isPlannable(n))
        return false;
    const unsigned index = log2Of(n);
    PlanTable& table = fftPlanTable();
    if (bothPlanned(table.plans, index))
        return true;

    std::lock_guard<std::mutex> lock(table.plannerMutex);
    // FFTW_ESTIMATE leaves both arrays untouched; distinct arrays make the plans out of place.
    fftwf_complex* from = fftwf_alloc_complex(n);
    fftwf_complex* to = fftwf_alloc_complex(n);
    const bool ready = from != nullptr && to != nullptr && fillSlots(table, table.plans, index, [&](unsigned direction) {
        return fftwf_plan_dft_1d(static_cast<int>(n), from, to, signOf(direction), kPlanFlags);
    });
    // The plans outlive these arrays: execution always supplies its own buffers through FFTW's
    // new-array calls.
    fftwf_free(from);
    fftwf_free(to);
    return ready;
}

fftwf_plan FftPlanCache::find(unsigned n, bool inverse)
{
    if (!isPlannable(n))
        return nullptr;
    return fftPlanTable().plans[inverse ? 1 : 0][log2Of(n)].load(std::memory_order_acquire);
}

unsigned FftPlanCache::plansMade()
{
    return fftPlanTable().made.load(std::memory_order_relaxed);
}

bool FftPlanCache::executesWithoutMemory(unsigned n)
{
    return isPlannable(n) && n <= kAllocationFreeSize;
}

bool FftPlanCache::execute(const float* input, float* output, unsigned n, bool inverse)
{
    if (input == nullptr || output == nullptr || !isPlannable(n))
        return false;
    const auto from = reinterpret_cast<std::uintptr_t>(input);
    const auto to = reinterpret_cast<std::uintptr_t>(output);
    const std::uintptr_t bytes = 2u * sizeof(float) * n;
    // Treats both buffers as half-open ranges. For n = 4 each is 32 bytes, so an output starting
    // 32 bytes after the input is accepted and one starting 16 bytes after it is refused.
    if (from < to + bytes && to < from + bytes)
        return false;
    fftwf_plan plan = find(n, inverse);
    if (plan == nullptr) {
        if (!prepare(n))
            return false;
        // prepare reports only success, so the plan for the wanted direction is looked up again.
        plan = find(n, inverse);
        if (plan == nullptr)
            return false;
    }
    // An out-of-place complex plan made without FFTW_DESTROY_INPUT leaves its input untouched.
    fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(const_cast<float*>(input)),
                      reinterpret_cast<fftwf_complex*>(output));
    return true;
}

bool FftPlanCache::prepareReal(unsigned n)
{
    if (!isPlannable(n))
        return false;
    const unsigned index = log2Of(n);
    PlanTable& table = fftPlanTable();
    if (bothPlanned(table.realPlans, index))
        return true;

    std::lock_guard<std::mutex> lock(table.plannerMutex);
    float* reals = fftwf_alloc_real(n);
    // The spectrum of real input is conjugate-symmetric, so n / 2 + 1 bins describe it fully: 5
    // bins for 8 reals.
    fftwf_complex* bins = fftwf_alloc_complex(n / 2 + 1);
    const int size = static_cast<int>(n);
    const bool ready = reals != nullptr && bins != nullptr
        && fillSlots(table, table.realPlans, index, [&](unsigned direction) {
               // The two directions need different planner calls, and the slot order must match
               // findReal: 0 real to complex, 1 complex to real.
               return direction == 0 ? fftwf_plan_dft_r2c_1d(size, reals, bins, kPlanFlags)
                                     : fftwf_plan_dft_c2r_1d(size, bins, reals, kPlanFlags);
           });
    fftwf_free(reals);
    fftwf_free(bins);
    return ready;
}

fftwf_plan FftPlanCache::findReal(unsigned n, bool inverse)
{
    if (!isPlannable(n))
        return nullptr;
    return fftPlanTable().realPlans[inverse ? 1 : 0][log2Of(n)].load(std::memory_order_acquire);
}

// An unplannable size also gives a null plan and so false. The buffers are not checked: the caller
// supplies n floats and n / 2 + 1 bins that do not overlap.
bool FftPlanCache::executeRealForward(const float* input, fftwf_complex* output, unsigned n)
{
    fftwf_plan plan = findReal(n, false);
    if (plan == nullptr)
        return false;
    // A forward real plan made without FFTW_DESTROY_INPUT leaves its input untouched.
    fftwf_execute_dft_r2c(plan, const_cast<float*>(input), output);
    return true;
}

bool FftPlanCache::executeRealInverse(fftwf_complex* input, float* output, unsigned n)
{
    fftwf_plan plan = findReal(n, true);
    if (plan == nullptr)
        return false;
    fftwf_execute_dft_c2r(plan, input, output);
    return true;
}

bool FftPlanCache::prepareInPlace(unsigned n)
{
    if (!isPlannable(n))
        return false;
    const unsigned index = log2Of(n);
    PlanTable& table = fftPlanTable();
    if (bothPlanned(table.inPlacePlans, index))
        return true;

    std::lock_guard<std::mutex> lock(table.plannerMutex);
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    // Passing the same array twice is what makes the plan in-place; FFTW requires such a plan to
    // be executed with equal input and output pointers, as executeInPlace does.
    const bool ready = scratch != nullptr && fillSlots(table, table.inPlacePlans, index, [&](unsigned direction) {
        return fftwf_plan_dft_1d(static_cast<int>(n), scratch, scratch, signOf(direction), kPlanFlags);
    });
    fftwf_free(scratch);
    return ready;
}

bool FftPlanCache::executeInPlace(float* data, unsigned n, bool inverse)
{
    // Once both directions exist, this preparation costs two atomic loads and takes no lock.
    if (data == nullptr || !prepareInPlace(n))
        return false;
    fftwf_plan plan = fftPlanTable().inPlacePlans[inverse ? 1 : 0][log2Of(n)].load(std::memory_order_acquire);
    if (plan == nullptr)
        return false;
    auto* values = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, values, values);
    return true;
}

} // namespace Ysk::Z5M
