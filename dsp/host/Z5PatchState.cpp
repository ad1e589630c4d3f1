// The patch's state as XML text: writing and reading the whole patch, single parts and
// their parameters and assignments. Runs on the patch's editing thread.

#include "dsp/host/Z5Patch.h"

#include "dsp/host/XmlNode.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5ModuleFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace Ysk::Z5M {

namespace Z5PatchStateHelpers {

constexpr const char* kPatchElement = "Z5Patch";
constexpr const char* kPartElement = "Z5Part";
constexpr const char* kAssignElement = "Z5Assign";
constexpr const char* kSystemElement = "Z5System";
// A parameters-only load keeps these (Mute, Solo, Level, Pan, OutputBus, MidiChannel, MidiBus,
// AutomationChannel), sets them again in this order, and resets the others below the limit.
constexpr int kKeptParameters[] = {Z5Patch::kMute,       Z5Patch::kSolo,
                                   Z5Patch::kLevel,      Z5Patch::kPan,
                                   Z5Patch::kOutputBus,  Z5Patch::kMidiChannelParameter,
                                   Z5Patch::kMidiBusParameter, Z5Patch::kAutomationChannel};
constexpr int kResetParametersBelow = Z5Patch::kAuxEffectPatch;
constexpr const char* kVersionText = "1.0";
constexpr const char* kEncoding = "UTF-8";
constexpr const char* kOnText = "On";
constexpr int kDetailLogLevel = 4;
constexpr int kNumberCapacity = 64;
constexpr int kKeptCharacters = 3;
constexpr int kDefaultDebugMask = 65535;
constexpr float kOnThreshold = 0.5f;
// Passes over the rows whose type changed while a part was read: a row parsed again may switch
// another one's type in turn; the count only bounds a module whose rows switch each other back and forth.
constexpr int kRereadPasses = 4;

const char* const kModeNames[] = {nullptr, "Switch", "Relative", "Proportional", "Current", "Trigger",
                                  "Toggle", "Held", "Velocity", "Glide", "DrumPad"};
const char* const kSourcePrefixes[SourceKind::kCount] = {"CC", "Edit", "Keyswitch", "DrumPad", "AutoLane"};

struct NamedSourceElement {
    const char* prefix;
    int kind;
    int first; // the number naming source 0
};
const NamedSourceElement kNameElements[] = {
    {"CCName", SourceKind::kController, 0},
    {"KnobName", SourceKind::kSmartKnob, 1},
    {"KeyName", SourceKind::kKeyswitch, 1},
};

// Reads the decimal number after prefixLength characters; false without digits.
bool readNumberAfter(const char* text, std::size_t prefixLength, int* number)
{
    if (text == nullptr || std::strlen(text) <= prefixLength)
        return false;
    const char* digits = text + prefixLength;
    if (*digits < '0' || *digits > '9')
        return false;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    if (value > 100000)
        return false;
    *number = static_cast<int>(value);
    return true;
}

XmlNode* addAttribute(XmlNode* element, const char* name, const char* value)
{
    return element->addChild(XmlNode::kAttribute | XmlNode::kAppendToChildren, name, value);
}

XmlNode* addElement(XmlNode* element, const char* name, const char* value)
{
    return element->addChild(XmlNode::kAppendToChildren, name, value);
}

// A typed row's value from its text, as the writer stores it for this type: a list entry's name,
// a step number, or a plain number.
float parseTypedValue(const vqParameterInfo& info, XmlNode* node, const char* text)
{
    const vqParameterType* type = info.type;
    int names = 0;
    if (type->getNumSteps() != 0 && type->getValueNames(&names) != nullptr && names > 0)
        return type->parseValue(text, info.defaultValue);
    if (type->getNumSteps() != 0)
        return type->fromStep(node->getInt(0));
    return node->getFloat(info.defaultValue);
}

// Reads a part element's leading "Type" and "Name" attributes (the first of each); true when
// the type is slotType. *name stays null without a "Name".
bool partTypeMatches(XmlNode* part, const char* slotType, const char** name)
{
    const char* type = nullptr;
    for (XmlNode* child = part->getFirstChild(); child != nullptr && child->isAttributeNode(); child = child->getNext()) {
        if (type == nullptr && child->nameIs("Type"))
            type = child->getValue();
        else if (*name == nullptr && child->nameIs("Name"))
            *name = child->getValue();
    }
    return type != nullptr && slotType != nullptr && std::strcmp(type, slotType) == 0;
}

} // namespace Z5PatchStateHelpers

