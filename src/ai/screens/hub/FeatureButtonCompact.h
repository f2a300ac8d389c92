#pragma once
// One tile of the hub's grid: a faint circle with the feature's symbol over its title and
// subtitle, on a rounded card. Held down, the tile shrinks to 98 % and its fill brightens from
// white at 5 % to 8 %, over 0.1 s on the main-queue clock; it stays held from the press to the
// release wherever the pointer goes, and only a release on the tile runs its action.

#include "ai/screens/hub/AiEditFeatures.h"

#include "ui/controls/PaintedButton.h"

#include <QRectF>

#include <functional>
#include <memory>

namespace kiplo {

class ClockValue;

class FeatureButtonCompact : public PaintedButton {
    Q_OBJECT
public:
    static constexpr double kCircle = 50, kSymbolSize = 24, kIconGap = 12, kTextSpacing = 4;
    static constexpr double kTitleSize = 15, kSubtitleSize = 11;
    static constexpr double kCorner = 16, kOutlineWidth = 0.5;
    static constexpr double kFill = 0.05, kPressedFill = 0.08, kPressedScale = 0.98;
    static constexpr double kPressSeconds = 0.1;

    FeatureButtonCompact(FeatureButtonData feature, std::function<void()> action, QWidget* parent = nullptr);
    ~FeatureButtonCompact() override;

    const FeatureButtonData& feature() const { return feature_; }
    // The tile's frame in its parent's coordinates, to the fraction of a point; the widget covers
    // it whole.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return frame_; }
    // Held down (from the press to the release).
    bool isPressed() const { return pressed_; }
    // How far the press is drawn: 0 at rest … 1 held.
    double pressAmount() const;

    // The parts as drawn at rest, in the widget's coordinates.
    QRectF circleRect() const;
    QRectF titleRect() const;
    QRectF subtitleRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    struct Layout {
        QRectF circle, title, subtitle;
    };
    Layout layout() const;
    void setPressed(bool pressed);
    void paintFace(QPainter& p) const;

    FeatureButtonData feature_;
    std::function<void()> action_;
    QRectF frame_;
    bool pressed_ = false;
    std::unique_ptr<ClockValue> press_;
};

} // namespace kiplo
