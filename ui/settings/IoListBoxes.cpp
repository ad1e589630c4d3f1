/*
 * Explicit instantiations matching the header's extern template declarations, so these box
 * templates are compiled here once. A box type declared extern there needs its line here too, or
 * linking may fail.
 */
#include "ui/settings/IoListBoxes.h"

template class Vudarar::TextVectorBox<&Vor::ioMidiInDevicesListClassName>;
template class Vudarar::TextVectorBox<&Vor::ioAudioSampleRateClassName>;
template class Vudarar::TextVectorBox<&Vor::ioAudioDevicesListClassName>;
template class Vudarar::TextVectorBox<&Vor::ioAudioTempoClassName>;
template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioMidiInDevicesListClassName>, int>;
template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioAudioSampleRateClassName>, int>;
template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioAudioDevicesListClassName>, std::tuple<int, int>>;
