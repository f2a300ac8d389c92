#include "gallery/exif/ExifDataView.h"

#include "gallery/GalleryControls.h"
#include "gallery/store/Photo.h"
#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString localized(const char* key) { return Bundle::localizedString(QString::fromUtf8(key)); }
QString localized(const std::string& key) { return Bundle::localizedString(qs(key)); }

// A 0.5-point line fading from white at 0.08 to nothing.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, style::white(0.08));
        g.setColorAt(1, style::white(0));
        p.fillRect(QRectF(0, 0, width(), 0.5), g);
    }
};

// Items side by side, each its gap after the one before; in a narrow row the gaps shrink to
// kMinimumGap, then the items wrap onto further lines `lineGap` apart. An item is as wide as
// `itemWidth` asks (its own preferred width when none is set), never below its minimum; with
// `fillWhenWrapped`, an item alone on a line takes the row's width.
class WrappingRow : public QWidget {
public:
    static constexpr int kMinimumGap = 24;

    struct Item {
        QWidget* widget;
        int gap; // before the item; the first item's is not used
    };

    WrappingRow(std::vector<Item> items, int lineGap, bool centred, bool fillWhenWrapped)
        : items_(std::move(items)), lineGap_(lineGap), centred_(centred), fillWhenWrapped_(fillWhenWrapped)
    {
        for (const auto& item : items_)
            item.widget->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The width every item takes (0: each its preferred width).
    void setItemWidth(int width)
    {
        itemWidth_ = width;
        updateGeometry();
        place();
    }
    // How many items share the first line at the row's width now.
    int firstLineCount() const { return arrange(width()).firstLine; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width).height; }
    QSize sizeHint() const override
    {
        int width = 0;
        for (std::size_t i = 0; i < items_.size(); ++i)
            width += widthOf(i) + (i ? items_[i].gap : 0);
        return {width, heightForWidth(width)};
    }
    // As narrow as its widest item; its height always comes from its width.
    QSize minimumSizeHint() const override
    {
        int width = 0;
        for (const auto& item : items_)
            width = std::max(width, item.widget->minimumSizeHint().width());
        return {width, 0};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    struct Arrangement {
        std::vector<QRect> frames; // one per item
        int height = 0;
        int firstLine = 0; // items on the first line
    };

    int widthOf(std::size_t i) const
    {
        QWidget* w = items_[i].widget;
        const int wanted = itemWidth_ > 0 ? itemWidth_ : w->sizeHint().width();
        return std::max(wanted, w->minimumSizeHint().width());
    }
    static int heightOf(QWidget* w, int width)
    {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    void place()
    {
        const Arrangement arrangement = arrange(width());
        for (std::size_t i = 0; i < items_.size(); ++i)
            items_[i].widget->setGeometry(arrangement.frames[i]);
    }
    // Where the items go in a row `width` wide.
    Arrangement arrange(int width) const
    {
        Arrangement out;
        int y = 0;
        for (std::size_t first = 0; first < items_.size();) {
            // As many items as fit with the smallest gaps, at least one.
            std::size_t end = first + 1;
            int widths = widthOf(first);
            int smallest = 0, preferred = 0;
            for (; end < items_.size() && widths + smallest + kMinimumGap + widthOf(end) <= width; ++end) {
                widths += widthOf(end);
                smallest += kMinimumGap;
                preferred += items_[end].gap;
            }
            // The preferred gaps where they fit; else each shrunk alike towards the smallest.
            const double share = widths + preferred <= width || preferred <= smallest
                                     ? 1.0
                                     : double(width - widths - smallest) / double(preferred - smallest);
            const bool filling = fillWhenWrapped_ && end - first == 1 && items_.size() > 1;
            std::vector<int> gaps;
            int lineWidth = filling ? std::max(widths, width) : widths;
            for (std::size_t k = first + 1; k < end; ++k) {
                gaps.push_back(int(std::lround(kMinimumGap + (items_[k].gap - kMinimumGap) * share)));
                lineWidth += gaps.back();
            }
            int x = centred_ ? std::max(0, (width - lineWidth) / 2) : 0;
            int lineHeight = 0;
            for (std::size_t k = first; k < end; ++k) {
                const int w = filling ? lineWidth : widthOf(k);
                const int h = heightOf(items_[k].widget, w);
                out.frames.emplace_back(x, y, w, h);
                lineHeight = std::max(lineHeight, h);
                if (k + 1 < end)
                    x += w + gaps[k - first];
            }
            if (first == 0)
                out.firstLine = int(end);
            y += lineHeight;
            first = end;
            if (first < items_.size())
                y += lineGap_;
        }
        out.height = y;
        return out;
    }

    std::vector<Item> items_;
    int lineGap_;
    bool centred_;
    bool fillWhenWrapped_;
    int itemWidth_ = 0;
};

// A column whose items take its width. It has no alignment of its own: an aligned layout takes
// the height of its preferred width, which loses the last line of a value wrapped narrower.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* rowsWidget(const std::vector<WideExifRowContent>& rows)
{
    auto* content = new QWidget;
    auto* layout = column(content, 14);
    for (const auto& row : rows)
        layout->addWidget(new WideExifRow(qs(row.label), qs(row.value)));
    return content;
}

// A label over a value, as the location's figures are shown.
QWidget* figure(const char* label, const std::string& value, bool localisedValue)
{
    auto* w = new QWidget;
    auto* layout = column(w, 8);
    layout->addWidget(makeThemeLabel(localized(label), 10, 0.4, 1.5));
    layout->addWidget(makeThemeLabel(localisedValue ? localized(value) : qs(value), 14, 0.9));
    return w;
}

QWidget* locationWidget(const ExifLocationContent& location)
{
    auto* content = new QWidget;
    auto* layout = column(content, 0);
    auto* map = new MapView(location.latitude, location.longitude);
    map->setFixedHeight(300);
    layout->addWidget(map);
    layout->addSpacing(20);
    // Latitude and longitude 80 apart, then the extras 60 apart.
    std::vector<WrappingRow::Item> figures{{figure("LATITUDE", location.latitudeText, false), 0},
                                           {figure("LONGITUDE", location.longitudeText, false), 80}};
    int gap = 80;
    for (const auto& [label, value] : {std::pair{"ALTITUDE", &location.altitude}, std::pair{"SPEED", &location.speed},
                                       std::pair{"DIRECTION", &location.direction}})
        if (*value) {
            figures.push_back({figure(label, **value, true), gap});
            gap = 60;
        }
    auto* row = new WrappingRow(std::move(figures), 20, false, false);
    row->setObjectName(QStringLiteral("locationFigures"));
    layout->addWidget(row);
    return content;
}

} // namespace

// ---------------------------------------------------------------------------------------------

WideExifRow::WideExifRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    label_ = makeThemeLabel(label, 13, 0.35);
    label_->setFixedWidth(130);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_ = makeThemeLabel(value, 13, 0.85);
    value_->setWordWrap(true);
    value_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addWidget(value_, 1, Qt::AlignTop);
}

