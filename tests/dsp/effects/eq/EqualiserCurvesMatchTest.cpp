/*
 * Compares the curve an equaliser draws with the sound it makes. Each case builds a module,
 * applies its settings, prepares it and turns its curve data into points of frequency and level.
 * An impulse response of the same module is then measured at ten of those frequencies. The two
 * curve readers differ because the tone equalisers share a fixed grid formula while the parametric
 * one reports its own grid.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace Felu::Test::Eq;
using Ysk::Z5M::FourBandEQ;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::ThreeBandEQ;
using P = Ysk::Z5M::ParametricSections;

namespace {

// One drawn point: its frequency in Hz and its level in dB.
struct DrawnPoint {
    // Converted from each module's own grid, so one comparison loop serves all of them.
    double hz;
    double db;
};

constexpr int kProbes = 10;

// The curve of a tone equaliser (FourBandEQ, ThreeBandEQ) on its 20 Hz .. 20 kHz grid.
std::vector<DrawnPoint> toneCurve(Ysk::Z5M::vqDSP& eq, std::uint32_t curveId, std::uint32_t pointsId)
{
    std::int64_t bytes = 0;
    std::int32_t n = 0;
    // The count is read first because curveFrequency() needs it to place each point, and because
    // the curve's byte size stands for one value fewer than the count.
    std::memcpy(&n, eq.getData(pointsId, &bytes), sizeof n);
    const auto* data = static_cast<const float*>(eq.getData(curveId, &bytes));
    std::vector<DrawnPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({ Ysk::Z5M::ToneEq::curveFrequency(i, n), data[i] });
    return points;
}

// The curve of a parametric equaliser on the grid it reports, in fractions of Nyquist.
std::vector<DrawnPoint> parametricCurve(ParametricEQ& eq, double rate)
{
    std::int64_t bytes = 0;
    const auto* data = static_cast<const float*>(eq.getData(ParametricEQ::kCurveId, &bytes));
    std::vector<DrawnPoint> points;
    // Goes by the byte size, so the last value of the curve is left out: 2044 bytes give 511
    // points. The probes stay well inside the grid and do not need it.
    for (std::int64_t i = 0; i < bytes / static_cast<std::int64_t>(sizeof(float)); ++i)
        points.push_back({ eq.getCurveGrid()[i] * rate / 2.0, data[i] });
    return points;
}

// One row of the table: how to build the module, the parameter and value pairs to set in order,
// and how to read its curve. An empty list of settings tests the defaults.
struct CurveCase {
    std::string name;
    std::function<std::unique_ptr<Ysk::Z5M::vqDSP>(Ysk::Z5M::vqStreamInfo*)> make;
    std::vector<std::pair<int, float>> settings;
    std::function<std::vector<DrawnPoint>(Ysk::Z5M::vqDSP&, double)> curve;
};

} // namespace

// What every equaliser draws is what it does: at ten probe points spread over its grid the drawn
// level is within 0.5 dB of the level of its impulse response, at defaults and with bands moved.
TEST(EqualiserCurves, TheDrawnCurveMatchesTheMeasuredResponse)
{
    const auto four = [](Ysk::Z5M::vqDSP& eq, double) {
        return toneCurve(eq, FourBandEQ::kCurveId, FourBandEQ::kCurvePointsId);
    };
    const auto three = [](Ysk::Z5M::vqDSP& eq, double) {
        return toneCurve(eq, ThreeBandEQ::kCurveId, ThreeBandEQ::kCurvePointsId);
    };
    const auto parametric = [](Ysk::Z5M::vqDSP& eq, double rate) {
        // The cast is valid only because the rows using this reader also build a ParametricEQ;
        // pairing it with another maker would be undefined behaviour.
        return parametricCurve(static_cast<ParametricEQ&>(eq), rate);
    };
    const CurveCase cases[] = {
        { "FourBandEQ defaults", makeEqualiser<FourBandEQ>(), {}, four },
        { "FourBandEQ moved",
          makeEqualiser<FourBandEQ>(),
          { { FourBandEQ::kLowGain, 0.2f }, { FourBandEQ::kMidGain, 0.9f }, { FourBandEQ::kHiMidGain, 0.3f },
            { FourBandEQ::kHighGain, 0.8f }, { FourBandEQ::kLowCut, 0.2f }, { FourBandEQ::kHighCut, 0.9f } },
          four },
        { "ThreeBandEQ defaults", makeEqualiser<ThreeBandEQ>(), {}, three },
        { "ThreeBandEQ moved",
          makeEqualiser<ThreeBandEQ>(),
          { { ThreeBandEQ::kLowGain, 0.8f }, { ThreeBandEQ::kMidGain, 0.2f }, { ThreeBandEQ::kHighGain, 0.9f } },
          three },
        { "ParametricEQ defaults", makeEqualiser<ParametricEQ>(), {}, parametric },
        { "ParametricEQ moved",
          makeEqualiser<ParametricEQ>(),
          { { P::kLowCutIn, 1.0f }, { P::kLowMidGain, 0.8f }, { P::kLowMidIn, 1.0f }, { P::kHighGain, 0.3f },
            { P::kHighIn, 1.0f } },
          parametric },
    };
    for (const CurveCase& c : cases) {
        DspBlockRig rig;
        const auto eq = c.make(&rig.info);
        for (const auto& s : c.settings)
            eq->setParameter(s.first, s.second);
        eq->prepare(&rig.info);
        const std::vector<DrawnPoint> drawn = c.curve(*eq, rig.rate());
        // Guards the index below, which would read outside an empty curve, and keeps the ten
        // probes on different points.
        ASSERT_GE(drawn.size(), static_cast<std::size_t>(kProbes)) << c.name;
        // 65536 samples, about 1.4 s at 48 kHz, leave room for the slow decay of low bands, which
        // a short response would cut off.
        const auto ir = rig.impulseResponse(*eq, 1 << 16);
        for (int k = 0; k < kProbes; ++k) {
            // Takes the middle of ten equal slices, so neither end of the grid is probed: 512
            // points give indices 25, 76 and so on up to 486.
            const DrawnPoint& p = drawn[(2 * k + 1) * drawn.size() / (2 * kProbes)];
            EXPECT_NEAR(p.db, levelDbAt(ir, p.hz, rig.rate()), 0.5) << c.name << " at " << p.hz << " Hz";
        }
    }
}
