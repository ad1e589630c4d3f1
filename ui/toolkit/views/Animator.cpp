#include "ui/toolkit/views/Animator.h"

#include "framework/platform/Clock.h"
#include "ui/toolkit/views/CVSTGUITimer.h"

#include <algorithm>

namespace VSTGUI::Animation {

float LinearTimingFunction::getPosition(std::uint32_t milliseconds)
{
    if (length == 0 || milliseconds >= length)
        return 1.0f;
    return static_cast<float>(milliseconds) / static_cast<float>(length);
}

Animator::Animator() = default;

Animator::~Animator()
{
    auto remaining = std::move(animations);
    animations.clear();
    for (auto& animation : remaining)
        if (animation->target != nullptr)
            animation->target->animationFinished(animation->view, animation->name.c_str(), true);
    if (timer != nullptr)
        timer->forget();
}

void Animator::addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timing)
{
    std::unique_ptr<ITimingFunction> owned(timing);
    if (view == nullptr || name == nullptr || owned == nullptr)
        return;
    removeAnimation(view, name);
    auto animation = std::make_unique<Running>();
    animation->view = view;
    animation->name = name;
    animation->target = target;
    animation->timing = std::move(owned);
    animation->start = Vudarar::SteadyClock::currentTime();
    Running* added = animation.get();
    animations.push_back(std::move(animation));
    updateTimer();
    if (target != nullptr)
        target->animationStart(view, added->name.c_str());
}

void Animator::removeAnimation(CView* view, IdStringPtr name)
{
    auto it = std::find_if(animations.begin(), animations.end(), [&](const auto& a) {
        return a->view == view && sameName(a->name.c_str(), name);
    });
    if (it == animations.end())
        return;
    std::unique_ptr<Running> removed = std::move(*it);
    animations.erase(it);
    cancel(std::move(removed));
}

void Animator::removeAnimations(CView* view)
{
    std::vector<std::unique_ptr<Running>> removed;
    for (auto it = animations.begin(); it != animations.end();) {
        if ((*it)->view == view) {
            removed.push_back(std::move(*it));
            it = animations.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& animation : removed)
        cancel(std::move(animation));
}

void Animator::cancel(std::unique_ptr<Running> animation)
{
    updateTimer();
    if (animation->target != nullptr)
        animation->target->animationFinished(animation->view, animation->name.c_str(), true);
}

void Animator::updateTimer()
{
    if (animations.empty()) {
        if (timer != nullptr)
            timer->stop();
        return;
    }
    if (timer == nullptr)
        timer = new CVSTGUITimer([this](CVSTGUITimer*) { onTimer(); }, kFrameMs, false);
    if (! timer->isRunning())
        timer->start();
}

void Animator::onTimer()
{
    const auto now = Vudarar::SteadyClock::currentTime();
    std::vector<Running*> current;
    for (auto& animation : animations)
        current.push_back(animation.get());
    for (Running* animation : current) {
        auto it = std::find_if(animations.begin(), animations.end(),
                               [&](const auto& a) { return a.get() == animation; });
        if (it == animations.end())
            continue; // cancelled by an earlier target
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - animation->start).count();
        const auto ms = static_cast<std::uint32_t>(std::max<decltype(elapsed)>(elapsed, 0));
        const bool done = animation->timing->isDone(ms);
        if (animation->target != nullptr)
            animation->target->animationTick(animation->view, animation->name.c_str(),
                                             animation->timing->getPosition(ms));
        if (! done)
            continue;
        it = std::find_if(animations.begin(), animations.end(), [&](const auto& a) { return a.get() == animation; });
        if (it == animations.end())
            continue;
        std::unique_ptr<Running> finished = std::move(*it);
        animations.erase(it);
        if (finished->target != nullptr)
            finished->target->animationFinished(finished->view, finished->name.c_str(), false);
    }
    updateTimer();
}

} // namespace VSTGUI::Animation
