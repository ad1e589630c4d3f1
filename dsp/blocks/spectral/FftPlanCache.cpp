#include "dsp/blocks/spectral/FftPlanCache.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Ysk::Z5M {

namespace {

constexpr unsigned kDirections = 2;
constexpr unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_UNALIGNED;

struct PlanTable {
    std::mutex plannerMutex;
    std::atomic<unsigned> made{0};
    std::array<std::array<std::atomic<fftwf_plan>, FftPlanCache::kMaxLog2 + 1>, kDirections> plans{};
    std::array<std::array<std::atomic<fftwf_plan>, FftPlanCache::kMaxLog2 + 1>, kDirections> realPlans{};
    std::array<std::array<std::atomic<fftwf_plan>, FftPlanCache::kMaxLog2 + 1>, kDirections> inPlacePlans{};
};

// Plans live until process exit, so the table is never destroyed.
PlanTable& fftPlanTable()
{
    static PlanTable* const instance = new PlanTable();
    return *instance;
}

unsigned log2Of(unsigned n)
{
    unsigned bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

} // namespace

bool FftPlanCache::isPlannable(unsigned n)
{
    return n != 0 && (n & (n - 1)) == 0 && n <= (1u << kMaxLog2);
}

bool FftPlanCache::prepare(unsigned n)
{
    if (!isPlannable(n))
        return false;
    const unsigned index = log2Of(n);
    PlanTable& plans = fftPlanTable();
    if (plans.plans[0][index].load(std::memory_order_acquire) != nullptr
        && plans.plans[1][index].load(std::memory_order_acquire) != nullptr)
        return true;

    std::lock_guard<std::mutex> lock(plans.plannerMutex);
    // FFTW_ESTIMATE leaves both arrays untouched; distinct arrays make the plans out of place.
    fftwf_complex* from = fftwf_alloc_complex(n);
    fftwf_complex* to = fftwf_alloc_complex(n);
    bool ready = from != nullptr && to != nullptr;
    for (unsigned direction = 0; ready && direction < kDirections; ++direction) {
        std::atomic<fftwf_plan>& slot = plans.plans[direction][index];
        if (slot.load(std::memory_order_relaxed) != nullptr)
            continue;
        const int sign = direction == 0 ? FFTW_FORWARD : FFTW_BACKWARD;
        fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), from, to, sign, kPlanFlags);
        if (plan == nullptr)
            ready = false;
        else {
            slot.store(plan, std::memory_order_release);
            plans.made.fetch_add(1, std::memory_order_relaxed);
        }
    }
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
    if (from < to + bytes && to < from + bytes)
        return false;
    fftwf_plan plan = find(n, inverse);
    if (plan == nullptr) {
        if (!prepare(n))
            return false;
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
    PlanTable& plans = fftPlanTable();
    if (plans.realPlans[0][index].load(std::memory_order_acquire) != nullptr
        && plans.realPlans[1][index].load(std::memory_order_acquire) != nullptr)
        return true;

    std::lock_guard<std::mutex> lock(plans.plannerMutex);
    float* reals = fftwf_alloc_real(n);
    fftwf_complex* bins = fftwf_alloc_complex(n / 2 + 1);
    bool ready = reals != nullptr && bins != nullptr;
    for (unsigned direction = 0; ready && direction < kDirections; ++direction) {
        std::atomic<fftwf_plan>& slot = plans.realPlans[direction][index];
        if (slot.load(std::memory_order_relaxed) != nullptr)
            continue;
        const int size = static_cast<int>(n);
        fftwf_plan plan = direction == 0 ? fftwf_plan_dft_r2c_1d(size, reals, bins, kPlanFlags)
                                         : fftwf_plan_dft_c2r_1d(size, bins, reals, kPlanFlags);
        if (plan == nullptr)
            ready = false;
        else {
            slot.store(plan, std::memory_order_release);
            plans.made.fetch_add(1, std::memory_order_relaxed);
        }
    }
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
    PlanTable& plans = fftPlanTable();
    if (plans.inPlacePlans[0][index].load(std::memory_order_acquire) != nullptr
        && plans.inPlacePlans[1][index].load(std::memory_order_acquire) != nullptr)
        return true;

    std::lock_guard<std::mutex> lock(plans.plannerMutex);
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    bool ready = scratch != nullptr;
    for (unsigned direction = 0; ready && direction < kDirections; ++direction) {
        std::atomic<fftwf_plan>& slot = plans.inPlacePlans[direction][index];
        if (slot.load(std::memory_order_relaxed) != nullptr)
            continue;
        const int sign = direction == 0 ? FFTW_FORWARD : FFTW_BACKWARD;
        fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), scratch, scratch, sign, kPlanFlags);
        if (plan == nullptr)
            ready = false;
        else {
            slot.store(plan, std::memory_order_release);
            plans.made.fetch_add(1, std::memory_order_relaxed);
        }
    }
    fftwf_free(scratch);
    return ready;
}

bool FftPlanCache::executeInPlace(float* data, unsigned n, bool inverse)
{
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
