#include "ui/widgets/text/TextVectorBox.h"

namespace Vudarar {

// The text boxes of the two fixed skin classes, built once here.
template class TextVectorBox<&DragBoxName>;
template class TextVectorBox<&CustomClassName>;

} // namespace Vudarar
