#pragma once
// A strip of three video slots stacked like the photo strip's: each a container holding a player
// layer (no player yet; aspect fill) that fills it. The active layer (the first at the start) has
// a 2-point border in the platform's blue; a click on a container makes its layer the active
// one, and the layer active before gets a 0.5-point border in the platform's yellow.

#include "ui/controls/PlayerLayerView.h"

#include <QSizeF>
#include <QWidget>

#include <array>

namespace kiplo {

class Kiplo_Collage_VideoPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPreviousBorder = 0.5;
    static constexpr double kActiveBorder = 2.0;

    explicit Kiplo_Collage_VideoPreview(QWidget* parent = nullptr);

    QWidget* containerView1 = nullptr;
    QWidget* containerView2 = nullptr;
    QWidget* containerView3 = nullptr;
    PlayerLayerView* playerLayer1 = nullptr;
    PlayerLayerView* playerLayer2 = nullptr;
    PlayerLayerView* playerLayer3 = nullptr;
    PlayerLayerView* activePlayerLayer = nullptr;

    // The active layer's border becomes 0.5 yellow, `layer`'s 2.0 blue, and `layer` active.
    void activate(PlayerLayerView* layer);
    // A container was tapped: its tag (0, 1, 2) picks the layer to activate.
    void handleTap(QWidget* container);

    std::array<QWidget*, 3> containers() const { return {containerView1, containerView2, containerView3}; }
    std::array<PlayerLayerView*, 3> playerLayers() const { return {playerLayer1, playerLayer2, playerLayer3}; }
    // A container's tag: 0, 1 or 2 from the top; -1 for any other view.
    static int tagOf(const QWidget* view);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupPlayerLayers();
    void setupConstraints();
    void setupTapGestures();
};

} // namespace kiplo
