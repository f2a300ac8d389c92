#pragma once
// A view that loads one native ad and shows it in a fixed card when the consent SDK allows
// ads to be requested. Without consent it adds nothing and requests nothing. The unit
// identifier comes from the configuration ("ads.nativeUnitId").

#include "ads/AdLoader.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kiplo {

// The ad SDK's native ad view: the card's parts registered as the ad's views, and the ad.
class NativeAdView : public QWidget {
    Q_OBJECT
public:
    explicit NativeAdView(QWidget* parent = nullptr);

    QLabel* iconView = nullptr;
    QLabel* headlineView = nullptr;
    QLabel* bodyView = nullptr;
    QPushButton* callToActionView = nullptr;
    QLabel* badgeView = nullptr;
    QWidget* container = nullptr;

    std::optional<sdk::NativeAd> nativeAd;
};

class NativeAdUIView : public QWidget, public AdLoaderDelegate {
    Q_OBJECT
public:
    static constexpr const char* unitIdKey = "ads.nativeUnitId";
    static constexpr double cornerRadius = 12;

    // Created by a view layout.
    explicit NativeAdUIView(QWidget* parent = nullptr);
    // Created with a frame.
    NativeAdUIView(const QRect& frame, QWidget* parent);
    ~NativeAdUIView() override;

    NativeAdView* nativeAdView() const { return nativeAdView_; }
    AdLoader* adLoader() const { return adLoader_.get(); }

    // The screen that presents the ad's own screens: the first screen among this view's
    // ancestors, else the main window's root screen, else none.
    QWidget* hostViewController() const;

    // Ad loader delegate.
    void adLoaderDidReceive(const sdk::NativeAd& ad) override;
    void adLoaderDidFail(const std::string& error) override;
    // Native ad delegate: these only log.
    void nativeAdDidRecordImpression();
    void nativeAdDidRecordClick();
    void nativeAdWillPresentScreen();
    void nativeAdWillDismissScreen();
    void nativeAdDidDismissScreen();

private:
    void loadNativeAd();
    void setUp();
    NativeAdView* buildCard();

    NativeAdView* nativeAdView_ = nullptr;
    std::unique_ptr<AdLoader> adLoader_;
};

} // namespace kiplo
