#pragma once
// The first-run gate: a black full-screen view holding the permissions page. When the page
// reports that it is done, the gate records whether onboarding is complete (all three
// permissions granted) in "hasCompletedOnboarding", posts "StartViewDidComplete" and closes.
// When it comes on screen with onboarding already complete and everything granted it closes at
// once, without the notification.
//
// The camera screen decides when to show it: startViewNeeded() / presentStartViewIfNeeded().

#include "platform/AppStorage.h"

#include <QWidget>
#include <functional>

namespace kiplo {

class Navigator;
class PermissionsPageView;

class StartView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* didCompleteNotification = "StartViewDidComplete";
    static constexpr const char* completedKey = "hasCompletedOnboarding";

    explicit StartView(QWidget* parent = nullptr);
    ~StartView() override;

    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_.value(); }
    PermissionsPageView* page() const { return page_; }

    // Runs when the gate comes on screen: closes it when onboarding was completed before and
    // everything is still granted, otherwise logs the states and leaves the page to its flow.
    void checkPermissionsOnAppear();
    // The page's completion: records completion when everything is granted, then always posts
    // "StartViewDidComplete" and closes the gate.
    void completeOnboarding();

    // Closes whatever presentation shows the gate. By default the main navigator's, when it
    // presents the gate; otherwise the gate hides itself.
    void setDismissAction(std::function<void()> dismiss);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void dismiss();

    AppStorage<bool> hasCompletedOnboarding_;
    std::function<void()> dismiss_;
    PermissionsPageView* page_;
};

// The camera screen's launch check: the gate is needed when the application has not been
// launched before ("hasLaunchedBefore") or any of the three permissions is missing.
constexpr const char* hasLaunchedBeforeKey = "hasLaunchedBefore";
bool startViewNeeded();
// Presents a new gate full screen through `navigator`, without animation, and sets
// "hasLaunchedBefore" once it is presented. Returns the gate.
StartView* presentStartView(Navigator& navigator);
// The same when startViewNeeded(); nullptr otherwise.
StartView* presentStartViewIfNeeded(Navigator& navigator);

} // namespace kiplo
