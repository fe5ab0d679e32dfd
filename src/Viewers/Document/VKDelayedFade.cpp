#include "Viewers/Document/VKDelayedFade.h"

#include "Platform/Core/Assert.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/Timer.h"
#include "Platform/UI/ViewAnimation.h"

void VKDelayedFade::apply(ui::View& view, bool fade, bool animated, const char* animationName)
{
    float target = fade ? 0 : 1;
    if (!animated) {
        view.setAlpha(target);
        return;
    }
    ui::ViewAnimation::begin(animationName);
    ui::ViewAnimation::setDuration(Duration);
    view.setAlpha(target);
    ui::ViewAnimation::commit();
}

void VKDelayedFade::cancel()
{
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
}

void VKDelayedFade::schedule(const ui::View& view, bool fade, bool animated, double delay,
    std::function<void(bool fade, bool animated)> fadeNow)
{
    cancel();
    if (view.alpha() == (fade ? 0.f : 1.f))
        return;
    if (!(delay > 0)) {
        fadeNow(fade, animated);
        return;
    }
    // The view holds this fade, whose end cancels the timer: the timer
    // fires only while both live.
    m_timer = core::RunLoop::main().schedule(delay, false, [this, fade, animated, fadeNow](core::Timer& timer) {
        TANDRY_ASSERT(m_timer.get() == &timer);
        m_timer.reset();
        fadeNow(fade, animated);
    });
}
