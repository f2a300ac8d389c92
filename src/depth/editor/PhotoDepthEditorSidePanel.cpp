/*
 * Builds the editor's side column (two dials, a switch and a row of four buttons) and ties it to
 * the model. The dials write the model's integers; subscriptions to those integers refresh the
 * value texts, set the matching float settings and start processing, so a dial and a reset take
 * the same path. The switch's click instead writes the model and starts processing itself, while
 * its subscription only moves the knob. The share button follows the processed image. Initial
 * values are read before the subscriptions are made, so building the panel starts no processing of
 * its own.
 */
#include "depth/editor/PhotoDepthEditorSidePanel.h"

#include "depth/editor/DepthEditorLayout.h"
#include "depth/editor/PhotoDepthEditorView.h"
#include "depth/editor/PhotoDepthEditorViewModel.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/DialSliderView.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kiplo {

namespace {

using style::white;

// The colour goes in through the palette's WindowText role, which QLabel uses for its text. Letter
// spacing is in pixels and is left at the font's own when tracking is 0.
QLabel* label(const QString& text, double size, double opacity, double tracking, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = KiploViewTheme::font(size);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, white(opacity));
    l->setPalette(palette);
    return l;
}

// A 1 × 30 line fading out at both ends.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedSize(1, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, white(0));
        gradient.setColorAt(0.5, white(0.15));
        gradient.setColorAt(1, white(0));
        p.fillRect(rect(), gradient);
    }
};

void impact(ImpactStyle style)
{
    ImpactFeedbackGenerator(style).impactOccurred();
}

} // namespace

// Fills first and scales afterwards, so the highlight covers the whole rectangle while only what
// is drawn next shrinks. The transform stays on the painter: the caller draws its symbol under it,
// or saves and restores around the call. At pressed 0 the fill is clear and the scale 1; at 1 they
// reach pressedFillOpacity and pressedScale.
void SidebarControlStyle::apply(QPainter& painter, const QRectF& rect, double pressed)
{
    painter.fillRect(rect, white(pressedFillOpacity * pressed));
    const double scale = 1.0 - (1.0 - pressedScale) * pressed;
    // Moving the centre to the origin and back makes the scaling leave the centre in place.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
}

// The paint function reads symbol_ and pressed_, which are constructed after the base class that
// receives it, so it may run only once construction is over, as painting does.
SidebarControlButton::SidebarControlButton(QString symbol, QWidget* parent)
    : PaintedButton(
          [this](QPainter& p, const QRectF& frame) {
              p.setRenderHint(QPainter::Antialiasing, false);
              SidebarControlStyle::apply(p, frame, pressed_.value());
              drawSymbol(p, symbol_, 18, white(symbolOpacity_), frame.center());
          },
          parent),
      symbol_(std::move(symbol)), pressed_(0, this)
{
    setFixedHeight(50);
    // The width expands so that the buttons share the row, while the height stays fixed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each change of the animated value asks for a repaint; without this the press would animate
    // unseen.
    connect(&pressed_, &AnimatedValue::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this,
            [this] { pressed_.animateTo(1, SidebarControlStyle::animation()); });
    connect(this, &QAbstractButton::released, this,
            [this] { pressed_.animateTo(0, SidebarControlStyle::animation()); });
}

void SidebarControlButton::setSymbolOpacity(double opacity)
{
    symbolOpacity_ = opacity;
    update();
}

// The knob has radius 9 and its centre sits 10 left or right of the middle. On a 44 × 24 switch it
// thus ends 19 from the centre, 3 short of the side, and is also 3 short of the top and bottom.
DarkBlurSwitch::DarkBlurSwitch(QWidget* parent)
    : PaintedButton(QSize(44, 24),
                    [this](QPainter& p, const QRectF& frame) {
                        QPainterPath path;
                        // Inset by half a pixel so that the 1-pixel outline falls inside the
                        // widget and is not cut off at its edge.
                        path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                        if (on_)
                            p.fillPath(path, white(0.2));
                        p.setPen(QPen(white(0.3), 1));
                        p.drawPath(path);
                        p.setPen(Qt::NoPen);
                        p.setBrush(Qt::white);
                        p.drawEllipse(frame.center() + QPointF(knob_.value(), 0), 9, 9);
                    },
                    parent),
      knob_(10, this)
{
    connect(&knob_, &AnimatedValue::changed, this, [this] { update(); });
}

