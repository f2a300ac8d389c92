/*
 * Feeds a wheel-style pager with value tiles and keeps the choice in `selectedCellIndex`, the one
 * state the callbacks share. A tap stores the index and reloads, and the reload asks `cellForItem`
 * to draw each tile from it.
 */
#include "effectview/photo/Kiplo_VSlider.h"

#include <QLabel>

namespace kiplo {

namespace {
constexpr QSizeF kItemSize{60, 60};
constexpr double kMinimumAlpha = 0.8;
constexpr double kMinimumScale = 0.7;
} // namespace

Kiplo_VSlider::Kiplo_VSlider(QWidget* parent) : QWidget(parent), pagerView_(new PagerView(this))
{
    setObjectName(QStringLiteral("Kiplo_VSlider"));
    pagerView_->setScrollDirection(PagerScrollDirection::vertical);
    setupView();
}

// The pager is a child widget, deleted only in the QWidget base destructor, after this class's
// part is gone; clearing both pointers keeps it from calling back into a half-destroyed object.
Kiplo_VSlider::~Kiplo_VSlider()
{
    pagerView_->dataSource = nullptr;
    pagerView_->delegate = nullptr;
}

void Kiplo_VSlider::setupView()
{
    pagerView_->setScrollDirection(PagerScrollDirection::vertical);
    pagerView_->setGeometry(rect());
    pagerView_->dataSource = this;
    pagerView_->delegate = this;
    pagerView_->setItemSize(kItemSize);
    PagerViewTransformer wheel;
    wheel.type = PagerViewTransformer::Type::wheel;
    wheel.minimumAlpha = kMinimumAlpha;
    wheel.minimumScale = kMinimumScale;
    pagerView_->setTransformer(wheel);
    pagerView_->reloadData();
}

// Index 3 gives 3 × 0.5 + 1, shown as "2.5"; the index is not range-checked.
QString Kiplo_VSlider::valueText(int index) { return QString::asprintf("%.1f", index * 0.5 + 1); }

int Kiplo_VSlider::numberOfItems(PagerView&) { return kItemCount; }

PagerViewCell* Kiplo_VSlider::cellForItem(PagerView& pager, int index)
{
    PagerViewCell* cell = pager.dequeueReusableCell(QStringLiteral("cell"), index);
    // An empty optional equals no index, so before the first tap no tile counts as chosen.
    const bool chosen = selectedCellIndex == index;
    QWidget* content = cell->contentView();
    // Cells are reused, so fill and text are set for both cases, or a former choice would show
    // through.
    content->setAutoFillBackground(!chosen);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    cell->textLabel()->setText(chosen ? valueText(index) : QString());
    return cell;
}

void Kiplo_VSlider::didSelectItem(PagerView& pager, int index)
{
    selectedCellIndex = index;
    pager.scrollToItem(index, true);
    pager.reloadData();
}

void Kiplo_VSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pagerView_->setGeometry(rect());
}

} // namespace kiplo
