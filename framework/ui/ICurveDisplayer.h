#pragma once
// Curve displayer of the editor. For now it holds only the interactive curve
// deformers: plain objects a module keeps while the user drags over its curve.
// Editor main thread only.

#include <functional>

namespace Vudarar {

class ICurveDisplayer {
public:
    // The curve being deformed, read at a position in 0..1.
    using Curve = std::function<float(float)>;

    // One drag gesture over a curve: start and move take the pointer in curve
    // units, apply answers the deformed curve at x.
    class Deformer {
    public:
        virtual ~Deformer() = default;
        virtual void start(float x, float y) = 0;
        virtual void move(float x, float y) = 0;
        virtual float apply(const Curve& f, float x) const = 0;
    };

    // Moves the curve's point at the start x to the pointer's x (pivot) and adds
    // a narrow bump of the vertical drag distance around the start x.
    class PwmDeformer : public Deformer {
    public:
        static constexpr float kDefaultPivot = 0.5f;
        static constexpr float kBumpWidth = 0.0025f;
        static constexpr float kLimit = 1.0f;

        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float pivot = kDefaultPivot;
        float startX = 0.0f;
        float currentY = 0.0f;
        float startY = 0.0f;
    };

    // Right of the split the curve starts again from its beginning.
    class SyncDeformer : public Deformer {
    public:
        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float split = 0.0f;
    };

    // Caps the curve at the pointer's height (a floor when the height is negative).
    class ClipDeformer : public Deformer {
    public:
        void start(float x, float y) override;
        void move(float x, float y) override;
        float apply(const Curve& f, float x) const override;

        float level = 0.0f;
    };
};

} // namespace Vudarar
