// The video editor's movie picker presented by the navigator: what its owner is told, once and
// after the screen has gone, for every way a pick can end.
#include "editor/pickers/VideoEditor_VideoSelector_New.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/VideoSelectorDefault.h"

#include "editor_test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <fstream>

namespace kiplo {
namespace {

using testing::LogCapture;
using testing::pumpUntil;

// A bare host widget carries the navigator, and each test presents a picker on it, ends the pick
// in one way and pumps events until the screen has gone. Answers reach the tests through results_,
// which the completion set up by present() fills.
class MoviePickerTest : public ::testing::Test {
protected:
    MoviePickerTest() : navigator_(&host_)
    {
        host_.resize(390, 844);
        host_.show();
        Navigator::setMain(&navigator_);
    }
    // The main pointer is cleared here because navigator_ is destroyed right after this body, and
    // a pointer left set would dangle.
    ~MoviePickerTest() override { Navigator::setMain(nullptr); }

    // A presented picker whose completion records what it was told and whether its screen was
    // still presented then.
    QPointer<VideoEditor_VideoSelector_New> present(bool withCompletion = true)
    {
        QPointer<VideoEditor_VideoSelector_New> picker = new VideoEditor_VideoSelector_New;
        if (withCompletion)
            picker->completion = [this, picker](std::shared_ptr<VideoAsset> asset) {
                results_.push_back(asset);
                // The captured QPointer turns null when the picker is deleted, so a picker already
                // gone counts as not presented instead of being dereferenced.
                presentedWhenTold_ = picker && navigator_.isPresented(picker);
            };
        navigator_.present(picker, "VideoEditor_VideoSelector_New");
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(picker->imagePicker()) << "made when the screen shows";
        return picker;
    }
    // Waits until the owner was told (or the picker went without telling).
    bool settled()
    {
        // Both conditions must hold, so a picker that leaves without answering makes the wait run
        // out and return false. Tests without a completion therefore have to wait on
        // presentedCount() alone.
        return pumpUntil([&] { return !results_.empty() && navigator_.presentedCount() == 0; });
    }

    // Declared before navigator_, which takes its address: members are destroyed in reverse order,
    // so the host outlives the navigator.
    QWidget host_;
    Navigator navigator_;
    std::vector<std::shared_ptr<VideoAsset>> results_;
    // Starts true so that a completion that did not run cannot pass for one told after the
    // dismissal.
    bool presentedWhenTold_ = true;
};

TEST_F(MoviePickerTest, ThePickerIsEmbeddedForMoviesOnly)
{
    const auto picker = present();
    ASSERT_TRUE(picker->imagePicker());
    EXPECT_EQ(picker->imagePicker()->parentWidget(), picker.data());
    EXPECT_EQ(picker->imagePicker()->geometry(), picker->rect()) << "filling the screen";
    // A single filter leaves the user no second entry to switch to for other kinds of file.
    EXPECT_EQ(picker->imagePicker()->imagePicker()->nameFilters().size(), 1);
    EXPECT_TRUE(picker->imagePicker()->imagePicker()->nameFilters().front().contains("*.mov"));
}

// Over the application's window, in either shape: every label of the dialog readable on the
// picker's own ground, and nothing of the screen under it showing through.
TEST(MoviePickerScreen, ItsLabelsAreReadableOverTheWindow)
{
    // A colour the dialog is not expected to paint itself, so a sampled pixel that matches it
    // exactly must come from the root screen. With black underneath the count proves nothing, and
    // that pass serves the label contrast.
    const QColor magenta(255, 0, 255);
    for (const QSize size : {QSize(844, 390), QSize(390, 844)})
        for (const QColor under : {QColor(Qt::black), magenta}) {
            SCOPED_TRACE(size.width());
            SCOPED_TRACE(under.name().toStdString());
            MainWindow window;
            auto* root = new QWidget;
            root->setStyleSheet("background: " + under.name());
            window.setRootScreen(root);
            ASSERT_TRUE(testing::showWindow(&window, size));
            auto* picker = new VideoEditor_VideoSelector_New;
            window.navigator().present(picker, "VideoEditor_VideoSelector_New");
            QFileDialog* dialog = picker->imagePicker()->imagePicker();
            ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible(); }));
            const QImage shown = testing::paintedWindow(&window);
            int showingThrough = 0;
            // Every fourth pixel both ways is enough for a leak of any real area: an 844 by 390
            // image gives 211 by 98 samples.
            for (int y = 0; y < shown.height(); y += 4)
                for (int x = 0; x < shown.width(); x += 4)
                    showingThrough += shown.pixelColor(x, y) == magenta;
            EXPECT_EQ(showingThrough, 0);
            // These are the object names Qt gives the labels in its own file dialog; a native
            // dialog would have no such children to find.
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                SCOPED_TRACE(name);
                auto* label = dialog->findChild<QLabel*>(name);
                ASSERT_TRUE(label && label->isVisible());
                // The label's corner is mapped to window coordinates because the image is of the
                // whole window. QRect's bottom() and right() are the last pixels inside, hence the
                // inclusive loops below.
                const QRect frame(label->mapTo(&window, QPoint()), label->size());
                // Starting from the opposite extremes lets the first pixel set both values, and an
                // empty frame gives -255, which fails.
                int darkest = 255, lightest = 0;
                for (int y = frame.top(); y <= frame.bottom(); ++y)
                    for (int x = frame.left(); x <= frame.right(); ++x) {
                        const int g = qGray(shown.pixel(x, y));
                        darkest = std::min(darkest, g);
                        lightest = std::max(lightest, g);
                    }
                // Grey 200 on 40 differs by 160 and passes; 150 on 40 differs by 110 and fails.
                EXPECT_GT(lightest - darkest, 120) << "text against its ground";
            }
            window.navigator().dismiss(picker);
        }
}

