/*
 * Runs the frame editor panel: a strip of ratio, margin or corner options, buttons that choose
 * which of these the strip shows, a colour picker and a preview of the framed photo. A choice
 * updates the selected values, reframes the stored photo through FrameMaker, shows the result and
 * then tells the delegate. The strip has no data of its own but asks the panel through callbacks
 * that read currentMode, so the mode has to be set before the strip is reloaded. Device turns
 * rotate the buttons, cells and preview, with an overlay covering the preview until its turned
 * picture is drawn. The landscape panel is first built as a portrait one, then has its strip,
 * preview and button stack replaced.
 */
#include "effects/frame/FrameMakerView.h"

#include "effects/frame/FrameOptionStrip.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewUtils.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace kiplo {

namespace {

// Every animation of the panel: 0.3 s.
const AnimationCurve kTurn = AnimationCurve::easeInOut(0.3);

// The portrait layout's gradient, kept behind every child.
void panelGradient(QWidget* panel)
{
    // Lowering the layer matters on later calls too: it would otherwise be free to cover the
    // strip, preview and buttons.
    applyGradient(panel, {KiploTheme::surfaceDark(), QColor(Qt::black)}, QPointF(0, 0.5), QPointF(1, 0.5));
    if (QWidget* layer = gradientLayerOf(panel))
        layer->lower();
}

DeviceOrientation orientation() { return MotionProvider::shared().deviceOrientation(); }

// The EXIF orientation that shows a picture turned by `degrees` (a quarter turn or none).
int turnedOrientation(double degrees)
{
    // The 45 degree limits sort the angles in use, 90, 0 and -90, into 6, 1 and 8.
    if (degrees >= 45)
        return 6; // a quarter turn clockwise
    if (degrees <= -45)
        return 8; // a quarter turn counter-clockwise
    return 1;
}

} // namespace

// The picture the preview showed when a turn began, drawn turned by the angle travelled so far and
// scaled towards the size the turned picture will have; it covers the preview until the turn ends
// and the preview has drawn the turned picture.
class PreviewTurnOverlay : public QWidget {
public:
    explicit PreviewTurnOverlay(QWidget* parent) : QWidget(parent)
    {
        // Lets the mouse through to what it covers, and stays hidden until beginTurnOverlay has
        // given it a picture.
        setObjectName(QStringLiteral("FrameMakerPreviewTurn"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    QImage picture;
    QSizeF pictureSize;        // where the picture sat, centred in the preview
    double startAngle = 0;     // the preview's angle when the picture was taken
    double quarterScale = 1;   // the scale reached after a quarter turn
    double angle = 0;          // the preview's angle now
    QColor background;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), background);
        const double travelled = angle - startAngle;
        // Goes evenly from 1 at the start to quarterScale at 90 degrees: with quarterScale 0.75,
        // halfway through at 45 degrees the scale is 0.875.
        const double scale = 1 + (quarterScale - 1) * std::abs(travelled) / 90; // turns span a quarter at most
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre first makes the rotation and scaling turn about the
        // middle of the preview; the picture is then drawn centred on that origin.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(travelled);
        p.scale(scale, scale);
        p.drawImage(QRectF(QPointF(-pictureSize.width() / 2, -pictureSize.height() / 2), pictureSize), picture);
    }
};

namespace {

// The size at which a picture of `size` fits `box`, proportions kept.
QSizeF fitted(QSizeF size, QSizeF box)
{
    // An empty size has no proportions to keep. The default QSizeF returned here is -1 × -1, which
    // the height test in beginTurnOverlay catches.
    if (size.isEmpty() || box.isEmpty())
        return {};
    return size.scaled(box, Qt::KeepAspectRatio);
}

} // namespace

// ---- FrameModeButton

