#pragma once
// Adds the text family's script classes (text box, drop-down, parameter
// displayer, mouse observer) to their panel script steps. Called once while
// the panel classes are installed; UI thread.

namespace Vudarar {

void addTextScriptSteps();

} // namespace Vudarar
