/*
 * Covers the editor with a dark layer holding a percentage and a Cancel button. showOverlay() and
 * hideOverlay() switch alpha, mouse handling, focus and visibility together, so the layer is
 * either fully in the way or not at all. Each new text lays the views out again, because the
 * button hangs below the label. Cancel goes to the current editor, and the layer then hides
 * itself.
 */
#include "effectview/video/VideoExportProgressView.h"

#include "effectview/video/KiploRND_VideoEditor.h"
#include "platform/Log.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

namespace kiplo {

// Joins every run of digits and drops what lies between: "12.5%" gives "125", and a text without
// digits gives an empty string.
QString digitsOnly(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QString joined;
    for (auto it = digits.globalMatch(text); it.hasNext();)
        joined += it.next().captured(0);
    return joined;
}

VideoExportProgressView::VideoExportProgressView(QWidget* parent) : QWidget(parent)
{
    setupView();
}

VideoExportProgressView::~VideoExportProgressView() = default;

void VideoExportProgressView::setupView()
{
    progressLabel_ = new QLabel(QStringLiteral("0%"), this);
    progressLabel_->setAlignment(Qt::AlignCenter);
    progressLabel_->setFont(KiploViewTheme::font(50));
    progressLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setFont(KiploViewTheme::font(20));
    cancelButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: black; border: none; "
                                                "border-radius: 12px; }")
                                     .arg(KiploTheme::amber().name()));
    cancelButton_->setFixedSize(kButtonWidth, kButtonHeight);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    // A new overlay starts hidden and lets the mouse through until showOverlay() is called.
    hideOverlay();
    layoutViews();
}

void VideoExportProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void VideoExportProgressView::layoutViews()
{
    // The label's size follows its text: "100%" needs more room than "0%", so a stale frame would
    // cut it off.
    const QSize label = progressLabel_->sizeHint();
    QRect labelFrame(QPoint(0, 0), label);
    labelFrame.moveCenter(QPoint(width() / 2, int(height() / 2.0 - kLabelRaise)));
    progressLabel_->setGeometry(labelFrame);
    // QRect::bottom() is the last row inside the frame, hence the + 1: a label at y = 100 and 60
    // high has bottom 159, and the gap starts at 160.
    cancelButton_->setGeometry((width() - kButtonWidth) / 2, labelFrame.bottom() + 1 + int(kButtonGap), kButtonWidth,
                               kButtonHeight);
}

void VideoExportProgressView::updateProgress(const QString& text)
{
    // The sign is added here, so callers pass the bare number: "42" shows as "42%".
    progressLabel_->setText(text + QStringLiteral("%"));
    layoutViews();
    log("updateProgress : " + text.toStdString());
}

void VideoExportProgressView::cancelButtonTapped()
{
    // The layer is hidden even when no editor is left to cancel.
    if (KiploRND_VideoEditor* editor = KiploRND_VideoEditor::current())
        editor->cancelExport();
    hideOverlay();
}

void VideoExportProgressView::showOverlay()
{
    layoutViews();
    setAlpha(this, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setFocusPolicy(Qt::StrongFocus);
    show();
    // Siblings created later would lie above the layer, and keys go to the widget with focus, so
    // it takes both the top place and the focus.
    raise();
    setFocus(Qt::OtherFocusReason);
}

void VideoExportProgressView::hideOverlay()
{
    setAlpha(this, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    // Focus is given up only if the layer itself holds it; that of another widget is left alone.
    if (hasFocus())
        clearFocus();
    hide();
}

bool VideoExportProgressView::takesInput() const
{
    // isVisible() is also false while a parent is hidden, so a shown overlay in a hidden editor
    // takes no input.
    return isVisible() && !testAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoExportProgressView::paintEvent(QPaintEvent*)
{
    // The alpha is cut to a whole number, 178 of 255.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(0.7 * 255)));
}

void VideoExportProgressView::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // the editor underneath gets no key while the export runs
}

void VideoExportProgressView::keyReleaseEvent(QKeyEvent* event)
{
    // An ignored key event would travel on to the parent widget, so releases are taken as well as
    // presses.
    event->accept();
}

} // namespace kiplo
