// The collage's picker of one photo: the order of its callbacks for a cancel, a photo and a file
// that gives none; the slot's working copy; the lines of each failure.

#include "collage/grid/CollageImagePicker.h"
#include "collage/grid/CollageRenderer.h"

#include "HostilePhotos.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <gtest/gtest.h>

namespace kiplo {
namespace {

using namespace testing;

// The picker's callbacks and binding, recorded in order.
struct Recorder {
    // Each callback pushes one word, so comparing the whole vector catches a call that is missing,
    // repeated or out of place.
    std::vector<std::string> events;
    std::optional<gpu::PlatformImage> photo;

    // The tests call present() or load() on the temporary returned here, which is gone when that
    // statement ends, so the callbacks have to arrive without it. The lambdas capture this, so the
    // Recorder must stay alive and unmoved while a load is running. The getter gives an empty
    // optional, as for a slot that holds no photo yet.
    CollageImagePicker picker()
    {
        return CollageImagePicker(
            ImagePicker::Selection([] { return std::optional<gpu::PlatformImage>(); },
                                   [this](const std::optional<gpu::PlatformImage>& p) {
                                       events.push_back("binding");
                                       photo = p;
                                   }),
            [this] { events.push_back("started"); }, [this] { events.push_back("completed"); });
    }
    // Looks at the last event alone, which makes it the condition for pumpUntil(). An event that
    // came after "completed" would turn it false again.
    bool ended() const { return !events.empty() && events.back() == "completed"; }
};

// Keeps the lines that begin with the cross mark, so other log output does not disturb the counts.
// rfind() with position 0 can match only at the start of the line, which makes it a prefix test.
std::vector<std::string> failureLines(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind("❌", 0) == 0)
            out.push_back(line);
    return out;
}

TEST(CollageImagePicker, ACancelIsOnlyCompletedAndAPickStartsBindsAndCompletes)
{
    QWidget parent;
    {
        Recorder r;
        // QPointer turns null when the dialog is destroyed, so a dialog that deletes itself leaves
        // no dangling pointer here.
        QPointer<QFileDialog> dialog = r.picker().present(&parent);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // The events are pumped after the rejection so that a "started" or "binding" still waiting
        // in the queue would show up in the comparison.
        dialog->reject();
        pumpEvents();
        EXPECT_EQ(r.events, std::vector<std::string>{"completed"});
    }
    Recorder r;
    QPointer<QFileDialog> dialog = r.picker().present(&parent);
    dialog->selectFile(writeHomeFile("photo.jpg", cameraJpeg(QSize(64, 48))));
    // QFileDialog declares accept() protected, so it is invoked by name through the meta-object.
    // The dialog lives on this thread, so the call is direct, and the next check runs before the
    // event loop has had a turn.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(r.events, std::vector<std::string>{"started"}) << "started as the dialog closes, before any read";
    ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"started", "binding", "completed"}));
    // The first operand asks whether the optional holds a value, the second whether the image in
    // it is a real one. ASSERT stops the test before the pixel size is read through an empty
    // optional.
    ASSERT_TRUE(r.photo && *r.photo);
    EXPECT_EQ(r.photo->pixelSize(), QSize(64, 48));
}

TEST(CollageImagePicker, APickedPhotoArrivesAsTheSlotsWorkingCopy)
{
    // 3000 × 2400: its shorter side comes down to 2160.
    QImage big(3000, 2400, QImage::Format_RGB32);
    big.fill(QColor(200, 120, 40));
    Recorder r;
    // load() takes the path directly, so this test and the failure cases need no dialog.
    r.picker().load(writeHomeFile("big.png", gpu::PlatformImage(big).pngData()));
    ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
    ASSERT_TRUE(r.photo && *r.photo);
    // The factor is 2160 / 2400 = 0.9, and 3000 × 0.9 = 2700, so the proportions are kept.
    EXPECT_EQ(r.photo->pixelSize(), QSize(2700, 2160));
    EXPECT_EQ(r.photo->orientation(), gpu::ImageOrientation::up);
}

TEST(CollageImagePicker, AFileWithoutAPhotoStartsAndCompletesWithOneLineAndNoBinding)
{
    const QByteArray jpeg = cameraJpeg(QSize(64, 48));
    const QByteArray png = encodedPhoto(scenePicture(QSize(16, 16)), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string line; // the whole line, or its start when it ends in ": "
    };
    // The first two files hold no picture at all and get the line about an object that cannot be
    // loaded. The cut JPEG still has its first half, and the PNG made from a 16 × 16 picture is
    // given a size of 20000 × 20000, and both get the line about loading.
    const Case cases[] = {
        {"notes.jpg", "meeting at ten", "❌ Cannot load object of class UIImage: The file is not a picture that can be read"},
        {"empty.jpg", "", "❌ Cannot load object of class UIImage: The file is not a picture that can be read"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "❌ Error loading image: The photo is incomplete"},
        {"huge.png", withPngSize(png, QSize(20000, 20000)), "❌ Error loading image: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture and the recorder are new for each case and exist before load() starts, so a
        // line from one file cannot be counted for the next.
        LogCapture log;
        Recorder r;
        r.picker().load(writeHomeFile(c.name, c.bytes));
        ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
        EXPECT_EQ(r.events, (std::vector<std::string>{"started", "completed"}));
        const auto lines = failureLines(log);
        // An ASSERT, because lines[0] is read right after it.
        ASSERT_EQ(lines.size(), 1u);
        // A line ending in ": " stands for a prefix whose detail is left open, but some detail has
        // to follow it. The other lines must match in full.
        if (c.line.ends_with(": "))
            EXPECT_TRUE(lines[0].starts_with(c.line) && lines[0].size() > c.line.size()) << lines[0];
        else
            EXPECT_EQ(lines[0], c.line);
    }
    // A file that cannot be opened at all.
    LogCapture log;
    Recorder r;
    r.picker().load(homeDir() + "/gone.jpg");
    // The missing file still ends in "completed", otherwise this wait would run out.
    ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
    ASSERT_EQ(failureLines(log).size(), 1u);
    EXPECT_TRUE(failureLines(log)[0].starts_with("❌ Error loading image: ")) << failureLines(log)[0];
}

TEST(CollageImagePicker, EachFailureHasItsLine)
{
    struct Case {
        ImagePickFailure::Kind kind;
        std::string line;
    };
    const Case cases[] = {
        {ImagePickFailure::Kind::notAnImage, "❌ Cannot load object of class UIImage: The photo is incomplete"},
        {ImagePickFailure::Kind::loadFailed, "❌ Error loading image: The photo is incomplete"},
        {ImagePickFailure::Kind::notPrepared, "❌ Failed to cast to UIImage"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The report is written during the call, so nothing is pumped. The same reason is passed
        // for each kind, yet the notPrepared line leaves it out, and the path appears in none of
        // the lines.
        CollageImagePicker::reportFailure({c.kind, QStringLiteral("/x.jpg"), "The photo is incomplete"});
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

} // namespace
} // namespace kiplo
