/*
 * Keeps a widget registered with the meter updater for its whole life and hands it one channel's
 * level per tick. The provider's user count follows the pointer held here: taking a non-null
 * provider adds one user, letting it go removes one.
 */
#include "ui/widgets/instrument/ChannelVuMeterBase.h"

#include <utility>

namespace Vudarar {

ChannelVuMeterBase::ChannelVuMeterBase(std::int32_t channelIndex) : channel(channelIndex)
{
    VuMetersUpdater::getInstance()->addClient(this);
}

ChannelVuMeterBase::~ChannelVuMeterBase()
{
    releaseProvider();
    if (VuMetersUpdater* updater = VuMetersUpdater::getInstance(true))
        updater->removeClient(this);
}

void ChannelVuMeterBase::update()
{
    if (provider == nullptr) {
        showLevel(0.0f);
        lastLevel = 0.0f;
    } else {
        lastLevel = 0.0f;
        float level = 0.0f;
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (channel >= 0)
            level = provider->getLevel(static_cast<std::uint32_t>(channel), lastLevel);
        showLevel(level);
        provider->markRead(channel);
    }
    levelShown();
}

void ChannelVuMeterBase::setProvider(std::shared_ptr<VuMeterProvider> next)
{
    releaseProvider();
    setMeterValue(0.0f);
    provider = std::move(next);
    if (provider != nullptr)
        provider->addUser();
}

void ChannelVuMeterBase::releaseProvider()
{
    if (provider != nullptr)
        provider->removeUser();
    provider.reset();
}

} // namespace Vudarar
