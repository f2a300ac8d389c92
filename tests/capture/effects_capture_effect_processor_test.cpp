// The capture effect chain: the crop table, the selfie mirror, the depth wait on the main-queue
// clock, and the print's moment.
#include "capture/CaptureEffectProcessor.h"
#include "core/settings/CameraSettings.h"
#include "effects/FilmProcessing.h"
#include "effects/KernelCall.h"
#include "gpu/Context.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/MainQueue.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "capture_test_support.h"

using namespace kiplo;
using State = CaptureEffectProcessor::DepthModel::State;
using kiplo::testing::ScriptedDepth;

namespace {

// One flat colour is enough where a test looks only at the size of the result.
gpu::Image sized(int w, int h) { return gpu::Image::solid({0.2f, 0.4f, 0.6f, 1}, {double(w), double(h)}); }

// Left half red, right half blue: a mirror swaps them.
gpu::Image halves(int w = 64, int h = 48)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, x < w / 2 ? QColor(230, 20, 20) : QColor(20, 20, 230));
    return gpu::Image::fromQImage(img, true);
}

QImage rendered(const gpu::Image& image) { return gpu::Context::create()->renderQImage(image); }

// Choices that leave colours alone: no film strength, no lens, grain, beauty, burn or print.
capture::CaptureChoices plainChoices()
{
    // The film keeps a name although its strength is 0, because the print step takes the film's
    // name as well; the midnight test builds its reference print with the same name.
    capture::CaptureChoices c;
    c.filmFilterName = "Nature.png";
    c.filmOpacity = 0;
    return c;
}

// The blur answers at once with a green picture of the photo's size.
class GreenFocus : public LensEffectModel_DepthBlur::AutoFocus {
public:
    // The completion is called before this method returns, so the blur adds no wait of its own to
    // the tests that use it.
    void processWithAutoFocus(const gpu::PlatformImage& photo, const gpu::PlatformImage&, AutoFocusDepthEffect::Parameters,
                              bool, AutoFocusDepthEffect::Completion completion) override
    {
        QImage green(photo.bitmap().size(), QImage::Format_RGB32);
        // Green is in neither half of halves(), so a green pixel in a result can only have come
        // from this blur.
        green.fill(QColor(20, 220, 20));
        AutoFocusDepthEffect::Result r;
        r.image = gpu::PlatformImage(green);
        completion(r);
    }
};

// A processor whose lens 3 is the depth blur over the scripted model; the others pass through.
struct DepthFixture {
    // Shared with the processor and its lens, so a test can change the state in the middle of a
    // wait and read how many loads were asked for.
    std::shared_ptr<ScriptedDepth> depth = std::make_shared<ScriptedDepth>();
    std::unique_ptr<CaptureEffectProcessor> processor;
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> texts; // with the main-queue time they came

    DepthFixture()
    {
        CaptureEffectProcessor::Parts parts;
        parts.depthModel = depth;
        // The lambda keeps its own reference to the scripted model. It is the object given as
        // parts.depthModel too, so the processor's wait and the lens see the same state.
        parts.makeLensEffects = [d = depth] {
            CaptureEffectProcessor::LensList lenses;
            // Eleven lenses, with indices 0 to 10. The test of bad indices relies on this: 11 is
            // the first one past the end.
            for (int i = 0; i < 11; ++i)
                lenses.push_back(i == 3 ? std::make_shared<LensEffectModel_DepthBlur>(d, std::make_shared<GreenFocus>())
                                        : std::make_shared<LensEffectModel>());
            return lenses;
        };
        processor = std::make_unique<CaptureEffectProcessor>(parts);
        // The callback holds a bare this, so the fixture has to stay where it is for as long as
        // the processor can still report progress.
        processor->onProgressUpdate = [this](const std::string& text) {
            EXPECT_TRUE(MainQueue::isMainThread());
            std::lock_guard lock(mutex);
            // The time comes from the main queue's clock, which the manual scheduler moves, so the
            // wait tests can compare it to a millionth of a second.
            texts.emplace_back(text, MainQueue::now());
        };
    }
    std::vector<std::string> textsOnly()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& t : texts)
            out.push_back(t.first);
        return out;
    }
};

} // namespace

