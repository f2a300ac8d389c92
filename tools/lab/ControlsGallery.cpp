/*
 * Builds one long scrolling page with a section for each control and shows it in the main window.
 * The constructor makes the sections from top to bottom; most pair a control with a note label
 * that the control's callback rewrites, so a change can be read at once. Values that controls
 * share with the page live in State and reach them through bindings. While the gallery exists it
 * replaces the application's haptics sink with one that prints to a label above the page, and the
 * destructor puts the earlier sink back.
 */
#include "lab/ControlsGallery.h"

#include "gpu/Image.h"
#include "gpu/ImageView.h"
#include "lab/CameraOverlaysPage.h"
#include "lab/GestureKitPage.h"
#include "lab/Lab.h"
#include "platform/Haptics.h"
#include "platform/Published.h"
#include "platform/ui/MainWindow.h"
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/DialSliderView.h"
#include "ui/controls/IntensityControl.h"
#include "ui/controls/KiploUI_PhotoPicker.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/PagerViewCell_Mode.h"
#include "ui/controls/PresetImagePreview.h"
#include "ui/controls/VideoSelectorDefault.h"
#include "ui/controls/ViewGestures.h"
#include "ui/controls/VisualEffectScrollView.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kiplo {

namespace {

// Shows the latest haptic event in a label, so the ticks can be seen on a desktop.
class LabelHapticsSink : public HapticsSink {
public:
    explicit LabelHapticsSink(QLabel* label) : label_(label) {}
    void play(const HapticEvent& e) override
    {
        // The number tells apart events that read the same: two ticks in a row show as "#4
        // selection" and "#5 selection".
        ++count_;
        QString text;
        switch (e.kind) {
        case HapticEvent::Kind::impact: {
            // Indexed by the enum's value, so the order must be that of the styles in HapticEvent,
            // and a new style needs an entry here.
            static const char* styles[] = {"light", "medium", "heavy", "soft", "rigid"};
            text = QStringLiteral("impact %1 %2").arg(styles[int(e.style)]).arg(e.intensity);
            break;
        }
        case HapticEvent::Kind::selection:
            text = QStringLiteral("selection");
            break;
        case HapticEvent::Kind::notification:
            text = QStringLiteral("notification");
            break;
        }
        const QString line = QStringLiteral("Haptics: #%1 %2").arg(count_).arg(text);
        // The queued call captures this guarded pointer and not the sink, so it may run after the
        // sink is gone; if the label was deleted first, the pointer is null and the text is
        // dropped.
        QPointer<QLabel> label = label_;
        MainQueue::async([label, line] {
            if (label)
                label->setText(line);
        });
    }

private:
    QPointer<QLabel> label_;
    int count_ = 0;
};

// Like note(), returns a label without a parent; the layout it is added to gives it one, and with
// that an owner.
QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(KiploViewTheme::font(14));
    label->setStyleSheet(QStringLiteral("color: #F3AD3D; padding-top: 14px;"));
    return label;
}

QLabel* note(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    label->setWordWrap(true);
    return label;
}

QImage sampleScene(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(40, 110, 200));
    // The last stop is at 0.6, so this colour continues from there down to the bottom edge.
    sky.setColorAt(0.6, QColor(250, 180, 120));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 90));
    p.drawEllipse(QPointF(w * 0.7, h * 0.35), h * 0.12, h * 0.12);
    p.setBrush(QColor(30, 120, 60));
    // The hills are ellipses centred below the picture, so only their tops show: this one reaches
    // up to 1.05 - 0.4 = 0.65 of the height, the next to 1.1 - 0.42 = 0.68.
    p.drawEllipse(QPointF(w * 0.25, h * 1.05), w * 0.5, h * 0.4);
    p.setBrush(QColor(20, 90, 50));
    p.drawEllipse(QPointF(w * 0.85, h * 1.1), w * 0.45, h * 0.42);
    return image;
}

