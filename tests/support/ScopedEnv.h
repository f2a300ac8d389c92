#pragma once
// The process environment changed for a scope: a variable set or removed while the guard lives
// and put back as it was (set to its old value, or removed) when the guard goes, also when a
// failed check ends the test early.

#include <QByteArray>

#include <optional>

namespace kiplo::testing {

class ScopedEnv {
public:
    // Sets `name` to `value`; a null `value` removes the variable.
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const QByteArray& value)
        : ScopedEnv(name, value.isNull() ? nullptr : value.constData())
    {
    }
    // Leaves the variable as it is, to be changed with set().
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the variable again while the guard lives (null removes it); the value from before
    // the guard still comes back at its end.
    void set(const char* value);

private:
    QByteArray name_;
    QByteArray previous_;
    bool had_;
};

// The process's local time zone (TZ, as the C library reads it) for a scope, e.g.
// ScopedTimeZone utc("UTC"); the zone from before comes back when the guard goes.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> tz_;
};

} // namespace kiplo::testing