void Z5Patch::formatNumber(char* out, std::size_t capacity, float value)
{
    using namespace Z5PatchStateHelpers;
    std::snprintf(out, capacity, "%.8f", static_cast<double>(value));
    std::size_t length = std::strlen(out);
    while (length > kKeptCharacters && out[length - 1] == '0')
        out[--length] = '\0';
}

int Z5Patch::findPartParameter(vqDSP* module, const char* id)
{
    if (module == nullptr || id == nullptr)
        return -1;
    const std::int64_t found = module->findParameter(id, 0);
    if (found >= 0)
        return static_cast<int>(found);
    if (std::strcmp(id, "Mute") == 0)
        return Z5Assignment::kMuteIndex;
    if (std::strcmp(id, "Solo") == 0)
        return Z5Assignment::kSoloIndex;
    return -1;
}

// ---- Writing ----

void Z5Patch::writeAssignments(vqDSP* module, XmlNode* element)
{
    using namespace Z5PatchStateHelpers;
    char number[kNumberCapacity];
    char source[kNumberCapacity];
    for (int kind = 0; kind < SourceKind::kCount; ++kind) {
        for (int n = 0; n < kSourceCounts[kind]; ++n) {
            for (Z5Assignment* a = getSourceAssignments(kind, n); a != nullptr; a = a->getNextFromSource()) {
                Z5PartSlot* slot = a->getDestinationSlot();
                if (slot == nullptr || slot->module != module)
                    continue;
                XmlNode* node = addElement(element, kAssignElement, nullptr);
                std::snprintf(source, sizeof(source), "%s%d", kSourcePrefixes[kind],
                              kind == SourceKind::kController ? n : n + 1);
                addAttribute(node, "Source", source);
                const int index = a->getDestinationIndex();
                if (kind != SourceKind::kDrumPad) {
                    const char* dest = nullptr;
                    if (index == Z5Assignment::kMuteIndex && slot != &ownSlot)
                        dest = "Mute";
                    else if (index == Z5Assignment::kSoloIndex && slot != &ownSlot)
                        dest = "Solo";
                    else if (const vqParameterInfo* info = module->getParameterInfo(index))
                        dest = info->id;
                    if (dest != nullptr)
                        addAttribute(node, "Dest", dest);
                }
                if (a->getMin() != 0.0f) {
                    formatNumber(number, sizeof(number), a->getMin());
                    addAttribute(node, "Min", number);
                }
                if (a->getMax() != 1.0f) {
                    formatNumber(number, sizeof(number), a->getMax());
                    addAttribute(node, "Max", number);
                }
                if (!a->isActive())
                    addAttribute(node, "Active", "0");
                const std::uint32_t mode = a->getMode();
                if (mode != 0 && mode < std::size(kModeNames))
                    addAttribute(node, "Mode", kModeNames[mode]);
                if (mode == AssignmentMode::kRelative || mode >= AssignmentMode::kCurrent) {
                    formatNumber(number, sizeof(number), a->getState());
                    addAttribute(node, "SourceValue", number);
                }
            }
        }
    }
}

void Z5Patch::writeParameters(Z5PartSlot* slot, XmlNode* element, bool writeAll, bool withAssignments)
{
    using namespace Z5PatchStateHelpers;
    vqDSP* module = slot->module;
    const std::int64_t visible = module->getNumParameters(0);
    const std::int64_t total = module->getNumParameters(1);
    char number[kNumberCapacity];
    for (std::int64_t i = 0; i < total; ++i) {
        const int index = static_cast<int>(i);
        const vqParameterInfo* info = module->getParameterInfo(index);
        if (info == nullptr || info->id == nullptr)
            continue;
        const bool modulated = index < slot->parameterCount && slot->parameterEntries[index].firstAssignment != nullptr;
        const float value = modulated ? slot->parameterEntries[index].value.load() : module->getParameter(index);
        if (info->type != nullptr) {
            if (i < visible && !modulated && value == info->defaultValue && !writeAll)
                continue;
            const vqParameterType* type = info->type;
            if (type->getNumSteps() == 0) {
                formatNumber(number, sizeof(number), value);
            } else {
                int names = 0;
                if (type->getValueNames(&names) != nullptr && names > 0)
                    type->formatValue(number, sizeof(number), value);
                else
                    std::snprintf(number, sizeof(number), "%d", type->toStep(value));
            }
            addElement(element, info->id, number);
            continue;
        }
        std::int64_t size = 0;
        void* data = module->getData(static_cast<std::uint32_t>(index), &size);
        if (data != nullptr && size > 0) {
            if (info->hint == ParameterHint::kText) {
                const std::string text(static_cast<const char*>(data),
                                       strnlen(static_cast<const char*>(data), static_cast<std::size_t>(size)));
                addElement(element, info->id, text.c_str());
            } else {
                char* hex = XmlNode::hexEncode(static_cast<const std::uint8_t*>(data), static_cast<int>(size));
                addElement(element, info->id, hex);
                delete[] hex;
            }
        } else if (writeAll) {
            addElement(element, info->id, nullptr);
        }
    }
    if (withAssignments)
        writeAssignments(module, element);
}

