#pragma once
// The two kinds of row of the settings pages. Each binds one key of the standard settings store:
// it shows the key as its reader in the settings list reads it, follows every write of the key
// (two rows on one key follow each other), and writes the moment an option is tapped (the
// selected one again too), then tells `onChange`.
//
//   ListSettingRow    a header (symbol and title) over a line of option cells; stores the
//                     option's position as an integer. A stored position outside the options
//                     selects none.
//   ToggleSettingRow  symbol, title and the buttons "On" and "Off"; stores a Bool.
//
// Titles are looked up in the string table; option labels and "On"/"Off" are shown as given.

#include "ui/controls/ClockValue.h"
#include "ui/controls/PaintedButton.h"
#include "platform/Cancellable.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

// One option of a list row: its label in a cell `width` × 48, filled and outlined with the
// theme red when selected (gliding there over 0.15 s when animated).
class OptionCell : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr double kFontSize = 14;
    static constexpr double kAnimationSeconds = 0.15;

    OptionCell(const QString& text, int width, QWidget* parent = nullptr);
    ~OptionCell() override;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    bool selected_ = false;
    ClockValue amount_; // 0 not selected … 1 selected
};

class ListSettingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 24;     // header to options
    static constexpr int kCellSpacing = 10;
    static constexpr int kHeaderSpacing = 8; // symbol to title
    static constexpr double kSymbolSize = 14;
    static constexpr double kTitleSize = 13;

    using OnChange = std::function<void(std::int64_t index)>;

    ListSettingRow(const QString& icon, const QString& title, std::vector<QString> options, std::string settingKey,
                   int cellWidth, OnChange onChange = {}, QWidget* parent = nullptr);
    ~ListSettingRow() override;

    const std::string& settingKey() const { return settingKey_; }
    // The title as given (the string table's key) and as shown.
    QString titleKey() const { return title_; }
    QString shownTitle() const;
    const std::vector<OptionCell*>& cells() const { return cells_; }
    // The stored position as the row reads it.
    std::int64_t selectedIndex() const;
    // The tap on option `index`: writes it, then tells onChange.
    void select(int index);

    // The narrowest width that holds the options, and the height at `width`.
    int requiredWidth() const;
    int heightAt(int width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh(bool animated);
    QRectF titleRect(int width) const;
    int optionsWidth() const;

    QString icon_;
    QString title_;
    std::vector<QString> options_;
    std::string settingKey_;
    int cellWidth_;
    OnChange onChange_;
    std::vector<OptionCell*> cells_;
    bool tapping_ = false;
    Cancellable watch_;
};

// "On" or "Off" of an on/off row, 70 × 40.
class ToggleButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 70;
    static constexpr int kHeight = 40;
    static constexpr double kFontSize = 13;

    explicit ToggleButton(const QString& title, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    bool selected_ = false;
};

class ToggleSettingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidePadding = 16;
    static constexpr int kVerticalPadding = 24;
    static constexpr int kSpacing = 12;
    static constexpr int kButtonSpacing = 10;
    static constexpr int kSymbolFrame = 24;
    static constexpr double kSymbolSize = 16;
    static constexpr double kTitleSize = 14;
    static constexpr double kMinimumTitleScale = 0.8;

    using OnChange = std::function<void(bool isOn)>;

    ToggleSettingRow(const QString& icon, const QString& title, std::string settingKey, OnChange onChange = {},
                     QWidget* parent = nullptr);
    ~ToggleSettingRow() override;

    const std::string& settingKey() const { return settingKey_; }
    QString titleKey() const { return title_; }
    QString shownTitle() const;
    ToggleButton* onButton() const { return on_; }
    ToggleButton* offButton() const { return off_; }
    // The stored value as the key's reader reads it.
    bool isOn() const;
    // The tap on "On" (true) or "Off" (false): writes it, then tells onChange.
    void set(bool on);

    int requiredWidth() const;
    int heightAt(int width) const;
    QSize sizeHint() const override;
    // Where the title is drawn and its font's size (at most kTitleSize, at least 0.8 of it).
    QRectF titleRect() const { return titleRect_; }
    double titleFontSize() const { return titleFontSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Fit {
        double fontSize;
        QSizeF title;
    };
    // The title's size and font at `width`: one line when it fits, else two, shrunk to fit.
    Fit fitTitle(int width) const;
    void refresh();
    void layoutContent();

    QString icon_;
    QString title_;
    std::string settingKey_;
    OnChange onChange_;
    ToggleButton* on_ = nullptr;
    ToggleButton* off_ = nullptr;
    QRectF symbolRect_;
    QRectF titleRect_;
    double titleFontSize_ = kTitleSize;
    Cancellable watch_;
};

} // namespace kiplo
