/*
 * Shows a setting with a fixed list of values as a horizontal strip of labels and stores the
 * position of the chosen one. A tap reaches the data source delegate, which has the item store the
 * index, runs its change action and then restyles the visible cells. Building a row creates the
 * pager hidden, then selects the saved position and fades the strip in after short delays.
 * created() must run before the row is shown, because it gives the delegate its labels and its
 * link back to the item. The concrete rows at the end supply labels, key and starting value.
 */
#include "settings/legacy/ListSettingItem.h"

#include "core/settings/CameraSettings.h"
#include "core/settings/EffectLevels.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "ui/theme/DinAlternateFonts.h"
#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

// Formats the labels for the log: {"Off", "On"} becomes ["Off", "On"], and an empty list becomes
// []. Quotes inside a label are not escaped.
std::string joined(const std::vector<QString>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", \"" : "\"") + values[i].toStdString() + "\"";
    return out + "]";
}

// Keeps a shared object alive as long as the QObject it is a child of.
class Keeper : public QObject {
public:
    Keeper(std::shared_ptr<void> held, QObject* parent) : QObject(parent), held_(std::move(held)) {}

private:
    // A shared_ptr<void> can own an object of any type and still destroys it with the deleter it
    // was created with.
    std::shared_ptr<void> held_;
};

std::vector<QString> levelLabels()
{
    std::vector<QString> out;
    // The length is passed along because a string_view need not end in a null character.
    for (std::string_view label : effect_levels::kLabels)
        out.push_back(QString::fromUtf8(label.data(), qsizetype(label.size())));
    return out;
}

} // namespace

// ---- CustomListSettingItemCell

CustomListSettingItemCell::CustomListSettingItemCell(QWidget* parent) : PagerViewCell(parent)
{
    label = new QLabel(contentView());
    label->setAlignment(Qt::AlignCenter);
    applyFont(label, dinAlternateBoldFont18());
    // Sets the unselected look from the start. The qualified name makes plain that this class's
    // version runs, as it would in a constructor anyway.
    CustomListSettingItemCell::setSelected(false);
}

// Derives the cell's whole look from the flag. The border colour is left alone when unselected,
// since a width of 0 keeps it from being drawn.
void CustomListSettingItemCell::setSelected(bool selected)
{
    PagerViewCell::setSelected(selected);
    if (selected) {
        borderColor_ = KiploTheme::red();
        borderWidth_ = kSelectedBorderWidth;
        alpha_ = 1.0;
        background_ = accentRedColor();
    } else {
        borderWidth_ = 0;
        alpha_ = kFaintAlpha;
        background_ = Qt::transparent;
    }
    // The content view's alpha, on its label and on the fill drawn here.
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); background: transparent;").arg(int(std::lround(alpha_ * 255))));
    update();
}

void CustomListSettingItemCell::layoutContent()
{
    PagerViewCell::layoutContent();
    label->setGeometry(contentView()->rect());
}

