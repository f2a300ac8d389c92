// Capture devices: discovery under different capability settings, the configuration lock, the
// clamping of every control and the white-balance conversions.

#include "capture_test_support.h"

#include "HostileFiles.h"
#include "HostilePhotos.h"
#include "TestSupport.h"
#include "media/capture/WhiteBalance.h"

#include <QDir>
#include <QImage>

namespace kiplo::media {
namespace {

using testing::CaptureEnv;

// Runs the capture devices against synthetic cameras that a capability string in CaptureEnv
// switches on. The discovery tests build an environment per case, ask for devices and compare
// unique IDs through ids(), which keeps the order of the list. The photo-file tests use the
// environment's second argument instead, so that a picture file plays as the camera. The
// CaptureControls tests share a fixture with one back and one front camera and change them through
// testing::configure or an explicit lock before reading the values back. The white-balance tests
// need no device and call the conversion functions directly.
std::vector<std::string> ids(const std::vector<std::shared_ptr<CaptureDevice>>& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back(d->uniqueID());
    return out;
}

// Results follow the order of the requested types, not the order of the capability string:
// "back,tele,ultrawide" asked for ultraWide, telephoto, wideAngle gives ultrawide, tele, wide.
// Within one type the back camera comes before the front one, as the last two entries of the
// "front,back,depth" case show.
TEST(CaptureDiscovery, FindsDevicesByTypeAndPositionForEachCapabilitySet)
{
    using T = DeviceType;
    using P = DevicePosition;
    // The order of `types` and of `expected` both matter, because the ID lists are compared as
    // whole vectors: an extra, missing or reordered device fails the row.
    struct Case {
        std::string caps;
        std::vector<T> types;
        P position;
        std::vector<std::string> expected;
    };
    // The combined cameras appear only when their parts do: depth brings dualwide and truedepth,
    // tele with depth also brings dual, and triple is asked for with tele, ultrawide and depth
    // together. Empty lists cover a type the capability set lacks and a position without a camera.
    const std::vector<Case> cases = {
        {"front,back", {T::wideAngle, T::telephoto, T::ultraWide}, P::back, {"synthetic:back:wide"}},
        {"front,back", {T::wideAngle}, P::front, {"synthetic:front:wide"}},
        {"front,back", {T::trueDepth}, P::front, {}},
        {"front,back", {T::telephoto}, P::unspecified, {}},
        {"back,tele,ultrawide", {T::ultraWide, T::telephoto, T::wideAngle}, P::back,
         {"synthetic:back:ultrawide", "synthetic:back:tele", "synthetic:back:wide"}},
        {"front,back,depth", {T::dualWide, T::trueDepth, T::wideAngle}, P::unspecified,
         {"synthetic:back:dualwide", "synthetic:front:truedepth", "synthetic:back:wide", "synthetic:front:wide"}},
        {"back,tele,depth", {T::dual, T::dualWide}, P::back, {"synthetic:back:dual", "synthetic:back:dualwide"}},
        {"back,tele,ultrawide,depth", {T::triple}, P::back, {"synthetic:back:triple"}},
        {"front", {T::wideAngle, T::telephoto, T::ultraWide}, P::back, {}},
    };
    for (const auto& c : cases) {
        // Lives for one iteration and is built before the session, so the discovery sees this
        // row's capabilities and no two rows' environments exist together.
        CaptureEnv env(c.caps);
        DiscoverySession s(c.types, MediaType::video, c.position);
        EXPECT_EQ(ids(s.devices()), c.expected) << "caps " << c.caps;
    }
}

TEST(CaptureDiscovery, DefaultDevicesAndCapabilities)
{
    {
        CaptureEnv env("front");
        auto cam = CaptureDevice::defaultDevice(MediaType::video);
        ASSERT_TRUE(cam);
        EXPECT_EQ(cam->position(), DevicePosition::front) << "the only camera is the default";
        EXPECT_FALSE(cam->hasTorch());
        auto mic = CaptureDevice::defaultDevice(MediaType::audio);
        ASSERT_TRUE(mic);
        EXPECT_TRUE(mic->hasMediaType(MediaType::audio));
        EXPECT_FALSE(mic->hasMediaType(MediaType::video));
    }
    {
        CaptureEnv env("back,raw,depth");
        auto wide = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
        auto dual = CaptureDevice::defaultDevice(DeviceType::dualWide, MediaType::video, DevicePosition::back);
        // Guards the dereferences below, since a lookup that finds nothing gives a null pointer.
        ASSERT_TRUE(wide && dual);
        // RAW does not imply ProRAW, and the depth capability belongs to the dual-wide camera
        // while the plain wide one stays without it.
        EXPECT_TRUE(wide->supportsRawPhotos());
        EXPECT_FALSE(wide->supportsProRaw());
        EXPECT_FALSE(wide->supportsDepth());
        EXPECT_TRUE(dual->supportsDepth());
        // Compares shared pointers, so the lookup by ID must hand back the very object that the
        // lookup by type gave, not an equal second one.
        EXPECT_EQ(CaptureDevice::deviceWithUniqueID("synthetic:back:dualwide"), dual);
    }
    {
        CaptureEnv env("back");
        EXPECT_FALSE(CaptureDevice::defaultDevice(MediaType::video)->supportsRawPhotos());
        qputenv("KIPLO_MICROPHONE", "none");
        // The environment was already set up when the variable changed, so the devices are reset
        // to make the next lookups take the new value. The camera must survive this, only the
        // microphone goes.
        resetCaptureDevices();
        EXPECT_FALSE(CaptureDevice::defaultDevice(MediaType::audio)) << "a computer without a microphone";
        EXPECT_TRUE(CaptureDevice::defaultDevice(MediaType::video));
    }
    // Cameras with automatic controls only: every manual branch is closed, the automatic ones stay.
    for (const char* caps : {"back,tele", "back,tele,nomanual"}) {
        SCOPED_TRACE(caps);
        CaptureEnv env(caps);
        // For "back,tele" the search gives npos, so manual is true; for "back,tele,nomanual" it
        // gives 10, so manual is false and the four manual queries below must answer false.
        const bool manual = std::string(caps).find("nomanual") == std::string::npos;
        // Both lenses are asked, so the restriction has to hold for the telephoto camera as well
        // and not only for the default one.
        for (DeviceType type : {DeviceType::wideAngle, DeviceType::telephoto}) {
            auto cam = CaptureDevice::defaultDevice(type, MediaType::video, DevicePosition::back);
            ASSERT_TRUE(cam);
            EXPECT_EQ(cam->isSmoothAutoFocusSupported(), manual);
            EXPECT_EQ(cam->isCustomExposureSupported(), manual);
            EXPECT_EQ(cam->isLockingFocusWithCustomLensPositionSupported(), manual);
            EXPECT_EQ(cam->isLockingWhiteBalanceWithCustomDeviceGainsSupported(), manual);
            EXPECT_TRUE(cam->isExposureModeSupported(ExposureMode::continuousAutoExposure));
            EXPECT_TRUE(cam->isFocusModeSupported(FocusMode::continuousAutoFocus));
        }
    }
}

// A bad file has to behave like a missing camera: a null device and exactly one log line that
// names the file and the reason. A second line, for instance from a repeated attempt to load,
// would fail the count.
TEST(CaptureDiscovery, AFileThatIsNoUsablePhotoMeansNoCameraWithOneLine)
{
    const QString home = kiplo::testing::homeDir();
    const QByteArray jpeg = kiplo::testing::encodedPhoto(kiplo::testing::scenePicture({320, 240}), "JPEG");
    const QByteArray png = kiplo::testing::encodedPhoto(kiplo::testing::scenePicture({32, 24}), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes; // none: no file at all
        std::string reason;
    };
    // The explicit lengths 24 and 16 keep the zero bytes inside the HEIC and WebP headers, at
    // which a plain C string would end. The HEIC literal is split after \x18 because the f of
    // "ftyp" is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"missing.png", {}, "The file cannot be read: No such file or directory"},
        {"empty.jpg", QByteArray(""), "The file is not a picture that can be read"},
        {"notes.jpg", QByteArray("a shopping list, not a picture\n"), "The file is not a picture that can be read"},
        {"photo.heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(200, '\0'), "The file is not a picture that can be read"},
        {"photo.webp", QByteArray("RIFF\x40\0\0\0WEBPVP8 ", 16) + QByteArray(200, '\0'), "The file is not a picture that can be read"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "The photo is incomplete"},
        {"huge.png", kiplo::testing::withPngSize(png, {20000, 20000}), "The photo is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home + "/" + c.name;
        // A null array and an empty one mean different things here: missing.png has {} and is
        // never written, while empty.jpg has QByteArray("") and is written as a file of zero
        // bytes.
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(kiplo::testing::writeBytes(path, c.bytes));
        }
        // Started before the environment and the lookup, so the line is caught whichever of the
        // two causes it.
        kiplo::testing::LogCapture log;
        CaptureEnv env("", "file:" + path.toStdString());
        EXPECT_EQ(CaptureDevice::defaultDevice(MediaType::video), nullptr) << "no camera, as without one";
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 can only match at the start of the line, so this is a prefix test;
        // text after the reason is allowed.
        EXPECT_EQ(lines[0].rfind("⚠️ [Capture] KIPLO_CAMERA file " + path.toStdString()
                                     + " is no photo the camera can show, so there is no camera: " + c.reason,
                                 0),
                  0u)
            << lines[0];
    }
    // What a caller gets who passes on the null device of the cases above: no input, and an error
    // code instead of a crash.
    CaptureError err;
    EXPECT_FALSE(CaptureDeviceInput::create(nullptr, &err));
    EXPECT_EQ(err.code, CaptureError::Code::noDeviceFound);
}

TEST(CaptureDiscovery, StillImageFilePlaysAsTheCamera)
{
    const QString path = kiplo::testing::homeDir() + "/card.png";
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(40, 160, 90));
    ASSERT_TRUE(img.save(path));
    CaptureEnv env("", "file:" + path.toStdString());
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video)));
    const auto frame = cam.freshFrame();
    ASSERT_TRUE(frame.hasImage());
    const auto m = testing::channelMeans(frame.imageBuffer(), {0.1, 0.1, 0.8, 0.8});
    // A tolerance of 8 allows 32 to 48 for red, which still tells the channels apart: with red and
    // blue exchanged, red would read near 90 and fail.
    EXPECT_NEAR(m.r, 40, 8);
    EXPECT_NEAR(m.g, 160, 8);
    EXPECT_NEAR(m.b, 90, 8);
}

