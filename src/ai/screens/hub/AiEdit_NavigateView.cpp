/*
 * Switches between a grid of tiles and one feature screen under a round header button. A tile or
 * the header only writes `selectedView`; its subscription runs showSelected, which tears down the
 * old screen, builds the new one and fades it in. While a feature is shown, its processing
 * notifications drive `isAnyProcessing`, which locks the header. `shown_` holds the key really on
 * display and decides the header's symbol, the tiles reported and which notifications count.
 */
#include "ai/screens/hub/AiEdit_NavigateView.h"

#include "ai/screens/ProcessingState.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "ai/screens/hub/HubGeometry.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/PaintedButton.h"

#include <QPainter>

#include <algorithm>

namespace kiplo {

namespace {

// The feature fades in over the hub's black: a black veil over it, clearing as the fade goes.
// (An opacity effect on the feature's area would not repaint under its opaque children.)
class FadeVeil : public QWidget {
public:
    FadeVeil(const ClockValue& fade, QWidget* parent) : QWidget(parent), fade_(fade)
    {
        // Clicks pass through the veil, so the feature can be used while it is still fading in.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The veil's alpha is the complement of the fade: at 0.25 it is 75 % black, at 1 it is
        // clear.
        QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(1 - fade_.value())));
    }

private:
    const ClockValue& fade_;
};

} // namespace

AiEdit_NavigateView::AiEdit_NavigateView(QWidget* parent)
    : QWidget(parent), features(ai::aiEditFeatures()),
      fade_(std::make_unique<ClockValue>(1, [this] {
          if (veil_) {
              // A finished fade hides the veil, so it no longer has to be painted over the
              // feature.
              veil_->setVisible(fade_->value() < 1);
              veil_->update();
          }
      }))
{
    setObjectName(QStringLiteral("AiEdit_NavigateView"));
    // paintEvent fills the whole rectangle, which this attribute requires: Qt no longer erases the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    grid_ = new QWidget(this);
    grid_->setObjectName(QStringLiteral("tileGrid"));

    header_ = new PaintedButton(QSize(int(ai::hub::kHeaderSide), int(ai::hub::kHeaderSide)), {}, this);
    header_->setObjectName(QStringLiteral("headerButton"));
    header_->setPainter([this](QPainter& p, const QRectF& frame) {
        const bool processing = isAnyProcessing.value();
        p.setOpacity(processing ? kHeaderProcessingOpacity : 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(processing ? kHeaderProcessingFill : kHeaderFill)));
        p.drawEllipse(frame);
        drawSymbol(p, headerSymbol(), kHeaderSymbolSize, processing ? headerProcessingColour() : QColor(Qt::white),
                   frame.center());
    });
    connect(header_, &QAbstractButton::clicked, this, [this] { headerButtonTapped(); });

    subscriptions_.push_back(selectedView.subscribeDropFirst([this](const auto& viewType) { showSelected(viewType); }));
    subscriptions_.push_back(isAnyProcessing.subscribeDropFirst([this](bool) { updateHeader(); }));
    layoutParts();
    updateHeader();
}

AiEdit_NavigateView::~AiEdit_NavigateView()
{
    // The feature goes before the hub's state its notifications would reach.
    processingObserver_.cancel();
    delete featureArea_;
}

QString AiEdit_NavigateView::headerSymbol() const
{
    return shown_ ? QStringLiteral("square.grid.2x2") : QStringLiteral("xmark");
}

std::vector<FeatureButtonCompact*> AiEdit_NavigateView::tiles() const
{
    return shown_ ? std::vector<FeatureButtonCompact*>{} : tiles_;
}

double AiEdit_NavigateView::featureOpacity() const { return featureArea_ ? fade_->value() : 0.0; }

// Goes back one level: from a feature to the grid, from the grid out through `dismiss`. The
// processing check stands here as well as in the disabled button, so a direct call cannot leave a
// running feature either.
void AiEdit_NavigateView::headerButtonTapped()
{
    if (isAnyProcessing.value())
        return;
    if (selectedView.value()) {
        selectedView = std::nullopt;
        return;
    }
    if (dismiss)
        dismiss();
}