const char* Z5Patch::writeState(int* size)
{
    using namespace Z5PatchStateHelpers;
    checkEditingThread();
    XmlNode root(kPatchElement, nullptr, 0);
    addAttribute(&root, "Version", kVersionText);
    Z5PartEntry* array = editedArray();
    for (int i = 0; array != nullptr && i < partCount; ++i) {
        Z5PartSlot* slot = array[i].slot;
        XmlNode* part = addElement(&root, kPartElement, nullptr);
        addAttribute(part, "Type", slot->typeName);
        if (slot->name != nullptr)
            addAttribute(part, "Name", slot->name);
        const int count = slot->parameterCount;
        if (slot->parameterEntries[count].value >= kOnThreshold)
            addAttribute(part, "Mute", kOnText);
        if (slot->parameterEntries[count + 1].value >= kOnThreshold)
            addAttribute(part, "Solo", kOnText);
        if (array[i].descendants != 0) {
            char children[kNumberCapacity];
            std::snprintf(children, sizeof(children), "%d", array[i].descendants);
            addAttribute(part, "Children", children);
        }
        writeParameters(slot, part, false, true);
    }
    writeParameters(&ownSlot, &root, false, true);
    char source[kNumberCapacity];
    for (int kind = SourceKind::kController; kind <= SourceKind::kKeyswitch; ++kind) {
        for (int n = 0; n < kSourceCounts[kind]; ++n) {
            const int named = sourceNameIndex(kind, n);
            if (sourceNames[named].empty())
                continue;
            XmlNode* node = addElement(&root, kAssignElement, nullptr);
            std::snprintf(source, sizeof(source), "%s%d", kSourcePrefixes[kind],
                          kind == SourceKind::kController ? n : n + 1);
            addAttribute(node, "Source", source);
            addAttribute(node, "Name", sourceNames[named].c_str());
        }
    }
    int length = 0;
    char* text = writeXml(&root, &length, nullptr, kEncoding, false);
    delete[] stateText;
    stateText = text;
    if (size != nullptr)
        *size = text != nullptr ? length : 0;
    return stateText;
}

char* Z5Patch::getPartState(int i, int* size, bool writeAll)
{
    using namespace Z5PatchStateHelpers;
    Z5PartSlot* slot = getPartSlot(i);
    if (size != nullptr)
        *size = 0;
    if (slot == nullptr || slot->module == nullptr)
        return nullptr;
    XmlNode root(kPartElement, nullptr, 0);
    addAttribute(&root, "Version", kVersionText);
    addAttribute(&root, "Type", slot->typeName);
    addAttribute(&root, "Name", slot->name);
    writeParameters(slot, &root, writeAll, true);
    int length = 0;
    char* text = writeXml(&root, &length, nullptr, kEncoding, false);
    if (size != nullptr && text != nullptr)
        *size = length;
    return text;
}

// ---- Reading ----

