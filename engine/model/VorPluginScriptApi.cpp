/*
 * Exposes audio modules and modulator links to scripts running in Duktape contexts. Small adapter
 * functions take a native module pointer plus script arguments, filter out most bad indices and
 * null pointers, and call the module; the two register functions bind them to script names.
 * Registration first records the context in a mutex-guarded list, and a record kept by the script
 * heap takes it off again when that heap lets go. A second list holds script classes for
 * particular module kinds, which is filled first, then registered per context, and consulted
 * before the general families when a module is handed to a script.
 */
#include "engine/model/VorPluginScriptApi.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/model/VorPanelPresets.h"
#include "engine/model/VorPlugin.h"
#include "engine/model/VorUtility.h"
#include "framework/state/StateJsonWriter.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using namespace Vudarar;

namespace VorPluginScriptApi {

namespace {

// ---- Remembered contexts.

std::mutex& contextsMutex()
{
    // Guards contextList(). It is not recursive, so code that holds it must not destroy a listed
    // ContextMembership, whose destructor locks it again.
    static std::mutex mutex;
    return mutex;
}

// Callers hold contextsMutex() for as long as they use the returned reference. A context appears
// at most once, because rememberContext searches before it adds.
std::vector<duk_context*>& contextList()
{
    static std::vector<duk_context*> contexts;
    return contexts;
}

// Kept by the heap: its destruction tells that the context is gone.
struct ContextMembership final : Script::FunctionRecord {
    // A new record starts unlisted and so has no effect on the list until rememberContext sets the
    // flag.
    explicit ContextMembership(duk_context* context) : ctx(context) {}
    ~ContextMembership() override
    {
        // A record made for a context that was already listed owns no entry. Without this test its
        // destruction would remove the entry belonging to the first record while the context is
        // still alive.
        if (!listed)
            return;
        std::lock_guard<std::mutex> guard(contextsMutex());
        auto& contexts = contextList();
        contexts.erase(std::remove(contexts.begin(), contexts.end(), ctx), contexts.end());
    }
    // Serves only as the value to look for in the list; the destructor does not call into the
    // context, which is being torn down by then.
    duk_context* const ctx;
    bool listed = false; // true once the context is on the list for this record
};

// The plain function handed to VorPlugin as its script object hook, so that the module code can
// drop a module's script object without depending on this binding.
void releaseModuleScriptObject(VorPlugin* module) { forgetScriptObject(module); }

// ---- Helpers of the members.

bool isParameterIndex(VorPlugin* module, int index) { return index >= 0 && index < module->getNumParameters(); }

// Walks module, project, user expansion, file system and gives null as soon as a link is missing.
// The shared pointer comes back by value so that the caller keeps the file system alive while it
// works with the raw pointer.
std::shared_ptr<FileSystem> userFileSystem(VorPlugin* module)
{
    const VorProject* project = module->getProject();
    VorExpansion* user = project != nullptr ? project->getUserExpansion() : nullptr;
    return user != nullptr ? user->getFileSystem() : nullptr;
}

// A script may pass null for the expansion; that becomes a null file system, which the panel
// preset functions receive as it is.
std::shared_ptr<FileSystem> fileSystemOf(VorExpansion* expansion)
{
    return expansion != nullptr ? expansion->getFileSystem() : nullptr;
}

// The member pointer picks which text of the record to read, so one function serves both name and
// key. A null record or null field gives an empty string, since building a std::string from a null
// pointer is undefined.
std::string textOf(const VorPluginInfo* info, const char* VorPluginInfo::*field)
{
    return info != nullptr && info->*field != nullptr ? info->*field : "";
}

// With 3 links, indices 0 to 2 pass while -1 and 3 fail. The count is asked for at each call,
// because links can be created and removed between calls.
bool isLinkIndex(VorModulator* modulator, int index) { return index >= 0 && index < modulator->getNumLinks(); }

// ---- Module members.

void forget(VorPlugin* module) { forgetScriptObject(module); }

// Indices come straight from scripts, so one outside the module's parameters is dropped silently
// instead of reaching the module: with 10 parameters, 9 is written and 10 is ignored.
void setParameter(VorPlugin* module, int index, float value)
{
    if (isParameterIndex(module, index))
        module->setParameter(index, value);
}

float getParameter(VorPlugin* module, int index)
{
    return isParameterIndex(module, index) ? module->getParameter(index) : 0.0f;
}

std::string getParameterName(VorPlugin* module, int index)
{
    return isParameterIndex(module, index) ? module->getParameterName(index) : std::string();
}

std::string getParameterDisplay(VorPlugin* module, int index, float value)
{
    return isParameterIndex(module, index) ? module->getParameterDisplay(index, value) : std::string();
}

float getModulatedParameter(VorPlugin* module, int index)
{
    return index >= 0 ? module->getModulatedParameter(index) : 0.0f;
}

// Parameter presets have their own count, so the bound here is getNumPresetParameters() and
// isParameterIndex() would be the wrong test.
std::string getPresetParametersName(VorPlugin* module, int index)
{
    return index >= 0 && index < module->getNumPresetParameters() ? module->getPresetParametersName(index)
                                                                   : std::string();
}

std::vector<std::string> getPanelPresets(VorPlugin* module, VorExpansion* expansion, const std::string& folder)
{
    // The local shared pointer must outlive the call below, which gets only the raw pointer.
    const std::shared_ptr<FileSystem> fileSystem = fileSystemOf(expansion);
    return VorPanelPresets::getPanelPresetsFromFilesystem(*module, folder, fileSystem.get());
}

void setPanelPreset(VorPlugin* module, VorExpansion* expansion, const std::string& name)
{
    const std::shared_ptr<FileSystem> fileSystem = fileSystemOf(expansion);
    VorPanelPresets::setPanelPresetFromFilesystem(*module, name, fileSystem.get());
}

// Unlike the two user preset functions that follow, this one still makes the call without a file
// system, passing null on.
std::vector<std::string> getUserPanelPresets(VorPlugin* module, const std::string& folder)
{
    const std::shared_ptr<FileSystem> fileSystem = userFileSystem(module);
    return VorPanelPresets::getPanelPresetsFromFilesystem(*module, folder, fileSystem.get());
}

void setUserPanelPreset(VorPlugin* module, const std::string& name)
{
    // Without a user file system there is nowhere to load from, so the call has no effect and the
    // script gets no error.
    if (const std::shared_ptr<FileSystem> fileSystem = userFileSystem(module))
        VorPanelPresets::setPanelPresetFromFilesystem(*module, name, fileSystem.get());
}

void saveUserPanelPreset(VorPlugin* module, const std::string& folder)
{
    if (const std::shared_ptr<FileSystem> fileSystem = userFileSystem(module))
        VorPanelPresets::saveUserPanelPreset(*module, folder, fileSystem.get());
}

std::string getProgramName(VorPlugin* module) { return module->getProgramName(); }

void setProgramName(VorPlugin* module, std::string name) { module->setProgramName(name); }

std::string getProgramState(VorPlugin* module)
{
    // Starts as an empty JSON object because a default picojson value is null and could not take
    // members.
    picojson::value object(picojson::object {});
    module->getProgramState(object, false);
    return StateJsonWriter::toText(object);
}

void setProgramState(VorPlugin* module, std::string text)
{
    // The state rewrites the values, the settings and the voices a block reads: between blocks,
    // as a panel preset is applied.
    ScopedProcessingSuspension suspension(module->getOwnerInstrument());
    // The suspension is a named local so that it lasts until the function returns; an unnamed
    // temporary would end before this line runs.
    module->setProgramState(text);
}

// ---- Module properties.

std::string getUid(VorPlugin* module) { return module->getUid(); }

void setUid(VorPlugin* module, std::string uid) { module->setUid(uid); }

int getProcessingLevel(VorPlugin* module) { return module->getProcessingLevel(); }

// A level the kind does not allow, or the current one, changes nothing.
void setProcessingLevel(VorPlugin* module, int level)
{
    if (level != module->getProcessingLevel() && module->canSetProcessingLevel(level))
        module->setProcessingLevel(level);
}

std::string getInstanceName(VorPlugin* module) { return module->getInstanceName(); }

void setInstanceName(VorPlugin* module, std::string name) { module->setInstanceName(name); }

std::string getPluginName(VorPlugin* module) { return textOf(module->getPluginInfo(), &VorPluginInfo::displayName); }

std::string getPluginKey(VorPlugin* module) { return textOf(module->getPluginInfo(), &VorPluginInfo::key); }

bool isBypassed(VorPlugin* module) { return module->isBypassed(); }

// Bypass is written through the module's parameter path, not a separate switch, so it is handled
// like other parameter writes. The reserved index is passed directly, without the range test that
// script indices go through.
void setBypassed(VorPlugin* module, bool bypassed)
{
    module->setParameter(VorPlugin::kBypassParameter, bypassed ? VorPlugin::kBypassedValue : VorPlugin::kActiveValue);
}

int getPresetParameters(VorPlugin* module) { return module->getCurrentPresetParameters(); }

void setPresetParameters(VorPlugin* module, int index) { module->setPresetParameters(index); }

std::string getSettings(VorPlugin* module)
{
    // A module may have no settings object; the script then reads an empty string, and setSettings
    // leaves before it suspends processing.
    VorPlugin::Settings* settings = module->getSettings();
    return settings != nullptr ? settings->getStateAsString(false) : std::string();
}

void setSettings(VorPlugin* module, std::string text)
{
    VorPlugin::Settings* settings = module->getSettings();
    if (settings == nullptr)
        return;
    // The audio thread reads settings fields every span: a script's rewrite happens between blocks.
    ScopedProcessingSuspension suspension(module->getOwnerInstrument());
    // The new text goes in first and the voices are told afterwards, so they pick up the new
    // values. Both steps stay inside the suspension, so no block runs between them.
    settings->setState(text);
    module->notifyVoicesSettingsChanged();
}

std::string getStash(VorPlugin* module) { return module->getStash(); }

void setStash(VorPlugin* module, std::string text) { module->setStash(text); }

// ---- Modulator link members. An index outside the list reads a default and writes nothing.

int getLinkSource(VorModulator* modulator, int index)
{
    // The 0 for a missing link can't be told from a stored 0, so a script that needs the
    // difference compares the index with numLinks first.
    return isLinkIndex(modulator, index) ? static_cast<int>(modulator->getLinks().getLinkSource(index)) : 0;
}

std::string getLinkTarget(VorModulator* modulator, int index)
{
    return isLinkIndex(modulator, index) ? modulator->getLinks().getLinkTarget(index) : std::string();
}

int getLinkTargetParameter(VorModulator* modulator, int index)
{
    return isLinkIndex(modulator, index) ? static_cast<int>(modulator->getLinks().getLinkTargetParameter(index)) : 0;
}

void enableLink(VorModulator* modulator, int index, bool enabled)
{
    if (isLinkIndex(modulator, index))
        modulator->enableLink(index, enabled);
}

bool isLinkEnabled(VorModulator* modulator, int index)
{
    // The range test runs first and short-circuits, so a missing link reads as disabled and the
    // modulator is not asked about it.
    return isLinkIndex(modulator, index) && modulator->isLinkEnabled(index);
}

float getLinkAmount(VorModulator* modulator, int index)
{
    return isLinkIndex(modulator, index) ? modulator->getLinkAmount(index) : 0.0f;
}

void setLinkAmount(VorModulator* modulator, int index, float amount)
{
    if (isLinkIndex(modulator, index))
        modulator->setLinkAmount(index, amount);
}

float getLinkMin(VorModulator* modulator, int index)
{
    return isLinkIndex(modulator, index) ? modulator->getLinkMin(index) : 0.0f;
}

void setLinkMin(VorModulator* modulator, int index, float value)
{
    if (isLinkIndex(modulator, index))
        modulator->setLinkMin(index, value);
}

float getLinkMax(VorModulator* modulator, int index)
{
    return isLinkIndex(modulator, index) ? modulator->getLinkMax(index) : 0.0f;
}

void setLinkMax(VorModulator* modulator, int index, float value)
{
    if (isLinkIndex(modulator, index))
        modulator->setLinkMax(index, value);
}

// Passes both ends in a single call, where setLinkMin and setLinkMax change one end at a time. The
// order of min and max is not checked here.
void setLinkRange(VorModulator* modulator, int index, float min, float max)
{
    if (isLinkIndex(modulator, index))
        modulator->setLinkRange(index, min, max);
}

void removeLink(VorModulator* modulator, int index) { modulator->requestLinkRemoval(index); }

int getNumLinks(VorModulator* modulator) { return modulator->getNumLinks(); }

float getModulatorOutput(VorModulator* modulator, int output) { return modulator->getModulatorOutput(output); }

int createLink(VorModulator* modulator, int output, std::string targetUid, int parameter)
{
    return modulator->createLink(output, targetUid, parameter);
}

std::string getOutputName(VorModulator* modulator, int output) { return modulator->getOutputName(output); }

} // namespace

// May be called repeatedly for one context, as both register functions do. Later calls find the
// context listed and drop their unlisted record without touching the list.
void rememberContext(duk_context* ctx)
{
    Script::Heap& heap = Script::detail::requireHeap(ctx);
    VorPlugin::installScriptObjectHook(&releaseModuleScriptObject);
    // Made first: should keeping it fail, its destruction takes the context off the list again.
    auto membership = std::make_unique<ContextMembership>(ctx);
    {
        // The inner block releases the mutex before the heap takes the record. If keeping it
        // failed under the lock, the record's destructor would lock the same mutex again on this
        // thread and deadlock.
        std::lock_guard<std::mutex> guard(contextsMutex());
        auto& contexts = contextList();
        if (std::find(contexts.begin(), contexts.end(), ctx) != contexts.end())
            return;
        // Added before the flag is set: should push_back throw, the record is still unlisted and
        // its destructor leaves the list alone.
        contexts.push_back(ctx);
        membership->listed = true;
    }
    // From here the heap owns the record, which ties the list entry to the heap's lifetime.
    heap.keep(std::move(membership));
}

// Returns a copy made under the lock, so the caller can loop over it without holding the mutex.
// The copy does not keep contexts alive, and one destroyed later leaves a stale pointer in it.
std::vector<duk_context*> rememberedContexts()
{
    std::lock_guard<std::mutex> guard(contextsMutex());
    return contextList();
}

// Finds children by scanning the instrument's whole uid registry for modules whose feedback owner
// is this module. An empty name matches all of them; otherwise the instance name must be equal.
// With children named "A", "A" and "B", the name "A" gives two uids and "" gives three. No
// instrument or no registry gives an empty list.
std::vector<std::string> getChildModules(VorPlugin* module, const std::string& name)
{
    std::vector<std::string> uids;
    IVorInstrument* instrument = module->getOwnerInstrument();
    IVorInstrument::UidRegistry* registry = instrument != nullptr ? instrument->getUidRegistry() : nullptr;
    if (registry == nullptr)
        return uids;
    registry->forEach([&](const std::string& uid, InternalPlugin* entry) {
        // The registry holds InternalPlugin entries, and those that are not VorPlugin modules come
        // out of the cast as null and are skipped.
        auto* child = dynamic_cast<VorPlugin*>(entry);
        if (child != nullptr && child->getFeedbackOwner() == module
            && (name.empty() || child->getInstanceName() == name))
            uids.push_back(uid);
    });
    return uids;
}

void registerScriptApi(duk_context* ctx)
{
    rememberContext(ctx);
    // The members below are registered on VorPlugin alone; these links are what make them
    // reachable on objects of the five families.
    Script::setBaseClass<VorEffect, VorPlugin>(ctx);
    Script::setBaseClass<VorModulator, VorPlugin>(ctx);
    Script::setBaseClass<VorOsc, VorPlugin>(ctx);
    Script::setBaseClass<VorMidiPlayer, VorPlugin>(ctx);
    Script::setBaseClass<VorUtility, VorPlugin>(ctx);

    Script::registerMethod<VorPlugin>(ctx, "forget", &forget);
    Script::registerMethod<VorPlugin>(ctx, "setParameter", &setParameter);
    Script::registerMethod<VorPlugin>(ctx, "getParameter", &getParameter);
    Script::registerMethod<VorPlugin>(ctx, "getParameterName", &getParameterName);
    Script::registerMethod<VorPlugin>(ctx, "getParameterDisplay", &getParameterDisplay);
    Script::registerMethod<VorPlugin>(ctx, "getModulatedParameter", &getModulatedParameter);
    // The unary plus turns the captureless lambda into an ordinary function pointer, the form the
    // other registrations pass.
    Script::registerMethod<VorPlugin>(ctx, "getNumPresetParameters",
                                      +[](VorPlugin* module) { return module->getNumPresetParameters(); });
    Script::registerMethod<VorPlugin>(ctx, "getPresetParametersName", &getPresetParametersName);
    Script::registerMethod<VorPlugin>(ctx, "getPanelPresets", &getPanelPresets);
    Script::registerMethod<VorPlugin>(ctx, "setPanelPreset", &setPanelPreset);
    Script::registerMethod<VorPlugin>(ctx, "getUserPanelPresets", &getUserPanelPresets);
    Script::registerMethod<VorPlugin>(ctx, "setUserPanelPreset", &setUserPanelPreset);
    Script::registerMethod<VorPlugin>(ctx, "saveUserPanelPreset", &saveUserPanelPreset);
    // Shares its getter with the presetName property: the panel preset name a script sees is the
    // module's program name.
    Script::registerMethod<VorPlugin>(ctx, "getPanelPresetName", &getProgramName);
    Script::registerMethod<VorPlugin>(ctx, "getProgramState", &getProgramState);
    Script::registerMethod<VorPlugin>(ctx, "setProgramState", &setProgramState);
    Script::registerMethod<VorPlugin>(ctx, "getChildModules", &VorPluginScriptApi::getChildModules);

    Script::registerProperty<VorPlugin>(ctx, "uid", &getUid, &setUid);
    Script::registerProperty<VorPlugin>(ctx, "processingLevel", &getProcessingLevel, &setProcessingLevel);
    Script::registerProperty<VorPlugin>(ctx, "instanceName", &getInstanceName, &setInstanceName);
    // Registered without a setter, like pluginKey below, because both texts come from the kind's
    // static record and not from the module's own state.
    Script::registerProperty<VorPlugin>(ctx, "pluginName", &getPluginName);
    Script::registerProperty<VorPlugin>(ctx, "pluginKey", &getPluginKey);
    Script::registerProperty<VorPlugin>(ctx, "bypassed", &isBypassed, &setBypassed);
    Script::registerProperty<VorPlugin>(ctx, "presetParameters", &getPresetParameters, &setPresetParameters);
    Script::registerProperty<VorPlugin>(ctx, "settings", &getSettings, &setSettings);
    Script::registerProperty<VorPlugin>(ctx, "presetName", &getProgramName, &setProgramName);
    Script::registerProperty<VorPlugin>(ctx, "stash", &getStash, &setStash);
}

// Repeats the context and base class steps of registerScriptApi, so it does not depend on that
// function having run first for this context.
void registerModulatorLinkApi(duk_context* ctx)
{
    rememberContext(ctx);
    Script::setBaseClass<VorModulator, VorPlugin>(ctx);
    Script::registerMethod<VorModulator>(ctx, "getModulatorOutput", &getModulatorOutput);
    // Has no setter: a script changes the count through createLink and removeLink.
    Script::registerProperty<VorModulator>(ctx, "numLinks", &getNumLinks);
    Script::registerMethod<VorModulator>(ctx, "enableLink", &enableLink);
    Script::registerMethod<VorModulator>(ctx, "isLinkEnabled", &isLinkEnabled);
    Script::registerMethod<VorModulator>(ctx, "getLinkAmount", &getLinkAmount);
    Script::registerMethod<VorModulator>(ctx, "setLinkAmount", &setLinkAmount);
    Script::registerMethod<VorModulator>(ctx, "getLinkSource", &getLinkSource);
    Script::registerMethod<VorModulator>(ctx, "getLinkTarget", &getLinkTarget);
    Script::registerMethod<VorModulator>(ctx, "getLinkTargetParameter", &getLinkTargetParameter);
    Script::registerMethod<VorModulator>(ctx, "getLinkMin", &getLinkMin);
    Script::registerMethod<VorModulator>(ctx, "getLinkMax", &getLinkMax);
    Script::registerMethod<VorModulator>(ctx, "setLinkMin", &setLinkMin);
    Script::registerMethod<VorModulator>(ctx, "setLinkMax", &setLinkMax);
    Script::registerMethod<VorModulator>(ctx, "setLinkRange", &setLinkRange);
    Script::registerMethod<VorModulator>(ctx, "createLink", &createLink);
    Script::registerMethod<VorModulator>(ctx, "removeLink", &removeLink);
    Script::registerMethod<VorModulator>(ctx, "getOutputName", &getOutputName);
}

namespace {

// Built on first use, so a kind may be added during static initialisation of another source file.
// No mutex guards this list, so additions must not overlap with registration or with pushing
// modules on other threads.
std::vector<KindScriptClass>& kindScriptClasses()
{
    static std::vector<KindScriptClass> kinds;
    return kinds;
}

} // namespace

// An entry lacking either function is dropped, which lets the loops over the list call both
// pointers without testing them.
void addKindScriptClass(KindScriptClass kind)
{
    if (kind.registerClass != nullptr && kind.push != nullptr)
        kindScriptClasses().push_back(kind);
}

// Covers the kinds added so far, in the order of their addition; one added later needs another
// call for this context.
void registerKindScriptClasses(duk_context* ctx)
{
    for (const KindScriptClass& kind : kindScriptClasses())
        kind.registerClass(ctx);
}

} // namespace VorPluginScriptApi

