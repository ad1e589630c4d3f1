#pragma once
// The product's in-process entry point, with the signature of a VST 2 plug-in's main
// function: builds one engine object that keeps JUCE's GUI support alive while it lives.
// Called on the host's main thread.

#include "framework/platform/Vst2Interface.h"

namespace Vor {

// Never null; the engine object ends when the host sends effClose.
AEffect* entryPoint_detailsFromJsonFiles(audioMasterCallback hostCallback);

} // namespace Vor