// Takes its own copy, and scanLine detaches it, so the caller's picture keeps its colours; the
// before/after preview needs both. The rows are read as QRgb, which requires a 32-bit format.
QImage sepia(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            // Light pixels exceed the range and are capped: white gives 344 and 306 for red and
            // green, both cut to 255, and 238 for blue. Alpha is carried over.
            row[x] = qRgba(int(std::min(255.0, 0.393 * r + 0.769 * g + 0.189 * b)),
                           int(std::min(255.0, 0.349 * r + 0.686 * g + 0.168 * b)),
                           int(std::min(255.0, 0.272 * r + 0.534 * g + 0.131 * b)), qAlpha(row[x]));
        }
    }
    return image;
}

// The painter keeps its own copy of the text, because it is called long after this function has
// returned.
CellPainter textCell(const QString& text)
{
    return [text](QPainter& p, const QRectF& frame) {
        p.setPen(Qt::white);
        p.setFont(KiploViewTheme::font(15));
        p.drawText(frame, Qt::AlignCenter, text);
    };
}

// The vertical strip is turned a quarter; its cells turn their content back to read upright.
CellPainter uprightTextCell(const QString& text)
{
    return [text](QPainter& p, const QRectF& frame) {
        // Turns about the cell's centre: move the centre to the origin, rotate, move it back.
        // Without save and restore the turn would carry over into whatever is painted next with
        // the same painter.
        p.save();
        p.translate(frame.center());
        p.rotate(-90);
        p.translate(-frame.center());
        textCell(text)(p, frame);
        p.restore();
    };
}

// Fades from the page's own #171717 to transparent, so that the wheel seems to vanish into the
// background. The solid end is at the outer side; a new page colour must be repeated here.
QWidget* edgeFade(bool left)
{
    auto* view = new QLabel;
    view->setStyleSheet(left ? QStringLiteral("background: qlineargradient(x1:0, x2:1, stop:0 #171717, stop:1 transparent);")
                             : QStringLiteral("background: qlineargradient(x1:0, x2:1, stop:0 transparent, stop:1 #171717);"));
    return view;
}

} // namespace

// Start values are positions, not the values shown: wheelPosition 4 is "320" and verticalPosition
// 2 is "C". The notes in the constructor spell out the same starting values by hand, so the two
// must be changed together. State is held by pointer, which keeps the addresses of its members
// fixed.
struct ControlsGallery::State {
    Published<int> wheelPosition{4};
    Published<int> verticalPosition{2};
    Published<int> rulerIndex{10};
    Published<int> dialValue{8};
    Published<int> listSelection{0};
    std::shared_ptr<HapticsSink> previousSink;
};

