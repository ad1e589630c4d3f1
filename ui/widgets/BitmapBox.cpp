#include "ui/widgets/BitmapBox.h"
#include "ui/widgets/BitmapButton.h"
#include "ui/widgets/BitmapKickButton.h"

namespace Vudarar {

// The boxes and buttons of the scripted items' skin class, built once here.
template class BitmapBox<&CustomClassName>;
template class BitmapButton<&CustomClassName>;
template class BitmapKickButton<&CustomClassName>;

} // namespace Vudarar