FrameModeButton::FrameModeButton(const QString& symbol, QWidget* parent)
    : PaintedButton(
          [this](QPainter& p, const QRectF& frame) {
              p.setRenderHint(QPainter::Antialiasing, false);
              // The pressed state multiplies the highlight, so a dimmed button at 0.5 goes down to
              // 0.3 while held.
              p.setOpacity(alpha_ * (isDown() ? 0.6 : 1.0));
              p.translate(frame.center());
              p.rotate(rotation());
              drawSymbol(p, symbol_, 16, Qt::white, {});
          },
          parent),
      symbol_(symbol), rotation_(std::make_unique<AnimatedValue>(0.0))
{
    setAccessibleName(symbol);
    connect(rotation_.get(), &AnimatedValue::changed, this, [this](double) { update(); });
}

FrameModeButton::~FrameModeButton() = default;

double FrameModeButton::rotation() const { return rotation_->value(); }

void FrameModeButton::turnTo(double degrees)
{
    // Does nothing only when the button already rests at the angle, so repeated layout passes do
    // not start needless animations.
    if (rotation_->target() != degrees || rotation_->value() != degrees)
        rotation_->animateTo(degrees, kTurn);
}

void FrameModeButton::finishTurning() { rotation_->finish(); }

std::optional<AnimationCurve> FrameModeButton::turnCurve() const { return rotation_->lastStyle(); }

void FrameModeButton::setAlpha(double alpha)
{
    alpha_ = alpha;
    update();
}

// ---- FrameMakerView

FrameMakerView::FrameMakerView(QWidget* parent)
    : QWidget(parent), previewRotation_(std::make_unique<AnimatedValue>(0.0)),
      alpha_(std::make_unique<AnimatedValue>(1.0)), translation_(std::make_unique<AnimatedValue>(0.0))
{
    setObjectName("FrameMakerView");
    bottomBgView = new QWidget(this);
    bottomBgView->setGeometry(0, 0, 0, 0);
    opacity_ = new QGraphicsOpacityEffect(this);
    // Alpha starts at 1, so the effect stays off until a fade needs it; applyPresentation switches
    // it on below 1.
    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    connect(alpha_.get(), &AnimatedValue::changed, this, [this](double) { applyPresentation(); });
    connect(translation_.get(), &AnimatedValue::changed, this, [this](double) { applyPresentation(); });
    // Hands each step of the turn to the overlay. The overlay is created at the first turn that
    // needs it, hence the null test.
    connect(previewRotation_.get(), &AnimatedValue::changed, this, [this](double angle) {
        if (turnOverlay_ && turnOverlay_->isVisible()) {
            turnOverlay_->angle = angle;
            turnOverlay_->update();
        }
    });
    // While this constructor runs, layoutPanel and adjustLayoutForOrientation mean this class's
    // versions even when a landscape panel is being built, so the subclass has to lay itself out
    // again afterwards.
    setupView();
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { adjustLayoutForOrientation(); });
}

FrameMakerView::~FrameMakerView()
{
    // Cancelled first, so that an orientation change can't start a layout while the panel is being
    // taken apart.
    orientationObserver_.cancel();
    log("frameMakerView deinit");
    if (imageView)
        imageView->setImage({});
    originalImage.reset();
    frameMaker.originalImage.reset();
}

FrameModeButton* FrameMakerView::makeOptionButton(const QString& symbol)
{
    auto* button = new FrameModeButton(symbol, this);
    // One handler serves every option button; the captured pointer tells buttonTapped which one
    // was clicked.
    connect(button, &QAbstractButton::clicked, this, [this, button] { buttonTapped(button); });
    return button;
}

// The callbacks belong to the strip object, so a newly made strip needs this call before its first
// reloadData.
void FrameMakerView::connectStrip()
{
    collectionView->numberOfItems = [this] { return numberOfItems(); };
    collectionView->configureCell = [this](FrameOptionCell& cell, int item) { configureCell(cell, item); };
    collectionView->didSelectItem = [this](int item) { selectOption(item); };
}

