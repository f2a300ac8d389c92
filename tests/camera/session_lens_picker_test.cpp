// The lens picker: the cameras it finds and shows, the stored lens and depth switch it comes back
// with, the lenses chosen by clicks in the open picker of the shown screen (and the sessions
// they rebuild), Korean titles, and a picker without a camera screen.
#include "camera/session/CameraSelectViewController.h"

#include "camera/ViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "ui/controls/MenuButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
using Picker = kiplo::CameraSelectViewController;

namespace {

UserDefaults& defaults() { return UserDefaults::standard(); }

// Runs the picker inside the camera screen. Stored defaults and the CameraEnv must be set before
// start() or show(), because the picker reads both as it loads.
class LensPickerTest : public CameraScreenTest {
protected:
    // gtest calls this after a failed ASSERT as well, so a session left running by a test that
    // ended early is stopped here too. A test may also end before a camera was made, hence the
    // check.
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    // Dereferences the outlet, so it must not be used once a test has deleted the picker and
    // cleared the outlet.
    Picker& picker() { return *screen().outlets().cameraSelectViewController; }
    // Load, first layout and the normal flow's reset.
    void start()
    {
        load();
        kiplo::testing::runMainQueue();
    }
    // The picker's area opened, as its button in the camera screen opens it.
    void openPicker() { setAlpha(screen().outlets().cameraSelectView, 1); }
    void clickOn(QWidget* button)
    {
        // The centre is mapped to window coordinates, because the click goes to the window and not
        // straight to the button.
        kiplo::testing::click(&window(), button->mapTo(&window(), button->rect().center()));
    }
    bool sessionHasDepthOutput() const
    {
        // Looks by type at what the session really holds, and not at the depthDataOutput field,
        // which does not tell whether the output was added. The const_cast is there because
        // screen() is not const.
        const auto outputs = const_cast<LensPickerTest*>(this)->screen().videoCamera->captureSession->outputs();
        return std::any_of(outputs.begin(), outputs.end(),
                           [](const auto& o) { return dynamic_cast<media::DepthDataOutput*>(o.get()) != nullptr; });
    }
    media::DeviceType sessionCamera() { return screen().videoCamera->videoDevice()->deviceType(); }
};

// The mean colour of a widget as the window shows it.
QColor painted(QWidget* window, QWidget* w)
{
    const QImage shot = kiplo::testing::paintedWindow(window);
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    // Three pixels on each side are left out so the border and rounded corners do not tint the
    // mean: a 60 by 40 button is measured over 54 by 34.
    const auto m = kiplo::testing::meanColor(shot, r.adjusted(3, 3, -3, -3));
    return QColor(int(m.r), int(m.g), int(m.b));
}

// The bounds are strict: (151, 79, 79) counts as red, (150, 0, 0) and (200, 80, 0) do not.
bool reddish(QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }

} // namespace

TEST_F(LensPickerTest, AtTheFirstStartTheBackLensIsChosenAndStoredWithTheDepthSwitchOff)
{
    start();
    EXPECT_EQ(Picker::instance(), &picker());
    EXPECT_EQ(defaults().object("key_depthDataEnable"), Value(false)) << "stored when missing";
    EXPECT_EQ(defaults().string("lastSelectedCameraButton"), "backCamera");
    EXPECT_FALSE(picker().enableDepthMap());
    EXPECT_FALSE(screen().parts().session.enableDepthMap);
    EXPECT_EQ(picker().portraitBtn->text(), "OFF");
    EXPECT_EQ(picker().lastSelectedDeviceBtn, picker().btnBackCamera);
    EXPECT_TRUE(picker().btnBackCamera->isSelectedStyle());
    EXPECT_FALSE(picker().btnFrontCamera->isSelectedStyle());
    EXPECT_EQ(screen().parts().session.selectedDeviceType, std::vector<media::DeviceType>{media::DeviceType::wideAngle});
    EXPECT_EQ(screen().parts().session.cameraDeviceIndex, 0);
    EXPECT_EQ(screen().parts().session.cameraPosition, 1);
    // Only the cameras there are: no telephoto or ultra-wide button, no depth switch.
    EXPECT_TRUE(picker().btnFrontCamera->isVisibleTo(&picker()));
    // isVisibleTo() asks whether the button would show if the picker did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(picker().btnBackCamera->isVisibleTo(&picker()));
    EXPECT_FALSE(picker().btnBackTelephotoCamera->isVisibleTo(&picker()));
    EXPECT_FALSE(picker().btnBackUltraCamera->isVisibleTo(&picker()));
    EXPECT_FALSE(picker().portraitSetView->isVisibleTo(&picker()));
    EXPECT_EQ(picker().portraitBtn->cornerRadius(), 4);
    const std::vector<QVariant> tags{picker().btnFrontCamera->property("tag"), picker().btnBackCamera->property("tag"),
                                     picker().btnBackTelephotoCamera->property("tag"), picker().btnBackUltraCamera->property("tag")};
    EXPECT_EQ(tags, (std::vector<QVariant>{0, 1, 2, 3}));
    for (const char* line : {"CameraSelectViewcontroller > resetCameraList", "device type > builtInWideAngleCamera > Back Camera 1",
                             "device type > builtInWideAngleCamera > Front Camera 2", "후방 카메라 설정 : builtInWideAngleCamera",
                             "touchCameraBtn selectedKey : backCamera"})
        EXPECT_EQ(count(line), 1) << line;
    ASSERT_TRUE(screen().videoCamera);
    EXPECT_EQ(screen().videoCamera->videoDevice()->position(), media::DevicePosition::back);

    // A second layout pass changes nothing.
    log.clear();
    // With the log just emptied, a second search for cameras or another lens choice would leave a
    // line and fail the check below.
    picker().viewDidLayoutSubviews();
    EXPECT_TRUE(log.lines().empty());
}

