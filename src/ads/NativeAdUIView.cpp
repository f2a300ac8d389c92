/*
 * Builds a card with placeholder texts, requests one native ad and writes the result or the error
 * into the same card. Both constructors run setUp(), which goes straight to loadNativeAd(); there
 * the consent check comes first, then the card, then the loader with this view as its delegate.
 * The loader's callbacks later fill the labels through nativeAdView_. The helper widgets cover
 * what the layouts do not: a headline that shortens itself, and a container that paints its own
 * background and places the badge.
 */
#include "ads/NativeAdUIView.h"

#include "ads/AdsConsentManager.h"
#include "platform/Configuration.h"
#include "platform/Log.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/FillViews.h"
#include "ui/style/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiplo {

using namespace style;

namespace {

const QColor kSystemBlue(0, 122, 255);
// The platform's plain grey: half intensity in each channel.
const QColor kGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

// A one-line label that ends a text too long for it with an ellipsis.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets the layout make the label narrower than its text; with QLabel's
    // own hint a long headline would force the card wider.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The text is shortened at paint time for the current width, so text() keeps the full headline
    // and a wider card shows more of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QRect r = contentsRect();
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The card's rounded, translucent black container with the "Ad" badge in its top trailing
// corner.
class CardContainer : public QWidget {
public:
    // The translucent attribute lets whatever lies behind show through outside the rounded
    // corners.
    explicit CardContainer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    QLabel* badge = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, withAlpha(Qt::black, 0.7));
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The badge is set by buildCard() after construction, so it can still be null here. For a
        // container 300 wide the left edge is 300 - 8 - 24 = 268, which leaves a margin of 8 on
        // the right.
        if (badge)
            badge->setGeometry(width() - 8 - 24, 8, 24, 16);
    }
};

} // namespace

NativeAdView::NativeAdView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

NativeAdUIView::NativeAdUIView(QWidget* parent) : QWidget(parent) { setUp(); }

NativeAdUIView::NativeAdUIView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // The frame is set before setUp(), so the card is built in a view that already has its
    // geometry.
    setGeometry(frame);
    setUp();
}

NativeAdUIView::~NativeAdUIView() = default;

void NativeAdUIView::setUp()
{
    setObjectName("NativeAdUIView");
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("cornerRadius", cornerRadius);
    loadNativeAd();
}

void NativeAdUIView::loadNativeAd()
{
    log("[NativeAd] Starting to load native ad");
    // The result is not used; the call makes sure that the shared consent state exists before the
    // consent check.
    AdsConsentManager::shared();
    // On this path nativeAdView_ and adLoader_ stay null, so callers of the accessors must expect
    // null.
    if (!sdk::Consent::canRequestAds()) {
        log("[NativeAd] Cannot request ads - no consent");
        return;
    }

    // The card comes before the request, so the placeholders show during the wait and the
    // callbacks have labels to fill.
    nativeAdView_ = buildCard();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nativeAdView_);

    const std::string unitId = Configuration::valueOr(unitIdKey, "");
    // The host screen is looked up once, while the constructor runs, so it depends on the parent
    // passed in; moving the view to another parent later does not change the loader's root screen.
    adLoader_ = std::make_unique<AdLoader>(unitId, hostViewController(), std::vector<sdk::AdKind>{sdk::AdKind::native},
                                           AdLoader::Options{1});
    // The raw pointer is sound because this view owns the loader: the loader dies with the view,
    // and its pending callbacks then deliver nothing.
    adLoader_->delegate = this;
    // An ad unit identifier is public (it ships inside every copy of the app), so the line names
    // it; tokens and keys never reach the log.
    log("[NativeAd] Loading ad with unit ID: " + unitId);
    adLoader_->load();
}

