/*
 * Drives the photo picker in code, against a library built in the test's home folder. The fixture
 * stores one JPEG in one album and waits for it. A test then presents a dialog, checks how the
 * configuration shaped it, accepts or rejects it, and runs the event loop until the completion has
 * filled `picked`. An unset `picked` means the completion has not run; an empty list means it ran
 * with nothing chosen.
 */
#include "TestSupport.h"
#include "library_test_files.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Permissions.h"

#include <QFileDialog>
#include <QPointer>
#include <gtest/gtest.h>

using namespace kiplo::media;
using kiplo::testing::homeDir;
using kiplo::testing::pumpUntil;

namespace {

class PhotoPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary,
                                                         kiplo::PermissionStatus::authorized);
        library = std::make_unique<PhotoLibrary>(homeDir() + "/Pictures", homeDir() + "/PhotoLibrary.sqlite");
        bool done = false;
        // The image is added inside the album's completion because it needs the album's
        // identifier. If adding it fails, `asset` stays empty and the path check below fails,
        // which keeps the test body from running.
        library->createAlbum("KIPLO", [&](std::optional<Album> a, auto) {
            album = a.value_or(Album{});
            AssetCreationOptions o;
            o.albumIdentifier = album.localIdentifier;
            library->addImageData(kiplo::testing::testJpeg(), o, [&](std::optional<Asset> s, auto) {
                asset = s.value_or(Asset{});
                done = true;
            });
        });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        ASSERT_FALSE(asset.filePath.isEmpty());
    }

    std::unique_ptr<PhotoLibrary> library;
    Album album;
    Asset asset;
};

} // namespace

TEST_F(PhotoPickerTest, PicksLibraryAssetsAndOtherFiles)
{
    const QString outside = kiplo::testing::writeTestFile("elsewhere.jpg", kiplo::testing::testJpeg());
    std::optional<std::vector<PickerResult>> picked;
    PickerConfiguration config;
    config.filter = PickerFilter::any;
    config.selectionLimit = 0;
    // A QPointer turns null when the dialog is destroyed, so the last check can watch for the
    // deletion without touching a dead object.
    QPointer<QFileDialog> dialog =
        PhotoPickerDialog::present(nullptr, config, [&](std::vector<PickerResult> r) { picked = std::move(r); }, *library);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(library->picturesFolder()).absolutePath());
    EXPECT_TRUE(dialog->sidebarUrls().contains(QUrl::fromLocalFile(album.folderPath)));

    dialog->setDirectory(homeDir());
    // Both paths go in at once, each in quotes, which is how the dialog's name field holds several
    // files.
    dialog->selectFile(QStringLiteral("\"%1\" \"%2\"").arg(asset.filePath, outside));
    // The cast is needed because QFileDialog makes accept() protected; the call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog*>(dialog.data())->accept(); // as the Open button does
    ASSERT_TRUE(pumpUntil([&] { return picked.has_value(); }));
    ASSERT_EQ(picked->size(), 2u);
    std::map<QString, PickerResult> byPath;
    for (const auto& p : *picked)
        byPath[p.filePath] = p;
    EXPECT_EQ(byPath.at(asset.filePath).assetIdentifier, asset.localIdentifier);
    EXPECT_EQ(byPath.at(asset.filePath).mediaType, AssetMediaType::image);
    // A file from outside the library is returned too, but without an asset identifier.
    EXPECT_FALSE(byPath.at(outside).assetIdentifier);
    EXPECT_TRUE(pumpUntil([&] { return dialog.isNull(); })) << "the dialog deletes itself";
}

TEST_F(PhotoPickerTest, SingleSelectionFiltersAndCancel)
{
    PickerConfiguration config; // images, one file
    std::optional<std::vector<PickerResult>> picked;
    QFileDialog* dialog =
        PhotoPickerDialog::present(nullptr, config, [&](std::vector<PickerResult> r) { picked = std::move(r); }, *library);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.jpg"));
    EXPECT_FALSE(dialog->nameFilters().front().contains("*.mov"));
    dialog->reject();
    ASSERT_TRUE(pumpUntil([&] { return picked.has_value(); }));
    EXPECT_TRUE(picked->empty());

    config.filter = PickerFilter::videos;
    QFileDialog* videos = PhotoPickerDialog::present(nullptr, config, nullptr, *library);
    EXPECT_TRUE(videos->nameFilters().front().contains("*.mov"));
    EXPECT_FALSE(videos->nameFilters().front().contains("*.jpg"));
    videos->reject(); // no completion given: nothing to call

    // The type follows from the name's suffix in either case; these paths need not exist.
    EXPECT_EQ(PhotoPickerDialog::mediaTypeOf("/a/b/CLIP.MOV"), AssetMediaType::video);
    EXPECT_EQ(PhotoPickerDialog::mediaTypeOf("x.Jpeg"), AssetMediaType::image);
    EXPECT_EQ(PhotoPickerDialog::mediaTypeOf("notes.txt"), AssetMediaType::unknown);
}