void AiEdit_NavigateView::showSelected(const std::optional<std::string>& viewType)
{
    // Choosing the key already shown keeps its screen and state instead of replacing it with a
    // fresh one.
    if (viewType == shown_)
        return;
    // The observer goes first: `shown_` still names the old feature during the delete, so a last
    // word from its dying screen would pass the source check.
    processingObserver_.cancel();
    delete featureArea_;
    featureArea_ = nullptr;
    fade_->set(1);
    shown_ = viewType;
    grid_->setVisible(!viewType);
    if (viewType) {
        featureArea_ = new QWidget(this);
        featureArea_->setObjectName(QStringLiteral("featureArea"));
        const auto row = featureScreens.find(*viewType);
        // A key without a usable factory leaves the area empty, and the header still leads back to
        // the grid.
        if (row != featureScreens.end() && row->second) {
            feature_ = row->second();
            if (feature_)
                feature_->setParent(featureArea_);
        }
        // Only the shown feature's word counts; a word from another thread is handled here.
        processingObserver_ = NotificationCenter::defaultCenter().addObserver(
            ai::kProcessingStateChanged, [this, guard = OwnerGuard(this)](const Notification& notification) {
                if (MainQueue::isMainThread())
                    return processingStateChanged(notification);
                // The notification is captured by value, since the hop may run after the poster's
                // own copy is gone.
                runOnMain(guard, [this, notification] { processingStateChanged(notification); });
            });
        veil_ = new FadeVeil(*fade_, featureArea_);
        layoutParts();
        featureArea_->show();
        if (feature_)
            feature_->show();
        // The veil must cover the feature for the fade to be seen. The header, older than the
        // area, would otherwise lie beneath it, as Qt stacks newer siblings on top.
        veil_->raise();
        header_->raise();
        fade_->set(0);
        fade_->animateTo(1, AnimationCurve::easeInOut(kFeatureFadeSeconds));
    }
    updateHeader();
}

void AiEdit_NavigateView::processingStateChanged(const Notification& notification)
{
    if (!shown_)
        return;
    const auto state = ai::processingState(notification);
    // With "style" shown, a word from "restore" is dropped and cannot lock the header.
    if (!state || state->source != *shown_)
        return;
    isAnyProcessing = state->isProcessing;
}

void AiEdit_NavigateView::updateHeader()
{
    header_->setEnabled(!isAnyProcessing.value());
    header_->update();
}

void AiEdit_NavigateView::placeTiles()
{
    const QSizeF hub = size();
    // The grid is sized first because the tile frames are computed from its size.
    grid_->setGeometry(ai::hub::gridFrame(hub).toRect());
    const auto frames = ai::hub::tileFrames(grid_->size(), int(features.size()), ai::hub::isTall(hub));
    // The two arrangements may list the features differently: the tiles follow the list.
    const bool same = frames.size() == tiles_.size()
        && std::equal(frames.begin(), frames.end(), tiles_.begin(), [this](const ai::hub::TileFrame& f, FeatureButtonCompact* t) {
               return t->feature().viewType == features[std::size_t(f.index)].viewType;
           });
    // Tiles are rebuilt only when the count or order of keys differs, as on the first call, when
    // there are none; other resizes just move them.
    if (!same) {
        qDeleteAll(tiles_);
        tiles_.clear();
        for (const ai::hub::TileFrame& tile : frames) {
            // Each tile's action keeps its own copy of the key and does not depend on the list
            // staying in place.
            const std::string viewType = features[std::size_t(tile.index)].viewType;
            auto* button = new FeatureButtonCompact(features[std::size_t(tile.index)],
                                                    [this, viewType] { selectedView = viewType; }, grid_);
            // Qt keeps a child added to an already visible parent hidden until it is shown
            // explicitly.
            button->show();
            tiles_.push_back(button);
        }
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setFrame(frames[i].frame);
}

// Runs on every resize and once more when a feature opens, so a new screen has its size before it
// is shown.
void AiEdit_NavigateView::layoutParts()
{
    const QSizeF hub = size();
    placeTiles();
    if (featureArea_) {
        featureArea_->setGeometry(ai::hub::featureFrame(hub).toRect());
        if (feature_)
            feature_->setGeometry(featureArea_->rect());
        if (veil_)
            veil_->setGeometry(featureArea_->rect());
    }
    header_->move(ai::hub::headerButtonFrame(hub).topLeft().toPoint());
    header_->raise();
}

void AiEdit_NavigateView::resizeEvent(QResizeEvent*) { layoutParts(); }

void AiEdit_NavigateView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace kiplo
