#pragma once
// The layer collage maker: up to four photos in one of the layouts that fit their number, with a
// gap, one of five canvas sizes, a background colour and an optional overlay over the whole
// canvas; the photos shuffle between the cells and the collage is shared at full size as JPEG
// data ("Collage.jpg"). Every control change re-renders the preview, a quarter of the canvas per
// side from the reduced photos.
//
// The album edit hub embeds it and reaches it through instance(): its collage mode opens the
// picker, its share button shares, leaving the mode empties imgList and the preview.
//
// Picked photos are decoded full size (at most 3200 pixels on the shorter side, no cell needs
// more) and upright on a worker, in the order picked; unreadable ones are skipped with a line.
// The full render and its encoding run on a worker behind a progress overlay.
//
// Stored: "key_collage_sizeIndex" (the preset, 0 … 4; anything else reads 1),
// "key_collage_bgColor" ("#rrggbb") and "key_collage_space" (the gap ratio).

#include "collage/layer/CollagePagers.h"
#include "collage/layer/LayerCollage.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QColorDialog;
class QSlider;

namespace kiplo {

class BundleImageButton;
class ProgressOverlay;
class ShareItem;

namespace gpu {
class ImageView;
}

namespace collage {

// The five canvas presets: full size and the size button's icon.
struct CollageSizePreset {
    gpu::Size size;
    const char* iconName;
};
inline constexpr std::array<CollageSizePreset, 5> kCollageSizePresets = {{{{3200, 3200}, "collage_ratio_1x1"},
                                                                         {{3200, 2400}, "collage_ratio_4x3"},
                                                                         {{2400, 3200}, "collage_ratio_3x4"},
                                                                         {{3200, 1800}, "collage_ratio_16x9"},
                                                                         {{1800, 3200}, "collage_ratio_9x16"}}};
inline constexpr int kDefaultSizeIndex = 1;
// The side of the screens' buttons (points).
inline constexpr int kCollageButtonSize = 40;
// The most pixels a picked photo keeps on its shorter side.
inline constexpr int kCollagePhotoShortSide = 3200;
inline constexpr const char* kSizeIndexKey = "key_collage_sizeIndex";
inline constexpr const char* kBackgroundColorKey = "key_collage_bgColor";
inline constexpr const char* kSpaceKey = "key_collage_space";

// The stored form of a background colour: "#" and six lower-case digits, each component clamped
// to 0 … 1 and taken × 255, truncated.
std::string hexText(const QColor& color);
// A picked file as a collage photo: full size up to kCollagePhotoShortSide on the shorter side,
// upright. Empty, after a line saying why, when it cannot be read. Blocking.
gpu::PlatformImage loadCollagePhoto(const QString& path);
// `collage` over white, with `overlay` stretched over it when given (graph only, no render).
gpu::Image composeOverWhite(const gpu::Image& collage, const gpu::Image& overlay);
// The overlay picture as laid over a canvas of `size`: for previews stretched once and kept by
// the context once drawn; for full renders the picture itself, stretched as it is drawn.
gpu::Image overlayImageFor(const gpu::PlatformImage& picture, gpu::Size size);

// The button showing the background colour: a pill ringed in white (the maker), or a square of
// rounded corners under a symbol (the code-built screen).
class CollageColorButton : public PaintedButton {
    Q_OBJECT
public:
    explicit CollageColorButton(QWidget* parent, double cornerRadius = -1, double ring = 2, QString symbol = {});
    void setColor(const QColor& color);

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    QColor color_ = Qt::white;
    double cornerRadius_; // negative: half the height
    double ring_;
    QString symbol_;
};

// What both layer collage screens share: the photo picking, the size presets, the preview, the
// share and the close.
class LayerCollageScreen : public QWidget, protected CollageTypeViewDelegate {
    Q_OBJECT
public:
    // Asks for photos over `over` and answers with their paths in picked order (empty: cancelled).
    using PhotoPicker = std::function<void(QWidget* over, std::function<void(std::vector<QString>)> answer)>;
    // Receives the shared item on the main thread (by default the desktop's share sheet).
    using ShareHandler = std::function<void(QWidget* over, const ShareItem& item)>;

    ~LayerCollageScreen() override;

    std::vector<gpu::PlatformImage> imgList;
    gpu::ImageView* resultImageView = nullptr;
    CollageTypeView* collageTypeView = nullptr;
    BundleImageButton* sizeBtn = nullptr;
    CollageColorButton* colorBtn = nullptr;
    gpu::Size collagePreviewSize{800, 800};
    gpu::Size collageSize{3200, 3200};
    int sizeIndex = 0;