TEST(CaptureEffectProcessorTest, CropFollowsTheScreenRatioTable)
{
    struct Case {
        int w, h;
        std::int64_t code;
        int expectedW, expectedH;
    };
    // Code 1 keeps three quarters of the short side (3024 gives 2268), which makes 16:9 out of a
    // 4:3 picture. Code 2 gives a square of the short side, and code 3 keeps about 0.89 of the
    // short side (3024 gives 2691). The codes 0, 7 and -1 leave the picture whole. A square source
    // is cut like an upright one: it loses width, not height.
    const Case cases[] = {
        {4032, 3024, 1, 4032, 2268}, {4032, 3024, 2, 3024, 3024}, {4032, 3024, 3, 4032, 2691},
        {4032, 3024, 0, 4032, 3024}, {4032, 3024, 7, 4032, 3024}, {3024, 4032, 1, 2268, 4032},
        {3024, 4032, 2, 3024, 3024}, {3024, 4032, 3, 2691, 4032}, {3024, 3024, 1, 2268, 3024},
        {4032, 3024, -1, 4032, 3024},
    };
    for (const auto& c : cases) {
        const gpu::Image out = CaptureEffectProcessor::cropToScreenSize(sized(c.w, c.h), c.code);
        EXPECT_EQ(out.pixelWidth(), c.expectedW) << c.w << "x" << c.h << " code " << c.code;
        EXPECT_EQ(out.pixelHeight(), c.expectedH) << c.w << "x" << c.h << " code " << c.code;
    }
    // Where each band starts: every pixel of the picture tells its own position.
    const auto positions = [](int w, int h) {
        // Coordinates go up to 399 and do not fit in one 8-bit channel. Red and green hold the
        // remainders by 256, and blue adds 100 when x is 256 or more and 50 when y is. The pixel
        // (399, 262) becomes red 143, green 6, blue 150.
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelColor(x, y, QColor(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
        return gpu::Image::fromQImage(img, true);
    };
    const auto positionAt = [](const QImage& img, int x, int y) {
        const QColor c = img.pixelColor(x, y);
        // Undoes the packing: blue 150 is at least 100, so x is 143 + 256 = 399, and its remainder
        // by 100 is 50, so y is 6 + 256 = 262. This holds only while both coordinates stay below
        // 512.
        return QPoint(c.red() + (c.blue() >= 100 ? 256 : 0), c.green() + (c.blue() % 100 == 50 ? 256 : 0));
    };
    struct Origin {
        int w, h;
        std::int64_t code;
        QPoint first;  // the source pixel at the band's top left
        QPoint last;   // … and at its bottom right
    };
    // The band is centred, and an odd margin puts its start on the higher pixel. Code 1 on 400x300
    // keeps 225 rows and leaves 75; half of that is 37.5, so the band runs from row 38 to 38 + 224
    // = 262. Code 3 keeps 267 rows, leaves 33 and runs from 17 to 283. Code 2 leaves 100 columns,
    // 50 on each side.
    const Origin origins[] = {
        {400, 300, 1, {0, 38}, {399, 262}}, {400, 300, 2, {50, 0}, {349, 299}}, {400, 300, 3, {0, 17}, {399, 283}},
        {300, 400, 1, {38, 0}, {262, 399}}, {300, 400, 2, {0, 50}, {299, 349}}, {300, 400, 3, {17, 0}, {283, 399}},
    };
    for (const auto& o : origins) {
        const QImage band = rendered(CaptureEffectProcessor::cropToScreenSize(positions(o.w, o.h), o.code));
        EXPECT_EQ(positionAt(band, 0, 0), o.first) << o.w << "x" << o.h << " code " << o.code;
        EXPECT_EQ(positionAt(band, band.width() - 1, band.height() - 1), o.last) << o.w << "x" << o.h << " code " << o.code;
    }
}

TEST(CaptureEffectProcessorTest, OnlyFrontPhotosWithTheSwitchOnAtThePressAreMirrored)
{
    struct Case {
        int position;
        std::optional<Value> flip;
        bool mirrored;
    };
    // For position 2 only the stored integer 1 mirrors. An absent value, 0, the text "1" and 1.5
    // all leave the photo as it is, and position 1 is not mirrored even with a stored 1.
    const Case cases[] = {
        {2, Value(1), true},   {2, std::nullopt, false}, {2, Value(0), false},
        {2, Value("1"), false}, {2, Value(1.5), false},   {1, Value(1), false},
    };
    CaptureEffectProcessor processor;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " " + (c.flip ? c.flip->describe() : "absent"));
        if (c.flip)
            UserDefaults::standard().set(camera_settings::kSelfieFlipKey, *c.flip);
        else
            UserDefaults::standard().removeObject(camera_settings::kSelfieFlipKey);
        // This is the moment of the press: the choices are read while the case's own value is
        // still in the defaults.
        capture::CaptureChoices choices = capture::CaptureChoices::current(kiplo::testing::cameraScreen(c.position, 0));
        const capture::CaptureChoices plain = plainChoices();
        // Whatever else the current choices brought along is switched off, so that the mirror is
        // the only step that can change which colour is on the left.
        choices.filmFilterName = plain.filmFilterName;
        choices.filmOpacity = 0;
        choices.filmGrainStrength = choices.filmBeauty = choices.filmBurn = 0;
        choices.lensEffectIndex = choices.printEffectIndex = 0;
        // The settings object is complete before the default is changed below, and it is all the
        // processor is given about the press.
        const CaptureSettings settings(choices, std::nullopt, std::nullopt);
        // Changing the setting after the press changes nothing.
        UserDefaults::standard().set(camera_settings::kSelfieFlipKey, Value(c.mirrored ? 0 : 1));

        std::optional<gpu::PlatformImage> out;
        bool done = false;
        // The separate flag is needed because an empty result is a possible answer, and out alone
        // could not tell it from no answer yet.
        processor.processCapture(halves(), settings, [&](std::optional<gpu::PlatformImage> result) {
            out = std::move(result);
            done = true;
        });
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
        ASSERT_TRUE(out);
        const QImage img = out->bitmap();
        EXPECT_EQ(out->scale(), 1.0);
        EXPECT_EQ(out->orientation(), gpu::ImageOrientation::up);
        // The point lies near the left edge at half height, well inside the left half of the 64x48
        // picture. It is red in the source and blue once mirrored, and comparing the two channels
        // leaves room for small colour changes in the render.
        const bool leftIsBlue = img.pixelColor(2, 24).blue() > img.pixelColor(2, 24).red();
        EXPECT_EQ(leftIsBlue, c.mirrored);
    }
}

