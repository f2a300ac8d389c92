#pragma once
// Painted controls of the gallery screens: a button showing one symbol on an optional rounded
// fill, and the "PRINTING" indicator with its spinner.

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QLabel;
class QTimer;

namespace kiplo {

// Plain text in the theme font at `size` points, white at `alpha`, letter spacing `tracking`.
QLabel* makeThemeLabel(const QString& text, double size, double alpha, double tracking = 0, QWidget* parent = nullptr);

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        double size = 16;          // points
        QColor colour = Qt::white;
        QColor fill = Qt::transparent;
        double cornerRadius = 0;
        QColor outline = Qt::transparent;
        double outlineWidth = 0;
        bool circle = false;       // a circle instead of the rounded rectangle
        bool operator==(const Look&) const = default;
    };

    explicit SymbolButton(Look look, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    void setLook(const Look& look);
    QString symbol() const { return look_.symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// "PRINTING" above an indeterminate spinner, on the control bar's fill. Not a button.
class PrintingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PrintingIndicator(QWidget* parent = nullptr);
    QString text() const { return QStringLiteral("PRINTING"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int phase_ = 0;
};

} // namespace kiplo
