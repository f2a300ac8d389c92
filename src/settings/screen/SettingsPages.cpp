/*
 * Builds the two settings pages and places their widgets by hand on every resize, with no Qt
 * layouts. The rows are bound to their settings keys as they are constructed, so the pages only
 * choose titles, keys and option order, and the change handlers do no more than log. Both pages
 * send their rows through layoutPairs: the camera page measures first and then centres the block,
 * while the general page stacks rows, divider and link buttons from the top and sizes its scrolled
 * content to the sum. Titles and button texts stay string-table keys and are translated for
 * measuring and drawing, so lookups do not depend on the language.
 */
#include "settings/screen/SettingsPages.h"

#include "core/settings/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "settings/links/OutsideLinks.h"
#include "settings/screen/SettingRows.h"
#include "settings/screen/SettingsStyle.h"
#include "ui/controls/PaintedButton.h"
#include "ui/util/ScrollIndicator.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace st = settings_style;

namespace {

const char* onOff(bool on) { return on ? "true" : "false"; }

// Compares the untranslated key, not the shown title. The first match wins, so two rows of a page
// sharing a title would leave the second unreachable here.
template <class Row>
Row* rowTitled(const std::vector<Row*>& rows, const QString& title)
{
    for (Row* r : rows)
        if (r->titleKey() == title)
            return r;
    return nullptr;
}

// Lays out rows two by two from `top` in `width` (the page's padding given), all pairs on one
// column split (the widest first and second rows' needs shared out), each pair as tall as its
// taller row, each row centred in it. Where a pair needs more than the width (a portrait
// window), every row has a line of its own, as wide as the width. Returns the height used (the
// spacing between pairs included).
template <class Row>
int layoutPairs(const std::vector<Row*>& rows, int left, int top, int width, int spacing, bool layOut = true)
{
    // Pairs are formed by position: even indexes go left, odd ones right. The side-by-side branch
    // expects an even number of rows, since its loops stop before an unpaired last one; both pages
    // pass four.
    int requiredA = 0, requiredB = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
        requiredA = std::max(requiredA, rows[i]->requiredWidth());
        requiredB = std::max(requiredB, rows[i + 1]->requiredWidth());
    }
    // With needs of 330 and 300 and a spacing of 12, a width of 642 still takes pairs; 641 falls
    // back to single lines.
    if (requiredA + spacing + requiredB > width) {
        int y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                y += spacing;
            // A row's height is asked for at the width it will really get, so this has to follow
            // the choice between pairs and single lines.
            const int h = rows[i]->heightAt(width);
            if (layOut)
                rows[i]->setGeometry(left, y, width, h);
            y += h;
        }
        return y - top;
    }
    const auto [wa, wb] = st::shareWidth(width, spacing, requiredA, requiredB);
    int y = top;
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
        if (i > 0)
            y += spacing;
        Row* a = rows[i];
        Row* b = rows[i + 1];
        const int ha = a->heightAt(wa);
        const int hb = b->heightAt(wb);
        const int h = std::max(ha, hb);
        if (layOut) {
            // The shorter row is moved down by half the difference: heights 60 and 100 give a pair
            // of 100, with the first row 20 below the pair's top and the second at it.
            a->setGeometry(left, y + (h - ha) / 2, wa, ha);
            b->setGeometry(left + wa + spacing, y + (h - hb) / 2, wb, hb);
        }
        y += h;
    }
    return y - top;
}

} // namespace

// ---- CameraSettingsView

CameraSettingsView::CameraSettingsView(QWidget* parent) : QWidget(parent)
{
    namespace k = settings_keys;
    // The order here is the layout: Photo Format beside Video Record, then Aspect ratio beside
    // Selfie Flip. Option order matters too, because a row stores the option's position;
    // reordering or inserting labels would change what already stored values mean. Passing `this`
    // as parent gives the page ownership of the rows.
    rows_ = {
        new ListSettingRow(QStringLiteral("rectangle"), QStringLiteral("Photo Format"),
                           {QStringLiteral("RAW"), QStringLiteral("Photo"), QStringLiteral("Midsize")}, k::kOutputMode, 94,
                           &CameraSettingsView::photoFormatChanged, this),
        new ListSettingRow(QStringLiteral("video.fill"), QStringLiteral("Video Record (Long Press)"),
                           {QStringLiteral("Off"), QStringLiteral("On")}, k::kLongPressVideo, 94, {}, this),
        new ListSettingRow(QStringLiteral("aspectratio.fill"), QStringLiteral("Aspect ratio"),
                           {QStringLiteral("3:4"), QStringLiteral("16:9"), QStringLiteral("1:1"), QStringLiteral("3:2")},
                           k::kScreenSize, 70, {}, this),
        new ListSettingRow(QStringLiteral("person.crop.circle"), QStringLiteral("Selfie Flip"),
                           {QStringLiteral("Off"), QStringLiteral("On")}, k::kSelfieFlip, 94, {}, this),
    };
}

