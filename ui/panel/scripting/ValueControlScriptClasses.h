#pragma once
// The script classes of the panel's value controls: "Knob", "Fader", "Button"
// and "KickButton", each joining its installation step. UI thread only.

namespace Vudarar {

// Adds the four registrations to their steps of PanelScriptSteps (once is enough;
// adding again replaces them).
void addValueControlScriptSteps();

} // namespace Vudarar
