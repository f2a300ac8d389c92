#pragma once
// The on/off rows of the older settings pages: icon, title and the buttons "On" and "Off", one
// of them in the selected look. A tap stores the Boolean under the row's key, shows it and runs
// the row's follow-up (a log line at most: whoever uses a key observes it). The value is read
// through the key's reader (core/settings/CameraSettings.h), as every other part of the system
// reads it. Main thread.
//
//   Setting_AutoSave   "Auto Save"      "key_autoSave"
//   Setting_Location   "Location Save"  "key_location"
//   Setting_gird       "Grid"           "key_gridLayout"
//   Setting_focus      "Auto Focus"     "key_autoFocus"

#include "settings/legacy/SettingItem.h"
#include "ui/controls/MenuButton.h"

#include <QPointer>

namespace kiplo {



class OnOffSettingItem : public SettingItem {
public:
    static constexpr int kIconInset = 10;
    static constexpr int kIconSize = 30;
    static constexpr int kTitleWidth = 160;
    static constexpr int kControlHeight = 50;
    static constexpr int kButtonGap = 10;
    static constexpr int kButtonsInset = 20;

    // `read`: the key's reader.
    OnOffSettingItem(const QString& icon, const QString& title, std::string settingKey, bool (*read)());
    ~OnOffSettingItem() override;

    // Made with the item; a row view holds them once built.
    QPointer<MenuButton> onButton;
    QPointer<MenuButton> offButton;
    QPointer<BundleImageView> iconImageView;

    // Logs "updateButtonStateBasedOnSetting : " and the value; On selected for true, Off for false.
    void updateButtonStateBasedOnSetting();
    void onButtonTapped() { setSetting(true); }
    void offButtonTapped() { setSetting(false); }
    // Stores `value`, shows it, then runs the follow-up (the same value again too).
    void setSetting(bool value);
    bool getSetting() const;

    QWidget* getSettingView(QWidget* host) override;

private:
    bool (*read_)();
};

class Setting_AutoSave : public OnOffSettingItem {
public:
    Setting_AutoSave();
};

class Setting_Location : public OnOffSettingItem {
public:
    Setting_Location();

protected:
    void created() override;
};

class Setting_gird : public OnOffSettingItem {
public:
    Setting_gird();
};

class Setting_focus : public OnOffSettingItem {
public:
    Setting_focus();

protected:
    void created() override;
};

} // namespace kiplo
