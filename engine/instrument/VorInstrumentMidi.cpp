#include "engine/instrument/VorInstrument.h"

#include "framework/threading/ReaderCount.h"
#include "framework/midi/MidiEventHelpers.h"

void VorInstrument::processMidiEvent(const unsigned char* incoming)
{
    unsigned char bytes[4] = { incoming[0], incoming[1], incoming[2], incoming[3] };
    const unsigned char kind = bytes[0] & kStatusKindMask;
    if (!primary.load(std::memory_order_acquire)) {
        if (kind == kNoteOnKind && bytes[2] != 0)
            return;
        const bool pedalRelease = bytes[1] == kSustainController && bytes[2] <= kSustainThreshold;
        if (kind == kControlChangeKind && !pedalRelease)
            return;
    }
    if (kind == kNoteOnKind && bytes[2] == 0) {
        bytes[0] = static_cast<unsigned char>(kNoteOffKind | (bytes[0] & kChannelMask));
        bytes[2] = kNoteOffVelocity;
    }
    VstMidiEvent record {};
    Vudarar::makeVstMidiEvent(record, bytes[0], bytes[1], bytes[2], bytes[3], 0);
    if (!VorMidiPlayers::processEvent(midiPlayers, record, 0))
        return;
    dispatchMidiEvent(reinterpret_cast<const unsigned char*>(record.midiData));
}

bool VorInstrument::endsNotes(const unsigned char* bytes)
{
    const unsigned char kind = bytes[0] & kStatusKindMask;
    if (kind == kNoteOffKind)
        return true;
    if (kind == kNoteOnKind)
        return (bytes[2] & kDataMask) == 0;
    if (kind != kControlChangeKind)
        return false;
    const int controller = bytes[1] & kDataMask;
    return (controller == kSustainController && (bytes[2] & kDataMask) <= kSustainThreshold) ||
        controller == kAllSoundOffController || controller == kAllNotesOffController;
}

bool VorInstrument::layerReceivesEvent(VorLayerBase* layer, const unsigned char* bytes, bool ending) const
{
    const bool someSoloed = soloCount.load(std::memory_order_relaxed) != 0;
    if (!layer->isOff() && (!someSoloed || layer->isSoloed()) && !layer->isBypassed())
        return true;
    return ending && layer->isActive();
}

void VorInstrument::dispatchMidiEvent(const unsigned char* bytes)
{
    Vudarar::MidiEventsProcessor::processMidiEvent(bytes);
    const bool ending = endsNotes(bytes);
    {
        ReaderScope soloReader(soloLayerReaders);
        if (VorLayerBase* solo = soloLayer.load(std::memory_order_seq_cst)) {
            solo->processMidiEvent(bytes);
            if (ending) {
                layers->forEachPlugin([solo, bytes](VorLayerBase* layer) {
                    if (layer != solo && layer->isActive())
                        layer->processMidiEvent(bytes);
                });
            }
        } else {
            layers->forEachPlugin([this, bytes, ending](VorLayerBase* layer) {
                if (layerReceivesEvent(layer, bytes, ending))
                    layer->processMidiEvent(bytes);
            });
        }
    }
    // Effect buses sit in the effect rack too, but take no MIDI.
    effects.forEachPlugin([bytes](VorEffect* effect) {
        if (!effect->isBypassed() && effect->receivesMidiEvents() &&
            !effect->getPluginInfo()->hasFlag(VorPluginFlags::kEffectBus))
            effect->processMidiEvent(bytes);
    });
    modulators.forEachPlugin([bytes](VorModulator* modulator) {
        if (!modulator->isBypassed() && modulator->receivesMidiEvents())
            modulator->processMidiEvent(bytes);
    });
}

void VorInstrument::noteOn(int channel, int note, int velocity)
{
    heldNotes.fetch_add(1, std::memory_order_relaxed);
    notesStarted.fetch_add(1, std::memory_order_relaxed);
}

void VorInstrument::noteOff(int channel, int note, int velocity)
{
    std::uint32_t held = heldNotes.load(std::memory_order_relaxed);
    while (held != 0 && !heldNotes.compare_exchange_weak(held, held - 1, std::memory_order_relaxed)) {
    }
}

void VorInstrument::allNotesOff(int channel) { heldNotes.store(0, std::memory_order_relaxed); }
