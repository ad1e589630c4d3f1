/*
 * Creates hosted VST effects, from a bundle on disk or from an entry point in the process, and
 * scans bundles for the plug-ins they hold. Both routes meet in createInstance, which runs the
 * entry point, sets up and opens the effect, works out its buses and wraps it in an instance. The
 * caller then links effect and instance through resvd2 and calls initialise. Failures along the
 * way come back as null, and effects are called through a dispatcher wrapper that turns exceptions
 * into 0.
 */
#include "shell/MVCVSTPluginFormat.h"

#include "shell/MVCVSTPluginInstance.h"
#include "shell/VstSpeakerMapping.h"

#include <algorithm>
#include <cstring>

namespace juce {

// Written by createFromDescription before it runs a module's entry point; the in-process route
// leaves it alone.
std::atomic<int> MVCVSTPluginFormat::shellUIDToCreate{0};

namespace {

// A shell that never answers 0 would otherwise keep a scan going for ever.
constexpr int kMaxShellSubPlugins = 4096;

// Both pointers are filled in by the effect and refer to memory that this code never frees. Null
// means that no arrangement was reported.
struct SpeakerArrangements {
    VstSpeakerArrangement* inputs = nullptr;
    VstSpeakerArrangement* outputs = nullptr;
};

SpeakerArrangements getSpeakerArrangements(AEffect* effect)
{
    SpeakerArrangements arrangements;
    // An effect without inputs is not asked at all: with 0 inputs and 2 outputs both pointers stay
    // null, and the output buses are then described from the pins.
    if (effect->numInputs == 0)
        return arrangements;

    // The effect receives the addresses of the two pointers, one in the value argument and one in
    // ptr, and writes its own pointers there. If it answers 0, whatever it wrote is dropped.
    const auto inputs = reinterpret_cast<VstIntPtr>(&arrangements.inputs);
    if (MVCVSTPluginFormat::callEffect(effect, effGetSpeakerArrangement, 0, inputs, &arrangements.outputs, 0.0f) == 0)
        return {};

    return arrangements;
}

// The name an effect gives itself: its effect name, else its product name; empty when it gives none.
String reportedName(AEffect* effect)
{
    for (const auto opcode : {effGetEffectName, effGetProductString}) {
        // Zeroed, with one byte more than strnlen may read, so a name that fills the whole
        // capacity without a terminator is still read within bounds.
        char text[kVstNameTextCapacity + 1] = {};
        if (MVCVSTPluginFormat::callEffect(effect, opcode, 0, 0, text, 0.0f) == 0)
            continue;
        const auto name = String::fromUTF8(text, (int) strnlen(text, kVstNameTextCapacity)).trim();
        // A name made only of blanks is empty after the trim and leads on to the next opcode, just
        // as a reply of 0 does.
        if (name.isNotEmpty())
            return name;
    }
    return {};
}

String pinLabel(const VstPinProperties& pin)
{
    // A label may fill its array without a terminator, so the length is limited to the array's
    // size.
    return String::fromUTF8(pin.label, (int) strnlen(pin.label, sizeof(pin.label)));
}

bool queryPin(AEffect* effect, bool isInput, int channel, VstPinProperties& pin)
{
    // Cleared first, so a field the effect does not write reads as 0 and a flag it does not set
    // counts as off.
    pin = {};
    const auto opcode = isInput ? effGetInputProperties : effGetOutputProperties;
    return MVCVSTPluginFormat::callEffect(effect, opcode, channel, 0, &pin, 0.0f) != 0;
}

// Adds one bus per pin and moves on by the number of channels in that pin's layout. With 6
// outputs, three stereo pins and no arrangement, it asks at channels 0, 2 and 4 and adds three
// stereo buses. If not even the first pin can be used, a single bus covers the whole direction.
void addBusesOfDirection(AEffect* effect, bool isInput, VstSpeakerArrangement* arrangement,
                         MVCVSTPluginInstance::BusesProperties& buses)
{
    const int maxChannels = jmax(0, (int) (isInput ? effect->numInputs : effect->numOutputs));
    bool addedBus = false;

    for (int channel = 0; channel < maxChannels;) {
        VstPinProperties pin;
        if (! queryPin(effect, isInput, channel, pin))
            break;

        AudioChannelSet layout;
        // A speaker type given by the pin itself wins over everything else. A pin without one is
        // read as stereo or mono only when no arrangement was reported; otherwise the walk stops,
        // so that the arrangement can describe the direction.
        if ((pin.flags & kVstPinUseSpeaker) != 0) {
            layout = VstSpeakerMapping::channelSetForArrangementType(pin.arrangementType);
            // A disabled layout has 0 channels, so going on with it would leave the channel
            // unchanged and the loop would never end.
            if (layout.isDisabled())
                break;
        } else if (arrangement == nullptr) {
            layout = (pin.flags & kVstPinIsStereo) != 0 ? AudioChannelSet::stereo() : AudioChannelSet::mono();
        } else {
            break;
        }

        buses.addBus(isInput, pinLabel(pin), layout, true);
        addedBus = true;
        channel += layout.size();
    }

    // Buses found before the walk stopped are kept, and the channels after them get none.
    if (addedBus || maxChannels == 0)
        return;

    String busName = isInput ? "Input" : "Output";
    VstPinProperties pin;
    // If the query succeeds, the pin's label replaces the default name, even when the label is
    // empty.
    if (queryPin(effect, isInput, 0, pin))
        busName = pinLabel(pin);

    // Without an arrangement the layout follows from the channel count alone: 2 channels give
    // stereo.
    const auto layout = arrangement != nullptr ? VstSpeakerMapping::channelSetForArrangement(*arrangement)
                                               : AudioChannelSet::canonicalChannelSet(maxChannels);
    buses.addBus(isInput, busName, layout, true);
}

} // namespace

// Returns the effect's own answer, or 0 if there is no effect, no dispatcher or an exception.
// Callers cannot tell these cases from an effect that answers 0, so they treat 0 as "not
// supported".
pointer_sized_int MVCVSTPluginFormat::callEffect(AEffect* effect, int opcode, int index, pointer_sized_int value,
                                                 void* ptr, float opt)
{
    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;

    try {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Creation

MVCVSTPluginInstance* MVCVSTPluginFormat::createInstanceFromEntryPoint(ModuleHandle::MainCall entry, int blockSize,
                                                                      const Array<int>& metaParameterIndices,
                                                                      const String& productIdentifier,
                                                                      double sampleRate)
{
    // No exception leaves this function. On every failure the smart pointers let go of the
    // instance and the module, and the caller gets null.
    try {
        ModuleHandle::Ptr module = new ModuleHandle(File(), entry);
        if (! module->open())
            return nullptr;

        std::unique_ptr<MVCVSTPluginInstance> instance(
            createInstance(module, blockSize, metaParameterIndices, productIdentifier, sampleRate));
        if (instance == nullptr || instance->getEffect() == nullptr)
            return nullptr;

        // Linked before initialise, so that getInstanceFromEffect already finds the instance if it
        // is asked during that call. The address stays valid after release, which only hands over
        // ownership.
        instance->getEffect()->resvd2 = reinterpret_cast<VstIntPtr>(instance.get());
        instance->initialise(sampleRate, blockSize);
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

// The instance returned is open but not finished: the caller must still set resvd2 and call
// initialise, as both creation routes do.
MVCVSTPluginInstance* MVCVSTPluginFormat::createInstance(ModuleHandle::Ptr module, int blockSize,
                                                        const Array<int>& metaParameterIndices,
                                                        const String& productIdentifier, double sampleRate)
{
    if (module == nullptr)
        return nullptr;

    auto* effect = constructEffect(*module);
    if (effect == nullptr)
        return nullptr;

    // Until the caller links the instance, getInstanceFromEffect answers null for this effect
    // instead of reading a leftover value.
    effect->resvd2 = 0;

    // A small request is raised to the minimum for the effect's setup and for the instance's
    // constructor. The later initialise gets the size the caller asked for.
    const auto raisedBlockSize = jmax(blockSize, kMinimumCreationBlockSize);
    callEffect(effect, effIdentify, 0, 0, nullptr, 0.0f);
    // Rate and block size are sent before effOpen, so the effect already knows them when it opens.
    callEffect(effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    callEffect(effect, effSetBlockSize, 0, raisedBlockSize, nullptr, 0.0f);
    callEffect(effect, effOpen, 0, 0, nullptr, 0.0f);

    try {
        const auto buses = queryBusLayout(effect);
        return new MVCVSTPluginInstance(module, buses, effect, raisedBlockSize, metaParameterIndices, sampleRate,
                                        productIdentifier);
    } catch (...) {
        // No instance exists to close the effect, so the effOpen above is answered here.
        callEffect(effect, effClose, 0, 0, nullptr, 0.0f);
        return nullptr;
    }
}

AEffect* MVCVSTPluginFormat::constructEffect(ModuleHandle& module)
{
    if (module.moduleMain == nullptr)
        return nullptr;

    // Lives until the function returns, so the name queries below run inside the scope as well as
    // the entry point.
    const MVCVSTPluginInstance::InsideVSTCallbackScope insideCall;
    if (module.bundleRef != nullptr && module.resFileId != 0)
        if (auto loader = Vudarar::PluginBundleLoader::get())
            loader->useResourceMap(module.resFileId);

    AEffect* effect = nullptr;
    // An entry point that throws counts the same as one that returns null.
    try {
        effect = module.moduleMain(&MVCVSTPluginInstance::hostCallback);
    } catch (...) {
        effect = nullptr;
    }
    // Without the right magic number the memory cannot be taken for an AEffect, so its dispatcher
    // is not called, not even to close it.
    if (effect != nullptr && effect->magic != kEffectMagic)
        effect = nullptr;

    // An in-process entry point has no bundle to be named after: the effect names itself.
    if (effect != nullptr && module.pluginName.isEmpty())
        module.pluginName = reportedName(effect);

    // Written for failed attempts too, where the name may still be empty.
    Logger::writeToLog("Creating VST instance: " + module.pluginName);
    return effect;
}

// ---------------------------------------------------------------------------
// Bus layouts

MVCVSTPluginInstance::BusesProperties MVCVSTPluginFormat::queryBusLayout(AEffect* effect)
{
    MVCVSTPluginInstance::BusesProperties buses;
    if (effect == nullptr || (effect->numInputs == 0 && effect->numOutputs == 0))
        return buses;

    // An effect that reports no layout of its own is first offered one based on its channel
    // counts: 2 in and 2 out gives stereo both ways. Its reply is ignored; the buses follow from
    // what it reports when asked again below.
    if (! hasDefaultChannelLayouts(effect)) {
        VstSpeakerArrangementBuffer inputs(AudioChannelSet::canonicalChannelSet(jmax(0, (int) effect->numInputs)));
        VstSpeakerArrangementBuffer outputs(AudioChannelSet::canonicalChannelSet(jmax(0, (int) effect->numOutputs)));
        callEffect(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(inputs.get()), outputs.get(),
                   0.0f);
    }

    const auto arrangements = getSpeakerArrangements(effect);
    addBusesOfDirection(effect, true, arrangements.inputs, buses);
    addBusesOfDirection(effect, false, arrangements.outputs, buses);
    return buses;
}

// True if the effect reports both arrangements, or if the walk over its pins, inputs first, meets
// one with a speaker type. One failed pin query ends the search with false, even before the
// outputs are looked at.
bool MVCVSTPluginFormat::hasDefaultChannelLayouts(AEffect* effect)
{
    if (effect == nullptr)
        return false;

    const auto arrangements = getSpeakerArrangements(effect);
    if (arrangements.inputs != nullptr && arrangements.outputs != nullptr)
        return true;

    for (const bool isInput : {true, false}) {
        const int maxChannels = isInput ? effect->numInputs : effect->numOutputs;
        for (int channel = 0; channel < maxChannels;) {
            VstPinProperties pin;
            if (! queryPin(effect, isInput, channel, pin))
                return false;
            if ((pin.flags & kVstPinUseSpeaker) != 0)
                return true;
            // A stereo pin covers two channels: with 4 inputs in stereo pairs, only channels 0 and
            // 2 are asked.
            channel += (pin.flags & kVstPinIsStereo) != 0 ? 2 : 1;
        }
    }

    return false;
}

// ---------------------------------------------------------------------------
// Instance services

void MVCVSTPluginFormat::setExtraFunctions(AudioPluginInstance* instance, ExtraFunctions* functions)
{
    // Ownership is taken before the type is tested, so the functions are deleted even when the
    // instance belongs to another format.
    std::unique_ptr<ExtraFunctions> owned(functions);
    if (auto* vstInstance = dynamic_cast<MVCVSTPluginInstance*>(instance))
        vstInstance->setExtraFunctions(std::move(owned));
}

AudioPluginInstance* MVCVSTPluginFormat::getInstanceFromEffect(void* effect)
{
    if (effect == nullptr)
        return nullptr;

    // The cast must name the same type that was stored in resvd2; the conversion to the base class
    // comes after it, on the return. A value of 0 gives null.
    return reinterpret_cast<MVCVSTPluginInstance*>(static_cast<AEffect*>(effect)->resvd2);
}

pointer_sized_int MVCVSTPluginFormat::dispatchToInstance(AudioPluginInstance* instance, int opcode, int index,
                                                         pointer_sized_int value, void* ptr, float opt)
{
    // The cast gives null for a null instance as well as for one of another format, and both
    // answer 0.
    if (auto* vstInstance = dynamic_cast<MVCVSTPluginInstance*>(instance))
        return vstInstance->dispatch(opcode, index, value, ptr, opt);

    return 0;
}

// ---------------------------------------------------------------------------
// Format operations

bool MVCVSTPluginFormat::fileMightContainThisPluginType(const String& fileOrIdentifier)
{
    // Tested before the File is built, because JUCE expects an absolute path there. A bundle is a
    // directory, so a plain file with the right extension is refused below.
    if (! File::isAbsolutePath(fileOrIdentifier))
        return false;

    const File file(fileOrIdentifier);
    return file.isDirectory() && file.hasFileExtension(ModuleHandle::kBundleExtension);
}

bool MVCVSTPluginFormat::pluginNeedsRescanning(const PluginDescription& description)
{
    // Any difference counts, so a bundle replaced by an older copy is scanned again too.
    return File::createFileWithoutCheckingPath(description.fileOrIdentifier).getLastModificationTime()
           != description.lastFileModTime;
}

bool MVCVSTPluginFormat::doesPluginStillExist(const PluginDescription& description)
{
    return File::createFileWithoutCheckingPath(description.fileOrIdentifier).exists();
}

StringArray MVCVSTPluginFormat::searchPathsForPlugins(const FileSearchPath& directoriesToSearch, bool recursive,
                                                      bool)
{
    StringArray results;

    // The iterator stays in one folder and the lambda does the descending itself. That way a
    // folder recognised as a bundle is listed but never searched inside.
    std::function<void(const File&)> search = [&](const File& folder) {
        for (const auto& entry :
             RangedDirectoryIterator(folder, false, "*", File::findFilesAndDirectories)) {
            const auto path = entry.getFile().getFullPathName();
            if (fileMightContainThisPluginType(path))
                results.add(path);
            else if (recursive && entry.isDirectory())
                search(entry.getFile());
        }
    };

    for (int i = 0; i < directoriesToSearch.getNumPaths(); ++i)
        search(directoriesToSearch[i]);

    return results;
}

FileSearchPath MVCVSTPluginFormat::getDefaultLocationsToSearch()
{
    return FileSearchPath(kDefaultSearchPath);
}

void MVCVSTPluginFormat::createARAFactoryAsync(const PluginDescription&, ARAFactoryCreationCallback callback)
{
    // Answers before returning, with an empty result: no ARA factory is offered.
    callback({});
}

std::unique_ptr<MVCVSTPluginInstance> MVCVSTPluginFormat::createFromDescription(const PluginDescription& description,
                                                                                double sampleRate, int blockSize)
{
    std::unique_ptr<MVCVSTPluginInstance> instance;
    if (! fileMightContainThisPluginType(description.fileOrIdentifier))
        return instance;

    const File file(description.fileOrIdentifier);
    // The working directory belongs to the whole process. It points at the bundle's parent folder
    // while the plug-in loads and is put back below, whether or not an instance was made.
    const auto previousDirectory = File::getCurrentWorkingDirectory();
    file.getParentDirectory().setAsCurrentWorkingDirectory();

    if (auto module = ModuleHandle::findOrCreateModule(file)) {
        // Must be set before createInstance runs the entry point. With uniqueId 0 and
        // deprecatedUid 1234 the value is 1234; with both at 0 no particular sub-plug-in is named.
        shellUIDToCreate = description.uniqueId != 0 ? description.uniqueId : description.deprecatedUid;
        instance.reset(createInstance(module, blockSize, {}, {}, sampleRate));

        if (instance != nullptr) {
            if (auto* effect = instance->getEffect()) {
                effect->resvd2 = reinterpret_cast<VstIntPtr>(instance.get());
                instance->initialise(sampleRate, blockSize);
            } else {
                instance.reset();
            }
        }
    }

    previousDirectory.setAsCurrentWorkingDirectory();
    return instance;
}

void MVCVSTPluginFormat::createPluginInstance(const PluginDescription& description, double initialSampleRate,
                                              int initialBufferSize, PluginCreationCallback callback)
{
    auto instance = createFromDescription(description, initialSampleRate, initialBufferSize);
    // The error text is settled before the instance is moved away. The callback runs before this
    // function returns and gets either an instance with an empty text or null with a message.
    const auto error = instance != nullptr ? String() : TRANS(kLoadFailureMessage).replace("XXX", kFormatNameInMessages);
    callback(std::move(instance), error);
}

void MVCVSTPluginFormat::findAllTypesForFile(OwnedArray<PluginDescription>& results, const String& fileOrIdentifier)
{
    if (! fileMightContainThisPluginType(fileOrIdentifier))
        return;

    PluginDescription description;
    description.fileOrIdentifier = fileOrIdentifier;
    // With both ids at 0 the first creation asks for no particular sub-plug-in, so a shell can
    // present itself as a shell.
    description.uniqueId = description.deprecatedUid = 0;

    auto created = createInstanceFromDescription(description, kScanSampleRate, kScanBlockSize);
    auto* instance = dynamic_cast<MVCVSTPluginInstance*>(created.get());
    if (instance == nullptr)
        return;

    instance->fillInPluginDescription(description);

    if (instance->dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f) != kPlugCategShell) {
        results.add(new PluginDescription(description));
        instance->dispatch(effOpen, 0, 0, nullptr, 0.0f);
        return;
    }

    // The first instance has to stay alive during the loop, since it is the one that hands out the
    // next id on each call. The loop ends at id 0 or at the limit.
    for (int count = 0; count < kMaxShellSubPlugins; ++count) {
        char shellName[kShellNameCapacity] = {};
        const auto uid = (int) instance->dispatch(effShellGetNextPlugin, 0, 0, shellName, 0.0f);
        if (uid == 0)
            break;

        const auto subName = String::fromUTF8(shellName, (int) strnlen(shellName, sizeof(shellName)));
        // The same description is reused in each round; the id written here is what
        // createFromDescription passes on to select the sub-plug-in.
        description.uniqueId = description.deprecatedUid = uid;
        description.name = subName;
        aboutToScanVSTShellPlugin(description);

        auto sub = createInstanceFromDescription(description, kScanSampleRate, kScanBlockSize);
        if (auto* subInstance = dynamic_cast<MVCVSTPluginInstance*>(sub.get())) {
            subInstance->fillInPluginDescription(description);
            description.hasSharedContainer = true;
            // Set again because the name from the shell's own list is to win over what
            // fillInPluginDescription may have written.
            description.name = subName;

            // Compared with the whole list, including entries the caller had in it before this
            // scan.
            const auto isDuplicate = std::any_of(results.begin(), results.end(), [&](const PluginDescription* known) {
                return known->isDuplicateOf(description);
            });
            if (! isDuplicate)
                results.add(new PluginDescription(description));
        }
    }
}

} // namespace juce
