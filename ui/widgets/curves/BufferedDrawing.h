#pragma once
// Draws a view once into an offscreen image and repaints from that image until
// the image is dropped; can keep the previous image and show it faded under the
// next one (persistence trails). A template over the view it buffers. UI thread only.

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/toolkit/views/CView.h"

#include <utility>

namespace Vudarar {

template <class T>
class BufferedDrawing : public T {
public:
    template <class... Args>
    explicit BufferedDrawing(Args&&... args) : T(std::forward<Args>(args)...) {}

    ~BufferedDrawing() override
    {
        dropCachedImage();
        releasePersistenceImage();
    }

    BufferedDrawing(const BufferedDrawing&) = delete;
    BufferedDrawing& operator=(const BufferedDrawing&) = delete;

    void draw(VSTGUI::CDrawContext* context) override
    {
        if (!buffered) {
            T::draw(context);
            return;
        }
        if (bufferInvalid) {
            dropCachedImage();
            bufferInvalid = false;
        }
        if (cachedImage == nullptr)
            rebuildCachedImage();
        if (cachedImage != nullptr)
            cachedImage->draw(context, this->getViewSize(), VSTGUI::CPoint(0, 0), 1.0f);
        this->setDirty(false);
    }

    bool attached(VSTGUI::CView* parent) override
    {
        createPersistenceImage();
        return T::attached(parent);
    }

    bool removed(VSTGUI::CView* parent) override
    {
        releasePersistenceImage();
        return T::removed(parent);
    }

    // What goes into the cached image; the buffered view's own drawing by default.
    virtual void drawBuffered(VSTGUI::CDrawContext* context) { T::draw(context); }
    // The previous frame at persistenceAmount, under the new one.
    virtual void drawUnderlay(VSTGUI::CDrawContext* context)
    {
        if (persistenceImage != nullptr)
            persistenceImage->draw(context, this->getViewSize(), VSTGUI::CPoint(0, 0), persistenceAmount);
    }

    // The next draw rebuilds the image.
    void dropCachedImage()
    {
        if (cachedImage != nullptr)
            cachedImage->forget();
        cachedImage = nullptr;
    }

    // A fresh persistence image of the view's size when trails are on.
    void createPersistenceImage()
    {
        releasePersistenceImage();
        if (persistenceAmount != 0.0f) {
            const VSTGUI::CRect& size = this->getViewSize();
            persistenceImage = new VSTGUI::CBitmap(size.getWidth(), size.getHeight());
        }
    }

    void releasePersistenceImage()
    {
        if (persistenceImage != nullptr)
            persistenceImage->forget();
        persistenceImage = nullptr;
    }

    bool buffered = true;
    bool bufferInvalid = false;
    VSTGUI::CBitmap* cachedImage = nullptr;
    VSTGUI::CBitmap* persistenceImage = nullptr;
    float persistenceAmount = 0.0f;

private:
    // Draws underlay and content at the origin of a new offscreen image. A failed
    // offscreen context leaves no image: the next draw tries again.
    void rebuildCachedImage()
    {
        const VSTGUI::CRect placed = this->getViewSize();
        VSTGUI::COffscreenContext* offscreen =
            VSTGUI::COffscreenContext::create(this->getFrame(), placed.getWidth(), placed.getHeight(), 1.0);
        if (offscreen == nullptr)
            return;
        this->size.moveTo(0, 0);
        offscreen->beginDraw();
        drawUnderlay(offscreen);
        drawBuffered(offscreen);
        if (persistenceImage != nullptr)
            persistenceImage->setPlatformBitmap(offscreen->getBitmap()->getPlatformBitmap());
        offscreen->endDraw();
        cachedImage = offscreen->getBitmap();
        cachedImage->remember();
        offscreen->forget();
        this->size = placed;
    }
};

} // namespace Vudarar
