// End-to-end input to the product's editor in the test host under Xvfb: real drags, wheel
// turns and clicks on the factory panel, the gestures and values the host receives in the
// order they arrive, and the engine state saved after the run. The factory content is
// copied to a temporary data folder; positions come from the panel script's cell rule and
// the copy's parameters.json.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/FactoryPanelGeometry.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#if defined(FELU_PRODUCT_PLUGIN_BINARY) && defined(FELU_HOST_EXECUTABLE)

namespace Felu::Test {
namespace {

// The skin's knobs (ui/main.properties): 200 steps over the range, one pixel of vertical
// drag a step; a wheel notch moves a hundredth of the range.
constexpr int kKnobSteps = 200;
constexpr double kWheelNotchStep = 0.01;
// What the host hears and the engine saves lies within half a knob step of the expected value.
constexpr double kValueTolerance = 0.5 / kKnobSteps;

// A knob's value after an upward drag of `pixels` from `from`, stopped at the range's top.
double draggedUp(double from, int pixels)
{
    return std::min(1.0, from + static_cast<double>(pixels) / kKnobSteps);
}

// What the host hears from one input action on one parameter.
enum class Heard {
    // One gesture with values rising to the expected one.
    RisingGesture,
    // One gesture with exactly one value, the expected one.
    OneValueGesture,
    // Gestures whose last holds one value, the parameter's default; those before it (a
    // double-click's first click) hold none.
    GesturesToTheDefault,
    // Neither a gesture nor a value.
    Nothing,
};

struct Action {
    const char* option;
    const char* parameter;
    // The drag's distances or the wheel's notches; nothing for a click.
    std::vector<int> amounts;
    Heard heard;
    // The last value heard; empty for the parameter's default.
    std::optional<double> last;
};

// A value of the engine state saved after the run, in the module the parameter drives.
struct Saved {
    const char* parameter;
    // Empty for the parameter's default.
    std::optional<double> value;
};

struct Case {
    const char* what;
    // Host options applied before the editor opens.
    std::vector<std::string> before;
    std::vector<Action> actions;
    std::vector<Saved> saved;
};

// An engine parameter of the copy's parameters.json.
struct FactoryParameter {
    int index = -1;
    double defaultValue = std::nan("");
    std::string module;
    std::size_t moduleParameter = 0;
};

// One begin ... end of the records, with the values heard inside it.
struct Gesture {
    int index = -1;
    bool ended = false;
    std::vector<double> values;
};

struct GestureList {
    std::vector<Gesture> gestures;
    // A value outside a gesture, a begin inside one, an end without its begin.
    std::vector<std::string> faults;
};

std::string describe(const std::vector<HostRecord>& records)
{
    std::string text;
    for (const auto& record : records) {
        text += "\n  " + record.kind;
        for (const auto& [key, value] : record.fields)
            text += " " + key + "=" + value;
    }
    return text.empty() ? "\n  (nothing)" : text;
}

// The gesture and value records each input action brought, in arrival order: those after
// its "input" record and before the next one.
std::vector<std::vector<HostRecord>> recordsPerAction(const HostRun& run)
{
    std::vector<std::vector<HostRecord>> actions;
    for (const auto& record : run.records) {
        if (record.kind == "input")
            actions.emplace_back();
        else if (! actions.empty() && (record.kind == "gesture" || record.kind == "param-changed"))
            actions.back().push_back(record);
    }
    return actions;
}

GestureList gesturesOf(const std::vector<HostRecord>& records)
{
    GestureList list;
    bool open = false;
    for (const auto& record : records) {
        const int index = std::stoi(record["index"]);
        if (record.kind == "param-changed") {
            if (open && list.gestures.back().index == index)
                list.gestures.back().values.push_back(std::stod(record["value"]));
            else
                list.faults.push_back("a value outside a gesture on " + record["index"]);
        } else if (record["edge"] == "begin") {
            if (open)
                list.faults.push_back("a begin inside a gesture on " + record["index"]);
            list.gestures.push_back({index, false, {}});
            open = true;
        } else if (open && list.gestures.back().index == index) {
            list.gestures.back().ended = true;
            open = false;
        } else {
            list.faults.push_back("an end without its begin on " + record["index"]);
        }
    }
    return list;
}

class FeluViruzEditorInput : public FactoryContentCopy {
protected:
    FactoryParameter parameter(const std::string& name) const
    {
        FactoryParameter found;
        const auto entries = factoryParameters();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].get("n").to_str() != name)
                continue;
            found.index = static_cast<int>(i);
            if (entries[i].get("d").is<double>())
                found.defaultValue = entries[i].get("d").get<double>();
            // The first target: the one whose value the host shows.
            const picojson::value mapping = parameterTargetsOf(entries[i]).front();
            found.module = mapping.get("t").to_str();
            if (mapping.get("p").is<double>())
                found.moduleParameter = static_cast<std::size_t>(mapping.get("p").get<double>());
        }
        EXPECT_GE(found.index, 0) << name << " is not in the copy's parameters.json";
        return found;
    }

    // The centre of the control of engine parameter `index`, in the editor's pixels at scale 1.
    static std::string controlCentre(int index)
    {
        const FactoryPanelGeometry::Point centre = FactoryPanelGeometry::controlCentre(index);
        return std::to_string(centre.x) + "," + std::to_string(centre.y);
    }

    std::vector<std::string> argumentsOf(const Case& c) const
    {
        std::vector<std::string> args{bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY)};
        args.insert(args.end(), c.before.begin(), c.before.end());
        args.insert(args.end(), {"--editor", "0"});
        for (const auto& action : c.actions) {
            std::string where = controlCentre(parameter(action.parameter).index);
            for (const int amount : action.amounts)
                where += "," + std::to_string(amount);
            args.insert(args.end(), {action.option, where});
        }
        args.insert(args.end(), {"--engine-state-out", (data / "engine.json").string()});
        return args;
    }

    static void expectHeard(const Action& action, const FactoryParameter& target, const std::vector<HostRecord>& records)
    {
        const std::string heard = describe(records);
        for (const auto& record : records)
            EXPECT_EQ(record["index"], std::to_string(target.index)) << "only the acted-on parameter" << heard;
        const auto list = gesturesOf(records);
        for (const auto& fault : list.faults)
            ADD_FAILURE() << fault << heard;
        const double last = action.last.value_or(target.defaultValue);
        switch (action.heard) {
        case Heard::Nothing:
            EXPECT_TRUE(records.empty()) << heard;
            return;
        case Heard::RisingGesture: {
            ASSERT_EQ(list.gestures.size(), 1u) << heard;
            const auto& values = list.gestures.front().values;
            ASSERT_FALSE(values.empty()) << heard;
            for (std::size_t i = 1; i < values.size(); ++i)
                EXPECT_GT(values[i], values[i - 1]) << heard;
            EXPECT_NEAR(values.back(), last, kValueTolerance) << heard;
            break;
        }
        case Heard::OneValueGesture:
            ASSERT_EQ(list.gestures.size(), 1u) << heard;
            ASSERT_EQ(list.gestures.front().values.size(), 1u) << heard;
            EXPECT_NEAR(list.gestures.front().values.front(), last, kValueTolerance) << heard;
            break;
        case Heard::GesturesToTheDefault:
            ASSERT_FALSE(list.gestures.empty()) << heard;
            for (std::size_t i = 0; i + 1 < list.gestures.size(); ++i)
                EXPECT_TRUE(list.gestures[i].values.empty()) << heard;
            ASSERT_EQ(list.gestures.back().values.size(), 1u) << heard;
            EXPECT_NEAR(list.gestures.back().values.front(), last, kValueTolerance) << heard;
            break;
        }
        for (const auto& gesture : list.gestures)
            EXPECT_TRUE(gesture.ended) << heard;
    }
};

