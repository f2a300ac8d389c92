/*
 * Arranges the preset cells in a wrapping grid and turns a tap into a stored choice passed to the
 * delegate. cellFrame gives a place before scrolling; layoutCells and tapped both shift it by
 * scrollOffset, so the hit areas match the drawn cells. cells_ and presets are filled together in
 * the constructor and share one index, which must stay true for didSelectItem.
 */
#include "classic/imageedit/EffectEditPreset.h"

#include "classic/imageedit/ImageEffectPreset.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace kiplo {

namespace {
constexpr double kInset = 10;   // top and bottom content inset, and the leading margin
constexpr double kSpacing = 10; // between cells
} // namespace

EffectEditPreset_Cell::EffectEditPreset_Cell(QWidget* parent) : QWidget(parent)
{
    filterLabel = new QLabel(this);
    filterLabel->setAlignment(Qt::AlignCenter);
    filterLabel->setFont(KiploViewTheme::font(16));
    filterLabel->setStyleSheet("color: white; background: transparent;");
    filterLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The strip, not the cell, must get the press, since tapped finds the cell by its frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EffectEditPreset_Cell::setSelected(bool selected)
{
    selected_ = selected;
    updateAppearance();
}

void EffectEditPreset_Cell::updateAppearance() { update(); }

void EffectEditPreset_Cell::resizeEvent(QResizeEvent*) { filterLabel->setGeometry(rect()); }

void EffectEditPreset_Cell::paintEvent(QPaintEvent*)
{
    if (borderWidth() == 0)
        return;
    QPainter p(this);
    p.setPen(QPen(Qt::white, borderWidth()));
    // A pen 2 wide is centred on its line, so the inset of 1 keeps the whole border inside the
    // cell.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

EffectEditPreset::EffectEditPreset(QWidget* parent) : ScrollingCellsView(parent)
{
    presets = ImageEffectPreset::makeList();
    for (const auto& preset : presets) {
        auto* cell = new EffectEditPreset_Cell(this);
        cell->filterLabel->setText(QString::fromStdString(preset->name));
        cells_.push_back(cell);
    }
    // closeButton_ is null for the first 0.2 s. Made this late, the button needs its own show, and
    // raise puts it over the cells.
    runOnMainAfter(this, 0.2, [this] {
        closeButton_ = new QPushButton(this);
        closeButton_->setFlat(true);
        closeButton_->setGeometry(10, 5, 40, 40);
        closeButton_->setStyleSheet("background: transparent; border: none;");
        auto* icon = new BundleImageView({}, closeButton_);
        icon->setPicture(BundlePicture::symbol("chevron.compact.right"));
        icon->setGeometry(0, 0, 40, 40);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(closeButton_, &QPushButton::clicked, this, [this] { closeButtonTapped(); });
        closeButton_->show();
        closeButton_->raise();
    });
}

EffectEditPreset::~EffectEditPreset() = default;

int EffectEditPreset::columns() const
{
    const double available = width() - kInset;
    // n cells take n * 120 + (n - 1) * 10, hence the added spacing: a width of 400 gives (390 +
    // 10) / 130, floored to 3. The minimum of 1 keeps cellFrame from dividing by zero.
    return std::max(1, int(std::floor((available + kSpacing) / (kCellWidth + kSpacing))));
}

QRectF EffectEditPreset::cellFrame(int row) const
{
    const int c = columns();
    return {kInset + (row % c) * (kCellWidth + kSpacing), kInset + (row / c) * (kCellHeight + kSpacing), kCellWidth,
            kCellHeight};
}

double EffectEditPreset::contentHeight() const
{
    // Rounds up: 10 presets in 3 columns take 4 lines, 20 + 200 + 30 = 250 high.
    const int rows = (int(presets.size()) + columns() - 1) / columns();
    return 2 * kInset + rows * kCellHeight + std::max(0, rows - 1) * kSpacing;
}

void EffectEditPreset::layoutCells()
{
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->setGeometry(cellFrame(int(i)).translated(0, -scrollOffset()).toRect());
        // An empty optional equals no index, so no cell is marked before the first pick.
        cells_[i]->setSelected(selectedPresetsIndex == int(i));
    }
}

EffectEditPreset_Cell* EffectEditPreset::cell(int row) const
{
    return row >= 0 && std::size_t(row) < cells_.size() ? cells_[std::size_t(row)] : nullptr;
}

void EffectEditPreset::tapped(QPointF point)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cellFrame(int(i)).translated(0, -scrollOffset()).contains(point)) {
            didSelectItem(int(i));
            return;
        }
}

void EffectEditPreset::didSelectItem(int row)
{
    if (row < 0 || std::size_t(row) >= presets.size())
        return;
    // The old mark goes first, so picking the same row again leaves it marked; the name is stored
    // and the delegate called again as well.
    if (selectedPresetsIndex)
        if (EffectEditPreset_Cell* old = cell(*selectedPresetsIndex))
            old->setSelected(false);
    selectedPresetsIndex = row;
    cell(row)->setSelected(true);
    const auto preset = presets[std::size_t(row)];
    UserDefaults::standard().set(savedNameKey, Value(preset->name));
    if (delegate)
        delegate->applyPreset(preset);
}

// Only the opacity changes; the cells and the selection stay for the next opening.
void EffectEditPreset::closeButtonTapped() { setAlpha(this, 0); }

void EffectEditPreset::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

} // namespace kiplo
