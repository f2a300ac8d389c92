#pragma once
// The shared consent state of the ad SDK.

namespace kiplo {

class AdsConsentManager {
public:
    // Created on first use.
    static AdsConsentManager& shared();
    static bool sharedExists();

    bool isMobileAdsStartCalled = false;
};

} // namespace kiplo
