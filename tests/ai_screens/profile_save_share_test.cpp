// SAVE and SHARE of the profile portrait: the photo library's answers each told as the user
// expects (the toast only when the library kept it), and the share file named after gender and
// preset, written in a private folder and gone once the sheet closes or when none can open.
#include "media/library/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "ui/controls/ShareSheet.h"

#include <QDir>

#include <gtest/gtest.h>

#include "profile_stage.h"

namespace kiplo {
namespace {

using namespace testing;
using media::PhotoAuthorizationStatus;

// A model with a portrait and no service in reach (saving and sharing need none).
std::unique_ptr<SimpleBananaViewModel> modelWithPortrait()
{
    auto vm = std::make_unique<SimpleBananaViewModel>(
        std::make_shared<SimpleBananaAPIService>("unused", "http://127.0.0.1:9", "model"));
    // Set directly, without a generation. The size 48 x 64 is what the tests below expect back
    // from the library and from the shared file, so they must change together.
    vm->generatedImage = solidPhoto(QSize(48, 64), QColor(20, 160, 90));
    return vm;
}

TEST(SimpleBananaViewModel, SaveTellsEachAnswerOfTheLibrary)
{
    // One answer of the library and what the user must be told. asset and error are what the
    // replaced addImage hands back, so they play no part in rows where reachesLibrary is false.
    struct Case {
        const char* what;
        PhotoAuthorizationStatus status;
        bool reachesLibrary;
        bool asset;
        std::optional<QString> error;
        const char* message; // "" for the toast
    };
    // Limited access counts as access, and a request that comes back still undetermined counts as
    // a refusal. An answer with neither asset nor error is a failure too, told without a detail
    // after the colon.
    const Case cases[] = {
        {"authorised", PhotoAuthorizationStatus::authorized, true, true, std::nullopt, ""},
        {"limited", PhotoAuthorizationStatus::limited, true, true, std::nullopt, ""},
        {"denied", PhotoAuthorizationStatus::denied, false, false, std::nullopt,
         "Photo library access denied. Please enable it in Settings."},
        {"restricted", PhotoAuthorizationStatus::restricted, false, false, std::nullopt,
         "Photo library access denied. Please enable it in Settings."},
        {"request refused", PhotoAuthorizationStatus::notDetermined, false, false, std::nullopt,
         "Photo library access denied. Please enable it in Settings."},
        {"library error", PhotoAuthorizationStatus::authorized, true, false, QStringLiteral("No space left on device"),
         "Failed to save image: No space left on device"},
        {"no asset and no error", PhotoAuthorizationStatus::authorized, true, false, std::nullopt,
         "Failed to save image"},
    };
    const auto scheduler = useManualScheduler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto vm = modelWithPortrait();
        int added = 0;
        QImage kept;
        // The two calls to the library are replaced by lambdas, so neither permissions nor storage
        // are touched. The status is copied into the queued block, which runs on its own thread.
        vm->photoLibrary.requestAuthorization = [&](auto done) {
            // Answered on another thread, as the platform does.
            DispatchQueue::global().async([done, status = c.status] { done(status); });
        };
        // The queued block holds copies of done, asset and error, because the locals of this
        // lambda are gone by the time it runs.
        vm->photoLibrary.addImage = [&](const QImage& image, const media::PhotoOrigin&,
                                        media::PhotoLibrary::AssetCompletion done) {
            ++added;
            kept = image;
            std::optional<media::Asset> asset;
            if (c.asset)
                asset = media::Asset{};
            std::optional<media::PhotoLibraryError> error;
            if (c.error)
                error = media::PhotoLibraryError{media::PhotoLibraryError::storageFailed, *c.error};
            DispatchQueue::global().async([done, asset, error] { done(asset, error); });
        };
        vm->saveToPhotos();
        // Called before the main queue is drained again. The count of 1 below, not 2, shows that
        // it was turned away while isSaving() held.
        vm->saveToPhotos(); // a second SAVE while the first runs
        ASSERT_TRUE(pumpUntil([&] {
            runMainQueue();
            return !vm->isSaving();
        }));
        // An authorised save reaches the library once; a denied one must stop after the permission
        // answer and never call addImage.
        EXPECT_EQ(added, c.reachesLibrary ? 1 : 0);
        if (c.reachesLibrary) {
            EXPECT_EQ(kept.size(), QSize(48, 64));
        }
        // An empty message stands for success: the toast is expected and the error flag is not.
        // With any other text the two swap, so toast and error are never both expected.
        EXPECT_EQ(vm->showSaveToast.value(), std::string(c.message).empty());
        EXPECT_EQ(vm->showError.value(), !std::string(c.message).empty());
        EXPECT_EQ(vm->errorMessage.value(), c.message);
    }
}

TEST(SimpleBananaViewModel, SaveThroughTheLibraryKeepsThePortraitInTheMainCollection)
{
    // Here the library is the real one and only the permission is staged: undetermined at first,
    // so that the save has to ask, with limited as the answer.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::notDetermined);
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, PermissionStatus::limited);
    auto vm = modelWithPortrait();
    LogCapture log;
    vm->saveToPhotos();
    ASSERT_TRUE(pumpUntil([&] { return !vm->isSaving(); }));
    EXPECT_TRUE(vm->showSaveToast.value());
    EXPECT_TRUE(log.contains("Image saved successfully"));
    // A null album name asks for the library's assets without naming an album. The count of 1
    // holds only if the library was empty when the test began.
    const auto assets = media::PhotoLibrary::shared().fetchAssets(QString());
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_TRUE(assets[0].albumIdentifier.isEmpty());

