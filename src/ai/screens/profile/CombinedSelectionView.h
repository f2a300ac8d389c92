#pragma once
// The profile screen's selection step: on the left a scrolling grid of the gender's eight preset
// tiles (four columns); a 1-point divider; on the right the 180-point column of the photo well and
// the change-photo bar (both open the photo picker), "GENDER" with MALE / FEMALE, and GENERATE,
// shown only with a photo ("GENERATING..." with a spinner, disabled, while a portrait is made). In
// a portrait window the column is a band under the grid. It keeps no state: it shows the view
// model and writes the picked file into `selectedItem`.

#include "ai/screens/profile/ProfilePresets.h"
#include "platform/Cancellable.h"
#include "ui/controls/Binding.h"
#include "ui/controls/PaintedButton.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;

namespace kiplo {

class AiEditImagePreview;
class SimpleBananaViewModel;

namespace ai {
class AiFeatureActionButton;
struct PaneSplit;
}

// One preset tile: the thumbnail filling a square (or a grey square with
// "person.crop.rectangle"), the check mark over it when chosen, and the caption of the title in
// capitals and the description.
class StyleGridItem : public PaintedButton {
    Q_OBJECT
public:
    // `thumbnail` null: the grey square.
    StyleGridItem(SimpleProfilePrompt prompt, QImage thumbnail, bool isSelected, std::function<void()> action,
                  QWidget* parent = nullptr);

    static constexpr double kCaptionPadding = 10, kCaptionSpacing = 2, kTitleSize = 10, kDescriptionSize = 9;
    // The caption's text lies this far inside the tile's sides.
    static constexpr double kCaptionInset = 4;
    // The caption's height under the square: its description on one line, or wrapped as it is
    // in a tile `width` wide.
    static double captionHeight();
    static double captionHeight(const QString& description, double width);

    const SimpleProfilePrompt& prompt() const { return prompt_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool hasThumbnail() const { return !thumbnail_.isNull(); }

private:
    void paintFace(QPainter& p, const QRectF& frame);

    SimpleProfilePrompt prompt_;
    QImage thumbnail_;
    bool isSelected_;
    QImage filled_;
};

class CombinedSelectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4, kGridSpacing = 12, kGridPadding = 30;
    static constexpr int kPhotoSectionHeight = 210, kWellTop = 24, kSidePadding = 20, kBarGap = 12;
    static constexpr int kBottomPadding = 24, kGroupSpacing = 20, kGenderSpacing = 12;
    static constexpr QSize kGenderButton{140, 32};
    // Where the grid beside the column would be narrower than high (a portrait window), the
    // column is a band this high under the grid: the photo section on its left, GENDER and
    // GENERATE beside it (ai/screens/frame/PaneSplit.h).
    static constexpr int kBandHeight = 2 * kWellTop + 140 + kBarGap + 28;

    // `selectedItem`: the picked file, written by both pickers.
    CombinedSelectionView(SimpleBananaViewModel& viewModel, Binding<std::optional<QString>> selectedItem,
                          std::function<void()> onGenerate, int rightPanelWidth, std::function<void()> onPreviewResult,
                          QWidget* parent = nullptr);
    ~CombinedSelectionView() override;

    const std::vector<StyleGridItem*>& tiles() const { return tiles_; }
    QScrollArea* grid() const { return grid_; }
    QWidget* column() const { return column_; }
    AiEditImagePreview* photoWell() const { return well_; }
    QAbstractButton* changePhotoBar() const { return changePhotoBar_; }
    QAbstractButton* maleButton() const { return male_; }
    QAbstractButton* femaleButton() const { return female_; }
    ai::AiFeatureActionButton* generateButton() const { return generate_; }
    // The photo picker while it is open.
    // Opens the photo picker (what the well and the bar do).
    void presentPicker();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grid;
    void rebuildTiles();
    ai::PaneSplit split() const;
    void layoutParts();
    QImage thumbnail(const std::string& name);

    SimpleBananaViewModel& viewModel_;
    Binding<std::optional<QString>> selectedItem_;
    std::function<void()> onGenerate_;
    int rightPanelWidth_;
    std::function<void()> onPreviewResult_;

    QScrollArea* grid_ = nullptr;
    Grid* gridContent_ = nullptr;
    std::vector<StyleGridItem*> tiles_;
    QWidget* column_ = nullptr;
    AiEditImagePreview* well_ = nullptr;
    QAbstractButton* changePhotoBar_ = nullptr;
    QWidget* gender_ = nullptr;
    QAbstractButton* male_ = nullptr;
    QAbstractButton* female_ = nullptr;
    ai::AiFeatureActionButton* generate_ = nullptr;
    QPointer<QWidget> picker_;
    bool showPicker_ = false;
    std::vector<Cancellable> watches_;
};

} // namespace kiplo
