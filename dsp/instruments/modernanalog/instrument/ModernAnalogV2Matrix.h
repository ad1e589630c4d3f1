#pragma once
// The modern-analogue modulation matrix: the instrument's 40 row settings (two matrices of 20,
// one table) and a voice's evaluation of them with the four controller routes, once per control
// tick. The rows are written by the parameter code and read by every voice; each voice owns its
// evaluator. Audio thread, no allocation.

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2MatrixCurves.h"

#include <cstdint>

namespace Ysk::Z5M {

struct ModernAnalogV2MatrixRows {
    static constexpr int kRowCount = 40;
    static constexpr int kGroupCount = 6;

    std::int32_t matrixSource[kRowCount] = {};
    float matrixDepth[kRowCount] = {};
    std::int32_t matrixDest[kRowCount] = {};
    std::int32_t matrixKind[kRowCount] = {};
    std::int32_t matrixControlSource[kRowCount] = {};
    std::int32_t matrixControlKind[kRowCount] = {};
    float matrixControlDepth[kRowCount] = {};
    std::uint8_t matrixSlotOn[kRowCount] = {};
    std::uint8_t matrixGroupOn[kGroupCount] = {};
    std::uint32_t matrixChangeCount = 0;

    // Rows 1..5, 6..10 and 11..20 of each matrix switch together.
    static int groupOf(int row)
    {
        const int matrix = row < 20 ? 0 : 3;
        const int inMatrix = row < 20 ? row : row - 20;
        return matrix + (inMatrix < 5 ? 0 : (inMatrix < 10 ? 1 : 2));
    }
};

struct ModernAnalogV2Matrix {
    using Rows = ModernAnalogV2MatrixRows;
    static constexpr int kSourceCount = ModernAnalogV2MatrixCurves::kSourceCount;
    static constexpr int kDestinationCount = ModernAnalogV2MatrixCurves::kDestinationCount;

    // Shared route codes of the wheel, pressure and per-note targets.
    enum RouteCode {
        kRouteVolume = 0,
        kRoutePan = 1,
        kRouteOff = 2,
        kRouteVibrato = 3,
        kRouteTremolo = 4,
        kRouteCutoff1 = 5,
        kRouteCutoff2 = 6,
        kRouteCutoff1Lfo = 7,
        kRouteCutoff2Lfo = 8,
        kRouteMacro1 = 9,
        kRouteMacro1Lfo = 13,
        kRouteCodeCount = 17
    };
    static constexpr float kRouteBasePan = 0.5f;

    // This tick's source values (the voice writes them before the tick) and destination values.
    float source[kSourceCount] = {};
    float destination[kDestinationCount] = {};
    float vibrato = 1.0f;
    float volume = 1.0f;
    float routePan = kRouteBasePan;
    float cutoff1Offset = 0.0f;
    float cutoff2Offset = 0.0f;
    std::uint8_t active[Rows::kRowCount] = {};
    // One past the highest active row (0 when none).
    int activeEnd = 0;
    std::uint32_t seenChangeCount = 0;

    // The wheel-target step (stored + 2) and the per-note target step (Volume and Pan as they are,
    // + 1 from Vibrato on) as route codes; a step outside its list is "Off / Matrix".
    static int wheelTargetCode(int step);
    static int perNoteTargetCode(int step);

    // Voice start: the active rows from the settings; a row whose source, destination or control
    // source lies outside its list stays inactive.
    void refreshActiveRows(const Rows& rows);
    // Voice start, after refreshActiveRows: macro rows on Unison Delay and the attack times act
    // once at their depth on the destinations (which hold their bases).
    void applyStartRows(const Rows& rows);
    // Tick step 1: every destination from its base (kDestinationCount values), routes reset.
    void beginTick(const float* bases);
    // Tick step 2, for a route that is on and has a value: code, depth (2v − 1), the controller
    // value and the vibrato LFO output.
    void applyRoute(int code, float depth, float controller, float vibratoLfo);
    // Tick steps 3 and 4: rows refreshed when the settings changed, then applied in row order.
    void applyRows(const Rows& rows);
    // Row r's amount after its control source.
    float rowAmount(const Rows& rows, int r) const;
};

} // namespace Ysk::Z5M