// The environment is declared before the two devices on purpose: members are initialised in order,
// so the lookups run with the capabilities in place, and the devices are let go before the
// environment is.
class CaptureControls : public ::testing::Test {
protected:
    CaptureEnv env{"front,back"};
    std::shared_ptr<CaptureDevice> back = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
    std::shared_ptr<CaptureDevice> front = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::front);

    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may
        // dereference both cameras unchecked.
        ASSERT_TRUE(back && front);
        // A 640×480 format: zoom up to 16, 1…60 fps.
        for (const auto& f : back->formats())
            if (f.dimensions == Dimensions{640, 480})
                testing::configure(*back, [&] { back->setActiveFormat(f); });
    }
};

TEST_F(CaptureControls, ChangesNeedTheLockAndTheLockCanFail)
{
    // Remembered because a setter without the lock reports nothing; the unchanged value is the
    // only sign that it was ignored.
    const float zoom = back->videoZoomFactor();
    back->setVideoZoomFactor(3); // without the lock
    EXPECT_EQ(back->videoZoomFactor(), zoom);

    // Makes the next lock attempt fail. It has to be switched back before the nested locking
    // below, which expects success.
    back->setConfigurationLockAvailable(false);
    CaptureError err;
    EXPECT_FALSE(back->lockForConfiguration(&err));
    EXPECT_EQ(err.code, CaptureError::Code::configurationLockFailed);
    EXPECT_FALSE(back->isLockedForConfiguration());
    back->setConfigurationLockAvailable(true);

    // Locks are counted. Two locks and one unlock leave the configuration held, so the zoom of 3
    // is accepted; only the second unlock ends it.
    ASSERT_TRUE(back->lockForConfiguration());
    ASSERT_TRUE(back->lockForConfiguration()); // nested
    back->unlockForConfiguration();
    back->setVideoZoomFactor(3);
    back->unlockForConfiguration();
    EXPECT_FALSE(back->isLockedForConfiguration());
    EXPECT_FLOAT_EQ(back->videoZoomFactor(), 3);
}

