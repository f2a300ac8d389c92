#pragma once
// The grid collage screen: black over the whole window, the canvas area (the collage at its
// ratio with its glow and shadow, a column of reset, share and close buttons along its trailing
// edge) and the 320-point panel column on the right with the control panel. The canvas is sized
// for what the button column leaves of the area and centred on the whole area where that keeps
// it clear of the column, else moved towards the leading edge: it never lies under a button.
// Where the panel beside would leave the canvas smaller than the panel under it does (a portrait
// window), the panel lies at the bottom as wide as the window, the buttons in a row above it, the
// canvas area above them. A click on a slot opens the photo picker for that slot; share renders,
// saves and hands the file on off the interface thread; close asks the host to close. The custom
// ratio overlay and the export preview are laid over the whole screen while their flags hold. The
// view model is made once, with the screen.
//
// A new layout moves the slots to their new frames with a spring (0.3 / 0.7), a new ratio the
// canvas to its new size (ease-in-out, 0.2 s), on the main-queue clock.
//
// Each pick carries its slot and the screen's generation: a layout change or a reset starts a new
// generation, and a photo that arrives for an older generation, or for a slot picked again since,
// is dropped; loading marks of a dropped pick are cleared (a newer pick's mark stays).

#include "collage/grid/CollageFile.h"
#include "collage/grid/CollageViewModel.h"
#include "gpu/PlatformImage.h"
#include "platform/Published.h"
#include "ui/controls/Animation.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QPainter;

namespace kiplo {

class ClockValue;
class CollageControlPanel;
class CollageLayoutView;
class CustomRatioOverlay;
class PreviewView;
class RoundSymbolButton;

class GridCollage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 320;
    static constexpr double kPanelOpacity = 0.7;
    static constexpr double kPanelLineWidth = 1, kPanelLineOpacity = 0.05, kPanelLineInset = 8;
    static constexpr int kButtonSize = 38, kButtonSpacing = 20, kButtonTrailing = 24;
    // The strip along the canvas area's trailing edge that the button column takes.
    static constexpr int kButtonColumn = kButtonSize + kButtonTrailing;
    static constexpr double kButtonFillOpacity = 0.05, kSymbolSize = 14;
    static constexpr double kDisabledOpacity = 0.25;
    static constexpr double kCanvasCorner = 4, kCanvasOutlineWidth = 0.5, kCanvasOutlineOpacity = 0.1;
    static constexpr double kShadowOpacity = 0.3, kShadowRadius = 30, kShadowDrop = 15;
    static constexpr double kGlowCorner = 20, kGlowGrowth = 60, kGlowBlur = 30;
    static constexpr double kGlowFillOpacity = 0.02, kGlowOutlineOpacity = 0.05, kGlowOutlineWidth = 1;

    using ShareHandler = std::function<void(const QString& path)>;

    GridCollage(ShareHandler onShare, std::function<void()> onClose, QWidget* parent = nullptr);
    ~GridCollage() override;

    CollageViewModel& viewModel() const { return *viewModel_; }

    // The screen's own state.
    Published<bool> showingPreview{false};
    std::optional<gpu::PlatformImage> previewImage;
    Published<bool> shouldGeneratePreview{false};
    Published<bool> showingCustomRatio{false};
    Published<int> customWidth{4};
    Published<int> customHeight{3};

    // The collage's size in a canvas area of W × H points at the selected ratio.
    QSizeF canvasSize(double width, double height) const;
    // Whether the panel lies under the canvas area (with the buttons in a row between the two)
    // rather than beside it: so where that gives the larger canvas, as in a portrait window.
    bool isStacked() const;
    // The canvas area (the button column included beside the panel) and the canvas, in the
    // screen's coordinates.
    QRectF canvasAreaRect() const;
    QRectF canvasRect() const;

