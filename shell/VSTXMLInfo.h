#pragma once
// A hosted effect's parameter layout document (".vstxml"): names, short names,
// units, defaults, value lists with ranges, grouped and templated parameter
// sets. Read once on the message thread; read-only afterwards.

#include <juce_core/juce_core.h>

#include <memory>

namespace juce {

class VSTXMLInfo {
public:
    static constexpr const char* kLayoutElement = "VSTParametersStructure";
    static constexpr const char* kSwitchType = "switch";

    struct Group;

    // An item of a parameter tree: a param or a group.
    struct Base {
        Base() noexcept = default;
        virtual ~Base() = default;
        Group* parent = nullptr;
    };

    struct Param final : Base {
        int paramID = 0; // params in the tree and in groups
        String expr; // the id expression of a template's param
        String name, label;
        StringArray shortNames;
        String type;
        int numberOfStates = 0;
        float defaultValue = 0.0f;
    };

    struct Group final : Base {
        String name;
        OwnedArray<Base> paramTree;
    };

    // A value range, each end inclusive or not.
    struct Range {
        float low = 0.0f, high = 0.0f;
        bool inclusiveLow = false, inclusiveHigh = false;

        bool contains(float value) const noexcept;
        // "[0, 0.5[": "[" first makes low inclusive, "]" last makes high inclusive.
        static Range parse(const String& text);
    };

    struct Entry {
        String name;
        Range range;
    };

    struct ValueType {
        String name, label;
        OwnedArray<Entry> entries;
    };

    struct Template {
        String name;
        OwnedArray<Param> params;
    };

    // A layout when `xml` is the layout element (letter case ignored) or has one as a child; else null.
    static std::unique_ptr<VSTXMLInfo> createFor(const XmlElement& xml);

    // Depth first, in document order, through `group`'s tree (the top level when null).
    const Param* getParamForID(int paramID, const Group* group = nullptr) const;
    const ValueType* getValueType(const String& name) const;

    // The sum an id expression gives once the "name=value" variables are put in for whole words.
    static int evaluate(String expression, const StringArray& variables);

    OwnedArray<Base> paramTree;
    OwnedArray<ValueType> valueTypes;
    OwnedArray<Template> templates;
    ValueType switchValueType;

private:
    explicit VSTXMLInfo(const XmlElement& layout);

    void parseParam(const XmlElement& element, Group* group, Template* temp);
    void parseValueType(const XmlElement& element);
    void parseTemplate(const XmlElement& element);
    void parseGroup(const XmlElement& element, Group* parent);
    const Param* findParam(int paramID, const OwnedArray<Base>& tree) const;
};

} // namespace juce
