#pragma once
// The preset strip of the effect panel: a black full-panel overlay listing the effect presets by
// name (cells 120 × 50 in rows), a close button at its top left. Picking a preset stores its name
// under "imageEdit_savedEffectName" and hands it to the delegate; the strip stays open.

#include "ui/controls/ScrollingCellsView.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace kiplo {

class ImageEffectPreset;

class Delegate_EffectEditPreset {
public:
    virtual ~Delegate_EffectEditPreset() = default;
    virtual void applyPreset(const std::shared_ptr<ImageEffectPreset>& preset) = 0;
};

class EffectEditPreset_Cell : public QWidget {
    Q_OBJECT
public:
    explicit EffectEditPreset_Cell(QWidget* parent = nullptr);
    QLabel* filterLabel = nullptr;
    void setSelected(bool selected);
    // A white border 2 wide when selected, none otherwise.
    void updateAppearance();
    int borderWidth() const { return selected_ ? 2 : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool selected_ = false;
};

class EffectEditPreset : public ScrollingCellsView {
    Q_OBJECT
public:
    static constexpr const char* savedNameKey = "imageEdit_savedEffectName";
    static constexpr double kCellWidth = 120;
    static constexpr double kCellHeight = 50;

    explicit EffectEditPreset(QWidget* parent = nullptr);
    ~EffectEditPreset() override;

    Delegate_EffectEditPreset* delegate = nullptr; // not owned
    std::vector<std::shared_ptr<ImageEffectPreset>> presets;
    std::optional<int> selectedPresetsIndex;

    // Picking preset `row` (ignored outside the list).
    void didSelectItem(int row);
    void closeButtonTapped();
    EffectEditPreset_Cell* cell(int row) const;
    // Where cell `row` lies in the strip (before scrolling).
    QRectF cellFrame(int row) const;

protected:
    double contentHeight() const override;
    void layoutCells() override;
    void tapped(QPointF point) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int columns() const;
    std::vector<EffectEditPreset_Cell*> cells_;
    QPushButton* closeButton_ = nullptr;
};

} // namespace kiplo
