/*
 * Gives effect processors their shared storage: it builds a key for each parameter, reads and
 * writes it in the user defaults, and reports saves to the delegate.
 */
#include "engine/VRXEffectorBase.h"

#include "platform/UserDefaults.h"

#include <cstdio>

namespace kiplo {

VRXEffectorBase::VRXEffectorBase(std::string key) : key(std::move(key)), userDefaults(UserDefaults::standard()) {}

VRXEffectorBase::~VRXEffectorBase() = default;

std::string VRXEffectorBase::storageKey(const std::string& name) const
{
    return "com.kiplo.effect." + key + "." + name;
}

void VRXEffectorBase::saveParameter(const std::optional<Value>& value, const std::string& name, bool silent)
{
    // The store is updated before the delegate hears of it, so a delegate that reads the value
    // back finds the new one.
    const std::string k = storageKey(name);
    if (value)
        userDefaults.set(k, *value);
    else
        userDefaults.removeObject(k);
    if (silent)
        return;
    // The locked pointer keeps the delegate alive for the length of the call.
    if (auto d = delegate.lock())
        d->effectorDidChange(*this);
}

std::optional<int64_t> VRXEffectorBase::readInt(const std::string& name) const
{
    // An empty result lets the caller choose its own default, while a stored 0 stays 0.
    return userDefaults.optionalInteger(storageKey(name));
}

std::optional<double> VRXEffectorBase::readDouble(const std::string& name) const
{
    return userDefaults.optionalDouble(storageKey(name));
}

std::optional<std::string> VRXEffectorBase::readString(const std::string& name) const
{
    return userDefaults.string(storageKey(name));
}

namespace engine {

std::string twoDecimals(double value)
{
    // 0.456 gives "0.46"; a huge value is cut to 63 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

} // namespace engine

} // namespace kiplo
