// The film-process page: its set-up once, the sample buttons (a missing sample skipped and
// logged), the recipe's effects chained by priority, the after image of the newest sample only,
// the missing first sample, and its place as the recipe list's live page.
#include "settings/legacy/Setting_FilmProcess.h"

#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "platform/Bundle.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "ui/controls/CommonButton.h"
#include "ui/controls/PresetImagePreview.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Records the order it runs in; answers at once, or later when held.
struct Recorder : Effector {
    // `log` and `held` are borrowed, so both must outlive the recorder. Leaving `held` null makes
    // every apply() answer before it returns.
    Recorder(int priority, std::string n, std::vector<std::string>* log, std::vector<std::function<void()>>* held = nullptr)
        : log_(log), held_(held)
    {
        effectPriority = priority;
        name = std::move(n);
    }
    // The completion is either called inside this call or stored with its own copy of the image,
    // so a held render can still end after the caller's references are gone.
    void apply(const gpu::Image& image, const Completion& completion) override
    {
        // The name is logged before the completion runs, because an immediate completion may start
        // the next effect inside this call. Logging afterwards would then list a nested chain
        // backwards.
        log_->push_back(name);
        if (held_)
            held_->push_back([image, completion] { completion(image); });
        else
            completion(image);
    }
    std::vector<std::string>* log_;
    // One entry is added per apply(). Calling an entry ends that render, so a test can end renders
    // in whatever order it likes.
    std::vector<std::function<void()>>* held_;
};

// The image's rendered pixels.
QImage pixels(const gpu::Image& image)
{
    // Both sides of a comparison go through one format without alpha, so only colour decides. A
    // failed conversion gives a null image.
    const auto shown = Kiplo_GpuContextHelper::shared().uiImage(image);
    return shown ? shown->bitmap().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Smooth scaling to a single pixel averages the picture, and qGray turns that pixel into 0 to 255.
// A null image gives -1, which no real picture can give.
int meanLuma(const gpu::Image& image)
{
    const QImage one = pixels(image).scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return one.isNull() ? -1 : qGray(one.pixel(0, 0));
}

// The effects stay in the order given. Nothing is sorted here, so a test of priorities sees the
// page's own sorting.
std::shared_ptr<EffectRecipe> recipeOf(std::vector<std::shared_ptr<Effector>> effects)
{
    auto recipe = std::make_shared<EffectRecipe>();
    recipe->name = "Test";
    recipe->effectList = std::move(effects);
    return recipe;
}

// A bundle holding the samples but `missing` (by index).
struct PartialBundle {
    QTemporaryDir dir;
    // Declared after `dir` and so destroyed before it: the variable's scope ends while the folder
    // still exists.
    std::unique_ptr<kt::ScopedEnv> env;
    explicit PartialBundle(std::vector<int> missing)
    {
        // Copies samples 0 to 5 except the listed ones, so {3} leaves five files. The variable is
        // switched only after the loop, once the source folder has been read and the copies are in
        // place.
        for (int i = 0; i < 6; ++i)
            if (std::find(missing.begin(), missing.end(), i) == missing.end()) {
                const QString name = QStringLiteral("sampleImage%1.jpg").arg(i);
                QFile::copy(Bundle::root() + "/" + name, dir.path() + "/" + name);
            }
        env = std::make_unique<kt::ScopedEnv>("KIPLO_BUNDLE", dir.path().toUtf8());
    }
};

struct FilmProcess : ::testing::Test {
    void SetUp() override
    {
        kt::useManualScheduler();
        // Picks the last sample: with six of them the choice is 6 - 1 = 5, which the tests rely on
        // as the first `sampleTag`.
        Setting_FilmProcess::setRandomSource([](int count) { return count - 1; });
    }
    // The source is set through a static function and would outlast the page, so each test hands
    // back an empty one.
    void TearDown() override { Setting_FilmProcess::setRandomSource({}); }
};

} // namespace