ControlsGallery::ControlsGallery(QWidget* parent) : QWidget(parent), state_(std::make_unique<State>())
{
    setWindowTitle(QStringLiteral("Kiplo controls"));
    resize(390, 844);
    setStyleSheet(QStringLiteral("ControlsGallery, QScrollArea, #galleryPage { background: #171717; } QLabel { color: white; }"));

    setAttribute(Qt::WA_StyledBackground); // the dark background also behind the layout's gaps
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Stands outside the scroll area, so the latest event stays in sight whichever section is
    // being tried.
    auto* hapticsLabel = note(QStringLiteral("Haptics: none yet"));
    hapticsLabel->setStyleSheet(QStringLiteral("color: #F3C11B; background: #212121; padding: 6px;"));
    outer->addWidget(hapticsLabel);
    auto* scroll = new QScrollArea;
    // Lets the page follow the width of the viewport; without it the page would keep the size of
    // its own hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* page = new QWidget;
    // The style sheet above selects the page by this name; without it the page loses the dark
    // background.
    page->setObjectName(QStringLiteral("galleryPage"));
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 4, 12, 24);

    // The earlier sink must be read before the new one is set, otherwise the destructor would
    // restore the gallery's own.
    state_->previousSink = Haptics::sink();
    Haptics::setSink(std::make_shared<LabelHapticsSink>(hapticsLabel));

    // Wheel picker.
    layout->addWidget(heading(QStringLiteral("Wheel picker")));
    const std::vector<QString> isos = {"50", "100", "160", "200", "320", "400", "640", "800", "1600", "3200"};
    auto* wheelNote = note();
    // Used twice: called once by hand for the starting text, then given to the wheel for later
    // changes.
    auto showIso = [wheelNote](const QString& iso) { wheelNote->setText(QStringLiteral("ISO %1 — drag, tap a value, double-tap to reset").arg(iso)); };
    // Must be the entry at wheelPosition's start value, as this line fills the note before the
    // wheel has reported anything.
    showIso(isos[4]);
    // The setters only describe the picker; build() at the end gives the widget. Edge and centre
    // views are passed as functions that make a new widget when called.
    auto* wheel = WheelPicker<QString>(Binding<int>::of(state_->wheelPosition), isos, textCell)
                      .sizeFactor(0.6)
                      .alphaFactor(0.35)
                      .edgeLeftView([] { return edgeFade(true); }, WidthOption::Ratio(0.15))
                      .edgeRightView([] { return edgeFade(false); }, WidthOption::Ratio(0.15))
                      .centerView(
                          [] {
                              auto* frame = new QLabel;
                              frame->setStyleSheet(QStringLiteral("border: 1px solid #E20912; border-radius: 6px;"));
                              return frame;
                          },
                          WidthOption::VisibleCount(5))
                      .onValueChanged(showIso)
                      .build();
    wheel->setFixedHeight(54);
    layout->addWidget(wheel);
    layout->addWidget(wheelNote);

    auto* verticalRow = new QHBoxLayout;
    auto* verticalNote = note(QStringLiteral("Vertical picker with live updates: C"));
    auto showLetter = [verticalNote](const QString& letter) {
        verticalNote->setText(QStringLiteral("Vertical picker with live updates: %1").arg(letter));
    };
    // Differs from the wheel above in its cell painter, which has to undo the quarter turn, and in
    // reporting through isLiveUpdate.
    auto* vertical = WheelPicker<QString>(Binding<int>::of(state_->verticalPosition),
                                          std::vector<QString>{"A", "B", "C", "D", "E", "F", "G"}, uprightTextCell)
                         .orientation(WheelPickerOrientation::vertical)
                         .contentWidthOption(WidthOption::VisibleCount(4))
                         .sizeFactor(0.5)
                         .alphaFactor(0.3)
                         .isLiveUpdate(true)
                         .onValueChanged(showLetter)
                         .build();
    vertical->setFixedSize(60, 180);
    verticalRow->addWidget(vertical);
    verticalRow->addWidget(verticalNote, 1);
    // The row's widgets get the page as their parent here, since until now the row belonged to no
    // widget.
    layout->addLayout(verticalRow);

    // Intensity ruler.
    layout->addWidget(heading(QStringLiteral("Intensity ruler")));
    auto* rulerNote = note(QStringLiteral("Fraction 0.5"));
    std::vector<int> steps;
    // Including 20 gives 21 steps, so that index 10, where the ruler starts, is the exact middle
    // and agrees with "Fraction 0.5" in the note.
    for (int i = 0; i <= 20; ++i)
        steps.push_back(i);
    auto* ruler = new IntensityControl_horizon(
        Binding<int>::of(state_->rulerIndex), steps,
        [rulerNote](double fraction) { rulerNote->setText(QStringLiteral("Fraction %1").arg(fraction)); }, 0, 1, true);
    ruler->setFixedHeight(60);
    layout->addWidget(ruler);
    layout->addWidget(rulerNote);

    // Dial slider.
    layout->addWidget(heading(QStringLiteral("Dial slider")));
    auto* dialNote = note(QStringLiteral("Released on 8"));
    // The dial's values are whole numbers and only the caption halves them: 1 reads "f/0.5", 8
    // reads "f/4" and 22 reads "f/11". The note shows the undivided value, so "Released on 8" goes
    // with "f/4".
    auto* dial = new DialSliderView(
        Binding<int>::of(state_->dialValue), 1, 22, 14, [](int v) { return QStringLiteral("f/%1").arg(v / 2.0); }, true,
        DialSliderView::UpdateMode::onEnded, [dialNote](int v) { dialNote->setText(QStringLiteral("Released on %1").arg(v)); });
    dial->setFixedHeight(60);
    layout->addWidget(dial);
    layout->addWidget(dialNote);

    // Visual-effect scroll view.
    layout->addWidget(heading(QStringLiteral("Visual-effect list")));
    const QStringList films = {"Nature", "KD Ektar 100", "Portra", "Velvia", "Cine", "Mono", "Lomo", "Vista", "Superia",
                               "Gold", "Pro", "Tri-X", "Cinestill", "Ultramax", "Provia", "Astia"};
    std::vector<ScrollItem> items;
    for (int i = 0; i < films.size(); ++i) {
        const QString name = films[i];
        // The painters hold a pointer to the value and read it while painting, so a new selection
        // needs a repaint but no new items.
        Published<int>* selection = &state_->listSelection;
        items.push_back({40, [name, i, selection](QPainter& p, const QRectF& frame) {
                             const bool selected = selection->value() == i;
                             // Leaves 2 free above and below: in a frame 40 high the pill is 36,
                             // and the radius of 18 makes its ends half circles.
                             const QRectF pill(frame.center().x() - 80, frame.top() + 2, 160, frame.height() - 4);
                             p.setPen(Qt::NoPen);
                             // Steps of 37 degrees give each of the sixteen films a hue of its
                             // own; past the full circle it wraps, so item 10 gets 370 - 360 = 10.
                             p.setBrush(selected ? KiploTheme::red() : QColor::fromHsv((i * 37) % 360, 160, 170));
                             p.drawRoundedRect(pill, 18, 18);
                             p.setPen(Qt::white);
                             p.setFont(KiploViewTheme::font(14));
                             p.drawText(pill, Qt::AlignCenter, name);
                         }});
    }
    auto* list = new VisualEffectScrollView(std::move(items), 40, 4, Binding<int>::of(state_->listSelection));
    list->setFixedHeight(220);
    // The value is set before update(), so that the repaint already finds the new index. With the
    // list as context the connection ends when the list does.
    connect(list, &VisualEffectScrollView::itemTapped, list, [this, list](int index) {
        state_->listSelection.set(index);
        list->update();
    });
    layout->addWidget(list);
    layout->addWidget(note(QStringLiteral("Tap an item to select it; the list scrolls it to the centre")));

    // Before/after preview.
    layout->addWidget(heading(QStringLiteral("Before/after preview")));
    auto* preview = new PresetImagePreview;
    preview->setFixedHeight(240);
    // Both sides come from this one scene, so they have the same size and differ only in colour.
    const QImage scene = sampleScene(480, 320);
    preview->setBeforeImage(gpu::Image::fromQImage(scene, true));
    preview->afterImageView()->setImage(gpu::Image::fromQImage(sepia(scene), true));
    layout->addWidget(preview);
    auto* toggle = new QPushButton(QStringLiteral("Toggle split"));
    connect(toggle, &QPushButton::clicked, preview, [preview] { preview->toggleSlideView(); });
    layout->addWidget(toggle);
    layout->addWidget(note(QStringLiteral("With the split hidden, hold the image to see the original")));

    // Lens button.
    layout->addWidget(heading(QStringLiteral("Lens button")));
    auto* lensRow = new QHBoxLayout;
    lensRow->addWidget(new Lens_Button);
    lensRow->addWidget(note(QStringLiteral("Meters of the simulator's lens, film and print; an icon opens the "
                                           "camera simulator (film and print on their tab)")),
                       1);
    layout->addLayout(lensRow);

    // Gestures.
    layout->addWidget(heading(QStringLiteral("Drag, pinch and rotate")));
    auto* stage = new QWidget;
    stage->setFixedHeight(180);
    stage->setStyleSheet(QStringLiteral("background: #212121;"));
    // The stage has no layout, so the card keeps the position that dragging gives it; a layout
    // would move it back.
    auto* card = new QLabel(QStringLiteral("Drag me\nCtrl+wheel: pinch\nAlt+wheel: rotate"), stage);
    card->setAlignment(Qt::AlignCenter);
    card->setStyleSheet(QStringLiteral("background: #AF3026; color: white; border-radius: 10px;"));
    card->resize(150, 90);
    ViewGestures::attach(card);
    layout->addWidget(stage);
    // The stage has no final size while the constructor runs. The queued call waits for the event
    // loop, which the command starts after show(), and then centres the card: a stage 360 wide
    // gives x = (360 - 150) / 2 = 105, and y = (180 - 90) / 2 = 45. If the card is deleted first,
    // the call is dropped.
    QMetaObject::invokeMethod(card, [card, stage] { card->move((stage->width() - card->width()) / 2, (stage->height() - card->height()) / 2); }, Qt::QueuedConnection);

    // Pager cell.
    layout->addWidget(heading(QStringLiteral("Pager cell")));
    auto* cellRow = new QWidget;
    cellRow->setFixedHeight(48);
    // Placed by hand in a row without a layout: 4 down and 40 high leaves 4 free at both edges of
    // the 48.
    auto* cell = new PagerViewCell_Mode(QRect(0, 4, 120, 40), cellRow);
    cell->setStyleSheet(QStringLiteral("background: #E20912;"));
    cell->contentView()->setStyleSheet(QStringLiteral("background: #E20912;"));
    cell->contentView()->setAutoFillBackground(true);
    cell->textLabel()->setText(QStringLiteral("PHOTO"));
    layout->addWidget(cellRow);

    // Movie picker.
    layout->addWidget(heading(QStringLiteral("Movie picker")));
    auto* pickNote = note(QStringLiteral("Nothing picked"));
    auto* pick = new QPushButton(QStringLiteral("Pick a movie…"));
    connect(pick, &QPushButton::clicked, this, [pickNote] {
        // Each click makes a new window without a parent, so WA_DeleteOnClose is what frees it.
        auto* selector = new VideoSelectorDefault;
        selector->setAttribute(Qt::WA_DeleteOnClose);
        // The selector can outlive the gallery, so its completion checks that the label still
        // exists. An empty optional means that no movie was chosen.
        QPointer<QLabel> label = pickNote;
        selector->completion = [label](std::optional<QUrl> url) {
            if (label)
                label->setText(url ? url->toLocalFile() : QStringLiteral("No movie"));
        };
        selector->resize(390, 600);
        selector->show();
    });
    layout->addWidget(pick);
    layout->addWidget(pickNote);

    // Photo picker.
    layout->addWidget(heading(QStringLiteral("Photo picker")));
    auto* photoView = new gpu::ImageView;
    // The representable is a temporary that works on photoView; photoView itself goes into the
    // layout further down.
    MetalImageViewRepresentable(photoView).makeView();
    photoView->setFixedHeight(120);
    auto* pickPhoto = new QPushButton(QStringLiteral("Pick a photo…"));
    connect(pickPhoto, &QPushButton::clicked, this, [this, photoView] {
        // The answer may come after the gallery has closed, so the view is held by a pointer that
        // turns null with it.
        QPointer<gpu::ImageView> view = photoView;
        KiploUI_PhotoPicker::present(this, [view](const gpu::Image& image) {
            if (view)
                view->setImage(image);
        });
    });
    layout->addWidget(pickPhoto);
    layout->addWidget(photoView);
    layout->addWidget(new GestureKitPage);
    layout->addWidget(new CameraOverlaysPage);
    // Takes up spare height at the end, so that the sections stay together at the top in a tall
    // window.
    layout->addStretch(1);
}

ControlsGallery::~ControlsGallery()
{
    // The body runs before the members are destroyed, so state_ can still be read. The label goes
    // later, with the child widgets; events already queued for it check their own pointer.
    Haptics::setSink(state_->previousSink);
}

} // namespace kiplo

KIPLO_LAB_COMMAND(controls, "controls", "", "a window showing each shared control live, to try by hand")
{
    if (!args.isEmpty())
        return kiplo::lab::usageError("controls");
    // In the main window, so that the lens button's simulator is presented over it.
    kiplo::MainWindow window;
    // Made after the application's main window, whose lifetime on the stack lasts until exec()
    // returns.
    window.setRootScreen(new kiplo::ControlsGallery);
    window.show();
    return QApplication::exec();
}
