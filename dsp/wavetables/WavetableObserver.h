#pragma once
// Told when a definition's spectrum changed; the owner of the definition rebuilds it. Loading
// or UI thread.

namespace Vudarar::Dsp {

class WavetableDefinition;

class WavetableObserver {
public:
    virtual ~WavetableObserver();
    // Rebuilds the tables of `definition`.
    virtual void wavetableChanged(WavetableDefinition& definition);
};

} // namespace Vudarar::Dsp
