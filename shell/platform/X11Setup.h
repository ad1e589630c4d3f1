#pragma once
// Xlib set-up for a process that owns its windows without a JUCE application
// (the test host, the editor tests). Called once on the main thread before
// anything opens a display; kept apart from JUCE's headers, whose names clash
// with Xlib's macros.

namespace Felu::Platform {

// Turns on Xlib's thread support and installs an error handler that counts and
// logs X protocol errors instead of ending the process (a bare X server without
// a window manager answers some of JUCE's requests with errors). Idempotent.
void prepareX11ForHostProcess();

// X protocol errors seen by that handler so far.
int x11ErrorCount();

} // namespace Felu::Platform
