/*
 * Runs the common life of an AI feature screen: choose a photo, send a request, then show, save or
 * share the result. The state lives in published values, and the subscriptions made in the
 * constructor turn each change into work on the widgets, so code elsewhere only sets a value. The
 * widgets are not made until the first polish, when build can call the subclass's factories; what
 * changed earlier is read or replayed there. Callbacks that arrive later go through OwnerGuard,
 * because the screen may be gone by then. Subclasses supply the content, the condition for acting
 * and the request.
 */
#include "ai/screens/frame/AiFeatureScreen.h"

#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/frame/PaneSplit.h"
#include "ai/screens/widgets/AiEditImagePreview.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ShareActivity.h"
#include "ai/screens/widgets/ToastModifier.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/BoundSheet.h"
#include "ui/controls/ImagePicker.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/style/ViewStyle.h"

#include <QDialog>
#include <QEvent>
#include <QShowEvent>
#include <QFileDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace kiplo::ai {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// A plain widget painting one fill.
class Fill : public QWidget {
public:
    Fill(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// Put before the failure's description in both the log line and the sheet's text.
const char* const kSaveFailurePrefix = "Could not save the photo: ";

} // namespace

void AiFeatureScreen::paintChangePhotoBar(QPainter& p, const QRectF& frame)
{
    constexpr double kCorner = 2, kOutline = 0.5;
    QPainterPath shape;
    // Half the outline's width inwards, 0.25 on each side, so the stroke is not cut off at the
    // frame.
    shape.addRoundedRect(frame.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2), kCorner, kCorner);
    p.fillPath(shape, white(0.02));
    drawSymbol(p, QStringLiteral("photo"), 14, white(0.6), frame.center());
    p.setPen(QPen(white(0.15), kOutline));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

AiFeatureScreen::AiFeatureScreen(std::string source, FeatureTexts texts, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), texts_(std::move(texts))
{
    setObjectName(QStringLiteral("AiFeatureScreen"));
    // The slots are virtual: they run at delivery, once the subclass is whole.
    subscriptions_.push_back(originalImage.subscribeDropFirst([this](const auto& photo) {
        // The picker tells the origin just before it writes the photo; any other write has none.
        photoOrigin_ = std::exchange(pickedOrigin_, {});
        // Runs before the action area is updated, so a result dropped because of the new photo
        // also takes its buttons away.
        originalImageChanged(photo);
        updateActionArea();
    }));
    subscriptions_.push_back(resultImage.subscribeDropFirst([this](const auto& result) {
        // A subclass may supply another kind of well or none; the cast then gives null and the
        // well is left alone.
        if (auto* well = qobject_cast<AiEditImagePreview*>(well_))
            well->setResultImage(result);
        updateActionArea();
    }));
    subscriptions_.push_back(isProcessing.subscribeDropFirst([this](bool processing) { processingChanged(processing); }));
    // This and the flags below act as requests: true opens the presentation. When nothing can be
    // opened, or once it closes, the flag goes back to false.
    subscriptions_.push_back(showImagePicker.subscribeDropFirst([this](bool show) {
        if (show)
            presentImagePicker();
    }));
    subscriptions_.push_back(showError.subscribeDropFirst([this](bool show) {
        if (show)
            presentError();
    }));
    subscriptions_.push_back(showShareSheet.subscribeDropFirst([this](bool show) {
        if (show)
            presentShare();
    }));
    subscriptions_.push_back(showConversionFailureSheet.subscribeDropFirst([this](bool show) {
        if (show)
            presentFailure();
    }));
    subscriptions_.push_back(showBeforeAfterView.subscribeDropFirst([this](bool show) {
        if (show)
            presentBeforeAfter();
    }));
}

AiFeatureScreen::~AiFeatureScreen()
{
    // A request outliving the screen stops; its outcome reaches no one.
    task_.cancel();
    // Ended before the members are destroyed, so no slot can run on a half-destroyed screen.
    subscriptions_.clear();
}

// The photo and the picker flag are bound, but the result is passed as it stands now; later ones
// reach the well through the subscription to resultImage.
QWidget* AiFeatureScreen::makePhotoWell()
{
    return new AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>>::of(originalImage), resultImage.value(),
                                  Binding<bool>::of(showImagePicker));
}