TEST_F(FeluViruzEditorInput, EditsOnThePanelReachTheHostAsGesturesInArrivalOrderAndStayInTheSavedEngineState)
{
    FELU_REQUIRE_X_DISPLAY();
    constexpr int kDragUp = 40;
    constexpr int kDragPastTheTop = 400;
    constexpr int kNotches = 3;
    // The initial preset leaves these at their defaults; the last case starts Pan below its
    // default, so that a reset is told from a return to where the run began.
    const double pan = parameter("Pan").defaultValue;
    const double voices = parameter("Voices").defaultValue;
    constexpr double kLowPan = 0.25;
    const Case cases[] = {
        {"a drag on Pan, a click on Legato, a drag on Voices, which the host cannot automate",
         {},
         {{"--drag", "Pan", {0, -kDragUp}, Heard::RisingGesture, draggedUp(pan, kDragUp)},
          {"--drag", "Legato", {0, 0}, Heard::OneValueGesture, 1.0},
          {"--drag", "Voices", {0, -kDragUp}, Heard::Nothing, std::nullopt}},
         {{"Pan", draggedUp(pan, kDragUp)}, {"Legato", 1.0}, {"Voices", draggedUp(voices, kDragUp)}}},
        {"a drag on Pan past the top of its range",
         {},
         {{"--drag", "Pan", {0, -kDragPastTheTop}, Heard::RisingGesture, 1.0}},
         {{"Pan", 1.0}}},
        {"wheel turns up on Pan",
         {},
         {{"--wheel", "Pan", {kNotches}, Heard::RisingGesture, pan + kNotches * kWheelNotchStep}},
         {{"Pan", pan + kNotches * kWheelNotchStep}}},
        {"drags on Pan, each followed by a reset: a double-click, then a Control click",
         {"--set", "Pan=" + std::to_string(kLowPan)},
         {{"--drag", "Pan", {0, -kDragUp}, Heard::RisingGesture, draggedUp(kLowPan, kDragUp)},
          {"--double-click", "Pan", {}, Heard::GesturesToTheDefault, std::nullopt},
          {"--drag", "Pan", {0, -kDragUp}, Heard::RisingGesture, draggedUp(pan, kDragUp)},
          {"--ctrl-click", "Pan", {}, Heard::GesturesToTheDefault, std::nullopt}},
         {{"Pan", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = runHost(FELU_HOST_EXECUTABLE, argumentsOf(c));
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("[alert:"), std::string::npos) << run.err;
        const auto heard = recordsPerAction(run);
        ASSERT_EQ(heard.size(), c.actions.size()) << run.out;
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            SCOPED_TRACE(std::string(c.actions[i].option) + " on " + c.actions[i].parameter);
            expectHeard(c.actions[i], parameter(c.actions[i].parameter), heard[i]);
        }

        picojson::value state;
        const auto error = picojson::parse(state, readFileBytes(data / "engine.json"));
        ASSERT_TRUE(error.empty()) << error;
        for (const auto& saved : c.saved) {
            const auto target = parameter(saved.parameter);
            EXPECT_NEAR(savedLayerParameter(state, target.module, target.moduleParameter),
                        saved.value.value_or(target.defaultValue), kValueTolerance)
                << saved.parameter << " in " << target.module << " parameter " << target.moduleParameter;
        }
    }
}

} // namespace
} // namespace Felu::Test

#endif
