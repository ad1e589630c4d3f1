// The hosted effect's parameters as host-facing parameter objects, its programs,
// and its state as VST 2 preset records. Message thread, except the parameter
// values, which any thread reads and writes.
#include "shell/MVCVSTPluginInstance.h"

#include "framework/platform/AlertService.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace juce {

namespace {

// Preset record layout: magics and offsets of the published FXB/FXP records.
constexpr const char kChunkMagic[] = "CcnK";
constexpr const char kProgramMagic[] = "FxCk";
constexpr const char kBankMagic[] = "FxBk";
constexpr const char kBankChunkMagic[] = "FBCh";
constexpr const char kProgramChunkMagic[] = "FPCh";
constexpr int kRecordVersion = 1;

constexpr int64 kHeadBytes = 28; // magics, version, ids and the count at 24
constexpr int kOffsetByteSize = 4;
constexpr int kOffsetFxMagic = 8;
constexpr int kOffsetVersion = 12;
constexpr int kOffsetFxId = 16;
constexpr int kOffsetFxVersion = 20;
constexpr int kOffsetCount = 24; // numParams of a program, numPrograms of a bank
constexpr int kOffsetName = 28;
// A bank chunk record's first reserved byte: the adopted host bypass, 1 when on.
constexpr int kOffsetHostBypass = 28;
constexpr int kNameFieldBytes = 28;
constexpr int kNameWriteLimit = 27; // bytes written into the name field, terminator included
constexpr int64 kProgramHeadBytes = 56; // params follow
constexpr int64 kBankHeadBytes = 156; // program records or the chunk size follow
constexpr int64 kBankChunkHeadBytes = 160;
constexpr int64 kProgramChunkHeadBytes = 60;
constexpr int kOffsetProgramChunkSize = 56;
constexpr int64 kFirstProgramParamCount = kBankHeadBytes + kOffsetCount; // 180
constexpr int64 kBytesPerParam = 4;
constexpr int64 kBytesPerMegabyte = 1048576;

// Runs `work` on the message thread, the engine's UI thread, and waits for it. In
// place on that thread, on a thread holding the message manager's lock (the message
// thread is blocked meanwhile), without a message manager, or when the loop has stopped.
void onMessageThread(const std::function<void()>& work)
{
    auto* messageManager = MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager()) {
        work();
        return;
    }

    struct Call {
        const std::function<void()>& work;
        bool ran = false;
    } call{work};
    messageManager->callFunctionOnMessageThread(
        [](void* data) -> void* {
            auto* c = static_cast<Call*>(data);
            c->work();
            c->ran = true;
            return nullptr;
        },
        &call);
    if (! call.ran)
        work();
}

// The smallest positive normal float, and the relative step below which two values count as equal.
constexpr float kAbsoluteDifference = std::numeric_limits<float>::min();
constexpr float kRelativeDifference = std::numeric_limits<float>::epsilon();

void writeInt(char* dest, int offset, int32 value)
{
    const auto bits = ByteOrder::swapIfLittleEndian((uint32) value);
    std::memcpy(dest + offset, &bits, sizeof(bits));
}

void writeFloat(char* dest, int64 offset, float value)
{
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    bits = ByteOrder::swapIfLittleEndian(bits);
    std::memcpy(dest + offset, &bits, sizeof(bits));
}

void writeMagic(char* dest, int offset, const char (&magic)[5])
{
    std::memcpy(dest + offset, magic, 4);
}

int32 readInt(const char* data, int64 offset)
{
    uint32 bits = 0;
    std::memcpy(&bits, data + offset, sizeof(bits));
    return (int32) ByteOrder::swapIfLittleEndian(bits);
}

float readFloat(const char* data, int64 offset)
{
    auto bits = ByteOrder::swapIfLittleEndian([&] {
        uint32 raw = 0;
        std::memcpy(&raw, data + offset, sizeof(raw));
        return raw;
    }());
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A magic in either byte order.
bool hasMagic(const char* data, int64 offset, const char (&magic)[5])
{
    const char reversed[4] = {magic[3], magic[2], magic[1], magic[0]};
    return std::memcmp(data + offset, magic, 4) == 0 || std::memcmp(data + offset, reversed, 4) == 0;
}

String nameField(const char* data, int64 offset, int64 available)
{
    const auto bytes = (std::size_t) jlimit<int64>(0, kNameFieldBytes, available - offset);
    return String::fromUTF8(data + offset, (int) strnlen(data + offset, bytes));
}

} // namespace

