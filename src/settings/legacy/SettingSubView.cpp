/*
 * Builds scrolling pages of setting rows out of lists of items. setupScrollView has to run before
 * setupSettingItems, because it creates the layout the rows are added to. The list pages run both
 * on the first setupIfNeeded, while the general page does so in its constructor. The template's
 * members are defined here and instantiated explicitly for two kinds of item, so a page with
 * another kind needs its own instantiation line.
 */
#include "settings/legacy/SettingSubView.h"

#include "settings/legacy/ListSettingItem.h"
#include "settings/legacy/OnOffSettingItem.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kiplo {

SettingSubView::SettingSubView(QWidget* parent) : QWidget(parent) {}

// ---- SettingRowsPage

template <class Item>
SettingRowsPage<Item>::SettingRowsPage(Metrics metrics, QWidget* parent)
    : SettingSubView(parent), scrollView(new QScrollArea(this)), stackView(new QWidget), metrics_(metrics)
{
    // Hidden until setupScrollView has given it its content and look.
    scrollView->hide();
}

template <class Item>
void SettingRowsPage<Item>::setupScrollView()
{
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->viewport()->setAutoFillBackground(false);
    scrollView->setStyleSheet(QStringLiteral("background: transparent;"));
    // As wide as the scroll view: the content scrolls vertically only.
    scrollView->setWidgetResizable(true);
    // The scroll area takes ownership of stackView here. setWidget also switches the widget's
    // background filling on, so the next line must come after it to keep the page see-through.
    scrollView->setWidget(stackView);
    stackView->setAutoFillBackground(false);
    stackLayout = new QVBoxLayout(stackView);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(metrics_.spacing);
    scrollView->show();
    // Placed by hand as well as in resizeEvent, since a page that already has its size may get no
    // further resize. With an inset of 50, a width of 400 gives x 50 and width 300.
    scrollView->setGeometry(metrics_.inset, 0, std::max(0, width() - 2 * metrics_.inset), height());
}

template <class Item>
void SettingRowsPage<Item>::setupSettingItems(std::vector<std::shared_ptr<Item>> display)
{
    // Kept in the member because the controls of a row reach their item weakly: if the items were
    // dropped, the rows would stay visible but taps would do nothing.
    allOnOffSettingItems = std::move(display);
    for (const std::shared_ptr<Item>& item : allOnOffSettingItems) {
        QWidget* row = item->getSettingView(this);
        row->setFixedHeight(metrics_.rowHeight);
        // The layout makes the row a child of stackView, which then owns it.
        stackLayout->addWidget(row);
    }
    auto* spacer = new QWidget;
    spacer->setFixedHeight(kSpacerHeight);
    stackLayout->addWidget(spacer);
    // Spare height below the spacer, not between the rows.
    stackLayout->addStretch(1);
}

template <class Item>
std::vector<QWidget*> SettingRowsPage<Item>::arrangedSubviews() const
{
    std::vector<QWidget*> out;
    if (!stackLayout)
        return out;
    // The closing stretch is a layout item without a widget, so the null test leaves it out.
    // Before setupScrollView there is no layout and the result is empty.
    for (int i = 0; i < stackLayout->count(); ++i)
        if (QWidget* w = stackLayout->itemAt(i)->widget())
            out.push_back(w);
    return out;
}

template <class Item>
void SettingRowsPage<Item>::resizeEvent(QResizeEvent*)
{
    // Valid before the setup too: scrollView exists from construction on, merely hidden.
    scrollView->setGeometry(metrics_.inset, 0, std::max(0, width() - 2 * metrics_.inset), height());
}

// These lines emit the members for both row kinds; other source files see only the declarations in
// the header.
template class SettingRowsPage<ListSettingItem>;
template class SettingRowsPage<OnOffSettingItem>;

// ---- the pages

ListRowsPage::ListRowsPage(QWidget* parent) : SettingRowsPage({ListSettingItem::kRowHeight, 0, 10}, parent) {}

// makeItems is pure virtual here and a base constructor cannot reach the subclass's override, so
// the building waits for this call. The flag keeps a second call from adding the rows again.
void ListRowsPage::setupIfNeeded()
{
    if (isSetup)
        return;
    isSetup = true;
    setupScrollView();
    setupSettingItems(makeItems());
}

Setting_Camera::Setting_Camera(QWidget* parent) : ListRowsPage(parent) {}

BundlePicture Setting_Camera::menuIcon() const { return BundlePicture::symbol(QStringLiteral("camera.fill")); }

std::vector<std::shared_ptr<ListSettingItem>> Setting_Camera::makeItems()
{
    // Made in this order (three of them store their creation values), shown in the stack's.
    const auto outputMode = SettingItem::make<Setting_outputMode>();
    const auto screenRatio = SettingItem::make<Setting_screenRatio>();
    const auto longPressVideo = SettingItem::make<Setting_longPressVideo>();
    const auto selfieFlip = SettingItem::make<Setting_selfieFlip>();
    return {outputMode, longPressVideo, screenRatio, selfieFlip};
}

// The items are listed directly, with no virtual makeItems, so the constructor can build
// everything.
Settting_General::Settting_General(QWidget* parent) : SettingRowsPage({80, 50, 5}, parent)
{
    setupScrollView();
    const auto autoSave = SettingItem::make<Setting_AutoSave>();
    const auto location = SettingItem::make<Setting_Location>();
    const auto grid = SettingItem::make<Setting_gird>();
    const auto focus = SettingItem::make<Setting_focus>();
    // Shown in another order than made: focus stands above grid, though grid was created first.
    setupSettingItems({autoSave, location, focus, grid});
}

BundlePicture Settting_General::menuIcon() const { return BundlePicture::symbol(QStringLiteral("gearshape.fill")); }

Setting_Effect::Setting_Effect(QWidget* parent) : ListRowsPage(parent) {}

BundlePicture Setting_Effect::menuIcon() const { return BundlePicture::symbol(QStringLiteral("drop.fill")); }

std::vector<std::shared_ptr<ListSettingItem>> Setting_Effect::makeItems()
{
    const auto grain = SettingItem::make<Setting_Grain>();
    const auto beauty = SettingItem::make<Setting_Beauty>();
    const auto bloom = SettingItem::make<Setting_Bloom>();
    // Bloom is shown above beauty, though it is made after it.
    return {grain, bloom, beauty};
}

} // namespace kiplo
