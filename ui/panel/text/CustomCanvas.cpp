/*
 * Runs a script's "draw" callback inside a buffered render and supplies the drawing calls it can
 * make there. drawBuffered publishes the toolkit context in drawContext for the length of the
 * callback; the script functions fetch it through drawing() and do nothing when it is null.
 * Between calls the canvas keeps a current path, a stack of transforms and a list of gradients.
 * Transforms are unwound after each render, a path stays until it is ended or replaced, and
 * gradients stay until they are deleted or the canvas goes. A shared list of script contexts lets
 * a native handler be detached from each of them before it is deleted.
 */
#include "ui/panel/text/CustomCanvas.h"

#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/toolkit/drawing/BitmapFilter.h"
#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/CGradient.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"
#include "ui/toolkit/drawing/COffscreenContext.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vudarar {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr std::int32_t kColorComponentMask = 0xFF;
// Toolkit arcs start at twelve o'clock and turn counter-clockwise; script arcs start
// at three o'clock and turn clockwise on screen.
constexpr double kArcZeroOffsetDegrees = -90.0;

// Contexts in which the canvas class is registered, each listed once: registerScriptClass adds
// them and contextDestroyed removes them. scriptHandlerForget walks the list, so an entry left
// behind would send it into a heap that has ended.
std::vector<duk_context*>& canvasContexts()
{
    static std::vector<duk_context*> contexts;
    return contexts;
}

// Keeps the low eight bits, so values outside 0 to 255 wrap instead of clamping: 256 gives 0, 300
// gives 44 and -1 gives 255.
std::uint8_t component(std::int32_t value) { return static_cast<std::uint8_t>(value & kColorComponentMask); }

VSTGUI::CColor scriptColor(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    return VSTGUI::CColor(component(r), component(g), component(b), component(a));
}

// Scripts pass a position and a size, the toolkit wants edges: x 10, y 20, width 30, height 40
// becomes left 10, top 20, right 40, bottom 60. The sum is made in double to avoid rounding to
// float first.
VSTGUI::CRect scriptRect(float x, float y, float width, float height)
{
    return VSTGUI::CRect(x, y, static_cast<double>(x) + width, static_cast<double>(y) + height);
}

// Negating flips the direction and the offset moves the zero point: script 0 (three o'clock)
// becomes -90, and script 90 (six o'clock) becomes -180.
double toolkitArcAngle(double scriptDegrees) { return kArcZeroOffsetDegrees - scriptDegrees; }

// The render's drawing context, or null outside "draw" and once destruction began.
VSTGUI::CDrawContext* drawing(CustomCanvas* self)
{
    return self->getView() != nullptr ? self->drawContext : nullptr;
}

// The path being built, or null without one.
VSTGUI::CGraphicsPath* building(CustomCanvas* self)
{
    // Needs the view but no render, so a path started in one render can still be extended after it
    // ends.
    return self->getView() != nullptr ? self->currentPath : nullptr;
}

// ---- Script members of the canvas.

void scriptBlur(CustomCanvas* self, std::int32_t radius)
{
    if (drawing(self) != nullptr)
        self->blur(radius);
}

void scriptSetScale(CustomCanvas* self, float x, float y)
{
    // Scales about the origin. Like translate and rotate, each call pushes one entry that a single
    // popTransform takes off.
    if (drawing(self) != nullptr)
        self->pushTransform(x, 0, 0, y, 0, 0);
}

void scriptTranslate(CustomCanvas* self, float x, float y)
{
    if (drawing(self) != nullptr)
        self->pushTransform(1, 0, 0, 1, x, y);
}

void scriptRotate(CustomCanvas* self, float angle, float x, float y)
{
    if (drawing(self) == nullptr)
        return;
    const double a = static_cast<double>(angle) * kRadiansPerDegree;
    const double c = std::cos(a), s = std::sin(a);
    // The last two terms keep the pivot (x, y) in place. For 90 degrees about (10, 20), c is 0 and
    // s is 1, so the offsets are 30 and 10; the point (11, 20) lands on (10, 21), which is a
    // clockwise turn on screen.
    self->pushTransform(c, s, -s, c, x - x * c + y * s, y - x * s - y * c);
}

