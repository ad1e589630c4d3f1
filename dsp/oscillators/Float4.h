#pragma once
// The lane types moved to the shared DSP header; this include keeps older users building.

#include "dsp/oscillators/VSimd.h"
