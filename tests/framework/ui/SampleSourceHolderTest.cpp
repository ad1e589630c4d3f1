/*
 * Tests the holder that gives a display widget its sample provider. A source name goes through a
 * lookup to an engine object that may offer curves, or, when empty, to a ring the widget owns. A
 * rebuild replaces the provider and derives channel count, samples per point and waveform name
 * from it, and later keepUp calls refresh it when the source's version has moved. Fakes of the
 * engine, a module and its providers count what is built, refreshed and deleted.
 */
#include "framework/ui/RingSampleProvider.h"
#include "framework/ui/SampleSourceHolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

using Vudarar::ISampleDataProviderInterface;
using Vudarar::SampleProvider;
using Vudarar::SampleSourceHolder;

namespace {

// A provider that counts its refreshes and its deletion.
class CountingProvider : public SampleProvider {
public:
    CountingProvider(std::size_t n, std::int32_t channels, std::int32_t polarities, int& deleted)
        : n(n), channels(channels), polarities(polarities), deleted(deleted) {}
    ~CountingProvider() override { ++deleted; }
    std::size_t getNumSamples() const override { return n; }
    float getSample(std::size_t) const override { return 0.25f; }
    std::int32_t getNumChannels() const override { return channels; }
    std::int32_t getPeakPolarities() const override { return polarities; }
    void refresh() override { ++refreshes; }

    std::size_t n;
    std::int32_t channels;
    std::int32_t polarities;
    int& deleted;
    int refreshes = 0;
};

// Something the engine holds, and a module of it that provides curves.
class EngineObject {
public:
    virtual ~EngineObject() = default;
};

class FakeCurveModule : public EngineObject, public ISampleDataProviderInterface {
public:
    int getNumWaveforms() override { return 2; }
    std::unique_ptr<SampleProvider> getWaveformProvider(int index, std::size_t numSamples, float) override
    {
        ++built;
        lastPoints = numSamples;
        // The factor sets the samples per display point: 50 points with a factor of 4 give a
        // provider of 200 samples.
        return std::make_unique<CountingProvider>(numSamples * samplesPerPointFactor, channels, polarities, deleted);
    }
    std::string getName(int index) override { return "wave " + std::to_string(index); }
    bool isDeforming() override { return deforming; }
    // Negates the curve so that an answer from the module can be told from a plain evaluation.
    float getDeformedValue(const Vudarar::ICurveDisplayer::Curve& f, float x) override { return -f(x); }

    int built = 0;
    int deleted = 0;
    std::size_t lastPoints = 0;
    std::size_t samplesPerPointFactor = 1;
    std::int32_t channels = 2;
    std::int32_t polarities = 2;
    bool deforming = false;
};

// A provider that, like a sampler's region, reads its data only when refreshed.
class LazyProvider : public SampleProvider {
public:
    static constexpr std::size_t kSamples = 400;
    static constexpr std::int32_t kChannels = 2;

    std::size_t getNumSamples() const override { return n; }
    float getSample(std::size_t) const override { return 0.5f; }
    std::int32_t getNumChannels() const override { return channels; }
    void refresh() override
    {
        n = kSamples;
        channels = kChannels;
        ++refreshes;
    }

    std::size_t n = 0;
    std::int32_t channels = 0;
    int refreshes = 0;
};

class LazyModule : public EngineObject, public ISampleDataProviderInterface {
public:
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<SampleProvider> getWaveformProvider(int, std::size_t, float) override
    {
        return std::make_unique<LazyProvider>();
    }
    std::string getName(int) override { return "lazy"; }
};

// An engine with an instrument that provides no curves and modules by uid.
struct FakeEngine {
    EngineObject* getInstrument() const { return instrument; }
    EngineObject* findPluginByUid(const std::string& uid) const
    {
        const auto found = modules.find(uid);
        return found != modules.end() ? found->second : nullptr;
    }
    EngineObject* instrument = nullptr;
    std::map<std::string, EngineObject*> modules;
};

// The member order matters: members are destroyed in reverse, so the holder and its provider go
// first, while the module whose counter the provider's destructor raises still exists. The lookup
// refers to the engine and the holder to the lookup, which must likewise be built in this order.
struct HolderRig {
    HolderRig()
    {
        engine.instrument = &instrument;
        engine.modules["Curve"] = &module;
        engine.modules["Plain"] = &plain;
        holder.sourceName = "Curve";
    }
    EngineObject instrument;
    EngineObject plain;
    FakeCurveModule module;
    FakeEngine engine;
    Vudarar::EngineSampleSourceLookup<FakeEngine> lookup { engine };
    SampleSourceHolder holder { &lookup };
};

} // namespace

