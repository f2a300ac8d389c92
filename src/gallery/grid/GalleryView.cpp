/*
 * Shows the photos of a store query as a grid under a floating toolbar, and opens a pager, a
 * delete alert or a share sheet over it. The selection, the favourites filter and the mode are
 * plain members; refresh() pushes them into widgets that build() makes once, so an action changes
 * the state first and refreshes afterwards. Changes in the query, the column setting or a
 * favourite mark come in through scheduleRefresh(). Sharing runs in stages: a worker writes the
 * files, the main thread takes over their folder, the sheet opens after a delay, and closing it
 * removes the folder.
 */
#include "gallery/grid/GalleryView.h"

#include "gallery/GalleryControls.h"
#include "gallery/GalleryModel.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/PhotoDeletion.h"
#include "gallery/ShareFiles.h"
#include "gallery/grid/GalleryGridView.h"
#include "gallery/grid/PhotoPagingView.h"
#include "gallery/grid/ShareSheetView.h"
#include "ui/controls/PrivateShareFile.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QUuid>
#include <QVBoxLayout>

namespace kiplo {

namespace {

std::string sizeText(const gpu::PlatformImage& image)
{
    const QSizeF s = image.size();
    return "(" + toText(s.width()) + ", " + toText(s.height()) + ")";
}

// A menu whose chosen item carries a check mark after its text, not a check box before it.
class TrailingCheckMarkStyle : public QProxyStyle {
public:
    static constexpr int kMarkWidth = 28;
    static constexpr double kMarkSize = 13;

    // QWidget::setStyle does not take ownership of a style, so the owner becomes its parent and
    // deletes it.
    explicit TrailingCheckMarkStyle(QObject* owner) { setParent(owner); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The base style draws a copy that looks uncheckable, while `item` keeps the real state
        // for the mark painted below.
        const QStyleOptionMenuItem plain = withoutCheckBox(*item);
        QProxyStyle::drawControl(element, &plain, painter, widget);
        if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
            const bool selected = item->state & State_Selected;
            const QColor colour = item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
            painter->save();
            // The mark is centred in the strip that sizeFromContents adds: with the item's right
            // edge at 199 its centre lies at x = 185.
            drawSymbol(*painter, QStringLiteral("checkmark"), kMarkSize, colour,
                       QPointF(item->rect.right() - kMarkWidth / 2.0, item->rect.center().y()));
            painter->restore();
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QStyleOptionMenuItem plain = withoutCheckBox(*item);
        // Without the extra width the mark could be painted over the end of a long text.
        return QProxyStyle::sizeFromContents(type, &plain, size, widget) + QSize(kMarkWidth, 0);
    }

private:
    static QStyleOptionMenuItem withoutCheckBox(const QStyleOptionMenuItem& item)
    {
        QStyleOptionMenuItem plain(item);
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        // A style may keep a check column for the whole menu when this is set, which would indent
        // the texts even with each box removed.
        plain.menuHasCheckableItems = false;
        return plain;
    }
};

// The floating toolbar's ground: a capsule of black at 30 % over a dark thin material.
class Capsule : public QWidget {
public:
    explicit Capsule(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r = rect();
        // A radius of half the height turns both ends into half circles at whatever height the
        // layout gives.
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(shape, QColor(28, 28, 30, 150));
        p.fillPath(shape, QColor(0, 0, 0, 77));
    }
};

QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 20);
    // A bare QWidget paints no background of its own; with this set, Qt fills it from the
    // palette's Window colour, which is why that role is changed below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, style::white(0.3));
    line->setPalette(p);
    return line;
}

// A bare symbol, 32 square, a faint fill while held.
RoundSymbolButton* toolbarButton(const char* symbol, QColor colour, QWidget* parent)
{
    RoundSymbolButtonStyle s;
    s.symbol = QString::fromLatin1(symbol);
    s.symbolSize = 18;
    s.symbolColor = colour;
    s.pressedFill = style::white(0.06);
    s.size = QSize(32, 32);
    return new RoundSymbolButton(s, parent);
}

