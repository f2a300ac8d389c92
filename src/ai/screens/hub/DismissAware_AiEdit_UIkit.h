#pragma once
// The screen hosting the AI edit hub, presented full screen over the key window's root by the
// navigator of that window under the name "AiEdit_NavigateView": dismissing it runs its
// disappear hook, after which the navigator posts "AiEdit_NavigateView_DidDisappear" (no object,
// no user info), on which the camera resumes. Main thread.

#include "platform/ui/Navigator.h"

#include <QWidget>

namespace kiplo {

class AiEdit_NavigateView;

class DismissAware_AiEdit_UIkit : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "AiEdit_NavigateView";

    // Hosts `rootView` (taken), filling the screen.
    explicit DismissAware_AiEdit_UIkit(AiEdit_NavigateView* rootView, QWidget* parent = nullptr);

    AiEdit_NavigateView* rootView() const { return rootView_; }

    // A fresh hub on its tiles, presented without animation through the navigator of the window
    // whose root `keyWindowRootViewController()` gives; it closes itself through that navigator.
    // The hub, or null when there is no key window, no root or no navigator (nothing presented).
    static AiEdit_NavigateView* presentAiEditHub();

    void screenDidDisappear() override;

signals:
    // The disappear hook ran (the navigator posts the notification next).
    void didDisappear();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AiEdit_NavigateView* rootView_;
};

} // namespace kiplo