// Out-of-range values are pulled to the nearest limit instead of being refused. The limits come
// from the active format, except those of bias, lens position and white-balance gain.
TEST_F(CaptureControls, ValuesAreClampedToTheActiveFormat)
{
    const auto f = back->activeFormat();
    // The table relies on the format chosen in SetUp: a zoom of 30 must lie above its maximum, and
    // its fastest rate must be 60 fps.
    ASSERT_EQ(f.dimensions, (Dimensions{640, 480}));
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<double()> get;
        double expected;
    };
    // Frame rates are set as durations, so a rate that is too high is a duration that is too
    // short: 1/1000 s is lengthened to 1/60 s, while 1/24 s is in range and stays. The gains {0.5,
    // 1, 9} are clamped one by one, red up to 1 and blue down to the camera's maximum. ISO rows
    // pass an invalid time and duration rows an ISO of 0; only the control named in the row is
    // read.
    const std::vector<Case> cases = {
        {"zoom above max", [&] { back->setVideoZoomFactor(30); }, [&] { return back->videoZoomFactor(); }, f.videoMaxZoomFactor},
        {"zoom below 1", [&] { back->setVideoZoomFactor(0.5f); }, [&] { return back->videoZoomFactor(); }, 1.0},
        {"ISO above max", [&] { back->setExposureModeCustom(MediaTime::invalid(), 99999); }, [&] { return back->ISO(); }, f.maxISO},
        {"ISO below min", [&] { back->setExposureModeCustom(MediaTime::invalid(), 1); }, [&] { return back->ISO(); }, f.minISO},
        {"exposure too long", [&] { back->setExposureModeCustom(MediaTime(10, 1), 0); },
         [&] { return back->exposureDuration().seconds(); }, f.maxExposureDuration.seconds()},
        {"exposure too short", [&] { back->setExposureModeCustom(MediaTime(1, 1000000000), 0); },
         [&] { return back->exposureDuration().seconds(); }, f.minExposureDuration.seconds()},
        {"bias", [&] { back->setExposureTargetBias(20); }, [&] { return back->exposureTargetBias(); }, back->maxExposureTargetBias()},
        {"lens position", [&] { back->setFocusModeLocked(1.5f); }, [&] { return back->lensPosition(); }, 1.0},
        {"red gain", [&] { back->setWhiteBalanceModeLocked({0.5f, 1, 9}); }, [&] { return back->deviceWhiteBalanceGains().redGain; }, 1.0},
        {"blue gain", [&] { back->setWhiteBalanceModeLocked({0.5f, 1, 9}); }, [&] { return back->deviceWhiteBalanceGains().blueGain; },
         back->maxWhiteBalanceGain()},
        {"frame rate above the range", [&] { back->setActiveVideoMinFrameDuration(MediaTime(1, 1000)); },
         [&] { return back->activeVideoMinFrameDuration().seconds(); }, 1.0 / 60},
        {"24 fps", [&] { back->setActiveVideoMinFrameDuration(MediaTime(1, 24)); },
         [&] { return back->activeVideoMinFrameDuration().seconds(); }, 1.0 / 24},
    };
    for (const auto& c : cases) {
        testing::configure(*back, c.set);
        EXPECT_NEAR(c.get(), c.expected, 1e-6) << c.what;
    }
    // The modes are read after the whole table: setting a custom exposure, gains or a lens
    // position switches its mode as a side effect, and the later bias and frame-rate rows must not
    // switch it back.
    EXPECT_EQ(back->exposureMode(), ExposureMode::custom);
    EXPECT_EQ(back->whiteBalanceMode(), WhiteBalanceMode::locked);
    EXPECT_EQ(back->focusMode(), FocusMode::locked);
}

