// The one-image picker bound to a photo.

#include "TestSupport.h"

#include "ui/controls/ImagePicker.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::pumpUntil;

TEST(ImagePicker, APickedPhotoIsSetAndAFileWithoutOneSetsNone)
{
    const QString dir = testing::homeDir();
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir + "/photo.png"));
    QFile text(dir + "/notes.jpg");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    Published<std::optional<gpu::PlatformImage>> selected;
    int deliveries = 0;
    auto sub = selected.subscribeDropFirst([&](const auto&) { ++deliveries; });
    ImagePicker::load(dir + "/photo.png", ImagePicker::Selection::of(selected));
    ASSERT_TRUE(pumpUntil([&] { return deliveries == 1; }));
    ASSERT_TRUE(selected.value());
    EXPECT_EQ(selected.value()->pixelSize(), QSize(8, 6));

    testing::LogCapture log;
    ImagePicker::load(dir + "/notes.jpg", ImagePicker::Selection::of(selected));
    ASSERT_TRUE(pumpUntil([&] { return deliveries == 2; }));
    EXPECT_FALSE(selected.value());
    EXPECT_TRUE(log.contains("notes.jpg"));
}

} // namespace
} // namespace kiplo