bool Z5Patch::readParameter(Z5PartSlot* slot, XmlNode* node, int* hint, std::vector<ReadRow>* rows)
{
    using namespace Z5PatchStateHelpers;
    if (slot == nullptr || slot->module == nullptr || node == nullptr || node->getName() == nullptr)
        return false;
    vqDSP* module = slot->module;
    const std::int64_t found = module->findParameter(node->getName(), *hint + 1);
    if (found < 0)
        return false;
    const int index = static_cast<int>(found);
    *hint = index;
    const vqParameterInfo* info = module->getParameterInfo(index);
    if (info == nullptr)
        return false;
    const char* text = node->getValue() != nullptr ? node->getValue() : "";
    if (info->type != nullptr) {
        const float value = parseTypedValue(*info, node, text);
        setSlotParameter(slot, index, value);
        if (rows != nullptr && slot != &ownSlot)
            rows->push_back(ReadRow{node, index, info->type});
        Z5Log(kDetailLogLevel, "  %s = %s (%.4f)", node->getName(), text, static_cast<double>(value));
        return true;
    }
    bool accepted = false;
    if (info->hint == ParameterHint::kText) {
        const std::int64_t length = node->getValue() != nullptr ? static_cast<std::int64_t>(std::strlen(text)) + 1 : 0;
        accepted = module->setData(static_cast<std::uint32_t>(index), text, length);
    } else {
        int size = 0;
        std::uint8_t* bytes = node->getHexData(&size);
        accepted = module->setData(static_cast<std::uint32_t>(index), bytes, size);
        delete[] bytes;
    }
    if (!accepted)
        return false;
    Z5Log(kDetailLogLevel, "  %s = %s", node->getName(), text);
    return true;
}

void Z5Patch::rereadSwitchedRows(Z5PartSlot* slot, std::vector<ReadRow>& rows)
{
    using namespace Z5PatchStateHelpers;
    // A row is stored as its type shows it, and a row that switches another's type may come
    // after it: the value read first is parsed again with the type the part has settled on.
    for (int pass = 0; pass < kRereadPasses; ++pass) {
        bool switched = false;
        for (ReadRow& row : rows) {
            const vqParameterInfo* info = slot->module->getParameterInfo(row.index);
            if (info == nullptr || info->type == nullptr || info->type == row.type)
                continue;
            row.type = info->type;
            const char* text = row.node->getValue() != nullptr ? row.node->getValue() : "";
            const float value = parseTypedValue(*info, row.node, text);
            setSlotParameter(slot, row.index, value);
            switched = true;
            Z5Log(kDetailLogLevel, "  %s = %s (%.4f, switched)", row.node->getName(), text,
                  static_cast<double>(value));
        }
        if (!switched)
            return;
    }
}

