// kiplo-lab settings-keys: the settings list, one tab-separated line per entry (key, kind, the
// camera-load default or how an unset key reads, owning library; a family's key with "*" where its
// members differ). With --load, the camera screen's default step on the home's store (KIPLO_HOME's
// when set, else a temporary home's; the camera of KIPLO_CAMERA), then what each key with a reader
// reads, as JSON, once the file is written.
#include "core/settings/SettingsKeys.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/UserDefaults.h"
#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

namespace kiplo::lab {

namespace {

namespace sk = settings_keys;

std::string json(const Value& value) { return toJson(value, JsonForm::Tagged)->dump(); }

std::string shownKey(const sk::Entry& e)
{
    switch (e.match) {
    case sk::Match::prefix: return std::string(e.key) + "*";
    case sk::Match::suffix: return "*" + std::string(e.key);
    case sk::Match::exact: break;
    }
    return std::string(e.key);
}

std::string defaultOrUnset(const sk::Entry& e)
{
    if (std::holds_alternative<sk::DefaultCamera>(e.loadDefault))
        return "the default camera's unique identifier";
    if (const auto v = sk::cameraLoadDefault(e.key))
        return json(*v);
    return std::string(e.unsetReads);
}

int load()
{
    std::unique_ptr<TemporaryHome> home;
    if (!qEnvironmentVariableIsSet("KIPLO_HOME"))
        home = std::make_unique<TemporaryHome>();
    auto& store = UserDefaults::standard();
    for (const std::string& key : sk::writeCameraLoadDefaults(store))
        std::printf("settings-keys: wrote %s\n", key.c_str());
    for (const sk::Entry& e : sk::all())
        if (e.read)
            std::printf("settings-keys: %s reads %s\n", std::string(e.key).c_str(), json(e.read()).c_str());
    if (!store.synchronize()) {
        std::printf("settings-keys: could not write %s\n", qPrintable(store.filePath()));
        return 1;
    }
    std::printf("settings-keys: file %s\n", qPrintable(store.filePath()));
    return 0;
}

} // namespace

KIPLO_LAB_COMMAND(settingsKeys, "settings-keys", "[--load]",
                  "the settings list, one line per key (key, kind, default or unset reading, library); --load writes "
                  "the camera-load defaults into the home's settings and prints what each key reads")
{
    QStringList rest = args;
    const bool loadDefaults = rest.removeAll("--load") > 0;
    if (!rest.isEmpty())
        return usageError("settings-keys");
    if (loadDefaults)
        return load();
    for (const sk::Entry& e : sk::all())
        std::printf("%s\t%s\t%s\t%s\n", shownKey(e).c_str(), std::string(sk::describe(e.kind)).c_str(),
                    defaultOrUnset(e).c_str(), std::string(e.subsystem).c_str());
    return 0;
}

} // namespace kiplo::lab