QLabel* symbolLabel(const char* symbol, double size, QColor colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The symbol is rendered for the parent's pixel ratio, so the parent has to be given here and
    // cannot be null.
    label->setPixmap(QPixmap::fromImage(Bundle::symbol(QString::fromLatin1(symbol), size, colour, parent->devicePixelRatioF())));
    return label;
}


// The "Done" text button of the selection toolbar.
class TextButton : public PaintedButton {
public:
    // The painter reads text() and font() whenever it runs instead of capturing them, so it draws
    // the values set in the body below and follows later changes.
    explicit TextButton(const QString& text, QWidget* parent)
        : PaintedButton(
              [this](QPainter& p, const QRectF& frame) {
                  p.setRenderHint(QPainter::Antialiasing, false);
                  p.setFont(font());
                  p.setPen(Qt::white);
                  p.drawText(frame, Qt::AlignCenter, this->text());
              },
              parent)
    {
        setText(text);
        setFont(KiploViewTheme::font(14));
    }
};

} // namespace

AppStorage<std::int64_t> galleryGridColumnsSetting()
{
    // A column count beyond the menu's range would break the grid (0 columns, or a backdrop of
    // a million tiles): such a value reads as the default.
    return AppStorage<std::int64_t>("GalleryGridColumns", 6, [](const std::int64_t& v) { return v >= 1 && v <= 15; });
}

// The order matters: refresh() reads query_ and writes to the widgets, so the query and build()
// come before it and before the subscriptions that can lead to it. The last call fills the screen
// without waiting for a first change.
GalleryView::GalleryView(std::shared_ptr<ModelContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context))
{
    setObjectName(QStringLiteral("GalleryView"));
    // The gallery may be shown by the navigator or stand as a plain window; it asks the navigator
    // only when that one is presenting it, and otherwise closes itself.
    dismiss = OwnerGuard(this).guard([this] {
        if (auto* navigator = Navigator::main(); navigator && navigator->isPresented(this))
            navigator->dismiss(this);
        else
            close();
    });
    // A presenter must call `closed` when its sheet goes away: only shareSheetClosed() resets
    // showingShareSheet_, and new shares are refused while that is set.
    sharePresenter_ = [](QWidget* host, const QStringList& files, std::function<void()> closed) {
        ShareSheetView(files).present(host, std::move(closed));
    };
    query_ = context_->makePhotoQuery();
    build();
    query_->onChange([this] { scheduleRefresh(); }).store(subscriptions_);
    columnsSetting_.subscribe([this](const std::int64_t&) { scheduleRefresh(); }).store(subscriptions_);
    refresh();
}

GalleryView::~GalleryView()
{
    // Ended first, so that callbacks guarded by lifetime_ no longer reach members that are about
    // to go. A worker still writing files finds its owner gone and removes its own folder; one
    // already handed over is removed here.
    lifetime_.end();
    if (!shareFolder_.isEmpty())
        OwnFiles::removeFolder(shareFolder_);
}

const std::vector<std::shared_ptr<Photo>>& GalleryView::photos() const { return query_->photos(); }

// The list is built anew on each call and keeps the query's order. The pager's index counts in
// this list, not in photos(), so the two differ while the filter is on.
std::vector<std::shared_ptr<Photo>> GalleryView::filteredPhotos() const
{
    if (!showOnlyFavorites_)
        return photos();
    std::vector<std::shared_ptr<Photo>> out;
    for (const auto& p : photos())
        if (p->isFavorite())
            out.push_back(p);
    return out;
}

int GalleryView::gridColumns() const { return int(columnsSetting_.value()); }
// There is no separate flag for the alert or the pager: the pointer being null is the state, so it
// must be cleared as soon as either one ends.
bool GalleryView::showingDeleteAlert() const { return !alert_.isNull(); }
PhotoPagingView* GalleryView::pager() const { return pager_.data(); }
bool GalleryView::showPagingMode() const { return !pager_.isNull(); }
AlertOverlay* GalleryView::deleteAlert() const { return alert_.data(); }

QString GalleryView::emptyText() const { return emptyTextLabel_->text(); }
QString GalleryView::countText() const { return countLabel_->text(); }
QString GalleryView::selectedCountText() const { return selectedCountLabel_->text(); }

