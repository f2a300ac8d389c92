// Saving from the photo editor's model into the product album of a temporary Pictures folder:
// the full-size render, the outcomes the result card shows, and the renewed render context.

#include "editor/photo/VRXViewModel.h"
#include "editor_test_support.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/library/PhotoLibrary.h"
#include "platform/SharedInstance.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

VRXViewModel::Worker inlineWorker()
{
    return [](std::function<void()> job) { job(); };
}

gpu::Image photo(QSize size) { return gpu::Image::fromQImage(solidPicture(size, QColor(90, 140, 200)), false); }

// The files of the album folder "KIPLO" under the test's Pictures folder.
QStringList albumFiles()
{
    return QDir(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO").entryList(QDir::Files);
}

// Saves and waits for the outcome; false when none came.
bool saveAndWait(VRXViewModel& model)
{
    model.saveImage();
    return pumpUntil([&] { return model.showSaveResult.value(); });
}

} // namespace

TEST(PhotoEditorSave, AGrantedSaveWritesOneFullSizeJpeg)
{
    VRXViewModel model(photo({640, 480}), inlineWorker());
    model.effectManager.effectProcessor.vignetteIntensity = 0.5;
    ASSERT_TRUE(pumpUntil([&] { return model.resizedImage.value() && !model.isRendering(); }));
    const auto before = Kiplo_GpuContextHelper::shared().context();
    int renewed = 0;
    Cancellable renewal = model.renderContextRenewed.connect([&] { ++renewed; });

    ASSERT_TRUE(saveAndWait(model));
    EXPECT_FALSE(model.isSaving.value());
    EXPECT_EQ(model.saveError.value(), std::nullopt);
    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(".jpg"));
    QImageReader saved(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO/" + files.front());
    EXPECT_EQ(saved.size(), QSize(640, 480)) << "saved at the photo's own size, not the preview's";
    // The vignette darkens the corners of the full-size render.
    const QImage pixels = saved.read();
    EXPECT_LT(qGray(pixels.pixel(2, 2)) + 20, qGray(pixels.pixel(320, 240)));
    // A fresh render context right after the save, and the views told.
    EXPECT_NE(Kiplo_GpuContextHelper::shared().context(), before);
    EXPECT_EQ(renewed, 1);
    // The card clears the flag; the next save starts afresh.
    model.showSaveResult = false;
    ASSERT_TRUE(saveAndWait(model));
    EXPECT_EQ(albumFiles().size(), 2);
}

TEST(PhotoEditorSave, FailuresEndInTheCardWithTheirReason)
{
    const struct {
        const char* name;
        int permission;
        bool picturesIsAFile;
        const char* error;
    } cases[] = {
        {"denied", PermissionStatus::denied, false, "Photo library access not authorized"},
        {"restricted", PermissionStatus::restricted, false, "Photo library access not authorized"},
        {"limited", PermissionStatus::limited, false, "Photo library access not authorized"},
        {"no album possible", PermissionStatus::authorized, true, "Unable to get or create album"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grantAll(c.permission);
        const QString pictures = homeDir() + "/Pictures-" + c.name;
        if (c.picturesIsAFile) {
            QFile file(pictures);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        qputenv("KIPLO_PICTURES", pictures.toUtf8());
        resetSharedInstances(); // the library and the saver on the new folder
        VRXViewModel model(photo({320, 240}), inlineWorker());
        ASSERT_TRUE(saveAndWait(model));
        EXPECT_FALSE(model.isSaving.value());
        EXPECT_EQ(model.saveError.value(), std::optional<std::string>(c.error));
        EXPECT_TRUE(albumFiles().isEmpty());
        pumpEvents();
    }
}

TEST(PhotoEditorSave, APhotoThatCannotBeRenderedFailsAndOneWithoutAPhotoSavesNothing)
{
    {
        // Wider than any render may be: the preview copy renders, the full size cannot.
        VRXViewModel model(photo({17000, 4}), inlineWorker());
        ASSERT_TRUE(pumpUntil([&] { return model.resizedImage.value() && !model.isRendering(); }));
        ASSERT_TRUE(saveAndWait(model));
        EXPECT_FALSE(model.isSaving.value());
        EXPECT_EQ(model.saveError.value(), std::optional<std::string>("Unable to render image"));
    }
    LogCapture log;
    VRXViewModel empty(std::nullopt, inlineWorker());
    empty.saveImage();
    pumpEvents();
    EXPECT_FALSE(empty.isSaving.value());
    EXPECT_FALSE(empty.showSaveResult.value());
    EXPECT_TRUE(log.contains("No photo to save"));
    EXPECT_TRUE(albumFiles().isEmpty());
    EXPECT_FALSE(QDir(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO").exists());
}
