#pragma once
// The holder of the prediction service's access token, read from the configuration
// ("predictionService.token") at each call and never logged.

#include <optional>
#include <string>

namespace kiplo {

class SecureAPIManager {
public:
    static SecureAPIManager& shared();
    // The configured token when it is one (visible ASCII without blanks); none otherwise.
    std::optional<std::string> apiToken() const;
};

} // namespace kiplo