// Changes only the look: the model is not written here, so the model's subscription can call this
// without a loop. The fill switches at once, even when the knob is still travelling.
void DarkBlurSwitch::setOn(bool on, bool animated)
{
    on_ = on;
    if (animated)
        knob_.animateTo(on ? 10 : -10, AnimationCurve::spring(0.3, 0.7, 0));
    else
        knob_.set(on ? 10 : -10);
    update();
}

// The screen and the model are held by reference and used in the click handlers, so both must
// outlive the panel.
PhotoDepthEditorSidePanel::PhotoDepthEditorSidePanel(PhotoDepthEditorView& screen, PhotoDepthEditorViewModel& model,
                                                     QWidget* parent)
    : QWidget(parent), screen_(screen), model_(model)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // One block: a title with its value (or the switch) over the dial.
    auto block = [this](const QString& title, QWidget* trailing, DialSliderView* dial) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(25, 12, 25, 12);
        layout->setSpacing(15);
        auto* header = new QHBoxLayout();
        header->setContentsMargins(0, 0, 0, 0);
        header->addWidget(label(title, 9, 0.4, 2, box));
        header->addStretch(1);
        // The value labels were made as children of the panel; they move into the box, which then
        // owns them.
        trailing->setParent(box);
        header->addWidget(trailing);
        layout->addLayout(header);
        // The dark blur block passes no dial, as its switch sits in the header.
        if (dial) {
            dial->setParent(box);
            dial->setFixedHeight(40);
            layout->addWidget(dial);
        }
        return box;
    };
    // Made without a parent; block() gives each dial its box as owner. With onEnded the integer is
    // written on release, so a drag starts processing once rather than at each step.
    aperture_ = new DialSliderView(Binding<int>::of(model_.blurRadiusInt), 0, DepthEditorDial::apertureMaximum,
                                   DepthEditorDial::apertureStepWidth, {}, false, DialSliderView::UpdateMode::onEnded);
    range_ = new DialSliderView(Binding<int>::of(model_.depthRangeInt), 0, DepthEditorDial::rangeMaximum,
                                DepthEditorDial::rangeStepWidth, {}, false, DialSliderView::UpdateMode::onEnded);
    apertureValue_ = label(apertureValueText(), 12, 0.9, 0, this);
    rangeValue_ = label(rangeValueText(), 12, 0.9, 0, this);
    darkBlur_ = new DarkBlurSwitch(this);
    // Set without animation, so the panel opens with the knob already in place.
    darkBlur_->setOn(model_.darkBlur(), false);

    // Equal stretches above, between and below the three blocks divide the spare height evenly.
    column->addStretch(1);
    column->addWidget(block(QStringLiteral("APERTURE"), apertureValue_, aperture_));
    column->addStretch(1);
    column->addWidget(block(QStringLiteral("RANGE"), rangeValue_, range_));
    column->addStretch(1);
    column->addWidget(block(QStringLiteral("DARK BLUR"), darkBlur_, nullptr));
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 0, 20, 20);
    buttons->setSpacing(8);
    photo_ = new SidebarControlButton(QStringLiteral("photo.on.rectangle"), this);
    reset_ = new SidebarControlButton(QStringLiteral("arrow.counterclockwise"), this);
    share_ = new SidebarControlButton(QStringLiteral("square.and.arrow.up"), this);
    close_ = new SidebarControlButton(QStringLiteral("xmark"), this);
    for (SidebarControlButton* button : {photo_, reset_, share_, close_}) {
        // A separator goes before each button but the first: three for four buttons.
        if (button != photo_)
            buttons->addWidget(new Separator(this));
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);

    connect(darkBlur_, &QAbstractButton::clicked, this, [this] {
        // Written before processImage so that the run uses the new setting. The switch itself is
        // not touched here; the darkBlur subscription moves its knob.
        model_.darkBlur = !model_.darkBlur();
        model_.processImage();
        impact(ImpactStyle::light);
    });
    connect(photo_, &QAbstractButton::clicked, this, [this] {
        screen_.showingImagePicker = true;
        impact(ImpactStyle::light);
    });
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        model_.resetSettings();
        impact(ImpactStyle::light);
    });
    connect(share_, &QAbstractButton::clicked, this, [this] {
        // Leaves before the haptic too, so a share without a result gives no feedback.
        if (model_.processedImage().isNull())
            return;
        model_.shareImage();
        impact(ImpactStyle::medium);
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        // Posted before the dismissal, and also when no dismiss function is set.
        NotificationCenter::defaultCenter().post("KiploEditView_Photo_DidDisappear");
        if (screen_.dismiss)
            screen_.dismiss();
        // A free function that uses no member of the panel, so it does not depend on the panel
        // after dismiss.
        impact(ImpactStyle::light);
    });

    // Seeded with the values already shown, so that the first real change differs from them and
    // gets through the handlers' guards.
    lastBlurRadiusInt_ = model_.blurRadiusInt();
    lastDepthRangeInt_ = model_.depthRangeInt();
    subscriptions_.push_back(model_.blurRadiusInt.subscribeDropFirst([this](int v) { blurRadiusIntChanged(v); }));
    subscriptions_.push_back(model_.depthRangeInt.subscribeDropFirst([this](int v) { depthRangeIntChanged(v); }));
    subscriptions_.push_back(model_.darkBlur.subscribeDropFirst([this](bool on) {
        // Skips a switch already in the right position, which would otherwise restart its spring.
        if (on != darkBlur_->isOn())
            darkBlur_->setOn(on, true);
    }));
    // The first value is not dropped here: refreshShare has no other caller, so this is also what
    // sets the button's state at the start.
    subscriptions_.push_back(model_.processedImage.subscribe([this](const gpu::PlatformImage&) { refreshShare(); }));
}

