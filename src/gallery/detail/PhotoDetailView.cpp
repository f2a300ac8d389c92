/*
 * Runs the screen of one photo: a preview beside a panel of facts and buttons, with a sheet, an
 * alert and a print cover on top. Changes of the record arrive in photoChanged, which refreshes
 * the part concerned or, for a new id, starts the load again. Pictures are read on workers and
 * applied back on the main thread; each preview load draws a number from previewState_ that
 * returns with its image. Work that may finish after the screen is tied to lifetime_, which the
 * destructor ends first. In a narrow window the same widgets are stacked instead of set side by
 * side.
 */
#include "gallery/detail/PhotoDetailView.h"

#include "gallery/GalleryControls.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/PhotoDeletion.h"
#include "gallery/ShareFiles.h"
#include "gallery/detail/PhotoShareSheet.h"
#include "gallery/exif/ExifDataView.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Dispatch.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "simulation/studio/RandomPhotoDetailView.h" // completes the type RandomPhotoPrintView.h points to
#include "simulation/studio/RandomPhotoPrintView.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/UtilClass.h"

#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimeZone>
#include <QWheelEvent>

namespace kiplo {

namespace {

// The print studio on a picture: no GPU image, a new view model; closing it ends the cover.
QWidget* makePrintStudio(const gpu::PlatformImage& picture, std::function<void()> dismiss)
{
    auto* studio = new RandomPhotoPrintView(picture, std::nullopt);
    studio->onDismiss = std::move(dismiss);
    return studio;
}

struct PrintStudioSlot {
    PrintStudioFactory factory = makePrintStudio;
};

// One slot serves the whole program. The factory is read at each opening, so a replacement also
// reaches detail screens that already exist.
PrintStudioSlot& printStudioSlot()
{
    static SharedInstance<PrintStudioSlot> instance;
    return instance.get();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string sizeText(const gpu::PlatformImage& image)
{
    const QSizeF s = image.size();
    return "(" + toText(s.width()) + ", " + toText(s.height()) + ")";
}

// The platform's default text of a date: "2024-01-15 10:30:00 +0000".
std::string dateDescription(const QDateTime& date)
{
    // The date is moved to UTC first, which is what makes the fixed "+0000" true: 10:30 at nine
    // hours ahead of UTC prints as 01:30:00.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " +0000";
}

// A full-width line of `thickness` points.
class Rule : public QWidget {
public:
    Rule(double thickness, QColor colour, QWidget* parent) : QWidget(parent), thickness_(thickness), colour_(colour)
    {
        // A widget's height is a whole number, so the thickness is rounded up here while
        // paintEvent fills the exact amount: a line of 0.5 sits in a widget 1 point high and
        // covers its upper half.
        setFixedHeight(int(std::ceil(thickness)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, width(), thickness_), colour_);
    }

private:
    double thickness_;
    QColor colour_;
};

// The screen behind a sheet: dimmed, and deaf to touches while the sheet is up.
class SheetBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // An alpha of 102 out of 255 darkens the screen by 40 %.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102)); }
    // An accepted event is not passed on to the parent widget. Without this and the handlers
    // below, Qt would offer the press to the detail screen behind the sheet.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

// One line of text that shrinks to 80 % of its size before it is cut.
class FittedLabel : public QLabel {
public:
    FittedLabel(double size, double alpha, QWidget* parent) : QLabel(parent), size_(size)
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, style::white(alpha));
        setPalette(p);
        setAlignment(Qt::AlignCenter);
        // An ignored width keeps a long name from widening its column: the layout decides the
        // width and fit() adapts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFont(KiploViewTheme::font(size));
    }

