/*
 * Exposes the instrument to scripts through free functions that take it as their first argument
 * and are bound to names in registerScriptApi. Lookups go through the uid registry, additions go
 * to a layer or to the instrument itself, and removal is only requested through the engine's
 * events. Most getters and setters forward directly, while those that depend on a project, an
 * index or a path check it first. Two save functions write the full state or only the parameters
 * as a preset into an expansion.
 */
#include "engine/instrument/VorInstrumentScriptApi.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/state/Configuration.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/state/Serializable.h"
#include "framework/script/ScriptBinding.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace Vudarar;

namespace VorInstrumentScriptApi {

namespace {

constexpr const char* kVorInstrumentScriptApiPathKey = "path";
constexpr const char* kVorInstrumentScriptApiPluginNameKey = "pluginName";

// ---- Lookups.

template <typename Kind>
Kind* findAs(VorInstrument* instrument, const std::string& uid)
{
    // A uid of the wrong kind gives null just like an unknown one, so a script cannot tell the two
    // apart.
    const auto entry = instrument->getUidRegistry()->find(uid);
    return entry && *entry != nullptr ? dynamic_cast<Kind*>(*entry) : nullptr;
}

// The module is wrapped in a ScriptModule, and an unknown uid gives a wrapper around null rather
// than a null result.
ScriptModule getModule(VorInstrument* instrument, std::string uid) { return { findAs<VorPlugin>(instrument, uid) }; }
VorModulator* getModulator(VorInstrument* instrument, std::string uid) { return findAs<VorModulator>(instrument, uid); }
VorOsc* getOscillator(VorInstrument* instrument, std::string uid) { return findAs<VorOsc>(instrument, uid); }
VorEffect* getEffect(VorInstrument* instrument, std::string uid) { return findAs<VorEffect>(instrument, uid); }
VorMidiPlayer* getMidiPlayer(VorInstrument* instrument, std::string uid) { return findAs<VorMidiPlayer>(instrument, uid); }
VorUtility* getUtility(VorInstrument* instrument, std::string uid) { return findAs<VorUtility>(instrument, uid); }
VorLayer* getLayer(VorInstrument* instrument, std::string uid) { return findAs<VorLayer>(instrument, uid); }

// Does not remove anything itself: the request is answered by the handler that the primary
// instrument subscribed, which detaches the module before destroying it. Without engine events the
// call does nothing.
void removeModule(VorInstrument* instrument, std::string uid)
{
    if (PluginEvents* events = instrument->getEngineEvents())
        events->removePluginRequested.fire(uid);
}

// ---- Adds. A module made by the instrument takes the uid asked for, with "_" appended
// while it is taken.

template <typename Kind>
Kind* renamed(VorInstrument* instrument, Kind* module, const std::string& uid)
{
    // A module that already has the wanted uid must leave here, since the loop below would find
    // the module's own entry and rename it for no reason.
    if (module == nullptr || uid.empty() || module->getUid() == uid)
        return module;
    std::string free = uid;
    // If "lfo" and "lfo_" are taken, the module becomes "lfo__". The number of attempts is bounded
    // by kMaxUidRenames.
    for (int i = 0; i < kMaxUidRenames && instrument->getUidRegistry()->contains(free); ++i)
        free = VorInstrument::appendUnderscore(free, {});
    module->setUid(free);
    return module;
}

// Chooses the owner by layerUid. A layer receives the uid directly, whereas the instrument creates
// the module under a uid of its own and renamed then applies the one asked for.
template <typename Kind, typename InLayer, typename InInstrument>
Kind* addTo(VorInstrument* instrument, const std::string& tag, const std::string& uid, const std::string& layerUid,
            InLayer inLayer, InInstrument inInstrument)
{
    if (!layerUid.empty()) {
        VorLayerBase* layer = findAs<VorLayerBase>(instrument, layerUid);
        // An unknown layer gives null and creates nothing; it does not fall back to the
        // instrument.
        return layer != nullptr ? inLayer(*layer, tag, uid) : nullptr;
    }
    return renamed(instrument, inInstrument(*instrument, tag), uid);
}

// Oscillators are created only inside a layer, so an empty layerUid gives null.
VorOsc* addOscillator(VorInstrument* instrument, std::string tag, std::string uid, std::string layerUid)
{
    return addTo<VorOsc>(
        instrument, tag, uid, layerUid,
        [](VorLayerBase& layer, const std::string& t, const std::string& u) { return layer.addOscillator(t, u); },
        [](VorInstrument&, const std::string&) -> VorOsc* { return nullptr; });
}

VorEffect* addEffect(VorInstrument* instrument, std::string tag, std::string uid, std::string layerUid)
{
    return addTo<VorEffect>(
        instrument, tag, uid, layerUid,
        [](VorLayerBase& layer, const std::string& t, const std::string& u) { return layer.addEffect(t, u); },
        [](VorInstrument& owner, const std::string& t) { return owner.addEffect(t, std::string()); });
}

VorModulator* addModulator(VorInstrument* instrument, std::string tag, std::string uid, std::string layerUid)
{
    return addTo<VorModulator>(
        instrument, tag, uid, layerUid,
        [](VorLayerBase& layer, const std::string& t, const std::string& u) { return layer.addModulator(t, u); },
        [](VorInstrument& owner, const std::string& t) { return owner.addModulator(t, std::string()); });
}

VorMidiPlayer* addMidiPlayer(VorInstrument* instrument, std::string tag, std::string uid, std::string layerUid)
{
    return addTo<VorMidiPlayer>(
        instrument, tag, uid, layerUid,
        [](VorLayerBase& layer, const std::string& t, const std::string& u) { return layer.addMidiPlayer(t, u); },
        [](VorInstrument& owner, const std::string& t) { return owner.addMidiPlayer(t, std::string()); });
}

VorUtility* addUtility(VorInstrument* instrument, std::string tag, std::string uid)
{
    return renamed(instrument, instrument->addUtility(tag, std::string()), uid);
}

// The first string is ignored, because the instrument creates its layers without a tag.
ScriptModule addLayer(VorInstrument* instrument, std::string, std::string uid)
{
    return { renamed<VorPlugin>(instrument, instrument->addLayer(), uid) };
}

// ---- Parameter definitions.

const VorProject::ParametersDefinition* definitionOf(VorInstrument* instrument)
{
    // The definition belongs to the project, so the pointer is for immediate use only. Without a
    // project the callers fall back to a count of zero, an empty name or group -1.
    const VorProject* project = instrument->getProject();
    return project != nullptr ? &project->getParametersDefinition() : nullptr;
}

int getNumParameters(VorInstrument* instrument)
{
    const auto* definition = definitionOf(instrument);
    return definition != nullptr ? definition->getNumParameters() : 0;
}

int getNumParameterGroups(VorInstrument* instrument)
{
    const auto* definition = definitionOf(instrument);
    return definition != nullptr ? definition->getNumParameterGroups() : 0;
}

std::string getParameterName(VorInstrument* instrument, int index)
{
    const auto* definition = definitionOf(instrument);
    // Scripts may pass any number, so the index is checked here: with 8 parameters, 0 to 7 are
    // valid and -1 or 8 gives an empty name.
    if (definition == nullptr || index < 0 || index >= definition->getNumParameters())
        return {};
    return definition->getParameterDisplayName(*instrument, index);
}

std::string getParameterGroupName(VorInstrument* instrument, int index)
{
    const auto* definition = definitionOf(instrument);
    if (definition == nullptr || index < 0 || index >= definition->getNumParameterGroups())
        return {};
    return definition->getParameterGroupName(index);
}

int getParameterGroup(VorInstrument* instrument, int index)
{
    const auto* definition = definitionOf(instrument);
    // Here -1 stands for no group, since 0 is a valid group index.
    if (definition == nullptr || index < 0 || index >= definition->getNumParameters())
        return -1;
    return definition->getParameterGroup(index);
}

// Drops the success flag, so a script is not told whether the save worked.
void saveParams(VorInstrument* instrument) { saveParamsState(*instrument); }

// ---- Properties.

VorProject* getProject(VorInstrument* instrument) { return instrument->getProject(); }
std::vector<std::string> getTags(VorInstrument* instrument) { return instrument->getTags(); }
void setTags(VorInstrument* instrument, std::vector<std::string> list) { instrument->setTags(list); }
std::string getStash(VorInstrument* instrument) { return instrument->getStash(); }
void setStash(VorInstrument* instrument, std::string text) { instrument->setStash(text); }
std::string getSourceProject(VorInstrument* instrument) { return instrument->getSourceProject(); }
VorExpansion* getPresetExpansion(VorInstrument* instrument) { return instrument->getCurrentPresetExpansion(); }

std::string getTuningScale(VorInstrument* instrument)
{
    const VorProject* project = instrument->getProject();
    // The path is read from the project's configuration, not from the tuning in use, so without a
    // project or configuration the answer is empty.
    const Configuration* configuration = project != nullptr ? project->getConfiguration() : nullptr;
    return configuration != nullptr ? configuration->getString(VorInstrument::kTuningScaleKey, std::string())
                                    : std::string();
}

// A scale file inside the content or the user folder; "" goes back to equal temperament.
void setTuningScale(VorInstrument* instrument, std::string path)
{
    const VorProject* project = instrument->getProject();
    // A path outside the permitted folders is ignored without a script error and the current scale
    // stays. The empty path skips the check and therefore works without a project too.
    if (!path.empty() && (project == nullptr || !isInsideContentRoots(*project, path)))
        return;
    instrument->setTuningScale(path);
}

std::string getTuningDescription(VorInstrument* instrument) { return instrument->getTuning().getDescription(); }
int getTuningBaseNote(VorInstrument* instrument) { return instrument->getTuning().getBaseNote(); }
void setTuningBaseNote(VorInstrument* instrument, int note) { instrument->setTuningBaseNote(note); }
float getTuningBaseFrequency(VorInstrument* instrument) { return instrument->getTuning().getBaseFrequency(); }
void setTuningBaseFrequency(VorInstrument* instrument, float hertz) { instrument->setTuningBaseFrequency(hertz); }
bool isTuningLocked(VorInstrument* instrument) { return instrument->isTuningLocked(); }
void setTuningLocked(VorInstrument* instrument, bool locked) { instrument->setTuningLocked(locked); }
float getMasterFineTune(VorInstrument* instrument) { return instrument->getMasterFineTune(); }
void setMasterFineTune(VorInstrument* instrument, float semitones) { instrument->setMasterFineTune(semitones); }
int getBendUp(VorInstrument* instrument) { return instrument->getBendUp(); }
void setBendUp(VorInstrument* instrument, int semitones) { instrument->setBendUp(semitones); }
int getBendDown(VorInstrument* instrument) { return instrument->getBendDown(); }
void setBendDown(VorInstrument* instrument, int semitones) { instrument->setBendDown(semitones); }
bool isBendLocked(VorInstrument* instrument) { return instrument->isBendLocked(); }
void setBendLocked(VorInstrument* instrument, bool locked) { instrument->setBendLocked(locked); }
int getBendSteps(VorInstrument* instrument) { return instrument->getBendSteps(); }

// A negative count would never let a stepped bend arrive: refused with a script error.
void setBendSteps(VorInstrument* instrument, int steps)
{
    // Thrown before the instrument is touched, so the previous count stays in force; zero is
    // accepted.
    if (steps < 0)
        throw std::invalid_argument(kNegativeBendStepsMessage);
    instrument->setBendSteps(steps);
}

// ---- Module members that answer engine classes.

VorLayer* getOwnerLayer(VorPlugin* module)
{
    IVorLayer* layer = module->getOwnerLayer();
    // The layer interface is turned into its plugin first and then narrowed, so a layer of another
    // class than VorLayer gives null, as does a module outside a layer.
    return layer != nullptr ? dynamic_cast<VorLayer*>(layer->getLayerPlugin()) : nullptr;
}

VorInstrument* getOwnerInstrument(VorPlugin* module) { return dynamic_cast<VorInstrument*>(module->getOwnerInstrument()); }

// Both save functions ask here, so they write the same form; without a project or description the
// text is not compressed.
bool compressesPresets(const VorProject* project)
{
    const PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->useCompression();
}

// Compares whole path components rather than characters, so /data/content2 is not under
// /data/content. The root itself counts as inside. Both paths must already be canonical, because
// ".." is compared here like an ordinary name.
bool isUnder(const std::filesystem::path& root, const std::filesystem::path& path)
{
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        // A root such as /data/content/ ends in an empty component. It is tested before the path's
        // end, so /data/content itself still matches.
        if (r->empty() && std::next(r) == root.end())
            return true; // a root written with a trailing separator
        if (p == path.end() || *r != *p)
            return false;
    }
    return true;
}

} // namespace

