#pragma once
// Values of the deployment (identifiers, tokens, service addresses): from the environment
// (KIPLO_ + the key in upper case, non-alphanumerics as "_": "ads.nativeUnitId" ->
// KIPLO_ADS_NATIVEUNITID) or from <documents>/configuration.json (a flat JSON object of
// strings). Never from the code and never logged.

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class Configuration {
public:
    static std::optional<std::string> value(const std::string& key);
    static std::string valueOr(const std::string& key, const std::string& fallback);
    static QString filePath();
    static std::string environmentName(const std::string& key);
    // Re-reads the file on next access (tests, or after editing).
    static void reload();
    // Every deployment value looked up so far, from the file or the environment (for keeping
    // them out of the log).
    static std::vector<std::string> knownValues();
};

} // namespace kiplo
