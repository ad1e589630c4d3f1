// End-to-end runs of the test host against the product plug-in "FELU Viruz.vst3"
// with the factory content copied to a temporary data folder.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/FactoryPanelGeometry.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/PngImage.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SkinProperties.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TestArtefacts.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

// Starts the host program on the product's bundle and judges each run from outside, by its exit
// code, printed records, error log, saved engine state, rendered WAV files and editor screenshots.
// A test edits the copied content or picks options, a fixture helper adds the bundle path and
// starts the run, and the outcome is compared with constants or with expectations read from the
// same copy. Panel checks take positions and colours from the copied skin through FactoryPanel.
// Filter and modulator tests render a preset and a variant lacking the part under test, then
// compare the two. Content has to be written before the run or helper that reads it.
constexpr int kFeluViruzMidiControllerParameters = 16 * 130;
constexpr const char* kLayerUid = "layer1";

std::string productBundle()
{
    return bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY);
}

// ---- The editor: screenshots of the factory panel through the real host and X server.

// Where the factory script puts the panel's items: its layout at scale 1 and the cell rule.
using namespace FactoryPanelGeometry;

// Kept open this long after its first paint, so that the panel's first timers have drawn.
constexpr const char* kEditorSettleSeconds = "0.25";
// A channel this far from a box's own colour is ink (text, a curve); fewer ink pixels than
// kMinInk count as an empty box.
constexpr int kInkTolerance = 24;
constexpr int kMinInk = 6;
// The knob draws its value mark at (sweep × value − offset) degrees from three o'clock,
// turning clockwise on the screen: value 0 at seven o'clock, 0.5 straight up.
constexpr double kKnobSweepDegrees = 300.0;
// At value 0.25 the formula gives 300 × 0.25 − 240 = −165 degrees, which is 15 degrees above nine
// o'clock; at value 1 it gives 60 degrees, five o'clock.
constexpr double kKnobMarkOffsetDegrees = 240.0;

// A rectangle in screenshot pixels, with x and y at its top left corner. The default is an empty
// box, in which inkIn finds no pixel to look at.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The factory panel's colours and sizes from the copy's skin, and where its script puts
// each item at the editor's scale.
class FactoryPanel {
public:
    // The initialiser list parses the skin before the body runs, and it has to, because text() in
    // the body reads it. Image failures are recorded with EXPECT, since a constructor cannot use
    // the returning ASSERT macros; the colour concerned then keeps its default and the object
    // stays usable.
    FactoryPanel(const std::filesystem::path& ui, std::size_t parameters, double scale)
        : skin(parseSkinProperties(readFileBytes(ui / "main.properties"))), scale(scale), parameters(parameters)
    {
        std::string error;
        const auto strip = PngImage::load(ui / text("panelButton.backgroundBitmap"), error);
        EXPECT_TRUE(strip) << error;
        // The strip holds its frames one above the other, and the sample is taken at the centre of
        // the first. With a height of 80 and 2 frames that is row 80 / 2 / 2 = 20. The lower bound
        // of 1 keeps a frame count of 0 from dividing by zero.
        const int frames = std::max(1, std::stoi(text("panelButton.numFrames", "1")));
        if (strip)
            buttonFace = strip->at(strip->width() / 2, strip->height() / frames / 2);
        // The colour is read one pixel in from the corner, the same inset expectFactoryPanel uses
        // for the corners of the screenshot.
        const auto image = PngImage::load(ui / text("panelBackground.backgroundBitmap"), error);
        EXPECT_TRUE(image) << error;
        if (image)
            backgroundColour = image->at(1, 1);
    }

    // The fallback stands in only for an absent key. A key that is present with an empty value
    // returns that empty value.
    std::string text(const std::string& key, const std::string& fallback = {}) const
    {
        const auto found = skin.find(key);
        return found != skin.end() ? found->second : fallback;
    }

    // A value that does not parse as a colour fails the running test but still returns a default
    // colour, so the caller goes on and reports its other checks as well.
    Rgb colour(const std::string& key) const
    {
        const auto parsed = Rgb::fromHex(text(key));
        EXPECT_TRUE(parsed) << key << " is a colour of the skin";
        return parsed.value_or(Rgb {});
    }

    // An absent key reads as 0, while a present value that does not start with a number makes
    // std::stod throw.
    double number(const std::string& key) const { return std::stod(text(key, "0")); }

    // Positions and sizes at scale 1 become whole pixels as the script makes them.
    int scaled(double value) const { return FactoryPanelGeometry::scaled(value, scale); }

    // Only the size is scaled here; x and y must already be in screen pixels. A size of "40x20" at
    // scale 1.5 becomes 60 by 30. An absent key gives an empty box, whose ink count of 0 then
    // fails the checks that want ink. Text without an "x" gives a square, because npos + 1 wraps
    // to 0 and both halves read the whole string.
    Box sized(int x, int y, const std::string& sizeKey) const
    {
        const std::string size = text(sizeKey, "0x0");
        const auto cross = size.find('x');
        return {x, y, scaled(std::stod(size.substr(0, cross))), scaled(std::stod(size.substr(cross + 1)))};
    }

    Point cell(std::size_t i) const { return cellOrigin(static_cast<int>(i), scale); }
    Point controlCentre(std::size_t i) const { return FactoryPanelGeometry::controlCentre(static_cast<int>(i), scale); }
    Box label(std::size_t i) const { return sized(cell(i).x + scaled(kTextInset), cell(i).y + scaled(kLabelY), "panelLabel.size"); }
    Box value(std::size_t i) const { return sized(cell(i).x + scaled(kTextInset), cell(i).y + scaled(kValueY), "panelValue.size"); }
    Box title() const { return sized(scaled(kMargin), scaled(kHeaderY), "panelTitle.size"); }
    // The menu is aligned to the right edge, so its width has to be known before its x. The box is
    // first sized at x 0 and then moved to end one margin short of the editor's width.
    Box menu(int editorWidth) const
    {
        Box box = sized(0, scaled(kHeaderY), "panelPresets.size");
        box.x = editorWidth - scaled(kMargin) - box.width;
        return box;
    }
    // The box lies below the last row of cells, so its place depends on how many parameters there
    // are. The division rounds up: with 5 columns, 11 parameters would take (11 + 4) / 5 = 3 rows.
    // The panel keeps at least kMinRows rows even when fewer are filled.
    Box waveform() const
    {
        const auto rows = std::max<std::size_t>(kMinRows, (parameters + kColumns - 1) / kColumns);
        return sized(scaled(kMargin), scaled(kCellsY + static_cast<double>(rows) * kCellHeight + kSoundGap), "panelWave.size");
    }

    // The background image's colour at its inner corner.
    Rgb background() const { return backgroundColour; }
    Rgb knobFace() const { return colour("panelKnob.discBackgroundColor"); }

    std::map<std::string, std::string> skin;
    double scale;
    std::size_t parameters;
    // Centre colour of the button strip's first frame, which an undimmed button has to show at its
    // own centre. It stays at the default when the strip could not be loaded.
    Rgb buttonFace;
    Rgb backgroundColour;
};

// Pixels inside `box` (less a pixel of border all round) that are not `paper`.
int inkIn(const PngImage& image, const Box& box, const Rgb& paper)
{
    // Leaving out the border keeps a box's frame from counting as ink: a 40 by 20 box is searched
    // over 38 by 18 pixels. Positions outside the image are passed over, not read, so a box that
    // reaches past the edge counts only its visible part. A pixel exactly kInkTolerance away from
    // the paper is still paper.
    int ink = 0;
    for (int y = box.y + 1; y < box.y + box.height - 1; ++y)
        for (int x = box.x + 1; x < box.x + box.width - 1; ++x)
            ink += image.contains(x, y) && image.at(x, y).distanceTo(paper) > kInkTolerance ? 1 : 0;
    return ink;
}

// The alert lines of a run (the plug-in logs its alerts in runs of the test host).
std::vector<std::string> alertLines(const HostRun& run)
{
    // rfind with position 0 matches only at the start of a line, so the same text further along a
    // line is not taken for an alert. An alert whose message runs over several lines counts once,
    // by its first line.
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
        if (line.rfind("[alert:", 0) == 0)
            lines.push_back(line);
    return lines;
}

// What a screenshot of the factory panel shows besides what every one shows.
struct PanelLooks {
    // Parameters whose value box stays empty: the engine has no text for a parameter whose
    // module the preset lacks.
    std::set<std::size_t> emptyValues;
    // Ink in the waveform box; not looked at when unset.
    std::optional<bool> waveform;
};

