/*
 * Shows and hides the filter sheet by moving one reusable container on and off the camera view.
 * Whether the container has a parent serves as the "shown" state: touch_filterBtn attaches it and
 * fades it in, and dismissal detaches it when the fade-out finishes. A single animated value
 * drives both fades through an opacity effect that startFade replaces each time. Resizes of the
 * camera view arrive through an event filter and lay the sheet out again.
 */
#include "film/FilterSheetPresenter.h"

#include "film/FilterSelectView.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include <algorithm>

namespace kiplo {

namespace {

constexpr const char* kTagProperty = "kiploTag";

// The clear area beside the sheet: a tap there closes it.
class TapCatcher : public QWidget {
public:
    TapCatcher(QWidget* parent, std::function<void()> onTap) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    // Accepting the press keeps it from the camera view beneath and brings the matching release to
    // this widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // A finger that slides off before lifting does not count as a tap.
        if (rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

void setViewTag(QWidget* view, int tag) { view->setProperty(kTagProperty, tag); }

// An untagged view reads as 0, so 0 cannot tell a tagged view from an untagged one.
int viewTag(const QWidget* view) { return view->property(kTagProperty).toInt(); }

QWidget* viewWithTag(const QWidget* parent, int tag)
{
    if (!parent)
        return nullptr;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (viewTag(child) == tag)
            return child;
    return nullptr;
}

FilterSheetPresenter::FilterSheetPresenter(QWidget* host, QWidget* cameraView)
    : QObject(host), host_(host), cameraView_(cameraView), alpha_(std::make_unique<AnimatedValue>(0))
{
    // The effect is looked up on every change because startFade replaces it; with no effect
    // installed, the change is ignored.
    connect(alpha_.get(), &AnimatedValue::changed, this, [this](double a) {
        if (container_)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(container_->graphicsEffect()))
                effect->setOpacity(a);
    });
    if (cameraView_)
        cameraView_->installEventFilter(this);
}

FilterSheetPresenter::~FilterSheetPresenter()
{
    // A container off screen belongs to nobody else.
    if (container_ && !container_->parent())
        delete container_;
}

void FilterSheetPresenter::build()
{
    // A plain widget that paints nothing: clear, and what it covers is painted beneath it.
    container_ = new QWidget;
    setViewTag(container_, kContainerTag);
    sheet_ = new FilterSelectView_Enhanced(container_);
    // The host is held weakly: once the camera screen is gone, closing does nothing.
    QPointer<QWidget> host = host_;
    sheet_->setDismissAction(DismissAction{OwnerGuard(this).guard([host, this] {
        if (host)
            dismissFilterSelectPopup();
    })});
}

void FilterSheetPresenter::touch_filterBtn()
{
    if (!cameraView_)
        return;
    // A container still fading out has its parent, so it counts as shown and the button does
    // nothing until it is detached.
    if (container_ && container_->parent())
        return;
    if (!container_)
        build();

    // Clears the tap area of the previous showing. Detaching takes it out of the container at
    // once, while its deletion waits for the event loop.
    for (QWidget* child : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != sheet_) {
            child->setParent(nullptr);
            child->deleteLater();
        }
    container_->setParent(cameraView_);
    catcher_ = new TapCatcher(container_, OwnerGuard(this).guard([this] { dismissFilterSelectPopup(); }));
    catcher_->stackUnder(sheet_);
    catcher_->show();
    // Must follow setParent, since layoutSheet returns early unless the container sits on the
    // camera view, and the catcher's creation, so that it gets its geometry.
    layoutSheet();

    // Set before show() so that the first paint is already transparent.
    startFade(0);
    container_->show();
    container_->raise();
    sheet_->show();
    QPointer<QWidget> container = container_;
    alpha_->animateTo(1, AnimationCurve::easeInOut(kFadeSeconds), [container](bool finished) {
        // Fully shown: painted directly, not through the fade's off-screen picture.
        if (finished && container)
            container->setGraphicsEffect(nullptr);
    });
}

void FilterSheetPresenter::startFade(double from)
{
    // A fresh effect for every fade: one kept from the fade before paints nothing once the
    // container is shown again.
    auto* effect = new QGraphicsOpacityEffect(container_);
    // Set directly as well as through alpha_, so the effect starts right even if alpha_ already
    // holds this value.
    effect->setOpacity(from);
    container_->setGraphicsEffect(effect);
    alpha_->set(from);
}

int FilterSheetPresenter::sheetWidth(QSize view)
{
    constexpr double kTallViewShare = 0.9;
    const double share = kSheetWidthShare * view.width();
    // A 1000 × 600 view gives max(450, min(900, 270)) = 450. A 600 × 800 view gives max(270,
    // min(540, 360)) = 360, the width for 800 × 600. At 400 × 1000 the 0.9 cap holds it to 360,
    // leaving 40 for the tap area.
    return int(std::max(share, std::min(kTallViewShare * view.width(), kSheetWidthShare * view.height())));
}

void FilterSheetPresenter::layoutSheet()
{
    // Resizes while the container is detached are skipped; the next showing lays it out afresh.
    if (!container_ || !cameraView_ || container_->parentWidget() != cameraView_)
        return;
    const QRect bounds = cameraView_->rect();
    container_->setGeometry(bounds);
    const int sheetWidth = FilterSheetPresenter::sheetWidth(bounds.size());
    sheet_->setGeometry(0, 0, sheetWidth, bounds.height());
    if (catcher_)
        catcher_->setGeometry(sheetWidth, 0, bounds.width() - sheetWidth, bounds.height());
}

bool FilterSheetPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cameraView_ && event->type() == QEvent::Resize)
        layoutSheet();
    // The resize is observed, not consumed, so the camera view still handles it.
    return QObject::eventFilter(watched, event);
}

void FilterSheetPresenter::dismissFilterSelectPopup()
{
    QPointer<QWidget> container = container_ ? container_.data() : viewWithTag(cameraView_, kContainerTag);
    if (!container)
        return;
    if (container == container_) {
        // Starts from the current opacity: closing at 0.6 during the fade-in continues from 0.6
        // instead of jumping to 1.
        const double from = alpha_->value();
        startFade(from);
    }
    alpha_->animateTo(0, AnimationCurve::easeInOut(kFadeSeconds), [container](bool finished) {
        // An interrupted fade leaves the container attached. Once detached, it can be shown again
        // by touch_filterBtn, and the presenter's destructor becomes responsible for deleting it.
        if (finished && container) {
            container->hide();
            container->setGraphicsEffect(nullptr);
            container->setParent(nullptr);
        }
    });
}

double FilterSheetPresenter::containerAlpha() const { return alpha_->value(); }

void FilterSheetPresenter::finishAnimations() { alpha_->finish(); }

} // namespace kiplo
