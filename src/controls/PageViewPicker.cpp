/*
 * Turns a stepped range into rows of a horizontal wheel and keeps the label, the delegate and the
 * bookmark buttons in step with the chosen row. A choice made on the wheel arrives through
 * rowChosen(), while code and bookmarks go through changeValue(); both set the label and then call
 * the delegate. The range fields and the bookmarks are plain data: a change shows after
 * reloadValues() or updateViewForBookmarks() respectively. Buttons are matched to bookmarks by
 * position, so both sides rely on the order given by bookmarksByValue().
 */
#include "controls/PageViewPicker.h"

#include "controls/ValueStripValues.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/HexColor.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

using namespace controls;

namespace {
QFont stripFont() { return Bundle::font("DINAlternate-Bold", 14); }
} // namespace

// --- BookmarkButton ------------------------------------------------------------------------------

BookmarkButton::BookmarkButton(const QString& text, QWidget* parent)
    : PaintedButton(QSize(int(kBookmarkSize), int(kBookmarkSize)),
                    [this](QPainter& p, const QRectF& frame) {
                        QPainterPath circle;
                        circle.addEllipse(frame);
                        p.fillPath(circle, colorHex("000000", fill_.value()));
                        p.setFont(stripFont());
                        p.setPen(Qt::white);
                        p.drawText(frame, Qt::AlignCenter, this->text());
                    },
                    parent)
{
    setText(text);
    // The fill is seen only through painting, so each change of the animated value has to ask for
    // a repaint.
    connect(&fill_, &AnimatedValue::changed, this, [this] { update(); });
}

void BookmarkButton::setFillAlpha(double alpha) { fill_.set(alpha); }

void BookmarkButton::animateFillAlpha(double alpha) { fill_.animateTo(alpha, AnimationCurve::easeInOut(0.3)); }

// --- PageViewPicker ------------------------------------------------------------------------------

PageViewPicker::PageViewPicker(QWidget* parent) : QWidget(parent)
{
    WheelPickerModel model;
    // Reads exposureValues_ when called, so after the values change the wheel must be told with
    // reloadItems() to fetch a matching number of painters.
    model.cells = [this] {
        std::vector<CellPainter> cells(exposureValues_.size(), [](QPainter& p, const QRectF& row) {
            p.fillRect(QRectF(row.center().x() - 0.75, row.top(), 1.5, row.height()), Qt::white);
        });
        return cells;
    };
    model.report = [this](int row) { rowChosen(row); };
    model.reports = true;
    pickerView_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                      WheelPickerSettings::platformPicker(WheelPickerOrientation::horizontal, kStripRowLength),
                                      WheelPickerStart{}, this);
    pickerView_->setBackgroundPainter([this](QPainter& p) { paintUnder(p); });
    pickerView_->setForegroundPainter([this](QPainter& p) { paintOver(p); });
    connect(&labelScale_, &AnimatedValue::changed, this, [this] { pickerView_->update(); });
    // Builds the rows of the default range. A virtual call in a constructor stays in this class,
    // so an override in a subclass is not reached here. The delegate is still null.
    reloadValues();
}

PageViewPicker::~PageViewPicker() = default;

void PageViewPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pickerView_->setGeometry(rect());
    // The strip is only part of the wheel widget, which covers the whole picker so that the label
    // can be painted on it too.
    pickerView_->setStripFrame(stripPickerFrame(width(), height()));
    placeBookmarks();
}

void PageViewPicker::paintUnder(QPainter& p) const
{
    QPainterPath strip;
    strip.addRoundedRect(stripPickerFrame(width(), height()), 4, 4);
    p.fillPath(strip, QColor(0, 0, 0, 128));
}

void PageViewPicker::paintOver(QPainter& p) const
{
    const QRectF label = stripValueLabel(width(), height());
    // Moves the origin to the label's centre, scales, and moves back, so the label grows in place:
    // at 1.2 an edge 10 points from the centre is drawn 12 points from it.
    p.translate(label.center());
    p.scale(labelScale_.value(), labelScale_.value());
    p.translate(-label.center());
    QPainterPath box;
    box.addRoundedRect(label, 4, 4);
    p.fillPath(box, Qt::black);
    p.setFont(stripFont());
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, label_);
}

void PageViewPicker::reloadValues()
{
    // An empty result is logged and still loaded, so the wheel does not keep rows of the former
    // range; rowChosen() and changeValue() then find no row and do nothing.
    exposureValues_ = stripValues(minValue, maxValue, stepInterval);
    if (exposureValues_.empty())
        log("⚠️ [PageViewPicker] No values from " + toText(minValue) + " to " + toText(maxValue) + " in steps of "
            + toText(stepInterval));
    pickerView_->reloadItems();
}

