#pragma once
// What the photo editor shows while it saves into the album and afterwards. Neither view saves
// anything or takes an action from the user; the editor's model drives them.
//
// SaveProgressOverlay: while its flag is true, a dimmed screen (taking every input) with a
// 120 × 120 card of a spinner over "Saving...", the card's ground blurred. The dimming fades in
// and out over 0.2 s; the card springs in from 0.8 and shrinks back to 0.8 as it fades out.
//
// SaveResultAlert: each time its flag is set true, a card with a check mark and "Saved
// successfully" (no error) or a red cross, "Save failed" and the reason as given (an error, even
// an empty one). The icon springs in turning a quarter turn and the texts rise in after it; 2.0 s
// later both go, and 0.1 s after that the card writes false into the flag and leaves. Another
// result while the card shows starts the sequence again.

#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"
#include "ui/controls/ProgressOverlay.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kiplo {

class SaveProgressOverlay : public ProgressOverlay {
    Q_OBJECT
public:
    static constexpr QSizeF kCardSize{120, 120};

    // Covers `parent`; follows every write of `isShowing`.
    SaveProgressOverlay(Binding<bool> isShowing, QWidget* parent);
    ~SaveProgressOverlay() override;

    void finishAnimations();

private:
    void setShowing(bool showing);
    void applyTransition();

    Binding<bool> isShowing_;
    Cancellable observer_;
    bool showing_ = false;
    AnimatedValue veil_;
    AnimatedValue card_;
};

class SaveResultAlert : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHideAfter = 2.0;   // seconds after the card appears
    static constexpr double kClearAfter = 0.1;  // seconds after the icon and texts go

    // Centred over `parent`. `error`: none for success, else the reason shown under the title.
    SaveResultAlert(Binding<bool> isShowing, std::optional<QString> error, QWidget* parent);
    ~SaveResultAlert() override;

    void setError(std::optional<QString> error);
    const std::optional<QString>& error() const { return error_; }
    bool showCheckmark() const { return showCheckmark_; }
    bool showText() const { return showText_; }

    QString title() const;
    // The red of a failure, white for a success.
    QColor accentColor() const;
    QRectF cardFrame() const; // in the alert's coordinates
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void dismiss();
    void place();
    QSizeF cardSize() const;

    Binding<bool> isShowing_;
    std::optional<QString> error_;
    Cancellable observer_;
    bool showCheckmark_ = false;
    bool showText_ = false;
    std::shared_ptr<DispatchWorkItem> hideStep_;
    std::shared_ptr<DispatchWorkItem> clearStep_;
    AnimatedValue appearance_; // the card: 0 gone … 1 in place
    AnimatedValue icon_;       // 0 hidden … 1 shown
    AnimatedValue text_;
    bool leaving_ = false;
};

} // namespace kiplo