// Only a count of 1 drops the plural: 1 gives "Delete 1 selected photo?", while 0 and 3 give
// "photos".
QString GalleryView::deleteMessage(std::size_t count)
{
    return QStringLiteral("Delete %1 selected photo%2? This action cannot be undone.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

// ---------------------------------------------------------------------------------------------
// Layout

void GalleryView::build()
{
    grid_ = new GalleryGridView(this);
    grid_->setObjectName(QStringLiteral("galleryGrid"));
    // Taps come here in both modes; openPhoto() itself turns them into a change of selection while
    // selecting.
    grid_->onTap = [this](const std::shared_ptr<Photo>& p) { openPhoto(p); };
    grid_->onLongPress = [this](const std::shared_ptr<Photo>& p) { beginSelection(p); };

    emptyState_ = new QWidget(this);
    emptyState_->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(24);
    empty->setAlignment(Qt::AlignCenter);
    emptySymbolLabel_ = new QLabel(emptyState_);
    emptySymbolLabel_->setAlignment(Qt::AlignCenter);
    emptyTextLabel_ = makeThemeLabel({}, 18, 0.5, 0, emptyState_);
    emptyTextLabel_->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptySymbolLabel_, 0, Qt::AlignHCenter);
    empty->addWidget(emptyTextLabel_, 0, Qt::AlignHCenter);

    // Both toolbars are made up front and stay alive, because refreshToolbars() writes to the
    // labels and buttons of both and then shows just one.
    toolbar_ = makeCapsule(false);
    selectionToolbar_ = makeCapsule(true);
}

// Builds the shared frame of symbol, number, divider and buttons, then fills it for one mode. Each
// mode sets its own member pointers, so both must have been built before the first refresh.
QWidget* GalleryView::makeCapsule(bool selection)
{
    auto* capsule = new Capsule(this);
    capsule->setObjectName(selection ? QStringLiteral("selectionToolbar") : QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(16);
    auto* count = new QHBoxLayout;
    count->setSpacing(6);
    count->addWidget(symbolLabel(selection ? "checkmark" : "photo.fill", 14, style::white(0.8), capsule));
    auto* number = makeThemeLabel(QStringLiteral("0"), 13, 0.9, 0, capsule);
    count->addWidget(number);
    row->addLayout(count);
    row->addWidget(separator(capsule));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    if (!selection) {
        countLabel_ = number;
        favoritesButton_ = toolbarButton("heart", Qt::white, capsule);
        favoritesButton_->setObjectName(QStringLiteral("favoritesButton"));
        connect(favoritesButton_, &QAbstractButton::clicked, this, [this] { toggleFavoritesFilter(); });
        columnsButton_ = toolbarButton("square.grid.3x3", Qt::white, capsule);
        columnsButton_->setObjectName(QStringLiteral("columnsButton"));
        columnsMenu_ = new QMenu(this);
        columnsMenu_->setObjectName(QStringLiteral("columnsMenu"));
        columnsMenu_->setStyle(new TrailingCheckMarkStyle(columnsMenu_));
        for (int n : kColumnChoices) {
            QAction* action = columnsMenu_->addAction(QStringLiteral("%1 Columns").arg(n));
            // The number travels with the action so that refreshToolbars() can find the item
            // matching the current setting.
            action->setData(n);
            action->setCheckable(true);
            // Qt toggles a checkable action when it is clicked, so picking the current count again
            // would clear its mark. The refresh in chooseColumns() sets every mark afresh from the
            // setting.
            connect(action, &QAction::triggered, this, [this, n] { chooseColumns(n); });
        }
        connect(columnsButton_, &QAbstractButton::clicked, this, [this] {
            // The toolbar sits at the bottom edge, so the menu opens upwards: its top is placed
            // its own height above the button's top, and its lower edge meets the button.
            columnsMenu_->popup(columnsButton_->mapToGlobal(QPoint(0, 0)) - QPoint(0, columnsMenu_->sizeHint().height()));
        });
        selectButton_ = toolbarButton("checkmark.circle", Qt::white, capsule);
        selectButton_->setObjectName(QStringLiteral("selectButton"));
        connect(selectButton_, &QAbstractButton::clicked, this, [this] { startSelecting(); });
        closeButton_ = toolbarButton("xmark", Qt::white, capsule);
        closeButton_->setObjectName(QStringLiteral("closeButton"));
        connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeGallery(); });
        buttons->addWidget(favoritesButton_);
        buttons->addWidget(columnsButton_);
        buttons->addWidget(selectButton_);
        buttons->addWidget(separator(capsule));
        buttons->addWidget(closeButton_);
    } else {
        selectedCountLabel_ = number;
        shareButton_ = toolbarButton("square.and.arrow.up", Qt::white, capsule);
        shareButton_->setObjectName(QStringLiteral("shareButton"));
        connect(shareButton_, &QAbstractButton::clicked, this, [this] { shareSelectedPhotos(); });
        deleteButton_ = toolbarButton("trash", Qt::white, capsule);
        deleteButton_->setObjectName(QStringLiteral("deleteButton"));
        connect(deleteButton_, &QAbstractButton::clicked, this, [this] { confirmDeleteSelected(); });
        auto* done = new TextButton(QStringLiteral("Done"), capsule);
        done->setObjectName(QStringLiteral("doneButton"));
        done->setFixedSize(44, 32);
        connect(done, &QAbstractButton::clicked, this, [this] { finishSelecting(); });
        buttons->addWidget(shareButton_);
        buttons->addWidget(deleteButton_);
        buttons->addWidget(separator(capsule));
        buttons->addWidget(done);
    }
    row->addLayout(buttons);
    return capsule;
}