// Gives the script the most specific class known for a module: first the registered kinds, then
// the five families, and last plain VorPlugin, so a module of an unknown family still arrives with
// the common members.
void Vudarar::Script::detail::Value<ScriptModule>::push(duk_context* ctx, const ScriptModule& value)
{
    VorPlugin* module = value.module;
    if (module != nullptr) {
        // The first kind to return true ends the search, so addition order decides between kinds
        // that accept the same module. A kind's push must leave its value on the stack when it
        // returns true and nothing when it returns false, since another push then follows.
        for (const VorPluginScriptApi::KindScriptClass& kind : VorPluginScriptApi::kindScriptClasses())
            if (kind.push(ctx, module))
                return;
    }
    // A missing module becomes script null, so a script can test for it before using a member.
    if (module == nullptr)
        duk_push_null(ctx);
    else if (auto* modulator = dynamic_cast<VorModulator*>(module))
        Value<VorModulator*>::push(ctx, modulator);
    else if (auto* effect = dynamic_cast<VorEffect*>(module))
        Value<VorEffect*>::push(ctx, effect);
    else if (auto* oscillator = dynamic_cast<VorOsc*>(module))
        Value<VorOsc*>::push(ctx, oscillator);
    else if (auto* player = dynamic_cast<VorMidiPlayer*>(module))
        Value<VorMidiPlayer*>::push(ctx, player);
    else if (auto* utility = dynamic_cast<VorUtility*>(module))
        Value<VorUtility*>::push(ctx, utility);
    else
        Value<VorPlugin*>::push(ctx, module);
}