TEST_F(CaptureControls, TorchAndFocusFollowTheHardware)
{
    // Unlike the clamped controls, a torch level outside the range is refused: 1.5 returns false
    // and leaves the torch off instead of lighting it at 1.
    testing::configure(*back, [&] {
        CaptureError err;
        EXPECT_FALSE(back->setTorchModeOn(1.5f, &err));
        EXPECT_EQ(back->torchMode(), TorchMode::off);
        EXPECT_TRUE(back->setTorchModeOn(0.5f, &err));
        EXPECT_EQ(back->torchMode(), TorchMode::on);
        EXPECT_FLOAT_EQ(back->torchLevel(), 0.5f);
    });
    // setTorchModeOn can report the missing torch, whereas setTorchMode and setFocusMode have to
    // ignore the request, so the modes are read back.
    testing::configure(*front, [&] {
        CaptureError err;
        EXPECT_FALSE(front->setTorchModeOn(1.0f, &err)) << "no torch at the front";
        front->setTorchMode(TorchMode::on);
        EXPECT_EQ(front->torchMode(), TorchMode::off);
        front->setFocusMode(FocusMode::continuousAutoFocus);
        EXPECT_NE(front->focusMode(), FocusMode::continuousAutoFocus) << "fixed focus";
    });
    EXPECT_FALSE(front->isFocusPointOfInterestSupported());
    EXPECT_TRUE(back->isFocusPointOfInterestSupported());
}

