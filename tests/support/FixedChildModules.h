#pragma once
// A fixed list of modules a macro voice walks as one of its racks, standing in for a layer's
// or an instrument's rack in tests. Test thread.

#include "engine/model/voices/MacroVoice.h"

#include <cstddef>
#include <vector>

namespace Felu::Test {

class FixedChildModules : public ChildModules {
public:
    void forEachModule(Visitor& visitor) const override
    {
        for (VorPlugin* module : modules)
            visitor.visit(module);
    }
    std::size_t countModules() const override { return modules.size(); }

    std::vector<VorPlugin*> modules;
};

} // namespace Felu::Test
