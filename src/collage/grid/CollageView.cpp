/*
 * Stretches one GridCollage over the widget and forwards its share and close callbacks, each
 * wrapped so that an empty std::function is skipped, since calling one would throw.
 */
#include "collage/grid/CollageView.h"

#include "collage/grid/GridCollage.h"

namespace kiplo {

CollageView::CollageView(CollageType selectedType, std::function<void(const QString& path)> onShareImage,
                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), selectedType_(selectedType),
      content_(new GridCollage(
          [onShareImage = std::move(onShareImage)](const QString& path) {
              if (onShareImage)
                  onShareImage(path);
          },
          [onClose = std::move(onClose)] {
              if (onClose)
                  onClose();
          },
          this))
{
    setObjectName(QStringLiteral("CollageView"));
    // The content sits in no Qt layout, so its geometry is set here and again in resizeEvent.
    content_->setGeometry(rect());
}

RoundSymbolButton* CollageView::closeButton() const { return content_->closeButton(); }

void CollageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
}

} // namespace kiplo
