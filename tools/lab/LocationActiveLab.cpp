// kiplo-lab location-active: the location-update manager asked for one fix as the camera screen
// asks it.
#include "camera/layout/LocationAlertPresenter.h"
#include "core/location/LocationUpdateManager.h"
#include "lab/Lab.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace kiplo::lab {

// Starts the location updates, then runs the event loop until the shared manager holds a fix or 5
// s have passed. Both endings print what was kept and return 0, so a caller has to read the line
// and not the exit code.
KIPLO_LAB_COMMAND(locationActive, "location-active", "",
                  "asks the location-update manager for one fix (again when the first call only asked permission) "
                  "and waits for it (at most 5 s); set KIPLO_LOCATION for a position")
{
    if (!args.isEmpty())
        return usageError("location-active");
    installLocationAlertPresenter();
    auto& manager = LocationUpdateManager::shared();
    startLocationUpdates();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&manager] {
        // A fix already stored when the loop starts ends the wait at the first tick, about 50 ms
        // in.
        if (manager.location)
            QApplication::quit();
    });
    poll.start(50);
    QTimer::singleShot(5000, [] { QApplication::quit(); });
    QApplication::exec();
    std::printf("location-active: kept %s, updating %s\n", manager.location ? "yes" : "no",
                manager.locationManager.isUpdating() ? "yes" : "no");
    return 0;
}

} // namespace kiplo::lab
