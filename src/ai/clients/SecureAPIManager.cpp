/*
 * Gives its callers one shared object that looks up the access token and checks its form.
 */
#include "ai/clients/SecureAPIManager.h"

#include "ai/clients/web/ServiceConfiguration.h"
#include "platform/Configuration.h"
#include "platform/SharedInstance.h"

namespace kiplo {

SecureAPIManager& SecureAPIManager::shared()
{
    static SharedInstance<SecureAPIManager> instance;
    return instance.get();
}

std::optional<std::string> SecureAPIManager::apiToken() const
{
    auto token = Configuration::value(web::kPredictionTokenKey);
    // A malformed token counts as a missing one, so callers have a single case to handle.
    if (!token || !web::isValidToken(*token))
        return std::nullopt;
    return token;
}

} // namespace kiplo