void CustomListSettingItemCell::paintEvent(QPaintEvent*)
{
    // An unselected cell has a transparent fill and no border, so there is nothing to paint; its
    // text is drawn by the label itself.
    if (background_.alpha() == 0 && borderWidth_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    // A stroke is centred on its path, so the shape shrinks by half the border width to keep the
    // border within the content view. A border 2 wide, for instance, would move each edge in by 1.
    const double inset = borderWidth_ / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(contentView()->geometry()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    p.fillPath(shape, background_);
    if (borderWidth_ > 0)
        p.strokePath(shape, QPen(borderColor_, borderWidth_));
}

// ---- ListSettingItemDataSourceDelegate

int ListSettingItemDataSourceDelegate::numberOfItems(PagerView&) { return int(data.size()); }

// Cells are reused, so the text is set each time one is handed out. With an index outside the
// data, or a cell of another class, the cell is returned with its text untouched.
PagerViewCell* ListSettingItemDataSourceDelegate::cellForItem(PagerView& pager, int index)
{
    PagerViewCell* cell = pager.dequeueReusableCell(QString::fromLatin1(ListSettingItem::kCellIdentifier), index);
    if (auto* custom = qobject_cast<CustomListSettingItemCell*>(cell); custom && index >= 0 && index < int(data.size()))
        custom->label->setText(data[std::size_t(index)]);
    return cell;
}

void ListSettingItemDataSourceDelegate::didSelectItem(PagerView& pager, int index)
{
    log("didSelectItem :: " + std::to_string(index));
    // The pager's own selection is dropped here; the lasting highlight is set on the cells
    // directly by handleCellSelection().
    pager.deselectItem(index, true);
    pager.scrollToItem(index, true);
    handleCellSelection(index);
}

void ListSettingItemDataSourceDelegate::willEndDragging(PagerView&, int targetIndex)
{
    log("pagerViewWillEndDragging :: " + std::to_string(targetIndex));
}

void ListSettingItemDataSourceDelegate::didEndScrollAnimation(PagerView& pager)
{
    log("pagerViewDidEndScrollAnimation :: " + std::to_string(pager.currentIndex()));
}

// Stores the choice, then notifies, then restyles. The order matters because a change action may
// read the setting back, as Setting_outputMode's does. If the item is already gone nothing is
// stored, but the visible cells are still updated.
void ListSettingItemDataSourceDelegate::handleCellSelection(int index)
{
    log("handleCellSelection : " + std::to_string(index));
    if (const std::shared_ptr<ListSettingItem> item = listSettingItem.lock()) {
        item->store(index);
        if (item->changeAction)
            item->changeAction();
    }
    if (!pagerView)
        return;
    // Only visible cells are touched: the tapped one is highlighted and the others are cleared,
    // which also removes the previous choice's highlight.
    for (int shown : pagerView->visibleItems())
        if (PagerViewCell* cell = pagerView->cellForItem(shown))
            cell->setSelected(shown == index);
}

// ---- ListSettingItem

ListSettingItem::ListSettingItem(const QString& icon, const QString& title, std::string key, std::vector<QString> values,
                                 std::optional<std::int64_t> creationValue, const char* creationLine)
    : SettingItem(icon, title, std::move(key), SettingType::list),
      dataSourceDelegate(std::make_shared<ListSettingItemDataSourceDelegate>()), values_(std::move(values))
{
    if (creationLine)
        log(creationLine);
    UserDefaults& defaults = UserDefaults::standard();
    // Writes the starting value only when the key holds nothing, so an earlier choice survives.
    // Rows that pass no creation value leave the key unset.
    if (creationValue && !defaults.object(settingKey))
        defaults.set(settingKey, Value(*creationValue));
}

ListSettingItem::~ListSettingItem() = default;

void ListSettingItem::created()
{
    setData(values_);
    // An empty action by default. A subclass that wants its own must assign it after calling this
    // method, or it would be overwritten here.
    changeAction = [] {};
}

void ListSettingItem::setData(std::vector<QString> values)
{
    // The item owns the delegate through a shared pointer, so the link back is weak; a strong one
    // would keep both alive forever.
    dataSourceDelegate->listSettingItem = weakAs<ListSettingItem>();
    dataSourceDelegate->data = std::move(values);
}

std::int64_t ListSettingItem::getSetting() const { return camera_settings::listPosition(settingKey); }

void ListSettingItem::store(int index) { UserDefaults::standard().set(settingKey, Value(std::int64_t(index))); }

QWidget* ListSettingItem::getSettingView(QWidget* host)
{
    // The cast relies on the base class returning a SettingRowView as its row.
    auto* container = static_cast<SettingRowView*>(SettingItem::getSettingView(host));
    setupPagerView(container, host);
    return container;
}

void ListSettingItem::setupPagerView(SettingRowView* container, QWidget* host)
{
    auto* pager = new PagerView(container);
    pager->setGeometry(host ? host->rect() : QRect());
    pagerView = pager;
    dataSourceDelegate->pagerView = pager;
    // The pager gets raw pointers to the delegate, so the delegate must live as long as the pager,
    // even if the item goes first. QObject deletes its children in its own destructor, so the
    // delegate is still there while the pager's destructor runs.
    new Keeper(dataSourceDelegate, pager);
    pager->dataSource = dataSourceDelegate.get();
    pager->delegate = dataSourceDelegate.get();
    // Must precede reloadData(): cellForItem() asks for cells under this identifier.
    pager->registerCell<CustomListSettingItemCell>(QString::fromLatin1(kCellIdentifier));
    pager->setItemSize(kItemSize);
    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, kMinimumScale, kMinimumAlpha});
    pager->setInteritemSpacing(kItemSpacing);
    pager->setDecelerationDistance(PagerView::automaticDistance);
    pager->reloadData();
    QPointer<PagerView> strip = pager;
    // As tall as the row and 30 below it: the strip draws past the row's bottom.
    container->addOverflowing(pager, [](QSize size) {
        // A row narrower than its two insets gives a width of 0 instead of a negative one.
        return QRect(kStripInset, kStripDrop, std::max(0, size.width() - 2 * kStripInset), size.height());
    });
    // Hidden until the fade-in, so the jump to the saved position is not seen.
    setAlpha(pager, 0);
    // The selection, then the fade-in, each step skipped once the row or the item is gone.
    QPointer<SettingRowView> row = container;
    // Weak references only, so a waiting step does not keep a closed page's item or widgets alive.
    MainQueue::asyncAfter(kStepDelay, [item = weakAs<ListSettingItem>(), row, strip] {
        const auto self = item.lock();
        if (!self || !row || !strip)
            return;
        // This call queues its scroll one further kStepDelay ahead, just before the fade below is
        // queued with the same delay. Both therefore fall due about two steps after the row was
        // built, the scroll first.
        self->updateSelectedCellBasedOnSetting();
        MainQueue::asyncAfter(kStepDelay, [row, strip] {
            if (row && strip)
                row->fadeIn(strip, kFadeSeconds);
        });
    });
}

