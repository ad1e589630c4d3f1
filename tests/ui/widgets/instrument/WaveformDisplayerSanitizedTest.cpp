/*
 * Destroys the module behind a waveform display at different moments and then uses the display
 * through script calls and a render. The fake provider keeps a reference to its module, so calling
 * it afterwards touches freed memory, which a memory sanitizer reports. SetUp leaves a connected
 * display that has been rendered once. The tests then fire the events of a restore, a load or a
 * removal, if any; all but the last reset the module and end in exercise.
 */
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"

#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Waveform = Vor::CustomWaveformDisplayer;

// A module whose provider reads the module's own table on every sample and refresh,
// as the oscillators' providers do; the test owns it and destroys it.
class FrailSource : public RecordingInstrument, public Vudarar::ISampleDataProviderInterface {
public:
    class Provider : public Vudarar::SampleProvider {
    public:
        explicit Provider(FrailSource& module) : module(module) {}
        std::size_t getNumSamples() const override { return module.table.size(); }
        float getSample(std::size_t index) const override
        {
            return index < module.table.size() ? module.table[index] : 0.0f;
        }
        void refresh() override
        {
            // The self-assignment changes no value; it makes a refresh read and write the module's
            // memory, so a call after the module's end does not pass unnoticed.
            module.table[0] = module.table[0];
            SampleProvider::refresh();
        }

    private:
        // Not owned: the provider does not keep the module alive and is usable only as long as it
        // exists.
        FrailSource& module;
    };

    FrailSource(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid)
        : RecordingInstrument(owner, registry, uid), table(kPoints, 0.5f)
    {
    }

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int, std::size_t, float) override
    {
        return std::make_unique<Provider>(*this);
    }

    static constexpr std::size_t kPoints = 64;
    std::vector<float> table;
};

class WaveformDisplayerSanitized : public VuWidgetRig {
protected:
    void SetUp() override
    {
        VorInstrument* instrument = engine().getInstrument();
        module = std::make_unique<FrailSource>(instrument->getOwner(), instrument->getUidRegistry(), "frail");
        useSkin("frail.size = 100x50\n");
        run("var w = new Waveform('frail'); w.sampleSource = 'frail'; window.addView(w);");
        item = child<Waveform>(0);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->getProvider(), nullptr);
        // One render with the module alive lets the curve be drawn from the provider before a test
        // takes the module away.
        render();
    }

    // Everything that reads the provider, after the module is gone.
    void exercise()
    {
        run("w.refresh(); w.zoom = 0.5; w.scroll = 1; w.getSample(0, 3); w.numSamples; w.shiftSamples();"
            "w.setSample(0, 1, 0.5)");
        render();
        EXPECT_EQ(item->getProvider(), nullptr);
    }

    std::unique_ptr<FrailSource> module;
    Waveform* item = nullptr;
};

TEST_F(WaveformDisplayerSanitized, HostStateRestoreDropsTheProviderBeforeTheModuleGoes)
{
    PluginEvents* events = engine().getPluginEvents();
    events->stateBusy.fire(true);
    EXPECT_EQ(item->getProvider(), nullptr);
    module.reset();
    // The end of the restore lets the display look for its source again; with the module gone it
    // finds nothing.
    events->stateBusy.fire(false);
    exercise();
}

TEST_F(WaveformDisplayerSanitized, PresetLoadDropsTheProviderBeforeTheModuleGoes)
{
    PluginEvents* events = engine().getPluginEvents();
    events->presetLoadStarting.fire();
    EXPECT_EQ(item->getProvider(), nullptr);
    module.reset();
    events->presetChanged.fire();
    exercise();
}

TEST_F(WaveformDisplayerSanitized, RemovedSourceModuleDropsTheProvider)
{
    engine().getPluginEvents()->pluginRemoved.fire("frail");
    EXPECT_EQ(item->getProvider(), nullptr);
    module.reset();
    exercise();
}

TEST_F(WaveformDisplayerSanitized, SourceThatNoLongerResolvesIsNeverAskedAgain)
{
    // No event announces the end of the module, so the display has to notice that the name no
    // longer resolves before it touches the provider.
    module.reset();
    exercise();
}

TEST_F(WaveformDisplayerSanitized, ProviderComesBackWhenTheSourceReturns)
{
    PluginEvents* events = engine().getPluginEvents();
    // Here the module stays alive, so the same pair of events ends with a provider again.
    events->stateBusy.fire(true);
    events->stateBusy.fire(false);
    EXPECT_NE(item->getProvider(), nullptr);
    render();
}

} // namespace
} // namespace Felu::Test