void FrameMakerView::setupView()
{
    log("setupViewsetupView");
    panelGradient(this);

    collectionView = new FrameOptionStrip(FrameOptionStrip::Axis::horizontal, this);
    connectStrip();

    imageView = new gpu::ImageView(this);
    imageView->setContentMode(gpu::ContentMode::AspectFit);
    imageView->setContext(Kiplo_GpuContextHelper::shared().context());
    // A turn ends when both its animation and the render of the turned picture are done, in either
    // order. This covers a render that arrives last; the animation's own completion in turnPreview
    // covers the other case.
    connect(imageView, &gpu::ImageView::imageRendered, this, [this] {
        if (!previewRotation_->isAnimating())
            endTurnOverlay();
    });

    ratioButton = makeOptionButton(QStringLiteral("aspectratio"));
    paddingButton = makeOptionButton(QStringLiteral("arrow.left.and.right"));
    cornerButton = makeOptionButton(QStringLiteral("square.on.circle"));
    backgroundColorButton = makeOptionButton(QStringLiteral("eyedropper.halffull"));
    closeButton = makeOptionButton(QStringLiteral("chevron.compact.right"));
    closeButton->setGeometry(0, 0, 0, 0); // no place of its own in this layout
    buttonStack = new QWidget(this);
    auto* row = new QHBoxLayout(buttonStack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* b : {static_cast<QWidget*>(ratioButton), static_cast<QWidget*>(paddingButton),
                       static_cast<QWidget*>(cornerButton), static_cast<QWidget*>(backgroundColorButton)})
        row->addWidget(b, 1);

    highlightModeButton(ratioButton); // all four at 0.5 first

    // Each lower() goes to the very bottom, so the order counts: the preview drops below the strip
    // and buttons, then the gradient drops below the preview.
    imageView->lower();
    if (QWidget* layer = gradientLayerOf(this))
        layer->lower();
    collectionView->reloadData();
    layoutPanel();

    // By then the owner has usually given the panel a size, which the scroll and the preview's
    // place depend on.
    runOnMainAfter(this, 0.3, [this] { finishInitialLayout(); });
}

void FrameMakerView::finishInitialLayout()
{
    adjustLayoutForOrientation();
    scrollToOption(selectedRatioIndex);
    panelGradient(this);
}

// Places the parts from the bottom edge up. At a height of 800 the strip takes 670 to 730, the
// button stack 750 to 800, and the preview ends at 680, or at 660 once previewAboveStrip_ is set,
// which leaves a gap of 10 above the strip.
void FrameMakerView::layoutPanel()
{
    const int W = width(), H = height();
    if (collectionView)
        collectionView->setGeometry(0, H - 70 - 60, W, 60);
    // A preview living in another widget is not placed here. The overlay follows the preview so
    // that it goes on covering it exactly.
    if (imageView && imageView->parentWidget() == this) {
        const int bottom = previewAboveStrip_ ? H - 130 - 10 : H - 120;
        imageView->setGeometry(0, 0, W, std::max(0, bottom));
        if (turnOverlay_)
            turnOverlay_->setGeometry(imageView->geometry());
    }
    if (buttonStack)
        buttonStack->setGeometry(0, H - 50, W, 50);
}

void FrameMakerView::resizeEvent(QResizeEvent*)
{
    // The gradient covers the panel at any size (a desktop window is resized at will).
    if (QWidget* layer = gradientLayerOf(this))
        layer->setGeometry(rect());
    layoutPanel();
}

void FrameMakerView::moveEvent(QMoveEvent*)
{
    // A move the panel made for its slide is not a new place; any other move (the owner's, even
    // one delivered late, as for a widget not shown yet) is where the panel rests.
    if (pos() != placedPos_)
        applyPresentation();
}

std::vector<FrameModeButton*> FrameMakerView::modeButtons() const
{
    return {ratioButton, paddingButton, cornerButton, backgroundColorButton};
}

int FrameMakerView::numberOfItems() const
{
    // The fixed 6 is the length of the padding and corner lists (framePaddingOptions and
    // frameCornerOptions). configureCell reads them with at(), which throws if a list is shorter
    // than this count.
    return currentMode == DisplayMode::ratio ? int(ratioOptions.size()) : 6;
}