TEST(LensPickerStoredChoice, TheStoredLensComesBackAndAnythingElseIsTheBackLens)
{
    // All four lenses exist here, so a fall back to the back lens comes from the stored value and
    // not from a missing camera.
    CameraEnv cameras("front,back,tele,ultrawide");
    struct Case {
        const char* name;
        std::optional<Value> stored;
        const char* chosen;
    };
    // Unknown, empty, non-text and absent values all end at the back lens; std::nullopt is the
    // absent one, as opposed to Value(""), which is present but empty.
    const Case cases[] = {
        {"selfie", Value("frontCamera"), "btnFrontCamera"},
        {"telephoto", Value("backTelephotoCamera"), "btnBackTelephotoCamera"},
        {"ultra-wide", Value("backUltraCamera"), "btnBackUltraCamera"},
        {"back", Value("backCamera"), "btnBackCamera"},
        {"unknown text", Value("sideCamera"), "btnBackCamera"},
        {"empty text", Value(""), "btnBackCamera"},
        {"not text", Value(2), "btnBackCamera"},
        {"nothing", std::nullopt, "btnBackCamera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().set("lastSelectedCameraButton", c.stored);
        // No camera screen: the choice is still made and stored.
        Picker picker;
        // No window lays this picker out, so the layout pass is called by hand before the choice
        // is read.
        picker.viewDidLayoutSubviews();
        ASSERT_TRUE(picker.lastSelectedDeviceBtn);
        EXPECT_EQ(picker.lastSelectedDeviceBtn->objectName(), c.chosen);
        // The key is worked out from the expected button and not from the stored value, so the
        // fallback rows also check that storage is rewritten: "sideCamera" goes in and
        // "backCamera" comes out.
        const std::string key = std::string(c.chosen) == "btnBackCamera"            ? "backCamera"
                                : std::string(c.chosen) == "btnFrontCamera"         ? "frontCamera"
                                : std::string(c.chosen) == "btnBackTelephotoCamera" ? "backTelephotoCamera"
                                                                                   : "backUltraCamera";
        EXPECT_EQ(defaults().string("lastSelectedCameraButton"), key);
        EXPECT_EQ(Picker::instance(), &picker);
    }
    EXPECT_EQ(Picker::instance(), nullptr) << "gone with the picker";
}

TEST(LensPickerStoredChoice, ADepthSwitchThatIsNotABooleanCountsAsOffAndStaysAsStored)
{
    CameraEnv cameras("front,back,depth");
    // None of these is converted to a boolean, though each looks like a yes. A missing value is
    // replaced by false, as the first test shows; a value of the wrong type is left as it is.
    for (const Value& stored : {Value(1), Value("true"), Value(1.0)}) {
        SCOPED_TRACE(stored.describe());
        defaults().set("key_depthDataEnable", stored);
        defaults().set("lastSelectedCameraButton", Value("backCamera"));
        Picker picker;
        picker.viewDidLayoutSubviews();
        EXPECT_FALSE(picker.enableDepthMap());
        EXPECT_EQ(picker.portraitBtn->text(), "OFF");
        EXPECT_EQ(defaults().object("key_depthDataEnable"), stored);
    }
}

TEST_F(LensPickerTest, TheFrontDepthCameraComesBackInDepthModeMirrored)
{
    CameraEnv cameras("front,back,depth");
    defaults().set("lastSelectedCameraButton", Value("frontCamera"));
    defaults().set("key_depthDataEnable", Value(true));
    start();
    EXPECT_TRUE(picker().enableDepthMap());
    EXPECT_TRUE(screen().parts().session.enableDepthMap);
    EXPECT_EQ(picker().portraitBtn->text(), "ON");
    EXPECT_TRUE(picker().portraitBtn->isSelectedStyle());
    EXPECT_TRUE(picker().portraitSetView->isVisibleTo(&picker()));
    EXPECT_EQ(count("셀카 : builtInTrueDepthCamera"), 1);
    EXPECT_EQ(count("후방 카메라 설정 : builtInDualWideCamera"), 1);
    ASSERT_TRUE(picker().portraitFront && picker().frontCamera && picker().portraitBack && picker().backCamera);
    // With depth on offer each side has a portrait slot beside its plain one: the back has dual
    // wide in portraitBack and wide in backCamera.
    EXPECT_EQ(picker().portraitFront->deviceType(), media::DeviceType::trueDepth);
    EXPECT_EQ(picker().portraitBack->deviceType(), media::DeviceType::dualWide);
    EXPECT_EQ(picker().backCamera->deviceType(), media::DeviceType::wideAngle) << "the later camera of the role";
    EXPECT_EQ(screen().parts().session.selectedDeviceType, std::vector<media::DeviceType>{media::DeviceType::trueDepth});
    EXPECT_EQ(screen().parts().session.cameraDeviceIndex, -1);
    EXPECT_EQ(screen().parts().session.cameraPosition, 2);
    ASSERT_TRUE(screen().videoCamera);
    EXPECT_EQ(sessionCamera(), media::DeviceType::trueDepth);
    EXPECT_TRUE(screen().videoCamera->videoConnection()->isVideoMirrored());
    EXPECT_TRUE(sessionHasDepthOutput());
    EXPECT_EQ(count("Output Synchronizer 구성 완료"), 1);

    // Without a picker there is no depth mode.
    delete screen().outlets().cameraSelectViewController;
    // Deleting the picker need not clear the outlet, so it is set to null here before anything
    // follows it to the dead object.
    screen().parts().outlets.cameraSelectViewController = nullptr;
    EXPECT_EQ(Picker::instance(), nullptr);
    // This flag was true a few lines up with the same stored switch; it goes off with the picker.
    EXPECT_FALSE(screen().parts().session.enableDepthMap);
}

TEST_F(LensPickerTest, ClickedLensesRebuildTheSessionAndOnlyTheBackAndSelfieLensesKeepDepthMode)
{
    CameraEnv cameras("front,back,tele,ultrawide,depth");
    defaults().set("key_depthDataEnable", Value(true));
    // show() instead of start(): clicks and painted colours need a screen that is really shown.
    // The queued reset has to run and the picker has to be opened before the first click.
    show();
    kiplo::testing::runMainQueue();
    openPicker();
    ASSERT_TRUE(screen().videoCamera);
    EXPECT_EQ(sessionCamera(), media::DeviceType::dualWide) << "the back lens in depth mode";
    EXPECT_TRUE(sessionHasDepthOutput());
    EXPECT_TRUE(reddish(painted(&window(), picker().btnBackCamera)));

    // The telephoto lens: depth mode off for the session, the stored switch kept.
    const auto before = screen().videoCamera;
    clickOn(picker().btnBackTelephotoCamera);
    // `before` still owns the old wrapper, so a new one cannot land on the same address and pass
    // for it.
    EXPECT_NE(screen().videoCamera, before) << "a new session";
    EXPECT_EQ(sessionCamera(), media::DeviceType::telephoto);
    EXPECT_FALSE(sessionHasDepthOutput());
    EXPECT_FALSE(screen().parts().session.enableDepthMap);
    // The session flag and the stored switch part here: false for this lens, true in the store.
    // The later click on the back lens finds depth mode again from the stored value.
    EXPECT_EQ(defaults().object("key_depthDataEnable"), Value(true));
    EXPECT_EQ(defaults().string("lastSelectedCameraButton"), "backTelephotoCamera");
    EXPECT_FALSE(picker().portraitSetView->isVisibleTo(&picker()));
    EXPECT_TRUE(reddish(painted(&window(), picker().btnBackTelephotoCamera)));
    EXPECT_FALSE(reddish(painted(&window(), picker().btnBackCamera)));

    // The ultra-wide lens likewise.
    clickOn(picker().btnBackUltraCamera);
    EXPECT_EQ(sessionCamera(), media::DeviceType::ultraWide);
    EXPECT_FALSE(screen().parts().session.enableDepthMap);

    // Back again: depth mode on again.
    clickOn(picker().btnBackCamera);
    EXPECT_EQ(sessionCamera(), media::DeviceType::dualWide);
    EXPECT_TRUE(screen().parts().session.enableDepthMap);
    EXPECT_TRUE(sessionHasDepthOutput());
    EXPECT_TRUE(picker().portraitSetView->isVisibleTo(&picker()));

    // The depth switch: off, stored, and the back lens rebuilt on the plain wide camera.
    clickOn(picker().portraitBtn);
    EXPECT_EQ(defaults().object("key_depthDataEnable"), Value(false));
    EXPECT_EQ(picker().portraitBtn->text(), "OFF");
    EXPECT_FALSE(screen().parts().session.enableDepthMap);
    // The switch rebuilds the session at once, without a lens click: dual wide before it, wide
    // after it.
    EXPECT_EQ(sessionCamera(), media::DeviceType::wideAngle);
    EXPECT_FALSE(sessionHasDepthOutput());
    EXPECT_FALSE(reddish(painted(&window(), picker().portraitBtn)));

    // The selfie lens with the switch on again: the front depth camera.
    clickOn(picker().portraitBtn);
    // The click above put the switch on while the back lens was still chosen; this one then moves
    // depth mode to the front camera.
    clickOn(picker().btnFrontCamera);
    EXPECT_EQ(sessionCamera(), media::DeviceType::trueDepth);
    EXPECT_EQ(screen().parts().session.cameraDeviceIndex, -1);
    EXPECT_TRUE(screen().parts().session.enableDepthMap);
}

TEST_F(LensPickerTest, ALensWhoseCameraIsMissingLeavesTheSessionAsItWas)
{
    CameraEnv cameras("front");
    start();
    EXPECT_FALSE(picker().btnBackCamera->isVisibleTo(&picker()));
    // Nothing is stored, so the picker goes for the back lens, which a set-up with just a front
    // camera cannot give. A second try below brings the count to 2.
    EXPECT_EQ(count("selectedDevice == nil"), 1) << "the back lens at the start";
    // The screen's reset still ran on the values it had; a press of the selfie lens then works.
    picker().touchCameraBtn(picker().btnFrontCamera);
    ASSERT_TRUE(screen().videoCamera);
    EXPECT_EQ(screen().videoCamera->videoDevice()->position(), media::DevicePosition::front);
    const auto session = screen().videoCamera;
    picker().touchCameraBtn(picker().btnBackCamera);
    EXPECT_EQ(count("selectedDevice == nil"), 2);
    EXPECT_EQ(screen().videoCamera, session) << "unchanged";
    picker().touchCameraBtn(nullptr);
    EXPECT_EQ(count("selectedDevice sender >> nil"), 1);
    EXPECT_EQ(defaults().string("lastSelectedCameraButton"), "") << "a sender that is no lens button stores nothing";
}

TEST(LensPickerTitles, KoreanTitlesForKoreanAndTheLayoutsOtherwise)
{
    CameraEnv cameras("front,back,tele,ultrawide");
    struct Case {
        QStringList languages;
        std::vector<QString> titles;
    };
    // The first entry decides: "ko-KR" in first place gives Korean, the same tag in second place
    // does not, and neither does plain "ko".
    const Case cases[] = {
        {{"ko-KR", "en-US"}, {"셀카 카메라", "후면 카메라", "후면 망원", "울트라 와이드"}},
        {{"en-US", "ko-KR"}, {"Selfie", "Back", "Telephoto", "Ultra Wide"}},
        {{"ko"}, {"Selfie", "Back", "Telephoto", "Ultra Wide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(",").toStdString());
        // The languages go in before the picker is built, so that it makes its titles from them.
        Locale::setPreferredLanguagesForTesting(c.languages);
        Picker picker;
        picker.viewDidLayoutSubviews();
        const std::vector<QString> titles{picker.btnFrontCamera->text(), picker.btnBackCamera->text(),
                                          picker.btnBackTelephotoCamera->text(), picker.btnBackUltraCamera->text()};
        EXPECT_EQ(titles, c.titles);
    }
    // The override is global; an empty list takes it off again so that later tests do not inherit
    // the last case.
    Locale::setPreferredLanguagesForTesting({});
}
