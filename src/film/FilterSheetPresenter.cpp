#include "film/FilterSheetPresenter.h"

#include "film/FilterSelectView.h"
#include "ui/controls/Animation.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace kiplo {

namespace {

constexpr const char* kTagProperty = "kiploTag";

// The clear area beside the sheet: a tap there closes it.
class TapCatcher : public QWidget {
public:
    TapCatcher(QWidget* parent, std::function<void()> onTap) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

void setViewTag(QWidget* view, int tag) { view->setProperty(kTagProperty, tag); }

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
    connect(alpha_.get(), &AnimatedValue::changed, this, [this](double a) {
        if (container_)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(container_->graphicsEffect()))
                effect->setOpacity(a);
    });
}

FilterSheetPresenter::~FilterSheetPresenter()
{
    // A container off screen belongs to nobody else.
    if (container_ && !container_->parent())
        delete container_;
}

void FilterSheetPresenter::build()
{
    container_ = new QWidget;
    setViewTag(container_, kContainerTag);
    container_->setAttribute(Qt::WA_TranslucentBackground);
    container_->setGraphicsEffect(new QGraphicsOpacityEffect(container_));
    sheet_ = new FilterSelectView_Enhanced(container_);
    // The host is held weakly: once the camera screen is gone, closing does nothing.
    QPointer<QWidget> host = host_;
    QPointer<FilterSheetPresenter> self = this;
    sheet_->setDismissAction(DismissAction{[host, self] {
        if (host && self)
            self->dismissFilterSelectPopup();
    }});
}

void FilterSheetPresenter::touch_filterBtn()
{
    if (!cameraView_)
        return;
    if (container_ && container_->parent())
        return;
    if (!container_)
        build();

    const QRect bounds = cameraView_->rect();
    for (QWidget* child : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != sheet_) {
            child->setParent(nullptr);
            child->deleteLater();
        }
    container_->setParent(cameraView_);
    container_->setGeometry(bounds);
    const int sheetWidth = int(kSheetWidthShare * bounds.width());
    sheet_->setGeometry(0, 0, sheetWidth, bounds.height());
    QPointer<FilterSheetPresenter> self = this;
    auto* catcher = new TapCatcher(container_, [self] {
        if (self)
            self->dismissFilterSelectPopup();
    });
    catcher->setGeometry(sheetWidth, 0, bounds.width() - sheetWidth, bounds.height());
    catcher->stackUnder(sheet_);
    catcher->show();

    alpha_->set(0);
    container_->show();
    container_->raise();
    sheet_->show();
    alpha_->animateTo(1, AnimationCurve::easeInOut(kFadeSeconds));
}

void FilterSheetPresenter::dismissFilterSelectPopup()
{
    QPointer<QWidget> container = container_ ? container_.data() : viewWithTag(cameraView_, kContainerTag);
    if (!container)
        return;
    alpha_->animateTo(0, AnimationCurve::easeInOut(kFadeSeconds), [container](bool finished) {
        if (finished && container) {
            container->hide();
            container->setParent(nullptr);
        }
    });
}

double FilterSheetPresenter::containerAlpha() const { return alpha_->value(); }

void FilterSheetPresenter::finishAnimations() { alpha_->finish(); }

} // namespace kiplo
