#pragma once
// Painted controls of the gallery screens: theme labels and the "PRINTING" indicator with its
// spinner.

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace kiplo {

// Plain text in the theme font at `size` points, white at `alpha`, letter spacing `tracking`.
QLabel* makeThemeLabel(const QString& text, double size, double alpha, double tracking = 0, QWidget* parent = nullptr);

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