WideExifSection::WideExifSection(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(title), content_(content)
{
    auto* layout = column(this, 20);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(makeThemeLabel(title, 11, 0.4, 2), 0, Qt::AlignVCenter);
    header->addWidget(new Hairline(this), 1, Qt::AlignVCenter);
    layout->addLayout(header);
    content->setParent(this);
    layout->addWidget(content);
}

// ---------------------------------------------------------------------------------------------

MapView::MapView(double latitude, double longitude, QWidget* parent)
    : QWidget(parent), latitude_(latitude), longitude_(longitude), region_{{latitude, longitude}, kSpan, kSpan}
{
    setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::vector<PhotoLocation> MapView::annotations() const
{
    return {PhotoLocation{QUuid::createUuid(), Coordinate{latitude_, longitude_}}};
}

QPointF MapView::pointFor(const Coordinate& c) const
{
    // The region's latitude span fills the height; longitude keeps the same ground scale.
    const double pxPerDegree = height() / region_.latitudeDelta;
    const double lonScale = std::cos(region_.center.latitude * M_PI / 180.0);
    const double x = width() / 2.0 + (c.longitude - region_.center.longitude) * pxPerDegree * lonScale;
    const double y = height() / 2.0 - (c.latitude - region_.center.latitude) * pxPerDegree;
    return {x, y};
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 16, 16);
    p.save();
    p.setClipPath(shape);
    p.fillRect(rect(), QColor(0xE9, 0xE7, 0xE2));

    // The graticule: lines every 0.001°, every fifth one stronger, fixed to the globe.
    const double step = 0.001;
    const double pxPerDegree = height() / region_.latitudeDelta;
    const double lonScale = std::max(0.01, std::cos(region_.center.latitude * M_PI / 180.0));
    const double halfLat = height() / 2.0 / pxPerDegree;
    const double halfLon = width() / 2.0 / (pxPerDegree * lonScale);
    auto pen = [](int index) { return QPen(QColor(0, 0, 0, index % 5 == 0 ? 46 : 20), index % 5 == 0 ? 1.2 : 0.8); };
    for (auto i = std::int64_t(std::floor((region_.center.latitude - halfLat) / step));
         i * step <= region_.center.latitude + halfLat; ++i) {
        p.setPen(pen(int(i % 5 + 5)));
        const double y = pointFor({i * step, region_.center.longitude}).y();
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    for (auto i = std::int64_t(std::floor((region_.center.longitude - halfLon) / step));
         i * step <= region_.center.longitude + halfLon; ++i) {
        p.setPen(pen(int(i % 5 + 5)));
        const double x = pointFor({region_.center.latitude, i * step}).x();
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }

    // The pin: a red head on a short needle whose point is the position.
    const QPointF tip = pointFor({latitude_, longitude_});
    const QColor red(0xE5, 0x39, 0x35);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(tip, 5, 2);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(tip, tip - QPointF(0, 16));
    p.setPen(QPen(red.darker(130), 1));
    p.setBrush(red);
    p.drawEllipse(tip - QPointF(0, 24), 9, 9);
    p.setBrush(QColor(255, 255, 255, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(tip - QPointF(3, 27), 2.5, 2.5);
    p.restore();

    p.setPen(QPen(style::white(0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---------------------------------------------------------------------------------------------

ExifDataView::ExifDataView(std::shared_ptr<Photo> photo, QWidget* parent) : QWidget(parent), photo_(std::move(photo))
{
    dismiss = [this] { close(); };
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    close->setIcon(QIcon(QPixmap::fromImage(
        Bundle::symbol(QStringLiteral("xmark.circle.fill"), 26, style::white(0.7), devicePixelRatioF()))));
    close->setIconSize(QSize(26, 26));
    close->setFixedSize(32, 32);
    connect(close, &QToolButton::clicked, this, [this] {
        if (dismiss)
            dismiss();
    });
    closeButton_ = close;
    if (photo_)
        photoObserver_ = photo_->observe([this](Photo::Property p) {
            if (p == Photo::Property::exifData || p == Photo::Property::createdDate)
                rebuild();
        });
    rebuild();
}

ExifDataView::~ExifDataView() = default;

void ExifDataView::setTimeZone(const QTimeZone& zone)
{
    zone_ = zone;
    rebuild();
}

void ExifDataView::rebuild()
{
    content_ = photo_ ? makeExifSheetContent(*photo_, zone_) : ExifSheetContent{};
    delete page_;
    columns_ = nullptr;
    page_ = content_.hasMetadata ? makePage() : makeEmptyState();
    page_->setParent(this);
    page_->setGeometry(rect());
    page_->show();
    closeButton_->raise();
    layoutColumns();
}

QWidget* ExifDataView::makePage()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("exifPage"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(50, 40, 50, 40);
    layout->setSpacing(50);

    auto* title = makeThemeLabel(localized("PHOTO EXIF"), 20, 1.0, 2);
    title->setContentsMargins(0, 30, 0, 0);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    QWidget* holders[2];
    int i = 0;
    for (const auto* sections : {&content_.leftColumn, &content_.rightColumn}) {
        auto* holder = new QWidget;
        auto* stack = column(holder, 36);
        for (const auto& section : *sections)
            stack->addWidget(new WideExifSection(qs(section.title), rowsWidget(section.rows)));
        holders[i++] = holder;
    }
    // The two columns of sections, 0.4 × the sheet's width each and 80 apart, centred; in a
    // narrower sheet the gap shrinks, then the right column goes under the left one.
    columns_ = new WrappingRow({{holders[0], 0}, {holders[1], 80}}, 36, true, true);
    columns_->setObjectName(QStringLiteral("exifColumns"));
    layout->addWidget(columns_);
    if (content_.location)
        layout->addWidget(new WideExifSection(QStringLiteral("LOCATION"), locationWidget(*content_.location)));
    layout->addStretch(1);
    scroll->setWidget(body);
    // The page scrolls with the wheel and, as on a phone, with a drag.
    DragTrackerOptions drag;
    drag.axis = DragAxis::vertical;
    drag.threshold = 4;
    DragHandlers dragged;
    dragged.pressed = [this, scroll](QPointF) { dragStart_ = scroll->verticalScrollBar()->value(); };
    dragged.changed = [this, scroll](double dy) { scroll->verticalScrollBar()->setValue(dragStart_ - int(std::lround(dy))); };
    GestureWatcher::of(scroll->viewport()).trackDrags(drag, std::move(dragged));
    return scroll;
}

QWidget* ExifDataView::makeEmptyState()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("exifEmptyState"));
    auto* layout = new QVBoxLayout(w);
    layout->setSpacing(24);
    layout->setAlignment(Qt::AlignCenter);
    auto* symbol = new QLabel;
    const QImage info = Bundle::symbol(QStringLiteral("info.circle"), 72, style::white(0.3), devicePixelRatioF());
    symbol->setPixmap(QPixmap::fromImage(info));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(makeThemeLabel(localized("No EXIF Data Available"), 20, 0.5), 0, Qt::AlignHCenter);
    auto* note = makeThemeLabel(localized("EXIF data is captured when photos\nare taken with the camera"), 14, 0.3);
    note->setAlignment(Qt::AlignHCenter);
    // Line spacing 4 points beyond the font's own.
    note->setTextFormat(Qt::RichText);
    note->setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
                      .arg(QFontMetrics(note->font()).lineSpacing() + 4)
                      .arg(note->text().toHtmlEscaped().replace('\n', QStringLiteral("<br>"))));
    layout->addWidget(note, 0, Qt::AlignHCenter);
    return w;
}

bool ExifDataView::stacksColumns() const
{
    return columns_ && static_cast<const WrappingRow*>(columns_)->firstLineCount() < 2;
}

void ExifDataView::layoutColumns()
{
    if (columns_)
        static_cast<WrappingRow*>(columns_)->setItemWidth(int(std::lround(0.4 * width())));
}

void ExifDataView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (page_)
        page_->setGeometry(rect());
    closeButton_->move(width() - 30 - closeButton_->width() + 3, 30 - 3);
    layoutColumns();
}

void ExifDataView::paintEvent(QPaintEvent*)
{
    // The sheet's own background: a dark, thin material. Widgets cannot sample and blur the live
    // screen behind them (a snapshot goes stale while the photo loads and fades in), so the tint
    // is dense enough that nothing behind (the detail screen's date and position row, a bright
    // photo) can be read through it: a white text behind shows by 2 % of its contrast.
    QPainter p(this);
    p.fillRect(rect(), QColor(28, 28, 30, kMaterialAlpha));
}

} // namespace kiplo