// Tells whether a path lies in an expansion's content folder, the user expansion's or the user
// folder. Anything that cannot be resolved is answered with false.
bool isInsideContentRoots(const VorProject& project, const std::string& path)
{
    // A null character is refused because file calls of the system stop at it and would open a
    // shorter path than the one checked.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    // Resolves symbolic links and ".." in the part that exists and tidies the rest by its text, so
    // a file that does not exist yet can be judged as well. The error-code form reports failure
    // without throwing.
    const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error || !target.is_absolute())
        return false;
    std::vector<std::string> roots;
    for (int i = 0; i < project.getNumExpansions(); ++i) {
        if (const VorExpansion* expansion = project.getExpansion(i))
            roots.push_back(expansion->getContentPath());
    }
    if (const VorExpansion* user = project.getUserExpansion())
        roots.push_back(user->getContentPath());
    roots.push_back(project.getUserPath());
    for (const std::string& root : roots) {
        // An empty root has no components to compare, so isUnder would return true for every path.
        if (root.empty())
            continue;
        const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(std::filesystem::path(root), error);
        // A root that cannot be resolved is passed over, and the next call sets the error code
        // afresh.
        if (!error && isUnder(canonicalRoot, target))
            return true;
    }
    return false;
}

// Saves the complete state under the program name in the user expansion and returns whether it was
// written. Without a user expansion it returns false, but the instrument's current preset name has
// changed all the same.
bool saveUserPreset(VorInstrument& instrument)
{
    VorProject* project = instrument.getProject();
    VorExpansion* user = project != nullptr ? project->getUserExpansion() : nullptr;
    // The state is taken before the current preset name is set, so the text describes the
    // instrument as it was when the save was asked for.
    const std::string text = instrument.getStateAsString(compressesPresets(project));
    std::string name = instrument.getProgramName();
    VorInstrument::sanitizeFileName(name);
    // The instrument's own record carries the extension, while savePreset is given the bare
    // sanitized name.
    instrument.setCurrentPresetName(name + VorInstrument::kPresetExtension);
    return user != nullptr && user->savePreset(name, text, false);
}