TEST(SampleSourceHolder, TheEmptyNameIsTheWidgetsOwnRing)
{
    // An empty source name needs no lookup, so null is enough here.
    SampleSourceHolder holder(nullptr);
    holder.own.numWaveforms = 2;
    holder.waveformIndex = 1;
    holder.rebuild(true, 92);
    auto* ring = dynamic_cast<Vudarar::RingSampleProvider*>(holder.getProvider());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getNumSamples(), 92u);
    EXPECT_EQ(holder.waveformName, "");
    EXPECT_EQ(holder.numChannels, 1);

    // With a count of 0 the index 1 is past the list, and the rebuild also removes the ring it had
    // before.
    holder.own.numWaveforms = 0;
    holder.rebuild(true, 92);
    EXPECT_EQ(holder.getProvider(), nullptr) << "no waveform without the skin's count";
}

TEST(SampleSourceHolder, SourcesCountOnlyWhenTheyProvideCurves)
{
    struct Case {
        const char* name;
        std::string source;
        std::int32_t index;
        bool provider;
    };
    const Case cases[] = {
        { "a curve module", "Curve", 1, true },
        { "the instrument", SampleSourceHolder::kInstrumentSource, 0, false },
        { "a module without curves", "Plain", 0, false },
        { "an unknown name", "Nothing", 0, false },
        { "an index past the list", "Curve", 2, false },
        { "a negative index", "Curve", -1, false },
    };
    for (const Case& c : cases) {
        HolderRig rig;
        // Values that differ from what a rebuild would set, so that the checks below can tell kept
        // from reset. Only a rebuild that finds a provider changes them.
        rig.holder.numChannels = 3;
        rig.holder.viewOffset = 7;
        rig.holder.samplesPerPoint = 5.0;
        rig.holder.sourceName = c.source;
        rig.holder.waveformIndex = c.index;
        rig.holder.rebuild(true, 50);
        EXPECT_EQ(rig.holder.getProvider() != nullptr, c.provider) << c.name;
        if (c.provider) {
            EXPECT_EQ(rig.holder.numChannels, 2) << c.name;
            EXPECT_EQ(rig.holder.viewOffset, 0) << c.name;
            EXPECT_EQ(rig.holder.samplesPerPoint, 1.0) << c.name;
            EXPECT_EQ(rig.holder.waveformName, "wave 1") << c.name;
            EXPECT_EQ(rig.module.lastPoints, 50u) << c.name;
        } else {
            EXPECT_EQ(rig.holder.numChannels, 3) << c.name << ": kept";
            EXPECT_EQ(rig.holder.viewOffset, 7) << c.name << ": kept";
            EXPECT_EQ(rig.holder.samplesPerPoint, 5.0) << c.name << ": kept";
            // Without a provider the range asked for is ignored and the full -1 to 1 is answered.
            const auto range = rig.holder.valueRange(-0.5f, 0.5f);
            EXPECT_EQ(range.minY, -1.0f) << c.name;
            EXPECT_EQ(range.maxY, 1.0f) << c.name;
        }
    }
}

TEST(SampleSourceHolder, ChannelsAndSamplesPerPointFollowTheProvider)
{
    HolderRig rig;
    rig.module.samplesPerPointFactor = 4;
    rig.holder.rebuild(true, 50);
    EXPECT_EQ(rig.holder.samplesPerPoint, 4.0);
    // The provider still reports two channels; the flag overrides its count at the next rebuild.
    rig.holder.forceMonoDisplay = true;
    rig.holder.rebuild(true, 50);
    EXPECT_EQ(rig.holder.numChannels, 1) << "forced mono";
    rig.holder.rebuild(true, 0);
    EXPECT_EQ(rig.holder.samplesPerPoint, 1.0) << "no display points";
}

TEST(SampleSourceHolder, TheValueRangeFollowsThePeakPolarities)
{
    struct Case {
        std::int32_t polarities;
        float minY, maxY;
    };
    // Polarity 0 shows the positive side only and puts the lower limit at 0, polarity 1 does the
    // same for the upper limit, and 2 keeps both limits as given.
    const Case cases[] = { { 0, 0.0f, 0.8f }, { 1, -0.6f, 0.0f }, { 2, -0.6f, 0.8f } };
    for (const Case& c : cases) {
        HolderRig rig;
        rig.module.polarities = c.polarities;
        rig.holder.rebuild(true, 10);
        const auto range = rig.holder.valueRange(-0.6f, 0.8f);
        EXPECT_EQ(range.minY, c.minY) << c.polarities;
        EXPECT_EQ(range.maxY, c.maxY) << c.polarities;
    }
}

