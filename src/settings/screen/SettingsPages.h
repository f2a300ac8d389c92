#pragma once
// The two pages of the settings screen.
//
//   CameraSettingsView   "Photo Format", "Video Record (Long Press)", "Aspect ratio" and
//                        "Selfie Flip" as list rows, two by two.
//   GeneralSettingsView  "Auto Save", "Location Save", "Auto Focus" and "Grid" as on/off rows,
//                        two by two, then under a divider the link buttons in three columns,
//                        all in a scroll view.
//
// A page too narrow for two rows side by side (a portrait window) gives every row a line of its
// own, and the link buttons as many columns as their texts fit in.
//
// The rows only store their keys (and log what the user chose); whoever uses a key observes it:
// the camera screen resets its camera 0.5 s after a photo format or focus change and takes a
// ratio or grid change at once, location tagging starts or stops location use
// (core/location/LocationTagging.h). Main thread.

#include "ui/controls/PaintedButton.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QScrollArea;

namespace kiplo {

class ListSettingRow;
class ToggleSettingRow;

// Padding and spacing of a page of rows, two by two.
struct SettingsPageMetrics {
    int sidePadding;
    int topPadding;
    int spacing;
};

class CameraSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr SettingsPageMetrics kMetrics{16, 24, 12};

    explicit CameraSettingsView(QWidget* parent = nullptr);

    // The four rows in reading order.
    const std::vector<ListSettingRow*>& rows() const { return rows_; }
    // The row titled `title` (its string-table key); null for none.
    ListSettingRow* row(const QString& title) const;

    // The photo format row's change handler (a log line).
    static void photoFormatChanged(std::int64_t index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<ListSettingRow*> rows_;
};

// A link button of the general page: symbol and text on a faint rounded box.
class KiploMoreSettingButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kSymbolFrame = 24;
    static constexpr double kSymbolSize = 16;
    static constexpr double kFontSize = 14;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 8;
    static constexpr int kMinimumHeight = 44;

    KiploMoreSettingButton(const QString& icon, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    QString icon_;
};

class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr SettingsPageMetrics kMetrics{16, 20, 12};
    static constexpr int kDividerPadding = 8;
    static constexpr int kGridColumns = 3;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kGridRowSpacing = 12;
    static constexpr int kBottomSpacer = 8;

    struct MoreOption {
        QString icon;
        QString text; // the string table's key
        std::function<void()> action;
    };

    explicit GeneralSettingsView(QWidget* parent = nullptr);

    const std::vector<MoreOption>& moreOptions() const { return moreOptions_; }
    const std::vector<ToggleSettingRow*>& rows() const { return rows_; }
    ToggleSettingRow* row(const QString& title) const;
    const std::vector<KiploMoreSettingButton*>& linkButtons() const { return buttons_; }
    // The link button whose text (its string-table key) is `text`; null for none.
    KiploMoreSettingButton* linkButton(const QString& text) const;
    QScrollArea* scrollArea() const { return scroll_; }
    // The divider's line, in the scrolled content's coordinates.
    QRect dividerRect() const { return divider_; }

    // The location and focus rows' change handlers (a log line each).
    static void locationChanged(bool on);
    static void autoFocusChanged(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    std::vector<MoreOption> moreOptions_;
    std::vector<ToggleSettingRow*> rows_;
    std::vector<KiploMoreSettingButton*> buttons_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* dividerLine_ = nullptr;
    QRect divider_;
};

} // namespace kiplo