void PageViewPicker::rowChosen(int row)
{
    // Guards the lookup against a row number that does not fit the current values, for instance
    // when there are none.
    if (row < 0 || std::size_t(row) >= exposureValues_.size())
        return;
    const float value = exposureValues_[std::size_t(row)];
    label_ = QString::fromStdString(stripValueText(value));
    pickerView_->update();
    log("selectedValue : " + toText(value));
    if (delegate)
        delegate->valueSelected(value);
}

void PageViewPicker::changeValue(float value)
{
    log("changeValue value : " + toText(value));
    log(stripValuesText(exposureValues_));
    // Looked up by equality, not by nearness: with rows 0.2, 0.4 and so on, 0.3 gives a negative
    // row, and the wheel, the label and the delegate are left as they were.
    const int row = stripRowOf(exposureValues_, value);
    if (row < 0)
        return;
    // The wheel is animated to the row, but the label and the delegate get the value at once.
    pickerView_->selectRow(row, true);
    const std::string text = stripValueText(value);
    log("changeValue value string : " + text);
    label_ = QString::fromStdString(text);
    pickerView_->update();
    if (delegate)
        delegate->valueSelected(value);
}

QRectF PageViewPicker::bookmarkWrapperFrame() const
{
    return bookmarkWrapper(width(), wrapperCount_);
}

void PageViewPicker::placeBookmarks()
{
    const QRectF wrapper = bookmarkWrapperFrame();
    // Button i stands i pitches right of the wrapper's left edge; the sum is rounded to whole
    // points because widgets are placed on integers.
    for (std::size_t i = 0; i < bookmarkButtons_.size(); ++i)
        bookmarkButtons_[i]->move(QPointF(wrapper.x() + kBookmarkPitch * double(i), wrapper.y()).toPoint());
}

void PageViewPicker::updateViewForBookmarks()
{
    log("updateViewForBookmarks");
    for (BookmarkButton* button : bookmarkButtons_)
        delete button;
    bookmarkButtons_.clear();
    const auto sorted = bookmarksByValue(bookmarks);
    // Set before the early return, so that removing every bookmark also resets the count behind
    // bookmarkWrapperFrame().
    wrapperCount_ = int(sorted.size());
    if (sorted.empty())
        return;
    for (const auto& [text, value] : sorted) {
        auto* button = new BookmarkButton(QString::fromStdString(text), this);
        connect(button, &QAbstractButton::clicked, this, [this, button] { bookmarkButtonTapped(button); });
        // A child made after its parent is on screen stays hidden until shown, and it must lie
        // above the wheel, which covers the whole widget.
        button->show();
        button->raise();
        bookmarkButtons_.push_back(button);
    }
    placeBookmarks();
    log("buttonWrapper frame : " + frameText(bookmarkWrapperFrame()));
}

void PageViewPicker::bookmarkButtonTapped(QAbstractButton* sender)
{
    // The button's position is used as the index into the freshly sorted bookmarks. These can be
    // changed from outside after the buttons were built, hence the bounds check below.
    const auto sorted = bookmarksByValue(bookmarks);
    const auto it = std::find(bookmarkButtons_.begin(), bookmarkButtons_.end(), sender);
    if (it == bookmarkButtons_.end())
        return;
    const std::size_t index = std::size_t(it - bookmarkButtons_.begin());
    if (index >= sorted.size())
        return;
    (*it)->setFillAlpha(1);
    const float value = sorted[index].second;
    log("bookmarkButtonTapped selectedValue : " + toText(value));
    // The value changes when the label has finished growing, not on the tap itself. The completion
    // captures the value and walks the current buttons instead of keeping the tapped one, so a
    // rebuild of the bookmarks in between leaves it no dangling pointer.
    labelScale_.animateTo(1.2, AnimationCurve::easeInOut(0.3), OwnerGuard(this).guard([this, value](bool) {
        labelScale_.animateTo(1.0, AnimationCurve::easeInOut(0.3));
        // Fades every button, which also covers others tapped while the label was growing.
        for (BookmarkButton* button : bookmarkButtons_)
            button->animateFillAlpha(0.5);
        changeValue(value);
    }));
}

void PageViewPicker::finishAnimations()
{
    labelScale_.finish();
    labelScale_.finish(); // the second half starts when the first ends
    pickerView_->finishAnimations();
    for (BookmarkButton* button : bookmarkButtons_)
        button->finishAnimations();
}

} // namespace kiplo