ListSettingRow* CameraSettingsView::row(const QString& title) const { return rowTitled(rows_, title); }

void CameraSettingsView::photoFormatChanged(std::int64_t index)
{
    log("Photo Format changed to: " + std::to_string(index));
}

void CameraSettingsView::resizeEvent(QResizeEvent*)
{
    // The first pass only measures (layOut is false), as the starting height depends on the total.
    // In a page 400 high with rows using 200, the room is 352, so the block starts at 24 + 76 =
    // 100. Rows taller than the room start at the top padding instead of above it.
    const int width = std::max(0, this->width() - 2 * kMetrics.sidePadding);
    const int used = layoutPairs(rows_, 0, 0, width, kMetrics.spacing, false);
    const int room = height() - 2 * kMetrics.topPadding;
    layoutPairs(rows_, kMetrics.sidePadding, kMetrics.topPadding + std::max(0, (room - used) / 2), width,
                kMetrics.spacing);
}

// ---- KiploMoreSettingButton

KiploMoreSettingButton::KiploMoreSettingButton(const QString& icon, const QString& text, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent), icon_(icon)
{
    // The key itself is kept as the button's text, which linkButton compares. It must be set
    // before the resize, because sizeHint measures it.
    setText(text);
    resize(sizeHint());
}

QSize KiploMoreSettingButton::sizeHint() const
{
    // Fixed parts take 48 (two paddings of 8, the symbol's 24 and the gap of 8), so a text 75.3
    // wide gives 124. Rounding up keeps the text from being elided at this width; the font must
    // match the one in paintFace.
    const QFontMetricsF m(st::font(kFontSize));
    const double textWidth = m.horizontalAdvance(Bundle::localizedString(text()));
    return {int(std::ceil(2 * kPadding + kSymbolFrame + kSpacing + textWidth)),
            std::max(kMinimumHeight, int(std::ceil(std::max<double>(kSymbolFrame, m.height()))))};
}

void KiploMoreSettingButton::paintFace(QPainter& p, const QRectF& frame) const
{
    st::roundedBox(p, frame, st::white(isDown() ? 0.08 : 0.03), st::white(0.05));
    const QString shown = Bundle::localizedString(text());
    const QFont font = st::font(kFontSize);
    const QFontMetricsF m(font);
    // Symbol and text are centred as one group. At a width of 200 the text has 152; a text 80 wide
    // makes a group of 112 starting at 44, with the symbol centred on 56 and the text starting at
    // 76.
    const double textRoom = std::max(0.0, width() - 2.0 * kPadding - kSymbolFrame - kSpacing);
    const QString fitted = m.elidedText(shown, Qt::ElideRight, textRoom);
    const double content = kSymbolFrame + kSpacing + std::min(textRoom, m.horizontalAdvance(fitted));
    const double left = (width() - content) / 2;
    drawSymbol(p, icon_, kSymbolSize, st::white(0.85), QPointF(left + kSymbolFrame / 2.0, height() / 2.0));
    p.setFont(font);
    p.setPen(st::white(0.9));
    p.drawText(QRectF(left + kSymbolFrame + kSpacing, 0, textRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, fitted);
}

// ---- GeneralSettingsView

GeneralSettingsView::GeneralSettingsView(QWidget* parent) : QWidget(parent)
{
    // Filled before the button loop below, which makes one button per entry in this order.
    moreOptions_ = {
        {QStringLiteral("star.circle.fill"), QStringLiteral("App Review"), &OutsideLinks::openStoreReview},
        {QStringLiteral("circle.circle.fill"), QStringLiteral("Instagram"), &OutsideLinks::openInstagram},
        {QStringLiteral("envelope.circle.fill"), QStringLiteral("Feedback Email"), &OutsideLinks::openFeedbackEmail},
        {QStringLiteral("shield.checkered"), QStringLiteral("Tracking Permission"), &OutsideLinks::requestTrackingPermission},
    };

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A page taller than its window shows the thin indicator, so that its last rows are found.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useThinScrollIndicator(scroll_);
    // The content keeps the size layoutContent gives it, which is what makes a tall page scroll.
    scroll_->setWidgetResizable(false);
    content_ = new QWidget;
    scroll_->setWidget(content_);
    // The screen's black shows through: neither the viewport nor the content fills (the scroll
    // area turns the content's fill on as it takes it).
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);

    namespace k = settings_keys;
    rows_ = {
        new ToggleSettingRow(QStringLiteral("square.and.arrow.down.fill"), QStringLiteral("Auto Save"), k::kAutoSave, {},
                             content_),
        new ToggleSettingRow(QStringLiteral("location.fill"), QStringLiteral("Location Save"), k::kLocation,
                             &GeneralSettingsView::locationChanged, content_),
        new ToggleSettingRow(QStringLiteral("viewfinder.circle.fill"), QStringLiteral("Auto Focus"), k::kAutoFocus,
                             &GeneralSettingsView::autoFocusChanged, content_),
        new ToggleSettingRow(QStringLiteral("grid"), QStringLiteral("Grid"), k::kGridLayout, {}, content_),
    };
    dividerLine_ = new st::Divider(0.1, content_);
    for (const MoreOption& option : moreOptions_) {
        auto* button = new KiploMoreSettingButton(option.icon, option.text, content_);
        // The action is captured by copy, so the click does not rely on the loop's reference.
        connect(button, &QAbstractButton::clicked, this, [action = option.action] { action(); });
        buttons_.push_back(button);
    }
}

