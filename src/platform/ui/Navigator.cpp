/*
 * Keeps a stack of modal screens over a host widget and carries them through appearing and
 * disappearing. Screens without a presentation come and go within the call; the others run through
 * a PresentationTransition, which holds the animator and a closure with the remaining steps, run
 * by completeTransition. The stack changes before any animation starts, so queries describe the
 * outcome and not what is still moving. Screens are held by QPointer and pruned at most entry
 * points, as they may be deleted from elsewhere.
 */
#include "platform/ui/Navigator.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace kiplo {

namespace {
Navigator* g_main = nullptr;
}

// ---- transitions

PresentationTransition::PresentationTransition(QWidget* container, QWidget* screen, QRect finalFrame,
                                               std::function<void(bool)> completion)
    : container_(container), screen_(screen), finalFrame_(finalFrame), completion_(std::move(completion))
{
}

PresentationTransition::~PresentationTransition() = default;

void PresentationTransition::animateAlongside(std::function<void(double)> animation)
{
    // Calling an empty std::function throws, so empty ones are dropped here and not at each
    // progress step.
    if (animation)
        alongside_.push_back(std::move(animation));
}

void PresentationTransition::updateProgress(double progress)
{
    if (complete_)
        return;
    for (const auto& animation : alongside_)
        animation(progress);
}

void PresentationTransition::completeTransition(bool finished)
{
    if (complete_)
        return;
    // Must come before complete_ is set, because updateProgress does nothing afterwards. An
    // unfinished transition gets no last step.
    if (finished)
        updateProgress(1);
    complete_ = true;
    // The animator may be telling this from its own callback: it goes on the next turn.
    if (animator_)
        MainQueue::async([animator = std::shared_ptr<PresentationAnimator>(std::move(animator_))] {});
    // Moved to a local, so the captured objects are released when this call ends.
    if (auto completion = std::move(completion_))
        completion(finished);
}

struct Navigator::Impl {
    QPointer<QWidget> host;
    struct Entry {
        QPointer<QWidget> screen;
        QString name;
        std::shared_ptr<CustomPresentation> presentation;
    };
    std::vector<Entry> stack;

    void prune()
    {
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Entry& e) { return e.screen.isNull(); }), stack.end());
    }
};

Navigator::Navigator(QWidget* host) : d_(std::make_unique<Impl>()) { d_->host = host; }

Navigator::~Navigator()
{
    if (g_main == this)
        g_main = nullptr;
}

Navigator* Navigator::main() { return g_main; }
void Navigator::setMain(Navigator* navigator) { g_main = navigator; }

QWidget* Navigator::host() const { return d_->host; }

void Navigator::present(QWidget* screen, const QString& name, std::function<void()> completion)
{
    present(screen, nullptr, name, std::move(completion));
}

void Navigator::present(QWidget* screen, std::shared_ptr<CustomPresentation> presentation, const QString& name,
                        std::function<void()> completion)
{
    // On a null screen, a lost host or a screen already on the stack, nothing happens: completion
    // is not run either.
    if (!screen || !d_->host)
        return;
    d_->prune();
    if (isPresented(screen))
        return;
    QString n = name;
    if (n.isEmpty())
        n = screen->objectName();
    // Keeps the part after the last "::", so a class "kiplo::Panel" gives "Panel" and later posts
    // "Panel_DidDisappear".
    if (n.isEmpty())
        n = QString::fromLatin1(screen->metaObject()->className()).section("::", -1);
    auto* events = dynamic_cast<ScreenEvents*>(screen);
    if (events)
        events->screenWillAppear();
    screen->setParent(d_->host);
    screen->setGeometry(presentation ? presentation->frameOfPresentedView(*d_->host) : d_->host->rect());
    // Pushed before the screen is shown, so its screenDidAppear hook and the completion already
    // find it on the stack.
    d_->stack.push_back({screen, n, presentation});
    if (!presentation) {
        screen->show();
        screen->raise();
        screen->setFocus();
        if (events)
            events->screenDidAppear();
        if (completion)
            completion();
        return;
    }
    // The screen may be deleted while it animates, hence the QPointer; completion runs even then,
    // and whether or not the transition finished.
    auto transition = std::make_shared<PresentationTransition>(
        d_->host, screen, screen->geometry(),
        [screen = QPointer<QWidget>(screen), completion = std::move(completion)](bool) {
            if (auto* events = dynamic_cast<ScreenEvents*>(screen.data()))
                events->screenDidAppear();
            if (completion)
                completion();
        });
    // Runs before the animator, so alongside animations are registered in time for the first
    // progress, and before raise, so views added to the host here end up below the screen.
    presentation->presentationTransitionWillBegin(*transition);
    screen->show();
    screen->raise();
    screen->setFocus();
    runTransition(transition, presentation->animator(true));
}

