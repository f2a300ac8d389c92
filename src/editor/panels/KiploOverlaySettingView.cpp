/*
 * Offers overlay textures in a two-column grid, with a ruler for their strength and buttons for a
 * random pick and for none. The names are fixed at construction, and exists_ records under the
 * same index whether the bundle has an image for each. Taps and both buttons end in selectOverlay,
 * which sets the panel's index and the processor's together. Ruler reports go through
 * applyIntensity, and loadFromProcessor brings both values back. Cells draw from the shared
 * thumbnail cache, whose loaded signal invalidates the grid's items.
 */
#include "editor/panels/KiploOverlaySettingView.h"

#include "editor/kit/TextureThumbnails.h"
#include "editor/kit/VisualEffectGridScrollView.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "engine/VRXOverlayProcessor.h"
#include "platform/Bundle.h"
#include "simulation/simulator/LensSelector.h"
#include "ui/controls/IntensityControl.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <random>

namespace kiplo {

namespace {

// Thumbnails decoded at twice the cell's height, sharp on a doubled screen too.
constexpr int kThumbnailSide = int(OverlaySettingCell::itemHeight * 2);

RoundSymbolButton* roundButton(const QString& symbol, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = 17; // the symbol at its natural size
    style.fill = KiploUITheme::background();
    style.circle = true;
    style.size = QSize(40, 40);
    return new RoundSymbolButton(style, parent);
}

} // namespace

void OverlaySettingCell::paint(QPainter& p, const QRectF& frame) const
{
    QPainterPath shape;
    const QRectF tile(frame.left(), frame.center().y() - itemHeight / 2, frame.width(), itemHeight);
    shape.addRoundedRect(tile, 12, 12);
    // A texture without an image shows its name instead. This branch returns before save(), so it
    // has no restore() to match.
    if (!exists) {
        p.fillPath(shape, KiploUITheme::background());
        p.setPen(Qt::white);
        p.setFont(style::systemFont(12));
        p.drawText(tile.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(textureName));
        return;
    }
    // Scale, opacity and clip would otherwise carry over into whatever the painter draws next.
    p.save();
    const double scale = isSelected ? 0.9 : 0.8;
    p.translate(tile.center());
    p.scale(scale, scale);
    p.translate(-tile.center());
    // Multiplied with the opacity already set, so a fading parent still counts: 0.5 × 0.7 gives
    // 0.35.
    p.setOpacity(p.opacity() * (isSelected ? 1.0 : 0.7));
    p.setClipPath(shape);
    const ThumbnailCache::Lookup thumb = textureThumbnails().lookup(textureName, kThumbnailSide);
    if (thumb.state == ThumbnailCache::State::ready) {
        // Covers the tile without distortion. A 200 × 100 image on an 80 × 80 tile becomes 160 ×
        // 80, and the clip cuts 40 from each side.
        const QSizeF fill = QSizeF(thumb.image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(tile.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), thumb.image);
    } else {
        p.fillPath(shape, KiploUITheme::background()); // until the thumbnail arrives
    }
    if (isSelected) {
        // The clip is still active, so just the inner half of this 2-point line is seen.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    p.restore();
}

KiploOverlaySettingView::KiploOverlaySettingView(VRXOverlayProcessor& viewModel, QWidget* parent)
    : KiploOverlaySettingView(viewModel, Kiplo_OverlaySelectView::allTextureNames(), parent)
{
}

KiploOverlaySettingView::KiploOverlaySettingView(VRXOverlayProcessor& viewModel, std::vector<std::string> textures,
                                                 QWidget* parent)
    : EditorPanel(parent), viewModel(viewModel), overlayTextures(std::move(textures))
{
    // Needs a count of at least 1, or the upper bound would fall below 0; pickRandomOverlay
    // returns early on an empty list.
    randomIndex = [](int count) {
        std::random_device device;
        return std::uniform_int_distribution<int>(0, count - 1)(device);
    };

    QVBoxLayout* column = makeCardColumn(4);
    QWidget* content = column->parentWidget();

    std::vector<GridItem> items;
    // exists_ and items grow together, so one index means the same texture in both. The bundle is
    // asked once here rather than at each paint, while the selection is read afresh whenever a
    // cell is drawn.
    for (size_t i = 0; i < overlayTextures.size(); ++i) {
        const int index = int(i);
        exists_.push_back(Bundle::imagePath(QString::fromStdString(overlayTextures[i])).has_value());
        items.push_back({OverlaySettingCell::itemHeight, [this, index](QPainter& p, const QRectF& frame) {
                             OverlaySettingCell{overlayTextures[size_t(index)], index,
                                                selectedOverlayIndex.value() == index, exists_[size_t(index)]}
                                 .paint(p, frame);
                         }});
    }
    grid_ = new VisualEffectGridScrollView(std::move(items), Binding<int>::of(selectedOverlayIndex),
                                           {GridColumn{10, 10}, GridColumn{10, 10}}, content);
    grid_->setMaximumWidth(int(kGridMaxWidth));
    connect(grid_, &RollingScrollView::itemTapped, this, [this](int index) {
        if (textureExists(index))
            selectOverlay(index);
    });
    auto* centred = new QHBoxLayout; // at most 240 wide, in the middle of the card
    centred->addStretch(1);
    // The stretch of 1000 against 1 gives the grid nearly all the width until its maximum; the
    // rest is then split evenly, so 300 points leave 30 on each side.
    centred->addWidget(grid_, 1000);
    centred->addStretch(1);
    column->addLayout(centred, 1);
    thumbnailsArrived_ = textureThumbnails().loaded.connect([this] { grid_->invalidateItems(); });

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 20);
    buttons->setSpacing(12);
    random_ = roundButton("arrow.counterclockwise", content);
    none_ = roundButton("slash.circle", content);
    connect(random_, &QAbstractButton::clicked, this, [this] { pickRandomOverlay(); });
    connect(none_, &QAbstractButton::clicked, this, [this] { clearOverlay(); });
    buttons->addWidget(random_, 0, Qt::AlignBottom);
    buttons->addWidget(none_, 0, Qt::AlignBottom);
    bottom->addLayout(buttons);
    const StepRuler ruler = makeStepRuler(Binding<int>::of(selectedIntensityIndex),
                                          [this](double value) { applyIntensity(value); }, {}, content);
    ruler_ = ruler.ruler;
    bottom->addWidget(ruler.frame, 1, Qt::AlignBottom);
    column->addLayout(bottom);
}

KiploOverlaySettingView::~KiploOverlaySettingView() = default;

// The range test comes first, so -1, the index for no overlay, can be asked about.
bool KiploOverlaySettingView::textureExists(int index) const
{
    return index >= 0 && index < int(exists_.size()) && exists_[size_t(index)];
}

// Sets the panel's fields directly and not through selectOverlay or applyIntensity, so loading
// writes nothing to the processor. The intensity must be set before the step computed from it.
void KiploOverlaySettingView::loadFromProcessor()
{
    selectedOverlayIndex = panelIndex(viewModel.currentOverlayIndex.value());
    intensity = float(viewModel.currentIntensity.value());
    selectedIntensityIndex = LensSelector::intensityStep(intensity);
}

void KiploOverlaySettingView::selectOverlay(int index)
{
    selectedOverlayIndex = index;
    viewModel.currentOverlayIndex = index;
}

void KiploOverlaySettingView::pickRandomOverlay()
{
    if (overlayTextures.empty() || !randomIndex)
        return;
    const int count = int(overlayTextures.size());
    // The clamp keeps the index inside the list whatever function randomIndex holds. It needs
    // count - 1 to be at least 0, which the early return ensures.
    selectOverlay(std::clamp(randomIndex(count), 0, count - 1));
}

// No cell has index -1, so none is drawn as selected.
void KiploOverlaySettingView::clearOverlay() { selectOverlay(-1); }

// The panel keeps a float, while the processor gets the ruler's value in full precision.
void KiploOverlaySettingView::applyIntensity(double value)
{
    intensity = float(value);
    viewModel.currentIntensity = value;
}

} // namespace kiplo
