/*
 * Shows a column of style cells beside a preview of the sample photo run through the chosen style.
 * The first resize with a real size builds the views, and a delayed call then marks the stored row
 * without rendering it. A click takes its row number to didSelectItem, which marks the cell,
 * renders on a queue of its own and passes the bitmap to the preview unless a later choice was
 * made meanwhile. The row number links cells, style list and stored setting, so their order must
 * agree.
 */
#include "settings/legacy/Setting_Print.h"

#include "core/settings/CameraSettings.h"
#include "effects/print/BasicEffectClass.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "resources/RecipeNames.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"
#include "ui/theme/KiploTheme.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiplo {

namespace {

using resources::kDatePrintPreviewSample;

// Shows an image fitted into its frame, with corners of 2.
class PreviewView : public QWidget {
public:
    using QWidget::QWidget;
    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    // Clips to the rounded frame and centres the image in its own proportions: 400x300 in a
    // 300x200 frame is scaled to 266x200 and drawn 17 in from the left. A null image paints
    // nothing.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 2, 2);
        p.setClipPath(clip);
        if (image_.isNull())
            return;
        QSizeF size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image_);
    }

private:
    QImage image_;
};

// Falls back to a plain grey image when the bundled photo is missing, so the page still has
// proportions for its cells and pixels to render.
QImage loadSample()
{
    const QString name = QString::fromUtf8(kDatePrintPreviewSample.data(), qsizetype(kDatePrintPreviewSample.size()));
    const QImage image = Bundle::image(name);
    if (!image.isNull())
        return image;
    log(name.toStdString() + " not found: a grey placeholder stands in");
    QImage grey(resources::kRecipeSampleWidth, resources::kRecipeSampleHeight, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    return grey;
}

} // namespace

// ---- EffectCell

EffectCell::EffectCell(const QRect& frame, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& face) { paintFace(p, face); }, parent)
{
    setGeometry(frame);
    label = new QLabel(this);
    label->setGeometry(QRect(QPoint(), frame.size()));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label covers the whole cell, so the mouse passes through it to the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyLook(false);
    setSelected(false);
}

// Changes the colours but not selected_, which the callers set themselves. It styles the label, so
// the label must exist first.
void EffectCell::applyLook(bool selected)
{
    background_ = selected ? KiploTheme::red() : KiploTheme::surface();
    label->setStyleSheet(selected ? QStringLiteral("color: white; background: transparent;")
                                  : QStringLiteral("color: rgba(255, 255, 255, 128); background: transparent;"));
    update();
}

void EffectCell::setSelected(bool selected)
{
    selected_ = selected;
    applyLook(selected);
}

void EffectCell::prepareForReuse()
{
    log("EffectCell prepareForReuse");
    selected_ = false;
    applyLook(false);
}

void EffectCell::paintFace(QPainter& p, const QRectF& frame) const
{
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    p.fillPath(shape, background_);
}

// ---- Setting_Print

Setting_Print::Setting_Print(QWidget* parent) : SettingSubView(parent)
{
    // The GPU context first, as the sample becomes a GPU image.
    Kiplo_GpuContextHelper::shared();
    samplePhoto = loadSample();
}

// Defined here because deleting renderQueue_ needs the complete DispatchQueue, which the header
// only declares.
Setting_Print::~Setting_Print() = default;

BundlePicture Setting_Print::menuIcon() const { return BundlePicture::symbol(QStringLiteral("film.fill")); }

// The position in this list is the row that a click reports and that the stored setting is
// compared with: row 0 is BasicEffectClass, row 18 PolaroidFrame_Type11. Reordering it changes
// which style a stored row marks.
std::vector<std::shared_ptr<BasicEffectClass>> Setting_Print::printStyleList()
{
    return {std::make_shared<BasicEffectClass>(),      std::make_shared<DatePrintFrame>(),
            std::make_shared<DatePrintFrame_film>(),   std::make_shared<DatePrintFrame_Mono>(),
            std::make_shared<DatePrintFrame_nn>(),     std::make_shared<DatePrintFrame_white>(),
            std::make_shared<DatePrintFrame_dots>(),   std::make_shared<DatePrintFrame_dot2>(),
            std::make_shared<FilmOverFrame_01>(),      std::make_shared<FilmOverFrame_02>(),
            std::make_shared<FilmOverFrame_03>(),      std::make_shared<FilmOverFrame_04>(),
            std::make_shared<DatePrintFrame_hand01>(), std::make_shared<DatePrintFrame_hand02>(),
            std::make_shared<DatePrintFrame_hand03>(), std::make_shared<PolaroidFrame_Type3>(),
            std::make_shared<PolaroidFrame_Type8>(),   std::make_shared<PolaroidFrame_Type9>(),
            std::make_shared<PolaroidFrame_Type11>()};
}