// The inner corners show the skin's background; each parameter's control shows the control
// colour at its centre with background beside the cell; every label, value (but those in
// `looks.emptyValues`) and the menu and title boxes hold ink.
void expectFactoryPanel(const PngImage& image, const FactoryPanel& panel, const std::vector<picojson::value>& parameters,
                        const PanelLooks& looks)
{
    // Positions are worked out from the panel's layout, not searched for, so the image must have
    // been taken at the scale the panel was built with. Callers assert the image's size first for
    // this reason; a wrong size would otherwise show up as a crowd of unrelated pixel failures.
    const Rgb background = panel.background();
    const int w = image.width(), h = image.height();
    for (const Point corner : {Point {1, 1}, Point {w - 2, 1}, Point {1, h - 2}, Point {w - 2, h - 2}})
        EXPECT_EQ(image.at(corner.x, corner.y).hex(), background.hex()) << "inner corner " << corner.x << ", " << corner.y;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string name = parameters[i].get("n").to_str();
        // Only a parameter whose "st" is exactly 2 is checked as a button; one with another
        // number, or with no number there, is checked as a knob.
        const bool button = parameters[i].get("st").is<double>() && parameters[i].get("st").get<double>() == 2.0;
        const Point centre = panel.controlCentre(i);
        const Point beside {panel.cell(i).x + 1, centre.y};
        const Point below {centre.x, panel.cell(i).y + panel.scaled(kCellHeight - 2)};
        // A cell whose parameter drives nothing in the preset is dimmed: no bare face colour.
        const bool dimmed = looks.emptyValues.count(i) != 0;
        // Two booleans are compared, so the check works both ways: a live control must show its
        // exact face colour, and a dimmed one must not. For a dimmed cell the right side is false,
        // and finding the bare face colour there fails the test.
        EXPECT_EQ(image.at(centre.x, centre.y).hex() == (button ? panel.buttonFace : panel.knobFace()).hex(), ! dimmed)
            << name << "'s control at " << centre.x << ", " << centre.y << (dimmed ? " (dimmed)" : "");
        EXPECT_EQ(image.at(beside.x, beside.y).hex(), background.hex()) << "left of " << name << "'s cell";
        EXPECT_EQ(image.at(below.x, below.y).hex(), background.hex()) << "under " << name << "'s cell";
        EXPECT_GE(inkIn(image, panel.label(i), panel.colour("panelLabel.backgroundColor")), kMinInk) << name << "'s label";
        // Ink is measured against the value box's own colour. A parameter without a module must
        // leave exactly 0 ink pixels, whereas a shown value needs at least kMinInk, so a few stray
        // pixels fail both branches.
        const int valueInk = inkIn(image, panel.value(i), panel.colour("panelValue.backgroundColor"));
        if (looks.emptyValues.count(i) != 0) {
            EXPECT_EQ(valueInk, 0) << name << "'s value: its module is not in the preset";
        } else {
            EXPECT_GE(valueInk, kMinInk) << name << "'s value";
        }
    }
    EXPECT_GE(inkIn(image, panel.title(), panel.colour("panelTitle.backgroundColor")), kMinInk) << "the product's name";
    EXPECT_GE(inkIn(image, panel.menu(w), panel.colour("panelPresets.backgroundColor")), kMinInk) << "the preset menu";
    // An unset optional skips the waveform box altogether, whereas a set one holding false demands
    // that the box is bare. The paper here is the panel's background, not a colour of the box.
    if (looks.waveform) {
        const int ink = inkIn(image, panel.waveform(), background);
        if (*looks.waveform) {
            EXPECT_GE(ink, kMinInk) << "the oscillator's waveform";
        } else {
            EXPECT_EQ(ink, 0) << "no waveform";
        }
    }
}

// How close the pixels around the point `radius` from `centre` at value `value` come to the
// knob's mark colour: 1 on the mark, 0 on the bare disc.
double markAt(const PngImage& image, const FactoryPanel& panel, Point centre, double value, double radius)
{
    // The angle is measured from three o'clock and, as y grows downwards in the image, positive
    // angles turn clockwise. For value 0.5 it is −90 degrees, so x stays at the centre and y
    // becomes centre.y − radius, straight up.
    constexpr double kPi = 3.14159265358979323846;
    const double t = (kKnobSweepDegrees * value - kKnobMarkOffsetDegrees) * kPi / 180.0;
    const double x = centre.x + radius * std::cos(t);
    const double y = centre.y + radius * std::sin(t);
    const Rgb mark = panel.colour("panelKnob.markColor");
    // The distance between disc and mark colour is the unit of the result. A skin that gives both
    // the same colour would make it 0, hence the lower bound of 1.
    const double span = std::max(1, panel.knobFace().distanceTo(mark));
    double closest = 0.0;
    // The best of nine pixels is taken, so a thin or smoothed line still counts when rounding puts
    // the point next to it. A pixel halfway between the two colours scores 0.5. Pixels further
    // from the mark colour than the disc is would score below 0, but the start value of 0 holds
    // the result there.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Rgb pixel = image.at(static_cast<int>(std::floor(x)) + dx, static_cast<int>(std::floor(y)) + dy);
            closest = std::max(closest, 1.0 - pixel.distanceTo(mark) / span);
        }
    return closest;
}

// The knob of parameter `index` shows its mark along the ray of `value` and not along `other`'s.
void expectKnobMark(const PngImage& image, const FactoryPanel& panel, std::size_t index, double value, double other)
{
    // The two limits are set apart on purpose: a smoothed edge scoring between 0.2 and 0.5 passes
    // neither as a mark nor as a bare disc.
    constexpr double kOnTheMark = 0.5;
    constexpr double kOffTheMark = 0.2;
    // The mark's length is read from the skin without scaling, so these radii fit a panel at scale
    // 1, which is what both callers pass.
    const double length = panel.number("panelKnob.markLength");
    // The mark runs from this inner radius out to its full length. A length of 16 with a
    // coefficient of 0.5 starts at 8, and the loop then samples radii 9.5, 12 and 14.5. Staying
    // 1.5 pixels inside each end avoids the soft tips, and three samples tell a whole line from a
    // dot.
    const double inner = length * (1.0 - panel.number("panelKnob.markLengthCoeff"));
    for (const double radius : {inner + 1.5, (inner + length) / 2.0, length - 1.5}) {
        EXPECT_GE(markAt(image, panel, panel.controlCentre(index), value, radius), kOnTheMark)
            << "the mark of value " << value << " at radius " << radius;
        EXPECT_LE(markAt(image, panel, panel.controlCentre(index), other, radius), kOffTheMark)
            << "no mark for value " << other << " at radius " << radius;
    }
}

// Whether an oscillator kind draws a waveform the panel can show: the classic, wavetable and
// Perinth oscillators draw a period from their settings and the sampler its first region's
// sample; a noise source has none.
std::optional<bool> drawsAWaveform(const std::string& kind)
{
    // Three answers are possible: true, false, and no value for a kind that is not listed. The
    // caller needs the last one to report a new oscillator kind instead of quietly expecting an
    // empty box.
    static const std::map<std::string, bool> kinds = {
        {"@OmbraKOsc", true}, {"@WTOSC", true}, {"@Perinth", true}, {"@Sampler", true}, {"@Noise", false}};
    const auto found = kinds.find(kind);
    return found != kinds.end() ? std::optional<bool>(found->second) : std::nullopt;
}

// The looks of `preset` (a parsed preset file) under the factory parameters.
PanelLooks looksOf(const picojson::value& preset, const std::vector<picojson::value>& parameters)
{
    // Both expectations come from the preset file itself, so they follow a change of the factory
    // content. A parameter with no target among the preset's modules is expected to have an empty,
    // dimmed cell.
    PanelLooks looks;
    std::map<std::string, picojson::value> modules;
    collectPresetModules(preset, modules);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (! presetHasTargetOf(parameters[i], modules))
            looks.emptyValues.insert(i);
    // The current layer is the preset's first; its first oscillator feeds the waveform.
    looks.waveform = false;
    // The waveform expectation was set to false just before, and it stays so for a preset without
    // layers or without oscillators. The type checks come first because picojson's get<array>()
    // must not be called on a value of another type.
    const auto& layers = preset.get("layers");
    if (layers.is<picojson::array>() && ! layers.get<picojson::array>().empty()) {
        const auto& oscillators = layers.get<picojson::array>().front().get("oscs");
        if (oscillators.is<picojson::array>() && ! oscillators.get<picojson::array>().empty()) {
            const std::string kind = oscillators.get<picojson::array>().front().get("path").to_str();
            looks.waveform = drawsAWaveform(kind);
            // This tests whether the optional holds a value, not the boolean inside it: a noise
            // source gives a set false and passes. An unknown kind fails here and leaves the
            // optional unset, so the waveform box goes unchecked.
            EXPECT_TRUE(looks.waveform) << "an oscillator kind this test does not know yet: " << kind;
        }
    }
    return looks;
}

