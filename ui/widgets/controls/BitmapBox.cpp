#include "ui/widgets/controls/BitmapBox.h"
#include "ui/widgets/controls/BitmapButton.h"
#include "ui/widgets/controls/BitmapKickButton.h"

namespace Vudarar {

// The boxes and buttons of the scripted items' skin class, built once here.
template class BitmapBox<&CustomClassName>;
template class BitmapButton<&CustomClassName>;
template class BitmapKickButton<&CustomClassName>;

} // namespace Vudarar
