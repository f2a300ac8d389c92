/*
 * Shows a Boolean setting as a row with two buttons and writes the user's choice to the user
 * defaults. A tap ends in setSetting, which stores the value, restyles both buttons from what the
 * key's reader reports, and then runs changeAction. The buttons and the icon are made with the
 * item and handed to the row by getSettingView; from then on the row owns them and the item only
 * watches them through QPointers. The subclasses supply an icon, a title, a key and a reader, and
 * two of them also set changeAction in created().
 */
#include "settings/legacy/OnOffSettingItem.h"

#include "core/settings/CameraSettings.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/MenuButton.h"

#include <QLabel>

#include <algorithm>

namespace kiplo {

namespace {
const char* trueFalse(bool on) { return on ? "true" : "false"; }
} // namespace

OnOffSettingItem::OnOffSettingItem(const QString& icon, const QString& title, std::string key, bool (*read)())
    : SettingItem(icon, title, std::move(key), SettingType::onOff), onButton(new MenuButton), offButton(new MenuButton),
      iconImageView(new BundleImageView), read_(read)
{
    iconImageView->setPicture(iconImage);
}

// A QPointer turns null when its widget is deleted, so widgets that went down with their row are
// skipped, and those in a row that still exists are left to it.
OnOffSettingItem::~OnOffSettingItem()
{
    // The widgets no row took.
    for (QWidget* widget : {static_cast<QWidget*>(onButton), static_cast<QWidget*>(offButton),
                            static_cast<QWidget*>(iconImageView)})
        if (widget && !widget->parent())
            delete widget;
}

bool OnOffSettingItem::getSetting() const { return read_ ? read_() : false; }

void OnOffSettingItem::setSetting(bool value)
{
    // Stored before the refresh because updateButtonStateBasedOnSetting takes no value: it asks
    // the reader again, so the buttons show what was read back, not what was tapped.
    UserDefaults::standard().set(settingKey, Value(value));
    updateButtonStateBasedOnSetting();
    // Calling an empty std::function throws, and rows without a follow-up leave it empty.
    if (changeAction)
        changeAction();
}

void OnOffSettingItem::updateButtonStateBasedOnSetting()
{
    const bool value = getSetting();
    log(std::string("updateButtonStateBasedOnSetting : ") + trueFalse(value));
    if (onButton)
        onButton->applySelectedStyle(value);
    if (offButton)
        offButton->applySelectedStyle(!value);
}

// The item has a single set of widgets, and they are moved into the new container, not copied.
// Call it once per item, on an item already held by a shared_ptr: weakAs needs that.
QWidget* OnOffSettingItem::getSettingView(QWidget*)
{
    auto* container = new SettingRowView;
    iconImageView->setParent(container);
    QLabel* label = makeTitleLabel(container, Qt::AlignLeft | Qt::AlignVCenter);
    onButton->setText(QStringLiteral("On"));
    offButton->setText(QStringLiteral("Off"));
    onButton->setParent(container);
    offButton->setParent(container);
    QPointer<BundleImageView> icon = iconImageView;
    QPointer<QLabel> title = label;
    QPointer<MenuButton> on = onButton, off = offButton;
    // The step lives in the row, which may outlast the item, so it holds the widgets by QPointer
    // and does not capture the item. For a 600 by 80 row: middle is 40, the icon sits at (10, 25),
    // the title at (50, 17), left is 230, right is 580 and each button is 170 wide, On at 230 and
    // Off at 410.
    container->addLayout([icon, title, on, off](QSize size) {
        const int middle = size.height() / 2;
        if (icon)
            icon->setGeometry(kIconInset, middle - kIconSize / 2, kIconSize, kIconSize);
        const int titleLeft = kIconInset + kIconSize + kIconInset;
        if (title)
            title->setGeometry(titleLeft, middle + 2 - kControlHeight / 2, kTitleWidth, kControlHeight);
        // The two buttons share the room right of the title.
        const int left = titleLeft + kTitleWidth + kButtonsInset;
        const int right = size.width() - kButtonsInset;
        // A row of less than 260 leaves no room here; the clamp gives zero-width buttons where the
        // width would turn negative.
        const int width = std::max(0, (right - left - kButtonGap) / 2);
        const int top = middle - kControlHeight / 2;
        if (off)
            off->setGeometry(right - width, top, width, kControlHeight);
        if (on)
            on->setGeometry(left, top, width, kControlHeight);
    });
    updateButtonStateBasedOnSetting();
    const std::weak_ptr<OnOffSettingItem> item = weakAs<OnOffSettingItem>();
    // The button is also the connection's context, so the connection ends with it. A tap after the
    // item is gone finds nothing to lock and does nothing.
    QObject::connect(onButton, &QAbstractButton::clicked, onButton, [item] {
        if (const auto self = item.lock())
            self->onButtonTapped();
    });
    QObject::connect(offButton, &QAbstractButton::clicked, offButton, [item] {
        if (const auto self = item.lock())
            self->offButtonTapped();
    });
    return container;
}

// ---- the four switches

Setting_AutoSave::Setting_AutoSave()
    : OnOffSettingItem(QStringLiteral("square.and.arrow.down.fill"), QStringLiteral("Auto Save"), settings_keys::kAutoSave,
                       &camera_settings::autoSave)
{
}

Setting_Location::Setting_Location()
    : OnOffSettingItem(QStringLiteral("location.fill"), QStringLiteral("Location Save"), settings_keys::kLocation,
                       &camera_settings::locationTagging)
{
}

void Setting_Location::created()
{
    changeAction = [] { log("Setting_Location changeAction"); };
}

Setting_gird::Setting_gird()
    : OnOffSettingItem(QStringLiteral("grid"), QStringLiteral("Grid"), settings_keys::kGridLayout, &camera_settings::gridLayout)
{
}

Setting_focus::Setting_focus()
    : OnOffSettingItem(QStringLiteral("viewfinder.circle.fill"), QStringLiteral("Auto Focus"), settings_keys::kAutoFocus,
                       &camera_settings::autoFocus)
{
}

void Setting_focus::created()
{
    // Set here and not in the constructor because weakAs relies on shared_from_this, which works
    // only once a shared_ptr owns the item. The closure is stored in the item itself, so a strong
    // capture would be a cycle.
    changeAction = [item = weakAs<Setting_focus>()] {
        const auto self = item.lock();
        if (!self)
            return;
        const bool on = self->getSetting();
        log(std::string("Setting_focus changeAction : ") + trueFalse(on));
    };
}

} // namespace kiplo