// Writes only the parameter form, with the plugin's name and path, and returns whether it was
// saved. It does not touch the current preset name.
bool saveParamsState(VorInstrument& instrument)
{
    VorProject* project = instrument.getProject();
    if (project == nullptr)
        return false;
    VorExpansion* target = project->getUserExpansion();
    // A user expansion without a file system cannot take the preset, so the first expansion stands
    // in; with no expansions either, nothing is saved.
    if (target == nullptr || !target->getFileSystem())
        target = project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    if (target == nullptr)
        return false;

    picojson::value object(picojson::object {});
    // This is a reference into object, so what is written to members ends up in the text produced
    // below.
    picojson::object& members = object.get<picojson::object>();
    members[kVorInstrumentScriptApiPluginNameKey] = picojson::value(instrument.getPluginName(true));
    members[kVorInstrumentScriptApiPathKey] = picojson::value(instrument.getPath());
    instrument.writeParameterFormTo(members);

    // The suffix is added before sanitizing, so the whole name goes through the same clean-up, and
    // the file stays apart from the full preset of that program.
    std::string name = instrument.getProgramName() + kParamsSuffix;
    VorInstrument::sanitizeFileName(name);
    return target->savePreset(name, Serializable::toString(object, compressesPresets(project)), false);
}

void releaseScriptObject(VorInstrument* instrument) { VorPluginScriptApi::forgetScriptObject(instrument); }