int FrameMakerView::selectedIndex(DisplayMode mode) const
{
    switch (mode) {
    case DisplayMode::ratio: return selectedRatioIndex;
    case DisplayMode::padding: return selectedPaddingIndex;
    case DisplayMode::corner: return selectedCornerIndex;
    }
    return 0;
}

// Only tells the delegate; the close branch of buttonTapped also slides the panel out.
void FrameMakerView::closeButtonTapped()
{
    log("closeButtonTapped");
    if (delegate)
        delegate->frameMakerViewDidClose(*this);
}

void FrameMakerView::buttonTapped(QAbstractButton* sender)
{
    const std::pair<QAbstractButton*, DisplayMode> modes[] = {
        {ratioButton, DisplayMode::ratio}, {paddingButton, DisplayMode::padding}, {cornerButton, DisplayMode::corner}};
    for (const auto& [button, mode] : modes)
        if (sender == button) {
            // Set before the reload, because the strip's callbacks read currentMode to count and
            // fill the cells. The scroll then brings that mode's own remembered choice into view.
            currentMode = mode;
            collectionView->reloadData();
            scrollToOption(selectedIndex(mode));
            highlightModeButton(sender);
            return;
        }
    if (sender == closeButton) {
        if (delegate)
            delegate->frameMakerViewDidClose(*this);
        hideAnimated();
    } else if (sender == backgroundColorButton) {
        presentColorPicker();
    }
}

void FrameMakerView::scrollToOption(int index)
{
    // Without a strip the count is 0, so any index is refused. With nine ratios the last valid
    // index is 8.
    const int count = collectionView ? collectionView->count() : 0;
    if (index < 0 || index >= count) {
        log("Error: Invalid index " + std::to_string(index) + ". It should be between 0 and " +
            std::to_string(count - 1) + ".");
        return;
    }
    collectionView->scrollToItem(index, true);
}

void FrameMakerView::highlightModeButton(QAbstractButton* button)
{
    for (FrameModeButton* b : modeButtons())
        if (b)
            b->setAlpha(0.5);
    // Anything that is not a FrameModeButton, null included, leaves the four mode buttons dimmed.
    if (auto* chosen = dynamic_cast<FrameModeButton*>(button))
        chosen->setAlpha(1.0);
}

// Puts the current alpha and slide offset on the widget. homePos_ is where the owner wants the
// panel and placedPos_ is where the slide last put it, so a position differing from placedPos_
// must come from the owner and becomes the new home. With home at x = 0 and an offset of 200 the
// panel sits at 200; if the owner moves it to 50, home becomes 50 and the panel goes to 250.
void FrameMakerView::applyPresentation()
{
    opacity_->setEnabled(alpha_->value() < 1.0);
    opacity_->setOpacity(alpha_->value());
    if (pos() != placedPos_)
        homePos_ = pos(); // the owner moved the panel since the last step of the slide
    // Stored before move(), since the resulting moveEvent compares the position with it; stored
    // afterwards, the panel's own step would be taken for the owner's move.
    placedPos_ = homePos_ + QPoint(int(std::lround(translation_->value())), 0);
    if (pos() != placedPos_)
        move(placedPos_);
}

void FrameMakerView::showAnimated()
{
    setVisible(true);
    // The starting values are set outright. A new panel has alpha 1 and offset 0, so without this
    // its first appearance would have nothing to animate.
    alpha_->set(0.0);
    translation_->set(width());
    alpha_->animateTo(1.0, kTurn);
    translation_->animateTo(0.0, kTurn);
}

void FrameMakerView::hideAnimated()
{
    alpha_->animateTo(0.0, kTurn);
    // The widget is hidden only once the slide has run to its end; a slide reported as unfinished
    // leaves it visible, as when the panel is shown again midway.
    translation_->animateTo(width(), kTurn, OwnerGuard(this).guard([this](bool finished) {
        if (finished)
            setVisible(false);
    }));
}