PhotoDepthEditorSidePanel::~PhotoDepthEditorSidePanel() = default;

QString PhotoDepthEditorSidePanel::apertureValueText() const
{
    return DepthEditorDial::apertureText(model_.blurRadiusInt());
}

QString PhotoDepthEditorSidePanel::rangeValueText() const
{
    return DepthEditorDial::rangeText(model_.depthRangeInt());
}

// The handlers run on every change of the integers, whoever makes it (a dial's release or the
// model's reset); an assignment of the same value is no change.
void PhotoDepthEditorSidePanel::blurRadiusIntChanged(int value)
{
    // Stops a repeated value from starting another run of the processing.
    if (value == lastBlurRadiusInt_)
        return;
    lastBlurRadiusInt_ = value;
    apertureValue_->setText(apertureValueText());
    // The float setting must be in place before processImage. A dial at 45 shows "4.5" and sets a
    // radius of 4.5.
    model_.blurRadius = DepthEditorDial::blurRadius(value);
    model_.processImage();
}

void PhotoDepthEditorSidePanel::depthRangeIntChanged(int value)
{
    if (value == lastDepthRangeInt_)
        return;
    lastDepthRangeInt_ = value;
    rangeValue_->setText(rangeValueText());
    // The text and the setting use different scales, and the setting falls as the dial rises: 0
    // shows "0.0" and sets 1.0, 10 shows "5.0" and sets 0.75, 20 shows "10.0" and sets 0.5.
    model_.depthRange = DepthEditorDial::depthRange(value);
    model_.processImage();
}

// Reads the model rather than taking the image as an argument. Enabled state and opacity change
// together, because the button paints its symbol at the opacity it is given and does not dim it
// when disabled.
void PhotoDepthEditorSidePanel::refreshShare()
{
    const bool available = !model_.processedImage().isNull();
    share_->setEnabled(available);
    share_->setSymbolOpacity(available ? 0.9 : 0.3);
}

// Passes the call on to each animated control of the panel; one added later needs its own call
// here.
void PhotoDepthEditorSidePanel::finishAnimations()
{
    darkBlur_->finishAnimations();
    for (SidebarControlButton* b : {photo_, reset_, share_, close_})
        b->finishAnimations();
    aperture_->finishAnimations();
    range_->finishAnimations();
}

} // namespace kiplo