TEST(CaptureEffectProcessorTest, TheDepthLensRunsAtOnceWhenTheModelIsLoaded)
{
    DepthFixture f;
    f.depth->state = State::loaded;
    std::optional<gpu::Image> out;
    f.processor->applyDepthEffect(halves(), 3, 0.5f, [&](gpu::Image image) { out = image; });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return out.has_value(); }));
    // The exact list also shows that no loading text comes when the model is there already.
    EXPECT_EQ(f.textsOnly(), (std::vector<std::string>{"Applying depth effect...", "Applying effects..."}));
    EXPECT_EQ(f.depth->loads, 0);
    // The source is red at this point, with green at only 20.
    EXPECT_GT(rendered(*out).pixelColor(10, 10).green(), 200) << "the blur's picture";
}

TEST(CaptureEffectProcessorTest, ADepthModelThatNeverLoadsIsWaitedForOnTheMainQueueClock)
{
    // From here time moves only through advance(), so a wait of 45 seconds takes no real time and
    // the texts get exact times.
    kiplo::testing::useManualScheduler();
    DepthFixture f;
    std::optional<gpu::Image> out;
    const gpu::Image input = halves();
    f.processor->applyDepthEffect(input, 3, 0.5f, [&](gpu::Image image) { out = image; });
    // The load is asked for inside the call, before the clock has moved at all, and the first text
    // comes with it.
    EXPECT_EQ(f.depth->loads, 1);
    EXPECT_EQ(f.textsOnly(), std::vector<std::string>{"Loading AI model (first time)..."});

    // Just short of the 45 second limit; the next step of 0.1 carries the clock past it to 45.05.
    kiplo::testing::advance(44.95);
    EXPECT_FALSE(out) << "still waiting, and the main queue ran meanwhile";
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(out);
    // The same identity means that the input itself was handed back, not a picture that merely
    // looks like it.
    EXPECT_EQ(out->identity(), input.identity()) << "the lens is skipped";

    std::vector<std::pair<std::string, double>> expected{{"Loading AI model (first time)...", 0.0}};
    // One text for every 5 seconds, from 5 to 45. With the first and the last one that makes
    // eleven. At 45 seconds the progress text and the failure text both come, in this order.
    for (int s = 5; s <= 45; s += 5)
        expected.emplace_back("Loading AI model... (" + std::to_string(s) + "s)", double(s));
    expected.emplace_back("Model loading failed, using original image", 45.0);
    ASSERT_EQ(f.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.texts[i].first, expected[i].first);
        EXPECT_NEAR(f.texts[i].second, expected[i].second, 1e-6) << expected[i].first;
    }
}