void Navigator::runTransition(const std::shared_ptr<PresentationTransition>& transition,
                              std::unique_ptr<PresentationAnimator> animator)
{
    // Without an animator the transition ends at once.
    if (!animator) {
        transition->completeTransition(true);
        return;
    }
    PresentationAnimator* driver = animator.get();
    // The transition owns the animator, which may in turn keep the shared transition.
    // completeTransition breaks that cycle by moving animator_ out.
    transition->animator_ = std::move(animator);
    driver->animateTransition(transition);
}

void Navigator::dismiss(std::function<void()> completion)
{
    d_->prune();
    if (d_->stack.empty()) {
        if (completion)
            completion();
        return;
    }
    dismiss(d_->stack.back().screen, std::move(completion));
}

// With A, B and C on the stack, dismissing B leaves A, closes C at once and then B, and reports 1
// remaining. A screen that isn't on the stack closes nothing and posts nothing, but the top screen
// still gets the focus and completion still runs.
void Navigator::dismiss(QWidget* screen, std::function<void()> completion)
{
    d_->prune();
    auto it = std::find_if(d_->stack.begin(), d_->stack.end(), [&](const Impl::Entry& e) { return e.screen == screen; });
    const bool closing = it != d_->stack.end();
    if (closing) {
        // Close from the top down to `screen`.
        std::vector<Impl::Entry> closing(it, d_->stack.end());
        // Erased before any hook runs, so hooks that query the navigator see only the screens that
        // stay; the copies keep names and presentations for the loop.
        d_->stack.erase(it, d_->stack.end());
        std::reverse(closing.begin(), closing.end());
        for (auto& e : closing) {
            QWidget* w = e.screen;
            // A hook of a screen closed earlier in this loop may have deleted this one.
            if (!w)
                continue;
            auto* events = dynamic_cast<ScreenEvents*>(w);
            if (events)
                events->screenWillDisappear();
            const auto gone = [screen = QPointer<QWidget>(w), name = e.name] {
                if (!screen)
                    return;
                screen->hide();
                if (auto* ev = dynamic_cast<ScreenEvents*>(screen.data()))
                    ev->screenDidDisappear();
                NotificationCenter::defaultCenter().post(name.toStdString() + "_DidDisappear");
                // Deferred deletion keeps the widget valid for the rest of the current call, which
                // may have come from one of its own event handlers.
                screen->deleteLater();
            };
            // Only the screen asked for animates out; those above it go at once.
            if (!e.presentation || w != screen) {
                gone();
                continue;
            }
            // std::exchange leaves completion empty, so the check at the end of dismiss doesn't
            // run it a second time. The closure also holds the presentation, whose stack entry is
            // already gone, until the dismissal has ended.
            auto transition = std::make_shared<PresentationTransition>(
                d_->host, w, w->geometry(),
                [gone, presentation = e.presentation, completion = std::exchange(completion, {})](bool finished) {
                    gone();
                    presentation->dismissalTransitionDidEnd(finished);
                    if (completion)
                        completion();
                });
            e.presentation->dismissalTransitionWillBegin(*transition);
            runTransition(transition, e.presentation->animator(false));
        }
    }
    if (auto top = topScreen())
        top->setFocus();
    // topScreen has just pruned the stack, so the count leaves out screens deleted by the hooks
    // above.
    if (closing)
        NotificationCenter::defaultCenter().post(screenDidCloseNotification, {},
                                                 Dict{{remainingKey, Value(std::int64_t(d_->stack.size()))}});
    if (completion)
        completion();
}

void Navigator::dismissAll()
{
    d_->prune();
    // Dismissing the bottom screen takes all those above with it, so only the bottom one can
    // animate out.
    if (!d_->stack.empty())
        dismiss(d_->stack.front().screen);
}

QWidget* Navigator::topScreen() const
{
    d_->prune();
    return d_->stack.empty() ? nullptr : d_->stack.back().screen.data();
}

std::vector<QWidget*> Navigator::presentedScreens() const
{
    d_->prune();
    std::vector<QWidget*> out;
    for (auto& e : d_->stack)
        out.push_back(e.screen);
    return out;
}

int Navigator::presentedCount() const
{
    d_->prune();
    return int(d_->stack.size());
}

bool Navigator::isPresented(const QWidget* screen) const
{
    d_->prune();
    return std::any_of(d_->stack.begin(), d_->stack.end(), [&](const Impl::Entry& e) { return e.screen == screen; });
}

QString Navigator::nameOf(const QWidget* screen) const
{
    for (auto& e : d_->stack)
        if (e.screen == screen)
            return e.name;
    // An empty string means the screen is not on the stack, as for one still animating out.
    return {};
}

void Navigator::layoutScreens()
{
    d_->prune();
    if (!d_->host)
        return;
    // Pruning above guarantees non-null screens here. Custom frames are computed again from the
    // host's new size.
    for (auto& e : d_->stack)
        e.screen->setGeometry(e.presentation ? e.presentation->frameOfPresentedView(*d_->host) : d_->host->rect());
}

} // namespace kiplo
