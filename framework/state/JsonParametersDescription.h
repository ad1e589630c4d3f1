#pragma once
// Parameter list held as a JSON array of parameter objects, with the extra value
// kept beside it. Loaded, queried and edited (setParameterAutomatable) on the UI thread.

#include "framework/state/ParametersDescription.h"
#include "framework/state/Serializable.h"

#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vudarar {

class JsonParametersDescription : public ParametersDescription, public Serializable {
public:
    static constexpr const char* kParametersKey = "p";
    static constexpr const char* kExtraKey = "c";
    static constexpr const char* kNameKey = "n";
    static constexpr const char* kIdKey = "id";
    static constexpr const char* kAutomatableKey = "cba";
    static constexpr const char* kFlagsKey = "fl";
    // Display flags 0..3 live in bits 1..4 of "fl".
    static constexpr int kNumFlags = 4;
    static constexpr int kFirstFlagBit = 1;

    JsonParametersDescription();
    ~JsonParametersDescription() override = default;

    // Number of elements of the description.
    int getNumParameters() const override;
    std::string getParameterName(int index) const override;
    // "cba" of the parameter; true when absent or not a boolean.
    bool isParameterAutomatable(int index) const override;
    bool getParameterFlag(int index, int flag) const override;

    std::string getParameterId(int index) const;
    // Writes "cba" into the parameter object; nothing for an index outside the list.
    virtual void setParameterAutomatable(int index, bool automatable);

    const picojson::value& getDescription() const { return description; }
    // "c" of the object form; null for the array form.
    const picojson::value& getExtra() const { return extra; }

    // The description is read-only state: nothing is written.
    void getState(picojson::value& value) override;
    // An array becomes the description; an object with "p" gives the description
    // and the extra value; anything else changes nothing and answers false.
    bool setState(const picojson::value& value) override;
    using Serializable::setState;

protected:
    // The parameter object at `index`, or null (outside, or not an object).
    const picojson::object* parameterObject(int index) const;
    // The member `key` of parameter `index` when it holds T, else null.
    template <typename T>
    const T* parameterMember(int index, const char* key) const
    {
        const picojson::object* object = parameterObject(index);
        if (object == nullptr)
            return nullptr;
        const auto found = object->find(key);
        if (found == object->end() || !found->second.is<T>())
            return nullptr;
        return &found->second.get<T>();
    }
    // Empty array and null extra value.
    void clearDescription();

    picojson::value description;
    picojson::value extra;
};

} // namespace Vudarar
