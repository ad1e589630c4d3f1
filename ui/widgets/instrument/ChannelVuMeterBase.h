#pragma once
// One channel of one level provider, read on every tick of the process-wide
// meter updater and shown by the widget deriving from it. Created, updated and
// destroyed on the UI thread; the provider is measured on the audio thread.

#include "framework/events/VuMeter.h"
#include "framework/events/VuMetersUpdater.h"

#include <cstdint>
#include <memory>

namespace Vudarar {

class ChannelVuMeterBase : public VuMetersUpdater::Client {
public:
    // Joins the updater's client list (creating the updater on first use).
    explicit ChannelVuMeterBase(std::int32_t channel = 0);
    // Lets go of the provider and leaves the client list.
    ~ChannelVuMeterBase() override;
    ChannelVuMeterBase(const ChannelVuMeterBase&) = delete;
    ChannelVuMeterBase& operator=(const ChannelVuMeterBase&) = delete;

    // Shows the channel's level (0 without a provider or outside its channels) and
    // marks the channel read, so that its next measurement starts anew.
    void update() override;

    // Releases the current provider, shows 0 and takes `next` (which may be null) as
    // a new user. Shared: a provider whose module is gone stays valid while held.
    void setProvider(std::shared_ptr<VuMeterProvider> next);
    VuMeterProvider* getProvider() const { return provider.get(); }

    virtual float getMeterValue() = 0;
    virtual void setMeterValue(float value) = 0;
    virtual void showLevel(float level) = 0;
    // After each update; a meter asks for its redraw.
    virtual void levelShown() {}

    // The linear level of the last update.
    float lastLevel = 0.0f;
    // The skin's "scaling": kept, not applied to the level.
    float scaling = 1.0f;
    // A channel below 0 or at or past the provider's count reads 0.
    std::int32_t channel;

private:
    void releaseProvider();

    std::shared_ptr<VuMeterProvider> provider;
};

} // namespace Vudarar
