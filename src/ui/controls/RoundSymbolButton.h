#pragma once
// A small square button showing one system symbol over a rounded fill with an optional outline,
// as the declarative screens draw their toolbar and overlay buttons. The look can be scaled about
// the centre and faded without changing the button's frame.

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace kiplo {

struct RoundSymbolButtonStyle {
    QString symbol;
    double symbolSize = 16; // points (the symbol's height)
    QColor symbolColor = Qt::white;
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    double outlineWidth = 0;
    double cornerRadius = 0;
    QSize size{36, 36};
};

class RoundSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RoundSymbolButton(RoundSymbolButtonStyle style, QWidget* parent = nullptr);

    const RoundSymbolButtonStyle& style() const { return style_; }
    void setStyle(const RoundSymbolButtonStyle& style);
    void setFill(const QColor& fill);
    // The drawing's scale about the centre (1 by default) and its opacity (1 by default).
    double visualScale() const { return scale_; }
    void setVisualScale(double scale);
    double visualOpacity() const { return opacity_; }
    void setVisualOpacity(double opacity);

    QSize sizeHint() const override { return style_.size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RoundSymbolButtonStyle style_;
    double scale_ = 1;
    double opacity_ = 1;
};

} // namespace kiplo
