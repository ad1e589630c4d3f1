#pragma once
// The saved list of one modulator's links, with its JSON form. Edited on the UI thread,
// the list's length only while no block renders; runtime links on the audio thread share its models.

#include "framework/events/IAbstractDataSource.h"
#include "framework/voices/ModulationLinkModel.h"
#include "framework/state/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vudarar {

class ModulationLinksModel : public IAbstractDataSource, public Serializable {
public:
    using ModelPtr = std::shared_ptr<ModulationLinkModel>;

    ModulationLinksModel() = default;
    ~ModulationLinksModel() override = default;

    int getNumItems() override { return getNumLinks(); }
    int getNumLinks() const { return static_cast<int>(links.size()); }

    // Appends a link with the defaults and a fresh stamp; answers its index.
    int addLink();
    // Indexes outside the list are refused: getters answer the new-link
    // default, setters and removals do nothing.
    void removeLink(int index);
    void clearLinks();
    // Removes every link to `uid`; answers how many went.
    int removeLinksToTarget(const std::string& uid);
    bool hasLinkToTarget(const std::string& uid) const;

    // The shared model of link `index`, or null.
    ModelPtr getLinkModel(int index) const;
    // The same without copying the reference (the empty reference outside the list).
    const ModelPtr& modelAt(std::size_t index) const;

    std::string getLinkTarget(int index) const;
    void setLinkTarget(int index, const std::string& uid);
    std::int64_t getLinkTargetParameter(int index) const;
    void setLinkTargetParameter(int index, std::int64_t parameter);
    std::int64_t getLinkSource(int index) const;
    void setLinkSource(int index, std::int64_t output);
    float getLinkAmount(int index) const;
    void setLinkAmount(int index, float amount);
    float getLinkMin(int index) const;
    void setLinkMin(int index, float min);
    float getLinkMax(int index) const;
    void setLinkMax(int index, float max);
    std::uint32_t getLinkPolarity(int index) const;
    void setLinkPolarity(int index, std::uint32_t polarity);
    bool isLinkEnabled(int index) const;
    void enableLink(int index, bool enabled);
    bool getLinkXFlag(int index) const;
    void setLinkXFlag(int index, bool flag);
    bool getLinkApplyOnce(int index) const;
    void setLinkApplyOnce(int index, bool applyOnce);
    std::uint32_t getLinkShaper(int index) const;
    void setLinkShaper(int index, std::uint32_t shaper);
    float getLinkShaperAmount(int index) const;
    void setLinkShaperAmount(int index, float amount);
    std::uint64_t getLinkTargetInstance(int index) const;
    void setLinkTargetInstance(int index, std::uint64_t instance);
    std::uint64_t getLinkStamp(int index) const;

    // An array with one object per link.
    void getState(picojson::value& value) override;
    // False (list unchanged) unless `value` is an array. Elements that are not
    // objects, or whose "p" lies outside 0 … 127, are dropped.
    bool setState(const picojson::value& value) override;
    using Serializable::setState;

    // One link's JSON object, and the reverse (false when the link is dropped).
    static void writeLink(const ModulationLinkModel& model, picojson::value& value);
    static bool readLink(const picojson::value& value, ModulationLinkModel& model);

    // Removed models stay here until no runtime link holds them, so the audio
    // thread never drops the last reference. Every edit collects them too.
    void collectRetiredModels();
    std::size_t getNumRetiredModels() const { return retired.size(); }

private:
    ModulationLinkModel* find(int index) const;
    void retire(ModelPtr model);

    std::vector<ModelPtr> links;
    std::vector<ModelPtr> retired;
};

} // namespace Vudarar
