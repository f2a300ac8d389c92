#pragma once
// The "Overlay" tab: the overlay textures in the rolling grid (two columns 10 apart, at most 240
// wide), a random button, a none button and the ruler. A tap, the random button and the none
// button write the index (the same one again too); the ruler writes the strength. Unlike the
// other panels it does not follow the processor: changes made elsewhere show the next time it
// is shown. A texture missing from the bundle is a dark tile with its name that takes no tap.

#include "editor/kit/EditorPanel.h"

#include <functional>
#include <string>
#include <vector>

namespace kiplo {

class IntensityControl_horizon;
class RoundSymbolButton;
class VRXOverlayProcessor;
class VisualEffectGridScrollView;

// One texture of the grid, 80 points tall, as wide as its column.
struct OverlaySettingCell {
    static constexpr double itemHeight = 80;
    std::string textureName;
    int index = 0;
    bool isSelected = false;
    bool exists = true;
    void paint(QPainter& painter, const QRectF& frame) const;
};

class KiploOverlaySettingView : public EditorPanel {
    Q_OBJECT
public:
    static constexpr double kGridMaxWidth = 240;
    // Draws a whole number from 0 to count − 1.
    using RandomIndex = std::function<int(int count)>;

    explicit KiploOverlaySettingView(VRXOverlayProcessor& viewModel, QWidget* parent = nullptr);
    // Over another texture list (the processor's indices still refer to the full list).
    KiploOverlaySettingView(VRXOverlayProcessor& viewModel, std::vector<std::string> textures, QWidget* parent = nullptr);
    ~KiploOverlaySettingView() override;

    VRXOverlayProcessor& viewModel;
    Published<int> selectedOverlayIndex{-1};
    float intensity = 0.7f;
    Published<int> selectedIntensityIndex{0};
    const std::vector<std::string> overlayTextures;
    // The random source of the random button (the system's by default).
    RandomIndex randomIndex;

    void syncFromProcessor() override { loadFromProcessor(); }
    // Index and strength from the processor; the ruler step is the strength × 20 cut.
    void loadFromProcessor();
    void selectOverlay(int index);
    void pickRandomOverlay();
    void clearOverlay();
    void applyIntensity(double value);

    // Whether the bundle holds texture `index` (a missing one takes no tap).
    bool textureExists(int index) const;
    VisualEffectGridScrollView* grid() const { return grid_; }
    IntensityControl_horizon* ruler() const { return ruler_; }
    RoundSymbolButton* randomButton() const { return random_; }
    RoundSymbolButton* noneButton() const { return none_; }

private:
    std::vector<bool> exists_;
    VisualEffectGridScrollView* grid_ = nullptr;
    IntensityControl_horizon* ruler_ = nullptr;
    RoundSymbolButton* random_ = nullptr;
    RoundSymbolButton* none_ = nullptr;
    Cancellable thumbnailsArrived_;
};

} // namespace kiplo
