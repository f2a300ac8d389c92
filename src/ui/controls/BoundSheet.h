#pragma once
// A sheet over a screen, bound to a Boolean the screen owns: a black card with rounded top
// corners rises from the bottom of `host` over a veil of black at 40 %. The card takes its
// content's size, at most the host's size less 40 points each way; content taller than that
// scrolls. Escape, a click on the veil or a drag of the card 60 points down closes the sheet and
// writes false; the owner writing false closes it too. Opening and closing take 0.3 s on the
// main-queue clock; once closed the sheet deletes itself and its content.
//
//   BoundSheet::present(screen, Binding<bool>::of(showFailure), new ConversionFailureView(text));

#include "ui/controls/Binding.h"

#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace kiplo {

class ClockValue;
class DragTracker;

class BoundSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSeconds = 0.3;
    static constexpr int kMargin = 40;        // the host's size less this bounds the card
    static constexpr double kCorner = 12;     // the card's top corners
    static constexpr double kVeilOpacity = 0.4;
    static constexpr double kDismissDrag = 60; // points down that close the sheet

    // Shows `content` (the sheet takes it) in a sheet over `host` and writes true to
    // `isPresented` when it holds false. Nothing opens without a host or content (null back).
    static BoundSheet* present(QWidget* host, Binding<bool> isPresented, QWidget* content);
    ~BoundSheet() override;

    QWidget* content() const { return content_; }
    // The card where it rests, in the sheet's (the host's) coordinates.
    QRect cardRect() const;
    // The card where it is drawn now (risen, dragged or sinking).
    QRect cardGeometry() const;
    bool isClosing() const { return closing_; }

    // Closes the sheet as Escape does: false is written, the card sinks, the sheet goes.
    void dismiss();

    // Told once, when the closing has ended, just before the sheet deletes itself.
    std::function<void()> onDismissed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BoundSheet(QWidget* host, Binding<bool> isPresented, QWidget* content);
    void close(bool writeFalse);
    // The card's width and the content's height at it, before the host bounds the height.
    QSize contentSize() const;
    QRect cardRect(QSize content) const;
    void layoutCard();
    void dragged(double down);
    void dragEnded(double down);

    Binding<bool> isPresented_;
    Cancellable observation_;
    QWidget* card_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    std::unique_ptr<ClockValue> shown_; // 0 below the host … 1 risen
    double drag_ = 0;                   // points the card is dragged down
    bool closing_ = false;
    bool veilPressed_ = false;
};

} // namespace kiplo