void ListSettingItem::updateSelectedCellBasedOnSetting()
{
    const std::int64_t index = getSetting();
    log("updateSelectedCellBasedOnSetting savedIndex : " + std::to_string(index) + " " + joined(values_));
    // Positions run from 0 to size - 1: with three labels 2 is accepted, while 3 or -1 is only
    // logged and selects nothing. The check also comes before the narrowing to int.
    if (index >= 0 && index < std::int64_t(values_.size())) {
        log("선택된 아이템으로 이동 처리 : " + std::to_string(index));
        MainQueue::asyncAfter(kStepDelay, [item = weakAs<ListSettingItem>(), i = int(index)] {
            if (const auto self = item.lock())
                self->scrollToSavedIndex(i);
        });
        return;
    }
    log("Warning: Invalid saved index: " + std::to_string(index) + ". Total items: " + std::to_string(values_.size()));
}

void ListSettingItem::scrollToSavedIndex(int index)
{
    if (!pagerView)
        return;
    // A cell that already exists is highlighted directly and then selected in the pager without
    // animation.
    if (auto* cell = qobject_cast<CustomListSettingItemCell*>(pagerView->cellForItem(index))) {
        cell->setSelected(true);
        pagerView->selectItem(index, false);
        return;
    }
    log("셀이 숨어 있는 경우");
    // With no cell for the index, the strip first jumps to it, then selects it.
    pagerView->scrollToItem(index, false);
    pagerView->selectItem(index, false);
}

// ---- the rows

namespace k = settings_keys;

// The stored value is the label's position, so reordering the labels would change what saved
// settings mean. The starting value 1 is "Photo".
Setting_outputMode::Setting_outputMode()
    : ListSettingItem(QStringLiteral("aspectratio.fill"), QStringLiteral("Photo Format"), k::kOutputMode,
                      {QStringLiteral("RAW"), QStringLiteral("Photo"), QStringLiteral("Midsize")}, 1, "Setting_outputMode init")
{
}

void Setting_outputMode::created()
{
    // Called first because the base version assigns an empty change action, which would otherwise
    // replace the one set below.
    ListSettingItem::created();
    changeAction = [item = weakAs<Setting_outputMode>()] {
        const auto self = item.lock();
        if (!self)
            return;
        log("Setting_outputMode changeAction self.getSetting() : " + std::to_string(self->getSetting()));
    };
}

QWidget* Setting_outputMode::getSettingView(QWidget* host)
{
    log("Setting_outputMode getSettingView");
    return ListSettingItem::getSettingView(host);
}

// Position 0 is "Off" and 1 is "On"; a key never written starts as On.
Setting_longPressVideo::Setting_longPressVideo()
    : ListSettingItem(QStringLiteral("aspectratio.fill"), QStringLiteral("Video Record (Long Press)"), k::kLongPressVideo,
                      {QStringLiteral("Off"), QStringLiteral("On")}, 1)
{
}

bool Setting_longPressVideo::isOn() { return camera_settings::longPressVideo(); }

// The label order matches the ratio index the camera screen takes, 0 for "3:4" up to 3 for "3:2".
// No starting value is written.
Setting_screenRatio::Setting_screenRatio()
    : ListSettingItem(QStringLiteral("aspectratio.fill"), QStringLiteral("Aspect ratio"), k::kScreenSize,
                      {QStringLiteral("3:4"), QStringLiteral("16:9"), QStringLiteral("1:1"), QStringLiteral("3:2")})
{
}

// Unlike the video row, a key never written starts at 0, "Off".
Setting_selfieFlip::Setting_selfieFlip()
    : ListSettingItem(QStringLiteral("person.crop.circle"), QStringLiteral("Selfie Flip"), k::kSelfieFlip,
                      {QStringLiteral("Off"), QStringLiteral("On")}, 0)
{
}

bool Setting_selfieFlip::isOn() { return camera_settings::selfieFlip(); }

EffectLevelSettingItem::EffectLevelSettingItem(const QString& title, std::string key)
    : ListSettingItem(QStringLiteral("aspectratio.fill"), title, std::move(key), levelLabels())
{
}

// Reading and storing both go through effect_levels, not the plain list position, so the two must
// be changed together.
std::int64_t EffectLevelSettingItem::getSetting() const { return effect_levels::shownLevel(settingKey); }

void EffectLevelSettingItem::store(int index) { effect_levels::chooseLevel(settingKey, index); }

Setting_Beauty::Setting_Beauty() : EffectLevelSettingItem(QStringLiteral("Beauty Effect"), k::kSelfieBeauty) {}

Setting_Grain::Setting_Grain() : EffectLevelSettingItem(QStringLiteral("Film Grain"), k::kFilmGrain) {}

Setting_Bloom::Setting_Bloom() : EffectLevelSettingItem(QStringLiteral("Bloom Effect"), k::kBloomEffect) {}

} // namespace kiplo
