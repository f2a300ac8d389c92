#pragma once
// Loader of the full-screen ads (rewarded, interstitial, app open). Each kind cycles: load,
// ready, present, dismissed or failed, load again. Unit identifiers come from the
// configuration ("ads.rewardedUnitId", "ads.interstitialUnitId", "ads.appOpenUnitId",
// "ads.nativeUnitId"). Main thread only.

#include "platform/Published.h"
#include "platform/Sdk.h"

#include <functional>
#include <memory>
#include <string>

namespace kiplo {

// A loaded full-screen ad of the ad SDK.
struct FullScreenAd {
    sdk::AdKind kind;
    sdk::NativeAd content;
};

class AdManager {
public:
    static constexpr const char* rewardedUnitIdKey = "ads.rewardedUnitId";
    static constexpr const char* interstitialUnitIdKey = "ads.interstitialUnitId";
    static constexpr const char* appOpenUnitIdKey = "ads.appOpenUnitId";
    static constexpr const char* nativeUnitIdKey = "ads.nativeUnitId";

    AdManager();
    ~AdManager();
    AdManager(const AdManager&) = delete;
    AdManager& operator=(const AdManager&) = delete;

    std::string rewardedAdUnitID;
    std::string interstitialAdUnitID;
    std::string appOpenAdUnitID;
    std::string nativeAdUnitID;

    std::shared_ptr<FullScreenAd> rewardedAd;
    std::shared_ptr<FullScreenAd> interstitialAd;
    std::shared_ptr<FullScreenAd> appOpenAd;

    Published<bool> isRewardedAdReady{false};
    Published<bool> isInterstitialAdReady{false};
    Published<bool> isAppOpenAdReady{false};
    Published<bool> isShowingAd{false};

    // Told whether a reward was earned.
    std::function<void(bool)> rewardedAdCompletionHandler;
    // Told when the interstitial ends.
    std::function<void()> interstitialAdCompletionHandler;

    void loadRewardedAd();
    void loadInterstitialAd();
    void loadAppOpenAd();

    // Full-screen content delegate.
    void adDidFailToPresentFullScreenContent(const FullScreenAd& ad, const std::string& error);
    void adWillPresentFullScreenContent(const FullScreenAd& ad);
    void adDidDismissFullScreenContent(const FullScreenAd& ad);
    void adDidRecordImpression(const FullScreenAd& ad);
    void adDidRecordClick(const FullScreenAd& ad);

private:
    void load(sdk::AdKind kind);
    // The kind's ended presentation: handlers told, readiness cleared, the next ad loaded.
    void presentationEnded(sdk::AdKind kind, bool failed);
    Published<bool>& readiness(sdk::AdKind kind);
    std::shared_ptr<FullScreenAd>& slot(sdk::AdKind kind);
    const std::string& unitId(sdk::AdKind kind) const;

    std::shared_ptr<AdManager*> self_;
};

} // namespace kiplo
