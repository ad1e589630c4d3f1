#pragma once
// The turntable instrument's three built-in gestures, as the motion, fader and name texts its
// constructor installs. Read-only data.

namespace Ysk::Z5M::ScratchBuiltInGestures {

struct Entry {
    int gesture; // the note that plays it
    const char* motion;
    const char* fader;
    const char* name;
};

constexpr int kCount = 3;
// The entries, kCount of them.
const Entry* entries();

} // namespace Ysk::Z5M::ScratchBuiltInGestures
