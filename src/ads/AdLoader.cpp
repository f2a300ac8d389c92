/*
 * Starts a native ad request and hands its outcome to the delegate, reaching the loader only
 * through a weak handle so that a result that arrives after its destruction is dropped.
 */
#include "ads/AdLoader.h"

#include "platform/MainQueue.h"

namespace kiplo {

AdLoader::AdLoader(std::string adUnitId, QWidget* rootViewController, std::vector<sdk::AdKind> adTypes, Options options)
    : adUnitId_(std::move(adUnitId)), rootViewController_(rootViewController), adTypes_(std::move(adTypes)),
      options_(options), self_(std::make_shared<AdLoader*>(this))
{
}

AdLoader::~AdLoader() = default;

void AdLoader::load()
{
    std::weak_ptr<AdLoader*> weak = self_;
    if (adUnitId_.empty()) {
        // Queued rather than called here, so the delegate is not entered from inside load().
        MainQueue::async([weak] {
            if (auto self = weak.lock(); self && (*self)->delegate)
                (*self)->delegate->adLoaderDidFail("The native ad unit identifier is not configured.");
        });
        return;
    }
    sdk::Ads::load(sdk::AdKind::native, adUnitId_, [weak](std::optional<sdk::NativeAd> ad, std::optional<std::string> error) {
        // The delegate is read at delivery, so one set or cleared after load() counts.
        auto self = weak.lock();
        if (!self || !(*self)->delegate)
            return;
        if (ad)
            (*self)->delegate->adLoaderDidReceive(*ad);
        else
            (*self)->delegate->adLoaderDidFail(error.value_or("No ad to show."));
    });
}

} // namespace kiplo
