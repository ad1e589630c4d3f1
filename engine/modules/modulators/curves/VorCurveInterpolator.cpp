/*
 * Maps an input through evenly spaced levels, one evaluation per control tick. The voice gathers
 * its modulated values into an array indexed by parameter number, and evaluate adds the point
 * count and mode from the settings' atomics before calling the static version that does the
 * arithmetic. The parameter display uses the same path with the stored parameters, so text and
 * sound follow one formula.
 */
#include "engine/modules/modulators/curves/VorCurveInterpolator.h"

#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {

// Default levels rise in a straight line from 0 at the first point to 1 at the last.
constexpr float kDefaultLevelSpan = static_cast<float>(VorCurveInterpolator::kMaxPoints - 1);

// Point 3 gives 0.2 and point 15 gives 1, so with all 16 points the default levels return the
// input unchanged in linear mode.
constexpr float defaultLevel(int point) { return static_cast<float>(point) / kDefaultLevelSpan; }

} // namespace

VorCurveInterpolator::VorCurveInterpolator(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), interpolatorSettings(std::make_unique<VorCurveInterpolatorSettings>())
{
    settings = interpolatorSettings.get();
    resizeParameters(kNumParameters);
}

// Clears the base's pointer before interpolatorSettings frees the object it points to.
VorCurveInterpolator::~VorCurveInterpolator() { settings = nullptr; }

const VorPluginInfo* VorCurveInterpolator::getPluginInfo() { return builtInRecord<VorCurveInterpolator>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorCurveInterpolator::createVoiceManager() { return makeVoiceManager<Voice>(); }

float VorCurveInterpolator::evaluate(const Values& values, std::int32_t points, std::int32_t mode, float x)
{
    const std::int32_t n = std::clamp(points, static_cast<std::int32_t>(kMinPoints), static_cast<std::int32_t>(kMaxPoints));
    // NaN and values outside 0 … 1 would index outside the levels.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    // Five points and x = 0.6 give s = 2.4, so segment i = 2 and fraction t = 0.4. At x = 1 the
    // index is the last point and t is 0.
    const float s = x * static_cast<float>(n - 1);
    const auto i = std::min(static_cast<std::int32_t>(s), n - 1);
    const float t = s - static_cast<float>(i);
    const auto level = [&values](std::int32_t k) { return values[static_cast<std::size_t>(kFirstLevel + k)]; };
    const float y0 = level(i);
    const bool last = i == n - 1;
    if (mode == kLinear) {
        // The last point has no right neighbour; with 16 points level(i + 1) would read past the
        // end of the array.
        const float y1 = last ? y0 : level(i + 1);
        return y0 + t * (y1 - y0);
    }
    const bool repeatEnds = mode == kSplineRepeatingEnds;
    // At the last point i is at least 1, because n is at least 2, so level(i - 1) exists.
    // Extrapolation carries the end slope on: levels 0.8 and 0.9 give 1.0 beyond the end.
    const float y1 = !last ? level(i + 1) : repeatEnds ? y0 : 2.0f * y0 - level(i - 1);
    const float ym1 = i != 0 ? level(i - 1) : repeatEnds ? y0 : 2.0f * y0 - level(1);
    const float y2 = i < n - 2 ? level(i + 2) : repeatEnds ? y1 : 2.0f * y1 - y0;
    // A Catmull-Rom segment: t = 0 gives y0, t = 1 would give y1, and the slope at each point
    // comes from its two neighbours.
    const float y = y0
        + 0.5f * t
            * ((y1 - ym1) + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + t * (3.0f * (y0 - y1) + y2 - ym1)));
    // The spline can swing past its levels near a steep change, so the result is held to the
    // parameter range.
    return std::clamp(y, 0.0f, 1.0f);
}

float VorCurveInterpolator::evaluate(const Values& values, float x) const
{
    return evaluate(values, interpolatorSettings->getPoints(), interpolatorSettings->getMode(), x);
}

