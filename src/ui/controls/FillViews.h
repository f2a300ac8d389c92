#pragma once
// A button and a label drawn on a single fill with rounded (or square) corners. Style sheets
// paint a translucent background twice on buttons and labels (once as the widget's styled
// background and again as the control's own panel), which doubles its opacity; these draw it
// exactly once.

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPushButton>

namespace kiplo {

// One line of centred text in `text` colour, padded, on the fill.
class FillButton : public QPushButton {
    Q_OBJECT
public:
    explicit FillButton(const QString& text = {}, QWidget* parent = nullptr);

    void setLook(const QColor& fill, const QColor& text, double cornerRadius, QMargins padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor fill_ = Qt::transparent;
    QColor text_ = Qt::white;
    double radius_ = 0;
    QMargins padding_;
};

// The fill with the label's picture fitted inside keeping its proportions (clipped to the
// corners), or else its text in the label's alignment and foreground colour.
class FillLabel : public QLabel {
    Q_OBJECT
public:
    explicit FillLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFill(const QColor& fill, double cornerRadius);
    void setTextColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor fill_ = Qt::transparent;
    double radius_ = 0;
};

} // namespace kiplo