// Failed checks of the running test so far.
int failuresSoFar()
{
    // GoogleTest has no current test outside a running one, and the count is then 0.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return 0;
    // The result's parts can include entries that are not failures, so each part is asked whether
    // it failed. Shot compares two such counts to learn whether anything failed in between.
    int failed = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failed += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// A screenshot the host took of the editor, read back. The data folder goes with the test,
// so its PNG is copied to the test artefacts when a check fails while the shot is held.
class Shot {
public:
    // The failure count is taken in the initialiser list, before the PNG is loaded, so that a load
    // failure in the body counts as one that happened during the shot's life. That failure does
    // not end the test; a caller has to check that the image is present before using it.
    Shot(HostRun hostRun, std::filesystem::path png, const std::string& name)
        : run(std::move(hostRun)), file(std::move(png)), failuresBefore(failuresSoFar())
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running test's name goes in front, so shots with the same name from different tests
        // do not overwrite each other among the artefacts.
        artefact = (test != nullptr ? std::string(test->name()) + "-" : std::string()) + name + ".png";
        std::string error;
        image = PngImage::load(file, error);
        EXPECT_TRUE(image) << error << "\n" << run.out << run.err;
    }
    // Runs when the shot leaves its scope in the test body, while the fixture and its data folder
    // still exist. Only a failure added since construction causes the copy; earlier failures of
    // the same test do not. Checks made after the shot is gone do not count, so keep it alive
    // until the last check of its pixels.
    ~Shot()
    {
        if (failuresSoFar() > failuresBefore)
            keepArtefact(file, artefact);
    }
    // A copy would have a destructor of its own and keep the artefact a second time. The
    // screenshot helper can still return a Shot by value, because C++17 builds the returned
    // temporary directly in the caller's variable.
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    HostRun run;
    // Empty when the PNG could not be read.
    std::optional<PngImage> image;

private:
    std::filesystem::path file;
    std::string artefact;
    int failuresBefore;
};

// The factory content in a temporary data folder that the plug-in is pointed at.
class FeluViruzEndToEnd : public FactoryContentCopy {
protected:
    // The variable is handled here with no value for every test of the fixture. The test of a
    // failing engine gives it "1" in a scope of its own.
    FeluViruzEndToEnd() : failEntry("FELU_VIRUZ_TEST_FAIL_ENTRY", std::nullopt) {}

    // The bundle path has to stand before the options, so it is inserted at the front. The vector
    // is taken by value, and a caller can therefore reuse its own list for another run.
    HostRun host(std::vector<std::string> args) const
    {
        args.insert(args.begin(), productBundle());
        return runHost(FELU_HOST_EXECUTABLE, args);
    }

    // The engine state the host saves after `args`, parsed.
    picojson::value engineState(std::vector<std::string> args) const
    {
        // Each call writes the same engine.json, but the result is parsed into memory before
        // returning, so a test can hold the states of two runs side by side.
        args.insert(args.end(), {"--engine-state-out", (data / "engine.json").string()});
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        picojson::value state;
        picojson::parse(state, readFileBytes(data / "engine.json"));
        return state;
    }

    // The host opens the editor after the options `extra` and screenshots it into the copy as `name`.png.
    Shot screenshot(const std::string& name, std::vector<std::string> extra = {}) const
    {
        // The editor options go after `extra`, so a "--set" passed in comes before the editor on
        // the command line. The name becomes the file name in the data folder; a second shot with
        // the same name in one test replaces the first one's file, though not the image already
        // loaded.
        const auto png = data / (name + ".png");
        extra.insert(extra.end(), {"--editor", kEditorSettleSeconds, "--screenshot", png.string()});
        return Shot(host(extra), png, name);
    }

    // The skin and parameter table are read at the moment of the call. A test that damages them
    // has to build its panel first if it wants the undamaged expectations.
    FactoryPanel factoryPanel(double scale = 1.0) const
    {
        return FactoryPanel(data / "data.mvcz/ui", factoryParameters().size(), scale);
    }

    // The index of the factory parameter `name`.
    std::size_t parameterIndex(const std::string& name) const
    {
        // An unknown name fails the test but returns 0, which keeps a caller's indexing within a
        // non-empty list.
        const auto list = factoryParameters();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get("n").to_str() == name)
                return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    picojson::value description() const
    {
        picojson::value parsed;
        picojson::parse(parsed, readFileBytes(data / kDescription));
        return parsed;
    }

    // The description's editor size at `scale`, as the window gets it.
    std::pair<int, int> editorSize(double scale = 1.0) const
    {
        // Fractions are cut off, not rounded: a width of 401 at scale 1.5 gives 601.5 and so 601.
        // The screenshot's size is compared for equality, so this has to match the window to the
        // pixel.
        const auto parsed = description();
        return {static_cast<int>(std::trunc(parsed.get("editorWidth").get<double>() * scale)),
                static_cast<int>(std::trunc(parsed.get("editorHeight").get<double>() * scale))};
    }

    ScopedEnv failEntry;
};

TEST_F(FeluViruzEndToEnd, ListsOneInstrumentClassWithNoInputsAndTwoOutputs)
{
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(run.all("class").size(), 1u);
    const auto type = run.first("class");
    EXPECT_EQ(type["name"], "FELU Viruz");
    EXPECT_EQ(type["category"], "Instrument|Synth");
    EXPECT_EQ(type["inputs"], "0");
    EXPECT_EQ(type["outputs"], "2");
    EXPECT_EQ(type["manufacturer"], "kelvarnaudio");
}

TEST_F(FeluViruzEndToEnd, LogsTheProductsNameWhenItCreatesAndInitialisesTheEngine)
{
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The line break belongs to the searched text, so a longer product name that merely begins
    // this way does not pass. The next check ends with the opening bracket instead, which leaves
    // the details after it open.
    EXPECT_NE(run.err.find("Creating VST instance: FELU Viruz\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Initialising VST: FELU Viruz ("), std::string::npos) << run.err;
}

TEST_F(FeluViruzEndToEnd, HasTheFactoryParametersInOrderThenBypassAndMidiControllers)
{
    const auto factory = factoryParameters();
    ASSERT_FALSE(factory.empty());
    const auto run = host({"--list", "--expect-engine-params", std::to_string(factory.size())});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto parameters = run.all("param");
    // The expected total is the factory list, one bypass and 16 × 130 = 2080 controller
    // parameters. Because the size is compared exactly, a further parameter such as a program
    // selector would fail here. It is an ASSERT because the lines below index into the list.
    ASSERT_EQ(parameters.size(), factory.size() + 1 + kFeluViruzMidiControllerParameters) << "no Program with one program";
    for (std::size_t i = 0; i < factory.size(); ++i) {
        EXPECT_EQ(parameters[i]["name"], factory[i].get("n").to_str()) << i;
        // A parameter can be automated unless its "cba" is the boolean false; an absent entry
        // means it can.
        const bool automatable = ! factory[i].get("cba").is<bool>() || factory[i].get("cba").get<bool>();
        EXPECT_EQ(parameters[i]["automatable"], automatable ? "1" : "0") << i;
        EXPECT_EQ(parameters[i]["wrapper"], "0") << i;
    }
    EXPECT_EQ(parameters[factory.size()]["name"], "Bypass");
    // The ID host sessions know the bypass by: 'byps', as the wrapper's own bypass had it.
    EXPECT_EQ(parameters[factory.size()]["id"], std::to_string(0x62797073));
    // Channels and controllers are counted from 0, so the last of the 16 × 130 names is channel
    // 15, controller 129.
    EXPECT_EQ(parameters.back()["name"], "MIDI CC 15|129");
}

TEST_F(FeluViruzEndToEnd, TheHostIsToldEachEngineParametersDefaultAndZeroForBypassAndMidiControllers)
{
    const auto factory = factoryParameters();
    ASSERT_FALSE(factory.empty());
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto parameters = run.all("param");
    ASSERT_GT(parameters.size(), factory.size());
    for (std::size_t i = 0; i < factory.size(); ++i) {
        ASSERT_TRUE(factory[i].get("d").is<double>()) << "every factory parameter has a default: " << i;
        EXPECT_NEAR(std::stod(parameters[i]["default"]), factory[i].get("d").get<double>(), 1e-6)
            << parameters[i]["name"];
    }
    EXPECT_EQ(parameters[factory.size()]["name"], "Bypass");
    // Defaults arrive as text, so they are converted before comparing; "0" and "0.000000" both
    // pass. For the controllers the last one is checked.
    EXPECT_EQ(std::stod(parameters[factory.size()]["default"]), 0.0);
    EXPECT_EQ(std::stod(parameters.back()["default"]), 0.0) << parameters.back()["name"];
}

TEST_F(FeluViruzEndToEnd, AParameterWithoutItsOwnDefaultOffersTheDefaultOfTheModuleItDrives)
{
    struct Case {
        const char* name;
        std::size_t layerParameter;
    };
    const Case cases[] = {{"Level", 3}, {"Pan", 4}};
    // The defaults are removed from a list in memory and the table is written back to the copy.
    // This has to happen before any host run in the test, as both the saved state and the listed
    // defaults must come from the changed table.
    auto list = factoryParameters();
    for (auto& parameter : list)
        for (const auto& c : cases)
            if (parameter.get("n").to_str() == c.name)
                parameter.get<picojson::object>().erase("d");
    data.write(kParameterTable, picojson::value(list).serialize());

    // The Init preset leaves the layer's own parameters at its defaults.
    const auto state = engineState({});
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& c : cases) {
        // The saved state supplies the expected number, so the test does not carry a default of
        // its own. The NaN check reports a parameter that could not be read from the state before
        // its value is used.
        const double moduleDefault = savedLayerParameter(state, kLayerUid, c.layerParameter);
        ASSERT_FALSE(std::isnan(moduleDefault)) << c.name;
        const auto parameters = run.all("param");
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [&](const HostRecord& record) { return record["name"] == c.name; });
        ASSERT_NE(found, parameters.end()) << c.name;
        EXPECT_NEAR(std::stod((*found)["default"]), moduleDefault, 1e-6) << c.name;
    }
    // Closes a gap in the loop above: if Level's default were 0, a plug-in that answers 0 for
    // every unknown default would pass too.
    EXPECT_GT(savedLayerParameter(state, kLayerUid, cases[0].layerParameter), 0.0)
        << "a default of 0 would not tell an answer from none";
}