double FrameMakerView::alpha() const { return alpha_->value(); }
double FrameMakerView::translationX() const { return translation_->value(); }
double FrameMakerView::previewRotation() const { return previewRotation_->value(); }

std::optional<AnimationCurve> FrameMakerView::slideCurve() const { return translation_->lastStyle(); }

std::optional<AnimationCurve> FrameMakerView::previewTurnCurve() const { return previewRotation_->lastStyle(); }

// Brings the running animations to their end values. The turn overlay may outlast this call,
// because endTurnOverlay still waits for the preview to render.
void FrameMakerView::finishAnimations()
{
    alpha_->finish();
    translation_->finish();
    previewRotation_->finish();
    for (FrameModeButton* b : modeButtons())
        if (b)
            b->finishTurning();
    if (collectionView)
        collectionView->finishScrolling();
}

void FrameMakerView::turnPreview(double degrees, bool animated)
{
    // Compared with the target rather than the current value, so a repeated notification for the
    // same orientation doesn't cover the preview again. The overlay has to start before the angle
    // and the picture change, as it captures both.
    if (animated && degrees != previewRotation_->target())
        beginTurnOverlay(degrees);
    if (animated) {
        previewRotation_->animateTo(degrees, kTurn, OwnerGuard(this).guard([this](bool finished) {
            if (finished)
                endTurnOverlay();
        }));
    } else {
        previewRotation_->set(degrees);
        endTurnOverlay();
    }
    // Comes last because it reads the rotation's target, set just above.
    showPreviewImage();
}

void FrameMakerView::beginTurnOverlay(double degrees)
{
    if (turnOverlay_ && turnOverlay_->isVisible())
        return; // a turn is under way: its picture goes on turning, now towards `degrees`
    // Without an overlay the turned picture simply replaces the old one. That is the case when the
    // preview sits outside this panel, is hidden or has no framed picture yet.
    if (!imageView || imageView->parentWidget() != this || !framedPreview_ || !imageView->isVisible())
        return;
    const QImage picture = imageView->displayedImage();
    if (picture.isNull())
        return;
    if (!turnOverlay_)
        turnOverlay_ = new PreviewTurnOverlay(this);
    // Both pictures are fitted to the same box. In a 400 × 600 preview a 300 × 400 picture shows
    // at 400 × 533.3 and its turned form at 400 × 300, so quarterScale is 400 / 533.3 = 0.75, and
    // the overlay ends exactly at the turned picture's size.
    const gpu::Image shown = imageView->image();
    const gpu::Image turned = framedPreview_->oriented(turnedOrientation(degrees));
    const QSizeF box = imageView->size();
    const QSizeF before = fitted(QSizeF(shown.width(), shown.height()), box);
    const QSizeF after = fitted(QSizeF(turned.width(), turned.height()), box);
    turnOverlay_->picture = picture;
    turnOverlay_->pictureSize = before;
    turnOverlay_->startAngle = previewRotation_->value();
    turnOverlay_->angle = previewRotation_->value();
    // After a quarter turn the picture's height lies across: it grows to the turned picture's width.
    turnOverlay_->quarterScale = before.height() > 0 ? after.width() / before.height() : 1.0;
    turnOverlay_->background = imageView->backgroundColor();
    turnOverlay_->setGeometry(imageView->geometry());
    // Taken before showPreviewImage sets the turned picture, so any higher count later means the
    // preview has drawn since the turn began.
    renderedAtTurn_ = imageView->renderedCount();
    turnOverlay_->show();
    turnOverlay_->raise();
}

void FrameMakerView::endTurnOverlay()
{
    // Kept until the preview has drawn the turned picture.
    if (turnOverlay_ && imageView && imageView->renderedCount() > renderedAtTurn_)
        turnOverlay_->hide();
}

bool FrameMakerView::isTurningPreview() const { return turnOverlay_ && turnOverlay_->isVisible(); }

