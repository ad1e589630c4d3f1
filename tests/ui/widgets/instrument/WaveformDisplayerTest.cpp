/*
 * Checks the waveform display from script calls down to drawing, with fake modules whose providers
 * count reads, refreshes and live instances. make sets the skin, creates the view by script and
 * names its source; the display gets a provider from the module of that name, and its adapter
 * reduces the samples to one value per pixel column. The curve is kept as a cached image that
 * later draws reuse until the content changes, with area, name and play head drawn over it. The
 * overlay tests at the end compare recorded draw calls instead of pixels.
 */
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/StrictSampleProvider.h"
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"

#include "engine/host/PluginEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::SampleProvider;
using Waveform = Vor::CustomWaveformDisplayer;

// A strict provider that counts how many of its kind are alive.
class CountedProvider : public StrictSampleProvider {
public:
    // The counter belongs to the creator and is held by reference, so it has to exist until the
    // destructor has counted down.
    CountedProvider(std::vector<float> values, std::int32_t channels, std::int32_t polarity, int& alive)
        : StrictSampleProvider(std::move(values), channels, polarity), alive(alive)
    {
        ++alive;
    }
    ~CountedProvider() override { --alive; }

private:
    int& alive;
};

// A module offering one waveform of interleaved data with a chosen polarity and a
// deformer that records its calls; keeps a pointer to the provider it built last.
class FakeWaveSource : public RecordingInstrument, public Vudarar::ISampleDataProviderInterface {
public:
    // In the initialisers the `values` inside the brackets is the parameter, which hides the
    // member of that name; the vector is moved on into the member.
    FakeWaveSource(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                   std::vector<float> values, std::int32_t channels = 1,
                   std::int32_t polarity = SampleProvider::kBothPolarities)
        : RecordingInstrument(owner, registry, uid), values(std::move(values)), channels(channels),
          polarity(polarity)
    {
    }

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<SampleProvider> getWaveformProvider(int, std::size_t, float) override
    {
        // The provider gets its own copy of the values, and ownership goes to the caller.
        auto built = std::make_unique<CountedProvider>(values, channels, polarity, alive);
        // This pointer does not own: it dangles once the display drops the provider, so tests use
        // it while the display is connected.
        last = built.get();
        return built;
    }
    std::string getName(int index) override { return index == 0 ? "Saw" : ""; }

    int getNumDeformers() override { return 2; }
    std::string getDeformerName(int index) override { return index == 1 ? "Clip" : "Pwm"; }
    int setCurrentDeformer(int index) override
    {
        current = index;
        return 2;
    }
    int getCurrentDeformer() override { return current; }
    bool deformStart(float x, float y) override
    {
        // std::to_string writes six decimals, so 0.25 is recorded as 0.250000.
        calls.push_back("start " + std::to_string(x) + " " + std::to_string(y));
        deforming = true;
        return true;
    }
    bool deformMove(float x, float y) override
    {
        calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
        return moveAnswer;
    }
    bool deformEnd() override
    {
        calls.push_back("end");
        deforming = false;
        return true;
    }
    bool isDeforming() override { return deforming; }
    // One constant for any position lets a test tell a deformed value from a sample of the source.
    float getDeformedValue(const Vudarar::ICurveDisplayer::Curve&, float) override { return kDeformed; }

    static constexpr float kDeformed = 0.625f;
    std::vector<float> values;
    std::int32_t channels;
    std::int32_t polarity;
    CountedProvider* last = nullptr;
    int alive = 0;
    int current = 0;
    bool deforming = false;
    bool moveAnswer = true;
    std::vector<std::string> calls;
};

class WaveformDisplayer : public VuWidgetRig {
protected:
    // A "Waveform" named `name` of `width` x 100 (canvas the whole view), shown from `source`.
    Waveform* make(const std::string& name, int width, const std::string& source, const std::string& skin = "")
    {
        useSkin(name + ".position = 10x10\n" + name + ".size = " + std::to_string(width) + "x100\n" + skin);
        run("var w = new Waveform('" + name + "'); w.sampleSource = '" + source + "'; window.addView(w);");
        // The result is the root's first child, so an earlier display that is still attached would
        // be returned in its place. Loops that make several remove each one first.
        return child<Waveform>(0);
    }
    std::vector<float> columns(Waveform* w)
    {
        std::vector<float> out;
        for (std::int32_t i = 0; i < w->getNumPixels(); ++i)
            out.push_back(w->getDisplayAdapter().getSample(static_cast<std::size_t>(i)));
        return out;
    }
};

