/*
 * Builds the popup column and closes it through the navigator that showed it. present() fills in
 * the child and the navigator first, then runs viewDidLoad(), which takes over the child and makes
 * the popup current, and only then hands the popup over. The close button comes later, so other
 * code has to expect none. The presentation hooks call static functions of the current editor and
 * hold no pointer to the popup.
 */
#include "effectview/video/VideoEditorPopupView.h"

#include "effectview/controls/SlideInPanel.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QPalette>

namespace kiplo {

namespace {
constexpr QSize kCloseSize(40, 40);
constexpr int kCloseTrailing = 20;
constexpr double kCloseSymbol = 18;

// A QPointer empties itself when its popup is destroyed, so current() never returns a dangling
// pointer. If a newer popup has taken the place, the end of the older one leaves it alone.
QPointer<VideoEditorPopupView>& currentPopup()
{
    static QPointer<VideoEditorPopupView> popup;
    return popup;
}
} // namespace

VideoEditorPopupView::VideoEditorPopupView(QWidget* parent) : QWidget(parent) {}

VideoEditorPopupView::~VideoEditorPopupView() = default;

VideoEditorPopupView* VideoEditorPopupView::current() { return currentPopup().data(); }

VideoEditorPopupView* VideoEditorPopupView::present(Navigator& navigator, QWidget* child)
{
    auto* popup = new VideoEditorPopupView;
    popup->childView = child;
    popup->navigator_ = &navigator;
    // Must follow the two assignments above: the child is adopted here once, and loaded_ turns a
    // second call into a no-op.
    popup->viewDidLoad();
    navigator.present(popup, popup->presentationController(navigator), QStringLiteral("VideoEditorPopupView"));
    return popup;
}

std::shared_ptr<CustomPresentationController> VideoEditorPopupView::presentationController(Navigator& navigator)
{
    auto controller = std::make_shared<CustomPresentationController>(navigator);
    controller->heldOutside = [](CustomPresentationController::HoldPhase phase) {
        // Any phase other than began is passed on as ended.
        KiploRND_VideoEditor_Current::videoViewLongPressed(phase == CustomPresentationController::HoldPhase::began
                                                               ? VideoHoldPhase::began
                                                               : VideoHoldPhase::ended);
    };
    controller->dismissalWillBegin = [] { KiploRND_VideoEditor_Current::layoutAnimated(); };
    return controller;
}

void VideoEditorPopupView::viewDidLoad()
{
    if (loaded_)
        return;
    loaded_ = true;
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    currentPopup() = this;
    if (QWidget* child = childView) {
        // The popup now owns the child. Qt hides a widget when its parent changes, hence the
        // show() below; alpha is set to 0 before it so that the panel does not flash up before
        // fading in.
        child->setParent(this);
        child->setGeometry(rect());
        setAlpha(child, 0);
        child->show();
        slideView(child, 1, 0, AnimationCurve::easeIn(kChildFade));
    }
    runOnMainAfter(this, kCloseButtonDelay, [this] { addCloseButton(); });
}

void VideoEditorPopupView::addCloseButton()
{
    if (closeButton_)
        return;
    closeButton_ = makeSymbolButton(QStringLiteral("chevron.compact.right"), kCloseSize, kCloseSymbol, this);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });
    layoutViews();
    // The child fills the whole column and would otherwise cover the button.
    closeButton_->raise();
}

void VideoEditorPopupView::layoutViews()
{
    if (childView)
        childView->setGeometry(rect());
    // In a column 220 wide and 800 high the button lands at x = 220 - 20 - 40 = 160 and y = (800 -
    // 40) / 2 = 380.
    if (closeButton_)
        closeButton_->setGeometry(width() - kCloseTrailing - kCloseSize.width(), (height() - kCloseSize.height()) / 2,
                                  kCloseSize.width(), kCloseSize.height());
}

void VideoEditorPopupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void VideoEditorPopupView::closeButtonTapped()
{
    log("closeButtonTapped");
    // A popup made without present() has no navigator, and one no longer presented has nothing to
    // dismiss; both cases only log.
    if (navigator_ && navigator_->isPresented(this))
        navigator_->dismiss(this);
}

} // namespace kiplo