void scriptPopTransform(CustomCanvas* self)
{
    // No render is needed: once one has ended the stack is empty and popping does nothing.
    if (self->getView() != nullptr)
        self->popTransform();
}

Script::ScriptOwned<CustomCanvas::CustomGradient> scriptCreateGradient(CustomCanvas* self, float offset1,
                                                                        std::int32_t r1, std::int32_t g1,
                                                                        std::int32_t b1, std::int32_t a1,
                                                                        float offset2, std::int32_t r2,
                                                                        std::int32_t g2, std::int32_t b2,
                                                                        std::int32_t a2)
{
    if (drawing(self) == nullptr)
        return {};
    // The script object owns the returned gradient, while the canvas lists only a plain pointer to
    // it. Outside a render the script gets an empty result instead.
    return { self->createGradient(offset1, scriptColor(r1, g1, b1, a1), offset2, scriptColor(r2, g2, b2, a2)) };
}

void scriptStartPath(CustomCanvas* self)
{
    if (self->getView() != nullptr)
        self->startPath();
}

void scriptStartTextPath(CustomCanvas* self, VSTGUI::CFontDesc* font, std::string text)
{
    if (self->getView() != nullptr)
        self->startTextPath(font, text);
}

void scriptEndPath(CustomCanvas* self)
{
    if (self->getView() != nullptr)
        self->endPath();
}

void scriptDrawLine(CustomCanvas* self, float x1, float y1, float x2, float y2)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->drawLine(VSTGUI::CPoint(x1, y1), VSTGUI::CPoint(x2, y2));
}

void scriptDrawRect(CustomCanvas* self, float x, float y, float width, float height)
{
    // One call both fills and outlines, using the fill colour, frame colour and line width set
    // before it.
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->drawRect(scriptRect(x, y, width, height), VSTGUI::kDrawFilledAndStroked);
}

void scriptDrawEllipse(CustomCanvas* self, float x, float y, float width, float height)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->drawEllipse(scriptRect(x, y, width, height), VSTGUI::kDrawFilledAndStroked);
}

void scriptSetFillColor(CustomCanvas* self, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->setFillColor(scriptColor(r, g, b, a));
}

void scriptSetFrameColor(CustomCanvas* self, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->setFrameColor(scriptColor(r, g, b, a));
}

void scriptSetTextColor(CustomCanvas* self, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->setFontColor(scriptColor(r, g, b, a));
}

void scriptSetLineWidth(CustomCanvas* self, float width)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->setLineWidth(width);
}

void scriptDrawPath(CustomCanvas* self)
{
    VSTGUI::CDrawContext* context = drawing(self);
    // Stroking leaves the path current, so a script can fill and then outline the same path
    // without building it twice.
    if (context != nullptr && self->currentPath != nullptr)
        context->drawGraphicsPath(*self->currentPath, VSTGUI::CDrawContext::kPathStroked);
}

void scriptFillPath(CustomCanvas* self)
{
    VSTGUI::CDrawContext* context = drawing(self);
    // With the even-odd rule a shape nested inside another leaves a hole. The flag belongs to the
    // canvas and is not reset by a new path or a new render, so it holds until the script changes
    // it.
    if (context != nullptr && self->currentPath != nullptr)
        context->drawGraphicsPath(*self->currentPath, self->fillEvenOdd ? VSTGUI::CDrawContext::kPathFilledEvenOdd
                                                                        : VSTGUI::CDrawContext::kPathFilled);
}

void scriptAddEllipse(CustomCanvas* self, float x, float y, float width, float height)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->addEllipse(scriptRect(x, y, width, height));
}

void scriptAddRect(CustomCanvas* self, float x, float y, float width, float height)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->addRect(scriptRect(x, y, width, height));
}

void scriptAddRoundedRect(CustomCanvas* self, float x, float y, float width, float height, float radius)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->addRoundRect(scriptRect(x, y, width, height), radius);
}

