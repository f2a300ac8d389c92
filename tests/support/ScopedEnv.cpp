/*
 * Saves an environment variable on construction and restores it on destruction; the time zone
 * guard wraps one for TZ and calls tzset() after each change.
 */
#include "ScopedEnv.h"

#include <QtGlobal>
#include <ctime>

namespace kiplo::testing {

// had_ tells an unset variable from an empty one, so the destructor knows whether to remove it.
ScopedEnv::ScopedEnv(const char* name) : name_(name), previous_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {}

// Delegating first saves the old value before set() overwrites it.
ScopedEnv::ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { set(value); }

ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_.constData(), previous_);
    else
        qunsetenv(name_.constData());
}

void ScopedEnv::set(const char* value)
{
    if (value)
        qputenv(name_.constData(), QByteArray(value));
    else
        qunsetenv(name_.constData());
}

ScopedTimeZone::ScopedTimeZone(const char* zone) : tz_(std::in_place, "TZ", zone) { tzset(); }

ScopedTimeZone::~ScopedTimeZone()
{
    tz_.reset(); // the variable back first, then read again
    tzset();
}

} // namespace kiplo::testing