    // A request the user refuses.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::notDetermined);
    // The status went back to undetermined just before, so the save asks again and this time is
    // refused.
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    // The first save left the toast on; without this the check below could not tell whether the
    // refused save raised it.
    vm->showSaveToast = false;
    vm->saveToPhotos();
    ASSERT_TRUE(pumpUntil([&] { return !vm->isSaving(); }));
    EXPECT_FALSE(vm->showSaveToast.value());
    EXPECT_EQ(vm->errorMessage.value(), "Photo library access denied. Please enable it in Settings.");
    // Access is restored before the library is read again, and the shared permission object is not
    // left refusing. The count is still 1, so the refused save added nothing.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets(QString()).size(), 1u);
}

TEST(SimpleBananaViewModel, ShareNamesTheFileAfterGenderAndPreset)
{
    struct Case {
        SimpleGender gender;
        int index;
        const char* name;
    };
    // Spaces in the title become underscores while the ampersand stays: "Black & White" gives
    // Black_&_White. The indexes 8 and -1 lie outside the eight presets and fall back to the word
    // profile.
    const Case cases[] = {
        {SimpleGender::female, 6, "Female_Black_&_White.jpg"},
        {SimpleGender::male, 1, "Male_Classic_Business.jpg"},
        {SimpleGender::female, 8, "Female_profile.jpg"},
        {SimpleGender::male, -1, "Male_profile.jpg"},
        {SimpleGender::female, 5, "Female_Professional_Studio.jpg"},
    };
    const auto scheduler = useManualScheduler();
    QWidget presenter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = modelWithPortrait();
        vm->selectedGender = c.gender;
        vm->loadPrompts();
        // Set after loadPrompts(), which would put the 8 back to 0 and so name the file after the
        // first preset instead of the fallback.
        vm->selectedPromptIndex = c.index;
        EXPECT_EQ(vm->shareFileName(), c.name);

        // A QPointer turns null by itself if the sheet is deleted, so the test holds no dangling
        // pointer after the sheet closes.
        QPointer<ShareSheet> sheet;
        vm->sharePresenter = [&presenter] { return &presenter; };
        vm->shareSheetOpened = [&](ShareSheet* opened) { sheet = opened; };
        vm->shareImage();
        // Sharing takes two stages: the work on the background queue must finish first, and only
        // then does draining the main queue open the sheet. The other way round the sheet would
        // not be there yet.
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        runMainQueue();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(vm->isSharing());
        EXPECT_EQ(sheet->item().fileName(), c.name);
        // Read while the sheet is open, since the file is removed when it closes.
        const QImage written(sheet->item().path());
        EXPECT_EQ(written.size(), QSize(48, 64)) << "the portrait as JPEG";
        EXPECT_EQ(OwnFiles::entries(Paths::temporary()).size(), 1u);
        sheet->reject();
        runMainQueue();
        EXPECT_FALSE(vm->isSharing());
        EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty()) << "gone once the sheet closed";
    }
}

TEST(SimpleBananaViewModel, ShareLeavesNothingWithoutAPresenterAndTellsAFolderThatCannotBeMade)
{
    const auto scheduler = useManualScheduler();
    LogCapture log;
    auto vm = modelWithPortrait();
    // A presenter that is asked for and comes back null. The file may already have been made by
    // then, so the empty temporary folder is part of what is checked.
    vm->sharePresenter = [] { return nullptr; };
    vm->shareImage();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    runMainQueue();
    EXPECT_FALSE(vm->showError.value()) << "silently nothing";
    EXPECT_FALSE(vm->isSharing());
    EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty());

    // The temporary folder's place taken by a file.
    QWidget presenter;
    vm->sharePresenter = [&presenter] { return &presenter; };
    // A plain file at this path keeps a folder from being made there. The existing folder has to
    // go first, as a file cannot be created in its place.
    const QString tmp = Paths::caches() + "/tmp";
    QDir(tmp).removeRecursively();
    QFile blocker(tmp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vm->shareImage();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    runMainQueue();
    EXPECT_TRUE(vm->showError.value());
    EXPECT_EQ(vm->errorMessage.value(), "Failed to share image");
    EXPECT_TRUE(presenter.findChildren<ShareSheet*>().isEmpty());
    // Removes the blocking file so that the temporary folder can be made again by whatever needs
    // it next.
    QFile::remove(tmp);

    // No portrait: nothing happens.
    vm->showError = false;
    // The error flag of the step before is cleared above, so the checks below speak only of a
    // share without a portrait.
    vm->generatedImage = std::nullopt;
    vm->shareImage();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    runMainQueue();
    EXPECT_FALSE(vm->showError.value());
    EXPECT_FALSE(vm->isSharing());
}

} // namespace
} // namespace kiplo
