#pragma once
// The editors' compare pieces: the button in the top-left corner that shows the untouched
// picture while it is held, and the "Original" label laid over the picture meanwhile.
//
// EditorCompareButton: "square.slash" in white with 8 points around it, on black at 0.6, corners
// of 6. A press starts the hold at once and it lasts until the button is released, wherever the
// pointer has gone meanwhile: `changed` runs at the press and on every move, `ended` at the
// release.
//
// EditorOriginalLabel: "Original" in white, "NN1050" at 14 points, 4 points above and below and
// 10 at the sides, on black at 0.8 with corners of 4. It takes no input; `placeIn` puts it
// centred at the top of a picture, 24 points down.

#include <QWidget>

#include <functional>

namespace kiplo {

class EditorCompareButton : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSymbolSize = 20;
    static constexpr double kPadding = 8;
    static constexpr double kCornerRadius = 6;
    static constexpr double kOpacity = 0.6;
    // The button's corner offset from the screen's top-left corner (leading and top).
    static constexpr int kInset = 16;

    EditorCompareButton(std::function<void()> changed, std::function<void()> ended, QWidget* parent = nullptr);

    bool isHeld() const { return held_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> changed_;
    std::function<void()> ended_;
    bool held_ = false;
};

class EditorOriginalLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFontSize = 14;
    static constexpr double kPaddingV = 4;
    static constexpr double kPaddingH = 10;
    static constexpr double kCornerRadius = 4;
    static constexpr double kOpacity = 0.8;
    static constexpr int kTopInset = 24;

    explicit EditorOriginalLabel(QWidget* parent = nullptr);

    QString text() const;
    QSize sizeHint() const override;
    // Centred horizontally at the top of `area` (in the parent's coordinates), 24 points down.
    void placeIn(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kiplo