bool AiFeatureScreen::actionCondition() const { return originalImage.value().has_value(); }

// A new photo makes the old result meaningless, so it is dropped. Clearing the photo leaves the
// result in place.
void AiFeatureScreen::originalImageChanged(const std::optional<gpu::PlatformImage>& photo)
{
    if (photo)
        resultImage = std::nullopt;
}

Binding<std::optional<gpu::PlatformImage>> AiFeatureScreen::originalImageBinding()
{
    // A picker may still hold this binding after the screen has gone: reading then gives no photo,
    // and the write is guarded as well.
    const OwnerGuard owner(this);
    return Binding<std::optional<gpu::PlatformImage>>(
        [owner, this] { return owner.alive() ? originalImage.value() : std::nullopt; },
        owner.guard([this](const std::optional<gpu::PlatformImage>& photo) { originalImage = photo; }));
}

ProgressOverlayStyle AiFeatureScreen::processingStyle()
{
    ProgressOverlayStyle style;
    style.veil = QColor::fromRgbF(0, 0, 0, 0.3f);
    style.cardFill = QColor::fromRgbF(0, 0, 0, 0.7f);
    style.cornerRadius = 12;
    style.padding = 20;
    style.spacing = 12;
    style.spinnerScale = 0.6;
    style.font = style::systemFont(12);
    style.textColor = Qt::white;
    style.outline = Qt::transparent;
    style.outlineWidth = 0;
    return style;
}

QString AiFeatureScreen::failureText() const
{
    const auto message = errorMessage.value();
    // An empty message counts as none. requestEnded relies on this when an image comes back
    // without pixels.
    return message && !message->empty() ? QString::fromStdString(*message) : texts_.failureFallback;
}

// These casts are valid only because each pointer is assigned in a single place, from a presenter
// of exactly that type. Keep the two in step when changing either.
ProgressOverlay* AiFeatureScreen::processingOverlay() const { return static_cast<ProgressOverlay*>(overlay_.data()); }
BoundSheet* AiFeatureScreen::failureSheet() const { return static_cast<BoundSheet*>(failureSheet_.data()); }
BoundSheet* AiFeatureScreen::beforeAfterSheet() const { return static_cast<BoundSheet*>(beforeAfterSheet_.data()); }
AlertOverlay* AiFeatureScreen::errorAlert() const { return static_cast<AlertOverlay*>(alert_.data()); }
ShareSheet* AiFeatureScreen::shareSheet() const { return static_cast<ShareSheet*>(shareSheet_.data()); }

// ---- building and layout

bool AiFeatureScreen::event(QEvent* event)
{
    // Qt sends Polish before the widget is first shown, after construction has finished, so the
    // virtual factories called by build reach the subclass.
    if (event->type() == QEvent::Polish)
        build();
    return QWidget::event(event);
}

