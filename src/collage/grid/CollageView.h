#pragma once
// The root of the collage maker as the camera presents it: one GridCollage over the whole
// screen, whichever type it was opened with. Its share hands the saved file to onShareImage; its
// close calls onClose, and does nothing without one.

#include "collage/grid/CollageType.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace kiplo {

class GridCollage;
class RoundSymbolButton;

class CollageView : public QWidget {
    Q_OBJECT
public:
    CollageView(CollageType selectedType, std::function<void(const QString& path)> onShareImage,
                std::function<void()> onClose = {}, QWidget* parent = nullptr);

    CollageType selectedType() const { return selectedType_; }
    GridCollage* content() const { return content_; }
    // The screen's own close button.
    RoundSymbolButton* closeButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CollageType selectedType_;
    GridCollage* content_;
};

} // namespace kiplo