TEST_F(CaptureControls, ForeignFormatIsIgnoredAndObserversHearChanges)
{
    const auto before = back->activeFormat();
    // The format comes from the front camera's list, so it is none of the back camera's own and
    // must leave the active one as it was.
    testing::configure(*back, [&] { back->setActiveFormat(front->formats().front()); });
    EXPECT_EQ(back->activeFormat(), before);

    int calls = 0;
    auto token = back->observe(DeviceKey::videoZoomFactor, [&] { ++calls; });
    testing::configure(*back, [&] { back->setVideoZoomFactor(2); });
    EXPECT_EQ(calls, 1);
    token.cancel();
    // 3 differs from the 2 set before, so an observer still registered would be called; the count
    // of 1 shows that cancel() ended it.
    testing::configure(*back, [&] { back->setVideoZoomFactor(3); });
    EXPECT_EQ(calls, 1);
}

TEST_F(CaptureControls, EachChangeTellsTheObserversOfItsOwnKeys)
{
    using K = DeviceKey;
    // The order of registration differs on purpose-relevant points from the order expected below:
    // ISO is registered before exposureMode, yet exposureMode is heard first. The order heard is
    // thus the one in which the device announces its keys.
    const K all[] = {K::exposureTargetOffset, K::deviceWhiteBalanceGains, K::ISO, K::exposureDuration,
                     K::exposureTargetBias, K::exposureMode, K::whiteBalanceMode, K::lensPosition,
                     K::focusMode, K::videoZoomFactor, K::torchMode, K::activeFormat};
    std::vector<std::string> heard;
    std::vector<Cancellable> tokens;
    for (const K key : all)
        tokens.push_back(back->observe(key, [&heard, key] { heard.push_back(keyPath(key)); }));
    // The format row needs a real change, so the last format is taken when the first is already
    // active.
    const CaptureDeviceFormat other = back->formats().front() == back->activeFormat() ? back->formats().back()
                                                                                       : back->formats().front();
    // Rows build on each other, as they run on one camera. The gains row finds white balance
    // already locked by the row before and still expects whiteBalanceMode; the lens position row
    // does the same with focusMode. Setting a mode is announced even when its value stays the
    // same.
    const struct {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> keys;
    } changes[] = {
        {"format", [&] { back->setActiveFormat(other); }, {"activeFormat"}},
        {"exposure mode", [&] { back->setExposureMode(ExposureMode::locked); }, {"exposureMode"}},
        {"custom exposure", [&] { back->setExposureModeCustom(MediaTime(1, 50), 200); },
         {"exposureMode", "ISO", "exposureDuration"}},
        {"bias", [&] { back->setExposureTargetBias(0.5f); }, {"exposureTargetBias"}},
        {"white balance mode", [&] { back->setWhiteBalanceMode(WhiteBalanceMode::locked); }, {"whiteBalanceMode"}},
        {"gains", [&] { back->setWhiteBalanceModeLocked({1.5f, 1, 2}); }, {"whiteBalanceMode", "deviceWhiteBalanceGains"}},
        {"focus mode", [&] { back->setFocusMode(FocusMode::locked); }, {"focusMode"}},
        {"lens position", [&] { back->setFocusModeLocked(0.3f); }, {"focusMode", "lensPosition"}},
        {"zoom", [&] { back->setVideoZoomFactor(2); }, {"videoZoomFactor"}},
        {"torch", [&] { back->setTorchMode(TorchMode::on); }, {"torchMode"}},
    };
    for (const auto& c : changes) {
        // Leaves only this row's keys for the comparison, which is of the whole list: a key that
        // should stay silent, such as exposureTargetOffset, fails any row in which it is heard.
        heard.clear();
        testing::configure(*back, c.apply);
        EXPECT_EQ(heard, c.keys) << c.change;
    }
}

