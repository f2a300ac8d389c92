#pragma once
// Why an AI conversion failed, as its sheet shows it: an orange warning symbol, "Failed", and the
// message verbatim, centred and wrapped onto as many lines as it needs (a word too long for a
// line breaks inside itself; nothing is cut or elided), on a rounded dark card that takes only
// the size it needs. An empty message leaves the symbol and "Failed".

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace kiplo {

// Text wrapped to a width and centred, breaking inside a word only where the word is wider than
// a line; line breaks in the text are kept.
class WrappedText {
public:
    WrappedText(QString text, QFont font);

    // The lines at `width`: together they hold every character of the text.
    std::vector<QString> lines(double width) const;
    double height(double width) const;
    // The width of the longest line when nothing needs wrapping.
    double naturalWidth() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& colour) const;

private:
    QString text_;
    QFont font_;
};

class ConversionFailureView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSymbolSize = 24, kSpacing = 12, kPadding = 16, kCorner = 8;
    static constexpr double kTitleSize = 15, kMessageSize = 12;
    static QColor symbolColour() { return QColor(255, 159, 10); }
    static QColor titleColour() { return Qt::white; }
    static QColor messageColour() { return QColor(235, 235, 245, 153); }
    static QColor background() { return QColor(28, 28, 30); }

    explicit ConversionFailureView(QString errorMessage, QWidget* parent = nullptr);

    const QString& errorMessage() const { return errorMessage_; }
    // The message as laid out at the view's width.
    std::vector<QString> messageLines() const;
    // Where the symbol, the title and the message sit at the view's width.
    QRectF symbolRect() const;
    QRectF titleRect() const;
    QRectF messageRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QRectF symbol, title, message;
        double height = 0;
    };
    Layout layoutAt(double width) const;

    QString errorMessage_;
    QString title_;
    QFont titleFont_;
    WrappedText message_;
    QSizeF symbolSize_;
};

} // namespace kiplo
