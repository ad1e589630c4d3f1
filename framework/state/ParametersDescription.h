#pragma once
// The engine parameter list as the plug-in object sees it: count, names, the
// automation permission and the display flags. Queried on the host's threads.

#include <string>

namespace Vudarar {

class ParametersDescription {
public:
    virtual ~ParametersDescription() = default;

    virtual int getNumParameters() const = 0;
    // Empty for an index outside the list.
    virtual std::string getParameterName(int index) const = 0;
    // False for an index outside the list.
    virtual bool isParameterAutomatable(int index) const = 0;
    // Display flags 0..3 of a parameter; false for any other flag or index.
    virtual bool getParameterFlag(int index, int flag) const = 0;
};

} // namespace Vudarar
