#pragma once
// The ad SDK's loader of native ads over its stand-in: one unit identifier, a root screen
// for the ad's own screens, the ad types and the number of ads to load. The delegate hears
// of the loaded ad or the failure on the main queue; nothing is delivered after the loader is
// gone.

#include "platform/Sdk.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class AdLoaderDelegate {
public:
    virtual ~AdLoaderDelegate() = default;
    virtual void adLoaderDidReceive(const sdk::NativeAd& ad) = 0;
    virtual void adLoaderDidFail(const std::string& error) = 0;
};

class AdLoader {
public:
    struct Options {
        int numberOfAds = 1;
    };

    AdLoader(std::string adUnitId, QWidget* rootViewController, std::vector<sdk::AdKind> adTypes, Options options);
    ~AdLoader();
    AdLoader(const AdLoader&) = delete;
    AdLoader& operator=(const AdLoader&) = delete;

    const std::string& adUnitId() const { return adUnitId_; }
    const std::vector<sdk::AdKind>& adTypes() const { return adTypes_; }
    const Options& options() const { return options_; }

    AdLoaderDelegate* delegate = nullptr;

    // Loads with a new request. An empty unit identifier fails without asking the SDK.
    void load();

private:
    std::string adUnitId_;
    QPointer<QWidget> rootViewController_;
    std::vector<sdk::AdKind> adTypes_;
    Options options_;
    std::shared_ptr<AdLoader*> self_;
};

} // namespace kiplo