// Waits for a size above zero, as setupViews derives the preview's frame from it. Later resizes
// move just the column: at a width of 540 it starts at 540 - 20 - 80 = 440.
void Setting_Print::resizeEvent(QResizeEvent*)
{
    if (!isSetup && width() > 0 && height() > 0) {
        setupViews();
        isSetup = true;
    }
    if (collectionView)
        collectionView->setGeometry(width() - kColumnTrailing - kColumnWidth, 0, kColumnWidth, height());
}

void Setting_Print::setupViews()
{
    // Cells take the photo's proportions, so a 400x300 photo gives 80x60. The 0.75 avoids a
    // division by zero for an empty photo.
    const double aspect = samplePhoto.width() > 0 ? double(samplePhoto.height()) / samplePhoto.width() : 0.75;
    itemSize = QSizeF(kColumnWidth, kColumnWidth * aspect);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto styles = printStyleList();
    for (int row = 0; row < int(styles.size()); ++row) {
        auto* cell = new EffectCell(QRect(QPoint(), itemSize.toSize()));
        cell->setFixedSize(itemSize.toSize());
        // The reference lasts for the loop because styles holds the object; the click handler
        // keeps just the row.
        const BasicEffectClass& style = *styles[std::size_t(row)];
        if (const auto font = Bundle::fontIfAvailable(QString::fromStdString(style.fontName()), 14))
            cell->label->setFont(*font);
        cell->label->setText(QString::fromStdString(style.name()));
        connect(cell, &QAbstractButton::clicked, this, [this, row] { didSelectItem(row); });
        column->addWidget(cell);
        cells_.push_back(cell);
    }
    // The scroll area sizes the content when it is set, so the cells must already be in its
    // layout.
    scroll->setWidget(content);
    // This has to follow setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    collectionView = scroll;

    // The preview's frame, once, from the page's size now.
    auto* preview = new PreviewView(this);
    // Leaves 10 at the left and 30 before the column: a 540x400 page with a 400x300 photo gives a
    // 400x300 preview at y 50.
    const int w = std::max(0, width() - kColumnWidth - 60);
    const int h = int(w * aspect);
    preview->setGeometry(10, (height() - h) / 2, w, h);
    preview->lower();
    previewImageView = preview;
    scroll->show();
    preview->show();

    runOnMainAfter(this, kRestoreDelay, [this] { restoreSelection(); });
}

// Goes through select and not didSelectItem, so the cell is marked but no render starts. The range
// is checked in 64 bits before the cast, so a huge stored value can't wrap round to a valid row.
void Setting_Print::restoreSelection()
{
    const std::int64_t row = camera_settings::datePrint();
    if (row >= 0 && row < std::int64_t(cells_.size()))
        select(int(row));
}

int Setting_Print::selectedRow() const
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i]->isSelected())
            return int(i);
    return -1;
}

// Sets the cells in one pass so that at most one is marked; a row outside the list clears them
// all.
void Setting_Print::select(int row)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setSelected(int(i) == row);
}

void Setting_Print::didSelectItem(int row)
{
    const auto styles = printStyleList();
    if (row < 0 || row >= int(styles.size()))
        return;
    select(row);
    // The sample through the style, off the interface thread; only the newest choice is shown.
    const int generation = ++generation_;
    if (!renderQueue_)
        renderQueue_ = std::make_unique<DispatchQueue>("settings.print-preview");
    runOnWorker(
        *renderQueue_, this,
        [style = styles[std::size_t(row)], sample = samplePhoto] {
            const gpu::Image styled = style->apply(gpu::Image::fromQImage(sample, true), QDateTime::currentDateTime());
            const auto shown = Kiplo_GpuContextHelper::shared().uiImage(styled);
            // A failed conversion becomes a null image, which leaves the preview blank if this is
            // still the newest request.
            return shown ? shown->bitmap() : QImage();
        },
        [this, generation](const QImage& bitmap) {
            if (generation != generation_)
                return;
            preview_ = bitmap;
            // The cast holds because setupViews stores a PreviewView in this pointer.
            static_cast<PreviewView*>(previewImageView)->setImage(bitmap);
        });
}

// ---- Setting_Lens

Setting_Lens::Setting_Lens(QWidget* parent) : SettingSubView(parent) {}

BundlePicture Setting_Lens::menuIcon() const { return BundlePicture::symbol(QStringLiteral("camera.aperture")); }

} // namespace kiplo
