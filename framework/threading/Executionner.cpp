#include "framework/threading/Executionner.h"

#include <vector>

namespace Vudarar {
namespace {

std::vector<IExecutionner*>& holders()
{
    static std::vector<IExecutionner*> list;
    return list;
}

} // namespace

void registerExecutionner(IExecutionner* holder) { holders().push_back(holder); }

void destroyExecutionners(void* instance)
{
    auto& list = holders();
    if (instance == nullptr) {
        // Last first. A destructor may create another singleton: it is
        // appended and so destroyed next, never leaked.
        while (!list.empty()) {
            IExecutionner* holder = list.back();
            list.pop_back();
            delete holder;
        }
        std::vector<IExecutionner*>().swap(list);
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr && list[i]->getInstancePtr() == instance) {
            IExecutionner* holder = list[i];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            delete holder;
            return;
        }
    }
}

} // namespace Vudarar
