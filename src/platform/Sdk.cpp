/*
 * Answers SDK calls from one process-wide state in memory, guarded by one mutex. Calls that stand
 * for an SDK action first note their name, then read or change that state; completions are posted
 * to the main queue instead of running inside the call. Test hooks store the outcome a later call
 * picks up, and resetForTesting() clears notes and outcomes together.
 */
#include "platform/Sdk.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QUrl>
#include <mutex>

namespace kiplo::sdk {

namespace {
struct State {
    std::mutex mutex;
    std::vector<std::string> calls;
    bool advertisingInitialized = false;
    std::string advertisingFailure;
    int attributionStarts = 0;
    bool canRequestAds = false;
    // Both parts are optional, and Ads::load passes them on as scripted, even when both are empty.
    struct Scripted {
        std::optional<NativeAd> ad;
        std::optional<std::string> error;
    };
    // One pending result per kind: scripting a kind again before its load replaces the earlier
    // result.
    std::map<AdKind, Scripted> nextAds;
};
State& state()
{
    static State s;
    return s;
}

void record(const std::string& call)
{
    // The mutex is not recursive, so callers must record before they take the lock themselves.
    std::lock_guard lock(state().mutex);
    state().calls.push_back(call);
}

const char* kindName(AdKind k)
{
    switch (k) {
    case AdKind::native: return "native";
    case AdKind::rewarded: return "rewarded";
    case AdKind::interstitial: return "interstitial";
    case AdKind::appOpen: return "appOpen";
    }
    return "";
}
} // namespace

std::vector<std::string> calls()
{
    std::lock_guard lock(state().mutex);
    return state().calls;
}

void clearCalls()
{
    std::lock_guard lock(state().mutex);
    state().calls.clear();
}

void AppPlatform::configure()
{
    record("AppPlatform.configure");
}

void SocialLogin::didFinishLaunching(const std::map<std::string, std::string>&) { record("SocialLogin.didFinishLaunching"); }

bool SocialLogin::open(const QString& url, const std::optional<QString>&, const std::optional<QString>&)
{
    // Only the scheme is recorded: opened URLs can carry login tokens.
    record("SocialLogin.open " + QUrl(url).scheme().toStdString());
    return false;
}

void AdvertisingEvents::initialize(const Config& config, std::function<void(bool, std::optional<std::string>)> completion)
{
    record("AdvertisingEvents.initialize");
    std::string failure;
    {
        std::lock_guard lock(state().mutex);
        // A scripted failure comes before the token check, so its description wins when the token
        // is empty as well.
        failure = state().advertisingFailure;
        if (failure.empty() && config.accessToken.empty())
            failure = "The advertising-event access token is not configured";
        // Set before the completion is queued, and without a completion too. A later failed call
        // turns it back to false.
        state().advertisingInitialized = failure.empty();
    }
    if (!completion)
        return;
    // The text is captured by value, so a later setFailureForTesting() does not alter a completion
    // already queued.
    MainQueue::async([completion = std::move(completion), failure] {
        if (failure.empty())
            completion(true, std::nullopt);
        else
            completion(false, failure);
    });
}

bool AdvertisingEvents::isInitialized()
{
    std::lock_guard lock(state().mutex);
    return state().advertisingInitialized;
}

void AdvertisingEvents::setFailureForTesting(std::string error)
{
    std::lock_guard lock(state().mutex);
    state().advertisingFailure = std::move(error);
}

void Attribution::start()
{
    record("Attribution.start");
    std::lock_guard lock(state().mutex);
    ++state().attributionStarts;
}

int Attribution::startCount()
{
    std::lock_guard lock(state().mutex);
    return state().attributionStarts;
}

bool Consent::canRequestAds()
{
    // Even asking counts as a call and adds an entry to calls().
    record("Consent.canRequestAds");
    std::lock_guard lock(state().mutex);
    return state().canRequestAds;
}

void Consent::setCanRequestAdsForTesting(bool can)
{
    std::lock_guard lock(state().mutex);
    state().canRequestAds = can;
}

void Ads::load(AdKind kind, const std::string& /*unitId: account data, not recorded*/,
               std::function<void(std::optional<NativeAd>, std::optional<std::string>)> completion)
{
    record(std::string("Ads.load ") + kindName(kind));
    State::Scripted result{std::nullopt, std::string("No ad to show.")};
    {
        std::lock_guard lock(state().mutex);
        auto it = state().nextAds.find(kind);
        if (it != state().nextAds.end()) {
            result = it->second;
            // Used up by this load, with or without a completion: after one scripted ad, the first
            // load gets it and the second gets the default error.
            state().nextAds.erase(it);
        }
    }
    if (completion)
        MainQueue::async([completion = std::move(completion), result] { completion(result.ad, result.error); });
}

void Ads::setNextResultForTesting(AdKind kind, std::optional<NativeAd> ad, std::optional<std::string> error)
{
    std::lock_guard lock(state().mutex);
    state().nextAds[kind] = {std::move(ad), std::move(error)};
}

// Completions already queued still run, with the results they captured.
void resetForTesting()
{
    std::lock_guard lock(state().mutex);
    state().calls.clear();
    auto& s = state();
    s.advertisingInitialized = false;
    s.advertisingFailure.clear();
    s.attributionStarts = 0;
    s.canRequestAds = false;
    s.nextAds.clear();
}

} // namespace kiplo::sdk
