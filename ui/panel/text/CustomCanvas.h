#pragma once
// The scripted canvas ("Canvas"): a text box whose look is whatever its script's
// "draw" paints into an offscreen image; the image is kept and blitted until the
// value changes or the script asks for a refresh. UI thread only.

#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/widgets/curves/BufferedDrawing.h"
#include "ui/toolkit/drawing/CDrawContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {
class CGradient;
class CGraphicsPath;
} // namespace VSTGUI

namespace Vudarar {

class CustomCanvas : public BufferedDrawing<CustomEditableVectorBox> {
public:
    using Buffered = BufferedDrawing<CustomEditableVectorBox>;

    static constexpr const char* kDraw = "draw";
    static constexpr const char* kPersistenceAmountKey = "persistenceAmount";
    // "blur" radii are limited to this, so a script cannot stall the editor with one call.
    static constexpr std::int32_t kMaxBlurRadius = 64;

    // A gradient a script made during "draw". Its script object owns it; the canvas
    // keeps a non-owning list and destroys what is left when it goes. UI thread only.
    class CustomGradient final {
    public:
        CustomGradient(CustomCanvas* owner, duk_context* context, VSTGUI::CGradient* made);
        ~CustomGradient();
        CustomGradient(const CustomGradient&) = delete;
        CustomGradient& operator=(const CustomGradient&) = delete;

        void addColorStop(float offset, const VSTGUI::CColor& color);
        // Detaches the script object, leaves the canvas's list and deletes this.
        void forget();

        VSTGUI::CGradient* gradient = nullptr;
        CustomCanvas* canvas = nullptr;
        duk_context* context = nullptr;
    };

    // Native drawing objects a script can run on a canvas. Nothing in the program
    // makes one; whoever hands one to scripts keeps it until "forget". UI thread only.
    class NativeHandler {
    public:
        virtual ~NativeHandler() = default;
        virtual void update() = 0;
        // `context` is the canvas's drawing context, null outside its "draw".
        virtual void draw(CustomCanvas* canvas, VSTGUI::CDrawContext* context) = 0;
    };

    CustomCanvas(const std::string& className, std::int32_t tag);
    ~CustomCanvas() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;
    void refresh() override;
    void setValue(float value) override;
    void draw(VSTGUI::CDrawContext* context) override;
    void drawBuffered(VSTGUI::CDrawContext* context) override;

    // Trails: stores the amount and starts again from a blank persistence image.
    void setPersistenceAmount(float amount);
    // Box-blurs the image being rendered in place; radius limited to 0..kMaxBlurRadius.
    void blur(std::int32_t radius);
    // Pushes a transform (x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy) for the rest of "draw".
    void pushTransform(double m11, double m12, double m21, double m22, double dx, double dy);
    void popTransform();
    // A new gradient listed by this canvas; null outside "draw".
    CustomGradient* createGradient(float offset1, const VSTGUI::CColor& color1, float offset2,
                                   const VSTGUI::CColor& color2);
    void forgetGradient(CustomGradient* gradient);
    std::size_t getNumGradients() const { return gradients.size(); }
    // Releases the path; during "draw" starts a new empty one.
    void startPath();
    // Releases the path; during "draw" with a font, the outline of `text` becomes the path.
    void startTextPath(VSTGUI::CFontDesc* font, const std::string& text);
    void endPath();

    VSTGUI::CGraphicsPath* currentPath = nullptr;
    // The render's offscreen context while the script's "draw" runs, else null.
    VSTGUI::CDrawContext* drawContext = nullptr;
    std::vector<CustomGradient*> gradients;
    std::vector<std::unique_ptr<VSTGUI::CDrawContext::Transform>> transforms;
    bool fillEvenOdd = false;

    // The "Canvas" script class (chained to "TextBox"), its gradients and native handlers.
    static void registerScriptClass(duk_context* ctx);
    // Forgets a context that is about to be destroyed, with the skin fonts and bitmaps
    // "getFont" and "getBitmap" handed to its scripts (kept alive until then).
    static void contextDestroyed(duk_context* ctx);
    // Contexts with the canvas classes; a handler's "forget" detaches it in each.
    static const std::vector<duk_context*>& scriptContexts();

private:
    void releasePath();
    void releaseTransforms();
};

} // namespace Vudarar