void AiFeatureScreen::build()
{
    if (built_)
        return;
    // Set at the start, since layoutParts and processingChanged, both called further down, do
    // nothing while it is false.
    built_ = true;
    leftPane_ = new Fill(white(kPaneFill), this);
    leftPane_->setObjectName(QStringLiteral("leftPane"));
    // The factory may return null; the pane then stays a plain fill, and layoutParts checks for it
    // as well.
    if ((featureContent_ = makeFeatureContent()))
        featureContent_->setParent(leftPane_);
    column_ = new Fill(Qt::black, this);
    column_->setObjectName(QStringLiteral("column"));
    if ((well_ = makePhotoWell())) {
        well_->setParent(column_);
        well_->move(kWellOrigin);
    }
    changePhotoBar_ = new PaintedButton(kChangePhotoBar.size(), paintChangePhotoBar, column_);
    changePhotoBar_->setObjectName(QStringLiteral("changePhotoBar"));
    changePhotoBar_->move(kChangePhotoBar.topLeft());
    // Only raises the flag, so the bar and the photo well open the picker by the same path.
    connect(changePhotoBar_, &QAbstractButton::clicked, this, [this] { showImagePicker = true; });
    resultButtons_ = new ResultViewButtonGroup([this] { saveAction(); }, [this] { shareAction(); }, false, nullptr,
                                               isProcessing.value(), column_);
    actionButton_ = new AiFeatureActionButton(texts_.actionSymbol, texts_.idleText, texts_.runningText, column_);
    connect(actionButton_, &QAbstractButton::clicked, this, [this] { startAction(); });
    // The starting state is set without a fade, and before layoutParts, which reads it to place
    // the result buttons.
    actionButton_->setPresent(actionCondition(), false);
    actionButton_->setRunning(isProcessing.value());
    resultButtons_->setVisible(resultImage.value().has_value());
    ToastModifier::attach(this, Binding<bool>::of(showSaveToast), QStringLiteral("Saved"),
                          QStringLiteral("checkmark.circle.fill"), kToastSeconds);
    layoutParts();
    // What was asked before the parts existed.
    if (isProcessing.value())
        processingChanged(true);
    // presentFailure refuses to run before the parts exist, so a failure flagged earlier is shown
    // now.
    if (showConversionFailureSheet.value())
        presentFailure();
}

void AiFeatureScreen::updateActionArea()
{
    if (!built_)
        return;
    // Has to precede layoutParts, which asks the button whether it is present.
    actionButton_->setPresent(actionCondition());
    resultButtons_->setVisible(resultImage.value().has_value());
    layoutParts();
}

void AiFeatureScreen::layoutParts()
{
    if (!built_)
        return;
    // The split is either a side column or, when stacked, a band; the rest of the method handles
    // both through `left` and `width`.
    const PaneSplit split = splitPanes(size(), kColumnWidth, kBandHeight);
    leftPane_->setGeometry(split.pane);
    if (featureContent_)
        featureContent_->setGeometry(leftPane_->rect());
    column_->setGeometry(split.column);
    // The photo section keeps the column's first 180 points; the action area is the column's
    // width, or in a band the rest of the band beside the photo section.
    const int left = split.stacked ? kColumnWidth : 0;
    // In a column 180 wide, the 170 wide button starts at (180 - 170) / 2 = 5. In a band 800 wide,
    // `left` is 180 and 620 remain, so it starts at 180 + 225 = 405.
    const int width = split.column.width() - left;
    // From the bottom up: the action button, then the result buttons 20 above it.
    int above = split.column.height() - kActionBottomPadding;
    // The button stops counting as present when its fade out begins, so the result buttons take
    // the lower place at once while it fades where it was.
    if (actionButton_->isPresent()) {
        above -= AiFeatureActionButton::kHeight;
        actionButton_->placeFace(QPoint(left + (width - AiFeatureActionButton::kWidth) / 2, above));
        above -= kActionSpacing;
    }
    resultButtons_->move(left + (width - resultButtons_->width()) / 2, above - resultButtons_->height());
}

void AiFeatureScreen::resizeEvent(QResizeEvent*) { layoutParts(); }

void AiFeatureScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They do not count as appearing, so subclasses do not reload their content for
    // them.
    if (!event->spontaneous())
        appeared();
}

void AiFeatureScreen::paintGround(QPainter& p, const QRect& frame)
{
    QLinearGradient ground(frame.topLeft(), frame.bottomRight());
    ground.setColorAt(0, Qt::black);
    ground.setColorAt(1, QColor::fromRgbF(kGradientEnd, kGradientEnd, kGradientEnd));
    p.fillRect(frame, ground);
}

void AiFeatureScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintGround(p, rect());
}

// ---- the request