ToggleSettingRow* GeneralSettingsView::row(const QString& title) const { return rowTitled(rows_, title); }

KiploMoreSettingButton* GeneralSettingsView::linkButton(const QString& text) const
{
    for (KiploMoreSettingButton* b : buttons_)
        if (b->text() == text)
            return b;
    return nullptr;
}

void GeneralSettingsView::locationChanged(bool on)
{
    log(std::string("Location changed to: ") + onOff(on));
}

void GeneralSettingsView::autoFocusChanged(bool on)
{
    log(std::string("Auto Focus changed to: ") + onOff(on));
}

void GeneralSettingsView::resizeEvent(QResizeEvent*)
{
    // Positions come only from here; the constructor places nothing.
    scroll_->setGeometry(rect());
    layoutContent();
}

void GeneralSettingsView::layoutContent()
{
    // The scroll area fills the page, without a frame; the thin indicator lies over its edge.
    const int width = this->width();
    const int inner = std::max(0, width - 2 * kMetrics.sidePadding);
    const int left = kMetrics.sidePadding;
    int y = kMetrics.topPadding;
    // With two pairs 100 high, the rows use 212 and end at 232; the divider then lies at 252 and
    // the buttons start at 273.
    y += layoutPairs(rows_, left, y, inner, kMetrics.spacing);
    y += kMetrics.spacing + kDividerPadding;
    divider_ = QRect(left, y, inner, 1);
    dividerLine_->setGeometry(divider_);
    y += 1 + kDividerPadding + kMetrics.spacing;
    // Three columns, fewer where a button's text would not fit in its column (a portrait window).
    int columns = kGridColumns;
    // On a page 390 wide, inner is 358, giving columns of 114, 175 or 358 for three, two or one. A
    // widest button of 150 therefore settles on two. The lower bound of 1 keeps the width positive
    // on a tiny page.
    const auto columnWidth = [&](int n) { return std::max(1, (inner - (n - 1) * kColumnSpacing) / n); };
    int widest = 0;
    for (const KiploMoreSettingButton* button : buttons_)
        widest = std::max(widest, button->sizeHint().width());
    while (columns > 1 && widest > columnWidth(columns))
        --columns;
    const int column = columnWidth(columns);
    for (std::size_t first = 0; first < buttons_.size(); first += std::size_t(columns)) {
        if (first > 0)
            y += kGridRowSpacing;
        const std::size_t end = std::min(buttons_.size(), first + std::size_t(columns));
        int rowHeight = 0;
        for (std::size_t i = first; i < end; ++i)
            rowHeight = std::max(rowHeight, buttons_[i]->sizeHint().height());
        for (std::size_t i = first; i < end; ++i) {
            const QSize hint = buttons_[i]->sizeHint();
            // A button keeps its natural width, centred in its column, and is narrowed only when
            // even a single column is too small; paintFace then elides the text. A last line with
            // fewer buttons fills from the left column.
            const int w = std::min(column, hint.width());
            const int x = left + int(i - first) * (column + kColumnSpacing) + (column - w) / 2;
            buttons_[i]->setGeometry(x, y + (rowHeight - hint.height()) / 2, w, hint.height());
        }
        y += rowHeight;
    }
    // Leaves 40 below the last buttons (12 + 8 + 20). The content's height has to be set last,
    // once every part has added to y.
    y += kMetrics.spacing + kBottomSpacer + kMetrics.topPadding;
    content_->resize(width, y);
}

} // namespace kiplo