void Z5Patch::readAssignment(XmlNode* node, Z5PartSlot* slot, bool deactivate)
{
    using namespace Z5PatchStateHelpers;
    auto* assignment = new Z5Assignment();
    assignment->setDestinationSlot(slot);
    assignment->setDestinationIndex(-1);
    int kind = -1;
    int source = -1;
    const char* sourceText = "";
    const char* destText = "";
    const char* name = nullptr;
    for (XmlNode* attribute = node->getFirstChild(); attribute != nullptr; attribute = attribute->getNext()) {
        if (!attribute->isAttributeNode())
            continue;
        const char* value = attribute->getValue();
        if (attribute->nameIs("Source")) {
            sourceText = value != nullptr ? value : "";
            kind = -1;
            if (value != nullptr && std::strlen(value) >= 2) {
                struct Rule {
                    char second;
                    int kind;
                    std::size_t prefix;
                    int first;
                };
                const Rule rules[] = {{'C', SourceKind::kController, 2, 0}, {'d', SourceKind::kSmartKnob, 4, 1},
                                      {'e', SourceKind::kKeyswitch, 9, 1},  {'r', SourceKind::kDrumPad, 7, 1},
                                      {'u', SourceKind::kAutomationLane, 8, 1}};
                for (const Rule& rule : rules) {
                    int number = 0;
                    if (value[1] != rule.second || !readNumberAfter(value, rule.prefix, &number))
                        continue;
                    number -= rule.first;
                    if (number >= 0 && number < kSourceCounts[rule.kind]) {
                        kind = rule.kind;
                        source = number;
                    }
                }
            }
        } else if (attribute->nameIs("Dest")) {
            destText = value != nullptr ? value : "";
            int index = -1;
            if (slot != &ownSlot && std::strcmp(destText, "Mute") == 0)
                index = Z5Assignment::kMuteIndex;
            else
                index = findPartParameter(slot->module, destText);
            assignment->setDestinationIndex(index);
        } else if (attribute->nameIs("Name")) {
            name = value;
        } else if (attribute->nameIs("Mode") && value != nullptr) {
            switch (value[0]) {
            case 'C': assignment->setMode(AssignmentMode::kCurrent); break;
            case 'D': assignment->setMode(AssignmentMode::kDrumPad); break;
            case 'G': assignment->setMode(AssignmentMode::kGlide); break;
            case 'H': assignment->setMode(AssignmentMode::kHeld); break;
            case 'P': assignment->setMode(AssignmentMode::kProportional); break;
            case 'R': assignment->setMode(AssignmentMode::kRelative); break;
            case 'S': assignment->setMode(AssignmentMode::kSwitch); break;
            case 'T': assignment->setMode(value[1] == 'r' ? AssignmentMode::kTrigger : AssignmentMode::kToggle); break;
            case 'V': assignment->setMode(AssignmentMode::kVelocity); break;
            default: break;
            }
        } else if (attribute->nameIs("Min")) {
            assignment->setMin(attribute->getFloat(0.0f));
        } else if (attribute->nameIs("Max")) {
            assignment->setMax(attribute->getFloat(1.0f));
        } else if (attribute->nameIs("Active")) {
            assignment->setActive(attribute->getBool(false));
        } else if (attribute->nameIs("SourceValue")) {
            if (kind != SourceKind::kAutomationLane)
                assignment->setState(attribute->getFloat(Z5Assignment::kInitialState));
        }
    }
    if (kind == SourceKind::kDrumPad) {
        assignment->setMode(AssignmentMode::kDrumPad);
        assignment->setDestinationIndex(0);
    }
    const char* prefix = slot == &ownSlot ? "" : "  ";
    if (kind < 0 || assignment->getDestinationIndex() == -1) {
        const int named = kind >= 0 ? sourceNameIndex(kind, source) : -1;
        if (named >= 0 && name != nullptr) {
            sourceNames[named] = name;
            Z5Log(kDetailLogLevel, "  %s name = %s", sourceText, name);
        } else {
            Z5Log(0, "%s  Assign %s to %s%s", prefix, sourceText, destText, " - failed!");
        }
        delete assignment;
        return;
    }
    if (!admitAssignment(assignment)) {
        Z5Log(0, "%s  Assign %s to %s%s", prefix, sourceText, destText, " - failed!");
        delete assignment;
        return;
    }
    const int list = sourceListIndex(kind, source);
    if (deactivate && !(kind == SourceKind::kController && sourceLists[list] == nullptr))
        assignment->setActive(false);
    if (sourceLists[list] == nullptr)
        sourceLists[list] = assignment;
    else
        sourceLists[list]->append(assignment);
    Z5Log(kDetailLogLevel, "%s  Assign %s to %s%s", prefix, sourceText, destText, "");
    if (assignment->getMode() == AssignmentMode::kRelative) {
        linkToDestination(assignment);
        reapplyDestination(slot, assignment->getDestinationIndex());
    }
}

void Z5Patch::readPartElements(XmlNode* node, Z5PartSlot* slot, bool keepActive, bool withAssignments)
{
    using namespace Z5PatchStateHelpers;
    vqDSP* module = slot->module;
    module->resetToDefaults();
    const std::int64_t total = module->getNumParameters(1);
    for (std::int64_t i = 0; i < total; ++i) {
        const vqParameterInfo* info = module->getParameterInfo(static_cast<int>(i));
        if (info != nullptr && info->type != nullptr)
            setSlotParameter(slot, static_cast<int>(i), module->getParameter(static_cast<int>(i)));
    }
    int hint = -1;
    std::vector<ReadRow> rows;
    for (XmlNode* child = node->getFirstChild(); child != nullptr; child = child->getNext()) {
        const char* value = child->getValue() != nullptr ? child->getValue() : "";
        if (child->isAttributeNode()) {
            Z5Log(kDetailLogLevel, "  %s = %s", child->getName(), value);
        } else if (child->nameIs(kAssignElement)) {
            if (withAssignments)
                readAssignment(child, slot, !keepActive);
        } else if (!readParameter(slot, child, &hint, &rows)) {
            Z5Log(kDetailLogLevel, "  ignored: %s = %s", child->getName(), value);
        }
    }
    rereadSwitchedRows(slot, rows);
}

bool Z5Patch::setPartState(int i, const char* text, int size, bool takeName, int, bool withAssignments)
{
    checkEditingThread();
    Z5PartSlot* slot = getPartSlot(i);
    if (slot == nullptr || slot->module == nullptr || text == nullptr)
        return false;
    XmlNode* root = parseXml(text, size);
    if (root == nullptr || !root->nameIs(Z5PatchStateHelpers::kPartElement) || root->getFirstChild() == nullptr ||
        !root->getFirstChild()->isAttributeNode()) {
        delete root;
        return false;
    }
    const char* name = nullptr;
    if (!Z5PatchStateHelpers::partTypeMatches(root, slot->typeName, &name)) {
        delete root;
        return false;
    }
    if (name != nullptr && takeName)
        setPartName(i, name);
    readPartElements(root, slot, true, withAssignments);
    delete root;
    return true;
}