TEST_F(MoviePickerTest, EverythingButAPlayableMovieIsAnsweredLikeACancel)
{
    // The name ends like a movie's but the content is plain text, so it can be refused only by
    // looking inside.
    const QString notes = testing::homeDir() + "/notes.mov";
    std::ofstream(notes.toStdString()) << "not a movie";
    // A real movie, so the image case that uses it is refused for its type and not for its
    // content.
    const QString clip = QString::fromStdString(testing::writeClip("clip.mov", 64, 48, 5)->path());
    struct Case {
        const char* what;
        std::function<void(VideoEditor_VideoSelector_New&)> act;
        bool logged;
    };
    // The log line is expected just where a movie type comes with a local file that then fails to
    // open as a movie; the other four cases are to end silently.
    const Case cases[] = {
        {"cancel", [](auto& p) { p.didCancel(); }, false},
        {"no location", [](auto& p) { p.didFinishPicking(VideoSelectorDefault::movieType, std::nullopt); }, false},
        {"an image",
         [&](auto& p) { p.didFinishPicking("public.image", QUrl::fromLocalFile(clip)); }, false},
        {"not a file location",
         [](auto& p) { p.didFinishPicking(VideoSelectorDefault::movieType, QUrl("https://example.com/a.mov")); },
         false},
        {"a file that is no movie",
         [&](auto& p) { p.didFinishPicking(VideoSelectorDefault::movieType, QUrl::fromLocalFile(notes)); }, true},
        {"a missing file",
         [&](auto& p) {
             // The path becomes notes.mov.gone.mov in the home folder, which nothing here writes.
             p.didFinishPicking(VideoSelectorDefault::movieType, QUrl::fromLocalFile(notes + ".gone.mov"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the count of one below belongs to this picker alone.
        results_.clear();
        LogCapture logs;
        const auto picker = present();
        c.act(*picker);
        picker->didCancel(); // a second outcome counts for nothing
        ASSERT_TRUE(settled());
        ASSERT_EQ(results_.size(), 1u);
        EXPECT_EQ(results_[0], nullptr);
        EXPECT_FALSE(presentedWhenTold_) << "told after the dismissal";
        EXPECT_EQ(navigator_.presentedCount(), 0);
        EXPECT_EQ(logs.contains("The picked movie cannot be played"), c.logged);
        // The condition is never true, so this just runs the event loop for 20 ms. Without it a
        // late second answer would go unseen and the next check would repeat the earlier count.
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(results_.size(), 1u) << "told once";
    }
}

TEST_F(MoviePickerTest, AMoviePickedInTheDialogArrivesWithItsLength)
{
    // 25 frames at 10 per second make the 2.5 seconds checked below.
    const auto clip = testing::writeClip("picked.mov", 64, 48, 25, 10);
    int disappeared = 0;
    // The name begins with the screen name that present() gives the navigator; the count shows
    // that two outcomes still take the screen away once.
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(
        "VideoEditor_VideoSelector_New_DidDisappear", [&](const Notification&) { ++disappeared; });
    const auto picker = present();
    QFileDialog* dialog = picker->imagePicker()->imagePicker();
    // The dialog is put in the clip's folder first, so the file selected next is one it lists.
    dialog->setDirectory(testing::homeDir());
    dialog->selectFile(QString::fromStdString(clip->path()));
    // QFileDialog's accept() is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept"); // as the Open button does
    picker->didCancel();                          // a second outcome counts for nothing
    ASSERT_TRUE(settled());
    ASSERT_EQ(results_.size(), 1u);
    const std::shared_ptr<VideoAsset> asset = results_[0];
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->originalAsset);
    EXPECT_EQ(asset->originalAsset->path(), clip->path()) << "used where it lies";
    EXPECT_NEAR(asset->duration, 2.5, 0.01);
    // A fresh pick fills originalAsset and the duration; the asset member and the metadata stay
    // empty.
    EXPECT_FALSE(asset->asset);
    EXPECT_TRUE(asset->metadata.empty());
    EXPECT_FALSE(presentedWhenTold_);
    EXPECT_EQ(disappeared, 1);
}

TEST_F(MoviePickerTest, WithoutACompletionItOnlyGoes)
{
    const auto clip = testing::writeClip("quiet.mov", 64, 48, 5);
    // Both a cancel and a playable movie are tried, as each could call the unset completion;
    // calling an empty std::function throws.
    for (bool pick : {false, true}) {
        const auto picker = present(false);
        if (pick)
            picker->didFinishPicking(VideoSelectorDefault::movieType,
                                     QUrl::fromLocalFile(QString::fromStdString(clip->path())));
        else
            picker->didCancel();
        EXPECT_TRUE(pumpUntil([&] { return navigator_.presentedCount() == 0; })) << pick;
        EXPECT_TRUE(results_.empty());
    }
}

} // namespace
} // namespace kiplo
