#pragma once
// A photo fitted whole on black, as the editor demos show their rendered result.

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace kiplo::lab {

class FittedPhotoView : public QWidget {
public:
    using QWidget::QWidget;
    void setImage(QImage image)
    {
        image_ = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image_.isNull())
            return;
        const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), image_);
    }

private:
    QImage image_;
};

} // namespace kiplo::lab
