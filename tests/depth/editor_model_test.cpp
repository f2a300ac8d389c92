// The depth editor's view model against a scripted depth service: picks, the wait for the model,
// the failed model, stale answers, coalesced renders, reset and share.

#include "depth_test_support.h"

#include "depth/editor/PhotoDepthEditorViewModel.h"
#include "media/vision/FaceDetector.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/controls/ShareSheet.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;
using State = DepthAnything::ModelLoadingState;

namespace {

// The depth service as the test scripts it: requests wait until the test answers them.
class ScriptedDepthService : public PhotoDepthEditorViewModel::DepthService {
public:
    // A depth request the test has not answered yet. Holding the completion here lets a test
    // choose when, and in which order, the model gets its depth maps.
    struct Request {
        gpu::PlatformImage photo;
        std::function<void(DepthAnything::DepthResult)> completion;
    };

    // Written directly, this changes what modelLoadingState() returns without telling observers;
    // setState() does both. Tests pick one or the other depending on how the model is to hear of
    // the change.
    State state = State::notLoaded;
    int loadCalls = 0;
    // Kept in the order asked. answer() leaves entries in place, so an index stays valid for the
    // whole test and size() counts the requests made so far.
    std::vector<Request> requests;
    // A failed model answers at once, as the service does.
    bool failAtOnce = false;

