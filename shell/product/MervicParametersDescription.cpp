/*
 * Answers the host's parameter queries from the records map. Lookups go through findRecord, which
 * uses find because operator[] would insert a missing index and so write during concurrent reads.
 */
#include "shell/product/MervicParametersDescription.h"

namespace Vudarar {

int MervicParametersDescription::getNumParameters() const { return static_cast<int>(records.size()); }

const MervicParametersDescription::Record* MervicParametersDescription::findRecord(int index) const
{
    const auto found = records.find(index);
    return found != records.end() ? &found->second : nullptr;
}

std::string MervicParametersDescription::getParameterName(int index) const
{
    const Record* record = findRecord(index);
    return record != nullptr ? record->name : std::string();
}

bool MervicParametersDescription::canBeAutomated(int index) const
{
    const Record* record = findRecord(index);
    return record != nullptr && record->canBeAutomated;
}

bool MervicParametersDescription::hasParameterKind(int index, int kind) const
{
    // The count serves as the upper bound, which holds as long as the keys run from 0 without
    // gaps.
    if (index < 0 || index >= getNumParameters())
        return false;
    const Record* record = findRecord(index);
    return record != nullptr && record->kinds.count(kind) != 0;
}

bool MervicParametersDescription::getParameterFlag(int index, int flag) const
{
    // Kind 4 exists but is no display flag, so asking for flag 4 gives false.
    return flag >= 0 && flag < kNumDisplayFlags && hasParameterKind(index, flag);
}

} // namespace Vudarar
