#pragma once
// A horizontal strip for choosing one value of an evenly stepped range: a wheel of tick rows
// with a small label over its centre showing the chosen value, and above it a row of round
// bookmark buttons that jump to named values. The delegate (not owned) is told each value
// chosen.

#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace kiplo {

class WheelPickerView;

struct PageViewPickerDelegate {
    virtual ~PageViewPickerDelegate() = default;
    virtual void valueSelected(float value) = 0;
};

// A round bookmark: its text in white over black, half transparent until tapped.
class BookmarkButton : public PaintedButton {
    Q_OBJECT
public:
    explicit BookmarkButton(const QString& text, QWidget* parent = nullptr);
    double fillAlpha() const { return fill_.value(); }
    void setFillAlpha(double alpha);
    void animateFillAlpha(double alpha);
    void finishAnimations() { fill_.finish(); }

private:
    AnimatedValue fill_{0.5};
};

class PageViewPicker : public QWidget {
    Q_OBJECT
public:
    explicit PageViewPicker(QWidget* parent = nullptr);
    ~PageViewPicker() override;

    PageViewPickerDelegate* delegate = nullptr;
    float minValue = 0.2f;
    float maxValue = 1.0f;
    float stepInterval = 0.2f;
    std::map<std::string, float> bookmarks;

    // Rebuilds the rows from the three range fields.
    virtual void reloadValues();
    // Selects the row exactly equal to `value` (animated), shows it and tells the delegate;
    // nothing at all when no row equals it.
    virtual void changeValue(float value);
    // Rebuilds the bookmark row from `bookmarks`.
    void updateViewForBookmarks();
    void bookmarkButtonTapped(QAbstractButton* sender);

    const std::vector<float>& exposureValues() const { return exposureValues_; }
    const QString& selectedValueText() const { return label_; }
    const std::vector<BookmarkButton*>& bookmarkButtons() const { return bookmarkButtons_; }
    // The bookmark row's frame (empty without bookmarks).
    QRectF bookmarkWrapperFrame() const;
    WheelPickerView* pickerView() const { return pickerView_; }
    double labelScale() const { return labelScale_.value(); }
    void finishAnimations();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rowChosen(int row);
    void placeBookmarks();
    void paintOver(QPainter& p) const;
    void paintUnder(QPainter& p) const;

    WheelPickerView* pickerView_ = nullptr;
    std::vector<float> exposureValues_;
    QString label_;
    std::vector<BookmarkButton*> bookmarkButtons_;
    int wrapperCount_ = 0;
    AnimatedValue labelScale_{1};
};

} // namespace kiplo