void GalleryView::layoutOverlays()
{
    grid_->setGeometry(rect());
    emptyState_->setGeometry(rect());
    for (QWidget* bar : {toolbar_, selectionToolbar_}) {
        const QSize hint = bar->sizeHint();
        // Leaves at least 40 points on either side: in a view 400 wide, a hint of 360 is cut to
        // 320 and starts at x = 40. The max keeps the width from going negative in a view narrower
        // than 80.
        const int w = std::min(hint.width(), std::max(0, width() - 80));
        // The bar's lower edge stays 20 points above the view's: at a height of 800, a bar 56 high
        // starts at y = 724.
        bar->setGeometry((width() - w) / 2, height() - 20 - hint.height(), w, hint.height());
    }
    if (pager_)
        pager_->setGeometry(rect());
}

void GalleryView::resizeEvent(QResizeEvent*) { layoutOverlays(); }

void GalleryView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

// ---------------------------------------------------------------------------------------------
// What the screen shows

void GalleryView::scheduleRefresh()
{
    // While one refresh is pending, further calls add nothing, so a burst of changes is answered
    // by a single pass.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    runOnMain(lifetime_, [this] {
        // Cleared before refresh() and not after it, so that a change reported during the refresh
        // can schedule another one instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

void GalleryView::refresh()
{
    // The same list goes to the grid and to an open pager, so both agree on which photos there are
    // and in what order.
    const auto shown = filteredPhotos();
    const bool empty = shown.empty();
    grid_->setColumns(gridColumns());
    grid_->setPhotos(shown);
    grid_->setSelection(selectedPhotos_, showingMultiSelect_);
    grid_->setVisible(!empty);
    emptyState_->setVisible(empty);
    emptySymbol_ = showOnlyFavorites_ ? QStringLiteral("heart") : QStringLiteral("camera.fill");
    emptySymbolLabel_->setPixmap(
        QPixmap::fromImage(Bundle::symbol(emptySymbol_, 48, style::white(0.3), devicePixelRatioF())));
    emptyTextLabel_->setText(showOnlyFavorites_ ? QStringLiteral("No Favorite Photos") : QStringLiteral("No Photos"));

    // A favourite mark changed anywhere changes the filtered list.
    photoSubscriptions_.clear();
    // All photos are observed, not just the shown ones, since a photo hidden by the filter has to
    // appear once it becomes a favourite. The old subscriptions are dropped first, otherwise each
    // refresh would add one more callback per photo.
    for (const auto& photo : photos())
        photoSubscriptions_.push_back(photo->observe([this](Photo::Property p) {
            if (p == Photo::Property::isFavorite && showOnlyFavorites_)
                scheduleRefresh();
        }));

    // The pager follows the list it was built from.
    if (pager_)
        pager_->setPhotos(shown);
    // Comes last because it also restores the stacking order of everything above the grid.
    refreshToolbars();
}

void GalleryView::refreshToolbars()
{
    countLabel_->setText(QString::number(filteredPhotos().size()));
    selectedCountLabel_->setText(QString::number(selectedPhotos_.size()));
    // A copy of the style is changed and set back, so size and pressed fill stay as
    // toolbarButton() made them.
    auto favorites = favoritesButton_->style();
    favorites.symbol = showOnlyFavorites_ ? QStringLiteral("heart.fill") : QStringLiteral("heart");
    favorites.symbolColor = showOnlyFavorites_ ? KiploTheme::systemRed() : QColor(Qt::white);
    favoritesButton_->setStyle(favorites);
    for (QAction* action : columnsMenu_->actions())
        action->setChecked(action->data().toInt() == gridColumns());
    const bool any = !selectedPhotos_.empty();
    for (RoundSymbolButton* b : {shareButton_, deleteButton_}) {
        b->setEnabled(any);
        auto s = b->style();
        s.symbolColor = style::white(any ? 1.0 : 0.5);
        b->setStyle(s);
    }
    toolbar_->setVisible(!showingMultiSelect_);
    selectionToolbar_->setVisible(showingMultiSelect_);
    // The counts set above can change a toolbar's size hint, for example from 9 to 10, so the bars
    // are measured and centred again.
    layoutOverlays();
    // Each raise puts its widget on top of the ones before: the pager covers the toolbars, and the
    // alert covers the pager.
    toolbar_->raise();
    selectionToolbar_->raise();
    if (pager_)
        pager_->raise();
    if (alert_)
        alert_->raise();
}

// ---------------------------------------------------------------------------------------------
// Actions

void GalleryView::openPhoto(const std::shared_ptr<Photo>& photo)
{
    if (showingMultiSelect_)
        return toggleSelection(photo);
    const auto shown = filteredPhotos();
    const auto it = std::find(shown.begin(), shown.end(), photo);
    // The tapped photo may have left the filtered list since the grid was filled, and a second tap
    // may arrive with a pager already open; neither opens anything.
    if (it == shown.end() || pager_)
        return;
    selectedIndex_ = int(it - shown.begin());
    const OwnerGuard owner(this);
    // Ends the pager: showPagingMode turns false.
    auto endPaging = owner.guard([this] {
        // The pager gets this closure twice, as a constructor argument and as `dismiss`. Whichever
        // runs second finds no pager and returns.
        if (!pager_)
            return;
        pager_->hide();
        // The call can come from the pager's own code, so it is deleted later from the event loop,
        // while pager_ is cleared now and showPagingMode() turns false at once.
        pager_->deleteLater();
        pager_ = nullptr;
    });
    // The pager reads and writes selectedIndex_ through the binding. Both directions check the
    // owner, and a read after the gallery is gone gives 0 instead of touching it.
    auto* pager = new PhotoPagingView(
        shown,
        Binding<int>([owner, this] { return owner.alive() ? selectedIndex_ : 0; },
                     owner.guard([this](const int& i) { selectedIndex_ = i; })),
        endPaging, this);
    pager->setModelContext(context_);
    pager->dismiss = endPaging;
    pager_ = pager;
    pager->setGeometry(rect());
    pager->show();
    pager->raise();
}

void GalleryView::beginSelection(const std::shared_ptr<Photo>& photo)
{
    // A long press only starts selection mode; once it is on, cells are added and removed by taps.
    if (showingMultiSelect_)
        return;
    showingMultiSelect_ = true;
    // A photo may stand in the list only once, because the count, the share and the removal in
    // toggleSelection() all treat one entry as one photo.
    if (std::find(selectedPhotos_.begin(), selectedPhotos_.end(), photo) == selectedPhotos_.end())
        selectedPhotos_.push_back(photo);
    Haptics::impact(ImpactStyle::medium);
    refresh();
}

void GalleryView::toggleSelection(const std::shared_ptr<Photo>& photo)
{
    const auto it = std::find(selectedPhotos_.begin(), selectedPhotos_.end(), photo);
    if (it != selectedPhotos_.end())
        selectedPhotos_.erase(it);
    else
        selectedPhotos_.push_back(photo);
    Haptics::impact(ImpactStyle::light);
    // The photos themselves are unchanged, so only the marks and the toolbars are updated, without
    // the full refresh and its new subscriptions.
    grid_->setSelection(selectedPhotos_, showingMultiSelect_);
    refreshToolbars();
}

void GalleryView::toggleFavoritesFilter()
{
    showOnlyFavorites_ = !showOnlyFavorites_;
    refresh();
}

void GalleryView::chooseColumns(int columns)
{
    columnsSetting_.set(columns);
    refresh();
}

void GalleryView::startSelecting()
{
    showingMultiSelect_ = true;
    Haptics::impact(ImpactStyle::light);
    refresh();
}

void GalleryView::finishSelecting()
{
    // Leaving the mode also empties the selection, so the next one starts from nothing.
    showingMultiSelect_ = false;
    selectedPhotos_.clear();
    refresh();
}

void GalleryView::closeGallery()
{
    // Posted before dismissing, so observers hear of it before the gallery is told to go.
    NotificationCenter::defaultCenter().post(kDidDisappearNotification);
    if (dismiss)
        dismiss();
}

void GalleryView::confirmDeleteSelected()
{
    if (alert_)
        return;
    alert_ = AlertOverlay::present(
        this, QStringLiteral("Delete Photos"), deleteMessage(selectedPhotos_.size()),
        {{QStringLiteral("Cancel"), AlertOverlay::Role::cancel, {}},
         {QStringLiteral("Delete"), AlertOverlay::Role::destructive, [this] { deleteSelectedPhotos(); }}});
    alert_->setObjectName(QStringLiteral("deleteAlert"));
    alert_->onClosed = [this] { alert_ = nullptr; };
}

void GalleryView::deleteSelectedPhotos()
{
    // The selection is handed over before it is cleared below. A failure is only logged, and
    // selection mode ends either way.
    if (auto deleted = deletePhotos(*context_, selectedPhotos_); !deleted)
        log("Failed to delete photos: " + deleted.error().description);
    showingMultiSelect_ = false;
    selectedPhotos_.clear();
    refresh();
}

// ---------------------------------------------------------------------------------------------
// Sharing

void GalleryView::shareSelectedPhotos()
{
    if (showingShareSheet_ || preparingShare_) {
        log("⚠️ Share already in progress");
        return;
    }
    std::vector<std::string> names;
    // Only the file names go to the worker, so it never reads the Photo objects or the selection
    // from another thread.
    for (const auto& p : selectedPhotos_)
        names.push_back(p->imageFileName());
    log("🔄 Starting share for " + std::to_string(names.size()) + " selected photos");

    // prepareShareItems: the files are read, encoded and written on a worker.
    pendingShareItems_.clear();
    preparingShare_ = true;
    // Written files are removed when the screen is gone before they are ready.
    const OwnerGuard owner(lifetime_);
    // `this` is captured but not used on the worker: members are touched only in the main-queue
    // block, after the owner has been checked.
    DispatchQueue::global(QoS::userInitiated).async([this, owner, names] {
        QStringList files;
        QString folder;
        auto made = PrivateShareFolder::create(QStringLiteral("KiploShare_"));
        if (!made) {
            log("❌ Failed to create temp directory: " + made.error().toStdString());
        } else {
            folder = made->path();
            log("📁 Created temp directory: " + QDir(folder).dirName().toStdString());
            const std::size_t n = names.size();
            for (std::size_t i = 0; i < n; ++i) {
                log("📸 Processing photo " + std::to_string(i + 1) + "/" + std::to_string(n));
                const gpu::PlatformImage image = ImageFileManager::shared().loadImage(names[i]);
                if (image.isNull()) {
                    log("  ❌ No image available");
                    // A photo that cannot be read, encoded or saved is left out and the rest go
                    // on: with three selected and the second unreadable, Kiplo_1.jpg and
                    // Kiplo_3.jpg are shared.
                    continue;
                }
                log("  ✅ Image loaded, size: " + sizeText(image));
                // The number is the photo's place in the selection, also after a skipped one.
                const QString name = QStringLiteral("Kiplo_%1.jpg").arg(i + 1);
                const QByteArray data = image.jpegData(1.0);
                if (data.isEmpty()) {
                    log("  ❌ Failed to create JPEG data");
                    continue;
                }
                log("  ✅ JPEG data created, size: " + std::to_string(data.size()) + " bytes");
                const auto written = made->createFile(name, data);
                if (!written) {
                    log("  ❌ Failed to save: " + written.error().toStdString());
                    continue;
                }
                files << *written;
                log("  ✅ Saved to: " + name.toStdString());
            }
            if (files.isEmpty()) {
                log("❌ No images to share after processing");
                // With nothing written the folder goes at once, and the main-queue block stops at
                // the empty list without storing its path.
                made->remove();
            } else {
                log("✅ Successfully prepared " + std::to_string(files.size()) + " images");
                log("📤 All images ready, showing share sheet...");
            }
        }
        MainQueue::async([this, owner, files, folder] {
            if (!owner.alive()) {
                if (!folder.isEmpty())
                    OwnFiles::removeFolder(folder);
                return;
            }
            // Reset before the check for files, so that a share which produced none does not block
            // the next attempt.
            preparingShare_ = false;
            if (files.isEmpty())
                return;
            pendingShareItems_ = files;
            // From here on the view owns the folder: it is removed when the sheet closes, or by
            // the destructor if the screen goes first.
            shareFolder_ = folder;
            runOnMainAfter(lifetime_, kShareSheetDelay, [this] { presentShareSheet(); });
        });
    });
}

void GalleryView::presentShareSheet()
{
    if (showingShareSheet_)
        return;
    if (pendingShareItems_.isEmpty()) {
        log("⚠️ Sheet opened with empty items!");
        return;
    }
    // Set before the presenter runs, so that a presenter calling `closed` straight away leaves the
    // flag false and not stuck at true.
    showingShareSheet_ = true;
    // If the sheet outlives the gallery, the guard turns the callback into nothing; the destructor
    // has removed the folder by then.
    sharePresenter_(this, pendingShareItems_, OwnerGuard(lifetime_).guard([this] { shareSheetClosed(); }));
}

void GalleryView::shareSheetClosed()
{
    showingShareSheet_ = false;
    pendingShareItems_.clear();
    // The files have to exist for as long as the sheet offers them, so the folder is removed only
    // once it has closed.
    cleanUpShareDirectory();
}

void GalleryView::cleanUpShareDirectory()
{
    if (shareFolder_.isEmpty())
        return;
    OwnFiles::removeFolder(shareFolder_);
    // The empty path marks the folder as gone, so neither a second call nor the destructor tries
    // to remove it again.
    shareFolder_.clear();
    log("🗑 Cleaned up temporary share directory");
}

// ---------------------------------------------------------------------------------------------

GalleryView* galleryButtonTapped(Navigator& navigator, const std::function<void()>& pausePreview)
{
    // Runs before the store is opened, so a caller that gets nullptr back must reckon with a
    // paused preview.
    if (pausePreview)
        pausePreview();
    auto store = applicationGalleryStore();
    if (!store) {
        log("❌ [GalleryView] Cannot open the gallery store: " + store.error().description);
        return nullptr;
    }
    auto* gallery = new GalleryView((*store)->mainContext());
    navigator.present(gallery, QStringLiteral("GalleryView"));
    // Presented full screen, sliding up from the bottom edge.
    auto* slide = new QPropertyAnimation(gallery, "pos", gallery);
    slide->setDuration(350);
    // Starts one full height down: a gallery 800 high slides from y = 800 to 0 in 350 ms. The
    // animation is a child of the gallery, so it cannot outlive the widget it moves.
    slide->setStartValue(QPoint(0, gallery->height()));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return gallery;
}

} // namespace kiplo
