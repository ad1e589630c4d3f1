// Oscillator models in reused voice memory: a model context whose bytes another voice left as
// NaN starts every model cleanly, and hostile frequencies keep every read in its table.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

using namespace Ysk::Z5M;

TEST(OscillatorModelsSanitized, AContextFullOfNanBytesStartsEveryModelFinite)
{
    auto context = std::make_unique<OscillatorModelContext>();
    for (int model = 0; model < OscillatorModelContext::kModelCount; ++model) {
        for (bool secondNote : { false, true }) {
            // A pool block keeps whatever the last user wrote: here every float a NaN.
            if (!secondNote)
                std::memset(static_cast<void*>(context.get()), 0xFF, sizeof(OscillatorModelContext));
            else
                context->feedback.colourLine.samples[17] = std::numeric_limits<float>::quiet_NaN();
            Felu::Test::modelStart(*context, model, 48000.0f, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 220.0f);
            for (int n = 0; n < 9600; ++n) {
                float l = 0.0f;
                float r = 0.0f;
                const float y = context->renderModel(220.0f, l, r);
                ASSERT_TRUE(std::isfinite(y)) << model << " " << secondNote << " " << n;
                if (OscillatorModelContext::isStereo(model)) {
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << model << " " << secondNote << " " << n;
                }
            }
        }
    }
}

TEST(OscillatorModelsSanitized, HostileFrequenciesKeepEveryModelInItsTables)
{
    const float hostile[] = { 0.0f, -500.0f, 1e9f, -1e9f, std::numeric_limits<float>::infinity(), 23999.0f, 1e-30f };
    for (int model = 0; model < OscillatorModelContext::kModelCount; ++model) {
        for (float f : hostile) {
            OscillatorModelContext context;
            Felu::Test::modelStart(context, model, 48000.0f, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 220.0f);
            for (int n = 0; n < 512; ++n) {
                float l = 0.0f;
                float r = 0.0f;
                context.renderModel(f, l, r);
            }
            // Back to a plain note, every model recovers a finite output.
            float last = 0.0f;
            for (int n = 0; n < 4800; ++n) {
                float l = 0.0f;
                float r = 0.0f;
                last = context.renderModel(220.0f, l, r);
            }
            EXPECT_TRUE(std::isfinite(last)) << model << " " << f;
        }
    }
}
