#pragma once
// Stand-ins for the outside SDKs (app platform, social login, advertising events,
// attribution, ads with consent). They keep their configuration, record their calls in order
// (sdk::calls()) and never send anything. Tokens and identifiers are never recorded or logged.

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::sdk {

// Every call made to a stand-in, in order ("AppPlatform.configure", "Attribution.start", ...).
std::vector<std::string> calls();
void clearCalls();

class AppPlatform {
public:
    static void configure();
};

class SocialLogin {
public:
    static void didFinishLaunching(const std::map<std::string, std::string>& launchOptions = {});
    // Whether the SDK handles the URL (it never does here).
    static bool open(const QString& url, const std::optional<QString>& sourceApplication,
                     const std::optional<QString>& annotation);
};

class AdvertisingEvents {
public:
    struct Config {
        std::string accessToken;
        std::string appId;         // the store's application identifier
        std::string serviceAppId;  // the application's identifier at the service
    };
    // Completion (main queue): success, or an error description.
    static void initialize(const Config& config, std::function<void(bool ok, std::optional<std::string> error)> completion);
    static bool isInitialized();
    // Test hook: the next initialisations fail with this description (empty = succeed).
    static void setFailureForTesting(std::string error);
};

class Attribution {
public:
    static void start();
    static int startCount();
};

class Consent {
public:
    // Whether ads may be requested (false on the desktop unless a test grants it).
    static bool canRequestAds();
    static void setCanRequestAdsForTesting(bool can);
};

struct NativeAd {
    std::optional<std::string> headline;
    std::optional<std::string> body;
    std::optional<std::string> callToAction;
    bool hasIcon = false;
};

enum class AdKind { native, rewarded, interstitial, appOpen };

class Ads {
public:
    // Loads an ad of `kind`; completion on the main queue with the ad or an error description.
    // The desktop has no ads: "No ad to show." unless a test scripts a result.
    static void load(AdKind kind, const std::string& unitId,
                     std::function<void(std::optional<NativeAd> ad, std::optional<std::string> error)> completion);
    static void setNextResultForTesting(AdKind kind, std::optional<NativeAd> ad, std::optional<std::string> error);
};

// Brings every stand-in back to its first state (tests).
void resetForTesting();

} // namespace kiplo::sdk