    void setPhotoPicker(PhotoPicker picker) { photoPicker_ = std::move(picker); }
    void setShareHandler(ShareHandler handler) { shareHandler_ = std::move(handler); }

    // The colour button's colour: the collage's background.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // Opens the picker (one at a time); the photos become the collage's.
    virtual void presentPhotoPicker();
    // Takes decoded photos as a pick's answer: one photo counts twice, none changes nothing.
    void photosPicked(std::vector<gpu::PlatformImage> photos);
    virtual void applySize();
    virtual void nextSize();
    // Re-renders the preview of `collage` (none: the selected layout).
    virtual void updatePreview(std::shared_ptr<BasicCollage> collage = nullptr);
    virtual gpu::Image composeImage(BasicCollage& collage, bool isPreview);
    // Renders the selected layout at full size on a worker and hands the JPEG over.
    virtual void saveAndShare();
    void touch_shuffle();
    virtual void closeCollage();
    virtual void cleanUp();
    // The hub's leaving the collage mode: no photos, an empty preview.
    void clearCollage();

    // The gap ratio the controls give now.
    virtual double gapRatio() const = 0;
    // Whether a pick or a share is under way.
    bool isPicking() const { return picking_; }
    bool isSharing() const { return sharing_; }

signals:
    void previewUpdated();
    void shared();

protected:
    explicit LayerCollageScreen(QWidget* parent);
    // Loads the stored size and colour; the picker opens 0.5 s later when the screen shows.
    void loadStoredState();
    void collageTypeViewDidSelect(CollageTypeView& view, const std::shared_ptr<BasicCollage>& collage) override;
    void hideEvent(QHideEvent* event) override;
    // The overlay laid over the collage (empty: none).
    virtual gpu::Image overlayFor(gpu::Size size);
    virtual void clearDelegates();
    // Closes the screen, or the presented screen it is embedded in.
    void dismissHost();
    // The collage's colour, sizes and gap from the controls, its cache cleared.
    void prepare(BasicCollage& collage) const;
    // The preview at `preview` and the panel at `panel` (in the screen), the six buttons at the
    // panel's trailing edge: album, size, colour and shuffle from its top, share and close from
    // its bottom.
    void placePanel(const QRect& preview, const QRect& panel);
    // A 40-point button of a symbol at `pointSize`, in the panel, running `action`.
    BundleImageButton* symbolButton(const char* symbol, double pointSize, std::function<void()> action);
    // The colour dialog (white, no alpha), one at a time; `live`: every colour it moves to is
    // chosen, else only the one accepted with OK (Cancel keeps the colour).
    void openColorDialog(bool live);
    // A colour the dialog chose.
    virtual void colorChosen(const QColor& color) = 0;

    QWidget* panel_ = nullptr;
    std::vector<QWidget*> buttons_; // in the order placePanel() places them

private:
    PhotoPicker photoPicker_;
    ShareHandler shareHandler_;
    QColor backgroundColor_ = Qt::white;
    bool picking_ = false;
    bool sharing_ = false;
    int pickGeneration_ = 0;
    QPointer<ProgressOverlay> progress_;
    QPointer<QColorDialog> colorDialog_;
};

} // namespace collage

class CollageMakeViewController : public collage::LayerCollageScreen, protected CollageOverlayListDelegate {
    Q_OBJECT
public:
    static constexpr double kGapMaximum = 0.35;

    explicit CollageMakeViewController(QWidget* parent = nullptr);
    ~CollageMakeViewController() override;

    // The screen whose view has loaded, until cleanUp().
    static CollageMakeViewController* instance();

    QSlider* verticalSlider = nullptr;
    CollageOverlayList* overlayListView = nullptr;

    double gapRatio() const override;
    // Whether the panel lies under the preview rather than beside it.
    bool isStacked() const { return stacked_; }
    // The slider set to `ratio` (clamped to its range), as a person moves it.
    void setGap(double ratio);
    void spaceChanged();
    // Opens the colour dialog (white, no alpha); OK takes its colour, Cancel keeps the old one.
    void showColorPicker();
    // The dialog's OK: the button's colour, stored, and a preview.
    void colorPickerDidFinish(const QColor& color);
    void cleanUp() override;

protected:
    void colorChosen(const QColor& color) override { colorPickerDidFinish(color); }
    void collageOverlayListDidChange() override;
    gpu::Image overlayFor(gpu::Size size) override;
    void clearDelegates() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInterface();
    void layoutInterface();
    // The stretched overlay of the last preview, by name and size (the context keeps its pixels).
    std::map<std::tuple<QString, std::int64_t, std::int64_t>, gpu::Image> overlays_;
    bool stacked_ = false;
};

} // namespace kiplo