// Turns framedPreview_, which is kept upright, rather than the picture on show, so that successive
// turns do not add up.
void FrameMakerView::showPreviewImage()
{
    // The picture the preview turns to; set once per turn, not on each step of it.
    if (imageView && framedPreview_)
        imageView->setImage(framedPreview_->oriented(turnedOrientation(previewRotation_->target())));
}

// Falls back to the unframed image when framing fails. applyFrame also keeps the image as
// frameMaker.originalImage, the one a later colour choice frames again.
gpu::Image FrameMakerView::makeFramedImage(const gpu::Image& image)
{
    return frameMaker.applyFrame(image, selectedRatio, selectedPaddingLevel, selectedBackgroundColor, selectedCorner)
        .value_or(image);
}

void FrameMakerView::updateImageWithFrame(const gpu::Image& image)
{
    log("updateImageWithFrame");
    originalImage = image;
    // The last option must be the Origin entry: it takes the photo's own size so that its cell can
    // show the photo's proportions, and the reload below makes that visible.
    ratioOptions.back().widthRatio = image.width();
    ratioOptions.back().heightRatio = image.height();
    collectionView->reloadData();
    const auto framed =
        frameMaker.applyFrame(image, selectedRatio, selectedPaddingLevel, selectedBackgroundColor, selectedCorner);
    // On failure the previous framed picture stays in the preview.
    if (!framed) {
        log("Failed to create framed image.");
        return;
    }
    framedPreview_ = *framed;
    showPreviewImage();
    imageView->setBackgroundColor(QColor(23, 23, 23));
}

void FrameMakerView::configureCell(FrameOptionCell& cell, int item)
{
    switch (currentMode) {
    case DisplayMode::ratio: {
        const FrameSizeRatio& r = ratioOptions.at(size_t(item));
        const QString label = r.isOrigin ? QStringLiteral("Origin")
                                         : QStringLiteral("%1:%2").arg(qint64(r.widthRatio)).arg(qint64(r.heightRatio));
        cell.configureRatio(label, r.widthRatio, r.heightRatio);
        break;
    }
    case DisplayMode::padding: cell.configurePadding(paddingOptions.at(size_t(item))); break;
    case DisplayMode::corner: {
        const double ratio = cornerOptions.at(size_t(item)).cornerRadiusRatio;
        // Scales the fraction for the small cell: 0.2 becomes a radius of 16, labelled "5".
        cell.configureCorner(QString::fromStdString(FrameCorner::label(ratio)), ratio * 80);
        break;
    }
    }
    cell.isActive = item == selectedIndex(currentMode);
    cell.contentAlpha = cell.isActive ? 1.0 : 0.7;
    const bool landscape = isLandscape(orientation());
    // Turns the cells when the device is held differently from the layout: 90 for a portrait panel
    // on a landscape device, -90 for a landscape panel on a device that isn't in landscape, and 0
    // when they agree.
    cell.rotation = landscape && devicePortrait ? 90 : (!landscape && !devicePortrait ? -90 : 0);
    cell.scale = 1.0;
}

// Stores the option both as a value, which framing uses, and as an index, which marks the cell.
// Without a photo the choice is only remembered for the next updateImageWithFrame. The cell states
// are set after the reloads, which would otherwise overwrite them, and the delegate hears last,
// when the new frame is in place.
void FrameMakerView::selectOption(int item)
{
    if (item < 0 || item >= numberOfItems())
        return;
    switch (currentMode) {
    case DisplayMode::ratio:
        selectedRatio = ratioOptions.at(size_t(item));
        selectedRatioIndex = item;
        break;
    case DisplayMode::padding:
        selectedPaddingLevel = paddingOptions.at(size_t(item));
        selectedPaddingIndex = item;
        break;
    case DisplayMode::corner:
        selectedCorner = cornerOptions.at(size_t(item));
        selectedCornerIndex = item;
        break;
    }
    scrollToOption(item);
    collectionView->reloadData();
    if (originalImage)
        updateImageWithFrame(*originalImage); // reloads the strip once more
    // The selection is the last word on the cells in view: the chosen one whole, the others
    // small and dimmed.
    for (const int visible : collectionView->visibleItems()) {
        FrameOptionCell& cell = collectionView->cell(visible);
        cell.isActive = visible == item;
        cell.setSelected(cell.isActive);
    }
    collectionView->update();
    if (delegate)
        delegate->frameMakerViewDidChangeFrame(*this);
}

