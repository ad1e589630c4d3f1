#pragma once
// The kinds an effect slot of the FM6 instrument can hold: their names, the three kind lists
// the slot rows offer and the module parameter each kind's "Mod" row drives. Constant data;
// any thread.

#include "dsp/base/vqDSP.h"

#include <cstdint>

namespace Ysk::Z5M::FM6 {

// Builds a kind's module with its constructor arguments.
using Fm6EffectCreator = vqDSP* (*)(vqDSP_Parent* parent, vqStreamInfo* info);

struct Fm6EffectKind {
    const char* name;
    Fm6EffectCreator create; // null for "Off"
    // The module parameter the slot's "Mod" row drives and that parameter's id; −1 and null for
    // "Off".
    std::int32_t modulatedIndex;
    const char* modulatedId;
};

class Fm6EffectKinds {
public:
    static constexpr int kCount = 28; // "Off" and 27 module kinds
    static constexpr int kOff = 0;

    // The kind of a step, or null outside 0..kCount − 1.
    static const Fm6EffectKind* find(int kind);
    // False for "Off" and steps outside the table.
    static bool isAvailable(int kind);
    // "|"-separated lists with one entry per kind; an empty entry is a kind the list does not
    // offer. The bus slots use the first, Global Effect1 the full one, Global Effect2 the second.
    static const char* busList();
    static const char* fullList();
    static const char* secondGlobalList();
};

} // namespace Ysk::Z5M::FM6