    void setFullText(const QString& text)
    {
        // The whole text is kept apart because fit() may hand QLabel a cut one. Each new fit
        // starts from this copy, so a label that grows gets its lost letters back.
        full_ = text;
        fit();
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit()
    {
        // At least 1, so that a label without a width yet still gives a usable scale and cutting
        // width.
        const double available = std::max(1, width());
        QFont font = KiploViewTheme::font(size_);
        double scale = 1.0;
        const double natural = QFontMetricsF(font).horizontalAdvance(full_);
        // A text 125 points wide in 100 points gets scale 0.8 and just fits. One of 200 points
        // would need 0.5, is held at 0.8, still takes about 160 points and is therefore cut with
        // an ellipsis below.
        if (natural > available)
            scale = std::max(0.8, available / natural);
        if (scale < 1.0)
            font = KiploViewTheme::font(size_ * scale);
        setFont(font);
        setText(QFontMetrics(font).elidedText(full_, Qt::ElideRight, int(available)));
    }

    double size_;
    QString full_;
};

QWidget* factColumn(const QString& label, QLabel* value, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setFixedHeight(36);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* title = makeThemeLabel(label, 8, 0.35, 0.3, column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The column becomes the parent of the value label and so its owner; factValues_ only points
    // to it.
    value->setParent(column);
    layout->addWidget(value);
    layout->addStretch(1);
    return column;
}

// The panel's buttons lighten a little while held.
RoundSymbolButtonStyle panelStyle(const char* symbol, double size, QColor colour, double cornerRadius)
{
    RoundSymbolButtonStyle s;
    s.symbol = QString::fromLatin1(symbol);
    s.symbolSize = size;
    s.symbolColor = colour;
    s.fill = style::white(0.06);
    s.pressedFill = style::white(0.06);
    s.cornerRadius = cornerRadius;
    return s;
}

// 44 high, sharing the row's width; the symbol's size sets the width the row starts from.
RoundSymbolButtonStyle barStyle(const char* symbol, double size, double alpha)
{
    RoundSymbolButtonStyle s = panelStyle(symbol, size, style::white(alpha), 4);
    // A 16-point symbol starts from a width of 44, a 15-point one from 41 (41.25 cut to a whole
    // number). barButton then opens the width limits, so only the height stays binding.
    s.size = QSize(int(size * 2.75), 44);
    return s;
}

RoundSymbolButtonStyle chevronStyle(const char* symbol, bool bright)
{
    // `bright` goes with a step that is possible; refreshPositionRow passes the same flag here and
    // to setEnabled.
    RoundSymbolButtonStyle s = panelStyle(symbol, 16, style::white(bright ? 0.8 : 0.3), 6);
    s.outline = style::white(bright ? 0.15 : 0.05);
    s.outlineWidth = 0.5;
    s.size = QSize(40, 40);
    return s;
}

RoundSymbolButton* barButton(const RoundSymbolButtonStyle& style, QWidget* parent)
{
    auto* b = new RoundSymbolButton(style, parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A minimum of 1 instead of 0 matters: a layout treats 0 as unset and falls back to the
    // widget's minimum size hint, which could keep the buttons from sharing a narrow row evenly.
    b->setMinimumWidth(1);
    b->setMaximumWidth(QWIDGETSIZE_MAX);
    return b;
}


// The original or the processed image of a record, read from its file (worker threads).
gpu::PlatformImage loadPicture(bool original, const std::optional<std::string>& name)
{
    // The flag and the name must belong together, since the flag alone picks the loader and the
    // name is passed on unchecked.
    auto& files = ImageFileManager::shared();
    return original ? files.loadOriginal(name) : files.loadImage(name);
}

} // namespace

void setPrintStudioFactory(PrintStudioFactory factory) { printStudioSlot().factory = std::move(factory); }
const PrintStudioFactory& printStudioFactory() { return printStudioSlot().factory; }

QString mediumDateTimeText(const QDateTime& date, const QLocale& locale)
{
    QString dateFormat;
    switch (locale.language()) {
    case QLocale::Korean:
    case QLocale::Japanese:
    case QLocale::German:
        // These write the medium date in figures ("2024. 1. 15."): the short form, full year.
        dateFormat = locale.dateFormat(QLocale::ShortFormat);
        // Only a two-digit year is widened. Replacing "yy" in a format that already has "yyyy"
        // would double it to eight letters.
        if (!dateFormat.contains(QStringLiteral("yyyy")))
            dateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        break;
    default:
        // The long form without the weekday, the month abbreviated ("Jan 15, 2024").
        dateFormat = locale.dateFormat(QLocale::LongFormat);
        // The patterns with a comma come first so that the comma goes with the weekday: "dddd,
        // MMMM d, yyyy" becomes "MMMM d, yyyy" and, with the month shortened below, "MMM d, yyyy".
        // The bare "dddd" is removed last, for formats that join it in some other way.
        for (const QString& weekday : {QStringLiteral("dddd, "), QStringLiteral(", dddd"), QStringLiteral(" dddd"),
                                       QStringLiteral("dddd ")})
            dateFormat.remove(weekday);
        dateFormat.remove(QStringLiteral("dddd"));
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        break;
    }
    // The medium time: the short form with the seconds ("10:30:05 AM", "오전 10:30:05").
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // In "h:mm AP" the minutes are found at 2, so ":ss" goes in at 4 and gives "h:mm:ss AP". A
    // format that has an "s" already, or no "mm", is left alone.
    if (const auto minutes = timeFormat.indexOf(QStringLiteral("mm")); minutes >= 0 && !timeFormat.contains('s'))
        timeFormat.insert(minutes + 2, QStringLiteral(":ss"));
    const QDateTime local = date.toLocalTime();
    // The joiner depends on the language alone, so every English region gets " at ".
    const QString joiner = locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(" ");
    return locale.toString(local.date(), dateFormat.trimmed()) + joiner + locale.toString(local.time(), timeFormat.trimmed());
}

PhotoDetailView::PhotoDetailView(std::shared_ptr<Photo> photo, std::optional<int> currentIndex,
                                 std::optional<int> totalCount, Binding<bool> showControls,
                                 std::function<void(const std::shared_ptr<Photo>&)> onDelete,
                                 std::function<void(NavigationDirection)> onNavigate, QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)), currentIndex_(currentIndex), totalCount_(totalCount),
      showControls_(std::move(showControls)), onDelete_(std::move(onDelete)), onNavigate_(std::move(onNavigate))
{
    setObjectName(QStringLiteral("PhotoDetailView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    context_ = photo_->modelContext();
    // Remembered so that photoChanged can tell a real change of the flag from a repeated notice of
    // the same value.
    lastProcessing_ = photo_->isProcessing();
    // By default the end of the screen closes its whole window. The guard ties the function to
    // this widget, because deletePhoto calls a copy of it at a time when the screen may be gone.
    dismiss = OwnerGuard(this).guard([this] { window()->close(); });
    // The presenter has to call `closed` when its sheet ends: only shareSheetClosed clears
    // showingShareSheet_, and until then no further sheet is presented.
    sharePresenter_ = [](QWidget* host, const QString& file, std::function<void()> closed) {
        PhotoShareSheet({file}).present(host, std::move(closed));
    };
    // The widgets must exist before the observer is attached and before the refresh calls, as both
    // write straight into them. The names and the picture are not loaded here but when the screen
    // is first shown.
    buildLayout();
    photo_->observe([this](Photo::Property p) { photoChanged(p); }).store(subscriptions_);
    refreshPositionRow();
    refreshDate();
    refreshFacts();
    refreshFavorite();
    refreshCompareSlot();
    refreshFilmButton();
}

PhotoDetailView::~PhotoDetailView()
{
    // Ended before anything else, so that worker results, delayed calls and guarded callbacks find
    // no owner instead of a half-destroyed screen.
    lifetime_.end();
    // The sheet, a child, goes after the buttons: its end must not lay them out again.
    if (exifSheet_)
        exifSheet_->disconnect(this);
    // Takes away the files that have reached shareFiles_. One still being written is removed by
    // the last step of share(), which finds the owner gone.
    removeShareFiles();
}

// Presence is read from the handle itself, so there is no flag to keep in step. The share sheet
// does need a flag, because its presenter hands back no widget.
bool PhotoDetailView::showingDeleteAlert() const { return !alert_.isNull(); }
bool PhotoDetailView::showingExifData() const { return !exifSheet_.isNull(); }
bool PhotoDetailView::isPresenting() const
{
    return showingExifData() || showingDeleteAlert() || showingRandomPhotoPrint() || showingShareSheet_;
}
AlertOverlay* PhotoDetailView::deleteAlert() const { return alert_.data(); }
ExifDataView* PhotoDetailView::exifSheet() const { return exifSheet_.data(); }

void PhotoDetailView::setModelContext(std::shared_ptr<ModelContext> context) { context_ = std::move(context); }

// ---------------------------------------------------------------------------------------------
// Layout

void PhotoDetailView::buildLayout()
{
    // A plain QBoxLayout, because arrange() turns this same row into a column by changing its
    // direction.
    mainRow_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    mainRow_->setContentsMargins(0, 0, 0, 0);
    mainRow_->setSpacing(0);
    strip_ = new QWidget(this);
    strip_->setFixedWidth(kStripWidth);
    mainRow_->addWidget(strip_);
    // The holder keeps the preview's place in the row, so makePreview can replace its content
    // without touching the main layout. With the only stretch factor, it takes the room that the
    // strip and the panel leave.
    previewHolder_ = new QWidget(this);
    previewHolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* holderLayout = new QVBoxLayout(previewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    mainRow_->addWidget(previewHolder_, 1);
    makePreview();
    panel_ = buildPanel();
    mainRow_->addWidget(panel_);

    RoundSymbolButtonStyle film = panelStyle("film", 18, style::white(0.95), 0);
    film.fill = KiploViewTheme::red();
    film.outline = style::white(0.15);
    film.outlineWidth = 0.5;
    film.circle = true;
    film.size = QSize(kFilmButtonSide, kFilmButtonSide);
    // The button is in no layout: it floats over the other widgets, and layoutOverlays places it
    // by hand after each arrangement.
    filmButton_ = new RoundSymbolButton(film, this);
    filmButton_->setObjectName(QStringLiteral("filmButton"));
    connect(filmButton_, &QAbstractButton::clicked, this, [this] { openPrintStudio(); });
}

void PhotoDetailView::makePreview()
{
    // A fresh preview for each photo: its zoom and pan start anew.
    delete preview_;
    // The state object is handed from one preview to the next, so the subscription made in
    // buildPanel and the load numbers carry on when the photo changes.
    preview_ = new PhotoPreviewView(photo_, previewState_, previewHolder_);
    preview_->setObjectName(QStringLiteral("photoPreview"));
    previewHolder_->layout()->addWidget(preview_);
    // A child added to a parent that is already on screen stays hidden until it is shown itself.
    // Before the first show, the parent's own show brings it up.
    if (isVisible())
        preview_->show();
}

QWidget* PhotoDetailView::buildPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sidePanel"));
    panel->setFixedWidth(kPanelOuterWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 24, 12 + 24, 16);
    layout->setSpacing(0);

    // Header: position row and date.
    positionRow_ = new QWidget(panel);
    auto* row = new QHBoxLayout(positionRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Both chevrons start dim; refreshPositionRow gives them their real look and state at the end
    // of construction.
    previousButton_ = new RoundSymbolButton(chevronStyle("chevron.left", false), positionRow_);
    previousButton_->setObjectName(QStringLiteral("previousButton"));
    connect(previousButton_, &QAbstractButton::clicked, this, [this] { navigate(NavigationDirection::previous); });
    nextButton_ = new RoundSymbolButton(chevronStyle("chevron.right", false), positionRow_);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    connect(nextButton_, &QAbstractButton::clicked, this, [this] { navigate(NavigationDirection::next); });
    positionLabel_ = makeThemeLabel({}, 15, 0.9, 0, positionRow_);
    positionLabel_->setMinimumWidth(30);
    positionLabel_->setAlignment(Qt::AlignCenter);
    countLabel_ = makeThemeLabel({}, 14, 0.6, 0, positionRow_);
    countLabel_->setMinimumWidth(30);
    countLabel_->setAlignment(Qt::AlignCenter);
    row->addWidget(previousButton_);
    row->addStretch(1);
    row->addWidget(positionLabel_);
    row->addWidget(makeThemeLabel(QStringLiteral("/"), 12, 0.4, 0, positionRow_));
    row->addWidget(countLabel_);
    row->addStretch(1);
    row->addWidget(nextButton_);
    layout->addWidget(positionRow_);
    layout->addSpacing(36);
    dateLabel_ = makeThemeLabel({}, 14, 0.8, 0.5, panel);
    dateLabel_->setObjectName(QStringLiteral("dateLabel"));
    dateLabel_->setWordWrap(true);
    layout->addWidget(dateLabel_);
    layout->addSpacing(12);
    layout->addSpacing(12);
    layout->addWidget(new Rule(1, style::white(0.08), panel));
    layout->addStretch(1);

    // Capture facts.
    auto* facts = new QVBoxLayout;
    facts->setSpacing(8);
    // Each label is appended to factValues_ as it is made, so the calls below fix the order
    // FILTER, LENS, F-STOP, SHUTTER, ISO. refreshFacts pairs its values with the labels by index
    // alone; a new or moved column must be changed in both places.
    auto factRow = [&](std::initializer_list<const char*> labels, bool fitted) {
        auto* r = new QHBoxLayout;
        r->setSpacing(0);
        for (const char* label : labels) {
            QLabel* value = fitted ? static_cast<QLabel*>(new FittedLabel(11, 0.9, panel))
                                   : makeThemeLabel({}, 13, 0.9, 0, panel);
            value->setAlignment(Qt::AlignCenter);
            // With its width ignored and a stretch of 1 per column, the columns of a row stay
            // equally wide whatever their texts are.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            factValues_.emplace_back(QString::fromLatin1(label), value);
            r->addWidget(factColumn(QString::fromLatin1(label), value, panel), 1);
        }
        return r;
    };
    facts->addLayout(factRow({"FILTER", "LENS"}, true));
    facts->addWidget(new Rule(0.5, style::white(0.05), panel));
    facts->addLayout(factRow({"F-STOP", "SHUTTER", "ISO"}, false));
    layout->addLayout(facts);
    layout->addStretch(1);

    // The two rows of buttons.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    shareButton_ = barButton(barStyle("square.and.arrow.up", 16, 0.8), panel);
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    connect(shareButton_, &QAbstractButton::clicked, this, [this] { share(); });
    favoriteButton_ = barButton(barStyle("heart", 16, 0.8), panel);
    favoriteButton_->setObjectName(QStringLiteral("favoriteButton"));
    connect(favoriteButton_, &QAbstractButton::clicked, this, [this] { toggleFavorite(); });
    infoButton_ = barButton(barStyle("info.circle", 16, 0.8), panel);
    infoButton_->setObjectName(QStringLiteral("infoButton"));
    connect(infoButton_, &QAbstractButton::clicked, this, [this] { showExifData(); });
    first->addWidget(shareButton_, 1);
    first->addWidget(favoriteButton_, 1);
    first->addWidget(infoButton_, 1);
    buttons->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    // The slot shows one of three widgets in the same place. Its empty page keeps the space taken,
    // so the delete and close buttons do not move when there is nothing to compare.
    auto* slot = new QWidget(panel);
    slot->setFixedHeight(44);
    slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slot->setMinimumWidth(1);
    auto* stack = new QStackedLayout(slot);
    emptySlot_ = new QWidget(slot);
    printingIndicator_ = new PrintingIndicator(slot);
    compareButton_ = barButton(barStyle("square.and.line.vertical.and.square.filled", 16, 0.8), slot);
    compareButton_->setObjectName(QStringLiteral("compareButton"));
    connect(compareButton_, &QAbstractButton::clicked, this, [this] { toggleCompare(); });
    stack->addWidget(emptySlot_);
    stack->addWidget(printingIndicator_);
    stack->addWidget(compareButton_);
    deleteButton_ = barButton(barStyle("trash", 15, 0.8), panel);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
    closeButton_ = barButton(barStyle("xmark", 15, 0.9), panel);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { dismissScreen(); });
    second->addWidget(slot, 1);
    second->addWidget(deleteButton_, 1);
    second->addWidget(closeButton_, 1);
    buttons->addLayout(second);
    layout->addLayout(buttons);

    // The compare button's symbol follows the compare state.
    previewState_->showingOriginal
        .subscribe([this](const bool& original) {
            auto s = compareButton_->style();
            s.symbol = original ? QStringLiteral("square.filled.and.line.vertical.and.square")
                                : QStringLiteral("square.and.line.vertical.and.square.filled");
            compareButton_->setStyle(s);
        })
        .store(subscriptions_);
    return panel;
}

void PhotoDetailView::arrange()
{
    // The side panel beside the preview needs room for a preview at least as wide as itself.
    const bool stacked = width() < kStripWidth + 2 * kPanelOuterWidth;
    // The size limits are exchanged only when the arrangement changes; a plain resize goes
    // straight on to the steps below.
    if (stacked != stacked_) {
        stacked_ = stacked;
        mainRow_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        strip_->setVisible(!stacked);
        // setFixedWidth and setFixedHeight set both the minimum and the maximum, so each branch
        // first has to lift the limits the other one left. Stacked, the panel has a free width and
        // a fixed height; side by side, it is the other way round.
        if (stacked) {
            panel_->setMinimumWidth(0);
            panel_->setMaximumWidth(QWIDGETSIZE_MAX);
            panel_->setFixedHeight(panel_->layout()->minimumSize().height() + 24);
        } else {
            panel_->setMinimumHeight(0);
            panel_->setMaximumHeight(QWIDGETSIZE_MAX);
            panel_->setFixedWidth(kPanelOuterWidth);
        }
    }
    // Applies the layout at once. Otherwise layoutOverlays, which reads the geometry of the
    // preview holder, could work with the positions from before the change.
    mainRow_->activate();
    layoutOverlays();
}

void PhotoDetailView::layoutOverlays()
{
    // Stacked, the film button sits in the lower right corner of the preview, 16 points from the
    // edges. Side by side, it is centred vertically and set in from the right edge of the screen.
    if (stacked_) {
        const QRect holder = previewHolder_->geometry();
        filmButton_->move(width() - 16 - kFilmButtonSide, holder.bottom() - 16 - kFilmButtonSide);
    } else {
        filmButton_->move(width() - kFilmButtonTrailing - kFilmButtonSide, (height() - kFilmButtonSide) / 2);
    }
    // The order of the raise calls is the stacking order: film button, backdrop, sheet, alert.
    // Each later one ends up above those before it.
    filmButton_->raise();
    if (sheetBackdrop_) {
        sheetBackdrop_->setGeometry(rect());
        sheetBackdrop_->raise();
    }
    if (exifSheet_) {
        // A sheet over the screen, 40 points below its top, with corners of 30 points.
        const QRect r(0, 40, width(), std::max(0, height() - 40));
        exifSheet_->setGeometry(r);
        QPainterPath path;
        // The path is 30 points taller than the sheet, so its lower rounded corners fall outside
        // and only the upper ones show. On a screen 600 high the sheet is 560 high and the path
        // 590.
        path.addRoundedRect(QRectF(0, 0, r.width(), r.height() + 30), 30, 30);
        exifSheet_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        exifSheet_->raise();
    }
    if (alert_)
        alert_->raise();
}

void PhotoDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void PhotoDetailView::paintEvent(QPaintEvent*)
{
    // The constructor sets WA_OpaquePaintEvent, so Qt does not clear the background first and this
    // fill has to cover the whole rectangle.
    QPainter(this).fillRect(rect(), Qt::black);
}

bool PhotoDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // The cover is a child of the window and in no layout, so it follows the window's size through
    // this filter. The event still goes on to its own target.
    if (printCover_ && watched == printCover_->parentWidget() && event->type() == QEvent::Resize)
        printCover_->setGeometry(printCover_->parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// What the panel shows

void PhotoDetailView::refreshPositionRow()
{
    const PositionRow row = positionRow();
    // A hidden row keeps its old texts and button states; they are written again before it is next
    // shown.
    positionRow_->setVisible(row.shown);
    if (!row.shown)
        return;
    positionLabel_->setText(qs(row.position));
    countLabel_->setText(qs(row.count));
    previousButton_->setStyle(chevronStyle("chevron.left", row.previousEnabled));
    previousButton_->setEnabled(row.previousEnabled);
    nextButton_->setStyle(chevronStyle("chevron.right", row.nextEnabled));
    nextButton_->setEnabled(row.nextEnabled);
}

void PhotoDetailView::refreshDate()
{
    // A default QLocale is used, so the text follows the locale set for the application.
    dateLabel_->setText(mediumDateTimeText(photo_->createdDate(), QLocale()));
}

void PhotoDetailView::refreshFacts()
{
    const auto metadata = photo_->exifDictionary();
    // The column already carries the title ISO, so the prefix is taken off again: "ISO 200"
    // becomes "200".
    auto iso = isoText(metadata);
    if (iso)
        for (auto at = iso->find("ISO "); at != std::string::npos; at = iso->find("ISO "))
            iso->erase(at, 4);
    // The order must match factValues_, and there must be a value for each label, because the loop
    // is bounded by the labels. The two names come from the cache: a change of exifData renews the
    // three exposure values here, while the names wait for the next loadPhotoData.
    const std::optional<std::string> values[] = {cachedFilterName_, cachedEffectName_, apertureText(metadata),
                                                 shutterSpeedText(metadata), iso};
    for (std::size_t i = 0; i < factValues_.size(); ++i) {
        const QString text = values[i] ? qs(*values[i]) : QStringLiteral("--");
        // A fitted label has to get its text through setFullText. Plain setText would leave the
        // stored full text behind, and the next resize would bring the old one back.
        if (auto* fitted = dynamic_cast<FittedLabel*>(factValues_[i].second))
            fitted->setFullText(text);
        else
            factValues_[i].second->setText(text);
    }
}

QString PhotoDetailView::factText(const QString& label) const
{
    // Returns the uncut text even where the label shows an ellipsis. An unknown label gives a null
    // string.
    for (const auto& [name, value] : factValues_)
        if (name == label) {
            if (auto* fitted = dynamic_cast<FittedLabel*>(value))
                return fitted->fullText();
            return value->text();
        }
    return {};
}

void PhotoDetailView::refreshFavorite()
{
    auto s = favoriteButton_->style();
    s.symbol = photo_->isFavorite() ? QStringLiteral("heart.fill") : QStringLiteral("heart");
    s.symbolColor = photo_->isFavorite() ? style::withAlpha(KiploTheme::systemRed(), 0.9) : style::white(0.8);
    favoriteButton_->setStyle(s);
}

PhotoDetailView::CompareSlot PhotoDetailView::compareSlot() const
{
    // A missing original decides first: such a photo shows the empty slot even while it is being
    // processed.
    if (!photo_->originalFileName())
        return CompareSlot::empty;
    return photo_->isProcessing() ? CompareSlot::printing : CompareSlot::compare;
}

void PhotoDetailView::refreshCompareSlot()
{
    // Relies on buildPanel, which makes the button a child of the slot widget whose layout is the
    // stack. Moving the button elsewhere would make this cast wrong.
    auto* stack = static_cast<QStackedLayout*>(compareButton_->parentWidget()->layout());
    switch (compareSlot()) {
    case CompareSlot::empty: stack->setCurrentWidget(emptySlot_); break;
    case CompareSlot::printing: stack->setCurrentWidget(printingIndicator_); break;
    case CompareSlot::compare: stack->setCurrentWidget(compareButton_); break;
    }
}

void PhotoDetailView::refreshFilmButton()
{
    // The print studio works from the original picture, so the button is offered only when the
    // record names one.
    filmButton_->setVisible(photo_->originalFileName().has_value());
}

// ---------------------------------------------------------------------------------------------
// Events

void PhotoDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. hideEvent keeps the picture in that case, so no new load is needed.
    if (event->spontaneous())
        return;
    arrange();
    // Noted before loading, so that photoIdChanged has the id of the photo on screen to compare
    // with.
    currentPhotoId_ = photo_->id();
    loadPhotoData();
}

void PhotoDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Lets go of the full picture while the screen is hidden by the program. The next show loads
    // it again, and a share in between reads it from its file.
    if (!event->spontaneous())
        loadedImage_ = {};
}

void PhotoDetailView::setCurrentIndex(std::optional<int> index)
{
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    // In the log, -1 stands for no index.
    log("📱 [PhotoDetailView] Index changed to: " + std::to_string(index.value_or(-1)));
    refreshPositionRow();
}

void PhotoDetailView::photoChanged(Photo::Property property)
{
    switch (property) {
    case Photo::Property::id: photoIdChanged(); break;
    case Photo::Property::isProcessing:
        refreshCompareSlot();
        // The slot is refreshed at every notice, but processingChanged runs only when the flag
        // differs from the last one seen, so a repeated false does not reload the picture.
        if (photo_->isProcessing() != lastProcessing_) {
            lastProcessing_ = photo_->isProcessing();
            processingChanged(lastProcessing_);
        }
        break;
    case Photo::Property::originalFileName:
        refreshCompareSlot();
        refreshFilmButton();
        break;
    case Photo::Property::isFavorite: refreshFavorite(); break;
    case Photo::Property::createdDate: refreshDate(); break;
    case Photo::Property::exifData: refreshFacts(); break;
    default: break;
    }
}

void PhotoDetailView::photoIdChanged()
{
    const QUuid id = photo_->id();
    // A notice that repeats the same id must not throw away the zoom and load everything again.
    if (id == currentPhotoId_)
        return;
    log("📱 [PhotoDetailView] Photo changed - Old: " + uuidText(currentPhotoId_) + " -> New: " + uuidText(id));
    currentPhotoId_ = id;
    // The old picture is dropped before the new load starts. A share in the meantime then reads
    // the new photo's file instead of sending the previous photo.
    loadedImage_ = {};
    previewState_->showingOriginal = false;
    cachedFilterName_.reset();
    cachedEffectName_.reset();
    makePreview();
    loadPhotoData();
}

void PhotoDetailView::processingChanged(bool processing)
{
    // Only the end of processing matters, since that is when the finished picture can be read.
    if (processing)
        return;
    log("📱 [PhotoDetailView] Processing completed - Reloading image");
    reloadProcessedImage(previewState_->showingOriginal.value());
}

// ---------------------------------------------------------------------------------------------
// Loading

void PhotoDetailView::loadPhotoData()
{
    log("");
    log("📸 ============ LOADING PHOTO DATA ============");
    log("📸 Photo ID: " + uuidText(photo_->id()));
    log("📸 Current Index: " + std::to_string(currentIndex_.value_or(-1)));
    log("📸 Image File: " + photo_->imageFileName());
    log("📸 Created Date: " + dateDescription(photo_->createdDate()));
    // Every load begins with the processed picture and without names, whatever the last photo or a
    // comparison left behind. This is repeated here because showEvent comes in without passing
    // photoIdChanged.
    previewState_->showingOriginal = false;
    cachedFilterName_.reset();
    cachedEffectName_.reset();
    if (const auto& original = photo_->originalFileName())
        log("📸 Original file available: " + *original);
    else
        log("📸 No original file available for this photo");
    // Both names must be in the cache before refreshFacts runs, as it takes them from there.
    cachedFilterName_ = extractFilterName(*photo_);
    cachedEffectName_ = extractEffectName(*photo_);
    log("📸 Filter: " + cachedFilterName_.value_or("none"));
    log("📸 Effect: " + cachedEffectName_.value_or("none"));
    refreshFacts();

    const bool original = previewState_->showingOriginal.value();
    const std::optional<std::string> name = original ? photo_->originalFileName()
                                                     : std::optional<std::string>(photo_->imageFileName());
    const std::uint64_t load = previewState_->scheduleLoad();
    // The worker gets copies of the flag and the name and leaves the record and the widgets alone.
    // The second function uses `this`, and lifetime_ keeps it from running for a screen that is
    // gone.
    runOnWorker(lifetime_,
        [original, name] {
            const gpu::PlatformImage image = loadPicture(original, name);
            log(std::string("📸 Image loaded: ") + (image.isNull() ? "❌" : "✅"));
            if (!image.isNull())
                log("📸 Image size: " + sizeText(image));
            return image;
        },
        [this, load](const gpu::PlatformImage& image) {
            assignImage(load, image, 0.2);
            log("📸 ============ PHOTO DATA LOADED ============\n");
        });
}

void PhotoDetailView::reloadProcessedImage(bool showingOriginal)
{
    // While the original is on screen, switching back loads the processed image.
    if (showingOriginal)
        return;
    // The name is copied here so that the worker does not read the record while the main thread
    // may change it.
    const std::string name = photo_->imageFileName();
    const std::uint64_t load = previewState_->scheduleLoad();
    runOnWorker(lifetime_,
        [name] {
            const gpu::PlatformImage image = ImageFileManager::shared().loadImage(name);
            log("  - Loading processed image");
            if (!image.isNull())
                log("  - Image size: " + sizeText(image));
            return image;
        },
        [this, load](const gpu::PlatformImage& image) { assignImage(load, image, 0.3); });
}

void PhotoDetailView::assignImage(std::uint64_t load, const gpu::PlatformImage& image, double fadeSeconds)
{
    previewState_->completeLoad(load, image, AnimationCurve::easeInOut(fadeSeconds));
    // share() sends this picture. toggleCompare does not set it, so the processed picture is
    // shared even while the original is on screen.
    loadedImage_ = image;
}

void PhotoDetailView::toggleCompare()
{
    // The wanted side is worked out now, but the flag changes only when the picture has arrived,
    // so the button's symbol and the preview switch together. A second click before that asks for
    // the same side again.
    const bool showOriginal = !previewState_->showingOriginal.value();
    const std::optional<std::string> name = showOriginal ? photo_->originalFileName()
                                                         : std::optional<std::string>(photo_->imageFileName());
    const std::uint64_t load = previewState_->scheduleLoad();
    runOnWorker(lifetime_, [showOriginal, name] { return loadPicture(showOriginal, name); },
        [this, showOriginal, load](const gpu::PlatformImage& image) {
            previewState_->showingOriginal = showOriginal;
            previewState_->completeLoad(load, image, AnimationCurve::easeInOut(0.2));
        });
}

// ---------------------------------------------------------------------------------------------
// Actions

void PhotoDetailView::navigate(NavigationDirection direction)
{
    if (!currentIndex_ || !totalCount_)
        return;
    // The same limits as in makePositionRow: at index 2 of 3, next is refused because 2 is not
    // below 2. Checking again covers calls that do not come from an enabled button.
    const bool possible = direction == NavigationDirection::previous ? *currentIndex_ > 0
                                                                      : *currentIndex_ < *totalCount_ - 1;
    if (!possible)
        return;
    // The index is not changed here; that is left to setCurrentIndex, which also refreshes the
    // row.
    if (onNavigate_)
        onNavigate_(direction);
    Haptics::impact(ImpactStyle::light);
}

void PhotoDetailView::toggleFavorite()
{
    // The record changes first and is saved afterwards; a failure is logged. The heart is not
    // touched here, as photoChanged redraws it for isFavorite.
    photo_->setIsFavorite(!photo_->isFavorite());
    if (!context_) {
        log("Failed to toggle favorite: the photo is not in a store");
        return;
    }
    if (auto saved = context_->save(); !saved)
        log("Failed to toggle favorite: " + saved.error().description);
}

void PhotoDetailView::showExifData()
{
    if (exifSheet_)
        return;
    exifSheet_ = new ExifDataView(photo_, this);
    exifSheet_->setObjectName(QStringLiteral("exifSheet"));
    // The function is stored in the sheet itself, so it holds only a weak pointer. deleteLater
    // waits for the event loop, which lets the sheet call it from one of its own handlers.
    QPointer<ExifDataView> sheet = exifSheet_;
    exifSheet_->dismiss = [sheet] {
        if (sheet)
            sheet->deleteLater();
    };
    sheetBackdrop_ = new SheetBackdrop(this);
    sheetBackdrop_->setObjectName(QStringLiteral("sheetBackdrop"));
    // The sheet is half torn down when it reports its end: forget it before laying out again.
    connect(exifSheet_, &QObject::destroyed, this, [this] {
        exifSheet_.clear();
        delete sheetBackdrop_;
        layoutOverlays();
    });
    // Sizes and stacks both widgets before they are shown, so they first appear in their final
    // place.
    layoutOverlays();
    sheetBackdrop_->show();
    exifSheet_->show();
}

void PhotoDetailView::confirmDelete()
{
    if (alert_)
        return;
    alert_ = AlertOverlay::present(this, QStringLiteral("Delete Photo"), QStringLiteral("This action cannot be undone."),
                                   {{QStringLiteral("Cancel"), AlertOverlay::Role::cancel, {}},
                                    {QStringLiteral("Delete"), AlertOverlay::Role::destructive, [this] { deletePhoto(); }}});
    alert_->setObjectName(QStringLiteral("deleteAlert"));
    // Clearing the handle lets the next click ask again; while it is set, the check at the top
    // ignores further clicks.
    alert_->onClosed = [this] { alert_ = nullptr; };
}

void PhotoDetailView::deletePhoto()
{
    if (onDelete_) {
        // The pager deletes the photo; it may drop this screen while doing so.
        auto onDelete = onDelete_;
        auto close = dismiss;
        auto photo = photo_;
        // After this call no member may be used, as the screen may no longer exist. The function,
        // the closing and the photo are local copies for that reason, and the local shared pointer
        // keeps the photo alive throughout.
        onDelete(photo);
        if (close)
            close();
        return;
    }
    if (!context_) {
        log("Failed to delete photo: the photo is not in a store");
        return;
    }
    // Without a deletion handler the screen removes the photo itself. It closes only after
    // success; on failure it stays open with the photo.
    if (auto deleted = deletePhotos(*context_, {photo_}); !deleted) {
        log("Failed to delete photo: " + deleted.error().description);
        return;
    }
    dismissScreen();
}

void PhotoDetailView::dismissScreen()
{
    if (dismiss)
        dismiss();
}

// ---------------------------------------------------------------------------------------------
// Sharing

void PhotoDetailView::share()
{
    // May be null, before the first load has finished or after a hide; the worker then reads the
    // processed file by the name copied below.
    const gpu::PlatformImage image = loadedImage_;
    const std::string name = photo_->imageFileName();
    const QString folder = Paths::temporary();
    // A count and not a flag: the button comes back when the last share in preparation has
    // reported, whether or not it produced a file.
    ++preparingShares_;
    shareButton_->setEnabled(false);
    // Reading, encoding and writing a full-size JPEG take a while: all of it on a worker. A file
    // written for a screen that is gone by then is removed.
    const OwnerGuard owner(lifetime_);
    // The worker carries `this` along but does not use it. Only the step on the main queue does,
    // and only after asking whether the owner is alive.
    DispatchQueue::global(QoS::userInitiated).async([this, owner, image, name, folder] {
        const gpu::PlatformImage picture = image.isNull() ? ImageFileManager::shared().loadImage(name) : image;
        std::optional<QString> written;
        if (!picture.isNull()) {
            const QByteArray data = picture.jpegData(1.0);
            if (!data.isEmpty()) {
                // A fresh UUID in each name keeps a new share from overwriting a file that an
                // earlier one may still be using.
                const QString path = QDir(folder).filePath(
                    QStringLiteral("Kiplo_") + QString::fromStdString(uuidText(QUuid::createUuid())) + ".jpg");
                if (auto error = writePrivateFile(path, data))
                    log("Failed to save image for sharing: " + error->toStdString());
                else
                    written = path;
            }
        }
        MainQueue::async([this, owner, written] {
            // Asked on the main queue, where the widget is also destroyed, so the screen cannot
            // vanish between this check and the lines after it.
            if (!owner.alive()) {
                if (written)
                    QFile::remove(*written);
                return;
            }
            if (--preparingShares_ == 0)
                shareButton_->setEnabled(true);
            if (written)
                shareFileWritten(*written);
        });
    });
}

void PhotoDetailView::shareFileWritten(const QString& path)
{
    // shareFiles_ collects every file for the later removal, while itemToShare_ holds just the
    // latest one to present.
    shareFiles_.push_back(path);
    itemToShare_ = path;
    // The delay is bound to lifetime_, so closing the screen meanwhile means no sheet; the
    // destructor then removes the file.
    runOnMainAfter(lifetime_, kShareSheetDelay, [this] { presentShareSheet(); });
}

void PhotoDetailView::presentShareSheet()
{
    // Two files finished close together lead to two delayed calls. The first one presents the
    // latest file, and the second finds the sheet up and does nothing.
    if (showingShareSheet_ || !itemToShare_)
        return;
    showingShareSheet_ = true;
    // The sheet may report its end after this screen is gone, so the callback is guarded.
    sharePresenter_(this, *itemToShare_, OwnerGuard(lifetime_).guard([this] { shareSheetClosed(); }));
}

void PhotoDetailView::shareSheetClosed()
{
    showingShareSheet_ = false;
    itemToShare_.reset();
    // The files are kept until the sheet has closed, since it is given a path and not the data.
    removeShareFiles();
}

void PhotoDetailView::removeShareFiles()
{
    // A file that no longer exists does no harm: QFile::remove then just returns false, which is
    // ignored.
    for (const QString& path : shareFiles_)
        QFile::remove(path);
    shareFiles_.clear();
}

// ---------------------------------------------------------------------------------------------
// Print studio

void PhotoDetailView::openPrintStudio()
{
    const auto name = photo_->originalFileName();
    // Needs an original to print and a factory to build the studio. The other two conditions allow
    // one cover at a time, whether it is up or still on its way.
    if (!name || printCover_ || openingPrintStudio_ || !printStudioFactory())
        return;
    // Covers the time between the click and the moment printCover_ is set, when a second click
    // would otherwise start a second studio.
    openingPrintStudio_ = true;
    runOnWorker(lifetime_, [name] { return fixedOrientation(ImageFileManager::shared().loadOriginal(name)); },
        [this](const gpu::PlatformImage& picture) {
            // Reset before the early returns below, so that an unreadable picture does not block
            // the button for good.
            openingPrintStudio_ = false;
            // Without a readable original there is nothing to print: no cover.
            if (picture.isNull() || !printStudioFactory())
                return;
            // The cover goes over the whole window, which may be larger than this screen.
            QWidget* host = window();
            // The callback is handed over before printCover_ is set, so it checks the pointer
            // first; a call during construction or a second call does nothing. deleteLater is used
            // because the studio may be calling from its own code.
            QWidget* studio = printStudioFactory()(picture, OwnerGuard(lifetime_).guard([this] {
                if (!printCover_)
                    return;
                printCover_->deleteLater();
                printCover_ = nullptr;
            }));
            if (!studio)
                return;
            // The window becomes the studio's owner. setParent also hides a widget, so it has to
            // be shown explicitly below.
            studio->setParent(host);
            studio->setGeometry(host->rect());
            // Lets eventFilter see the window's resize events. Installing the same filter again at
            // a later opening does not add a second one, as Qt keeps one entry per filter object.
            host->installEventFilter(this);
            printCover_ = studio;
            studio->show();
            studio->raise();
        });
}

} // namespace kiplo
