#pragma once
// The album photo collage maker's strip: three photo slots stacked, each the full width and a
// third of the height, showing its photo in aspect fill. Every slot has a 0.5-point yellow
// border, the active one (the one the next picked photo goes to; the first at the start) a
// 2-point brick one; a click on a slot makes it the active one.

#include "gpu/ImageView.h"

#include <QSizeF>
#include <QWidget>

#include <array>

namespace kiplo {

class Kiplo_Collage_PhotoPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSlotBorder = 0.5;
    static constexpr double kActiveBorder = 2.0;

    explicit Kiplo_Collage_PhotoPreview(QWidget* parent = nullptr);

    gpu::ImageView* imageView1 = nullptr;
    gpu::ImageView* imageView2 = nullptr;
    gpu::ImageView* imageView3 = nullptr;
    // The slot the next picked photo replaces.
    gpu::ImageView* activeImageView = nullptr;

    // The slot gets the 2-point brick border and becomes the active one.
    void activate(gpu::ImageView* slot);
    // A slot was tapped: every slot back to the 0.5-point yellow border, then that one active.
    // Anything but a slot is ignored.
    void handleTap(QWidget* tapped);

    std::array<gpu::ImageView*, 3> slotViews() const { return {imageView1, imageView2, imageView3}; }
    // No intrinsic width (-1); the height is 16/9 of the width.
    QSizeF intrinsicContentSize() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupImageViews();
    void setupConstraints();
};

} // namespace kiplo
