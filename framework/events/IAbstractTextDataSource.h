#pragma once
// A list data source whose items are texts, for list views. UI thread only.

#include "framework/events/IAbstractDataSource.h"

#include <cstddef>
#include <string>

namespace Vudarar {

class IAbstractTextDataSource : public IAbstractDataSource {
public:
    // The text of item `index`; an index outside the list raises std::out_of_range.
    virtual const std::string& getItemText(std::size_t index) = 0;
};

} // namespace Vudarar
