/*
 * Keeps an ad, a readiness flag and a unit identifier for each full-screen kind, and refills the
 * slot once a presentation has ended. The public load calls go through load(), whose callback
 * either stores the ad and raises the flag or lowers the flag. The presentation callbacks drive
 * isShowingAd and end in presentationEnded(), which settles the completion handler and starts the
 * next load. Load callbacks hold a weak handle to the manager, so late results are dropped once it
 * is gone.
 */
#include "ads/AdManager.h"

#include "platform/Configuration.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <cctype>

namespace kiplo {

namespace {
const char* kindText(sdk::AdKind kind)
{
    switch (kind) {
    case sdk::AdKind::rewarded: return "rewarded";
    case sdk::AdKind::interstitial: return "interstitial";
    case sdk::AdKind::appOpen: return "app open";
    case sdk::AdKind::native: return "native";
    }
    return "";
}

std::string capitalised(std::string s)
{
    // Guards s[0] on empty text. The cast matters because toupper is undefined for negative char
    // values.
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}
} // namespace

AdManager::AdManager()
    : rewardedAdUnitID(Configuration::valueOr(rewardedUnitIdKey, "")),
      interstitialAdUnitID(Configuration::valueOr(interstitialUnitIdKey, "")),
      appOpenAdUnitID(Configuration::valueOr(appOpenUnitIdKey, "")),
      nativeAdUnitID(Configuration::valueOr(nativeUnitIdKey, "")), self_(std::make_shared<AdManager*>(this))
{
}

AdManager::~AdManager() = default;

void AdManager::loadRewardedAd() { load(sdk::AdKind::rewarded); }
void AdManager::loadInterstitialAd() { load(sdk::AdKind::interstitial); }
void AdManager::loadAppOpenAd() { load(sdk::AdKind::appOpen); }

Published<bool>& AdManager::readiness(sdk::AdKind kind)
{
    switch (kind) {
    case sdk::AdKind::rewarded: return isRewardedAdReady;
    case sdk::AdKind::interstitial: return isInterstitialAdReady;
    // Any kind not named above shares the app open flag; slot() falls back the same way, so the
    // two must stay in step.
    default: return isAppOpenAdReady;
    }
}

std::shared_ptr<FullScreenAd>& AdManager::slot(sdk::AdKind kind)
{
    switch (kind) {
    case sdk::AdKind::rewarded: return rewardedAd;
    case sdk::AdKind::interstitial: return interstitialAd;
    default: return appOpenAd;
    }
}

const std::string& AdManager::unitId(sdk::AdKind kind) const
{
    switch (kind) {
    case sdk::AdKind::rewarded: return rewardedAdUnitID;
    case sdk::AdKind::interstitial: return interstitialAdUnitID;
    case sdk::AdKind::appOpen: return appOpenAdUnitID;
    case sdk::AdKind::native: break;
    }
    return nativeAdUnitID;
}

void AdManager::load(sdk::AdKind kind)
{
    std::weak_ptr<AdManager*> weak = self_;
    // Shared by the SDK call and the unconfigured path, so both failures are logged and handled
    // alike.
    auto finish = [weak, kind](std::optional<sdk::NativeAd> ad, std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self)
            return;
        AdManager& m = **self;
        if (!ad) {
            log(std::string("Failed to load ") + kindText(kind) + " ad: " + error.value_or("No ad to show."));
            m.readiness(kind) = false;
            return;
        }
        // The ad goes in before the flag rises, so code that reacts to readiness finds it in
        // place.
        m.slot(kind) = std::make_shared<FullScreenAd>(FullScreenAd{kind, *ad});
        m.readiness(kind) = true;
        log(capitalised(kindText(kind)) + " ad loaded successfully");
    };
    const std::string& id = unitId(kind);
    if (id.empty()) {
        // Without a configured unit the SDK is not asked.
        MainQueue::async([finish, kind] {
            finish(std::nullopt, std::string("The ") + kindText(kind) + " ad unit identifier is not configured.");
        });
        return;
    }
    sdk::Ads::load(kind, id, finish);
}

void AdManager::presentationEnded(sdk::AdKind kind, bool failed)
{
    isShowingAd = false;
    if (kind == sdk::AdKind::rewarded) {
        // The member is emptied before the handler runs, so a handler that installs a successor
        // does not have it wiped afterwards.
        auto handler = std::move(rewardedAdCompletionHandler);
        rewardedAdCompletionHandler = nullptr;
        if (failed && handler)
            handler(false);
    } else if (kind == sdk::AdKind::interstitial) {
        auto handler = std::move(interstitialAdCompletionHandler);
        interstitialAdCompletionHandler = nullptr;
        if (handler)
            handler();
    }
    // Lowered before the new load starts, so the ended ad does not count as ready while the next
    // one is on its way.
    readiness(kind) = false;
    load(kind);
}

void AdManager::adDidFailToPresentFullScreenContent(const FullScreenAd& ad, const std::string& error)
{
    log("Ad failed to present: " + error);
    presentationEnded(ad.kind, true);
}

void AdManager::adWillPresentFullScreenContent(const FullScreenAd&)
{
    log("Ad will present");
    isShowingAd = true;
}

void AdManager::adDidDismissFullScreenContent(const FullScreenAd& ad)
{
    log("Ad dismissed");
    presentationEnded(ad.kind, false);
}

void AdManager::adDidRecordImpression(const FullScreenAd&) { log("Ad recorded impression"); }
void AdManager::adDidRecordClick(const FullScreenAd&) { log("Ad recorded click"); }

} // namespace kiplo
