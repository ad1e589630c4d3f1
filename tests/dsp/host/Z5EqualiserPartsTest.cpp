/*
 * Creates each equaliser through the module factory by its type name and checks the class of the
 * module that lands in the slot, along with the kind recorded there and in the factory.
 */
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5PartSlot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Ysk::Z5M;

namespace {

// A null module also yields false, so a name that creates nothing fails the check without being
// dereferenced.
template <typename Module>
bool isA(vqDSP* module)
{
    return dynamic_cast<Module*>(module) != nullptr;
}

} // namespace

TEST(Z5EqualiserParts, ThePatchHostCreatesEveryEqualiserByItsTypeName)
{
    struct Case {
        const char* name;
        bool (*check)(vqDSP*);
    };
    const Case cases[] = {
        {"ParametricEQ", isA<ParametricEQ>}, {"SurroundParametricEQ", isA<SurroundParametricEQ>},
        {"ThreeBandEQ", isA<ThreeBandEQ>},   {"GraphicEQ", isA<GraphicEQ>},
        {"KillEQ", isA<KillEQ>},             {"Jexo", isA<Jexo>},
    };
    Z5ModuleFactory factory;
    vqStreamInfo info;
    for (const Case& c : cases) {
        Z5PartSlot slot;
        factory.create(&slot, c.name, nullptr, &info);
        EXPECT_TRUE(c.check(slot.module)) << c.name;
        EXPECT_EQ(slot.kind, ModuleKind::kEffect) << c.name;
        // getKind returns a signed value because -1 marks an unknown name, hence the cast.
        EXPECT_EQ(factory.getKind(c.name), static_cast<int>(ModuleKind::kEffect)) << c.name;
    }
}
