#pragma once
// The shared photo library in tests (header only: a test that includes it links the media
// library, as those tests do anyway).

#include "media/library/PhotoLibrary.h"

#include <QString>
#include <gtest/gtest.h>

#include <optional>

#include "TestSupport.h"

namespace kiplo::testing {

// The album `title` of the shared library, made when missing; fails the test when none comes.
inline media::Album makeAlbum(const QString& title)
{
    std::optional<media::Album> made;
    media::PhotoLibrary::shared().createAlbum(title, [&](auto album, auto) { made = album; });
    EXPECT_TRUE(pumpUntil([&] { return made.has_value(); }));
    return made.value_or(media::Album{});
}

} // namespace kiplo::testing