    // A slot was clicked: the picker opens for it (light haptic).
    void slotTapped(int slot);
    // The custom ratio overlay, asked for by the control panel through the view model: opened on
    // the selected custom ratio's components (else on the numbers last entered), a light haptic.
    // The panel's other choices reach the screen as the model's changes, animated, each with a
    // light haptic.
    void openCustomRatio();
    // The overlay's APPLY: custom(customWidth, customHeight), chosen as the panel chooses.
    void applyCustomRatio();
    // Run when shouldGeneratePreview turns true: "🚀 Starting preview generation...", the collage
    // rendered off the interface thread into previewImage and the preview presented (or "❌ Failed
    // to generate collage image"), then the flag back to false.
    void generatePreview();
    // The share button's action (collage::exportAndShare with onShare).
    void exportAndShare();
    // Writes a collage file (collage::saveImageToFile).
    static std::optional<QString> saveImageToFile(const gpu::PlatformImage& image);
    // Run each time the screen is shown; the desktop keeps the person's window as it is (see
    // its body).
    void requestLandscapeOrientation();

    CollageLayoutView* layoutView() const { return layoutView_; }
    RoundSymbolButton* resetButton() const { return reset_; }
    RoundSymbolButton* shareButton() const { return share_; }
    RoundSymbolButton* closeButton() const { return close_; }
    // The right-hand panel column and the control panel in it.
    QWidget* panelColumn() const { return panel_; }
    CollageControlPanel* controlPanel() const { return controlPanel_; }
    // The custom ratio overlay and the export preview while they are shown (null otherwise).
    CustomRatioOverlay* customRatioOverlay() const;
    PreviewView* previewView() const;
    // The canvas as drawn now (gliding to canvasRect() after a ratio change).
    QRectF shownCanvasRect() const;
    // The picker dialog while it is open.
    QFileDialog* picker() const;
    // Whether a picked photo is still being read for some slot.
    bool isLoadingPick() const { return !latestPick_.empty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One pick: the slot it was opened for, the generation then, and its number.
    struct Pick {
        int slot = -1;
        std::uint64_t generation = 0;
        std::uint64_t serial = 0;
    };
    class CanvasArea;
    class PanelGround;
    // Where the canvas area and the panel lie, beside each other or stacked.
    struct Arrangement {
        bool stacked = false;
        QRectF area;
        QRectF panel;
    };
    Arrangement arrangement() const;

    void build();
    void bind();
    void layoutScreen();
    void updateButtons();
    void resetTapped();
    void closeTapped();
    void presentPicker();
    void newGeneration();
    bool isCurrent(const Pick& pick) const;
    void pickStarted(const Pick& pick);
    void pickArrived(const Pick& pick, const std::optional<gpu::PlatformImage>& image);
    void pickCompleted(const Pick& pick);
    void showCustomRatio(bool shown);
    void showPreview(bool shown);
    void ratioChanged();

    std::unique_ptr<CollageViewModel> viewModel_;
    ShareHandler onShare_;
    std::function<void()> onClose_;
    CanvasArea* canvasArea_ = nullptr;
    CollageLayoutView* layoutView_ = nullptr;
    RoundSymbolButton* reset_ = nullptr;
    RoundSymbolButton* share_ = nullptr;
    RoundSymbolButton* close_ = nullptr;
    QWidget* panel_ = nullptr;
    PanelGround* panelGround_ = nullptr;
    CollageControlPanel* controlPanel_ = nullptr;
    QPointer<QFileDialog> picker_;
    QPointer<CustomRatioOverlay> overlay_;
    QPointer<PreviewView> preview_;
    // A ratio change glides the canvas from where it was drawn; a layout change moves the slots.
    std::unique_ptr<ClockValue> canvasGlide_; // 0 at glideFrom_ … 1 at canvasRect()
    QRectF glideFrom_;
    bool generatingPreview_ = false;
    double lastSpacing_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t pickSerial_ = 0;
    std::map<int, std::uint64_t> latestPick_; // slot → the pick that owns its loading mark
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
