// A settings file from outside: whatever loads is stored again, written, and loads the same.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "platform/UserDefaults.h"

#include <QFile>

namespace kiplo::fuzz {

int settingsJson(const std::uint8_t* data, std::size_t size)
{
    const QString path = emptyFolder("settings") + "/settings.json";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Dict loaded;
    {
        KeyValueStore store(path);
        store.setWriteDelay(0); // its posted write runs in settle(), within the input
        loaded = store.storedValues();
        for (const auto& [key, value] : loaded)
            if (!value.isNull()) // storing nothing removes a key
                store.set(key, value);
        check(sameValue(Value(store.storedValues()), Value(loaded)), "a loaded value is refused when stored again");
        check(store.synchronize(), "the store cannot write what it loaded");
    }
    settle();
    KeyValueStore again(path);
    check(sameValue(Value(again.storedValues()), Value(loaded)), "the written file loads otherwise");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(settingsJson)