TEST_F(FeluViruzEndToEnd, StateRoundTripsToIdenticalBytesHoldingTheBankRecord)
{
    // The cases cover a fresh instance, one changed value, and two changed values of which one is
    // a switch. The label uses the last option, so the third case appears as "Legato=1".
    const std::vector<std::string> cases[] = {{}, {"--set", "Level=0.25"}, {"--set", "Pan=0.1", "--set", "Legato=1"}};
    for (const auto& extra : cases) {
        auto args = extra;
        args.push_back("--round-trip");
        const auto run = host(args);
        const auto label = extra.empty() ? std::string("right after creation") : extra.back();
        ASSERT_EQ(run.exitCode, 0) << label << run.out << run.err;
        EXPECT_EQ(run.first("round-trip")["identical"], "1") << label;
        EXPECT_EQ(run.first("round-trip")["fbch"], "1") << label;
    }
}

TEST_F(FeluViruzEndToEnd, AutomatedParametersReachTheTargetedModuleThroughTheirMapping)
{
    // `set` is the value as the host sends it, `moduleParameter` the slot in the layer where it
    // must arrive. In the first two rows both ends hold the same number; only the Fade In row,
    // where 0.5 × 0.5 gives 0.25, tells an applied mapping from a plain copy.
    struct Case {
        const char* set;
        std::size_t moduleParameter;
        double expected;
    };
    const Case cases[] = {
        {"Level=0.25", 3, 0.25},
        {"Pan=0.75", 4, 0.75},
        {"Fade In=0.5", 2, 0.25}, // mapped onto 0..0.5
    };
    for (const auto& c : cases) {
        const auto state = engineState({"--set", c.set});
        EXPECT_NEAR(savedLayerParameter(state, kLayerUid, c.moduleParameter), c.expected, 1e-6) << c.set;
    }
}

// One note of a second at 0.5 s, rendered for 2 s at 48 kHz in 512-frame blocks.
constexpr const char* kOneNote = "69:0.5:1";
constexpr int kRenderRate = 48000;
constexpr std::size_t kRenderBlock = 512;
// Half a second at 48000 frames a second is frame 24000. It repeats the start time in kOneNote, so
// the two have to change together.
constexpr std::size_t kNoteOnset = kRenderRate / 2;

TEST_F(FeluViruzEndToEnd, AValueSoundsTheSameWhetherTheHostSetsItOrARestoredStateBringsItBack)
{
    const char* const cases[] = {"Level=0.25", "Pan=0.2", "Fade In=0.6", "Osc Level=0.4", "Osc Transpose=0.75", "Osc Shape=0.7"};
    for (const char* set : cases) {
        SCOPED_TRACE(set);
        const auto state = data / "set.state";
        const auto setWav = data / "set.wav";
        const auto restoredWav = data / "restored.wav";
        // One run both saves the state and renders, so the reference sound and the state file come
        // from the same setting. The second run gets no "--set" and can know the value only from
        // the file.
        const auto setRun = host({"--set", set, "--save-state", state.string(), "--phrase", kOneNote, "--length", "2",
                                  "--render", setWav.string()});
        ASSERT_EQ(setRun.exitCode, 0) << setRun.out << setRun.err;
        const auto restoredRun = host({"--load-state", state.string(), "--phrase", kOneNote, "--length", "2",
                                       "--render", restoredWav.string()});
        ASSERT_EQ(restoredRun.exitCode, 0) << restoredRun.out << restoredRun.err;

        const WavAudio bySet = readFloatWav(setWav);
        const WavAudio byState = readFloatWav(restoredWav);
        ASSERT_EQ(bySet.channels.size(), 2u);
        ASSERT_EQ(byState.channels.size(), 2u);
        ASSERT_EQ(bySet.frames(), byState.frames());
        // Two silent files would also be identical, so the reference must be shown to hold sound
        // before the comparison means anything.
        ASSERT_GT(peakAbs(bySet.channels[0], 0, bySet.frames()) + peakAbs(bySet.channels[1], 0, bySet.frames()), 0.01f);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            // Samples are compared for exact equality, without a tolerance. The first block of 512
            // frames is left out, which costs nothing of the note, as it starts only at frame
            // 24000.
            for (std::size_t i = kRenderBlock; i < bySet.frames(); ++i)
                ASSERT_EQ(bySet.channels[channel][i], byState.channels[channel][i]) << "channel " << channel << " frame " << i;
        }
    }
}

TEST_F(FeluViruzEndToEnd, ALevelSetInSilencePlaysTheNextNoteAtThatLevelFromItsFirstMillisecond)
{
    const auto defaultWav = data / "default.wav";
    const auto quarterWav = data / "quarter.wav";
    ASSERT_EQ(host({"--phrase", kOneNote, "--length", "2", "--render", defaultWav.string()}).exitCode, 0);
    ASSERT_EQ(host({"--set", "Level=0.25", "--phrase", kOneNote, "--length", "2", "--render", quarterWav.string()}).exitCode, 0);
    const auto full = readFloatWav(defaultWav).channels;
    const auto quarter = readFloatWav(quarterWav).channels;
    ASSERT_EQ(full.size(), 2u);
    ASSERT_EQ(quarter.size(), 2u);

    constexpr std::size_t kFirstMs = kRenderRate / 100;               // the first 10 ms of the note
    // The steady window starts at 24000 + 4800 = 28800 and is 14400 frames long, ending at 43200.
    // The note is held until frame 72000, so neither its attack nor its release falls inside.
    constexpr std::size_t kSteadyFrom = kNoteOnset + kRenderRate / 10; // 100 ms in
    constexpr std::size_t kSteadyLength = kRenderRate * 3 / 10;
    // Half a decibel as a factor: 10 to the power of 0.5 / 20 is about 1.0593. The onset's peak
    // must lie between the steady peak divided by this and multiplied by it, so both a burst at
    // the old level and a slow fade towards the new one are caught.
    constexpr float kHalfDecibel = 1.0592537f;
    const float steadyFull = peakAbs(full[0], kSteadyFrom, kSteadyFrom + kSteadyLength);
    const float steady = peakAbs(quarter[0], kSteadyFrom, kSteadyFrom + kSteadyLength);
    ASSERT_GT(steadyFull, 0.01f);
    EXPECT_NEAR(steady / steadyFull, 0.25f, 0.005f) << "the layer's Level is a linear gain";
    const float onset = peakAbs(quarter[0], kNoteOnset, kNoteOnset + kFirstMs);
    EXPECT_LT(onset, steady * kHalfDecibel) << "no burst at the old level";
    EXPECT_GT(onset, steady / kHalfDecibel);
}

TEST_F(FeluViruzEndToEnd, AParameterThatCannotBeAutomatedLeavesTheSavedStateUnchanged)
{
    const auto before = engineState({});
    const auto after = engineState({"--set", "Voices=0.9"});
    // Two states that could not be parsed would compare as equal, so one is first shown to be a
    // real object. The comparison of text is sound because picojson keeps an object's keys sorted
    // and thus writes them in a fixed order.
    ASSERT_TRUE(before.is<picojson::object>());
    EXPECT_EQ(after.serialize(), before.serialize());
}

