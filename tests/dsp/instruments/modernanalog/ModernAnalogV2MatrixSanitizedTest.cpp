/*
 * Fills all matrix rows and controller routes with settings far outside their lists and runs whole
 * ticks on them. Bad codes must be ignored or held in range, leaving finite destinations; a stray
 * index itself shows up reliably only in a build that checks memory accesses.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Ysk::Z5M;

TEST(ModernAnalogV2MatrixSanitized, RowSettingsOutsideTheirListsNeverIndexOutsideTheVoice)
{
    ModernAnalogV2MatrixRows rows;
    for (auto& on : rows.matrixGroupOn)
        on = 1;
    const std::int32_t wild[] = { -2147483647 - 1, -70, -1, 0, 1, 32, 33, 68, 69, 200, 2147483647 };
    const int count = static_cast<int>(sizeof wild / sizeof wild[0]);
    ModernAnalogV2Matrix matrix;
    float bases[ModernAnalogV2Matrix::kDestinationCount] = {};
    // Eleven values squared make 121 rounds, in which each row meets every pairing of source and
    // destination. The factors on r give the rows of one round different settings.
    for (int round = 0; round < count * count; ++round) {
        for (int r = 0; r < ModernAnalogV2MatrixRows::kRowCount; ++r) {
            rows.matrixSource[r] = wild[(round + r) % count];
            rows.matrixDest[r] = wild[(round / count + 3 * r) % count];
            rows.matrixControlSource[r] = wild[(round + 5 * r) % count];
            rows.matrixKind[r] = wild[(round + 7 * r) % count];
            rows.matrixControlKind[r] = wild[(round + 2 * r) % count];
            rows.matrixDepth[r] = 0.5f;
            rows.matrixControlDepth[r] = -0.5f;
            rows.matrixSlotOn[r] = 1;
        }
        // Without a new count the matrix could go on using the active rows of the round before.
        ++rows.matrixChangeCount;
        matrix.beginTick(bases);
        matrix.applyStartRows(rows);
        matrix.applyRows(rows);
        for (std::int32_t code : wild)
            matrix.applyRoute(code, 1.0f, 1.0f, 1.0f);
        matrix.applyRoute(ModernAnalogV2Matrix::wheelTargetCode(wild[round % count]), 1.0f, 1.0f, 1.0f);
        matrix.applyRoute(ModernAnalogV2Matrix::perNoteTargetCode(wild[round % count]), 1.0f, 1.0f, 1.0f);
        for (float v : matrix.destination)
            ASSERT_TRUE(std::isfinite(v));
    }
}
