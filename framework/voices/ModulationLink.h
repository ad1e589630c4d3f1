#pragma once
// Runtime modulation: pooled links from a source voice's output to a target
// voice's parameter, and how a target combines them. Audio thread (UI thread under suspension).

#include "framework/threading/LockFreePtrVectorPool.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vudarar {

class ModulationLinkModel;
class ModulationLinksModel;
class ModulationSource;
class ModulationTarget;
class ModulationLink;

using ModulationLinkPool = LockFreePtrVectorPool<ModulationLink, DummyMutex>;

class ModulationLink {
public:
    ModulationLink() = default;
    // Destroys the link: disconnects it and drops its model.
    ~ModulationLink();

    ModulationLink(const ModulationLink&) = delete;
    ModulationLink& operator=(const ModulationLink&) = delete;

    // Links `source` to `target` for model `index` of `links` and restamps the
    // model. Refused (false, link untouched) when the link is already connected,
    // an argument is missing, the index is outside the list, or the model's
    // parameter is outside the target's parameters.
    bool connect(ModulationSource* source, ModulationTarget* target, const ModulationLinksModel& links,
                 std::size_t index);
    bool connect(ModulationSource* source, ModulationTarget* target, const std::shared_ptr<ModulationLinkModel>& model);
    // Leaves both lists, resets the target parameter when no pass holds it,
    // and goes back to the source's pool all-zero.
    void disconnect();
    void destroy();

    bool isConnected() const { return source != nullptr || target != nullptr; }
    ModulationSource* getSource() const { return source; }
    ModulationTarget* getTarget() const { return target; }
    ModulationLinkModel* getModel() const { return model.get(); }
    ModulationLink* getNextInTarget() const { return nextInTarget; }
    ModulationLink* getNextInSource() const { return nextInSource; }

private:
    friend class ModulationSource;
    friend class ModulationTarget;

    void disconnectFrom(bool resetTargetValues);

    ModulationSource* source = nullptr;
    ModulationTarget* target = nullptr;
    std::shared_ptr<ModulationLinkModel> model;
    ModulationLink* nextInTarget = nullptr;
    ModulationLink* nextInSource = nullptr;
};

// The outgoing side of links: a base of every modulator voice.
class ModulationSource {
public:
    explicit ModulationSource(ModulationLinkPool* linkPool);
    // Disconnects every outgoing link.
    virtual ~ModulationSource();

    ModulationSource(const ModulationSource&) = delete;
    ModulationSource& operator=(const ModulationSource&) = delete;

    virtual bool isSourceAvailable() const { return true; }
    virtual float getOutputValue(int output) = 0;
    // The depth control of the source and how it is read (0: plain; other: centred on 0.5).
    virtual float getOutputAmount() { return 1.0f; }
    virtual int getOutputAmountMode() { return 0; }
    // Called after a link joins or leaves this source.
    virtual void onLinksChanged() {}

    // Audio side: an idle link from the pool, or null when the pool is empty (never grows).
    ModulationLink* acquireLink();
    // Takes a link and connects it to `target` for model `index` of `links`;
    // null (the link back in the pool) when either step is refused.
    ModulationLink* connectLink(ModulationTarget* target, const ModulationLinksModel& links, std::size_t index);
    void removeAllLinks();
    ModulationLink* findLinkByStamp(std::uint64_t stamp) const;

    ModulationLink* getFirstLink() const { return links; }
    std::size_t getNumLinks() const;
    bool isActive() const { return active.load(std::memory_order_relaxed); }
    void setActive(bool on) { active.store(on, std::memory_order_relaxed); }
    ModulationLinkPool* getLinkPool() const { return linkPool; }

private:
    friend class ModulationLink;

    void push(ModulationLink* link);
    void unlink(ModulationLink* link);

    ModulationLink* links = nullptr;
    std::atomic<bool> active { true };
    ModulationLinkPool* linkPool;
};

// The incoming side of links: a base of every module voice, with one value per parameter.
class ModulationTarget {
public:
    // Parameters a link can reach (the size of the per-pass mark set).
    static constexpr int kMaxModulatedParameters = 128;
    using ParameterSet = std::bitset<kMaxModulatedParameters>;

    explicit ModulationTarget(std::int64_t numParameters);
    // Disconnects every incoming link without touching the values.
    virtual ~ModulationTarget();

    ModulationTarget(const ModulationTarget&) = delete;
    ModulationTarget& operator=(const ModulationTarget&) = delete;

    // Puts a link whose target is this one at the head of the incoming list.
    virtual void relinkTarget(ModulationLink* link);
    virtual void removeAllLinks();
    // Once per control period: combines every enabled link of an active source
    // into its parameter; parameters that lost their links return to their own value.
    virtual void applyModulations();
    virtual void setModulationValue(int parameter, float value);
    virtual float getModulationValue(int parameter) const;
    // The parameter's own, unmodulated normalised value.
    virtual float getParameterValue(int parameter) = 0;
    virtual bool isParameterBipolar(int parameter) = 0;

    int getNumModulationValues() const { return static_cast<int>(modulationValues.size()); }
    // Parameters a link may target: below both the value count and kMaxModulatedParameters.
    int getNumLinkableParameters() const;
    bool isParameterModulated(int parameter) const;
    const ParameterSet& getModulatedSet() const { return modulatedSet; }
    ModulationLink* getFirstLink() const { return links; }
    std::size_t getNumLinks() const;

private:
    friend class ModulationLink;

    void push(ModulationLink* link);
    void unlink(ModulationLink* link);
    void restoreOwnValue(int parameter);

    std::vector<float> modulationValues;
    ModulationLink* links = nullptr;
    ParameterSet modulatedSet;
};

} // namespace Vudarar
