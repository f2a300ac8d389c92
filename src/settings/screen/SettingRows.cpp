/*
 * Provides the two kinds of settings row: a choice among several options, and an On/Off switch.
 * Neither row keeps the chosen value: a tap stores it under the row's key, the key's observer
 * reads it back and marks the buttons, and the row's callback is told. A change made elsewhere
 * therefore shows too, but does not reach the callback. Size hints, layout and painting share the
 * same title measurements, so fonts and widths must stay the same in all three.
 */
#include "settings/screen/SettingRows.h"

#include "core/settings/CameraSettings.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/KeyObserver.h"
#include "platform/UserDefaults.h"
#include "settings/screen/SettingsStyle.h"
#include "ui/controls/PaintedButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace st = settings_style;

namespace {

// Only the list row's title is spaced out this way; the switch row measures and paints its title
// without tracking.
constexpr double kTitleTracking = 0.5;

// A Bool key as its reader in the settings list reads it; a key without one reads a stored
// Bool, otherwise off.
bool readSwitch(const std::string& key)
{
    // The list's own reader is used only for an exact Bool entry that has one. If it yields
    // something other than a Bool, the stored value decides after all, and off is the last resort.
    const settings_keys::Entry* entry = settings_keys::find(key);
    if (entry && entry->match == settings_keys::Match::exact && entry->read && entry->kind == settings_keys::Kind::Bool)
        if (const Value v = entry->read(); const bool* on = v.asBool())
            return *on;
    return UserDefaults::standard().optionalBool(key).value_or(false);
}

QFont titleFont(double size, double tracking = 0)
{
    QFont f = st::font(size);
    // Tracking changes where a text wraps, so measuring and painting must ask for the same amount.
    if (tracking > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

// The size of `text` wrapped into `width`, at most `lines` lines high.
QSizeF wrappedSize(const QFont& font, const QString& text, double width, int lines)
{
    const QFontMetricsF m(font);
    // The height of 1e6 stands for no limit, so only the width makes the text wrap. A single word
    // wider than that sticks out of the measured rect, which is why the width is capped below as
    // well as the height.
    const QRectF r = m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
    return {std::min(r.width(), width), std::min(r.height(), m.lineSpacing() * lines)};
}

int lineCount(const QFont& font, const QString& text, double width)
{
    const QFontMetricsF m(font);
    const QRectF r = m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
    // Rounding absorbs small differences between the measured height and whole lines: a height of
    // 59.6 at a line spacing of 20 gives 3.
    return int(std::lround(r.height() / m.lineSpacing()));
}

} // namespace

// ---- OptionCell

OptionCell::OptionCell(const QString& text, int width, QWidget* parent)
    : PaintedButton(QSize(width, kHeight), [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
      amount_(0, [this] { update(); })
{
    setText(text);
}

OptionCell::~OptionCell() = default;

void OptionCell::setSelected(bool selected, bool animated)
{
    // A repeated call for the state already aimed at returns here, so an unanimated refresh does
    // not cut a running glide short.
    if (selected == selected_ && amount_.target() == (selected ? 1.0 : 0.0))
        return;
    selected_ = selected;
    if (animated)
        amount_.animateTo(selected ? 1.0 : 0.0, AnimationCurve::easeInOut(kAnimationSeconds));
    else
        amount_.set(selected ? 1.0 : 0.0);
    update();
}

void OptionCell::paintFace(QPainter& p, const QRectF& frame) const
{
    const double amount = amount_.value();
    st::optionBox(p, frame, amount);
    p.setFont(st::font(kFontSize));
    // The text brightens along with the box, from 0.6 unselected through 0.8 halfway to 1.0
    // selected.
    p.setPen(st::white(0.6 + 0.4 * amount));
    p.drawText(frame, Qt::AlignCenter, text());
}

// ---- ListSettingRow

ListSettingRow::ListSettingRow(const QString& icon, const QString& title, std::vector<QString> options,
                               std::string settingKey, int cellWidth, OnChange onChange, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      title_(title),
      options_(std::move(options)),
      settingKey_(std::move(settingKey)),
      cellWidth_(cellWidth),
      onChange_(std::move(onChange))
{
    // An option's position is the number stored for it, so reordering the options changes what an
    // already stored number selects.
    for (std::size_t i = 0; i < options_.size(); ++i) {
        auto* cell = new OptionCell(options_[i], cellWidth_, this);
        connect(cell, &QAbstractButton::clicked, this, [this, i] { select(int(i)); });
        cells_.push_back(cell);
    }
    // tapping_ is looked up when the key changes, so only a change made through select glides; the
    // first refresh sets the cells without animation.
    watch_ = observeKey(this, settingKey_, [this] { refresh(tapping_); });
    refresh(false);
}

ListSettingRow::~ListSettingRow() = default;

QString ListSettingRow::shownTitle() const { return Bundle::localizedString(title_); }

std::int64_t ListSettingRow::selectedIndex() const { return camera_settings::listPosition(settingKey_); }

void ListSettingRow::select(int index)
{
    tapping_ = true;
    UserDefaults::standard().set(settingKey_, Value(std::int64_t(index)));
    tapping_ = false;
    // Runs after the value is stored, so a callback that reads the key finds the new index.
    // Tapping the option already chosen calls it as well.
    if (onChange_)
        onChange_(index);
}

void ListSettingRow::refresh(bool animated)
{
    // A position that no option has leaves every cell unselected.
    const std::int64_t selected = selectedIndex();
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setSelected(std::int64_t(i) == selected, animated);
}

int ListSettingRow::optionsWidth() const
{
    const int n = int(options_.size());
    // Gaps lie only between cells: three options take three widths and two gaps. Without options
    // the answer is 0, where the formula would give a negative gap.
    return n > 0 ? n * cellWidth_ + (n - 1) * kCellSpacing : 0;
}

// The title wraps (two lines at most) to the options' width.
int ListSettingRow::requiredWidth() const { return 2 * kPadding + optionsWidth(); }

QRectF ListSettingRow::titleRect(int width) const
{
    // What remains for the title once padding, symbol and gap are taken off, at least 1 so that
    // the wrapping has a positive width. Only the size of the returned rect matters; paintEvent
    // moves it into place.
    const double available = std::max(1.0, width - 2.0 * kPadding - kSymbolSize - kHeaderSpacing);
    const QSizeF size = wrappedSize(titleFont(kTitleSize, kTitleTracking), shownTitle(), available, 2);
    return {0, 0, std::ceil(size.width()), std::ceil(size.height())};
}

int ListSettingRow::heightAt(int width) const
{
    // The header is as high as the taller of symbol and title. resizeEvent and paintEvent repeat
    // this sum, and the three must agree or title and cells would overlap.
    const double header = std::max(kSymbolSize, titleRect(width).height());
    return int(std::ceil(2 * kPadding + header + kSpacing + OptionCell::kHeight));
}

QSize ListSettingRow::sizeHint() const { return {requiredWidth(), heightAt(requiredWidth())}; }

void ListSettingRow::resizeEvent(QResizeEvent*)
{
    const double header = std::max(kSymbolSize, titleRect(width()).height());
    const int y = int(std::round(kPadding + header + kSpacing));
    // A row narrower than its options need narrows its cells rather than cut the outer ones off.
    const int n = std::max<int>(1, int(cells_.size()));
    // The gaps come off first and the rest is shared out evenly: 310 inside the padding with three
    // cells and gaps of 5 leaves 300, so 100 each unless cellWidth_ is less. Counting at least one
    // cell avoids a division by zero in a row without options.
    const int cellWidth = std::max(1, std::min(cellWidth_, (width() - 2 * kPadding - (n - 1) * kCellSpacing) / n));
    // Centres the cells as a group, which also spreads the pixels lost in the whole-number
    // division to both sides.
    int x = (width() - (n * cellWidth + (n - 1) * kCellSpacing)) / 2;
    for (OptionCell* cell : cells_) {
        // Worked out from cellWidth_ at each resize, so cells that were narrowed grow back when
        // the row widens.
        cell->setFixedWidth(cellWidth);
        cell->move(x, y);
        x += cellWidth + kCellSpacing;
    }
}

void ListSettingRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    st::roundedBox(p, rect(), st::white(0.03));
    QRectF title = titleRect(width());
    const double header = std::max(kSymbolSize, title.height());
    const double headerWidth = kSymbolSize + kHeaderSpacing + title.width();
    // Symbol, gap and title are centred as one group, so a longer title pushes the symbol further
    // left.
    const double left = (width() - headerWidth) / 2;
    const double middle = kPadding + header / 2;
    drawSymbol(p, icon_, kSymbolSize, st::white(0.7), QPointF(left + kSymbolSize / 2, middle));
    // The title is centred on the same middle line as the symbol, whichever of them is the taller.
    title.moveTopLeft(QPointF(left + kSymbolSize + kHeaderSpacing, middle - title.height() / 2));
    p.setFont(titleFont(kTitleSize, kTitleTracking));
    p.setPen(st::white(0.8));
    p.drawText(title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

// ---- ToggleButton

ToggleButton::ToggleButton(const QString& title, QWidget* parent)
    : PaintedButton(QSize(kWidth, kHeight), [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent)
{
    setText(title);
}

void ToggleButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void ToggleButton::paintFace(QPainter& p, const QRectF& frame) const
{
    // The switch has no glide: the box is drawn at one end or the other of the look an OptionCell
    // moves through.
    st::optionBox(p, frame, selected_ ? 1.0 : 0.0);
    p.setFont(st::font(kFontSize));
    p.setPen(st::white(selected_ ? 1.0 : 0.6));
    p.drawText(frame, Qt::AlignCenter, text());
}

// ---- ToggleSettingRow

ToggleSettingRow::ToggleSettingRow(const QString& icon, const QString& title, std::string settingKey,
                                   OnChange onChange, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(title), settingKey_(std::move(settingKey)), onChange_(std::move(onChange))
{
    on_ = new ToggleButton(QStringLiteral("On"), this);
    off_ = new ToggleButton(QStringLiteral("Off"), this);
    connect(on_, &QAbstractButton::clicked, this, [this] { set(true); });
    connect(off_, &QAbstractButton::clicked, this, [this] { set(false); });
    // Marking the buttons is left to this observer; set only stores the value. The call after it
    // shows the state the key already has.
    watch_ = observeKey(this, settingKey_, [this] { refresh(); });
    refresh();
}

ToggleSettingRow::~ToggleSettingRow() = default;

QString ToggleSettingRow::shownTitle() const { return Bundle::localizedString(title_); }

bool ToggleSettingRow::isOn() const { return readSwitch(settingKey_); }

void ToggleSettingRow::set(bool on)
{
    // Stored before the callback, which can therefore read the new value back. Tapping the button
    // already lit stores and reports again.
    UserDefaults::standard().set(settingKey_, Value(on));
    if (onChange_)
        onChange_(on);
}

void ToggleSettingRow::refresh()
{
    const bool on = isOn();
    // Both buttons come from the one value, so exactly one of them is lit.
    on_->setSelected(on);
    off_->setSelected(!on);
}

namespace {
// The width of everything but the title: the symbol's frame, a gap on each side of the title, the
// two buttons and the gap between them.
constexpr int kFixedContent = ToggleSettingRow::kSymbolFrame + 2 * ToggleSettingRow::kSpacing
                              + 2 * ToggleButton::kWidth + ToggleSettingRow::kButtonSpacing;
}

ToggleSettingRow::Fit ToggleSettingRow::fitTitle(int width) const
{
    const QString text = shownTitle();
    const double available = std::max(1.0, double(width - 2 * kSidePadding - kFixedContent));
    // A title that fits on one line keeps the full size, and neither wrapping nor shrinking is
    // tried.
    const double oneLine = QFontMetricsF(titleFont(kTitleSize)).horizontalAdvance(text);
    if (oneLine <= available)
        return {kTitleSize, {std::ceil(oneLine), std::ceil(QFontMetricsF(titleFont(kTitleSize)).height())}};
    // Two lines first, then smaller type down to 0.8 of the size.
    double size = kTitleSize;
    const double smallest = kTitleSize * kMinimumTitleScale;
    // Shrinks by half a point at a time until two lines are enough. The lower bound makes the last
    // step land exactly on the smallest size, which ends the loop even if the text still needs
    // more lines.
    while (size > smallest && lineCount(titleFont(size), text, available) > 2)
        size = std::max(smallest, size - 0.5);
    // A text too long even at the smallest size still gets the height of two lines only.
    const QSizeF wrapped = wrappedSize(titleFont(size), text, available, 2);
    return {size, {std::ceil(wrapped.width()), std::ceil(wrapped.height())}};
}

int ToggleSettingRow::requiredWidth() const
{
    const double oneLine = QFontMetricsF(titleFont(kTitleSize)).horizontalAdvance(shownTitle());
    // Rounding up makes fitTitle find room for one line at exactly this width: a title of 90.3 is
    // given 91.
    return 2 * kSidePadding + kFixedContent + int(std::ceil(oneLine));
}

int ToggleSettingRow::heightAt(int width) const
{
    // Buttons and symbol set a least height, so only a title taller than both makes the row grow.
    const double content = std::max<double>({double(ToggleButton::kHeight), double(kSymbolFrame), fitTitle(width).title.height()});
    return int(std::ceil(2 * kVerticalPadding + content));
}

QSize ToggleSettingRow::sizeHint() const { return {requiredWidth(), heightAt(requiredWidth())}; }

void ToggleSettingRow::layoutContent()
{
    // Keeps the font size and the two rects for paintEvent, so the title is painted with the size
    // and wrapping it was measured with.
    const Fit fit = fitTitle(width());
    titleFontSize_ = fit.fontSize;
    const double content = kFixedContent + fit.title.width();
    // The spare width is split evenly to centre the content; when there is none, the content
    // starts at the side padding.
    const double left = kSidePadding + std::max(0.0, (width() - 2.0 * kSidePadding - content) / 2);
    const double middle = height() / 2.0;
    symbolRect_ = QRectF(left, middle - kSymbolFrame / 2.0, kSymbolFrame, kSymbolFrame);
    titleRect_ = QRectF(symbolRect_.right() + kSpacing, middle - fit.title.height() / 2, fit.title.width(), fit.title.height());
    // Child widgets sit on whole pixels, while the painted symbol and title may keep fractions.
    const int buttonsLeft = int(std::round(titleRect_.right() + kSpacing));
    const int buttonsTop = int(std::round(middle - ToggleButton::kHeight / 2.0));
    on_->move(buttonsLeft, buttonsTop);
    off_->move(buttonsLeft + ToggleButton::kWidth + kButtonSpacing, buttonsTop);
}

// Qt delivers a resize before a widget is first painted, so the rects paintEvent relies on are set
// by then.
void ToggleSettingRow::resizeEvent(QResizeEvent*) { layoutContent(); }

void ToggleSettingRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    st::roundedBox(p, rect(), st::white(0.03));
    drawSymbol(p, icon_, kSymbolSize, st::white(0.85), symbolRect_.center());
    p.setFont(titleFont(titleFontSize_));
    p.setPen(st::white(0.9));
    p.drawText(titleRect_, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

} // namespace kiplo
