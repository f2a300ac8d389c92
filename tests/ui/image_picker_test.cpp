// The one-image picker bound to a photo: a photo chosen in the dialog arrives only after the
// dialog has closed and the main queue has run; a file that holds no readable photo leaves the
// photo already chosen, with one line saying why; cancelling changes nothing. With callbacks,
// every pick is started (when a file was chosen) and completed once, after what it delivered.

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

// The file is closed when this returns, so the bytes are on disk before a picker reads the path.
// The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
// value.
QString write(const QString& name, const QByteArray& bytes)
{
    const QString path = homeDir() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Its 8 × 6 size matches none of the pictures the tests load, so pixelSize() is enough to tell
// whether this photo was kept or replaced.
gpu::PlatformImage earlier()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    return gpu::PlatformImage(image);
}

TEST(ImagePicker, APhotoChosenInTheDialogArrivesAfterItClosedOnTheMainQueue)
{
    // With the manual scheduler, work queued for the main queue waits for runMainQueue(), which
    // lets the test look at the state before and after the hand-over.
    auto scheduler = useManualScheduler();
    const QString path = write("photo.jpg", cameraJpeg(QSize(64, 48)));
    QWidget parent;
    Published<std::optional<gpu::PlatformImage>> selected;
    QPointer<QFileDialog> dialog = ImagePicker::present(&parent, ImagePicker::Selection::of(selected));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile) << "one photo";
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.jpg"));
    EXPECT_FALSE(dialog->nameFilters().join(' ').contains("*.mov")) << "images only";
    // Starts as true so that the check below also fails if the finished signal never comes.
    bool visibleWhenRead = true;
    QObject::connect(dialog, &QDialog::finished, [&] { visibleWhenRead = dialog->isVisible(); });
    // The dialog is in ExistingFile mode, so the file has to be on disk and selected before the
    // dialog is accepted.
    dialog->selectFile(path);
    // QFileDialog makes accept() protected, so it is called by name through the meta-object
    // system.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_FALSE(visibleWhenRead);
    EXPECT_FALSE(selected.value());
    // Decoded on a worker, which hands the photo to the main queue (waited for without running
    // the main queue, as pumpUntil would).
    QElapsedTimer waited;
    // The ten-second limit turns a worker that never delivers into a failed assertion below
    // instead of a test that hangs.
    waited.start();
    while (scheduler->pendingCount() == 0 && waited.elapsed() < 10000)
        QThread::msleep(2);
    ASSERT_GT(scheduler->pendingCount(), 0u);
    EXPECT_FALSE(selected.value()) << "not before the main queue runs";
    runMainQueue();
    // The value appears without any further wait, so the queued hand-over itself sets the binding.
    ASSERT_TRUE(selected.value());
    EXPECT_EQ(selected.value()->pixelSize(), QSize(64, 48));
}