void AiFeatureScreen::startAction()
{
    // One request at a time: requestEnded clears this again on success, failure and cancellation
    // alike.
    if (isProcessing.value())
        return;
    const auto photo = originalImage.value();
    // The condition is asked again here because a button that is fading out can still be clicked.
    if (!photo || !actionCondition())
        return;
    web::ServiceTask::Call call = makeRequest(*photo);
    // An empty call means the subclass declines. It is checked before any state changes, so
    // nothing has to be undone.
    if (!call)
        return;
    // Set before the task starts; its subscription disables the button and brings up the overlay.
    isProcessing = true;
    postProcessingState(true, source_);
    // The photo's origin is captured now, since another photo may be chosen while the request
    // runs, and the result belongs to the one that was sent.
    task_ = web::ServiceTask::run(OwnerGuard(this), std::move(call),
                                  [this, origin = photoOrigin_](web::ServiceTask::Result result) {
                                      // Stored before requestEnded publishes the result, so that a
                                      // save reads the matching origin. A failed request leaves
                                      // the previous result's origin alone.
                                      if (result && !result->isNull())
                                          resultOrigin_ = origin;
                                      requestEnded(std::move(result));
                                  });
}

void AiFeatureScreen::requestEnded(web::ServiceTask::Result result)
{
    if (result && !result->isNull()) {
        // Published while still processing, so the result is already in place when the overlay
        // goes away.
        resultImage = *result;
        isProcessing = false;
        postProcessingState(false, source_);
        return;
    }
    isProcessing = false;
    postProcessingState(false, source_);
    // An image without pixels has no error to look at, hence the test of `result` first.
    if (!result && result.error().kind() == web::ServiceError::Kind::cancelled) {
        // Cancelled as the application ends: nothing to tell.
        log("[AiFeatureScreen] " + source_ + ": the request was cancelled");
        return;
    }
    // An image without pixels is no result: the failure sheet's fallback tells it.
    errorMessage = result ? std::string() : web::describe(result.error());
    // Raised after the message is set, because presentFailure reads the text the moment the flag
    // changes.
    showConversionFailureSheet = true;
}

void AiFeatureScreen::processingChanged(bool processing)
{
    if (!built_)
        return;
    actionButton_->setRunning(processing);
    resultButtons_->setProcessing(processing);
    // Repeated calls with the same value are harmless: a second overlay is not made, and there is
    // nothing to delete when none is up.
    if (processing && !overlay_) {
        auto* overlay = new ProgressOverlay(Bundle::localizedString(QStringLiteral("Processing...")), processingStyle(), this);
        overlay->setObjectName(QStringLiteral("processingOverlay"));
        overlay->present();
        overlay_ = overlay;
    } else if (!processing && overlay_) {
        delete overlay_.data();
    }
}

// ---- save and share

void AiFeatureScreen::saveAction()
{
    const auto result = resultImage.value();
    // Further clicks are ignored until saveEnded, which the denied path and the library's answer
    // both reach.
    if (!result || saving_)
        return;
    saving_ = true;
    using media::PhotoAuthorizationStatus;
    // Options and image are both taken now, before the wait for permission, so a newer result
    // cannot end up saved with this one's origin or the other way round.
    const media::AssetCreationOptions options = media::creationOptions(resultOrigin_);
    media::PhotoLibrary::requestAuthorization(OwnerGuard(this).guard([this, image = *result, options](PhotoAuthorizationStatus status) {
        // Any status other than these three goes on to save. A status still undetermined after
        // asking is reported as denied.
        if (status == PhotoAuthorizationStatus::denied || status == PhotoAuthorizationStatus::restricted
            || status == PhotoAuthorizationStatus::notDetermined) {
            saveEnded(status == PhotoAuthorizationStatus::restricted
                                  ? QStringLiteral("Photo library access is restricted")
                                  : QStringLiteral("Photo library access denied"));
            return;
        }
        media::PhotoLibrary::shared().addImage(
            image.uprightBitmap(), options,
            OwnerGuard(this).guard([this](std::optional<media::Asset>, std::optional<media::PhotoLibraryError> error) {
                saveEnded(error ? std::optional(error->description) : std::nullopt);
            }));
    }));
}

