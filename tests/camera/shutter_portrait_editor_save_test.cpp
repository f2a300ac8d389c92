// What the portrait editor hears from the camera's save path: the in-place lane's outcome of its
// photo as saved, handed to the save preview, or failed with the reason.
#include "camera/shutter/PortraitEditorSave.h"

#include "platform/Permissions.h"

#include <gtest/gtest.h>

using namespace kiplo;

namespace {

TEST(PortraitEditorSave, TheLanesOutcomeBecomesTheEditorsAnswer)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    using Outcome = capture::InPlaceLane::Outcome;
    using Kind = PortraitSaveOutcome::Kind;
    struct Case {
        const char* what;
        Outcome outcome;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"gallery and library", {true, true, false, false, false}, Kind::saved, ""},
        {"gallery alone, automatic saving off without a preview", {true, false, false, false, false}, Kind::saved, ""},
        {"the save preview took it", {false, false, true, false, false}, Kind::previewed, ""},
        {"the gallery did not take it", {false, false, false, true, false}, Kind::failed,
         "The photo could not be saved to the gallery"},
        {"the library did not take it", {true, false, false, true, false}, Kind::failed,
         "The photo could not be saved to the photo library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PortraitSaveOutcome answer = portraitSaveOutcome(c.outcome);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.reason, c.reason);
    }
    // Without access the library's failure says why; the gallery's failure stays the gallery's.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    EXPECT_EQ(portraitSaveOutcome({true, false, false, true, false}).reason, "Photo library access denied");
    EXPECT_EQ(portraitSaveOutcome({false, false, false, true, false}).reason, "The photo could not be saved to the gallery");
}

} // namespace