TEST(CaptureEffectProcessorTest, AFailedDepthModelEndsTheWaitAtOnce)
{
    kiplo::testing::useManualScheduler();
    DepthFixture f;
    std::optional<gpu::Image> out;
    kiplo::testing::LogCapture logs;
    f.processor->applyDepthEffect(halves(), 3, 0.5f, [&](gpu::Image image) { out = image; });
    // The state changes at 2.95 seconds and the wait notices it at 3.0, long before its 45 second
    // limit. The first periodic text would come only at 5 seconds, which is why just two texts are
    // expected.
    kiplo::testing::advance(2.95);
    f.depth->state = State::failed;
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(out);
    ASSERT_EQ(f.texts.size(), 2u);
    EXPECT_EQ(f.texts[1].first, "Model loading failed, using original image");
    EXPECT_NEAR(f.texts[1].second, 3.0, 1e-6);
    EXPECT_TRUE(logs.contains("❌ [CaptureEffectProcessor] Depth model loading failed after 3.00s"));
}

TEST(CaptureEffectProcessorTest, BadLensIndicesAndIntensitiesDoNotStopTheChain)
{
    DepthFixture f;
    // One index below the list, the first one past its end and one far beyond it.
    for (std::int64_t index : {-1LL, 11LL, 99LL}) {
        kiplo::testing::LogCapture logs;
        std::optional<gpu::Image> out;
        const gpu::Image input = halves();
        f.processor->applyDepthEffect(input, index, 0.5f, [&](gpu::Image image) { out = image; });
        // The main queue is not pumped here, so the answer has to come before applyDepthEffect
        // returns.
        ASSERT_TRUE(out) << "answered at once";
        EXPECT_EQ(out->identity(), input.identity());
        EXPECT_TRUE(logs.contains("⚠️ [CaptureEffectProcessor] Invalid lens effect index: " + std::to_string(index)));
    }
    // An intensity out of range reaches the lens as 0.5.
    for (float intensity : {std::numeric_limits<float>::quiet_NaN(), 2.0f}) {
        bool done = false;
        f.processor->applyDepthEffect(halves(), 1, intensity, [&](gpu::Image) { done = true; });
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
        // The bad value is replaced, not clamped: 2.0 becomes 0.5 and not 1. NaN gets the same
        // value; it compares false with every bound, so a plain pair of limit checks that looks
        // for values outside would let it through.
        EXPECT_EQ(f.processor->allLensEffects()[1]->intensity.value(), 0.5f);
    }
}