// ---------------------------------------------------------------------------
// Parameter tree

void MVCVSTPluginInstance::refreshParameterList()
{
    AudioProcessorParameterGroup group;

    if (vstEffect != nullptr)
        for (int i = 0; i < vstEffect->numParams; ++i) {
            const auto automatable = dispatch(effCanBeAutomated, i, 0, nullptr, 0.0f) != 0;
            VSTParameter::Layout layout;

            if (const auto* param = xmlInfo != nullptr ? xmlInfo->getParamForID(i, nullptr) : nullptr) {
                layout.name = param->name;
                layout.shortNames = param->shortNames;
                std::stable_sort(layout.shortNames.begin(), layout.shortNames.end(),
                                 [](const String& a, const String& b) { return a.length() < b.length(); });
                layout.defaultValue = param->defaultValue;
                layout.label = param->label;

                if (param->type == VSTXMLInfo::kSwitchType) {
                    layout.isSwitch = true;
                    layout.numSteps = 2;
                    layout.valueType = &xmlInfo->switchValueType;
                } else {
                    layout.valueType = xmlInfo->getValueType(param->type);
                }

                if (param->numberOfStates >= 2) {
                    layout.numSteps = param->numberOfStates;
                    if (layout.valueType != nullptr)
                        for (const auto* entry : layout.valueType->entries)
                            if (entry->name.trim().isNotEmpty())
                                layout.valueStrings.add(entry->name);
                }
            }

            // The effect's own default, when it answers for it, wins over the layout's.
            float effectDefault = 0.0f;
            if (dispatch(effVendorSpecific, kVstParameterDefaultVendorIndex, i, &effectDefault, 0.0f)
                    == kVstParameterDefaultAnswer
                && std::isfinite(effectDefault))
                layout.defaultValue = jlimit(0.0f, 1.0f, effectDefault);

            group.addChild(std::make_unique<VSTParameter>(*this, i, automatable, metaParameterIndices.contains(i),
                                                          std::move(layout)));
        }

    setHostedParameterTree(std::move(group));
}

AudioProcessorParameter* MVCVSTPluginInstance::getBypassParameter() const
{
    if (hostBypass != nullptr)
        return hostBypass.get();
    return vstSupportsBypass ? bypassParam.get() : nullptr;
}

void MVCVSTPluginInstance::adoptHostBypass(std::unique_ptr<AudioParameterBool> parameter)
{
    hostBypass = std::move(parameter);
}

// ---------------------------------------------------------------------------
// Programs

int MVCVSTPluginInstance::getNumPrograms()
{
    return vstEffect != nullptr ? jmax(0, (int) vstEffect->numPrograms) : 0;
}

int MVCVSTPluginInstance::getCurrentProgram()
{
    return (int) dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
}

void MVCVSTPluginInstance::setCurrentProgram(int index)
{
    const auto numPrograms = getNumPrograms();
    if (numPrograms > 0 && index != getCurrentProgram())
        dispatch(effSetProgram, 0, jlimit(0, numPrograms - 1, index), nullptr, 0.0f);
}

const String MVCVSTPluginInstance::getProgramName(int index)
{
    String name;
    onMessageThread([&] { name = programNameAt(index); });
    return name;
}

String MVCVSTPluginInstance::programNameAt(int index)
{
    if (index < 0)
        return {};

    if (index == getCurrentProgram())
        return getCurrentProgramName();

    if (vstEffect == nullptr)
        return {};

    const auto indexed = jmin(index, getNumPrograms() - 1);
    HeapBlock<char> buffer((std::size_t) kIndexedProgramNameCapacity, true);
    if (dispatch(effGetProgramNameIndexed, indexed, -1, buffer.get(), 0.0f) != 0)
        return String::fromUTF8(buffer.get(), (int) strnlen(buffer.get(), kIndexedProgramNameCapacity)).trim();

    // Effects without indexed names: the name seen when the program was last current.
    return programNameCache[index];
}

String MVCVSTPluginInstance::getCurrentProgramName()
{
    const auto programName = fetchText(effGetProgramName, 0, (std::size_t) kProgramNameTextCapacity).text.trim();
    const auto current = getCurrentProgram();

    if (current >= 0 && programNameCache[current].isEmpty()) {
        while (programNameCache.size() <= current)
            programNameCache.add({});
        programNameCache.set(current, programName);
    }

    return programName;
}

void MVCVSTPluginInstance::changeProgramName(int index, const String& newName)
{
    onMessageThread([&] { renameProgram(index, newName); });
}

