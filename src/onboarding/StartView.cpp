/*
 * Holds the user at the permissions page until the permissions are in place. startViewNeeded()
 * decides whether to present the gate; once shown, the gate either closes itself at once or waits
 * for the page's callback, which runs completeOnboarding() and then dismiss(). Two flags have
 * separate roles: launched-before counts towards presenting the gate, completed-onboarding towards
 * closing it on show.
 */
#include "onboarding/StartView.h"

#include "onboarding/PermissionStates.h"
#include "onboarding/PermissionsPageView.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kiplo {

StartView::StartView(QWidget* parent) : QWidget(parent), hasCompletedOnboarding_(completedKey, false)
{
    setObjectName("StartView");
    // The page on top is translucent, so its black background comes from here.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new PermissionsPageView([this] { completeOnboarding(); }, this);
    layout->addWidget(page_);
}

StartView::~StartView() = default;

void StartView::setDismissAction(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

// A dismiss action that was set takes precedence over the navigator. A gate the navigator isn't
// presenting is simply hidden.
void StartView::dismiss()
{
    if (dismiss_) {
        dismiss_();
        return;
    }
    Navigator* navigator = Navigator::main();
    if (navigator && navigator->isPresented(this))
        navigator->dismiss(this);
    else
        hide();
}

void StartView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    // After the show has finished, so the check may close the gate.
    QMetaObject::invokeMethod(this, [this] { checkPermissionsOnAppear(); }, Qt::QueuedConnection);
}

// Queued on this object, so Qt drops the call if the gate is destroyed first.
void StartView::checkPermissionsOnAppear()
{
    const PermissionStates s = PermissionStates::read();
    // Both are needed: with the permissions granted but the flag unset, the gate stays up and the
    // page's polling completes the onboarding.
    if (hasCompletedOnboarding() && s.allGranted()) {
        log("📸 [StartView] All permissions already granted, dismissing");
        dismiss();
        return;
    }
    log("📸 [StartView] Permissions needed - showing StartView");
    log("📸 [StartView] Camera: " + std::to_string(s.camera) + ", Photo: " + std::to_string(s.photo)
        + ", Audio: " + std::to_string(s.microphone));
}

void StartView::completeOnboarding()
{
    // Read afresh, since a permission may have changed during the page's delay. Only the flag
    // depends on the result; the notification and the dismissal follow either way.
    if (PermissionStates::read().allGranted()) {
        hasCompletedOnboarding_ = true;
        log("📸 [StartView] All permissions granted, marking onboarding complete");
    } else {
        log("📸 [StartView] Not all permissions granted, onboarding not complete");
    }
    // Turns null if an observer deletes the gate, so dismiss() isn't called on a dead object.
    QPointer<StartView> self(this);
    NotificationCenter::defaultCenter().post(didCompleteNotification);
    // An observer may have closed the gate already.
    if (self)
        dismiss();
}

bool startViewNeeded()
{
    const bool launchedBefore = UserDefaults::standard().boolValue(hasLaunchedBeforeKey);
    // On a first launch this is true even with all permissions granted, and the states aren't
    // read.
    return !launchedBefore || !PermissionStates::read().allGranted();
}

StartView* presentStartViewIfNeeded(Navigator& navigator)
{
    return startViewNeeded() ? presentStartView(navigator) : nullptr;
}

// Presents without asking startViewNeeded(), so a caller can show the gate at any time.
StartView* presentStartView(Navigator& navigator)
{
    auto* gate = new StartView;
    navigator.present(gate, "StartView", [] { UserDefaults::standard().set(hasLaunchedBeforeKey, Value(true)); });
    return gate;
}

} // namespace kiplo