    State modelLoadingState() const override { return state; }
    void loadModel() override { ++loadCalls; }
    void depthImage(const gpu::PlatformImage& photo, std::function<void(DepthAnything::DepthResult)> completion) override
    {
        // The completion runs inside this call and nothing is added to requests, so a test of a
        // failed model has no request to answer.
        if (failAtOnce || state == State::failed) {
            completion(unexpected(DepthAnythingError::modelNotLoaded));
            return;
        }
        requests.push_back({photo, std::move(completion)});
    }
    Cancellable observeModelLoadingState(std::function<void(State)> observer) override
    {
        return changes.subscribeDropFirst(std::move(observer));
    }
    // Sets the polled value before publishing, so an observer that calls modelLoadingState() from
    // its callback already reads the new state.
    void setState(State s)
    {
        state = s;
        changes = s;
    }
    // Answers request i with a depth map of the photo's size, values fn(x, y).
    template <class Fn>
    void answer(size_t i, Fn fn)
    {
        // The map takes the size of the photo that was handed over, so fn works in that photo's
        // pixel coordinates. at() throws on an index that was not requested, rather than reading
        // past the end.
        const QSize size = requests.at(i).photo.pixelSize();
        // Runs the completion on the test's own thread, before answer() returns. Work the model
        // queues in response still needs settle() or runMainQueue().
        requests.at(i).completion(gpu::PlatformImage(depthMap(size.width(), size.height(), fn)));
    }

private:
    Published<State> changes{State::notLoaded};
};

// Writes a picture to a PNG file in the test's home.
QString photoFile(const QString& name, const QImage& image)
{
    // The name is the file's whole identity: a second call with the same name in one home
    // overwrites the first picture.
    const QString path = homeDir() + "/" + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Red rises from left to right and green from top to bottom, so different places in the photo have
// different colours and a change of blur shows. The divisor is at least 1, which keeps a picture
// one pixel wide or high from dividing by zero.
QImage gradientPhoto(int w, int h)
{
    return picture(w, h, [w, h](int x, int y) { return QColor(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 90); });
}

class EditorModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Switched before any model exists, so the time a model waits on moves by advance() and
        // not by the clock. A test can then state exactly how much time has passed.
        useManualScheduler();
        service = std::make_shared<ScriptedDepthService>();
    }
    // Builds the model on the current `service`, so a test that needs a particular starting state
    // must set it first. The face finder reports no faces, which leaves automatic focus at the
    // centre of the picture.
    std::unique_ptr<PhotoDepthEditorViewModel> makeModel()
    {
        auto m = std::make_unique<PhotoDepthEditorViewModel>(service);
        if (m->autoFocusEffect)
            m->autoFocusEffect->setFaceFinder(
                [](const QImage&) -> Expected<std::vector<media::vision::NormalizedRect>, std::string> {
                    return std::vector<media::vision::NormalizedRect>{};
                });
        return m;
    }
    // Picks `path` and waits until the pick has been dealt with.
    static void pick(PhotoDepthEditorViewModel& m, const QString& path)
    {
        // ASSERT_TRUE needs a function returning void and leaves only pick(), not the calling
        // test. The completion also runs for files that cannot be used, so pick() serves the
        // failure tests too.
        bool done = false;
        m.loadImage(path, [&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    // Returns true at once when the model is idle. It therefore proves a render finished only if
    // isProcessing was already set when it was called.
    static bool settle(PhotoDepthEditorViewModel& m)
    {
        return pumpUntil([&] { return !m.isProcessing(); });
    }

    std::shared_ptr<ScriptedDepthService> service;
};

} // namespace

TEST_F(EditorModel, PreviewIsAtMost1200PointsWide)
{
    // The limit counts points, which are pixels divided by scale: 2400 pixels at scale 2 are 1200
    // points and pass unchanged. Larger pictures shrink in proportion: 3000 × 2000 times 0.4 is
    // 1200 × 800, and a height of 301 × 1200 / 1201 = 300.75 rounds to 301.
    struct Case {
        QImage bitmap;
        double scale;
        QSize preview;
        bool itself;
    } cases[] = {
        {solid(1200, 900, Qt::red), 1.0, {1200, 900}, true},
        {solid(800, 600, Qt::red), 1.0, {800, 600}, true},
        {solid(3000, 2000, Qt::red), 1.0, {1200, 800}, false},
        {solid(2400, 1000, Qt::red), 2.0, {2400, 1000}, true}, // 1200 points
        {solid(1201, 301, Qt::red), 1.0, {1200, 301}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmap.width());
        const gpu::PlatformImage image(c.bitmap, c.scale);
        const gpu::PlatformImage preview = PhotoDepthEditorViewModel::makePreview(image);
        EXPECT_EQ(preview.pixelSize(), c.preview);
        // Copies of a QImage share their cache key until one is modified, so equal keys show that
        // the preview is the original bitmap and not a redrawn copy with the same pixels.
        EXPECT_EQ(preview.bitmap().cacheKey() == image.bitmap().cacheKey(), c.itself);
        if (!c.itself) {
            EXPECT_EQ(preview.scale(), 1.0);
        }
    }
}

TEST_F(EditorModel, GradientRunsFromBlackTopLeftToWhiteBottomRight)
{
    const QImage g = PhotoDepthEditorViewModel::gradientDepthMap(300, 200);
    ASSERT_EQ(g.size(), QSize(300, 200));
    EXPECT_LE(qRed(g.pixel(0, 0)), 2);
    EXPECT_GE(qRed(g.pixel(299, 199)), 253);
    // The centre of pixel (150, 100) projects to (150.5 × 300 + 100.5 × 200) / (300² + 200²) =
    // 0.502 of the diagonal, which is level 128.
    EXPECT_NEAR(qRed(g.pixel(150, 100)), 128, 2);
    // Constant along the lines perpendicular to the diagonal: (x, y) and (x + H, y − W) scaled.
    EXPECT_NEAR(qRed(g.pixel(150 + 40, 100 - 60)), qRed(g.pixel(150, 100)), 1);
    EXPECT_EQ(qRed(g.pixel(10, 50)), qBlue(g.pixel(10, 50)));
    // An empty size yields a null image, with no division by a zero extent.
    EXPECT_TRUE(PhotoDepthEditorViewModel::gradientDepthMap(0, 10).isNull());
    // Exact levels of a 4 × 2 map: each pixel centre projected onto the diagonal, times 255.
    const QImage small = PhotoDepthEditorViewModel::gradientDepthMap(4, 2);
    // The level is ((x + 0.5) × 4 + (y + 0.5) × 2) / 20 × 255, rounded. Pixel (0, 0) gives 3 / 20
    // × 255 = 38.25, so 38; pixel (2, 1) gives 13 / 20 × 255 = 165.75, so 166.
    struct Level {
        int x, y, level;
    };
    for (const Level& l : {Level{0, 0, 38}, Level{1, 0, 89}, Level{2, 1, 166}, Level{3, 1, 217}})
        EXPECT_EQ(qRed(small.pixel(l.x, l.y)), l.level) << l.x << "," << l.y;
}

TEST_F(EditorModel, APickBeforeTheModelLoadsAsksForDepthAtTheFirstRetryAfterLoading)
{
    auto m = makeModel();
    // Constructing the model is enough to start the load; no photo has been picked yet.
    EXPECT_EQ(service->loadCalls, 1);
    EXPECT_FALSE(m->isModelLoaded());
    const QString path = photoFile("a.png", gradientPhoto(300, 200));
    pick(*m, path);
    EXPECT_EQ(m->originalImage().pixelSize(), QSize(300, 200));
    EXPECT_EQ(m->displayImage().bitmap().cacheKey(), m->originalImage().bitmap().cacheKey());
    EXPECT_TRUE(m->isProcessing());
    for (int i = 0; i < 6; ++i)
        advance(0.5);
    // Three seconds have passed with the model not loaded: the photo still waits, and the service
    // has not been asked.
    EXPECT_TRUE(service->requests.empty());
    EXPECT_TRUE(m->isProcessing());

    // Moves off the half-second steps used so far, so loading ends between two of them and the
    // request has to come from a later retry.
    advance(0.2);
    // Assigned directly, so observers hear nothing. The model learns of the load from the
    // notification posted next, and runMainQueue() lets that news arrive before isModelLoaded is
    // checked.
    service->state = State::loaded;
    NotificationCenter::defaultCenter().post("DepthModelLoaded");
    runMainQueue();
    EXPECT_TRUE(m->isModelLoaded());
    advance(0.5);
    ASSERT_EQ(service->requests.size(), 1u);
    EXPECT_EQ(service->requests[0].photo.pixelSize(), QSize(300, 200));
    EXPECT_TRUE(m->isProcessing());
    service->answer(0, [](int x, int) { return x * 255 / 299; });
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->processedImage().isNull());
    EXPECT_EQ(m->displayImage().bitmap().cacheKey(), m->processedImage().bitmap().cacheKey());
    EXPECT_EQ(m->depthImage().pixelSize(), QSize(300, 200));
    EXPECT_FALSE(m->showAlert());
    // Only one retry was ever pending.
    advance(5);
    EXPECT_EQ(service->requests.size(), 1u);
}

TEST_F(EditorModel, AFailedModelUsesTheGradientAndSaysSoOnce)
{
    // The model fails while a photo waits for it, and then from the start.
    for (bool failsLater : {true, false}) {
        SCOPED_TRACE(failsLater);
        // Each pass gets its own service, so the first pass's failed state does not leak into the
        // second. It has to be replaced before makeModel(), which hands the service to the model.
        service = std::make_shared<ScriptedDepthService>();
        if (!failsLater)
            service->setState(State::failed);
        auto m = makeModel();
        const QString path = photoFile("b.png", gradientPhoto(400, 300));
        if (failsLater) {
            service->setState(State::loading);
            pick(*m, path);
            EXPECT_TRUE(m->isProcessing());
            EXPECT_FALSE(m->showAlert());
            service->setState(State::failed);
        } else {
            // A model that finds the service already failed raises the alert on construction. The
            // test dismisses it before picking, so the check after the render shows whether the
            // pick raised it again.
            EXPECT_TRUE(m->showAlert());
            m->showAlert = false;
            pick(*m, path);
        }
        ASSERT_TRUE(settle(*m));
        EXPECT_TRUE(m->modelLoadFailed());
        EXPECT_FALSE(m->isModelLoaded());
        EXPECT_EQ(m->alertMessage(), "DepthAnything model could not be loaded");
        // True in the first pass, where the failure arrived after the pick. False in the second,
        // where the notice was dismissed and using the gradient must not bring it back.
        EXPECT_EQ(m->showAlert(), failsLater);
        ASSERT_EQ(m->depthImage().pixelSize(), QSize(400, 300));
        EXPECT_EQ(m->previewDepthImage.pixelSize(), QSize(400, 300));
        EXPECT_NEAR(AutoFocusDepthEffect::sampleDepth(m->previewDepthImage.bitmap(), 200, 150, 400, 300), 0.5, 0.01);
        EXPECT_FALSE(m->processedImage().isNull());
        // No retry is left running and a second failure report says nothing more.
        m->showAlert = false;
        service->setState(State::failed);
        advance(2);
        EXPECT_FALSE(m->showAlert());
        EXPECT_FALSE(m->isProcessing());
    }
}

TEST_F(EditorModel, SmoothnessChoosesTheRender)
{
    service->setState(State::loaded);
    auto m = makeModel();
    pick(*m, photoFile("c.png", gradientPhoto(1200, 600)));
    // A step in depth: the smoothed mask differs from the plain one along it (smoothing's sigma
    // grows with the map's size: 1.2 pixels here at smoothness 1).
    service->answer(0, [](int x, int) { return x < 600 ? 40 : 220; });
    ASSERT_TRUE(settle(*m));
    // Renders the same preview and depth map without mask smoothing, as the reference. The fixed
    // arguments have to match the model's own settings, or the pixel comparison below would differ
    // for reasons other than smoothness.
    auto plainRender = [&](float focus) {
        // Being optional, it tells a result that has not arrived from one that arrived null. The
        // callback hands the image to the main queue, so `out` is written where pumpUntil() reads
        // it.
        std::optional<gpu::PlatformImage> out;
        m->autoFocusEffect->depthBlurEffect()->renderDepthBlurImage(
            m->previewImage.bitmap(), m->previewDepthImage.bitmap(), true, 5.0f, focus, 0.75f,
            [&](gpu::PlatformImage image) { MainQueue::async([&out, image] { out = image; }); });
        EXPECT_TRUE(pumpUntil([&] { return out.has_value(); }));
        // QImage comparison also takes the format into account, so both sides are converted to the
        // same one first.
        return out.value_or(gpu::PlatformImage()).bitmap().convertToFormat(QImage::Format_ARGB32);
    };
    struct Case {
        float smoothness;
        std::optional<QPointF> focus;
        float focusDepth; // the depth there: the centre (column 600) without a tap
        bool plain;
    };
    // The map holds 40 left of column 600 and 220 from there on. Without a tap the focus is column
    // 600, so 220; a tap at 0.25 of 1200 is column 300, so 40.
    for (const Case& c : {Case{0, std::nullopt, 220, true}, Case{4, std::nullopt, 220, false},
                          Case{1, std::nullopt, 220, false}, Case{0, QPointF(0.25, 0.5), 40, true},
                          Case{4, QPointF(0.25, 0.5), 40, false}, Case{1, QPointF(0.25, 0.5), 40, false}}) {
        SCOPED_TRACE(std::to_string(c.smoothness) + (c.focus ? " tapped" : " auto"));
        m->maskSmoothness = c.smoothness;
        m->currentFocusPoint = c.focus;
        // A new capture for each case, so a line logged by an earlier case cannot satisfy the
        // checks.
        LogCapture log;
        m->processImage();
        ASSERT_TRUE(settle(*m));
        EXPECT_TRUE(log.contains("!!! modifiedParameters.maskSmoothness: " + toText(c.smoothness)));
        EXPECT_TRUE(log.contains("🔍 [AutoFocus] 🔄 Applying blur with focusDepth: " + toText(c.focusDepth / 255.0f)));
        ASSERT_FALSE(m->processedImage().isNull());
        EXPECT_EQ(m->processedImage().scale(), 1.0);
        const QImage shown = m->processedImage().bitmap().convertToFormat(QImage::Format_ARGB32);
        // Checked in both directions: smoothness 0 must match the reference pixel for pixel, and
        // any other value must differ from it.
        EXPECT_EQ(shown == plainRender(c.focusDepth / 255.0f), c.plain);
    }
}

TEST_F(EditorModel, ResetRestoresTheDefaultsAndKeepsDarkBlur)
{
    service->setState(State::loaded);
    auto m = makeModel();
    // The dial positions agree with the values beside them: 90 stands for a radius of 9.0 and 20
    // for a range of 0.5, as 50 and 10 stand for the defaults 5.0 and 0.75.
    auto changeAll = [&] {
        m->blurRadius = 9.0f;
        m->maskSmoothness = 0.0f;
        m->depthRange = 0.5f;
        m->blurRadiusInt = 90;
        m->depthRangeInt = 20;
        m->darkBlur = false;
        m->currentFocusPoint = QPointF(0.1, 0.1);
    };
    auto expectDefaults = [&] {
        EXPECT_EQ(m->blurRadius(), 5.0f);
        EXPECT_EQ(m->maskSmoothness(), 1.0f);
        EXPECT_EQ(m->depthRange(), 0.75f);
        EXPECT_EQ(m->blurRadiusInt(), 50);
        EXPECT_EQ(m->depthRangeInt(), 10);
        EXPECT_FALSE(m->currentFocusPoint);
        // Not a default: changeAll() set it to false, and reset leaves it alone.
        EXPECT_FALSE(m->darkBlur());
    };
    // Without a photo nothing renders.
    changeAll();
    LogCapture log;
    m->resetSettings();
    expectDefaults();
    EXPECT_FALSE(m->isProcessing());
    // Runs whatever the reset may have queued, so the log's silence means no render was asked for
    // and not that one is still pending.
    runMainQueue();
    EXPECT_FALSE(log.contains("processWithAutoFocus"));
    // With one, it renders with automatic focus.
    pick(*m, photoFile("d.png", gradientPhoto(200, 100)));
    service->answer(0, [](int, int) { return 80; });
    ASSERT_TRUE(settle(*m));
    changeAll();
    // Drops the lines of the pick's own render, so the ones checked below come from the reset.
    log.clear();
    m->resetSettings();
    expectDefaults();
    EXPECT_TRUE(m->isProcessing());
    ASSERT_TRUE(settle(*m));
    // Shows that the render used the restored radius and not the 9.0 set just before.
    EXPECT_TRUE(log.contains("Blur radius: 5.0 -> 5.0"));
    EXPECT_TRUE(log.contains("!!! processWithAutoFocus: darkBlur false"));
}

TEST_F(EditorModel, AnswersForAnEarlierPhotoAreDropped)
{
    service->setState(State::loaded);
    auto m = makeModel();
    pick(*m, photoFile("first.png", gradientPhoto(300, 200)));
    pick(*m, photoFile("second.png", gradientPhoto(160, 120)));
    // Both requests are open at once; the second pick does not withdraw the first, so the first
    // can still be answered late.
    ASSERT_EQ(service->requests.size(), 2u);
    EXPECT_TRUE(m->previewDepthImage.isNull());
    // The second photo's answer comes first; the first photo's later.
    service->answer(1, [](int, int) { return 200; });
    // The late map is 300 × 200 while the current photo is 160 × 120, so the size checks below
    // would reveal it if it were accepted.
    service->answer(0, [](int, int) { return 10; });
    ASSERT_TRUE(settle(*m));
    pumpEvents();
    runMainQueue();
    EXPECT_EQ(m->originalImage().pixelSize(), QSize(160, 120));
    EXPECT_EQ(m->depthImage().pixelSize(), QSize(160, 120));
    EXPECT_EQ(m->processedImage().pixelSize(), QSize(160, 120));
    EXPECT_EQ(m->displayImage().pixelSize(), QSize(160, 120));

    // A render running when a new photo arrives is dropped; the new photo's render follows its
    // own depth map.
    m->processImage();
    pick(*m, photoFile("third.png", gradientPhoto(120, 90)));
    ASSERT_TRUE(pumpUntil([&] { return service->requests.size() == 3; }));
    service->answer(2, [](int, int) { return 30; });
    ASSERT_TRUE(settle(*m));
    // The abandoned render belonged to a 160 × 120 photo, so this size proves the result on show
    // is the third photo's.
    EXPECT_EQ(m->processedImage().pixelSize(), QSize(120, 90));
}

TEST_F(EditorModel, SliderMovesDuringARenderAreCoalesced)
{
    service->setState(State::loaded);
    auto m = makeModel();
    pick(*m, photoFile("e.png", gradientPhoto(240, 160)));
    service->answer(0, [](int, int) { return 128; });
    ASSERT_TRUE(settle(*m));
    LogCapture log;
    m->processImage();
    // Nothing pumps events inside the loop, so the ten calls arrive while the first render is
    // still under way.
    for (int i = 1; i <= 10; ++i) {
        m->blurRadius = float(i);
        m->processImage();
    }
    ASSERT_TRUE(settle(*m));
    std::vector<std::string> renders;
    // Every render logs one such line, which makes the log a count of the renders that really ran.
    for (const std::string& line : log.lines())
        if (line.find("Blur radius: ") != std::string::npos)
            renders.push_back(line);
    // One for the call before the loop and one for all ten moves together. The second uses the
    // last radius, 10; the values 1 to 9 are skipped.
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_NE(renders[1].find("Blur radius: 10.0 -> 10.0"), std::string::npos);
}

TEST_F(EditorModel, BadFilesAndNoFile)
{
    service->setState(State::loaded);
    auto m = makeModel();
    // No item: nothing at all.
    bool done = false;
    m->loadImage(std::nullopt, [&] { done = true; });
    // Checked without pumping: with no item the completion runs before loadImage() returns.
    EXPECT_TRUE(done);
    // Not an image: nothing.
    QFile text(homeDir() + "/notes.png");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();
    pick(*m, text.fileName());
    EXPECT_FALSE(m->showAlert());
    EXPECT_TRUE(m->originalImage().isNull());
    // Unreadable: the alert.
    pick(*m, homeDir() + "/missing.png");
    EXPECT_TRUE(m->showAlert());
    EXPECT_EQ(m->alertMessage(), "Failed to load photo.");
    EXPECT_TRUE(m->originalImage().isNull());
    EXPECT_TRUE(service->requests.empty());
}

TEST_F(EditorModel, PhotosOverOneHundredMegapixelsAreRefusedFromTheirHeader)
{
    // A PNG header of 20000 × 6000 pixels and nothing after it.
    auto crc = [](const QByteArray& data) {
        // The CRC-32 that PNG uses, worked out bit by bit. The term 0 − (c & 1) is all ones when
        // the low bit is set and zero otherwise, so the polynomial is applied without a branch.
        quint32 c = 0xffffffffu;
        for (char ch : data) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores its integers with the most significant byte first: 20000 is 0x4E20 and becomes 00
    // 00 4E 20.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    // The explicit length of 5 matters, since the literal contains zero bytes and would otherwise
    // end at the first. With two four-byte sizes it makes the 13 bytes announced as the chunk's
    // length. 20000 × 6000 is 120 million pixels, over the limit.
    QByteArray ihdr = "IHDR" + be32(20000) + be32(6000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = "IDAT", iend = "IEND";
    // A chunk's length leaves out its four-letter type, but its checksum covers type and data.
    // That is why crc() receives the type along with the contents.
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr)) + be32(0) + idat
                     + be32(crc(idat)) + be32(0) + iend + be32(crc(iend));
    QFile file(homeDir() + "/huge.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    service->setState(State::loaded);
    auto m = makeModel();
    pick(*m, file.fileName());
    EXPECT_TRUE(m->showAlert());
    EXPECT_EQ(m->alertMessage(), "Failed to load photo.");
}

TEST_F(EditorModel, ShareRendersTheFullPhotoForThePresenter)
{
    service->setState(State::loaded);
    auto m = makeModel();
    // No presenter: the alert and no busy state.
    m->findPresenter = [] { return nullptr; };
    m->shareImage();
    EXPECT_EQ(m->alertMessage(), "Unable to share.");
    EXPECT_TRUE(m->showAlert());
    // The presenter is looked for before the model turns busy, so this failure needs no waiting,
    // unlike the one below that fails during processing.
    EXPECT_FALSE(m->isProcessing());

    QWidget presenter;
    const auto desktopSheet = m->presentShareSheet;
    std::vector<gpu::PlatformImage> shared;
    m->findPresenter = [&] { return &presenter; };
    m->presentShareSheet = [&](QWidget* from, const gpu::PlatformImage& image) {
        EXPECT_EQ(from, &presenter);
        shared.push_back(image);
        return true;
    };
    // Nothing to render yet: "Failed to process image."
    m->showAlert = false;
    m->shareImage();
    EXPECT_TRUE(m->isProcessing());
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->alertMessage(), "Failed to process image.");
    EXPECT_TRUE(shared.empty());

    // A photo wider than the preview: the shared picture has its full size, for both foci.
    pick(*m, photoFile("wide.png", gradientPhoto(1500, 1000)));
    service->answer(0, [](int x, int) { return x * 255 / 1499; });
    ASSERT_TRUE(settle(*m));
    // The screen shows the preview, 1500 × 1000 times 0.8, so a shared picture of 1500 × 1000
    // cannot be this one passed along.
    EXPECT_EQ(m->processedImage().pixelSize(), QSize(1200, 800));
    for (std::optional<QPointF> focus : {std::optional<QPointF>(), std::optional<QPointF>(QPointF(0.25, 0.5))}) {
        m->currentFocusPoint = focus;
        m->showAlert = false;
        m->shareImage();
        ASSERT_TRUE(settle(*m));
        EXPECT_FALSE(m->showAlert());
    }
    ASSERT_EQ(shared.size(), 2u);
    for (const gpu::PlatformImage& image : shared)
        EXPECT_EQ(image.pixelSize(), QSize(1500, 1000));
    // The two foci differ: the automatic one is the centre's depth, the tapped one a quarter in.
    EXPECT_NE(shared[0].bitmap(), shared[1].bitmap());

    // The desktop share sheet opens over the presenter with the full-size picture.
    m->presentShareSheet = desktopSheet;
    m->shareImage();
    ASSERT_TRUE(settle(*m));
    // findChild() searches the presenter's descendants, so this also proves that the sheet was
    // parented to the presenter.
    auto* sheet = presenter.findChild<ShareSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->item().kind(), ShareItem::Kind::image);
    EXPECT_EQ(sheet->item().platformImage().pixelSize(), QSize(1500, 1000));
    EXPECT_EQ(sheet->item().fileName(), "Depth.jpg");
    EXPECT_FALSE(m->showAlert());
    sheet->close();
}

TEST_F(EditorModel, AClosedEditorReceivesNothing)
{
    service->setState(State::loaded);
    auto m = makeModel();
    pick(*m, photoFile("f.png", gradientPhoto(100, 80)));
    ASSERT_EQ(service->requests.size(), 1u);
    // A copy, so the completion survives both clearing the list and destroying the model.
    auto request = service->requests[0];
    service->requests.clear();
    // The model goes while its answer is still outstanding, so the completion called next must not
    // touch it.
    m.reset();
    request.completion(gpu::PlatformImage(solid(100, 80, Qt::gray)));
    runMainQueue();
    pumpEvents();
    // A second round, because handling events may have queued more work on the main queue.
    runMainQueue();
    // Getting here is the check: the late answer ran and its queued work drained without reaching
    // the destroyed model.
    SUCCEED();
}