void scriptAddArc(CustomCanvas* self, float x, float y, float width, float height, float startAngle, float endAngle,
                  bool clockwise)
{
    VSTGUI::CGraphicsPath* path = building(self);
    if (path == nullptr)
        return;
    // The toolkit sweeps counter-clockwise only: a clockwise arc is the same curve swept backwards.
    const double from = toolkitArcAngle(startAngle), to = toolkitArcAngle(endAngle);
    // Script angles 0 to 90 clockwise give from -90 and to -180. Swapped, the toolkit sweeps from
    // -180 to -90, which is the lower right quarter. Without the swap it would draw the other
    // three quarters.
    if (clockwise)
        path->addArc(scriptRect(x, y, width, height), to, from);
    else
        path->addArc(scriptRect(x, y, width, height), from, to);
}

void scriptAddLine(CustomCanvas* self, float x, float y)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->addLine(VSTGUI::CPoint(x, y));
}

void scriptAddBezierCurve(CustomCanvas* self, float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->addBezierCurve(VSTGUI::CPoint(c1x, c1y), VSTGUI::CPoint(c2x, c2y), VSTGUI::CPoint(x, y));
}

void scriptBeginSubpath(CustomCanvas* self, float x, float y)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->beginSubpath(VSTGUI::CPoint(x, y));
}

void scriptCloseSubpath(CustomCanvas* self)
{
    if (VSTGUI::CGraphicsPath* path = building(self))
        path->closeSubpath();
}

void scriptFillPathLinearGradient(CustomCanvas* self, CustomCanvas::CustomGradient* gradient, float x1, float y1,
                                  float x2, float y2)
{
    VSTGUI::CDrawContext* context = drawing(self);
    // The inner gradient is null once the canvas that made it has been destroyed, so the wrapper
    // alone is not enough to fill with.
    if (context == nullptr || self->currentPath == nullptr || gradient == nullptr || gradient->gradient == nullptr)
        return;
    context->fillLinearGradient(*self->currentPath, *gradient->gradient, VSTGUI::CPoint(x1, y1),
                                VSTGUI::CPoint(x2, y2), self->fillEvenOdd);
}

void scriptFillPathRadialGradient(CustomCanvas* self, CustomCanvas::CustomGradient* gradient, float cx, float cy,
                                  float radius)
{
    VSTGUI::CDrawContext* context = drawing(self);
    if (context == nullptr || self->currentPath == nullptr || gradient == nullptr || gradient->gradient == nullptr)
        return;
    context->fillRadialGradient(*self->currentPath, *gradient->gradient, VSTGUI::CPoint(cx, cy), radius,
                                self->fillEvenOdd);
}

void scriptSetAntialiasMode(CustomCanvas* self, bool on)
{
    if (VSTGUI::CDrawContext* context = drawing(self))
        context->setDrawMode(on ? VSTGUI::kAntiAliasing : VSTGUI::kAliasing);
}

void scriptSetPersistenceAmount(CustomCanvas* self, float amount)
{
    // Allowed outside a render, since it changes the canvas's own state and not a drawing context.
    if (self->getView() != nullptr)
        self->setPersistenceAmount(amount);
}

// The skin store may drop its caches (a reload) while scripts still hold its fonts and bitmaps:
// each script object keeps a reference of its own, given back once the script lets it go.
Script::ScriptShared<VSTGUI::CBitmap> scriptGetBitmap(CustomCanvas* self, std::string name)
{
    if (self->getView() == nullptr)
        return {};
    return { self->Named::getBitmapProperty(name) };
}

Script::ScriptShared<VSTGUI::CFontDesc> scriptGetFont(CustomCanvas* self, std::string name)
{
    // Only a font the skin names: the store's default face is not one.
    if (self->getView() == nullptr || self->Named::getStringProperty(name).empty())
        return {};
    // The pointer comes with a reference that the forget() below gives back; otherwise each call
    // would leave one more behind.
    CFontDescEx* font = self->Named::getFontProperty(name);
    // The store's cache keeps the font until the script object takes its own reference.
    if (font != nullptr)
        font->forget();
    return { font };
}

void scriptDrawText(CustomCanvas* self, VSTGUI::CFontDesc* font, std::string text, float x, float y, float width,
                    float height, std::int32_t align, bool antialias)
{
    VSTGUI::CDrawContext* context = drawing(self);
    if (context == nullptr || font == nullptr)
        return;
    // The script's integer is compared with the known values and not cast, so an unknown alignment
    // falls back to left.
    VSTGUI::CHoriTxtAlign alignment = VSTGUI::kLeftText;
    if (align == VSTGUI::kCenterText)
        alignment = VSTGUI::kCenterText;
    else if (align == VSTGUI::kRightText)
        alignment = VSTGUI::kRightText;
    context->setFont(font);
    context->drawString(text, scriptRect(x, y, width, height), alignment, antialias);
}

