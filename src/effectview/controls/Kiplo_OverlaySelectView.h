#pragma once
// The overlay panel of the photo effect editor: a two-column grid of texture thumbnails, a
// vertical intensity ruler, a shuffle button (a random texture) and a button for no texture. Its
// step (applyOverlay, on the host's render worker) screen-blends the chosen texture over the
// image at the intensity, the texture scaled to cover the image and centred, kept for the next
// renders of the same texture and size.
//
// allTextureNames() is the flat list of every texture file; the index a panel stores for a
// texture is its position there. The stored index only scrolls the grid at the next start: the
// chosen texture itself starts as none every time.

#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/SlideInPanel.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "ui/controls/ScrollingCellsView.h"
#include "ui/controls/WeakDelegate.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class TextureEffectClass;

class Kiplo_OverlaySelectViewDelegate {
public:
    virtual ~Kiplo_OverlaySelectViewDelegate() = default;
    // The texture or its intensity changed: render again.
    virtual void overlayChanged() = 0;
};

// Thumbnails by texture name, shared by every overlay cell; any thread.
class OverlayThumbnailCache {
public:
    std::optional<QImage> object(const std::string& name) const;
    void setObject(const std::string& name, QImage image);
    void removeObject(const std::string& name);
    void removeAllObjects();

private:
    mutable std::mutex mutex_;
    std::map<std::string, QImage> images_;
};

// One texture of the grid: its thumbnail filling the cell (aspect fill, corners 4 round), a
// 2-point white border when it is the chosen texture.
class Kiplo_OverlaySelectView_Cell : public QWidget {
    Q_OBJECT
public:
    explicit Kiplo_OverlaySelectView_Cell(QWidget* parent = nullptr);

    // Shows texture `name`: the previous thumbnail leaves the cache, the new one is taken from it
    // or decoded at the cell's size off the interface thread and cached. A texture the bundle
    // lacks leaves the cell empty.
    void configure(const std::string& name);
    // The name of the thumbnail on show ("" while empty).
    const std::string& shownName() const { return shownName_; }
    const QImage& image() const { return image_; }
    void setChosen(bool chosen);
    void clear();

    // The thumbnail of `name` decoded to cover `size` (null when the bundle lacks it).
    static QImage decodeThumbnail(const std::string& name, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string wanted_;
    std::string shownName_;
    QImage image_;
    bool chosen_ = false;
};

class Kiplo_OverlaySelectView : public SlideInPanel, public Kiplo_AdjustCommonSliderDelegate {
    Q_OBJECT
public:
    static constexpr const char* savekey = "Kiplo_OverlaySelectView_savekey";
    static constexpr const char* intensityKey = "Kiplo_OverlaySelectView_intensityKey";
    static constexpr float initialIntensity = 0.7f;

    // The file names of every family of TextureEffectClass::textureList(), family by family in
    // the list's order, each family's files in their own order; duplicates kept. Built anew on
    // every call.
    static std::vector<std::string> allTextureNames();
    // The same over another list of families.
    static std::vector<std::string> allTextureNames(const std::vector<std::shared_ptr<const TextureEffectClass>>& families);
    // The thumbnails of every overlay cell.
    static OverlayThumbnailCache& thumbnailCache();

    static Kiplo_OverlaySelectView* addToView(QWidget* parent, const QRect& frame);
    Kiplo_OverlaySelectView(const QRect& frame, QWidget* parent);
    ~Kiplo_OverlaySelectView() override;

    WeakDelegate<Kiplo_OverlaySelectViewDelegate> delegate;
    // Draws an index in 0 … count − 1 for the shuffle (uniform by default).
    std::function<int(int count)> randomIndex;
    // Decodes a texture for the step (the bundle picture by default; a null image when missing).
    std::function<QImage(const std::string& name)> textureLoader;

    int savedIndex() const { return savedIndex_; }
    int currentIndex() const;
    float intensityValue() const;
    Kiplo_AdjustCommonSlider* sliderView() const { return sliderView_; }
    // The grid: its scroll offset, the cell of an item on show, an item's frame (before
    // scrolling) and the item size.
    ScrollingCellsView* collectionView() const;
    Kiplo_OverlaySelectView_Cell* cellForItem(int index) const;
    QRectF itemFrame(int index) const;
    QSizeF itemSize() const;

    // The step: the chosen texture screen-blended over `image` at the intensity; the image itself
    // with no texture chosen or none to load. Run by one thread at a time (the host's render
    // worker).
    gpu::Image applyOverlay(const gpu::Image& image);
    // How many textures the step has decoded (each texture and size once).
    int textureDecodes() const;

    // The grid's tap on item `index`: chosen, stored, scrolled to the middle, the host told.
    void chooseTexture(int index);
    // No texture: −1 chosen and stored, the host told.
    void removeTapped();
    // A random texture (the current one may come again).
    void shuffleTapped();
    // Chooses `index` without storing it (logged "Invalid index" outside the grid).
    void selectTexture(int index);
    void deviceOrientationDidChange();
    // The stored index brought to the grid's middle ("Index out of bounds." for one that is not a
    // texture's), then the grid shown.
    void scrollToSavedTexture();
    // The host's tear-down: delegates, observers, grid, ruler and caches let go.
    void clearMemory();

    void sliderValueChanged(float value) override;

protected:
    QRect closeButtonFrame() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Grid;
    void setupViews();
    void layoutViews();
    void tellDelegate();

    int savedIndex_ = 0;
    std::vector<std::string> menuItems_;
    Grid* grid_ = nullptr;
    Kiplo_AdjustCommonSlider* sliderView_ = nullptr;
    RoundSymbolButton* shuffleButton_ = nullptr;
    RoundSymbolButton* removeButton_ = nullptr;
    Cancellable orientationObserver_;
    // Written by the interface, read by the step under lock_.
    int currentIndex_ = -1;
    float intensity_ = initialIntensity;
    std::string currentName_;
    // The step's scaled texture (for one texture and size), under stepMutex_.
    mutable std::mutex stepMutex_;
    std::string cachedName_;
    gpu::Size cachedSize_{0, 0};
    std::optional<gpu::Image> cachedTexture_;
    int decodes_ = 0;
};

} // namespace kiplo