TEST_F(FilmProcess, SetsUpOnceWithSixRoundSamplesAndIsTheLivePageWhileItLives)
{
    {
        Setting_FilmProcess page;
        EXPECT_EQ(page.menuIcon(), BundlePicture::symbol("drop.fill"));
        // Construction alone does not make the page the current one; the check after
        // setupIfNeeded() finds it registered.
        EXPECT_EQ(Setting_FilmProcess::current(), nullptr);
        ASSERT_TRUE(kt::showWindow(&page, QSize(844, 390)));
        page.setupIfNeeded();
        EXPECT_EQ(Setting_FilmProcess::current(), &page);
        EXPECT_EQ(filmProcessPageInstance(), &page);
        ASSERT_EQ(page.sampleImageButtons.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(page.sampleImageButtons[std::size_t(i)]->property("tag").toInt(), i);
        EXPECT_EQ(page.sampleImageButtons[0]->size(), QSize(40, 40));
        EXPECT_EQ(page.sampleTag, 5) << "the random source's choice";
        // The preview takes the left half of the page: 844 / 2 = 422, at full height.
        EXPECT_EQ(page.preview->geometry(), QRect(0, 0, 422, 390));
        EXPECT_EQ(page.previewOnOffBtn->geometry(), QRect(15, 10, 40, 35));

        const QImage shown = page.sampleImage;
        // From here a new choice would give 0, so a tag still at 5 shows that the second set-up
        // did not choose again.
        Setting_FilmProcess::setRandomSource([](int) { return 0; });
        page.setupIfNeeded();
        EXPECT_EQ(page.sampleImageButtons.size(), 6u);
        EXPECT_EQ(page.sampleTag, 5) << "a second set-up changes nothing";
        EXPECT_EQ(page.sampleImage, shown);

        kt::click(&page, page.sampleImageButtons[2]->mapTo(&page, page.sampleImageButtons[2]->rect().center()));
        EXPECT_EQ(page.sampleTag, 2);
    }
    // The inner scope has destroyed the page, so both ways of reaching it must give null and not a
    // dangling pointer.
    EXPECT_EQ(Setting_FilmProcess::current(), nullptr);
    EXPECT_EQ(filmProcessPageInstance(), nullptr);
}

TEST_F(FilmProcess, AMissingSampleIsLoggedAndSkippedAndAMissingFirstOneIsReplaced)
{
    {
        PartialBundle bundle({3});
        kt::LogCapture log;
        Setting_FilmProcess page;
        page.setupIfNeeded();
        EXPECT_TRUE(log.contains("sampleImage3.jpg not found."));
        EXPECT_EQ(page.sampleImageButtons.size(), 5u);
    }
    PartialBundle bundle({0, 1, 2, 3, 4, 5});
    // Capturing starts before the page is made, because the message about sample 0 is expected
    // from the constructor, ahead of any set-up.
    kt::LogCapture log;
    Setting_FilmProcess page;
    EXPECT_TRUE(log.contains("sampleImage0.jpg"));
    EXPECT_FALSE(page.sampleImage.isNull()) << "a grey placeholder";
    page.setupIfNeeded();
    EXPECT_TRUE(page.sampleImageButtons.empty());
    page.updatePreview();
    // Each round runs the manual main queue before looking, since the after image may need a
    // queued step to arrive.
    EXPECT_TRUE(kt::pumpUntil([&] {
        kt::runMainQueue();
        return page.afterImage().has_value();
    })) << "the page still works";
}

TEST_F(FilmProcess, EffectsRunByPriorityAndNoEffectsShowTheSampleItself)
{
    std::vector<std::string> order;
    Setting_FilmProcess page;
    // The recipe is set before the set-up, whose own render then runs it. The priorities are given
    // as 3, 1, 2, so neither list order nor reverse order would pass.
    page.editViewWidget->setTargetRecipe(recipeOf({std::make_shared<Recorder>(3, "three", &order),
                                                   std::make_shared<Recorder>(1, "one", &order),
                                                   std::make_shared<Recorder>(2, "two", &order)}));
    page.setupIfNeeded();
    kt::runMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(page.afterImage().has_value());

    // With nothing to run, the after image is there as soon as updatePreview() returns; no queue
    // is run in between.
    page.editViewWidget->setTargetRecipe(recipeOf({}));
    page.updatePreview();
    ASSERT_TRUE(page.afterImage().has_value());
    EXPECT_EQ(pixels(*page.afterImage()), pixels(*page.sampleRenderImage()));
}

TEST_F(FilmProcess, ARenderOfAnOlderSampleEndingLastIsDropped)
{
    std::vector<std::string> order;
    std::vector<std::function<void()>> held;
    Setting_FilmProcess page;
    page.editViewWidget->setTargetRecipe(recipeOf({std::make_shared<Recorder>(1, "grain", &order, &held)}));
    page.setupIfNeeded();
    // The set-up has already started a render of its own. Dropping it makes held[0] and held[1]
    // the renders of the two changes below.
    held.clear();
    page.changeSample(page.sampleImageButtons[1]);
    page.changeSample(page.sampleImageButtons[4]);
    ASSERT_EQ(held.size(), 2u);
    held[1](); // the newer sample's render (the bright sky) ends first
    kt::runMainQueue();
    ASSERT_TRUE(page.afterImage());
    const int sky = meanLuma(*page.afterImage());
    held[0](); // the older one (dark highlights) last: dropped
    kt::runMainQueue();
    EXPECT_EQ(meanLuma(*page.afterImage()), sky);
    // The brightness confirms that the kept image is the bright sample, and it also rules out the
    // -1 of a failed conversion.
    EXPECT_GT(sky, 120);
    EXPECT_EQ(page.sampleTag, 4);
}
