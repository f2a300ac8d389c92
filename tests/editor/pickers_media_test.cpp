// The media picker: picked files loaded into the owner's list (duplicates, the count, failures,
// files of no loadable type), and the button with its dialog in a shown window.
#include "editor/pickers/MediaPickerView.h"

#include "editor_test_support.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace kiplo {
namespace {

using testing::pumpUntil;
using MediaList = MediaPickerManager::MediaList;

// Gives the tests small files in the test's home and one list with an error counter that picks
// write into. Both live as long as one test and carry over from one pick() to the next, so later
// picks meet what earlier ones left.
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
    // PNG does not lose colour, and the 4 × 4 size sets these pictures apart from the 64 × 48
    // JPEGs. The buffer has to be open before the image can be saved into it.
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
        // `appended` is counted from here, for this pick alone, while `errors` is the total since
        // the test began. A pick that fails nothing therefore passes the earlier total again.
        const size_t before = list_.get().size();
        std::vector<PhotosPickerItem> items;
        for (const QString& path : paths)
            items.push_back(PhotosPickerItem::forFile(path));
        // No handle to the manager is kept, so the loading has to carry on and report without its
        // caller holding it.
        MediaPickerManager::make(list_, maxCount, [this] { ++errors_; })->handleSelection(items);
        EXPECT_TRUE(pumpUntil([&] { return list_.get().size() - before >= appended && errors_ >= errors; }));
        // The condition is never true, so this always waits the full 100 milliseconds. The wait
        // above accepts more than was asked for; the exact checks below then catch an item or
        // error too many.
        pumpUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(list_.get().size() - before, appended);
        EXPECT_EQ(errors_, errors);
    }

    Binding<MediaList> list_ = Binding<MediaList>::state({});
    int errors_ = 0;
};

TEST(MediaPickerItems, ContentTypesOfFiles)
{
    // These files do not exist, so the name alone decides, whatever its case. The .heic and .dng
    // entries lack the general image type, and an item without a general image or movie type is
    // not loaded.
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

// An AVI file of `frames` JPEG pictures (Motion JPEG), 10 a second: the RIFF header list, the
// pictures and their index.
QByteArray aviClip(QSize size, int frames)
{
    // RIFF numbers are little-endian, lowest byte first, so the bytes are written out one by one
    // and do not depend on the machine.
    const auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    const auto u16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    // The size field counts the data without the padding byte that brings a chunk to an even
    // length. Five bytes of data give a size of 5 but take 8 + 5 + 1 = 14 bytes.
    const auto chunk = [&](const char* id, const QByteArray& data) {
        QByteArray c = QByteArray(id, 4) + u32(quint32(data.size())) + data;
        return data.size() % 2 ? c + QByteArray(1, 0) : c;
    };
    // A list is a chunk whose data begins with its four-letter type, so those four bytes count in
    // its size.
    const auto list = [&](const char* type, const QByteArray& data) { return chunk("LIST", QByteArray(type, 4) + data); };
    const quint32 w = quint32(size.width()), h = quint32(size.height());
    // The first value is the time per picture in microseconds: 100000 makes 10 a second, which
    // must agree with the rate of 10 over a scale of 1 in the stream header below. Fields and
    // padding together come to 56 bytes.
    const QByteArray avih = u32(100000) + u32(0) + u32(0) + u32(0x10) + u32(quint32(frames)) + u32(0) + u32(1) +
                            u32(w * h * 3) + u32(w) + u32(h) + QByteArray(16, 0);
    const QByteArray strh = QByteArray("vidsMJPG") + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) + u32(10) + u32(0) +
                            u32(quint32(frames)) + u32(w * h * 3) + u32(0xFFFFFFFF) + u32(0) + u16(0) + u16(0) +
                            u16(quint16(w)) + u16(quint16(h));
    // The leading 40 is the size of this header itself, so the fields and the 16 zero bytes must
    // add up to it: 24 + 16.
    const QByteArray strf = u32(40) + u32(w) + u32(h) + u16(1) + u16(24) + QByteArray("MJPG") + u32(w * h * 3) +
                            QByteArray(16, 0);
    QByteArray movi, index;
    for (int i = 0; i < frames; ++i) {
        // The hue moves by 30 degrees per picture, so the first twelve differ from each other.
        const QByteArray picture = testing::jpegBytes(testing::solidPicture(size, QColor::fromHsv(i * 30 % 360, 200, 200)));
        // The index entry is made before the picture is appended, because it needs the offset
        // where the picture's chunk will begin. Offsets count from the word "movi", so the first
        // is 4; after a picture of 601 bytes, which takes 610 with header and padding, the next is
        // 614.
        index += QByteArray("00dc") + u32(0x10) + u32(quint32(4 + movi.size())) + u32(quint32(picture.size()));
        movi += chunk("00dc", picture);
    }
    const QByteArray body = QByteArray("AVI ") + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
                            list("movi", movi) + chunk("idx1", index);
    // The outer size covers everything after itself, including the "AVI " word. The chunks inside
    // are already even, so no padding follows.
    return QByteArray("RIFF") + u32(quint32(body.size())) + body;
}

