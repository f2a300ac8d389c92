/*
 * Shows a finished photo on black above a bar of buttons for its hashtag, copying, sharing, saving
 * and closing. showResult keeps the photo and starts its JPEG encoding on saveQueue_; a save
 * queued behind it takes those bytes, adds the metadata and gives them to the library writer,
 * whose answer returns as a notice or an alert. Tag text and photo fade against each other through
 * two animated values. Delayed steps and save answers are tied to lifetime_, so they do not reach
 * a screen that has gone.
 */
#include "capture/screens/ResultViewController.h"

#include "capture/PhotoLibraryWriter.h"
#include "capture/SizeText.h"
#include "core/film/FilterSettings.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Bundle.h"
#include "platform/Haptics.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ShareSheet.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace kiplo {

namespace {


// The film's name: the first non-empty piece of the film file's name split at full stops.
std::string filmName()
{
    // A film file called "gold.cube" gives "gold", and ".gold.cube" does too because empty pieces
    // are skipped. An empty name, or one of full stops alone, leaves no pieces and gives an empty
    // string.
    const QStringList pieces =
        QString::fromStdString(FilterSettings::shared().filterName()).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? std::string() : pieces.front().toStdString();
}

PaintedButton* barButton(const QString& title, QWidget* parent)
{
    // The size matches the 64 by 44 that layoutViews gives each button. The title is painted by
    // hand, so it is also set as the accessible name.
    auto* button = new PaintedButton(QSize(64, 44), {}, parent);
    button->setAccessibleName(title);
    button->setPainter([button, title](QPainter& p, const QRectF& frame) {
        p.setFont(KiploViewTheme::font(13));
        p.setPen(button->isDown() ? QColor(255, 255, 255, 140) : QColor(Qt::white));
        p.drawText(frame, Qt::AlignCenter, title);
    });
    return button;
}

} // namespace

// Black at half opacity over the screen with the "savedNotice" image in its centre.
class SavedNotice : public QWidget {
public:
    explicit SavedNotice(QWidget* parent) : QWidget(parent), image_(Bundle::image(QStringLiteral("savedNotice")))
    {
        setObjectName(QStringLiteral("savedNotice"));
        // Presses pass through to the screen below, so the bar stays usable while the notice is
        // up.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
        if (!image_.isNull()) {
            // Pixels are turned into layout units: an image 300 pixels wide at a ratio of 2 is
            // drawn 150 wide. Without the image only the dimming is painted.
            const QSizeF size = QSizeF(image_.size()) / image_.devicePixelRatio();
            p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image_);
        }
    }

private:
    QImage image_;
};

// The photo fitted whole on the screen, drawn at the screen's image alpha from a copy made at the
// screen's size (the full photo is turned and scaled once, not on every frame of a fade).
class ResultViewController::ImageView : public QWidget {
public:
    explicit ImageView(ResultViewController& screen) : QWidget(&screen), screen_(screen)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The screen's photo changed.
    void photoChanged()
    {
        // The copy has to be dropped here: paintEvent compares sizes only, and would go on drawing
        // the old photo when the new one fits to the same size.
        shown_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (screen_.image_.isNull())
            return;
        // A 4000 × 3000 photo in a 400 × 800 view fits to 400 × 300 and starts at (800 − 300) / 2
        // = 250 from the top. At a pixel ratio of 2 the copy made for it is 800 × 600.
        const QSizeF fit = screen_.image_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        const QSize pixels = (fit * devicePixelRatioF()).toSize();
        if (pixels.isEmpty())
            return;
        // Remade after a new photo, a resize or a change of pixel ratio; a dropped copy has size 0
        // × 0 and never matches. The aspect ratio can be ignored because the target size already
        // has the photo's proportions.
        if (shown_.size() != pixels)
            shown_ = screen_.image_.uprightBitmap().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(screen_.imageAlpha_->value()); // the painter keeps it within 0 … 1
        p.drawImage(target, shown_);
    }

private:
    ResultViewController& screen_;
    QImage shown_;
};