TEST(CaptureWhiteBalance, TemperatureAndTintRoundTripThroughGains)
{
    const std::vector<TemperatureAndTint> cases = {{2500, 0},  {3200, 10}, {4200, -15}, {5000, 0},
                                                   {6500, -20}, {8000, 0},  {9000, 30},  {12000, 5}};
    for (const auto& tt : cases) {
        const auto g = whitebalance::gainsForTemperatureAndTint(tt);
        // Gains are scaled so that the smallest channel is 1; no channel is ever dimmed below what
        // the sensor gives.
        EXPECT_NEAR(std::min({g.redGain, g.greenGain, g.blueGain}), 1.0f, 1e-5f);
        const auto back = whitebalance::temperatureAndTintForGains(g);
        // The tolerance grows with the temperature, 0.2 percent of it: 5 K at 2500 K and 24 K at
        // 12000 K.
        EXPECT_NEAR(back.temperature, tt.temperature, tt.temperature * 0.002) << tt.temperature << " K";
        EXPECT_NEAR(back.tint, tt.tint, 0.5) << tt.temperature << " K";
    }
}

TEST(CaptureWhiteBalance, WarmLightNeedsBlueGainCoolLightRedGain)
{
    const auto warm = whitebalance::gainsForTemperatureAndTint({2700, 0});
    const auto cool = whitebalance::gainsForTemperatureAndTint({9000, 0});
    // Gains make up for what the light lacks, so warm light at 2700 K needs blue raised and cool
    // light at 9000 K needs red raised. Ratios are compared because only the relation between the
    // channels carries the colour.
    EXPECT_GT(warm.blueGain / warm.redGain, 2.0f);
    EXPECT_GT(cool.redGain / cool.blueGain, 1.1f);
    const auto magenta = whitebalance::gainsForTemperatureAndTint({5000, 50});
    const auto neutral = whitebalance::gainsForTemperatureAndTint({5000, 0});
    // Both sets are for 5000 K, so the tint of 50 is the only difference between them.
    EXPECT_GT(magenta.greenGain / magenta.redGain, neutral.greenGain / neutral.redGain) << "magenta light needs more green";
    // Gains that are not gains do not break the conversion.
    const auto odd = whitebalance::temperatureAndTintForGains({0, 1, 1});
    // A red gain of 0 describes no light, so no particular temperature is expected, only a finite
    // number.
    EXPECT_TRUE(std::isfinite(odd.temperature));
}

} // namespace
} // namespace kiplo::media