void MVCVSTPluginInstance::renameProgram(int index, const String& newName)
{
    if (getNumPrograms() == 0 || index != getCurrentProgram() || newName == getCurrentProgramName())
        return;

    const auto text = newName.substring(0, kProgramNameChangeLength);
    dispatch(effSetProgramName, 0, 0, (void*) text.toRawUTF8(), 0.0f);
}

void MVCVSTPluginInstance::updateProgramNameCache()
{
    const auto numPrograms = getNumPrograms();
    if (numPrograms == 0)
        return;

    HeapBlock<char> probe((std::size_t) kIndexedProgramNameCapacity, true);
    if (dispatch(effGetProgramNameIndexed, 0, -1, probe.get(), 0.0f) != 0)
        return;

    const auto remembered = getCurrentProgram();
    const auto store = saveParameterStore();

    for (int i = 0; i < numPrograms; ++i) {
        setCurrentProgram(i);
        getCurrentProgramName();
    }

    setCurrentProgram(remembered);
    restoreParameterStore(store);
}

MemoryBlock MVCVSTPluginInstance::saveParameterStore()
{
    const auto& parameters = getParameters();
    MemoryBlock store((std::size_t) (kStoredNameBytes + kBytesPerParam * parameters.size()), true);
    auto* bytes = static_cast<char*>(store.getData());

    getCurrentProgramName().copyToUTF8(bytes, (std::size_t) kStoredNameBytes - 1);

    for (int i = 0; i < parameters.size(); ++i) {
        const auto value = parameters[i]->getValue();
        std::memcpy(bytes + kStoredNameBytes + kBytesPerParam * i, &value, sizeof(value));
    }

    return store;
}

void MVCVSTPluginInstance::restoreParameterStore(const MemoryBlock& store)
{
    const auto* bytes = static_cast<const char*>(store.getData());
    changeProgramName(getCurrentProgram(),
                      String::fromUTF8(bytes, (int) strnlen(bytes, (std::size_t) kStoredNameBytes)));

    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size(); ++i) {
        float value = 0.0f;
        std::memcpy(&value, bytes + kStoredNameBytes + kBytesPerParam * i, sizeof(value));
        parameters[i]->setValue(value);
    }
}

// ---------------------------------------------------------------------------
// State

void MVCVSTPluginInstance::getStateInformation(MemoryBlock& destData)
{
    onMessageThread([&] { saveFxData(destData, true, kStateChunkLimitMegabytes); });
}

void MVCVSTPluginInstance::getCurrentProgramStateInformation(MemoryBlock& destData)
{
    onMessageThread([&] { saveFxData(destData, false, kStateChunkLimitMegabytes); });
}

namespace {

// One alert for a host state the instance refused; the instance kept what it had.
void alertStateRefused()
{
    Vudarar::AlertRequest alert;
    alert.title = MVCVSTPluginInstance::kStateRefusedTitle;
    alert.message = MVCVSTPluginInstance::kStateRefusedMessage;
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
}

} // namespace

void MVCVSTPluginInstance::setStateInformation(const void* data, int sizeInBytes)
{
    onMessageThread([&] {
        if (! loadFxData(data, (size_t) jmax(0, sizeInBytes)))
            alertStateRefused();
    });
}

void MVCVSTPluginInstance::setCurrentProgramStateInformation(const void* data, int sizeInBytes)
{
    onMessageThread([&] {
        if (! loadFxData(data, (size_t) jmax(0, sizeInBytes)))
            alertStateRefused();
    });
}

void MVCVSTPluginInstance::writeProgramRecord(char* dest)
{
    const auto& parameters = getParameters();

    writeMagic(dest, 0, kChunkMagic);
    writeInt(dest, kOffsetByteSize, 0);
    writeMagic(dest, kOffsetFxMagic, kProgramMagic);
    writeInt(dest, kOffsetVersion, kRecordVersion);
    writeInt(dest, kOffsetFxId, getUID());
    writeInt(dest, kOffsetFxVersion, vstEffect != nullptr ? vstEffect->version : 0);
    writeInt(dest, kOffsetCount, parameters.size());
    std::memset(dest + kOffsetName, 0, kNameFieldBytes);
    getCurrentProgramName().copyToUTF8(dest + kOffsetName, (std::size_t) kNameWriteLimit);

    for (int i = 0; i < parameters.size(); ++i)
        writeFloat(dest, kProgramHeadBytes + kBytesPerParam * i, parameters[i]->getValue());
}