TEST(SampleSourceHolder, KeepsUpWithTheSourceVersionOnly)
{
    HolderRig rig;
    rig.holder.rebuild(true, 10);
    auto* provider = static_cast<CountingProvider*>(rig.holder.getProvider());
    // The provider's data version starts at 0 while the source is at 1, so the first keepUp counts
    // as a change.
    EXPECT_TRUE(rig.holder.keepUp()) << "a new provider has not seen version 1";
    EXPECT_EQ(provider->refreshes, 1);
    EXPECT_FALSE(rig.holder.keepUp());
    EXPECT_EQ(provider->refreshes, 1) << "an unchanged version refreshes nothing";
    // Moves the source from version 1 to 2, which the provider takes over at the next keepUp.
    rig.module.bumpWaveformVersion();
    EXPECT_TRUE(rig.holder.keepUp());
    EXPECT_EQ(provider->refreshes, 2);
    EXPECT_EQ(provider->dataVersion, 2);
}

TEST(SampleSourceHolder, AProviderBuiltEmptyReadsItsDataBeforeItsChannelsAndLengthAreTaken)
{
    HolderRig rig;
    LazyModule lazy;
    rig.engine.modules["Lazy"] = &lazy;
    rig.holder.sourceName = "Lazy";
    // The rebuild has to refresh the empty provider itself before it takes the sizes. Otherwise
    // the channel count would be 0 and the samples per point could not become 400 / 50 = 8.
    rig.holder.rebuild(true, 50);
    auto* provider = static_cast<LazyProvider*>(rig.holder.getProvider());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->refreshes, 1);
    EXPECT_EQ(rig.holder.numChannels, LazyProvider::kChannels);
    EXPECT_EQ(rig.holder.samplesPerPoint, static_cast<double>(LazyProvider::kSamples / 50));
    // The refresh during the rebuild also brought the provider to the source's version, so its
    // data is not read a second time.
    EXPECT_FALSE(rig.holder.keepUp()) << "already at the source's version";
    EXPECT_EQ(provider->refreshes, 1);
}

TEST(SampleSourceHolder, DropDeletesAtOnceAndADetachedRebuildOnlyDeletes)
{
    HolderRig rig;
    rig.holder.rebuild(true, 10);
    rig.holder.drop();
    EXPECT_EQ(rig.module.deleted, 1);
    EXPECT_EQ(rig.holder.getProvider(), nullptr);
    // With no provider there is nothing to refresh, and the answer is false.
    EXPECT_FALSE(rig.holder.keepUp());
    rig.holder.rebuild(true, 10);
    EXPECT_EQ(rig.module.built, 2);
    EXPECT_NE(rig.holder.getProvider(), nullptr);
    // The first argument says whether the widget is attached. When it is false the old provider is
    // still deleted, but the source is not asked for a new one.
    rig.holder.rebuild(false, 10);
    EXPECT_EQ(rig.module.deleted, 2);
    EXPECT_EQ(rig.module.built, 2) << "nothing is built while detached";
    EXPECT_EQ(rig.holder.getProvider(), nullptr);
}

TEST(SampleSourceHolder, TheActiveAreaIsInDisplayPoints)
{
    HolderRig rig;
    rig.holder.samplesPerPoint = 2.0;
    rig.holder.viewOffset = 5;
    struct Case {
        double start, end;
        std::int32_t points;
        bool shown;
        float from, to;
    };
    // A sample becomes a point by dividing by the samples per point and taking off the view
    // offset, and the end point is included by adding 1. For 20 to 40 this gives 20 / 2 - 5 = 5
    // and 40 / 2 - 5 + 1 = 16, each divided by the 20 points. Areas wholly left or right of the
    // view keep their computed limits but are not shown, and with no points the limits are 0 and
    // 1.
    const Case cases[] = {
        { 20.0, 40.0, 20, true, 5.0f / 20.0f, 16.0f / 20.0f },
        { 0.0, 4.0, 20, false, -5.0f / 20.0f, -2.0f / 20.0f },
        { 100.0, 200.0, 20, false, 45.0f / 20.0f, 96.0f / 20.0f },
        { 20.0, 40.0, 0, false, 0.0f, 1.0f },
        { 1e300, 1e300, 20, false, static_cast<float>(INT_MAX / 20.0), static_cast<float>((INT_MAX + 1.0) / 20.0) },
    };
    for (const Case& c : cases) {
        const auto area = rig.holder.activeArea(c.start, c.end, c.points);
        EXPECT_EQ(area.shown, c.shown) << c.start << " " << c.end;
        EXPECT_FLOAT_EQ(area.start, c.from) << c.start;
        EXPECT_FLOAT_EQ(area.end, c.to) << c.end;
    }
}

TEST(SampleSourceHolder, ADeformingSourceAnswersEveryValue)
{
    HolderRig rig;
    const auto plain = [](float x) { return x * 0.5f; };
    // No rebuild has run, so this value does not depend on a provider: the source is found by name
    // and asked whether it is deforming. While it is not, the plain function answers 0.4 * 0.5 =
    // 0.2.
    EXPECT_EQ(rig.holder.value(0.4f, plain), 0.2f);
    rig.module.deforming = true;
    EXPECT_EQ(rig.holder.value(0.4f, plain), -0.2f);
}