void FrameMakerView::adjustLayoutForOrientation()
{
    previewAboveStrip_ = true;
    layoutPanel(); // the preview's new place first, so a turn starts from it
    const DeviceOrientation o = orientation();
    // An orientation that is neither landscape nor portrait leaves the preview at its present
    // angle, while the buttons below go back to 0.
    if (isLandscape(o))
        turnPreview(90, true);
    else if (isPortrait(o))
        turnPreview(0, true);
    for (FrameModeButton* b : {ratioButton, paddingButton, cornerButton})
        b->turnTo(isLandscape(o) ? 90 : 0);
    // Cells take their rotation in configureCell, so they have to be configured again after a
    // turn.
    collectionView->reloadData();
    layoutPanel();
}

void FrameMakerView::presentColorPicker()
{
    QWidget* presenter = topMostViewController(keyWindowRootViewController());
    if (!presenter)
        return;
    auto* picker = new QColorDialog(selectedBackgroundColor, presenter);
    picker->setObjectName(QStringLiteral("FrameMakerColorPicker"));
    // The dialog deletes itself on closing, so nothing here keeps a pointer to it.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setOption(QColorDialog::DontUseNativeDialog);
    picker->resize(300, 400); // the dialog keeps the room its controls need
    // Shown below the preview, pointing at it; centred on the panel when the preview is not in it.
    const bool previewShown = imageView && imageView->window() == window() && imageView->isVisible();
    const QRect anchor = previewShown ? QRect(imageView->mapToGlobal(QPoint(0, 0)), imageView->size())
                                      : QRect(mapToGlobal(QPoint(0, 0)), size());
    // Read back after the resize, because the dialog may be larger than asked. A 300 wide dialog
    // under a preview at global x = 100 and 400 wide goes to x = 149, since QRect's centre is 299.
    const QSize dialogSize = picker->size();
    picker->move(anchor.center().x() - dialogSize.width() / 2,
                 previewShown ? anchor.bottom() : anchor.center().y() - dialogSize.height() / 2);
    // Every colour the user settles on frames at once, as the choice goes; Cancel goes back to the
    // colour the panel had.
    const QColor before = selectedBackgroundColor;
    // The connections end with this view (their context).
    connect(picker, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (c.isValid())
            colorPickerViewControllerDidSelectColor(c);
    });
    connect(picker, &QDialog::finished, this, [this, before](int result) {
        // The comparison avoids a needless reframing when the user cancels without having changed
        // the colour.
        if (result == QDialog::Rejected && selectedBackgroundColor != before)
            colorPickerViewControllerDidSelectColor(before);
        colorPickerViewControllerDidFinish();
    });
    // open() returns at once, so the choices arrive through the connections made above rather than
    // as a result here.
    picker->open();
}

void FrameMakerView::colorPickerViewControllerDidSelectColor(const QColor& color)
{
    log("!colorPickerViewControllerDidSelectColor");
    selectedBackgroundColor = color;
    // The colour is kept even without a photo and used at the next framing; the delegate is not
    // told in that case.
    if (!frameMaker.originalImage) {
        log("no iamge colorPickerViewControllerDidSelectColor");
        return;
    }
    updateImageWithFrame(*frameMaker.originalImage);
    if (delegate)
        delegate->frameMakerViewDidChangeFrame(*this);
}

// Nothing is left to do at this point: colours were applied as they were picked, and a cancel has
// already restored the old one.
void FrameMakerView::colorPickerViewControllerDidFinish() {}

// ---- FrameMakerView_Landscape

FrameMakerView_Landscape::FrameMakerView_Landscape(QWidget* parent) : FrameMakerView(parent)
{
    setupLandscapeLayout();
}

