// A video file added to the photo library outside any album, and the reasons it may not be.
#include "core/album/FileUtil.h"

#include "platform/Permissions.h"

#include <QFile>
#include <gtest/gtest.h>

#include "MovieTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Counting the calls, not just noting that one came, lets the tests see a completion that runs
// twice.
struct Outcome {
    int calls = 0;
    bool success = false;
    std::optional<media::PhotoLibraryError> error;
};

Outcome save(const QString& path)
{
    Outcome o;
    // The completion writes to a local through a reference, so this function must keep running
    // until it has been called. The further round of events after the first call gives a second,
    // unwanted one the chance to be counted while the local still exists.
    FileUtil::saveVideoToPhotoLibrary(path, [&o](bool ok, std::optional<media::PhotoLibraryError> e) {
        ++o.calls;
        o.success = ok;
        o.error = e;
    });
    pumpUntil([&] { return o.calls > 0; });
    pumpEvents();
    return o;
}

} // namespace

TEST(FileUtil, AVideoBecomesAnAssetOutsideAnyAlbumAndARefusalSaysWhy)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    const QString movie = homeDir() + "/clip.mov";
    writeShortMovie(movie);
    const Outcome saved = save(movie);
    EXPECT_EQ(saved.calls, 1);
    EXPECT_TRUE(saved.success);
    EXPECT_FALSE(saved.error);
    const auto assets = media::PhotoLibrary::shared().fetchAssets({});
    // Fetching without a filter returns the whole library, so the test needs it empty at the
    // start. The assertion stops the test before front() is used on an empty list.
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets.front().mediaType, media::AssetMediaType::video);
    EXPECT_TRUE(assets.front().albumIdentifier.isEmpty());
    EXPECT_TRUE(QFile::exists(movie)) << "the file is copied, not taken";

    struct Case {
        const char* name;
        QString path;
        int permission;
        media::PhotoLibraryError::Code code;
    };
    // Each case has a single reason to be refused: the missing file is tried with access granted,
    // and the denied access with a movie that exists and was saved before.
    const Case cases[] = {
        {"missing file", homeDir() + "/none.mov", PermissionStatus::authorized, media::PhotoLibraryError::invalidInput},
        {"no access", movie, PermissionStatus::denied, media::PhotoLibraryError::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.permission);
        const Outcome refused = save(c.path);
        EXPECT_EQ(refused.calls, 1);
        EXPECT_FALSE(refused.success);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->code, c.code);
    }
    // The permission object is shared and still holds the denied status of the last case, so
    // access is granted again before the library is counted.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets({}).size(), 1u) << "nothing more was added";
}