TEST(CaptureEffectProcessorTest, APhotoThatWaitsAcrossMidnightIsPrintedWithItsCaptureDate)
{
    CaptureEffectProcessor processor;
    capture::CaptureChoices choices = plainChoices();
    choices.printEffectIndex = 1; // a date stamp
    // One second before midnight, in local time, so that a few seconds more give another date on
    // the stamp.
    const QDateTime captured(QDate(2024, 5, 17), QTime(23, 59, 59), Qt::LocalTime);
    // The moment travels inside the settings. The processing below runs on whatever day the test
    // is run, and that day must not reach the print.
    const CaptureSettings settings(choices, std::nullopt, std::nullopt, captured);
    const gpu::Image input = gpu::Image::fromQImage(kiplo::testing::testPicture(640, 480), true);

    std::optional<gpu::PlatformImage> out;
    processor.processCapture(input, settings, [&](std::optional<gpu::PlatformImage> r) { out = std::move(r); });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return out.has_value(); }));
    ASSERT_TRUE(*out);

    // The reference goes through the film step as well, even at strength 0, so that both pictures
    // have had the same treatment before the print.
    const gpu::Image filmed = FilmProcessing::applyFilm("Nature.png", input, 0, 0, 0);
    const auto print = [&](const QDateTime& when) {
        return rendered(PrintSimulatorModel::shared().applyEffectWithoutSaving(filmed, 1, when, "Nature.png"))
            .convertToFormat(QImage::Format_RGB32);
    };
    // QImage treats pictures of different formats as different, so both sides are brought to RGB32
    // before they are compared.
    const QImage got = out->bitmap().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(got, print(captured)) << "the capture's own date";
    // Six seconds later is 00:00:05 on 18 May. This check shows that the date really changes the
    // pixels; without it the equality above could hold for a print that ignores the date.
    EXPECT_NE(got, print(captured.addSecs(6))) << "not the next day's";
}

TEST(CaptureEffectProcessorTest, AFailedRenderGivesNoResult)
{
    CaptureEffectProcessor::Parts parts;
    // Stands in for the last step of the chain and gives no picture, as a failed render does.
    parts.render = [](const gpu::Image&) { return std::optional<gpu::PlatformImage>(); };
    CaptureEffectProcessor processor(parts);
    bool done = false;
    // Starts out holding a picture, so that finding it empty at the end proves the callback
    // delivered the empty result.
    std::optional<gpu::PlatformImage> out = gpu::PlatformImage(kiplo::testing::testPicture());
    processor.processCapture(halves(), CaptureSettings(plainChoices(), std::nullopt, std::nullopt),
                             [&](std::optional<gpu::PlatformImage> r) {
                                 out = std::move(r);
                                 done = true;
                             });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
    EXPECT_FALSE(out);
}

