/*
 * Turns a table of modulation rows and some controller routes into destination values for one
 * voice. At voice start refreshActiveRows marks the usable rows, then applyStartRows lets some of
 * them act once. Each tick runs beginTick, applyRoute for the routes in use and applyRows, in that
 * order, because a route may change a macro in source that the rows read afterwards.
 * Ma2Curves::apply does the arithmetic on the values held here.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"

namespace Ysk::Z5M {

namespace {

namespace Ma2Curves = ModernAnalogV2MatrixCurves;

constexpr int kMatrixWheelTargetCount = 15;
constexpr int kMatrixPerNoteTargetCount = 16;
constexpr int kMatrixWheelCodeOffset = 2;
constexpr int kMatrixPerNoteFirstShifted = 2;
constexpr int kMatrixMacroCount = 4;
// Curve kinds of the routes.
constexpr int kMatrixRouteLevelKind = 1;
constexpr int kMatrixRoutePanKind = 9;
constexpr int kMatrixRouteVibratoKind = 4;
constexpr int kMatrixRouteCutoffKind = 5;
constexpr int kMatrixRouteMacroKind = 6;

bool matrixStartDestination(int d)
{
    return d == Ma2Curves::kUnisonDelay || d == Ma2Curves::kEnv1Attack || d == Ma2Curves::kEnv2Attack || d == Ma2Curves::kEnv3Attack;
}

} // namespace

int ModernAnalogV2Matrix::wheelTargetCode(int step)
{
    return step >= 0 && step < kMatrixWheelTargetCount ? step + kMatrixWheelCodeOffset : kRouteOff;
}

int ModernAnalogV2Matrix::perNoteTargetCode(int step)
{
    // Code 2 is kRouteOff and is skipped: steps 0 and 1 stay, step 2 becomes 3 and step 15 becomes
    // 16, the last code.
    if (step < 0 || step >= kMatrixPerNoteTargetCount)
        return kRouteOff;
    return step < kMatrixPerNoteFirstShifted ? step : step + 1;
}

void ModernAnalogV2Matrix::refreshActiveRows(const Rows& rows)
{
    activeEnd = 0;
    for (int r = 0; r < Rows::kRowCount; ++r) {
        const int s = rows.matrixSource[r];
        const int d = rows.matrixDest[r];
        const int c = rows.matrixControlSource[r];
        // The later loops index source and destination from the row unchecked, so this test keeps
        // them in range. Source or destination 0 switches the row off, while control source 0 is
        // allowed and means a plain depth.
        const bool on = s > 0 && s < kSourceCount && d > 0 && d < kDestinationCount && c >= 0
                        && c < Ma2Curves::kControlSourceCount && rows.matrixSlotOn[r] != 0
                        && rows.matrixGroupOn[Rows::groupOf(r)] != 0;
        active[r] = on ? 1 : 0;
        if (on)
            activeEnd = r + 1;
    }
    seenChangeCount = rows.matrixChangeCount;
}

void ModernAnalogV2Matrix::applyStartRows(const Rows& rows)
{
    for (int r = 0; r < activeEnd; ++r) {
        if (!active[r] || !Ma2Curves::isMacro(rows.matrixSource[r]) || !matrixStartDestination(rows.matrixDest[r]))
            continue;
        float& target = destination[rows.matrixDest[r]];
        target = Ma2Curves::apply(rows.matrixKind[r], target, rows.matrixDepth[r], source[rows.matrixSource[r]]);
    }
}

void ModernAnalogV2Matrix::beginTick(const float* bases)
{
    for (int d = 0; d < kDestinationCount; ++d)
        destination[d] = bases[d];
    vibrato = 1.0f;
    volume = 1.0f;
    routePan = kRouteBasePan;
    cutoff1Offset = 0.0f;
    cutoff2Offset = 0.0f;
}

void ModernAnalogV2Matrix::applyRoute(int code, float depth, float controller, float vibratoLfo)
{
    // LFO routes let the controller scale the depth and use the LFO as modulator, so a controller
    // at 0 leaves vibrato, volume and cutoff as they are.
    const float scaled = depth * controller;
    switch (code) {
    case kRouteVolume: volume = Ma2Curves::apply(kMatrixRouteLevelKind, volume, depth, controller); break;
    case kRoutePan: routePan = Ma2Curves::apply(kMatrixRoutePanKind, routePan, depth, controller); break;
    case kRouteVibrato: vibrato = Ma2Curves::apply(kMatrixRouteVibratoKind, vibrato, scaled, vibratoLfo); break;
    case kRouteTremolo: volume = Ma2Curves::apply(kMatrixRouteLevelKind, volume, scaled, vibratoLfo); break;
    case kRouteCutoff1: cutoff1Offset = Ma2Curves::apply(kMatrixRouteCutoffKind, cutoff1Offset, depth, controller); break;
    case kRouteCutoff2: cutoff2Offset = Ma2Curves::apply(kMatrixRouteCutoffKind, cutoff2Offset, depth, controller); break;
    case kRouteCutoff1Lfo: cutoff1Offset = Ma2Curves::apply(kMatrixRouteCutoffKind, cutoff1Offset, scaled, vibratoLfo); break;
    case kRouteCutoff2Lfo: cutoff2Offset = Ma2Curves::apply(kMatrixRouteCutoffKind, cutoff2Offset, scaled, vibratoLfo); break;
    default:
        if (code >= kRouteMacro1 && code < kRouteMacro1 + kMatrixMacroCount) {
            // Writes into source, not destination, so the rows applied afterwards see the routed
            // macro. Code 11 gives index 1 + 11 - 9 = 3.
            float& macro = source[Ma2Curves::kMacro1 + code - kRouteMacro1];
            macro = Ma2Curves::apply(kMatrixRouteMacroKind, macro, depth, controller);
        } else if (code >= kRouteMacro1Lfo && code < kRouteMacro1Lfo + kMatrixMacroCount) {
            float& macro = source[Ma2Curves::kMacro1 + code - kRouteMacro1Lfo];
            macro = Ma2Curves::apply(kMatrixRouteMacroKind, macro, scaled, vibratoLfo);
        }
        break;
    }
}

float ModernAnalogV2Matrix::rowAmount(const Rows& rows, int r) const
{
    const int c = rows.matrixControlSource[r];
    const bool hasControl = c > 0 && c < Ma2Curves::kControlSourceCount;
    const float value = hasControl ? source[Ma2Curves::kControlSources[c]] : 0.0f;
    return Ma2Curves::controlledAmount(rows.matrixDepth[r], hasControl, rows.matrixControlKind[r], value,
                                    rows.matrixControlDepth[r]);
}

void ModernAnalogV2Matrix::applyRows(const Rows& rows)
{
    // Depths and kinds are read live below, but a new source, destination, control source or
    // switch reaches the active list only when the count moves.
    if (rows.matrixChangeCount != seenChangeCount)
        refreshActiveRows(rows);
    for (int r = 0; r < activeEnd; ++r) {
        if (!active[r])
            continue;
        // Rows on one destination build on each other, so order matters: with kind 0, 0.5 + 0.8
        // clamps to 1 and - 0.4 gives 0.6, while the reverse order gives 0.9.
        float& target = destination[rows.matrixDest[r]];
        target = Ma2Curves::apply(rows.matrixKind[r], target, rowAmount(rows, r), source[rows.matrixSource[r]]);
    }
}

} // namespace Ysk::Z5M
