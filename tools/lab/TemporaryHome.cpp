#include "lab/TemporaryHome.h"

#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

namespace kiplo::lab {

namespace {

// Stores bound to the old home are dropped so the next use opens the new one.
void rebindStores()
{
    UserDefaults::resetStandard();
    resetSharedInstances();
}

} // namespace

TemporaryHome::TemporaryHome() : previous_(qgetenv("KIPLO_HOME")), hadHome_(qEnvironmentVariableIsSet("KIPLO_HOME"))
{
    if (!dir_.isValid())
        return;
    qputenv("KIPLO_HOME", dir_.path().toLocal8Bit());
    rebindStores();
}

TemporaryHome::~TemporaryHome()
{
    if (!dir_.isValid())
        return;
    rebindStores();
    if (hadHome_)
        qputenv("KIPLO_HOME", previous_);
    else
        qunsetenv("KIPLO_HOME");
}

} // namespace kiplo::lab