// Binds the functions above to their script names for one context, which is remembered first.
// Properties registered with a getter alone, such as numParameters, have no setter to call.
void registerScriptApi(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::registerProperty<VorInstrument>(ctx, "project", &getProject);
    Script::registerProperty<VorInstrument>(ctx, "tags", &getTags, &setTags);
    Script::registerMethod<VorInstrument>(ctx, "getParameterName", &getParameterName);
    Script::registerMethod<VorInstrument>(ctx, "getParameterGroupName", &getParameterGroupName);
    Script::registerMethod<VorInstrument>(ctx, "getParameterGroup", &getParameterGroup);
    Script::registerProperty<VorInstrument>(ctx, "numParameters", &getNumParameters);
    Script::registerProperty<VorInstrument>(ctx, "numParameterGroups", &getNumParameterGroups);

    // Bound to the wrapper without a result, not to the function of the same name that returns a
    // flag.
    Script::registerMethod<VorInstrument>(ctx, "saveParamsState", &saveParams);
    Script::registerMethod<VorInstrument>(ctx, "getModule", &getModule);
    Script::registerMethod<VorInstrument>(ctx, "getModulator", &getModulator);
    Script::registerMethod<VorInstrument>(ctx, "getOscillator", &getOscillator);
    Script::registerMethod<VorInstrument>(ctx, "getEffect", &getEffect);
    Script::registerMethod<VorInstrument>(ctx, "getMidiPlayer", &getMidiPlayer);
    Script::registerMethod<VorInstrument>(ctx, "getUtility", &getUtility);
    Script::registerMethod<VorInstrument>(ctx, "getLayer", &getLayer);
    Script::registerMethod<VorInstrument>(ctx, "removeModule", &removeModule);
    Script::registerMethod<VorInstrument>(ctx, "addOscillator", &addOscillator);
    Script::registerMethod<VorInstrument>(ctx, "addEffect", &addEffect);
    Script::registerMethod<VorInstrument>(ctx, "addModulator", &addModulator);
    Script::registerMethod<VorInstrument>(ctx, "addMidiPlayer", &addMidiPlayer);
    Script::registerMethod<VorInstrument>(ctx, "addUtility", &addUtility);
    Script::registerMethod<VorInstrument>(ctx, "addLayer", &addLayer);

    Script::registerProperty<VorInstrument>(ctx, "stash", &getStash, &setStash);
    Script::registerProperty<VorInstrument>(ctx, "currentPresetSourceProject", &getSourceProject);
    Script::registerProperty<VorInstrument>(ctx, "currentPresetExpansion", &getPresetExpansion);
    Script::registerProperty<VorInstrument>(ctx, "tuningScale", &getTuningScale, &setTuningScale);
    Script::registerProperty<VorInstrument>(ctx, "tuningDescription", &getTuningDescription);
    Script::registerProperty<VorInstrument>(ctx, "tuningBaseNote", &getTuningBaseNote, &setTuningBaseNote);
    Script::registerProperty<VorInstrument>(ctx, "tuningBaseFrequency", &getTuningBaseFrequency,
                                            &setTuningBaseFrequency);
    Script::registerProperty<VorInstrument>(ctx, "tuningLocked", &isTuningLocked, &setTuningLocked);
    Script::registerProperty<VorInstrument>(ctx, "masterFineTune", &getMasterFineTune, &setMasterFineTune);
    Script::registerProperty<VorInstrument>(ctx, "bendUp", &getBendUp, &setBendUp);
    Script::registerProperty<VorInstrument>(ctx, "bendDown", &getBendDown, &setBendDown);
    Script::registerProperty<VorInstrument>(ctx, "bendLocked", &isBendLocked, &setBendLocked);
    Script::registerProperty<VorInstrument>(ctx, "bendSteps", &getBendSteps, &setBendSteps);

    // The same script name means something else on a module: it takes no uid and returns the layer
    // that owns the module.
    Script::registerMethod<VorPlugin>(ctx, "getLayer", &getOwnerLayer);
    Script::registerMethod<VorPlugin>(ctx, "getOwnerInstrument", &getOwnerInstrument);
}

} // namespace VorInstrumentScriptApi