bool Z5Patch::loadPartParameters(int i, const char* text, int size)
{
    using namespace Z5PatchStateHelpers;
    checkEditingThread();
    Z5PartSlot* slot = getPartSlot(i);
    if (slot == nullptr || slot->module == nullptr || text == nullptr)
        return false;
    XmlNode* root = parseXml(text, size);
    if (root == nullptr || !root->nameIs(kPartElement)) {
        delete root;
        return false;
    }
    const char* name = nullptr;
    if (!partTypeMatches(root, slot->typeName, &name)) {
        delete root;
        return false;
    }
    if (name != nullptr)
        setPartName(i, name);
    int hint = -1;
    std::vector<ReadRow> rows;
    for (XmlNode* child = root->getFirstChild(); child != nullptr; child = child->getNext()) {
        if (child->isAttributeNode() || child->nameIs(kAssignElement))
            continue;
        if (!readParameter(slot, child, &hint, &rows))
            Z5Log(kDetailLogLevel, "  ignored: %s = %s", child->getName(),
                  child->getValue() != nullptr ? child->getValue() : "");
    }
    rereadSwitchedRows(slot, rows);
    delete root;
    return true;
}

bool Z5Patch::readState(const char* text, int size, bool parametersOnly, bool skipAssignments)
{
    using namespace Z5PatchStateHelpers;
    checkEditingThread();
    Z5Log(kDetailLogLevel, "patch setState:");
    if (text == nullptr)
        return false;
    if (!parametersOnly && partCount > 0) {
        Z5Log(0, "Z5Patch::setState should not be called if parts already exist!");
        return false;
    }
    XmlNode* root = parseXml(text, size);
    if (root == nullptr || !root->nameIs(kPatchElement)) {
        delete root;
        return false;
    }

    // A full load builds the whole array before the audio thread may see it.
    Z5PartEntry* array = nullptr;
    int filled = 0;
    if (!parametersOnly) {
        int elements = 0;
        for (XmlNode* child = root->getFirstChild(); child != nullptr; child = child->getNext())
            if (!child->isAttributeNode() && child->nameIs(kPartElement))
                ++elements;
        array = new Z5PartEntry[static_cast<std::size_t>(elements) + 1];
    }
    // Loading only parameters keeps where the patch sits and plays, and resets the rest below the aux settings.
    float kept[std::size(kKeptParameters)] = {};
    if (parametersOnly) {
        for (std::size_t k = 0; k < std::size(kKeptParameters); ++k)
            kept[k] = getParameter(kKeptParameters[k]);
        for (int i = 0; i < kResetParametersBelow; ++i)
            if (std::find(std::begin(kKeptParameters), std::end(kKeptParameters), i) == std::end(kKeptParameters))
                setParameter(i, ownDescriptors[i].defaultValue);
    }

    int ownHint = -1;
    for (XmlNode* child = root->getFirstChild(); child != nullptr; child = child->getNext()) {
        const char* value = child->getValue() != nullptr ? child->getValue() : "";
        const char* childName = child->getName() != nullptr ? child->getName() : "";
        if (!child->isAttributeNode() && child->nameIs(kPartElement)) {
            if (parametersOnly)
                continue;
            auto* slot = new Z5PartSlot();
            const char* type = nullptr;
            const char* name = nullptr;
            int descendants = 0;
            XmlNode* rest = child->getFirstChild();
            for (; rest != nullptr && rest->isAttributeNode(); rest = rest->getNext()) {
                const char* attributeValue = rest->getValue() != nullptr ? rest->getValue() : "";
                if (rest->nameIs("Name")) {
                    name = rest->getValue();
                    if (name != nullptr) {
                        delete[] slot->name;
                        slot->name = new char[std::strlen(name) + 1];
                        std::memcpy(slot->name, name, std::strlen(name) + 1);
                    }
                } else if (rest->nameIs("Type")) {
                    type = rest->getValue();
                    if (type != nullptr && slot->module == nullptr) {
                        Z5ModuleFactory::shared().create(slot, type, this, streamInfo);
                        if (slot->module != nullptr) {
                            slot->buildParameters();
                            slot->module->setData(Z5PartEntry::kDataId, &array[filled], kPartEntryBytes);
                            slot->module->setData(kControlsDataId, &controls, sizeof(Z5PatchControls));
                        }
                    }
                } else if ((rest->nameIs("Mute") || rest->nameIs("Solo")) && slot->module != nullptr) {
                    setSlotParameter(slot, rest->nameIs("Mute") ? Z5Assignment::kMuteIndex : Z5Assignment::kSoloIndex,
                                     rest->getBool(false) ? 1.0f : 0.0f);
                } else if (rest->nameIs("Children")) {
                    descendants = rest->getInt(0);
                } else {
                    Z5Log(kDetailLogLevel, "  ignored attribute: %s = %s", rest->getName(), attributeValue);
                }
            }
            if (slot->module == nullptr) {
                Z5Log(0, "  failed to create %s \"%s\"", type != nullptr ? type : "", name != nullptr ? name : "");
                Z5Log(0, " ");
                delete slot;
                continue;
            }
            Z5Log(kDetailLogLevel, "  created %s \"%s\"", type, name != nullptr ? name : "");
            slot->module->prepare(streamInfo);
            int hint = -1;
            std::vector<ReadRow> rows;
            for (; rest != nullptr; rest = rest->getNext()) {
                if (rest->nameIs(kAssignElement)) {
                    if (!skipAssignments)
                        readAssignment(rest, slot, false);
                } else if (!readParameter(slot, rest, &hint, &rows)) {
                    Z5Log(kDetailLogLevel, "  ignored: %s = %s", rest->getName(),
                          rest->getValue() != nullptr ? rest->getValue() : "");
                }
            }
            rereadSwitchedRows(slot, rows);
            Z5Log(kDetailLogLevel, " ");
            array[filled].slot = slot;
            array[filled].descendants = descendants;
            ++filled;
        } else if (!child->isAttributeNode() && child->nameIs(kAssignElement)) {
            if (!skipAssignments)
                readAssignment(child, &ownSlot, false);
        } else if (!child->isAttributeNode() && child->nameIs(kSystemElement)) {
            for (XmlNode* setting = child->getFirstChild(); setting != nullptr; setting = setting->getNext()) {
                if (setting->nameIs("Debug")) {
                    const int mask = setting->getValue() != nullptr ? setting->getInt(kDefaultDebugMask) : 0;
                    Z5SetLogMask(mask);
                    Z5Log(0, "  Enabled Z5 debug text output (level %d)", mask);
                } else if (setting->nameIs("FactoryPatch") && setting->getValue() != nullptr) {
                    const int kind = setting->getInt(0);
                    if (kind >= 1 && kind <= kFactoryPatchKinds && factoryKeyswitchNotes[kind - 1] >= 0)
                        setKeyswitchStartNote(factoryKeyswitchNotes[kind - 1]);
                }
            }
        } else {
            bool handled = false;
            for (const NamedSourceElement& element : kNameElements) {
                const std::size_t prefix = std::strlen(element.prefix);
                if (child->isAttributeNode() || std::strncmp(childName, element.prefix, prefix) != 0)
                    continue;
                handled = true;
                int number = 0;
                if (child->getValue() != nullptr && readNumberAfter(childName, prefix, &number)) {
                    const int named = sourceNameIndex(element.kind, number - element.first);
                    if (number - element.first >= 0 && named >= 0)
                        sourceNames[named] = child->getValue();
                }
            }
            if (!handled && !readParameter(&ownSlot, child, &ownHint))
                Z5Log(kDetailLogLevel, "  ignored: %s = %s", childName, value);
        }
    }

    if (!parametersOnly) {
        // Counts read from the text stay inside the entries and their enclosing ranges.
        normaliseTree(array, filled, false);
        partCount = filled;
        // An empty array may still be pending from the edits that removed the last part.
        Z5PartEntry* takenBack = nullptr;
        takeEditingBase(&takenBack);
        publishParts(array);
        destroyArray(takenBack);
        if (sampleOffsets && sampleOffsetTable.empty())
            buildSampleOffsetTable();
    } else {
        for (std::size_t k = 0; k < std::size(kKeptParameters); ++k)
            setParameter(kKeptParameters[k], kept[k]);
    }
    delete root;
    return true;
}

} // namespace Ysk::Z5M
