#pragma once
// A repeating timer for views, on the process's timer driver (the message loop in
// the product, a manual driver in tests). Created, fired and stopped on the UI thread;
// the callback may stop the timer but not release it.

#include "ui/toolkit/views/CBaseObject.h"

#include <chrono>
#include <functional>
#include <memory>

namespace Vudarar { class TimerDriver; }

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject {
public:
    using Callback = std::function<void(CVSTGUITimer*)>;

    CVSTGUITimer(Callback callback, std::uint32_t periodMs, bool startNow = true);
    ~CVSTGUITimer() override;

    bool start();
    bool stop();
    bool isRunning() const { return running; }
    std::uint32_t getPeriod() const { return periodMs; }

private:
    Callback callback;
    std::uint32_t periodMs;
    std::unique_ptr<Vudarar::TimerDriver> driver;
    bool running = false;
};

} // namespace VSTGUI
