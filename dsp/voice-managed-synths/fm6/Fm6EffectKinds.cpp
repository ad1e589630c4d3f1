/*
 * Describes the effects by number: a table of 28 rows gives each kind its name, a number and a
 * label, and three menu strings offer selections of the same kinds. The position is the key
 * throughout, so a menu entry, its table row and the argument of find() have to agree.
 */
#include "dsp/voice-managed-synths/fm6/Fm6EffectKinds.h"

namespace Ysk::Z5M::FM6 {

namespace {

// Off has -1 and a null label, so a caller has to test for these before using either.
const Fm6EffectKind kFm6EffectKindRows[Fm6EffectKinds::kCount] = {
    {"Off", -1, nullptr},
    {"Chorus", 1, "Depth"},
    {"MultiChorus", 1, "Depth"},
    {"Ensemble", 1, "Depth"},
    {"Tremolo", 0, "Depth"},
    {"Delay", 8, "Mix"},
    {"Tape Delay", 12, "Mix"},
    {"Multitap Delay", 7, "Mix"},
    {"Highpass", 0, "Cutoff"},
    {"EQ (Parametric)", 8, "LowMidFreq"},
    {"EQ (3 bands)", 3, "MidFreq"},
    {"Phaser", 2, "Depth"},
    {"Phase (vintage)", 1, "Depth"},
    {"Flanger", 3, "Depth"},
    {"Flanger (vintage)", 1, "Depth"},
    {"Amp Sim", 0, "Drive"},
    {"TalkBox", 0, "Vowel"},
    {"FuzzWah", 9, "Pedal"},
    {"Tube Drive", 0, "Drive"},
    {"Overdrive", 2, "Drive"},
    {"Decimator", 15, "Mix"},
    {"Compressor", 3, "Ratio"},
    {"Maximizer", 0, "Threshold"},
    {"Expander", 1, "Ratio"},
    {"Enhancer", 2, "HighGain"},
    {"Reverb", 3, "Mix"},
    {"Spring Reverb", 5, "Mix"},
    {"Gated Reverb", 8, "Mix"},
};

// A kind left out of a menu keeps an empty entry, because removing it would shift every later
// kind. Ensemble stays at 3 since the empty text before it holds place 2 for MultiChorus, and the
// closing bars hold places 24 to 27.
constexpr const char* kFm6EffectBusList =
    "Off|Chorus||Ensemble|Tremolo|Delay||Multitap Delay|Highpass||EQ (3 bands)|Phaser|Phase (vintage)||"
    "Flanger (vintage)||||Tube Drive|||Compressor||Expander||||";
constexpr const char* kFm6EffectFullList =
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|"
    "EQ (3 bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)|Amp Sim|TalkBox|FuzzWah|Tube Drive|"
    "Overdrive|Decimator|Compressor|Maximizer|Expander|Enhancer|Reverb|Spring Reverb|Gated Reverb";
// The blanks stand at 15, 20 and 25, the rows of Amp Sim, Decimator and Reverb.
constexpr const char* kFm6EffectSecondGlobalList =
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|"
    "EQ (3 bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)||TalkBox|FuzzWah|Tube Drive|Overdrive||"
    "Compressor|Maximizer|Expander|Enhancer||Spring Reverb|Gated Reverb";

} // namespace

const Fm6EffectKind* Fm6EffectKinds::find(int kind)
{
    // The bounds check makes null the answer for a kind outside the table.
    if (kind < 0 || kind >= kCount)
        return nullptr;
    return &kFm6EffectKindRows[kind];
}

const char* Fm6EffectKinds::busList() { return kFm6EffectBusList; }
const char* Fm6EffectKinds::fullList() { return kFm6EffectFullList; }
const char* Fm6EffectKinds::secondGlobalList() { return kFm6EffectSecondGlobalList; }

} // namespace Ysk::Z5M::FM6
