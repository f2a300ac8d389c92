#pragma once
// A square touch pad for white balance: a picture with a dashed crosshair through its centre and
// a round red handle that follows the finger. Across is the temperature offset, down the tint
// offset, each −1 … 1 about the centre; every move of a drag is told to the delegate (not owned).

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace kiplo {

class WhiteBalanceControlView;

struct WhiteBalanceControlViewDelegate {
    virtual ~WhiteBalanceControlViewDelegate() = default;
    virtual void WhiteBalanceControlViewDelegate_Changed(WhiteBalanceControlView* pad, float tint, float temp) = 0;
};

class WhiteBalanceControlView : public QWidget {
    Q_OBJECT
public:
    explicit WhiteBalanceControlView(QWidget* parent = nullptr);

    WhiteBalanceControlViewDelegate* delegate = nullptr;

    float tintValue() const { return tintValue_; }
    float tempValue() const { return tempValue_; }
    QPointF handleCentre() const;
    bool hasBackgroundImage() const { return !background_.isNull(); }
    // The pad's picture (none draws only the rounded, clipped corners).
    void setBackgroundImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pan(QPointF location);

    float tintValue_ = 0;
    float tempValue_ = 0;
    QImage background_;
    QPointF pressPoint_;
};

} // namespace kiplo
