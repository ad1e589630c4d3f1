#include "ui/widgets/controls/VectorKnob.h"

namespace Vudarar {

// The knob of the scripted items' skin class, built once here.
template class VectorKnob<&CustomClassName>;

} // namespace Vudarar
