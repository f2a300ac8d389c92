#pragma once
// Shared by the album collage makers' tests: a photo library album filled with solid photos and
// movies (each picture's colour marks it), pictures read through a reader whose reads of chosen
// assets wait until released, and the maker screens shown on a real window.

#include "collage/album/AlbumMakerScreen.h"
#include "collage/album/AssetPictures.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Permissions.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "MovieTestSupport.h"
#include "TestSupport.h"

namespace kiplo::testing {

inline bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

class AlbumCollageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    }

    static media::Album album(const QString& title) { return makeAlbum(title); }

    media::Asset add(const std::function<void(media::PhotoLibrary::AssetCompletion)>& adding)
    {
        std::optional<media::Asset> added;
        bool done = false;
        adding([&](auto asset, auto) {
            added = asset;
            done = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        EXPECT_TRUE(added.has_value());
        return added.value_or(media::Asset{});
    }

    // A photo of one colour, `size` pixels.
    media::Asset addPhoto(const media::Album& into, QColor colour, QSize size = {300, 200})
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        return add([&](auto done) { media::PhotoLibrary::shared().addImage(picture, options(into), done); });
    }

    // A movie of three frames of one colour, 96 × 64.
    media::Asset addVideo(const media::Album& into, QColor colour)
    {
        const QString path = QDir(homeDir()).filePath(QStringLiteral("movie-%1.mov").arg(++movies_));
        writeShortMovie(path, colour, {96, 64});
        return add([&](auto done) { media::PhotoLibrary::shared().addVideoFile(path, options(into), done); });
    }

private:
    static media::AssetCreationOptions options(const media::Album& into)
    {
        media::AssetCreationOptions o;
        o.albumIdentifier = into.localIdentifier;
        return o;
    }
    int movies_ = 0;
};

// The library's reader, with the reads of held assets waiting until they are released, and a
// record of every read (the asset, whether it ran on the main thread).
class HeldReader {
public:
    HeldReader() = default;
    ~HeldReader() { releaseAll(); }
    HeldReader(const HeldReader&) = delete;
    HeldReader& operator=(const HeldReader&) = delete;

    collage::AssetPictures pictures() const
    {
        return collage::AssetPictures([state = state_, library = media::PhotoLibrary::pinned()](
                                          const media::Asset& asset, QSize size, media::ImageContentMode mode) {
            {
                std::unique_lock lock(state->mutex);
                state->reads.push_back({asset.localIdentifier, onMainThread()});
                state->cv.notify_all();
                state->cv.wait(lock, [&] { return state->all || !state->held.count(asset.localIdentifier); });
            }
            return library->loadImage(asset, size, mode);
        });
    }
    void hold(const media::Asset& asset)
    {
        std::lock_guard lock(state_->mutex);
        state_->held.insert(asset.localIdentifier);
    }
    void release(const media::Asset& asset)
    {
        std::lock_guard lock(state_->mutex);
        state_->held.erase(asset.localIdentifier);
        state_->cv.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(state_->mutex);
        state_->all = true;
        state_->cv.notify_all();
    }
    // Reads started for `asset`, and on the main thread for any.
    int readsOf(const media::Asset& asset) const
    {
        std::lock_guard lock(state_->mutex);
        int n = 0;
        for (const auto& r : state_->reads)
            n += r.asset == asset.localIdentifier;
        return n;
    }
    int mainThreadReads() const
    {
        std::lock_guard lock(state_->mutex);
        int n = 0;
        for (const auto& r : state_->reads)
            n += r.onMainThread;
        return n;
    }
    int reads() const
    {
        std::lock_guard lock(state_->mutex);
        return int(state_->reads.size());
    }

private:
    struct Read {
        QString asset;
        bool onMainThread;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::set<QString> held;
        bool all = false;
        std::vector<Read> reads;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Within a few levels on each channel.
inline bool nearColour(QColor a, QColor b, int levels = 12)
{
    return std::abs(a.red() - b.red()) <= levels && std::abs(a.green() - b.green()) <= levels
        && std::abs(a.blue() - b.blue()) <= levels;
}

// The makers in windows of every shape: where the strip and the grid lie.
struct MakerShape {
    QSize window;
    bool stacked;
    QRect strip;
    QRect grid;
};
inline const std::vector<MakerShape>& makerShapes()
{
    static const std::vector<MakerShape> shapes = {
        // Portrait: the strip on top, centred, half of what the 10-point gap leaves; the grid
        // under it from 20 points after the leading edge to 10 before the trailing one.
        {{390, 844}, true, {83, 0, 234, 417}, {20, 427, 360, 417}},
        {{700, 1000}, true, {216, 0, 278, 495}, {20, 505, 670, 495}},
        // Near-square, landscape and large: the strip 20 points from the leading edge, as tall as
        // the window and 9/16 as wide, the grid from 10 points past it to 10 before the edge.
        {{600, 600}, false, {20, 0, 338, 600}, {368, 0, 222, 600}},
        {{844, 390}, false, {20, 0, 219, 390}, {249, 0, 585, 390}},
        {{1024, 768}, false, {20, 0, 432, 768}, {462, 0, 552, 768}},
        {{1920, 1080}, false, {20, 0, 608, 1080}, {638, 0, 1272, 1080}},
    };
    return shapes;
}

// The maker's strip and grid where `shape` puts them: inside the window and 10 points apart.
inline void expectPanesOf(const collage::AlbumMakerScreen& screen, const QWidget* strip, const QWidget* grid,
                          const MakerShape& shape)
{
    EXPECT_EQ(screen.isStacked(), shape.stacked);
    EXPECT_EQ(strip->geometry(), shape.strip);
    EXPECT_EQ(grid->geometry(), shape.grid);
    EXPECT_TRUE(screen.rect().contains(strip->geometry()));
    EXPECT_TRUE(screen.rect().contains(grid->geometry()));
    EXPECT_FALSE(strip->geometry().adjusted(-9, -9, 9, 9).intersects(grid->geometry())) << "10 points apart";
}

} // namespace kiplo::testing