TEST(MediaPickerItems, WhatAFileHoldsDecidesNotItsName)
{
    const QString dir = testing::homeDir() + "/";
    // One real movie is copied under two misleading names, and both copies must still be
    // recognised as QuickTime below.
    const QString clip = QString::fromStdString(testing::writeClip("clip.mov", 64, 48, 5)->path());
    ASSERT_TRUE(QFile::copy(clip, dir + "clip.avi"));
    ASSERT_TRUE(QFile::copy(clip, dir + "clip.txt"));
    const QByteArray jpeg = testing::jpegBytes(testing::solidPicture({8, 8}, Qt::red));
    // The binary samples give their length explicitly because they contain zero bytes, at which a
    // plain C string would end. Where a literal is split after a hex escape, the next letter would
    // otherwise be read as another hex digit.
    const struct {
        const char* name;
        QByteArray content;
        std::vector<QString> types;
    } cases[] = {
        {"take.avi", aviClip({64, 48}, 4), {"public.avi", "public.movie"}},
        {"take.mp4", aviClip({64, 48}, 4), {"public.avi", "public.movie"}},
        {"photo.txt", jpeg, {"public.jpeg", "public.image"}},
        {"photo.mov", jpeg, {"public.jpeg", "public.image"}},
        {"film.mkv", QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska", 20), {"org.matroska.mkv", "public.movie"}},
        {"film.bin", QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), {"org.webmproject.webm", "public.movie"}},
        {"phone.dat", QByteArray("\0\0\0\x14" "ftyp3gp4\0\0\0\0", 16), {"public.3gpp", "public.movie"}},
        {"still.dat", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1", 20), {"public.data"}},
        // Content none of the readers': the name.
        {"notes.mp4", "some notes", {"public.mpeg-4", "public.movie"}},
        {"notes.txt", "some notes", {"public.plain-text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::writeFile(dir + c.name, c.content));
        EXPECT_EQ(PhotosPickerItem::forFile(dir + c.name).supportedContentTypes, c.types);
    }
    const std::vector<QString> quickTime{"com.apple.quicktime-movie", "public.movie"};
    EXPECT_EQ(PhotosPickerItem::forFile(dir + "clip.avi").supportedContentTypes, quickTime);
    EXPECT_EQ(PhotosPickerItem::forFile(dir + "clip.txt").supportedContentTypes, quickTime);
    // The AVI is a movie the reader plays.
    auto avi = media::MovieAsset::load((dir + "take.avi").toStdString());
    ASSERT_TRUE(avi) << avi.error().message;
    // Four pictures at 10 a second last 0.4 seconds, which also shows that the hand-made header is
    // read as intended.
    EXPECT_NEAR((*avi)->duration().seconds(), 0.4, 0.01);
}

TEST(MediaPickerItems, EqualityByPngBytesAndByLocation)
{
    const gpu::PlatformImage red(testing::solidPicture({8, 8}, Qt::red));
    const gpu::PlatformImage sameRed(testing::solidPicture({8, 8}, Qt::red));
    const gpu::PlatformImage blue(testing::solidPicture({8, 8}, Qt::blue));
    // No files are made at these paths: videos are compared by where they lie, without opening
    // them.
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
    // The content is no real movie, yet it is listed, because a video is taken by its location and
    // not decoded when picked. The second file has the same bytes at another path.
    const QString movie = file("clip.mov", "movie bytes");
    const QString other = file("other.mov", "movie bytes");

    // Two files with the same pixels make one entry: images are compared by content, so a copy
    // under another name counts as a duplicate even within one selection.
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
    // The first 200 bytes still begin like a JPEG, so the file is taken for an image and fails
    // just when it is decoded. That makes it an error, unlike the ignored types further down.
    const QString cut = file("cut.jpg", jpeg(Qt::yellow).left(200));
    // Claims 20000 × 20000, which is 400 megapixels and twice the limit, while the file stays as
    // small as the picture it was made from.
    const QString huge = file("huge.jpg", testing::withClaimedSize(jpeg(Qt::gray), {20000, 20000}));
    const QString movie = file("take.mov", "movie bytes");
    const QString notes = file("notes.txt", "hello");
    const QString heic = file("photo.heic", "heic bytes");

    // The broken file stands between two good ones, so the failure must neither stop the one after
    // it nor remove the one before.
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
    // Several files are entered as quoted names separated by a space, which is how the dialog
    // itself writes a multiple selection.
    name->setText(QStringLiteral("\"%1\" \"%2\"").arg(a, b));
    // accept() is protected in QFileDialog but public in QDialog. Called through the base class it
    // still runs the dialog's own version, as it is virtual.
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
    // Neither an empty selection nor an error may come of this: the one item set above stays
    // selected.
    dialog->reject();
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(view.selectedItems.value().size(), 1u);
}

TEST_F(MediaPickerTest, AnAviClipPickedInTheDialogIsListedAsAVideo)
{
    const QString avi = file("holiday.avi", aviClip({64, 48}, 4));
    MediaPickerView view(list_, 3, [this] { ++errors_; });
    ASSERT_TRUE(testing::showWindow(&view, {240, 80}));
    testing::click(&view, view.button()->geometry().center());
    QFileDialog* dialog = view.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.avi")) << "shown among the videos";
    dialog->setDirectory(testing::homeDir());
    // Real key events follow, so the dialog must be on screen before it can take them. The name is
    // typed and confirmed with Return here, where the test above sets the text directly.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, "holiday.avi");
    testing::key(dialog, Qt::Key_Return);
    // The clip is one that can really be played, and its name was typed relative to the directory
    // set above, so the full path checked below comes from the dialog.
    ASSERT_TRUE(pumpUntil([&] { return list_.get().size() == 1; }));
    EXPECT_EQ(list_.get()[0].kind(), AlbumMediaItem::Kind::video);
    EXPECT_EQ(list_.get()[0].videoLocation(), QUrl::fromLocalFile(avi));
    EXPECT_EQ(errors_, 0);
}

} // namespace
} // namespace kiplo
