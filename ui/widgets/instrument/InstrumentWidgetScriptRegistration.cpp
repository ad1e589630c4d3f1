// Adds the instrument widget classes to every engine script context during
// static initialisation; a program links this archive whole (nothing names it).

#include "ui/widgets/instrument/InstrumentWidgetScriptClasses.h"

namespace {

const bool instrumentWidgetScriptApiInstalled = [] {
    Vor::installInstrumentWidgetScriptApi();
    return true;
}();

} // namespace
