/*
 * Builds the script API on the engine's Duktape context. registerGlobals runs one fixed sequence:
 * the base class's globals, the content, file-system and model classes, the members of EngineVst,
 * the global object that exposes this engine, and last the links between module classes and the
 * kinds' own classes. The steps share nothing but the context, and each builds on what earlier
 * ones registered there.
 */
#include "engine/host/EngineVst.h"

#include "engine/host/EngineScriptContent.h"
#include "engine/host/EngineVstPluginApi.h"
#include "engine/host/ScriptApiInstallers.h"

#include "engine/instrument/VorInstrumentScriptApi.h"
#include "engine/instrument/VorLayerScriptApi.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/model/VorPlugin.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/script/ScriptBinding.h"

#include <cstdio>
#include <exception>

using namespace Vudarar;

// ---- Building the script context (UI thread, during the project load).

void EngineVst::registerGlobals() { registerScriptApi(); }

// Without a context only the base registration and the final notification reset run.
void EngineVst::registerScriptApi()
{
    DukglueContextOwner::registerGlobals();
    if (duk_context* ctx = getContext()) {
        // The first standard exception ends the sequence: what was registered before it stays
        // usable, the remaining steps are skipped, and the load goes on with a message on stderr.
        try {
            Script::setBaseClass<EngineVst, DukglueContextOwner>(ctx);
            registerContentScriptClasses(ctx);
            registerFileSystemScriptClass(ctx);
            registerModelScriptClasses(ctx);
            registerPluginScriptMembers(ctx);
            Script::setGlobal(ctx, kPluginGlobal, static_cast<EngineVst*>(this));
            linkModulePrototypes(ctx);
            registerModuleKindScriptClasses(ctx);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Script API incomplete: %s\n", error.what());
        }
    }
    // Outside the context check, so notifications start switched off even when registration failed
    // or had no context.
    setWantParametersNotifications(false);
}

// The project's and the expansion's classes, the instrument's and the module base's.
void EngineVst::registerContentScriptClasses(duk_context* ctx)
{
    EngineScriptContent::registerProjectClasses(*this, ctx);
    VorInstrumentScriptApi::registerScriptApi(ctx);
    VorPluginScriptApi::registerScriptApi(ctx);
}

// The content file-system class.
void EngineVst::registerFileSystemScriptClass(duk_context* ctx) { EngineScriptContent::registerFileSystemClass(ctx); }

// The modulator's link methods, the layer, the panel items and the instrument widgets.
void EngineVst::registerModelScriptClasses(duk_context* ctx)
{
    VorPluginScriptApi::registerModulatorLinkApi(ctx);
    VorLayerScriptApi::registerScriptApi(ctx);
    ScriptApiInstallers::installAll(ctx, *this);
}

// createTimer is registered on DukglueContextOwner, not on EngineVst; scripts reach it through the
// base-class link that registerScriptApi sets first.
void EngineVst::registerPluginScriptMembers(duk_context* ctx)
{
    Script::registerProperty<EngineVst>(ctx, "wantParametersNotifications", &EngineVst::getWantParametersNotifications,
                                        &EngineVst::setWantParametersNotifications);
    Script::registerMethod<DukglueContextOwner>(ctx, "createTimer", &DukglueContextOwner::createTimer);
    EngineVstPluginApi::registerMembers(ctx);
}

// Members registered on VorPlugin become reachable from effects, modulators, oscillators and MIDI
// players through these links.
void EngineVst::linkModulePrototypes(duk_context* ctx)
{
    Script::setBaseClass<VorEffect, VorPlugin>(ctx);
    Script::setBaseClass<VorModulator, VorPlugin>(ctx);
    Script::setBaseClass<VorOsc, VorPlugin>(ctx);
    Script::setBaseClass<VorMidiPlayer, VorPlugin>(ctx);
}

// The module registry and the script classes of the module kinds that have their own.
void EngineVst::registerModuleKindScriptClasses(duk_context* ctx) { VorPluginScriptApi::registerKindScriptClasses(ctx); }
