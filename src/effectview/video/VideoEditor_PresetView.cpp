/*
 * Draws the name tiles of the two video panels and runs the preset grid. A tile's change of state
 * goes from setSelected() to setLook(), which keeps the values, places the label again and asks
 * for a repaint; paintEvent() then draws from what was kept. In the grid a tap marks the tile and
 * passes the preset to the delegate, if there is one. Closing fades the grid without deleting it,
 * and brings back the popup's own close button.
 */
#include "effectview/video/VideoEditor_PresetView.h"

#include "effectview/controls/SlideInPanel.h"
#include "effectview/video/VideoEditorPopupView.h"
#include "platform/MainThreadHop.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace kiplo {

namespace {
constexpr double kPresetFont = 16;
constexpr double kFilterFont = 12;
constexpr double kCloseDelay = 0.2;
constexpr double kFade = 0.2;
// Keeps the tiles clear of the close button, which spans x = 10 to 50 on the left; the right side
// gets the same margin.
constexpr int kSideInset = 60;
constexpr QRect kCloseFrame(10, 20, 40, 40);
constexpr double kCloseSymbol = 18;
const QColor kGrey(0x66, 0x66, 0x66);

QLabel* makeNameLabel(QWidget* parent, double size)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(KiploViewTheme::font(size));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The label covers the tile, so mouse events have to pass through it to the tile.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

// ---- tiles

NameTile::NameTile(double fontSize, QWidget* parent) : LabelTile(parent), filterLabel_(makeNameLabel(this, fontSize))
{
    filterLabel_->show();
}

void NameTile::setLook(QColor border, double borderWidth, double radius, QColor ground, double alpha, double scale)
{
    border_ = border;
    borderWidth_ = borderWidth;
    radius_ = radius;
    ground_ = ground;
    alpha_ = alpha;
    scale_ = scale;
    setAlpha(this, alpha);
    // A new scale moves the label although the tile's size is unchanged, so no resize event would
    // come by itself. The null event marks this direct call.
    resizeEvent(nullptr);
    update();
}

void NameTile::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    filterLabel_->setText(text());
    // The label fills the tile, shrunk with it.
    const QSizeF shown = QSizeF(size()) * scale_;
    // A 110 × 40 tile at scale 0.9 gives a 99 × 36 label, offset by 5.5 and 2 before rounding.
    // paintEvent() uses the same sums, so label and box stay together.
    filterLabel_->setGeometry(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown).toRect());
}

void NameTile::paintEvent(QPaintEvent*)
{
    // Catches a text that changed after the label was last filled.
    if (filterLabel_->text() != text())
        filterLabel_->setText(text());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF shown = QSizeF(size()) * scale_;
    const QRectF box(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    QPainterPath path;
    // A pen draws half its width on either side of the path. Moving the path in by that half (1
    // for a border of 2) keeps the border inside the box, where the tile's edge would otherwise
    // cut it at scale 1.
    path.addRoundedRect(box.adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2), radius_, radius_);
    if (ground_.alpha() > 0)
        p.fillPath(path, ground_);
    if (borderWidth_ > 0) {
        p.setPen(QPen(border_, borderWidth_));
        p.drawPath(path);
    }
}

VideoEditor_PresetView_Cell::VideoEditor_PresetView_Cell(QWidget* parent) : NameTile(kPresetFont, parent)
{
    // Replaces the white border of 1 that a plain NameTile starts with.
    setSelected(false);
}

QLabel* VideoEditor_PresetView_Cell::makeLabel(QWidget* parent) { return makeNameLabel(parent, kPresetFont); }

void VideoEditor_PresetView_Cell::setSelected(bool selected)
{
    LabelTile::setSelected(selected);
    // Deselecting passes the present radius back: 0 at first, 8 after a selection. It does not
    // show, since there is then neither border nor ground.
    if (selected)
        setLook(KiploTheme::red(), 1, 8, KiploTheme::surface(), 1, 1);
    else
        setLook(kGrey, 0, cornerRadius(), Qt::transparent, 1, 1);
}

VideoEditorFilterCell::VideoEditorFilterCell(QWidget* parent) : NameTile(kFilterFont, parent) {}

QLabel* VideoEditorFilterCell::makeLabel(QWidget* parent) { return makeNameLabel(parent, kFilterFont); }

void VideoEditorFilterCell::setSelected(bool selected)
{
    LabelTile::setSelected(selected);
    // Both branches pass the present radius back, so this tile keeps the 0 of NameTile and its
    // border has square corners.
    if (selected)
        setLook(kGrey, 2, cornerRadius(), Qt::transparent, 1, 1);
    else
        setLook(kGrey, 0, cornerRadius(), Qt::transparent, 0.8, 0.9);
}

// ---- grid

VideoEditor_PresetView::VideoEditor_PresetView(QWidget* parent)
    : QWidget(parent), presets_(makeVideoEffectPresets()),
      grid_(new TileGridView({QSizeF(80, 50), 10, 10, 20, 20}, [] { return new VideoEditor_PresetView_Cell; }, this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    runOnMainAfter(this, kCloseDelay, [this] { addCloseButton(); });
    grid_->didSelect = [this](int index) { didSelectItem(index); };
    // presets_ is not changed after construction, so a tile's index keeps naming the same preset
    // here and in didSelectItem().
    grid_->reloadData(int(presets_.size()),
                      [this](LabelTile& tile, int index) { tile.setText(QString::fromStdString(presets_[std::size_t(index)].name)); });
    grid_->show();
}

VideoEditor_PresetView::~VideoEditor_PresetView() = default;

void VideoEditor_PresetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A view 400 wide leaves the grid 280, starting at x = 60; below 120 the width is held at 0.
    grid_->setGeometry(kSideInset, 0, std::max(0, width() - 2 * kSideInset), height());
}

void VideoEditor_PresetView::addCloseButton()
{
    if (closeButton_)
        return;
    closeButton_ = makeSymbolButton(QStringLiteral("chevron.compact.right"), kCloseFrame.size(), kCloseSymbol, this);
    closeButton_->setGeometry(kCloseFrame);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });
}

void VideoEditor_PresetView::didSelectItem(int index)
{
    if (index < 0 || std::size_t(index) >= presets_.size())
        return;
    if (grid_->selectedIndex() != index)
        grid_->selectItem(index);
    // Copied so that the reference given to the delegate does not point into presets_.
    const VideoEffectPreset preset = presets_[std::size_t(index)];
    if (auto* d = delegate.get())
        d->presetChanged(preset);
}

void VideoEditor_PresetView::closeButtonTapped()
{
    // The popup may be gone, or its button not made yet; then only the grid fades. Each view gets
    // its own slideOffset() back, so alpha is what changes.
    if (VideoEditorPopupView* popup = VideoEditorPopupView::current(); popup && popup->closeButton())
        slideView(popup->closeButton(), 1, slideOffset(popup->closeButton()), AnimationCurve::easeOut(kFade));
    slideView(this, 0, slideOffset(this), AnimationCurve::easeOut(kFade));
}

} // namespace kiplo
