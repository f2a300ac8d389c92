/*
 * Runs a photo editing screen: a photo is picked, options and free text become a prompt, the
 * reduced photo is sent to the Gemini service, and the returned picture is laid over the original
 * for comparison and saving. Construction builds the widgets, then connects them; resizing places
 * them by hand. Two counters guard against late answers, readToken_ for photo reads and photo_ for
 * edits, while generating_ and saving_ admit one request and one save at a time. Callbacks of slow
 * work go through guards on lifetime_, which the destructor ends.
 */
#include "ai/screens/portrait/BananaFaceImageEditViewController.h"

#include "ai/clients/GeminiImageService.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/ImagePicker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/StyledButton.h"
#include "ui/controls/WheelPicker.h"
#include "ui/util/ScrollIndicator.h"

#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTextDocument>

#include <cmath>

namespace kiplo {

namespace {

// The platform's light-appearance colours.
const QColor kBackground(255, 255, 255);
const QColor kSecondaryBackground(242, 242, 247);
const QColor kBlue(0, 122, 255), kGreen(52, 199, 89), kPurple(175, 82, 222), kOrange(255, 149, 0), kPink(255, 45, 85);
const QColor kGray4(209, 209, 214);
const QColor kLabel(0, 0, 0);
const QColor kPlaceholder(60, 60, 67, 77);
const QColor kPickerBand(118, 118, 128, 31);
// QSlider counts in whole numbers, so the range 0 to 1 is cut into 1000 steps: position 250 means
// 0.25.
constexpr int kSliderSteps = 1000;
constexpr double kDisabledTitleAlpha = 0.35;
constexpr int kPickerFontSize = 17;
constexpr int kContainerCorner = 12;
constexpr int kButtonCorner = 8;

const char* const kPlaceholderText = "Enter additional instructions (optional)...";

QFont systemFont(int size, bool bold = false)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

} // namespace

// ---- FittedImageView

namespace ai {

FittedImageView::FittedImageView(QWidget* parent)
    : QWidget(parent), alpha_(std::make_unique<ClockValue>(1.0, [this] { update(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

FittedImageView::~FittedImageView() = default;

void FittedImageView::setImage(std::optional<gpu::PlatformImage> image)
{
    image_ = std::move(image);
    update();
}

double FittedImageView::alpha() const { return alpha_->value(); }

void FittedImageView::setAlpha(double alpha)
{
    alpha_->set(std::clamp(alpha, 0.0, 1.0));
    update();
}

void FittedImageView::animateAlpha(double alpha, double seconds)
{
    alpha_->animateTo(std::clamp(alpha, 0.0, 1.0), AnimationCurve::easeInOut(seconds));
}

void FittedImageView::paintEvent(QPaintEvent*)
{
    if (!image_ || image_->isNull() || alpha() <= 0)
        return;
    const QSizeF size = image_->size();
    if (size.isEmpty())
        return;
    // The largest size with the picture's proportions that fits: 4000 × 3000 in a view of 300 ×
    // 240 becomes 300 × 225, placed 7.5 below the top.
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF frame(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    image_->draw(p, frame, alpha());
}

} // namespace ai

// ---- the screen

BananaFaceImageEditViewController::BananaFaceImageEditViewController(QWidget* parent) : QWidget(parent)
{
    // The widgets must exist before setupActions connects them; this order also keeps the slider's
    // first value, set in setupUI, from being reported.
    setupUI();
    setupActions();
}

BananaFaceImageEditViewController::~BananaFaceImageEditViewController()
{
    // Ended before anything is torn down, so a read, request or save that finishes later no longer
    // calls into this object.
    lifetime_.end();
    if (picker_)
        delete picker_.data();
}

void BananaFaceImageEditViewController::setupUI()
{
    setObjectName(QStringLiteral("BananaFaceImageEditViewController"));
    setWindowTitle(QStringLiteral("BananaFace Image Editor"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);

    scrollView = new QScrollArea(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setWidgetResizable(false);
    scrollView->viewport()->setAutoFillBackground(false);
    useThinScrollIndicator(scrollView);
    contentView = new QWidget;
    contentView->setObjectName(QStringLiteral("contentView"));
    // A click beside the text ends its editing.
    contentView->setFocusPolicy(Qt::ClickFocus);
    scrollView->setWidget(contentView);
    // The column is as wide as the visible area.
    scrollView->viewport()->installEventFilter(this);

    imageContainerView = new QWidget(contentView);
    imageContainerView->setObjectName(QStringLiteral("imageContainerView"));
    imageContainerView->installEventFilter(this);
    originalImageView = new ai::FittedImageView(imageContainerView);
    editedImageView = new ai::FittedImageView(imageContainerView);
    // Created after the original and therefore stacked above it; invisible until an edit is
    // revealed.
    editedImageView->setAlpha(0);

    imageComparisonSlider = new QSlider(Qt::Horizontal, contentView);
    imageComparisonSlider->setRange(0, kSliderSteps);
    imageComparisonSlider->setValue(kSliderSteps / 2);
    imageComparisonSlider->hide();

    uploadButton = styleButton(QStringLiteral("Upload Image"), kBlue);
    generateButton = styleButton(QStringLiteral("Generate Edit"), kGreen);
    saveButton = styleButton(QStringLiteral("Save Image"), kPurple);
    clearOptionsButton = styleButton(QStringLiteral("Clear Options"), kOrange);
    randomOptionsButton = styleButton(QStringLiteral("Random Options"), kPink);
    setButtonEnabled(generateButton, false);
    setButtonEnabled(saveButton, false);

    supplementaryTextView = new QPlainTextEdit(contentView);
    supplementaryTextView->setObjectName(QStringLiteral("supplementaryTextView"));
    supplementaryTextView->setFont(systemFont(14));
    supplementaryTextView->setFrameShape(QFrame::NoFrame);
    supplementaryTextView->document()->setDocumentMargin(8);
    supplementaryTextView->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; "
                                                        "background: white; }")
                                             .arg(kGray4.name()));
    supplementaryTextView->installEventFilter(this);
    showPlaceholder(true);

    optionsStackView = new QWidget(contentView);
    optionsStackView->setObjectName(QStringLiteral("optionsStackView"));
    setupOptionControls();

    // A child of the screen, not of the scrolled content, so it stays in the middle while the
    // column scrolls.
    activityIndicator = new ActivityIndicator(QColor(142, 142, 147), 2.0, this);
    activityIndicator->hide();
}

// Makes the button as a child of contentView, which must therefore exist already; the title
// doubles as its object name. Position and click handler come later, from layoutContent and
// setupActions.
StyledButton* BananaFaceImageEditViewController::styleButton(const QString& title, const QColor& colour)
{
    auto* button = new StyledButton(title, contentView);
    button->setObjectName(title);
    button->setBackgroundColor(colour);
    button->setTitleColor(Qt::white);
    // The desktop's system font runs wider than the phone's: a point smaller keeps the titles whole.
    button->setTitleFont(systemFont(13));
    button->setContentInsets(QMarginsF(1, 0, 1, 0));
    button->setCornerRadius(kButtonCorner);
    return button;
}

// Sets the state and the title colour together; calling setEnabled alone would leave the title at
// the wrong strength. Both directions start from opaque white, so repeated calls do not add up.
void BananaFaceImageEditViewController::setButtonEnabled(StyledButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // A system button dims its title while it is off.
    QColor title = Qt::white;
    if (!enabled)
        title.setAlphaF(kDisabledTitleAlpha);
    button->setTitleColor(title);
}

// Builds a heading per group and a row per category, and appends both to rows_ in the order in
// which layoutContent stacks them. The wheels are also kept by category id in controlPickers,
// through which clearing and random choice reach them.
void BananaFaceImageEditViewController::setupOptionControls()
{
    for (const ControlGroup& group : promptBuilder.controlGroups) {
        auto* heading = new QLabel(QString::fromStdString(group.name.en), optionsStackView);
        heading->setFont(systemFont(18, true));
        heading->setStyleSheet(QStringLiteral("color: black;"));
        groupLabels_.push_back(heading);
        rows_.push_back(heading);
        for (const ControlCategory& category : group.controls) {
            auto* row = new QWidget(optionsStackView);
            row->setObjectName(QString::fromStdString(category.id));
            auto* name = new QLabel(QString::fromStdString(category.name.en), row);
            name->setFont(systemFont(14));
            name->setStyleSheet(QStringLiteral("color: black;"));
            // layoutContent finds the label by this object name and the wheel by "picker";
            // changing either here alone would give it a null pointer.
            name->setObjectName(QStringLiteral("name"));
            WheelPickerModel model;
            // Holds a reference to the category, so the control groups must stay in place for as
            // long as the wheel can ask for its cells. Each label is copied into its painter.
            model.cells = [&category] {
                std::vector<CellPainter> cells;
                for (const ControlOption& option : category.options)
                    cells.push_back([label = QString::fromStdString(option.label.en)](QPainter& p, const QRectF& frame) {
                        p.setFont(systemFont(kPickerFontSize));
                        p.setPen(kLabel);
                        p.drawText(frame, Qt::AlignCenter, label);
                    });
                return cells;
            };
            const std::string id = category.id;
            model.report = [this, id](int index) { optionChosen(id, index); };
            model.reports = true;
            WheelPickerSettings settings =
                WheelPickerSettings::platformPicker(WheelPickerOrientation::vertical, kPickerRowHeight);
            settings.alphaFactor = 0.5;
            // The wheel starts at row 0 and is not bound to selectedOptions; code that changes
            // that map has to move the wheels as well.
            auto* picker = new WheelPickerView(Binding<int>::state(0), std::move(model), settings, WheelPickerStart{}, row);
            picker->setObjectName(QStringLiteral("picker"));
            picker->setBackgroundPainter([picker](QPainter& p) {
                const QRectF band(4, (picker->height() - kPickerRowHeight) / 2.0, picker->width() - 8, kPickerRowHeight);
                p.setPen(Qt::NoPen);
                p.setBrush(kPickerBand);
                p.drawRoundedRect(band, 8, 8);
            });
            controlPickers[category.id] = picker;
            rows_.push_back(row);
        }
    }
}

void BananaFaceImageEditViewController::setupActions()
{
    connect(uploadButton, &QAbstractButton::clicked, this, [this] { uploadButtonTapped(); });
    connect(generateButton, &QAbstractButton::clicked, this, [this] { generateEdit(); });
    connect(saveButton, &QAbstractButton::clicked, this, [this] { saveButtonTapped(); });
    connect(clearOptionsButton, &QAbstractButton::clicked, this, [this] { clearOptions(); });
    connect(randomOptionsButton, &QAbstractButton::clicked, this, [this] { randomOptionsButtonTapped(); });
    connect(imageComparisonSlider, &QSlider::valueChanged, this,
            [this](int value) { sliderValueChanged(double(value) / kSliderSteps); });
}

// ---- layout

void BananaFaceImageEditViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Comes before layoutContent, which takes its width from the viewport this resizes.
    scrollView->setGeometry(rect());
    layoutContent();
    activityIndicator->adjustSize();
    activityIndicator->move((width() - activityIndicator->width()) / 2, (height() - activityIndicator->height()) / 2);
}

// Stacks the column from top to bottom with y as the running edge, then gives contentView the
// resulting height, which tells the scroll area how far it can scroll. It starts afresh from the
// viewport's width each time, so it can be repeated.
void BananaFaceImageEditViewController::layoutContent()
{
    const int width = scrollView->viewport()->width();
    const int inner = std::max(0, width - 2 * kMargin);
    int y = kMargin;
    imageContainerView->setGeometry(kMargin, y, inner, kImageHeight);
    originalImageView->setGeometry(imageContainerView->rect());
    editedImageView->setGeometry(imageContainerView->rect());
    y += kImageHeight + kButtonGap;
    imageComparisonSlider->setGeometry(kMargin, y, inner, kSliderHeight);
    y += kSliderHeight + kMargin;
    uploadButton->setGeometry(kMargin, y, kSmallButtonWidth, kButtonHeight);
    // QRect::right() is left + width - 1, so the + 1 gives the true edge: a button at 10 and 100
    // wide ends at 110, while right() says 109.
    generateButton->setGeometry(uploadButton->geometry().right() + 1 + kButtonGap, y, kSmallButtonWidth, kButtonHeight);
    saveButton->setGeometry(generateButton->geometry().right() + 1 + kButtonGap, y, kSmallButtonWidth, kButtonHeight);
    y += kButtonHeight + kButtonGap;
    clearOptionsButton->setGeometry(kMargin, y, kWideButtonWidth, kButtonHeight);
    randomOptionsButton->setGeometry(clearOptionsButton->geometry().right() + 1 + kButtonGap, y, kWideButtonWidth,
                                     kButtonHeight);
    y += kButtonHeight + kMargin;
    supplementaryTextView->setGeometry(kMargin, y, inner, kTextHeight);
    y += kTextHeight + kMargin;

    // The stack: a heading per group, a row per category, 16 apart.
    const int pickerHeight = kPickerRowHeight * kPickerRows;
    int stackY = 0;
    for (QWidget* item : rows_) {
        if (stackY > 0)
            stackY += kStackSpacing;
        // Headings are bare labels and category rows plain widgets, so the type tells them apart;
        // a heading takes its natural height, a row that of its wheel.
        if (auto* heading = qobject_cast<QLabel*>(item)) {
            const int h = heading->sizeHint().height();
            heading->setGeometry(0, stackY, inner, h);
            stackY += h;
            continue;
        }
        item->setGeometry(0, stackY, inner, pickerHeight);
        auto* name = item->findChild<QLabel*>(QStringLiteral("name"));
        const int nameHeight = name->sizeHint().height();
        name->setGeometry(0, (pickerHeight - nameHeight) / 2, kCategoryLabelWidth, nameHeight);
        auto* picker = item->findChild<WheelPickerView*>(QStringLiteral("picker"));
        picker->setGeometry(kCategoryLabelWidth + kRowSpacing, 0, std::max(0, inner - kCategoryLabelWidth - kRowSpacing),
                            pickerHeight);
        stackY += pickerHeight;
    }
    optionsStackView->setGeometry(kMargin, y, inner, stackY);
    y += stackY + kMargin;
    contentView->resize(width, y);
}

bool BananaFaceImageEditViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A change of height alone needs no new layout, and the width check skips it.
    if (watched == scrollView->viewport() && event->type() == QEvent::Resize
        && contentView->width() != scrollView->viewport()->width())
        layoutContent();
    if (watched == imageContainerView && event->type() == QEvent::Paint) {
        QPainter p(imageContainerView);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kSecondaryBackground);
        p.drawRoundedRect(QRectF(imageContainerView->rect()), kContainerCorner, kContainerCorner);
        // Taken as handled: the container's own paint is skipped, while the two picture views
        // inside it still paint themselves.
        return true;
    }
    if (watched == supplementaryTextView) {
        // The placeholder goes when editing begins and comes back when it ends on an empty text.
        if (event->type() == QEvent::FocusIn && placeholder_)
            showPlaceholder(false);
        else if (event->type() == QEvent::FocusOut && !placeholder_ && supplementaryTextView->toPlainText().isEmpty())
            showPlaceholder(true);
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole text in both directions. Nothing typed is lost, since eventFilter brings the
// placeholder back only over an empty text and clears the field only while the placeholder fills
// it.
void BananaFaceImageEditViewController::showPlaceholder(bool shown)
{
    placeholder_ = shown;
    QPalette palette = supplementaryTextView->palette();
    palette.setColor(QPalette::Text, shown ? kPlaceholder : kLabel);
    supplementaryTextView->setPalette(palette);
    supplementaryTextView->setPlainText(shown ? QString::fromUtf8(kPlaceholderText) : QString());
}

std::optional<std::string> BananaFaceImageEditViewController::supplementaryText() const
{
    // The flag decides, not the text, so the placeholder's words do not reach the prompt. A field
    // showing the placeholder gives nullopt, whereas one being edited and still empty gives an
    // empty string.
    if (placeholder_)
        return std::nullopt;
    return supplementaryTextView->toPlainText().toStdString();
}

// ---- the photo

Binding<std::optional<gpu::PlatformImage>> BananaFaceImageEditViewController::pickedPhoto(ImagePickCallbacks& callbacks)
{
    // Each call takes a new token, which outdates whatever read is still under way. The caller's
    // `callbacks` are filled here, and the returned binding is the way the picked photo comes in,
    // for the picker and for loadPicked alike.
    const int token = ++readToken_;
    const OwnerGuard owner(lifetime_);
    callbacks.onSelectionStarted = owner.guard([this] { ++reading_; });
    callbacks.onSelectionCompleted = owner.guard([this] { --reading_; });
    callbacks.prepare = [](const gpu::PlatformImage& photo) { return gpu::PlatformImage(photo.uprightBitmap()); };
    callbacks.failed = [](const ImagePickFailure& failure) {
        log("[BananaFaceImageEditViewController] The picked file holds no photo: "
            + (failure.reason.empty() ? std::string("no picture") : failure.reason));
    };
    // Shared by two callbacks that outlive this call: one writes where the photo came from, the
    // other reads it when the photo arrives. It stays a default origin if none is reported.
    auto picked = std::make_shared<media::PhotoOrigin>();
    callbacks.origin = [picked](const media::PhotoOrigin& o) { *picked = o; };
    return ImagePicker::Selection([this] { return originalImage; },
                                  owner.guard([this, token, picked](const std::optional<gpu::PlatformImage>& photo) {
                                      // A later pick wins.
                                      if (photo && token == readToken_)
                                          imagePicked(*photo, *picked);
                                  }));
}

void BananaFaceImageEditViewController::uploadButtonTapped()
{
    if (picker_)
        return;
    ImagePickCallbacks callbacks;
    // Must come before the next line, which moves away the callbacks this call fills.
    const auto selection = pickedPhoto(callbacks);
    picker_ = ImagePicker::present(this, selection, std::move(callbacks));
}

void BananaFaceImageEditViewController::loadPicked(const QString& path)
{
    ImagePickCallbacks callbacks;
    const auto selection = pickedPhoto(callbacks);
    ImagePicker::load(path, selection, std::move(callbacks));
}

void BananaFaceImageEditViewController::imagePicked(const gpu::PlatformImage& image, const media::PhotoOrigin& picked)
{
    // Marks an edit still being made as belonging to an earlier photo; handleGenerationResult
    // compares the number and drops it.
    ++photo_;
    originalImage = image;
    origin = picked;
    originalImageView->setImage(image);
    // Shown whatever the slider was left at.
    originalImageView->setAlpha(1);
    // Stays off while a request runs, although there is a photo; handleGenerationResult turns it
    // on again.
    setButtonEnabled(generateButton, !generating_);
    // The old edit does not match the new photo, so the edit, its picture, the save button and the
    // slider go together.
    editedImage = std::nullopt;
    editedImageView->setImage(std::nullopt);
    setButtonEnabled(saveButton, false);
    imageComparisonSlider->hide();
}

// ---- options

void BananaFaceImageEditViewController::optionChosen(const std::string& categoryId, int row)
{
    // An unknown category or a row outside its options changes nothing: with four options, rows 0
    // to 3 count.
    const ControlCategory* category = bananaFaceCategory(categoryId);
    if (!category || row < 0 || std::size_t(row) >= category->options.size())
        return;
    const std::string& value = category->options[std::size_t(row)].value;
    // An empty value means no choice. Erasing the key keeps blank entries out of the map the
    // prompt is built from.
    if (value.empty())
        selectedOptions.erase(categoryId);
    else
        selectedOptions[categoryId] = value;
}

void BananaFaceImageEditViewController::clearOptions()
{
    selectedOptions.clear();
    for (auto& [id, picker] : controlPickers)
        picker->selectRow(0, true);
}

void BananaFaceImageEditViewController::randomOptionsButtonTapped(const BananaFacePromptBuilder::RandomIndex& random)
{
    // Replaces all former choices, then moves the wheels to match. The indices come from `random`,
    // so a caller can make the draw predictable.
    selectedOptions = promptBuilder.randomOptions(random);
    updatePickerSelections();
}

void BananaFaceImageEditViewController::updatePickerSelections()
{
    for (const auto& [id, value] : selectedOptions) {
        const auto picker = controlPickers.find(id);
        // The map holds values and the wheels count rows, so the value is looked up in its
        // category; an id without a wheel or a value without a row is passed over.
        const ControlCategory* category = bananaFaceCategory(id);
        if (picker == controlPickers.end() || !category)
            continue;
        if (const auto row = category->row(value))
            picker->second->selectRow(int(*row), true);
    }
}

// ---- generating

void BananaFaceImageEditViewController::generateEdit()
{
    // Without a photo, or while an earlier request runs, nothing happens. Otherwise the inputs are
    // gathered here, the photo is shrunk on a worker and sent with the prompt, and the answer goes
    // to handleGenerationResult, on success and on failure alike.
    if (!originalImage || generating_)
        return;
    const auto supplementary = supplementaryText();
    activityIndicator->show();
    activityIndicator->raise();
    setButtonEnabled(generateButton, false);
    generating_ = true;
    // Copied now, because photo_ may have moved on by the time the answer comes. The prompt is
    // likewise fixed here, so turning a wheel during the request does not change it.
    const int photo = photo_;
    const std::string prompt = promptBuilder.buildPrompt(selectedOptions, supplementary);
    const OwnerGuard owner(lifetime_);
    runOnWorker(
        owner, [image = *originalImage] { return GeminiImageService::downscaleImage(image, kLongestSide); },
        [this, owner, photo, prompt](gpu::PlatformImage reduced) {
            GeminiImageService(std::string()).generateImage(
                prompt, reduced, owner.guard([this, photo](Expected<gpu::PlatformImage, web::ServiceError> result) {
                    if (!result)
                        return handleGenerationResult(photo, unexpected(web::describe(result.error())));
                    // A result can arrive without an error and yet hold no picture; it is reported
                    // as a failure instead of being shown as an edit.
                    if (result->isNull())
                        return handleGenerationResult(
                            photo, unexpected(GeminiImageApi::describe(GeminiImageApi::GeminiError::noImageGenerated())));
                    handleGenerationResult(photo, *result);
                }));
        });
}

void BananaFaceImageEditViewController::handleGenerationResult(int photo, Expected<gpu::PlatformImage, std::string> result)
{
    // Reset before the photo check, so that a dropped answer also ends the busy state; otherwise
    // Generate would stay off after a change of photo.
    generating_ = false;
    activityIndicator->hide();
    setButtonEnabled(generateButton, originalImage.has_value());
    // If photo 1 was sent and photo 2 picked meanwhile, photo_ is 2 and the answer for 1 ends
    // here; if it failed, its error is not shown either.
    if (photo != photo_) {
        log("[BananaFaceImageEditViewController] The photo changed while its edit was made: the edit is dropped");
        return;
    }
    if (!result)
        return showError(QString::fromStdString(result.error()));
    editedImage = *result;
    editedImageView->setImage(*result);
    setButtonEnabled(saveButton, true);
    imageComparisonSlider->show();
    // Only the edit's layer is faded; the original beneath keeps its opacity until the slider is
    // moved.
    editedImageView->animateAlpha(kRevealAlpha, kRevealSeconds);
    // Called last, with the picture, the save button and the slider already in place; it may be
    // left unset.
    if (editArrived)
        editArrived(*result);
}

void BananaFaceImageEditViewController::sliderValueChanged(double value)
{
    // The two opacities add up to 1: at 0.25 the edit is drawn at 0.25 and the original at 0.75.
    editedImageView->setAlpha(value);
    originalImageView->setAlpha(1 - value);
}

double BananaFaceImageEditViewController::sliderValue() const
{
    return double(imageComparisonSlider->value()) / kSliderSteps;
}

// ---- saving and alerts

void BananaFaceImageEditViewController::saveButtonTapped()
{
    if (!editedImage || saving_)
        return;
    // Blocks a second save until the outcome is in; the callback clears it first, whatever the
    // outcome.
    saving_ = true;
    // The edit is of the photo shown (an edit of an earlier one is dropped): it keeps its origin.
    ai::saveToPhotoLibrary(photoLibrary, OwnerGuard(lifetime_), editedImage->uprightBitmap(), origin,
                           [this](ai::LibrarySave outcome, const std::string& reason) {
                               saving_ = false;
                               switch (outcome) {
                               case ai::LibrarySave::saved: return showSuccess(QStringLiteral("Image saved successfully!"));
                               case ai::LibrarySave::denied: return showError(QStringLiteral("Photo library access denied"));
                               case ai::LibrarySave::failed:
                                   return showError(reason.empty() ? QStringLiteral("The image could not be saved")
                                                                   : QString::fromStdString(reason));
                               }
                           });
}

AlertOverlay* BananaFaceImageEditViewController::alert() const { return alert_; }

void BananaFaceImageEditViewController::showError(const QString& message) { presentAlert(QStringLiteral("Error"), message); }

void BananaFaceImageEditViewController::showSuccess(const QString& message)
{
    presentAlert(QStringLiteral("Success"), message);
}

void BananaFaceImageEditViewController::presentAlert(const QString& title, const QString& message)
{
    // Stored before the hook runs, so alert() already returns the new alert inside it.
    alert_ = AlertOverlay::present(this, title, message, {{QStringLiteral("OK")}});
    if (alertShown)
        alertShown(title, message);
}

} // namespace kiplo
