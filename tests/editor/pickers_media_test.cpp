// The media picker: picked files loaded into the owner's list (duplicates, the count, failures,
// files of no loadable type), and the button with its dialog in a shown window.
#include "editor/pickers/MediaPickerView.h"

#include "editor_test_support.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fstream>

namespace kiplo {
namespace {

using testing::pumpUntil;
using MediaList = MediaPickerManager::MediaList;

class MediaPickerTest : public ::testing::Test {
protected:
    // A file in the test's home.
    static QString file(const QString& name, const QByteArray& data)
    {
        const QString path = testing::homeDir() + "/" + name;
        EXPECT_TRUE(testing::writeFile(path, data));
        return path;
    }
    static QByteArray jpeg(QColor colour) { return testing::jpegBytes(testing::solidPicture({64, 48}, colour)); }
    static QByteArray png(QColor colour)
    {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        testing::solidPicture({4, 4}, colour).save(&buffer, "PNG");
        return out;
    }

    // Loads `paths` as one selection into the list, and waits until `appended` items and `errors`
    // errors are in (and a moment more, for any that should not come).
    void pick(const std::vector<QString>& paths, size_t appended, int errors, int maxCount = 5)
    {
        const size_t before = list_.get().size();
        std::vector<PhotosPickerItem> items;
        for (const QString& path : paths)
            items.push_back(PhotosPickerItem::forFile(path));
        MediaPickerManager::make(list_, maxCount, [this] { ++errors_; })->handleSelection(items);
        EXPECT_TRUE(pumpUntil([&] { return list_.get().size() - before >= appended && errors_ >= errors; }));
        pumpUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(list_.get().size() - before, appended);
        EXPECT_EQ(errors_, errors);
    }

    Binding<MediaList> list_ = Binding<MediaList>::state({});
    int errors_ = 0;
};

TEST(MediaPickerItems, ContentTypesOfFiles)
{
    const std::pair<const char*, std::vector<QString>> cases[] = {
        {"a.JPG", {"public.jpeg", "public.image"}},
        {"a.png", {"public.png", "public.image"}},
        {"a.heic", {"public.heic"}},
        {"a.dng", {"com.adobe.raw-image"}},
        {"a.mov", {"com.apple.quicktime-movie", "public.movie"}},
        {"a.mp4", {"public.mpeg-4", "public.movie"}},
        {"a.txt", {"public.plain-text"}},
        {"a", {"public.data"}},
    };
    for (const auto& [name, types] : cases)
        EXPECT_EQ(PhotosPickerItem::forFile(name).supportedContentTypes, types) << name;
}

TEST(MediaPickerItems, EqualityByPngBytesAndByLocation)
{
    const gpu::PlatformImage red(testing::solidPicture({8, 8}, Qt::red));
    const gpu::PlatformImage sameRed(testing::solidPicture({8, 8}, Qt::red));
    const gpu::PlatformImage blue(testing::solidPicture({8, 8}, Qt::blue));
    const QUrl a = QUrl::fromLocalFile("/movies/a.mov"), b = QUrl::fromLocalFile("/movies/b.mov");
    EXPECT_EQ(AlbumMediaItem::image(red), AlbumMediaItem::image(sameRed)) << "the same pixels, another image";
    EXPECT_FALSE(AlbumMediaItem::image(red) == AlbumMediaItem::image(blue));
    EXPECT_EQ(AlbumMediaItem::image({}), AlbumMediaItem::image({})) << "neither encodes";
    EXPECT_FALSE(AlbumMediaItem::image({}) == AlbumMediaItem::image(red)) << "only one encodes";
    EXPECT_EQ(AlbumMediaItem::video(a), AlbumMediaItem::video(QUrl::fromLocalFile("/movies/a.mov")));
    EXPECT_FALSE(AlbumMediaItem::video(a) == AlbumMediaItem::video(b));
    EXPECT_FALSE(AlbumMediaItem::video(a) == AlbumMediaItem::image(red));
}

TEST_F(MediaPickerTest, PicksAreLoadedIntoTheListOnce)
{
    const QString red = file("red.jpg", jpeg(Qt::red));
    const QString redAgain = file("red-copy.jpg", jpeg(Qt::red));
    const QString movie = file("clip.mov", "movie bytes");
    const QString other = file("other.mov", "movie bytes");

    pick({red, redAgain}, 1, 0);
    ASSERT_EQ(list_.get().size(), 1u);
    EXPECT_EQ(list_.get()[0].kind(), AlbumMediaItem::Kind::image);
    EXPECT_EQ(list_.get()[0].imageValue().pixelSize(), QSize(64, 48));

    pick({movie, movie}, 1, 0);
    EXPECT_EQ(list_.get().back().kind(), AlbumMediaItem::Kind::video);
    EXPECT_EQ(list_.get().back().videoLocation(), QUrl::fromLocalFile(movie)) << "where it lies";

    pick({red, movie}, 0, 0) /* the whole selection again: nothing new */;
    pick({other, file("blue.png", png(Qt::blue))}, 0, 0, 2) /* the list holds 2 already: dropped */;
    EXPECT_EQ(list_.get().size(), 2u);
}

TEST_F(MediaPickerTest, AFailedItemIsToldOnceAndTheOthersStillLoad)
{
    const QString good = file("good.jpg", jpeg(Qt::green));
    const QString cut = file("cut.jpg", jpeg(Qt::yellow).left(200));
    const QString huge = file("huge.jpg", testing::withClaimedSize(jpeg(Qt::gray), {20000, 20000}));
    const QString movie = file("take.mov", "movie bytes");
    const QString notes = file("notes.txt", "hello");
    const QString heic = file("photo.heic", "heic bytes");

    pick({good, cut, movie}, 2, 1);
    pick({notes, heic}, 0, 1) /* no generic image or movie type: ignored, no error */;
    pick({huge}, 0, 2) /* more than 200 megapixels */;
    pick({testing::homeDir() + "/gone.mov"}, 0, 3) /* a movie that is not there */;
}

TEST_F(MediaPickerTest, TheButtonOpensThePickerAndEachSelectionLoads)
{
    const QString a = file("a.jpg", jpeg(Qt::red));
    const QString b = file("b.mov", "movie bytes");
    MediaPickerView view(list_, 3, [this] { ++errors_; });
    ASSERT_TRUE(testing::showWindow(&view, {240, 80}));
    EXPECT_EQ(view.button()->text(), "Select Media");
    const QImage shot = testing::paintedWindow(&view);
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(list_.get().size(), 0u) << "nothing loads when the view appears";

    testing::click(&view, view.button()->geometry().center());
    QFileDialog* dialog = view.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog) << "the button opens the picker";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.jpg"));
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.mov"));
    dialog->setDirectory(testing::homeDir());
    // The two names typed into the focused name field, then Open.
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("\"%1\" \"%2\"").arg(a, b));
    static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    ASSERT_TRUE(pumpUntil([&] { return list_.get().size() == 2; }));
    ASSERT_EQ(view.selectedItems.value().size(), 2u);

    // A selection without `a`: `a` stays in the list.
    view.selectedItems = {PhotosPickerItem::forFile(b)};
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(list_.get().size(), 2u);
    EXPECT_EQ(errors_, 0);

    // A cancelled picker leaves the selection.
    dialog = view.openPicker();
    dialog->reject();
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(view.selectedItems.value().size(), 1u);
}

} // namespace
} // namespace kiplo
