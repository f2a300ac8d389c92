// kiplo-lab frame-maker [PHOTO] [--portrait] [--snapshot OUT.png]: the frame panel as the editors
// use it. The photo (or a generated one) is handed to the panel with updateImageWithFrame at
// start and framed again with makeFramedImage whenever the panel reports a change; the landscape
// panel lies over the window's bottom. A button swaps in the portrait panel with its own
// preview; a menu sets the device orientation. With --snapshot the window is written to a PNG
// once it has settled, and the command ends.

#include "effects/frame/FrameMakerView.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/MotionProvider.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace kiplo::lab {

namespace {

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
        const char* names[] = {"unknown", "portrait", "upside down", "landscape left", "landscape right", "face up",
                               "face down"};
        for (int i = 0; i < 7; ++i)
            orientation_->addItem(QString::fromLatin1(names[i]), i);
        orientation_->setCurrentIndex(int(MotionProvider::shared().deviceOrientation()));
        connect(orientation_, &QComboBox::currentIndexChanged, this, [this](int index) {
            MotionProvider::shared().setDeviceOrientation(DeviceOrientation(orientation_->itemData(index).toInt()));
        });
        connect(swap_, &QPushButton::clicked, this, [this] { setPortrait(!portrait_); });
        setPortrait(false);
    }
    ~FrameMakerDemo() override
    {
        if (panel_)
            panel_->delegate = nullptr;
    }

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
        swap_->raise();
        orientation_->raise();
    }
    FrameMakerView* panel() const { return panel_; }

    void frameMakerViewDidChangeFrame(FrameMakerView& panel) override { view_->setImage(panel.makeFramedImage(photo_)); }
    void frameMakerViewDidClose(FrameMakerView&) override
    {
        QTimer::singleShot(900, this, [this] {
            if (panel_)
                panel_->showAnimated();
        });
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutDemo(); }

private:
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

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(frameMaker, "frame-maker", "[PHOTO] [--portrait] [--snapshot OUT.png]",
                  "the frame editor panel over a photo, framing it as the editors do")
{
    using namespace kiplo;
    QStringList rest = args;
    const bool portrait = rest.removeAll(QStringLiteral("--portrait")) > 0;
    QString snapshot;
    if (const qsizetype at = rest.indexOf(QStringLiteral("--snapshot")); at >= 0) {
        if (at + 1 >= rest.size())
            return lab::usageError("frame-maker");
        snapshot = rest.at(at + 1);
        rest.remove(at, 2);
    }
    if (rest.size() > 1)
        return lab::usageError("frame-maker");
    gpu::Image photo;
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
    lab::TemporaryHome home;
    lab::FrameMakerDemo demo(photo);
    if (portrait)
        demo.setPortrait(true);
    demo.show();
    if (snapshot.isEmpty())
        return QApplication::exec();
    lab::settle(600);
    demo.panel()->finishAnimations();
    lab::settle(300);
    if (!demo.grab().save(snapshot)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(snapshot));
        return 1;
    }
    return 0;
}
