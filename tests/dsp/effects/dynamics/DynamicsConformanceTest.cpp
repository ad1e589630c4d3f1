/*
 * Runs three compressor-type modules through the shared conformance check, one table row at a
 * time, building each through a small factory template.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"

#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Gives each module type a plain function whose address fits in a table row. The object comes from
// new and is returned as a raw pointer, so whoever calls this has to delete it.
template <typename T>
vqDSP* create(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new T(parent, info);
}

const std::vector<Z5EffectConformanceRow>& rows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "Compressor", create<Compressor>, 2, "Compressor", false, { 13, fourCharCode("KNEE"), fourCharCode("rmet") } },
        { "Dyn3Compressor", create<Dyn3Compressor>, 2, "Dyn3Compressor", false,
          { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr"), fourCharCode("iRMt"), fourCharCode("RMmt") } },
        { "Expander", create<Expander>, 2, "Expander", false,
          { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr") } },
    };
    return table;
}

} // namespace

TEST(DynamicsConformance, EveryDynamicsModuleConforms)
{
    for (const Z5EffectConformanceRow& row : rows()) {
        // Adds the module's name to any failure reported inside the helper during this pass of the
        // loop.
        SCOPED_TRACE(row.name);
        expectZ5EffectConforms(row);
    }
}
