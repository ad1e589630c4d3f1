#pragma once
// The panel's script classes, installed into one script context in a fixed order
// of steps: the base item's prototype, then each widget class, then the root's
// members, the bitmap properties and the mouse observer. The widget classes join
// their step through PanelScriptSteps. UI thread only.

#include <duktape.h>

#include <string>

namespace Vudarar {

class PanelScriptSteps {
public:
    // The order of installation.
    enum Step : int {
        kBaseItem = 1,
        kTextBox = 2,
        kPanel = 3,
        kDropDown = 4,
        kTabbedPanel = 5,
        kKnob = 6,
        kFader = 7,
        kButton = 8,
        kKickButton = 9,
        kScrollingPanel = 10,
        kParameterDisplayer = 11,
        kCanvas = 12,
        kRootAndExtras = 13,
    };
    static constexpr int kFirstStep = kBaseItem;
    static constexpr int kLastStep = kRootAndExtras;

    // Registers a class's script table; it may chain its prototype to the base item's
    // with Script::setBaseClass<Its, CustomPanelItem> (or to another registered class).
    using Registration = void (*)(duk_context*);

    // Adds `registration` to `step` under `name` (a name already there is replaced).
    // Within a step, registrations run in the order they were added, after this
    // library's own table of that step.
    static void add(Step step, const std::string& name, Registration registration);
    static void remove(const std::string& name);
    // Runs the registrations of one step.
    static void run(Step step, duk_context* ctx);
};

// Adds a registration during static initialisation (a program links the archive whole).
struct PanelScriptStepRegistrar {
    PanelScriptStepRegistrar(PanelScriptSteps::Step step, const char* name, PanelScriptSteps::Registration registration)
    {
        PanelScriptSteps::add(step, name, registration);
    }
};

// All steps in order; throws what the binding throws. Also records the context as
// one whose unattached items are detached and released when it ends.
void registerPanelScriptClasses(duk_context* ctx);

// This library's own tables (steps 1, 3, 5 and 13).
void registerPanelItemClass(duk_context* ctx);
void registerPanelClass(duk_context* ctx);
void registerTabbedPanelClass(duk_context* ctx);
void registerPanelRootMembers(duk_context* ctx);

// Adds the panel classes to every engine context (once; also done by the registration archive).
void installPanelScriptApi();

} // namespace Vudarar