void scriptDrawBitmap(CustomCanvas* self, VSTGUI::CBitmap* bitmap, float x, float y, float width, float height,
                      float offsetX, float offsetY, float alpha)
{
    VSTGUI::CDrawContext* context = drawing(self);
    if (context == nullptr || bitmap == nullptr)
        return;
    context->drawBitmap(*bitmap, scriptRect(x, y, width, height), VSTGUI::CPoint(offsetX, offsetY), alpha);
}

void scriptSetFillEvenOdd(CustomCanvas* self, bool evenOdd)
{
    // Read by the fills when they run, so it may be set before or after the path is built.
    if (self->getView() != nullptr)
        self->fillEvenOdd = evenOdd;
}

// ---- Script members of gradients and handlers.

void scriptAddColorStop(CustomCanvas::CustomGradient* self, float offset, std::int32_t r, std::int32_t g,
                        std::int32_t b, std::int32_t a)
{
    self->addColorStop(offset, scriptColor(r, g, b, a));
}

// Deletes the native gradient at once, without waiting for the script object to be collected.
void scriptForgetGradient(CustomCanvas::CustomGradient* self) { self->forget(); }

void scriptHandlerDraw(CustomCanvas::NativeHandler* self, CustomCanvas* canvas)
{
    // When a script calls this outside a render, the handler is passed a null drawing context.
    if (canvas != nullptr)
        self->draw(canvas, drawing(canvas));
}

void scriptHandlerUpdate(CustomCanvas::NativeHandler* self) { self->update(); }

void scriptHandlerForget(CustomCanvas::NativeHandler* self)
{
    // The handler may have script objects in several contexts. Each must lose its pointer before
    // the delete below, or it would refer to freed memory.
    for (duk_context* ctx : canvasContexts())
        Script::invalidate(ctx, self);
    delete self;
}

// Whether `ctx` is a live heap that can still detach a script object now.
bool canDetachIn(duk_context* ctx)
{
    // A context without a heap has nothing to detach from, and one being destroyed must be left to
    // finish by itself.
    const Script::Heap* heap = Script::Heap::of(ctx);
    return heap != nullptr && ! heap->isDestroying();
}

} // namespace

// ---- Gradients.

CustomCanvas::CustomGradient::CustomGradient(CustomCanvas* owner, duk_context* context, VSTGUI::CGradient* made)
    : gradient(made), canvas(owner), context(context)
{
}

CustomCanvas::CustomGradient::~CustomGradient()
{
    // Leaves the canvas's list so that the canvas's destructor does not visit a deleted gradient.
    // The pointer is already null when that destructor is the one deleting.
    if (canvas != nullptr)
        canvas->forgetGradient(this);
    if (gradient != nullptr)
        gradient->forget();
}

void CustomCanvas::CustomGradient::addColorStop(float offset, const VSTGUI::CColor& color)
{
    if (gradient != nullptr)
        gradient->addColorStop(offset, color);
}

void CustomCanvas::CustomGradient::forget()
{
    // Detach first, delete second: the script object must not keep a pointer to a gradient that is
    // gone. The destructor then takes it off the canvas's list.
    Script::invalidate(context, this);
    delete this;
}

// ---- The canvas.

CustomCanvas::CustomCanvas(const std::string& className, std::int32_t tag) : Buffered(className, tag) {}

CustomCanvas::~CustomCanvas()
{
    // Each gradient leaves the list before anything can run a finalizer that
    // would look for it there.
    while (! gradients.empty()) {
        CustomGradient* gradient = gradients.back();
        gradients.pop_back();
        // With no canvas set, the gradient's destructor will not call back into the one being
        // destroyed.
        gradient->canvas = nullptr;
        // The toolkit gradient is released now even if the wrapper has to wait for its heap. The
        // null then makes later colour stops and fills do nothing, and stops the wrapper's
        // destructor from releasing it a second time.
        if (gradient->gradient != nullptr) {
            gradient->gradient->forget();
            gradient->gradient = nullptr;
        }
        // A heap being destroyed deletes its script-owned objects itself.
        if (canDetachIn(gradient->context)) {
            Script::invalidate(gradient->context, gradient);
            delete gradient;
        }
    }
    releaseTransforms();
    releasePath();
}