bool MVCVSTPluginInstance::saveFxData(MemoryBlock& dest, bool isBank, int maxMegabytes)
{
    const auto numPrograms = getNumPrograms();
    const auto numParams = getParameters().size();
    const bool usesChunks = vstEffect != nullptr && (vstEffect->flags & effFlagsProgramChunks) != 0;

    auto writeHead = [&](char* bytes, const char (&fxMagic)[5], int32 count) {
        writeMagic(bytes, 0, kChunkMagic);
        writeInt(bytes, kOffsetByteSize, 0);
        writeMagic(bytes, kOffsetFxMagic, fxMagic);
        writeInt(bytes, kOffsetVersion, kRecordVersion);
        writeInt(bytes, kOffsetFxId, getUID());
        writeInt(bytes, kOffsetFxVersion, vstEffect != nullptr ? vstEffect->version : 0);
        writeInt(bytes, kOffsetCount, count);
    };

    if (usesChunks) {
        void* chunk = nullptr;
        const auto answered = (int64) dispatch(effGetChunk, isBank ? 0 : 1, 0, &chunk, 0.0f);
        const auto chunkSize = chunk != nullptr && answered > 0 && answered <= (int64) maxMegabytes * kBytesPerMegabyte
                                   ? answered
                                   : 0;
        const auto headBytes = isBank ? kBankChunkHeadBytes : kProgramChunkHeadBytes;

        dest.setSize((std::size_t) (headBytes + chunkSize), true);
        auto* bytes = static_cast<char*>(dest.getData());
        writeHead(bytes, isBank ? kBankChunkMagic : kProgramChunkMagic, numPrograms);

        if (! isBank)
            getCurrentProgramName().copyToUTF8(bytes + kOffsetName, (std::size_t) kNameWriteLimit);
        else if (hostBypass != nullptr)
            bytes[kOffsetHostBypass] = hostBypass->get() ? 1 : 0;

        writeInt(bytes, isBank ? (int) kBankHeadBytes : kOffsetProgramChunkSize, (int32) chunkSize);
        if (chunkSize > 0)
            std::memcpy(bytes + headBytes, chunk, (std::size_t) chunkSize);
        return true;
    }

    const auto recordBytes = kProgramHeadBytes + kBytesPerParam * numParams;

    if (! isBank) {
        dest.setSize((std::size_t) recordBytes, true);
        writeProgramRecord(static_cast<char*>(dest.getData()));
        return true;
    }

    dest.setSize((std::size_t) (kBankHeadBytes + jmax(1, numPrograms) * recordBytes), true);
    auto* bytes = static_cast<char*>(dest.getData());
    writeHead(bytes, kBankMagic, numPrograms);

    const auto store = saveParameterStore();
    const auto remembered = getCurrentProgram();

    if (remembered >= 0 && remembered < numPrograms)
        writeProgramRecord(bytes + kBankHeadBytes + remembered * recordBytes);

    for (int i = 0; i < numPrograms; ++i) {
        if (i == remembered)
            continue;
        setCurrentProgram(i);
        writeProgramRecord(bytes + kBankHeadBytes + i * recordBytes);
    }

    setCurrentProgram(remembered);
    restoreParameterStore(store);
    return true;
}

bool MVCVSTPluginInstance::restoreProgramRecord(const char* data, int64 available)
{
    if (available < kProgramHeadBytes || ! hasMagic(data, 0, kChunkMagic) || ! hasMagic(data, kOffsetFxMagic, kProgramMagic))
        return false;

    const auto numParams = (int64) readInt(data, kOffsetCount);
    if (numParams < 0 || kProgramHeadBytes + kBytesPerParam * numParams > available)
        return false;

    changeProgramName(getCurrentProgram(), nameField(data, kOffsetName, available));

    const auto& parameters = getParameters();
    for (int64 i = 0; i < numParams && i < parameters.size(); ++i)
        parameters[(int) i]->setValue(readFloat(data, kProgramHeadBytes + kBytesPerParam * i));

    return true;
}