TEST_F(WaveformDisplayer, ScriptClassAnswersItsConstructorAndCanvas)
{
    // The canvas is the given area, moved by the offset and shrunk by it on both sides: x 4 + 2 =
    // 6, y 6 + 1 = 7, width 100 - 2 * 2 = 96, height 40 - 2 * 1 = 38.
    useSkin("canv.position = 10x10\ncanv.size = 120x60\ncanv.canvasSize.position = 4x6\n"
            "canv.canvasSize.size = 100x40\ncanv.offset = 2x1\n");
    struct Case {
        const char* script;
        const char* expected;
    };
    // `c` is created in the second row and used by the rows after it, so their order matters.
    const Case cases[] = {
        { "try { Waveform('x'); 'made' } catch (e) { e.message }", "Constructor must be called with new T()." },
        { "var c = new Waveform('canv'); window.addView(c); typeof c.setValue + typeof c.zoom", "functionnumber" },
        { "c.canvasX + ',' + c.canvasY + ',' + c.canvasWidth + ',' + c.canvasHeight", "6,7,96,38" },
        { "try { c.numSamples = 3; 'set' } catch (e) { e.message }", "Property does not have getter or setter." },
        { "c.scalingFactor = 2; c.scalingFactor + ',' + c.zoom + ',' + c.scroll + ',' + c.playHead", "2,0,0,0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(WaveformDisplayer, ReducesZoomsAndScrollsThroughTheAdapter)
{
    auto& ramp1000 = addFakeModule<FakeWaveSource>("ramp1000", StrictSampleProvider::ramp(1000));
    auto& ramp100 = addFakeModule<FakeWaveSource>("ramp100", StrictSampleProvider::ramp(100));
    struct Case {
        const char* source;
        int width;
        const char* script;
        float samplesPerPixel;
        std::int32_t offset;
        std::vector<std::pair<std::size_t, float>> probes; // column, expected value
    };
    // ramp(n) climbs from 0 to 1 over n points, so neighbours differ by 1 / (n - 1).
    const float step1000 = 1.0f / 999.0f;
    const float step100 = 1.0f / 99.0f;
    // At zoom 0 the whole source fits the width: 1000 samples on 100 columns are 10 per pixel, and
    // column 42 shows the peak of samples 420 to 429. Zoom 1 is one sample per pixel; zoom 0.5 on
    // the short ramp lies halfway between 0.5 and 1, at 0.75. At zoom 1 the offset is scroll *
    // (samples - columns): 1 * (1000 - 100) = 900, or 0.5 * (100 - 200) = -50, which puts sample 0
    // on column 50 and leaves the columns beside the source at 0.
    const Case cases[] = {
        { "ramp1000", 100, "w.zoom = 0", 10.0f, 0, { { 0, 9 * step1000 }, { 42, 429 * step1000 }, { 99, 1.0f } } },
        { "ramp100", 200, "w.zoom = 0", 0.5f, 0, { { 0, 0.5f * step100 }, { 198, 1.0f } } },
        { "ramp100", 200, "w.zoom = 1", 1.0f, 0, { { 0, 0.0f }, { 99, 1.0f }, { 100, 0.0f } } },
        { "ramp100", 200, "w.zoom = 0.5", 0.75f, 0, {} },
        { "ramp100", 200, "w.zoom = 1; w.scroll = 0.5", 1.0f, -50,
          { { 0, 0.0f }, { 49, 0.0f }, { 50, 0.0f }, { 51, step100 }, { 149, 1.0f }, { 150, 0.0f }, { 199, 0.0f } } },
        { "ramp1000", 100, "w.zoom = 1; w.scroll = 0", 1.0f, 0, { { 0, 0.0f }, { 99, 99 * step1000 } } },
        { "ramp1000", 100, "w.zoom = 1; w.scroll = 1", 1.0f, 900, { { 0, 900 * step1000 }, { 99, 1.0f } } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.script);
        // A fresh name per pass gives each display its own skin entries.
        Waveform* w = make("geo" + std::to_string(++n), c.width, c.source);
        ASSERT_NE(w, nullptr);
        run(c.script);
        EXPECT_FLOAT_EQ(w->getSamplesPerPixel(), c.samplesPerPixel);
        EXPECT_EQ(w->getPixelOffset(), c.offset);
        const std::vector<float> shown = columns(w);
        for (const auto& [column, expected] : c.probes)
            EXPECT_NEAR(shown[column], expected, 1e-6) << "column " << column;
        render();
        const FakeWaveSource& source = std::string(c.source) == "ramp1000" ? ramp1000 : ramp100;
        EXPECT_GT(source.last->reads, 0u);
        run("window.removeView(w)");
    }
}

TEST_F(WaveformDisplayer, OutOfRangeWaveformLeavesNoCurveAndKeepsTheName)
{
    addFakeModule<FakeWaveSource>("src", StrictSampleProvider::ramp(400));
    Waveform* w = make("range", 100, "src");
    ASSERT_NE(w->getProvider(), nullptr);
    EXPECT_EQ(w->getWaveformName(), "Saw");
    // The source offers one waveform, so index 3 yields no provider; columns and sample count then
    // read 0.
    run("w.currentWaveform = 3");
    EXPECT_EQ(w->getProvider(), nullptr);
    for (float v : columns(w))
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(w->getWaveformName(), "Saw");
    EXPECT_EQ(run("w.numSamples"), "0");
}

TEST_F(WaveformDisplayer, ForcedMonoShowsChannelZeroAloneAcrossTheHeight)
{
    // Channel 1 sits at -1, so mixing the channels, or taking a peak over both, would move the
    // columns off 0.5.
    std::vector<float> stereo;
    for (int i = 0; i < 200; ++i) {
        stereo.push_back(0.5f);
        stereo.push_back(-1.0f);
    }
    addFakeModule<FakeWaveSource>("st", stereo, 2);
    Waveform* w = make("mono", 100, "st", "mono.forceMonoDisplay = true\n");
    EXPECT_EQ(w->getDisplayAdapter().getNumChannels(), 1);
    for (float v : columns(w))
        EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(w->mapValue(0.5f), 0.5f) << "one band: values are not moved";
}

TEST_F(WaveformDisplayer, DrawsBipolarProvidersInTwoPassesAndOthersWithAbsolutePeaks)
{
    auto& bipolar = addFakeModule<FakeWaveSource>("bi", StrictSampleProvider::ramp(100));
    auto& positive =
        addFakeModule<FakeWaveSource>("pos", StrictSampleProvider::ramp(100), 1, SampleProvider::kPeakPositive);
    Waveform* w = make("passes", 100, "bi");
    render();
    // The exact list also rules out a second drawing of the curve within the same render.
    EXPECT_EQ(bipolar.last->modes, (std::vector<std::int32_t> { 0, 1 }));
    run("w.sampleSource = 'pos'");
    render();
    EXPECT_EQ(positive.last->modes, std::vector<std::int32_t> { SampleProvider::kPeakEither })
        << "a single pass never keeps the negative mode of an earlier two-pass drawing";
    // The positive source gets the range 0 to 1, so its curve has the full height to itself.
    EXPECT_FLOAT_EQ(w->minY, 0.0f);
    EXPECT_FLOAT_EQ(w->maxY, 1.0f);
}

TEST_F(WaveformDisplayer, RedrawsTheCurveOnlyWhenTheContentChanges)
{
    auto& src = addFakeModule<FakeWaveSource>("cache", StrictSampleProvider::ramp(1000));
    make("cached", 100, "cache");
    render();
    // Each entry has to force a new curve by itself; deformMove does so even without a deformStart
    // before it.
    const char* changes[] = { "w.zoom = 0.5", "w.scroll = 0.25", "w.scalingFactor = 0.5", "w.deformMove(0.5, 0.5)" };
    for (const char* change : changes) {
        // The count is taken afresh for each change. The render before the change must leave it
        // alone, since the picture then comes from the cache.
        const std::size_t before = src.last->reads;
        render();
        EXPECT_EQ(src.last->reads, before) << "nothing changed before " << change;
        run(change);
        render();
        EXPECT_GT(src.last->reads, before) << change;
    }
    // The version is how the source announces new data: the first refresh sees that it moved and
    // refreshes the provider once, the second sees no change and leaves the provider alone.
    src.waveformVersion.store(7);
    const std::size_t before = src.last->reads;
    run("w.refresh()");
    EXPECT_EQ(src.last->refreshes, 1);
    render();
    EXPECT_GT(src.last->reads, before) << "a moved version rebuilds";
    run("w.refresh()");
    EXPECT_EQ(src.last->refreshes, 1) << "an unchanged version does not refresh the provider";
}

TEST_F(WaveformDisplayer, ActiveAreaCoversItsColumns)
{
    addFakeModule<FakeWaveSource>("area", StrictSampleProvider::ramp(1000));
    Waveform* w = make("area", 100, "area");
    // At 10 samples per pixel, sample 200 falls on column 20 and sample 399 on column 39. The end
    // includes its whole column, so the area runs from 20 / 100 to 40 / 100.
    run("w.zoom = 0; w.activeAreaStart = 200; w.activeAreaEnd = 399");
    EXPECT_TRUE(w->activeAreaShown);
    EXPECT_FLOAT_EQ(w->activeAreaStart, 0.2f);
    EXPECT_FLOAT_EQ(w->activeAreaEnd, 0.4f);
    EXPECT_EQ(run("w.activeAreaStart + ',' + w.activeAreaEnd"), "200,399");
    // Sample 100 is column 10, left of the start, so the difference turns negative; the two ends
    // are not swapped.
    run("w.activeAreaEnd = 100");
    EXPECT_LE(w->activeAreaEnd - w->activeAreaStart, 0.0f) << "end below start: nothing to fill";
    // The view now shows samples 900 to 999, one per column.
    run("w.zoom = 1; w.scroll = 1; w.activeAreaStart = 10; w.activeAreaEnd = 20");
    EXPECT_FALSE(w->activeAreaShown) << "left of the view";
}

TEST_F(WaveformDisplayer, ScriptBufferWritesReadsAndScrollsWithinItsPoints)
{
    // With no source but a waveform count in the skin, the display has a buffer of its own with
    // one point per column, here 16.
    make("buffer", 16, "", "buffer.numWaveforms = 1\n");
    auto* w = child<Waveform>(0);
    ASSERT_NE(w->getProvider(), nullptr);
    EXPECT_EQ(run("w.numSamples"), "16");
    // A point holds a positive and a negative part. The sign of a written value picks the part it
    // replaces, and the provider's peak mode picks the part that is read.
    EXPECT_EQ(run("w.setSample(0, 10, 0.5); w.getSample(0, 10)"), "0.5");
    w->getProvider()->setPeakMode(SampleProvider::kPeakNegative);
    EXPECT_NEAR(number("w.getSample(0, 10)"), -100.0 / 256.0, 1e-6) << "negative part unchanged";
    EXPECT_EQ(run("w.setSample(0, 10, -0.5); w.getSample(0, 10)"), "-0.5");
    // Zero clears both parts: it reads 0 in the negative mode and, after the switch below, in the
    // mode that takes either.
    EXPECT_EQ(run("w.setSample(0, 10, 0); w.getSample(0, 10)"), "0");
    w->getProvider()->setPeakMode(SampleProvider::kPeakEither);
    EXPECT_EQ(run("w.getSample(0, 10)"), "0");
    // The answers count through the 16 points and then wrap, so the 17th call gives 0 again.
    std::string shifts = run("var s = []; for (var i = 0; i < 17; ++i) s.push(w.shiftSamples()); s.join(',')");
    EXPECT_EQ(shifts, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0");
    EXPECT_EQ(run("w.getSample(1, 3)"), "0") << "mono buffer";
    // Writes at indexes below 0 or from 16 up are ignored, and reads there give 0.
    EXPECT_EQ(run("w.setSample(0, -1, 1); w.setSample(0, 16, 1); w.getSample(0, 99) + ',' + w.getSample(0, -1)"),
              "0,0");
}

TEST_F(WaveformDisplayer, ScriptReadsTheRawInterleavedValueOfAStereoSource)
{
    addFakeModule<FakeWaveSource>("raw", std::vector<float> { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f, 0.7f, 0.8f }, 2);
    make("raw", 16, "raw");
    // The index runs over the interleaved data, so 5 is the second channel of the third frame;
    // counted in frames, the source ends at 3. A channel number past its two channels reads 0.
    EXPECT_EQ(run("w.getSample(0, 5)"), "0.75");
    EXPECT_EQ(run("w.getSample(2, 5)"), "0");
}

TEST_F(WaveformDisplayer, PointerReportsCurveUnitsClampedAndFinite)
{
    addFakeModule<FakeWaveSource>("ptr", StrictSampleProvider::ramp(100));
    Waveform* w = make("ptr", 201, "ptr");
    run("w.whenClick = function(x, y) { log('click', x.toFixed(3), y.toFixed(3)); };"
        "w.whenRelease = function(x, y) { log('release', x.toFixed(3), y.toFixed(3)); };");
    // Placed where the frame's input reaches it (the root's grid layout centres added views).
    const VSTGUI::CRect size(10, 10, 211, 110);
    w->setViewSize(size, true);
    w->setMouseableArea(size);
    // The view is 201 x 100, so x is 100 of 200 steps, which is 0.5, and y is 49.5 of 99 steps,
    // the middle of -1 to 1, which is 0.
    mouseDown({ size.left + 100, size.top + 49.5 });
    mouseUp({ size.left + 100, size.top + 49.5 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "click:0.500:0.000", "release:0.500:0.000" }));
    clearLog();
    // The handler is called directly, because a point outside the view would not reach it through
    // the frame. The point is clamped to the left edge, 0, and the top value, 1.
    VSTGUI::CPoint outside(size.left - 50, size.top - 50);
    w->onMouseDown(outside, VSTGUI::kLButton);
    EXPECT_EQ(logLines(), std::vector<std::string> { "click:0.000:1.000" });

    // One column leaves width - 1 = 0 steps, and equal limits leave a value range of 0. A plain
    // division by either would not be finite.
    useSkin("thin.size = 1x100\nthin.minY = 0.5\nthin.maxY = 0.5\n");
    run("var t = new Waveform('thin'); t.whenClick = function(x, y) { log(isFinite(x) && isFinite(y)); };"
        "window.addView(t);");
    clearLog();
    // The first display is still attached as child 0.
    auto* thin = child<Waveform>(1);
    VSTGUI::CPoint at(thin->getViewSize().left, thin->getViewSize().top + 10);
    thin->onMouseDown(at, VSTGUI::kLButton);
    EXPECT_EQ(logLines(), std::vector<std::string> { "true" });
    EXPECT_EQ(run("isFinite(t.fromY(10, false))"), "true");
}

TEST_F(WaveformDisplayer, RowsRoundTripAndSourcelessCountsReadZero)
{
    Waveform* w = make("rows", 100, "nobody");
    EXPECT_EQ(w->getProvider(), nullptr);
    // The brackets make an empty name visible in the joined text.
    EXPECT_EQ(run("w.numWaveforms + ',' + w.numSamples + ',' + w.numDeformers + ',' + w.currentDeformer + ',[' + "
                  "w.getDeformerName(0) + ']'"),
              "0,0,0,0,[]");
    // The comparison is on text, so the way back has to land exactly on the whole row, without a
    // rounding remainder.
    for (int row : { 0, 10, 50, 99 })
        EXPECT_EQ(run("w.toY(w.fromY(" + std::to_string(row) + ", true))"), std::to_string(row)) << row;
}

TEST_F(WaveformDisplayer, DeformerCallsReachTheSourceAndItsValuesAreDrawn)
{
    auto& src = addFakeModule<FakeWaveSource>("def", StrictSampleProvider::ramp(100));
    Waveform* w = make("def", 100, "def");
    EXPECT_EQ(run("w.numDeformers + ',' + w.getDeformerName(1)"), "2,Clip");
    // The coordinates reach the source as the script gave them, with no conversion to pixels or
    // samples.
    run("w.currentDeformer = 1; w.deformStart(0.25, 0.5); w.deformMove(0.5, -0.5)");
    EXPECT_EQ(src.current, 1);
    EXPECT_EQ(src.calls, (std::vector<std::string> { "start 0.250000 0.500000", "move 0.500000 -0.500000" }));
    // While the source is deforming, its value replaces the samples at the positions asked for.
    for (float x : { 0.0f, 0.3f, 1.0f })
        EXPECT_FLOAT_EQ(w->getSample(x), FakeWaveSource::kDeformed) << x;
    // The two script arguments do not reach the source, whose deformEnd takes none. After it the
    // ramp's own end value shows again.
    run("w.deformEnd(0, 0)");
    EXPECT_EQ(src.calls.back(), "end");
    EXPECT_NE(w->getSample(1.0f), FakeWaveSource::kDeformed);
}

TEST_F(WaveformDisplayer, SourcesResolveByNameAndPresetLoadsReplaceTheProvider)
{
    Waveform* w = make("inst", 100, "Instrument");
    EXPECT_EQ(w->getProvider(), nullptr) << "the test instrument offers no waveforms";
    run("w.sampleSource = 'unknown'");
    EXPECT_EQ(w->getProvider(), nullptr);

    auto& src = addFakeModule<FakeWaveSource>("load", StrictSampleProvider::ramp(100));
    run("w.sampleSource = 'load'");
    // `alive` follows the provider's life: naming the source builds one, the start of a load
    // destroys it at once rather than at the next draw, and the end of the load builds a new one.
    EXPECT_EQ(src.alive, 1);
    PluginEvents* events = engine().getPluginEvents();
    events->presetLoadStarting.fire();
    EXPECT_EQ(src.alive, 0) << "deleted before the modules go";
    events->presetChanged.fire();
    EXPECT_EQ(src.alive, 1);
    EXPECT_NE(w->getProvider(), nullptr);
}

} // namespace
} // namespace Felu::Test

namespace Felu::Test {
namespace {

// Also records the line style of every line.
class StyleRecordingContext : public RecordingDrawContext {
public:
    using RecordingDrawContext::RecordingDrawContext;
    void drawLine(const VSTGUI::CPoint& start, const VSTGUI::CPoint& end) override
    {
        // The base call comes first, because it appends the record that the next line extends.
        RecordingDrawContext::drawLine(start, end);
        calls.back() += getLineStyle() == VSTGUI::kLineOnOffDash ? " dashed" : " solid";
    }
};

class WaveformOverlays : public WaveformDisplayer {
protected:
    // The calls of one draw of the item placed at 10,10 (the curve comes from the cached image).
    std::vector<std::string> drawCalls(Waveform* w)
    {
        // The root's layout places added views itself, so the view is put back at 10,10, from
        // which the expected coordinates are counted.
        const VSTGUI::CRect size(10, 10, 10 + w->getViewSize().getWidth(), 10 + w->getViewSize().getHeight());
        w->setViewSize(size, true);
        StyleRecordingContext context(VSTGUI::CRect(0, 0, 400, 300));
        w->draw(&context);
        return context.calls;
    }
};

// The lines and rectangles of one draw that use `colour` (an rgba text).
std::vector<std::string> withColour(const std::vector<std::string>& calls, const std::string& colour)
{
    // The text is cut at its clip part, so expectations need not spell that out. The dashed style
    // is recorded behind the cut and is put back; a solid line gets no mark.
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.find(colour) != std::string::npos)
            found.push_back(c.substr(0, c.find(" clip")) + (c.find("dashed") != std::string::npos ? " dashed" : ""));
    return found;
}

TEST_F(WaveformOverlays, DrawsAreaNameAndDashedPlayHeadOverTheCachedCurve)
{
    addFakeModule<FakeWaveSource>("ov", StrictSampleProvider::ramp(1000));
    Waveform* w = make("ov", 100, "ov",
                       "ov.playHeadColor = #FF0000\nov.activeAreaColor = #0000FF80\nov.waveformName.color = #00FF00\n"
                       "ov.waveformName.position = 2x3\nov.waveformName.size = 50x10\n");
    run("w.zoom = 0; w.activeAreaStart = 200; w.activeAreaEnd = 399; w.playHead = 255");
    const std::vector<std::string> calls = drawCalls(w);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("bitmap 100x100 at (10,10,110,110)", 0), 0u) << "the cached curve first";
    // Columns 20 .. 39 of 100 (positions 0.2 .. 0.4 on the canvas's 99 steps), filled over the curve.
    EXPECT_EQ(withColour(calls, "rgba(0,0,255,128)"),
              std::vector<std::string> { "rect (29.8,10,49.6,109) filled rgba(0,0,255,128)" });
    // The name's rectangle is its skin position added to the view's corner, 10 + 2 and 10 + 3,
    // then 50 wide and 10 high.
    EXPECT_EQ(calls[2].substr(0, calls[2].find(" clip")), "string \"Saw\" (12,13,62,23) align 0");
    EXPECT_EQ(withColour(calls, "rgba(255,0,0,255)"),
              std::vector<std::string> { "line (35,10)-(35,110) rgba(255,0,0,255) dashed" })
        << "sample 255 at 10 samples per pixel is column 25";

    // The source has samples 0 to 999, so these two positions lie just outside at either end.
    for (const char* outside : { "w.playHead = -1", "w.playHead = 1000" }) {
        run(outside);
        EXPECT_TRUE(withColour(drawCalls(w), "rgba(255,0,0,255)").empty()) << outside;
    }
    run("w.activeAreaStart = 0; w.activeAreaEnd = 0; w.zoom = 1; w.scroll = 1");
    EXPECT_TRUE(withColour(drawCalls(w), "rgba(0,0,255,128)").empty()) << "an area left of the view";
}

TEST_F(WaveformOverlays, TransparentNameColourDrawsNoName)
{
    addFakeModule<FakeWaveSource>("plain", StrictSampleProvider::ramp(100));
    // The skin gives no colour for the name, so it keeps its transparent default.
    Waveform* w = make("plain", 100, "plain");
    for (const std::string& c : drawCalls(w))
        EXPECT_EQ(c.rfind("string", 0), std::string::npos) << c;
}

TEST_F(WaveformOverlays, StackedBandsPutEveryChannelInsideTheCanvas)
{
    struct Case {
        std::int32_t channels;
        std::vector<float> frame; // one interleaved frame, repeated
    };
    // The first channel at +1 and the last at -1 are the extremes of the stack, so they have to
    // touch the outer rows, 0 and 99 of the 100.
    const Case cases[] = { { 2, { 1.0f, -1.0f } }, { 3, { 1.0f, 0.0f, -1.0f } } };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<float> values;
        for (int i = 0; i < 200; ++i)
            values.insert(values.end(), c.frame.begin(), c.frame.end());
        const std::string name = "bands" + std::to_string(++n);
        addFakeModule<FakeWaveSource>(name, values, c.channels);
        Waveform* w = make(name, 100, name);
        std::vector<double> rows;
        for (std::int32_t channel = 0; channel < c.channels; ++channel) {
            // The channel has to be chosen first: getSample reads from it, and mapValue, which
            // takes no channel argument, moves the value into its band.
            w->getDisplayAdapter().setChannel(channel);
            // Column 10 stands for the others, since the same frame repeats through the source.
            const double row = w->yToPixel(w->mapValue(w->getDisplayAdapter().getSample(10)));
            EXPECT_GE(row, 0.0) << channel;
            EXPECT_LE(row, 99.0) << channel;
            rows.push_back(row);
        }
        EXPECT_NEAR(rows.front(), 0.0, 1e-6) << "channel 0 at +1: the top row";
        EXPECT_NEAR(rows.back(), 99.0, 1e-6) << "the last channel at -1: the bottom row";
        run("window.removeView(w)");
    }
}

} // namespace
} // namespace Felu::Test
