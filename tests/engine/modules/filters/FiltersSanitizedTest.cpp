/*
 * Creates filters by tag through the effect factory, sets their own parameters to one value at a
 * time and lets them write an impulse response into a fresh buffer. Both tests run the same steps
 * on different tags, and both fetch the PluginFactory instance before they ask for the first
 * filter. A wrong tag or a failed cast ends the test before the pointer is used.
 */
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/VorFilter.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Felu::Test;

namespace {

class FiltersSanitized : public SingletonFixture {};

} // namespace

// Each response lands in a heap block of exactly the response length, so AddressSanitizer
// reports any write past it; every value written is finite.
TEST_F(FiltersSanitized, EachResponseWritesExactlyItsLengthAtEverySetting)
{
    RatedInstrument rig;
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    // 1.25 lies above the 0 to 1 span of the other values, so the filters are also asked for a
    // response at an overshooting setting.
    const float values[] = { 0.0f, 0.24f, 0.5f, 0.75f, 1.0f, 1.25f };
    for (const char* tag : { "@TRF0", "@TRF", "@RCSMPL", "@OTAF" }) {
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &rig, "f"));
        auto* filter = dynamic_cast<VorFilter*>(created.get());
        ASSERT_NE(filter, nullptr) << tag;
        for (float value : values) {
            // Starting at kNumEffectParameters leaves the parameters common to effects at their
            // defaults. The filter's own ones all take the same value, so mixed settings are not
            // part of this sweep.
            for (int i = VorEffect::kNumEffectParameters; i < filter->getNumParameters(); ++i)
                filter->setParameter(i, value);
            auto samples = std::make_unique<float[]>(VorFilter::kImpulseResponseLength);
            // Zero is finite, so a filter that leaves samples unwritten still passes the check
            // below; only what it writes can fail it.
            for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
                samples[i] = 0.0f;
            filter->computeImpulseResponse(samples.get());
            for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
                ASSERT_TRUE(std::isfinite(samples[i])) << tag << " " << value << " at " << i;
        }
    }
}

TEST_F(FiltersSanitized, TheSh101AndTwoPoleResponsesWriteExactlyTheirLengthAtEverySetting)
{
    RatedInstrument rig;
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    const float values[] = { 0.0f, 0.24f, 0.5f, 0.75f, 1.0f, 1.25f };
    for (const char* tag : { "@SH101F", "@2PLP", "@2ZHP" }) {
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &rig, "f"));
        // The cast yields null both for a tag the factory could not create and for a plugin that
        // is no VorFilter, so one assertion covers both.
        auto* filter = dynamic_cast<VorFilter*>(created.get());
        ASSERT_NE(filter, nullptr) << tag;
        for (float value : values) {
            for (int i = VorEffect::kNumEffectParameters; i < filter->getNumParameters(); ++i)
                filter->setParameter(i, value);
            auto samples = std::make_unique<float[]>(VorFilter::kImpulseResponseLength);
            for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
                samples[i] = 0.0f;
            filter->computeImpulseResponse(samples.get());
            for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
                ASSERT_TRUE(std::isfinite(samples[i])) << tag << " " << value << " at " << i;
        }
    }
}
