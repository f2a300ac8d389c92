#pragma once
// The list rows of the older settings pages: a title over a paging strip of named values. A tap
// on a value stores its position under the row's key (the strength rows: the level's strength)
// and runs the row's follow-up (a log line at most: whoever uses a key observes it); a swipe only
// moves the strip. The strip is built invisible, shows the stored value selected 0.2 s later and
// fades in over 0.2 s. Main thread.
//
//   Setting_outputMode      "Photo Format"               "RAW" "Photo" "Midsize"
//   Setting_longPressVideo  "Video Record (Long Press)"  "Off" "On"
//   Setting_screenRatio     "Aspect ratio"               "3:4" "16:9" "1:1" "3:2"
//   Setting_selfieFlip      "Selfie Flip"                "Off" "On"
//   Setting_Grain, Setting_Bloom, Setting_Beauty          "OFF" "Low" "Medium" "High": the level
//                                                         nearest the stored strength; a tap
//                                                         writes the level's strength
//
// Photo format, long-press video and selfie flip store 1, 1 and 0 when their key holds nothing
// as the item is made.

#include "settings/legacy/SettingItem.h"
#include "ui/controls/PagerView.h"

#include <QPointer>

#include <cstdint>
#include <optional>

namespace kiplo {

class ListSettingItem;

// A value of a list row: its label in white "DINAlternate-Bold" 18 on a content view with corners
// of 6, faint (alpha 0.5) and clear until selected, then opaque on the accent red with a thin
// red outline.
class CustomListSettingItemCell : public PagerViewCell {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 6;
    static constexpr double kFaintAlpha = 0.5;
    static constexpr double kSelectedBorderWidth = 0.5;

    explicit CustomListSettingItemCell(QWidget* parent = nullptr);

    QLabel* label = nullptr;
    void setSelected(bool selected) override;

    // The content view's look.
    double contentAlpha() const { return alpha_; }
    QColor contentBackground() const { return background_; }
    QColor contentBorderColor() const { return borderColor_; }
    double contentBorderWidth() const { return borderWidth_; }

protected:
    // The label fills the content view.
    void layoutContent() override;
    void paintEvent(QPaintEvent* event) override;

private:
    double alpha_ = kFaintAlpha;
    QColor background_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
};

// The strip's data source and delegate: the values, and the item it stores for, held weakly.
class ListSettingItemDataSourceDelegate : public PagerViewDataSource, public PagerViewDelegate {
public:
    std::weak_ptr<ListSettingItem> listSettingItem;
    std::vector<QString> data;
    // The strip whose cells it shows.
    QPointer<PagerView> pagerView;

    int numberOfItems(PagerView& pager) override;
    PagerViewCell* cellForItem(PagerView& pager, int index) override;
    // A tap: the value stored and centred, only its cell highlighted.
    void didSelectItem(PagerView& pager, int index) override;
    // A swipe chooses nothing.
    void willEndDragging(PagerView& pager, int targetIndex) override;
    void didEndScrollAnimation(PagerView& pager) override;

    // Stores `index` through the item (nothing when the item is gone) and runs its follow-up,
    // then highlights the visible cell of `index` and no other.
    void handleCellSelection(int index);
};

class ListSettingItem : public SettingItem {
public:
    static constexpr const char* kCellIdentifier = "CustomListSettingItemCell";
    static constexpr QSizeF kItemSize{100, 50};
    static constexpr double kItemSpacing = 20;
    static constexpr double kMinimumScale = 0.5;
    static constexpr double kMinimumAlpha = 0.5;
    static constexpr int kStripInset = 40;
    static constexpr int kStripDrop = 30;
    static constexpr double kStepDelay = 0.1;
    static constexpr double kFadeSeconds = 0.2;
    static constexpr int kRowHeight = 85;

    // `creationValue`: stored as an integer when the key holds nothing as the item is made, after
    // `creationLine` (when given) is logged.
    ListSettingItem(const QString& icon, const QString& title, std::string settingKey, std::vector<QString> values,
                    std::optional<std::int64_t> creationValue = std::nullopt, const char* creationLine = nullptr);
    ~ListSettingItem() override;

    QPointer<PagerView> pagerView;
    // Shared with the strip, which may outlive the item (its row is the page's).
    const std::shared_ptr<ListSettingItemDataSourceDelegate> dataSourceDelegate;

    QWidget* getSettingView(QWidget* host) override;
    // Builds the strip in `container`, framed first as `host`'s bounds.
    void setupPagerView(SettingRowView* container, QWidget* host);
    void setData(std::vector<QString> values);
    // Shows the stored position selected (0.1 s later); a position outside the values is logged
    // and selects nothing.
    void updateSelectedCellBasedOnSetting();
    // The stored position: a whole number, otherwise 0 (the strength rows: the shown level).
    virtual std::int64_t getSetting() const;
    // Stores the chosen position (the strength rows: its level's strength).
    virtual void store(int index);

    const std::vector<QString>& values() const { return values_; }

protected:
    void created() override;

private:
    void scrollToSavedIndex(int index);

    std::vector<QString> values_;
};

class Setting_outputMode : public ListSettingItem {
public:
    Setting_outputMode();
    QWidget* getSettingView(QWidget* host) override;

protected:
    void created() override;
};

class Setting_longPressVideo : public ListSettingItem {
public:
    Setting_longPressVideo();
    // Holding the shutter records a video (camera_settings::longPressVideo()).
    static bool isOn();
};

class Setting_screenRatio : public ListSettingItem {
public:
    Setting_screenRatio();
};

class Setting_selfieFlip : public ListSettingItem {
public:
    Setting_selfieFlip();
    // Front-camera photos are mirrored (camera_settings::selfieFlip()).
    static bool isOn();
};

// A row of effect levels over a strength key.
class EffectLevelSettingItem : public ListSettingItem {
public:
    EffectLevelSettingItem(const QString& title, std::string settingKey);
    std::int64_t getSetting() const override;
    void store(int index) override;
};

class Setting_Beauty : public EffectLevelSettingItem {
public:
    Setting_Beauty();
};

class Setting_Grain : public EffectLevelSettingItem {
public:
    Setting_Grain();
};

class Setting_Bloom : public EffectLevelSettingItem {
public:
    Setting_Bloom();
};

} // namespace kiplo