TEST(ImagePicker, CancellingChangesNothing)
{
    QWidget parent;
    // The binding starts with a photo, so clearing it on cancel would count as a delivery just as
    // replacing it would.
    Published<std::optional<gpu::PlatformImage>> selected{earlier()};
    int deliveries = 0;
    auto sub = selected.subscribeDropFirst([&](const auto&) { ++deliveries; });
    LogCapture log;
    QPointer<QFileDialog> dialog = ImagePicker::present(&parent, ImagePicker::Selection::of(selected));
    dialog->reject();
    // The condition is never met, so this pumps for the full 50 ms and gives a late delivery the
    // chance to show up before the count is checked.
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ImagePicker, AFileWithoutAReadablePhotoKeepsThePhotoAlreadyChosen)
{
    // The cases fail for different reasons: bytes that are no picture, a JPEG cut to half its
    // length, and a small PNG given a size of 100000 × 100000, which is ten thousand million
    // pixels.
    const QByteArray jpeg = cameraJpeg(QSize(64, 48));
    const QByteArray png = encodedPhoto(scenePicture(QSize(16, 16)), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
        // A piece of the reason looked for in the log line, ignoring upper and lower case.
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
        // Created anew for each case, so the count of one line below belongs to this file alone.
        LogCapture log;
        // Goes straight to loading, without a dialog, so the test can name the file itself.
        ImagePicker::load(path, ImagePicker::Selection::of(selected));
        ASSERT_TRUE(pumpUntil([&] { return log.contains(c.name); }));
        // The log line may come before other queued work. Pumping once more lets a wrong delivery
        // arrive before deliveries is compared with zero.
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

namespace kiplo {
namespace {

using namespace testing;

// What a picker with callbacks told, in order.
struct Told {
    // One list shared by the binding and the callbacks, so a single comparison checks both which
    // of them ran and in what order.
    std::vector<std::string> events;
    std::vector<ImagePickFailure::Kind> failures;
    std::optional<gpu::PlatformImage> photo;

    // The setter, like the callbacks below, captures this, so a Told must stay in place and
    // outlive the pick it records. The getter reports that no photo has been chosen yet.
    ImagePicker::Selection selection()
    {
        return ImagePicker::Selection([] { return std::optional<gpu::PlatformImage>(); },
                                      [this](const std::optional<gpu::PlatformImage>& p) {
                                          events.push_back("binding");
                                          photo = p;
                                      });
    }
    // Without an argument, prepare stays an empty function, which leaves that callback unset.
    ImagePickCallbacks callbacks(std::function<gpu::PlatformImage(const gpu::PlatformImage&)> prepare = {})
    {
        ImagePickCallbacks c;
        c.onSelectionStarted = [this] { events.push_back("started"); };
        c.onSelectionCompleted = [this] { events.push_back("completed"); };
        c.prepare = std::move(prepare);
        c.failed = [this](const ImagePickFailure& f) {
            events.push_back("failed");
            failures.push_back(f.kind);
        };
        return c;
    }
    // Looks at the last event, so it serves as the wait condition for a pick that succeeded as
    // well as for one that failed.
    bool ended() const { return !events.empty() && events.back() == "completed"; }
};

TEST(ImagePickerCallbacks, EveryPickEndsInOneCompletionAfterWhateverItDelivered)
{
    QWidget parent;
    // Lives through the whole test, so the check at the end covers the cancelled, the successful
    // and the failed picks together.
    LogCapture log;
    // Cancelled: the completion alone.
    {
        Told told;
        QPointer<QFileDialog> dialog = ImagePicker::present(&parent, told.selection(), told.callbacks());
        dialog->reject();
        // Checked straight after reject() with no pumping, so the completion has to be told during
        // the call. There is no "started", since no file was chosen.
        EXPECT_EQ(told.events, std::vector<std::string>{"completed"});
    }
    // Chosen: started as the dialog closes, the photo prepared on the worker, then the binding
    // and the completion on the main queue.
    {
        Told told;
        const QString path = write("photo.jpg", cameraJpeg(QSize(64, 48)));
        bool onWorker = false;
        QPointer<QFileDialog> dialog = ImagePicker::present(&parent, told.selection(),
                                                            told.callbacks([&](const gpu::PlatformImage& p) {
                                                                // qApp lives on the GUI thread, so a different
                                                                // current thread means that prepare ran on a worker.
                                                                onWorker = QThread::currentThread() != qApp->thread();
                                                                // The changed scale marks the picture, so the test
                                                                // can see that the binding received what prepare
                                                                // returned and not the photo as it was decoded.
                                                                return p.withScale(2);
                                                            }));
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        // The event loop has not been pumped since the dialog was accepted, so only the start may
        // have been told by now.
        EXPECT_EQ(told.events, std::vector<std::string>{"started"});
        ASSERT_TRUE(pumpUntil([&] { return told.ended(); }));
        EXPECT_EQ(told.events, (std::vector<std::string>{"started", "binding", "completed"}));
        EXPECT_TRUE(onWorker);
        // Checks two things: that the binding was given a value, and that the image inside it is
        // not null.
        ASSERT_TRUE(told.photo && *told.photo);
        EXPECT_EQ(told.photo->scale(), 2) << "the prepared photo";
    }
    // No photo: why, told to the owner instead of the picker's line, then the completion.
    struct Case {
        const char* name;
        QByteArray bytes;
        // When false, the prepare callback returns a null image. This is how "whole.jpg", which
        // decodes without trouble, still ends as notPrepared.
        bool prepares;
        ImagePickFailure::Kind kind;
    };
    const QByteArray jpeg = cameraJpeg(QSize(64, 48));
    const Case cases[] = {
        {"text.jpg", "plain text, no picture", true, ImagePickFailure::Kind::notAnImage},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), true, ImagePickFailure::Kind::loadFailed},
        {"whole.jpg", jpeg, false, ImagePickFailure::Kind::notPrepared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Told told;
        // Loading without a dialog reports "started" too, so the expected events begin as they do
        // for a file chosen in the dialog.
        ImagePicker::load(write(c.name, c.bytes), told.selection(),
                          told.callbacks([&c](const gpu::PlatformImage& p) { return c.prepares ? p : gpu::PlatformImage(); }));
        ASSERT_TRUE(pumpUntil([&] { return told.ended(); }));
        // "failed" stands where "binding" would be: a failed pick leaves the binding untouched and
        // still completes.
        EXPECT_EQ(told.events, (std::vector<std::string>{"started", "failed", "completed"}));
        EXPECT_EQ(told.failures, std::vector<ImagePickFailure::Kind>{c.kind});
    }
    EXPECT_TRUE(log.lines().empty()) << "the owner told why";
}

} // namespace
} // namespace kiplo
