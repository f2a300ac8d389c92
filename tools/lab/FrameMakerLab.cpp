// kiplo-lab frame-maker [PHOTO] [options]: the frame panel as the editors use it. The photo (or a
// generated one) is handed to the panel with updateImageWithFrame at start and framed again with
// makeFramedImage whenever the panel reports a change; the landscape panel lies over the window's bottom. A button swaps in the portrait panel with its own
// preview; a menu sets the device orientation. --size, --orientation, --mode and --select set the
// window, the device, the strip and a choice at start; with --snapshot the window is written to a
// PNG once it has settled, and the command ends.

#include "effects/frame/FrameMakerView.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/MotionProvider.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

namespace kiplo::lab {

// The device orientations by their platform numbers.
constexpr const char* kOrientationNames[] = {"unknown",         "portrait", "upside down", "landscape left",
                                             "landscape right", "face up",  "face down"};

namespace {

// The window and the panel's delegate in one. It keeps the unframed photo and frames that anew on
// each change, so frames never pile up on each other.
class FrameMakerDemo : public QWidget, public FrameMakerViewDelegate {
public:
    explicit FrameMakerDemo(gpu::Image photo) : photo_(std::move(photo))
    {
        setWindowTitle(QStringLiteral("frame-maker"));
        resize(844, 520);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(23, 23, 23));
        setPalette(pal);
        setAutoFillBackground(true);
        view_ = new gpu::ImageView(this);
        view_->setContext(Kiplo_GpuContextHelper::shared().context());
        view_->setBackgroundColor(QColor(23, 23, 23));
        swap_ = new QPushButton(QStringLiteral("Portrait panel"), this);
        orientation_ = new QComboBox(this);
        // Each item carries its index as data, which is cast to DeviceOrientation below; the order
        // of kOrientationNames must therefore match that enum.
        for (int i = 0; i < int(std::size(kOrientationNames)); ++i)
            orientation_->addItem(QString::fromLatin1(kOrientationNames[i]), i);
        // Set before the signal is connected, so taking over the current orientation does not
        // write it back.
        orientation_->setCurrentIndex(int(MotionProvider::shared().deviceOrientation()));
        connect(orientation_, &QComboBox::currentIndexChanged, this, [this](int index) {
            MotionProvider::shared().setDeviceOrientation(DeviceOrientation(orientation_->itemData(index).toInt()));
        });
        connect(swap_, &QPushButton::clicked, this, [this] { setPortrait(!portrait_); });
        // Comes last because it uses the view, the button and the orientation box made above.
        setPortrait(false);
    }
    // The panel is a child widget, deleted by the base class only after this part of the object is
    // gone. Clearing the delegate keeps it from calling back into it.
    ~FrameMakerDemo() override
    {
        if (panel_)
            panel_->delegate = nullptr;
    }

    // Replaces the panel with a new one of the other kind, so a pointer got from panel() earlier
    // is no longer valid. The new panel receives its geometry first, then the photo, and only then
    // frames it for the view.
    void setPortrait(bool portrait)
    {
        portrait_ = portrait;
        delete panel_;
        panel_ = portrait ? new FrameMakerView(this) : new FrameMakerView_Landscape(this);
        panel_->delegate = this;
        swap_->setText(portrait ? QStringLiteral("Landscape panel") : QStringLiteral("Portrait panel"));
        layoutDemo();
        panel_->show();
        panel_->updateImageWithFrame(photo_);
        view_->setImage(panel_->makeFramedImage(photo_));
        view_->setVisible(!portrait);
        panel_->showAnimated();
        // A newly made child lies above its siblings, so both controls are brought back to the
        // top.
        swap_->raise();
        orientation_->raise();
    }
    FrameMakerView* panel() const { return panel_; }
    // Goes through the box so that it shows the same value as the MotionProvider; its handler does
    // the setting. Choosing the index already shown emits no signal.
    void setOrientation(DeviceOrientation orientation) { orientation_->setCurrentIndex(int(orientation)); }

    void frameMakerViewDidChangeFrame(FrameMakerView& panel) override { view_->setImage(panel.makeFramedImage(photo_)); }
    void frameMakerViewDidClose(FrameMakerView&) override
    {
        // Brings the panel back after 900 ms, so the demo is never left without one. `panel_` is
        // read when the timer fires, so after a swap it is the new panel that shows; the timer
        // does nothing once the window is destroyed.
        QTimer::singleShot(900, this, [this] {
            if (panel_)
                panel_->showAnimated();
        });
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutDemo(); }

private:
    // The view ends where the landscape panel begins: at a height of 520 it is 520 - 44 - 170 =
    // 306 high, from 44 to 350, and the panel takes the last 170. The portrait panel covers
    // everything below the controls instead.
    void layoutDemo()
    {
        const int W = width(), H = height();
        swap_->setGeometry(8, 8, 150, 28);
        orientation_->setGeometry(166, 8, 150, 28);
        view_->setGeometry(0, 44, W, H - 44 - 170);
        if (panel_)
            panel_->setGeometry(portrait_ ? QRect(0, 44, W, H - 44) : QRect(0, H - 170, W, 170));
    }