TEST(CaptureEffectProcessorTest, TheFinalRenderGivesTheChainsPixelsAsAnOpaqueUprightPhoto)
{
    // A film at some strength and a print, rendered by the processor and by a plain picture render.
    capture::CaptureChoices choices = plainChoices();
    choices.filmOpacity = 0.6f;
    choices.printEffectIndex = 1;
    // Both runs share this one settings object, so whatever moment it holds for the date stamp is
    // the same in both and cannot make the pictures differ.
    const CaptureSettings settings(choices, std::nullopt, std::nullopt);
    // Each run builds its own processor from the given parts; only the render step differs between
    // the two calls.
    const auto run = [&](CaptureEffectProcessor::Parts parts) {
        CaptureEffectProcessor processor(parts);
        bool done = false;
        std::optional<gpu::PlatformImage> out;
        processor.processCapture(halves(640, 480), settings, [&](std::optional<gpu::PlatformImage> r) {
            out = std::move(r);
            done = true;
        });
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
        return out;
    };
    // Empty parts leave the processor with its own final render, the one under test.
    const auto photo = run({});
    CaptureEffectProcessor::Parts byPicture;
    // Replaces the final render with a plain read-back of the same chain's image, which is what
    // the pixels are measured against.
    byPicture.render = [](const gpu::Image& image) {
        return std::optional<gpu::PlatformImage>(gpu::PlatformImage(rendered(image)));
    };
    const auto reference = run(byPicture);
    ASSERT_TRUE(photo && reference);
    EXPECT_EQ(photo->orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(photo->pixelSize(), QSize(640, 480));
    // The processor's own bitmap is checked here before any conversion, since converting to RGB32
    // below would drop an alpha channel unnoticed.
    EXPECT_FALSE(photo->bitmap().hasAlphaChannel());
    EXPECT_EQ(photo->bitmap().convertToFormat(QImage::Format_RGB32),
              reference->bitmap().convertToFormat(QImage::Format_RGB32));
    // Its JPEG reads back as the same picture.
    const QImage decoded = QImage::fromData(photo->jpegData(0.99), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(640, 480));
    // JPEG is lossy, hence the tolerance of 3 per channel. The point is far from the edge between
    // the halves at x = 320, where compression would mix red and blue.
    const QColor left = photo->bitmap().pixelColor(100, 240), leftRead = decoded.pixelColor(100, 240);
    EXPECT_NEAR(left.red(), leftRead.red(), 3);
    EXPECT_NEAR(left.blue(), leftRead.blue(), 3);
}

TEST(CaptureEffectProcessorTest, ADepthModelThatCannotLoadSkipsOnlyTheLens)
{
    DepthFixture f;
    // Failed before the first capture, so the lens is given up without the long wait and the test
    // can run on the real clock.
    f.depth->state = State::failed;
    capture::CaptureChoices choices = plainChoices();
    choices.filmFilterName = "KD Ektar 100.jpg";
    choices.filmOpacity = 0.7f;
    choices.printEffectIndex = 1;
    const QDateTime when(QDate(2024, 5, 17), QTime(12, 0, 0), Qt::LocalTime);
    const gpu::Image input = gpu::Image::fromQImage(kiplo::testing::testPicture(320, 240), true);
    // Runs the whole chain with the given lens and grain and everything else equal, the date
    // included, so two results can be compared pixel by pixel. A null picture stands for no
    // answer.
    const auto finished = [&](std::int64_t lens, double grain) {
        capture::CaptureChoices c = choices;
        c.lensEffectIndex = lens;
        c.filmGrainStrength = grain;
        std::optional<gpu::PlatformImage> out;
        f.processor->processCapture(input, CaptureSettings(c, std::nullopt, std::nullopt, when),
                                    [&](std::optional<gpu::PlatformImage> r) { out = std::move(r); });
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return out.has_value(); }));
        return out && *out ? out->bitmap().convertToFormat(QImage::Format_RGB32) : QImage();
    };
    const QImage withoutLens = finished(0, 0);
    EXPECT_EQ(finished(3, 0), withoutLens) << "film look and print as without the lens";
    EXPECT_EQ(f.textsOnly().back(), "Model loading failed, using original image");
    EXPECT_NE(withoutLens, rendered(input).convertToFormat(QImage::Format_RGB32)) << "the film and print did something";

    // The grain pass still runs.
    std::vector<std::string> kernels;
    std::mutex mutex;
    // The lambda refers to the local list and mutex, so the previous observer has to be put back
    // before these go out of scope. The lock is there because kernel calls may come from a thread
    // other than the test's.
    const auto previous = setKernelCallObserver([&](const KernelCallRecord& call) {
        std::lock_guard lock(mutex);
        kernels.push_back(call.kernel);
    });
    // The picture itself is of no interest this time; the run is made only for the kernels it
    // calls.
    finished(3, 0.4);
    setKernelCallObserver(previous);
    // The list holds every kernel the run called, so the check looks for the grain's name anywhere
    // in it and depends on no order.
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), "VideoEditFilmGrain"), kernels.end());
}
