#pragma once
// The grid collage's control panel, in the screen's 320-point column, top to bottom: the layout
// chooser (a tile per layout in three columns, scrolling past 320 points), the ratio row (the
// five fixed ratios and the custom ratio button), the colour well and the spacing slider with its
// value. Every choice goes to the view model (chooseLayout, chooseAspectRatio, chooseCustomRatio,
// chooseSpacing, updateBackgroundColor); the panel keeps no state of its own and follows the model.

#include "collage/grid/CollageValues.h"
#include "platform/Cancellable.h"

#include <QWidget>

#include <vector>

class QScrollArea;
class QSlider;

namespace kiplo {

class ColorWell;
class CollageViewModel;
class PaintedButton;

class CollageControlPanel : public QWidget {
    Q_OBJECT
public:
    // The chooser.
    static constexpr int kChooserMaxHeight = 320, kColumns = 3;
    static constexpr int kColumnSpacing = 8, kRowSpacing = 10, kChooserMarginX = 20, kChooserMarginY = 16;
    static constexpr double kTileBox = 52, kTileCorner = 6, kTileGap = 6, kThumbnailSide = 40, kThumbnailInset = 6;
    static constexpr double kTileFillOn = 0.12, kTileFillOff = 0.04, kTileOutlineOn = 0.25, kTileOutlineOff = 0.08;
    static constexpr double kTileOutlineWidth = 0.5, kCaptionSize = 8, kCaptionTracking = 0.4;
    static constexpr double kCaptionOn = 0.85, kCaptionOff = 0.4;
    static constexpr double kDividerOpacity = 0.08;
    // The ratio row.
    static constexpr int kRatioButton = 36, kRatioSpacing = 8, kRatioMarginX = 20, kRatioMarginY = 12;
    static constexpr double kFrameCorner = 4, kFillCorner = 3, kCustomCorner = 6;
    static constexpr double kOutlineOn = 0.8, kOutlineOnWidth = 1.5, kOutlineOff = 0.2, kCustomOutlineOff = 0.3;
    static constexpr double kOutlineOffWidth = 0.5, kFillOn = 0.08;
    static constexpr double kRatioCaptionSize = 7, kCustomCaptionSize = 8, kCustomSymbolSize = 14, kCustomSymbolOpacity = 0.6;
    // The colour and spacing row.
    static constexpr int kLookSpacing = 16, kLookMarginX = 20, kLookMarginY = 16;
    static constexpr int kWell = 32, kShortDividerHeight = 20, kShortDividerMargin = 8;
    static constexpr double kShortDividerOpacity = 0.1;
    static constexpr int kSpacingSymbolBox = 16, kSliderMaxWidth = 120, kValueBox = 24;
    static constexpr double kSpacingSymbolSize = 11, kSpacingSymbolOpacity = 0.5, kValueSize = 9, kValueOpacity = 0.4;
    // The slider: 0 … 10 in steps of 0.5.
    static constexpr double kSpacingStep = 0.5;

    explicit CollageControlPanel(CollageViewModel& model, QWidget* parent = nullptr);
    ~CollageControlPanel() override;

    QScrollArea* layoutChooser() const { return chooser_; }
    PaintedButton* layoutTile(CollageLayout layout) const;
    PaintedButton* ratioButton(const AspectRatio& ratio) const;
    PaintedButton* customRatioButton() const { return custom_; }
    ColorWell* colorWell() const { return well_; }
    QSlider* spacingSlider() const { return slider_; }
    // The custom ratio button's text: the selected custom ratio's components ("5:4"); empty while
    // a fixed ratio is selected (the button shows its symbol then).
    static QString customRatioLabel(const AspectRatio& selected);
    // The text beside the slider.
    QString spacingText() const;
    // The panel's height with the whole chooser (up to its 320 points), and with the chooser
    // showing one row of tiles (it scrolls to the others).
    int fullHeight() const;
    int leastHeight() const;

private:
    QWidget* buildChooser();
    QWidget* buildRatioRow();
    QWidget* buildLookRow();
    void follow();

    CollageViewModel& model_;
    QScrollArea* chooser_ = nullptr;
    // The ratio and look rows with their dividers, the panel's height less the chooser's.
    std::vector<QWidget*> rows_;
    std::vector<PaintedButton*> tiles_;
    std::vector<PaintedButton*> ratios_;
    PaintedButton* custom_ = nullptr;
    ColorWell* well_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* value_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
