/*
 * Connects the location manager to the alert card by translating each LocationAlert, with its
 * texts, actions and handlers, into AlertOverlay's types.
 */
#include "camera/layout/LocationAlertPresenter.h"

#include "core/location/LocationUpdateManager.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/util/UtilClass.h"

namespace kiplo {

void installLocationAlertPresenter()
{
    // The top screen is looked up when an alert arrives, not at installation, so the card follows
    // whichever screen is showing then.
    LocationUpdateManager::shared().alertPresenter = [](const LocationAlert& alert) {
        QWidget* top = UtilClass::shared().topViewController();
        if (!top)
            return;
        std::vector<AlertOverlay::Action> actions;
        for (const auto& a : alert.actions)
            actions.push_back({QString::fromStdString(a.title),
                               a.style == LocationAlert::Style::cancel ? AlertOverlay::Role::cancel : AlertOverlay::Role::normal,
                               a.handler});
        AlertOverlay::present(top, QString::fromStdString(alert.title), QString::fromStdString(alert.message), std::move(actions));
    };
}

} // namespace kiplo
