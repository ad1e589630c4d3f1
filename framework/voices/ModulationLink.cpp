/*
 * Keeps each connected link in two singly linked lists, one headed in its source and one in its
 * target, and folds the links into the target's values. connectLink takes a link from the source's
 * pool and a successful connect pushes it onto both lists; disconnectFrom unhooks it, settles the
 * target's value and releases it to that pool. applyModulations walks the target's list, gathers a
 * multiplier and an offset per parameter and writes the clamped results. modulatedSet remembers
 * which parameters the last pass wrote, so that a later pass or the last disconnect can put them
 * back.
 */
#include "framework/voices/ModulationLink.h"

#include "framework/voices/ModulationArithmetic.h"
#include "framework/voices/ModulationLinkModel.h"
#include "framework/voices/ModulationLinksModel.h"

#include <algorithm>

namespace Vudarar {
namespace {

float clampUnit(float value)
{
    if (value > 1.0f)
        return 1.0f;
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(value >= 0.0f))
        return 0.0f;
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// ModulationLink

ModulationLink::~ModulationLink() { destroy(); }

bool ModulationLink::connect(ModulationSource* newSource, ModulationTarget* newTarget,
                             const ModulationLinksModel& linksModel, std::size_t index)
{
    return connect(newSource, newTarget, linksModel.modelAt(index));
}

bool ModulationLink::connect(ModulationSource* newSource, ModulationTarget* newTarget,
                             const std::shared_ptr<ModulationLinkModel>& newModel)
{
    // Pushing a link that is already in a list would overwrite its next pointer and cut off the
    // links behind it.
    if (isConnected() || newSource == nullptr || newTarget == nullptr || newModel == nullptr)
        return false;
    const std::int64_t parameter = newModel->getTargetParameter();
    if (parameter < 0 || parameter >= newTarget->getNumLinkableParameters())
        return false;

    source = newSource;
    target = newTarget;
    model = newModel;
    // All checks are done before this point, so a refused connect changes neither the stamp nor
    // the lists. The source is notified last, when both lists already hold the link.
    model->restamp();
    source->push(this);
    target->push(this);
    source->onLinksChanged();
    return true;
}

void ModulationLink::disconnect() { disconnectFrom(true); }

// The target's destructor passes false: by then the derived part that implements getParameterValue
// is gone, so the own value can't be read.
void ModulationLink::disconnectFrom(bool resetTargetValues)
{
    ModulationSource* oldSource = source;
    if (oldSource != nullptr)
        oldSource->unlink(this);
    if (target != nullptr) {
        target->unlink(this);
        if (resetTargetValues && model != nullptr) {
            // A parameter in modulatedSet is left alone here, because another link may still drive
            // it; the next pass restores it if none does.
            const std::int64_t parameter = model->getTargetParameter();
            if (parameter >= 0 && parameter < ModulationTarget::kMaxModulatedParameters
                && !target->modulatedSet.test(static_cast<std::size_t>(parameter)))
                target->setModulationValue(static_cast<int>(parameter),
                                           target->getParameterValue(static_cast<int>(parameter)));
        }
        if (target->links == nullptr) {
            // The last link is gone: no later pass would restore what it held.
            if (resetTargetValues) {
                for (int i = 0; i < ModulationTarget::kMaxModulatedParameters; ++i) {
                    if (target->modulatedSet.test(static_cast<std::size_t>(i)))
                        target->restoreOwnValue(i);
                }
            }
            // Cleared so that a link connected later doesn't make its first pass restore
            // parameters from before.
            target->modulatedSet.reset();
        }
    }
    source = nullptr;
    target = nullptr;
    model.reset();
    nextInSource = nullptr;
    nextInTarget = nullptr;
    if (oldSource != nullptr) {
        // The release comes after every field is cleared, since the pool may hand the link out
        // again. From here on only oldSource is used.
        if (oldSource->linkPool != nullptr)
            oldSource->linkPool->release(this);
        oldSource->onLinksChanged();
    }
}

void ModulationLink::destroy()
{
    disconnect();
    model.reset();
}

// ---------------------------------------------------------------------------
// ModulationSource

ModulationSource::ModulationSource(ModulationLinkPool* linkPool) : linkPool(linkPool) {}

// The links go back to the pool here, so the pool must outlive the source. onLinksChanged resolves
// to this class's empty version during destruction.
ModulationSource::~ModulationSource() { removeAllLinks(); }

ModulationLink* ModulationSource::acquireLink()
{
    return linkPool == nullptr ? nullptr : linkPool->tryAcquire();
}

ModulationLink* ModulationSource::connectLink(ModulationTarget* target, const ModulationLinksModel& linksModel,
                                              std::size_t index)
{
    ModulationLink* link = acquireLink();
    if (link == nullptr)
        return nullptr;
    if (!link->connect(this, target, linksModel, index)) {
        // acquireLink returned a link, so linkPool is not null here.
        linkPool->release(link);
        return nullptr;
    }
    return link;
}

void ModulationSource::removeAllLinks()
{
    // Each disconnect unhooks the current head, which is what ends the loop.
    while (links != nullptr)
        links->disconnect();
}

ModulationLink* ModulationSource::findLinkByStamp(std::uint64_t stamp) const
{
    for (ModulationLink* link = links; link != nullptr; link = link->nextInSource) {
        if (link->model != nullptr && link->model->getStamp() == stamp)
            return link;
    }
    return nullptr;
}

std::size_t ModulationSource::getNumLinks() const
{
    std::size_t count = 0;
    for (const ModulationLink* link = links; link != nullptr; link = link->nextInSource)
        ++count;
    return count;
}

void ModulationSource::push(ModulationLink* link)
{
    link->nextInSource = links;
    links = link;
}

void ModulationSource::unlink(ModulationLink* link)
{
    // slot points at the pointer that leads to the current link, so removing the head needs no
    // special case. A link that isn't in the list changes nothing.
    ModulationLink** slot = &links;
    while (*slot != nullptr) {
        if (*slot == link) {
            *slot = link->nextInSource;
            link->nextInSource = nullptr;
            return;
        }
        slot = &(*slot)->nextInSource;
    }
}

// ---------------------------------------------------------------------------
// ModulationTarget

ModulationTarget::ModulationTarget(std::int64_t numParameters)
    : modulationValues(static_cast<std::size_t>(std::max<std::int64_t>(numParameters, 0)), 0.0f)
{
}

ModulationTarget::~ModulationTarget()
{
    while (links != nullptr)
        links->disconnectFrom(false);
}

int ModulationTarget::getNumLinkableParameters() const
{
    return std::min(getNumModulationValues(), kMaxModulatedParameters);
}

bool ModulationTarget::isParameterModulated(int parameter) const
{
    return parameter >= 0 && parameter < kMaxModulatedParameters && modulatedSet.test(static_cast<std::size_t>(parameter));
}

std::size_t ModulationTarget::getNumLinks() const
{
    std::size_t count = 0;
    for (const ModulationLink* link = links; link != nullptr; link = link->nextInTarget)
        ++count;
    return count;
}

// Moves the link to the head of the walk order; a link of another target is ignored, as it isn't
// in this list.
void ModulationTarget::relinkTarget(ModulationLink* link)
{
    if (link == nullptr || link->target != this)
        return;
    unlink(link);
    push(link);
}

void ModulationTarget::removeAllLinks()
{
    while (links != nullptr)
        links->disconnect();
}

void ModulationTarget::setModulationValue(int parameter, float value)
{
    if (parameter >= 0 && parameter < getNumModulationValues())
        modulationValues[static_cast<std::size_t>(parameter)] = value;
}

float ModulationTarget::getModulationValue(int parameter) const
{
    if (parameter >= 0 && parameter < getNumModulationValues())
        return modulationValues[static_cast<std::size_t>(parameter)];
    return 0.0f;
}

void ModulationTarget::push(ModulationLink* link)
{
    link->nextInTarget = links;
    links = link;
}

void ModulationTarget::unlink(ModulationLink* link)
{
    ModulationLink** slot = &links;
    while (*slot != nullptr) {
        if (*slot == link) {
            *slot = link->nextInTarget;
            link->nextInTarget = nullptr;
            return;
        }
        slot = &(*slot)->nextInTarget;
    }
}

void ModulationTarget::restoreOwnValue(int parameter)
{
    setModulationValue(parameter, clampUnit(getParameterValue(parameter)));
}

// Gathers all contributions first and writes afterwards, so several links on one parameter share a
// single product and sum and the clamp applies once, to the total.
void ModulationTarget::applyModulations()
{
    // Nothing is left to restore here, as disconnecting the last link has already done it.
    if (links == nullptr)
        return;

    const int linkable = getNumLinkableParameters();
    ParameterSet seen;
    // Only entries of parameters in `seen` are read, so none needs clearing.
    float mul[kMaxModulatedParameters];
    float add[kMaxModulatedParameters];
    std::uint8_t touched[kMaxModulatedParameters];
    int numTouched = 0;

    for (ModulationLink* link = links; link != nullptr; link = link->nextInTarget) {
        ModulationLinkModel* linkModel = link->model.get();
        ModulationSource* linkSource = link->source;
        // A skipped link doesn't mark its parameter, so disabling the only link of a parameter
        // makes this pass restore it.
        if (linkModel == nullptr || linkSource == nullptr || !linkModel->isEnabled() || !linkSource->isActive())
            continue;
        const std::int64_t parameter = linkModel->getTargetParameter();
        // Checked again although connect did so, because the model's parameter can be changed
        // while the link is connected.
        if (parameter < 0 || parameter >= linkable)
            continue;
        const auto p = static_cast<std::size_t>(parameter);
        const bool first = !seen.test(p);
        if (first) {
            mul[p] = 1.0f;
            add[p] = 0.0f;
        }

        const float x = linkSource->getOutputValue(static_cast<int>(linkModel->getSourceOutput()));
        accumulateModulation(ModulationLinkSettings::of(*linkModel), x, linkSource->getOutputAmount(),
                             linkSource->getOutputAmountMode(), mul[p], add[p]);
        // The link has contributed to this pass and sits out the following ones until it is
        // enabled again.
        if (linkModel->isApplyOnce())
            linkModel->setEnabled(false);
        if (first) {
            seen.set(p);
            touched[numTouched++] = static_cast<std::uint8_t>(p);
        }
    }

    // After the swap modulatedSet holds this pass's parameters and seen the previous pass's.
    std::swap(seen, modulatedSet);
    const ParameterSet& previous = seen;
    for (int i = 0; i < numTouched; ++i) {
        const int p = touched[i];
        // An own value of 0.8 with mul 1 and add 0.5 gives 1.3, stored as 1.
        setModulationValue(p, clampUnit(getParameterValue(p) * mul[p] + add[p]));
    }
    if (previous == modulatedSet)
        return;
    // Parameters written by the previous pass but not by this one: {2, 5} followed by {5} restores
    // 2.
    const ParameterSet ended = previous & ~modulatedSet;
    for (int i = 0; i < kMaxModulatedParameters; ++i) {
        if (ended.test(static_cast<std::size_t>(i)))
            restoreOwnValue(i);
    }
}

} // namespace Vudarar