NativeAdView* NativeAdUIView::buildCard()
{
    auto* card = new NativeAdView(this);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(8, 8, 8, 8);

    auto* container = new CardContainer(card);
    card->container = container;
    outer->addWidget(container);

    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    // Without a picture the tile shows its translucent grey fill, which serves as the icon's
    // placeholder.
    auto* icon = new FillLabel({}, container);
    icon->setFixedSize(40, 40);
    icon->setFill(withAlpha(kGrey, 0.3), 6);
    card->iconView = icon;
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* headline = new ElidingLabel("Loading ad...", container);
    headline->setFont(systemFont(15, QFont::DemiBold));
    headline->setStyleSheet("color: white; background: transparent;");
    card->headlineView = headline;
    auto* body = new QLabel("Please wait...", container);
    body->setFont(systemFont(13));
    body->setWordWrap(true);
    // Caps the body at two lines; a line spacing of 16 gives 32. The font must be set before this
    // line because the height is taken from its metrics.
    body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2);
    body->setStyleSheet("color: " + css(withAlpha(Qt::white, 0.8)) + "; background: transparent;");
    card->bodyView = body;
    texts->addWidget(headline);
    texts->addWidget(body);
    // Takes up the spare height below, which keeps the headline and body together at the top.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The row already puts 12 between neighbours, so this adds 8 - 12 = -4 and leaves 8 between
    // the texts and the button.
    row->addSpacing(8 - row->spacing());

    auto* button = new QPushButton("Learn More", container);
    button->setFont(systemFont(13, QFont::Medium));
    button->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                  "padding: 6px 12px 6px 12px; }")
                              .arg(css(kSystemBlue)));
    card->callToActionView = button;
    row->addWidget(button, 0, Qt::AlignVCenter);

    // Left out of the row on purpose of placement: the container's resizeEvent() positions it over
    // the corner, so it takes no width from the texts.
    auto* badge = new FillLabel("Ad", container);
    badge->setFont(systemFont(10, QFont::Medium));
    badge->setAlignment(Qt::AlignCenter);
    badge->setTextColor(withAlpha(Qt::white, 0.7));
    badge->setFill(withAlpha(Qt::white, 0.15), 3);
    badge->setFixedSize(24, 16);
    container->badge = badge;
    card->badgeView = badge;
    return card;
}

QWidget* NativeAdUIView::hostViewController() const
{
    MainWindow* window = MainWindow::instance();
    Navigator* navigator = Navigator::main();
    // The walk goes outwards from the parent and the nearest match wins, so a view inside a
    // presented screen gets that screen and not the root beneath it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (navigator && navigator->isPresented(w))
            return w;
        if (window && w == window->rootScreen())
            return w;
    }
    return window ? window->rootScreen() : nullptr;
}

void NativeAdUIView::adLoaderDidReceive(const sdk::NativeAd& ad)
{
    log("[NativeAd] Successfully received native ad");
    if (!nativeAdView_) {
        log("[NativeAd] Error: nativeAdView is nil");
        return;
    }
    nativeAdView_->nativeAd = ad;
    // Absent fields get fallbacks so that no placeholder survives: a missing headline becomes
    // "Advertisement", and a missing body becomes empty text in place of "Please wait...".
    nativeAdView_->headlineView->setText(QString::fromStdString(ad.headline.value_or("Advertisement")));
    nativeAdView_->bodyView->setText(QString::fromStdString(ad.body.value_or("")));
    if (ad.hasIcon) {
        // The stand-in's ads carry no pictures: a plain tile marks the icon.
        QPixmap icon(40, 40);
        icon.fill(withAlpha(Qt::white, 0.6));
        nativeAdView_->iconView->setPixmap(icon);
    } else {
        // Removes the picture an earlier ad may have left, so the bare tile shows again.
        nativeAdView_->iconView->clear();
    }
    nativeAdView_->callToActionView->setText(QString::fromStdString(ad.callToAction.value_or("Learn More")));
    log("[NativeAd] Ad populated with headline: " + ad.headline.value_or("nil"));
}

void NativeAdUIView::adLoaderDidFail(const std::string& error)
{
    log("[NativeAd] Failed to load native ad: " + error);
    // Only the two texts change on failure; the icon tile and the button keep what they showed
    // before.
    if (nativeAdView_) {
        nativeAdView_->headlineView->setText("Ad failed to load");
        nativeAdView_->bodyView->setText(QString::fromStdString(error));
    }
}

void NativeAdUIView::nativeAdDidRecordImpression() { log("[NativeAd] Ad recorded impression"); }
void NativeAdUIView::nativeAdDidRecordClick() { log("[NativeAd] Ad recorded click"); }
void NativeAdUIView::nativeAdWillPresentScreen() { log("[NativeAd] Ad will present screen"); }
void NativeAdUIView::nativeAdWillDismissScreen() { log("[NativeAd] Ad will dismiss screen"); }
void NativeAdUIView::nativeAdDidDismissScreen() { log("[NativeAd] Ad did dismiss screen"); }

} // namespace kiplo
