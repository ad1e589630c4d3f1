/*
 * Forms the engine object's scripting interface: registerMembers binds script names to small
 * functions that take the engine as their first argument. Many of them check for the instrument,
 * project, configuration or event hub and answer with an empty or neutral value without it, so a
 * script can run before anything is loaded. Queries go straight to those objects, while preset
 * loading, randomizing, module removal, MIDI and script evaluation are fired as events for
 * listeners to carry out. findModules and versionText can also be called directly from C++.
 */
#include "engine/host/EngineVstPluginApi.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineScriptContent.h"
#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/state/Configuration.h"
#include "framework/threading/Executionner.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstInstancesTracker.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <memory>

using namespace Vudarar;

namespace EngineVstPluginApi {

namespace {

using Content = EngineScriptContent::FileSystemStore;

// A string constant set at build time, so versionText can hand out the pointer and no caller frees
// it.
const char* const kProductVersion = FELU_VERSION_TEXT;

// Null while the engine has no project, so callers test the result or go through inTable first.
VorProject* projectOf(EngineVst* self) { return self->getProject(); }

// The qualified call picks the base class's function, whatever EngineVst itself declares under
// that name.
Configuration* configurationOf(EngineVst* self) { return self->VstPlugin::getConfiguration(); }

// The fallback also serves when there is no configuration at all, so callers need no null test of
// their own.
std::string configurationString(EngineVst* self, const std::string& key, const std::string& fallback)
{
    const Configuration* configuration = configurationOf(self);
    return configuration != nullptr ? configuration->getString(key, fallback) : fallback;
}

// ---- Parameters.

bool inTable(EngineVst* self, int index)
{
    // Range test shared by the parameter functions. With 128 parameters, 0 to 127 pass while -1
    // and 128 fail; without a project every index fails.
    const VorProject* project = projectOf(self);
    return project != nullptr && index >= 0 && index < project->getParametersDefinition().getNumParameters();
}

std::string getParameterName(EngineVst* self, int index)
{
    VorInstrument* instrument = self->getInstrument();
    // Both tests are needed: the instrument is dereferenced as the module registry below, and
    // inTable proves that the project exists.
    if (instrument == nullptr || !inTable(self, index))
        return std::string();
    return projectOf(self)->getParametersDefinition().getParameterDisplayName(*instrument, index);
}

// Takes the value as an argument, so a script can show the text of a value it has not set. The
// index is checked inside getParameterText.
std::string getParameterDisplay(EngineVst* self, int index, float value)
{
    return self->getInstrument() != nullptr ? self->getParameterText(index, value) : std::string();
}

int getParameterNumSteps(EngineVst* self, int index)
{
    return self->getInstrument() != nullptr && inTable(self, index) ? self->getParameterNumSteps(index)
                                                                    : VorParametersDefinition::kUnknownSteps;
}

// Whether the parameter's modules are in the current preset; a panel shows the control disabled when not.
bool hasParameterTarget(EngineVst* self, int index)
{
    // The tests run left to right, so the modules are looked up only for a valid index with an
    // instrument present.
    return self->getInstrument() != nullptr && inTable(self, index) && self->hasParameterTarget(index);
}

// A content script's own edit gesture; while the engine evaluates that parameter's gesture
// text, nothing (the gesture that sent the text reaches the host).
bool beginParameterEdit(EngineVst* self, int index) { return self->beginEdit(index); }
// No range test is needed here: EngineVst::endEdit returns true for an index outside the table
// without telling the host.
bool endParameterEdit(EngineVst* self, int index) { return self->endEdit(index); }

// An index outside the table is dropped silently, as is every index before a project exists.
void setParameter(EngineVst* self, int index, float value)
{
    if (inTable(self, index))
        self->setParameter(index, value);
}

// Unlike setParameter, this is the VST 2 route that also informs the host, so a change made by a
// script can be recorded as automation.
void setParameterAutomated(EngineVst* self, int index, float value)
{
    if (inTable(self, index))
        self->setParameterAutomated(index, value);
}

// Answers from the engine's value cache, so it needs neither a project nor an instrument; before a
// cache exists the result is 0.
float getParameter(EngineVst* self, int index) { return self->getParameter(index); }

// Changes the setting in the project's parameter definitions, the same object
// canParameterBeAutomated consults, and leaves the parameter's value alone.
void enableParameterAutomation(EngineVst* self, int index, bool enabled)
{
    if (!inTable(self, index))
        return;
    projectOf(self)->getParametersDefinition().setParameterAutomatable(index, enabled);
}

bool isParameterAutomationEnabled(EngineVst* self, int index) { return self->canParameterBeAutomated(index); }

// ---- Presets and configuration.

void loadUserPreset(EngineVst* self, std::string name)
{
    // Only a request: the listeners of the event do the loading. Without a hub or a project
    // nothing is fired.
    PluginEvents* hub = self->getPluginEvents();
    VorProject* project = projectOf(self);
    if (hub != nullptr && project != nullptr)
        hub->loadUserPresetRequested.fire(project->getUserExpansion(), name);
}

// Writes the instrument's state into the user expansion under a file name made from the program
// name. An empty name saves under the name the instrument already has.
void saveUserPreset(EngineVst* self, std::string name)
{
    VorInstrument* instrument = self->getInstrument();
    VorProject* project = projectOf(self);
    VorExpansion* user = project != nullptr ? project->getUserExpansion() : nullptr;
    if (instrument == nullptr || user == nullptr)
        return;
    // Set before the state is taken below, so the saved text is made from an instrument that
    // already carries the new name.
    if (!name.empty())
        instrument->setProgramName(name);
    std::string fileName = instrument->getProgramName();
    // Works on a local copy, so the program name itself keeps the characters a file name can't
    // have.
    VorInstrument::sanitizeFileName(fileName);
    // Tested after sanitizing, since a program name can be empty, or be left empty by it; no
    // preset is written then.
    if (fileName.empty())
        return;
    const PluginDescription* description = self->getDescription();
    // Without a description the state is saved uncompressed.
    const bool compressed = description != nullptr && description->useCompression();
    user->savePreset(fileName, instrument->getStateAsString(compressed), false);
}

void loadQuickSlotPreset(EngineVst* self, std::string slot)
{
    // The slot goes to the listeners as it came; nothing is loaded here, and without a hub the
    // call has no effect.
    if (PluginEvents* hub = self->getPluginEvents())
        hub->loadQuickSlotPresetRequested.fire(slot);
}

void saveQuickSlotPreset(EngineVst* self, std::string slot)
{
    if (PluginEvents* hub = self->getPluginEvents())
        hub->saveQuickSlotPresetRequested.fire(slot);
}

// The slot doubles as a configuration key, and its entry is the preset name. A slot without an
// entry gives an empty string.
std::string getQuickSlotPresetName(EngineVst* self, std::string slot) { return configurationString(self, slot, ""); }

void randomizePreset(EngineVst* self, std::string group, float amount)
{
    // The group and amount are passed on as an event; this function does not call the engine's
    // randomizeParameters itself.
    if (PluginEvents* hub = self->getPluginEvents())
        hub->randomizePresetRequested.fire(group, amount);
}

std::string getProgramName(EngineVst* self)
{
    VorInstrument* instrument = self->getInstrument();
    return instrument != nullptr ? instrument->getProgramName() : std::string();
}

void setProgramName(EngineVst* self, std::string name)
{
    if (VorInstrument* instrument = self->getInstrument())
        instrument->setProgramName(name);
}

std::string getConfigurationProperty(EngineVst* self, std::string key, std::string fallback)
{
    return configurationString(self, key, fallback);
}

void setConfigurationProperty(EngineVst* self, std::string key, std::string value)
{
    // Does not call save itself: a script can set several keys and then call writeConfiguration
    // once.
    if (Configuration* configuration = configurationOf(self))
        configuration->setString(key, value);
}

void writeConfiguration(EngineVst* self)
{
    if (Configuration* configuration = configurationOf(self))
        configuration->save();
}

std::string getPluginDescriptionProperty(EngineVst* self, std::string key, std::string fallback)
{
    const PluginDescription* description = self->getDescription();
    if (description == nullptr)
        return std::string();
    const picojson::value& value = description->getValue(key);
    // The type is tested first because picojson does not convert: reading a number or a boolean as
    // a string is an error. Such a value gives the fallback.
    return value.is<std::string>() ? value.get<std::string>() : fallback;
}

// ---- Modules and instrument state.

template <typename Kind>
Kind* findAs(EngineVst* self, const std::string& uid)
{
    // One lookup serves every kind. The cast yields null both for an unknown uid and for a module
    // of another kind, so asking for an effect by an oscillator's uid finds nothing.
    return dynamic_cast<Kind*>(self->findPluginByUid(uid));
}

// Returned inside a ScriptModule rather than as a bare pointer, unlike the getters below; the
// pointer in it is null when no module matches.
ScriptModule getModule(EngineVst* self, std::string uid) { return { findAs<VorPlugin>(self, uid) }; }
VorModulator* getModulator(EngineVst* self, std::string uid) { return findAs<VorModulator>(self, uid); }
VorOsc* getOscillator(EngineVst* self, std::string uid) { return findAs<VorOsc>(self, uid); }
VorEffect* getEffect(EngineVst* self, std::string uid) { return findAs<VorEffect>(self, uid); }
VorMidiPlayer* getMidiPlayer(EngineVst* self, std::string uid) { return findAs<VorMidiPlayer>(self, uid); }
VorLayer* getLayer(EngineVst* self, std::string uid) { return findAs<VorLayer>(self, uid); }
VorInstrument* instrumentOf(EngineVst* self) { return self->getInstrument(); }

void removeModule(EngineVst* self, std::string uid)
{
    PluginEvents* hub = self->getPluginEvents();
    // The module is not removed here: its uid is handed to the event's listeners, and only while
    // an instrument is present.
    if (self->getInstrument() != nullptr && hub != nullptr)
        hub->removePluginRequested.fire(uid);
}

// The script receives a copy. Changing that list does not touch the instrument until it is
// assigned back through setTags.
std::vector<std::string> getTags(EngineVst* self)
{
    VorInstrument* instrument = self->getInstrument();
    return instrument != nullptr ? instrument->getTags() : std::vector<std::string>();
}

void setTags(EngineVst* self, std::vector<std::string> tags)
{
    if (VorInstrument* instrument = self->getInstrument())
        instrument->setTags(tags);
}

std::string getStash(EngineVst* self)
{
    VorInstrument* instrument = self->getInstrument();
    return instrument != nullptr ? instrument->getStash() : std::string();
}

void setStash(EngineVst* self, std::string text)
{
    if (VorInstrument* instrument = self->getInstrument())
        instrument->setStash(text);
}

// 0 stands for no instrument as well as for a range of 0, so a script can't tell the two apart by
// the number.
int getBendRangeUp(EngineVst* self)
{
    VorInstrument* instrument = self->getInstrument();
    return instrument != nullptr ? instrument->getBendUp() : 0;
}

int getBendRangeDown(EngineVst* self)
{
    VorInstrument* instrument = self->getInstrument();
    return instrument != nullptr ? instrument->getBendDown() : 0;
}

// The instrument keeps the range in the configuration itself.
void setBendRangeUp(EngineVst* self, int semitones)
{
    if (VorInstrument* instrument = self->getInstrument())
        instrument->setBendUp(semitones);
}

// The instrument keeps the range in the configuration itself.
void setBendRangeDown(EngineVst* self, int semitones)
{
    if (VorInstrument* instrument = self->getInstrument())
        instrument->setBendDown(semitones);
}

// ---- Content.

int numExpansions(EngineVst* self) { return projectOf(self) != nullptr ? projectOf(self)->getNumExpansions() : 0; }

// Only the project is tested here; the index goes to the project unchecked.
VorExpansion* getExpansion(EngineVst* self, int index)
{
    return projectOf(self) != nullptr ? projectOf(self)->getExpansion(index) : nullptr;
}

VorExpansion* getExpansionById(EngineVst* self, std::string id)
{
    return projectOf(self) != nullptr ? projectOf(self)->getExpansionById(id) : nullptr;
}

int numUserInstruments(EngineVst* self)
{
    const VorProject* project = projectOf(self);
    // Without a user file system the count is 0 and the project is not asked for one.
    return project != nullptr && project->getUserFileSystem() ? project->getNumUserInstruments() : 0;
}

void reloadUserInstruments(EngineVst* self)
{
    if (VorProject* project = projectOf(self))
        project->reloadUserInstruments();
}

std::string getUserInstrument(EngineVst* self, int index)
{
    return projectOf(self) != nullptr ? projectOf(self)->getUserInstrument(index) : std::string();
}

// Opens a path for the script and leaves the result with the engine's content store. The script
// holds a plain pointer and gives it back through destroyFilesystem.
FileSystem* createFilesystem(EngineVst* self, std::string path)
{
    // Looked up before anything is opened, so no file system is created without a store to take
    // it.
    Content* store = Content::of(self);
    if (store == nullptr)
        return nullptr;
    return store->adoptCreated(EngineScriptContent::openForScript(*self, path));
}

void destroyFilesystem(EngineVst* self, FileSystem* fileSystem)
{
    if (fileSystem == nullptr)
        return;
    // Handed back to the store that adopted it instead of being deleted here, so the store's own
    // record stays in step.
    if (Content* store = Content::of(self))
        store->destroyCreated(fileSystem);
}

// ---- MIDI, instances and services.

void sendNoteOn(EngineVst* self, int channel, int note, int velocity)
{
    // The script names the channel first, but the event takes note, velocity, then channel. The
    // masks keep the low bits rather than clamp: with a mask of 127, note 128 becomes 0.
    if (LocalEvents* hub = self->getEvents())
        hub->sendNoteOn.fire(static_cast<unsigned char>(note & kDataMask),
                             static_cast<unsigned char>(velocity & kDataMask),
                             static_cast<unsigned char>(channel & kChannelMask), true);
}

void sendMidiCC(EngineVst* self, int channel, int controller, int value)
{
    // Reordered and masked like sendNoteOn: controller, value, then channel.
    if (LocalEvents* hub = self->getEvents())
        hub->sendControlChange.fire(static_cast<unsigned char>(controller & kDataMask),
                                    static_cast<unsigned char>(value & kDataMask),
                                    static_cast<unsigned char>(channel & kChannelMask), true);
}

// One string serves both ways: it goes out holding the code, and whatever it holds after the event
// is the result. Without a hub the code itself comes back.
std::string runIn(EngineVst* engine, const std::string& code)
{
    std::string text = code;
    if (PluginEvents* hub = engine->getPluginEvents())
        hub->evaluateScript.fire(text);
    return text;
}

// Runs the code in every tracked engine and collects one result for each. With the caller A and
// others B and C, kRunSelfFirst gives A, B, C and kRunSelfLast gives B, C, A; another mode leaves
// A out.
std::vector<std::string> runOnAllInstances(EngineVst* self, std::string code, int mode)
{
    std::vector<std::string> results;
    VstInstancesTracker* tracker = Executionner<VstInstancesTracker>::getInstance();
    if (mode == kRunSelfFirst)
        results.push_back(runIn(self, code));
    std::vector<VstPlugin*> snapshot;
    // Copied first, because the code run below may create or destroy instances and so change the
    // tracker in the middle of a walk.
    if (tracker != nullptr)
        tracker->forEach([&snapshot](VstPlugin* const&, VstPlugin* const& plugin) { snapshot.push_back(plugin); });
    for (VstPlugin* plugin : snapshot) {
        // A run may destroy instances: only those still tracked are reached.
        VstInstancesTracker* live = Executionner<VstInstancesTracker>::getInstance(true);
        // Must come before the pointer is used: the comparison and the lookup need only its
        // address, while the cast below reads the object. The caller is skipped since the mode
        // decides its place.
        if (plugin == self || live == nullptr || !live->contains(plugin))
            continue;
        // Tracked plug-ins that are not engines add no result, so the list can be shorter than the
        // number of instances.
        if (auto* engine = dynamic_cast<EngineVst*>(plugin))
            results.push_back(runIn(engine, code));
    }
    if (mode == kRunSelfLast)
        results.push_back(runIn(self, code));
    return results;
}

int getOversampling(EngineVst* self) { return self->getNumDecimators(); }
void setOversampling(EngineVst* self, int exponent) { self->setNumDecimators(exponent); }

std::string getVersion(EngineVst*) { return kProductVersion; }
std::string getInstallDirectory(EngineVst* self) { return self->getDataFolder(); }

std::string getUpdateServer(EngineVst* self)
{
    const VorProject* project = projectOf(self);
    // The project's server comes first. Without a project the configuration entry is used, and the
    // built-in default when there is no configuration.
    return project != nullptr ? project->getUpdateServer() : configurationString(self, VorProject::kUpdateServerKey,
                                                                                 VorProject::defaultUpdateServer());
}

std::string getRemoteFile(EngineVst*, std::string) { return std::string(); }
bool isVantrel(EngineVst*) { return false; }

} // namespace

const char* versionText() { return kProductVersion; }

// Finds modules by uid. A pattern with a leading star matches by ending, and any other pattern is
// an exact uid that gives one result or none.
std::vector<std::string> findModules(VorInstrument* instrument, const std::string& pattern)
{
    std::vector<std::string> uids;
    // An empty pattern must leave here, since front() below needs at least one character.
    if (instrument == nullptr || pattern.empty())
        return uids;
    const IVorInstrument::UidRegistry* registry = instrument->getUidRegistry();
    if (registry == nullptr)
        return uids;
    if (pattern.front() != '*') {
        if (registry->contains(pattern))
            uids.push_back(pattern);
        return uids;
    }
    // Only the first star is special; later ones are compared as plain characters. A lone "*"
    // leaves an empty suffix, which matches every uid.
    const std::string suffix = pattern.substr(1);
    registry->forEach([&](const std::string& uid, InternalPlugin* const&) {
        // The length test keeps the unsigned subtraction from wrapping. "*Osc" matches "MainOsc"
        // by comparing 3 characters from position 4.
        if (uid.size() >= suffix.size() && uid.compare(uid.size() - suffix.size(), suffix.size(), suffix) == 0)
            uids.push_back(uid);
    });
    return uids;
}

// The quoted names are what content scripts call, so renaming one breaks scripts that use it,
// while the C++ function behind it can be renamed freely.
void registerMembers(duk_context* ctx)
{
    // Parameters, presets and configuration.
    Script::registerMethod<EngineVst>(ctx, "getParameterName", &getParameterName);
    Script::registerMethod<EngineVst>(ctx, "getParameterDisplay", &getParameterDisplay);
    Script::registerMethod<EngineVst>(ctx, "getParameterNumSteps", &getParameterNumSteps);
    Script::registerMethod<EngineVst>(ctx, "hasParameterTarget", &hasParameterTarget);
    Script::registerMethod<EngineVst>(ctx, "beginEdit", &beginParameterEdit);
    Script::registerMethod<EngineVst>(ctx, "endEdit", &endParameterEdit);
    Script::registerMethod<EngineVst>(ctx, "setParameter", &setParameter);
    Script::registerMethod<EngineVst>(ctx, "setParameterAutomated", &setParameterAutomated);
    Script::registerMethod<EngineVst>(ctx, "getParameter", &getParameter);
    Script::registerMethod<EngineVst>(ctx, "enableParameterAutomation", &enableParameterAutomation);
    Script::registerMethod<EngineVst>(ctx, "isParameterAutomationEnabled", &isParameterAutomationEnabled);
    Script::registerMethod<EngineVst>(ctx, "loadUserPreset", &loadUserPreset);
    Script::registerMethod<EngineVst>(ctx, "saveUserPreset", &saveUserPreset);
    Script::registerMethod<EngineVst>(ctx, "loadQuickSlotPreset", &loadQuickSlotPreset);
    Script::registerMethod<EngineVst>(ctx, "saveQuickSlotPreset", &saveQuickSlotPreset);
    Script::registerMethod<EngineVst>(ctx, "getQuickSlotPresetName", &getQuickSlotPresetName);
    Script::registerMethod<EngineVst>(ctx, "randomizePreset", &randomizePreset);
    Script::registerProperty<EngineVst>(ctx, "programName", &getProgramName, &setProgramName);
    Script::registerMethod<EngineVst>(ctx, "getConfigurationProperty", &getConfigurationProperty);
    Script::registerMethod<EngineVst>(ctx, "setConfigurationProperty", &setConfigurationProperty);
    Script::registerMethod<EngineVst>(ctx, "writeConfiguration", &writeConfiguration);
    Script::registerMethod<EngineVst>(ctx, "getPluginDescriptionProperty", &getPluginDescriptionProperty);

    // Modules and instrument state.
    Script::registerMethod<EngineVst>(ctx, "findModules", +[](EngineVst* self, std::string pattern) {
        // The wrapper adapts the engine to the instrument that findModules expects. The plus sign
        // turns the lambda into a plain function pointer, the form the other registrations pass.
        return findModules(self->getInstrument(), pattern);
    });
    Script::registerMethod<EngineVst>(ctx, "getModule", &getModule);
    Script::registerMethod<EngineVst>(ctx, "getModulator", &getModulator);
    Script::registerMethod<EngineVst>(ctx, "getOscillator", &getOscillator);
    Script::registerMethod<EngineVst>(ctx, "getEffect", &getEffect);
    Script::registerMethod<EngineVst>(ctx, "getMidiPlayer", &getMidiPlayer);
    Script::registerMethod<EngineVst>(ctx, "getLayer", &getLayer);
    Script::registerMethod<EngineVst>(ctx, "removeModule", &removeModule);
    // Registered with a getter alone, as is the project below; tags and stash have a setter too,
    // so a script can assign them.
    Script::registerProperty<EngineVst>(ctx, "instrument", &instrumentOf);
    Script::registerProperty<EngineVst>(ctx, "project", &projectOf);
    Script::registerProperty<EngineVst>(ctx, "tags", &getTags, &setTags);
    Script::registerProperty<EngineVst>(ctx, "stash", &getStash, &setStash);
    Script::registerProperty<EngineVst>(ctx, "bendRangeUp", &getBendRangeUp, &setBendRangeUp);
    Script::registerProperty<EngineVst>(ctx, "bendRangeDown", &getBendRangeDown, &setBendRangeDown);

    // Content.
    Script::registerProperty<EngineVst>(ctx, "numExpansions", &numExpansions);
    Script::registerMethod<EngineVst>(ctx, "getExpansion", &getExpansion);
    Script::registerMethod<EngineVst>(ctx, "getExpansionById", &getExpansionById);
    Script::registerProperty<EngineVst>(ctx, "numUserInstruments", &numUserInstruments);
    Script::registerMethod<EngineVst>(ctx, "getUserInstrument", &getUserInstrument);
    Script::registerMethod<EngineVst>(ctx, "reloadUserInstruments", &reloadUserInstruments);
    Script::registerMethod<EngineVst>(ctx, "createFilesystem", &createFilesystem);
    // The counterpart of createFilesystem: a script passes back the object it got there.
    Script::registerMethod<EngineVst>(ctx, "destroyFilesystem", &destroyFilesystem);

    // MIDI, instances and services.
    Script::registerMethod<EngineVst>(ctx, "sendNoteOn", &sendNoteOn);
    Script::registerMethod<EngineVst>(ctx, "sendMidiCC", &sendMidiCC);
    Script::registerMethod<EngineVst>(ctx, "runOnAllInstances", &runOnAllInstances);
    Script::registerProperty<EngineVst>(ctx, "oversampling", &getOversampling, &setOversampling);
    Script::registerProperty<EngineVst>(ctx, "version", &getVersion);
    // The same function stands behind both the property and the method, so the two forms can't
    // disagree.
    Script::registerMethod<EngineVst>(ctx, "getVersion", &getVersion);
    Script::registerProperty<EngineVst>(ctx, "installDirectory", &getInstallDirectory);
    Script::registerProperty<EngineVst>(ctx, "updateServer", &getUpdateServer);
    Script::registerMethod<EngineVst>(ctx, "getRemoteFile", &getRemoteFile);
    Script::registerProperty<EngineVst>(ctx, "isVantrel", &isVantrel);
}

} // namespace EngineVstPluginApi
