#pragma once
// The toast of the AI screens: a capsule of an icon and a message that slides up near the bottom
// of a screen, stays for a while and goes by itself. A screen attaches a `ToastModifier` to its
// content with a Boolean it owns; setting the Boolean true shows the toast, and `duration`
// seconds after the toast came on screen a main-queue step sets it false again (nothing cancels
// that step, and true again while the toast shows does not extend it). The step holds the screen
// weakly: once the content is gone it touches nothing. The slide and fade run on the main-queue
// clock.

#include "platform/Published.h"
#include "ui/controls/Binding.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kiplo {

class ClockValue;
class DispatchWorkItem;

// The capsule alone: the icon (a symbol; none draws none) and the message, on black at 80 %
// outlined white at 20 %, with its shadow. An empty message leaves the icon alone in the capsule.
class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 14, kFontSize = 12, kSpacing = 8;
    static constexpr double kPaddingAcross = 16, kPaddingDown = 10;
    static constexpr double kShadowRadius = 8, kShadowDrop = 4;

    ToastView(QString message, std::optional<QString> icon, QWidget* parent = nullptr);

    // The capsule in the view's coordinates; the view is larger by the room its shadow takes.
    QRectF capsuleRect() const;
    void setOpacity(double opacity);
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(double devicePixelRatio);

    QString message_;
    std::optional<QString> icon_;
    QSizeF capsule_;
    double opacity_ = 1;
    QImage rendered_; // capsule, content and shadow at the last device pixel ratio
};

class ToastModifier : public QObject {
    Q_OBJECT
public:
    static constexpr double kBottomGap = 50; // from the capsule's bottom to the content's bottom
    static constexpr double kSlideSeconds = 0.3;

    // Attaches the toast to `content` (it lives as long as the content). A Boolean already true
    // shows the toast at once. A duration that is not a positive finite number hides the toast at
    // the next main-queue pass.
    static ToastModifier* attach(QWidget* content, Binding<bool> isShowing, QString message,
                                 std::optional<QString> icon, double duration);
    ~ToastModifier() override;

    ToastView* toast() const { return toast_; }
    // Shown (or sliding in) rather than gone (or sliding out).
    bool isOnScreen() const { return onScreen_; }
    // The capsule where it rests, in the content's coordinates.
    QRectF restingCapsule() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToastModifier(QWidget* content, Binding<bool> isShowing, QString message, std::optional<QString> icon,
                  double duration);
    void setShowing(bool showing);
    void hideStep();
    void place();

    QWidget* content_;
    Binding<bool> isShowing_;
    double duration_;
    ToastView* toast_ = nullptr;
    std::unique_ptr<ClockValue> shown_; // 0 out of sight … 1 resting
    bool onScreen_ = false;
    Cancellable observation_;
};

// The observable toast state of the same family; nothing in the system makes one.
class ToastManager {
public:
    Published<bool> isShowing{false};
    std::shared_ptr<DispatchWorkItem> hideTask;
};

} // namespace kiplo