TEST_F(FeluViruzEndToEnd, RendersAnAudibleTwoChannelWavOfThePhrasesLengthFromTheInitialPreset)
{
    const auto wav = data / "phrase.wav";
    const auto run = host({"--phrase", "60:0:0.5,64:0.5:0.5,67:1:0.5,72:1.5:0.5", "--rate", "48000", "--length", "2.5",
                           "--render", wav.string(), "--expect-sound"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The requested 2.5 s at 48000 frames a second make 120000 samples. The last note ends at 2 s,
    // so the length comes from the option and not from the phrase.
    const auto render = run.first("render");
    EXPECT_EQ(render["channels"], "2");
    EXPECT_EQ(render["samples"], "120000");
    EXPECT_EQ(render["nonfinite"], "0");
    EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST_F(FeluViruzEndToEnd, AFailedEngineGivesASilentProcessorWithoutEngineParameters)
{
    // Lives for this test only and gives the variable the fixture left without a value. The run
    // must still end with exit code 0: a failing engine has to leave a plug-in the host can load,
    // list and play, with two silent outputs and no editor.
    const ScopedEnv fail("FELU_VIRUZ_TEST_FAIL_ENTRY", std::string("1"));
    const auto run = host({"--list", "--expect-engine-params", "0", "--note", "60", "--expect-silence"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.first("instance")["outputs"], "2");
    EXPECT_EQ(run.first("instance")["name"], "FELU Viruz");
    EXPECT_EQ(run.first("instance")["editor"], "0");
    EXPECT_NE(run.err.find("engine could not be created"), std::string::npos) << run.err;
}

TEST_F(FeluViruzEndToEnd, ACorruptedInitialPresetIsReportedOnceByNameAndTheInstanceStillPlays)
{
    constexpr std::uint32_t kSeed = 7;
    std::cout << "[ seed ] " << kSeed << std::endl;
    // The C++ standard fixes the sequence of mt19937 for a given seed, so a failure can be
    // repeated with the same bytes. The noise has the length of the real preset, which leaves the
    // content as the only difference.
    std::mt19937 random(kSeed);
    const auto good = readFileBytes(data / "data.mvcz/presets/Init.mvcp");
    std::string noise(good.size(), '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {{"truncated", good.substr(0, good.size() / 3)},
                          {"random bytes, seed " + std::to_string(kSeed), noise}};
    const auto factory = factoryParameters();
    const std::string named = "[alert:caution] Preset not loaded: The preset \"Init.mvcp\" could not be loaded: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("data.mvcz/presets/Init.mvcp", c.bytes);
        const auto run = host({"--list", "--expect-engine-params", std::to_string(factory.size()), "--set", "Level=0.5",
                               "--note", "60"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        // The host's scan creates an instance too: one alert per engine instance.
        const auto count = [&run](const std::string& text) {
            // Counts the occurrences of a text in the error log, moving on one character after
            // each match.
            std::size_t found = 0;
            for (auto at = run.err.find(text); at != std::string::npos; at = run.err.find(text, at + 1))
                ++found;
            return found;
        };
        EXPECT_GE(count(named), 1u) << run.err;
        // The number of alerts is tied to the number of instances created, not to a constant. If
        // the log shows two instances, it must show two alerts: a third would be a repeat, and a
        // single one would mean an instance kept quiet.
        EXPECT_EQ(count(named), count("Creating VST instance: ")) << run.err;
        EXPECT_EQ(run.first("render")["nonfinite"], "0") << run.out;
    }
}

TEST_F(FeluViruzEndToEnd, OpensTheEditorAtTheDescriptionsSizeAndClosesItUnderXvfb)
{
    FELU_REQUIRE_X_DISPLAY();
    const auto [width, height] = editorSize();
    const auto shot = screenshot("initial");
    const auto& run = shot.run;
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto editor = run.first("editor");
    EXPECT_EQ(editor["width"], std::to_string(width));
    EXPECT_EQ(editor["height"], std::to_string(height));
    EXPECT_NE(run.err.find("Engine editor: opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Engine editor: first idle"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Closing VST UI: FELU Viruz"), std::string::npos) << run.err;
    EXPECT_TRUE(alertLines(run).empty()) << run.err;

    // The panel of the initial preset.
    const auto record = run.first("screenshot");
    EXPECT_EQ(record["blank"], "0") << run.out;
    // The image and its size are asserted before any pixel is looked at, because the panel checks
    // compute their positions from the expected size.
    ASSERT_TRUE(shot.image);
    ASSERT_EQ(shot.image->width(), width);
    ASSERT_EQ(shot.image->height(), height);
    const auto parameters = factoryParameters();
    const auto panel = factoryPanel();
    const auto initial = readPreset(description().get("initialPreset").to_str());
    expectFactoryPanel(*shot.image, panel, parameters, looksOf(initial, parameters));
    // The preset leaves Pan at its default, the middle: the mark points straight up.
    const std::size_t pan = parameterIndex("Pan");
    // The default 0.5 points to −90 degrees and the comparison value 0.25 to −165, far enough
    // apart for the two rays not to touch.
    expectKnobMark(*shot.image, panel, pan, parameters[pan].get("d").get<double>(), 0.25);
}

TEST_F(FeluViruzEndToEnd, EachFactoryPresetAsTheInitialPresetShowsTheWholePanelAndItsOscillatorsWaveform)
{
    FELU_REQUIRE_X_DISPLAY();
    std::vector<std::string> presets;
    for (const auto& entry : std::filesystem::directory_iterator(data / kPresets))
        if (entry.path().extension() == ".mvcp")
            presets.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting makes every run go through the presets
    // alike.
    std::sort(presets.begin(), presets.end());
    ASSERT_FALSE(presets.empty());
    const auto parameters = factoryParameters();
    const auto panel = factoryPanel();
    const auto [width, height] = editorSize();
    std::size_t withWaveform = 0;
    for (const auto& name : presets) {
        SCOPED_TRACE(name);
        // The copy's description is changed to start with this preset, so the next host run opens
        // with it. Each pass replaces the choice of the one before.
        makeInitial(name);
        const auto shot = screenshot(std::filesystem::path(name).stem().string());
        ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
        EXPECT_TRUE(alertLines(shot.run).empty()) << shot.run.err;
        EXPECT_EQ(shot.run.first("screenshot")["blank"], "0");
        ASSERT_TRUE(shot.image);
        ASSERT_EQ(shot.image->width(), width);
        ASSERT_EQ(shot.image->height(), height);
        const PanelLooks looks = looksOf(readPreset(name), parameters);
        withWaveform += looks.waveform.value_or(false) ? 1 : 0;
        expectFactoryPanel(*shot.image, panel, parameters, looks);
    }
    // These two bounds guard the loop itself. With no waveform anywhere, or with one in every
    // preset, one branch of the waveform check would never have run.
    EXPECT_GT(withWaveform, 0u);
    EXPECT_LT(withWaveform, presets.size()) << "a preset without a waveform to show (a noise source)";
}

TEST_F(FeluViruzEndToEnd, AValueSetBeforeTheEditorOpensTurnsItsKnobsMarkToThatValuesAngle)
{
    FELU_REQUIRE_X_DISPLAY();
    // Only one value is changed, before the editor opens. The mark must therefore be drawn from
    // the current value on the first paint, not from the default or from a later change.
    const auto shot = screenshot("pan", {"--set", "Pan=0.25"});
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.image);
    const auto panel = factoryPanel();
    // Against the ray of the default, the middle.
    expectKnobMark(*shot.image, panel, parameterIndex("Pan"), 0.25, 0.5);
}

TEST_F(FeluViruzEndToEnd, AtAConfiguredEditorScaleTheWindowAndThePanelAreScaledAlike)
{
    FELU_REQUIRE_X_DISPLAY();
    constexpr double kScale = 1.5;
    // The scale is written as a JSON string and read by the host run started below. The same
    // factor goes into editorSize and factoryPanel, so the window and each item are checked
    // against one number.
    data.write("config.json", R"({"scaling": "1.5"})");
    const auto [width, height] = editorSize(kScale);
    const auto shot = screenshot("scaled");
    const auto& run = shot.run;
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.first("editor")["width"], std::to_string(width));
    EXPECT_EQ(run.first("editor")["height"], std::to_string(height));
    EXPECT_TRUE(alertLines(run).empty()) << run.err;
    ASSERT_TRUE(shot.image);
    ASSERT_EQ(shot.image->width(), width);
    ASSERT_EQ(shot.image->height(), height);
    const auto parameters = factoryParameters();
    const auto initial = readPreset(description().get("initialPreset").to_str());
    expectFactoryPanel(*shot.image, factoryPanel(kScale), parameters, looksOf(initial, parameters));
}

// The Init panel at editor scales 1 and 2, kept in the test artefacts for a look: every
// label is drawn whole (the ellipsis a too-long text would get shows as a gap of no ink
// in its middle, so a label's ink must run from edge to edge of its text).
TEST_F(FeluViruzEndToEnd, TheInitPanelAtScaleOneAndTwoIsKeptAsArtefactsWithEveryLabelAndValueShown)
{
    FELU_REQUIRE_X_DISPLAY();
    const auto parameters = factoryParameters();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // std::to_string writes six decimals, so the file holds "1.000000" and "2.000000".
        data.write("config.json", "{\"scaling\": \"" + std::to_string(scale) + "\"}");
        // The scale is cut to a whole number for the name, giving "init-scale-1" and
        // "init-scale-2". A fractional scale added to the list would share its name with the whole
        // one below it.
        const std::string name = "init-scale-" + std::to_string(static_cast<int>(scale));
        const auto shot = screenshot(name);
        ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
        EXPECT_TRUE(alertLines(shot.run).empty()) << shot.run.err;
        ASSERT_TRUE(shot.image);
        const auto [width, height] = editorSize(scale);
        ASSERT_EQ(shot.image->width(), width);
        ASSERT_EQ(shot.image->height(), height);
        expectFactoryPanel(*shot.image, factoryPanel(scale), parameters, looksOf(readPreset("Init.mvcp"), parameters));
        // This copy is made whether or not the checks passed, unlike the one a Shot makes on
        // failure. An empty result counts as a copy that was not made.
        EXPECT_FALSE(keepArtefact(data / (name + ".png"), "FactoryPanel-" + name + ".png").empty());
    }
}

// A preset without the Ombra-K oscillator "osc1": the three oscillator cells are dimmed
// (no bare control face at their centre) and show no value; the other cells are not.
TEST_F(FeluViruzEndToEnd, APresetWithoutAParametersModuleShowsThatCellDimmedAndWithoutAValue)
{
    FELU_REQUIRE_X_DISPLAY();
    makeInitial("Sampler Demo.mvcp");
    const auto shot = screenshot("missing-module");
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.image);
    const auto panel = factoryPanel();
    const auto parameters = factoryParameters();
    const PanelLooks looks = looksOf(readPreset("Sampler Demo.mvcp"), parameters);
    // The sampler has a level and a pitch for the Osc controls, and no shape.
    EXPECT_EQ(looks.emptyValues, (std::set<std::size_t> {parameterIndex("Osc Shape")}));
    expectFactoryPanel(*shot.image, panel, parameters, looks);
    EXPECT_FALSE(keepArtefact(data / "missing-module.png", "FactoryPanel-missing-module.png").empty());
}

TEST_F(FeluViruzEndToEnd, BrokenPanelContentRaisesOneClearAlertAndTheEditorStillOpens)
{
    FELU_REQUIRE_X_DISPLAY();
    constexpr std::uint32_t kSeed = 9;
    std::cout << "[ seed ] " << kSeed << std::endl;
    const std::string ui = "data.mvcz/ui/";
    // Everything expected of an intact panel is gathered here, before any case damages the copy.
    // Read later, the panel's colours would come from the broken skin.
    const auto parameters = factoryParameters();
    const auto panel = factoryPanel();
    const auto [width, height] = editorSize();
    const PanelLooks initialLooks = looksOf(readPreset(description().get("initialPreset").to_str()), parameters);
    const std::size_t pan = parameterIndex("Pan");
    std::mt19937 random(kSeed);
    static const char kGarbageHead[] = "\xEF\xBB\xBF=\n==\npanelKnob.size\n[skin]\n\xFF\xFE\x00 main.properties=\n";
    // The length is passed explicitly because the text has a zero byte in the middle, where a
    // plain conversion from a C string would stop. One is subtracted to leave out the terminator
    // the compiler adds.
    std::string garbage(kGarbageHead, sizeof kGarbageHead - 1);
    for (int i = 0; i < 2048; ++i)
        garbage.push_back(static_cast<char>(random() & 0xFF));
    const auto isBackground = [&](const PngImage& image, int x, int y) {
        return image.at(x, y).hex() == panel.background().hex();
    };

    // One kind of damage and what it may cause. `breakContent` runs on a freshly restored folder,
    // and `shows` receives the screenshot taken afterwards. The functions capture the test's local
    // variables by reference, so the cases may be used only inside this test.
    struct Case {
        const char* what;
        std::function<void()> breakContent;
        // Pieces of the one alert line; none: no alert.
        std::vector<std::string> alert;
        // Logged, and in no alert.
        std::string logged;
        std::function<void(const PngImage&)> shows;
    };
    const Case cases[] = {
        {"a panel script with a syntax error on its second line",
         [&] { data.write(ui + "scripts/zz-broken.js", "var fine = 1;\nvar broken = (;\n"); },
         {"Script Error", "ui/scripts/zz-broken.js:2:", "SyntaxError"}, "",
         [&](const PngImage& image) { expectFactoryPanel(image, panel, parameters, initialLooks); }},
        {"a main() that throws after making one knob",
         [&] {
             // The script adds its knob to the window before it throws, so the case asks whether
             // work done before an error stays visible. The knob is tied to Pan through the index
             // pasted into the script text.
             data.write(ui + "scripts/main.js",
                        "function main() {\n  var knob = new Knob('panelKnob', " + std::to_string(pan)
                            + ");\n  window.addView(knob);\n  knob.x = 100;\n  knob.y = 80;\n"
                              "  throw new Error('gave up after one knob');\n}\n");
         },
         {"Script Error", "gave up after one knob"}, "",
         [&](const PngImage& image) {
             // The knob, 40 px across at (100, 80), on the frame's skin background.
             EXPECT_EQ(image.at(120, 100).hex(), panel.knobFace().hex()) << "the knob";
             EXPECT_TRUE(isBackground(image, 1, 1)) << "the frame";
             EXPECT_TRUE(isBackground(image, width - 2, height - 2)) << "the frame";
             EXPECT_TRUE(isBackground(image, width / 2, height / 2)) << "the frame";
         }},
        {"main.js with a syntax error",
         [&] { data.write(ui + "scripts/main.js", "function main() {\n  var x = ;\n}\n"); },
         {"Script Error", "ui/scripts/main.js:2:", "SyntaxError"},
         "start-up script failed after a panel script error: main();",
         [&](const PngImage& image) {
             for (const Point at : {Point {1, 1}, Point {width - 2, height - 2}, Point {width / 2, height / 2}})
                 EXPECT_TRUE(isBackground(image, at.x, at.y)) << "the frame's skin background, not black, at "
                                                              << at.x << ", " << at.y << ": " << image.at(at.x, at.y).hex();
         }},
        {"garbage for the skin",
         [&] { data.write(ui + "main.properties", garbage); },
         {}, "",
         [&](const PngImage& image) {
             // Nothing is read from it: the panel looks as with an empty skin.
             data.write(ui + "main.properties", "");
             // A second host run supplies the reference image. Overwriting the skin does no harm
             // to the first shot, whose pixels are already in memory. The ASSERT lines leave only
             // this function, not the test, so the loop goes on with the next case.
             const auto empty = screenshot("empty skin");
             ASSERT_TRUE(empty.image);
             EXPECT_TRUE(alertLines(empty.run).empty()) << empty.run.err;
             ASSERT_EQ(empty.image->width(), image.width());
             ASSERT_EQ(empty.image->height(), image.height());
             // Differences are counted and checked once; a check for each pixel could flood the
             // log with thousands of failures.
             int different = 0;
             for (int y = 0; y < image.height(); ++y)
                 for (int x = 0; x < image.width(); ++x)
                     different += image.at(x, y) != empty.image->at(x, y) ? 1 : 0;
             EXPECT_EQ(different, 0) << "pixels unlike the panel of an empty skin";
         }},
        {"a background image that is not a PNG",
         [&] { data.write(ui + "background.png", "this is a text file, not an image\n"); },
         {}, "",
         [&](const PngImage& image) {
             // The skin's background colour fills in: the panel looks as with its image.
             expectFactoryPanel(image, panel, parameters, initialLooks);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is removed before copying for two reasons: a script added by an earlier case
        // would otherwise stay behind, and this copy call, without an option to overwrite, fails
        // on files that already exist.
        std::filesystem::remove_all(data / ui);
        std::filesystem::copy(std::filesystem::path(FELU_FACTORY_CONTENT_DIR) / ui, data / ui,
                              std::filesystem::copy_options::recursive);
        c.breakContent();
        const auto shot = screenshot(c.what);
        const auto& run = shot.run;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.first("editor")["width"], std::to_string(width));
        EXPECT_EQ(run.first("editor")["height"], std::to_string(height));
        EXPECT_EQ(run.first("screenshot")["blank"], "0");
        const auto alerts = alertLines(run);
        // The number must match exactly: one alert for the script errors, none for the damaged
        // skin or image. Repeated alerts for one cause fail as much as a missing one.
        EXPECT_EQ(alerts.size(), c.alert.empty() ? 0u : 1u) << run.err;
        for (const auto& alert : alerts) {
            for (const auto& piece : c.alert)
                EXPECT_NE(alert.find(piece), std::string::npos) << piece << " in " << alert;
            // The follow-up message about the start-up script must reach the log without becoming
            // part of what the user is shown, so it is looked for in both places.
            if (! c.logged.empty()) {
                EXPECT_EQ(alert.find("main();"), std::string::npos) << "only logged: " << alert;
            }
        }
        if (! c.logged.empty()) {
            EXPECT_NE(run.err.find(c.logged), std::string::npos) << run.err;
        }
        // A missing image has already failed the test in Shot's constructor, so the pixel checks
        // are just left out and the other cases still run.
        if (shot.image)
            c.shows(*shot.image);
    }
}

// ---- Filters: each filter module in a preset of its own, against the same layer unfiltered.

constexpr double kFilterNoteHz = 130.81; // note 48
// At 48 kHz a window of 8192 samples resolves about 5.9 Hz. The band around note 48 used below,
// from 124.3 to 137.4 Hz, is some two steps wide, enough to hold the fundamental but not its
// neighbours.
constexpr std::size_t kFilterWindow = 8192;

// A preset of Init's layer with the filter `fx` (a module state object) after its oscillator.
std::string presetWithFilter(const std::string& name, const std::string& fx)
{
    // Both arguments are pasted into the JSON text as they are, so the name must not contain
    // quotes or backslashes and `fx` must be a valid object. An empty `fx` leaves an empty list,
    // which makes the unfiltered reference preset.
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": ")" + name + R"(",
  "layers": [{"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",
    "oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],
    "fxs": [)" + fx + "]}]}";
}

class FeluViruzFilters : public FeluViruzEndToEnd {
protected:
    // The left channel of note 48 held for 1 s at 48 kHz, from the initial preset `preset`.
    std::vector<float> renderNote48(const std::string& preset)
    {
        return leftOf(renderFrom(preset, noteArgs("48", "1", "48000", "1"), "note48.wav"));
    }

    // The factory preset `preset` with its layer's effects removed but its gain stages, written
    // as `name`: the unfiltered reference for that preset's filter, at the preset's level.
    std::string writeUnfiltered(const std::string& preset, const std::string& name)
    {
        // Gain stages are kept because the comparison is in decibels: dropping them would shift
        // the reference's level and pass for a cut or boost by the filter. A layer without "fxs"
        // gets an empty list. The name is returned so that the call can be passed straight to
        // renderNote48.
        picojson::value state = readPreset(preset);
        for (auto& layer : state.get<picojson::object>()["layers"].get<picojson::array>()) {
            auto& fxs = layer.get<picojson::object>()["fxs"];
            picojson::array levels;
            if (fxs.is<picojson::array>())
                for (const auto& fx : fxs.get<picojson::array>())
                    if (fx.get("path").to_str() == "@Gain")
                        levels.push_back(fx);
            fxs = picojson::value(levels);
        }
        writePreset(name, state);
        return name;
    }
};

TEST_F(FeluViruzFilters, EachFilterKeepsTheFundamentalAndCutsTheBandAnOctaveAboveTenTimesItsCutoff)
{
    // `fx` points into the strings built below, so those strings have to stay alive as long as the
    // table. The tag starts with "@", which `c.tag + 1` skips for file and property names.
    struct Case {
        const char* tag;
        const char* fx;
        double cutoffHz;
        double minimumCutDb;
    };
    const std::string butterSettings =
        R"("pluginSettings": {"midiTuning": true, "cutoffOffset": 12, "approximateCutoff": false, "monoInput": false})";
    const std::string trf = R"({"path": "@TRF", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5], )"
                            + butterSettings + "}";
    const std::string trf0 = R"({"path": "@TRF0", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5], )"
                             + butterSettings + "}";
    const std::string rc = R"({"path": "@RCSMPL", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5, 0]})";
    const std::string ota = R"({"path": "@OTAF", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5, "-", 0, 0]})";
    const Case cases[] = { { "@TRF", trf.c_str(), 640.75, 30.0 },
                           { "@TRF0", trf0.c_str(), 640.75, 30.0 },
                           { "@RCSMPL", rc.c_str(), 560.66, 15.0 },
                           { "@OTAF", ota.c_str(), 640.75, 30.0 } };

    data.write("data.mvcz/presets/Filter none.mvcp", presetWithFilter("Filter none", ""));
    // The unfiltered spectrum is computed once, as every filter in the table sits in the same
    // layer with the same oscillator.
    const std::vector<double> dry = welchSpectrum(renderNote48("Filter none.mvcp"), kFilterWindow);
    ASSERT_FALSE(dry.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = std::string("Filter ") + (c.tag + 1);
        data.write("data.mvcz/presets/" + name + ".mvcp", presetWithFilter(name, c.fx));
        const std::vector<float> left = renderNote48(name + ".mvcp");
        ASSERT_FALSE(left.empty());
        const std::vector<double> wet = welchSpectrum(left, kFilterWindow);
        // Levels are subtracted in decibels, so each result is the filter's own gain and the saw's
        // spectrum cancels out. If the band above measures −20 dB dry and −55 dB filtered, `high`
        // is −35, which satisfies a minimum cut of 30.
        const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz);
        EXPECT_NEAR(fundamental, 0.0, 3.0);
        EXPECT_LE(high, -c.minimumCutDb);
        RecordProperty(std::string(c.tag + 1) + "_high_band_db", std::to_string(high));
    }
}

TEST_F(FeluViruzFilters, TheButterSawFactoryPresetPlaysAFilteredSaw)
{
    const std::vector<double> dry =
        welchSpectrum(renderNote48(writeUnfiltered("Butter Saw.mvcp", "Butter Saw dry.mvcp")), kFilterWindow);
    const std::vector<double> wet = welchSpectrum(renderNote48("Butter Saw.mvcp"), kFilterWindow);
    ASSERT_FALSE(dry.empty());
    ASSERT_FALSE(wet.empty());
    // The limits are one-sided: the fundamental may lose less than 6 dB and is free to rise, while
    // 4 to 8 kHz must fall by more than 30 dB. Passing both shows a filter at work and not just a
    // quieter preset.
    EXPECT_GT(bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05),
              bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05) - 6.0);
    EXPECT_LT(bandLevelDb(wet, kRenderRate, 4000.0, 8000.0), bandLevelDb(dry, kRenderRate, 4000.0, 8000.0) - 30.0);
}

