#pragma once
// The grid of the nineteen video presets (name tiles, 80 × 50) shown over the video effect panel,
// and the two name tiles of the video panels: the preset tile (red-framed on the surface colour
// when chosen) and the video filter tile (shrunk and faded when not chosen). A tapped preset is
// handed, as a copy sharing its look, to the delegate; the grid stores nothing. Its close button
// (made 0.2 s after the grid) fades the grid out and the popup's close button in.

#include "effectview/presets/VideoEffectPreset.h"
#include "effectview/video/TileGridView.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/WeakDelegate.h"

#include <QColor>

#include <vector>

class QLabel;

namespace kiplo {

class Delegate_VideoEditor_PresetView {
public:
    virtual ~Delegate_VideoEditor_PresetView() = default;
    virtual void presetChanged(const VideoEffectPreset& preset) = 0;
};

// A name tile: its label filling it, a border and ground of its look, scaled and faded as the
// look says.
class NameTile : public LabelTile {
    Q_OBJECT
public:
    explicit NameTile(double fontSize, QWidget* parent = nullptr);

    QColor borderColour() const { return border_; }
    double borderWidth() const { return borderWidth_; }
    double cornerRadius() const { return radius_; }
    double tileAlpha() const { return alpha_; }
    double tileScale() const { return scale_; }

protected:
    void setLook(QColor border, double borderWidth, double radius, QColor ground, double alpha, double scale);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* filterLabel_;
    QColor border_ = Qt::white;
    double borderWidth_ = 1;
    double radius_ = 0;
    QColor ground_ = Qt::transparent;
    double alpha_ = 1;
    double scale_ = 1;
};

class VideoEditor_PresetView_Cell : public NameTile {
    Q_OBJECT
public:
    explicit VideoEditor_PresetView_Cell(QWidget* parent = nullptr);
    // The tile's label: centred, white, 16 points.
    static QLabel* makeLabel(QWidget* parent);
    void setSelected(bool selected) override;
};

class VideoEditorFilterCell : public NameTile {
    Q_OBJECT
public:
    explicit VideoEditorFilterCell(QWidget* parent = nullptr);
    // The tile's label: centred, white, 12 points.
    static QLabel* makeLabel(QWidget* parent);
    void setSelected(bool selected) override;
};

class VideoEditor_PresetView : public QWidget {
    Q_OBJECT
public:
    explicit VideoEditor_PresetView(QWidget* parent = nullptr);
    ~VideoEditor_PresetView() override;

    WeakDelegate<Delegate_VideoEditor_PresetView> delegate;
    const std::vector<VideoEffectPreset>& presets() const { return presets_; }
    TileGridView* collectionView() const { return grid_; }

    // The tap on tile `index`: marked and handed on.
    void didSelectItem(int index);
    // The grid fades out in 0.2 s while the popup's close button fades in.
    void closeButtonTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addCloseButton();

    std::vector<VideoEffectPreset> presets_;
    TileGridView* grid_;
    RoundSymbolButton* closeButton_ = nullptr;
};

} // namespace kiplo
