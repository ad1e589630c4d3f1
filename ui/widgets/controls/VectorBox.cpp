/*
 * Defines the name object whose address can select a VectorBox skin class.
 */
#include "ui/widgets/controls/VectorBox.h"

namespace Vudarar {

const std::string DragBoxName = "DragBox";

} // namespace Vudarar
