#pragma once
// Runs a frame's view animations: each one moves a target through positions
// 0..1 given by its timing function, on a 16 ms frame timer that runs only while
// animations exist. Owned by its frame (CFrame::getAnimator); UI thread only.

#include "ui/toolkit/views/CBaseObject.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CView;
class CVSTGUITimer;

namespace Animation {

// Told about one animation's progress; not owned by the animator.
class IAnimationTarget {
public:
    virtual ~IAnimationTarget() = default;
    virtual void animationStart(CView* view, IdStringPtr name) = 0;
    virtual void animationTick(CView* view, IdStringPtr name, float position) = 0;
    virtual void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) = 0;
};

// Position 0..1 after `milliseconds`, and when the animation is over.
class ITimingFunction {
public:
    virtual ~ITimingFunction() = default;
    virtual float getPosition(std::uint32_t milliseconds) = 0;
    virtual bool isDone(std::uint32_t milliseconds) = 0;
};

class LinearTimingFunction : public ITimingFunction {
public:
    explicit LinearTimingFunction(std::uint32_t length) : length(length) {}
    float getPosition(std::uint32_t milliseconds) override;
    bool isDone(std::uint32_t milliseconds) override { return milliseconds >= length; }

private:
    std::uint32_t length;
};

class Animator : public CBaseObject {
public:
    static constexpr std::uint32_t kFrameMs = 16;

    Animator();
    ~Animator() override;

    // Starts an animation (the animator takes `timing`); one of the same view and
    // name is cancelled first.
    void addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timing);
    void removeAnimation(CView* view, IdStringPtr name);
    void removeAnimations(CView* view);
    bool hasAnimations() const { return ! animations.empty(); }

private:
    struct Running {
        CView* view;
        std::string name;
        IAnimationTarget* target;
        std::unique_ptr<ITimingFunction> timing;
        std::chrono::steady_clock::time_point start;
        bool done = false;
    };

    void onTimer();
    void cancel(std::unique_ptr<Running> animation);
    void updateTimer();

    std::vector<std::unique_ptr<Running>> animations;
    CVSTGUITimer* timer = nullptr;
};

} // namespace Animation
} // namespace VSTGUI