// ---- The reference patch: a saw through the state-variable filter, and the same patch
// with other filters, against the same saw unfiltered.

constexpr int kReferenceNote = 36;
// Frequency of note 36 in equal temperament with A at 440 Hz, an octave below the 130.81 Hz of
// note 48. It has to change along with the note number.
constexpr double kReferenceNoteHz = 65.41;
// The checks look from ten to twenty times this, about 3.2 to 6.4 kHz.
constexpr double kReferenceCutoffHz = 320.38; // Cutoff 0.5

class FeluViruzReferencePatch : public FeluViruzFilters {
protected:
    // The factory "Reference Patch.mvcp" with the filter's path and own parameters replaced
    // (an empty path drops the filter), written under `name`.
    void writeVariant(const std::string& name, const std::string& path, const std::vector<double>& own)
    {
        // The factory file is parsed anew on each call, so variants do not build on one another.
        // The ASSERT returns from this helper only, and the calling test carries on.
        picojson::value preset;
        const std::string error = picojson::parse(preset, readFileBytes(data / "data.mvcz/presets/Reference Patch.mvcp"));
        ASSERT_TRUE(error.empty()) << error;
        auto& layer = preset.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
        if (path.empty()) {
            layer.erase("fxs");
        } else {
            auto& fx = layer["fxs"].get<picojson::array>()[0].get<picojson::object>();
            fx["path"] = picojson::value(path);
            auto& values = fx["parameters"].get<picojson::array>();
            // The first five entries of the factory patch are kept, and the filter's own values go
            // in from index 5. With four values the list becomes 9 long: surplus entries of the
            // original are cut, and missing ones are filled in before the loop overwrites them.
            values.resize(5 + own.size(), picojson::value("-"));
            for (std::size_t i = 0; i < own.size(); ++i)
                values[5 + i] = picojson::value(own[i]);
        }
        writePreset(name, preset);
    }

