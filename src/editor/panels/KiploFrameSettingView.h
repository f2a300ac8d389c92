#pragma once
// The "Frame" tab: the picture on a coloured canvas. A sub-panel area (ratio, padding or corner
// cells; it always opens on the ratio) beside a column of the three mode buttons, the colour
// well (the colour dialog with opacity; each colour is applied as it is chosen) and the reset
// button. Index changes reach the processor only when they differ from its value; a colour is
// written as chosen. The shared frame model is held, never written.

#include "editor/kit/EditorPanel.h"
#include "effects/frame/FrameMaker.h"
#include "ui/controls/ColorWell.h"
#include "ui/controls/PaintedButton.h"

#include <QAbstractButton>
#include <QColor>

#include <array>

class QColorDialog;
class QStackedWidget;

namespace kiplo {

class AnimatedValue;
class KiploFrameViewModel;
class RoundSymbolButton;
class VRXFrameProcessor;

enum class KiploFrameSettingType { ratio, padding, corner };

// The ratio cell: an 80-point square (red when selected, grey otherwise) with the ratio's
// outline and label, in a frame 30 points taller; the selected cell stands 1.1 times larger.
struct FrameSettingCell {
    static constexpr double cellSize = 80;
    // The outline: 0.8 of the cell on its longer side, the ratio's proportions.
    static QSizeF outlineSize(const FrameSizeRatio& ratio, double cellSize = FrameSettingCell::cellSize);
    // "Original" for the entry that keeps the picture's ratio, else "4:3".
    static QString ratioLabel(const FrameSizeRatio& ratio);
    static void paint(QPainter& painter, const QRectF& frame, const FrameSizeRatio& ratio, bool isSelected);
};

// The padding cell: a 50-point square with an inner square of 50 × (1 − 0.1 × level).
struct PaddingSettingPanelView {
    static constexpr double cellSize = 50;
    static double innerSide(int level, double cellSize = PaddingSettingPanelView::cellSize);
    static void paint(QPainter& painter, const QRectF& frame, int level, bool isSelected);
};

// The corner cell: a 50-point square rounded by the corner's fraction, with its label "0" … "5".
struct CornerSettingPanelView {
    static constexpr double cellSize = 50;
    static void paint(QPainter& painter, const QRectF& frame, double cornerRatio, bool isSelected);
};

class KiploFrameSettingView : public EditorPanel {
    Q_OBJECT
public:
    explicit KiploFrameSettingView(VRXFrameProcessor& viewModel, QWidget* parent = nullptr);
    ~KiploFrameSettingView() override;

    VRXFrameProcessor& viewModel;
    KiploFrameViewModel& frameViewModel;
    Published<KiploFrameSettingType> selectedSetting{KiploFrameSettingType::ratio};
    Published<int> selectedRatioIndex{0};
    Published<int> selectedPaddingLevel{0};
    Published<int> selectedCornerIndex{0};
    Published<QColor> selectedBackgroundColor{QColor(Qt::white)};
    const std::vector<FrameSizeRatio> ratioOptions;
    const std::vector<FrameCorner> cornerOptions;

    void syncFromProcessor() override { loadFromProcessor(); }
    // The processor's three indices and colour into the panel (the sub-panel stays on ratio).
    void loadFromProcessor();
    // A changed index: written to the processor only when it differs from the processor's.
    void applyIndex(KiploFrameSettingType which);
    // A changed colour: written to the processor.
    void applyBackgroundColor();
    // White on the processor, then the three indices to 0; the well shows white as well.
    void resetFrame();

    RoundSymbolButton* modeButton(KiploFrameSettingType type) const { return modeButtons_[size_t(type)]; }
    ColorWell* colorWell() const { return colorWell_; }
    // The cells of the ratio and padding sub-panels.
    QAbstractButton* ratioCell(int index) const;
    QAbstractButton* paddingCell(int level) const;
    QWidget* shownSubPanel() const;

private:
    QWidget* makeSubPanel(std::vector<QAbstractButton*>& cells, int count, QSize cellSize, int spacing,
                          const std::function<void(QPainter&, const QRectF&, int, bool)>& paint,
                          Published<int>& selection, bool grows);
    void updateModes();
    int& lastSeen(KiploFrameSettingType which);

    QStackedWidget* subPanels_ = nullptr;
    std::array<RoundSymbolButton*, 3> modeButtons_{};
    ColorWell* colorWell_ = nullptr;
    RoundSymbolButton* reset_ = nullptr;
    std::vector<QAbstractButton*> ratioCells_, paddingCells_, cornerCells_;
    // The values the panel last held, to tell a change from a repeat.
    int lastRatio_ = 0, lastPadding_ = 0, lastCorner_ = 0;
    QColor lastColor_ = Qt::white;
    bool applyingColor_ = true;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
