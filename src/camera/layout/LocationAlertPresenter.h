#pragma once
// Shows the location manager's denied-location alert as an alert card over the top screen.

namespace kiplo {

// Fills LocationUpdateManager's presenter slot (the shell calls this at launch). Without a top
// screen the alert is dropped.
void installLocationAlertPresenter();

} // namespace kiplo