    std::vector<double> spectrumOf(const std::string& preset)
    {
        const WavAudio audio =
            renderFrom(preset, noteArgs(std::to_string(kReferenceNote), "1", "48000", "1"), "note36.wav");
        // A render without channels gives an empty spectrum, which the test asserts against before
        // it measures any band.
        return audio.channels.empty() ? std::vector<double>() : welchSpectrum(audio.channels[0], kFilterWindow);
    }
};

TEST_F(FeluViruzReferencePatch, ItsFiltersKeepTheFundamentalAndCutTheBandTenToTwentyTimesTheCutoff)
{
    struct Case {
        const char* what;
        const char* path;
        std::vector<double> own;
        double minimumCutDb;
        // The diode ladder's four stages droop well below the cutoff (about −10 dB at
        // fc/5), so only the band is checked there.
        bool keepsTheFundamental;
    };
    const Case cases[] = {
        { "state-variable LPF2", "@VLLFSVF", { 0.5, 0.0, 0.0, 0.0 }, 30.0, true },
        { "diode LPF4", "@RIVUDiode", { 0.5, 0.0, 0.0, 3.0 / 7.0 }, 40.0, false },
    };
    writeVariant("Reference Dry.mvcp", "", {});
    const std::vector<double> dry = spectrumOf("Reference Dry.mvcp");
    ASSERT_FALSE(dry.empty());
    const std::vector<double> factory = spectrumOf("Reference Patch.mvcp");
    ASSERT_FALSE(factory.empty());
    // The factory file is checked as shipped, apart from the variants below, which replace its
    // filter settings. The 20 dB limit only has to show that a filter is active.
    EXPECT_LT(bandLevelDb(factory, kRenderRate, 4000.0, 8000.0), bandLevelDb(dry, kRenderRate, 4000.0, 8000.0) - 20.0)
        << "the factory patch filters";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Reference ") + (c.path + 1) + ".mvcp";
        writeVariant(name, c.path, c.own);
        const std::vector<double> wet = spectrumOf(name);
        ASSERT_FALSE(wet.empty());
        const double fundamental = bandLevelDb(wet, kRenderRate, kReferenceNoteHz * 0.95, kReferenceNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kReferenceNoteHz * 0.95, kReferenceNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * kReferenceCutoffHz, 20.0 * kReferenceCutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * kReferenceCutoffHz, 20.0 * kReferenceCutoffHz);
        if (c.keepsTheFundamental) {
            EXPECT_NEAR(fundamental, 0.0, 3.0);
        }
        EXPECT_LE(high, -c.minimumCutDb);
        std::printf("%s: fundamental %.2f dB, 10 fc to 20 fc %.2f dB against the dry saw\n", c.what, fundamental, high);
        RecordProperty(std::string(c.path + 1) + "_high_band_db", std::to_string(high));
    }
}