const VorParameterTable& VorCurveInterpolator::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Input").shownBy(&VorParameterTable::member<VorCurveInterpolator, &VorCurveInterpolator::inputText>),
        row("Level1").byDefault(defaultLevel(0)),
        row("Level2").byDefault(defaultLevel(1)),
        row("Level3").byDefault(defaultLevel(2)),
        row("Level4").byDefault(defaultLevel(3)),
        row("Level5").byDefault(defaultLevel(4)),
        row("Level6").byDefault(defaultLevel(5)),
        row("Level7").byDefault(defaultLevel(6)),
        row("Level8").byDefault(defaultLevel(7)),
        row("Level9").byDefault(defaultLevel(8)),
        row("Level10").byDefault(defaultLevel(9)),
        row("Level11").byDefault(defaultLevel(10)),
        row("Level12").byDefault(defaultLevel(11)),
        row("Level13").byDefault(defaultLevel(12)),
        row("Level14").byDefault(defaultLevel(13)),
        row("Level15").byDefault(defaultLevel(14)),
        row("Level16").byDefault(defaultLevel(15)),
    };
    // 17 rows: the input and 16 levels. Raising kMaxPoints needs new rows here.
    static_assert(std::size(kRows) == kNumParameters - kInput, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kInput, kRows);
    return kTable;
}

std::string VorCurveInterpolator::inputText(int index, float value)
{
    if (!interpolatorSettings->isDisplayingThroughTarget())
        return plainParameterDisplay(index, value);
    Values values {};
    // These are the stored parameters, not a voice's modulated ones. The curve is read at the
    // value being displayed, which need not be the current input.
    for (int i = 0; i < kNumParameters; ++i)
        values[static_cast<std::size_t>(i)] = getParameter(i);
    return getTargetParameterDisplay(0, evaluate(values, value));
}

// ---- Settings

void VorCurveInterpolator::VorCurveInterpolatorSettings::setPoints(std::int64_t value)
{
    points.store(std::clamp<std::int64_t>(value, kMinPoints, kMaxPoints), std::memory_order_relaxed);
}

const Vudarar::SettingsTable<VorCurveInterpolator::VorCurveInterpolatorSettings>&
VorCurveInterpolator::VorCurveInterpolatorSettings::table()
{
    using S = VorCurveInterpolatorSettings;
    using Table = Vudarar::SettingsTable<S>;
    using Vudarar::IntegerRule;
    static const Table rows = {
        Table::integer(kModeKey, &S::mode, kLinear, IntegerRule::Exact),
        Table::integer(kPointsKey, &S::points, kMaxPoints, IntegerRule::Exact),
        Table::flag(kDisplayThroughTargetKey, &S::displayThroughTarget, false),
    };
    return rows;
}

void VorCurveInterpolator::VorCurveInterpolatorSettings::getState(picojson::value& value) { table().write(*this, value); }

bool VorCurveInterpolator::VorCurveInterpolatorSettings::setState(const picojson::value& value)
{
    // Keys missing from the state end up at their defaults, not at the previous preset's values.
    resetToDefaults();
    table().read(*this, value);
    // The table read bypasses the setters, so both numbers go through them here; a stored point
    // count of 40 becomes 16.
    setMode(mode.load(std::memory_order_relaxed));
    setPoints(points.load(std::memory_order_relaxed));
    return true;
}

void VorCurveInterpolator::VorCurveInterpolatorSettings::resetToDefaults() { table().reset(*this); }

// ---- Voice

void VorCurveInterpolator::Voice::processControlRate()
{
    Values values {};
    // Entries below kInput stay 0, as evaluate reads only the levels.
    for (int i = kInput; i < kNumParameters; ++i)
        values[static_cast<std::size_t>(i)] = getModulationValue(i);
    // The result is kept until the next tick, so output reads in between cost nothing and agree.
    outputValue = static_cast<VorCurveInterpolator*>(module)->evaluate(values, values[kInput]);
}

} // namespace Vor