void AiFeatureScreen::saveEnded(std::optional<QString> failure)
{
    saving_ = false;
    if (!failure) {
        showSaveToast = true;
        return;
    }
    // For example "Could not save the photo: Photo library access denied". The failure sheet shows
    // this text in place of the feature's fallback.
    const std::string text = kSaveFailurePrefix + failure->toStdString();
    log("❌ [AiFeatureScreen] " + text);
    errorMessage = text;
    showConversionFailureSheet = true;
}

void AiFeatureScreen::shareAction() { showShareSheet = true; }

// ---- presentations

void AiFeatureScreen::presentImagePicker()
{
    if (picker_)
        return;
    ImagePickCallbacks callbacks;
    // Only remembers the origin. The write of the photo that follows moves it into photoOrigin_
    // and empties it, so it cannot stick to a later photo from elsewhere.
    callbacks.origin = OwnerGuard(this).guard([this](const media::PhotoOrigin& origin) { pickedOrigin_ = origin; });
    QFileDialog* dialog = ImagePicker::present(this, originalImageBinding(), std::move(callbacks));
    // Without a dialog there is no finished signal to lower the flag, so it is done here.
    if (!dialog) {
        showImagePicker = false;
        return;
    }
    picker_ = dialog;
    connect(dialog, &QDialog::finished, this, [this] {
        // A closed picker no longer blocks the next, even before it is deleted.
        picker_ = nullptr;
        showImagePicker = false;
        imagePickerClosed();
    });
}

void AiFeatureScreen::presentError()
{
    if (alert_)
        return;
    const auto message = errorMessage.value();
    // Only an absent message gets the stock text; an empty one is shown as it is, unlike in
    // failureText.
    const QString text = message ? QString::fromStdString(*message) : QStringLiteral("Unknown error occurred");
    auto* alert = AlertOverlay::present(this, Bundle::localizedString(QStringLiteral("Error")), text,
                                        {{Bundle::localizedString(QStringLiteral("OK")), AlertOverlay::Role::cancel, {}}});
    alert_ = alert;
    // The pointer is cleared before the flag drops, so a new error can open its own alert.
    alert->onClosed = OwnerGuard(this).guard([this] {
        alert_ = nullptr;
        showError = false;
    });
}

void AiFeatureScreen::presentShare()
{
    // While a sheet is up, another request to share leaves it alone.
    if (shareSheet_)
        return;
    const auto result = resultImage.value();
    if (result)
        shareSheet_ = presentShareSheet(this, {*result}, OwnerGuard(this).guard([this](ShareSheet::Outcome, const QString&) {
            showShareSheet = false;
        }));
    // Without a result nothing opens.
    if (!shareSheet_)
        showShareSheet = false;
}

void AiFeatureScreen::presentFailure()
{
    // A sheet still sinking makes room for the new one.
    if (!built_ || (failureSheet() && !failureSheet()->isClosing()))
        return;
    // The text is fixed when the sheet opens; a failure arriving while it is open does not replace
    // it.
    failureSheet_ = BoundSheet::present(this, Binding<bool>::of(showConversionFailureSheet),
                                        new ConversionFailureView(failureText()));
}

void AiFeatureScreen::presentBeforeAfter()
{
    if (!built_ || (beforeAfterSheet() && !beforeAfterSheet()->isClosing()))
        return;
    // Made only after the check above, so no content widget is created without a sheet to take it.
    QWidget* content = makeBeforeAfterContent();
    if (!content) {
        showBeforeAfterView = false;
        return;
    }
    beforeAfterSheet_ = BoundSheet::present(this, Binding<bool>::of(showBeforeAfterView), content);
}

} // namespace kiplo::ai