VSTGUI::CView* CustomCanvas::init(const picojson::value& params, const std::string& basePath,
                                  const std::string& className, CustomPluginUI* ui)
{
    CustomEditableVectorBox::init(params, basePath, className, ui);
    // The amount defaults to 0 and is stored before the image is created, the same order as in
    // setPersistenceAmount.
    persistenceAmount = Named::getFloatProperty(kPersistenceAmountKey, 0.0f);
    createPersistenceImage();
    return this;
}

void CustomCanvas::refresh()
{
    if (getView() == nullptr)
        return;
    // Both calls matter: marking the view dirty asks for a repaint, and dropping the cached image
    // keeps that repaint from showing the old picture.
    dropCachedImage();
    setDirty(true);
}

void CustomCanvas::setValue(float value)
{
    // The script may draw from the value, so a new value makes the rendered picture stale just as
    // refresh() does.
    CustomEditableVectorBox::setValue(value);
    setDirty(true);
    dropCachedImage();
}

void CustomCanvas::draw(VSTGUI::CDrawContext* context)
{
    // A "destroy" from the script's "draw" waits for the end of this repaint.
    VSTGUI::CBaseObjectHold self(this);
    // Declared after the hold, so it ends first: the canvas is still referenced while the scope
    // closes.
    PanelDispatchScope scope;
    Buffered::draw(context);
}

void CustomCanvas::drawBuffered(VSTGUI::CDrawContext* context)
{
    // Drawing calls work only between this assignment and the reset below; the script runs
    // synchronously in the middle.
    drawContext = context;
    notifyScript(kDraw);
    // A script may return with transforms still pushed. Their guards refer to this context, so
    // they have to be undone before the call ends, and the context goes back with the transform it
    // came with.
    releaseTransforms();
    drawContext = nullptr;
}

void CustomCanvas::setPersistenceAmount(float amount)
{
    persistenceAmount = amount;
    createPersistenceImage();
}

