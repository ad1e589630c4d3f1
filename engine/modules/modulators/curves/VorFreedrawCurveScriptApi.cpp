/*
 * Exposes the freedraw curve to Duktape scripts. Free functions taking the curve as first argument
 * forward each script call to the C++ object, and registerScriptClass binds them to script names
 * in a context. pushScriptObject then hands a given module to a script as this class. The curve's
 * editing and playhead calls belong to the UI thread, so scripts using these bindings must run
 * there.
 */
#include "engine/modules/modulators/curves/VorFreedrawCurveScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/modulators/curves/VorFreedrawCurve.h"
#include "framework/script/ScriptBinding.h"

namespace Vor::VorFreedrawCurveScriptApi {
namespace {

namespace Script = Vudarar::Script;
using Curve = VorFreedrawCurve;

void clear(Curve* curve) { curve->clear(); }
void smooth(Curve* curve) { curve->smooth(); }
void normalize(Curve* curve) { curve->normalize(); }
void fractalize(Curve* curve, float amount) { curve->fractalize(amount); }
void randomize(Curve* curve) { curve->randomize(); }
void surpriseMe(Curve* curve) { curve->surpriseMe(); }
float getStepValue(Curve* curve, int index) { return curve->getSteps().get(index); }
void setStepValue(Curve* curve, int index, float value) { curve->getSteps().set(index, value); }
void drawStart(Curve* curve, float x, float y) { curve->drawStart(x, y); }
void drawMove(Curve* curve, float x, float y) { curve->drawMove(x, y); }
// Both coordinates are dropped: ending a stroke only raises the waveform version, so the last
// point has to come from drawMove.
void drawEnd(Curve* curve, float, float) { curve->drawEnd(); }
float getPlayhead(Curve* curve) { return curve->getPlayhead(); }
// The value is a fraction of the curve, so 0.5 means step 256 of 512.
void setPlayhead(Curve* curve, float value) { curve->setPlayhead(value); }

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::setBaseClass<Curve, VorModulator>(ctx);
    Script::registerMethod<Curve>(ctx, "clear", &clear);
    Script::registerMethod<Curve>(ctx, "smooth", &smooth);
    Script::registerMethod<Curve>(ctx, "normalize", &normalize);
    Script::registerMethod<Curve>(ctx, "fractalize", &fractalize);
    Script::registerMethod<Curve>(ctx, "randomize", &randomize);
    Script::registerMethod<Curve>(ctx, "surpriseMe", &surpriseMe);
    Script::registerMethod<Curve>(ctx, "getStepValue", &getStepValue);
    Script::registerMethod<Curve>(ctx, "setStepValue", &setStepValue);
    Script::registerMethod<Curve>(ctx, "drawStart", &drawStart);
    Script::registerMethod<Curve>(ctx, "drawMove", &drawMove);
    Script::registerMethod<Curve>(ctx, "drawEnd", &drawEnd);
    Script::registerProperty<Curve>(ctx, "playhead", &getPlayhead, &setPlayhead);
}

// The cast yields null for a null module as well as for another module type; both return false
// with nothing pushed, so the caller must check the result before using the stack top.
bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    auto* curve = dynamic_cast<Curve*>(module);
    if (curve == nullptr)
        return false;
    Script::push(ctx, curve);
    return true;
}

} // namespace Vor::VorFreedrawCurveScriptApi
