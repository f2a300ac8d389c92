#include "gallery/exif/ExifDataView.h"

#include "gallery/GalleryControls.h"
#include "gallery/store/Photo.h"
#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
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

// The two columns of sections: each 0.4 × the sheet's width, 80 points apart, centred. A sheet
// too narrow for two readable columns (a phone-width window) stacks them at the page's width.
class TwoColumns : public QWidget {
public:
    static constexpr int kSpacing = 80;
    static constexpr int kStackedSpacing = 36; // as between the sections of one column

    TwoColumns(QWidget* left, QWidget* right) : left_(left), right_(right)
    {
        left_->setParent(this);
        right_->setParent(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setColumnWidth(int width, bool stacked)
    {
        columnWidth_ = width;
        stacked_ = stacked;
        setFixedHeight(columnsHeight());
        place();
    }
    bool stacked() const { return stacked_; }

    QSize sizeHint() const override
    {
        return {stacked_ ? columnWidth_ : 2 * columnWidth_ + kSpacing, columnsHeight()};
    }
    QSize minimumSizeHint() const override { return {0, columnsHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int heightOf(QWidget* c) const
    {
        return c->hasHeightForWidth() ? c->heightForWidth(columnWidth_) : c->sizeHint().height();
    }
    int columnsHeight() const
    {
        return stacked_ ? heightOf(left_) + kStackedSpacing + heightOf(right_)
                        : std::max(heightOf(left_), heightOf(right_));
    }
    void place()
    {
        if (stacked_) {
            const int x = (width() - columnWidth_) / 2;
            left_->setGeometry(x, 0, columnWidth_, heightOf(left_));
            right_->setGeometry(x, heightOf(left_) + kStackedSpacing, columnWidth_, heightOf(right_));
            return;
        }
        const int x = (width() - (2 * columnWidth_ + kSpacing)) / 2;
        left_->setGeometry(x, 0, columnWidth_, heightOf(left_));
        right_->setGeometry(x + columnWidth_ + kSpacing, 0, columnWidth_, heightOf(right_));
    }

    QWidget* left_;
    QWidget* right_;
    int columnWidth_ = 0;
    bool stacked_ = false;
};

// A row that may be wider than its place: it keeps its items' sizes and runs over the edge
// instead of widening the page.
class OverflowingRow : public QWidget {
public:
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }
};

QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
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
    auto* row = new OverflowingRow;
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* figures = new QHBoxLayout(row);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSizeConstraint(QLayout::SetNoConstraint);
    figures->setSpacing(80);
    figures->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    figures->addWidget(figure("LATITUDE", location.latitudeText, false));
    figures->addWidget(figure("LONGITUDE", location.longitudeText, false));
    auto* extras = new QHBoxLayout;
    extras->setSpacing(60);
    if (location.altitude)
        extras->addWidget(figure("ALTITUDE", *location.altitude, true));
    if (location.speed)
        extras->addWidget(figure("SPEED", *location.speed, true));
    if (location.direction)
        extras->addWidget(figure("DIRECTION", *location.direction, true));
    figures->addLayout(extras);
    figures->addStretch(1);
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
    layout->setAlignment(Qt::AlignTop);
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
    pageLayout_ = nullptr;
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
    pageLayout_ = layout;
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
    columns_ = new TwoColumns(holders[0], holders[1]);
    layout->addWidget(columns_);
    if (content_.location)
        layout->addWidget(new WideExifSection(QStringLiteral("LOCATION"), locationWidget(*content_.location)));
    layout->addStretch(1);
    scroll->setWidget(body);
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
    return width() < kStackedBelowWidth;
}

void ExifDataView::layoutColumns()
{
    if (pageLayout_) {
        const int side = stacksColumns() ? kNarrowPagePadding : 50;
        pageLayout_->setContentsMargins(side, 40, side, 40);
    }
    if (!columns_)
        return;
    if (stacksColumns())
        static_cast<TwoColumns*>(columns_)->setColumnWidth(std::max(0, width() - 2 * kNarrowPagePadding), true);
    else
        static_cast<TwoColumns*>(columns_)->setColumnWidth(int(std::lround(0.4 * width())), false);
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
    // The sheet's own background: a dark, thin, translucent material.
    QPainter p(this);
    p.fillRect(rect(), QColor(28, 28, 30, 232));
}

} // namespace kiplo
