#include "ui/widgets/VectorBox.h"

namespace Vudarar {

const std::string DragBoxName = "DragBox";

} // namespace Vudarar
