/*
 * Issues increasing link stamps from one process-wide counter and copies settings between models.
 */
#include "framework/voices/ModulationLinkModel.h"

namespace Vudarar {
namespace {

std::atomic<std::uint64_t> linkStampCounter { 0 };

} // namespace

// fetch_add returns the old count, so the first stamp is 1; relaxed order suffices for uniqueness.
std::uint64_t nextLinkStamp() { return linkStampCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

ModulationLinkModel::ModulationLinkModel() : stamp(nextLinkStamp()) {}

std::uint64_t ModulationLinkModel::restamp()
{
    const std::uint64_t value = nextLinkStamp();
    stamp.store(value, std::memory_order_relaxed);
    return value;
}

void ModulationLinkModel::copySettingsFrom(const ModulationLinkModel& other)
{
    setEnabled(other.isEnabled());
    // A plain bool, unlike its neighbours, so the copy belongs on the UI thread.
    xFlag = other.xFlag;
    setAmount(other.getAmount());
    setMin(other.getMin());
    setMax(other.getMax());
    setPolarity(other.getPolarity());
    setApplyOnce(other.isApplyOnce());
    setShaper(other.getShaper());
    setShaperAmount(other.getShaperAmount());
}

} // namespace Vudarar