    gpu::Image photo_;
    gpu::ImageView* view_ = nullptr;
    QPushButton* swap_ = nullptr;
    QComboBox* orientation_ = nullptr;
    FrameMakerView* panel_ = nullptr;
    bool portrait_ = false;
};

} // namespace

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(frameMaker, "frame-maker",
                  "[PHOTO] [--portrait] [--size WxH] [--orientation NAME] [--mode ratio|padding|corner] "
                  "[--select N] [--snapshot OUT.png]",
                  "the frame editor panel over a photo, framing it as the editors do")
{
    using namespace kiplo;
    // Options are taken out of this copy one by one; what is left at the end can only be the
    // photo.
    QStringList rest = args;
    bool bad = false;
    // Removes an option and its value and returns the value. An absent option gives nothing, while
    // one without a value also sets `bad`. A repeated option leaves its second name and value in
    // `rest`, which then fails the size check below.
    auto takeOption = [&](const QString& name) -> std::optional<QString> {
        const qsizetype at = rest.indexOf(name);
        if (at < 0)
            return std::nullopt;
        if (at + 1 >= rest.size()) {
            bad = true;
            return std::nullopt;
        }
        QString value = rest.at(at + 1);
        rest.remove(at, 2);
        return value;
    };
    // Taken out before the options with values, so that none of them can pick it up as its value.
    const bool portrait = rest.removeAll(QStringLiteral("--portrait")) > 0;
    const auto snapshot = takeOption(QStringLiteral("--snapshot"));
    const auto sizeText = takeOption(QStringLiteral("--size"));
    const auto orientationText = takeOption(QStringLiteral("--orientation"));
    const auto modeText = takeOption(QStringLiteral("--mode"));
    const auto selectText = takeOption(QStringLiteral("--select"));
    if (bad || rest.size() > 1)
        return lab::usageError("frame-maker");

    QSize size(844, 520);
    if (sizeText) {
        const QStringList parts = sizeText->split(QLatin1Char('x'));
        // toInt() gives 0 for text that is not a number, so the lower limit of 200 rejects that
        // too.
        if (parts.size() != 2 || parts[0].toInt() < 200 || parts[1].toInt() < 200)
            return lab::usageError("frame-maker");
        size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    std::optional<DeviceOrientation> orientation;
    if (orientationText) {
        // The names are compared with hyphens for spaces and without regard to case:
        // "Landscape-Left" matches "landscape left" at index 3 and gives DeviceOrientation(3).
        for (int i = 0; i < int(std::size(lab::kOrientationNames)); ++i)
            if (orientationText->compare(QString::fromLatin1(lab::kOrientationNames[i]).replace(QLatin1Char(' '), QLatin1Char('-')),
                                         Qt::CaseInsensitive) == 0)
                orientation = DeviceOrientation(i);
        if (!orientation) {
            std::fprintf(stderr, "Orientation names: unknown, portrait, upside-down, landscape-left, "
                                 "landscape-right, face-up, face-down\n");
            return lab::usageError("frame-maker");
        }
    }
    // -1 leaves the panel in the mode it starts with.
    int modeIndex = -1;
    if (modeText) {
        // The order must match the array of buttons that the index picks from below.
        const QStringList modes{QStringLiteral("ratio"), QStringLiteral("padding"), QStringLiteral("corner")};
        modeIndex = int(modes.indexOf(*modeText));
        if (modeIndex < 0)
            return lab::usageError("frame-maker");
    }
    // Kept optional so that any whole number, 0 included, differs from no choice given.
    std::optional<int> select;
    if (selectText) {
        bool ok = false;
        select = selectText->toInt(&ok);
        if (!ok)
            return lab::usageError("frame-maker");
    }

    gpu::Image photo;
    // The photo is read before any window is made, so an unreadable file ends the command with 1
    // and nothing shown.
    if (!rest.isEmpty()) {
        const auto loaded = gpu::PlatformImage::fromFile(rest.at(0));
        if (loaded.isNull()) {
            std::fprintf(stderr, "Cannot read %s\n", qPrintable(rest.at(0)));
            return 1;
        }
        photo = makeRenderImage(loaded.upright());
    } else {
        photo = gpu::Image::fromBuffer(media::SyntheticCamera::renderScene({1200, 900}, media::DevicePosition::back, 0.5),
                                       true);
    }
    // Made before the demo and therefore destroyed after it, so the panel exists only while this
    // home does.
    lab::TemporaryHome home;
    lab::FrameMakerDemo demo(photo);
    demo.resize(size);
    if (portrait)
        demo.setPortrait(true);
    demo.show();
    if (orientation)
        demo.setOrientation(*orientation);
    // The panel is fetched only now, since setPortrait(true) above deletes the one the constructor
    // made. The mode is switched before --select is applied, so the choice is made with the strip
    // already changed.
    if (modeIndex >= 0) {
        FrameMakerView* panel = demo.panel();
        panel->buttonTapped(std::array<QAbstractButton*, 3>{panel->ratioButton, panel->paddingButton,
                                                            panel->cornerButton}[size_t(modeIndex)]);
    }
    if (select)
        demo.panel()->selectOption(*select);
    if (!snapshot)
        return QApplication::exec();
    // The panel's opening animation was started when it was made. The event loop gets time to run,
    // what is left of the animations is finished, and a second wait lets the result be painted
    // before the window is grabbed.
    lab::settle(600);
    demo.panel()->finishAnimations();
    lab::settle(300);
    if (!demo.grab().save(*snapshot)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(*snapshot));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(*snapshot));
    return 0;
}
