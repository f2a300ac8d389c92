// The one-image picker bound to a photo: a photo chosen in the dialog arrives only after the
// dialog has closed and the main queue has run; a file that holds no readable photo leaves the
// photo already chosen, with one line saying why; cancelling changes nothing.

#include "TestSupport.h"
#include "HostilePhotos.h"

#include "platform/MainQueue.h"
#include "ui/controls/ImagePicker.h"

#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QPointer>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using namespace testing;

QString write(const QString& name, const QByteArray& bytes)
{
    const QString path = homeDir() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

gpu::PlatformImage earlier()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    return gpu::PlatformImage(image);
}

TEST(ImagePicker, APhotoChosenInTheDialogArrivesAfterItClosedOnTheMainQueue)
{
    auto scheduler = useManualScheduler();
    const QString path = write("photo.jpg", cameraJpeg(QSize(64, 48)));
    QWidget parent;
    Published<std::optional<gpu::PlatformImage>> selected;
    QPointer<QFileDialog> dialog = ImagePicker::present(&parent, ImagePicker::Selection::of(selected));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile) << "one photo";
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.jpg"));
    EXPECT_FALSE(dialog->nameFilters().join(' ').contains("*.mov")) << "images only";
    bool visibleWhenRead = true;
    QObject::connect(dialog, &QDialog::finished, [&] { visibleWhenRead = dialog->isVisible(); });
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_FALSE(visibleWhenRead);
    EXPECT_FALSE(selected.value());
    // Decoded on a worker, which hands the photo to the main queue (waited for without running
    // the main queue, as pumpUntil would).
    QElapsedTimer waited;
    waited.start();
    while (scheduler->pendingCount() == 0 && waited.elapsed() < 10000)
        QThread::msleep(2);
    ASSERT_GT(scheduler->pendingCount(), 0u);
    EXPECT_FALSE(selected.value()) << "not before the main queue runs";
    runMainQueue();
    ASSERT_TRUE(selected.value());
    EXPECT_EQ(selected.value()->pixelSize(), QSize(64, 48));
}

TEST(ImagePicker, CancellingChangesNothing)
{
    QWidget parent;
    Published<std::optional<gpu::PlatformImage>> selected{earlier()};
    int deliveries = 0;
    auto sub = selected.subscribeDropFirst([&](const auto&) { ++deliveries; });
    LogCapture log;
    QPointer<QFileDialog> dialog = ImagePicker::present(&parent, ImagePicker::Selection::of(selected));
    dialog->reject();
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ImagePicker, AFileWithoutAReadablePhotoKeepsThePhotoAlreadyChosen)
{
    const QByteArray jpeg = cameraJpeg(QSize(64, 48));
    const QByteArray png = encodedPhoto(scenePicture(QSize(16, 16)), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {"notes.jpg", "not a picture", "not"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "incomplete"},
        {"huge.png", withPngSize(png, QSize(100000, 100000)), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        Published<std::optional<gpu::PlatformImage>> selected{earlier()};
        int deliveries = 0;
        auto sub = selected.subscribeDropFirst([&](const auto&) { ++deliveries; });
        LogCapture log;
        ImagePicker::load(path, ImagePicker::Selection::of(selected));
        ASSERT_TRUE(pumpUntil([&] { return log.contains(c.name); }));
        pumpEvents();
        EXPECT_EQ(deliveries, 0);
        ASSERT_TRUE(selected.value());
        EXPECT_EQ(selected.value()->pixelSize(), QSize(8, 6));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(QString::fromStdString(log.lines().front()).indexOf(c.why, 0, Qt::CaseInsensitive), -1)
            << log.lines().front();
    }
}

} // namespace
} // namespace kiplo
