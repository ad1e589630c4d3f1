#pragma once
// Fixture of the script-host tests: hand-ticked time, a recording alert sink and
// an owner that publishes itself to its scripts as the global "owner".

#include "engine/host/DukglueContextOwner.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace Felu::Test {

class PublishedOwner : public DukglueContextOwner {
public:
    void registerGlobals() override
    {
        DukglueContextOwner::registerGlobals();
        if (duk_context* ctx = getContext())
            Vudarar::Script::setGlobal(ctx, "owner", static_cast<DukglueContextOwner*>(this));
    }
};

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<PublishedOwner>();
        owner->registerGlobals();
        ASSERT_NE(owner->getContext(), nullptr);
    }

    void TearDown() override { owner.reset(); }

    // One check of the owner's timer service, one period later.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            time.advanceAndTick(std::chrono::milliseconds(DukglueContextOwner::kTimerPeriodMs));
    }

    std::string eval(const std::string& code) { return owner->evalScript(code); }

    ScopedManualTime time;
    ScopedAlertSink alerts;
    std::unique_ptr<PublishedOwner> owner;
};

} // namespace Felu::Test
