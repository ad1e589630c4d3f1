/*
 * Builds the parameter table and index layout with which the second version runs the first
 * version's chain; the class itself adds only its constructor. The table is made from copies of
 * the first version's rows, some moved to new places, plus new rows for the additional controls.
 * The layout then tells the chain at which table index each of its own parameter numbers is found.
 * Both are built once on first use and must agree: a row that moves in one has to move in the
 * other.
 */
#include "dsp/effects/patch-parts/SynthMultiV2.h"

#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

namespace {

using SM = SynthMulti;
using V2 = SynthMultiV2;

} // namespace

namespace SynthMultiV2Helpers {

constexpr int kSharedRows = 55; // 0..54 as the first version
constexpr float kCompDepth = 0.5f;

const vqParameterTypeExp* lowCutType()
{
    // Static because the table keeps a bare pointer to it.
    static const vqParameterTypeExp type("Hz", nullptr, 10.0f, 1000.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto* table = [] {
        // Static inside the lambda, so the returned pointer stays valid after the lambda ends.
        static vqParameterInfo rows[V2::kNumParameters];
        const vqParameterInfo* first = SM::table();
        for (int i = 0; i < kSharedRows; ++i)
            rows[i] = first[i];
        // Overrides the copied defaults, so it has to follow the copy loop. The rows moved below
        // keep the first version's defaults.
        for (const int off : { int(SM::kPitchOn), int(SM::kDelayOn), int(SM::kReverbOn), int(SM::kEnvFdbkOn),
                               int(SM::kWetEqOn), int(SM::kCompOn) })
            rows[off].defaultValue = 0.0f;
        rows[SM::kCompDepth].defaultValue = kCompDepth;
        rows[SM::kFdbkSetup].name = "FdbkSetup";
        const vqParameterType* cutBoost = first[SM::kEqLowGain].type;
        const vqParameterType* placeholder = first[SM::kMod1Drift].type;
        rows[V2::kCompMakeUp] = param("CompMakeUp").named("Comp Make-Up").type(cutBoost).byDefault(0.5f).at(0);
        // The first version's rows at their new places.
        const std::pair<int, int> moved[] = {
            { SM::kCompRouting, V2::kCompRouting }, { SM::kDelayMix, V2::kDelayMix },   { SM::kReverbMix, V2::kReverbMix },
            { SM::kMix, V2::kMix },                 { SM::kEqOn, V2::kEqOn },           { SM::kEqMode, V2::kEqMode },
            { SM::kEqDepth, V2::kEqDepth },         { SM::kEqLowGain, V2::kEqLowGain }, { SM::kEqLowFreq, V2::kEqLowFreq },
            { SM::kEqMidGain, V2::kEqMidGain },     { SM::kEqMidFreq, V2::kEqMidFreq }, { SM::kEqMidQ, V2::kEqMidQ },
            { SM::kEqHighGain, V2::kEqHighGain },   { SM::kEqHighFreq, V2::kEqHighFreq }, { SM::kOutWidth, V2::kOutWidth },
            { SM::kOutGain, V2::kOutGain },         { SM::kOutLimit, V2::kOutLimit },
        };
        // Reads from the first version's table and not from rows, so the order of the pairs
        // doesn't matter and no move can overwrite the source of another.
        for (const auto& [from, to] : moved)
            rows[to] = first[from];
        rows[V2::kEqHiMidGain] = param("EQHiMidGain").named("High Mid Gain").type(cutBoost).byDefault(0.5f).at(0);
        rows[V2::kEqHiMidFreq] = param("EQHiMidFreq").named("High Mid Freq").type(first[SM::kEqMidFreq].type).byDefault(0.5f).at(0);
        rows[V2::kEqHiMidQ] = param("EQHiMidQ").named("High Mid Q").type(first[SM::kEqMidQ].type).byDefault(0.5f).at(0);
        rows[V2::kEqLowCut] = param("EQLowCut").named("Low Cut").type(lowCutType()).at(0);
        rows[V2::kEqHighCut] = param("EQHighCut").named("High Cut").type(first[SM::kWetLowPass].type).byDefault(1.0f).at(0);
        static const char* const ottIds[10] = { "OTT01", "OTT02", "OTT03", "OTT04", "OTT05",
                                                "OTT06", "OTT07", "OTT08", "OTT09", "OTT10" };
        // The first placeholder defaults to 0, the second to 1 and the other eight to 0.5.
        for (int k = 0; k < 10; ++k)
            rows[V2::kFirstPlaceholder + k] = param(ottIds[k]).named("-").type(placeholder).byDefault(k == 0 ? 0.0f : k == 1 ? 1.0f : 0.5f).at(0);
        // Copies the feedback rows as one block, which needs the same order from kFdbkHP to
        // kFdbkLimit in both enums. They start at index 88, equal to kNumVisible, and so lie
        // behind the visible rows.
        for (int j = 0; j <= SM::kFdbkLimit - SM::kFdbkHP; ++j)
            rows[V2::kFdbkHP + j] = first[SM::kFdbkHP + j];
        // Last step: numbers each row by its position, replacing whatever index a copied or new
        // row brought along.
        for (int i = 0; i < V2::kNumParameters; ++i)
            rows[i].index = static_cast<std::uint32_t>(i);
        return rows;
    }();
    return table;
}

const SM::Layout& defaultLayout()
{
    static const SM::Layout layout = [] {
        SM::Layout l {};
        l.table = parameterInfoTable();
        l.numVisible = V2::kNumVisible;
        l.numTotal = V2::kNumParameters;
        // The shared rows map to themselves. Everything else starts at -1, no row, until it is
        // placed below.
        for (int c = 0; c < SM::kNumChainParameters; ++c)
            l.index[c] = c < kSharedRows ? c : -1;
        // The 17 moved rows of the table plus the six new controls: make-up, the three high-mid
        // rows and the two cuts. Together they fill indices 55 to 77. The placeholders, 78 to 87,
        // are given to no chain parameter.
        const std::pair<int, int> placed[] = {
            { SM::kCompMakeUp, V2::kCompMakeUp }, { SM::kCompRouting, V2::kCompRouting }, { SM::kDelayMix, V2::kDelayMix },
            { SM::kReverbMix, V2::kReverbMix },   { SM::kMix, V2::kMix },                 { SM::kEqOn, V2::kEqOn },
            { SM::kEqMode, V2::kEqMode },         { SM::kEqDepth, V2::kEqDepth },         { SM::kEqLowGain, V2::kEqLowGain },
            { SM::kEqLowFreq, V2::kEqLowFreq },   { SM::kEqMidGain, V2::kEqMidGain },     { SM::kEqMidFreq, V2::kEqMidFreq },
            { SM::kEqMidQ, V2::kEqMidQ },         { SM::kEqHiMidGain, V2::kEqHiMidGain }, { SM::kEqHiMidFreq, V2::kEqHiMidFreq },
            { SM::kEqHiMidQ, V2::kEqHiMidQ },     { SM::kEqHighGain, V2::kEqHighGain },   { SM::kEqHighFreq, V2::kEqHighFreq },
            { SM::kEqLowCut, V2::kEqLowCut },     { SM::kEqHighCut, V2::kEqHighCut },     { SM::kOutWidth, V2::kOutWidth },
            { SM::kOutGain, V2::kOutGain },       { SM::kOutLimit, V2::kOutLimit },
        };
        for (const auto& [chain, index] : placed)
            l.index[chain] = index;
        for (int j = 0; j <= SM::kFdbkLimit - SM::kFdbkHP; ++j)
            l.index[SM::kFdbkHP + j] = V2::kFdbkHP + j;
        // The EQ bands are given as a range, 63 to 74, so the rows from kEqLowGain to kEqHighCut
        // must stay contiguous in the enum.
        l.firstBand = V2::kEqLowGain;
        l.lastBand = V2::kEqHighCut;
        l.clearDataId = V2::kClearDataId;
        l.secondVersion = true;
        return l;
    }();
    return layout;
}

} // namespace SynthMultiV2Helpers

SynthMultiV2::SynthMultiV2(vqDSP_Parent* parent, vqStreamInfo* info)
    : SynthMulti(parent, info, SynthMultiV2Helpers::defaultLayout()) {}

} // namespace Ysk::Z5M
