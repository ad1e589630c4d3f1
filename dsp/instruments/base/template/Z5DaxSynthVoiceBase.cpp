/*
 * Builds a bare note-off record and uses it at pedal-up to release a voice whose key is already
 * up.
 */
#include "dsp/instruments/base/template/Z5DaxSynthVoiceBase.h"

namespace Ysk::Z5M {

Z5MidiEvent Z5DaxSynthVoiceBase::noteOffFor(int key)
{
    Z5MidiEvent off;
    off.code = MidiEventCode::kNoteOff;
    off.data1 = static_cast<std::uint8_t>(key);
    return off;
}

void Z5DaxSynthVoiceBase::setSustain(bool on)
{
    sustained = on;
    if (!on && !held)
        release(noteOffFor(note.data1));
}

} // namespace Ysk::Z5M