bool MVCVSTPluginInstance::loadFxData(const void* source, size_t dataSize)
{
    const auto* data = static_cast<const char*>(source);
    const auto size = (int64) dataSize;

    if (data == nullptr || size < kHeadBytes || ! hasMagic(data, 0, kChunkMagic)
        || readInt(data, kOffsetVersion) > kRecordVersion)
        return false;

    const bool usesChunks = vstEffect != nullptr && (vstEffect->flags & effFlagsProgramChunks) != 0;

    if (hasMagic(data, kOffsetFxMagic, kBankMagic)) {
        const auto numPrograms = (int64) readInt(data, kOffsetCount);
        if (numPrograms < 0)
            return true;

        if (size < kFirstProgramParamCount + kBytesPerParam)
            return false;

        const auto numParams = (int64) readInt(data, kFirstProgramParamCount);
        if (numParams < 0)
            return false;

        // Every record is as long as the first, and together they make up the data exactly.
        const auto recordBytes = kProgramHeadBytes + kBytesPerParam * numParams;
        if (numPrograms > (size - kBankHeadBytes) / recordBytes || kBankHeadBytes + numPrograms * recordBytes != size)
            return false;

        const auto recordAt = [&](int64 program) { return kBankHeadBytes + program * recordBytes; };
        const auto remembered = (int64) getCurrentProgram();

        for (int64 i = 0; i < numPrograms; ++i) {
            if (i == remembered)
                continue;
            if (recordAt(i) + recordBytes > size)
                return false;

            setCurrentProgram((int) i);
            if (! restoreProgramRecord(data + recordAt(i), recordBytes))
                return false;
        }

        setCurrentProgram((int) remembered);
        if (remembered < 0 || recordAt(remembered) + recordBytes > size)
            return false;

        return restoreProgramRecord(data + recordAt(remembered), recordBytes);
    }

    if (hasMagic(data, kOffsetFxMagic, kProgramMagic)) {
        const auto numParams = (int64) readInt(data, kOffsetCount);
        if (numParams < 0 || kProgramHeadBytes + kBytesPerParam * numParams != size)
            return false;

        changeProgramName(getCurrentProgram(), nameField(data, kOffsetName, size));

        const auto& parameters = getParameters();
        for (int64 i = 0; i < numParams && i < parameters.size(); ++i)
            parameters[(int) i]->setValue(readFloat(data, kProgramHeadBytes + kBytesPerParam * i));

        return true;
    }

    if (hasMagic(data, kOffsetFxMagic, kBankChunkMagic)) {
        if (size < kBankChunkHeadBytes)
            return false;

        // The record is exactly its head and the chunk it announces: a size that says otherwise
        // (a damaged record, or a wrapper's damaged trailer behind it) is refused unread.
        const auto chunkSize = (int64) readInt(data, kBankHeadBytes);
        if (chunkSize < 0 || chunkSize + kBankChunkHeadBytes != size)
            return false;

        if (chunkSize >= 1 && usesChunks) {
            dispatch(effSetChunk, 0, (pointer_sized_int) chunkSize, const_cast<char*>(data + kBankChunkHeadBytes),
                     0.0f);
            updateProgramNameCache();
        }

        if (hostBypass != nullptr) {
            const auto bypassed = data[kOffsetHostBypass] != 0;
            if (hostBypass->get() != bypassed)
                hostBypass->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
        }

        return true;
    }

    if (hasMagic(data, kOffsetFxMagic, kProgramChunkMagic)) {
        if (size < kProgramChunkHeadBytes)
            return false;

        const auto chunkSize = (int64) readInt(data, kOffsetProgramChunkSize);
        if (chunkSize < 0 || chunkSize + kProgramChunkHeadBytes != size)
            return false;

        if (chunkSize >= 1 && usesChunks)
            dispatch(effSetChunk, 1, (pointer_sized_int) chunkSize,
                     const_cast<char*>(data + kProgramChunkHeadBytes), 0.0f);

        changeProgramName(getCurrentProgram(), nameField(data, kOffsetName, size));
        return true;
    }

    return false;
}

// ---------------------------------------------------------------------------
// Parameters

MVCVSTPluginInstance::VST2BypassParameter::VST2BypassParameter(MVCVSTPluginInstance& owner)
    : parent(owner),
      onStrings{TRANS("on"), TRANS("yes"), TRANS("true")},
      offStrings{TRANS("off"), TRANS("no"), TRANS("false")},
      valueStrings{TRANS("Off"), TRANS("On")}
{
}

namespace {

// Any value that is not approximately zero counts as on, NaN and infinities included.
bool isOn(float value)
{
    return ! std::isfinite(value) || std::abs(value) >= std::numeric_limits<float>::min();
}

} // namespace

void MVCVSTPluginInstance::VST2BypassParameter::setValue(float newValue)
{
    const bool on = isOn(newValue);
    currentValue = on;

    // The block sends it from the audio thread: never behind a load or a prepare holding the lock.
    if (parent.vstSupportsBypass)
        parent.dispatchWithoutLock(effSetBypass, 0, on ? 1 : 0, nullptr, 0.0f);
}

