/*
 * Looks up settings by key, in the environment first and in a JSON file second. The file is read
 * into one mutex-guarded cache at the first lookup that needs it, and again only after reload() or
 * when its path changes. Values found in the environment are remembered beside the cached ones, so
 * that knownValues() can list both.
 */
#include "platform/Configuration.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QFile>
#include <cctype>
#include <map>
#include <set>
#include <mutex>
#include <nlohmann/json.hpp>

namespace kiplo {

namespace {
struct Cache {
    std::mutex mutex;
    bool loaded = false;
    QString loadedFrom;
    std::map<std::string, std::string> values;
    // Outlives reload(): loadLocked clears only the values from the file.
    std::set<std::string> fromEnvironment; // values the environment gave
};
Cache& cache()
{
    static Cache c;
    return c;
}

// The caller must hold the cache's mutex. The cache is marked loaded before the file is opened, so
// a missing or invalid file is not tried again at each lookup.
void loadLocked(Cache& c)
{
    const QString path = Configuration::filePath();
    if (c.loaded && c.loadedFrom == path)
        return;
    c.loaded = true;
    c.loadedFrom = path;
    c.values.clear();
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // The last argument turns exceptions off: invalid JSON comes back as a discarded value.
    auto j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        // The file's content is not echoed: it holds tokens.
        log("[Configuration] ignoring unreadable configuration file " + path);
        return;
    }
    // Numbers and booleans are kept as JSON text, so true becomes "true". Nulls, arrays and nested
    // objects are skipped and their keys count as missing.
    for (auto& [k, v] : j.items()) {
        if (v.is_string())
            c.values[k] = v.get<std::string>();
        else if (v.is_number() || v.is_boolean())
            c.values[k] = v.dump();
    }
}
} // namespace

QString Configuration::filePath() { return Paths::documents() + "/configuration.json"; }

std::string Configuration::environmentName(const std::string& key)
{
    std::string name = "KIPLO_";
    for (char ch : key) {
        // std::isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const unsigned char u = static_cast<unsigned char>(ch);
        name += std::isalnum(u) ? char(std::toupper(u)) : '_';
    }
    return name;
}

std::optional<std::string> Configuration::value(const std::string& key)
{
    const QByteArray env = qgetenv(environmentName(key).c_str());
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // A variable set to nothing counts as unset, and the file decides.
    if (!env.isEmpty()) {
        c.fromEnvironment.insert(env.toStdString());
        return env.toStdString();
    }
    loadLocked(c);
    auto it = c.values.find(key);
    if (it == c.values.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

std::string Configuration::valueOr(const std::string& key, const std::string& fallback)
{
    return value(key).value_or(fallback);
}

std::vector<std::string> Configuration::knownValues()
{
    // Only what is loaded already: a value reaches text elsewhere only after a lookup, and
    // reading the file here could run into a message about reading it.
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    std::vector<std::string> out(c.fromEnvironment.begin(), c.fromEnvironment.end());
    for (const auto& [key, value] : c.values)
        if (!value.empty())
            out.push_back(value);
    return out;
}

void Configuration::reload()
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // Only marks the cache stale: knownValues() still lists the old values until a lookup reads
    // the file again.
    c.loaded = false;
}

} // namespace kiplo
