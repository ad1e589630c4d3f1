#pragma once
// Adds the canvas's script classes (canvas, gradients, native handlers) to their
// panel script step. Called once while the panel classes are installed; UI thread.

namespace Vudarar {

void addCanvasScriptSteps();

} // namespace Vudarar