TEST_F(FeluViruzFilters, TheSh101SawFactoryPresetKeepsTheFundamentalAndCutsTheBandAboveTenTimesItsCutoff)
{
    constexpr double kSh101CutoffHz = 640.75;
    const std::vector<double> dry =
        welchSpectrum(renderNote48(writeUnfiltered("SH101 Saw.mvcp", "SH101 Saw dry.mvcp")), kFilterWindow);
    const std::vector<float> left = renderNote48("SH101 Saw.mvcp");
    ASSERT_FALSE(dry.empty());
    ASSERT_FALSE(left.empty());
    // A single NaN or infinity would spread through the whole spectrum, so the samples are checked
    // first and the failure appears at its source.
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    const std::vector<double> wet = welchSpectrum(left, kFilterWindow);
    const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                               - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
    const double high = bandLevelDb(wet, kRenderRate, 10.0 * kSh101CutoffHz, 20.0 * kSh101CutoffHz)
                        - bandLevelDb(dry, kRenderRate, 10.0 * kSh101CutoffHz, 20.0 * kSh101CutoffHz);
    EXPECT_NEAR(fundamental, 0.0, 3.0);
    EXPECT_LE(high, -30.0);
    RecordProperty("SH101_fundamental_db", std::to_string(fundamental));
    RecordProperty("SH101_high_band_db", std::to_string(high));
}

TEST_F(FeluViruzFilters, EachFactoryFilterPresetCutsItsStopBandAgainstTheSameSawUnfiltered)
{
    constexpr double kRuvazeCutoffHz = 320.38; // Cutoff 0.5
    constexpr double kDiodeSawCutoffHz = 1389.46; // Cutoff 0.7, on the same scale
    constexpr double kTwoPoleCutoffHz = 560.66; // Cutoff 0.5: 1.75 × the note scale (also the RC filter's)
    // Twelve semitones double the 320.38 Hz of Cutoff 0.5, and 1.75 times the same figure gives
    // the 560.66 Hz of the line above. The constants depend on each other and have to move
    // together.
    constexpr double kButterCutoffHz = 640.75; // Cutoff 0.5, 12 semitones up
    struct Case {
        const char* preset;
        double cutoffHz;
        bool highPass;
        // Low-pass: the fundamental stays within this many dB (negative: not checked, where the
        // design droops below the cutoff). High-pass: unused.
        double fundamentalToleranceDb;
        // For a low-pass this is the least cut from ten to twenty times the cutoff; for a
        // high-pass it is the least cut of the fundamental.
        double minimumCutDb;
    };
    const Case cases[] = {
        { "TRF0 Saw.mvcp", kButterCutoffHz, false, 3.0, 30.0 },
        { "RC Simple Saw.mvcp", kTwoPoleCutoffHz, false, 3.0, 20.0 },
        { "OTA Saw.mvcp", kButterCutoffHz, false, 3.0, 30.0 },
        { "VA1 Saw.mvcp", kRuvazeCutoffHz, false, 3.0, 15.0 },
        { "Korg35 Saw.mvcp", kRuvazeCutoffHz, false, 3.0, 30.0 },
        { "Diziz Saw.mvcp", kRuvazeCutoffHz, false, -1.0, 40.0 },
        { "Diode Saw.mvcp", kDiodeSawCutoffHz, false, -1.0, 40.0 },
        { "2-Poles LP Saw.mvcp", kTwoPoleCutoffHz, false, 3.0, 20.0 },
        { "2-Zeroes HP Saw.mvcp", kTwoPoleCutoffHz, true, 0.0, 20.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // Each case overwrites the same reference preset. That works because it is rendered and
        // reduced to a spectrum before the next case writes it.
        const std::vector<double> dry =
            welchSpectrum(renderNote48(writeUnfiltered(c.preset, "Unfiltered.mvcp")), kFilterWindow);
        const std::vector<double> wet = welchSpectrum(renderNote48(c.preset), kFilterWindow);
        ASSERT_FALSE(dry.empty());
        ASSERT_FALSE(wet.empty());
        const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz);
        std::printf("%s: fundamental %.2f dB, 10 fc to 20 fc %.2f dB against the unfiltered saw\n", c.preset,
                    fundamental, high);
        // A high-pass turns the expectations round: the note's fundamental of 130.81 Hz lies far
        // below the 560.66 Hz cutoff and must drop by 20 dB. The second check rules out a preset
        // that is merely quieter everywhere.
        if (c.highPass) {
            EXPECT_LE(fundamental, -c.minimumCutDb);
            EXPECT_LT(fundamental, high) << "the low band is cut more than the high one";
        } else {
            if (c.fundamentalToleranceDb >= 0.0) {
                EXPECT_NEAR(fundamental, 0.0, c.fundamentalToleranceDb);
            }
            EXPECT_LE(high, -c.minimumCutDb);
        }
    }
}

// ---- Modulators: each factory preset with a modulation link, against the same preset with its links removed.

class FeluViruzModulators : public FeluViruzFilters {
protected:
    // The factory preset `preset` with every modulator's links removed, written as `name`.
    std::string writeUnlinked(const std::string& preset, const std::string& name)
    {
        // Each layer has to have a "mods" array. The modulators themselves stay in place and only
        // their links go, so the two renders differ in nothing but the modulation's effect.
        // Erasing is harmless for a module that has no links.
        picojson::value state = readPreset(preset);
        for (auto& layer : state.get<picojson::object>()["layers"].get<picojson::array>())
            for (auto& module : layer.get<picojson::object>()["mods"].get<picojson::array>())
                module.get<picojson::object>().erase("links");
        writePreset(name, state);
        return name;
    }

    // Sign changes of the held part of the note: twice its frequency in Hz for a 1 s span.
    static std::size_t zeroCrossings(const std::vector<float>& samples)
    {
        // The span runs from about frame 4800 to 43200, or 0.8 s. A tone that crosses zero twice a
        // period at 130.81 Hz gives about 209 changes there. A render shorter than the span is
        // counted as far as it goes, and one that ends before the start gives 0.
        const auto from = static_cast<std::size_t>(kHeldFromSeconds * kRenderRate);
        const auto to = std::min(samples.size(), static_cast<std::size_t>(kHeldToSeconds * kRenderRate));
        std::size_t count = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            count += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f) ? 1 : 0;
        return count;
    }

    static constexpr double kHeldFromSeconds = 0.1;
    static constexpr double kHeldToSeconds = 0.9;
};

TEST_F(FeluViruzModulators, EachFactoryModulatorPresetsLinkIsHeardAgainstTheSamePresetUnlinked)
{
    // One decibel is narrower than the smallest level change in the table, 2.85 dB, so a link
    // without effect cannot pass. A ratio error of 0.03 is about half a semitone around the
    // unchanged pitch.
    constexpr double kLevelToleranceDb = 1.0;
    constexpr double kPitchRatioTolerance = 0.03;
    struct Case {
        const char* preset;
        // The linked render against the unlinked one: level change in dB, pitch ratio.
        double levelChangeDb;
        // Linked frequency over unlinked: 1 where only the level is modulated, 2 for an octave up.
        double pitchRatio;
    };
    // As decibels, the factors 0.35, 0.5 and 0.72 are about −9.1, −6.0 and −2.9. The octave row
    // expects no level change, so level and pitch are checked in every row, including the one that
    // is meant to stay still.
    const Case cases[] = {
        // Smoother resting at Amount 0.35 scales Level1.
        { "Smoothed Level.mvcp", 20.0 * std::log10(0.35), 1.0 },
        // Two outputs crossfaded at Value 0.5: output 1 at 0.5 scales Level1.
        { "Selected Level.mvcp", 20.0 * std::log10(0.5), 1.0 },
        // Value 0.67 picks 12 of [0, 7, 12, 19] in 48ths added to Transpose1: an octave up.
        { "Mapped Octave.mvcp", 0.0, 2.0 },
        // No pressure is sent: the modulator's resting output, within the link's 0.3 … 1 range, scales Level1.
        { "Pressure Swell.mvcp", 20.0 * std::log10(0.72), 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::vector<float> unlinked = renderNote48(writeUnlinked(c.preset, "Unlinked.mvcp"));
        const std::vector<float> linked = renderNote48(c.preset);
        ASSERT_FALSE(unlinked.empty());
        ASSERT_FALSE(linked.empty());
        // Average power is compared, not peaks, and subtracting decibels gives the ratio of the
        // two levels. The unlinked render carries the preset's own level, so only the link's
        // factor remains.
        const double change = meanPowerDb(linked) - meanPowerDb(unlinked);
        // The count of a silent render would be 0, and the lower bound of 1 keeps the division
        // defined. Both counts cover the same span, so its length cancels out of the ratio.
        const double ratio =
            static_cast<double>(zeroCrossings(linked)) / static_cast<double>(std::max<std::size_t>(zeroCrossings(unlinked), 1));
        std::printf("%s: level %.2f dB linked, %.2f dB unlinked, change %.2f dB; %zu and %zu zero crossings, pitch ratio %.3f\n",
                    c.preset, meanPowerDb(linked), meanPowerDb(unlinked), change, zeroCrossings(linked),
                    zeroCrossings(unlinked), ratio);
        EXPECT_NEAR(change, c.levelChangeDb, kLevelToleranceDb);
        EXPECT_NEAR(ratio, c.pitchRatio, kPitchRatioTolerance);
    }
}

} // namespace
} // namespace Felu::Test

#endif
