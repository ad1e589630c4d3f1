#pragma once
// Script classes that code above the engine adds to every engine context: an
// ordered list of installers, run by EngineVst::registerScriptApi before the
// "plugin" global exists, and listeners told when a context is destroyed.
// Registered during static initialisation or on the UI thread; run on the UI thread.

#include <duktape.h>

#include <functional>
#include <string>
#include <vector>

class EngineVst;

class ScriptApiInstallers {
public:
    using Installer = std::function<void(duk_context*, EngineVst&)>;
    using ContextListener = std::function<void(duk_context*)>;

    // Installers run in increasing order; equal orders keep their registration order.
    static constexpr int kPanelOrder = 100;
    static constexpr int kInstrumentWidgetOrder = 200;

    // Adds `installer` under `name`; a name already present is replaced (keeping its place
    // when the order is the same), so registering twice installs once.
    static void add(const std::string& name, int order, Installer installer);
    static void remove(const std::string& name);
    static std::vector<std::string> names();

    // Runs every installer in order; an installer's exception reaches the caller.
    static void installAll(duk_context* ctx, EngineVst& engine);

    // Called with a context just before its heap is destroyed.
    static void addContextListener(const std::string& name, ContextListener listener);
    static void removeContextListener(const std::string& name);
    static void contextDestroyed(duk_context* ctx);
};