// Rebuilds the finished portrait panel as a landscape one. The three kept buttons must leave the
// old stack before it is deleted, since a QWidget deletes its children. The colour button is
// allowed to go with the stack and is made anew, with its own click connection.
void FrameMakerView_Landscape::setupLandscapeLayout()
{
    log("setupLandscapeLayoutsetupLandscapeLayout");
    // Set before the reload below, because configureCell uses it to choose the cells' rotation.
    devicePortrait = false;
    // The portrait strip, preview and button stack go; the ratio, margin and corner buttons move
    // into the new stack with a new colour button.
    for (FrameModeButton* b : {ratioButton, paddingButton, cornerButton})
        b->setParent(this);
    delete collectionView;
    delete imageView;
    delete buttonStack; // with the old colour button

    collectionView = new FrameOptionStrip(FrameOptionStrip::Axis::vertical, this);
    connectStrip();

    // Made without a parent and owned by the smart pointer, with imageView only pointing at it.
    // Since it is not a child of the panel, the turn overlay does not start for it and the colour
    // picker is centred on the panel instead.
    detachedPreview_ = std::make_unique<gpu::ImageView>();
    imageView = detachedPreview_.get();
    imageView->setContentMode(gpu::ContentMode::AspectFit);
    imageView->setContext(Kiplo_GpuContextHelper::shared().context());

    backgroundColorButton = makeOptionButton(QStringLiteral("eyedropper.halffull"));
    buttonStack = new QWidget(this);
    buttonStack->setProperty("cornerRadius", 12.0);
    auto* column = new QVBoxLayout(buttonStack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* b : {static_cast<QWidget*>(ratioButton), static_cast<QWidget*>(paddingButton),
                       static_cast<QWidget*>(cornerButton), static_cast<QWidget*>(backgroundColorButton)}) {
        column->addWidget(b, 1);
        // Changing a widget's parent hides it, so the moved buttons have to be shown again.
        b->show();
    }
    collectionView->show();
    buttonStack->show();
    closeButton->show();

    // Has to follow the creation of the new colour button, because it dims all four mode buttons,
    // that one included.
    highlightModeButton(ratioButton);
    collectionView->reloadData();
    layoutPanel();
    adjustLayoutForOrientation();
}

// Sets the strip at x 25 to 85 and the stack at 100 to 160, with the close button centred
// vertically 5 from the right edge. For a 400 × 300 panel the stack spans y 20 to 280 and the
// close button starts at (345, 125).
void FrameMakerView_Landscape::layoutPanel()
{
    const int W = width(), H = height();
    if (collectionView)
        collectionView->setGeometry(25, 0, 60, H);
    if (buttonStack)
        buttonStack->setGeometry(25 + 60 + 15, 20, 60, std::max(0, H - 40));
    if (closeButton)
        closeButton->setGeometry(W - 5 - 50, (H - 50) / 2, 50, 50);
}

void FrameMakerView_Landscape::scrollToOption(int index)
{
    // The strip runs vertically here, so the item is centred vertically.
    FrameMakerView::scrollToOption(index);
}

void FrameMakerView_Landscape::adjustLayoutForOrientation()
{
    const DeviceOrientation o = orientation();
    log("adjustLayoutForOrientation : " + std::to_string(int(o)));
    // This layout is at rest in landscape, so here portrait is the turned case. The angle is set
    // without animation, and other orientations leave it alone.
    if (isPortrait(o))
        turnPreview(-90, false);
    else if (isLandscape(o))
        turnPreview(0, false);
    // The 160 is where the button stack ends: 25 + 60 + 15 + 60. The maximum keeps the width from
    // going negative on a narrow panel.
    imageView->setGeometry(0, 0, std::max(0, width() - 160), height());
    for (FrameModeButton* b : {ratioButton, paddingButton, cornerButton})
        b->turnTo(isLandscape(o) ? 0 : 90);
    collectionView->reloadData();
    layoutPanel();
}

} // namespace kiplo