void CustomCanvas::blur(std::int32_t radius)
{
    // Only an offscreen render has a bitmap to read back. With another kind of context, or none,
    // the cast gives null and blur does nothing, as it does for a radius of 0 or less.
    auto* offscreen = dynamic_cast<VSTGUI::COffscreenContext*>(drawContext);
    if (offscreen == nullptr || radius <= 0)
        return;
    // Larger radii are cut to the limit and still blur, instead of being refused.
    radius = std::min(radius, kMaxBlurRadius);
    // A reference to the render's own image, so the pixels written at the end appear in the
    // current picture.
    juce::Image& target = offscreen->getBitmap()->getPlatformBitmap();
    // The filter works on a copy: the render keeps drawing on the same pixels afterwards.
    VSTGUI::CBaseObjectOwned<VSTGUI::CBitmap> copy(new VSTGUI::CBitmap(target.createCopy()));
    VSTGUI::CBaseObjectOwned<VSTGUI::BitmapFilter> filter(VSTGUI::BitmapFilter::create(VSTGUI::BitmapFilter::kBoxBlur));
    VSTGUI::BitmapFilter* boxBlur = filter.get();
    // A failure at any of these steps leaves the picture as it was, because only the copy has been
    // handed to the filter.
    if (boxBlur == nullptr || ! boxBlur->setProperty(VSTGUI::BitmapFilter::kRadius, static_cast<double>(radius))
        || ! boxBlur->setProperty(VSTGUI::BitmapFilter::kInputBitmap, copy.get()) || ! boxBlur->run())
        return;
    const juce::Image& blurred = copy.get()->getPlatformBitmap();
    // The loop is bounded by the smaller size, so it stays inside both images even if they differ.
    const int width = std::min(target.getWidth(), blurred.getWidth());
    const int height = std::min(target.getHeight(), blurred.getHeight());
    const juce::Image::BitmapData source(blurred, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destination(target, juce::Image::BitmapData::writeOnly);
    // Pixels go through colour values, so the two images need not share a pixel format. They are
    // written directly, past the context's transforms and clipping: everything drawn so far is
    // blurred, and later drawing stays sharp.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            destination.setPixelColour(x, y, source.getPixelColour(x, y));
}

void CustomCanvas::pushTransform(double m11, double m12, double m21, double m22, double dx, double dy)
{
    if (drawContext == nullptr)
        return;
    // The toolkit's matrix multiplies y by m12 for x: the script's m21.
    const VSTGUI::CGraphicsTransform transform { m11, m21, m12, m22, dx, dy };
    // Creating the guard applies the transform and destroying it restores the earlier one. Guards
    // are held by pointer so that they stay in place when the vector grows.
    transforms.push_back(std::make_unique<VSTGUI::CDrawContext::Transform>(*drawContext, transform));
}

void CustomCanvas::popTransform()
{
    // A surplus popTransform from a script is ignored.
    if (! transforms.empty())
        transforms.pop_back();
}

CustomCanvas::CustomGradient* CustomCanvas::createGradient(float offset1, const VSTGUI::CColor& color1, float offset2,
                                                           const VSTGUI::CColor& color2)
{
    if (drawContext == nullptr)
        return nullptr;
    // The context is stored with the gradient because detaching its script object later needs it,
    // possibly after this canvas has begun to go.
    auto* gradient = new CustomGradient(this, getDukContext(), VSTGUI::CGradient::create(offset1, offset2, color1, color2));
    // The list does not own the gradients; it lets the canvas's destructor find those still alive.
    gradients.push_back(gradient);
    return gradient;
}

void CustomCanvas::forgetGradient(CustomGradient* gradient)
{
    // A gradient that is not in the list is ignored.
    const auto found = std::find(gradients.begin(), gradients.end(), gradient);
    if (found != gradients.end())
        gradients.erase(found);
}

void CustomCanvas::startPath()
{
    // The old path goes first in either case, so calling this outside a render leaves the canvas
    // with no path at all.
    releasePath();
    if (drawContext != nullptr)
        currentPath = drawContext->createGraphicsPath();
}

void CustomCanvas::startTextPath(VSTGUI::CFontDesc* font, const std::string& text)
{
    // A null font also discards the previous path and starts none.
    releasePath();
    if (drawContext == nullptr || font == nullptr)
        return;
    currentPath = drawContext->createGraphicsPath();
    // The first line's baseline sits one ascent below the top-left corner.
    const double ascent = font->getPlatformFont().getAscent();
    // Puts the top-left corner of the text at the origin: with an ascent of 12 the baseline starts
    // at (0, 12). Scripts place the text elsewhere with a transform.
    currentPath->addString(text, *font, VSTGUI::CPoint(0, ascent));
}

// Only discards the path; it neither closes nor draws it, so fills and strokes must come before.
void CustomCanvas::endPath() { releasePath(); }

void CustomCanvas::releasePath()
{
    if (currentPath != nullptr)
        currentPath->forget();
    // Cleared after the reference is given back, so a second release does nothing and building()
    // reports no path.
    currentPath = nullptr;
}

void CustomCanvas::releaseTransforms()
{
    // Newest first: each guard restores the transform that was current when it was made.
    while (! transforms.empty())
        transforms.pop_back();
}

const std::vector<duk_context*>& CustomCanvas::scriptContexts() { return canvasContexts(); }

void CustomCanvas::contextDestroyed(duk_context* ctx)
{
    auto& contexts = canvasContexts();
    // Takes the context out of the list; one that was not registered changes nothing.
    contexts.erase(std::remove(contexts.begin(), contexts.end(), ctx), contexts.end());
}

void CustomCanvas::registerScriptClass(duk_context* ctx)
{
    auto& contexts = canvasContexts();
    // Registering twice in the same context keeps one entry, so a handler is detached there once.
    if (std::find(contexts.begin(), contexts.end(), ctx) == contexts.end())
        contexts.push_back(ctx);

    using Canvas = CustomCanvas;
    Script::registerConstructor<Canvas, std::string, std::int32_t>(ctx, "Canvas");
    // Chains to the text box and not straight to the base item, so a canvas also has the text
    // box's script members. That table belongs to step 2 and the canvas to step 12.
    Script::setBaseClass<Canvas, CustomEditableVectorBox>(ctx);
    // The binding takes argument types from the function signatures, so changing a parameter above
    // changes what scripts must pass.
    Script::registerMethod<Canvas>(ctx, "blur", &scriptBlur);
    Script::registerMethod<Canvas>(ctx, "setScale", &scriptSetScale);
    Script::registerMethod<Canvas>(ctx, "translate", &scriptTranslate);
    Script::registerMethod<Canvas>(ctx, "rotate", &scriptRotate);
    Script::registerMethod<Canvas>(ctx, "popTransform", &scriptPopTransform);
    Script::registerMethod<Canvas>(ctx, "createGradient", &scriptCreateGradient);
    Script::registerMethod<Canvas>(ctx, "startPath", &scriptStartPath);
    Script::registerMethod<Canvas>(ctx, "startTextPath", &scriptStartTextPath);
    Script::registerMethod<Canvas>(ctx, "endPath", &scriptEndPath);
    Script::registerMethod<Canvas>(ctx, "drawLine", &scriptDrawLine);
    Script::registerMethod<Canvas>(ctx, "drawRect", &scriptDrawRect);
    Script::registerMethod<Canvas>(ctx, "drawEllipse", &scriptDrawEllipse);
    Script::registerMethod<Canvas>(ctx, "setFillColor", &scriptSetFillColor);
    Script::registerMethod<Canvas>(ctx, "setFrameColor", &scriptSetFrameColor);
    Script::registerMethod<Canvas>(ctx, "setTextColor", &scriptSetTextColor);
    Script::registerMethod<Canvas>(ctx, "setLineWidth", &scriptSetLineWidth);
    Script::registerMethod<Canvas>(ctx, "drawPath", &scriptDrawPath);
    Script::registerMethod<Canvas>(ctx, "fillPath", &scriptFillPath);
    Script::registerMethod<Canvas>(ctx, "addEllipse", &scriptAddEllipse);
    Script::registerMethod<Canvas>(ctx, "addRect", &scriptAddRect);
    Script::registerMethod<Canvas>(ctx, "addRoundedRect", &scriptAddRoundedRect);
    Script::registerMethod<Canvas>(ctx, "addArc", &scriptAddArc);
    Script::registerMethod<Canvas>(ctx, "addLine", &scriptAddLine);
    Script::registerMethod<Canvas>(ctx, "addBezierCurve", &scriptAddBezierCurve);
    Script::registerMethod<Canvas>(ctx, "beginSubpath", &scriptBeginSubpath);
    Script::registerMethod<Canvas>(ctx, "closeSubpath", &scriptCloseSubpath);
    Script::registerMethod<Canvas>(ctx, "fillPathLinearGradient", &scriptFillPathLinearGradient);
    Script::registerMethod<Canvas>(ctx, "fillPathRadialGradient", &scriptFillPathRadialGradient);
    Script::registerMethod<Canvas>(ctx, "setAntialiasMode", &scriptSetAntialiasMode);
    Script::registerMethod<Canvas>(ctx, "setPersistenceAmount", &scriptSetPersistenceAmount);
    Script::registerMethod<Canvas>(ctx, "getBitmap", &scriptGetBitmap);
    Script::registerMethod<Canvas>(ctx, "getFont", &scriptGetFont);
    Script::registerMethod<Canvas>(ctx, "drawText", &scriptDrawText);
    Script::registerMethod<Canvas>(ctx, "drawBitmap", &scriptDrawBitmap);
    Script::registerMethod<Canvas>(ctx, "setFillEvenOdd", &scriptSetFillEvenOdd);

    // No constructor is registered for gradients: a script gets one from the canvas's
    // createGradient.
    Script::registerMethod<CustomGradient>(ctx, "addColorStop", &scriptAddColorStop);
    Script::registerMethod<CustomGradient>(ctx, "forget", &scriptForgetGradient);

    // Handlers have no script constructor here either; these calls act on an object made in native
    // code, and "forget" deletes it.
    Script::registerMethod<NativeHandler>(ctx, "draw", &scriptHandlerDraw);
    Script::registerMethod<NativeHandler>(ctx, "update", &scriptHandlerUpdate);
    Script::registerMethod<NativeHandler>(ctx, "forget", &scriptHandlerForget);
}

} // namespace Vudarar
