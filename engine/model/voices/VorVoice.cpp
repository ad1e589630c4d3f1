/*
 * Runs one voice of a module together with the optional voice of its custom feedback module.
 * Parameter values live in the voice's modulation slots: start() fills them from the module, and
 * later changes pass through setParameterValue(), which forwards them to setParameter(). The
 * feedback voice is started with this voice as its listener, so voices can form a chain that
 * update() and findVoiceOf() walk recursively.
 */
#include "engine/model/VorPlugin.h"

#include "framework/voices/TuningScale.h"

#include <algorithm>

VorPlugin::VorVoice::VorVoice(Vudarar::VoiceOwner* owner)
    : Vudarar::IVoiceWithFadeout(owner)
    , Vudarar::ModulationTarget(static_cast<std::int64_t>(static_cast<VorPlugin*>(owner)->getParameterCount()))
    , module(static_cast<VorPlugin*>(owner))
{
}

VorPlugin::VorVoice::~VorVoice()
{
    // Only the back pointer is cut here, so that the feedback voice does not keep a listener that
    // no longer exists; handing it back to its manager is the job of detachListener().
    if (feedbackVoice != nullptr)
        feedbackVoice->setListener(nullptr);
}

void VorPlugin::VorVoice::update()
{
    applyModulations();
    if (feedbackVoice != nullptr)
        feedbackVoice->update();
}

void VorPlugin::VorVoice::start()
{
    // The smaller count keeps the index valid for both the voice's slots and the module's
    // parameters. The values are stored before the base start and the feedback voice's start, so
    // both run with the slots already filled.
    const int count = std::min(getNumModulationValues(), static_cast<int>(module->getParameterCount()));
    for (int i = 0; i < count; ++i)
        storeValue(i, module->getParameter(i));
    Vudarar::IVoiceWithFadeout::start();
    relinkFeedbackVoice();

    Vudarar::VoiceManagerLease lease(module);
    // Recorded before the newest-voice test below, which is made once under the lease and then
    // holds for the whole loop.
    module->noteVoiceStarted(this);
    const bool newest = module->isNewestVoice(this, lease.get());
    for (int i = 0; i < count; ++i) {
        // A parameter that reads as kUnsetVoiceValue leaves its slot marked unset and never
        // reaches setParameter().
        storeValue(i, kUnsetVoiceValue);
        const float value = module->getParameter(i);
        if (value == kUnsetVoiceValue)
            continue;
        storeValue(i, value);
        setParameter(i, value);
        if (newest)
            module->setModulatedValue(i, value);
    }
    refreshDerivedValues();
}

void VorPlugin::VorVoice::detachListener()
{
    removeAllLinks();
    Vudarar::IVoiceWithFadeout::detachListener();
    releaseFeedbackVoice();
    module->noteVoiceReleased(this);
}

void VorPlugin::VorVoice::onChildVoiceDeleted(Vudarar::IVoice* child)
{
    if (child == feedbackVoice)
        feedbackVoice = nullptr;
}

void VorPlugin::VorVoice::onChildVoiceStopped(Vudarar::IVoice* child)
{
    if (child == feedbackVoice)
        feedbackVoice = nullptr;
}

float VorPlugin::VorVoice::getParameterValue(int parameter) { return module->getParameter(parameter); }

bool VorPlugin::VorVoice::isParameterBipolar(int parameter) { return module->isParameterBipolar(parameter); }

float VorPlugin::VorVoice::getParameter(int index) { return module->getParameter(index); }

void VorPlugin::VorVoice::setModulationValue(int parameter, float value) { setParameterValue(parameter, value); }

void VorPlugin::VorVoice::setParameterValue(int index, float value)
{
    // An unchanged value costs neither a setParameter() call nor a lease.
    if (getModulationValue(index) == value)
        return;
    storeValue(index, value);
    setParameter(index, value);
    Vudarar::VoiceManagerLease lease(module);
    if (module->isNewestVoice(this, lease.get()))
        module->setModulatedValue(index, value);
}

void VorPlugin::VorVoice::setSampleRate(float)
{
    clear();
    const int count = std::max(getNumModulationValues(), static_cast<int>(module->getParameterCount()));
    for (int i = 0; i < count; ++i)
        setParameter(i, getModulationValue(i));
    refreshDerivedValues();
}

void VorPlugin::VorVoice::applyGlobalModulations()
{
    // A voice with a listener, such as a feedback voice, is left out here; it gets its modulations
    // through its parent's update().
    if (getListener() == nullptr)
        applyModulations();
}

void VorPlugin::VorVoice::setBypassed(bool bypassed)
{
    // Acts only when this voice becomes bypassed while the feedback module is not: the feedback
    // voice is switched on and off again, so it ends up not bypassed.
    if (!bypassed || feedbackVoice == nullptr || feedbackVoice->getModule()->isBypassed())
        return;
    feedbackVoice->setBypassed(true);
    feedbackVoice->setBypassed(false);
}

VorPlugin::VorVoice* VorPlugin::VorVoice::findVoiceOf(std::uint64_t instanceNumber)
{
    if (module->getInstanceNumber() == instanceNumber)
        return this;
    return feedbackVoice != nullptr ? feedbackVoice->findVoiceOf(instanceNumber) : nullptr;
}

const Vudarar::TuningScale& VorPlugin::VorVoice::getTuningScale() const
{
    IVorInstrument* instrument = module->getOwnerInstrument();
    const Vudarar::TuningScale* scale = instrument != nullptr ? instrument->getTuningScale() : nullptr;
    return scale != nullptr ? *scale : Vudarar::TuningScale::getDefault();
}

void VorPlugin::VorVoice::relinkFeedbackVoice()
{
    // The old voice goes first, so at most one feedback voice is held, and none remains if the
    // module no longer names a feedback module.
    releaseFeedbackVoice();
    VorPlugin* feedbackModule = module->getCustomFeedbackPlugin();
    if (feedbackModule == nullptr)
        return;
    Vudarar::IVoice* started = feedbackModule->startVoice(getNote(), getVelocity(), getChannel(), this);
    feedbackVoice = static_cast<VorVoice*>(started);
}

void VorPlugin::VorVoice::releaseFeedbackVoice()
{
    VorVoice* released = feedbackVoice;
    if (released == nullptr)
        return;
    // The pointer and the listener are both cleared before the release, so a callback during it
    // finds no link back to this voice.
    feedbackVoice = nullptr;
    released->setListener(nullptr);
    released->releaseToManager();
}
