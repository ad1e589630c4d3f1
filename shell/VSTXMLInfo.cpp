#include "shell/VSTXMLInfo.h"

namespace juce {

namespace {

constexpr const char* kParamElement = "Param";
constexpr const char* kValueTypeElement = "ValueType";
constexpr const char* kEntryElement = "Entry";
constexpr const char* kTemplateElement = "Template";
constexpr const char* kGroupElement = "Group";
constexpr const char* kExpressionCharacters = "01234567890-+";

bool isNamed(const XmlElement& element, const char* name)
{
    return element.getTagName().equalsIgnoreCase(name);
}

StringArray splitTrimmed(const String& text, const char* separator)
{
    StringArray items;
    items.addTokens(text, separator, "");
    items.trim();
    items.removeEmptyStrings();
    return items;
}

bool isWordCharacter(juce_wchar c)
{
    return CharacterFunctions::isLetterOrDigit(c);
}

} // namespace

bool VSTXMLInfo::Range::contains(float value) const noexcept
{
    const bool aboveLow = inclusiveLow ? value >= low : value > low;
    const bool belowHigh = inclusiveHigh ? value <= high : value < high;
    return aboveLow && belowHigh;
}

VSTXMLInfo::Range VSTXMLInfo::Range::parse(const String& text)
{
    Range range;
    const auto trimmed = text.trim();
    range.inclusiveLow = trimmed.startsWithChar('[');
    range.inclusiveHigh = trimmed.endsWithChar(']');

    const auto numbers = trimmed.removeCharacters("[]");
    range.low = numbers.upToFirstOccurrenceOf(",", false, false).getFloatValue();
    range.high = numbers.fromLastOccurrenceOf(",", false, false).getFloatValue();
    return range;
}

std::unique_ptr<VSTXMLInfo> VSTXMLInfo::createFor(const XmlElement& xml)
{
    if (isNamed(xml, kLayoutElement))
        return std::unique_ptr<VSTXMLInfo>(new VSTXMLInfo(xml));

    for (const auto* child : xml.getChildIterator())
        if (isNamed(*child, kLayoutElement))
            return std::unique_ptr<VSTXMLInfo>(new VSTXMLInfo(*child));

    return nullptr;
}

VSTXMLInfo::VSTXMLInfo(const XmlElement& layout)
{
    auto* off = switchValueType.entries.add(new Entry());
    off->name = TRANS("Off");
    off->range = Range::parse("[0, 0.5[");
    auto* on = switchValueType.entries.add(new Entry());
    on->name = TRANS("On");
    on->range = Range::parse("[0.5, 1]");

    for (const auto* child : layout.getChildIterator()) {
        if (isNamed(*child, kParamElement))
            parseParam(*child, nullptr, nullptr);
        else if (isNamed(*child, kValueTypeElement))
            parseValueType(*child);
        else if (isNamed(*child, kTemplateElement))
            parseTemplate(*child);
        else if (isNamed(*child, kGroupElement))
            parseGroup(*child, nullptr);
    }
}

void VSTXMLInfo::parseParam(const XmlElement& element, Group* group, Template* temp)
{
    auto param = std::make_unique<Param>();

    if (temp != nullptr)
        param->expr = element.getStringAttribute("id");
    else
        param->paramID = element.getIntAttribute("id");

    param->name = element.getStringAttribute("name");
    param->label = element.getStringAttribute("label");
    param->type = element.getStringAttribute("type");
    param->numberOfStates = element.getIntAttribute("numberOfStates");
    param->defaultValue = (float) element.getDoubleAttribute("defaultValue");
    param->shortNames = splitTrimmed(element.getStringAttribute("shortName"), ",");

    if (group != nullptr) {
        param->parent = group;
        group->paramTree.add(param.release());
    } else if (temp != nullptr) {
        temp->params.add(param.release());
    } else {
        paramTree.add(param.release());
    }
}

void VSTXMLInfo::parseValueType(const XmlElement& element)
{
    auto* valueType = valueTypes.add(new ValueType());
    valueType->name = element.getStringAttribute("name");
    valueType->label = element.getStringAttribute("label");

    const auto numChildren = element.getNumChildElements();
    int k = 0;

    for (const auto* child : element.getChildIterator()) {
        if (! isNamed(*child, kEntryElement))
            continue;

        ++k;
        auto* entry = valueType->entries.add(new Entry());
        entry->name = child->getStringAttribute("name");

        if (child->hasAttribute("value")) {
            entry->range = Range::parse(child->getStringAttribute("value"));
        } else {
            entry->range.low = (float) (k - 1) / (float) numChildren;
            entry->range.high = (float) k / (float) numChildren;
            entry->range.inclusiveLow = true;
            entry->range.inclusiveHigh = (k == numChildren);
        }
    }
}

void VSTXMLInfo::parseTemplate(const XmlElement& element)
{
    auto* temp = templates.add(new Template());
    temp->name = element.getStringAttribute("name");

    for (const auto* child : element.getChildIterator())
        parseParam(*child, nullptr, temp);
}

void VSTXMLInfo::parseGroup(const XmlElement& element, Group* parent)
{
    auto* group = new Group();
    group->name = element.getStringAttribute("name");

    if (parent != nullptr) {
        group->parent = parent;
        parent->paramTree.add(group);
    } else {
        paramTree.add(group);
    }

    if (element.hasAttribute("template")) {
        const auto variables = splitTrimmed(element.getStringAttribute("values"), ";");
        const auto templateName = element.getStringAttribute("template");

        for (const auto* temp : templates) {
            if (temp->name != templateName)
                continue;

            for (const auto* source : temp->params) {
                auto* param = new Param();
                param->parent = group;
                param->paramID = evaluate(source->expr, variables);
                param->defaultValue = source->defaultValue;
                param->label = source->label;
                param->name = source->name;
                param->numberOfStates = source->numberOfStates;
                param->shortNames = source->shortNames;
                param->type = source->type;
                group->paramTree.add(param);
            }
        }

        return;
    }

    for (const auto* child : element.getChildIterator()) {
        if (isNamed(*child, kParamElement))
            parseParam(*child, group, nullptr);
        else if (isNamed(*child, kGroupElement))
            parseGroup(*child, group);
    }
}

const VSTXMLInfo::Param* VSTXMLInfo::getParamForID(int paramID, const Group* group) const
{
    return findParam(paramID, group != nullptr ? group->paramTree : paramTree);
}

const VSTXMLInfo::Param* VSTXMLInfo::findParam(int paramID, const OwnedArray<Base>& tree) const
{
    for (const auto* item : tree) {
        if (const auto* param = dynamic_cast<const Param*>(item)) {
            if (param->paramID == paramID)
                return param;
        } else if (const auto* group = dynamic_cast<const Group*>(item)) {
            if (const auto* found = findParam(paramID, group->paramTree))
                return found;
        }
    }

    return nullptr;
}

const VSTXMLInfo::ValueType* VSTXMLInfo::getValueType(const String& name) const
{
    for (const auto* valueType : valueTypes)
        if (valueType->name == name)
            return valueType;

    return nullptr;
}

int VSTXMLInfo::evaluate(String expression, const StringArray& variables)
{
    for (const auto& variable : variables) {
        if (! variable.containsChar('='))
            continue;

        const auto name = variable.upToFirstOccurrenceOf("=", false, false);
        const auto value = String(variable.fromFirstOccurrenceOf("=", false, false).getIntValue());
        if (name.isEmpty())
            continue;

        for (int start = 0;;) {
            const auto at = expression.indexOf(start, name);
            if (at < 0)
                break;

            const auto end = at + name.length();
            const bool wholeWord = (at == 0 || ! isWordCharacter(expression[at - 1]))
                                   && (end >= expression.length() || ! isWordCharacter(expression[end]));

            if (wholeWord) {
                expression = expression.replaceSection(at, name.length(), value);
                start = at + value.length();
            } else {
                start = at + 1;
            }
        }
    }

    const auto spaced = expression.retainCharacters(kExpressionCharacters).replace("+", " + ").replace("-", " - ");
    StringArray tokens;
    tokens.addTokens(spaced, " ", "");

    int sum = 0;
    bool plus = true;
    for (const auto& token : tokens) {
        if (token == "+")
            plus = true;
        else if (token == "-")
            plus = false;
        else
            sum += plus ? token.getIntValue() : -token.getIntValue();
    }

    return sum;
}

} // namespace juce