float MVCVSTPluginInstance::VST2BypassParameter::getValueForText(const String& text) const
{
    const auto lower = text.toLowerCase();
    if (onStrings.contains(lower))
        return 1.0f;
    if (offStrings.contains(lower))
        return 0.0f;

    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}

String MVCVSTPluginInstance::VST2BypassParameter::getText(float value, int) const
{
    return valueStrings[isOn(value) ? 1 : 0];
}

String MVCVSTPluginInstance::VST2BypassParameter::getName(int) const
{
    return "Bypass";
}

MVCVSTPluginInstance::VSTParameter::VSTParameter(MVCVSTPluginInstance& owner, int effectIndex,
                                                 bool isAutomatableParameter, bool isMeta, Layout parameterLayout)
    : HostedAudioProcessorParameter(kVersionHint),
      instance(owner),
      index(effectIndex),
      automatable(isAutomatableParameter),
      meta(isMeta),
      layout(std::move(parameterLayout)),
      onStrings{TRANS("on"), TRANS("yes"), TRANS("true")},
      offStrings{TRANS("off"), TRANS("no"), TRANS("false")}
{
}

float MVCVSTPluginInstance::VSTParameter::getValue() const
{
    auto* effect = instance.vstEffect;
    if (effect == nullptr || effect->getParameter == nullptr)
        return 0.0f;

    return effect->getParameter(effect, index);
}

bool MVCVSTPluginInstance::VSTParameter::differs(float current, float next) noexcept
{
    if (! std::isfinite(current) || ! std::isfinite(next))
        return ! (current == next);

    const auto difference = std::abs(current - next);
    return difference > kAbsoluteDifference
           && difference > kRelativeDifference * jmax(std::abs(current), std::abs(next));
}

void MVCVSTPluginInstance::VSTParameter::setValue(float newValue)
{
    auto* effect = instance.vstEffect;
    if (effect == nullptr || effect->setParameter == nullptr || effect->getParameter == nullptr)
        return;

    if (differs(effect->getParameter(effect, index), newValue))
        effect->setParameter(effect, index, newValue);
}

String MVCVSTPluginInstance::VSTParameter::getName(int maximumStringLength) const
{
    const auto fullName = layout.name.isNotEmpty()
                              ? layout.name
                              : instance.fetchText(effGetParamName, index, kVstParameterTextCapacity).text.trim();

    if (fullName.length() <= maximumStringLength)
        return fullName;

    if (layout.shortNames.isEmpty())
        return fullName;

    for (const auto& shortName : layout.shortNames)
        if (shortName.length() <= maximumStringLength)
            return shortName;

    return layout.shortNames[layout.shortNames.size() - 1];
}

String MVCVSTPluginInstance::VSTParameter::getLabel() const
{
    if (layout.label.isNotEmpty())
        return layout.label;

    return instance.fetchText(effGetParamLabel, index, kVstParameterTextCapacity).text.trim();
}

String MVCVSTPluginInstance::VSTParameter::getText(float value, int maximumStringLength) const
{
    if (layout.valueType != nullptr) {
        for (const auto* entry : layout.valueType->entries)
            if (entry->range.contains(value))
                return entry->name;
        return {};
    }

    if (layout.isSwitch)
        return value < 0.5f ? TRANS("Off") : TRANS("On");

    return String(value).substring(0, maximumStringLength);
}

float MVCVSTPluginInstance::VSTParameter::getValueForText(const String& text) const
{
    if (layout.valueType != nullptr)
        for (const auto* entry : layout.valueType->entries)
            if (entry->name == text)
                return (entry->range.low + entry->range.high) * 0.5f;

    const auto number = text.retainCharacters(kNumberCharacters).getFloatValue();

    if (layout.isSwitch) {
        if (onStrings.contains(text, true))
            return 1.0f;
        if (offStrings.contains(text, true))
            return 0.0f;
        return number < 0.5f ? 0.0f : 1.0f;
    }

    return number;
}

String MVCVSTPluginInstance::VSTParameter::getCurrentValueAsText() const
{
    if (layout.valueType == nullptr && layout.valueStrings.isEmpty())
        return instance.fetchText(effGetParamDisplay, index, kVstParameterTextCapacity).text.trim();

    return getText(getValue(), kCurrentTextLength);
}

} // namespace juce
