#pragma once
// A test module carrying a layer-group source whose names and current group the test sets
// directly. UI thread (selection also from a stand-in audio thread).

#include "engine/modules/midiplayers/MidiLayerGroupSource.h"
#include "tests/support/TestModules.h"

#include <initializer_list>
#include <string>

namespace Felu::Test {

class TestGroupSource : public TestModule, public Vor::MidiLayerGroupSource {
public:
    TestGroupSource(IVorInstrument* instrument, const std::string& uid) : TestModule(instrument, uid) {}

    void setNames(std::initializer_list<const char*> names)
    {
        picojson::array list;
        for (const char* name : names)
            list.emplace_back(std::string(name));
        setGroupNames(getOwnerInstrument(), list, "default");
    }
    bool pick(std::size_t index) { return selectGroup(index); }
    void pickDefault() { selectDefaultGroup(); }
};

} // namespace Felu::Test
