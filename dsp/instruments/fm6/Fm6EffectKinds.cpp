/*
 * Maps an effect kind's number to its name and to the function that builds its module. The number
 * is the position in one constant table, and the three name lists keep the same positions, so a
 * step chosen in a list is also the table row. A caller looks the kind up, checks that it has a
 * create function and calls it with the parent and stream. Everything here is constant after
 * start-up, so lookups need no lock.
 */
#include "dsp/instruments/fm6/Fm6EffectKinds.h"

#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/vocal/TalkBox.h"

namespace Ysk::Z5M::FM6 {

namespace {

// An over-aligned module (the amp simulator) gets its alignment from the aligned new.
template <typename Module>
vqDSP* fm6CreateEffect(vqDSP_Parent* parent, vqStreamInfo* info)
{
    // The new expression needs the concrete type, while the table needs one function type for all
    // kinds; each instantiation bridges the two by returning the base pointer. The caller receives
    // ownership of the module.
    return new Module(parent, info);
}

// The kinds whose constructors take a third argument.
vqDSP* fm6CreateTapeDelay(vqDSP_Parent* parent, vqStreamInfo* info) { return new TapeDelay(parent, info, false); }
// A wrapper fixes the extra constructor argument here, so the signature still matches the table's
// create functions.
vqDSP* fm6CreateMultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new MultiTapDelay(parent, info, true);
}
vqDSP* fm6CreateVintageFlanger(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new VintageFlanger(parent, info, false);
}

// Row order is the kind number: Chorus is 1, Gated Reverb 27. Inserting or moving a row renumbers
// the kinds after it and must be matched in all three lists below. More rows than kCount do not
// compile, but fewer leave zeroed rows at the end, whose null create makes them unavailable.
const Fm6EffectKind kFm6EffectKindRows[Fm6EffectKinds::kCount] = {
    {"Off", nullptr, -1, nullptr},
    {"Chorus", &fm6CreateEffect<Chorus>, 1, "Depth"},
    {"MultiChorus", &fm6CreateEffect<MultiChorus>, 1, "Depth"},
    {"Ensemble", &fm6CreateEffect<Ensemble>, 1, "Depth"},
    {"Tremolo", &fm6CreateEffect<VintageTremolo>, 0, "Depth"},
    {"Delay", &fm6CreateEffect<Delay>, 8, "Mix"},
    {"Tape Delay", &fm6CreateTapeDelay, 12, "Mix"},
    {"Multitap Delay", &fm6CreateMultiTapDelay, 7, "Mix"},
    {"Highpass", &fm6CreateEffect<HighpassFilter>, 0, "Cutoff"},
    {"EQ (Parametric)", &fm6CreateEffect<ParametricEQ>, 8, "LowMidFreq"},
    {"EQ (3 bands)", &fm6CreateEffect<ThreeBandEQ>, 3, "MidFreq"},
    {"Phaser", &fm6CreateEffect<Phaser>, 2, "Depth"},
    {"Phase (vintage)", &fm6CreateEffect<VintagePhaser>, 1, "Depth"},
    {"Flanger", &fm6CreateEffect<Flanger>, 3, "Depth"},
    {"Flanger (vintage)", &fm6CreateVintageFlanger, 1, "Depth"},
    {"Amp Sim", &fm6CreateEffect<AmpSimulator>, 0, "Drive"},
    {"TalkBox", &fm6CreateEffect<TalkBox>, 0, "Vowel"},
    {"FuzzWah", &fm6CreateEffect<FuzzWah>, 9, "Pedal"},
    {"Tube Drive", &fm6CreateEffect<TubeDrive>, 0, "Drive"},
    {"Overdrive", &fm6CreateEffect<Distortion>, 2, "Drive"},
    {"Decimator", &fm6CreateEffect<Decimator>, 15, "Mix"},
    {"Compressor", &fm6CreateEffect<Compressor>, 3, "Ratio"},
    {"Maximizer", &fm6CreateEffect<Maximizer>, 0, "Threshold"},
    {"Expander", &fm6CreateEffect<Expander>, 1, "Ratio"},
    {"Enhancer", &fm6CreateEffect<Enhancer>, 2, "HighGain"},
    {"Reverb", &fm6CreateEffect<StereoReverbSimplified>, 3, "Mix"},
    {"Spring Reverb", &fm6CreateEffect<SpringReverb>, 5, "Mix"},
    {"Gated Reverb", &fm6CreateEffect<NonLinearReverb>, 8, "Mix"},
};

// An empty entry holds the place of a kind this list does not offer, so the bars must stay even
// where nothing stands between them. After "Chorus" (1) the empty entry is 2, which puts
// "Ensemble" at 3, its table row; the four closing bars stand for kinds 24 to 27.
constexpr const char* kFm6EffectBusList =
    "Off|Chorus||Ensemble|Tremolo|Delay||Multitap Delay|Highpass||EQ (3 bands)|Phaser|Phase (vintage)||"
    "Flanger (vintage)||||Tube Drive|||Compressor||Expander||||";
constexpr const char* kFm6EffectFullList =
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|"
    "EQ (3 bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)|Amp Sim|TalkBox|FuzzWah|Tube Drive|"
    "Overdrive|Decimator|Compressor|Maximizer|Expander|Enhancer|Reverb|Spring Reverb|Gated Reverb";
// Leaves out Amp Sim (15), Decimator (20) and Reverb (25), each as an empty entry, so "TalkBox"
// still falls on 16.
constexpr const char* kFm6EffectSecondGlobalList =
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|"
    "EQ (3 bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)||TalkBox|FuzzWah|Tube Drive|Overdrive||"
    "Compressor|Maximizer|Expander|Enhancer||Spring Reverb|Gated Reverb";

} // namespace

// Out-of-range numbers, negative ones included, give null. A returned pointer refers to the static
// table, so it stays valid and must not be freed.
const Fm6EffectKind* Fm6EffectKinds::find(int kind)
{
    if (kind < 0 || kind >= kCount)
        return nullptr;
    return &kFm6EffectKindRows[kind];
}

// False for "Off" as well as for numbers outside the table: kind 0 has a row but no create
// function. Test this before calling create.
bool Fm6EffectKinds::isAvailable(int kind)
{
    const Fm6EffectKind* row = find(kind);
    return row != nullptr && row->create != nullptr;
}

const char* Fm6EffectKinds::busList() { return kFm6EffectBusList; }
const char* Fm6EffectKinds::fullList() { return kFm6EffectFullList; }
const char* Fm6EffectKinds::secondGlobalList() { return kFm6EffectSecondGlobalList; }

} // namespace Ysk::Z5M::FM6