ResultViewController::ResultViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultViewController"));
    LiveInstance<ResultViewController>::set(this);
    // Both values exist before the ImageView, which reads imageAlpha_ whenever it paints.
    tagAlpha_ = new AnimatedValue(0, this);
    imageAlpha_ = new AnimatedValue(1, this);
    imageView_ = new ImageView(*this);
    tagText_ = new QLabel(this);
    tagText_->setObjectName(QStringLiteral("tagText"));
    tagText_->setWordWrap(true);
    tagText_->setAlignment(Qt::AlignCenter);
    tagText_->setFont(KiploViewTheme::font(15));
    tagText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = tagText_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    tagText_->setPalette(palette);
    setAlpha(tagText_, 0);
    connect(tagAlpha_, &AnimatedValue::changed, tagText_, [this](double a) { setAlpha(tagText_, a); });
    // The label takes its alpha from each change, whereas the photo only needs a repaint, as its
    // paintEvent reads the value itself.
    connect(imageAlpha_, &AnimatedValue::changed, imageView_, [this] { imageView_->update(); });

    bottomWrapper_ = new QWidget(this);
    bottomWrapper_->setObjectName(QStringLiteral("bottomWrapper"));
    tag_ = barButton(QStringLiteral("#TAG"), bottomWrapper_);
    copy_ = barButton(QStringLiteral("COPY"), bottomWrapper_);
    share_ = barButton(QStringLiteral("SHARE"), bottomWrapper_);
    save_ = barButton(QStringLiteral("SAVE"), bottomWrapper_);
    close_ = barButton(QStringLiteral("CLOSE"), bottomWrapper_);
    connect(tag_, &QAbstractButton::clicked, this, [this] { showTag(); });
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyTag(); });
    connect(share_, &QAbstractButton::clicked, this, [this] { shareImage(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { saveImage(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { closeResult(); });
}

ResultViewController::~ResultViewController()
{
    // Ended first, while the members still exist, so that work waiting on lifetime_ finds its
    // owner gone before anything is torn down.
    lifetime_.end();
    LiveInstance<ResultViewController>::clear(this);
}

ResultViewController* ResultViewController::current() { return LiveInstance<ResultViewController>::get(); }

QByteArray ResultViewController::imageData() const { return *imageData_; }
QString ResultViewController::tagText() const { return tagText_->text(); }
// Judged by the target, not the value on screen, so a tag that is still fading in already counts
// as shown.
bool ResultViewController::isTagShown() const { return tagAlpha_->target() != 0; }
double ResultViewController::imageAlpha() const { return imageAlpha_->target(); }
AlertOverlay* ResultViewController::alert() const { return alert_; }

QString ResultViewController::copiedNotice()
{
    return Locale::isKorean() ? QStringLiteral("\n\n태그가 복사 되었습니다\n사진 공유 할 때 붙여 넣으세요!")
                              : QStringLiteral("\n\nThe tag has been copied\nPaste when sharing photos!");
}

// ---- layout

void ResultViewController::showEvent(QShowEvent*) { firstLayout(); }

void ResultViewController::firstLayout()
{
    // The first show or resize, whichever comes first, does this once. A second pass would put the
    // prefix in front of the tag again. With the film file "gold.cube" the tag begins "#KIPLO
    // (gold) ", and a film chosen later does not change it.
    if (isLayoutSubview_)
        return;
    isLayoutSubview_ = true;
    tagString_ = "#KIPLO (" + filmName() + ") " + tagString_;
    setTagAlpha(0, imageAlpha_->target(), false);
    layoutViews();
}

void ResultViewController::resizeEvent(QResizeEvent*)
{
    firstLayout();
    layoutViews();
}

void ResultViewController::layoutViews()
{
    imageView_->setGeometry(rect());
    const int margin = 24;
    // The width would turn negative on a screen narrower than the two margins, 48 in all.
    tagText_->setGeometry(margin, 0, std::max(0, width() - 2 * margin), height() - kBarHeight);
    bottomWrapper_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    const QList<QAbstractButton*> buttons{tag_, copy_, share_, save_, close_};
    // At a width of 400 each of the five cells is 80 wide, and (80 − 64) / 2 = 8 puts the buttons
    // at 8, 88, 168, 248 and 328. Below a width of 320 the cells are narrower than the buttons,
    // which then overlap.
    const double cell = double(width()) / buttons.size();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(int(i * cell + (cell - 64) / 2), (kBarHeight - 44) / 2, 64, 44);
}

void ResultViewController::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

// ---- the photo

void ResultViewController::showResult(const gpu::PlatformImage& image, std::optional<media::ImageProperties> metadata)
{
    setAlpha(save_, 1);
    image_ = image;
    // Only the metadata given with this photo goes with it.
    metadata_ = std::move(metadata);
    // Each photo gets a fresh buffer. A save already queued for the previous photo holds the old
    // one and still writes the photo it was pressed for.
    imageData_ = std::make_shared<QByteArray>();
    saveQueue_.async([image, data = imageData_] { *data = image.jpegData(kJpegQuality); });
    imageAlpha_->set(1);
    imageView_->photoChanged();
    log("### show Image " + capture::sizeText(image.size()));
}

// ---- the hashtag text

void ResultViewController::showTag()
{
    // A second press while the tag is up would start another chain of delayed steps.
    if (isTagShown())
        return;
    tagText_->setText(QString::fromStdString(tagString_));
    setTagAlpha(1, 0.3, true);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(tagString_));
    // Starts a chain: after this delay the notice replaces the tag in the label, and kTagHideDelay
    // after that the text is hidden and the photo returns to full opacity.
    runOnMainAfter(lifetime_, kCopiedNoticeDelay, [this] { showCopiedNotice(); });
}

void ResultViewController::showCopiedNotice()
{
    Haptics::impact(ImpactStyle::light);
    tagText_->setText(copiedNotice());
    runOnMainAfter(lifetime_, kTagHideDelay, [this] { setTagAlpha(0, 1, false); });
}

void ResultViewController::copyTag()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(tagText_->text());
}

void ResultViewController::setTagAlpha(double tagAlpha, double imageAlpha, bool animated)
{
    if (animated) {
        tagAlpha_->animateTo(tagAlpha, AnimationCurve::easeInOut(kTagFade));
        imageAlpha_->animateTo(imageAlpha, AnimationCurve::easeInOut(kTagFade));
        return;
    }
    // Label and photo are refreshed directly as well, so the result does not depend on whether
    // set() reports a change.
    tagAlpha_->set(tagAlpha);
    imageAlpha_->set(imageAlpha);
    setAlpha(tagText_, tagAlpha);
    imageView_->update();
}

// ---- share

void ResultViewController::shareImage()
{
    // Nothing to share without a photo.
    if (image_.isNull())
        return;
    ShareSheet::present(this, ShareItem::image(image_, QStringLiteral("KIPLO.jpg")));
}

// ---- save

void ResultViewController::saveImage()
{
    if (image_.isNull()) {
        log("saveImage: no photo to save");
        return;
    }
    // Passed as a copy, so the metadata stays with the photo and a second save carries it too.
    saveImageWithExif(metadata_);
}

void ResultViewController::saveImageWithExif(std::optional<media::ImageProperties> metadata)
{
    log("saveImageWithExif");
    // Taken before the work leaves for the queue. The screen may be gone by the time the encoding
    // or the writer answers, so later uses of the screen go through this guard.
    const OwnerGuard owner(lifetime_);
    // After the photo's own encoding, on the same queue.
    saveQueue_.async([this, owner, data = imageData_, metadata = std::move(metadata)] {
        // A copy, so that adding metadata leaves the shared encoded photo as it was. The encoding
        // was queued earlier and has ended by now, so empty bytes mean that it failed.
        QByteArray bytes = *data;
        if (bytes.isEmpty())
            return runOnMain(owner, [this] { showSaveFailure("The photo could not be encoded"); });
        if (metadata) {
            QString error;
            if (const auto withMetadata = media::ImageMetadata::writeData(bytes, *metadata, &error))
                bytes = *withMetadata;
            else
                log("⚠️ [ResultViewController] The metadata could not be written; the photo is saved without it: "
                    + error.toStdString());
        }
        // The writer finds or makes the album before it adds the photo.
        capture::PhotoLibraryWriter::shared().save(std::move(bytes), std::nullopt,
                                                   [this, owner](capture::PhotoLibraryWriter::Result result) {
                                                       // Only the notice or alert is dropped when the
                                                       // screen has gone; the writer's work is already
                                                       // done.
                                                       if (!owner.alive())
                                                           return;
                                                       if (result)
                                                           return showSavedNotice();
                                                       showSaveFailure(capture::describe(result.error()));
                                                   });
    });
}

void ResultViewController::showSavedNotice()
{
    // A save made while an earlier notice is still up replaces it, so the two dimmings do not stay
    // stacked.
    if (notice_)
        notice_->deleteLater();
    auto* notice = new SavedNotice(this);
    notice_ = notice;
    notice->setGeometry(rect());
    notice->show();
    notice->raise();
    // Tied to the notice and not to the screen, so a notice that is replaced takes its pending
    // fade and removal with it.
    runOnMainAfter(notice, kSavedNoticeFadeStart, [notice] {
        auto* fade = new AnimatedValue(1, notice);
        QObject::connect(fade, &AnimatedValue::changed, notice, [notice](double a) { setAlpha(notice, a); });
        fade->animateTo(0, AnimationCurve::easeInOut(kSavedNoticeFade));
    });
    // Counted from the showing, as the fade's start is. It has to be at least
    // kSavedNoticeFadeStart plus kSavedNoticeFade for the fade to be seen to its end.
    runOnMainAfter(notice, kSavedNoticeGone, [notice] { notice->deleteLater(); });
}

void ResultViewController::showSaveFailure(const std::string& reason)
{
    alert_ = AlertOverlay::present(this, QStringLiteral("Error"), QString::fromStdString(reason),
                                   {{QStringLiteral("OK"), AlertOverlay::Role::normal, {}}});
}

void ResultViewController::closeResult()
{
    // The hook runs while the photo is still held, and members are used after it returns, so it
    // must not delete the screen on the spot. With the photo then dropped, sharing and saving do
    // nothing until the next showResult.
    if (closed)
        closed();
    image_ = gpu::PlatformImage();
    imageView_->photoChanged();
}

} // namespace kiplo
